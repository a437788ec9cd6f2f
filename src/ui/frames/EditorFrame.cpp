#include "ui/frames/EditorFrame.h"

#include "core/AppSettings.h"
#include "core/Errors.h"
#include "core/SettingsKeys.h"
#include "csv/FileInfo.h"
#include "csv/FileTypeInspector.h"
#include "csv/OpenDecision.h"
#include "sheet/CellText.h"
#include "sheet/Sheet.h"
#include "sheet/SheetHelpers.h"
#include "sheet/SpreadsheetDataset.h"
#include "sheet/SpreadsheetExplorer.h"
#include "ui/forms/TextImportForm.h"
#include "ui/frames/CommandMessages.h"
#include "ui/frames/MyPainter.h"
#include "ui/grid/CellEncoding.h"
#include "ui/grid/GridTextMeasure.h"
#include "ui/grid/SpreadSheet.h"
#include "ui/report/Report.h"
#include "workers/CsvLoadThread.h"
#include "workers/CsvSaveThread.h"
#include "workers/DisplayInterfaces.h"
#include "workers/SafeFileWriter.h"
#include "workers/WorkbookImport.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <new>
#include <sys/stat.h>

namespace {
// Nothing at the name (or a path through a file): a recent file that was removed. A symlink loop,
// a folder or an unreadable file is not missing; opening it reports why.
bool IsMissingFile(const QString& fileName)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(fileName).constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// The load worker measures every value with the grid's font on its own thread, from advances
// cached per character (GridTextMeasure.h). The document's encoding is asked per value: a load
// that finds a file is not UTF-8 after all reads it again as Windows-1252.
std::shared_ptr<const IvtnTextMeasure> MakeTextMeasure(const QFont& font, const std::shared_ptr<IFileInfo>& fileInfo)
{
    std::weak_ptr<IFileInfo> document = fileInfo;
    return MakeGridTextMeasure(font, [document]() {
        const std::shared_ptr<IFileInfo> info = document.lock();
        return info ? info->TextFormat().Encoding : TTextEncoding::Utf8;
    });
}

// The remembered widths are the program's own settings, but a hand-edited or damaged file must
// not stop a document from opening: an unreadable number counts as missing.
int ReadInteger(const TvtnPropertyBag& bag, const QString& key, int defaultValue)
{
    try {
        return bag.GetInteger(key, defaultValue);
    } catch (const EConvertError&) {
        return defaultValue;
    }
}

// The columns whose widths are remembered: 0 to the stored count inclusive, at least to the used
// count. A stored count far beyond any real sheet (a damaged file) is cut back, so that restoring
// cannot run through billions of keys.
int32_t RememberedColumnCount(const TvtnPropertyBag& bag, int32_t used)
{
    constexpr int32_t Plausible = 65535;
    const int32_t stored = ReadInteger(bag, SKeyContentColumnCount, used);
    return std::max(used, std::min(stored, Plausible));
}

QString CellName(int32_t column, int32_t row)
{
    return ColumnName(column) + QString::number(int64_t(row) + 1);
}
} // namespace

// The grid's cell font: the default cell style's face at 8 points. Where Tahoma is missing the
// font matcher picks the closest sans-serif face.
QFont TEditorFrame::CellFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

