/*
 * Turns the records of a dataset into a cross table for printing: each record adds one cell at the
 * slot of its row key and its column key, with slots numbered in order of first appearance. Cell
 * bytes are stored back to back in FText and reached through TCell offsets. FCells is kept sorted
 * by row, then column, so lookups can binary-search, and text is decoded only when it is read or
 * painted. Build also measures each column's width and each row's height; Paginate then cuts these
 * into bands that fit a page, and PaintPage draws one page with its headers.
 */
#include "ui/report/CrossTab.h"

#include "sheet/CellText.h"
#include "sheet/CustomDataset.h"

#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QVariant>
#include <algorithm>
#include <string_view>

namespace {
// A cell's bytes without the line end that closes its last line (the dataset ends every line with
// one); the line ends between lines stay.
std::string_view WithoutClosingLineEnd(std::string_view bytes)
{
    // "\r\n" is tested first so that both bytes go: "a\r\nb\r\n" becomes "a\r\nb".
    if (bytes.ends_with("\r\n"))
        bytes.remove_suffix(2);
    else if (bytes.ends_with('\n') || bytes.ends_with('\r'))
        bytes.remove_suffix(1);
    return bytes;
}

// Stored bytes as the text to print: decoded as the grid decodes them, every line end a "\n".
QString CellString(std::string_view bytes)
{
    QString text = DecodeCellText(bytes);
    if (text.contains(QLatin1Char('\r'))) {
        // "\r\n" is replaced before a lone '\r', so a CRLF pair becomes one "\n" and not two:
        // "a\r\nb\rc" gives "a\nb\nc".
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return text;
}

std::string_view Bytes(const QVariant& value, QByteArray& holder)
{
    // A byte array is taken as stored; any other value goes through its string to UTF-8. The
    // returned view points into holder and stays valid only until holder is next assigned.
    if (value.typeId() == QMetaType::QByteArray)
        holder = value.toByteArray();
    else
        holder = value.toString().toUtf8();
    return std::string_view(holder.constData(), size_t(holder.size()));
}
} // namespace

void TvtnCrossTab::Clear()
{
    FRowKeys.clear();
    FColumnKeys.clear();
    FRowIndex.clear();
    FColumnIndex.clear();
    FCells.clear();
    // shrink_to_fit and squeeze give back the memory itself, which MemoryUsage counts by capacity.
    FCells.shrink_to_fit();
    FText.clear();
    FText.squeeze();
    FColumnWidths.clear();
    FRowHeights.clear();
    FRowHeaderWidth = 0;
    FColumnHeaderHeight = 0;
    FRowBands.clear();
    FColumnBands.clear();
}

// Returns the key's existing slot, or appends the key as the next slot: the keys "b", "a", "b" get
// 0, 1, 0.
int32_t TvtnCrossTab::KeySlot(const QString& key, QStringList& keys, QHash<QString, int32_t>& index)
{
    const auto found = index.constFind(key);
    if (found != index.constEnd())
        return found.value();
    const auto slot = int32_t(keys.size());
    keys.append(key);
    index.insert(key, slot);
    return slot;
}

void TvtnCrossTab::Build(
    TvtnCustomDataset& dataset, const QString& rowField, const QString& columnField, const QString& cellField)
{
    Clear();
    const int rowIndex = dataset.FieldIndex(rowField);
    const int columnIndex = dataset.FieldIndex(columnField);
    const int cellIndex = dataset.FieldIndex(cellField);
    const qreal lineHeight = FLayout.LineSpacing();
    // Text wraps inside the cell's gaps on both sides, so it gets the maximum cell width less two
    // gaps.
    const qreal maxText = MaxCellWidth - 2 * Gap;

    // Records of one row arrive together: the last row key is checked before the index.
    QString lastRowKey;
    // -1 forces a lookup on the first record even when its row key is empty and so equals the
    // initial lastRowKey.
    int32_t lastRow = -1;
    QByteArray holder;
    bool sorted = true;
    for (dataset.First(); !dataset.Eof(); dataset.Next()) {
        const QString rowKey = dataset.FieldValue(rowIndex).toString();
        int32_t row = lastRow;
        if (row < 0 || rowKey != lastRowKey) {
            row = KeySlot(rowKey, FRowKeys, FRowIndex);
            lastRowKey = rowKey;
            lastRow = row;
        }
        const int32_t column = KeySlot(dataset.FieldValue(columnIndex).toString(), FColumnKeys, FColumnIndex);
        // Slots are handed out as keys are met, so the size arrays grow on demand, with new
        // entries at 0 until measured.
        if (row >= int32_t(FRowHeights.size()))
            FRowHeights.resize(size_t(row) + 1, 0);
        if (column >= int32_t(FColumnWidths.size()))
            FColumnWidths.resize(size_t(column) + 1, 0);

        const std::string_view bytes = WithoutClosingLineEnd(Bytes(dataset.FieldValue(cellIndex), holder));
        const QString text = CellString(bytes);
        // The cell keeps the raw bytes' offset and length, not the decoded text; DecodedText
        // decodes them again when needed.
        const TCell cell { row, column, int64_t(FText.size()), int32_t(bytes.size()) };
        // sorted stays true only while each record lies strictly after the previous one: (0,0),
        // (0,1), (1,0) keep it, while (0,1), (0,0) or a repeated (0,1) clear it.
        if (!FCells.empty()
            && (FCells.back().Row > row || (FCells.back().Row == row && FCells.back().Column >= column)))
            sorted = false;
        FCells.push_back(cell);
        FText.append(bytes.data(), qsizetype(bytes.size()));

        const TvtnReportTextLayout::TExtent extent = FLayout.Measure(text, maxText);
        FColumnWidths[size_t(column)] = std::max(FColumnWidths[size_t(column)], extent.Width);
        // Each text counts as at least one line, so a row of empty cells still gets one line of
        // height.
        FRowHeights[size_t(row)] = std::max(FRowHeights[size_t(row)], std::max(1, extent.LineCount) * lineHeight);
    }
    if (!sorted) {
        // Keys met again later (not the case for a sheet's range): order by row, then column; of
        // two records for one cell the first stays.
        std::stable_sort(FCells.begin(), FCells.end(),
            [](const TCell& a, const TCell& b) { return a.Row != b.Row ? a.Row < b.Row : a.Column < b.Column; });
        // stable_sort keeps records for the same cell in dataset order, and unique keeps the first
        // of each run, so the earliest record wins.
        FCells.erase(std::unique(FCells.begin(), FCells.end(),
                         [](const TCell& a, const TCell& b) { return a.Row == b.Row && a.Column == b.Column; }),
            FCells.end());
    }

    // Headers: their text counts toward the column's width and the row's height too.
    qreal headerHeight = lineHeight;
    // The header row starts at one line high, so it keeps a line even when every column key is
    // empty.
    for (int32_t column = 0; column < ColumnCount(); ++column) {
        const TvtnReportTextLayout::TExtent extent = FLayout.Measure(FColumnKeys[column], maxText);
        FColumnWidths[size_t(column)] = std::max(FColumnWidths[size_t(column)], extent.Width);
        headerHeight = std::max(headerHeight, std::max(1, extent.LineCount) * lineHeight);
    }
    qreal headerWidth = 0;
    for (int32_t row = 0; row < RowCount(); ++row) {
        const TvtnReportTextLayout::TExtent extent = FLayout.Measure(FRowKeys[row], maxText);
        headerWidth = std::max(headerWidth, extent.Width);
        FRowHeights[size_t(row)] = std::max(FRowHeights[size_t(row)], std::max(1, extent.LineCount) * lineHeight);
    }
    // Whole pixels: the frames of neighbouring cells then meet exactly.
    const auto outer = [](qreal inner) { return std::ceil(inner + 2 * Gap); };
    // An inner width of 37.2 becomes ceil(37.2 + 2 * Gap), then is capped at MaxCellWidth; row
    // heights get no cap.
    for (qreal& width : FColumnWidths)
        width = std::min(outer(width), MaxCellWidth);
    for (qreal& height : FRowHeights)
        height = outer(height);
    // With no rows or no columns, the header takes no room at all.
    FRowHeaderWidth = RowCount() > 0 ? std::min(outer(headerWidth), MaxCellWidth) : 0;
    FColumnHeaderHeight = ColumnCount() > 0 ? outer(headerHeight) : 0;
    // The key indexes only serve the reading.
    FRowIndex = QHash<QString, int32_t>();
    // Build always starts with Clear, so nothing looks the keys up after this point.
    FColumnIndex = QHash<QString, int32_t>();
}

// Greedy packing: with sizes {50, 60, 70} and room 120, the bands are [0,1] (110 used) and [2,2].
// An empty sizes list gives no bands.
std::vector<TvtnCrossTab::TBand> TvtnCrossTab::Bands(const std::vector<qreal>& sizes, qreal room)
{
    std::vector<TBand> bands;
    const auto count = int32_t(sizes.size());
    int32_t first = 0;
    while (first < count) {
        // At least one column (row) per page, also when it alone is too big: it is cut off then.
        qreal used = sizes[size_t(first)];
        int32_t last = first;
        while (last + 1 < count && used + sizes[size_t(last) + 1] <= room) {
            ++last;
            used += sizes[size_t(last)];
        }
        bands.push_back(TBand { first, last });
        first = last + 1;
    }
    return bands;
}

void TvtnCrossTab::Paginate(qreal width, qreal height)
{
    if (IsEmpty()) {
        FRowBands.clear();
        FColumnBands.clear();
        return;
    }
    // PaintPage repeats the row headers on every page, so only the width left beside them is
    // shared out among columns; rows likewise get the height below the column headers.
    FColumnBands = Bands(FColumnWidths, width - FRowHeaderWidth);
    FRowBands = Bands(FRowHeights, height - FColumnHeaderHeight);
}

QString TvtnCrossTab::DecodedText(const TCell& cell) const
{
    return CellString(std::string_view(FText.constData() + cell.Offset, size_t(cell.Length)));
}

QString TvtnCrossTab::CellText(int32_t row, int32_t column) const
{
    // The binary search relies on FCells being sorted by row, then column, which Build ensures; a
    // missing cell gives an empty string.
    const auto found = std::lower_bound(FCells.begin(), FCells.end(), std::pair(row, column),
        [](const TCell& cell, const std::pair<int32_t, int32_t>& key) {
            return cell.Row != key.first ? cell.Row < key.first : cell.Column < key.second;
        });
    if (found == FCells.end() || found->Row != row || found->Column != column)
        return QString();
    return DecodedText(*found);
}

void TvtnCrossTab::PaintText(QPainter& painter, const QRectF& rect, const QString& text, bool centred) const
{
    if (text.isEmpty())
        return;
    const QRectF inner = rect.adjusted(Gap, Gap, -Gap, -Gap);
    // Wrapping at the same width Build measured with gives the same line count that set the row's
    // height.
    const QStringList lines = FLayout.Lines(text, MaxCellWidth - 2 * Gap);
    const qreal lineHeight = FLayout.LineSpacing();
    // The block of lines is centred vertically: for an inner height of 40 and two lines of 14, the
    // first line's top sits 6 below the inner top, and the ascent moves that down to the baseline.
    qreal baseline = inner.top() + (inner.height() - lines.size() * lineHeight) / 2 + FLayout.Ascent();
    for (const QString& line : lines) {
        qreal x = inner.left();
        if (centred)
            x += (inner.width() - FLayout.Width(line)) / 2;
        painter.drawText(QPointF(x, baseline), line);
        baseline += lineHeight;
    }
}

void TvtnCrossTab::PaintPage(QPainter& painter, int page, const QPointF& origin) const
{
    if (page < 0 || page >= PageCount())
        return;
    const TBand rows = PageRows(page);
    const TBand columns = PageColumns(page);

    // save and restore leave the painter's font, pen and brush as the caller set them.
    painter.save();
    painter.setFont(TvtnReportTextLayout::PaintFont(painter.device()));
    painter.setPen(QPen(Qt::black, 1.0));
    painter.setBrush(Qt::NoBrush);

    // The column headers, beside the empty corner.
    std::vector<qreal> xs; // left edge of each column of the band
    // The left edges are kept in xs so each body row reuses them instead of summing widths again.
    qreal x = origin.x() + FRowHeaderWidth;
    for (int32_t column = columns.First; column <= columns.Last; ++column) {
        xs.push_back(x);
        const QRectF rect(x, origin.y(), FColumnWidths[size_t(column)], FColumnHeaderHeight);
        painter.drawRect(rect);
        PaintText(painter, rect, FColumnKeys[column], true);
        x += FColumnWidths[size_t(column)];
    }

    qreal y = origin.y() + FColumnHeaderHeight;
    for (int32_t row = rows.First; row <= rows.Last; ++row) {
        const qreal height = FRowHeights[size_t(row)];
        const QRectF header(origin.x(), y, FRowHeaderWidth, height);
        painter.drawRect(header);
        PaintText(painter, header, FRowKeys[row], true);

        // The row's records of this band, in column order; a missing cell is framed and left empty.
        auto cell = std::lower_bound(FCells.begin(), FCells.end(), std::pair(row, columns.First),
            [](const TCell& c, const std::pair<int32_t, int32_t>& key) {
                return c.Row != key.first ? c.Row < key.first : c.Column < key.second;
            });
        for (int32_t column = columns.First; column <= columns.Last; ++column) {
            const QRectF rect(xs[size_t(column - columns.First)], y, FColumnWidths[size_t(column)], height);
            painter.drawRect(rect);
            // Steps past the records of columns already drawn, so the iterator lands on this
            // column's record when there is one.
            while (cell != FCells.end() && cell->Row == row && cell->Column < column)
                ++cell;
            if (cell != FCells.end() && cell->Row == row && cell->Column == column)
                PaintText(painter, rect, DecodedText(*cell), false);
        }
        y += height;
    }
    painter.restore();
}

int64_t TvtnCrossTab::MemoryUsage() const
{
    // An estimate from capacities: each key counts as a QString object plus two bytes per UTF-16
    // unit, and the key indexes are left out because Build empties them.
    int64_t bytes = int64_t(FCells.capacity() * sizeof(TCell)) + FText.capacity();
    bytes += int64_t((FColumnWidths.capacity() + FRowHeights.capacity()) * sizeof(qreal));
    bytes += int64_t((FRowBands.capacity() + FColumnBands.capacity()) * sizeof(TBand));
    for (const QString& key : FRowKeys)
        bytes += int64_t(sizeof(QString)) + key.capacity() * 2;
    for (const QString& key : FColumnKeys)
        bytes += int64_t(sizeof(QString)) + key.capacity() * 2;
    return bytes;
}
