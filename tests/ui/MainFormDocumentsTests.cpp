// The main window's documents: untitled names and the reuse of an untitled tab, the command-line
// files, titles and captions with and without "*", the recent-files list, dropped and handed-over
// files, notifications from worker threads, the status bar's display interfaces and the window
// settings kept between runs.

#include "MainFormTestSupport.h"
#include "core/AppSettings.h"
#include "core/SettingsKeys.h"
#include "sheet/Sheet.h"
#include "ui/frames/FileExplorerPaneInterface.h"

#include <QDockWidget>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QStyle>
#include <QTabBar>
#include <QUrl>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// Each test builds a TMainForm through the fixture's StartForm, usually after writing files into
// the fixture folder FDir with WriteFile or seeding values in AppSettings().Bag(), and then checks
// what the window shows through TabText, windowTitle, RecentFiles and its widgets. Opens that load
// in the background are awaited with WaitIdle before any check. Tests that restart the window
// reset or close FForm, so the settings written on close are read by the next StartForm. SmallCsv
// is a two-line, three-column file shared by many tests, and a load of it is checked as 2 used
// rows.
const QByteArray SmallCsv("a,b,c\r\n1,2,3\r\n");

TEST_F(TMainFormTest, StartsWithOneUntitledTab)
{
    TMainForm& form = StartForm();
    ASSERT_EQ(form.TabCount(), 1);
    // File1 is the first untitled name when no file of that name exists in the test folder.
    EXPECT_EQ(TabText(0), QStringLiteral("File1"));
    // The caption is a fixed prefix followed by the current document's name.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tabulon CSV - Veltrane - File1"));
    EXPECT_TRUE(form.CurrentDocument()->IsNew());
    EXPECT_EQ(form.OpenDocuments().size(), 1u);
}

TEST_F(TMainFormTest, UntitledNameSkipsNamesOfExistingFiles)
{
    // With File1 and File3 already on disk, the first free untitled name is File2.
    WriteFile(QStringLiteral("File1"), "x");
    WriteFile(QStringLiteral("File3"), "x");
    TMainForm& form = StartForm();
    EXPECT_EQ(TabText(0), QStringLiteral("File2"));
    // The counter only grows: the next untitled name skips File3 as well.
    form.OpenDocument(QString(), true);
    EXPECT_EQ(TabText(1), QStringLiteral("File4"));
}

// Which tab an opened file lands in.
struct TReuseCase
{
    // Also used by the name generator of the instantiation below as each case's suffix, so it must
    // be a valid test name.
    const char* Name;
    // When true, a cell of the untitled tab is typed into before the open, which makes that tab
    // modified.
    bool EditUntitledFirst;
    bool OpenAsNewDocument; // the New command rather than Open
    // The tab count after the open; since the new or reused tab becomes current, the expected
    // current index is ExpectedTabs - 1.
    int ExpectedTabs;
};

// Adds nothing to the fixture but the TReuseCase parameter.
class TMainFormReuseTest : public TMainFormTest, public ::testing::WithParamInterface<TReuseCase>
{
};

// The three cases: an unchanged untitled tab is replaced by the opened file (1 tab), a typed-in
// one stays and the file gets a second tab, and New adds a tab whatever the untitled tab holds.
TEST_P(TMainFormReuseTest, OpensInTheUntitledTabOnlyWhileItIsUnchanged)
{
    const TReuseCase& c = GetParam();
    const QString path = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    TMainForm& form = StartForm();
    if (c.EditUntitledFirst)
        EditActiveCell(0, 0, QStringLiteral("typed"));

    if (c.OpenAsNewDocument)
        form.OpenDocument(QString(), true);
    else
        form.OpenDocument(path);
    // The open finishes later; every check below needs the load done.
    ASSERT_TRUE(WaitIdle());

    EXPECT_EQ(form.TabCount(), c.ExpectedTabs);
    EXPECT_EQ(int(form.OpenDocuments().size()), c.ExpectedTabs);
    // The new or reused tab is the last one and is current: with 2 tabs the expected index is 1.
    EXPECT_EQ(form.PageControl()->currentIndex(), c.ExpectedTabs - 1);
    // The test expects OpenDocuments in tab order, so the current document is its last entry.
    EXPECT_EQ(form.CurrentDocument(), form.OpenDocuments().back());
    if (!c.OpenAsNewDocument) {
        EXPECT_EQ(TabText(c.ExpectedTabs - 1), QStringLiteral("data.csv"));
        // SmallCsv has two lines, so the sheet reports 2 used rows.
        EXPECT_EQ(form.ActiveFrame()->Sheet().UsedRowCount(), 2);
        EXPECT_FALSE(form.CurrentDocument()->IsNew());
    }
}

