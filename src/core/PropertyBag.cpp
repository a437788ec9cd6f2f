#include "core/PropertyBag.h"

#include "core/Errors.h"

#include <QLocale>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

namespace {

// One lock for every bag: settings are written on the main thread and read by the load and save
// workers at the same time.
std::shared_mutex& SettingsLock()
{
    static std::shared_mutex lock;
    return lock;
}

// Readers get their own copy of the text, made under the lock: a shared QString would let a
// reader on another thread drop the last reference to a value the writer has replaced, which is
// safe in Qt but invisible to ThreadSanitizer, whose reports would hide real races.
QString Detached(const QString& text)
{
    return QString(text.constData(), text.size());
}

QString FoldName(const QString& name)
{
    return name.toCaseFolded();
}

int DigitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int value = -1;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    return value < base ? value : -1;
}

// The integer syntax the program always accepted: an optional sign, then decimal digits, or hex
// digits after "$", "x" or "0x". No white space anywhere. Decimal must fit in 32 bits signed; hex
// may use all 32 bits ("$FFFFFFFF" is -1).
bool TryParseInteger(const QString& text, int& result)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i == n)
        return false;
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0)
            return false;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > limit)
            return false;
    }
    // Two's complement wrap: hex spells the bit pattern, the sign then negates it.
    const auto bits = static_cast<std::uint32_t>(value);
    result = static_cast<int>(negative ? 0u - bits : bits);
    return true;
}

// A plain decimal number with an optional fraction and exponent ("0.5", "-2e3"); booleans accept
// any number, not only integers. Only whether it is zero matters, which the digits before the
// exponent tell exactly, whatever the exponent's size.
bool TryParseNumber(const QString& text, bool& nonZero)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    nonZero = false;
    auto digits = [&] {
        const qsizetype start = i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - start;
    };
    auto mantissaDigits = [&] {
        const qsizetype start = i;
        const qsizetype count = digits();
        for (qsizetype k = start; k < i; ++k)
            nonZero = nonZero || text[k] != u'0';
        return count;
    };
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    qsizetype mantissa = mantissaDigits();
    if (i < n && text[i] == u'.') {
        ++i;
        mantissa += mantissaDigits();
    }
    if (mantissa == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'-' || text[i] == u'+'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == n;
}

// Time zone fields ("t") are left out of the long time format: the value is a local time, and
// zone abbreviations do not parse back reliably. The space or parentheses around the field go
// with it; the rest of the format stays as the locale has it.
QString WithoutTimeZone(const QString& format)
{
    QString out = format;
    bool quoted = false;
    for (qsizetype i = 0; i < out.size();) {
        if (out[i] == u'\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (quoted || out[i] != u't') {
            ++i;
            continue;
        }
        qsizetype first = i;
        qsizetype last = i;
        while (last < out.size() && out[last] == u't')
            ++last;
        if (first > 0 && out[first - 1] == u'(' && last < out.size() && out[last] == u')') {
            --first;
            ++last;
        }
        if (first > 0 && out[first - 1].isSpace())
            --first;
        else if (last < out.size() && out[last].isSpace())
            ++last;
        out.remove(first, last - first);
        i = first;
    }
    return out.trimmed();
}

QString ShortDateFormat(const QLocale& locale)
{
    return locale.dateFormat(QLocale::ShortFormat);
}

QString LongTimeFormat(const QLocale& locale)
{
    return WithoutTimeZone(locale.timeFormat(QLocale::LongFormat));
}

// True when the date format writes the year with two digits only ("yy" but no "yyyy").
bool HasTwoDigitYear(const QString& format)
{
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        if (!quoted && c == u'y' && run == 2)
            return true;
        i += run;
    }
    return false;
}

// Qt reads a two-digit year as 19xx; place it within fifty years before the current year and
// forty-nine after instead, so that dates written recently read back as written.
QDate WithCenturyWindow(const QDate& parsed)
{
    const int currentYear = QDate::currentDate().year();
    const int centuryBase = currentYear - 50;
    int year = parsed.year() % 100 + centuryBase / 100 * 100;
    if (year < centuryBase)
        year += 100;
    return QDate(year, parsed.month(), parsed.day());
}

} // namespace

int TvtnPropertyBag::Count() const
{
    std::shared_lock lock(SettingsLock());
    return static_cast<int>(FEntries.size());
}

QString TvtnPropertyBag::Names(int index) const
{
    std::shared_lock lock(SettingsLock());
    if (index < 0 || static_cast<size_t>(index) >= FEntries.size())
        throw EvtnError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return Detached(FEntries[static_cast<size_t>(index)].first);
}

QString TvtnPropertyBag::ValueFromIndex(int index) const
{
    std::shared_lock lock(SettingsLock());
    if (index < 0 || static_cast<size_t>(index) >= FEntries.size())
        throw EvtnError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return Detached(FEntries[static_cast<size_t>(index)].second);
}

std::vector<std::pair<QString, QString>> TvtnPropertyBag::Entries() const
{
    std::shared_lock lock(SettingsLock());
    std::vector<std::pair<QString, QString>> entries;
    entries.reserve(FEntries.size());
    for (const auto& [name, value] : FEntries)
        entries.emplace_back(Detached(name), Detached(value));
    return entries;
}

