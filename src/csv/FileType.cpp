/*
 * Builds the list of file types from the settings, writes it back, and answers which delimiter an
 * extension calls for. Load reads the names text line by line, so the number of lines sets the
 * number of types; it then reads the extension list and delimiter of each index. Lookups split
 * each type's extension list with SplitExtensions. They compare its trimmed, ASCII-lower-cased
 * forms, with a period in front, against the lower-cased extension.
 */
#include "csv/FileType.h"

#include "core/AppSettings.h"
#include "core/PropertyBag.h"
#include "core/SettingsKeys.h"

namespace {

bool IsBlank(QChar c)
{
    // NUL is not blank, so the skip loops in SplitExtensions stop at the end, where at() returns
    // NUL.
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// Characters 0..32 end an unquoted item.
bool EndsItem(QChar c)
{
    return c.unicode() <= 32 || c == u';';
}

// Lower-cases A..Z only, so that the comparison does not depend on the locale.
QString AsciiLower(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return result;
}

// Removes characters 0..32 from both ends.
QString TrimControls(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

// Lines separated by CR, LF or CR LF; a final line break adds no line; a NUL ends the text.
QStringList SplitLines(const QString& text)
{
    QStringList lines;
    const qsizetype size = text.indexOf(QChar(0)) >= 0 ? text.indexOf(QChar(0)) : text.size();
    qsizetype pos = 0;
    while (pos < size) {
        const qsizetype start = pos;
        while (pos < size && text[pos] != u'\r' && text[pos] != u'\n')
            ++pos;
        lines.append(text.mid(start, pos - start));
        // CR LF is one break, and a lone CR or LF is one each: a, CR LF, LF, b gives a, an empty
        // line and b.
        if (pos < size && text[pos] == u'\r')
            ++pos;
        if (pos < size && text[pos] == u'\n')
            ++pos;
    }
    return lines;
}

// The items of an extension list in the form they are compared: trimmed, lower-cased, with a
// period in front.
QStringList MatchForms(const QString& extensions)
{
    QStringList forms = TvtnFileTypeList::SplitExtensions(extensions);
    for (QString& item : forms)
        item = u'.' + AsciiLower(TrimControls(item));
    return forms;
}

} // namespace

TvtnFileType::TvtnFileType(const QString& name, const QString& extensions, char delimiter)
    : Name(name)
    , Extensions(extensions)
    , Delimiter(delimiter)
{
}

QString TvtnFileType::DefaultExtension() const
{
    const QStringList items = TvtnFileTypeList::SplitExtensions(Extensions);
    // Unlike MatchForms, the item is neither trimmed nor lower-cased.
    return items.isEmpty() ? QString() : u'.' + items.first();
}

TvtnFileTypeList::TvtnFileTypeList()
    : TvtnObjectList(TvtnClassOf<TvtnFileType>(), true)
{
    Load(AppSettings().Bag());
}

TvtnFileTypeList::TvtnFileTypeList(const TvtnPropertyBag& bag)
    : TvtnObjectList(TvtnClassOf<TvtnFileType>(), true)
{
    Load(bag);
}

void TvtnFileTypeList::Load(const TvtnPropertyBag& bag)
{
    // A final CR LF adds no line, so the text NamesText writes reads back as the same number of
    // types.
    const QStringList names = SplitLines(bag.GetString(SKeyFileTypes, QString()));
    for (int i = 0; i < names.size(); ++i) {
        const QString extensions = bag.GetString(FileTypeExtensionKey(i), QString());
        const auto delimiter = static_cast<char>(bag.GetChar(FileTypeDelimiterKey(i), 0));
        Add(new TvtnFileType(names[i], extensions, delimiter));
    }
}

TvtnFileType* TvtnFileTypeList::Items(int index) const
{
    // Only file types get past Add's class check.
    return static_cast<TvtnFileType*>(TvtnObjectList::Items(index));
}

int TvtnFileTypeList::Add(TvtnFileType* fileType)
{
    return TvtnObjectList::Add(fileType);
}

int TvtnFileTypeList::Remove(TvtnFileType* fileType)
{
    return TvtnObjectList::Remove(fileType);
}

char TvtnFileTypeList::DelimiterForExtension(const QString& ext) const
{
    // Only ext is lower-cased, not trimmed. An empty ext never matches, since every form starts
    // with a period, and gives the comma.
    const QString wanted = AsciiLower(ext);
    for (int i = 0; i < Count(); ++i) {
        if (MatchForms(Items(i)->Extensions).contains(wanted))
            return Items(i)->Delimiter;
    }
    return ',';
}

int TvtnFileTypeList::CountForExtension(const QString& ext) const
{
    const QString wanted = AsciiLower(ext);
    int count = 0;
    for (int i = 0; i < Count(); ++i)
        count += static_cast<int>(MatchForms(Items(i)->Extensions).count(wanted));
    return count;
}

QString TvtnFileTypeList::NamesText() const
{
    QString text;
    for (int i = 0; i < Count(); ++i)
        text += Items(i)->Name + QStringLiteral("\r\n");
    return text;
}

QStringList TvtnFileTypeList::SplitExtensions(const QString& extensions)
{
    QStringList items;
    const qsizetype nul = extensions.indexOf(QChar(0));
    const qsizetype size = nul >= 0 ? nul : extensions.size();
    // Past size, at() yields NUL, so lookahead such as at(pos + 1) never reads beyond the text.
    const auto at = [&](qsizetype i) { return i < size ? extensions[i] : QChar(0); };

    qsizetype pos = 0;
    while (IsBlank(at(pos)))
        ++pos;
    while (pos < size) {
        if (at(pos) == u'"') {
            // Up to the matching closing quote, "" standing for one; an unclosed quote takes the
            // rest of the text.
            QString item;
            ++pos;
            while (pos < size) {
                if (at(pos) == u'"') {
                    // A doubled quote skips the first and appends the second: a""b inside quotes
                    // gives a"b.
                    if (at(pos + 1) != u'"') {
                        ++pos;
                        break;
                    }
                    ++pos;
                }
                item += at(pos);
                ++pos;
            }
            items.append(item);
        } else {
            const qsizetype start = pos;
            while (pos < size && !EndsItem(at(pos)))
                ++pos;
            items.append(extensions.mid(start, pos - start));
        }
        while (IsBlank(at(pos)))
            ++pos;
        // Consecutive semicolons leave an empty unquoted item between them: a;;b gives a, an empty
        // item and b.
        if (at(pos) == u';') {
            // Only a semicolon that is the last character adds the empty item: "txt;" gives txt
            // and an empty item, while "txt; " gives txt alone.
            if (pos + 1 == size)
                items.append(QString());
            do
                ++pos;
            while (IsBlank(at(pos)));
        }
    }
    return items;
}

void SaveFileTypes(TvtnPropertyBag& bag, const TvtnFileTypeList& list)
{
    // Load reads as many types as the names text has lines, so stale keys of higher indexes are
    // ignored.
    bag.SetString(SKeyFileTypes, list.NamesText());
    for (int i = 0; i < list.Count(); ++i) {
        bag.SetString(FileTypeExtensionKey(i), list.Items(i)->Extensions);
        // The unsigned cast passes bytes above 127 as 128..255 rather than as negative values
        // where char is signed.
        bag.SetChar(FileTypeDelimiterKey(i), static_cast<unsigned char>(list.Items(i)->Delimiter));
    }
}