TEditorFrame::TEditorFrame(QWidget* parent, QObject* display)
    : QWidget(parent)
    , FDisplay(display)
{
    ChooseFileTypeHook = [](QWidget* owner, const QString& message, const std::shared_ptr<IFileInfo>& fileInfo) {
        return ExecuteTextImport(owner, message, fileInfo);
    };
    WorkbookLoader = [](TSheet& sheet, const QString& fileName) { return LoadWorkbook(sheet, fileName); };
    TextMeasureFactory = MakeTextMeasure;
    RestoreBackupHook = [](QWidget* owner, const QString& fileName, const QString& backup) {
        return QMessageBox::question(owner, QStringLiteral("Tabulon CSV"),
                   QStringLiteral("A save of \"%1\" was cut short. The file as it was before that save is kept in "
                                  "\"%2\".\n\nPut it back?")
                       .arg(fileName, backup),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            == QMessageBox::Yes;
    };
    CellEditorHook = [](QWidget* owner, const QString& reference, QString& text) {
        bool ok = false;
        const QString edited = QInputDialog::getMultiLineText(
            owner, QStringLiteral("Cell Editor: %1").arg(reference), QString(), text, &ok);
        if (ok)
            text = edited;
        return ok;
    };

    CreateLayout();
    ConfigureGrid();

    // Construction as the document's frame: widths array, frozen row, dataset, search engine,
    // remembered widths.
    FCellTextLock = 0;
    FColumnTextWidths.assign(1, 0);
    SetFreezePane(AppSettings().Bag().GetBool(SKeyFreezeFirstRow, false));
    TSheet* sheet = cxSpreadSheet->Sheet();
    FPrintDataset = std::make_unique<TvtnSpreadsheetDataset>(sheet, [this]() { return cxSpreadSheet->Selection(); });
    FReport = std::make_unique<TvtnReport>(FPrintDataset.get());
    ConnectReport();
    FExplorer = std::make_unique<TvtnSpreadsheetExplorer>(sheet, [this]() {
        return TCellPosition { cxSpreadSheet->ActiveColumn(), cxSpreadSheet->ActiveRow() };
    });
    FAutoFitPending = false;
    RestoreColumnWidths();

    ConnectGrid();
    cxSpreadSheetSetSelection();

    // Often enough that the file's head shows at once and scrolling follows the load; rarely
    // enough that the repaints cost the load nothing.
    FLoadingRowsTimer.setInterval(100);
    connect(&FLoadingRowsTimer, &QTimer::timeout, this, [this]() {
        Sheet().NotifyLoadingRows();
        ShowActiveCellText();
    });
}

TEditorFrame::~TEditorFrame()
{
    // The main window stops a load before it closes its document and never closes a saving one;
    // should it happen anyway, the worker still holds the sheet, so let it finish first.
    CancelLoad();
    WaitForWorker();
    try {
        SaveColumnWidths();
    } catch (const EvtnError&) {
        // The settings file could not be written; the main window writes it again on close, and a
        // destructor has nobody to tell.
    }
    FExplorer.reset();
    FReport.reset();
    FPrintDataset.reset();
}

// ---- Layout and grid settings ------------------------------------------------------------------

void TEditorFrame::CreateLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);

    pnlCellInfo = new QWidget(this);
    pnlCellInfo->setObjectName(QStringLiteral("pnlCellInfo"));
    pnlCellInfo->setFixedHeight(25);
    auto* infoLayout = new QHBoxLayout(pnlCellInfo);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->setSpacing(6);

    pnlActiveCell = new QLabel(QStringLiteral("A1"), pnlCellInfo);
    pnlActiveCell->setObjectName(QStringLiteral("pnlActiveCell"));
    pnlActiveCell->setBackgroundRole(QPalette::Window);
    pnlActiveCell->setAutoFillBackground(true);
    pnlActiveCell->setAlignment(Qt::AlignCenter);
    pnlActiveCell->setMinimumWidth(90);
    pnlActiveCell->setFrameShape(QFrame::StyledPanel);
    pnlActiveCell->setFrameShadow(QFrame::Sunken);
    infoLayout->addWidget(pnlActiveCell);

    lblCellText = new QLabel(QStringLiteral("Cell text:"), pnlCellInfo);
    lblCellText->setObjectName(QStringLiteral("lblCellText"));
    infoLayout->addWidget(lblCellText);

    txtCellText = new QLineEdit(pnlCellInfo);
    txtCellText->setObjectName(QStringLiteral("txtCellText"));
    lblCellText->setBuddy(txtCellText);
    infoLayout->addWidget(txtCellText, 1);

    txtCellTextButton = new QToolButton(pnlCellInfo);
    txtCellTextButton->setObjectName(QStringLiteral("txtCellTextButton"));
    txtCellTextButton->setText(QStringLiteral("..."));
    txtCellTextButton->setToolTip(QStringLiteral("Cell Editor"));
    txtCellTextButton->setFocusPolicy(Qt::NoFocus);
    infoLayout->addWidget(txtCellTextButton);

    layout->addWidget(pnlCellInfo);

    cxSpreadSheet = new TvtnSpreadSheet(this);
    cxSpreadSheet->setObjectName(QStringLiteral("cxSpreadSheet"));
    layout->addWidget(cxSpreadSheet, 1);
    setFocusProxy(cxSpreadSheet);
}

