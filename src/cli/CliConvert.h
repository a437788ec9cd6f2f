#pragma once

#include <QString>

class TCliArguments;
class TCliOutput;

// tabulon-cli convert [--delimiter-code N] [--quote-when N] [--quote-code N] [--append-delimiter] IN OUT
// Opens IN as the editor does, loads it through the load worker into a sheet and saves the sheet
// to OUT through the save worker. Raises the load or save error (exit status 1) or a usage error.
int RunConvertCommand(TCliArguments& arguments, TCliOutput& output, const QString& settingsFile);
