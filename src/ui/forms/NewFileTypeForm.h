#pragma once

// TNewFileTypeForm asks the options dialog's New... command for the name of a new file type. The
// name is taken as typed: no trimming, no check for an empty or repeated name.
//
// Controls (object names as the fields): txtFileTypeName, btnOK (default), btnCancel.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class TNewFileTypeForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int DesignWidth = 290;
    static constexpr int DesignHeight = 95;

    explicit TNewFileTypeForm(QWidget* owner = nullptr);

    QString FileTypeName() const;

    QLineEdit* NameBox() const { return FTxtFileTypeName; }
    QPushButton* OkButton() const { return FBtnOK; }
    QPushButton* CancelButton() const { return FBtnCancel; }

private:
    QLabel* FLabel;
    QLineEdit* FTxtFileTypeName;
    QPushButton* FBtnOK;
    QPushButton* FBtnCancel;
};

// Shows the dialog modally over owner; true for OK with name set to the entered text.
bool ExecuteNewFileType(QWidget* owner, QString& name);
