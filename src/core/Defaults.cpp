/*
 * Registers the default settings by reading each key through a typed getter with its default and
 * writing the result back through the matching setter. TRegistrar does that read and write, and
 * decides whether a failed conversion stops everything or is collected. Register lists the keys in
 * table order. The public entry points differ only in which bag they use and whether a list of
 * errors is passed.
 */
#include "core/Defaults.h"

#include "core/AppSettings.h"
#include "core/PropertyBag.h"
#include "core/SettingsKeys.h"

#include <QDateTime>

namespace {

// Without a list of errors the first bad value stops the registration; with one it is noted and
// the key keeps its text.
class TRegistrar
{
public:
    TRegistrar(TvtnPropertyBag& bag, std::vector<ESettingValueError>* errors)
        : FBag(bag)
        , FErrors(errors)
    {
    }

    void Bool(const QString& key, bool value)
    {
        Guarded([&]() { FBag.SetBool(key, FBag.GetBool(key, value)); });
    }
    void Integer(const QString& key, int value)
    {
        Guarded([&]() { FBag.SetInteger(key, FBag.GetInteger(key, value)); });
    }
    void String(const QString& key, const QString& value) { FBag.SetString(key, FBag.GetString(key, value)); }
    void DateTime(const QString& key, const QDateTime& value) { FBag.SetDateTime(key, FBag.GetDateTime(key, value)); }

private:
    // Only Bool and Integer go through here. A stored text that does not convert makes the getter
    // raise ESettingValueError before the setter runs. With a list, the failed key keeps its text
    // and registration goes on.
    template <typename TCall> void Guarded(const TCall& call)
    {
        if (FErrors == nullptr) {
            call();
            return;
        }
        try {
            call();
        } catch (const ESettingValueError& error) {
            FErrors->push_back(error);
        }
    }

    TvtnPropertyBag& FBag;
    std::vector<ESettingValueError>* FErrors;
};

void Register(TRegistrar& r)
{
    r.Bool(SKeyIntegrateWithExplorer, true);
    r.Integer(SKeyQuoteWhen, DefaultQuoteWhen);
    r.Integer(SKeyQuoteCharacter, DefaultQuoteCharacter);
    r.Bool(SKeyAppendDelimiterAtEOL, false);
    r.Integer(SKeyLineEnding, DefaultLineEnding);
    r.Bool(SKeyKeepUnchangedRows, false);
    r.String(SKeyFileTypes, DefaultFileTypeNames);
    // One extension key and one delimiter key per built-in file type, indexed 0..3 in array order.
    for (int index = 0; index < static_cast<int>(BuiltInFileTypes.size()); ++index) {
        const TvtnBuiltInFileType& type = BuiltInFileTypes[static_cast<size_t>(index)];
        r.String(FileTypeExtensionKey(index), type.Extensions);
        // Registered as text: a delimiter key that holds more than one character keeps it.
        r.String(FileTypeDelimiterKey(index), QString(QChar(static_cast<char16_t>(type.Delimiter))));
    }
    r.Integer(SKeyAppUpdate, DefaultAppUpdate);
    r.Bool(SKeyPromptBeforeUpdating, true);
    // A missing check date gets the moment of registration as its default.
    r.DateTime(SKeyLastAppUpdateCheckDate, QDateTime::currentDateTime());
    r.Bool(SKeyFileExplorerIsVisible, false);
}

} // namespace

void RegisterDefaults()
{
    RegisterDefaults(InitAppSettings(TvtnSettingsMode::PerUser, SettingsMaker, SettingsProduct).Bag());
}

void RegisterDefaults(TvtnPropertyBag& bag)
{
    TRegistrar registrar(bag, nullptr);
    Register(registrar);
}

std::vector<ESettingValueError> RegisterDefaultsKeepingInvalid(TvtnPropertyBag& bag)
{
    std::vector<ESettingValueError> errors;
    TRegistrar registrar(bag, &errors);
    Register(registrar);
    return errors;
}
