// TMainForm: the command table, the menus, tool bars and popup menu, the enabling rules and the
// command handlers.

#include "core/AppSettings.h"
#include "core/Errors.h"
#include "core/SettingsKeys.h"
#include "csv/FileInfo.h"
#include "ui/actions/CustomAction.h"
#include "ui/actions/EditActions.h"
#include "ui/forms/FindDialogInterface.h"
#include "ui/forms/MainForm.h"
#include "ui/frames/CommandMessages.h"
#include "ui/frames/EditorFrame.h"
#include "ui/grid/SpreadSheet.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>

namespace {
// The maker's support forum.
constexpr QLatin1StringView SupportForumsUrl("https://www.veltrane.com/forums/");

// The dynamic property that files a command under its category.
constexpr const char* CategoryProperty = "category";

// A theme icon by its freedesktop name. Where the desktop's theme has none (a bare session, the
// tests) the installed Adwaita theme stands in, and failing that the style's own icon.
QIcon CommandIcon(const QString& name, QStyle::StandardPixmap fallback)
{
    // The lambda runs only once per process, on the first icon request, because a function-local
    // static is initialised once; later calls go straight to the lookup below. The bool carries
    // nothing and is only read to silence the unused warning.
    static const bool themeReady = []() {
        // Without a desktop session (offscreen, a bare X server) Qt knows neither a theme nor the
        // system's icon folders.
        QStringList paths = QIcon::themeSearchPaths();
        // locateAll returns every "icons" folder under the standard data folders. Each one not
        // already known is appended after the existing entries, so folders Qt already had keep
        // their priority in the search.
        for (const QString& folder : QStandardPaths::locateAll(
                 QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory)) {
            if (!paths.contains(folder))
                paths.append(folder);
        }
        // The longer search list must be in place before the fallback and theme names are set
        // below, so that those themes are looked up in every folder found.
        QIcon::setThemeSearchPaths(paths);
        // Only an empty fallback or "hicolor" is replaced; a fallback theme the platform already
        // chose is left as it is.
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QStringLiteral("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        // Setting the theme again makes themes read before take the new fallback.
        QIcon::setThemeName(QIcon::themeName().isEmpty() ? QStringLiteral("hicolor") : QIcon::themeName());
        return true;
    }();
    (void)themeReady;
    // fromTheme gives a null icon when no theme on the search path, and no fallback theme, holds
    // the name.
    QIcon icon = QIcon::fromTheme(name);
    // SP_CustomBase serves here as the "no style fallback" marker. FallbackPixmap returns it for
    // names missing from its table, and the Reopen submenu passes it directly, so those names end
    // with a null icon rather than a style icon.
    if (icon.isNull() && fallback != QStyle::SP_CustomBase)
        icon = QApplication::style()->standardIcon(fallback);
    return icon;
}

QStyle::StandardPixmap FallbackPixmap(const QString& iconName)
{
    // Built once, on the first call. Only names with a fitting style icon are listed; names such
    // as "edit-cut", "preferences-system", "go-jump" or "view-sort-ascending" are absent and
    // therefore get no style fallback.
    static const QHash<QString, QStyle::StandardPixmap> fallbacks {
        { QStringLiteral("document-new"), QStyle::SP_FileIcon },
        { QStringLiteral("document-open"), QStyle::SP_DialogOpenButton },
        { QStringLiteral("document-save"), QStyle::SP_DialogSaveButton },
        { QStringLiteral("document-save-as"), QStyle::SP_DialogSaveButton },
        { QStringLiteral("document-print-preview"), QStyle::SP_FileDialogContentsView },
        { QStringLiteral("document-print"), QStyle::SP_FileDialogDetailedView },
        { QStringLiteral("window-close"), QStyle::SP_DialogCloseButton },
        { QStringLiteral("application-exit"), QStyle::SP_DialogCloseButton },
        { QStringLiteral("help-contents"), QStyle::SP_DialogHelpButton },
        { QStringLiteral("help-about"), QStyle::SP_MessageBoxInformation },
        { QStringLiteral("edit-find"), QStyle::SP_FileDialogContentsView },
        { QStringLiteral("edit-undo"), QStyle::SP_ArrowBack },
        { QStringLiteral("edit-redo"), QStyle::SP_ArrowForward },
        { QStringLiteral("edit-delete"), QStyle::SP_TrashIcon },
        { QStringLiteral("view-refresh"), QStyle::SP_BrowserReload },
    };
    // Unknown names give SP_CustomBase, which CommandIcon treats as "no fallback". For example,
    // "document-open" gives SP_DialogOpenButton, while "go-jump" gives SP_CustomBase.
    return fallbacks.value(iconName, QStyle::SP_CustomBase);
}

// "Short|Long": the tool tip and the status bar text; a hint without a bar gives both.
void ApplyHint(QAction* action, const QString& hint)
{
    // An empty hint leaves the tool tip and status tip at QAction's defaults.
    if (hint.isEmpty())
        return;
    // Only the first bar splits the hint. "Open|Opens an existing file" gives the tool tip "Open"
    // and the status text "Opens an existing file". "About" has no bar and gives "About" for both.
    // Any later bar stays in the status text.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// Turns a single combination such as Qt::CTRL | Qt::Key_N into a one-key sequence, so the command
// table can pass shortcuts in one short form.
QKeySequence Keys(QKeyCombination combination)
{
    return QKeySequence(combination);
}
} // namespace

// ---- The command table -------------------------------------------------------------------------

QAction* TMainForm::AddCommand(const QString& name, const QString& category, const QString& caption,
    const QKeySequence& shortcut, const QString& hint, const QString& iconName, void (TMainForm::*execute)())
{
    // The action is parented to the form, so the form owns it and deletes it.
    auto* action = new QAction(caption, this);
    // The object name is the key that Action(name) searches for, so it has to be unique among the
    // form's actions.
    action->setObjectName(name);
    action->setProperty(CategoryProperty, category);
    // An empty sequence, such as `none` in CreateActions, leaves the command without a shortcut.
    action->setShortcut(shortcut);
    ApplyHint(action, hint);
    // With no icon name the command has no icon, and menu entries made from it copy that empty
    // icon.
    if (!iconName.isEmpty())
        action->setIcon(CommandIcon(iconName, FallbackPixmap(iconName)));
    // A null handler gives a command that does nothing of its own when triggered.
    if (execute != nullptr)
        connect(action, &QAction::triggered, this, [this, execute]() { (this->*execute)(); });
    // Adding the action to the form puts it in actions(), which Action() scans. It also lets its
    // shortcut work while the window is active, unless the shortcut context is narrowed, as
    // addMove does.
    addAction(action);
    return action;
}

// Must run before CreateMenus, CreateToolBars and CreatePopupMenu, because they dereference the
// act* members filled here.
void TMainForm::CreateActions()
{
    const QString file = QStringLiteral("File");
    const QString help = QStringLiteral("Help");
    const QString tools = QStringLiteral("Tools");
    const QString view = QStringLiteral("View");
    const QString search = QStringLiteral("Search");
    // This is the same category string the edit rows in CreateEditActions use, so the grid
    // commands made here and the clipboard and undo commands file under one category.
    const QString edit = QStringLiteral("TabulonEdit");
    // An empty sequence, used for commands that have no keyboard shortcut.
    const QKeySequence none;

    // Ctrl+N. The hint splits into the tool tip "New Blank File" and the status text "Create a
    // blank file".
    actFileNew = AddCommand(QStringLiteral("actFileNew"), file, QStringLiteral("New"), Keys(Qt::CTRL | Qt::Key_N),
        QStringLiteral("New Blank File|Create a blank file"), QStringLiteral("document-new"),
        &TMainForm::actFileNewExecute);
    actFileOpen = AddCommand(QStringLiteral("actFileOpen"), file, QStringLiteral("&Open..."),
        Keys(Qt::CTRL | Qt::Key_O), QStringLiteral("Open|Opens an existing file"), QStringLiteral("document-open"),
        &TMainForm::actFileOpenExecute);
    // Open As is given no hint and no icon, so it keeps QAction's default tips and shows no icon
    // in the menu.
    actFileOpenAs = AddCommand(QStringLiteral("actFileOpenAs"), file, QStringLiteral("Op&en As..."), none, QString(),
        QString(), &TMainForm::actFileOpenAsExecute);
    actFileSave = AddCommand(QStringLiteral("actFileSave"), file, QStringLiteral("&Save"), Keys(Qt::CTRL | Qt::Key_S),
        QStringLiteral("Save|Saves the active file"), QStringLiteral("document-save"), &TMainForm::actFileSaveExecute);
    actFileSaveAs = AddCommand(QStringLiteral("actFileSaveAs"), file, QStringLiteral("Save &As..."),
        Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_S), QStringLiteral("Save As|Saves the active file with a new name"),
        QStringLiteral("document-save-as"), &TMainForm::actFileSaveAsExecute);
    actFileClose = AddCommand(QStringLiteral("actFileClose"), file, QStringLiteral("Close"), Keys(Qt::CTRL | Qt::Key_W),
        QStringLiteral("Close|Close the active file"), QStringLiteral("window-close"), &TMainForm::actFileCloseExecute);
    actFileCloseAll = AddCommand(QStringLiteral("actFileCloseAll"), file, QStringLiteral("Close All"),
        Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_W), QStringLiteral("Close All|Close all files"), QString(),
        &TMainForm::actFileCloseAllExecute);
    actFilePrintPreview = AddCommand(QStringLiteral("actFilePrintPreview"), file, QStringLiteral("Print Preview"), none,
        QStringLiteral("Print Preview|Displays the print preview"), QStringLiteral("document-print-preview"),
        &TMainForm::actFilePrintPreviewExecute);
    actFilePrint = AddCommand(QStringLiteral("actFilePrint"), file, QStringLiteral("&Print..."),
        Keys(Qt::CTRL | Qt::Key_P), QStringLiteral("Print|Prints the content of the active file"),
        QStringLiteral("document-print"), &TMainForm::actFilePrintExecute);
    actFileExit = AddCommand(QStringLiteral("actFileExit"), file, QStringLiteral("E&xit"), Keys(Qt::CTRL | Qt::Key_Q),
        QStringLiteral("Exit|Quits the application"), QStringLiteral("application-exit"),
        &TMainForm::actFileExitExecute);

