// The main window's command table: captions, categories, shortcuts and hints, the menus, tool bars
// and popup menu, the enabling rules with and without tabs, the commands sent to the active frame,
// Insert... and Delete... through their dialog, the help and update commands and the hidden test of
// the error report.

#include "MainFormTestSupport.h"
#include "core/AppSettings.h"
#include "core/SettingsKeys.h"
#include "sheet/Sheet.h"
#include "ui/forms/FindDialogInterface.h"
#include "ui/forms/InsertDeleteForm.h"
#include "ui/grid/SpreadSheet.h"

#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>

namespace {

// Three rows of three fields with CRLF endings; the tests read it by (column, row), so "5" is
// column 1, row 2 and "2" is column 1, row 1.
const QByteArray SmallCsv("a,b,c\r\n1,2,3\r\n4,5,6\r\n");

// One expected command, looked up on the form by its object name and compared field by field with
// the live action.
struct TCommandRow
{
    const char* Name;
    const char* Category;
    const char* Caption;
    // Compared with the shortcut rendered as QKeySequence::PortableText, so an empty string means
    // the action has no shortcut at all.
    const char* Shortcut; // portable text
    const char* ToolTip; // "" where the command has no hint
    // Compared only when ToolTip is non-empty, so rows with "" hints check neither tip; they do
    // not prove the action has none.
    const char* StatusTip;
};

// The command table as the user meets it.
const TCommandRow CommandTable[] = {
    { "actFileNew", "File", "New", "Ctrl+N", "New Blank File", "Create a blank file" },
    { "actFileOpen", "File", "&Open...", "Ctrl+O", "Open", "Opens an existing file" },
    { "actFileOpenAs", "File", "Op&en As...", "", "", "" },
    { "actFileSave", "File", "&Save", "Ctrl+S", "Save", "Saves the active file" },
    { "actFileSaveAs", "File", "Save &As...", "Ctrl+Shift+S", "Save As", "Saves the active file with a new name" },
    { "actFileClose", "File", "Close", "Ctrl+W", "Close", "Close the active file" },
    { "actFileCloseAll", "File", "Close All", "Ctrl+Shift+W", "Close All", "Close all files" },
    { "actFilePrintPreview", "File", "Print Preview", "", "Print Preview", "Displays the print preview" },
    { "actFilePrint", "File", "&Print...", "Ctrl+P", "Print", "Prints the content of the active file" },
    { "actFileExit", "File", "E&xit", "Ctrl+Q", "Exit", "Quits the application" },
    { "actHelpContents", "Help", "&Contents", "F1", "Help Contents", "Help Contents" },
    { "actHelpObtainingSupport", "Help", "&Obtaining Support", "", "Support", "How to obtain support" },
    { "actHelpSupportForums", "Help", "&Visit Support Forums", "", "Support Forums", "Go to the support forums" },
    { "actHelpAbout", "Help", "&About", "", "About", "About" },
    { "actHelpCheckForUpdate", "Help", "&Check for Update", "", "Check for Update", "Check for Update" },
    { "actToolsOptions", "Tools", "&Options...", "F8", "Options", "Displays the program options" },
    { "actViewFileExplorer", "View", "Show &File Explorer", "", "Show File Explore", "Shows the File Explorer" },
    { "actEditCut", "TabulonEdit", "Cu&t", "Ctrl+X", "Cut", "Cuts the selection and puts it on the Clipboard" },
    { "actEditCopy", "TabulonEdit", "&Copy", "Ctrl+C", "Copy", "Copies the selection and puts it on the Clipboard" },
    { "actEditPaste", "TabulonEdit", "&Paste", "Ctrl+V", "Paste", "Inserts Clipboard contents" },
    { "actInsertRows", "TabulonInsert", "&Rows", "Ctrl+Shift+I", "", "" },
    { "actInsertColumns", "TabulonInsert", "&Columns", "Ctrl+I", "", "" },
    { "actEditUndo", "TabulonEdit", "&Undo", "Ctrl+Z", "", "" },
    { "actEditRedo", "TabulonEdit", "&Redo", "Ctrl+Shift+Z", "", "" },
    { "actEditDelete", "TabulonEdit", "&Delete...", "", "", "" },
    { "actEditInsert", "TabulonEdit", "&Insert...", "", "", "" },
    { "actViewShowHiddenColumns", "View", "Show &Hidden Cells", "", "Show hidden cells", "Show hidden cells" },
    { "actSearchFind", "Search", "&Find...", "Ctrl+F", "Find", "Find criteria" },
    { "actSearchFindNext", "Search", "Find &Next", "F3", "Find Next", "Find next occurrence" },
    { "actSearchFindPrevious", "Search", "Find &Previous", "Ctrl+F3", "Find Previous", "Find previous occurrence" },
    { "actSearchGotoCell", "Search", "&Goto Cell", "Ctrl+G", "", "" },
    { "actViewToggleFirstRowFreeze", "View", "First Row as &Read-only", "F12", "", "" },
    { "actToolsSort", "Tools", "&Sort...", "", "", "" },
    { "actEditCellEditor", "TabulonEdit", "Cell &Editor...", "Ctrl+Return", "", "" },
    { "actEditMoveRowUp", "TabulonEdit", "&Move Row Up", "Ctrl+Alt+Up", "", "" },
    { "actEditMoveRowDown", "TabulonEdit", "Move Row Do&wn", "Ctrl+Alt+Down", "", "" },
    { "actEditMoveColumnLeft", "TabulonEdit", "Move Column &Left", "Ctrl+Alt+Left", "", "" },
    { "actEditMoveColumnRight", "TabulonEdit", "Move Column Ri&ght", "Ctrl+Alt+Right", "", "" },
    { "actViewColumnHide", "View", "Column Hide", "Ctrl+H", "", "" },
    { "actViewColumnShow", "View", "Column Show", "Ctrl+U", "", "" },
    { "actViewRowHide", "View", "Row Hide", "Ctrl+Shift+H", "", "" },
    { "actViewRowShow", "View", "Row Show", "Ctrl+Shift+U", "", "" },
    { "actViewFileInformation", "View", "File &Information...", "", "File Information",
        "Shows the encoding, line endings and rows of the active file" },
};

// Walks every row of CommandTable against the started form; SCOPED_TRACE tags any failure with the
// command name.
TEST_F(TMainFormTest, CommandTableHoldsEveryCommand)
{
    TMainForm& form = StartForm();
    for (const TCommandRow& row : CommandTable) {
        SCOPED_TRACE(row.Name);
        // Each command is reached through the form's Action lookup, so a renamed object name shows
        // up here as a null action.
        QAction* action = form.Action(QLatin1String(row.Name));
        // An ASSERT inside the loop returns from the whole test, so the first missing action hides
        // the checks for the rows after it.
        ASSERT_NE(action, nullptr);
        // The category is a dynamic "category" property on the action, not a Qt attribute, hence
        // the property lookup.
        EXPECT_EQ(action->property("category").toString(), QLatin1String(row.Category));
        // The caption is compared raw, with its '&' mnemonic marker, so moving an accelerator
        // letter fails this check.
        EXPECT_EQ(action->text(), QLatin1String(row.Caption));
        EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), QLatin1String(row.Shortcut));
        if (*row.ToolTip != '\0') {
            EXPECT_EQ(action->toolTip(), QLatin1String(row.ToolTip));
            EXPECT_EQ(action->statusTip(), QLatin1String(row.StatusTip));
        }
    }
    // Only the freeze command is asserted checkable here; the other actions are not checked either
    // way.
    EXPECT_TRUE(form.Action(QStringLiteral("actViewToggleFirstRowFreeze"))->isCheckable());
}

