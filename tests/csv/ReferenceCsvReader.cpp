/*
 * Splits a byte string into rows of fields with a four-state machine, advancing one byte at a time
 * through TByteStream. Each pass of the outer loop reads one row: the inner loop takes bytes until
 * a line end outside a quoted value or the end of input, and pushes each field as it completes. It
 * then consumes one CR, LF or CRLF and records the row's byte span. Empty input gives no rows, and
 * a blank line gives a row with no fields.
 */
#include "ReferenceCsvReader.h"

namespace {
// QuoteInQuoted follows a quote inside a quoted value that is followed by neither a delimiter nor
// a line end.
enum TState
{
    StartOfField,
    Unquoted,
    Quoted,
    QuoteInQuoted,
};

class TByteStream
{
public:
    explicit TByteStream(std::string_view input)
        : FInput(input)
    {
    }
    bool AtEnd() const { return FPosition >= FInput.size(); }
    // Also true at end of input, so a check right after Next tells whether the byte just read was
    // the row's last.
    bool AtLineEnd() const { return AtEnd() || FInput[FPosition] == '\r' || FInput[FPosition] == '\n'; }
    // Next and Peek require that AtEnd is false.
    char Next() { return FInput[FPosition++]; }
    char Peek() const { return FInput[FPosition]; }
    size_t Position() const { return FPosition; }

private:
    std::string_view FInput;
    size_t FPosition = 0;
};
} // namespace

TReferenceResult ReferenceRead(std::string_view input, char delimiter, char quote)
{
    TReferenceResult result;
    TByteStream in(input);
    while (!in.AtEnd()) {
        const int64_t rowStart = static_cast<int64_t>(in.Position());
        TRow fields;
        TState state = StartOfField;
        std::string s;
        for (;;) {
            if (in.AtEnd())
                break;
            // Inside a quoted value CR and LF are kept as field text.
            if (in.AtLineEnd() && state != Quoted)
                break;
            const char c = in.Next();
            switch (state) {
            case StartOfField:
                if (c == quote) {
                    s.clear();
                    state = Quoted;
                } else if (c == delimiter) {
                    s.clear();
                    fields.push_back(s);
                    // A delimiter just before the line end also closes an empty last field, so
                    // "a," gives {"a", ""}.
                    if (in.AtLineEnd())
                        fields.emplace_back();
                } else {
                    s.assign(1, c);
                    // The loop leaves at the line end without flushing, so the last field is
                    // pushed here.
                    if (in.AtLineEnd())
                        fields.push_back(s);
                    state = Unquoted;
                }
                break;
            case Unquoted:
                if (c == delimiter) {
                    fields.push_back(s);
                    if (in.AtLineEnd())
                        fields.emplace_back();
                    state = StartOfField;
                } else {
                    s += c;
                    if (in.AtLineEnd())
                        fields.push_back(s);
                }
                break;
            case Quoted:
                if (c == quote) {
                    if (in.AtLineEnd()) {
                        fields.push_back(s);
                        state = StartOfField;
                    } else if (in.Peek() == delimiter) {
                        state = Unquoted;
                    } else {
                        state = QuoteInQuoted;
                    }
                } else {
                    s += c;
                }
                break;
            case QuoteInQuoted:
                if (c == quote) {
                    s += quote;
                    state = Quoted;
                } else {
                    // A quote followed by another byte turns the field back into raw text with
                    // both quotes restored, so "ab"c yields the text "ab"c, quotes included.
                    s = std::string(1, quote) + s + std::string(1, quote) + c;
                    if (in.AtLineEnd())
                        fields.push_back(s);
                    state = Unquoted;
                }
                break;
            }
        }
        // A quoted value still open at the end of the input keeps the text gathered so far.
        if (state == Quoted)
            fields.push_back(s);
        // A CR followed by LF counts as one line end, so the span covers both bytes.
        if (!in.AtEnd()) {
            const char c = in.Next();
            if (c == '\r' && !in.AtEnd() && in.Peek() == '\n')
                in.Next();
        }
        result.Rows.push_back(std::move(fields));
        result.Spans.emplace_back(rowStart, static_cast<int64_t>(in.Position()));
    }
    return result;
}