    // F1 with a hint that has no bar, so "Help Contents" becomes both tool tip and status text.
    // UpdateCommandStates enables it only while a help file name is set.
    actHelpContents = AddCommand(QStringLiteral("actHelpContents"), help, QStringLiteral("&Contents"), Keys(Qt::Key_F1),
        QStringLiteral("Help Contents"), QStringLiteral("help-contents"), &TMainForm::actHelpContentsExecute);
    actHelpObtainingSupport
        = AddCommand(QStringLiteral("actHelpObtainingSupport"), help, QStringLiteral("&Obtaining Support"), none,
            QStringLiteral("Support|How to obtain support"), QString(), &TMainForm::actHelpObtainingSupportExecute);
    actHelpSupportForums = AddCommand(QStringLiteral("actHelpSupportForums"), help,
        QStringLiteral("&Visit Support Forums"), none, QStringLiteral("Support Forums|Go to the support forums"),
        QString(), &TMainForm::actHelpSupportForumsExecute);
    actHelpAbout = AddCommand(QStringLiteral("actHelpAbout"), help, QStringLiteral("&About"), none,
        QStringLiteral("About"), QStringLiteral("help-about"), &TMainForm::actHelpAboutExecute);
    actHelpCheckForUpdate
        = AddCommand(QStringLiteral("actHelpCheckForUpdate"), help, QStringLiteral("&Check for Update"), none,
            QStringLiteral("Check for Update"), QString(), &TMainForm::actHelpCheckForUpdateExecute);

    // F8. "preferences-system" is not in the fallback table, so the command has an icon only if a
    // theme supplies one.
    actToolsOptions = AddCommand(QStringLiteral("actToolsOptions"), tools, QStringLiteral("&Options..."),
        Keys(Qt::Key_F8), QStringLiteral("Options|Displays the program options"), QStringLiteral("preferences-system"),
        &TMainForm::actToolsOptionsExecute);
    actViewFileExplorer = AddCommand(QStringLiteral("actViewFileExplorer"), view, QStringLiteral("Show &File Explorer"),
        none, QStringLiteral("Show File Explore|Shows the File Explorer"), QString(),
        &TMainForm::actViewFileExplorerExecute);

