/*
 * Checks the updater against a local HTTP server that serves a version-info XML document and an
 * RSS news feed. The fixture's Check stores the document under the info path, points the updater
 * at the info and feed URLs, installs a fixed installed-version reader, then calls CheckForUpdate,
 * which returns an HTML page. Tests read that page, the updater's fields (VersionInfoAvailable,
 * AvailableVersion, DownloadUrl) and the server's hit counts. A missing version element or a
 * failed request gives a "not available" page, while unreadable XML or a throwing reader makes the
 * check throw EvtnError. The last test drives the web client's GET and form POST directly.
 */
#include "core/Errors.h"
#include "net/AppUpdater.h"
#include "net/LocalHttpServer.h"
#include "net/RssFeed.h"
#include "net/WebClient.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// Check always sets an answer for InfoPath, but FeedPath is answered only when a test sets it, so
// other tests get a 404 for the feed.
const QString InfoPath = QStringLiteral("/xml/tabuloncsv-versioninfo.xml");
const QString FeedPath = QStringLiteral("/forums/RssFeed4-0-0-1.aspx");

QByteArray VersionDoc(const QByteArray& version)
{
    return "<?xml version=\"1.0\"?><versionInfo>" + version
        + "<downloadUrl>http://example.test/get?a=1&amp;b=2</downloadUrl></versionInfo>";
}

QByteArray Version(int major, int minor, int release, int build)
{
    return QStringLiteral("<version><major>%1</major><minor>%2</minor><release>%3</release><build>%4</build></version>")
        .arg(major)
        .arg(minor)
        .arg(release)
        .arg(build)
        .toUtf8();
}

// The first item's description is entity-escaped markup and the second is CDATA. Both reach the
// page as raw markup, and the title's "&amp;" is shown as a plain "&".
const QByteArray TwoItemFeed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>News</title>"
                               "<item><title>First &amp; best</title><pubDate>Mon, 01 Jun 2026</pubDate>"
                               "<description>&lt;b&gt;bold&lt;/b&gt; news</description></item>"
                               "<item><title>Second</title><pubDate>Tue, 02 Jun 2026</pubDate>"
                               "<description><![CDATA[<i>more</i>]]></description></item>"
                               "</channel></rss>";

class AppUpdaterTest : public ::testing::Test
{
protected:
    // The installed version defaults to 1.2.0.9. Calling Check again in a loop replaces the
    // earlier info document, because Set overwrites the answer for a path.
    QString Check(const QByteArray& document, TvtnAppUpdater::TVersion installed = { 1, 2, 0, 9 })
    {
        FServer.Set(InfoPath, { 200, document, {} });
        FUpdater.ProductName = QStringLiteral("Tabulon CSV");
        FUpdater.VersionInfoUrl = FServer.Url(InfoPath).toString();
        FUpdater.NewsFeedUrl = FServer.Url(FeedPath).toString();
        // The lambda captures the version by value, so each call to Check gives the updater its
        // own fixed installed version.
        FUpdater.InstalledVersionReader = [installed] { return installed; };
        return FUpdater.CheckForUpdate();
    }

    TLocalHttpServer FServer;
    TvtnAppUpdater FUpdater;
};

} // namespace

// CompareVersions compares field by field as integers: 1.3 against 1.10 gives -1 because 3 < 10,
// where a text comparison would give the opposite order. A negative major is below 0.
TEST_F(AppUpdaterTest, ComparesVersionsAsNumbers)
{
    struct TCase
    {
        TvtnAppUpdater::TVersion Available, Installed;
        int Expected;
    };
    const TCase cases[] = {
        { { 1, 2, 0, 10 }, { 1, 2, 0, 9 }, 1 },
        { { 1, 3, 0, 0 }, { 1, 10, 0, 0 }, -1 },
        { { 1, 10, 0, 0 }, { 1, 3, 0, 0 }, 1 },
        { { 2, 0, 0, 0 }, { 2, 0, 0, 0 }, 0 },
        { { 1, 9, 9, 9 }, { 2, 0, 0, 0 }, -1 },
        { { -1, 0, 0, 0 }, { 0, 0, 0, 0 }, -1 },
    };
    // Both versions are assigned directly, so no request is made and CompareVersions works only on
    // the stored fields.
    for (const TCase& c : cases) {
        FUpdater.AvailableVersion = c.Available;
        FUpdater.InstalledVersion = c.Installed;
        EXPECT_EQ(FUpdater.CompareVersions(), c.Expected) << c.Available.Major << "." << c.Available.Minor;
    }
}

