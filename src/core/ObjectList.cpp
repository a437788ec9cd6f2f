/*
 * Keeps raw pointers in a vector. Add checks for null and for the item class before appending, and
 * Items checks bounds. Remove, Clear and the destructor delete items only when the list owns them.
 */
#include "core/ObjectList.h"

#include "core/Errors.h"

#include <algorithm>
#include <utility>

TvtnObjectList::TvtnObjectList(TvtnClassCheck itemClass, bool ownsItems)
    : FItemClass(std::move(itemClass))
    , FOwnsItems(ownsItems)
{
}

TvtnObjectList::~TvtnObjectList()
{
    // Clear deletes owned items; a list that does not own its items just forgets them.
    Clear();
}

int TvtnObjectList::Add(TvtnObject* item)
{
    if (!item)
        throw EvtnArrayError(QStringLiteral("Cannot have an item that is nil (%1.%2)").arg(ClassName(), "Add"));
    // An empty class check accepts any class; the error reports Count(), the index the item would
    // have had.
    if (FItemClass && !FItemClass(item))
        throw EvtnArrayError(QStringLiteral("Attempted to add an object of an unknown class (%1.%2 index: %3)")
                                 .arg(ClassName(), QStringLiteral("Add"))
                                 .arg(Count()));
    FItems.push_back(item);
    return Count() - 1;
}

TvtnObject* TvtnObjectList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EvtnArrayError(QStringLiteral("Index is out of bounds (%1.%2 index: %3)")
                                 .arg(ClassName(), QStringLiteral("olGetItem"))
                                 .arg(index));
    return FItems[static_cast<size_t>(index)];
}

int TvtnObjectList::IndexOf(const TvtnObject* item) const
{
    const auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

int TvtnObjectList::Remove(TvtnObject* item)
{
    const int index = IndexOf(item);
    if (index < 0)
        return -1;
    // The item leaves the vector before it is deleted. When the same pointer was added twice, only
    // its first occurrence is removed.
    FItems.erase(FItems.begin() + index);
    if (FOwnsItems)
        delete item;
    return index;
}

void TvtnObjectList::Clear()
{
    // Take the items out first so that a destructor that looks at the list sees it empty.
    std::vector<TvtnObject*> items;
    items.swap(FItems);
    if (FOwnsItems) {
        for (TvtnObject* item : items)
            delete item;
    }
}
