/*
 * Checks text against a document's encoding and re-encodes whole sheets. FirstUnrepresentable
 * encodes one character at a time so that it can name the character that fails.
 * FindUnrepresentableCell and ConvertSheetEncoding walk only cells holding non-ASCII bytes, via
 * ForEachNonAsciiCell. A conversion writes all cells inside one update, with undo suspended, and
 * only then switches the sheet's encoding.
 */
#include "ui/grid/CellEncoding.h"

#include "sheet/Sheet.h"
#include "sheet/SheetHelpers.h"

#include <string>
#include <tuple>
#include <vector>

QString FirstUnrepresentable(TTextEncoding encoding, const QString& text)
{
    // Unicode encodings hold every character; the in-memory form of the others is one byte each.
    if (!IsSingleByte(encoding))
        return QString();
    std::string bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate followed by any unit is taken as a pair: in "a😀", i = 1 gives length 2,
        // and that two-unit character is encoded as one.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        if (!EncodeText(encoding, character, bytes))
            return character;
        // Skips the low surrogate just consumed, so the loop's own ++i lands on the next
        // character.
        i += length - 1;
    }
    return QString();
}

QString CellNameOf(int32_t column, int32_t row)
{
    // Widened before adding 1 so that row INT32_MAX cannot overflow; row 0 reads as "1".
    return ColumnName(column) + QString::number(int64_t(row) + 1);
}

QString EditRefusedMessage(TTextEncoding encoding, int32_t column, int32_t row, const QString& text)
{
    return QStringLiteral("Cell %1 cannot hold the character '%2': the file is in %3, which has no such "
                          "character. The cell keeps its old text.")
        .arg(CellNameOf(column, row), FirstUnrepresentable(encoding, text), EncodingName(encoding));
}

namespace {
// Calls visit(column, row, bytes) for every stored cell holding a byte above 0x7F, until it
// answers false.
template <typename F> void ForEachNonAsciiCell(const TSheet& sheet, F visit)
{
    const int32_t rows = sheet.StoredRowExtent();
    const int32_t columns = sheet.StoredColumnExtent();
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            const std::string_view bytes = sheet.Cell(column, row);
            if (!IsAscii(bytes) && !visit(column, row, bytes))
                return;
        }
    }
}

// Whether the in-memory bytes of the two encodings differ for the same text.
bool NeedsConversion(TTextEncoding from, TTextEncoding to)
{
    // Equal encodings, or two that are both not single-byte, keep the same bytes, so nothing needs
    // re-encoding.
    return from != to && (IsSingleByte(from) || IsSingleByte(to));
}
} // namespace

TUnrepresentableCell FindUnrepresentableCell(const TSheet& sheet, TTextEncoding target)
{
    TUnrepresentableCell result;
    // A target that is not single-byte, or one that needs no conversion, leaves Found false.
    if (!IsSingleByte(target) || !NeedsConversion(sheet.TextEncoding(), target))
        return result;
    std::string bytes;
    ForEachNonAsciiCell(sheet, [&](int32_t column, int32_t row, std::string_view cell) {
        const QString text = sheet.DecodeText(cell);
        // Returning true keeps the walk going; the first failure stops it with that cell recorded.
        if (EncodeText(target, text, bytes))
            return true;
        result = TUnrepresentableCell { true, column, row, FirstUnrepresentable(target, text) };
        return false;
    });
    return result;
}

void ConvertSheetEncoding(TSheet& sheet, TTextEncoding target)
{
    if (!NeedsConversion(sheet.TextEncoding(), target)) {
        // Only the label changes: the stored bytes already mean the same text.
        sheet.SetTextEncoding(target);
        return;
    }
    // Collected first: writing a cell while walking the sheet's cells would invalidate the views.
    std::vector<std::tuple<int32_t, int32_t, std::string>> converted;
    ForEachNonAsciiCell(sheet, [&](int32_t column, int32_t row, std::string_view cell) {
        std::string bytes;
        EncodeText(target, sheet.DecodeText(cell), bytes);
        converted.emplace_back(column, row, std::move(bytes));
        return true;
    });
    sheet.BeginUpdate();
    sheet.SuspendUndo();
    try {
        for (const auto& [column, row, bytes] : converted)
            sheet.SetCell(column, row, bytes);
    } catch (...) {
        sheet.ResumeUndo();
        sheet.EndUpdate();
        throw;
    }
    sheet.ResumeUndo();
    // The encoding is switched only after every cell holds bytes in the target's form.
    sheet.SetTextEncoding(target);
    sheet.ClearHistory();
    sheet.EndUpdate();
}
