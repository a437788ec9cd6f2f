// The load worker's width measure against what painting lays out: every text measured with
// TvtnGridTextMeasure must come within 2 pixels or 2 % of QFontMetrics::horizontalAdvance of the
// decoded text, in the grid's font, on any thread.

#include "csv/TextEncoding.h"
#include "ui/frames/EditorFrame.h"
#include "ui/grid/GridTextMeasure.h"

#include <QFont>
#include <QFontMetrics>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Concatenates text times times; zero or fewer gives an empty string.
std::string Repeat(std::string_view text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// One measured text as raw bytes, the encoding that decodes them, and the name its test instance
// is reported under.
struct TWidthCase
{
    const char* Name;
    TTextEncoding Encoding;
    std::string Bytes;
};

// googletest prints a parameter through this function, so failures show the case's name instead of
// its raw bytes.
void PrintTo(const TWidthCase& widthCase, std::ostream* out)
{
    *out << widthCase.Name;
}

// A function-local static, built once on first call and shared by the parameterized suite and by
// OtherThreadsMeasureTheSame. Its cases cover many scripts, emoji sequences, combining marks,
// tabs, controls and malformed bytes in each encoding.
const std::vector<TWidthCase>& Cases()
{
    using enum TTextEncoding;
    static const std::vector<TWidthCase> cases = {
        { "AsciiWords", Utf8, "Hello, World" },
        { "AsciiNumbers", Utf8, "2024-01-15 12:34:56.789" },
        { "AsciiSentence", Utf8, "The quick brown fox jumps over the lazy dog" },
        { "AsciiSpaces", Utf8, "  padded  with   spaces  " },
        // Thousands of characters: whole-pixel advances would drift by hundreds of pixels.
        { "AsciiLong", Utf8, Repeat("every story varies by year; ", 200) },
        { "LatinAccents", Utf8, "Jürgen Müller, François Lefèvre" },
        { "LatinKerned", Utf8, "Tomás Ávila, Yvette VanWyk, AVATAR TOYOTA ÅVÆ" },
        { "LatinKernedPairs", Utf8, "ÁVÁTÁR TÓYÓTÁ, WÁVÝ ÝÁWÁ, Tŷ Tŵ" },
        { "LatinExtended", Utf8, "Łódź, Ærøskøbing, Þórður, Đà Nẵng, Œuvre" },
        { "Cyrillic", Utf8, "Александр Пушкин, Санкт-Петербург 190000" },
        { "Greek", Utf8, "Ελληνική Δημοκρατία, Θεσσαλονίκη 54624" },
        { "ChineseWithPunctuation", Utf8, "北京市朝阳区建国路88号，中国（北京）" },
        { "JapaneseKanaAndDigits", Utf8, "東京都渋谷区神南1-2-3 さくら 12 ソフト、株式会社" },
        // Qt draws digits after kana with the kana's face, narrower than the grid's.
        { "DigitsAfterKana", Utf8, "さくら 1234567890 1234567890" },
        { "DigitsBeforeKana", Utf8, "123 さくら" },
        { "SymbolsAfterCyrillic", Utf8, "Ж ⟜⟜⟜⟜ ⎷⎷ Ж" },
        { "Korean", Utf8, "서울특별시 강남구 테헤란로 123" },
        { "Arabic", Utf8, "مرحبا بالعالم 123" },
        { "Hebrew", Utf8, "שלום עולם" },
        { "Devanagari", Utf8, "नमस्ते दुनिया" },
        { "Thai", Utf8, "สวัสดีครับ" },
        { "HangulJamo", Utf8, "\u1100\u1161\u11A8 x" },
        { "EmojiSingle", Utf8, "ok 😀" },
        { "EmojiFamily", Utf8, "👨‍👩‍👧‍👦 family" },
        { "EmojiFlags", Utf8, "🇩🇪🇫🇷🇯🇵" },
        { "EmojiSkinTone", Utf8, "👍🏽 отлично" },
        { "EmojiKeycap", Utf8, "#️⃣ 1️⃣" },
        { "EmojiPresentation", Utf8, "❤️ ☺️ ✅" },
        { "EmojiTagFlag", Utf8, "🏴󠁧󠁢󠁳󠁣󠁴󠁿 Scotland" },
        { "EmojiAfterCyrillic", Utf8, "клиент ✅ 👍🏽" },
        { "CombiningMarks", Utf8, "e\u0301te\u0301, n\u0303o, A\u030A" },
        { "StackedMarks", Utf8, "Z\u0351\u036B\u0343\u036A a\u0308\u0301" },
        { "MarkFirst", Utf8, "\u0301 starts" },
        { "KanaWithVoicingMark", Utf8, "か\u3099き\u3099" },
        { "Tabs", Utf8, "a\tb\t\tc" },
        { "TabAfterText", Utf8, "name:\tvalue" },
        { "TabAfterNonAscii", Utf8, "größe\t12\tЖ" },
        { "LineBreaks", Utf8, "line one\nline two\r\nthree" },
        { "Controls", Utf8,
            "a\x01"
            "b\x1f"
            "c\x7f" },
        { "C1Controls", Utf8, "a\u0085b\u0080" },
        { "ZeroWidth", Utf8, "soft\u00ADhyphen zero\u200Bwidth word\u2060joiner \uFEFF" },
        { "StringTerminator", Utf8, "before\u009Cafter" },
        { "LongMixed", Utf8, Repeat("Müller, Пушкин, Ελλάδα, 東京 2024 😀; ", 60) },
        { "InvalidUtf8", Utf8, "caf\xe9 au lait" },
        { "InvalidUtf8WithTerminator", Utf8,
            "abc\x9c"
            "def" },
        { "InvalidAfterTerminator", Utf8, "ok\xc2\x9c then \xff" },
        { "TruncatedUtf8", Utf8, "euro \xe2\x82" },
        { "OverlongUtf8", Utf8, "\xc0\xaf x" },
        { "SurrogateInUtf8", Utf8, "\xed\xa0\x80 x" },
        { "Windows1252", Windows1252,
            "\x80 100, \x93quoted\x94 \x9c"
            "uvre \x85 na\xefve" },
        { "Windows1252Undefined", Windows1252,
            "a\x81\x8d\x8f\x90\x9d"
            "b" },
        { "Latin1", Latin1, "caf\xe9, \xbd \xd7 \xa9 \xdf" },
        { "Latin1Terminator", Latin1,
            "abc\x9c"
            "def" },
        { "Utf16LoneSurrogate", Utf16LE, "x\xed\xa0\x80y" },
        { "Utf16Malformed", Utf16BE, "x\xff y \xe2\x82" },
    };
    return cases;
}

// The width painting would lay out: the bytes decoded with the case's own encoding, then measured
// by QFontMetrics in the grid's cell font.
int32_t Reference(const TWidthCase& widthCase)
{
    return QFontMetrics(TEditorFrame::CellFont()).horizontalAdvance(DecodeText(widthCase.Encoding, widthCase.Bytes));
}

std::shared_ptr<const IvtnTextMeasure> MeasureFor(TTextEncoding encoding)
{
    // The encoding callback always returns the fixed encoding here; AsksTheEncodingForEachText
    // uses one that changes.
    return MakeGridTextMeasure(TEditorFrame::CellFont(), [encoding] { return encoding; });
}

// The greater of 2 pixels and 2 %, in integer division: a reference of 80 gives 2, 300 gives 6 and
// 1000 gives 20.
int32_t Tolerance(int32_t reference)
{
    return std::max(2, reference / 50);
}

class GridTextMeasureTest : public ::testing::TestWithParam<TWidthCase>
{
};

TEST_P(GridTextMeasureTest, MatchesTheLaidOutWidth)
{
    const TWidthCase& widthCase = GetParam();
    const std::shared_ptr<const IvtnTextMeasure> measure = MeasureFor(widthCase.Encoding);
    const int32_t reference = Reference(widthCase);
    // A text laid out with no width would make the tolerance check meaningless, so every case must
    // draw something.
    ASSERT_GT(reference, 0);
    EXPECT_NEAR(measure->TextWidth(widthCase.Bytes), reference, Tolerance(reference));
    // Once the caches are filled too.
    EXPECT_NEAR(measure->TextWidth(widthCase.Bytes), reference, Tolerance(reference));
}

// Both the laid-out width and the measure must fit within bytes times MaxWidthPerByte; the
// products are taken in int64 so long cases cannot overflow, AsciiLong being 28 bytes times 200 =
// 5600 bytes.
TEST_P(GridTextMeasureTest, NeverExceedsItsBound)
{
    const TWidthCase& widthCase = GetParam();
    const std::shared_ptr<const IvtnTextMeasure> measure = MeasureFor(widthCase.Encoding);
    ASSERT_GT(measure->MaxWidthPerByte(), 0);
    EXPECT_LE(int64_t(Reference(widthCase)), int64_t(widthCase.Bytes.size()) * measure->MaxWidthPerByte());
    EXPECT_LE(
        int64_t(measure->TextWidth(widthCase.Bytes)), int64_t(widthCase.Bytes.size()) * measure->MaxWidthPerByte());
}

// Each instance is named after its case's Name, which googletest requires to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, GridTextMeasureTest, ::testing::ValuesIn(Cases()),
    [](const ::testing::TestParamInfo<TWidthCase>& info) { return std::string(info.param.Name); });