void TEditorFrame::ConfigureGrid()
{
    TSheet& sheet = *cxSpreadSheet->Sheet();
    sheet.SetDefaultRowHeight(21);
    cxSpreadSheet->setFont(CellFont());
    cxSpreadSheet->SetHeaderFont(CellFont());
    cxSpreadSheet->SetWordBreak(true);
    // The system's hot-light colour: the one links are drawn with.
    cxSpreadSheet->SetSelectionColor(palette().color(QPalette::Link));
    FPainter = std::make_unique<TMyPainter>(*this);
    cxSpreadSheet->SetCustomPaint([this](QPainter& painter) { FPainter->Paint(*cxSpreadSheet, painter); });
}

void TEditorFrame::ConnectGrid()
{
    TSheet* sheet = cxSpreadSheet->Sheet();
    connect(sheet, &TSheet::CellChanged, this, &TEditorFrame::cxSpreadSheetCellChange);
    connect(sheet, &TSheet::HistoryChanged, this, &TEditorFrame::cxSpreadSheetHistoryChanged);
    connect(sheet, &TSheet::ContentChanged, this, &TEditorFrame::SheetContentChanged);
    connect(cxSpreadSheet, &TvtnSpreadSheet::EditingStarting, this, &TEditorFrame::cxSpreadSheetEditing);
    connect(cxSpreadSheet, &TvtnSpreadSheet::EditingEnded, this,
        [this](int column, int row, bool) { cxSpreadSheetEndEdit(column, row); });
    connect(cxSpreadSheet, &TvtnSpreadSheet::SelectionSet, this, &TEditorFrame::cxSpreadSheetSetSelection);
    connect(cxSpreadSheet, &TvtnSpreadSheet::MousePressed, this,
        [this](const TvtnHitTest& hit, QMouseEvent*) { cxSpreadSheetMouseDown(hit); });
    connect(cxSpreadSheet, &TvtnSpreadSheet::CellDoubleClicked, this, [this](int, int) { cxSpreadSheetDblClick(); });
    connect(cxSpreadSheet, &TvtnSpreadSheet::HeaderDoubleClicked, this,
        [this](const TvtnHitTest&) { cxSpreadSheetDblClick(); });
    connect(cxSpreadSheet, &TvtnSpreadSheet::ContextMenuRequested, this, &TEditorFrame::cxSpreadSheetSheetPopupMenu);
    connect(cxSpreadSheet, &TvtnSpreadSheet::EditRefused, this,
        [this](const QString& message) { ShowError(EditRefusedError, message); });

    connect(txtCellText, &QLineEdit::textChanged, this, &TEditorFrame::txtCellTextPropertiesChange);
    connect(txtCellTextButton, &QToolButton::clicked, this, &TEditorFrame::txtCellTextPropertiesButtonClick);
    txtCellText->installEventFilter(this);
    cxSpreadSheet->installEventFilter(this);
}

TSheet& TEditorFrame::Sheet() const
{
    return *cxSpreadSheet->Sheet();
}

// ---- Published properties ----------------------------------------------------------------------

void TEditorFrame::SetFreezePane(bool value)
{
    FFreezePane = value;
    FFixedColNumber = 0;
    FFixedRowNumber = value ? 1 : 0;
    cxSpreadSheet->SetFrozenRows(FFixedRowNumber);
    cxSpreadSheet->SetReadOnlyRows(FFixedRowNumber);
    cxSpreadSheet->viewport()->update();
    UpdateCellTextBoxState();
}

bool TEditorFrame::IsDirty() const
{
    return FFileInfo && FFileInfo->Modified();
}

void TEditorFrame::SetIsDirty(bool value)
{
    if (!FFileInfo || value == FFileInfo->Modified())
        return;
    FFileInfo->SetModified(value);
    if (!value)
        Sheet().ClearHistory();
}

bool TEditorFrame::IsBusy() const
{
    // From the start request until the completion handler has run.
    if (FWorker)
        return true;
    return FFileInfo && (FFileInfo->IsLoading() || FFileInfo->IsSaving());
}

// ---- Opening a file ----------------------------------------------------------------------------

