#pragma once

// TEditorFrame: the view of one open document. The main window places one on each tab; it holds
// the document's grid, the cell reference and cell text box above it, the search engine and the
// print dataset over the grid's sheet.
//
// The frame decides how a file is read (inspection, the file type chooser, or the workbook
// reader), starts the load and save workers and handles their completion, keeps the document's
// modified flag in step with the sheet's undo history, remembers column widths between runs, keeps
// the first row in view and read-only when asked, and carries out the document commands that the
// main window sends as command messages (Perform).
//
// The frame knows the main window only as a display object: a QObject asked for the display
// interfaces (progress, errors, status text) and for IFindTextSource. Everything that would open
// a dialog goes through a replaceable hook, so the frame runs in tests without a main window and
// without modal dialogs.
//
// While a load or save worker runs for the document, the worker owns the sheet's cells: the grid is
// read-only, the cell text box refuses input, and every command that reads or changes cells is
// refused (answers 0). A load shows the rows it has read so far as they arrive (the grid and its
// scroll bars grow a few times a second), and Escape in the grid or CancelLoad stops it.
//
// The command handlers of the search, sort, hide/show, go-to, frozen-row, print and preview
// commands live in EditorFrameCommands.cpp.

#include "sheet/SheetTypes.h"
#include "workers/FileWorker.h"

#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class IFileInfo;
class ISortKeySource;
class IvtnTextMeasure;
class QLabel;
class QLineEdit;
class QToolButton;
class QVariant;
class TSheet;
class TMyPainter;
class TvtnCsvLoadThread;
class TvtnReport;
class TvtnSpreadSheet;
class TvtnSpreadsheetDataset;
class TvtnSpreadsheetExplorer;
struct TvtnHitTest;
struct TWorkbookImport;

class TEditorFrame : public QWidget
{
    Q_OBJECT

public:
    // Asks the user for the file type of fileInfo's file with message (SAmbiguousFileType or
    // SUnknownDelimiter, "%s" unfilled); true for OK. The default runs the Text Import dialog.
    using TChooseFileTypeHook
        = std::function<bool(QWidget* parent, const QString& message, const std::shared_ptr<IFileInfo>& fileInfo)>;
    // Reads a workbook into the sheet. The default is LoadWorkbook.
    using TWorkbookLoader = std::function<TWorkbookImport(TSheet& sheet, const QString& fileName)>;
    // Lets the user edit the text of the cell called reference; true for OK with text changed in
    // place. The default is a plain multi-line text dialog until the Cell Editor exists.
    using TCellEditorHook = std::function<bool(QWidget* owner, const QString& reference, QString& text)>;
    // A save of fileName was cut short and left backup (the file as it was before): true to put
    // it back before the file is read. The default asks the user.
    using TRestoreBackupHook = std::function<bool(QWidget* parent, const QString& fileName, const QString& backup)>;
    // Makes the measure the load sizes columns with (widths of the grid's font). The default
    // measures with font; tests pass their own.
    using TTextMeasureFactory = std::function<std::shared_ptr<const IvtnTextMeasure>(
        const QFont& font, const std::shared_ptr<IFileInfo>& fileInfo)>;
    // Creates the key source of one Sort command (the Sort dialog). Without one the Sort command
    // only selects its range and puts the selection back.
    using TSortKeySourceFactory = std::function<std::unique_ptr<ISortKeySource>(QWidget* owner)>;

    // The grid's cell font (the load measures text widths with it).
    static QFont CellFont();

    // The error kind of an edit refused because the document's encoding cannot hold its text.
    static constexpr int32_t EditRefusedError = 4;

    // display: the main window (see above); may be null.
    explicit TEditorFrame(QWidget* parent = nullptr, QObject* display = nullptr);
    ~TEditorFrame() override;
    TEditorFrame(const TEditorFrame&) = delete;
    TEditorFrame& operator=(const TEditorFrame&) = delete;

    QObject* Display() const { return FDisplay; }
    void SetDisplay(QObject* display) { FDisplay = display; }
    // The main window's spreadsheet popup menu, shown where the grid asks for a context menu.
    void SetSpreadsheetPopupMenu(QMenu* menu) { FPopupMenu = menu; }

