// The grid's painting: headers, grid lines, cell text and the selection, for the visible cells only.

#include "sheet/CellText.h"
#include "sheet/Sheet.h"
#include "sheet/SheetHelpers.h"
#include "ui/grid/SpreadSheet.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Blends each RGB channel linearly from a (amountOfB 0) to b (amountOfB 1). The result is always
// opaque, because the alphas of a and b are not used. For example, 0.17 between white and black
// gives 0.83 in every channel.
QColor Mix(const QColor& a, const QColor& b, double amountOfB)
{
    return QColor::fromRgbF(float(a.redF() * (1 - amountOfB) + b.redF() * amountOfB),
        float(a.greenF() * (1 - amountOfB) + b.greenF() * amountOfB),
        float(a.blueF() * (1 - amountOfB) + b.blueF() * amountOfB));
}

} // namespace

// The columns (rows) on screen: index, start pixel and size.
struct TvtnSpreadSheet::TSpan
{
    // The column or row number in the sheet.
    int32_t Index;
    // The pixel where the span begins in viewport coordinates, just past the header.
    int Start;
    // The width or height in pixels as reported by the sheet.
    int Size;
};

// Walks from FLeftColumn through NextVisibleColumn, starting just right of the row header, until x
// reaches right or no visible column is left (a negative index). The last span may run past right.
// The index is widened to int64 before adding 1, so the step past the largest int32 cannot
// overflow. The result is empty when FLeftColumn is negative or the header already reaches right.
std::vector<TvtnSpreadSheet::TSpan> TvtnSpreadSheet::VisibleColumns(int right) const
{
    std::vector<TSpan> spans;
    int x = RowHeaderWidth();
    for (int32_t column = FLeftColumn; column >= 0 && x < right; column = NextVisibleColumn(int64_t(column) + 1)) {
        const int width = FSheet->ColumnWidth(column);
        spans.push_back(TSpan { column, x, width });
        x += width;
    }
    return spans;
}

// Works like VisibleColumns, downward from FTopRow below the column header, using NextVisibleRow
// and the sheet's row heights.
std::vector<TvtnSpreadSheet::TSpan> TvtnSpreadSheet::VisibleRows(int bottom) const
{
    std::vector<TSpan> spans;
    int y = HeaderHeight();
    for (int32_t row = FTopRow; row >= 0 && y < bottom; row = NextVisibleRow(int64_t(row) + 1)) {
        const int height = FSheet->RowHeight(row);
        spans.push_back(TSpan { row, y, height });
        y += height;
    }
    return spans;
}

QColor TvtnSpreadSheet::GridLineColor() const
{
    // Grid lines are the background moved 17% toward the text colour, so they follow light and
    // dark palettes alike.
    return Mix(palette().color(QPalette::Base), palette().color(QPalette::Text), 0.17);
}

QColor TvtnSpreadSheet::HeaderColor(bool highlighted) const
{
    // The header face leans 35% from the button colour toward the background; highlighted headers
    // add 28% of the selection colour on top.
    const QColor face = Mix(palette().color(QPalette::Button), palette().color(QPalette::Base), 0.35);
    return highlighted ? Mix(face, SelectionColor(), 0.28) : face;
}

void TvtnSpreadSheet::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    const QRect area = CellArea();
    // The spans are measured against the whole viewport, not the dirty rectangle, so the selection
    // rectangle comes out the same however small the repaint is.
    const std::vector<TSpan> columns = VisibleColumns(viewport()->width());
    const std::vector<TSpan> rows = VisibleRows(viewport()->height());

    painter.fillRect(dirty, palette().color(QPalette::Base));
    painter.save();
    // Cells and the selection are clipped to the cell area, so grid lines and the selection frame,
    // which may extend 3 pixels past the screen's edge, never cover the headers.
    painter.setClipRect(area.intersected(dirty));
    PaintCells(painter, dirty, columns, rows);
    PaintSelection(painter, columns, rows);
    painter.restore();
    // Headers are painted after the clip is restored, so they lie above anything that reached
    // their area.
    PaintHeaders(painter, dirty, columns, rows);

    painter.setClipRect(dirty);
    // CustomPaint draws last, clipped only to the dirty rectangle, so it can draw over cells and
    // headers alike.
    CustomPaint(painter);
}

