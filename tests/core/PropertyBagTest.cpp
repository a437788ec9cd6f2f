/*
 * Tests TvtnPropertyBag, an ordered store of name/value text pairs whose names match without
 * regard to case. Its typed getters and setters convert values to and from text. An empty value
 * removes an existing entry, and a typed read of a missing or empty value returns the caller's
 * default. Text that does not convert raises EConvertError naming the setting and, when a source
 * name is set, the file. Date texts follow the current locale's short formats, so those tests pin
 * a locale, and the last test reads while another thread writes.
 */
#include "core/PropertyBag.h"

#include "SettingsTestSupport.h"
#include "core/Errors.h"

#include <QLocale>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Builds an expected entry list from UTF-8 literals in the order given.
std::vector<std::pair<QString, QString>> Pairs(std::initializer_list<std::pair<const char*, const char*>> list)
{
    std::vector<std::pair<QString, QString>> out;
    for (const auto& [name, value] : list)
        out.emplace_back(S(name), S(value));
    return out;
}

TEST(PropertyBagTest, NamesIgnoreCaseAndKeepTheFirstSpelling)
{
    TvtnPropertyBag bag;
    bag.SetString(S("Search.FindWhat"), S("one"));
    bag.SetString(S("other"), S("x"));
    bag.SetString(S("search.findwhat"), S("two"));
    bag.SetString(S("SEARCH.FINDWHAT"), S("three"));
    // The first spelling is kept and the last value wins; no duplicate entry appears.
    EXPECT_EQ(bag.Entries(), Pairs({ { "Search.FindWhat", "three" }, { "other", "x" } }));
    EXPECT_EQ(bag.GetString(S("search.FINDWHAT"), S("default")), S("three"));
    EXPECT_EQ(bag.Count(), 2);
    EXPECT_EQ(bag.Names(0), S("Search.FindWhat"));
    EXPECT_EQ(bag.ValueFromIndex(1), S("x"));
}

TEST(PropertyBagTest, EmptyValueRemovesAnExistingEntryAndKeepsTheOthersFindable)
{
    TvtnPropertyBag bag;
    bag.SetString(S("a"), S("1"));
    bag.SetString(S("b"), S("2"));
    bag.SetString(S("c"), S("3"));
    // An empty value removes the entry, even when the name given differs in case.
    bag.SetString(S("B"), QString());
    EXPECT_EQ(bag.Entries(), Pairs({ { "a", "1" }, { "c", "3" } }));
    EXPECT_EQ(bag.GetString(S("b"), S("gone")), S("gone"));
    // The entries after the removed one moved down; lookups and updates still find them.
    bag.SetString(S("c"), S("33"));
    // A removed name that is set again goes to the end.
    bag.SetString(S("b"), S("22"));
    EXPECT_EQ(bag.Entries(), Pairs({ { "a", "1" }, { "c", "33" }, { "b", "22" } }));
    EXPECT_EQ(bag.Value(S("C")), S("33"));
}

TEST(PropertyBagTest, EmptyValueForANewNameAppendsAnEntryThatReadsAsMissing)
{
    TvtnPropertyBag bag;
    // A new name with an empty value is still appended, unlike an empty value for an existing
    // name, which removes it.
    bag.SetString(S("empty"), QString());
    ASSERT_EQ(bag.Count(), 1);
    EXPECT_EQ(bag.Names(0), S("empty"));
    EXPECT_EQ(bag.ValueFromIndex(0), QString());
    EXPECT_EQ(bag.GetString(S("empty"), S("d")), S("d"));
    EXPECT_EQ(bag.GetInteger(S("empty"), 7), 7);
    // Typed getters treat the stored empty value as missing and return the default.
    EXPECT_TRUE(bag.GetBool(S("empty"), true));
    EXPECT_EQ(bag.GetChar(S("empty"), 'q'), 'q');
    // Setting it empty again now removes it.
    bag.SetString(S("empty"), QString());
    // The second empty set finds the entry and removes it, so Count drops to 0.
    EXPECT_EQ(bag.Count(), 0);
}

TEST(PropertyBagTest, IndexOutOfRangeRaises)
{
    TvtnPropertyBag bag;
    bag.SetString(S("a"), S("1"));
    // Names and ValueFromIndex accept indexes 0 to Count-1, so index 1 with one entry throws.
    EXPECT_THROW(bag.Names(1), EvtnError);
    EXPECT_THROW(bag.ValueFromIndex(-1), EvtnError);
}

