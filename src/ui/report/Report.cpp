/*
 * Turns the dataset into printable pages and puts them on a printer, a PDF file or a preview.
 * PrepareReport fills the cross-tab from the dataset, cuts it into pages and fixes the file name,
 * date and time texts, and only then sets FPrepared. PaintPage, PrintPreparedPages and ExportToPdf
 * need that prepared state and do nothing, or return false, without it. Print runs the dialog
 * hook, raises OnPrintReport, prepares the report only if nobody else did, prints, and reports a
 * failure through ErrorHook.
 */
#include "ui/report/Report.h"

#include "sheet/CustomDataset.h"
#include "ui/grid/WaitCursor.h"
#include "ui/report/ReportPreviewForm.h"

#include <QLocale>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPen>
#include <QPrintDialog>
#include <QPrinter>
#include <QRectF>
#include <algorithm>

namespace {
const QString FileNameVariable = QStringLiteral("FileName");
const QString RowField = QStringLiteral("RowIndex");
const QString ColumnField = QStringLiteral("ColIndex");
const QString CellField = QStringLiteral("CellValue");

// Millimetres to report units; constexpr, so the layout constants below cost nothing at run time.
constexpr qreal Mm(qreal mm)
{
    return TvtnReportTextLayout::FromMm(mm);
}

// Closes the dataset at the end of a scope, also when reading it failed.
class TDatasetHold
{
public:
    // Opening here means that if Open throws, the object never exists and Close is not called for
    // a dataset that never opened.
    explicit TDatasetHold(TvtnCustomDataset& dataset)
        : FDataset(dataset)
    {
        FDataset.Open();
    }
    ~TDatasetHold()
    {
        try {
            FDataset.Close();
        } catch (...) {
            // Closing gives the sheet its undo recording back; nothing else can go wrong there
            // that a caller could act on, and an error already on its way must win.
        }
    }
    // Not copyable, so each Open is matched by exactly one Close.
    TDatasetHold(const TDatasetHold&) = delete;
    TDatasetHold& operator=(const TDatasetHold&) = delete;

private:
    TvtnCustomDataset& FDataset;
};

// The locale's long time format without the time zone: a printout shows the wall clock.
QString TimeText(const QLocale& locale, const QTime& time)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    // In a Qt time format 't' is the time zone; removing it and trimming turns e.g. "h:mm:ss AP t"
    // into "h:mm:ss AP".
    format.remove(QLatin1Char('t'));
    return locale.toString(time, format.trimmed());
}

void SetUpPrinter(QPrinter& printer)
{
    // Letter portrait matches PageWidth and PageHeight; full page makes coordinates start at the
    // paper's corner rather than its printable area.
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
}
} // namespace

TvtnReport::TvtnReport(TvtnCustomDataset* dataset)
    : FDataset(dataset)
{
    PrintDialogHook = [](QWidget* parent, QPrinter& printer, int pageCount) {
        QPrintDialog dialog(&printer, parent);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        // Before preparation the page count is not known yet, so the range is left open up to
        // 9999.
        dialog.setMinMax(1, pageCount > 0 ? pageCount : 9999);
        return dialog.exec() == QDialog::Accepted;
    };
    PreviewHook = [](QWidget* parent, TvtnReport& report) {
        TvtnReportPreviewForm form(report, parent);
        form.exec();
    };
    ErrorHook = [](QWidget* parent, const QString& message) {
        QMessageBox::warning(parent, QStringLiteral("Print"), message);
    };
}

TvtnReport::~TvtnReport() = default;

QString TvtnReport::VariableText(const QString& name) const
{
    // With no handler, or one that ignores the name, the QVariant stays invalid and the text is
    // empty.
    QVariant value;
    if (OnGetValue)
        OnGetValue(name, value);
    return value.toString();
}

void TvtnReport::PrepareReport()
{
    // Reset first, so a throwing Build leaves the report unprepared with an empty cross-tab.
    FPrepared = false;
    FPageCount = 0;
    FCrossTab.Clear();
    if (FDataset) {
        try {
            // The hold is destroyed when the try block is left, so the dataset is already closed
            // when the handler below runs.
            const TDatasetHold hold(*FDataset);
            FCrossTab.Build(*FDataset, RowField, ColumnField, CellField);
        } catch (...) {
            // Drops whatever Build had read before failing, then passes the error on.
            FCrossTab.Clear();
            throw;
        }
    }
    // Body is 200.9 mm wide (215.9 minus two 7.5 mm margins) and 239.4 mm high (279.4 minus 20 mm
    // of margins, 12 mm header and 8 mm footer).
    const qreal bodyWidth = PageWidth - LeftMargin - RightMargin;
    const qreal bodyHeight = PageHeight - TopMargin - BottomMargin - HeaderHeight - FooterHeight;
    FCrossTab.Paginate(bodyWidth, bodyHeight);
    // An empty cross-tab has no pages; one page is still printed so the header and footer appear.
    FPageCount = std::max(1, FCrossTab.PageCount());

    FFileNameText = VariableText(FileNameVariable);
    // Taken once, so every page and every later print of these pages shows the same moment.
    FPrintTime = QDateTime::currentDateTime();
    const QLocale locale;
    FDateText = locale.toString(FPrintTime.date(), QLocale::ShortFormat);
    FTimeText = TimeText(locale, FPrintTime.time());
    FPrepared = true;
}

