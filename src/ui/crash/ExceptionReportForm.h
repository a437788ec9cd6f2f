#pragma once

// TExceptionReportForm: the Error Report dialog. Apologises for the error, shows the report on
// request, and sends it with the user's description and e-mail address to the maker's tracker.
// Nothing is sent without Send.

#include "net/ExceptionRecord.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TExceptionReportForm : public QDialog
{
    Q_OBJECT

public:
    explicit TExceptionReportForm(QWidget* parent);

    void SetExceptionRecord(const TEurekaExceptionRecord& record);
    const TEurekaExceptionRecord& ExceptionRecord() const { return FExceptionRecord; }

    // The link "click here.": the details dialog, modally.
    void ShowDetails();
    // Send: posts the report, then closes the dialog whatever the post's outcome.
    void SendReport();

private:
    TEurekaExceptionRecord FExceptionRecord;
    QPlainTextEdit* FDescription;
    QLineEdit* FEmail;
    QPushButton* FSendButton;
    QPushButton* FDontSendButton;
};
