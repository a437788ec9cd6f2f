#pragma once

// TvtnObject is the root of the classes kept in a TvtnObjectList; TvtnObjectList is an ordered,
// bounds-checked list that accepts only instances of one class (or its descendants) and, when it
// owns its items, destroys them on removal and when it is cleared or destroyed.

#include <QString>
#include <functional>
#include <vector>

class TvtnObject
{
public:
    TvtnObject() = default;
    TvtnObject(const TvtnObject&) = default;
    TvtnObject& operator=(const TvtnObject&) = default;
    virtual ~TvtnObject() = default;

    virtual QString ClassName() const { return QStringLiteral("TvtnObject"); }
};

// The item class of a list: answers whether an object is an instance of that class.
using TvtnClassCheck = std::function<bool(const TvtnObject*)>;

// The item class check for T: accepts T and every class derived from it.
template <class T> TvtnClassCheck TvtnClassOf()
{
    return [](const TvtnObject* object) { return dynamic_cast<const T*>(object) != nullptr; };
}

class TvtnObjectList : public TvtnObject
{
public:
    TvtnObjectList(TvtnClassCheck itemClass, bool ownsItems);
    ~TvtnObjectList() override;
    TvtnObjectList(const TvtnObjectList&) = delete;
    TvtnObjectList& operator=(const TvtnObjectList&) = delete;

    // Error messages name this class, also for descendants that do not override it.
    QString ClassName() const override { return QStringLiteral("TvtnObjectList"); }

    bool OwnsItems() const { return FOwnsItems; }

    // Appends item and returns its index. Raises EvtnArrayError for a null item or an item of
    // another class; the list is then unchanged (and the item is not taken over).
    int Add(TvtnObject* item);
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises EvtnArrayError for an index outside 0..Count()-1.
    TvtnObject* Items(int index) const;
    int IndexOf(const TvtnObject* item) const;
    // Removes item (destroying it when the list owns its items) and returns its former index;
    // -1 when it is not in the list, and then nothing happens.
    int Remove(TvtnObject* item);
    void Clear();

private:
    TvtnClassCheck FItemClass;
    bool FOwnsItems;
    std::vector<TvtnObject*> FItems;
};