// The entries of a menu: captions up to a tab, "|" for a separator, "name>" for a submenu.
QString MenuEntries(const QMenu* menu)
{
    // Renders a menu as one comparable string, for example "&New\tCtrl+N" becomes "&New", so the
    // shortcut text that menu entries append after a tab is ignored.
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        // Separators come first because a separator action has no text to compare.
        if (action->isSeparator())
            entries.append(QStringLiteral("|"));
        else if (action->menu() != nullptr)
            entries.append(action->text() + QStringLiteral(">"));
        else
            entries.append(action->text().section(QLatin1Char('\t'), 0, 0));
    }
    // Entries are joined with ", ", so a caption containing ", " would read as two entries.
    return entries.join(QStringLiteral(", "));
}

// Checks the menu bar titles, each menu's entries in order, the nested submenus, the encoding list
// and the grid's popup menu.
TEST_F(TMainFormTest, MenusShowTheirEntriesInOrder)
{
    TMainForm& form = StartForm();
    // The menu bar's actions are the top-level menus, in index order 0 (File) to 6 (Help), as the
    // expected table relies on.
    const QList<QAction*> menus = form.menuBar()->actions();
    QStringList titles;
    for (const QAction* menu : menus)
        titles.append(menu->text());
    EXPECT_EQ(titles.join(QLatin1Char(' ')), QStringLiteral("&File &Edit &Search &View &Insert &Tools &Help"));

    // Some entries have captions of their own that differ from their command: "&Close" and "Close
    // Al&l" against "Close" and "Close All", "Check for &Update" against "&Check for Update", and
    // "C&ells..." for the Insert... command.
    const std::pair<int, const char*> expected[] = {
        { 0,
            "&New, &Open..., Op&en As..., &Reopen>, Reopen &with Encoding>, |, &Save, Save &As..., &Close, Close Al&l, "
            "|, Print Preview, "
            "&Print..., |, E&xit" },
        { 1,
            "&Undo, &Redo, |, Cu&t, &Copy, &Paste, |, &Delete..., |, &Move Row Up, Move Row Do&wn, Move Column &Left, "
            "Move Column Ri&ght, |, Cell &Editor..." },
        { 2, "&Find..., Find &Next, Find &Previous, |, &Goto Cell" },
        { 3,
            "Show &File Explorer, Show &Hidden Cells, File &Information..., |, First Row as &Read-only, |, &Column>, "
            "Ro&w>" },
        { 4, "C&ells..., &Rows, &Columns" },
        { 5, "&Sort..., &Options..." },
        { 6, "&Contents, |, &Obtaining Support, &Visit Support Forums, |, Check for &Update, |, &About" },
    };
    // The index is streamed on failure, so a mismatch names which menu differed.
    for (const auto& [index, entries] : expected)
        EXPECT_EQ(MenuEntries(menus.at(index)->menu()), QLatin1String(entries)) << index;

    // In the View menu, counting separators, entry 6 is "&Column>" and entry 7 is "Ro&w>", the two
    // submenus checked next.
    const QMenu* view = menus.at(3)->menu();
    EXPECT_EQ(MenuEntries(view->actions().at(6)->menu()), QStringLiteral("&Hide, &Show"));
    EXPECT_EQ(MenuEntries(view->actions().at(7)->menu()), QStringLiteral("&Hide, &Show"));
    // The encoding submenu is reached through the form's accessor rather than by position in the
    // File menu.
    EXPECT_EQ(MenuEntries(form.ReopenWithEncodingMenu()),
        QStringLiteral("UTF-8, UTF-16 LE, UTF-16 BE, ISO-8859-1, Windows-1252"));
    // The popup menu holds Insert... and Delete..., which appear in no top-level menu except
    // Delete... under Edit.
    EXPECT_EQ(MenuEntries(form.PopupSpreadsheet()),
        QStringLiteral("Cu&t, &Copy, &Paste, |, &Insert..., &Delete..., |, Cell &Editor..."));
    // A menu entry with a caption of its own still shows its command's shortcut.
    EXPECT_EQ(menus.at(0)->menu()->actions().at(0)->text(), QStringLiteral("&New\tCtrl+N"));
}

