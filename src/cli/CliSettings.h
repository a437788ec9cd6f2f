#pragma once

#include <QString>

class TCliArguments;
class TCliOutput;
class TvtnAppSettings;

// Start-up as in the editor: the settings come from the user's file (fileName empty) or from
// fileName, and the defaults are registered in memory; nothing is written. A settings file that
// cannot be read is named on standard error (the defaults apply); a stored value of the wrong type
// raises EConvertError naming the key and the file, and how to repair it.
TvtnAppSettings& StartSettings(const QString& fileName);

// tabulon-cli settings [--file F] get KEY | set KEY VALUE | reset KEY | list | defaults
// reset removes the stored value, so that the default applies. get, set, reset and list work
// even when another stored value has the wrong type (they name it on standard error); set and
// reset replace a bad value, and refuse to store one.
// settingsFile is the global --settings file (empty: the user's); --file overrides it.
int RunSettingsCommand(TCliArguments& arguments, TCliOutput& output, const QString& settingsFile);
