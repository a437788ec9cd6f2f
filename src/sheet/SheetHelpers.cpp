/*
 * Free helpers built on TSheet's public interface. The Move functions shift a column or row by one
 * place through SwapColumns or SwapRows, inside their own batch update and undo step, and return
 * the new index. CellNumber and CellTruthValue read a cell's bytes as a number or a boolean, and
 * CompareCells uses them, in that order, before falling back to collation of the decoded text.
 * ColumnName turns a zero-based column index into spreadsheet letters.
 */
#include "sheet/SheetHelpers.h"

#include "sheet/CellText.h"
#include "sheet/Sheet.h"

#include <charconv>
#include <string>

namespace {

// The moves run inside a batch update and their own undo step; both end however the move ends.
class TMoveScope
{
public:
    // The step is opened before the bounds check in each move, so a move that does nothing opens a
    // step that closes empty. The swap inside joins this step instead of opening its own.
    TMoveScope(TSheet& sheet, const QString& stepName)
        : FSheet(sheet)
        , FOpened(sheet.StartUndoStep(stepName))
    {
        FSheet.BeginUpdate();
    }
    // EndUpdate runs before the step closes, so content signals reach views before HistoryChanged.
    ~TMoveScope()
    {
        FSheet.EndUpdate();
        if (FOpened)
            FSheet.StopUndoStep();
    }
    TMoveScope(const TMoveScope&) = delete;
    TMoveScope& operator=(const TMoveScope&) = delete;

private:
    TSheet& FSheet;
    bool FOpened;
};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

int32_t MoveColumnLeft(TSheet& sheet, int32_t column)
{
    TMoveScope scope(sheet, QStringLiteral("MoveColumnLeft"));
    if (column <= 0)
        return column;
    sheet.SwapColumns(column - 1, column);
    return column - 1;
}

int32_t MoveColumnRight(TSheet& sheet, int32_t column)
{
    TMoveScope scope(sheet, QStringLiteral("MoveColumnRight"));
    // The column can move right only while a stored column follows it; with 5 stored columns,
    // column 4 stays. The int64 sum avoids overflow at INT32_MAX.
    if (column < 0 || int64_t(column) + 1 >= sheet.StoredColumnExtent())
        return column;
    sheet.SwapColumns(column, column + 1);
    return column + 1;
}

int32_t MoveRowUp(TSheet& sheet, int32_t row)
{
    TMoveScope scope(sheet, QStringLiteral("MoveRowUp"));
    if (row <= 0)
        return row;
    sheet.SwapRows(row - 1, row);
    return row - 1;
}

int32_t MoveRowDown(TSheet& sheet, int32_t row)
{
    TMoveScope scope(sheet, QStringLiteral("MoveRowDown"));
    // Rows follow the same bound: the last stored row, or any row past it, stays where it is.
    if (row < 0 || int64_t(row) + 1 >= sheet.StoredRowExtent())
        return row;
    sheet.SwapRows(row, row + 1);
    return row + 1;
}

bool CellNumber(std::string_view text, std::string_view decimalSeparator, double* value)
{
    if (text.empty() || text.back() == 'E' || text.back() == 'e')
        return false;
    size_t i = 0;
    size_t end = text.size();
    // Only spaces are trimmed, at both ends; other whitespace makes the text not a number.
    while (i < end && text[i] == ' ')
        ++i;
    while (end > i && text[end - 1] == ' ')
        --end;
    if (i == end)
        return false;

    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    const size_t intStart = i;
    while (i < end && IsDigit(text[i]))
        ++i;
    const size_t intEnd = i;
    size_t fracStart = i;
    size_t fracEnd = i;
    // The separator can be longer than one byte and is matched as a whole. With ",", the text "
    // -1,5e3 " rebuilds as "-1.5e3" and reads as -1500.
    if (!decimalSeparator.empty() && text.substr(i, decimalSeparator.size()) == decimalSeparator) {
        i += decimalSeparator.size();
        fracStart = i;
        while (i < end && IsDigit(text[i]))
            ++i;
        fracEnd = i;
    }
    // At least one digit is required on one side of the separator, so ".5" reads as 0.5 and "5,"
    // as 5, but "," alone fails.
    if (intEnd == intStart && fracEnd == fracStart)
        return false;
    bool negativeExponent = false;
    int64_t exponent = 0;
    size_t expStart = i;
    size_t expEnd = i;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        expStart = i;
        while (i < end && IsDigit(text[i])) {
            // The exponent is capped at 1e9, so long digit strings cannot overflow the
            // accumulator; the magnitude check below still sees it as huge.
            exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
            ++i;
        }
        expEnd = i;
        if (expStart == expEnd)
            return false;
    }
    if (i != end)
        return false;
    // Rebuild the text in the form from_chars reads: [-]digits[.digits][e[-]digits].
    std::string buffer;
    buffer.reserve(end - intStart + 4);
    if (negative)
        buffer += '-';
    if (intEnd == intStart)
        buffer += '0';
    else
        buffer.append(text.substr(intStart, intEnd - intStart));
    if (fracEnd > fracStart) {
        buffer += '.';
        buffer.append(text.substr(fracStart, fracEnd - fracStart));
    }
    if (expEnd > expStart) {
        buffer += 'e';
        if (negativeExponent)
            buffer += '-';
        buffer.append(text.substr(expStart, expEnd - expStart));
    }
    double result = 0;
    const auto [ptr, ec] = std::from_chars(buffer.data(), buffer.data() + buffer.size(), result);
    if (ec == std::errc::result_out_of_range) {
        // Too large is not a number; too small is a number that rounds to zero. The magnitude
        // is the position of the first significant digit plus the exponent.
        int64_t magnitude = 0;
        size_t k = intStart;
        // For example, "1e400" gives a magnitude of 1 + 400 > 0 and is rejected. "0.001e-400"
        // skips two fractional zeros, giving a magnitude of -2 - 400 = -402, and reads as a signed
        // zero.
        while (k < intEnd && text[k] == '0')
            ++k;
        if (k < intEnd) {
            magnitude = int64_t(intEnd - k);
        } else {
            size_t f = fracStart;
            while (f < fracEnd && text[f] == '0')
                ++f;
            magnitude = -int64_t(f - fracStart);
        }
        magnitude += negativeExponent ? -exponent : exponent;
        if (magnitude > 0)
            return false;
        result = negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || ptr != buffer.data() + buffer.size()) {
        return false;
    }
    // value may be null, in which case the text is only tested.
    if (value)
        *value = result;
    return true;
}

