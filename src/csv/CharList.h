#pragma once

#include <vector>

// A small ordered list of single characters (candidate delimiters).
class TvtnCharList
{
public:
    // Appends value and returns its index.
    int Add(char value);
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises EvtnArrayError for an index out of range.
    char Item(int index) const;

private:
    std::vector<char> FItems;
};