void TEditorFrame::OpenFile(std::shared_ptr<IFileInfo> fileInfo, bool openAs)
{
    // A worker of this frame still holds the sheet and its document.
    if (IsBusy())
        return;
    FFileInfo = std::move(fileInfo);
    if (!FFileInfo || FFileInfo->IsLoading())
        return;
    const QString fileName = FFileInfo->FileName();
    // A new untitled document, or a recent file that has gone: the grid keeps what it has. Any
    // other name is read, so that the reader says why it cannot be (a symlink loop, a folder).
    if (fileName.isEmpty() || IsMissingFile(fileName))
        return;

    try {
        OfferInterruptedSaveBackup(fileName);
        const TOpenInspection inspection = DecideOpen(*FFileInfo, openAs);
        switch (inspection.Decision) {
        case TOpenDecision::Load:
            StartLoad();
            break;
        case TOpenDecision::AskAmbiguous:
            ChooseFileType(QString::fromLatin1(SAmbiguousFileType));
            break;
        case TOpenDecision::AskUnknown:
            ChooseFileType(QString::fromLatin1(SUnknownDelimiter));
            break;
        case TOpenDecision::Workbook:
            LoadWorkbookFile();
            break;
        }
    } catch (const EvtnError& error) {
        FFileInfo->SetIsIncomplete(true);
        ShowError(LoadError, error.Message());
    } catch (const std::bad_alloc&) {
        FFileInfo->SetIsIncomplete(true);
        ShowError(LoadError, TvtnCsvLoadThread::LoadErrorMessage(fileName, OutOfMemoryReason()));
    } catch (const std::exception& error) {
        FFileInfo->SetIsIncomplete(true);
        ShowError(LoadError, TvtnCsvLoadThread::LoadErrorMessage(fileName, QString::fromLocal8Bit(error.what())));
    }
}

void TEditorFrame::OfferInterruptedSaveBackup(const QString& fileName)
{
    const QStringList backups = TvtnSafeFileWriter::InterruptedSaveBackups(fileName);
    if (backups.isEmpty() || !RestoreBackupHook || !RestoreBackupHook(window(), fileName, backups.constFirst()))
        return;
    QFile backup(backups.constFirst());
    if (!backup.open(QIODevice::ReadOnly))
        throw EFOpenError(FileOpenErrorMessage(backups.constFirst(), EACCES));
    const QByteArray content = backup.readAll();
    // Written as any save is: a failure leaves the file as it is now. A save that ends well
    // removes the backups too.
    TvtnSafeFileWriter writer(fileName);
    try {
        writer.Open();
        writer.Write(std::string_view(content.constData(), size_t(content.size())));
        writer.Commit();
    } catch (...) {
        writer.Discard();
        throw;
    }
}

void TEditorFrame::ChooseFileType(const QString& message)
{
    // OK has set the document's delimiter already; otherwise the best-scoring type's stays.
    if (ChooseFileTypeHook)
        ChooseFileTypeHook(window(), message, FFileInfo);
    StartLoad();
}

void TEditorFrame::LoadWorkbookFile()
{
    EndEditing();
    FFileInfo->SetIsFromWorkbook(true);
    const TWorkbookImport import = WorkbookLoader(Sheet(), FFileInfo->FileName());
    cxSpreadSheet->SetWordBreak(true);
    // The reader writes cells one by one, which marks the document modified; what it read is the
    // document as opened.
    if (FFileInfo->Modified())
        FFileInfo->SetModified(false);
    Sheet().ClearHistory();
    ShowActiveCellText();
    if (import.IgnoredSheetCount() > 0)
        ShowStatusText(
            QStringLiteral("Only the first worksheet of the workbook was opened; %1 more worksheet(s) ignored.")
                .arg(import.IgnoredSheetCount()));
}

// ---- Loading -----------------------------------------------------------------------------------

