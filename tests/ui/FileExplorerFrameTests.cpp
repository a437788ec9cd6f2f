/*
 * Tests the file tree pane on a temporary folder that holds one CSV file and one empty subfolder.
 * The pane is shown, pointed at the folder and expanded, and then driven with real mouse events,
 * while OpenFileHook is replaced by a recorder that appends to Opened. The tests check what a
 * double click does on a file and on a folder, how a missing folder is handled, that destroying
 * the pane writes its folder to the settings file, and that the main window's action creates the
 * pane at the remembered folder and opens files into a tab.
 */
#include "MainFormTestSupport.h"
#include "core/AppSettings.h"
#include "core/SettingsKeys.h"
#include "ui/forms/HelpAndAboutHooks.h"
#include "ui/frames/FileExplorerFrame.h"

#include <QFileSystemModel>
#include <QTreeView>

namespace {

class TFileExplorerFrameTest : public TMainFormTest
{
protected:
    void SetUp() override
    {
        TMainFormTest::SetUp();
        // Exactly two items are created, the file here and the folder below, which is the count
        // that ExpandFolder waits for.
        FCsv = WriteFile(QStringLiteral("cities.csv"), "name,country\nOslo,Norway\n");
        ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("archive")));
        FFolder = FDir.filePath(QStringLiteral("archive"));
    }

    // A shown pane pointed at the test folder, its two items loaded and visible.
    std::unique_ptr<TFileExplorerFrame> ShownPane()
    {
        auto pane = std::make_unique<TFileExplorerFrame>();
        // Files the pane would open are recorded instead, so the test can check which file was
        // opened and how often.
        pane->OpenFileHook = [this](const QString& fileName) { Opened.push_back(fileName); };
        pane->resize(400, 600);
        pane->show();
        // The pane must be exposed before paths are set and expanded, or visualRect later returns
        // empty rectangles.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        pane->SetPath(FDir.path());
        ExpandFolder(*pane, FDir.path());
        return pane;
    }

    static void ExpandFolder(TFileExplorerFrame& pane, const QString& folder)
    {
        const QModelIndex index = pane.Model()->index(folder);
        pane.cxShellTreeView1->expand(index);
        // The file-system model fills a folder asynchronously, so rowCount reaches 2 only after
        // both items have loaded; the wait gives up after 5 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&]() { return pane.Model()->rowCount(index) == 2; }, 5000));
    }

    // Double-clicks the item of path in the tree as the user does.
    static void DoubleClick(TFileExplorerFrame& pane, const QString& path)
    {
        const QModelIndex index = pane.Model()->index(path);
        ASSERT_TRUE(index.isValid());
        // Scrolling first keeps the item's rectangle inside the viewport, so the clicks land on
        // it.
        pane.cxShellTreeView1->scrollTo(index);
        const QRect rect = pane.cxShellTreeView1->visualRect(index);
        ASSERT_FALSE(rect.isEmpty());
        // A double click is a press on the item followed by the double-click press, as the
        // window system delivers it.
        QTest::mouseClick(pane.cxShellTreeView1->viewport(), Qt::LeftButton, {}, rect.center());
        // The first click must make the item current; otherwise the double click that follows
        // would not be on the selected item.
        ASSERT_EQ(pane.cxShellTreeView1->currentIndex(), index);
        QTest::mouseDClick(pane.cxShellTreeView1->viewport(), Qt::LeftButton, {}, rect.center());
    }

    QString FCsv;
    QString FFolder;
    std::vector<QString> Opened;
};

