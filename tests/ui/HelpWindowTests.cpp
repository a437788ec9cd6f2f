/*
 * Checks the help window in two ways. Through the main form, installed hooks send context numbers
 * and the Help commands to one shared help window. On the page resources themselves, each page's
 * links and the contents list must agree with the files present. THelpTest installs the hooks
 * before Startup. On teardown it clears the context handler before the base teardown runs. The
 * page tests read the pages under :/help directly, so they build no main form.
 */
#include "MainFormTestSupport.h"
#include "ui/forms/HelpAndAboutHooks.h"
#include "ui/help/HelpContext.h"
#include "ui/help/HelpWindow.h"

#include <QListWidget>
#include <QRegularExpression>
#include <QSet>
#include <QTextBrowser>

namespace {

// Reads a help page from the resource system as UTF-8. A page that cannot be opened yields an
// empty string, so checks such as the <h1> test fail instead of the read stopping the test.
QString PageText(const QString& page)
{
    QFile file(QStringLiteral(":/help/") + page);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The href targets of a page, in order.
QStringList Links(const QString& html)
{
    QStringList links;
    // Static so the pattern is built once. It captures only the text between double quotes after
    // href=, so single-quoted or unquoted targets are not returned.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    for (auto match = href.globalMatch(html); match.hasNext();)
        links.append(match.next().captured(1));
    return links;
}

class THelpTest : public TMainFormTest
{
protected:
    void StartWithHooks()
    {
        FForm = std::make_unique<TMainForm>();
        InstallHelpAndExplorerHooks(*FForm);
        FForm->Startup({});
        // WaitIdle lets the start-up work settle before any help request is made.
        WaitIdle();
    }
    void TearDown() override
    {
        SetHelpContextHandler({});
        TMainFormTest::TearDown();
    }
    // findChild returns null while the form has no THelpWindow child, which is why the tests
    // assert non-null before using it.
    THelpWindow* HelpWindow() const { return FForm->findChild<THelpWindow*>(); }
};

TEST_F(THelpTest, ContextNumbersOpenTheirPages)
{
    StartWithHooks();
    struct TCase
    {
        int Context;
        const char* Page;
    };
    // Each number must land on its page. Both 0 and a number the table does not know fall back to
    // index.html.
    const TCase cases[] = {
        { 210160, "support.html" }, { 210350, "options.html" }, { 210360, "find-replace.html" },
        { 210410, "sort.html" }, { 0, "index.html" },
        { 999999, "index.html" }, // an unknown number shows the contents rather than nothing
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Context);
        ShowHelpContext(c.Context);
        ASSERT_NE(HelpWindow(), nullptr);
        EXPECT_TRUE(HelpWindow()->isVisible());
        EXPECT_EQ(HelpWindow()->CurrentPage(), QLatin1String(c.Page));
        EXPECT_FALSE(HelpWindow()->Browser()->toPlainText().isEmpty());
        // The contents list follows the page shown.
        EXPECT_EQ(HelpWindow()->Contents()->currentItem()->data(Qt::UserRole).toString(), QLatin1String(c.Page));
    }
    // All six requests reuse a single window instead of creating one per request.
    EXPECT_EQ(FForm->findChildren<THelpWindow*>().size(), 1);
}

TEST_F(THelpTest, HelpCommandsAreEnabledAndOpenContentsAndSupport)
{
    StartWithHooks();
    QAction* contents = FForm->Action(QStringLiteral("actHelpContents"));
    ASSERT_TRUE(contents->isEnabled());
    contents->trigger();
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_EQ(HelpWindow()->CurrentPage(), QStringLiteral("index.html"));

    FForm->Action(QStringLiteral("actHelpObtainingSupport"))->trigger();
    EXPECT_EQ(HelpWindow()->CurrentPage(), QStringLiteral("support.html"));
}

TEST(HelpPagesTest, EveryPageIsLinkedFromTheContentsAndEveryLinkResolves)
{
    // Lists every .html under the resource folder. Requiring at least nine makes an empty or
    // unreadable resource set fail here instead of letting the loops below pass with nothing to
    // check.
    const QStringList pages = QDir(QStringLiteral(":/help")).entryList({ QStringLiteral("*.html") });
    ASSERT_GE(pages.size(), 9);

    const QStringList contentsLinks = Links(PageText(QStringLiteral("index.html")));
    QSet<QString> listed;
    for (const THelpWindow::TTopic& topic : THelpWindow::Topics())
        listed.insert(topic.Page);
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        // index.html is the contents page and need not link to itself. Every other page must be
        // linked from it, and every page, index included, must be a topic in the list.
        if (page != QLatin1String("index.html")) {
            EXPECT_TRUE(contentsLinks.contains(page));
        }
        EXPECT_TRUE(listed.contains(page));

        const QString html = PageText(page);
        EXPECT_TRUE(html.contains(QStringLiteral("<h1>")));
        for (const QString& link : Links(html)) {
            SCOPED_TRACE(link.toStdString());
            const QUrl url(link);
            // External https links are skipped. Any other link must be relative, and its path must
            // name one of the listed pages.
            if (url.scheme() == QLatin1String("https"))
                continue;
            EXPECT_TRUE(url.isRelative());
            EXPECT_TRUE(pages.contains(url.path()));
        }
    }
    // The reverse check: no topic may point at a page that does not exist.
    for (const QString& page : listed)
        EXPECT_TRUE(pages.contains(page)) << page.toStdString();
}

TEST(HelpPagesTest, ClickingAPageLinkFollowsItInsideTheWindow)
{
    THelpWindow help;
    help.resize(800, 600);
    help.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    ASSERT_EQ(help.CurrentPage(), QStringLiteral("index.html"));
    // Emitting the browser's signal drives the same handling as a click, without locating the link
    // on screen.
    Q_EMIT help.Browser()->anchorClicked(QUrl(QStringLiteral("sort.html")));
    EXPECT_EQ(help.CurrentPage(), QStringLiteral("sort.html"));
    // Following the link also moves the contents list to sort.html's row, 5. Selecting row 2 in
    // the list shows opening-files.html, so the list and the browser follow each other both ways.
    EXPECT_EQ(help.Contents()->currentRow(), 5);
    help.Contents()->setCurrentRow(2);
    EXPECT_EQ(help.CurrentPage(), QStringLiteral("opening-files.html"));
}

} // namespace
