#include "csv/TextEncoding.h"

#include <array>
#include <atomic>
#include <cstring>

// UTF-8 is checked 32 bytes at a time where GCC builds an AVX2 version and the processor runs it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TABULON_AVX2_UTF8 1
#include <immintrin.h>
#endif

namespace {

constexpr std::array<TTextEncoding, 5> Encodings { TTextEncoding::Utf8, TTextEncoding::Utf16LE, TTextEncoding::Utf16BE,
    TTextEncoding::Latin1, TTextEncoding::Windows1252 };

// 0x80..0x9F of Windows-1252; the undefined bytes keep their own value (a C1 control).
constexpr std::array<char16_t, 32> Windows1252High { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

constexpr std::array<char16_t, 256> MakeWindows1252Table()
{
    std::array<char16_t, 256> table {};
    for (unsigned index = 0; index < 256; ++index)
        table[index] = static_cast<char16_t>(index);
    for (unsigned index = 0; index < 32; ++index)
        table[0x80 + index] = Windows1252High[index];
    return table;
}

constexpr std::array<char16_t, 256> Windows1252Table = MakeWindows1252Table();

constexpr uint64_t HighBits = 0x8080808080808080ULL;
constexpr char32_t Replacement = 0xFFFD;

// Decodes one UTF-8 sequence at bytes[pos]. Accepts the three-byte forms of surrogates only when
// allowSurrogates is set. Returns the length consumed (at least 1) and sets cp; an ill-formed
// sequence gives cp = -1 and the length of its maximal valid prefix. A prefix cut by the end of
// bytes gives cp = -2.
size_t DecodeUtf8(std::string_view bytes, size_t pos, bool allowSurrogates, int32_t& cp)
{
    const auto at = [&](size_t index) { return static_cast<unsigned char>(bytes[index]); };
    const unsigned char lead = at(pos);
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    size_t length = 0;
    int32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED && !allowSurrogates)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        cp = -1;
        return 1;
    }
    size_t index = 1;
    for (; index < length; ++index) {
        if (pos + index >= bytes.size()) {
            cp = -2;
            return index;
        }
        const unsigned char next = at(pos + index);
        const unsigned char min = index == 1 ? low : 0x80;
        const unsigned char max = index == 1 ? high : 0xBF;
        if (next < min || next > max) {
            cp = -1;
            return index;
        }
        value = (value << 6) | (next & 0x3F);
    }
    cp = value;
    return length;
}

// Writes cp as UTF-8 at p (room for four bytes) and returns the end.
char* PutUtf8(char* p, char32_t cp)
{
    if (cp < 0x80) {
        *p++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *p++ = static_cast<char>(0xC0 | (cp >> 6));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *p++ = static_cast<char>(0xE0 | (cp >> 12));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | (cp >> 18));
        *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return p;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    char bytes[4];
    out.append(bytes, static_cast<size_t>(PutUtf8(bytes, cp) - bytes));
}

bool IsHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// UTF-16 code units to UTF-8; a lone surrogate keeps its value in the generalized three-byte form
// unless strict, when it becomes U+FFFD. Returns whether every unit was paired.
template <typename UnitAt> bool UnitsToUtf8(size_t count, UnitAt unitAt, std::string& out, bool strict)
{
    // Written through a pointer into room made ahead: a byte per unit to begin with (most text is
    // ASCII), more when the other characters have used up the slack.
    const size_t start = out.size();
    out.resize(start + count + 16);
    char* begin = out.data();
    char* p = begin + start;
    char* limit = begin + out.size();
    bool paired = true;
    for (size_t index = 0; index < count; ++index) {
        if (limit - p < 4) {
            const size_t used = static_cast<size_t>(p - begin);
            out.resize(used + 2 * (count - index) + 16);
            begin = out.data();
            p = begin + used;
            limit = begin + out.size();
        }
        const char32_t unit = unitAt(index);
        if (unit < 0x80) {
            *p++ = static_cast<char>(unit);
            continue;
        }
        if (IsHighSurrogate(unit) && index + 1 < count && IsLowSurrogate(unitAt(index + 1))) {
            const char32_t low = unitAt(index + 1);
            p = PutUtf8(p, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            ++index;
            continue;
        }
        if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            paired = false;
            p = PutUtf8(p, strict ? Replacement : unit);
            continue;
        }
        p = PutUtf8(p, unit);
    }
    out.resize(static_cast<size_t>(p - begin));
    return paired;
}

