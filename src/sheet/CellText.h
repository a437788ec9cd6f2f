#pragma once

// How the sheet helpers read cell bytes of a UTF-8 document as text: UTF-8 when the bytes are
// valid UTF-8, Latin-1 otherwise (see DecodeText in csv/TextEncoding.h, which other encodings go
// through), and the collator the comparisons use.

#include "csv/TextEncoding.h"

#include <QCollator>
#include <QString>
#include <string>
#include <string_view>

QString DecodeCellText(std::string_view bytes);
// A case-insensitive collator for the default locale, cached per thread and renewed when the
// default locale changes.
const QCollator& DefaultCollator();
// The default locale's decimal separator as UTF-8.
std::string DecimalSeparatorUtf8();
