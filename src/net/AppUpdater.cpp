/*
 * CheckForUpdate runs one check in a fixed order. It clears PageBody and reads the installed
 * version through the replaceable InstalledVersionReader. It then downloads the version-info XML
 * and parses it into AvailableVersion, VersionInfoAvailable and DownloadUrl. BuildVersionSection
 * writes the version box into PageBody, and only when a version element was found is the news feed
 * fetched and one box per item appended. PageTemplate finally wraps the shared PageBody in a
 * complete HTML page with its style sheet.
 */
#include "net/AppUpdater.h"

#include "core/Errors.h"
#include "core/VersionInfo.h"
#include "core/XmlUtils.h"
#include "net/WebClient.h"

#include <QCoreApplication>
#include <QLocale>
#include <QUrl>
#include <pugixml.hpp>
#include <string>

namespace {

// Non-breaking spaces indent the line; the four placeholders take major, minor, release and build
// in that order, giving for example "2.1.0 Build 57".
const QString VersionLineFormat = QStringLiteral("&nbsp;&nbsp;Version <b>%1.%2.%3 Build %4</b>");

QString VersionLine(const TvtnAppUpdater::TVersion& v)
{
    return VersionLineFormat.arg(v.Major).arg(v.Minor).arg(v.Release).arg(v.Build);
}

// The first direct child element whose name matches without regard to letter case.
pugi::xml_node FindChild(pugi::xml_node parent, const QString& name)
{
    // Both names are lowered with the system locale, so "Version" and "VERSION" both match
    // "version".
    const QLocale locale = QLocale::system();
    const QString wanted = locale.toLower(name);
    // Only element nodes are candidates; text and comments are passed over, the first match in
    // document order wins, and an empty node means none matched.
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && locale.toLower(QString::fromUtf8(child.name())) == wanted)
            return child;
    }
    return {};
}

int32_t ReadNumber(pugi::xml_node parent, const QString& name)
{
    const pugi::xml_node child = FindChild(parent, name);
    // A missing element counts as 0, so a document without "build" compares as build 0.
    if (!child)
        return 0;
    // The first element of this exact spelling is the one just found: no earlier sibling matched.
    return ReadIntegerNode(parent, child.name(), 0);
}

TvtnAppUpdater::TVersion ReadProgramVersion()
{
    const TvtnVersionInfo info(QCoreApplication::applicationFilePath());
    return { info.MajorVersion(), info.MinorVersion(), info.Release(), info.Build() };
}

} // namespace

TvtnAppUpdater::TvtnAppUpdater()
    : InstalledVersionReader(ReadProgramVersion)
    , FNewsReader(std::make_unique<TvtnRssFeed>())
{
}

TvtnAppUpdater::~TvtnAppUpdater() = default;

QString TvtnAppUpdater::DefaultHost()
{
    return QStringLiteral("www.veltrane.com");
}

QString TvtnAppUpdater::DefaultVersionInfoUrl()
{
    return QStringLiteral("http://%1/xml/tabuloncsv-versioninfo.xml").arg(DefaultHost());
}

QString TvtnAppUpdater::DefaultNewsFeedUrl()
{
    return QStringLiteral("http://%1/forums/RssFeed4-0-0-1.aspx").arg(DefaultHost());
}

QString TvtnAppUpdater::CheckForUpdate()
{
    PageBody.clear();
    // Read on every call, so a reader replaced by a test takes effect on the next check.
    InstalledVersion = InstalledVersionReader();
    const QByteArray text = DownloadVersionInfo();
    // Empty text means the download failed; parsing is skipped and the version fields keep their
    // values.
    if (!text.isEmpty())
        ReadVersionInfo(text);
    BuildVersionSection();
    // The news is fetched only when a version was read from the document.
    if (VersionInfoAvailable)
        AppendNews();
    return PageTemplate(PageBody);
}

int TvtnAppUpdater::CompareVersions() const
{
    const int32_t available[]
        = { AvailableVersion.Major, AvailableVersion.Minor, AvailableVersion.Release, AvailableVersion.Build };
    const int32_t installed[]
        = { InstalledVersion.Major, InstalledVersion.Minor, InstalledVersion.Release, InstalledVersion.Build };
    for (int i = 0; i < 4; ++i) {
        if (available[i] != installed[i])
            return available[i] > installed[i] ? 1 : -1;
    }
    return 0;
}

QByteArray TvtnAppUpdater::DownloadVersionInfo() const
{
    // No connection, an error status or a redirect: the page says the information is not
    // available, which is all the user can act on.
    const TvtnWebClient::TResponse response = TvtnWebClient().Get(QUrl(VersionInfoUrl));
    // The body of a failed response is dropped, so every failure looks like an empty document to
    // CheckForUpdate.
    return response.Ok ? response.Body : QByteArray();
}