// Each ASCII byte, byte 0 included, is measured alone and between letters, and must match within 1
// pixel, tighter than the cases' tolerance.
TEST(GridTextMeasure, EveryAsciiByteInContextMatches)
{
    // The table path: a tab jumps to its stop, a line feed has no width in a text, a control
    // draws its box.
    const std::shared_ptr<const IvtnTextMeasure> measure = MeasureFor(TTextEncoding::Utf8);
    const QFontMetrics metrics(TEditorFrame::CellFont());
    for (int byte = 0; byte < 128; ++byte) {
        for (const std::string& text : { std::string("nn") + char(byte) + "n", std::string(1, char(byte)) }) {
            SCOPED_TRACE(byte);
            EXPECT_NEAR(measure->TextWidth(text), metrics.horizontalAdvance(DecodeText(TTextEncoding::Utf8, text)), 1);
        }
    }
}

TEST(GridTextMeasure, TabsReachTheirStopsWherever)
{
    const std::shared_ptr<const IvtnTextMeasure> measure = MeasureFor(TTextEncoding::Utf8);
    const QFontMetrics metrics(TEditorFrame::CellFont());
    // Tabs after 0 to 39 letters, single-byte 'a' or a two-byte UTF-8 letter, so each tab starts
    // from a different offset; the second tab comes one letter after the first.
    for (int length = 0; length < 40; ++length) {
        for (const char* letter : { "a", "\xc3\xa9" }) {
            const std::string text = Repeat(letter, length) + "\t" + letter + "\t";
            SCOPED_TRACE(text);
            EXPECT_NEAR(measure->TextWidth(text), metrics.horizontalAdvance(QString::fromStdString(text)), 1);
        }
    }
}