void TEditorFrame::StartLoad()
{
    if (!FFileInfo || FFileInfo->IsLoading() || IsBusy())
        return;
    EndEditing();
    {
        std::lock_guard lock(FReceivedWidthsLock);
        FReceivedWidths.clear();
        FWidthsReceived = false;
    }
    auto* worker = new TvtnCsvLoadThread();
    worker->SetFileInfo(FFileInfo);
    worker->SetSheet(cxSpreadSheet->Sheet());
    worker->SetDisplay(FDisplay);
    if (TextMeasureFactory)
        worker->SetTextMeasure(TextMeasureFactory(cxSpreadSheet->font(), FFileInfo));
    worker->OnColumnWidths
        = [this](TvtnCsvLoadThread&, const std::vector<int32_t>& widths) { ColumnWidthsReceived(widths); };
    worker->OnTerminate = [this](TvtnFileWorker& sender) { LoadFinished(static_cast<TvtnCsvLoadThread&>(sender)); };
    worker->SetShowLoadTime(AppSettings().Bag().GetBool(SKeyShowLoadTime, false));
    worker->SetFreeOnTerminate(true);
    FLoadWorker = worker;
    StartWorker(worker);
    FLoadingRowsTimer.start();
    Q_EMIT LoadStarted();
}

bool TEditorFrame::IsLoadRunning() const
{
    return !FLoadWorker.isNull();
}

void TEditorFrame::CancelLoad()
{
    if (FLoadWorker)
        FLoadWorker->Cancel();
}

void TEditorFrame::StopLoad()
{
    if (!FLoadWorker)
        return;
    FLoadWorker->Cancel();
    WaitForWorker();
}

void TEditorFrame::ColumnWidthsReceived(const std::vector<int32_t>& widths)
{
    // Runs on the load worker's thread: only keep a copy for LoadFinished.
    std::lock_guard lock(FReceivedWidthsLock);
    FReceivedWidths = widths;
    FWidthsReceived = true;
}

void TEditorFrame::LoadFinished(TvtnCsvLoadThread& worker)
{
    FLoadingRowsTimer.stop();
    FLoadWorker = nullptr;
    SetBusy(nullptr);
    if (worker.Cancelled() || worker.CancelRequested()) {
        if (!worker.Cancelled()) {
            // Asked for after the rows were in place: drop them all the same.
            Sheet().InstallStore(nullptr);
            FFileInfo->SetSourceIdentity({});
            FFileInfo->SetStatistics({});
        }
        {
            std::lock_guard lock(FReceivedWidthsLock);
            FReceivedWidths.clear();
            FWidthsReceived = false;
        }
        SetIsDirty(false);
        Sheet().ClearHistory();
        ShowActiveCellText();
        Q_EMIT LoadCancelled();
        Q_EMIT LoadCompleted();
        return;
    }
    {
        std::lock_guard lock(FReceivedWidthsLock);
        // A failed load keeps the widths of the last successful one.
        if (FWidthsReceived)
            FColumnTextWidths = std::move(FReceivedWidths);
        FReceivedWidths.clear();
        FWidthsReceived = false;
    }
    AutoSizeColumns();
    RestoreColumnWidths();
    SetIsDirty(false);
    ShowActiveCellText();
    Q_EMIT LoadCompleted();
}

// ---- Saving ------------------------------------------------------------------------------------

void TEditorFrame::StartSave()
{
    if (!FFileInfo || FFileInfo->IsSaving() || FFileInfo->IsLoading() || IsBusy())
        return;
    auto* worker = new TvtnCsvSaveThread();
    worker->SetFileInfo(FFileInfo);
    worker->SetSheet(cxSpreadSheet->Sheet());
    worker->SetDisplay(FDisplay);
    worker->OnTerminate = [this](TvtnFileWorker&) { SaveFinished(); };
    worker->SetFreeOnTerminate(true);
    StartWorker(worker);
}

void TEditorFrame::SaveFinished()
{
    SetBusy(nullptr);
    // The worker clears Modified only when the file was written; a failed save keeps the history.
    if (FFileInfo && !FFileInfo->Modified())
        Sheet().ClearHistory();
    Q_EMIT SaveCompleted();
}

void TEditorFrame::StartWorker(TvtnFileWorker* worker)
{
    SetBusy(worker);
    try {
        worker->Start();
    } catch (...) {
        // No thread: nothing will ever complete.
        FLoadWorker = nullptr;
        SetBusy(nullptr);
        delete worker;
        throw;
    }
}

void TEditorFrame::SetBusy(TvtnFileWorker* worker)
{
    FWorker = worker;
    const bool busy = worker != nullptr;
    if (busy)
        EndEditing();
    cxSpreadSheet->SetReadOnly(busy);
    UpdateCellTextBoxState();
}

