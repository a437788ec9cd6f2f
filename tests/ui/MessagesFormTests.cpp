/*
 * Tests the messages window against a local HTTP server: the update check's page, its failure
 * texts, which clicked links reach the shell, the hover status text, deletion on close, and that a
 * page naming local files never reads them. Every window comes from NewForm, whose hooks fix the
 * installed version and record opened links instead of launching them. SetUp points the
 * version-info and news-feed settings at the server, so each RunUpdateCheck fetches both from it.
 */
#include "UiTestSupport.h"
#include "core/AppSettings.h"
#include "core/PropertyBag.h"
#include "core/SettingsKeys.h"
#include "net/AppUpdater.h"
#include "net/LocalHttpServer.h"
#include "ui/forms/MessagesForm.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QString InfoPath = QStringLiteral("/xml/tabuloncsv-versioninfo.xml");

class MessagesFormTest : public TUiSettingsTest
{
protected:
    void SetUp() override
    {
        TUiSettingsTest::SetUp();
        // Set before any window exists, so every check in these tests asks this server and never a
        // public one.
        AppSettings().Bag().SetString(SKeyVersionInfoUrl, FServer.Url(InfoPath).toString());
        AppSettings().Bag().SetString(SKeyNewsFeedUrl, FServer.Url(QStringLiteral("/feed")).toString());
        // Windows made by NewForm are children of FOwner, so any a test leaves open are deleted
        // with the fixture.
        FOwner.resize(600, 400);
    }

    // A window that runs its check with a fixed installed version and records opened links.
    TMessagesForm* NewForm()
    {
        auto* form = new TMessagesForm(&FOwner);
        form->UpdaterPreparedHook = [](TvtnAppUpdater& updater) {
            updater.InstalledVersionReader = [] { return TvtnAppUpdater::TVersion { 1, 2, 0, 9 }; };
        };
        form->ShellOpenHook = [this](const QUrl& target) { FOpened.push_back(target); };
        return form;
    }

    TLocalHttpServer FServer;
    QWidget FOwner;
    std::vector<QUrl> FOpened;
};

} // namespace

TEST_F(MessagesFormTest, ShowsThePageOfTheCheck)
{
    // The served XML gives version 1.3 and a download URL; the page must show that URL as an
    // anchor whose text is "download".
    FServer.Set(InfoPath,
        { 200,
            "<info><version><major>1</major><minor>3</minor></version>"
            "<downloadUrl>https://example.test/download</downloadUrl></info>",
            {} });
    TMessagesForm* form = NewForm();
    form->RunUpdateCheck();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Messages"));
    EXPECT_TRUE(form->Html().contains(QStringLiteral("<a href=\"https://example.test/download\">download</a>")));
    EXPECT_TRUE(form->Viewer()->toPlainText().contains(QStringLiteral("A newer version is available for download.")));
    // One check fetches the version file and the feed once each.
    EXPECT_EQ(FServer.Hits(InfoPath), 1);
    EXPECT_EQ(FServer.Hits(QStringLiteral("/feed")), 1);
    form->close();
}

TEST_F(MessagesFormTest, NotXmlShowsTheFailureTextAndNoServerThePage)
{
    // A malformed body makes the whole page exactly the failure text, with nothing added.
    FServer.Set(InfoPath, { 200, "<<not xml", {} });
    TMessagesForm* form = NewForm();
    form->RunUpdateCheck();
    EXPECT_EQ(form->Html(), TMessagesForm::FailureText());
    form->close();

    // Port 0 lets the system choose a free port; closing the server at once leaves a port with no
    // listener, so the request is refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    AppSettings().Bag().SetString(SKeyVersionInfoUrl, QStringLiteral("http://127.0.0.1:%1/v.xml").arg(port));
    form = NewForm();
    form->RunUpdateCheck();
    EXPECT_TRUE(form->Html().contains(QStringLiteral("Version information is not available at this time.")));
    form->close();
}

TEST_F(MessagesFormTest, OnlyWebLinksOpenAndThePageStays)
{
    TMessagesForm* form = NewForm();
    form->ShowHtml(QStringLiteral("<p>page</p>"));
    const struct
    {
        const char* Target;
        bool Opens;
    } cases[] = {
        { "http://example.test/a", true },
        { "HTTPS://example.test/b", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "mailto:someone@example.test", false },
        { "relative/page.html", false },
        { "ftp://example.test/f", false },
    };
    // Emitting anchorClicked stands for a click; only http and https, in any letter case, reach
    // ShellOpenHook, and every other scheme or a relative link is dropped.
    for (const auto& c : cases) {
        FOpened.clear();
        Q_EMIT form->Viewer()->anchorClicked(QUrl(QString::fromLatin1(c.Target)));
        EXPECT_EQ(FOpened.size(), c.Opens ? 1u : 0u) << c.Target;
    }
    // A click never navigates the viewer: the page stays as it was set.
    EXPECT_EQ(form->Html(), QStringLiteral("<p>page</p>"));
    EXPECT_TRUE(form->Viewer()->toPlainText().contains(QStringLiteral("page")));
    delete form;
}