void TvtnAppUpdater::ReadVersionInfo(const QByteArray& text)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result result
        = doc.load_buffer(text.constData(), static_cast<size_t>(text.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!result)
        throw EvtnError(QStringLiteral("The version information is not well-formed XML: %1")
                            .arg(QString::fromUtf8(result.description())));
    const pugi::xml_node root = doc.document_element();
    if (!root)
        throw EvtnError(QStringLiteral("The version information has no root element."));
    const pugi::xml_node version = FindChild(root, QStringLiteral("version"));
    // Without a version element, the version fields and the flag keep their previous values.
    if (version) {
        AvailableVersion.Major = ReadNumber(version, QStringLiteral("major"));
        AvailableVersion.Minor = ReadNumber(version, QStringLiteral("minor"));
        AvailableVersion.Release = ReadNumber(version, QStringLiteral("release"));
        AvailableVersion.Build = ReadNumber(version, QStringLiteral("build"));
        VersionInfoAvailable = true;
    }
    const pugi::xml_node url = FindChild(root, QStringLiteral("downloadUrl"));
    // A missing element clears DownloadUrl; surrounding whitespace in its text is trimmed.
    DownloadUrl = url ? QString::fromUtf8(url.text().get()).trimmed() : QString();
}

void TvtnAppUpdater::BuildVersionSection()
{
    // The product name is escaped because it is inserted into HTML.
    QString body = QStringLiteral("<p><b>Installed version of %1:</b></p>").arg(ProductName.toHtmlEscaped());
    body += VersionLine(InstalledVersion);
    body += QStringLiteral("<p><b>Version available on the web:</b></p>");
    if (VersionInfoAvailable) {
        body += VersionLine(AvailableVersion);
        body += QStringLiteral("<p>");
        // Only a strictly newer version offers the link; an equal or older one reports the copy as
        // up to date.
        if (CompareVersions() == 1) {
            // The address comes from the network: escaped so it cannot leave the attribute.
            body += QStringLiteral("A newer version is available for <a href=\"%1\">download</a>.")
                        .arg(DownloadUrl.toHtmlEscaped());
        } else {
            body += QStringLiteral("Your copy of %1 is up-to-date!").arg(ProductName.toHtmlEscaped());
        }
        body += QStringLiteral("<br/>Thank you for checking!</p>");
    } else {
        body += QStringLiteral(
            "&nbsp;&nbsp;Version information is not available at this time.<br/>&nbsp;&nbsp;Please try again later.");
    }
    // Replaces PageBody rather than appending; the prefix "ver" selects the ver_ classes defined
    // in PageTemplate.
    PageBody = Box(QStringLiteral("ver"), QStringLiteral("Check for Update"), QString(), body);
}

void TvtnAppUpdater::AppendNews()
{
    try {
        // Load raises before it yields any items when the feed fails, so the catch below leaves
        // PageBody with the version box only.
        FNewsReader->Load(QUrl(NewsFeedUrl));
        for (int i = 0; i < FNewsReader->ItemCount(); ++i) {
            const TvtnRssFeed::TItem& item = FNewsReader->Item(i);
            // Each item becomes an info box: its title as the heading, its date and description as
            // the two paragraphs.
            PageBody += Box(QStringLiteral("info"), item.Title, item.PubDate, item.Description);
        }
    } catch (const std::exception&) {
        // News is a bonus; a broken feed leaves the page as it is.
    }
}

QString TvtnAppUpdater::Box(const QString& prefix, const QString& heading, const QString& first, const QString& second)
{
    // The multi-argument arg fills all four placeholders in one pass, so a "%2" inside heading is
    // not replaced again; prefix becomes class names such as ver_table.
    return QStringLiteral("<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" class=\"%1_table\">"
                          "<tr><td class=\"%1_head\">%2</td></tr>"
                          "<tr><td class=\"%1_body\"><p>%3</p><p>%4</p></td></tr></table>")
        .arg(prefix, heading, first, second);
}

QString TvtnAppUpdater::PageTemplate(const QString& body)
{
    // Built once on the first call; its class names match the "ver" and "info" prefixes that Box
    // receives.
    static const QString style = QStringLiteral(
        "body { font: 80%/130% Verdana, Geneva, Arial, Helvetica, sans-serif; text-align: center; margin: 0; "
        "background-color: #ffffff; color: #333333; }\n"
        "img { border: 0; }\n"
        "A, A:visited, A:active { COLOR: #1F5080; }\n"
        "A:hover { COLOR: #0482FE; }\n"
        ".info_table, .ver_table { width: 95%; border-right: 1px solid #333333; border-left: 1px solid #333333; "
        "border-bottom: 1px solid #333333; margin-bottom: 10px; }\n"
        ".info_table { background-color: #ECF2F9; }\n"
        ".ver_table { background-color: #f2fedf; }\n"
        ".info_head, .ver_head { border-top: 1px solid #333333; border-bottom: 1px solid #333333; padding-left: 8px; "
        "padding-top: 2px; padding-bottom: 2px; font-weight: bold; font-size: 11px; text-transform: uppercase; "
        "color: #ffffff; font-family: verdana, sans-serif; }\n"
        ".info_head { background-color: #0D6CAA; }\n"
        ".ver_head { background-color: #75bd69; }\n"
        ".info_body, .ver_body { padding: 8px 8px 8px 8px; FONT-SIZE: 10px; LINE-HEIGHT: 16px; "
        "FONT-FAMILY: verdana, sans-serif; }\n");
    // Concatenated, not formatted: the body may hold percent signs and "%1" of its own.
    return QStringLiteral("<html><head><style type=\"text/css\">\n") + style + QStringLiteral("</style></head><body>")
        + body + QStringLiteral("</body></html>");
}