    // ---- Published properties ----
    TvtnSpreadSheet* ActiveSpreadSheet() const { return cxSpreadSheet; }
    TSheet& Sheet() const;
    bool FreezePane() const { return FFreezePane; }
    void SetFreezePane(bool value);
    int32_t FixedColNumber() const { return FFixedColNumber; }
    int32_t FixedRowNumber() const { return FFixedRowNumber; }
    // The document has unsaved changes. Setting it false clears the undo and redo lists.
    bool IsDirty() const;
    void SetIsDirty(bool value);

    const std::shared_ptr<IFileInfo>& FileInfo() const { return FFileInfo; }
    // A load or save worker of this frame is running.
    bool IsBusy() const;

    // ---- Opening, loading and saving ----
    // Attaches the document and reads its file: inspection and decision, then the load worker,
    // the chooser or the workbook reader. openAs: always ask for the file type.
    void OpenFile(std::shared_ptr<IFileInfo> fileInfo, bool openAs);
    void StartLoad();
    void StartSave();
    // A load worker of this frame is running (its completion handler has not run yet).
    bool IsLoadRunning() const;
    // Asks a running load to stop; its completion then leaves the sheet empty and sends
    // LoadCancelled. StopLoad also waits for that (running the event loop meanwhile).
    void CancelLoad();
    void StopLoad();

    // ---- Command messages (CommandMessages.h) ----
    int Perform(int message, int32_t wparam = 0, int32_t lparam = 0);

    // ---- Column widths ----
    // Widest text seen in each column, in pixels (one 0 entry at first).
    std::vector<int32_t> ColumnTextWidths() const;
    void NoteTextWidth(int32_t column, const QString& text);
    void AutoFitColumn(int32_t column);
    void AutoSizeColumns();
    void RestoreColumnWidths();
    void SaveColumnWidths();

    // ---- Cell text box and selection ----
    // The active cell may be changed through the cell text box.
    bool IsCellEditable() const;
    // "B2" for one cell, "B2 x D7" for a larger range.
    QString CellReference(const TRect& range) const;
    // Makes the cell active and scrolls it into view (out from under the frozen row).
    void SelectCell(int32_t column, int32_t row);
    void OpenCellEditor();
    int CellTextLock() const { return FCellTextLock; }

    // ---- Commands of the view and the data ----
    // The used cells from column 0 and the first row below the frozen one.
    TRect DataRange() const;
    void ShowAllHiddenCells();

    // ---- Hooks (tests replace them; see the type comments) ----
    TChooseFileTypeHook ChooseFileTypeHook;
    TWorkbookLoader WorkbookLoader;
    TCellEditorHook CellEditorHook;
    TSortKeySourceFactory SortKeySourceFactory;
    TTextMeasureFactory TextMeasureFactory;
    TRestoreBackupHook RestoreBackupHook;

    // The parts of the frame, for the main window and tests.
    QLabel* ActiveCellPanel() const { return pnlActiveCell; }
    QLineEdit* CellTextBox() const { return txtCellText; }
    QToolButton* CellTextButton() const { return txtCellTextButton; }
    TvtnSpreadsheetExplorer& Explorer() const { return *FExplorer; }
    TvtnSpreadsheetDataset& PrintDataset() const { return *FPrintDataset; }
    // The report over the print dataset (its print dialog and preview are hooks of its own).
    TvtnReport& Report() const { return *FReport; }
    bool PreviewMode() const { return FPreviewMode; }

Q_SIGNALS:
    // A load worker has been started for the document.
    void LoadStarted();
    // After a load's completion handler has run (also after a failed or cancelled load).
    void LoadCompleted();
    // A load was cancelled: the sheet is empty and the document holds nothing of its file. Sent
    // just before LoadCompleted.
    void LoadCancelled();
    // After a save's completion handler has run (also after a failed save).
    void SaveCompleted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateLayout();
    void ConfigureGrid();
    void ConnectGrid();

