/*
 * Tests TvtnCharList. Add appends any character, NUL and duplicates included, and returns its
 * index. Item with an index outside 0 to Count - 1 raises EvtnArrayError, whose message names the
 * class, the method and the index.
 */
#include "core/Errors.h"
#include "csv/CharList.h"

#include <gtest/gtest.h>

namespace {

TEST(CharList, AddReturnsIndexAndKeepsOrder)
{
    TvtnCharList list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Add(','), 0);
    EXPECT_EQ(list.Add('\t'), 1);
    EXPECT_EQ(list.Add(','), 2); // duplicates are kept
    EXPECT_EQ(list.Add('\0'), 3);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Item(0), ',');
    EXPECT_EQ(list.Item(1), '\t');
    EXPECT_EQ(list.Item(2), ',');
    EXPECT_EQ(list.Item(3), '\0');
}

TEST(CharList, IndexOutOfRangeRaisesArrayError)
{
    TvtnCharList list;
    list.Add(';');
    // -1 and 1 lie on either side of 0, the only valid index after one Add.
    for (const int index : { -1, 1, 1000 }) {
        try {
            list.Item(index);
            ADD_FAILURE() << "no error for index " << index;
        } catch (const EvtnArrayError& error) {
            EXPECT_EQ(
                error.Message(), QStringLiteral("Index is out of bounds (TvtnCharList.Item index: %1)").arg(index));
        }
    }
}

} // namespace
