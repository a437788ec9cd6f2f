#pragma once

// TExceptionReportDetailsForm: the report text as it will be sent, read-only. Only Close (also
// Enter) closes it.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TExceptionReportDetailsForm : public QDialog
{
    Q_OBJECT

public:
    explicit TExceptionReportDetailsForm(QWidget* parent);

    void SetText(const QString& text);
    QString Text() const;

protected:
    void reject() override;

private:
    QPlainTextEdit* FMemo;
    QPushButton* FCloseButton;
};
