/*
 * Builds and posts one error report. The constructor copies the exception record and takes the
 * submit address from the settings, falling back to DefaultScoutSubmitUrl. Send stores the user's
 * texts and calls Submit, which turns record and texts into form fields and posts them with a
 * blocking web client, ignoring the response.
 */
#include "net/FogBugzScout.h"

#include "core/AppSettings.h"
#include "core/PropertyBag.h"
#include "core/SettingsKeys.h"
#include "core/Utils.h"
#include "core/VersionInfo.h"

#include <QUrl>

TvtnFogBugzScout::TvtnFogBugzScout(const TEurekaExceptionRecord& record)
    : SubmitUrl(AppSettings().Bag().GetString(SKeyScoutSubmitUrl, DefaultScoutSubmitUrl))
    , FExceptionRecord(record)
{
}

void TvtnFogBugzScout::Send(const QString& extraInfo, const QString& email)
{
    ExtraInfo = extraInfo;
    Email = email;
    Submit();
}

QString TvtnFogBugzScout::ProgramVersion() const
{
    return TvtnVersionInfo(ModuleFileName()).GetValue(TvtnVersionKey::FileVersion);
}

TvtnWebClient::TFormFields TvtnFogBugzScout::FormFields() const
{
    // Only EvtnError messages are sent as written; any other error is reported as "Unknown error".
    const QString message = FExceptionRecord.IsBaseError ? FExceptionRecord.Message : QStringLiteral("Unknown error");
    // At least eight digits; a 64-bit address keeps all of its digits rather than being cut.
    const QString address = QStringLiteral("%1").arg(FExceptionRecord.Address, 8, 16, QLatin1Char('0')).toUpper();
    const QString description = QStringLiteral("%1 (%2) v%3").arg(message, address, ProgramVersion());
    // A blank line separates the user's text from the report.
    const QString extra = ExtraInfo + QStringLiteral("\r\n\r\n") + FExceptionRecord.ReportText;
    return {
        { QStringLiteral("Description"), description },
        { QStringLiteral("Extra"), extra },
        { QStringLiteral("Email"), Email },
        { QStringLiteral("ScoutUserName"), UserName },
        { QStringLiteral("ScoutProject"), Project },
        { QStringLiteral("ScoutArea"), Area },
        { QStringLiteral("ForceNewBug"), ForceNewBug ? QStringLiteral("1") : QStringLiteral("0") },
    };
}

void TvtnFogBugzScout::Submit()
{
    // The fields are built before the client exists, so a failure to read the version raises
    // before any request is sent.
    const TvtnWebClient::TFormFields fields = FormFields();
    TvtnWebClient client;
    // The answer, good or bad, is not the user's concern.
    client.PostForm(QUrl(SubmitUrl), fields);
}