TEST_F(MessagesFormTest, HoverShowsTheTargetAndLeavingClearsIt)
{
    TMessagesForm* form = NewForm();
    // Hovering shows the link's URL in the status text; an empty URL, as sent on leaving the link,
    // clears it.
    Q_EMIT form->Viewer()->highlighted(QUrl(QStringLiteral("https://example.test/download")));
    EXPECT_EQ(form->StatusText(), QStringLiteral("https://example.test/download"));
    Q_EMIT form->Viewer()->highlighted(QUrl());
    EXPECT_TRUE(form->StatusText().isEmpty());
    delete form;
}

TEST_F(MessagesFormTest, SeveralWindowsAndCloseDestroys)
{
    QPointer<TMessagesForm> first = NewForm();
    QPointer<TMessagesForm> second = NewForm();
    first->RunUpdateCheck();
    second->RunUpdateCheck();
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    first->CloseButton()->click();
    // The close button does not delete at once; flushing deferred deletes makes the first window
    // go while the second stays alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(second.isNull());
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
}

// The page comes over plain http; what it names must never be read. A FIFO that nobody writes
// would hang the window, /dev/zero would never end, a user's file would be read.
TEST_F(MessagesFormTest, ThePageReadsNoFileItNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // Opening a FIFO for reading waits until a writer appears, so a window that read this path
    // would hang without the watcher.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString picture = dir.filePath(QStringLiteral("picture.png"));
    // A real 4x4 image gives a known size to tell a loaded picture from what the page shows
    // instead.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    FServer.Set(InfoPath, { 200, "<info><version><major>1</major><minor>2</minor></version></info>", {} });
    // The feed names the FIFO and the picture as plain paths, as a file URL and as a table
    // background.
    const QByteArray feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>News</title><item>"
                            "<title>Pictures</title><pubDate>Mon, 01 Jun 2026</pubDate><description><![CDATA["
                            "news text <img src=\""
        + QFile::encodeName(fifo) + "\"> <img src=\"" + QFile::encodeName(picture) + "\"> <img src=\""
        + QUrl::fromLocalFile(picture).toEncoded() + "\"> <table background=\"" + QFile::encodeName(fifo)
        + "\"><tr><td>cell</td></tr></table>]]></description></item></channel></rss>";
    FServer.Set(QStringLiteral("/feed"), { 200, feed, {} });

    // Opening the write end without waiting succeeds only while somebody opens the read end; it
    // also ends that reader's wait (it reads nothing), so a faulty window cannot hang the test.
    std::atomic<bool> done { false };
    std::atomic<int> readers { 0 };
    // A nonblocking write-only open of a FIFO fails while no reader has it open, so each success
    // counts one attempted read and also releases that reader.
    std::thread watcher([&]() {
        const QByteArray path = QFile::encodeName(fifo);
        for (;;) {
            // Read before the open, so one attempt is still made after done is set and a late
            // reader is caught.
            const bool last = done.load();
            const int handle = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (handle >= 0) {
                ++readers;
                ::close(handle);
            }
            if (last)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    TMessagesForm* form = NewForm();
    form->RunUpdateCheck();
    // Lay the page out and paint it: that is when images are asked for.
    form->Viewer()->document()->documentLayout()->documentSize();
    form->grab();
    done = true;
    watcher.join();

    EXPECT_TRUE(form->Viewer()->toPlainText().contains(QStringLiteral("news text")));
    EXPECT_EQ(readers.load(), 0);
    // Nor any other name or kind of resource, asked for directly.
    const struct
    {
        int Type;
        QUrl Name;
    } cases[] = {
        { QTextDocument::ImageResource, QUrl(picture) },
        { QTextDocument::ImageResource, QUrl::fromLocalFile(picture) },
        { QTextDocument::StyleSheetResource, QUrl::fromLocalFile(picture) },
        { QTextDocument::HtmlResource, QUrl(picture) },
    };
    // Asked directly, the viewer returns no data for any local name, in any resource type.
    for (const auto& c : cases)
        EXPECT_FALSE(form->Viewer()->loadResource(c.Type, c.Name).isValid()) << c.Name.toString().toStdString();
    // What the page shows in the picture's place is not the picture.
    const QImage shown
        = qvariant_cast<QImage>(form->Viewer()->document()->resource(QTextDocument::ImageResource, QUrl(picture)));
    EXPECT_NE(shown.size(), image.size());
    form->close();
}
