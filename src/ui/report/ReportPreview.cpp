/*
 * Scroll area that shows the prepared pages stacked top to bottom on a grey desk, at a zoom that
 * is either chosen directly or derived from the viewport size. The zoom has to be settled before
 * the scroll bars, since their ranges and the distance between pages depend on it, and the current
 * page is placed again afterwards. Scrolling works out which page is current from the scroll
 * position. Painting draws only the pages inside the exposed area, each by the report's own
 * PaintPage through a scaled painter.
 */
#include "ui/report/ReportPreview.h"

#include "ui/report/Report.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
constexpr qreal Desk = 12.0; // grey border around and between pages, in screen pixels
const QColor DeskColor(128, 128, 128);
} // namespace

TvtnReportPreview::TvtnReportPreview(TvtnReport& report, QWidget* parent)
    : QAbstractScrollArea(parent)
    , FReport(report)
{
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills every exposed pixel itself, so Qt need not clear the viewport first.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Zoom first, because the scroll bar ranges are computed from it.
    UpdateZoomForMode();
    UpdateScrollBars();
}

int TvtnReportPreview::PageCount() const
{
    return FReport.PreparedPageCount();
}

void TvtnReportPreview::ReportChanged()
{
    // After a new preparation the page count may have shrunk; max(0, …) keeps the clamp range
    // valid when there are no pages.
    FCurrentPage = std::clamp(FCurrentPage, 0, std::max(0, PageCount() - 1));
    UpdateScrollBars();
    SetCurrentPage(FCurrentPage);
    viewport()->update();
}

qreal TvtnReportPreview::PageStride() const
{
    // One page plus one desk gap; at zoom 1 a Letter page is 11 in × 96 = 1056 units, so a stride
    // of 1068 pixels.
    return TvtnReport::PageHeight * FZoom + Desk;
}

void TvtnReportPreview::SetZoomMode(TZoomMode mode)
{
    FZoomMode = mode;
    // The page is kept before the zoom changes the stride, so the same page can be scrolled back
    // into view.
    const int page = FCurrentPage;
    UpdateZoomForMode();
    UpdateScrollBars();
    SetCurrentPage(page);
    viewport()->update();
}

void TvtnReportPreview::SetZoom(qreal zoom)
{
    const int page = FCurrentPage;
    FZoomMode = zmCustom;
    // Switching to custom mode stops resizes from overriding a zoom the user chose.
    FZoom = std::clamp(zoom, MinZoom, MaxZoom);
    UpdateScrollBars();
    SetCurrentPage(page);
    viewport()->update();
    Q_EMIT ZoomChanged(FZoom);
}

void TvtnReportPreview::UpdateZoomForMode()
{
    const QSize room = viewport()->size();
    // Leaves a desk on both sides; the floor of 1 keeps the zoom above zero for a collapsed
    // viewport.
    const qreal width = std::max(1.0, room.width() - 2 * Desk);
    const qreal height = std::max(1.0, room.height() - 2 * Desk);
    qreal zoom = FZoom;
    if (FZoomMode == zmWholePage)
        zoom = std::min(width / TvtnReport::PageWidth, height / TvtnReport::PageHeight);
    else if (FZoomMode == zmPageWidth)
        zoom = width / TvtnReport::PageWidth;
    zoom = std::clamp(zoom, MinZoom, MaxZoom);
    if (zoom != FZoom) {
        FZoom = zoom;
        Q_EMIT ZoomChanged(FZoom);
    }
}

void TvtnReportPreview::UpdateScrollBars()
{
    const QSize room = viewport()->size();
    const int pages = std::max(1, PageCount());
    // A desk at the top, then each page followed by its desk; the range is whatever exceeds the
    // viewport.
    const qreal contentHeight = Desk + pages * PageStride();
    const qreal contentWidth = TvtnReport::PageWidth * FZoom + 2 * Desk;
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentHeight)) - room.height()));
    verticalScrollBar()->setPageStep(room.height());
    verticalScrollBar()->setSingleStep(std::max(1, int(PageStride() / 20)));
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentWidth)) - room.width()));
    horizontalScrollBar()->setPageStep(room.width());
    horizontalScrollBar()->setSingleStep(20);
}