char* PutUnit(char* p, char16_t unit, bool bigEndian)
{
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    p[0] = bigEndian ? high : low;
    p[1] = bigEndian ? low : high;
    return p + 2;
}

QString DecodeUnicode(std::string_view bytes)
{
    const size_t ascii = FirstNonAscii(bytes);
    if (ascii == bytes.size())
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    text.append(QLatin1StringView(bytes.data(), static_cast<qsizetype>(ascii)));
    size_t pos = ascii;
    while (pos < bytes.size()) {
        int32_t cp = 0;
        pos += DecodeUtf8(bytes, pos, true, cp);
        if (cp < 0)
            text.append(QChar(static_cast<char16_t>(Replacement)));
        else if (cp >= 0x10000)
            text.append(QChar::fromUcs4(static_cast<char32_t>(cp)));
        else
            text.append(QChar(static_cast<char16_t>(cp)));
    }
    return text;
}

} // namespace

std::span<const TTextEncoding> AvailableEncodings()
{
    return Encodings;
}

QString EncodingName(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TTextEncoding::Utf16LE:
        return QStringLiteral("UTF-16 LE");
    case TTextEncoding::Utf16BE:
        return QStringLiteral("UTF-16 BE");
    case TTextEncoding::Latin1:
        return QStringLiteral("ISO-8859-1");
    case TTextEncoding::Windows1252:
        return QStringLiteral("Windows-1252");
    }
    return {};
}

QString TextFormatName(const TvtnTextFormat& format)
{
    QString name = EncodingName(format.Encoding);
    if (format.ByteOrderMark)
        name += QStringLiteral(" with BOM");
    return name;
}

bool IsSingleByte(TTextEncoding encoding)
{
    return encoding == TTextEncoding::Latin1 || encoding == TTextEncoding::Windows1252;
}

bool IsUtf16(TTextEncoding encoding)
{
    return encoding == TTextEncoding::Utf16LE || encoding == TTextEncoding::Utf16BE;
}

bool IsUnicode(TTextEncoding encoding)
{
    return !IsSingleByte(encoding);
}

size_t DetectByteOrderMark(std::string_view head, TvtnTextFormat& format)
{
    if (head.starts_with("\xEF\xBB\xBF")) {
        format = { TTextEncoding::Utf8, true };
        return 3;
    }
    if (head.starts_with("\xFF\xFE")) {
        format = { TTextEncoding::Utf16LE, true };
        return 2;
    }
    if (head.starts_with("\xFE\xFF")) {
        format = { TTextEncoding::Utf16BE, true };
        return 2;
    }
    return 0;
}

std::string_view ByteOrderMarkBytes(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf8:
        return "\xEF\xBB\xBF";
    case TTextEncoding::Utf16LE:
        return "\xFF\xFE";
    case TTextEncoding::Utf16BE:
        return "\xFE\xFF";
    case TTextEncoding::Latin1:
    case TTextEncoding::Windows1252:
        break;
    }
    return {};
}

size_t FirstNonAscii(std::string_view bytes)
{
    const char* data = bytes.data();
    const size_t size = bytes.size();
    size_t pos = 0;
    for (; pos + 8 <= size; pos += 8) {
        uint64_t word;
        std::memcpy(&word, data + pos, 8);
        if (word & HighBits)
            break;
    }
    for (; pos < size; ++pos)
        if (static_cast<unsigned char>(data[pos]) >= 0x80)
            return pos;
    return size;
}

bool IsAscii(std::string_view bytes)
{
    // No branch per word: the high bits are gathered and looked at once per 32 bytes; the last
    // word overlaps the one before rather than going byte by byte.
    const char* data = bytes.data();
    const size_t size = bytes.size();
    uint64_t gathered = 0;
    if (size < 8) {
        for (size_t pos = 0; pos < size; ++pos)
            gathered |= static_cast<unsigned char>(data[pos]);
        return (gathered & 0x80) == 0;
    }
    size_t pos = 0;
    for (; pos + 32 <= size; pos += 32) {
        uint64_t words[4];
        std::memcpy(words, data + pos, 32);
        gathered |= words[0] | words[1] | words[2] | words[3];
        if (gathered & HighBits)
            return false;
    }
    uint64_t word;
    for (; pos + 8 <= size; pos += 8) {
        std::memcpy(&word, data + pos, 8);
        gathered |= word;
    }
    std::memcpy(&word, data + size - 8, 8);
    gathered |= word;
    return (gathered & HighBits) == 0;
}