// The lambda names each instance after TReuseCase::Name instead of a numeric index.
INSTANTIATE_TEST_SUITE_P(Cases, TMainFormReuseTest,
    ::testing::Values(TReuseCase { "OpenReusesUnchangedUntitled", false, false, 1 },
        TReuseCase { "OpenAfterEditAddsTab", true, false, 2 }, TReuseCase { "NewAlwaysAddsTab", false, true, 2 }),
    [](const auto& info) { return std::string(info.param.Name); });

// Two command-line names are given, but the second file does not exist; only data.csv opens,
// taking over the untitled tab, and only it joins the recent list.
TEST_F(TMainFormTest, CommandLineFileTakesOverTheUntitledTab)
{
    const QString path = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    TMainForm& form = StartForm({ path, FDir.filePath(QStringLiteral("missing.csv")) });
    ASSERT_EQ(form.TabCount(), 1);
    EXPECT_EQ(TabText(0), QStringLiteral("data.csv"));
    EXPECT_EQ(form.RecentFiles(), QStringList { path });
}

TEST_F(TMainFormTest, RelativeCommandLineFileIsRememberedWithItsFolder)
{
    const QString path = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    // The relative name resolves to the file written in FDir, and both the document and the recent
    // list hold its full path.
    TMainForm& form = StartForm({ QStringLiteral("data.csv") });
    EXPECT_EQ(form.CurrentDocument()->FileName(), path);
    EXPECT_EQ(form.RecentFiles(), QStringList { path });
}

TEST_F(TMainFormTest, LastFileOpensOnlyWhenAskedFor)
{
    const QString path = WriteFile(QStringLiteral("last.csv"), SmallCsv);
    const QString gone = FDir.filePath(QStringLiteral("gone.csv"));
    // Option is the open-last-file setting, First is the newest recent entry, and ExpectedTab is
    // the name the only tab shows.
    struct TCase
    {
        bool Option;
        QString First;
        QString ExpectedTab;
    };
    // Option on with an existing file opens it; option off keeps File1; option on with a missing
    // file falls back to File1.
    for (const TCase& c : { TCase { true, path, QStringLiteral("last.csv") },
             TCase { false, path, QStringLiteral("File1") }, TCase { true, gone, QStringLiteral("File1") } }) {
        SCOPED_TRACE(c.ExpectedTab.toStdString() + (c.Option ? " option on" : " option off"));
        // The settings are written before StartForm so the new form reads them at start.
        AppSettings().Bag().SetBool(SKeyOpenLastFileOnStart, c.Option);
        // The recent list is stored newest first, each entry followed by CRLF, including the last.
        AppSettings().Bag().SetString(SKeyMruFileList, c.First + QStringLiteral("\r\nother.csv\r\n"));
        TMainForm& form = StartForm();
        ASSERT_EQ(form.TabCount(), 1);
        EXPECT_EQ(TabText(0), c.ExpectedTab);
        // Opening the last file leaves the list as it was.
        EXPECT_EQ(form.RecentFiles(), (QStringList { c.First, QStringLiteral("other.csv") }));
        // The form is destroyed so the next case starts a fresh one from its own settings.
        FForm.reset();
    }
}

