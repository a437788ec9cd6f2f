#pragma once

// File types: a display name, the extensions that belong to it and its delimiter. The list is
// always built from the settings at the moment it is created, so every user takes a fresh one and
// drops it afterwards. Order matters: it is the order of the settings indexes and of every list
// shown to the user, and the first match wins in extension lookups.
//
// Settings: "options.fileTypes" holds the names one per line (line i is type i);
// "options.fileTypes.extension.<i>" and "options.fileTypes.delimiter.<i>" hold the extension list
// and the delimiter (a one-character text) of type i. Keys beyond the number of lines are ignored.

#include "core/ObjectList.h"

#include <QString>
#include <QStringList>

class TvtnPropertyBag;

class TvtnFileType : public TvtnObject
{
public:
    TvtnFileType() = default;
    TvtnFileType(const QString& name, const QString& extensions, char delimiter);

    QString ClassName() const override { return QStringLiteral("TvtnFileType"); }

    // A period and the first item of Extensions as split (no case change); empty without items.
    QString DefaultExtension() const;

    QString Name; // may be empty, not unique
    QString Extensions; // as the user typed it, e.g. "txt; tab; tsv"
    char Delimiter = 0; // code 0: none chosen
};

class TvtnFileTypeList : public TvtnObjectList
{
public:
    // Loads from AppSettings().
    TvtnFileTypeList();
    explicit TvtnFileTypeList(const TvtnPropertyBag& bag);

    // The owned file types. Items raises EvtnArrayError for an index out of range.
    TvtnFileType* Items(int index) const;
    // Takes ownership and returns the new index.
    int Add(TvtnFileType* fileType);
    // Removes and destroys fileType; returns its former index, or -1 when it is not in the list.
    int Remove(TvtnFileType* fileType);

    // ext includes its period (".CSV"), or is empty. The delimiter of the first type listing ext,
    // a comma when none does.
    char DelimiterForExtension(const QString& ext) const;
    // How many extension items over all types match ext (a type listing it twice counts twice).
    int CountForExtension(const QString& ext) const;
    // Every name followed by CR LF, in list order: the value of "options.fileTypes".
    QString NamesText() const;

    // Splits an extension list: items separated by semicolons or white space, an item may be
    // double-quoted (a doubled quote stands for one), a semicolon at the very end adds an empty
    // item, and a NUL ends the text.
    static QStringList SplitExtensions(const QString& extensions);

private:
    void Load(const TvtnPropertyBag& bag);
};

// Writes the list back as the options dialog does: the names text, then per index the extension
// list and the delimiter. Keys of higher indexes are left alone.
void SaveFileTypes(TvtnPropertyBag& bag, const TvtnFileTypeList& list);