namespace {

bool IsValidUtf8Scalar(std::string_view bytes, bool allowTruncatedEnd)
{
    size_t pos = 0;
    while (pos < bytes.size()) {
        pos += FirstNonAscii(bytes.substr(pos));
        while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) >= 0x80) {
            int32_t cp = 0;
            pos += DecodeUtf8(bytes, pos, false, cp);
            if (cp == -2)
                return allowTruncatedEnd;
            if (cp < 0)
                return false;
        }
    }
    return true;
}

#if defined(TABULON_AVX2_UTF8)
// Checks 32 bytes at a time with three table lookups on the nibbles of each byte and the one
// before (the method of Keiser and Lemire, "Validating UTF-8 in less than one instruction per
// byte"), where text with letters of other scripts costs a branch per character otherwise.
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {

constexpr uint8_t TooShort = 1 << 0; // a lead not followed by a continuation byte
constexpr uint8_t TooLong = 1 << 1; // ASCII followed by a continuation byte
constexpr uint8_t Overlong3 = 1 << 2;
constexpr uint8_t TooLarge = 1 << 3;
constexpr uint8_t Surrogate = 1 << 4;
constexpr uint8_t Overlong2 = 1 << 5;
constexpr uint8_t TooLarge1000 = 1 << 6;
constexpr uint8_t Overlong4 = 1 << 6;
constexpr uint8_t TwoContinuations = 1 << 7;
constexpr uint8_t Carry = TooShort | TooLong | TwoContinuations;

// Lookup tables by the high nibble of a byte, the low nibble of that byte, and the high nibble of
// the byte after it: a pair is wrong where all three share a bit.
constexpr std::array<uint8_t, 16> Byte1High { TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong,
    TwoContinuations, TwoContinuations, TwoContinuations, TwoContinuations, TooShort | Overlong2, TooShort,
    TooShort | Overlong3 | Surrogate, TooShort | TooLarge | TooLarge1000 | Overlong4 };
constexpr std::array<uint8_t, 16> Byte1Low { Carry | Overlong3 | Overlong2 | Overlong4, Carry | Overlong2, Carry, Carry,
    Carry | TooLarge, Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000,
    Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000,
    Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000 | Surrogate,
    Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000 };
constexpr std::array<uint8_t, 16> Byte2High { TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort,
    TooShort, TooLong | Overlong2 | TwoContinuations | Overlong3 | TooLarge1000 | Overlong4,
    TooLong | Overlong2 | TwoContinuations | Overlong3 | TooLarge,
    TooLong | Overlong2 | TwoContinuations | Surrogate | TooLarge,
    TooLong | Overlong2 | TwoContinuations | Surrogate | TooLarge, TooShort, TooShort, TooShort, TooShort };
// The largest byte that may stand at each place of a block's end without a sequence left open.
constexpr std::array<uint8_t, 32> LastMax { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0 - 1,
    0xE0 - 1, 0xC0 - 1 };

bool IsValidUtf8(std::string_view bytes)
{
    const __m256i byte1High
        = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&Byte1High)));
    const __m256i byte1Low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&Byte1Low)));
    const __m256i byte2High
        = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&Byte2High)));
    const __m256i lastMax = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(LastMax.data()));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    __m256i error = _mm256_setzero_si256();
    __m256i incomplete = _mm256_setzero_si256();
    __m256i previous = _mm256_setzero_si256();
    alignas(32) char tail[32] = {};
    const char* data = bytes.data();
    for (size_t pos = 0; pos < bytes.size(); pos += 32) {
        const char* block = data + pos;
        if (pos + 32 > bytes.size()) {
            // The tail, padded with ASCII: a sequence cut short by the end meets it and fails.
            std::memcpy(tail, block, bytes.size() - pos);
            block = tail;
        }
        const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
        if (_mm256_movemask_epi8(input) == 0) {
            // ASCII: only a sequence left open at the end of the block before can be wrong.
            error = _mm256_or_si256(error, incomplete);
            previous = input;
            continue;
        }
        // input with the last one, two and three bytes of the block before in front of it.
        const __m256i joined = _mm256_permute2x128_si256(previous, input, 0x21);
        const __m256i previous1 = _mm256_alignr_epi8(input, joined, 15);
        const __m256i previous2 = _mm256_alignr_epi8(input, joined, 14);
        const __m256i previous3 = _mm256_alignr_epi8(input, joined, 13);
        const __m256i high1 = _mm256_shuffle_epi8(byte1High, _mm256_and_si256(_mm256_srli_epi16(previous1, 4), nibble));
        const __m256i low1 = _mm256_shuffle_epi8(byte1Low, _mm256_and_si256(previous1, nibble));
        const __m256i high2 = _mm256_shuffle_epi8(byte2High, _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble));
        const __m256i special = _mm256_and_si256(_mm256_and_si256(high1, low1), high2);
        // Continuations that a three- or four-byte lead two or three bytes back calls for.
        const __m256i third = _mm256_subs_epu8(previous2, _mm256_set1_epi8(char(0xE0 - 0x80)));
        const __m256i fourth = _mm256_subs_epu8(previous3, _mm256_set1_epi8(char(0xF0 - 0x80)));
        const __m256i must = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
        error = _mm256_or_si256(error, _mm256_xor_si256(must, special));
        // A lead in the last three bytes whose sequence does not end in this block.
        incomplete = _mm256_subs_epu8(input, lastMax);
        previous = input;
    }
    error = _mm256_or_si256(error, incomplete);
    return _mm256_testz_si256(error, error) != 0;
}

} // namespace avx2
#pragma GCC pop_options
#endif