TEST(PropertyBagTest, ClearEmptiesTheBag)
{
    TvtnPropertyBag bag;
    bag.SetString(S("a"), S("1"));
    bag.Clear();
    EXPECT_EQ(bag.Count(), 0);
    EXPECT_EQ(bag.Value(S("a")), QString());
    // After Clear the name is new again and is appended.
    bag.SetString(S("a"), S("2"));
    EXPECT_EQ(bag.Entries(), Pairs({ { "a", "2" } }));
}

TEST(PropertyBagTest, IntegerTextsConvert)
{
    // Accepts decimal text and hexadecimal with a $, 0x, 0X or x prefix, with a sign before the
    // prefix. Hexadecimal takes the 32-bit pattern, so $FFFFFFFF reads as -1 and $80000000 as the
    // minimum int.
    const struct
    {
        const char* Text;
        int Value;
    } cases[] = {
        { "34", 34 },
        { "-1", -1 },
        { "+7", 7 },
        { "007", 7 },
        { "2147483647", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "$1F", 31 },
        { "$1f", 31 },
        { "0x10", 16 },
        { "0X10", 16 },
        { "x10", 16 },
        { "-$10", -16 },
        { "$7FFFFFFF", 2147483647 },
        { "$FFFFFFFF", -1 },
        { "$80000000", -2147483647 - 1 },
    };
    TvtnPropertyBag bag;
    for (const auto& c : cases) {
        bag.SetString(S("n"), S(c.Text));
        // 99 is never an expected value, so a read that fell back to the default would show up.
        EXPECT_EQ(bag.GetInteger(S("n"), 99), c.Value) << c.Text;
    }
}

TEST(PropertyBagTest, IntegerTextsThatDoNotConvertRaiseTheConversionError)
{
    TvtnPropertyBag bag;
    // Decimal text out of int range fails, and so do spaces, fractions and exponents; $100000000
    // needs more than 32 bits.
    for (const char* text : { "abc", " 5", "5 ", "1.5", "1e3", "-", "+", "$", "0x", "2147483648", "-2147483649",
             "$100000000", "99999999999999999999", "12a", "--1", "\xEF\xBC\x91\xEF\xBC\x92" /* fullwidth 12 */ }) {
        bag.SetString(S("n"), S(text));
        try {
            bag.GetInteger(S("n"), 0);
            ADD_FAILURE() << "no error for " << text;
        } catch (const EConvertError& e) {
            // The message quotes the stored text and names the setting; with no source name set,
            // no file is shown.
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid integer value (setting \"n\")").arg(S(text)));
        }
    }
}

TEST(PropertyBagTest, BooleanTextsConvert)
{
    // A boolean text is true or false in any case, or a number that is false only when zero.
    // 1e-999 and 0e999 show that the result depends on whether the written number is zero, not on
    // whether it fits in a double, and $0 shows that hexadecimal counts too.
    const struct
    {
        const char* Text;
        bool Value;
    } cases[] = {
        { "-1", true },
        { "0", false },
        { "1", true },
        { "2", true },
        { "true", true },
        { "TRUE", true },
        { "True", true },
        { "False", false },
        { "fAlSe", false },
        { "0.0", false },
        { "0.5", true },
        { "-2e3", true },
        { "1e-999", true },
        { "0e999", false },
        { "00.000", false },
        { "$0", false },
    };
    TvtnPropertyBag bag;
    for (const auto& c : cases) {
        // Both defaults are tried, so a correct result cannot come from the default.
        for (const bool defaultValue : { false, true }) {
            bag.SetString(S("b"), S(c.Text));
            EXPECT_EQ(bag.GetBool(S("b"), defaultValue), c.Value) << c.Text;
        }
    }
}

TEST(PropertyBagTest, BooleanTextsThatDoNotConvertRaiseTheConversionError)
{
    TvtnPropertyBag bag;
    // Surrounding spaces and other words such as yes or on are rejected.
    for (const char* text : { "yes", "no", " true", "true ", "1 ", "T", "on", "1e", ".", "truee" }) {
        bag.SetString(S("b"), S(text));
        try {
            bag.GetBool(S("b"), false);
            ADD_FAILURE() << "no error for " << text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid boolean value (setting \"b\")").arg(S(text)));
        }
    }
}