TEST_F(TMainFormTest, TitleAndCaptionFollowTheModifiedFlag)
{
    const QString path = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    TMainForm& form = StartForm({ path });
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tabulon CSV - Veltrane - data.csv"));

    // Editing marks the document modified, which appends * to both the caption and the tab text.
    EditActiveCell(1, 1, QStringLiteral("changed"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tabulon CSV - Veltrane - data.csv*"));
    EXPECT_EQ(TabText(0), QStringLiteral("data.csv*"));

    // Undoing every change makes the document unmodified again.
    form.ActiveFrame()->Sheet().Undo();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tabulon CSV - Veltrane - data.csv"));
    EXPECT_EQ(TabText(0), QStringLiteral("data.csv"));

    // The title follows the active tab.
    form.OpenDocument(QString(), true);
    EditActiveCell(0, 0, QStringLiteral("x"));
    // File1 went to the untitled document the file replaced.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tabulon CSV - Veltrane - File2*"));
    // Switching back to the unmodified data.csv tab drops the * from the caption.
    form.PageControl()->setCurrentIndex(0);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tabulon CSV - Veltrane - data.csv"));
    EXPECT_EQ(form.CurrentDocument()->FileName(), path);
}

TEST_F(TMainFormTest, OnlyTheActiveTabShowsItsCloseButton)
{
    TMainForm& form = StartForm();
    form.OpenDocument(QString(), true);
    form.OpenDocument(QString(), true);
    QTabBar* bar = form.PageControl()->tabBar();
    // The close button's side depends on the style, so the test asks the style instead of assuming
    // one side.
    const auto side = static_cast<QTabBar::ButtonPosition>(
        bar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, bar));
    // Tabs are activated out of order to show the buttons follow the current tab, not the order of
    // creation.
    for (int active : { 2, 0, 1 }) {
        form.PageControl()->setCurrentIndex(active);
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(bar->tabButton(i, side), nullptr);
            EXPECT_EQ(bar->tabButton(i, side)->isVisible(), i == active) << "active " << active << ", tab " << i;
        }
    }
    // The button closes its tab.
    QTest::mouseClick(bar->tabButton(1, side), Qt::LeftButton);
    // Closing the middle tab leaves File1 and File3; untitled names are not renumbered.
    EXPECT_EQ(form.TabCount(), 2);
    EXPECT_EQ(TabText(0), QStringLiteral("File1"));
    EXPECT_EQ(TabText(1), QStringLiteral("File3"));
}