std::atomic<bool> Avx2Utf8Allowed { true };

} // namespace

void SetAvx2Utf8Allowed(bool value)
{
    Avx2Utf8Allowed.store(value, std::memory_order_relaxed);
}

bool IsValidUtf8(std::string_view bytes, bool allowTruncatedEnd)
{
    // A short cell is most often ASCII, and the word scan says so before the block check has set
    // up; longer text (a row the load already knows is not ASCII) goes straight to the blocks,
    // which pass ASCII blocks at once anyway.
    if (bytes.size() < 64 && IsAscii(bytes))
        return true;
#if defined(TABULON_AVX2_UTF8)
    static const bool HasAvx2 = __builtin_cpu_supports("avx2");
    if (HasAvx2 && Avx2Utf8Allowed.load(std::memory_order_relaxed)) {
        if (avx2::IsValidUtf8(bytes))
            return true;
        // Only the scalar check tells a sequence cut short by the end from a wrong one.
        return allowTruncatedEnd && IsValidUtf8Scalar(bytes, true);
    }
#endif
    return IsValidUtf8Scalar(bytes, allowTruncatedEnd); // (it skips ASCII a word at a time)
}

TvtnTextFormat DetectTextFormat(std::string_view head, bool headIsWholeFile, size_t& markLength)
{
    TvtnTextFormat format;
    markLength = DetectByteOrderMark(head, format);
    if (markLength > 0)
        return format;
    if (!IsValidUtf8(head, !headIsWholeFile))
        format.Encoding = TTextEncoding::Windows1252;
    return format;
}

char16_t Windows1252ToUnicode(unsigned char byte)
{
    return Windows1252Table[byte];
}