TEST_F(AppUpdaterTest, NewerVersionOffersTheDownloadAndShowsTheNews)
{
    FServer.Set(FeedPath, { 200, TwoItemFeed, {} });
    const QString page = Check(VersionDoc(Version(1, 2, 0, 10)));
    EXPECT_TRUE(FUpdater.VersionInfoAvailable);
    EXPECT_TRUE(page.contains(QStringLiteral("<p><b>Installed version of Tabulon CSV:</b></p>"
                                             "&nbsp;&nbsp;Version <b>1.2.0 Build 9</b>"
                                             "<p><b>Version available on the web:</b></p>"
                                             "&nbsp;&nbsp;Version <b>1.2.0 Build 10</b><p>A newer version is "
                                             "available for <a href=\"http://example.test/get?a=1&amp;b=2\">"
                                             "download</a>.<br/>Thank you for checking!</p>")))
        << page.toStdString();
    // The page begins with a style block, followed by a table whose head cell reads "Check for
    // Update".
    EXPECT_TRUE(page.startsWith(QStringLiteral("<html><head><style")));
    EXPECT_TRUE(page.contains(QStringLiteral(
        "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" class=\"ver_table\"><tr><td class=\"ver_head\">"
        "Check for Update</td></tr><tr><td class=\"ver_body\"><p></p><p>")));
    // Both items in feed order, texts with their markup as delivered.
    const qsizetype first = page.indexOf(QStringLiteral(
        "<td class=\"info_head\">First & best</td></tr><tr><td class=\"info_body\"><p>Mon, 01 Jun 2026</p>"
        "<p><b>bold</b> news</p>"));
    const qsizetype second = page.indexOf(QStringLiteral("<td class=\"info_head\">Second</td>"));
    // The index is above 0 because the page always starts with the html and style markup before
    // any news.
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    EXPECT_TRUE(page.contains(QStringLiteral("<p><i>more</i></p>")));
    // This checks that the stylesheet's font rule is part of the page.
    EXPECT_TRUE(page.contains(QStringLiteral("font: 80%/130% Verdana")));
}

TEST_F(AppUpdaterTest, EqualOrOlderVersionIsUpToDate)
{
    const TvtnAppUpdater::TVersion installed[] = { { 1, 2, 0, 10 }, { 1, 10, 0, 0 } };
    for (const auto& v : installed) {
        const QString page = Check(VersionDoc(Version(1, 2, 0, 10)), v);
        EXPECT_TRUE(page.contains(QStringLiteral("Your copy of Tabulon CSV is up-to-date!"))) << v.Minor;
        EXPECT_FALSE(page.contains(QStringLiteral("download</a>")));
    }
    // CompareVersions afterwards shows that Check stored the reader's version as InstalledVersion:
    // 1.3 against 1.10 gives -1.
    Check(VersionDoc(Version(1, 3, 0, 0)), { 1, 10, 0, 0 });
    EXPECT_EQ(FUpdater.CompareVersions(), -1);
}

// Element names are matched without regard to case, and a version with no build element reads its
// build as 0.
TEST_F(AppUpdaterTest, ElementNamesIgnoreCaseAndMissingBuildIsZero)
{
    Check(VersionDoc("<VERSION><Major>3</Major><MINOR>4</MINOR><release>5</release></VERSION>"));
    EXPECT_TRUE(FUpdater.VersionInfoAvailable);
    EXPECT_EQ(FUpdater.AvailableVersion.Major, 3);
    EXPECT_EQ(FUpdater.AvailableVersion.Minor, 4);
    EXPECT_EQ(FUpdater.AvailableVersion.Release, 5);
    EXPECT_EQ(FUpdater.AvailableVersion.Build, 0);
    EXPECT_EQ(FUpdater.DownloadUrl, QStringLiteral("http://example.test/get?a=1&b=2"));
}

// A document without a version element gives the not-available page, shows no news, and never
// requests the feed.
TEST_F(AppUpdaterTest, MissingVersionElementOrNoDocumentSaysNotAvailable)
{
    FServer.Set(FeedPath, { 200, TwoItemFeed, {} });
    const QString notAvailable = QStringLiteral(
        "&nbsp;&nbsp;Version information is not available at this time.<br/>&nbsp;&nbsp;Please try again later.");
    QString page = Check("<versionInfo><downloadUrl>http://x.test/</downloadUrl></versionInfo>");
    EXPECT_FALSE(FUpdater.VersionInfoAvailable);
    EXPECT_TRUE(page.contains(notAvailable));
    EXPECT_FALSE(page.contains(QStringLiteral("info_head\">")));
    // Zero hits proves the feed is fetched only after the version info has been read.
    EXPECT_EQ(FServer.Hits(FeedPath), 0);

    // An error status gives the same page.
    TvtnAppUpdater other;
    other.ProductName = QStringLiteral("Tabulon CSV");
    other.VersionInfoUrl = FServer.Url(QStringLiteral("/missing.xml")).toString();
    other.InstalledVersionReader = [] { return TvtnAppUpdater::TVersion { 1, 0, 0, 0 }; };
    EXPECT_TRUE(other.CheckForUpdate().contains(notAvailable));
}

