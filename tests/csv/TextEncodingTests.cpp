#include "csv/TextEncoding.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

QString Units(std::initializer_list<char16_t> units)
{
    QString text;
    for (char16_t unit : units)
        text.append(QChar(unit));
    return text;
}

} // namespace

TEST(TextEncodingTest, Windows1252DecodesAndEncodesTheTable)
{
    const struct
    {
        int Byte;
        char16_t Unicode;
    } cases[] = {
        { 0x41, u'A' },
        { 0x80, u'\u20AC' }, // euro sign
        { 0x8A, u'\u0160' },
        { 0x92, u'\u2019' },
        { 0x9F, u'\u0178' },
        { 0xA0, u'\u00A0' },
        { 0xE9, u'\u00E9' },
        { 0xFF, u'\u00FF' },
        // The five bytes the code page leaves undefined keep their value as C1 controls.
        { 0x81, u'\u0081' },
        { 0x8D, u'\u008D' },
        { 0x8F, u'\u008F' },
        { 0x90, u'\u0090' },
        { 0x9D, u'\u009D' },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Byte);
        const std::string byte = Bytes({ c.Byte });
        EXPECT_EQ(DecodeText(TTextEncoding::Windows1252, byte), QString(QChar(c.Unicode)));
        std::string encoded;
        EXPECT_TRUE(EncodeText(TTextEncoding::Windows1252, QString(QChar(c.Unicode)), encoded));
        EXPECT_EQ(encoded, byte);
    }
}

TEST(TextEncodingTest, EverySingleByteRoundTrips)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    for (TTextEncoding encoding : { TTextEncoding::Latin1, TTextEncoding::Windows1252 }) {
        SCOPED_TRACE(EncodingName(encoding).toStdString());
        const QString text = DecodeText(encoding, all);
        ASSERT_EQ(text.size(), 256);
        std::string back;
        EXPECT_TRUE(EncodeText(encoding, text, back));
        EXPECT_EQ(back, all);
    }
}

