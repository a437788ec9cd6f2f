#include "cli/CliSettings.h"

#include "cli/CliArguments.h"
#include "cli/CliOutput.h"
#include "core/AppSettings.h"
#include "core/Defaults.h"

#include <vector>

TvtnAppSettings& StartSettings(const QString& fileName)
{
    TvtnAppSettings& settings = fileName.isEmpty()
        ? InitAppSettings(TvtnSettingsMode::PerUser, SettingsMaker, SettingsProduct)
        : InitAppSettingsFromFile(fileName);
    RegisterDefaults(settings.Bag());
    return settings;
}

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
    if (action == "get")
        return 2;
    if (action == "set")
        return 3;
    if (action == "list" || action == "defaults")
        return 1;
    return 0;
}
} // namespace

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
        throw ECliUsageError(QStringLiteral("settings needs get, set, list or defaults"));

    const std::string& action = words[0];
    const size_t expected = ActionWordCount(action);
    if (expected == 0)
        throw ECliUsageError(QStringLiteral("unknown settings action %1").arg(QString::fromLocal8Bit(action)));
    if (words.size() != expected)
        throw ECliUsageError(
            QStringLiteral("wrong number of arguments for settings %1").arg(QString::fromLocal8Bit(action)));

    TvtnAppSettings& settings = StartSettings(fileName);
    TvtnPropertyBag& bag = settings.Bag();
    if (action == "get") {
        AppendLine(output, bag.Value(TextArgument(words[1])));
    } else if (action == "set") {
        bag.SetString(TextArgument(words[1]), TextArgument(words[2]));
        settings.Save();
    } else if (action == "list") {
        for (int i = 0; i < bag.Count(); ++i)
            AppendLine(output, bag.Names(i) + QLatin1Char('=') + bag.ValueFromIndex(i));
    } else {
        RegisterDefaults(bag);
        settings.Save();
    }
    output.Flush();
    return 0;
}