void TvtnReportPreview::SetCurrentPage(int page)
{
    page = std::clamp(page, 0, std::max(0, PageCount() - 1));
    // This puts the page one desk below the view's top; setValue clamps to the range and may
    // already update the current page through scrollContentsBy.
    verticalScrollBar()->setValue(int(std::lround(page * PageStride())));
    // At the end of the scroll range the view cannot bring a late page to the top: it is current
    // all the same, since it is the one asked for.
    if (page != FCurrentPage) {
        FCurrentPage = page;
        Q_EMIT CurrentPageChanged(FCurrentPage);
    }
}

void TvtnReportPreview::UpdateCurrentPage()
{
    // The page that covers the upper third of the view.
    const qreal probe = verticalScrollBar()->value() + viewport()->height() / 3.0;
    const int page = std::clamp(int(probe / PageStride()), 0, std::max(0, PageCount() - 1));
    if (page != FCurrentPage) {
        FCurrentPage = page;
        Q_EMIT CurrentPageChanged(FCurrentPage);
    }
}

// Page positions are computed from the scroll bar values at paint time, so the whole viewport is
// repainted instead of shifting pixels.
void TvtnReportPreview::scrollContentsBy(int dx, int dy)
{
    (void)dx;
    (void)dy;
    UpdateCurrentPage();
    viewport()->update();
}

void TvtnReportPreview::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int page = FCurrentPage;
    UpdateZoomForMode();
    UpdateScrollBars();
    // In custom mode the zoom is unchanged by a resize, so the scroll position is left where it
    // is.
    if (FZoomMode != zmCustom)
        SetCurrentPage(page);
}

void TvtnReportPreview::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // One wheel notch is 120; smaller deltas give 0 steps and are consumed without zooming,
        // and each step multiplies or divides the zoom by 1.25.
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0)
            SetZoom(FZoom * std::pow(1.25, steps));
        // Accepted so Ctrl+wheel zooms without also scrolling.
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void TvtnReportPreview::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // The desk is painted first; with no pages it is all that shows.
    painter.fillRect(event->rect(), DeskColor);
    const int pages = PageCount();
    if (pages == 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const qreal pageWidth = TvtnReport::PageWidth * FZoom;
    const qreal pageHeight = TvtnReport::PageHeight * FZoom;
    const qreal top = verticalScrollBar()->value();
    const qreal contentWidth = pageWidth + 2 * Desk;
    // A page narrower than the view is centred; otherwise it follows the horizontal scroll bar.
    const qreal left = contentWidth < viewport()->width() ? (viewport()->width() - pageWidth) / 2
                                                          : Desk - horizontalScrollBar()->value();
    const QRectF exposed = event->rect();
    // First page that can reach the exposed area, from its top edge.
    const int first = std::clamp(int((top + exposed.top() - Desk) / PageStride()), 0, pages - 1);
    for (int page = first; page < pages; ++page) {
        const qreal y = Desk + page * PageStride() - top;
        if (y > exposed.bottom())
            break;
        const QRectF sheet(left, y, pageWidth, pageHeight);
        if (!sheet.intersects(exposed))
            continue;
        // A dark rectangle offset by 3 pixels, drawn before the white sheet, gives the page a
        // shadow.
        painter.fillRect(sheet.translated(3, 3), QColor(64, 64, 64));
        painter.fillRect(sheet, Qt::white);
        painter.save();
        // Clip to the visible part of the sheet, then map report units to screen pixels; the
        // report's own body clip is intersected with this one.
        painter.setClipRect(sheet.intersected(exposed));
        painter.translate(sheet.topLeft());
        painter.scale(FZoom, FZoom);
        FReport.PaintPage(painter, page);
        painter.restore();
        ++FPaintedPages;
    }
}
