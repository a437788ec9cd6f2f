#include "core/Defaults.h"

#include "core/AppSettings.h"
#include "core/PropertyBag.h"
#include "core/SettingsKeys.h"

#include <QDateTime>

namespace {

void RegisterBool(TvtnPropertyBag& bag, const QString& key, bool value)
{
    bag.SetBool(key, bag.GetBool(key, value));
}

void RegisterInteger(TvtnPropertyBag& bag, const QString& key, int value)
{
    bag.SetInteger(key, bag.GetInteger(key, value));
}

void RegisterString(TvtnPropertyBag& bag, const QString& key, const QString& value)
{
    bag.SetString(key, bag.GetString(key, value));
}

} // namespace

void RegisterDefaults()
{
    RegisterDefaults(InitAppSettings(TvtnSettingsMode::PerUser, SettingsMaker, SettingsProduct).Bag());
}

void RegisterDefaults(TvtnPropertyBag& bag)
{
    RegisterBool(bag, SKeyIntegrateWithExplorer, true);
    RegisterInteger(bag, SKeyQuoteWhen, DefaultQuoteWhen);
    RegisterInteger(bag, SKeyQuoteCharacter, DefaultQuoteCharacter);
    RegisterBool(bag, SKeyAppendDelimiterAtEOL, false);
    RegisterInteger(bag, SKeyLineEnding, DefaultLineEnding);
    RegisterBool(bag, SKeyKeepUnchangedRows, false);
    RegisterString(bag, SKeyFileTypes, DefaultFileTypeNames);
    for (int index = 0; index < static_cast<int>(BuiltInFileTypes.size()); ++index) {
        const TvtnBuiltInFileType& type = BuiltInFileTypes[static_cast<size_t>(index)];
        RegisterString(bag, FileTypeExtensionKey(index), type.Extensions);
        // Registered as text: a delimiter key that holds more than one character keeps it.
        RegisterString(bag, FileTypeDelimiterKey(index), QString(QChar(static_cast<char16_t>(type.Delimiter))));
    }
    RegisterInteger(bag, SKeyAppUpdate, DefaultAppUpdate);
    RegisterBool(bag, SKeyPromptBeforeUpdating, true);
    bag.SetDateTime(
        SKeyLastAppUpdateCheckDate, bag.GetDateTime(SKeyLastAppUpdateCheckDate, QDateTime::currentDateTime()));
    RegisterBool(bag, SKeyFileExplorerIsVisible, false);
}
