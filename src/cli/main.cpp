// tabulon-cli: the engine without the window, for scripts and for checking the engine from
// outside. Exit status: 0 success, 1 a file could not be read or written (message on stderr), 2 bad
// arguments (usage on stderr).

#include "cli/CliArguments.h"
#include "cli/CliConvert.h"
#include "cli/CliDetect.h"
#include "cli/CliOutput.h"
#include "cli/CliParse.h"
#include "cli/CliSettings.h"
#include "core/Errors.h"
#include "core/Utils.h"
#include "core/VersionInfo.h"

#include <QString>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

namespace {
constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// Goes through WriteDiagnostic, so every error line on standard error starts with "tabulon-cli: ".
void WriteError(const QString& message)
{
    WriteDiagnostic(message);
}

// The version is read from the version information of the running executable, not from a value in
// this source.
int PrintVersion(TCliOutput& output)
{
    const TvtnVersionInfo version(ModuleFileName());
    output.Buffer() += version.GetValue(TvtnVersionKey::FileVersion).toStdString();
    output.Buffer() += '\n';
    output.Flush();
    return ExitSuccess;
}

int PrintHelp(TCliOutput& output)
{
    output.Buffer() += UsageText();
    output.Flush();
    return ExitSuccess;
}

// Global options are read only before the command word. --help and --version return at once, so
// anything after them is ignored. A repeated --settings replaces the earlier one, and an empty
// name is refused.
int Run(TCliArguments& arguments, TCliOutput& output)
{
    QString settingsFile;
    while (arguments.NextIsOption()) {
        const std::string name = arguments.TakeOptionName();
        if (name == "--settings") {
            settingsFile = FileNameArgument(arguments.TakeOptionValue(name));
            if (settingsFile.isEmpty())
                throw ECliUsageError(QStringLiteral("option --settings needs a file name"));
        } else if (name == "--help" || name == "-h") {
            arguments.RejectInlineValue(name);
            return PrintHelp(output);
        } else if (name == "--version") {
            arguments.RejectInlineValue(name);
            return PrintVersion(output);
        } else {
            throw ECliUsageError(QStringLiteral("unknown option %1").arg(QString::fromStdString(name)));
        }
    }
    if (arguments.AtEnd())
        throw ECliUsageError(QStringLiteral("no command given"));

    const std::string command = arguments.Take();
    // parse takes no settings file; detect, convert and settings get settingsFile, where empty
    // means the user's own file.
    if (command == "parse")
        return RunParseCommand(arguments, output);
    if (command == "detect")
        return RunDetectCommand(arguments, output, settingsFile);
    if (command == "convert")
        return RunConvertCommand(arguments, output, settingsFile);
    if (command == "settings")
        return RunSettingsCommand(arguments, output, settingsFile);
    throw ECliUsageError(QStringLiteral("unknown command %1").arg(QString::fromLocal8Bit(command)));
}
} // namespace

int main(int argc, char** argv)
{
    // Constructed outside the try, so any buffered output is still owned here while the handlers
    // run and is written by its destructor afterwards.
    TCliOutput output(stdout);
    TCliArguments arguments(argc, argv);
    try {
        return Run(arguments, output);
    } catch (const ECliUsageError& error) {
        WriteError(error.Message());
        const std::string usage = UsageText();
        std::fwrite(usage.data(), 1, usage.size(), stderr);
        return ExitUsage;
    } catch (const EvtnError& error) {
        // Clearing the buffer stops the destructor from writing the partial output of a failed
        // command; blocks already flushed stay written.
        output.Buffer().clear();
        WriteError(error.Message());
        return ExitFailure;
    } catch (const std::bad_alloc&) {
        output.Buffer().clear();
        WriteError(OutOfMemoryReason());
        return ExitFailure;
    } catch (const std::exception& error) {
        output.Buffer().clear();
        WriteError(QString::fromLocal8Bit(error.what()));
        return ExitFailure;
    }
}
