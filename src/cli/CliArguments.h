#pragma once

// The command line of tabulon-cli as a cursor over its words, with the helpers every command uses
// to read options ("--name value" or "--name=value"), one-byte characters and character codes.
// Bad arguments raise ECliUsageError, which main() turns into the usage text and exit status 2.

#include "core/Errors.h"

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

class ECliUsageError : public EvtnError
{
public:
    using EvtnError::EvtnError;
};

class TCliArguments
{
public:
    TCliArguments(int argc, char** argv); // argv[0] is skipped

    bool AtEnd() const { return FIndex >= FWords.size(); }
    const std::string& Peek() const;
    std::string Take();

    // The next word is an option ("--x", "-x"), unless "--" ended the options. Consumes "--".
    bool NextIsOption();
    // Splits the option in front ("--name" or "--name=value"); consumes it.
    std::string TakeOptionName();
    // The option's value: the text after "=", or else the next word.
    std::string TakeOptionValue(const std::string& optionName);
    // Raises a usage error when the last option had an "=value" that the option does not take.
    void RejectInlineValue(const std::string& optionName) const;

private:
    std::vector<std::string> FWords;
    size_t FIndex = 0;
    bool FOptionsEnded = false;
    bool FHasInlineValue = false;
    std::string FInlineValue;
};

// One byte given as text: exactly one character, or "\t" for a tab.
char ParseCharArgument(const std::string& text, const std::string& optionName);
// A character code 0..255 in decimal.
char ParseCodeArgument(const std::string& text, const std::string& optionName);
// A file name argument as the system spells it.
// Raises ECliUsageError for a name whose bytes are not valid in the system's encoding.
QString FileNameArgument(const std::string& text);
// The name's bytes for a message: valid UTF-8 as text, other bytes as \xHH.
QString EscapedName(const QByteArray& bytes);
// Raises EFOpenError naming the file and the system's reason when fileName is not there to be
// read (a symlink loop is ELOOP, not "missing") or is a folder.
void CheckExistingFile(const QString& fileName);
// The message for memory running out while reading fileName.
QString OutOfMemoryMessage(const QString& fileName);

// The help text (ends with a line feed).
std::string UsageText();
