/*
 * Stores characters in the order added; Item checks the index against Count before reading the
 * vector.
 */
#include "csv/CharList.h"

#include "core/Errors.h"

int TvtnCharList::Add(char value)
{
    FItems.push_back(value);
    return Count() - 1;
}

char TvtnCharList::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw EvtnArrayError(QStringLiteral("Index is out of bounds (TvtnCharList.Item index: %1)").arg(index));
    return FItems[static_cast<size_t>(index)];
}
