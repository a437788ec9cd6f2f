#pragma once

// TvtnCrossTab: the body of the report. It reads a dataset's records once, each a (row key,
// column key, text) triple, and lays them out again as a grid: row keys down the left, column keys
// across the top, each record's text in the cell where its row and column meet. Keys keep the order
// in which they first arrive; a text is shown as it is, without aggregation.
//
// Layout, in report units (pixels at 96 dpi): every cell and header is framed on four sides and
// keeps a 3-pixel gap around its text; a column is as wide as its widest text, up to 200 pixels
// (longer text wraps); a row is as high as its tallest cell. Texts are centred vertically, header
// texts also horizontally.
//
// Pages: the grid is cut into column bands that fit the page's width beside the row headers and
// row bands that fit its height below the column headers; both headers repeat on every page. Pages
// run across first, then down.
//
// Design note. What is kept is one small record per cell (row, column, where its text lies) and the
// texts' bytes back to back, plus one width per column and one height per row: nothing is laid out
// per page in advance. A page is painted on request from these, so memory and time grow with the
// pages actually shown or printed, never with widgets or pictures for the whole range.

#include "ui/report/ReportTextLayout.h"

#include <QByteArray>
#include <QHash>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QPainter;
class TvtnCustomDataset;

class TvtnCrossTab
{
public:
    static constexpr qreal Gap = 3.0;
    static constexpr qreal MaxCellWidth = 200.0;

    TvtnCrossTab() = default;

    // Replaces the content by the records of the open dataset, read once from the first on. The
    // fields are named; the cell field may be a text or stream-backed field (bytes, UTF-8 or the
    // single-byte fallback; lines ended by CR LF, CR or LF).
    void Build(
        TvtnCustomDataset& dataset, const QString& rowField, const QString& columnField, const QString& cellField);
    void Clear();

    int32_t RowCount() const { return int32_t(FRowKeys.size()); }
    int32_t ColumnCount() const { return int32_t(FColumnKeys.size()); }
    int64_t CellCount() const { return int64_t(FCells.size()); }
    bool IsEmpty() const { return FCells.empty(); }
    const QString& RowKey(int32_t row) const { return FRowKeys[size_t(row)]; }
    const QString& ColumnKey(int32_t column) const { return FColumnKeys[size_t(column)]; }
    // The text of the cell at (row, column) with its line breaks as "\n"; empty for a missing cell.
    QString CellText(int32_t row, int32_t column) const;

    // Sizes in report units, frames and gaps included.
    qreal ColumnWidth(int32_t column) const { return FColumnWidths[size_t(column)]; }
    qreal RowHeight(int32_t row) const { return FRowHeights[size_t(row)]; }
    qreal RowHeaderWidth() const { return FRowHeaderWidth; }
    qreal ColumnHeaderHeight() const { return FColumnHeaderHeight; }

    // Cuts the grid into pages of the given size (the area the body may use on one page).
    void Paginate(qreal width, qreal height);
    // 0 for an empty cross-tab.
    int PageCount() const { return int(FRowBands.size() * FColumnBands.size()); }
    struct TBand
    {
        int32_t First = 0;
        int32_t Last = -1;
    };
    TBand PageRows(int page) const { return FRowBands[size_t(page) / FColumnBands.size()]; }
    TBand PageColumns(int page) const { return FColumnBands[size_t(page) % FColumnBands.size()]; }

    // Paints a page's part of the grid with its top left corner at origin; painter maps report
    // units to the device.
    void PaintPage(QPainter& painter, int page, const QPointF& origin) const;

    // Bytes held for the content and the layout.
    int64_t MemoryUsage() const;

private:
    struct TCell
    {
        int32_t Row;
        int32_t Column;
        int64_t Offset; // into FText
        int32_t Length;
    };

    int32_t KeySlot(const QString& key, QStringList& keys, QHash<QString, int32_t>& index);
    static std::vector<TBand> Bands(const std::vector<qreal>& sizes, qreal room);
    QString DecodedText(const TCell& cell) const;
    void PaintText(QPainter& painter, const QRectF& rect, const QString& text, bool centred) const;

    TvtnReportTextLayout FLayout;
    QStringList FRowKeys;
    QStringList FColumnKeys;
    QHash<QString, int32_t> FRowIndex;
    QHash<QString, int32_t> FColumnIndex;
    std::vector<TCell> FCells; // sorted by row, then column
    QByteArray FText; // every cell's bytes, back to back, line ends as stored
    std::vector<qreal> FColumnWidths;
    std::vector<qreal> FRowHeights;
    qreal FRowHeaderWidth = 0;
    qreal FColumnHeaderHeight = 0;
    std::vector<TBand> FRowBands;
    std::vector<TBand> FColumnBands;
};
