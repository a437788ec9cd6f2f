#pragma once

// TMainForm: the program's only top-level window. One tab per open document, each holding an
// editor frame; the command table with its menus, tool bars and popup menu; the open, save and
// close conversations; the recent-files list, window placement and explorer panel state kept
// between runs; the status bar with the version, the load time and the workers' progress.
//
// The window is every document's observer (IObserver) and the display object of the workers and
// frames (progress, errors, status text, and the find texts the frames search for). Document
// commands that act on a sheet are not carried out here: they go to the active tab's frame as
// command messages (TEditorFrame::Perform).
//
// The dialogs and panes that belong to other modules (find, go to cell, options, about, help, the
// update check, the explorer pane) are reached through the hooks below, so the window runs in tests
// without modal dialogs and without them.
//
// Files: MainForm.cpp (window, layout, start-up, settings, title, observer, display interfaces,
// drop and hand-over), MainFormFiles.cpp (documents, file dialogs, close conversations, recent
// files), MainFormCommands.cpp (command table, menus, enabling rules, command handlers).

#include "core/Observer.h"
#include "csv/TextEncoding.h"
#include "ui/frames/FindTextSource.h"
#include "workers/DisplayInterfaces.h"

#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IFileInfo;
class QAction;
class QComboBox;
class QCloseEvent;
class QDockWidget;
class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QLabel;
class QKeySequence;
class QMenu;
class QMenuBar;
class QProgressBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QVariant;
class TEditorFrame;