TEST_F(TMainFormTest, AmpersandInAFileNameIsShownAsText)
{
    const QString path = WriteFile(QStringLiteral("R&D.csv"), SmallCsv);
    TMainForm& form = StartForm({ path });
    // A tab label treats & as a mnemonic marker, so the tab text doubles it to show one ampersand;
    // the window title has no mnemonics and keeps it single.
    EXPECT_EQ(TabText(0), QStringLiteral("R&&D.csv"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tabulon CSV - Veltrane - R&D.csv"));
    // Each recent-menu entry carries its own &1-style mnemonic, so ampersands in the path are
    // doubled as well.
    EXPECT_EQ(form.ReopenMenu()->actions().at(0)->text(),
        QStringLiteral("&1 ") + QString(path).replace(QStringLiteral("&"), QStringLiteral("&&")));
}

TEST_F(TMainFormTest, CaptionChangesFromAWorkerThreadReachTheTab)
{
    const QString path = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    TMainForm& form = StartForm({ path });
    // A shared_ptr copy, so the worker thread holds the document alive while it runs.
    const std::shared_ptr<IFileInfo> document = form.CurrentDocument();
    // SetModified is called off the GUI thread, so the test waits for the tab to change instead of
    // checking right after join.
    std::thread worker([document]() { document->SetModified(true); });
    worker.join();
    // Runs the event loop for up to 5000 ms until the tab shows the *.
    EXPECT_TRUE(QTest::qWaitFor([this]() { return TabText(0) == QStringLiteral("data.csv*"); }, 5000));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tabulon CSV - Veltrane - data.csv*"));
}

// ---- Recent files ------------------------------------------------------------------------------

TEST_F(TMainFormTest, RecentFilesKeepTheFiveNewestAndMoveAChosenOneToTheTop)
{
    TMainForm& form = StartForm();
    // With no recent files the Reopen submenu is disabled.
    EXPECT_FALSE(form.ReopenMenu()->menuAction()->isEnabled());
    QStringList paths;
    for (int i = 1; i <= 6; ++i)
        paths.append(WriteFile(QStringLiteral("f%1.csv").arg(i), SmallCsv));
    // Six adds against a limit of five: f1, the oldest, drops off.
    for (const QString& path : paths)
        form.AddRecentFile(path);
    EXPECT_TRUE(form.ReopenMenu()->menuAction()->isEnabled());
    // Newest first: f6 down to f2.
    EXPECT_EQ(form.RecentFiles(), (QStringList { paths[5], paths[4], paths[3], paths[2], paths[1] }));

    // The menu numbers the entries, newest first.
    const QList<QAction*> entries = form.ReopenMenu()->actions();
    // The menu holds MaxRecentFiles actions; the checks on entries 0 and 4 show that the limit is
    // five.
    ASSERT_EQ(entries.size(), TMainForm::MaxRecentFiles);
    EXPECT_EQ(entries.at(0)->text(), QStringLiteral("&1 ") + paths[5]);
    EXPECT_EQ(entries.at(4)->text(), QStringLiteral("&5 ") + paths[1]);

    // Choosing the third entry moves it to the top and opens it.
    entries.at(2)->trigger();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(form.RecentFiles(), (QStringList { paths[3], paths[5], paths[4], paths[2], paths[1] }));
    EXPECT_EQ(form.CurrentDocument()->FileName(), paths[3]);
    // entries was copied before the trigger, yet entry 0 now reads f4, so the menu's existing
    // actions are relabelled rather than replaced.
    EXPECT_EQ(entries.at(0)->text(), QStringLiteral("&1 ") + paths[3]);
}

TEST_F(TMainFormTest, RecentFilesIgnoreLetterCaseWhenRemovingAnOlderEntry)
{
    TMainForm& form = StartForm();
    form.AddRecentFile(QStringLiteral("/data/Report.csv"));
    form.AddRecentFile(QStringLiteral("/data/other.csv"));
    // This differs from the first path only in letter case, so the first entry is dropped and two
    // entries remain.
    form.AddRecentFile(QStringLiteral("/DATA/report.CSV"));
    EXPECT_EQ(
        form.RecentFiles(), (QStringList { QStringLiteral("/DATA/report.CSV"), QStringLiteral("/data/other.csv") }));
    // Unused slots stay in the menu as hidden actions, so a third action exists but is not
    // visible.
    EXPECT_FALSE(form.ReopenMenu()->actions().at(2)->isVisible());
}

TEST_F(TMainFormTest, RecentFilesAndPlacementSurviveARestart)
{
    TMainForm& form = StartForm();
    form.AddRecentFile(QStringLiteral("/data/one.csv"));
    form.AddRecentFile(QStringLiteral("/data/two.csv"));
    form.resize(640, 480);
    form.move(40, 30);
    // close returning true means nothing vetoed it; the window settings are written on the way
    // out.
    ASSERT_TRUE(form.close());
    EXPECT_EQ(AppSettings().Bag().GetString(SKeyMruFileList, QString()),
        QStringLiteral("/data/two.csv\r\n/data/one.csv\r\n"));
    EXPECT_EQ(AppSettings().Bag().GetInteger(SKeyMainFormWidth, 0), 640);
    EXPECT_EQ(AppSettings().Bag().GetInteger(SKeyMainFormHeight, 0), 480);
    // The read defaults to true, so false shows a value was written for the never-shown explorer.
    EXPECT_FALSE(AppSettings().Bag().GetBool(SKeyFileExplorerIsVisible, true));
    // Written to the file, not only kept in memory.
    EXPECT_TRUE(ReadFile(AppSettings().FileName()).contains("mainform.width"));

    // A second form built from what the first one saved.
    TMainForm& again = StartForm();
    EXPECT_EQ(again.RecentFiles(), (QStringList { QStringLiteral("/data/two.csv"), QStringLiteral("/data/one.csv") }));
    EXPECT_EQ(again.size(), QSize(640, 480));
    EXPECT_TRUE(again.ReopenMenu()->menuAction()->isEnabled());
}

TEST_F(TMainFormTest, PlacementOffEveryScreenIsCentred)
{
    // A left and top of 50000 lie off any screen; the saved size still applies while the window is
    // moved onto the primary screen.
    AppSettings().Bag().SetInteger(SKeyMainFormLeft, 50000);
    AppSettings().Bag().SetInteger(SKeyMainFormTop, 50000);
    AppSettings().Bag().SetInteger(SKeyMainFormWidth, 500);
    AppSettings().Bag().SetInteger(SKeyMainFormHeight, 400);
    TMainForm& form = StartForm();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.intersects(QRect(form.pos(), form.size())));
    EXPECT_EQ(form.size(), QSize(500, 400));
}

TEST_F(TMainFormTest, UnreadablePlacementFallsBackToTheDefaults)
{
    // A width that is not a number is ignored, and the default width of 800 is used.
    AppSettings().Bag().SetString(SKeyMainFormWidth, QStringLiteral("wide"));
    TMainForm& form = StartForm();
    EXPECT_EQ(form.width(), 800);
}

// ---- Files from outside ------------------------------------------------------------------------

TEST_F(TMainFormTest, DroppedFilesOpenInDropOrder)
{
    const QStringList paths { WriteFile(QStringLiteral("one.csv"), SmallCsv),
        WriteFile(QStringLiteral("two.csv"), SmallCsv), WriteFile(QStringLiteral("three.csv"), SmallCsv) };
    TMainForm& form = StartForm();

    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    // A non-local address is added to show that only local files are opened.
    urls.append(QUrl(QStringLiteral("https://example.com/remote.csv")));
    mime.setUrls(urls);
    // The form must accept the drag enter, or no drop would follow in a real drag.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    ASSERT_TRUE(WaitIdle());

    // The first one took over the untitled tab; the address is no file and was left out.
    ASSERT_EQ(form.TabCount(), 3);
    EXPECT_EQ(TabText(0), QStringLiteral("one.csv"));
    EXPECT_EQ(TabText(1), QStringLiteral("two.csv"));
    EXPECT_EQ(TabText(2), QStringLiteral("three.csv"));
    // Each file joins the recent list as it opens, so the last one dropped is newest.
    EXPECT_EQ(form.RecentFiles(), (QStringList { paths[2], paths[1], paths[0] }));
    // The last opened tab is current.
    EXPECT_EQ(form.PageControl()->currentIndex(), 2);
}

TEST_F(TMainFormTest, HandedOverFileOpensAndGoesOnTheRecentList)
{
    const QString path = WriteFile(QStringLiteral("handed.csv"), SmallCsv);
    TMainForm& form = StartForm();
    // Minimized first, so RestoreInstance can be seen bringing the window back.
    form.showMinimized();
    form.RestoreInstance();
    EXPECT_FALSE(form.isMinimized());
    // The untitled tab is unchanged, so the handed-over file replaces it and one tab remains.
    form.OpenHandedOverFile(path);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(form.TabCount(), 1);
    EXPECT_EQ(TabText(0), QStringLiteral("handed.csv"));
    EXPECT_EQ(form.RecentFiles().value(0), path);
}

// ---- Status bar --------------------------------------------------------------------------------

TEST_F(TMainFormTest, ProgressBarShowsWhileAnyWorkerIsBusy)
{
    TMainForm& form = StartForm();
    EXPECT_TRUE(form.ProgressBar()->isHidden());
    // Two workers begin; the bar stays up until both have ended.
    form.BeginProgress();
    form.BeginProgress();
    form.SetProgress(42);
    EXPECT_FALSE(form.ProgressBar()->isHidden());
    EXPECT_EQ(form.ProgressBar()->value(), 42);
    form.EndProgress();
    EXPECT_FALSE(form.ProgressBar()->isHidden());
    form.EndProgress();
    EXPECT_TRUE(form.ProgressBar()->isHidden());
    // An extra end does not leave the count below zero.
    form.EndProgress();
    form.BeginProgress();
    // Had the extra end taken the count to -1, this begin would leave it at 0 and the bar hidden.
    EXPECT_EQ(form.BusyCount(), 1);
    EXPECT_FALSE(form.ProgressBar()->isHidden());
}

TEST_F(TMainFormTest, StatusTextAndVersionNumberAreShown)
{
    TMainForm& form = StartForm();
    form.SetStatusText(QStringLiteral("Loaded in 0.2 s"));
    EXPECT_EQ(form.StatusTextPanel()->text(), QStringLiteral("Loaded in 0.2 s"));
    // Every executable of the build carries the version block.
    EXPECT_TRUE(form.VersionNumberLabel()->text().contains(QLatin1Char('.')));
}

TEST_F(TMainFormTest, LoadTimeReachesTheStatusBar)
{
    // With load time display on, the open writes text to the status panel.
    AppSettings().Bag().SetBool(SKeyShowLoadTime, true);
    const QString path = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    TMainForm& form = StartForm({ path });
    EXPECT_FALSE(form.StatusTextPanel()->text().isEmpty());
    // After the load no work is counted and the progress bar is hidden again.
    EXPECT_EQ(form.BusyCount(), 0);
    EXPECT_TRUE(form.ProgressBar()->isHidden());
}

// ---- Explorer panel ----------------------------------------------------------------------------

class TFakeExplorerPane : public QWidget, public IFileExplorerPane
{
public:
    using QWidget::QWidget;
    // Records every path it is given, so a test can count SetPath calls as well as check their
    // values.
    void SetPath(const QString& path) override { Paths.push_back(path); }
    std::vector<QString> Paths;
};

TEST_F(TMainFormTest, ExplorerPaneIsCreatedOnlyWhenShown)
{
    AppSettings().Bag().SetString(SKeyFileExplorerPath, QStringLiteral("/srv/data"));
    // Built directly rather than through StartForm so the factory can be replaced before Startup
    // runs.
    FForm = std::make_unique<TMainForm>();
    int created = 0;
    TFakeExplorerPane* pane = nullptr;
    // Counts creations and keeps the last pane made, so its SetPath calls can be read afterwards.
    FForm->ExplorerFrameFactory = [&](QWidget* parent) {
        ++created;
        pane = new TFakeExplorerPane(parent);
        return pane;
    };
    FForm->Startup({});
    // Startup alone creates no pane.
    EXPECT_EQ(created, 0);
    EXPECT_TRUE(FForm->FileExplorerPanel()->isHidden());

    FForm->Action(QStringLiteral("actViewFileExplorer"))->trigger();
    EXPECT_EQ(created, 1);
    ASSERT_NE(pane, nullptr);
    // The pane gets the saved folder once, when it is created.
    EXPECT_EQ(pane->Paths, std::vector<QString> { QStringLiteral("/srv/data") });
    EXPECT_FALSE(FForm->FileExplorerPanel()->isHidden());
    // The visibility setting is written as soon as the panel is shown, not only on exit.
    EXPECT_TRUE(AppSettings().Bag().GetBool(SKeyFileExplorerIsVisible, false));

    // Closed with its own button and shown again: the same pane, no second SetPath.
    FForm->FileExplorerPanel()->close();
    FForm->Action(QStringLiteral("actViewFileExplorer"))->trigger();
    EXPECT_EQ(created, 1);
    EXPECT_EQ(pane->Paths.size(), 1u);

    // Closed before the window, so the state saved on exit is hidden.
    FForm->FileExplorerPanel()->close();
    ASSERT_TRUE(FForm->close());
    EXPECT_FALSE(AppSettings().Bag().GetBool(SKeyFileExplorerIsVisible, true));
}

TEST_F(TMainFormTest, ExplorerPaneVisibleAtTheLastExitIsShownAtStart)
{
    AppSettings().Bag().SetBool(SKeyFileExplorerIsVisible, true);
    AppSettings().Bag().SetInteger(SKeyFileExplorerWidth, 220);
    TMainForm& form = StartForm();
    ASSERT_NE(form.ExplorerFrame(), nullptr);
    EXPECT_FALSE(form.FileExplorerPanel()->isHidden());
    // The saved width of 220 applies only after layout, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return form.FileExplorerPanel()->width() == 220; }, 2000));
}

} // namespace