TEST(PropertyBagTest, ConversionErrorNamesTheSettingAndTheFileOfTheBag)
{
    TvtnPropertyBag bag;
    // With a source name set, errors also name the file and are raised as ESettingValueError.
    bag.SetSourceName(S("/home/u/.config/app.config"));
    bag.SetString(S("Options.Count"), S("many"));
    bag.SetString(S("options.flag"), S("maybe"));
    const struct
    {
        const char* Key;
        bool Boolean;
        const char* Message;
    } cases[] = {
        { "options.count", false,
            "'many' is not a valid integer value (setting \"options.count\" in \"/home/u/.config/app.config\")" },
        { "options.flag", true,
            "'maybe' is not a valid boolean value (setting \"options.flag\" in \"/home/u/.config/app.config\")" },
    };
    for (const auto& c : cases) {
        try {
            if (c.Boolean)
                bag.GetBool(S(c.Key), false);
            else
                bag.GetInteger(S(c.Key), 0);
            ADD_FAILURE() << "no error for " << c.Key;
        } catch (const ESettingValueError& e) {
            EXPECT_EQ(e.Message(), S(c.Message));
            // Key is the name as passed to the getter, not as stored, so Options.Count is reported
            // as options.count.
            EXPECT_EQ(e.Key(), S(c.Key));
            EXPECT_EQ(e.FileName(), bag.SourceName());
        }
    }
}

TEST(PropertyBagTest, TypedSettersWriteTheCanonicalTexts)
{
    TvtnPropertyBag bag;
    // True is written as -1 and false as 0.
    bag.SetBool(S("t"), true);
    bag.SetBool(S("f"), false);
    bag.SetInteger(S("neg"), -1);
    bag.SetInteger(S("pos"), 34);
    bag.SetInteger(S("min"), -2147483647 - 1);
    bag.SetChar(S("tab"), '\t');
    EXPECT_EQ(bag.Entries(),
        Pairs({ { "t", "-1" }, { "f", "0" }, { "neg", "-1" }, { "pos", "34" }, { "min", "-2147483648" },
            { "tab", "\t" } }));
    // The minimum int reads back from its decimal text.
    EXPECT_EQ(bag.GetInteger(S("min"), 0), -2147483647 - 1);
}

TEST(PropertyBagTest, EveryCharacterCodeRoundTripsAsOneCharacter)
{
    TvtnPropertyBag bag;
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<unsigned char>(code);
        bag.SetChar(S("d"), c);
        ASSERT_EQ(bag.Value(S("d")).size(), 1) << code; // code 0 too: a stored NUL is not "empty"
        // The default code ^ 1 always differs from c, so a match proves that the stored character
        // was read.
        EXPECT_EQ(bag.GetChar(S("d"), static_cast<unsigned char>(code ^ 1)), c) << code;
    }
}

TEST(PropertyBagTest, CharReadsTheFirstCharacter)
{
    const struct
    {
        const char* Text;
        unsigned char Value;
    } cases[] = { { "abc", 'a' }, { ";", ';' }, { "\xC3\xA9", 0xE9 }, { "\xE2\x82\xAC", '?' } /* euro sign */ };
    TvtnPropertyBag bag;
    for (const auto& c : cases) {
        bag.SetString(S("c"), S(c.Text));
        // A character with no one-byte code reads as '?'.
        EXPECT_EQ(bag.GetChar(S("c"), 0), c.Value) << c.Text;
    }
    // A missing name gives the default.
    EXPECT_EQ(bag.GetChar(S("missing"), ','), ',');
}

TEST(PropertyBagTest, DateTimeTextInTheCLocale)
{
    TLocaleGuard locale(QLocale::c());
    const QDateTime afternoon(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0));
    // Seconds are kept, a time of exactly midnight is left out so only the date remains, and an
    // invalid QDateTime gives empty text.
    EXPECT_EQ(TvtnPropertyBag::DateTimeToText(afternoon), S("5 Mar 2024 14:07:09"));
    EXPECT_EQ(TvtnPropertyBag::DateTimeToText(midnight), S("5 Mar 2024"));
    EXPECT_EQ(TvtnPropertyBag::DateTimeToText(QDateTime()), QString());

    TvtnPropertyBag bag;
    for (const QDateTime& value : { afternoon, midnight, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)) }) {
        bag.SetDateTime(S("when"), value);
        // qPrintable shows the stored text when a round trip fails.
        EXPECT_EQ(bag.GetDateTime(S("when"), QDateTime()), value) << qPrintable(bag.Value(S("when")));
    }
}

