#pragma once

// TvtnReportPreview: the pages of a prepared report, one under the other on a grey desk, at a zoom
// that fits a whole page, the page width, or a chosen factor. Only the pages in view are painted,
// each straight from the report when it scrolls into view: nothing is kept per page, so showing the
// first page of a thousand costs the same as showing the first of one.

#include <QAbstractScrollArea>

class TvtnReport;

class TvtnReportPreview : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum TZoomMode
    {
        zmWholePage,
        zmPageWidth,
        zmCustom,
    };

    explicit TvtnReportPreview(TvtnReport& report, QWidget* parent = nullptr);

    TvtnReport& Report() const { return FReport; }
    // Call after the report was prepared again.
    void ReportChanged();

    TZoomMode ZoomMode() const { return FZoomMode; }
    void SetZoomMode(TZoomMode mode);
    // Screen pixels per report pixel (1 shows the page at its printed size on a 96-dpi screen).
    qreal Zoom() const { return FZoom; }
    void SetZoom(qreal zoom);

    int PageCount() const;
    // The page at the top of the view (0-based).
    int CurrentPage() const { return FCurrentPage; }
    void SetCurrentPage(int page);
    // Pages painted since the preview was created (to see that painting follows the view).
    int PaintedPageCount() const { return FPaintedPages; }

    static constexpr qreal MinZoom = 0.1;
    static constexpr qreal MaxZoom = 8.0;

Q_SIGNALS:
    void CurrentPageChanged(int page);
    void ZoomChanged(qreal zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Height of one page and the gap below it, in screen pixels.
    qreal PageStride() const;
    void UpdateZoomForMode();
    void UpdateScrollBars();
    void UpdateCurrentPage();

    TvtnReport& FReport;
    TZoomMode FZoomMode = zmWholePage;
    qreal FZoom = 1.0;
    int FCurrentPage = 0;
    int FPaintedPages = 0;
};
