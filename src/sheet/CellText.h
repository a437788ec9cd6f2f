#pragma once

// How the sheet helpers read cell bytes as text: UTF-8 when the bytes are valid UTF-8, Latin-1
// otherwise (the same single-byte fallback the grid shows), and the collator the comparisons use.

#include <QCollator>
#include <QString>
#include <string>
#include <string_view>

bool IsValidUtf8(std::string_view bytes);
QString DecodeCellText(std::string_view bytes);
// A case-insensitive collator for the default locale, cached per thread and renewed when the
// default locale changes.
const QCollator& DefaultCollator();
// The default locale's decimal separator as UTF-8.
std::string DecimalSeparatorUtf8();
