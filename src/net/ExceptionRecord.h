#pragma once

// TEurekaExceptionRecord: what the crash hook knows about one unexpected error. The report dialog
// and the submitter each keep a copy.

#include <QString>
#include <QtGlobal>

struct TEurekaExceptionRecord
{
    // True when the error derives from EvtnError, whose message is meant for the user.
    bool IsBaseError = false;
    QString Message;
    // The error's class name, or the signal's name for a fatal signal.
    QString TypeName;
    // The code address at which the error was raised (the faulting instruction for a signal).
    quintptr Address = 0;
    // The complete text report: shown as the details and sent with the case.
    QString ReportText;
};