// The test gets a free port by listening and then closing, so the request to that port is refused
// rather than answered.
TEST_F(AppUpdaterTest, NoServerSaysNotAvailable)
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    FUpdater.ProductName = QStringLiteral("Tabulon CSV");
    FUpdater.VersionInfoUrl = QStringLiteral("http://127.0.0.1:%1/xml/v.xml").arg(port);
    FUpdater.InstalledVersionReader = [] { return TvtnAppUpdater::TVersion { 1, 0, 0, 0 }; };
    EXPECT_TRUE(FUpdater.CheckForUpdate().contains(QStringLiteral("Version information is not available")));
}

// The info path answers 302 with a Location pointing to a document that would offer version 9.
TEST_F(AppUpdaterTest, RedirectIsNotFollowed)
{
    FServer.Set(QStringLiteral("/elsewhere.xml"), { 200, VersionDoc(Version(9, 0, 0, 0)), {} });
    FServer.Set(
        InfoPath, { 302, {}, "Location: " + FServer.Url(QStringLiteral("/elsewhere.xml")).toEncoded() + "\r\n" });
    FUpdater.ProductName = QStringLiteral("Tabulon CSV");
    FUpdater.VersionInfoUrl = FServer.Url(InfoPath).toString();
    FUpdater.InstalledVersionReader = [] { return TvtnAppUpdater::TVersion { 1, 0, 0, 0 }; };
    EXPECT_TRUE(FUpdater.CheckForUpdate().contains(QStringLiteral("Version information is not available")));
    // Zero hits on the target proves the redirect was not followed; the 302 itself counts as a
    // failed request.
    EXPECT_EQ(FServer.Hits(QStringLiteral("/elsewhere.xml")), 0);
}

// Unlike a missing element, input that cannot be parsed (broken XML, or a non-numeric major) makes
// CheckForUpdate throw EvtnError instead of returning a page.
TEST_F(AppUpdaterTest, UnreadableDocumentFailsTheCheck)
{
    const QByteArray documents[] = {
        "this is not xml <",
        VersionDoc("<version><major>one</major></version>"),
    };
    for (const QByteArray& document : documents)
        EXPECT_THROW(Check(document), EvtnError) << document.toStdString();
    // This replaces the reader installed by the last Check while keeping its URLs, so only the
    // reader's exception is under test.
    FUpdater.InstalledVersionReader
        = []() -> TvtnAppUpdater::TVersion { throw EvtnError(QStringLiteral("Cannot obtain version info.")); };
    EXPECT_THROW(FUpdater.CheckForUpdate(), EvtnError);
}

TEST_F(AppUpdaterTest, BrokenFeedLeavesThePageWithoutNews)
{
    FServer.Set(FeedPath, { 200, "<rss><channel><item><title>cut", {} });
    const QString page = Check(VersionDoc(Version(1, 2, 0, 9)));
    EXPECT_TRUE(page.contains(QStringLiteral("up-to-date!")));
    EXPECT_FALSE(page.contains(QStringLiteral("info_head\">")));
    EXPECT_EQ(FServer.Hits(FeedPath), 1);
}

// Get reports Ok, Status and Body; a path the server does not know gives Ok false with status 404.
TEST(WebClient, GetAndFormPost)
{
    TLocalHttpServer server;
    server.Set(QStringLiteral("/doc"), { 200, "hello", {} });
    server.Set(QStringLiteral("/form"), { 200, "ok", {} });
    const TvtnWebClient client;
    const auto got = client.Get(server.Url(QStringLiteral("/doc")));
    EXPECT_TRUE(got.Ok);
    EXPECT_EQ(got.Body, QByteArray("hello"));
    const auto missing = client.Get(server.Url(QStringLiteral("/none")));
    EXPECT_FALSE(missing.Ok);
    EXPECT_EQ(missing.Status, 404);
    // PostForm keeps the given pair order (b before a). It encodes a space as %20, escapes "&" and
    // "=", and writes "ä" as its UTF-8 bytes %C3%A4.
    const auto posted = client.PostForm(server.Url(QStringLiteral("/form")),
        { { QStringLiteral("b"), QStringLiteral("x y&z") }, { QStringLiteral("a"), QStringLiteral("ä=1") } });
    EXPECT_TRUE(posted.Ok);
    EXPECT_EQ(server.LastBody(), QByteArray("b=x%20y%26z&a=%C3%A4%3D1"));
}