    // Creates the clipboard, undo, delete and insert commands here, between the view and search
    // commands, and fills their act* members before anything reads them.
    CreateEditActions();

    actViewShowHiddenColumns = AddCommand(QStringLiteral("actViewShowHiddenColumns"), view,
        QStringLiteral("Show &Hidden Cells"), none, QStringLiteral("Show hidden cells|Show hidden cells"), QString(),
        &TMainForm::actViewShowHiddenColumnsExecute);
    actSearchFind
        = AddCommand(QStringLiteral("actSearchFind"), search, QStringLiteral("&Find..."), Keys(Qt::CTRL | Qt::Key_F),
            QStringLiteral("Find|Find criteria"), QStringLiteral("edit-find"), &TMainForm::actSearchFindExecute);
    actSearchFindNext
        = AddCommand(QStringLiteral("actSearchFindNext"), search, QStringLiteral("Find &Next"), Keys(Qt::Key_F3),
            QStringLiteral("Find Next|Find next occurrence"), QString(), &TMainForm::actSearchFindNextExecute);
    actSearchFindPrevious = AddCommand(QStringLiteral("actSearchFindPrevious"), search,
        QStringLiteral("Find &Previous"), Keys(Qt::CTRL | Qt::Key_F3),
        QStringLiteral("Find Previous|Find previous occurrence"), QString(), &TMainForm::actSearchFindPreviousExecute);
    actSearchGotoCell = AddCommand(QStringLiteral("actSearchGotoCell"), search, QStringLiteral("&Goto Cell"),
        Keys(Qt::CTRL | Qt::Key_G), QString(), QStringLiteral("go-jump"), &TMainForm::actSearchGotoCellExecute);
    // F12. The command is made checkable just below; its check mark mirrors the active frame's
    // freeze state through actViewToggleFirstRowFreezeUpdate.
    actViewToggleFirstRowFreeze
        = AddCommand(QStringLiteral("actViewToggleFirstRowFreeze"), view, QStringLiteral("First Row as &Read-only"),
            Keys(Qt::Key_F12), QString(), QString(), &TMainForm::actViewToggleFirstRowFreezeExecute);
    actViewToggleFirstRowFreeze->setCheckable(true);
    actToolsSort = AddCommand(QStringLiteral("actToolsSort"), tools, QStringLiteral("&Sort..."), none, QString(),
        QStringLiteral("view-sort-ascending"), &TMainForm::actToolsSortExecute);
    // Ctrl+Return is set here and then replaced by the two-key list below. The first entry of that
    // list becomes shortcut(), which the menu shows.
    actEditCellEditor = AddCommand(QStringLiteral("actEditCellEditor"), edit, QStringLiteral("Cell &Editor..."),
        Keys(Qt::CTRL | Qt::Key_Return), QString(), QString(), &TMainForm::actEditCellEditorExecute);
    // The keypad's Enter is the same key to the user.
    actEditCellEditor->setShortcuts({ Keys(Qt::CTRL | Qt::Key_Return), Keys(Qt::CTRL | Qt::Key_Enter) });
    // The grid takes Ctrl+Alt+arrows itself where it has the focus; the menu only names the keys
    // (a shortcut of the window's would take them from the grid).
    const auto addMove = [&](const char* name, const QString& caption, Qt::Key key, void (TMainForm::*execute)()) {
        // Each move command uses Ctrl+Alt plus the given arrow, files under the edit category, and
        // has no hint or icon.
        QAction* action = AddCommand(
            QLatin1String(name), edit, caption, Keys(Qt::CTRL | Qt::ALT | key), QString(), QString(), execute);
        // With WidgetShortcut the key fires only when the widget holding this action has the
        // focus, so the form does not catch the arrows. shortcut() still returns the sequence, so
        // the menu text shows it.
        action->setShortcutContext(Qt::WidgetShortcut);
        return action;
    };
    // Up means backward, so the handler calls MoveInActiveGrid(true, false). Down, Left and Right
    // follow the same pattern with the matching flags.
    actEditMoveRowUp
        = addMove("actEditMoveRowUp", QStringLiteral("&Move Row Up"), Qt::Key_Up, &TMainForm::actEditMoveRowUpExecute);
    actEditMoveRowDown = addMove(
        "actEditMoveRowDown", QStringLiteral("Move Row Do&wn"), Qt::Key_Down, &TMainForm::actEditMoveRowDownExecute);
    actEditMoveColumnLeft = addMove("actEditMoveColumnLeft", QStringLiteral("Move Column &Left"), Qt::Key_Left,
        &TMainForm::actEditMoveColumnLeftExecute);
    actEditMoveColumnRight = addMove("actEditMoveColumnRight", QStringLiteral("Move Column Ri&ght"), Qt::Key_Right,
        &TMainForm::actEditMoveColumnRightExecute);
    // Ctrl+H and Ctrl+U hide and show columns. The row commands below add Shift to the same keys.
    actViewColumnHide = AddCommand(QStringLiteral("actViewColumnHide"), view, QStringLiteral("Column Hide"),
        Keys(Qt::CTRL | Qt::Key_H), QString(), QString(), &TMainForm::actViewColumnHideExecute);
    actViewColumnShow = AddCommand(QStringLiteral("actViewColumnShow"), view, QStringLiteral("Column Show"),
        Keys(Qt::CTRL | Qt::Key_U), QString(), QString(), &TMainForm::actViewColumnShowExecute);
    actViewRowHide = AddCommand(QStringLiteral("actViewRowHide"), view, QStringLiteral("Row Hide"),
        Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_H), QString(), QString(), &TMainForm::actViewRowHideExecute);
    actViewRowShow = AddCommand(QStringLiteral("actViewRowShow"), view, QStringLiteral("Row Show"),
        Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_U), QString(), QString(), &TMainForm::actViewRowShowExecute);
    // The hint has a bar, so the text before it becomes the tool tip and the text after it the
    // status line. "document-properties" has no style fallback.
    actViewFileInformation
        = AddCommand(QStringLiteral("actViewFileInformation"), view, QStringLiteral("File &Information..."), none,
            QStringLiteral("File Information|Shows the encoding, line endings and rows of the active file"),
            QStringLiteral("document-properties"), &TMainForm::actViewFileInformationExecute);
}

