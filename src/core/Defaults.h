#pragma once

// The settings the program registers at start when they are missing, and the four file types it
// ships with.

#include "core/Errors.h"

#include <QLatin1StringView>
#include <array>
#include <vector>

class TvtnPropertyBag;

// Folder names of the per-user settings file: AppDataFolder()/Veltrane/Tabulon CSV/.
inline constexpr QLatin1StringView SettingsMaker("Veltrane");
inline constexpr QLatin1StringView SettingsProduct("Tabulon CSV");

struct TvtnBuiltInFileType
{
    QLatin1StringView Name;
    QLatin1StringView Extensions;
    unsigned char Delimiter;
};

inline constexpr std::array<TvtnBuiltInFileType, 4> BuiltInFileTypes { {
    { QLatin1StringView("Comma delimited"), QLatin1StringView("csv"), ',' },
    { QLatin1StringView("Tab delimited"), QLatin1StringView("txt; tab; tsv"), '\t' },
    { QLatin1StringView("Pipe delimited"), QLatin1StringView("txt; psv"), '|' },
    { QLatin1StringView("Semicolon delimited"), QLatin1StringView("csv"), ';' },
} };

// The registered value of "options.fileTypes": the built-in names separated by CR LF, no line
// break after the last.
inline constexpr QLatin1StringView DefaultFileTypeNames(
    "Comma delimited\r\nTab delimited\r\nPipe delimited\r\nSemicolon delimited");

inline constexpr int DefaultQuoteWhen = 1; // qwNonPrintableSpaceQuoteOrDelimiter
inline constexpr int DefaultQuoteCharacter = 34; // the double quote
inline constexpr int DefaultAppUpdate = 2; // once a week
inline constexpr int DefaultLineEnding = 0; // Windows (CR LF)

// Initializes the settings store in per-user mode (Veltrane / Tabulon CSV), then registers the
// defaults on it. Does not save.
void RegisterDefaults();

// Registers the defaults on the given bag, in the order of the defaults table: each key is read
// with its typed getter, passing the default, and written back with the setter of the same type,
// so a missing key receives its default and an existing one is stored again in its canonical
// text. Raises ESettingValueError (naming the key and the bag's file) when an existing integer or
// boolean does not convert.
void RegisterDefaults(TvtnPropertyBag& bag);

// The same, but a stored text that does not convert is left as it is and the registration goes on
// with the next key; returns the errors met, in table order. For the commands that inspect and
// repair the settings, which a single bad value must not lock out.
std::vector<ESettingValueError> RegisterDefaultsKeepingInvalid(TvtnPropertyBag& bag);