// Finds both tool bars by object name and checks their contents, icon size and the window icon.
TEST_F(TMainFormTest, ToolBarsHoldFileAndSearchCommands)
{
    TMainForm& form = StartForm();
    auto* main = form.findChild<QToolBar*>(QStringLiteral("barMainToolbar"));
    auto* search = form.findChild<QToolBar*>(QStringLiteral("barSearchToolbar"));
    // The ASSERTs stop the test before a null tool bar is dereferenced.
    ASSERT_NE(main, nullptr);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->windowTitle(), QStringLiteral("Search Toolbar"));
    QStringList names;
    // Separators become "|" so the expected string also pins where the gap between save and print
    // sits.
    for (const QAction* action : main->actions())
        names.append(action->isSeparator() ? QStringLiteral("|") : action->objectName());
    EXPECT_EQ(names.join(QLatin1Char(' ')),
        QStringLiteral("actFileNew actFileOpen actFileSave | actFilePrintPreview actFilePrint"));
    // The search bar must hold exactly one action, Find.
    ASSERT_EQ(search->actions().size(), 1);
    EXPECT_EQ(search->actions().at(0)->objectName(), QStringLiteral("actSearchFind"));
    // Every non-separator button on the main bar must carry a non-null icon at this 24×24 size.
    EXPECT_EQ(main->iconSize(), QSize(24, 24));
    for (const QAction* action : main->actions())
        EXPECT_TRUE(action->isSeparator() || !action->icon().isNull()) << action->objectName().toStdString();
    // The window shows the program's own icon, compiled in, not whatever the desktop theme has.
    EXPECT_TRUE(form.windowIcon().availableSizes().contains(QSize(128, 128)));
}

// ---- Enabling rules ----------------------------------------------------------------------------

const char* const TabCommands[] = { "actSearchFind", "actSearchFindNext", "actSearchFindPrevious", "actSearchGotoCell",
    "actToolsSort", "actViewShowHiddenColumns", "actEditCellEditor", "actViewToggleFirstRowFreeze", "actFileClose",
    "actFileCloseAll", "actFileSave", "actFileSaveAs", "actFilePrint", "actFilePrintPreview", "actViewFileInformation",
    "actEditMoveRowUp", "actEditMoveRowDown", "actEditMoveColumnLeft", "actEditMoveColumnRight" };
// Commands that must stay enabled when no tab is open; the four column and row show/hide commands
// are among them, and the test below triggers them without a frame to show they do nothing.
const char* const AlwaysEnabled[] = { "actFileNew", "actFileOpen", "actFileOpenAs", "actFileExit", "actToolsOptions",
    "actHelpAbout", "actHelpCheckForUpdate", "actHelpObtainingSupport", "actHelpSupportForums", "actViewFileExplorer",
    "actViewColumnHide", "actViewColumnShow", "actViewRowHide", "actViewRowShow" };