void TMainForm::CreateEditActions()
{
    // The edit commands carry their own captions, shortcuts, hints and enabling rules; the table
    // names them, files them and gives the insert commands their shortcuts.
    struct TEditRow
    {
        // Selects which edit command CreateEditAction builds. The captions, shortcuts and hints
        // come from that call, not from this table.
        TEditCommand Kind;
        const char* Name;
        const char* Category;
        const char* IconName;
        // A pointer to the TMainForm field that receives the created action, so a single loop can
        // fill nine different members.
        QAction* TMainForm::*Member;
    };
    // One row per edit command. An empty icon name means the row adds no themed icon and keeps
    // whatever icon the factory gave.
    static const TEditRow rows[] = {
        { TEditCommand::Cut, "actEditCut", "TabulonEdit", "edit-cut", &TMainForm::actEditCut },
        { TEditCommand::Copy, "actEditCopy", "TabulonEdit", "edit-copy", &TMainForm::actEditCopy },
        { TEditCommand::Paste, "actEditPaste", "TabulonEdit", "edit-paste", &TMainForm::actEditPaste },
        { TEditCommand::InsertRows, "actInsertRows", "TabulonInsert", "", &TMainForm::actInsertRows },
        { TEditCommand::InsertColumns, "actInsertColumns", "TabulonInsert", "", &TMainForm::actInsertColumns },
        { TEditCommand::Undo, "actEditUndo", "TabulonEdit", "edit-undo", &TMainForm::actEditUndo },
        { TEditCommand::Redo, "actEditRedo", "TabulonEdit", "edit-redo", &TMainForm::actEditRedo },
        { TEditCommand::Delete, "actEditDelete", "TabulonEdit", "edit-delete", &TMainForm::actEditDelete },
        { TEditCommand::Insert, "actEditInsert", "TabulonEdit", "", &TMainForm::actEditInsert },
    };
    for (const TEditRow& row : rows) {
        // The action is created with the form as its parent, so the form owns it just as it owns
        // the commands made by AddCommand.
        QAction* action = CreateEditAction(row.Kind, this);
        // The name from the table replaces any name the factory set, so Action() finds each
        // command by the name given here.
        action->setObjectName(QLatin1String(row.Name));
        action->setProperty(CategoryProperty, QLatin1String(row.Category));
        const QString iconName = QLatin1String(row.IconName);
        // A themed icon is applied only when the factory gave none and the row names one. An icon
        // supplied by the factory takes precedence.
        if (action->icon().isNull() && !iconName.isEmpty())
            action->setIcon(CommandIcon(iconName, FallbackPixmap(iconName)));
        addAction(action);
        // Stores the action through the member pointer; for example, the Cut row fills actEditCut.
        this->*row.Member = action;
    }
    actInsertRows->setShortcut(Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    actInsertColumns->setShortcut(Keys(Qt::CTRL | Qt::Key_I));
}

// A linear scan of the form's actions in the order they were added. The first action with a
// matching name is returned, and null when none matches. Menu entries are added to their menus,
// not to the form, so they are never found here.
QAction* TMainForm::Action(const QString& name) const
{
    for (QAction* action : actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

// ---- Menus, tool bars and the popup menu -------------------------------------------------------

QAction* TMainForm::AddMenuEntry(QMenu* menu, QAction* command, const QString& caption)
{
    // With no caption the command itself goes into the menu and shows its own caption and
    // shortcut. This is the usual case and also the one the move commands rely on.
    if (caption.isEmpty()) {
        menu->addAction(command);
        return command;
    }
    // The entry shows its own caption but stays the command: it follows the command's state and
    // triggers it. The command keeps the shortcut; the entry only shows it.
    auto* entry = new QAction(menu);
    entry->setObjectName(command->objectName() + QStringLiteral("MenuEntry"));
    // The lambda copies the two pointers and the caption, then reads the command's current state
    // on every call, so the entry is always a mirror of the command.
    auto sync = [entry, command, caption]() {
        QString text = caption;
        // A tab separates the menu's shortcut column. For example, "&Close" with Ctrl+W becomes
        // "&Close\tCtrl+W", in the platform's native spelling of the keys.
        if (!command->shortcut().isEmpty())
            text += QLatin1Char('\t') + command->shortcut().toString(QKeySequence::NativeText);
        entry->setText(text);
        entry->setIcon(command->icon());
        entry->setStatusTip(command->statusTip());
        entry->setToolTip(command->toolTip());
        entry->setEnabled(command->isEnabled());
        entry->setCheckable(command->isCheckable());
        entry->setChecked(command->isChecked());
        entry->setVisible(command->isVisible());
    };
    // Runs once for the initial state, then again on each changed signal, which covers enabling,
    // checking, text, icon and shortcut changes. The entry is the context, so the connection ends
    // with the entry.
    sync();
    connect(command, &QAction::changed, entry, sync);
    // Clicking the entry triggers the command and runs its handler. For a checkable command, the
    // command's own toggle emits changed, and sync then sets the entry's check mark from the
    // command.
    connect(entry, &QAction::triggered, command, [command]() { command->trigger(); });
    menu->addAction(entry);
    return entry;
}

void TMainForm::CreateMenus()
{
    // CreateActions has to have run first, because every menu entry below dereferences an act*
    // member.
    barMainMenubar = new QMenuBar(this);
    barMainMenubar->setObjectName(QStringLiteral("barMainMenubar"));
    setMenuBar(barMainMenubar);

    QMenu* fileMenu = barMainMenubar->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("miFile"));
    AddMenuEntry(fileMenu, actFileNew, QStringLiteral("&New"));
    AddMenuEntry(fileMenu, actFileOpen);
    AddMenuEntry(fileMenu, actFileOpenAs);
    // The submenu icon comes from the theme only; SP_CustomBase gives no style fallback.
    miReopen = fileMenu->addMenu(QStringLiteral("&Reopen"));
    miReopen->setObjectName(QStringLiteral("miReopen"));
    miReopen->setIcon(CommandIcon(QStringLiteral("document-open-recent"), QStyle::SP_CustomBase));
    // MaxRecentFiles entries are created hidden and empty. The index i is captured by value, so
    // miMRUFileListClick receives the slot that was chosen, counted from 0.
    for (int i = 0; i < MaxRecentFiles; ++i) {
        QAction* entry = miReopen->addAction(QString());
        entry->setObjectName(QStringLiteral("miMRUFileList%1").arg(i));
        entry->setVisible(false);
        connect(entry, &QAction::triggered, this, [this, i]() { miMRUFileListClick(i); });
    }
    miReopenWithEncoding = fileMenu->addMenu(QStringLiteral("Reopen &with Encoding"));
    miReopenWithEncoding->setObjectName(QStringLiteral("miReopenWithEncoding"));
    // One entry per encoding from AvailableEncodings, named by the enum's integer value. All of
    // them are enabled or disabled together through the submenu's menu action in
    // ActionsOnUpdateHandler.
    for (const TTextEncoding encoding : AvailableEncodings()) {
        QAction* entry = miReopenWithEncoding->addAction(EncodingName(encoding));
        entry->setObjectName(QStringLiteral("miReopenWithEncoding%1").arg(int(encoding)));
        entry->setStatusTip(QStringLiteral("Reads the active file again as %1").arg(EncodingName(encoding)));
        connect(entry, &QAction::triggered, this, [this, encoding]() { ReopenWithEncoding(encoding); });
    }
    fileMenu->addSeparator();
    AddMenuEntry(fileMenu, actFileSave);
    AddMenuEntry(fileMenu, actFileSaveAs);
    // The caption argument gives the menu entry an accelerator ("&Close") that the command's own
    // caption "Close" lacks, while the entry still shows the command's shortcut.
    AddMenuEntry(fileMenu, actFileClose, QStringLiteral("&Close"));
    AddMenuEntry(fileMenu, actFileCloseAll, QStringLiteral("Close Al&l"));
    fileMenu->addSeparator();
    AddMenuEntry(fileMenu, actFilePrintPreview);
    AddMenuEntry(fileMenu, actFilePrint);
    fileMenu->addSeparator();
    AddMenuEntry(fileMenu, actFileExit);

    QMenu* editMenu = barMainMenubar->addMenu(QStringLiteral("&Edit"));
    editMenu->setObjectName(QStringLiteral("miEdit"));
    AddMenuEntry(editMenu, actEditUndo);
    AddMenuEntry(editMenu, actEditRedo);
    editMenu->addSeparator();
    AddMenuEntry(editMenu, actEditCut);
    AddMenuEntry(editMenu, actEditCopy);
    AddMenuEntry(editMenu, actEditPaste);
    editMenu->addSeparator();
    AddMenuEntry(editMenu, actEditDelete);
    editMenu->addSeparator();
    AddMenuEntry(editMenu, actEditMoveRowUp);
    AddMenuEntry(editMenu, actEditMoveRowDown);
    AddMenuEntry(editMenu, actEditMoveColumnLeft);
    AddMenuEntry(editMenu, actEditMoveColumnRight);
    editMenu->addSeparator();
    AddMenuEntry(editMenu, actEditCellEditor);

    QMenu* searchMenu = barMainMenubar->addMenu(QStringLiteral("&Search"));
    searchMenu->setObjectName(QStringLiteral("miSearch"));
    AddMenuEntry(searchMenu, actSearchFind);
    AddMenuEntry(searchMenu, actSearchFindNext);
    AddMenuEntry(searchMenu, actSearchFindPrevious);
    searchMenu->addSeparator();
    AddMenuEntry(searchMenu, actSearchGotoCell);

    QMenu* viewMenu = barMainMenubar->addMenu(QStringLiteral("&View"));
    viewMenu->setObjectName(QStringLiteral("miView"));
    AddMenuEntry(viewMenu, actViewFileExplorer);
    AddMenuEntry(viewMenu, actViewShowHiddenColumns);
    AddMenuEntry(viewMenu, actViewFileInformation);
    viewMenu->addSeparator();
    AddMenuEntry(viewMenu, actViewToggleFirstRowFreeze);
    viewMenu->addSeparator();
    QMenu* columnMenu = viewMenu->addMenu(QStringLiteral("&Column"));
    columnMenu->setObjectName(QStringLiteral("miViewColumn"));
    AddMenuEntry(columnMenu, actViewColumnHide, QStringLiteral("&Hide"));
    AddMenuEntry(columnMenu, actViewColumnShow, QStringLiteral("&Show"));
    QMenu* rowMenu = viewMenu->addMenu(QStringLiteral("Ro&w"));
    rowMenu->setObjectName(QStringLiteral("miViewRow"));
    AddMenuEntry(rowMenu, actViewRowHide, QStringLiteral("&Hide"));
    AddMenuEntry(rowMenu, actViewRowShow, QStringLiteral("&Show"));

    QMenu* insertMenu = barMainMenubar->addMenu(QStringLiteral("&Insert"));
    insertMenu->setObjectName(QStringLiteral("miInsert"));
    // The command is shown as "C&ells..." in this menu. The popup menu adds the command itself, so
    // it shows the command's own caption.
    AddMenuEntry(insertMenu, actEditInsert, QStringLiteral("C&ells..."));
    AddMenuEntry(insertMenu, actInsertRows);
    AddMenuEntry(insertMenu, actInsertColumns);

    QMenu* toolsMenu = barMainMenubar->addMenu(QStringLiteral("&Tools"));
    toolsMenu->setObjectName(QStringLiteral("miTools"));
    AddMenuEntry(toolsMenu, actToolsSort);
    AddMenuEntry(toolsMenu, actToolsOptions);

    QMenu* helpMenu = barMainMenubar->addMenu(QStringLiteral("&Help"));
    helpMenu->setObjectName(QStringLiteral("miHelp"));
    AddMenuEntry(helpMenu, actHelpContents);
    helpMenu->addSeparator();
    AddMenuEntry(helpMenu, actHelpObtainingSupport);
    AddMenuEntry(helpMenu, actHelpSupportForums);
    helpMenu->addSeparator();
    AddMenuEntry(helpMenu, actHelpCheckForUpdate, QStringLiteral("Check for &Update"));
    helpMenu->addSeparator();
    AddMenuEntry(helpMenu, actHelpAbout);

    // The states of the commands that follow the tabs are current whenever a menu opens.
    for (QMenu* menu : { fileMenu, editMenu, searchMenu, viewMenu, insertMenu, toolsMenu, helpMenu })
        connect(menu, &QMenu::aboutToShow, this, &TMainForm::UpdateCommandStates);
}

// The tool bars add the same command objects as the menus, so their buttons share the commands'
// enabled state and handlers. Both bars are fixed in place, with 24-pixel icons and no text.
void TMainForm::CreateToolBars()
{
    barMainToolbar = addToolBar(QStringLiteral("Main Toolbar"));
    barMainToolbar->setObjectName(QStringLiteral("barMainToolbar"));
    barMainToolbar->setMovable(false);
    barMainToolbar->setFloatable(false);
    barMainToolbar->setIconSize(QSize(24, 24));
    barMainToolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    barMainToolbar->addAction(actFileNew);
    barMainToolbar->addAction(actFileOpen);
    barMainToolbar->addAction(actFileSave);
    barMainToolbar->addSeparator();
    barMainToolbar->addAction(actFilePrintPreview);
    barMainToolbar->addAction(actFilePrint);

    barSearchToolbar = addToolBar(QStringLiteral("Search Toolbar"));
    barSearchToolbar->setObjectName(QStringLiteral("barSearchToolbar"));
    barSearchToolbar->setMovable(false);
    barSearchToolbar->setFloatable(false);
    barSearchToolbar->setIconSize(QSize(24, 24));
    barSearchToolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    barSearchToolbar->addAction(actSearchFind);
}

void TMainForm::CreatePopupMenu()
{
    // The context menu for the grid is owned by the form and holds the command objects directly,
    // so each item shows the command's own caption and shortcut.
    popupSpreadsheet = new QMenu(this);
    popupSpreadsheet->setObjectName(QStringLiteral("popupSpreadsheet"));
    popupSpreadsheet->addAction(actEditCut);
    popupSpreadsheet->addAction(actEditCopy);
    popupSpreadsheet->addAction(actEditPaste);
    popupSpreadsheet->addSeparator();
    popupSpreadsheet->addAction(actEditInsert);
    popupSpreadsheet->addAction(actEditDelete);
    popupSpreadsheet->addSeparator();
    popupSpreadsheet->addAction(actEditCellEditor);
    // Refreshes the command states before the popup shows, in the same way as the main menus.
    connect(popupSpreadsheet, &QMenu::aboutToShow, this, &TMainForm::UpdateCommandStates);
}

// ---- Enabling rules ----------------------------------------------------------------------------

void TMainForm::UpdateFileCommands()
{
    // These six commands depend only on whether at least one tab is open, not on which document is
    // active.
    const bool hasTab = cxPageControl->count() > 0;
    for (QAction* action :
        { actFileClose, actFileCloseAll, actFileSave, actFileSaveAs, actFilePrint, actFilePrintPreview })
        action->setEnabled(hasTab);
    // Also updates the tab close buttons, the other command states and the text format panel, so a
    // single call covers everything that follows a change in the tab count.
    UpdateTabCloseButtons();
    UpdateCommandStates();
    UpdateTextFormatPanel();
}

void TMainForm::UpdateCommandStates()
{
    // Runs in a fixed order: the tab-dependent commands, then the freeze check mark, then Help
    // Contents, and finally every custom action.
    ActionsOnUpdateHandler();
    actViewToggleFirstRowFreezeUpdate();
    // Help Contents is enabled only while a help file name is set; the help handlers check the
    // same condition again.
    actHelpContents->setEnabled(!FHelpFile.isEmpty());
    TvtnCustomAction::UpdateAll();
}

void TMainForm::ActionsOnUpdateHandler()
{
    // Whether any tab exists is the one condition shared by every command in the list below.
    const bool hasTab = cxPageControl->count() > 0;
    for (QAction* action : { actSearchFind, actSearchFindNext, actSearchFindPrevious, actSearchGotoCell, actToolsSort,
             actViewShowHiddenColumns, actEditCellEditor, actViewFileInformation, actEditMoveRowUp, actEditMoveRowDown,
             actEditMoveColumnLeft, actEditMoveColumnRight })
        action->setEnabled(hasTab);
    // Only a document read from a delimited text file can be read again (a workbook has no encoding).
    miReopenWithEncoding->menuAction()->setEnabled(hasTab && FCurrentDocument && !FCurrentDocument->IsNew()
        && (FCurrentDocument->CanSaveInPlace() || FCurrentDocument->IsIncomplete()));
}

void TMainForm::actViewToggleFirstRowFreezeUpdate()
{
    // The command is enabled only while at least one tab exists.
    actViewToggleFirstRowFreeze->setEnabled(cxPageControl->count() > 0);
    // The check mark is updated only while the command is enabled, so with no tabs it keeps its
    // last value.
    if (actViewToggleFirstRowFreeze->isEnabled()) {
        // ActiveFrame can be null even when tabs exist, and in that case the check mark is left
        // unchanged.
        if (const TEditorFrame* frame = ActiveFrame())
            actViewToggleFirstRowFreeze->setChecked(frame->FreezePane());
    }
}

// ---- Requests to the active frame --------------------------------------------------------------

int TMainForm::SendToActiveFrame(int message, int32_t wparam, int32_t lparam)
{
    // Returns the frame's reply to the message, or 0 when there is no active frame.
    TEditorFrame* frame = ActiveFrame();
    return frame != nullptr ? frame->Perform(message, wparam, lparam) : 0;
}

// Returns 0 without sending anything when no frame is active. Otherwise it passes the frame's
// reply through unchanged.
int TMainForm::SearchRequest(int message)
{
    if (ActiveFrame() == nullptr)
        return 0;
    const int result = SendToActiveFrame(message);
    // A reply of -1 is treated as "not found". The open Find dialog is told to show that only when
    // it implements IFindDialog; otherwise the reply is simply returned.
    if (result == -1 && FFindDialog) {
        if (auto* dialog = dynamic_cast<IFindDialog*>(FFindDialog.data()))
            dialog->ShowNotFound(true);
    }
    return result;
}

// Next, previous and the three replace requests all go through SearchRequest, so each of them
// reports "not found" to the dialog in the same way.
int TMainForm::SearchNext()
{
    return SearchRequest(WM_FINDNEXT);
}

int TMainForm::SearchPrevious()
{
    return SearchRequest(WM_FINDPREVIOUS);
}

int TMainForm::ReplaceCurrent()
{
    return SearchRequest(WM_REPLACE);
}

int TMainForm::ReplaceEverywhere()
{
    return SearchRequest(WM_REPLACEALL);
}

int TMainForm::ReplaceAndSearchNext()
{
    return SearchRequest(WM_REPLACEFINDNEXT);
}

// Sent directly, not through SearchRequest, so a reply of -1 here is not reported to the dialog as
// "not found".
int TMainForm::CountMatches()
{
    return SendToActiveFrame(WM_COUNTALL);
}

void TMainForm::FindDialogClosed()
{
    // Forgets the dialog, so the next Find call asks the factory for a new one.
    FFindDialog = nullptr;
}

// ---- File commands -----------------------------------------------------------------------------

void TMainForm::actFileNewExecute()
{
    // An empty file name, with the flags set for a new document rather than one read from disk.
    OpenDocument(QString(), true, false);
}

void TMainForm::actFileOpenExecute()
{
    // The flag is the only difference between Open and Open As; RunOpenDialog handles both.
    RunOpenDialog(false);
}

void TMainForm::actFileOpenAsExecute()
{
    RunOpenDialog(true);
}

void TMainForm::actFileSaveExecute()
{
    // Does nothing when there is no document, or while a worker is still loading or saving it.
    if (!FCurrentDocument || ActiveDocumentIsBusy())
        return;
    // Only a document that already has a file and can be saved in place is saved directly. A new
    // document, or one that cannot be saved in place, goes to the Save As dialog.
    if (!FCurrentDocument->IsNew() && FCurrentDocument->CanSaveInPlace())
        SaveActiveDocument();
    else
        RunSaveAsDialog();
}

void TMainForm::actFileSaveAsExecute()
{
    // Save As is refused while the active document is busy, for the reason given in
    // ActiveDocumentIsBusy.
    if (!ActiveDocumentIsBusy())
        RunSaveAsDialog();
}

bool TMainForm::ActiveDocumentIsBusy() const
{
    // A document that is being loaded or saved keeps its name until the worker is done: a new
    // name now would claim a file that was never written.
    const TEditorFrame* frame = ActiveFrame();
    // With no active frame, the document is not considered busy.
    return frame != nullptr && frame->IsBusy();
}

void TMainForm::actFileCloseExecute()
{
    // With no tabs open there is nothing to close.
    if (cxPageControl->count() == 0)
        return;
    // A busy document is refused before asking about unsaved changes, so the user is never asked
    // to save something that cannot be closed yet.
    if (RefuseBusyDocument(FCurrentDocument, ActiveFrame()))
        return;
    // The document is closed only if QuerySaveActive returns true.
    if (QuerySaveActive())
        CloseActiveDocument();
}

void TMainForm::actFileCloseAllExecute()
{
    CloseAllDocuments();
}

void TMainForm::actFilePrintPreviewExecute()
{
    SendToActiveFrame(WM_PREVIEWFILE);
}

void TMainForm::actFilePrintExecute()
{
    SendToActiveFrame(WM_PRINTFILE);
}

void TMainForm::actFileExitExecute()
{
    // The help viewer, once there is one, is a window of its own and closes with the program.
    close();
}

// ---- Help commands -----------------------------------------------------------------------------

void TMainForm::actHelpContentsExecute()
{
    // Opens the help at context 0, but only when a help file name is set and a help hook is
    // installed.
    if (!FHelpFile.isEmpty() && HelpHook)
        HelpHook(this, 0);
}

void TMainForm::actHelpObtainingSupportExecute()
{
    // Opens the support topic through the same hook, under the same two conditions as Contents.
    if (!FHelpFile.isEmpty() && HelpHook)
        HelpHook(this, SupportHelpContext);
}

void TMainForm::actHelpSupportForumsExecute()
{
    // Opens the forum address through the shell hook; when no hook is installed the command does
    // nothing.
    if (ShellOpenHook)
        ShellOpenHook(SupportForumsUrl);
}

void TMainForm::actHelpAboutExecute()
{
    if (AboutHook)
        AboutHook(this);
}

void TMainForm::actHelpCheckForUpdateExecute()
{
    // When no update checker is installed, the user gets an information message instead.
    if (UpdateCheckHook) {
        UpdateCheckHook(this);
    } else {
        MessageDlg(QStringLiteral("Checking for updates is not available in this version."), QMessageBox::Information,
            QMessageBox::Ok);
    }
    // The time is stamped whichever branch ran, so a manual check also restarts the schedule that
    // CheckForUpdateOnStart uses.
    AppSettings().Bag().SetDateTime(SKeyLastAppUpdateCheckDate, QDateTime::currentDateTime());
}

// Values 1, 2 and 3 mean 1, 7 and 30 days. The comparison is strict: with a 7-day schedule and a
// last check at time T, "now" equal to T plus 7 days is not due, and one second later is due.
bool TMainForm::IsUpdateCheckDue(int appUpdate, const QDateTime& lastCheck, const QDateTime& now)
{
    switch (appUpdate) {
    case 1:
        return now > lastCheck.addDays(1);
    case 2:
        return now > lastCheck.addDays(7);
    case 3:
        return now > lastCheck.addDays(30);
    case 4:
        return false;
    // 4 never checks on its own.
    default: // 0, at every start, and any value the options dialog does not offer
        return true;
    }
}

void TMainForm::CheckForUpdateOnStart()
{
    // Nothing to run yet: no question, no date stamp.
    if (!UpdateCheckHook)
        return;
    // All three settings, the schedule, the prompt flag and the last check time, are read from and
    // written to the shared application settings bag.
    TvtnPropertyBag& bag = AppSettings().Bag();
    const QDateTime now = QDateTime::currentDateTime();
    int appUpdate = 0;
    bool prompt = false;
    // Only the two typed reads are guarded. A conversion failure skips the whole check without
    // prompting and without writing a time stamp.
    try {
        appUpdate = bag.GetInteger(SKeyAppUpdate, 0);
        prompt = bag.GetBool(SKeyPromptBeforeUpdating, false);
    } catch (const EConvertError&) {
        // An unreadable schedule is no reason to hold up the start.
        return;
    }
    // The stored date defaults to now. With no stored date, a periodic schedule such as 1 compares
    // now with now plus 1 day and is not due, while schedule 0 is still due.
    if (!IsUpdateCheckDue(appUpdate, bag.GetDateTime(SKeyLastAppUpdateCheckDate, now), now))
        return;
    bool run = true;
    if (prompt) {
        // Yes is the default button, so pressing Enter runs the check.
        run = MessageDlg(
                  QStringLiteral("Would you like to check for Tabulon CSV updates? (Internet connection required)"),
                  QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            == QMessageBox::Yes;
    }
    if (run)
        UpdateCheckHook(this);
    // Also after No: the next automatic check waits a full period.
    bag.SetDateTime(SKeyLastAppUpdateCheckDate, now);
}

// ---- Tools, view and search commands -----------------------------------------------------------

void TMainForm::actToolsOptionsExecute()
{
    // The options dialog is shown only when a hook is installed; the status panel is refreshed in
    // either case.
    if (OptionsHook)
        OptionsHook(this);
    // The line-ending option shows in the status bar.
    UpdateTextFormatPanel();
}

void TMainForm::actViewFileExplorerExecute()
{
    // The visible flag is saved before the explorer is shown, so the setting records the user's
    // choice even if showing it changes nothing.
    AppSettings().Bag().SetBool(SKeyFileExplorerIsVisible, true);
    ShowFileExplorer();
}

void TMainForm::actViewShowHiddenColumnsExecute()
{
    SendToActiveFrame(WM_SHOWHIDDENCELLS);
}

void TMainForm::actSearchFindExecute()
{
    // The dialog is created only once, through the factory, and reused while FFindDialog is set.
    // FindDialogClosed clears it, so the next call creates a fresh one.
    if (!FFindDialog && FindDialogFactory)
        FFindDialog = FindDialogFactory(*this);
    if (FFindDialog) {
        // Showing, raising and activating brings a dialog that is already open, or hidden behind
        // other windows, to the front with keyboard focus.
        FFindDialog->show();
        FFindDialog->raise();
        FFindDialog->activateWindow();
    }
}

void TMainForm::actSearchFindNextExecute()
{
    if (ActiveFrame() == nullptr)
        return;
    // With no text searched yet, Find Next opens the Find dialog instead. Find Previous below
    // follows the same rule.
    if (FLastFindText.isEmpty())
        actSearchFindExecute();
    else
        SendToActiveFrame(WM_FINDNEXT);
}

void TMainForm::actSearchFindPreviousExecute()
{
    if (ActiveFrame() == nullptr)
        return;
    if (FLastFindText.isEmpty())
        actSearchFindExecute();
    else
        SendToActiveFrame(WM_FINDPREVIOUS);
}

void TMainForm::actSearchGotoCellExecute()
{
    if (!GoToCellHook)
        return;
    // Both values start at -1, and the hook fills them by reference. The cell request is sent only
    // when the hook returns true and a frame is still active, with the column as the first
    // argument and the row as the second.
    int32_t column = -1;
    int32_t row = -1;
    if (GoToCellHook(this, column, row) && ActiveFrame() != nullptr)
        SendToActiveFrame(WM_GOTOCELL, column, row);
}

void TMainForm::actViewToggleFirstRowFreezeExecute()
{
    SendToActiveFrame(WM_TOGGLEFREEZE);
    // The frame's freeze state has just changed, so the check mark is read back from the frame
    // straight away.
    actViewToggleFirstRowFreezeUpdate();
}

void TMainForm::actToolsSortExecute()
{
    SendToActiveFrame(WM_SORT);
}

void TMainForm::actEditCellEditorExecute()
{
    SendToActiveFrame(WM_CELLEDITOR);
}

void TMainForm::MoveInActiveGrid(bool rows, bool forward)
{
    TEditorFrame* frame = ActiveFrame();
    // The grid is null when there is no active frame or the frame has no active sheet.
    TvtnSpreadSheet* grid = frame != nullptr ? frame->ActiveSpreadSheet() : nullptr;
    // As the keys: nothing moves while the document loads or saves.
    if (grid == nullptr || grid->IsReadOnly())
        return;
    // The first flag chooses rows or columns, and forward means down or right. For example, Move
    // Column Left calls this with false and false, which leads to MoveActiveColumn(false).
    if (rows)
        grid->MoveActiveRow(forward);
    else
        grid->MoveActiveColumn(forward);
}

void TMainForm::actEditMoveRowUpExecute()
{
    MoveInActiveGrid(true, false);
}

void TMainForm::actEditMoveRowDownExecute()
{
    MoveInActiveGrid(true, true);
}

void TMainForm::actEditMoveColumnLeftExecute()
{
    MoveInActiveGrid(false, false);
}

void TMainForm::actEditMoveColumnRightExecute()
{
    MoveInActiveGrid(false, true);
}

void TMainForm::actViewColumnHideExecute()
{
    SendToActiveFrame(WM_HIDECOLUMNS);
}

void TMainForm::actViewColumnShowExecute()
{
    SendToActiveFrame(WM_SHOWCOLUMNS);
}

void TMainForm::actViewRowHideExecute()
{
    SendToActiveFrame(WM_HIDEROWS);
}

void TMainForm::actViewRowShowExecute()
{
    SendToActiveFrame(WM_SHOWROWS);
}

void TMainForm::actViewFileInformationExecute()
{
    // Needs both an active frame and a current document, because the hook receives the document by
    // reference.
    if (ActiveFrame() == nullptr || !FCurrentDocument)
        return;
    // The statistics are written by the load worker; a running load has not finished them.
    if (ActiveDocumentIsBusy())
        return;
    // The document is passed to the hook by reference; without a hook the command does nothing.
    if (FileInformationHook)
        FileInformationHook(this, *FCurrentDocument);
}