TEST(PropertyBagTest, DateTimeRoundTripsInLocalesWithOtherFormats)
{
    // German writes a two-digit year; the year must still come back in this century's window.
    const QDateTime value(QDate::currentDate().addYears(-2), QTime(8, 30, 1));
    for (const char* name : { "de_DE", "en_US", "ja_JP", "ar_EG", "fa_IR" }) {
        TLocaleGuard locale { QLocale(S(name)) };
        TvtnPropertyBag bag;
        bag.SetDateTime(S("when"), value);
        EXPECT_EQ(bag.GetDateTime(S("when"), QDateTime()), value) << name << " " << qPrintable(bag.Value(S("when")));
        const QDateTime midnight(value.date(), QTime(0, 0));
        bag.SetDateTime(S("when"), midnight);
        EXPECT_EQ(bag.GetDateTime(S("when"), QDateTime()), midnight) << name;
    }
    TLocaleGuard german { QLocale(S("de_DE")) };
    // German format: day and month padded to two digits, a two-digit year, and seconds kept.
    EXPECT_EQ(TvtnPropertyBag::DateTimeToText(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))), S("05.03.24 14:07:09"));
}

TEST(PropertyBagTest, TimeZoneFieldsAreLeftOutOfTheText)
{
    // Long time formats with the zone at the end, in parentheses and in front of the time.
    const QDateTime value(QDate(2024, 3, 5), QTime(17, 7, 9));
    const struct
    {
        const char* Locale;
        const char* Text;
    } cases[] = { { "en_US", "3/5/24 5:07:09 PM" },
        { "fa_IR", "\u06F2\u06F0\u06F2\u06F4/\u06F3/\u06F5 \u06F1\u06F7:\u06F0\u06F7:\u06F0\u06F9" },
        { "zh_CN", "2024/3/5 17:07:09" } };
    for (const auto& c : cases) {
        TLocaleGuard locale { QLocale(S(c.Locale)) };
        const QString text = TvtnPropertyBag::DateTimeToText(value);
        EXPECT_EQ(text, S(c.Text)) << c.Locale << " " << qPrintable(text);
        // Parsing the text back gives the same value, so leaving out the zone field loses nothing
        // here.
        EXPECT_EQ(TvtnPropertyBag::TextToDateTime(text), value) << c.Locale;
    }
}

TEST(PropertyBagTest, DateTimeThatDoesNotParseGivesTheDefault)
{
    TLocaleGuard locale(QLocale::c());
    const QDateTime fallback(QDate(2001, 2, 3), QTime(4, 5, 6));
    TvtnPropertyBag bag;
    // A text in another locale's format, an impossible day and an impossible hour all fall back to
    // the default.
    for (const char* text : { "yesterday", "05.03.24 14:07:09", "31 Feb 2024", "5 Mar 2024 25:00:00" }) {
        bag.SetString(S("when"), S(text));
        EXPECT_EQ(bag.GetDateTime(S("when"), fallback), fallback) << text;
    }
    const QDateTime before = QDateTime::currentDateTime();
    // With no default argument, GetDateTime falls back to the current time.
    const QDateTime now = bag.GetDateTime(S("when"));
    EXPECT_TRUE(now >= before && now <= QDateTime::currentDateTime());
}

TEST(PropertyBagTest, ReadsDuringWritesSeeWholeValues)
{
    // Run under ThreadSanitizer in CI: the readers take the lock shared, the writer exclusively.
    TvtnPropertyBag bag;
    // Readers accept only 1, 22222 or their default -5; any other value would mean a partly
    // written read.
    bag.SetInteger(S("n"), 1);
    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 };
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const int value = bag.GetInteger(S("n"), -5);
                if (value != 1 && value != 22222 && value != -5)
                    ++bad;
                std::this_thread::yield();
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        bag.SetInteger(S("n"), i % 2 ? 1 : 22222);
        // An empty value on every third step removes an entry and a later step re-adds it, so the
        // entry list grows and shrinks while readers look up n.
        bag.SetString(S("other") + QString::number(i % 7), (i % 3) ? S("x") : QString());
    }
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