void TEditorFrame::WaitForWorker()
{
    if (!FWorker)
        return;
    QEventLoop loop;
    connect(this, &TEditorFrame::LoadCompleted, &loop, &QEventLoop::quit);
    connect(this, &TEditorFrame::SaveCompleted, &loop, &QEventLoop::quit);
    loop.exec();
}

void TEditorFrame::ShowError(int32_t kind, const QString& message) const
{
    if (auto* display = dynamic_cast<IvtnErrorDisplay*>(FDisplay.data()))
        display->ShowError(kind, EvtnError(message));
}

void TEditorFrame::ShowStatusText(const QString& text) const
{
    if (auto* display = dynamic_cast<IvtnStatusDisplay*>(FDisplay.data()))
        display->SetStatusText(text);
}

// ---- Column widths -----------------------------------------------------------------------------

std::vector<int32_t> TEditorFrame::ColumnTextWidths() const
{
    return FColumnTextWidths;
}

void TEditorFrame::NoteTextWidth(int32_t column, const QString& text)
{
    if (column < 0)
        return;
    if (FColumnTextWidths.size() < size_t(column) + 1)
        FColumnTextWidths.resize(size_t(column) + 1, 0);
    const int32_t width = QFontMetrics(cxSpreadSheet->font()).horizontalAdvance(text);
    if (FColumnTextWidths[size_t(column)] < width)
        FColumnTextWidths[size_t(column)] = width;
}

void TEditorFrame::AutoFitColumn(int32_t column)
{
    if (column < 0 || size_t(column) >= FColumnTextWidths.size())
        return;
    const int32_t width = FColumnTextWidths[size_t(column)];
    if (width == 0)
        return;
    Sheet().SetColumnWidth(column, width + 10);
}

void TEditorFrame::AutoSizeColumns()
{
    if (!AppSettings().Bag().GetBool(SKeyAutoSizeToBestFit, false))
        return;
    TSheet& sheet = Sheet();
    sheet.BeginUpdate();
    for (size_t column = 0; column < FColumnTextWidths.size(); ++column)
        AutoFitColumn(static_cast<int32_t>(column));
    sheet.EndUpdate();
}

void TEditorFrame::RestoreColumnWidths()
{
    TvtnPropertyBag& bag = AppSettings().Bag();
    if (!bag.GetBool(SKeySaveColumnWidth, false))
        return;
    const bool unhide = bag.GetBool(SKeyUnhideColumnsOnFileOpen, false);
    TSheet& sheet = Sheet();
    const int32_t count = RememberedColumnCount(bag, sheet.UsedColumnCount());
    sheet.BeginUpdate();
    for (int64_t i = 0; i <= count; ++i) {
        const auto column = static_cast<int32_t>(i);
        int32_t width = ReadInteger(bag, ColumnSizeKey(column), 0);
        if (unhide && width == 0)
            width = sheet.DefaultColumnWidth();
        // A width of 0 hides the column: one nobody remembered stays hidden without the option.
        sheet.SetColumnWidth(column, std::max(width, 0));
    }
    sheet.EndUpdate();
}

void TEditorFrame::SaveColumnWidths()
{
    TvtnAppSettings& settings = AppSettings();
    TvtnPropertyBag& bag = settings.Bag();
    if (!bag.GetBool(SKeySaveColumnWidth, false))
        return;
    const TSheet& sheet = Sheet();
    const int32_t count = RememberedColumnCount(bag, sheet.UsedColumnCount());
    bag.SetInteger(SKeyContentColumnCount, count);
    for (int64_t i = 0; i <= count; ++i) {
        const auto column = static_cast<int32_t>(i);
        bag.SetInteger(ColumnSizeKey(column), static_cast<uint16_t>(sheet.ColumnWidth(column)));
    }
    settings.Save();
}

// ---- Grid and sheet events ---------------------------------------------------------------------

void TEditorFrame::cxSpreadSheetCellChange(int column, int row)
{
    SetIsDirty(true);
    // Keeps the box in step with a change made elsewhere (replace, paste, the in-place editor)
    // unless the box itself wrote it.
    if (!FWritingCellText && column == cxSpreadSheet->ActiveColumn() && row == cxSpreadSheet->ActiveRow())
        ShowActiveCellText();
}