// StartForm opens with one tab, so closing it drops the count to zero and flips every command in
// TabCommands; New brings them back.
TEST_F(TMainFormTest, CommandsFollowWhetherATabIsOpen)
{
    TMainForm& form = StartForm();
    for (const char* name : TabCommands)
        EXPECT_TRUE(form.Action(QLatin1String(name))->isEnabled()) << name;
    // The help is compiled in, so Help Contents is enabled with or without a tab.
    EXPECT_FALSE(form.HelpFile().isEmpty());
    EXPECT_TRUE(form.Action(QStringLiteral("actHelpContents"))->isEnabled());

    // Close acts on the only tab, and the ASSERT confirms none remain before the disabled state is
    // checked.
    form.Action(QStringLiteral("actFileClose"))->trigger();
    ASSERT_EQ(form.TabCount(), 0);
    for (const char* name : TabCommands)
        EXPECT_FALSE(form.Action(QLatin1String(name))->isEnabled()) << name;
    for (const char* name : AlwaysEnabled)
        EXPECT_TRUE(form.Action(QLatin1String(name))->isEnabled()) << name;
    // The menu entries with captions of their own follow their commands.
    EXPECT_FALSE(form.menuBar()->actions().at(0)->menu()->actions().at(8)->isEnabled()); // &Close

    // Commands that go to the frame do nothing without one.
    for (const char* name : { "actViewColumnHide", "actViewColumnShow", "actViewRowHide", "actViewRowShow" })
        form.Action(QLatin1String(name))->trigger();
    // Without a frame the search calls report 0, unlike the -1 that a search finding nothing
    // returns in the find test.
    EXPECT_EQ(form.SearchNext(), 0);
    EXPECT_EQ(form.CountMatches(), 0);

    // A new blank file is enough to re-enable every tab command.
    form.Action(QStringLiteral("actFileNew"))->trigger();
    for (const char* name : TabCommands)
        EXPECT_TRUE(form.Action(QLatin1String(name))->isEnabled()) << name;
}

// The check mark mirrors the active frame's FreezePane flag: it changes with each toggle and is
// re-read whenever the active tab changes.
TEST_F(TMainFormTest, FirstRowCheckMarkFollowsTheActiveFrame)
{
    TMainForm& form = StartForm();
    QAction* freeze = form.Action(QStringLiteral("actViewToggleFirstRowFreeze"));
    EXPECT_FALSE(freeze->isChecked());
    // Toggling on the first tab sets that frame's flag and the check mark together.
    freeze->trigger();
    EXPECT_TRUE(form.ActiveFrame()->FreezePane());
    EXPECT_TRUE(freeze->isChecked());

    form.Action(QStringLiteral("actFileNew"))->trigger();
    // The new tab starts unfrozen, so switching to it clears the mark while the first tab keeps
    // its freeze.
    EXPECT_FALSE(freeze->isChecked());
    // Switching back to tab 0 restores the mark from that frame rather than from the action's last
    // state.
    form.PageControl()->setCurrentIndex(0);
    EXPECT_TRUE(freeze->isChecked());
    freeze->trigger();
    EXPECT_FALSE(form.ActiveFrame()->FreezePane());
    EXPECT_FALSE(freeze->isChecked());
}

// With the cell at column 1, row 2 selected, one command hides that column and another that row.
TEST_F(TMainFormTest, ViewCommandsHideAndShowTheSelectedColumnsAndRows)
{
    const QString file = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    TMainForm& form = StartForm({ file });
    TSheet& sheet = form.ActiveFrame()->Sheet();
    form.ActiveFrame()->SelectCell(1, 2);
    form.Action(QStringLiteral("actViewColumnHide"))->trigger();
    form.Action(QStringLiteral("actViewRowHide"))->trigger();
    EXPECT_TRUE(sheet.IsColumnHidden(1));
    EXPECT_TRUE(sheet.IsRowHidden(2));
    // Show Hidden Cells reveals both the hidden column and the hidden row despite its object name.
    form.Action(QStringLiteral("actViewShowHiddenColumns"))->trigger();
    EXPECT_FALSE(sheet.IsColumnHidden(1));
    EXPECT_FALSE(sheet.IsRowHidden(2));
}