void TvtnReport::PaintHeaderAndFooter(QPainter& painter, int page) const
{
    const qreal left = LeftMargin;
    const qreal width = PageWidth - LeftMargin - RightMargin;
    const int single = Qt::TextSingleLine | Qt::AlignTop;

    painter.drawText(QRectF(left, TopMargin + Mm(2), Mm(201), Mm(5)), single | Qt::AlignLeft, FFileNameText);
    // The header rule lies 8 mm below the top margin, inside the 12 mm header.
    const qreal headerLine = TopMargin + Mm(8);
    painter.drawLine(QPointF(left, headerLine), QPointF(left + width, headerLine));

    // Top of the footer band: 279.4 − 10 − 8 = 261.4 mm from the paper's top.
    const qreal footer = PageHeight - BottomMargin - FooterHeight;
    painter.drawLine(QPointF(left, footer + Mm(1)), QPointF(left + width, footer + Mm(1)));
    const qreal textTop = footer + Mm(2);
    painter.drawText(QRectF(left, textTop, Mm(21), Mm(5)), single | Qt::AlignLeft, FDateText);
    painter.drawText(QRectF(left + Mm(20), textTop, Mm(21), Mm(5)), single | Qt::AlignLeft, FTimeText);
    painter.drawText(QRectF(left + Mm(175), textTop, Mm(11), Mm(5)), single | Qt::AlignLeft, QStringLiteral("Page:"));
    // Pages are 0-based inside the code, 1-based on paper.
    painter.drawText(
        QRectF(left + Mm(186), textTop, Mm(15), Mm(5)), single | Qt::AlignRight, QString::number(page + 1));
}

void TvtnReport::PaintPage(QPainter& painter, int page) const
{
    if (!FPrepared || page < 0 || page >= FPageCount)
        return;
    // Save and restore keep font, pen and clip from leaking to the caller's painter.
    painter.save();
    painter.setFont(TvtnReportTextLayout::PaintFont(painter.device()));
    painter.setPen(QPen(Qt::black, 1.0));
    PaintHeaderAndFooter(painter, page);
    // A row or column too big for a page alone is cut off at the body's edge.
    const QRectF body(LeftMargin, TopMargin + HeaderHeight, PageWidth - LeftMargin - RightMargin,
        PageHeight - TopMargin - BottomMargin - HeaderHeight - FooterHeight);
    // The clip is widened by one unit so frame lines drawn on the body's edge stay visible;
    // IntersectClip keeps any clip the caller set, such as the preview's exposed area.
    painter.setClipRect(body.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
    FCrossTab.PaintPage(painter, page, body.topLeft());
    painter.restore();
}

bool TvtnReport::PrintPreparedPages(QPrinter& printer) const
{
    if (!FPrepared)
        return false;
    int first = 0;
    int last = FPageCount - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        // Printer pages are 1-based; with 5 pages, from 3 and to 0 give first 2 and last 4, and a
        // to page past the end is cut to the last page.
        first = std::clamp(printer.fromPage() - 1, 0, FPageCount - 1);
        last = std::clamp(printer.toPage() > 0 ? printer.toPage() - 1 : last, first, FPageCount - 1);
    }
    const bool reverse = printer.pageOrder() == QPrinter::LastPageFirst;
    // A printer that cannot make copies itself gets each page as often as asked.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());

    // The pages place their margins themselves, from the paper's corner.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Report units are scaled to the printer's dots, separately per axis since the two resolutions
    // can differ.
    const qreal scaleX = printer.logicalDpiX() / TvtnReportTextLayout::Dpi;
    const qreal scaleY = printer.logicalDpiY() / TvtnReportTextLayout::Dpi;
    bool firstPage = true;
    for (int copy = 0; copy < copies; ++copy) {
        for (int i = first; i <= last; ++i) {
            // The first page is opened by begin, so newPage runs only between pages; if it fails
            // the painter is ended before returning.
            if (!firstPage && !printer.newPage()) {
                painter.end();
                return false;
            }
            firstPage = false;
            // Each page gets its own save and restore, so the scale does not compound from page to
            // page.
            painter.save();
            painter.scale(scaleX, scaleY);
            // Reversed order maps i to last - (i - first): with pages 1 to 3 the loop prints 3, 2,
            // 1.
            PaintPage(painter, reverse ? last - (i - first) : i);
            painter.restore();
        }
    }
    return painter.end();
}

bool TvtnReport::ExportToPdf(const QString& fileName) const
{
    // No preparation here: on an unprepared report PrintPreparedPages returns false.
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    printer.setDocName(FFileNameText);
    return PrintPreparedPages(printer);
}

bool TvtnReport::Print(QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer);
    // An unprepared report passes 0 pages, which the default dialog turns into an open range.
    if (!PrintDialogHook || !PrintDialogHook(parent, printer, PreparedPageCount()))
        return false;
    const auto hourglass = WaitCursor();
    if (OnPrintReport)
        OnPrintReport();
    // Checked after OnPrintReport, so a handler that prepared the report is not followed by a
    // second preparation.
    if (!FPrepared)
        PrepareReport();
    // Set after preparation, since the file name text is fixed there.
    printer.setDocName(FFileNameText);
    if (PrintPreparedPages(printer))
        return true;
    if (ErrorHook) {
        // When printing to a file, its name is the useful target to report; otherwise the
        // printer's name.
        const QString target = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
        ErrorHook(parent, QStringLiteral("Cannot print to %1.").arg(target));
    }
    return false;
}

void TvtnReport::ShowPreparedReport(QWidget* parent)
{
    if (!FPrepared)
        PrepareReport();
    if (PreviewHook)
        PreviewHook(parent, *this);
}
