#pragma once

// Text to number conversions that raise the program's conversion error.

#include <QString>

// A whole decimal number with an optional sign, within the 32-bit range; nothing else (no
// spaces, no fraction). Raises EConvertError "'<text>' is not a valid integer value".
int StrToInt(const QString& text);
// The same check without raising.
bool TryStrToInt(const QString& text, int& value);