QString DecodeText(TTextEncoding encoding, std::string_view inMemoryBytes)
{
    const auto size = static_cast<qsizetype>(inMemoryBytes.size());
    switch (encoding) {
    case TTextEncoding::Latin1:
        return QString::fromLatin1(inMemoryBytes.data(), size);
    case TTextEncoding::Windows1252: {
        if (IsAscii(inMemoryBytes))
            return QString::fromLatin1(inMemoryBytes.data(), size);
        QString text(size, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        for (qsizetype index = 0; index < size; ++index)
            out[index] = Windows1252Table[static_cast<unsigned char>(inMemoryBytes[static_cast<size_t>(index)])];
        return text;
    }
    case TTextEncoding::Utf8:
        // A cell that is not UTF-8 (only in a document opened as UTF-8 by choice) shows its bytes
        // one for one rather than as replacement characters.
        if (!IsValidUtf8(inMemoryBytes))
            return QString::fromLatin1(inMemoryBytes.data(), size);
        break;
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE:
        break;
    }
    return DecodeUnicode(inMemoryBytes);
}

// The byte a single-byte encoding has for a UTF-16 unit; -1 when it has none.
static int SingleByteFor(TTextEncoding encoding, char16_t unit)
{
    if (encoding == TTextEncoding::Latin1)
        return unit <= 0xFF ? int(unit) : -1;
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return int(unit);
    for (size_t high = 0; high < Windows1252High.size(); ++high)
        if (Windows1252High[high] == unit)
            return int(0x80 + high);
    return -1;
}

bool EncodeText(TTextEncoding encoding, const QString& text, std::string& inMemoryBytes)
{
    inMemoryBytes.clear();
    inMemoryBytes.reserve(static_cast<size_t>(text.size()));
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const auto count = static_cast<size_t>(text.size());
    bool representable = true;
    switch (encoding) {
    case TTextEncoding::Latin1:
    case TTextEncoding::Windows1252:
        for (size_t index = 0; index < count; ++index) {
            const char16_t unit = units[index];
            const int byte = SingleByteFor(encoding, unit);
            if (byte >= 0) {
                inMemoryBytes.push_back(static_cast<char>(byte));
                continue;
            }
            representable = false;
            inMemoryBytes.push_back('?');
            if (IsHighSurrogate(unit) && index + 1 < count && IsLowSurrogate(units[index + 1]))
                ++index;
        }
        return representable;
    case TTextEncoding::Utf8:
        // A UTF-8 file cannot hold a lone surrogate.
        return UnitsToUtf8(
            count, [&](size_t index) { return static_cast<char32_t>(units[index]); }, inMemoryBytes, true);
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE:
        UnitsToUtf8(
            count, [&](size_t index) { return static_cast<char32_t>(units[index]); }, inMemoryBytes, false);
        return true;
    }
    return false;
}

std::string Utf16ToUtf8(std::string_view utf16, bool bigEndian)
{
    std::string out;
    const size_t count = utf16.size() / 2;
    const auto* data = reinterpret_cast<const unsigned char*>(utf16.data());
    if (bigEndian)
        UnitsToUtf8(
            count, [&](size_t index) { return static_cast<char32_t>((data[2 * index] << 8) | data[2 * index + 1]); },
            out, false);
    else
        UnitsToUtf8(
            count, [&](size_t index) { return static_cast<char32_t>(data[2 * index] | (data[2 * index + 1] << 8)); },
            out, false);
    if (utf16.size() % 2 != 0)
        AppendUtf8(out, Replacement);
    return out;
}

void AppendUtf8AsUtf16(std::string& out, std::string_view utf8, bool bigEndian)
{
    // A byte gives at most one unit (a four-byte sequence two), so twice the bytes is room enough.
    const size_t start = out.size();
    out.resize(start + 2 * utf8.size());
    char* const begin = out.data();
    char* p = begin + start;
    size_t pos = 0;
    while (pos < utf8.size()) {
        const unsigned char byte = static_cast<unsigned char>(utf8[pos]);
        if (byte < 0x80) {
            p = PutUnit(p, byte, bigEndian);
            ++pos;
            continue;
        }
        int32_t cp = 0;
        pos += DecodeUtf8(utf8, pos, true, cp);
        if (cp < 0) {
            p = PutUnit(p, static_cast<char16_t>(Replacement), bigEndian);
        } else if (cp >= 0x10000) {
            const auto value = static_cast<char32_t>(cp - 0x10000);
            p = PutUnit(p, static_cast<char16_t>(0xD800 + (value >> 10)), bigEndian);
            p = PutUnit(p, static_cast<char16_t>(0xDC00 + (value & 0x3FF)), bigEndian);
        } else {
            p = PutUnit(p, static_cast<char16_t>(cp), bigEndian);
        }
    }
    out.resize(static_cast<size_t>(p - begin));
}

QString SeparatorCodeProblem(TTextEncoding encoding, char delimiter, char quote)
{
    if (!IsUnicode(encoding))
        return {};
    const auto delimiterCode = static_cast<unsigned char>(delimiter);
    const auto quoteCode = static_cast<unsigned char>(quote);
    QString what;
    if (delimiterCode >= 128)
        what = QStringLiteral("The delimiter (code %1)").arg(delimiterCode);
    else if (quoteCode >= 128)
        what = QStringLiteral("The quote character (code %1)").arg(quoteCode);
    else
        return {};
    return QStringLiteral("%1 cannot be used in a %2 document: there the codes 128 to 255 are parts of other "
                          "characters. Choose another one, or reopen the file with a single-byte encoding.")
        .arg(what, EncodingName(encoding));
}
