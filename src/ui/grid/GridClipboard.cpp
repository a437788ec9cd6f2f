#include "ui/grid/GridClipboard.h"

#include "sheet/CellText.h"
#include "sheet/Sheet.h"

#include <algorithm>

namespace {

std::string_view Trimmed(std::string_view text)
{
    if (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    return text;
}

// Calls line(begin, end) for each line of text (end excludes the line end).
template <typename F> void ForEachLine(std::string_view text, F line)
{
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\r') {
            line(start, i);
            i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    // The last line has no line end of its own (the text is taken as ended with CR LF).
    if (start < text.size())
        line(start, text.size());
}

} // namespace

TBlockSize ClipboardBlockSizeOf(std::string_view text)
{
    text = Trimmed(text);
    TBlockSize size;
    if (text.empty())
        return size;
    ForEachLine(text, [&](size_t begin, size_t end) {
        const int64_t tabs = std::count(text.begin() + ptrdiff_t(begin), text.begin() + ptrdiff_t(end), '\t');
        size.Width = std::max(size.Width, tabs + 1);
        ++size.Height;
    });
    return size;
}

std::vector<std::vector<std::string_view>> SplitClipboardBlock(std::string_view text)
{
    text = Trimmed(text);
    std::vector<std::vector<std::string_view>> lines;
    ForEachLine(text, [&](size_t begin, size_t end) {
        std::vector<std::string_view>& cells = lines.emplace_back();
        size_t cellStart = begin;
        for (size_t i = begin; i < end; ++i) {
            if (text[i] == '\t') {
                cells.push_back(text.substr(cellStart, i - cellStart));
                cellStart = i + 1;
            }
        }
        cells.push_back(text.substr(cellStart, end - cellStart));
    });
    return lines;
}

QString GridClipboardMimeType()
{
    return QStringLiteral("application/x-tabulon-cells");
}

QString GridClipboardEncodingMimeType()
{
    return QStringLiteral("application/x-tabulon-cells-encoding");
}

TClipboardBlock FormatClipboardBlock(const TSheet& sheet, const TRect& rect)
{
    TClipboardBlock block;
    if (rect.IsEmpty())
        return block;
    // Past the stored extents every cell is empty: those rows and columns are only separators.
    const int32_t lastRow = std::min(rect.Bottom, sheet.StoredRowExtent() - 1);
    const int32_t lastColumn = std::min(rect.Right, sheet.StoredColumnExtent() - 1);
    const QString emptyTabs = QString(qsizetype(rect.Width() - 1), QLatin1Char('\t'));
    for (int64_t row = rect.Top; row <= rect.Bottom; ++row) {
        if (row > lastRow) {
            block.Bytes.append(size_t(rect.Width() - 1), '\t');
            block.Bytes += "\r\n";
            block.Text += emptyTabs;
            block.Text += QLatin1String("\r\n");
            continue;
        }
        for (int64_t col = rect.Left; col <= rect.Right; ++col) {
            if (col > rect.Left) {
                block.Bytes += '\t';
                block.Text += QLatin1Char('\t');
            }
            if (col > lastColumn)
                continue;
            const std::string_view cell = sheet.Cell(int32_t(col), int32_t(row));
            if (cell.empty())
                continue;
            block.Bytes += cell;
            block.Text += sheet.DecodeText(cell);
        }
        block.Bytes += "\r\n";
        block.Text += QLatin1String("\r\n");
    }
    return block;
}