TEST(GridTextMeasure, AsksTheEncodingForEachText)
{
    // A load that finds a file is not UTF-8 after all measures again as Windows-1252.
    std::atomic<TTextEncoding> encoding = TTextEncoding::Utf8;
    // The measure is built once while the encoding changes between calls, so each call must ask
    // the callback again; the atomic lets the callback be read from any thread.
    const std::shared_ptr<const IvtnTextMeasure> measure
        = MakeGridTextMeasure(TEditorFrame::CellFont(), [&encoding] { return encoding.load(); });
    const QFontMetrics metrics(TEditorFrame::CellFont());
    const std::string text = "\xc3\x86\xc3\x98\xc3\x85 \xe2\x80\x94 \xc5\x93";
    for (const TTextEncoding next : { TTextEncoding::Utf8, TTextEncoding::Windows1252, TTextEncoding::Latin1 }) {
        encoding = next;
        const int32_t reference = metrics.horizontalAdvance(DecodeText(next, text));
        EXPECT_NEAR(measure->TextWidth(text), reference, Tolerance(reference)) << EncodingName(next).toStdString();
    }
}

TEST(GridTextMeasure, OtherThreadsMeasureTheSame)
{
    const std::shared_ptr<const IvtnTextMeasure> measure = MeasureFor(TTextEncoding::Utf8);
    // Only UTF-8 cases, because this measure always decodes as UTF-8.
    std::vector<std::string> texts;
    for (const TWidthCase& widthCase : Cases())
        if (widthCase.Encoding == TTextEncoding::Utf8)
            texts.push_back(widthCase.Bytes);
    std::vector<int32_t> expected;
    for (const std::string& text : texts)
        expected.push_back(measure->TextWidth(text));
    // Two threads at once, each with caches of its own that start empty.
    std::vector<std::vector<int32_t>> measured(2);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of measured, which is sized before the threads start
    // and never resized, so the references captured stay valid.
    for (auto& widths : measured) {
        threads.emplace_back([&measure, &texts, &widths] {
            // Each round clears its list first, so after three rounds it holds one pass, measured
            // with caches filled by the earlier rounds.
            for (int round = 0; round < 3; ++round) {
                widths.clear();
                for (const std::string& text : texts)
                    widths.push_back(measure->TextWidth(text));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const std::vector<int32_t>& widths : measured)
        EXPECT_EQ(widths, expected);
}

// Words met before are summed from what they added then, which must not depend on what stood
// before them in that text (a run of another script, kerning, a tab): each text measures the
// same with caches that saw every other text first as with caches that start empty.
TEST(GridTextMeasure, WordsMetBeforeAddTheSameInAnyText)
{
    const char* const starts[] = { "", "1 ", "\xe6\xbc\xa2\xe5\xad\x97 ", "\xe3\x81\x8b\xe3\x81\xaa 2 ", "AV ",
        "\xce\xa9mega ", "\xd0\x90\xd0\x91\xd0\x92 ", "x\t", "e\xcc\x81 " };
    const char* const words[] = { "l\xc6\xb0\xe1\xbb\xa3ng ", "price ", "\xd0\xa6\xd0\xb5\xd0\xbd\xd0\xb0 ",
        "\xe4\xbe\xa1\xe6\xa0\xbc ", "\xce\xba\xce\xb1\xce\xbb\xce\xb7 ", "To\xcc\x88 ", "Wave", "AVAV " };
    // 9 starts times 8 words times 5 endings make 360 texts; each word is doubled so its second
    // copy can be summed from what the first added.
    std::vector<std::string> texts;
    for (const char* start : starts)
        for (const char* first : words)
            for (const char* second : { "", "Wave", "\xd0\xa6\xd0\xb5\xd0\xbd\xd0\xb0", "12", "\xcc\x81x" })
                texts.push_back(std::string(start) + first + first + second);
    // Every text is measured once to fill the warm caches; each one is then compared with a new
    // measure that has seen nothing.
    const std::shared_ptr<const IvtnTextMeasure> warm = MeasureFor(TTextEncoding::Utf8);
    for (const std::string& text : texts)
        warm->TextWidth(text);
    for (const std::string& text : texts) {
        const int32_t cold = MeasureFor(TTextEncoding::Utf8)->TextWidth(text);
        EXPECT_EQ(warm->TextWidth(text), cold) << text;
    }
}

TEST(GridTextMeasure, NoCharacterIsWiderThanTheBoundPerByte)
{
    // Every character of one or two UTF-8 bytes, and samples of the longer ones (CJK, symbols,
    // emoji, rare scripts), each alone; every byte of the single-byte encodings.
    const std::shared_ptr<const IvtnTextMeasure> measure = MeasureFor(TTextEncoding::Utf8);
    // The bound holds per UTF-8 byte, so a character of n bytes may be at most n times as wide.
    const int64_t bound = measure->MaxWidthPerByte();
    const QFontMetrics metrics(TEditorFrame::CellFont());
    std::vector<char32_t> characters;
    // Every code point of one or two UTF-8 bytes, every 7th of three bytes without the surrogate
    // range, every 3rd in the emoji range and every 997th above.
    for (char32_t cp = 1; cp < 0x800; ++cp)
        characters.push_back(cp);
    for (char32_t cp = 0x800; cp < 0x10000; cp += 7)
        if (cp < 0xD800 || cp > 0xDFFF)
            characters.push_back(cp);
    for (char32_t cp = 0x1F300; cp < 0x1FB00; cp += 3)
        characters.push_back(cp);
    for (char32_t cp = 0x10000; cp < 0x30000; cp += 997)
        characters.push_back(cp);
    for (const char32_t cp : characters) {
        const QString character = QString::fromUcs4(&cp, 1);
        const std::string bytes = character.toStdString();
        SCOPED_TRACE(uint32_t(cp));
        EXPECT_LE(int64_t(metrics.horizontalAdvance(character)), int64_t(bytes.size()) * bound);
        EXPECT_LE(int64_t(measure->TextWidth(bytes)), int64_t(bytes.size()) * bound);
    }
    for (const TTextEncoding encoding : { TTextEncoding::Latin1, TTextEncoding::Windows1252 }) {
        const std::shared_ptr<const IvtnTextMeasure> single = MeasureFor(encoding);
        // Each single-byte encoding gets its own measure and bound; a text is one byte, so each
        // character's width must fit within one byte's bound.
        for (int byte = 1; byte < 256; ++byte) {
            const std::string text(1, char(byte));
            SCOPED_TRACE(byte);
            EXPECT_LE(int64_t(metrics.horizontalAdvance(DecodeText(encoding, text))), single->MaxWidthPerByte());
            EXPECT_LE(int64_t(single->TextWidth(text)), single->MaxWidthPerByte());
        }
    }
}

} // namespace