int TvtnPropertyBag::IndexOf(const QString& name) const
{
    return FIndex.value(FoldName(name), -1);
}

void TvtnPropertyBag::ThrowNotConvertible(const QString& name, const QString& text, const char* type) const
{
    // The value alone does not tell the user where to look: the key and the file do.
    QString message
        = QStringLiteral("'%1' is not a valid %2 value (setting \"%3\"").arg(text, QLatin1String(type), name);
    if (!FSourceName.isEmpty())
        message += QStringLiteral(" in \"%1\"").arg(FSourceName);
    message += QLatin1Char(')');
    throw ESettingValueError(message, name, FSourceName);
}

QString TvtnPropertyBag::Value(const QString& name) const
{
    std::shared_lock lock(SettingsLock());
    const int index = IndexOf(name);
    return index < 0 ? QString() : Detached(FEntries[static_cast<size_t>(index)].second);
}

QString TvtnPropertyBag::GetString(const QString& name, const QString& defaultValue) const
{
    const QString text = Value(name);
    return text.isEmpty() ? defaultValue : text;
}

int TvtnPropertyBag::GetInteger(const QString& name, int defaultValue) const
{
    const QString text = Value(name);
    if (text.isEmpty())
        return defaultValue;
    int result = 0;
    if (!TryParseInteger(text, result))
        ThrowNotConvertible(name, text, "integer");
    return result;
}

bool TvtnPropertyBag::GetBool(const QString& name, bool defaultValue) const
{
    const QString text = Value(name);
    if (text.isEmpty())
        return defaultValue;
    int integer = 0;
    if (TryParseInteger(text, integer))
        return integer != 0;
    bool nonZero = false;
    if (TryParseNumber(text, nonZero))
        return nonZero;
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    ThrowNotConvertible(name, text, "boolean");
}

unsigned char TvtnPropertyBag::GetChar(const QString& name, unsigned char defaultValue) const
{
    const QString text = Value(name);
    if (text.isEmpty())
        return defaultValue;
    const char16_t code = text[0].unicode();
    // The program's characters are single bytes; anything wider has no byte to stand for it.
    return code <= 0xFF ? static_cast<unsigned char>(code) : static_cast<unsigned char>('?');
}

QDateTime TvtnPropertyBag::GetDateTime(const QString& name, const QDateTime& defaultValue) const
{
    const QString text = Value(name);
    if (text.isEmpty())
        return defaultValue;
    const QDateTime parsed = TextToDateTime(text);
    return parsed.isValid() ? parsed : defaultValue;
}

QDateTime TvtnPropertyBag::GetDateTime(const QString& name) const
{
    return GetDateTime(name, QDateTime::currentDateTime());
}

void TvtnPropertyBag::SetString(const QString& name, const QString& value)
{
    std::unique_lock lock(SettingsLock());
    const int index = IndexOf(name);
    if (index < 0) {
        FIndex.insert(FoldName(name), static_cast<int>(FEntries.size()));
        FEntries.emplace_back(name, value);
        return;
    }
    if (!value.isEmpty()) {
        FEntries[static_cast<size_t>(index)].second = value;
        return;
    }
    FEntries.erase(FEntries.begin() + index);
    FIndex.remove(FoldName(name));
    for (auto it = FIndex.begin(); it != FIndex.end(); ++it) {
        if (it.value() > index)
            --it.value();
    }
}

void TvtnPropertyBag::SetInteger(const QString& name, int value)
{
    SetString(name, QString::number(value));
}

void TvtnPropertyBag::SetBool(const QString& name, bool value)
{
    SetString(name, value ? QStringLiteral("-1") : QStringLiteral("0"));
}

void TvtnPropertyBag::SetChar(const QString& name, unsigned char value)
{
    SetString(name, QString(QChar(static_cast<char16_t>(value))));
}

void TvtnPropertyBag::SetDateTime(const QString& name, const QDateTime& value)
{
    SetString(name, DateTimeToText(value));
}

void TvtnPropertyBag::Clear()
{
    std::unique_lock lock(SettingsLock());
    FEntries.clear();
    FIndex.clear();
}

QString TvtnPropertyBag::DateTimeToText(const QDateTime& value)
{
    if (!value.isValid())
        return QString();
    const QLocale locale;
    const QDateTime local = value.toLocalTime();
    QString text = locale.toString(local.date(), ShortDateFormat(locale));
    if (local.time() != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(local.time(), LongTimeFormat(locale));
    return text;
}

QDateTime TvtnPropertyBag::TextToDateTime(const QString& text)
{
    const QLocale locale;
    const QString dateFormat = ShortDateFormat(locale);
    QDateTime result = locale.toDateTime(text, dateFormat + QLatin1Char(' ') + LongTimeFormat(locale));
    if (!result.isValid()) {
        const QDate date = locale.toDate(text, dateFormat);
        if (!date.isValid())
            return QDateTime();
        result = QDateTime(date, QTime(0, 0));
    }
    if (HasTwoDigitYear(dateFormat))
        result.setDate(WithCenturyWindow(result.date()));
    return result;
}