// ---- One tab per file --------------------------------------------------------------------------

TEST_F(TMainFormTest, OpeningAnOpenFileAgainShowsItsTab)
{
    const QString file = WriteFile(QStringLiteral("data.csv"), QByteArray("a,b\r\n"));
    const QString other = WriteFile(QStringLiteral("other.csv"), QByteArray("c,d\r\n"));
    const QString link = FDir.filePath(QStringLiteral("link.csv"));
    // A symbolic link to data.csv gives a third name for the same file.
    ASSERT_TRUE(QFile::link(file, link));
    // With two files on the command line, the second one opened is current.
    TMainForm& form = StartForm({ file, other });
    ASSERT_EQ(form.TabCount(), 2);
    ASSERT_EQ(form.CurrentDocument()->FileName(), other);
    // By its name, another spelling of it, and a link to it: always the one tab.
    for (const QString& name : { file, QStringLiteral("./data.csv"), link }) {
        SCOPED_TRACE(name.toStdString());
        // Each try starts from other.csv's tab, so a switch to the data.csv tab is visible.
        form.PageControl()->setCurrentIndex(1);
        form.OpenDocument(name);
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(form.TabCount(), 2);
        EXPECT_EQ(form.CurrentDocument()->FileName(), file);
    }
}

TEST_F(TMainFormTest, AnUntitledTabThatIsSavingIsNotTakenForAFile)
{
    const QString file = WriteFile(QStringLiteral("data.csv"), QByteArray("a,b\r\n"));
    TMainForm& form = StartForm();
    const std::shared_ptr<IFileInfo> untitled = form.CurrentDocument();
    ASSERT_TRUE(untitled->IsNew());
    const QString name = untitled->FileName();
    // What a running Save As of the untitled document looks like to the window.
    untitled->SetIsSaving(true);
    form.OpenDocument(file);
    // Cleared only after the open was requested, so the open saw the untitled document as saving.
    untitled->SetIsSaving(false);
    ASSERT_TRUE(WaitIdle());
    // The saving untitled tab is not reused: the file gets its own tab and the untitled document
    // keeps its name.
    EXPECT_EQ(form.TabCount(), 2);
    EXPECT_EQ(untitled->FileName(), name);
    EXPECT_EQ(form.CurrentDocument()->FileName(), file);
}

