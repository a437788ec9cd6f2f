/*
 * Checks the strict decimal parser: StrToInt returns the value or throws EConvertError, and
 * TryStrToInt reports failure without writing its output argument.
 */
#include "core/Convert.h"

#include "core/Errors.h"

#include <gtest/gtest.h>

namespace {

TEST(ConvertTest, StrToIntAcceptsSignedDecimalsInRange)
{
    // The minimum int is written as -2147483647 - 1 because the literal 2147483648 does not fit in
    // int.
    const struct
    {
        const char* Text;
        int Value;
    } cases[] = { { "0", 0 }, { "17", 17 }, { "+5", 5 }, { "-5", -5 }, { "007", 7 }, { "2147483647", 2147483647 },
        { "-2147483648", -2147483647 - 1 } };
    for (const auto& c : cases)
        EXPECT_EQ(StrToInt(QString::fromLatin1(c.Text)), c.Value) << c.Text;
}

TEST(ConvertTest, StrToIntRejectsEverythingElse)
{
    for (const char* text : { "", "-", "+", " 1", "1 ", "1.0", "1e3", "0x10", "abc", "2147483648", "-2147483649",
             "99999999999999999999" }) {
        // The sentinel 123 shows that a failed TryStrToInt leaves its output unchanged.
        int value = 123;
        EXPECT_FALSE(TryStrToInt(QString::fromLatin1(text), value)) << text;
        EXPECT_EQ(value, 123);
        try {
            StrToInt(QString::fromLatin1(text));
            ADD_FAILURE() << text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
    }
}

} // namespace