// Worked through "a,b / 1,2": Move Row Down swaps rows 0 and 1, giving "1,2 / a,b" with the active
// cell following to A2.
TEST_F(TMainFormTest, EditMenuMovesRowsAndColumnsAsTheKeysDo)
{
    const QString file = WriteFile(QStringLiteral("data.csv"), "a,b\r\n1,2\r\n");
    TMainForm& form = StartForm({ file });
    TSheet& sheet = form.ActiveFrame()->Sheet();
    form.ActiveFrame()->SelectCell(0, 0);
    form.Action(QStringLiteral("actEditMoveRowDown"))->trigger();
    EXPECT_EQ(sheet.Cell(0, 0), "1");
    EXPECT_EQ(sheet.Cell(0, 1), "a");
    // Move Column Right then swaps columns 0 and 1, giving "2,1 / b,a" and moving the active cell
    // to column 1, row 1.
    form.Action(QStringLiteral("actEditMoveColumnRight"))->trigger(); // the active cell went along to A2
    EXPECT_EQ(sheet.Cell(0, 1), "b");
    EXPECT_EQ(sheet.Cell(1, 1), "a");
    // The keys still reach the grid: the menu's entries only name them.
    TvtnSpreadSheet* grid = form.ActiveFrame()->ActiveSpreadSheet();
    // Focus must be on the grid for QTest::keyClick to reach its key handling.
    grid->setFocus();
    // Ctrl+Alt+Up moves row 1 back up, giving "b,a / 2,1", which proves the keys still work
    // alongside the menu.
    QTest::keyClick(grid, Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(sheet.Cell(0, 0), "b");
    EXPECT_EQ(sheet.Cell(1, 0), "a");
    EXPECT_EQ(sheet.Cell(0, 1), "2");
}

// ---- Search and go to cell ---------------------------------------------------------------------

class TFakeFindDialog : public QWidget, public IFindDialog
{
public:
    using QWidget::QWidget;
    // Records every not-found report in call order, so a test can count the reports and see their
    // values.
    void ShowNotFound(bool value) override { NotFound.push_back(value); }
    std::vector<bool> NotFound;
};

// Covers Find Next with and without find text, the not-found reports and the reuse of one find
// dialog.
TEST_F(TMainFormTest, FindNextWithoutTextOpensTheFindDialog)
{
    const QString file = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    // The form is built by hand instead of StartForm so the dialog factory is in place before
    // Startup runs.
    FForm = std::make_unique<TMainForm>();
    int created = 0;
    TFakeFindDialog* dialog = nullptr;
    // The factory counts its calls and keeps the last dialog it made, parented to the form as a
    // tool window.
    FForm->FindDialogFactory = [&](TMainForm& owner) {
        ++created;
        dialog = new TFakeFindDialog(&owner, Qt::Tool);
        return dialog;
    };
    FForm->Startup({ file });
    // Waits until the form is idle before any command is triggered.
    ASSERT_TRUE(WaitIdle());
    TMainForm& form = *FForm;

    form.Action(QStringLiteral("actSearchFindNext"))->trigger();
    // Find Next with no find text asked the factory for a dialog exactly once and shows it.
    EXPECT_EQ(created, 1);
    ASSERT_NE(form.FindDialog(), nullptr);
    EXPECT_TRUE(form.FindDialog()->isVisible());

    // With a find text the command searches from the active cell.
    form.SetLastFindText(QStringLiteral("5"));
    // "5" is searched from the active cell and found once in SmallCsv, at column 1, row 2.
    form.Action(QStringLiteral("actSearchFindNext"))->trigger();
    EXPECT_EQ(form.ActiveFrame()->ActiveSpreadSheet()->ActiveColumn(), 1);
    EXPECT_EQ(form.ActiveFrame()->ActiveSpreadSheet()->ActiveRow(), 2);
    EXPECT_EQ(form.CountMatches(), 1);
    // A successful search makes no not-found report at all, not even one with false.
    EXPECT_TRUE(dialog->NotFound.empty());

    // A search that finds nothing tells the dialog.
    form.SetLastFindText(QStringLiteral("absent"));
    // Each failing search returns -1 and reports true to the dialog, so two searches leave two
    // entries.
    EXPECT_EQ(form.SearchNext(), -1);
    EXPECT_EQ(form.SearchPrevious(), -1);
    EXPECT_EQ(dialog->NotFound, (std::vector<bool> { true, true }));

    // Find shows the one dialog again; after it closed, a new one is made.
    form.Action(QStringLiteral("actSearchFind"))->trigger();
    // Find shows the existing dialog again instead of asking the factory.
    EXPECT_EQ(created, 1);
    // After the form is told the dialog closed, the next Find calls the factory again.
    form.FindDialogClosed();
    form.Action(QStringLiteral("actSearchFind"))->trigger();
    EXPECT_EQ(created, 2);
}

// Replace text goes to the active frame; "2" occurs once in SmallCsv, at column 1, row 1, so the
// count is 1.
TEST_F(TMainFormTest, ReplaceRequestsGoToTheActiveFrame)
{
    const QString file = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    TMainForm& form = StartForm({ file });
    form.SetLastFindText(QStringLiteral("2"));
    form.SetLastReplaceText(QStringLiteral("two"));
    EXPECT_EQ(form.ReplaceEverywhere(), 1);
    EXPECT_EQ(form.ActiveFrame()->ActiveSpreadSheet()->CellText(1, 1), QStringLiteral("two"));
    // The trailing '*' in the title marks the document as modified by the replace.
    EXPECT_TRUE(form.windowTitle().endsWith(QLatin1Char('*')));
}

// GoToCellHook stands in for the go-to-cell dialog: it fills column and row by reference, and its
// return value says whether the answer was accepted.
TEST_F(TMainFormTest, GotoCellSendsTheAnsweredCell)
{
    const QString file = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    TMainForm& form = StartForm({ file });
    bool ok = true;
    form.GoToCellHook = [&](QWidget* owner, int32_t& column, int32_t& row) {
        EXPECT_EQ(owner, &form);
        column = 2;
        row = 1;
        return ok;
    };
    form.Action(QStringLiteral("actSearchGotoCell"))->trigger();
    const TvtnSpreadSheet* grid = form.ActiveFrame()->ActiveSpreadSheet();
    // An accepted answer of column 2, row 1 moves the active cell there.
    EXPECT_EQ(grid->ActiveColumn(), 2);
    EXPECT_EQ(grid->ActiveRow(), 1);

    // A refused answer must leave the active cell where SelectCell put it, even though the hook
    // still wrote column 2, row 1.
    ok = false;
    form.ActiveFrame()->SelectCell(0, 0);
    form.Action(QStringLiteral("actSearchGotoCell"))->trigger();
    EXPECT_EQ(grid->ActiveColumn(), 0);
    EXPECT_EQ(grid->ActiveRow(), 0);
}

// ---- Insert... and Delete... -------------------------------------------------------------------

// The edit commands act on the focused grid. Offscreen nothing gives the window back its focus
// after a modal dialog, as a window manager would.
void FocusGrid(TMainForm& form)
{
    form.activateWindow();
    // A failed ASSERT here returns only from this helper; the calling test carries on with a
    // failure recorded.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.ActiveFrame()->ActiveSpreadSheet()->setFocus();
    // Lets the focus change be delivered before checking which widget holds focus.
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), form.ActiveFrame()->ActiveSpreadSheet());
}