TEST_F(TFileExplorerFrameTest, DoubleClickOnFileOpensItAndOnFolderOnlyExpands)
{
    auto pane = ShownPane();

    DoubleClick(*pane, FCsv);
    ASSERT_EQ(Opened.size(), 1U);
    EXPECT_EQ(QFileInfo(Opened.front()).canonicalFilePath(), QFileInfo(FCsv).canonicalFilePath());
    // The pane's Path follows the clicked item even when that item is a file.
    EXPECT_EQ(pane->Path(), pane->Model()->filePath(pane->Model()->index(FCsv)));

    const QModelIndex folder = pane->Model()->index(FFolder);
    const bool wasExpanded = pane->cxShellTreeView1->isExpanded(folder);
    DoubleClick(*pane, FFolder);
    EXPECT_EQ(Opened.size(), 1U);
    // Compared with the state before the click, so the test holds whether the double click
    // collapses or expands the folder; Opened must not grow.
    EXPECT_NE(pane->cxShellTreeView1->isExpanded(folder), wasExpanded);
    EXPECT_EQ(pane->Path(), pane->Model()->filePath(folder));
}

TEST_F(TFileExplorerFrameTest, MissingFolderKeepsTheTreePositionAndIsNotRemembered)
{
    auto pane = ShownPane();
    const QString shown = pane->Path();
    ASSERT_EQ(QFileInfo(shown).canonicalFilePath(), QFileInfo(FDir.path()).canonicalFilePath());

    // A missing nested path leaves Path unchanged, and destroying the pane with reset() saves the
    // last valid folder, not the missing one.
    pane->SetPath(FDir.filePath(QStringLiteral("gone/away")));
    EXPECT_EQ(pane->Path(), shown);
    pane.reset();
    EXPECT_EQ(AppSettings().Bag().GetString(SKeyFileExplorerPath, QString()), shown);
}

TEST_F(TFileExplorerFrameTest, MissingFolderAtStartIsReplacedByTheTreeRoot)
{
    {
        TFileExplorerFrame pane;
        pane.SetPath(FDir.filePath(QStringLiteral("gone")));
        // With no earlier valid folder to keep, a missing folder set at the start is replaced by
        // the file-system root.
        EXPECT_EQ(pane.Path(), QDir::rootPath());
    }
    EXPECT_EQ(AppSettings().Bag().GetString(SKeyFileExplorerPath, QString()), QDir::rootPath());
}

TEST_F(TFileExplorerFrameTest, DestructionWritesTheFolderToTheSettingsFile)
{
    {
        TFileExplorerFrame pane;
        pane.SetPath(FFolder);
        EXPECT_EQ(QFileInfo(pane.Path()).canonicalFilePath(), QFileInfo(FFolder).canonicalFilePath());
    }
    const QString saved = AppSettings().Bag().GetString(SKeyFileExplorerPath, QString());
    EXPECT_EQ(QFileInfo(saved).canonicalFilePath(), QFileInfo(FFolder).canonicalFilePath());
    // The key text is found in the file on disk, so destruction wrote the settings out and did not
    // only change them in memory.
    EXPECT_TRUE(ReadFile(FDir.filePath(QStringLiteral("settings.config"))).contains("fileExplorer.path"));
}

TEST_F(TFileExplorerFrameTest, ShowFileExplorerCreatesThePaneAtTheRememberedFolderAndOpensIntoTheWindow)
{
    AppSettings().Bag().SetBool(SKeyFileExplorerIsVisible, false);
    AppSettings().Bag().SetString(SKeyFileExplorerPath, FDir.path());
    FForm = std::make_unique<TMainForm>();
    InstallHelpAndExplorerHooks(*FForm);
    FForm->Startup({});
    WaitIdle();
    ASSERT_EQ(FForm->ExplorerFrame(), nullptr);

    FForm->Action(QStringLiteral("actViewFileExplorer"))->trigger();
    auto* pane = qobject_cast<TFileExplorerFrame*>(FForm->ExplorerFrame());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(QFileInfo(pane->Path()).canonicalFilePath(), QFileInfo(FDir.path()).canonicalFilePath());

    // Calls the hook the pane was given by the main window directly, the same way a double click
    // on a file would.
    pane->OpenFileHook(FCsv);
    WaitIdle();
    ASSERT_EQ(FForm->TabCount(), 1); // the untitled tab without changes was reused
    EXPECT_EQ(TabText(0), QStringLiteral("cities.csv"));
    ASSERT_FALSE(FForm->RecentFiles().isEmpty());
    EXPECT_EQ(FForm->RecentFiles().first(), FCsv);
}

} // namespace
