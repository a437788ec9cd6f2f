/*
 * Tests TvtnObjectList, a list of TvtnObject pointers that accepts one item class and its
 * descendants and may own its items. TCounted increments a shared counter in its destructor, so
 * tests can see which items an owning list destroyed. ErrorOf turns an EvtnArrayError into its
 * message so that failures compare as text. The tests also check that a rejected add or a bad
 * index leaves the list unchanged.
 */
#include "core/ObjectList.h"

#include "core/Errors.h"

#include <gtest/gtest.h>

namespace {

// Counts destructions so that tests can see which items a list destroyed.
class TCounted : public TvtnObject
{
public:
    // The counter must outlive the object, because the destructor increments it.
    explicit TCounted(int* destroyed)
        : FDestroyed(destroyed)
    {
    }
    ~TCounted() override { ++*FDestroyed; }
    QString ClassName() const override { return QStringLiteral("TCounted"); }

private:
    int* FDestroyed;
};

class TCountedChild : public TCounted
{
public:
    using TCounted::TCounted;
};

// Not derived from TCounted, so adding it fails the class check.
class TOther : public TvtnObject
{
};

// A descendant list that keeps the base class name in its errors.
class TCountedList : public TvtnObjectList
{
public:
    // Owns its items and accepts TCounted; the expected messages show that errors still name
    // TvtnObjectList.
    TCountedList()
        : TvtnObjectList(TvtnClassOf<TCounted>(), true)
    {
    }
};

// Catches only EvtnArrayError, so any other exception escapes and fails the test.
QString ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EvtnArrayError& e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

TEST(ObjectListTest, AddsInOrderAndFindsItems)
{
    int destroyed = 0;
    TvtnObjectList list(TvtnClassOf<TCounted>(), true);
    auto* a = new TCounted(&destroyed);
    auto* b = new TCounted(&destroyed);
    EXPECT_EQ(list.Add(a), 0);
    EXPECT_EQ(list.Add(b), 1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0), a);
    EXPECT_EQ(list.Items(1), b);
    EXPECT_EQ(list.IndexOf(b), 1);
    TCounted stranger(&destroyed);
    EXPECT_EQ(list.IndexOf(&stranger), -1);
    // A null pointer is reported as not found rather than raising an error.
    EXPECT_EQ(list.IndexOf(nullptr), -1);
}

TEST(ObjectListTest, AcceptsDescendantsOfTheItemClass)
{
    int destroyed = 0;
    TvtnObjectList list(TvtnClassOf<TCounted>(), true);
    EXPECT_EQ(list.Add(new TCountedChild(&destroyed)), 0);
    EXPECT_EQ(list.Count(), 1);
}

TEST(ObjectListTest, ErrorsNameTheListClassAndLeaveTheListUnchanged)
{
    int destroyed = 0;
    TCountedList list;
    list.Add(new TCounted(&destroyed));
    TOther other;

    // Index 1 equals Count, so it is out of bounds; valid indexes run from 0 to Count-1.
    EXPECT_EQ(ErrorOf([&] { list.Items(1); }), "Index is out of bounds (TvtnObjectList.olGetItem index: 1)");
    EXPECT_EQ(ErrorOf([&] { list.Items(-1); }), "Index is out of bounds (TvtnObjectList.olGetItem index: -1)");
    EXPECT_EQ(ErrorOf([&] { list.Add(nullptr); }), "Cannot have an item that is nil (TvtnObjectList.Add)");
    // The index in this message is 1, which equals the Count at that moment.
    EXPECT_EQ(ErrorOf([&] { list.Add(&other); }),
        "Attempted to add an object of an unknown class (TvtnObjectList.Add index: 1)");
    EXPECT_EQ(list.Count(), 1);
    // Rejected items are not destroyed even by an owning list; other is a stack object.
    EXPECT_EQ(destroyed, 0);

    TvtnObjectList empty(TvtnClassOf<TCounted>(), false);
    EXPECT_EQ(ErrorOf([&] { empty.Items(0); }), "Index is out of bounds (TvtnObjectList.olGetItem index: 0)");
}

TEST(ObjectListTest, OwningListDestroysRemovedAndClearedItems)
{
    int destroyed = 0;
    {
        TvtnObjectList list(TvtnClassOf<TCounted>(), true);
        auto* a = new TCounted(&destroyed);
        auto* b = new TCounted(&destroyed);
        auto* c = new TCounted(&destroyed);
        list.Add(a);
        list.Add(b);
        list.Add(c);
        // Returns the index the item had and, because the list owns it, destroys it.
        EXPECT_EQ(list.Remove(b), 1);
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(list.Items(1), c);

        TCounted stranger(&destroyed);
        // -1 for an item that is not in the list, and nothing is destroyed.
        EXPECT_EQ(list.Remove(&stranger), -1);
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(list.Count(), 2);

        list.Clear();
        EXPECT_EQ(destroyed, 3);
        EXPECT_EQ(list.Count(), 0);
        // Left in the list so that the list's destructor has to destroy it.
        list.Add(new TCounted(&destroyed));
    }
    // The destructor clears (the one added last), then stranger goes out of scope.
    EXPECT_EQ(destroyed, 5);
}

TEST(ObjectListTest, NonOwningListLeavesItemsAlive)
{
    int destroyed = 0;
    TCounted a(&destroyed);
    TCounted b(&destroyed);
    {
        TvtnObjectList list(TvtnClassOf<TCounted>(), false);
        list.Add(&a);
        list.Add(&b);
        // Non-owning: Remove returns the index but does not destroy a, which lives on the stack.
        EXPECT_EQ(list.Remove(&a), 0);
        list.Clear();
        list.Add(&b);
    }
    EXPECT_EQ(destroyed, 0);
}

} // namespace
