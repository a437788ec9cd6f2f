/*
 * Builds the report preview dialog: a tool bar above a TvtnReportPreview that takes the rest of
 * the window. The tool bar's actions call the preview's zoom and page setters. The preview's
 * CurrentPageChanged signal drives UpdatePageState, which keeps the page spin box, the "of N"
 * label and the four navigation actions in step with the preview. Edits in the spin box go back to
 * the preview as a 0-based page. Printing re-syncs the preview afterwards, and export asks
 * ExportFileNameHook for a file name before writing the PDF.
 */
#include "ui/report/ReportPreviewForm.h"

#include "ui/report/Report.h"
#include "ui/report/ReportPreview.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {
QIcon ThemeIcon(const QString& name, QStyle::StandardPixmap fallback)
{
    // Uses the desktop theme's icon when the theme has that name, otherwise the current style's
    // standard pixmap.
    return QIcon::fromTheme(name, QApplication::style()->standardIcon(fallback));
}
} // namespace

TvtnReportPreviewForm::TvtnReportPreviewForm(TvtnReport& report, QWidget* parent)
    : QDialog(parent)
    , FReport(report)
{
    setObjectName(QStringLiteral("TvtnReportPreviewForm"));
    setWindowTitle(QStringLiteral("Preview"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The default hook runs the save dialog. The hook is a public member, so a caller or a test
    // can replace it before triggering actExport.
    ExportFileNameHook = [](QWidget* owner) {
        return QFileDialog::getSaveFileName(
            owner, QStringLiteral("Export to PDF"), QString(), QStringLiteral("PDF files (*.pdf)"));
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FToolBar = new QToolBar(this);
    FToolBar->setIconSize(QSize(24, 24));
    layout->addWidget(FToolBar);
    FPreview = new TvtnReportPreview(report, this);
    // Stretch factor 1 gives the preview all the height the tool bar does not need.
    layout->addWidget(FPreview, 1);

    FPageEdit = new QSpinBox(this);
    FPageEdit->setObjectName(QStringLiteral("edtPage"));
    // With keyboard tracking off, valueChanged fires only on Enter, focus loss or the arrows, so
    // typing "12" does not first jump to page 1.
    FPageEdit->setKeyboardTracking(false);
    FPageEdit->setToolTip(QStringLiteral("Page number"));
    FPageCountLabel = new QLabel(this);
    // Must run after FPageEdit and FPageCountLabel exist, because CreateActions places both on the
    // tool bar between Previous and Next.
    CreateActions();

    connect(FPreview, &TvtnReportPreview::CurrentPageChanged, this, [this](int) { UpdatePageState(); });
    // The spin box counts pages from 1 and the preview counts from 0, so value 3 selects preview
    // page 2.
    connect(FPageEdit, &QSpinBox::valueChanged, this, [this](int value) { FPreview->SetCurrentPage(value - 1); });
    // Fills the spin box, label and action states once, before any page signal has arrived.
    UpdatePageState();

    // A whole page in a window of a page's proportions that the screen can hold.
    QSize size(760, 900);
    // boundedTo clamps each dimension on its own. With an available height of 1080 the limit is
    // 972, so 900 stays; with 900 available the limit is 810, and the window becomes 760 by 810.
    if (const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
    FPreview->setFocus();
}

void TvtnReportPreviewForm::CreateActions()
{
    // Each action is owned by the form and sits on the tool bar in call order. A shortcut is set
    // only when the key sequence is not empty.
    const auto add
        = [this](const QString& name, const QString& text, const QIcon& icon, const QKeySequence& key, auto handler) {
              auto* action = new QAction(icon, text, this);
              action->setObjectName(name);
              action->setToolTip(text);
              if (!key.isEmpty())
                  action->setShortcut(key);
              connect(action, &QAction::triggered, this, handler);
              FToolBar->addAction(action);
              return action;
          };
    actPrint = add(QStringLiteral("actPrint"), QStringLiteral("Print"),
        ThemeIcon(QStringLiteral("document-print"), QStyle::SP_DialogOkButton), QKeySequence::Print,
        [this]() { actPrintExecute(); });
    actExport = add(QStringLiteral("actExport"), QStringLiteral("Export to PDF"),
        ThemeIcon(QStringLiteral("document-save-as"), QStyle::SP_DialogSaveButton), QKeySequence(),
        [this]() { actExportExecute(); });
    FToolBar->addSeparator();
    actZoomWholePage = add(QStringLiteral("actZoomWholePage"), QStringLiteral("Whole Page"),
        ThemeIcon(QStringLiteral("zoom-fit-best"), QStyle::SP_TitleBarNormalButton), QKeySequence(),
        [this]() { FPreview->SetZoomMode(TvtnReportPreview::zmWholePage); });
    actZoomPageWidth = add(QStringLiteral("actZoomPageWidth"), QStringLiteral("Page Width"),
        ThemeIcon(QStringLiteral("zoom-fit-width"), QStyle::SP_TitleBarMaxButton), QKeySequence(),
        [this]() { FPreview->SetZoomMode(TvtnReportPreview::zmPageWidth); });
    actZoom100 = add(QStringLiteral("actZoom100"), QStringLiteral("100%"),
        ThemeIcon(QStringLiteral("zoom-original"), QStyle::SP_TitleBarShadeButton), QKeySequence(),
        [this]() { FPreview->SetZoom(1.0); });
    actZoomIn = add(QStringLiteral("actZoomIn"), QStringLiteral("Zoom In"),
        ThemeIcon(QStringLiteral("zoom-in"), QStyle::SP_ArrowUp), QKeySequence::ZoomIn,
        [this]() { FPreview->SetZoom(FPreview->Zoom() * 1.25); });
    actZoomOut = add(QStringLiteral("actZoomOut"), QStringLiteral("Zoom Out"),
        ThemeIcon(QStringLiteral("zoom-out"), QStyle::SP_ArrowDown), QKeySequence::ZoomOut,
        [this]() { FPreview->SetZoom(FPreview->Zoom() / 1.25); });
    FToolBar->addSeparator();
    actFirstPage = add(QStringLiteral("actFirstPage"), QStringLiteral("First Page"),
        ThemeIcon(QStringLiteral("go-first"), QStyle::SP_MediaSkipBackward), QKeySequence(Qt::CTRL | Qt::Key_Home),
        [this]() { FPreview->SetCurrentPage(0); });
    actPriorPage = add(QStringLiteral("actPriorPage"), QStringLiteral("Previous Page"),
        ThemeIcon(QStringLiteral("go-previous"), QStyle::SP_ArrowLeft), QKeySequence(),
        [this]() { FPreview->SetCurrentPage(FPreview->CurrentPage() - 1); });
    FToolBar->addWidget(FPageEdit);
    FToolBar->addWidget(FPageCountLabel);
    actNextPage = add(QStringLiteral("actNextPage"), QStringLiteral("Next Page"),
        ThemeIcon(QStringLiteral("go-next"), QStyle::SP_ArrowRight), QKeySequence(),
        [this]() { FPreview->SetCurrentPage(FPreview->CurrentPage() + 1); });
    actLastPage = add(QStringLiteral("actLastPage"), QStringLiteral("Last Page"),
        ThemeIcon(QStringLiteral("go-last"), QStyle::SP_MediaSkipForward), QKeySequence(Qt::CTRL | Qt::Key_End),
        [this]() { FPreview->SetCurrentPage(FPreview->PageCount() - 1); });
    FToolBar->addSeparator();
    // The Close action is not kept in a member. reject() closes the dialog.
    add(QStringLiteral("actClose"), QStringLiteral("Close"),
        ThemeIcon(QStringLiteral("window-close"), QStyle::SP_DialogCloseButton), QKeySequence(),
        [this]() { reject(); });
}

void TvtnReportPreviewForm::UpdatePageState()
{
    const int pages = FPreview->PageCount();
    const int page = FPreview->CurrentPage();
    {
        // Blocking the spin box keeps setValue from emitting valueChanged, which would otherwise
        // call SetCurrentPage again while the form is only mirroring the preview.
        const QSignalBlocker block(FPageEdit);
        // For an empty report the range is 0 to 0, so setValue(1) is clamped and the box shows 0
        // "of 0".
        FPageEdit->setRange(pages > 0 ? 1 : 0, std::max(pages, 0));
        FPageEdit->setValue(page + 1);
    }
    FPageCountLabel->setText(QStringLiteral(" of %1 ").arg(pages));
    // With 5 pages on page index 4, Next and Last are disabled (4 + 1 < 5 is false), while First
    // and Previous stay enabled.
    actFirstPage->setEnabled(page > 0);
    actPriorPage->setEnabled(page > 0);
    actNextPage->setEnabled(page + 1 < pages);
    actLastPage->setEnabled(page + 1 < pages);
}

void TvtnReportPreviewForm::actPrintExecute()
{
    FReport.Print(this);
    // A print handler may have prepared the report again.
    FPreview->ReportChanged();
    // Runs after ReportChanged, because the page count may differ after the report is prepared
    // again.
    UpdatePageState();
}

void TvtnReportPreviewForm::actExportExecute()
{
    // Without a hook, export does nothing.
    if (!ExportFileNameHook)
        return;
    const QString fileName = ExportFileNameHook(this);
    if (fileName.isEmpty())
        return;
    // A failed write is reported with the dialog's title and the file name, and the form stays
    // open.
    if (!FReport.ExportToPdf(fileName))
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Cannot write %1.").arg(fileName));
}
