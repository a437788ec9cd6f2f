#include "cli/Json.h"

#include <array>
#include <charconv>

namespace {

// For every byte: 0 = copy as it is (printable ASCII), 1 = needs an escape, 2 = not ASCII.
constexpr std::array<unsigned char, 256> MakeByteClasses()
{
    std::array<unsigned char, 256> classes {};
    for (int b = 0; b < 256; ++b)
        classes[b] = b < 0x20 ? 1 : (b < 0x80 ? 0 : 2);
    classes['"'] = 1;
    classes['\\'] = 1;
    return classes;
}
constexpr std::array<unsigned char, 256> ByteClasses = MakeByteClasses();

constexpr char ReplacementCharacter[] = "\xEF\xBF\xBD"; // U+FFFD

void AppendEscape(std::string& out, unsigned char b)
{
    switch (b) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    default: {
        static constexpr char Hex[] = "0123456789abcdef";
        const char escape[] = { '\\', 'u', '0', '0', Hex[b >> 4], Hex[b & 0xF] };
        out.append(escape, sizeof escape);
        return;
    }
    }
}

// Length of the well-formed UTF-8 sequence starting at text[i], or 0 when it is not one. On 0,
// *consumed is the length of the longest valid prefix (at least 1): that maximal subpart is
// replaced by one U+FFFD, the way QString and most decoders do it.
size_t Utf8SequenceLength(std::string_view text, size_t i, size_t* consumed)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        *consumed = 1;
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if (i + k >= text.size()) {
            *consumed = k;
            return 0;
        }
        const auto b = static_cast<unsigned char>(text[i + k]);
        if (b < low || b > high) {
            *consumed = k;
            return 0;
        }
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

} // namespace

namespace Json {

void AppendString(std::string& out, std::string_view value, TStringMode mode)
{
    out += '"';
    size_t i = 0;
    const size_t n = value.size();
    while (i < n) {
        // Copy the run of bytes that need nothing in one go.
        size_t runEnd = i;
        while (runEnd < n && ByteClasses[static_cast<unsigned char>(value[runEnd])] == 0)
            ++runEnd;
        if (runEnd > i) {
            out.append(value.data() + i, runEnd - i);
            i = runEnd;
            if (i == n)
                break;
        }
        const auto b = static_cast<unsigned char>(value[i]);
        if (ByteClasses[b] == 1) {
            AppendEscape(out, b);
            ++i;
        } else if (mode == TStringMode::Raw) {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
            ++i;
        } else {
            size_t consumed = 0;
            const size_t length = Utf8SequenceLength(value, i, &consumed);
            if (length > 0) {
                out.append(value.data() + i, length);
                i += length;
            } else {
                out += ReplacementCharacter;
                i += consumed;
            }
        }
    }
    out += '"';
}

void AppendInteger(std::string& out, int64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void AppendBool(std::string& out, bool value)
{
    out += value ? "true" : "false";
}

} // namespace Json