void TvtnSpreadSheet::PaintCells(
    QPainter& painter, const QRect& dirty, const std::vector<TSpan>& columns, const std::vector<TSpan>& rows) const
{
    if (columns.empty() || rows.empty())
        return;
    const QRect selection = SelectionPixels(columns, rows);
    if (!selection.isEmpty()) {
        QColor fill = SelectionColor();
        // The selection tint is 56 of 255 opaque, and grid lines and text are drawn after it, on
        // top.
        fill.setAlpha(56);
        painter.fillRect(selection, fill);
        // The active cell keeps the plain background, as in every spreadsheet.
        const QRect active = CellRect(FActiveColumn, FActiveRow);
        // The active cell is refilled only when both its column and its row are shown.
        if (!FSheet->IsColumnHidden(FActiveColumn) && !FSheet->IsRowHidden(FActiveRow))
            painter.fillRect(active, palette().color(QPalette::Base));
    }

    // Grid lines on the right and bottom edge of every cell.
    const int right = columns.back().Start + columns.back().Size;
    // The lines end at the far edge of the last span, which can lie beyond the viewport, and begin
    // at the headers.
    const int bottom = rows.back().Start + rows.back().Size;
    std::vector<QLine> lines;
    lines.reserve(columns.size() + rows.size());
    for (const TSpan& column : columns)
        lines.emplace_back(column.Start + column.Size - 1, HeaderHeight(), column.Start + column.Size - 1, bottom);
    for (const TSpan& row : rows)
        lines.emplace_back(RowHeaderWidth(), row.Start + row.Size - 1, right, row.Start + row.Size - 1);
    painter.setPen(GridLineColor());
    // All grid lines go out in one drawLines call, with one entry per visible column and one per
    // visible row.
    painter.drawLines(lines.data(), int(lines.size()));

    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(font());
    const TTextContext context = MakeTextContext();
    for (const TSpan& row : rows) {
        // A row covers Start through Start + Size - 1. It is skipped when it ends above the dirty
        // top or begins below the inclusive dirty bottom.
        if (row.Start + row.Size <= dirty.top() || row.Start > dirty.bottom())
            continue;
        for (const TSpan& column : columns) {
            if (column.Start + column.Size <= dirty.left() || column.Start > dirty.right())
                continue;
            // Empty cells draw nothing beyond their background and grid lines.
            const std::string_view bytes = FSheet->Cell(column.Index, row.Index);
            if (bytes.empty())
                continue;
            PaintCellText(painter, QRect(column.Start, row.Start, column.Size, row.Size), bytes, context);
        }
    }
}

// Returns an empty QRect unless at least one shown column and one shown row fall inside
// FSelection. The span pointers refer into the caller's vectors and are used only before
// returning.
QRect TvtnSpreadSheet::SelectionPixels(const std::vector<TSpan>& columns, const std::vector<TSpan>& rows) const
{
    // Only the part on screen: from the first shown selected column (row) to the last.
    const TRect s = FSelection;
    const TSpan* firstColumn = nullptr;
    const TSpan* lastColumn = nullptr;
    for (const TSpan& column : columns) {
        if (column.Index < s.Left || column.Index > s.Right)
            continue;
        if (firstColumn == nullptr)
            firstColumn = &column;
        lastColumn = &column;
    }
    const TSpan* firstRow = nullptr;
    const TSpan* lastRow = nullptr;
    for (const TSpan& row : rows) {
        if (row.Index < s.Top || row.Index > s.Bottom)
            continue;
        if (firstRow == nullptr)
            firstRow = &row;
        lastRow = &row;
    }
    if (firstColumn == nullptr || firstRow == nullptr)
        return QRect();
    // Extend past the screen's edge where the selection goes on, so that no border is drawn there.
    const int left = s.Left < firstColumn->Index ? firstColumn->Start - 3 : firstColumn->Start;
    const int top = s.Top < firstRow->Index ? firstRow->Start - 3 : firstRow->Start;
    // The right edge is inclusive. A last column at Start 100 with Size 64 gives 163, or 166 when
    // the selection goes on past it.
    const int right = lastColumn->Start + lastColumn->Size - 1 + (s.Right > lastColumn->Index ? 3 : 0);
    const int bottom = lastRow->Start + lastRow->Size - 1 + (s.Bottom > lastRow->Index ? 3 : 0);
    // The two-point QRect keeps both corners inclusive, matching the pixel positions of the grid
    // lines.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void TvtnSpreadSheet::PaintSelection(
    QPainter& painter, const std::vector<TSpan>& columns, const std::vector<TSpan>& rows) const
{
    const QRect selection = SelectionPixels(columns, rows);
    if (selection.isEmpty())
        return;
    QColor border = SelectionColor();
    // Without focus and outside editing, the frame fades 35% toward the background, to show the
    // selection is inactive.
    if (!hasFocus() && !IsEditing())
        border = Mix(border, palette().color(QPalette::Base), 0.35);
    // A two-pixel frame around the selection, straddling its grid lines.
    painter.setPen(QPen(border, 2));
    painter.setBrush(Qt::NoBrush);
    // The rectangle loses one pixel on the right and bottom before the 2-pixel frame is stroked
    // around it.
    painter.drawRect(selection.adjusted(0, 0, -1, -1));
    // In a selection of several cells the active cell gets a thin frame of its own.
    if (FSelection.Width() > 1 || FSelection.Height() > 1) {
        if (!FSheet->IsColumnHidden(FActiveColumn) && !FSheet->IsRowHidden(FActiveRow)) {
            painter.setPen(QPen(border, 1));
            // The inset of 1 on the top and left and 3 on the right and bottom keeps the thin
            // frame inside the active cell, clear of the outer frame and grid lines.
            painter.drawRect(CellRect(FActiveColumn, FActiveRow).adjusted(1, 1, -3, -3));
        }
    }
}

