#pragma once

// TvtnReportPreviewForm: the preview window of a prepared report. It opens at its initial size (not
// maximised) with a whole page in view, and offers printing (through the report's Print, which
// prints the pages shown), export to PDF, zoom (whole page, page width, 100 %, in and out) and a
// page navigator. Pages cannot be edited.

#include <QDialog>
#include <functional>

class QAction;
class QLabel;
class QSpinBox;
class QToolBar;
class TvtnReport;
class TvtnReportPreview;

class TvtnReportPreviewForm : public QDialog
{
    Q_OBJECT

public:
    // Asks for the PDF file to export to; an empty name cancels. The default runs the file dialog.
    using TExportFileNameHook = std::function<QString(QWidget* parent)>;

    explicit TvtnReportPreviewForm(TvtnReport& report, QWidget* parent = nullptr);

    TvtnReportPreview* Preview() const { return FPreview; }
    TExportFileNameHook ExportFileNameHook;

    // The commands, for the tool bar and tests.
    QAction* actPrint = nullptr;
    QAction* actExport = nullptr;
    QAction* actZoomWholePage = nullptr;
    QAction* actZoomPageWidth = nullptr;
    QAction* actZoom100 = nullptr;
    QAction* actZoomIn = nullptr;
    QAction* actZoomOut = nullptr;
    QAction* actFirstPage = nullptr;
    QAction* actPriorPage = nullptr;
    QAction* actNextPage = nullptr;
    QAction* actLastPage = nullptr;

private:
    void CreateActions();
    void actPrintExecute();
    void actExportExecute();
    void UpdatePageState();

    TvtnReport& FReport;
    TvtnReportPreview* FPreview;
    QToolBar* FToolBar;
    QSpinBox* FPageEdit;
    QLabel* FPageCountLabel;
};
