/*
 * Decodes a document's cell bytes as UTF-8 text and keeps, per thread, a case-insensitive collator
 * for the current default locale.
 */
#include "sheet/CellText.h"

#include <QLocale>
#include <optional>

QString DecodeCellText(std::string_view bytes)
{
    return DecodeText(TTextEncoding::Utf8, bytes);
}

const QCollator& DefaultCollator()
{
    thread_local std::optional<QCollator> collator;
    thread_local QLocale locale;
    const QLocale current;
    // The collator is rebuilt only when none exists yet on this thread or the default locale has
    // changed since it was built.
    if (!collator || !(current == locale)) {
        locale = current;
        collator.emplace(current);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
    }
    return *collator;
}

std::string DecimalSeparatorUtf8()
{
    return QLocale().decimalPoint().toStdString();
}
