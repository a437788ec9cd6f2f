#pragma once

// TvtnReport: the report every editor frame carries to print and preview its sheet, painted with
// QPainter on a QPrinter (or on the preview). The definition is fixed:
//
// - Page: Letter portrait (215.9 by 279.4 mm), margins 7.5 mm left and right, 10 mm top and bottom.
// - Page header, 12 mm: the report variable "FileName" (Arial 10 pt, 2 mm from the top, 201 by 5 mm),
//   and a line across the page 8 mm from the top.
// - Page footer, 8 mm: a line 1 mm from its top; the print date at the left and the print time
//   20 mm from the left (21 mm each), "Page:" at 175 mm (11 mm) and the page number right-aligned
//   in 15 mm at 186 mm.
// - Body: a cross-tab (TvtnCrossTab) of the dataset's records, rows keyed by "RowIndex", columns by
//   "ColIndex", cells showing "CellValue".
//
// Preparing opens the dataset, reads its records once into the cross-tab, closes it again and cuts
// the cross-tab into pages; the date, the time and the variables are fixed then too. The prepared
// pages are painted on request, one at a time, by preview and printer alike; preparing again
// discards them.
//
// Print asks for the printer first (PrintDialogHook); only after the user confirms does it raise
// OnPrintReport, whose handler may prepare the report, and then prints the prepared pages. The
// preview (PreviewHook) shows prepared pages, and printing from it goes through Print as well. Both
// hooks are replaceable, so tests run without modal dialogs.

#include "ui/report/CrossTab.h"

#include <QDateTime>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <functional>

class QPainter;
class QPrinter;
class QWidget;
class TvtnCustomDataset;

class TvtnReport
{
public:
    // Supplies the value of a report variable; a name it does not know is left alone.
    using TGetValueEvent = std::function<void(const QString& name, QVariant& value)>;
    // Raised after the user confirmed printing, before the pages are printed.
    using TPrintReportEvent = std::function<void()>;
    // Lets the user choose and set up the printer; false for Cancel. pageCount is the number of
    // prepared pages, 0 when the report is not prepared yet. The default runs QPrintDialog.
    using TPrintDialogHook = std::function<bool(QWidget* parent, QPrinter& printer, int pageCount)>;
    // Shows the prepared report. The default runs TvtnReportPreviewForm.
    using TPreviewHook = std::function<void(QWidget* parent, TvtnReport& report)>;
    // Tells the user that printing failed. The default shows a warning box.
    using TErrorHook = std::function<void(QWidget* parent, const QString& message)>;

    // Page geometry in report units (pixels at 96 dpi).
    static constexpr qreal PageWidth = TvtnReportTextLayout::FromMm(215.9);
    static constexpr qreal PageHeight = TvtnReportTextLayout::FromMm(279.4);
    static constexpr qreal LeftMargin = TvtnReportTextLayout::FromMm(7.5);
    static constexpr qreal RightMargin = TvtnReportTextLayout::FromMm(7.5);
    static constexpr qreal TopMargin = TvtnReportTextLayout::FromMm(10);
    static constexpr qreal BottomMargin = TvtnReportTextLayout::FromMm(10);
    static constexpr qreal HeaderHeight = TvtnReportTextLayout::FromMm(12);
    static constexpr qreal FooterHeight = TvtnReportTextLayout::FromMm(8);

    // dataset: the records to print (not owned; it must outlive the report).
    explicit TvtnReport(TvtnCustomDataset* dataset);
    ~TvtnReport();
    TvtnReport(const TvtnReport&) = delete;
    TvtnReport& operator=(const TvtnReport&) = delete;

    // ---- Preparing ----
    // Reads the dataset and builds the pages, discarding those prepared before. The dataset is
    // closed again afterwards, also when reading it fails (the report is then not prepared).
    void PrepareReport();
    bool IsPrepared() const { return FPrepared; }
    // Prepared pages; an empty range still gives one page with its header and footer.
    int PreparedPageCount() const { return FPrepared ? FPageCount : 0; }
    const TvtnCrossTab& CrossTab() const { return FCrossTab; }
    // The texts fixed at preparation.
    const QString& FileNameText() const { return FFileNameText; }
    const QDateTime& PrintTime() const { return FPrintTime; }

    // ---- Painting ----
    static QSizeF PageSize() { return QSizeF(PageWidth, PageHeight); }
    // Paints a prepared page (0-based) with painter mapping report units to the device; the page's
    // top left corner is the origin.
    void PaintPage(QPainter& painter, int page) const;
    // Prints prepared pages on printer, which must be set up: all of them, or the printer's page
    // range when it has one. False when the printer cannot be started.
    bool PrintPreparedPages(QPrinter& printer) const;
    // Writes the prepared pages to a PDF file. False when it cannot be written.
    bool ExportToPdf(const QString& fileName) const;

    // ---- Requests ----
    // Print dialog, then OnPrintReport, then the prepared pages (prepared here if nobody did).
    // False when the user cancelled, or when the printer could not be started (the user is told
    // through ErrorHook).
    bool Print(QWidget* parent);
    // Shows the prepared pages (prepared here if they are not).
    void ShowPreparedReport(QWidget* parent);

    // ---- Events and hooks ----
    TGetValueEvent OnGetValue;
    TPrintReportEvent OnPrintReport;
    TPrintDialogHook PrintDialogHook;
    TPreviewHook PreviewHook;
    TErrorHook ErrorHook;

private:
    QString VariableText(const QString& name) const;
    void PaintHeaderAndFooter(QPainter& painter, int page) const;

    TvtnCustomDataset* FDataset;
    TvtnCrossTab FCrossTab;
    bool FPrepared = false;
    int FPageCount = 0;
    QString FFileNameText;
    QDateTime FPrintTime;
    QString FDateText;
    QString FTimeText;
};