TEST_F(TMainFormTest, ALossyNameFromADialogOpensNoOtherFile)
{
    // "victim\xe9.csv" is listed by Qt as "victim\uFFFD.csv", which is also the real name of
    // another file here: opening the listed name must open neither.
    const QByteArray raw = QFile::encodeName(FDir.path()) + "/victim\xe9.csv";
    // Created with POSIX calls so the name keeps its exact bytes, which the QString path used by
    // WriteFile cannot carry.
    const int handle = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(handle, 0);
    // 6 is the byte length of the text written.
    ASSERT_EQ(::write(handle, "mine\r\n", 6), 6);
    ::close(handle);
    const QString lookalike = WriteFile(QStringLiteral("victim\uFFFD.csv"), QByteArray("other\r\n"));
    TMainForm& form = StartForm();
    TModalResponder responder;
    // The error box is answered with Ok, and the responder records the text it showed.
    responder.ThenAnswer(QMessageBox::Ok);
    form.OpenDocument(lookalike);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(responder.Texts,
        std::vector<QString> {
            QStringLiteral("Cannot open file \"%1\". Its name is not valid in the system's encoding.")
                .arg(lookalike) });
    // Neither file was opened, so only the untitled tab remains.
    EXPECT_EQ(form.TabCount(), 1);
    EXPECT_TRUE(form.CurrentDocument()->IsNew());
}

TEST_F(TMainFormTest, EachTabKeepsItsOwnStatusText)
{
    const QString workbook = FDir.filePath(QStringLiteral("book.xls"));
    // The workbook fixture opens with a status note that only its first worksheet was read.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TABULON_FIXTURES_DIR "/workbook.xls"), workbook));
    const QString text = WriteFile(QStringLiteral("data.csv"), "a,b\r\n1,2\r\n");
    TMainForm& form = StartForm({ workbook });
    auto* status = form.findChild<QLabel*>(QStringLiteral("lblStatusText"));
    ASSERT_NE(status, nullptr);
    // The note from the workbook tab is kept to compare after tab switches.
    const QString note = status->text();
    EXPECT_TRUE(note.startsWith(QStringLiteral("Only the first worksheet of the workbook was opened")))
        << note.toStdString();

    form.OpenDocument(text);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(form.TabCount(), 2);
    // The CSV tab shows its own, different text.
    EXPECT_NE(status->text(), note);
    form.PageControl()->setCurrentIndex(0);
    // Switching back restores the workbook tab's note rather than keeping the last text shown.
    EXPECT_EQ(status->text(), note);
    form.PageControl()->setCurrentIndex(1);
    EXPECT_NE(status->text(), note);
}