void TEditorFrame::cxSpreadSheetHistoryChanged()
{
    // Undoing every change counts as unmodified again, whatever the redo list holds. Hiding,
    // showing and sizing are undoable but not saved: they neither modify the document nor make a
    // document that was modified otherwise (an encoding conversion) unmodified.
    const bool contentUndoable = Sheet().CanUndoContentChange();
    if (contentUndoable == FContentUndoable)
        return;
    FContentUndoable = contentUndoable;
    if (FFileInfo)
        FFileInfo->SetModified(contentUndoable);
}

void TEditorFrame::SheetContentChanged()
{
    // Undo, redo, sorts and moves change many cells at once.
    if (!FWritingCellText)
        ShowActiveCellText();
}

void TEditorFrame::cxSpreadSheetEditing(int, int row, bool* allow)
{
    // The frozen row is read-only wherever the grid has scrolled to; the row it covers at the top
    // cannot be edited in place either.
    if (FFreezePane && (row < FFixedRowNumber || row == cxSpreadSheet->FirstVisibleRow()))
        *allow = false;
}

void TEditorFrame::cxSpreadSheetEndEdit(int column, int row)
{
    NoteTextWidth(column, cxSpreadSheet->CellText(column, row));
}

void TEditorFrame::cxSpreadSheetSetSelection()
{
    pnlActiveCell->setText(CellReference(cxSpreadSheet->Selection()));
    ShowActiveCellText();
}

void TEditorFrame::cxSpreadSheetMouseDown(const TvtnHitTest& hit)
{
    // A press on a column header boundary arms the double-click auto-fit of the column left of it.
    if (hit.IsColumnHeader() && hit.ResizeColumn >= 0) {
        FAutoFitPending = true;
        FAutoFitColumnIndex = hit.ResizeColumn;
    } else {
        FAutoFitPending = false;
    }
}

void TEditorFrame::cxSpreadSheetDblClick()
{
    if (!FAutoFitPending)
        return;
    AutoFitColumn(FAutoFitColumnIndex);
    FAutoFitPending = false;
}

void TEditorFrame::cxSpreadSheetSheetPopupMenu(const QPoint& globalPos)
{
    if (FPopupMenu)
        FPopupMenu->popup(globalPos);
}

// ---- Cell text box -----------------------------------------------------------------------------

bool TEditorFrame::IsCellEditable() const
{
    if (!FFreezePane)
        return true;
    return cxSpreadSheet->ActiveColumn() >= FFixedColNumber && cxSpreadSheet->ActiveRow() >= FFixedRowNumber;
}

QString TEditorFrame::CellReference(const TRect& range) const
{
    // Delimited files define no names, so a range is always named by its corners.
    const TRect rect = range.Normalized();
    QString reference = CellName(rect.Left, rect.Top);
    if (rect.Left != rect.Right || rect.Top != rect.Bottom)
        reference += QStringLiteral(" x ") + CellName(rect.Right, rect.Bottom);
    return reference;
}

void TEditorFrame::ShowActiveCellText()
{
    const int32_t column = cxSpreadSheet->ActiveColumn();
    const int32_t row = cxSpreadSheet->ActiveRow();
    const QString text = column >= 0 && row >= 0 ? cxSpreadSheet->CellText(column, row) : QString();
    if (txtCellText->text() != text) {
        TSheet& sheet = Sheet();
        ++FCellTextLock;
        sheet.SuspendUndo();
        txtCellText->setText(text);
        txtCellText->setCursorPosition(0);
        sheet.ResumeUndo();
        --FCellTextLock;
    }
    UpdateCellTextBoxState();
}

void TEditorFrame::UpdateCellTextBoxState()
{
    // A cell of the frozen row shows its text but cannot be changed here; neither can anything
    // while a worker holds the sheet.
    const bool writable = IsCellEditable() && !IsBusy();
    txtCellText->setReadOnly(!writable);
    txtCellTextButton->setEnabled(!IsBusy());
}

void TEditorFrame::txtCellTextEnter()
{
    if (!IsCellEditable() || cxSpreadSheet->ActiveColumn() < 0 || cxSpreadSheet->ActiveRow() < 0)
        return;
    ShowActiveCellText();
    txtCellText->setCursorPosition(0);
    txtCellText->deselect();
}