// Queues one handler per modal dialog the test expects, in the order they open: Insert with Entire
// row, Delete cancelled, then Delete with shift cells up.
TEST_F(TMainFormTest, InsertAndDeleteGoThroughTheirDialog)
{
    const QString file = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    TMainForm& form = StartForm({ file });
    FocusGrid(form);
    TvtnSpreadSheet* grid = form.ActiveFrame()->ActiveSpreadSheet();
    // The selected cell at column 0, row 1 holds "1".
    form.ActiveFrame()->SelectCell(0, 1);
    QAction* insert = form.Action(QStringLiteral("actEditInsert"));
    QAction* remove = form.Action(QStringLiteral("actEditDelete"));
    // Enabled as soon as the load is over, without a focus change.
    ASSERT_TRUE(insert->isEnabled());

    // Insert..., Entire row: the row moves down, as one change of the document.
    TModalResponder responder;
    QString caption;
    // The first handler records the caption so the test can tell the dialog opened for Insert, not
    // Delete.
    responder.Then([&](QWidget* modal) {
        auto* dialog = qobject_cast<TInsertDeleteForm*>(modal);
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle();
        // The row choice makes the insert add a whole row above the active one.
        dialog->RowChoice()->setChecked(true);
        dialog->OkButton()->click();
    });
    // Delete... cancelled: nothing changes.
    responder.Then([](QWidget* modal) { qobject_cast<TInsertDeleteForm*>(modal)->CancelButton()->click(); });
    // Delete..., shift cells up.
    responder.Then([](QWidget* modal) {
        auto* dialog = qobject_cast<TInsertDeleteForm*>(modal);
        // The shift-row choice deletes the cell and moves the cells below it up in that column
        // only.
        dialog->ShiftRowChoice()->setChecked(true);
        dialog->OkButton()->click();
    });

    // The Insert menu's "C&ells..." entry is the Insert... command.
    QAction* cellsEntry = form.menuBar()->actions().at(4)->menu()->actions().at(0);
    // Triggering the Insert menu's first entry must open the same dialog as the Insert... command.
    cellsEntry->trigger();
    EXPECT_EQ(caption, QStringLiteral("Insert"));
    // An entire row went in at row 1, so "1" moved down to row 2 and the tab shows the file as
    // modified.
    EXPECT_EQ(grid->CellText(0, 1), QString());
    EXPECT_EQ(grid->CellText(0, 2), QStringLiteral("1"));
    EXPECT_EQ(TabText(0), QStringLiteral("data.csv*"));

    // Each modal dialog takes focus from the grid, so it is given back before the next edit
    // command.
    FocusGrid(form);
    remove->trigger();
    // The cancelled Delete... leaves "1" at row 2.
    EXPECT_EQ(grid->CellText(0, 2), QStringLiteral("1"));

    FocusGrid(form);
    // Shifting up in column 0 brings "1" back to row 1, while column 1, row 1, which is part of
    // the inserted row, stays empty.
    remove->trigger();
    // All three queued handlers were used and no other modal window appeared.
    EXPECT_TRUE(responder.AllHandled());
    EXPECT_EQ(responder.Unexpected, 0);
    EXPECT_EQ(grid->CellText(0, 1), QStringLiteral("1"));
    EXPECT_EQ(grid->CellText(1, 1), QString());
}