class TMainForm : public QMainWindow,
                  public IObserver,
                  public IvtnProgressDisplay,
                  public IvtnErrorDisplay,
                  public IvtnStatusDisplay,
                  public IFindTextSource
{
    Q_OBJECT

public:
    // How many names the Reopen submenu keeps.
    static constexpr int MaxRecentFiles = 5;
    // The help topic of Obtaining Support.
    static constexpr int SupportHelpContext = 210160;

    // Creates the window and its commands and restores the window settings and the recent-files
    // list. Startup() does the rest of the start-up sequence.
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // The rest of the start-up sequence: an untitled document, the command-line files (arguments
    // without the program) or the last file, the version number, show, the explorer pane, the
    // scheduled update check.
    void Startup(const QStringList& arguments);

    // Closes the window as the session ending would (a termination signal): running loads are
    // stopped, and the window closes once no document is being saved, so that a save is never cut
    // short and no refusal is shown to nobody. Documents with changes are still asked about.
    void CloseWhenIdle();

    // ---- Documents ----
    // Opens fileName (none: an untitled document) in the active tab when it holds an untitled
    // document without changes and newDocument is false, else in a new tab. Never refuses.
    void OpenDocument(const QString& fileName, bool newDocument = false, bool openAs = false);
    QString NextUntitledName();
    // "Name (*.a;*.b)|*.a;*.b|" for every file type of a fresh list, in list order.
    static QString FileTypeFilter();
    // The editor frame of the active tab, or nullptr.
    TEditorFrame* ActiveFrame() const;
    TEditorFrame* FrameAt(int tabIndex) const;
    const std::shared_ptr<IFileInfo>& CurrentDocument() const { return FCurrentDocument; }
    const std::vector<std::shared_ptr<IFileInfo>>& OpenDocuments() const { return FOpenDocuments; }
    int TabCount() const;
    QTabWidget* PageControl() const { return cxPageControl; }

    // ---- Saving and closing ----
    void SaveActiveDocument();
    // End in-place editing; ask about unsaved changes. True: go on with the close.
    bool QuerySaveActive();
    void CloseActiveDocument();
    bool CloseAllDocuments();
    // The close button of the active tab; true when the tab was closed.
    bool cxPageControlCanClose();

    // ---- Recent files ----
    void AddRecentFile(const QString& fileName);
    const QStringList& RecentFiles() const { return FRecentFiles; }
    QMenu* ReopenMenu() const { return miReopen; }
    // The entry at index chosen in the Reopen submenu.
    void miMRUFileListClick(int index);
    // File > Reopen with Encoding: reads the active document's file again as encoding (after asking
    // about unsaved changes, as closing does).
    void ReopenWithEncoding(TTextEncoding encoding);
    // Reads again each unmodified document whose file another program has changed, and offers it
    // for the others (once per change). Runs when the window is activated.
    void CheckFilesChangedOutside();
    QMenu* ReopenWithEncodingMenu() const { return miReopenWithEncoding; }

    // ---- Files from outside ----
    // Files dropped on the window, in drop order.
    void DropFiles(const QStringList& fileNames);
    // A file handed over by a second instance (opened, then put on the recent-files list).
    void OpenHandedOverFile(const QString& fileName);
    // A file sent by the explorer pane.
    void OpenFileMessage(const QString& fileName);
    // A second instance asked for the window: restore it when minimised, bring it to the front.
    void RestoreInstance();

    // ---- Title and commands ----
    void UpdateTitle();
    void UpdateFileCommands();
    // Re-evaluates the enabling rules of the commands that follow the tabs.
    void UpdateCommandStates();
    // The command named name ("actFileSave"), or nullptr.
    QAction* Action(const QString& name) const;
    QMenu* PopupSpreadsheet() const { return popupSpreadsheet; }
    QString HelpFile() const { return FHelpFile; }
    QLabel* VersionNumberLabel() const { return lblVersionNumber; }
    QLabel* StatusTextPanel() const { return lblStatusText; }
    // The last panel: the active document's text format and line ending.
    QLabel* TextFormatPanel() const { return lblStatusPanel3; }
    // "UTF-8 with BOM · CR LF": the format the document has and the line ending its save writes.
    static QString TextFormatPanelText(const IFileInfo& document);
    void UpdateTextFormatPanel();
    QProgressBar* ProgressBar() const { return cxProgressBar; }
    // Beside the progress bar while the active document loads: stops that load.
    QToolButton* CancelLoadButton() const { return btnCancelLoad; }
    QDockWidget* FileExplorerPanel() const { return dxDockPanelFileExplorer; }
    QWidget* ExplorerFrame() const { return FExplorerFrame; }
    int BusyCount() const { return FBusyCount; }

    // ---- Find dialog ----
    QString LastFindText() const override { return FLastFindText; }
    QString LastReplaceText() const override { return FLastReplaceText; }
    void SetLastFindText(const QString& text) { FLastFindText = text; }
    void SetLastReplaceText(const QString& text) { FLastReplaceText = text; }
    // Requests to the active frame; each answers 0 and does nothing without a tab.
    int SearchNext();
    int SearchPrevious();
    int ReplaceCurrent();
    int ReplaceEverywhere();
    int ReplaceAndSearchNext();
    int CountMatches();
    void FindDialogClosed();
    QWidget* FindDialog() const { return FFindDialog; }

    // ---- Update checks ----
    // Whether the schedule in "options.appUpdate" makes a check due now.
    static bool IsUpdateCheckDue(int appUpdate, const QDateTime& lastCheck, const QDateTime& now);
    void CheckForUpdateOnStart();

    // ---- The test of the error report ----
    // A right press with Ctrl, Shift and Alt all held raises the test error; other presses do
    // nothing.
    void lblVersionNumberMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

    // ---- Display interfaces ----
    void Update(IInterface* owner) override;
    void EndProgress() override;
    void BeginProgress() override;
    void SetProgress(uint8_t percent) override;
    void ShowError(int32_t kind, const EvtnError& error) override;
    // Shown now and kept with the active tab, which shows it again when it is made active.
    void SetStatusText(const QString& text) override;
    static constexpr const char* StatusTextProperty = "tabulonStatusText";

    // ---- Hooks (the defaults are noted; tests replace them) ----
    // Creates the find dialog, owned by the window (none yet: Find does nothing). A dialog that
    // implements IFindDialog is told when a search finds nothing.
    std::function<QWidget*(TMainForm& owner)> FindDialogFactory;
    // Asks for a cell; true for OK with column and row set (-1 keeps the active one).
    std::function<bool(QWidget* owner, int32_t& column, int32_t& row)> GoToCellHook;
    std::function<void(QWidget* owner)> OptionsHook;
    // Default: a message box with the product name, version and copyright.
    std::function<void(QWidget* owner)> AboutHook;
    // Shows the help topic (0: the contents).
    std::function<void(QWidget* owner, int context)> HelpHook;
    // Runs an update check now and shows its result (none yet: the commands stamp the date only).
    std::function<void(QWidget* owner)> UpdateCheckHook;
    // Creates the explorer pane inside the panel. Default: an empty placeholder. A pane that
    // implements IFileExplorerPane gets the remembered folder.
    std::function<QWidget*(QWidget* parent)> ExplorerFrameFactory;
    // Opens a web address with the desktop's default handler.
    std::function<void(const QString& target)> ShellOpenHook;
    // Shows View > File Information for the document. Default: TFileInformationForm, modal.
    std::function<void(QWidget* owner, const IFileInfo& document)> FileInformationHook;
    // Called for every editor frame the window creates (the dialogs the frame opens are set here).
    std::function<void(TEditorFrame& frame)> FrameCreatedHook;

    // The file dialogs, kept between uses so that each remembers its folder and filter.
    QFileDialog* OpenDialog(bool openAs);
    QFileDialog* SaveAsDialog();
    // The Save As dialog's encoding choice; each item's data is its text format's index in
    // SaveAsFormats().
    QComboBox* SaveAsEncodingBox() const { return FSaveAsEncoding; }
    static std::vector<TvtnTextFormat> SaveAsFormats();
    // Before-execute handlers: the filters and the proposed name.
    void actFileOpenBeforeExecute(bool openAs);
    void actFileSaveAsBeforeExecute();
    // The user picked another type in the Save As dialog.
    void actFileSaveAsSaveDialogTypeChange(const QString& filter);
    // The proposed file name with its extension switched to ext ("" removes it).
    static QString ChangeFileExt(const QString& fileName, const QString& ext);
    // The file types' filter entries for the file dialog ("Name (*.a *.b)").
    static QStringList DialogNameFilters(const QString& fileTypeFilter);

protected:
    QMenu* createPopupMenu() override;
    void closeEvent(QCloseEvent* event) override;
    // Activation looks for files that another program has changed.
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Layout (MainForm.cpp).
    void CreateLayout();
    void CreateStatusBar();
    void CreateFileExplorerPanel();
    void RestoreWindowSettings();
    void SaveWindowSettings();
    void LoadRecentFiles();
    void FindHelpFile();
    void ShowVersionNumber();
    void ShowFileExplorer();
    void OpenCommandLineFiles(const QStringList& arguments);
    void OpenLastFile();
    void FormClose();
    void UpdateDocumentCaption(void* identity);
    void ShowWarning(const QString& text);
    // A message box over the window, captioned with the product name; answers the button chosen.
    QMessageBox::StandardButton MessageDlg(const QString& text, QMessageBox::Icon icon,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
        QMessageBox::StandardButton escapeButton = QMessageBox::NoButton);

    // Documents and tabs (MainFormFiles.cpp).
    QWidget* TabOfDocument(const void* identity) const;
    // The tab of an open document read from (or saved as) that file, or null.
    QWidget* TabOfFile(const QString& fileName) const;
    std::shared_ptr<IFileInfo> DocumentOfTab(const QWidget* page) const;
    void RemoveDocument(const std::shared_ptr<IFileInfo>& document);
    void SetTabCaption(QWidget* page, const QString& caption);
    void cxPageControlPageChanging(QWidget* newPage);
    void UpdateTabCloseButtons();
    // For a document that is loading or saving: asks whether to stop a running load (and stops
    // it), or shows the busy warning. True when the document must stay open.
    bool RefuseBusyDocument(const std::shared_ptr<IFileInfo>& document, TEditorFrame* frame);
    // A load was cancelled: its tab closes, or goes back to the untitled document it was opened into.
    // untitled: the untitled name the file was opened over, if it was.
    void LoadCancelledOnTab(TEditorFrame* frame, const QVariant& untitled);
    void UpdateCancelLoadButton();
    // Before Save writes over the active document's file: false when another program changed it
    // since it was read or saved and the user does not want it overwritten.
    bool ConfirmOverwriteOfChangedFile();
    // Before Save As writes over fileName: false when it is a workbook or another Office document
    // and the user does not want it replaced.
    bool ConfirmReplacingWorkbook(const QString& fileName);
    void UpdateRecentFilesMenu();
    void actFileOpenAccept(bool openAs, const QString& fileName);
    // format: the text format chosen in the dialog (none: keep the document's).
    void actFileSaveAsAccept(
        const QString& fileName, int filterIndex, std::optional<TvtnTextFormat> format = std::nullopt);
    // Makes format the document's text format, converting the cells where the encodings store text
    // differently. False (after telling the user) when a cell cannot be represented.
    bool ChangeTextFormat(const TvtnTextFormat& format, const QString& fileName);
    void RunOpenDialog(bool openAs);
    void RunSaveAsDialog();

    // Commands (MainFormCommands.cpp).
    void CreateActions();
    void CreateEditActions();
    void CreateMenus();
    void CreateToolBars();
    void CreatePopupMenu();
    QAction* AddCommand(const QString& name, const QString& category, const QString& caption,
        const QKeySequence& shortcut, const QString& hint, const QString& iconName, void (TMainForm::*execute)());
    QAction* AddMenuEntry(QMenu* menu, QAction* command, const QString& caption = QString());
    int SendToActiveFrame(int message, int32_t wparam = 0, int32_t lparam = 0);
    bool ActiveDocumentIsBusy() const;
    int SearchRequest(int message);
    void ActionsOnUpdateHandler();
    void actViewToggleFirstRowFreezeUpdate();

    void actFileNewExecute();
    void actFileOpenExecute();
    void actFileOpenAsExecute();
    void actFileSaveExecute();
    void actFileSaveAsExecute();
    void actFileCloseExecute();
    void actFileCloseAllExecute();
    void actFilePrintPreviewExecute();
    void actFilePrintExecute();
    void actFileExitExecute();
    void actHelpContentsExecute();
    void actHelpObtainingSupportExecute();
    void actHelpSupportForumsExecute();
    void actHelpAboutExecute();
    void actHelpCheckForUpdateExecute();
    void actToolsOptionsExecute();
    void actViewFileExplorerExecute();
    void actViewShowHiddenColumnsExecute();
    void actSearchFindExecute();
    void actSearchFindNextExecute();
    void actSearchFindPreviousExecute();
    void actSearchGotoCellExecute();
    void actViewToggleFirstRowFreezeExecute();
    void actToolsSortExecute();
    void actEditCellEditorExecute();
    void actEditMoveRowUpExecute();
    void actEditMoveRowDownExecute();
    void actEditMoveColumnLeftExecute();
    void actEditMoveColumnRightExecute();
    // Moves the active cell's row (or column) in the active grid, as Ctrl+Alt+arrows do there.
    void MoveInActiveGrid(bool rows, bool forward);
    void actViewColumnHideExecute();
    void actViewColumnShowExecute();
    void actViewRowHideExecute();
    void actViewRowShowExecute();
    void actViewFileInformationExecute();

    // Components.
    QMenuBar* barMainMenubar = nullptr;
    QToolBar* barMainToolbar = nullptr;
    QToolBar* barSearchToolbar = nullptr;
    QMenu* miReopen = nullptr;
    QMenu* miReopenWithEncoding = nullptr;
    QMenu* popupSpreadsheet = nullptr;
    QDockWidget* dxDockPanelFileExplorer = nullptr;
    QWidget* pnlPageControl = nullptr;
    QTabWidget* cxPageControl = nullptr;
    QLabel* lblVersionCaption = nullptr;
    QLabel* lblVersionNumber = nullptr;
    QLabel* lblStatusText = nullptr;
    QProgressBar* cxProgressBar = nullptr;
    QToolButton* btnCancelLoad = nullptr;
    QLabel* lblStatusPanel3 = nullptr;
    QFileDialog* FOpenDialog = nullptr;
    QFileDialog* FOpenAsDialog = nullptr;
    QFileDialog* FSaveAsDialog = nullptr;
    QComboBox* FSaveAsEncoding = nullptr;

    // Commands (the names of the command table).
    QAction* actFileNew = nullptr;
    QAction* actFileOpen = nullptr;
    QAction* actFileOpenAs = nullptr;
    QAction* actFileSave = nullptr;
    QAction* actFileSaveAs = nullptr;
    QAction* actFileClose = nullptr;
    QAction* actFileCloseAll = nullptr;
    QAction* actFilePrintPreview = nullptr;
    QAction* actFilePrint = nullptr;
    QAction* actFileExit = nullptr;
    QAction* actHelpContents = nullptr;
    QAction* actHelpObtainingSupport = nullptr;
    QAction* actHelpSupportForums = nullptr;
    QAction* actHelpAbout = nullptr;
    QAction* actHelpCheckForUpdate = nullptr;
    QAction* actToolsOptions = nullptr;
    QAction* actViewFileExplorer = nullptr;
    QAction* actEditCut = nullptr;
    QAction* actEditCopy = nullptr;
    QAction* actEditPaste = nullptr;
    QAction* actInsertRows = nullptr;
    QAction* actInsertColumns = nullptr;
    QAction* actEditUndo = nullptr;
    QAction* actEditRedo = nullptr;
    QAction* actEditDelete = nullptr;
    QAction* actEditInsert = nullptr;
    QAction* actViewShowHiddenColumns = nullptr;
    QAction* actSearchFind = nullptr;
    QAction* actSearchFindNext = nullptr;
    QAction* actSearchFindPrevious = nullptr;
    QAction* actSearchGotoCell = nullptr;
    QAction* actViewToggleFirstRowFreeze = nullptr;
    QAction* actToolsSort = nullptr;
    QAction* actEditCellEditor = nullptr;
    QAction* actEditMoveRowUp = nullptr;
    QAction* actEditMoveRowDown = nullptr;
    QAction* actEditMoveColumnLeft = nullptr;
    QAction* actEditMoveColumnRight = nullptr;
    QAction* actViewColumnHide = nullptr;
    QAction* actViewColumnShow = nullptr;
    QAction* actViewRowHide = nullptr;
    QAction* actViewRowShow = nullptr;
    QAction* actViewFileInformation = nullptr;

    // State.
    std::vector<std::shared_ptr<IFileInfo>> FOpenDocuments;
    std::shared_ptr<IFileInfo> FCurrentDocument;
    int32_t FUntitledCounter = 0;
    int32_t FBusyCount = 0;
    bool FCheckingFiles = false;
    QHash<const IFileInfo*, int64_t> FChangesSeen; // document -> modification time already offered
    // Frames whose load the close conversation is stopping: their tab closes there.
    QSet<TEditorFrame*> FStoppingFrames;
    QString FLastFindText;
    QString FLastReplaceText;
    QPointer<QWidget> FFindDialog;
    QPointer<QWidget> FExplorerFrame;
    QStringList FRecentFiles;
    QString FHelpFile;
    // Frames to which a save was sent and whose save has not completed, so that a close in the
    // moment before the worker marks the document saving still says "saving".
    QSet<const TEditorFrame*> FSavingFrames;
    bool FClosing = false;
    // OpenDocument calls in progress (one may wait on the file type chooser).
    int FOpeningDepth = 0;
};