bool CellTruthValue(std::string_view text, bool* value)
{
    // Only ASCII letters are upper-cased and nothing is trimmed, so "True" and "tRuE" match but "
    // TRUE" does not.
    auto equalsUpper = [text](std::string_view word) {
        if (text.size() != word.size())
            return false;
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
            if (c != word[i])
                return false;
        }
        return true;
    };
    if (equalsUpper("TRUE")) {
        if (value)
            *value = true;
        return true;
    }
    if (equalsUpper("FALSE")) {
        if (value)
            *value = false;
        return true;
    }
    return false;
}

int16_t CompareCells(std::string_view a, std::string_view b, bool descending, TTextEncoding encoding)
{
    if (a == b)
        return 0;
    // An empty cell gives 1 when ascending and -1 when descending. If the caller inverts results
    // for a descending sort, empty cells end up last either way.
    if (a.empty())
        return descending ? -1 : 1;
    if (b.empty())
        return descending ? 1 : -1;
    const std::string separator = DecimalSeparatorUtf8();
    double x = 0;
    double y = 0;
    // Numbers compare by value, so "1" and "1,0" compare equal with "," as separator. A number
    // against plain text falls through to collation.
    if (CellNumber(a, separator, &x) && CellNumber(b, separator, &y))
        return int16_t(x < y ? -1 : x > y ? 1 : 0);
    bool p = false;
    bool q = false;
    if (CellTruthValue(a, &p) && CellTruthValue(b, &q))
        return int16_t(p == q ? 0 : p ? 1 : -1);
    const int result = DefaultCollator().compare(DecodeText(encoding, a), DecodeText(encoding, b));
    return int16_t(result < 0 ? -1 : result > 0 ? 1 : 0);
}

QString ColumnName(int32_t index)
{
    if (index < 0)
        return QString();
    QString name;
    int64_t i = index;
    for (;;) {
        // The letters work like base 26 with no zero digit: 0 is A, 25 is Z, 26 is AA, 701 is ZZ.
        // For 27, 27 % 26 = 1 gives B, then 27 / 26 - 1 = 0 gives A, making "AB".
        name.prepend(QChar(u'A' + char16_t(i % 26)));
        if (i <= 25)
            break;
        i = i / 26 - 1;
    }
    return name;
}