// Insert Rows and Insert Columns act at the active cell straight away; a responder with nothing
// queued counts any modal window that opens.
TEST_F(TMainFormTest, InsertRowsAndColumnsNeedNoDialog)
{
    const QString file = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    TMainForm& form = StartForm({ file });
    FocusGrid(form);
    TvtnSpreadSheet* grid = form.ActiveFrame()->ActiveSpreadSheet();
    // The active cell is column 1, row 0, which holds "b".
    form.ActiveFrame()->SelectCell(1, 0);
    TModalResponder none;
    // A column goes in at column 1, so "b" moves to column 2.
    form.Action(QStringLiteral("actInsertColumns"))->trigger();
    EXPECT_EQ(grid->CellText(1, 0), QString());
    EXPECT_EQ(grid->CellText(2, 0), QStringLiteral("b"));
    // A row goes in at row 0, the active row, so "a" moves down to row 1.
    form.Action(QStringLiteral("actInsertRows"))->trigger();
    EXPECT_EQ(grid->CellText(0, 0), QString());
    EXPECT_EQ(grid->CellText(0, 1), QStringLiteral("a"));
    EXPECT_EQ(none.Unexpected, 0);
    EXPECT_TRUE(form.CurrentDocument()->Modified());
}

// ---- Help, update check, the error report test -------------------------------------------------

TEST_F(TMainFormTest, HelpMenuCommandsReachTheirTargets)
{
    // Hooks stand in for the about box and the help viewer, so each command's target can be
    // counted without a real window.
    TMainForm& form = StartForm();
    int abouts = 0;
    form.AboutHook = [&](QWidget* owner) {
        EXPECT_EQ(owner, &form);
        ++abouts;
    };
    std::vector<int> helps;
    // Help contexts are recorded in call order: Obtaining Support passes SupportHelpContext and
    // Contents passes 0.
    form.HelpHook = [&](QWidget*, int context) { helps.push_back(context); };
    form.Action(QStringLiteral("actHelpAbout"))->trigger();
    // The forums command passes neither hook; it opens a web address through the shell, captured
    // by the fixture as ShellOpened.
    form.Action(QStringLiteral("actHelpSupportForums"))->trigger();
    form.Action(QStringLiteral("actHelpObtainingSupport"))->trigger();
    form.Action(QStringLiteral("actHelpContents"))->trigger();
    EXPECT_EQ(abouts, 1);
    EXPECT_EQ(helps, (std::vector<int> { TMainForm::SupportHelpContext, 0 }));
    ASSERT_EQ(ShellOpened.size(), 1u);
    EXPECT_TRUE(ShellOpened[0].startsWith(QStringLiteral("https://")));
}

// The manual check runs the hook once and stamps the last-check date with the current time.
TEST_F(TMainFormTest, CheckForUpdateRunsTheCheckAndStampsTheDate)
{
    TMainForm& form = StartForm();
    // The stamp is cleared first so that a value left from earlier cannot satisfy the final
    // comparison.
    AppSettings().Bag().SetString(SKeyLastAppUpdateCheckDate, QString());
    int checks = 0;
    form.UpdateCheckHook = [&](QWidget*) { ++checks; };
    // One second is taken off the start time so the comparison holds even if the stored date loses
    // sub-second precision.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    form.Action(QStringLiteral("actHelpCheckForUpdate"))->trigger();
    EXPECT_EQ(checks, 1);
    EXPECT_GE(AppSettings().Bag().GetDateTime(SKeyLastAppUpdateCheckDate, QDateTime()), before);
}

// One schedule case: the update setting, how many days ago the last check was, and whether a check
// is then due.
struct TScheduleCase
{
    int AppUpdate;
    int DaysSinceLastCheck;
    bool Due;
};

