#pragma once

// TvtnFogBugzScout: files one error report as a case on the maker's FogBugz tracker through its
// scout submission page. One instance per send; the post is synchronous and every failure of it is
// swallowed, so the user never learns whether the case arrived.

#include "net/ExceptionRecord.h"
#include "net/WebClient.h"

#include <QLatin1StringView>
#include <QString>

// Where cases go unless the settings name another page (tests point it at a local server).
inline constexpr QLatin1StringView DefaultScoutSubmitUrl("https://www.veltrane.com/scoutSubmit.asp");

class TvtnFogBugzScout
{
public:
    explicit TvtnFogBugzScout(const TEurekaExceptionRecord& record);
    virtual ~TvtnFogBugzScout() = default;

    QString Area = QStringLiteral("Misc");
    QString ExtraInfo;
    QString Email;
    bool ForceNewBug = false;
    QString Project = QStringLiteral("Scout Reports");
    QString UserName = QStringLiteral("Tabulon Scout");
    QString SubmitUrl;

    const TEurekaExceptionRecord& ExceptionRecord() const { return FExceptionRecord; }

    // Stores both texts and submits the case.
    void Send(const QString& extraInfo, const QString& email);

    // The seven form fields in the order the tracker expects them. Raises EvtnError when the
    // program's version information cannot be read.
    TvtnWebClient::TFormFields FormFields() const;

protected:
    // The program file's file version text; raises EvtnError when it is unreadable.
    virtual QString ProgramVersion() const;

private:
    void Submit();

    TEurekaExceptionRecord FExceptionRecord;
};
