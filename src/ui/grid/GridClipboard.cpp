#include "ui/grid/GridClipboard.h"

#include "sheet/CellText.h"
#include "sheet/Sheet.h"

#include <algorithm>
#include <utility>

namespace {

std::string_view Trimmed(std::string_view text)
{
    if (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    return text;
}

// Our own bytes: a line ends at a CR (with an LF right after it, the pair); a lone LF stays in the
// cell, which is how a cell holding a line feed survives our own copy and paste.
// Calls line(begin, end) for each line of text (end excludes the line end).
template <typename F> void ForEachOwnLine(std::string_view text, F line)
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

bool EndsValue(char c)
{
    return c == '\t' || c == '\r' || c == '\n';
}

// The end of a value that starts with a quote and was quoted by a spreadsheet because it holds a
// TAB, a quote or a line break: the position of its closing quote, or npos when the value is to be
// read as it stands (no closing quote right before a TAB, a line end or the end of the text, or
// nothing in it that needed the quotes).
size_t QuotedValueEnd(std::string_view text, size_t open, bool& doubled)
{
    bool needed = false;
    doubled = false;
    for (size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
                needed = doubled = true;
                ++i;
                continue;
            }
            const bool closes = i + 1 == text.size() || EndsValue(text[i + 1]);
            return closes && needed ? i : std::string_view::npos;
        }
        if (EndsValue(c))
            needed = true;
    }
    return std::string_view::npos;
}

// Text from other programs: a line ends at CR LF, LF or CR; a text that ends with a line end has
// no empty line after it. Calls value(begin, end, doubled) for each value (doubled: the value's
// doubled quotes stand for one each) and line() after the last value of each line.
template <typename V, typename L> void ForEachTextValue(std::string_view text, V value, L line)
{
    size_t i = 0;
    while (i < text.size()) {
        bool doubled = false;
        const size_t close = text[i] == '"' ? QuotedValueEnd(text, i, doubled) : std::string_view::npos;
        if (close != std::string_view::npos) {
            value(i + 1, close, doubled);
            i = close + 1;
        } else {
            const size_t begin = i;
            while (i < text.size() && !EndsValue(text[i]))
                ++i;
            value(begin, i, false);
        }
        if (i == text.size()) {
            line();
            return;
        }
        if (text[i] == '\t') {
            ++i;
            // A TAB at the very end still separates an empty last value.
            if (i == text.size()) {
                value(i, i, false);
                line();
            }
            continue;
        }
        i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        line();
    }
}

// Whether another program needs the value in quotes to read it as one value (a TAB or a line break
// in it, or a leading quote that would otherwise be taken for one).
bool NeedsQuotes(const QString& value)
{
    return value.startsWith(QLatin1Char('"')) || value.contains(QLatin1Char('\t')) || value.contains(QLatin1Char('\n'))
        || value.contains(QLatin1Char('\r'));
}

} // namespace

TBlockSize ClipboardBlockSizeOf(std::string_view text, TClipboardSource source)
{
    text = Trimmed(text);
    TBlockSize size;
    if (text.empty())
        return size;
    if (source == TClipboardSource::Own) {
        ForEachOwnLine(text, [&](size_t begin, size_t end) {
            const int64_t tabs = std::count(text.begin() + ptrdiff_t(begin), text.begin() + ptrdiff_t(end), '\t');
            size.Width = std::max(size.Width, tabs + 1);
            ++size.Height;
        });
        return size;
    }
    int64_t values = 0;
    ForEachTextValue(
        text, [&](size_t, size_t, bool) { ++values; },
        [&]() {
            size.Width = std::max(size.Width, values);
            ++size.Height;
            values = 0;
        });
    return size;
}

TClipboardLines SplitClipboardBlock(std::string_view text, TClipboardSource source)
{
    text = Trimmed(text);
    TClipboardLines result;
    if (source == TClipboardSource::Own) {
        ForEachOwnLine(text, [&](size_t begin, size_t end) {
            std::vector<std::string_view>& cells = result.Lines.emplace_back();
            size_t cellStart = begin;
            for (size_t i = begin; i < end; ++i) {
                if (text[i] == '\t') {
                    cells.push_back(text.substr(cellStart, i - cellStart));
                    cellStart = i + 1;
                }
            }
            cells.push_back(text.substr(cellStart, end - cellStart));
        });
        return result;
    }
    std::vector<std::string_view> cells;
    ForEachTextValue(
        text,
        [&](size_t begin, size_t end, bool doubled) {
            std::string_view value = text.substr(begin, end - begin);
            if (doubled) {
                std::string& single = result.Unquoted.emplace_back();
                for (size_t i = 0; i < value.size(); ++i) {
                    single += value[i];
                    if (value[i] == '"')
                        ++i;
                }
                value = single;
            }
            cells.push_back(value);
        },
        [&]() { result.Lines.push_back(std::exchange(cells, {})); });
    return result;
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
            const QString value = sheet.DecodeText(cell);
            if (NeedsQuotes(value)) {
                block.Text += QLatin1Char('"');
                block.Text += QString(value).replace(QLatin1String("\""), QLatin1String("\"\""));
                block.Text += QLatin1Char('"');
            } else {
                block.Text += value;
            }
        }
        block.Bytes += "\r\n";
        block.Text += QLatin1String("\r\n");
    }
    return block;
}