TvtnSpreadSheet::TTextContext TvtnSpreadSheet::MakeTextContext() const
{
    const QFontMetrics metrics(font());
    // The narrowest advance is measured only while FNarrowestGlyph is not positive, so setting it
    // to 0 forces a new measurement. The floor of 1 keeps it positive for the length test in
    // PaintCellText.
    if (FNarrowestGlyph <= 0) {
        int narrowest = metrics.horizontalAdvance(QLatin1Char(' '));
        // The minimum is taken over the space and each of these usually thin glyphs.
        for (const QChar c : QStringLiteral(".,:;'!|iIjlft1"))
            narrowest = std::min(narrowest, metrics.horizontalAdvance(c));
        FNarrowestGlyph = std::max(narrowest, 1);
    }
    return TTextContext { metrics, DecimalSeparatorUtf8(), FNarrowestGlyph };
}

const TvtnSpreadSheet::TCachedText& TvtnSpreadSheet::CachedText(
    const QString& key, const QString& shown, std::string_view bytes, const TTextContext& context) const
{
    // Shaping a text is most of the cost of drawing it; the texts on screen are laid out once and
    // drawn from the cache until they scroll far away (the cache starts over when it is full).
    auto found = FTextCache.find(key);
    if (found != FTextCache.end())
        return found.value();
    // When the cache reaches TextCacheLimit, it is emptied whole rather than trimmed. Any
    // reference returned earlier is valid only until a later call may clear or insert.
    if (FTextCache.size() >= TextCacheLimit)
        FTextCache.clear();
    TCachedText entry;
    entry.Static.setTextFormat(Qt::PlainText);
    entry.Static.setPerformanceHint(QStaticText::AggressiveCaching);
    entry.Static.setText(shown);
    // Preparing with the identity transform and the widget font does the shaping now, not at the
    // first draw.
    entry.Static.prepare(QTransform(), font());
    // The width is rounded up to whole pixels, so a text counted as fitting never overruns the
    // box.
    entry.Width = int(std::ceil(entry.Static.size().width()));
    // Number is judged from the cell's raw bytes, not from the shown text, which may be only the
    // first line.
    entry.Number = CellNumber(bytes, context.DecimalSeparator);
    return FTextCache.insert(key, entry).value();
}

// The words of text that fit on a first line of the given width (at least the first word).
QString TvtnSpreadSheet::FirstLine(const QString& text, int width) const
{
    // A single word-wrapped line at the given width decides how much text fits. If no line can be
    // created, the whole text is kept. Trailing spaces are then chopped.
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    int length = int(text.size());
    if (line.isValid()) {
        line.setLineWidth(width);
        length = line.textLength();
    }
    layout.endLayout();
    QString first = text.left(length);
    while (!first.isEmpty() && first.back().isSpace())
        first.chop(1);
    return first;
}

