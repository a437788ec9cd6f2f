/*
 * Asks for the name of a new file type in a small modal dialog with a label, a line edit and OK
 * and Cancel buttons. OK is the default button, so Enter accepts. ExecuteNewFileType builds the
 * form on the stack, runs it modally and reads FileTypeName only when the dialog was accepted.
 */
#include "ui/forms/NewFileTypeForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

TNewFileTypeForm::TNewFileTypeForm(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("NewFileTypeForm"));
    setWindowTitle(QStringLiteral("New file type"));
    // Only a close box in the title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    FLabel = new QLabel(QStringLiteral("Enter a name for the file type:"), this);
    FTxtFileTypeName = new QLineEdit(this);
    FTxtFileTypeName->setObjectName(QStringLiteral("txtFileTypeName"));
    FLabel->setBuddy(FTxtFileTypeName);

    FBtnOK = new QPushButton(QStringLiteral("OK"), this);
    FBtnOK->setObjectName(QStringLiteral("btnOK"));
    FBtnOK->setDefault(true);
    FBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    FBtnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FBtnOK);
    buttons->addWidget(FBtnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FLabel);
    layout->addWidget(FTxtFileTypeName);
    layout->addStretch(1);
    layout->addLayout(buttons);

    setTabOrder(FTxtFileTypeName, FBtnOK);
    setTabOrder(FBtnOK, FBtnCancel);
    connect(FBtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Polishing first applies the style, so the layout's minimum size below counts its fonts and
    // margins.
    ensurePolished();
    const QSize needed = layout->minimumSize();
    // The dialog is fixed at the larger of the design size and what the layout needs, in each
    // direction: a layout minimum of 310 by 80 gives 310 by 95.
    setFixedSize(std::max(DesignWidth, needed.width()), std::max(DesignHeight, needed.height()));
}

QString TNewFileTypeForm::FileTypeName() const
{
    return FTxtFileTypeName->text();
}

bool ExecuteNewFileType(QWidget* owner, QString& name)
{
    TNewFileTypeForm form(owner);
    if (form.exec() != QDialog::Accepted)
        return false;
    name = form.FileTypeName();
    return true;
}
