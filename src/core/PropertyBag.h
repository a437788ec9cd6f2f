#pragma once

// The settings in memory: an ordered list of name=value texts. Names compare without regard to
// letter case; an entry keeps the spelling it was first added with. A missing name and an empty
// value read alike: every getter returns its default. Setting an existing entry to the empty
// value removes it.
//
// One process-wide std::shared_mutex guards every bag: writes take it exclusively, reads take it
// shared, so the load and save workers can read quoting settings while the main thread writes.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <utility>
#include <vector>

class TvtnPropertyBag
{
public:
    TvtnPropertyBag() = default;

    int Count() const;
    QString Names(int index) const;
    QString ValueFromIndex(int index) const;
    // Every entry in order, copied under one hold of the lock (for saving and comparing).
    std::vector<std::pair<QString, QString>> Entries() const;

    // Raw access: the text under name, or an empty text when missing.
    QString Value(const QString& name) const;

    // The file the bag is loaded from and saved to, named in conversion errors (empty: none).
    // Set once, before the bag is shared between threads.
    void SetSourceName(const QString& fileName) { FSourceName = fileName; }
    const QString& SourceName() const { return FSourceName; }

    QString GetString(const QString& name, const QString& defaultValue) const;
    // Raises ESettingValueError (an EConvertError) "'%s' is not a valid integer value (setting
    // "<name>" in "<source>")".
    int GetInteger(const QString& name, int defaultValue) const;
    // Any number (true when not zero), or "True"/"False" in any letter case; anything else raises
    // ESettingValueError "'%s' is not a valid boolean value (setting ...)".
    bool GetBool(const QString& name, bool defaultValue) const;
    // The first character of the value as a code 0..255 ('?' for a wider character).
    unsigned char GetChar(const QString& name, unsigned char defaultValue) const;
    // The current locale's short date and long time formats; a text that does not parse gives
    // the default.
    QDateTime GetDateTime(const QString& name, const QDateTime& defaultValue) const;
    QDateTime GetDateTime(const QString& name) const; // default: now

    void SetString(const QString& name, const QString& value);
    void SetInteger(const QString& name, int value);
    void SetBool(const QString& name, bool value); // "-1" / "0"
    void SetChar(const QString& name, unsigned char value);
    void SetDateTime(const QString& name, const QDateTime& value);

    void Clear();

    // Text forms of the typed values, shared with the settings file and the command-line tool.
    // An invalid date-time gives the empty text (which removes the entry when set).
    static QString DateTimeToText(const QDateTime& value);
    // The reverse of DateTimeToText in the current locale; an invalid date-time when it does not
    // parse. A two-digit year is placed within fifty years of the current year.
    static QDateTime TextToDateTime(const QString& text);

private:
    int IndexOf(const QString& name) const; // caller holds the lock
    [[noreturn]] void ThrowNotConvertible(const QString& name, const QString& text, const char* type) const;

    std::vector<std::pair<QString, QString>> FEntries;
    QHash<QString, int> FIndex; // case-folded name -> index into FEntries
    QString FSourceName;
};
