#pragma once

#include <QString>

class TCliArguments;
class TCliOutput;

// tabulon-cli detect FILE: the inspection and the open decision as one JSON object.
int RunDetectCommand(TCliArguments& arguments, TCliOutput& output, const QString& settingsFile);