TEST(TextEncodingTest, CharactersAnEncodingLacksFailAndBecomeQuestionMarks)
{
    const struct
    {
        TTextEncoding Encoding;
        QString Text;
        bool Representable;
        std::string Bytes;
    } cases[] = {
        { TTextEncoding::Latin1, QStringLiteral("caf\u00E9"), true, "caf\xE9" },
        { TTextEncoding::Latin1, QStringLiteral("\u20AC5"), false, "?5" },
        { TTextEncoding::Windows1252, QStringLiteral("\u20AC5"), true,
            "\x80"
            "5" },
        { TTextEncoding::Windows1252, QStringLiteral("a\u0080b"), false, "a?b" }, // defined there as the euro
        { TTextEncoding::Windows1252, QStringLiteral("\u4E2D"), false, "?" },
        // A character outside the BMP is one question mark, not two.
        { TTextEncoding::Windows1252, QString::fromUtf8("x\xF0\x9F\x98\x80y"), false, "x?y" },
        { TTextEncoding::Utf8, QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80"), true, "\xC3\xA9\xF0\x9F\x98\x80" },
        // UTF-8 cannot hold a lone surrogate; UTF-16 can.
        { TTextEncoding::Utf8, Units({ u'a', 0xD800 }), false, "a\xEF\xBF\xBD" },
        { TTextEncoding::Utf16LE, Units({ u'a', 0xD800 }), true, "a\xED\xA0\x80" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        std::string bytes = "stale";
        EXPECT_EQ(EncodeText(c.Encoding, c.Text, bytes), c.Representable);
        EXPECT_EQ(bytes, c.Bytes);
    }
}

TEST(TextEncodingTest, Utf8DocumentsReadInvalidCellsAsLatin1)
{
    EXPECT_EQ(DecodeText(TTextEncoding::Utf8, "caf\xC3\xA9"), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(DecodeText(TTextEncoding::Utf8, "caf\xE9"), QStringLiteral("caf\u00E9"));
    // The generalized form of a surrogate is no UTF-8, but a UTF-16 document keeps one so.
    EXPECT_EQ(DecodeText(TTextEncoding::Utf8, "\xED\xA0\x80").size(), 3);
    EXPECT_EQ(DecodeText(TTextEncoding::Utf16BE, "\xED\xA0\x80"), Units({ 0xD800 }));
    EXPECT_EQ(DecodeText(TTextEncoding::Utf16LE, "a\xFF"), Units({ u'a', 0xFFFD }));
}

TEST(TextEncodingTest, Utf16ConvertsBothWaysWithoutLoss)
{
    const struct
    {
        const char* Name;
        std::string Utf16LE; // the units in little-endian order
        std::string Utf8;
    } cases[] = {
        { "ASCII", Bytes({ 'a', 0, ',', 0, '\r', 0, '\n', 0 }), "a,\r\n" },
        { "two and three bytes", Bytes({ 0xE9, 0x00, 0xAC, 0x20 }), "\xC3\xA9\xE2\x82\xAC" },
        { "pair", Bytes({ 0x3D, 0xD8, 0x00, 0xDE }), "\xF0\x9F\x98\x80" },
        { "lone high", Bytes({ 0x3D, 0xD8, 'x', 0 }),
            "\xED\xA0\xBD"
            "x" },
        { "lone low", Bytes({ 0x00, 0xDE }), "\xED\xB8\x80" },
        { "low before high", Bytes({ 0x00, 0xDE, 0x3D, 0xD8 }), "\xED\xB8\x80\xED\xA0\xBD" },
        { "empty", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Utf16ToUtf8(c.Utf16LE, false), c.Utf8);
        std::string littleEndian;
        AppendUtf8AsUtf16(littleEndian, c.Utf8, false);
        EXPECT_EQ(littleEndian, c.Utf16LE);

        std::string utf16BE = c.Utf16LE;
        for (size_t i = 0; i + 1 < utf16BE.size(); i += 2)
            std::swap(utf16BE[i], utf16BE[i + 1]);
        EXPECT_EQ(Utf16ToUtf8(utf16BE, true), c.Utf8);
        std::string bigEndian = "keep";
        AppendUtf8AsUtf16(bigEndian, c.Utf8, true);
        EXPECT_EQ(bigEndian, "keep" + utf16BE);
    }
}

TEST(TextEncodingTest, MalformedInputNeverCrashes)
{
    // An odd trailing byte is one replacement character.
    EXPECT_EQ(Utf16ToUtf8(Bytes({ 'a', 0, 'b' }), false), "a\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8(Bytes({ 0x41 }), true), "\xEF\xBF\xBD");
    // Malformed UTF-8 becomes U+FFFD per bad sequence; a cut sequence too.
    std::string out;
    AppendUtf8AsUtf16(out, "\xFF\xC3", false);
    EXPECT_EQ(out, Bytes({ 0xFD, 0xFF, 0xFD, 0xFF }));
}

TEST(TextEncodingTest, ByteOrderMarksAndDetection)
{
    const struct
    {
        const char* Name;
        std::string Head;
        bool WholeFile;
        TvtnTextFormat Format;
        size_t MarkLength;
    } cases[] = {
        { "UTF-8 mark", "\xEF\xBB\xBF\"a\"", true, { TTextEncoding::Utf8, true }, 3 },
        { "UTF-16 LE mark",
            "\xFF\xFE"
            "a",
            true, { TTextEncoding::Utf16LE, true }, 2 },
        { "UTF-16 BE mark", "\xFE\xFF", true, { TTextEncoding::Utf16BE, true }, 2 },
        { "half a UTF-8 mark", "\xEF\xBB", true, { TTextEncoding::Windows1252, false }, 0 },
        { "plain ASCII", "a,b\r\n", true, { TTextEncoding::Utf8, false }, 0 },
        { "UTF-8 text", "caf\xC3\xA9", true, { TTextEncoding::Utf8, false }, 0 },
        { "Latin text", "caf\xE9", true, { TTextEncoding::Windows1252, false }, 0 },
        // A head that stops inside a character is still UTF-8; a whole file that does is not.
        { "cut head", "caf\xC3", false, { TTextEncoding::Utf8, false }, 0 },
        { "cut file", "caf\xC3", true, { TTextEncoding::Windows1252, false }, 0 },
        { "empty", "", true, { TTextEncoding::Utf8, false }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        size_t markLength = 99;
        EXPECT_EQ(DetectTextFormat(c.Head, c.WholeFile, markLength), c.Format);
        EXPECT_EQ(markLength, c.MarkLength);
        if (c.Format.ByteOrderMark) {
            EXPECT_TRUE(std::string_view(c.Head).starts_with(ByteOrderMarkBytes(c.Format.Encoding)));
        }
    }
    EXPECT_TRUE(ByteOrderMarkBytes(TTextEncoding::Windows1252).empty());
    EXPECT_EQ(TextFormatName({ TTextEncoding::Utf16LE, true }), QStringLiteral("UTF-16 LE with BOM"));
    EXPECT_EQ(TextFormatName({ TTextEncoding::Latin1, false }), QStringLiteral("ISO-8859-1"));
}

TEST(TextEncodingTest, Utf8ValidityAndTheAsciiScan)
{
    const struct
    {
        std::string Bytes;
        bool Valid;
    } cases[] = {
        { "", true }, { "plain ascii text longer than one word", true },
        { "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", true }, { "\xC0\xAF", false }, // overlong
        { "\xE0\x80\xAF", false }, // overlong
        { "\xED\xA0\x80", false }, // surrogate
        { "\xF4\x90\x80\x80", false }, // past U+10FFFF
        { "\xC3(", false }, { "0123456789abcdef\xFF", false }, // the bad byte after whole words
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bytes);
        EXPECT_EQ(IsValidUtf8(c.Bytes), c.Valid);
    }
    // One high byte at every kind of place: in a 32-byte block, a word, the byte tail.
    const std::string ascii(71, 'a');
    EXPECT_TRUE(IsAscii(ascii));
    EXPECT_EQ(FirstNonAscii(ascii), ascii.size());
    for (size_t at : { 0, 7, 8, 31, 32, 63, 64, 70 }) {
        SCOPED_TRACE(at);
        std::string text = ascii;
        text[at] = '\xC3';
        EXPECT_FALSE(IsAscii(text));
        EXPECT_EQ(FirstNonAscii(text), at);
        EXPECT_FALSE(IsValidUtf8(text));
        EXPECT_TRUE(IsValidUtf8(text.substr(0, at + 1), true)); // cut after the lead byte
    }
}

// The 32-byte block check must agree with the byte-by-byte one on every kind of sequence, also
// where it crosses from one block into the next or is cut short by the end.
TEST(TextEncodingTest, BlockUtf8CheckAgreesWithTheByteByByteOne)
{
    struct TRestore
    {
        ~TRestore() { SetAvx2Utf8Allowed(true); }
    } restore;
    const auto both = [](std::string_view bytes, bool truncatedEnd) {
        SetAvx2Utf8Allowed(true);
        const bool block = IsValidUtf8(bytes, truncatedEnd);
        SetAvx2Utf8Allowed(false);
        return std::pair(block, IsValidUtf8(bytes, truncatedEnd));
    };
    // (Past the second byte only continuation or not matters.)
    const unsigned char tails[] = { 0x41, 0x80, 0xBF, 0xC3, 0xF0 };
    size_t differences = 0;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned second = 0; second <= 0xFF; ++second) {
            for (const unsigned char third : tails) {
                for (const unsigned char fourth : tails) {
                    for (const size_t at : { 0, 30, 31 }) {
                        std::string text(64, 'x');
                        text[at] = char(lead);
                        text[at + 1] = char(second);
                        text[at + 2] = char(third);
                        text[at + 3] = char(fourth);
                        const auto [block, bytewise] = both(text, false);
                        differences += block != bytewise ? 1 : 0;
                        const std::string_view cut = std::string_view(text).substr(0, at + 3);
                        const auto [blockCut, bytewiseCut] = both(cut, true);
                        differences += blockCut != bytewiseCut ? 1 : 0;
                    }
                }
            }
        }
    }
    EXPECT_EQ(differences, 0u);

    // Long valid text of every sequence length, then each byte of it broken in turn.
    const char* const pieces[] = { "a", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF", " " };
    std::string text;
    unsigned seed = 3;
    while (text.size() < 300) {
        seed = seed * 1103515245u + 12345u;
        text += pieces[(seed >> 16) % 6];
    }
    EXPECT_EQ(both(text, false), std::pair(true, true));
    for (size_t at = 0; at < text.size(); ++at) {
        for (const char broken : { '\x80', '\xC1', '\xE0', '\xED', '\xF5', 'b' }) {
            std::string damaged = text;
            damaged[at] = broken;
            const auto [block, bytewise] = both(damaged, false);
            EXPECT_EQ(block, bytewise) << "byte " << at << " set to " << int(static_cast<unsigned char>(broken));
        }
    }
}

TEST(TextEncodingTest, LongMixedTextRoundTripsThroughUtf16)
{
    // Runs of one-, two-, three- and four-byte characters and lone high surrogates, long enough
    // that the conversion has to make room more than once. (A lone low one right after a lone
    // high one would come back as the pair they make in UTF-16.)
    const char* const pieces[] = { "a", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xED\xA0\x80" };
    std::string text;
    unsigned seed = 7;
    while (text.size() < 100000) {
        seed = seed * 1103515245 + 12345;
        const char* piece = pieces[(seed >> 16) % 5];
        for (unsigned run = (seed >> 8) % 50; run > 0; --run)
            text += piece;
    }
    for (bool bigEndian : { false, true }) {
        SCOPED_TRACE(bigEndian);
        std::string wide;
        AppendUtf8AsUtf16(wide, text, bigEndian);
        EXPECT_EQ(Utf16ToUtf8(wide, bigEndian), text);
    }
}
