#include "cli/CliSettings.h"

#include "cli/CliArguments.h"
#include "cli/CliOutput.h"
#include "core/AppSettings.h"
#include "core/Defaults.h"

#include <vector>

namespace {
QString TextArgument(const std::string& text)
{
    return QString::fromLocal8Bit(text);
}

void AppendLine(TCliOutput& output, const QString& text)
{
    output.Buffer() += text.toUtf8().toStdString();
    output.Buffer() += '\n';
}

// Number of words an action takes, itself included; 0 for an unknown action.
size_t ActionWordCount(const std::string& action)
{
    if (action == "get" || action == "reset")
        return 2;
    if (action == "set")
        return 3;
    if (action == "list" || action == "defaults")
        return 1;
    return 0;
}

// How the user gets out of a bad stored value, since the value blocks every other command.
QString RepairHint(const QString& key)
{
    return QStringLiteral("Repair it with \"tabulon-cli settings set %1 VALUE\", or go back to the default with "
                          "\"tabulon-cli settings reset %1\".")
        .arg(key);
}

QString WithRepairHint(const ESettingValueError& error)
{
    return error.Message() + QLatin1Char('\n') + RepairHint(error.Key());
}

TvtnAppSettings& OpenSettings(const QString& fileName)
{
    return fileName.isEmpty() ? InitAppSettings(TvtnSettingsMode::PerUser, SettingsMaker, SettingsProduct)
                              : InitAppSettingsFromFile(fileName);
}

void RegisterAllDefaults(TvtnAppSettings& settings)
{
    try {
        RegisterDefaults(settings.Bag());
    } catch (const ESettingValueError& error) {
        throw EConvertError(WithRepairHint(error));
    }
}
} // namespace

TvtnAppSettings& StartSettings(const QString& fileName)
{
    TvtnAppSettings& settings = OpenSettings(fileName);
    if (!settings.LoadProblem().isEmpty())
        WriteDiagnostic(settings.LoadProblemMessage());
    RegisterAllDefaults(settings);
    return settings;
}

int RunSettingsCommand(TCliArguments& arguments, TCliOutput& output, const QString& settingsFile)
{
    QString fileName = settingsFile;
    while (arguments.NextIsOption()) {
        const std::string name = arguments.TakeOptionName();
        if (name != "--file")
            throw ECliUsageError(QStringLiteral("unknown option %1 for settings").arg(QString::fromStdString(name)));
        fileName = FileNameArgument(arguments.TakeOptionValue(name));
        if (fileName.isEmpty())
            throw ECliUsageError(QStringLiteral("option --file needs a file name"));
    }
    // After the action every word is taken as it is, so values such as "-1" need no "--".
    std::vector<std::string> words;
    while (!arguments.AtEnd())
        words.push_back(arguments.Take());
    if (words.empty())
        throw ECliUsageError(QStringLiteral("settings needs get, set, reset, list or defaults"));

    const std::string& action = words[0];
    const size_t expected = ActionWordCount(action);
    if (expected == 0)
        throw ECliUsageError(QStringLiteral("unknown settings action %1").arg(QString::fromLocal8Bit(action)));
    if (words.size() != expected)
        throw ECliUsageError(
            QStringLiteral("wrong number of arguments for settings %1").arg(QString::fromLocal8Bit(action)));

    if (action == "defaults") {
        TvtnAppSettings& settings = OpenSettings(fileName);
        RegisterAllDefaults(settings);
        settings.Save();
        // After the save, which has kept a file that could not be read under another name.
        if (!settings.LoadProblem().isEmpty())
            WriteDiagnostic(settings.LoadProblemMessage());
        output.Flush();
        return 0;
    }

    // The commands that inspect and repair the settings work even when a stored value is bad:
    // the value is named on standard error and stays as it is.
    TvtnAppSettings& settings = OpenSettings(fileName);
    TvtnPropertyBag& bag = settings.Bag();
    const bool saves = action == "set" || action == "reset";
    if (!settings.LoadProblem().isEmpty() && !saves)
        WriteDiagnostic(settings.LoadProblemMessage());
    QString key;
    if (saves) {
        // The new value goes in before the defaults are registered, so that it replaces a bad one
        // and is itself checked against the type of its key.
        key = TextArgument(words[1]);
        bag.SetString(key, action == "set" ? TextArgument(words[2]) : QString());
    }
    for (const ESettingValueError& error : RegisterDefaultsKeepingInvalid(bag)) {
        if (saves && error.Key().compare(key, Qt::CaseInsensitive) == 0)
            throw EConvertError(error.Message()); // nothing saved
        WriteDiagnostic(WithRepairHint(error));
    }

    if (action == "get") {
        AppendLine(output, bag.Value(TextArgument(words[1])));
    } else if (action == "list") {
        for (int i = 0; i < bag.Count(); ++i)
            AppendLine(output, bag.Names(i) + QLatin1Char('=') + bag.ValueFromIndex(i));
    } else {
        settings.Save();
        if (!settings.LoadProblem().isEmpty())
            WriteDiagnostic(settings.LoadProblemMessage());
    }
    output.Flush();
    return 0;
}