void TvtnSpreadSheet::PaintCellText(
    QPainter& painter, const QRect& slot, std::string_view bytes, const TTextContext& context) const
{
    const QFontMetrics& metrics = context.Metrics;
    // The box keeps 3 pixels free on the left and 4 on the right, and leaves the bottom grid line
    // alone. A slot 64 pixels wide gives a box 57 pixels wide.
    const QRect box = slot.adjusted(3, 0, -4, -1);
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const QString text = FSheet->DecodeText(bytes);
    // Wrapped text starts where a single line would in a default row, and only whole lines show:
    // a default row shows the first line rather than a sliver of the second.
    const int wrapTop = std::max(0, (DefaultRowHeight - 1 - metrics.height()) / 2);
    // With a box 19 pixels high, wrapTop 2 and line spacing 16, (19 - 2) / 16 gives 1 line. There
    // is never fewer than 1.
    const int lines = std::max(1, (box.height() - wrapTop) / std::max(1, metrics.lineSpacing()));
    // Any line feed or carriage return sends the text to the wrapped path below.
    const bool singleLine = !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
    if (singleLine) {
        // A text too long to fit even in the narrowest glyphs goes straight to its first line.
        const bool tooLong = FWordBreak && lines == 1 && text.size() * context.NarrowestGlyph > box.width();
        const TCachedText* cached = tooLong ? nullptr : &CachedText(text, text, bytes, context);
        const bool fits = cached != nullptr && cached->Width <= box.width();
        if (!fits && FWordBreak && lines == 1) {
            // Room for one line: the words that fit on it, kept per width.
            const QString key = QString::number(box.width()) + QChar(1) + text;
            cached = &CachedText(key, FirstLine(text, box.width()), bytes, context);
        }
        // Every case that skipped the full text had word break on and room for one line, so cached
        // is set to a first line here and is never null below.
        if (fits || !FWordBreak || lines == 1) {
            // One line, centred vertically; numbers to the right when they fit.
            const int top = slot.top() + (slot.height() - 1 - metrics.height()) / 2;
            const bool shownFits = cached->Width <= box.width();
            // A number is right-aligned only when its shown text fits. Otherwise text starts at
            // the left edge, so its beginning stays visible.
            const int x = cached->Number && shownFits ? box.right() + 1 - cached->Width : box.left();
            if (shownFits) {
                painter.drawStaticText(QPoint(x, top), cached->Static);
            } else {
                painter.save();
                // Only overflowing text adds a clip, intersected with the cell-area clip already
                // set.
                painter.setClipRect(box, Qt::IntersectClip);
                painter.drawStaticText(QPoint(x, top), cached->Static);
                painter.restore();
            }
            return;
        }
    }
    const QRect wrapBox(
        box.left(), box.top() + wrapTop, box.width(), std::min(box.height() - wrapTop, lines * metrics.lineSpacing()));
    // The wrapped path has no cache entry, so the number test runs on the bytes again.
    const bool number = CellNumber(bytes, context.DecimalSeparator);
    const int align = (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextWordWrap;
    painter.drawText(wrapBox, align, text); // clips to wrapBox
}

// Repaints one cell on its own: background, its right and bottom grid lines, and text, all clipped
// to the slot. It adds no selection tint or frame.
void TvtnSpreadSheet::PaintCell(QPainter& painter, const QRect& slot, int32_t column, int32_t row) const
{
    painter.save();
    painter.setClipRect(slot, Qt::IntersectClip);
    painter.fillRect(slot, palette().color(QPalette::Base));
    painter.setPen(GridLineColor());
    // slot.right() is left + width - 1, the same pixel PaintCells uses for that cell's grid line.
    painter.drawLine(slot.right(), slot.top(), slot.right(), slot.bottom());
    painter.drawLine(slot.left(), slot.bottom(), slot.right(), slot.bottom());
    const std::string_view bytes = FSheet->Cell(column, row);
    if (!bytes.empty()) {
        painter.setPen(palette().color(QPalette::Text));
        painter.setFont(font());
        PaintCellText(painter, slot, bytes, MakeTextContext());
    }
    painter.restore();
}

void TvtnSpreadSheet::PaintHeaderSection(
    QPainter& painter, const QRect& slot, const QString& caption, bool highlighted) const
{
    painter.fillRect(slot, HeaderColor(highlighted));
    const QColor line = Mix(palette().color(QPalette::Button), palette().color(QPalette::Text), 0.25);
    painter.setPen(line);
    painter.drawLine(slot.right(), slot.top(), slot.right(), slot.bottom());
    painter.drawLine(slot.left(), slot.bottom(), slot.right(), slot.bottom());
    painter.setPen(highlighted ? Mix(palette().color(QPalette::ButtonText), SelectionColor(), 0.45)
                               : palette().color(QPalette::ButtonText));
    painter.setFont(FHeaderFont);
    // The caption is inset away from the divider lines, centred, and kept on a single line.
    painter.drawText(slot.adjusted(1, 0, -2, -1), Qt::AlignCenter | Qt::TextSingleLine, caption);
}

void TvtnSpreadSheet::PaintRowHeader(
    QPainter& painter, const QRect& slot, const QString& caption, bool highlighted) const
{
    painter.save();
    // The clip keeps a caption wider than the row header from spilling out of it.
    painter.setClipRect(slot, Qt::IntersectClip);
    PaintHeaderSection(painter, slot, caption, highlighted);
    painter.restore();
}

void TvtnSpreadSheet::PaintHeaders(
    QPainter& painter, const QRect& dirty, const std::vector<TSpan>& columns, const std::vector<TSpan>& rows) const
{
    const int headerHeight = HeaderHeight();
    const int rowHeaderWidth = RowHeaderWidth();
    const TRect s = FSelection;
    const QColor face = HeaderColor(false);

    // Column letters.
    painter.save();
    // Each header band is clipped to itself and to the dirty rectangle, so its sections cannot
    // spill into the other band.
    painter.setClipRect(
        QRect(rowHeaderWidth, 0, viewport()->width() - rowHeaderWidth, headerHeight).intersected(dirty));
    // The band is filled across its whole length, so space past the last column still shows the
    // header face.
    painter.fillRect(QRect(rowHeaderWidth, 0, viewport()->width() - rowHeaderWidth, headerHeight), face);
    for (const TSpan& column : columns) {
        const QRect slot(column.Start, 0, column.Size, headerHeight);
        if (!slot.intersects(dirty))
            continue;
        // A column header is highlighted whenever its index lies within the selection's columns,
        // whatever its rows.
        const bool highlighted = column.Index >= s.Left && column.Index <= s.Right;
        PaintHeaderSection(painter, slot, ColumnName(column.Index), highlighted);
    }
    painter.restore();

    // Row numbers.
    painter.save();
    painter.setClipRect(QRect(0, headerHeight, rowHeaderWidth, viewport()->height() - headerHeight).intersected(dirty));
    painter.fillRect(QRect(0, headerHeight, rowHeaderWidth, viewport()->height() - headerHeight), face);
    for (const TSpan& row : rows) {
        const QRect slot(0, row.Start, rowHeaderWidth, row.Size);
        if (!slot.intersects(dirty))
            continue;
        const bool highlighted = row.Index >= s.Top && row.Index <= s.Bottom;
        // Rows show 1-based numbers. Widening to int64 keeps the + 1 from overflowing at the
        // largest index.
        PaintHeaderSection(painter, slot, QString::number(int64_t(row.Index) + 1), highlighted);
    }
    painter.restore();

    // The corner, with the small triangle that selects everything used.
    const QRect corner(0, 0, rowHeaderWidth, headerHeight);
    if (corner.intersects(dirty)) {
        PaintHeaderSection(painter, corner, QString(), false);
        // The triangle's legs are half the smaller header dimension. For example, a header 20 high
        // and 40 wide gives legs of 10 from a tip 3 pixels inside the bottom-right corner.
        const int size = std::min(headerHeight, rowHeaderWidth) / 2;
        const QPoint tip(corner.right() - 3, corner.bottom() - 3);
        const QPoint triangle[3] = { tip, QPoint(tip.x() - size, tip.y()), QPoint(tip.x(), tip.y() - size) };
        painter.setPen(Qt::NoPen);
        painter.setBrush(Mix(face, palette().color(QPalette::Text), 0.3));
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.drawPolygon(triangle, 3);
        // Antialiasing and the brush go back to their previous state, so CustomPaint starts with
        // crisp lines and no fill.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::NoBrush);
    }
}
