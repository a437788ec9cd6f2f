#pragma once

#include <QString>

class TCliArguments;
class TCliOutput;
class TvtnAppSettings;

// Start-up as in the editor: the settings come from the user's file (fileName empty) or from
// fileName, and the defaults are registered in memory; nothing is written.
TvtnAppSettings& StartSettings(const QString& fileName);

// tabulon-cli settings [--file F] get KEY | set KEY VALUE | list | defaults
// settingsFile is the global --settings file (empty: the user's); --file overrides it.
int RunSettingsCommand(TCliArguments& arguments, TCliOutput& output, const QString& settingsFile);