// The cases fix these limits: setting 0 is due at once, 1 is due after 2 days but not 0, 2 after 8
// but not 6, 3 after 31 but not 29, 4 never, even after 400 days, and 9 and -1 are due at once.
TEST(TMainFormSchedule, UpdateCheckIsDueByTheSchedule)
{
    // A fixed "now" keeps the day arithmetic independent of when the test runs.
    const QDateTime now(QDate(2024, 3, 10), QTime(12, 0));
    for (const TScheduleCase& c : { TScheduleCase { 0, 0, true }, TScheduleCase { 1, 0, false },
             TScheduleCase { 1, 2, true }, TScheduleCase { 2, 6, false }, TScheduleCase { 2, 8, true },
             TScheduleCase { 3, 29, false }, TScheduleCase { 3, 31, true }, TScheduleCase { 4, 400, false },
             TScheduleCase { 9, 0, true }, TScheduleCase { -1, 0, true } }) {
        EXPECT_EQ(TMainForm::IsUpdateCheckDue(c.AppUpdate, now.addDays(-c.DaysSinceLastCheck), now), c.Due)
            << "appUpdate " << c.AppUpdate << ", days " << c.DaysSinceLastCheck;
    }
    // Exactly one period ago is not yet later than the period's end.
    EXPECT_FALSE(TMainForm::IsUpdateCheckDue(1, now.addDays(-1), now));
}

// With setting 1 and a check 3 days old a check is due; with the prompt on, the user is asked
// first, and the answer decides only whether the check runs.
TEST_F(TMainFormTest, ScheduledCheckAsksFirstAndStampsTheDateEitherWay)
{
    struct TCase
    {
        QMessageBox::StandardButton Answer;
        int ExpectedChecks;
    };
    // Each pass builds a fresh form on reset settings, answering Yes in one pass and No in the
    // other.
    for (const TCase& c : { TCase { QMessageBox::Yes, 1 }, TCase { QMessageBox::No, 0 } }) {
        AppSettings().Bag().SetInteger(SKeyAppUpdate, 1);
        AppSettings().Bag().SetBool(SKeyPromptBeforeUpdating, true);
        const QDateTime lastCheck = QDateTime::currentDateTime().addDays(-3);
        AppSettings().Bag().SetDateTime(SKeyLastAppUpdateCheckDate, lastCheck);
        FForm = std::make_unique<TMainForm>();
        int checks = 0;
        FForm->UpdateCheckHook = [&](QWidget*) { ++checks; };
        TModalResponder responder;
        // The responder answers the prompt's message box with this pass's button and records its
        // text.
        responder.ThenAnswer(c.Answer);
        FForm->Startup({});
        EXPECT_EQ(responder.Texts,
            std::vector<QString> {
                QStringLiteral("Would you like to check for Tabulon CSV updates? (Internet connection required)") });
        // Yes runs the hook once; No runs nothing.
        EXPECT_EQ(checks, c.ExpectedChecks);
        // Either way the stamp moves from 3 days ago to about now; "more than 2 days later"
        // tolerates clock drift during the test.
        EXPECT_GT(AppSettings().Bag().GetDateTime(SKeyLastAppUpdateCheckDate, lastCheck), lastCheck.addDays(2));
        // The form is destroyed before the next pass so its Startup runs on a new form.
        FForm.reset();
    }
}

// With setting 2 and the stamp the fixture leaves, no check is due at startup, so nothing runs, no
// message box appears and the stored stamp is left as it was.
TEST_F(TMainFormTest, ScheduledCheckThatIsNotDueLeavesTheDate)
{
    AppSettings().Bag().SetInteger(SKeyAppUpdate, 2);
    const QString stamp = AppSettings().Bag().GetString(SKeyLastAppUpdateCheckDate, QString());
    FForm = std::make_unique<TMainForm>();
    int checks = 0;
    FForm->UpdateCheckHook = [&](QWidget*) { ++checks; };
    TModalResponder responder;
    FForm->Startup({});
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(responder.Unexpected, 0);
    EXPECT_EQ(AppSettings().Bag().GetString(SKeyLastAppUpdateCheckDate, QString()), stamp);
}

// Only a right click with Ctrl, Shift and Alt all held raises EvtnError with its fixed test
// message.
TEST_F(TMainFormTest, VersionLabelRaisesTheTestErrorOnlyWithAllThreeKeys)
{
    TMainForm& form = StartForm();
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    try {
        form.lblVersionNumberMouseDown(Qt::RightButton, all);
        // Reached only if the call returned normally, which turns a missing throw into a failure.
        ADD_FAILURE() << "no error raised";
    } catch (const EvtnError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("EurekaLog exception handling test."));
    }
    struct TCase
    {
        Qt::MouseButton Button;
        Qt::KeyboardModifiers Modifiers;
    };
    // Each case lacks one condition (a modifier or the right button), and none may throw.
    for (const TCase& c :
        { TCase { Qt::RightButton, Qt::NoModifier }, TCase { Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier },
            TCase { Qt::RightButton, Qt::ShiftModifier | Qt::AltModifier }, TCase { Qt::LeftButton, all } })
        EXPECT_NO_THROW(form.lblVersionNumberMouseDown(c.Button, c.Modifiers));
}

} // namespace