bool TEditorFrame::txtCellTextKeyDown(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    const int32_t row = cxSpreadSheet->ActiveRow();
    if (row < TvtnSpreadSheet::MaxRow)
        SelectCell(cxSpreadSheet->ActiveColumn(), row + 1);
    cxSpreadSheet->setFocus();
    return true;
}

void TEditorFrame::txtCellTextPropertiesChange(const QString& text)
{
    if (FCellTextLock != 0 || !IsCellEditable() || IsBusy())
        return;
    const int32_t column = cxSpreadSheet->ActiveColumn();
    const int32_t row = cxSpreadSheet->ActiveRow();
    if (column < 0 || row < 0)
        return;
    std::string bytes;
    if (!Sheet().EncodeText(text, bytes)) {
        // The box goes back to the cell's text before the message, so it is not asked twice.
        const QString message = EditRefusedMessage(Sheet().TextEncoding(), column, row, text);
        ++FCellTextLock;
        txtCellText->setText(cxSpreadSheet->CellText(column, row));
        --FCellTextLock;
        ShowError(EditRefusedError, message);
        return;
    }
    FWritingCellText = true;
    Sheet().SetCell(column, row, bytes);
    FWritingCellText = false;
    NoteTextWidth(column, text);
}

void TEditorFrame::txtCellTextPropertiesButtonClick()
{
    OpenCellEditor();
}

void TEditorFrame::OpenCellEditor()
{
    EndEditing();
    // The editor writes the cell, which a running worker must not see.
    if (IsBusy())
        return;
    const int32_t column = cxSpreadSheet->ActiveColumn();
    const int32_t row = cxSpreadSheet->ActiveRow();
    if (column < 0 || row < 0 || !CellEditorHook)
        return;
    QString text = cxSpreadSheet->CellText(column, row);
    // A cell of the frozen row is shown in the editor, but its OK changes nothing.
    if (!CellEditorHook(window(), CellReference(TRect { column, row, column, row }), text) || !IsCellEditable())
        return;
    std::string bytes;
    if (!Sheet().EncodeText(text, bytes)) {
        ShowError(EditRefusedError, EditRefusedMessage(Sheet().TextEncoding(), column, row, text));
        return;
    }
    Sheet().SetCell(column, row, bytes);
    NoteTextWidth(column, text);
    ShowActiveCellText();
    cxSpreadSheet->setFocus();
}

bool TEditorFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cxSpreadSheet && event->type() == QEvent::KeyPress && FLoadWorker
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        CancelLoad();
        return true;
    }
    if (watched == txtCellText) {
        if (event->type() == QEvent::FocusIn)
            txtCellTextEnter();
        else if (event->type() == QEvent::KeyPress && txtCellTextKeyDown(static_cast<QKeyEvent*>(event)->key()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Command messages --------------------------------------------------------------------------

int TEditorFrame::Perform(int message, int32_t wparam, int32_t lparam)
{
    switch (message) {
    case WM_SAVEFILE:
        EndEditing();
        StartSave();
        return 0;
    case WM_PRINTFILE:
        return PrintFile();
    case WM_PREVIEWFILE:
        return PreviewFile();
    case WM_SHOWHIDDENCELLS:
        ShowAllHiddenCells();
        return 0;
    case WM_COUNTALL:
        return CountAll();
    case WM_FINDNEXT:
        return FindNext(true);
    case WM_FINDPREVIOUS:
        return FindNext(false);
    case WM_REPLACEALL:
        return ReplaceAll();
    case WM_REPLACE:
        return Replace();
    case WM_REPLACEFINDNEXT:
        return ReplaceFindNext();
    case WM_GOTOCELL:
        return GoToCell(wparam, lparam);
    case WM_TOGGLEFREEZE:
        return ToggleFreeze();
    case WM_SORT:
        return Sort();
    case WM_CELLEDITOR:
        EndEditing();
        OpenCellEditor();
        return 0;
    case WM_HIDECOLUMNS:
        return HideShowColumns(true);
    case WM_SHOWCOLUMNS:
        return HideShowColumns(false);
    case WM_HIDEROWS:
        return HideShowRows(true);
    case WM_SHOWROWS:
        return HideShowRows(false);
    default:
        return 0;
    }
}

int TEditorFrame::ToggleFreeze()
{
    EndEditing();
    SetFreezePane(!FFreezePane);
    cxSpreadSheet->update();
    return 0;
}