    void ChooseFileType(const QString& message);
    // Offers the backups of saves of the file that never ended, before it is read.
    void OfferInterruptedSaveBackup(const QString& fileName);
    void LoadWorkbookFile();
    void ColumnWidthsReceived(const std::vector<int32_t>& widths);
    void LoadFinished(TvtnCsvLoadThread& worker);
    void SaveFinished();
    void StartWorker(TvtnFileWorker* worker);
    void SetBusy(TvtnFileWorker* worker);
    void WaitForWorker();
    void ShowError(int32_t kind, const QString& message) const;
    void ShowStatusText(const QString& text) const;

    // Grid and sheet events.
    void cxSpreadSheetCellChange(int column, int row);
    void cxSpreadSheetHistoryChanged();
    void cxSpreadSheetEditing(int column, int row, bool* allow);
    void cxSpreadSheetEndEdit(int column, int row);
    void cxSpreadSheetSetSelection();
    void cxSpreadSheetMouseDown(const TvtnHitTest& hit);
    void cxSpreadSheetDblClick();
    void cxSpreadSheetSheetPopupMenu(const QPoint& globalPos);
    void SheetContentChanged();

    // Cell text box events.
    void txtCellTextEnter();
    bool txtCellTextKeyDown(int key);
    void txtCellTextPropertiesChange(const QString& text);
    void txtCellTextPropertiesButtonClick();
    // Shows the active cell's text in the box without writing it back.
    void ShowActiveCellText();
    void UpdateCellTextBoxState();

    // Command handlers (EditorFrameCommands.cpp).
    int ToggleFreeze();
    int CountAll();
    int FindNext(bool forward);
    // False (after telling the user) when the replacement text does not fit the document's encoding.
    bool ReplaceTextFits() const;
    int ReplaceAll();
    int Replace();
    int ReplaceFindNext();
    int GoToCell(int32_t column, int32_t row);
    int Sort();
    int HideShowColumns(bool hide);
    int HideShowRows(bool hide);
    int PrintFile();
    int PreviewFile();
    void ConnectReport();
    void frxReportPrintReport();
    void frxReportGetValue(const QString& name, QVariant& value);
    void EndEditing();
    QString LastFindText() const;
    QString LastReplaceText() const;

    // Layout.
    QWidget* pnlCellInfo;
    QLabel* pnlActiveCell;
    QLabel* lblCellText;
    QLineEdit* txtCellText;
    QToolButton* txtCellTextButton;
    TvtnSpreadSheet* cxSpreadSheet;

    QPointer<QObject> FDisplay;
    QPointer<QMenu> FPopupMenu;
    std::shared_ptr<IFileInfo> FFileInfo;
    std::unique_ptr<TvtnSpreadsheetDataset> FPrintDataset;
    std::unique_ptr<TvtnReport> FReport; // reads FPrintDataset
    std::unique_ptr<TvtnSpreadsheetExplorer> FExplorer;
    std::unique_ptr<TMyPainter> FPainter;

    bool FFreezePane = false;
    int32_t FFixedColNumber = 0;
    int32_t FFixedRowNumber = 0;
    std::vector<int32_t> FColumnTextWidths;
    int FCellTextLock = 0;
    bool FWritingCellText = false;
    // The undo list held a change of content at the last HistoryChanged.
    bool FContentUndoable = false;
    bool FPreviewMode = false;
    bool FAutoFitPending = false;
    int32_t FAutoFitColumnIndex = -1;

    // The running worker of this frame (it frees itself after its completion event).
    QPointer<TvtnFileWorker> FWorker;
    QPointer<TvtnCsvLoadThread> FLoadWorker; // FWorker when it is a load
    // Shows the rows a load has read so far, a few times a second.
    QTimer FLoadingRowsTimer;
    // Handed over by the load worker's thread; taken by LoadFinished on the main thread.
    std::mutex FReceivedWidthsLock;
    std::vector<int32_t> FReceivedWidths; // guarded by FReceivedWidthsLock
    bool FWidthsReceived = false; // guarded by FReceivedWidthsLock
};
