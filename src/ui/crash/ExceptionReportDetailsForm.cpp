/*
 * Shows the finished report text read-only in a fixed-width, unwrapped memo tinted like a button
 * face, so it reads as information rather than an input. The report form creates it, fills it with
 * SetText and runs it modally; Text reads the memo back. The Close button is the one way out,
 * because reject is overridden to do nothing.
 */
#include "ui/crash/ExceptionReportDetailsForm.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The flags ask for a title bar without a close box, which matches reject doing nothing.
TExceptionReportDetailsForm::TExceptionReportDetailsForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , FMemo(new QPlainTextEdit(this))
    , FCloseButton(new QPushButton(QStringLiteral("Close"), this))
{
    setWindowTitle(QStringLiteral("Error Report Details"));
    resize(481, 261);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("The following information will be included in this error report:"), this));

    FMemo->setObjectName(QStringLiteral("memDetails"));
    FMemo->setReadOnly(true);
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A background role alone does not recolour the editing area, which paints with the Base
    // colour, so Base is set to the Button colour as well.
    FMemo->setBackgroundRole(QPalette::Button);
    QPalette palette = FMemo->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    FMemo->setPalette(palette);
    layout->addWidget(FMemo, 1);

    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    FCloseButton->setObjectName(QStringLiteral("btnClose"));
    // As the default button, Enter presses Close, whose accept is the only path that ends the
    // dialog.
    FCloseButton->setDefault(true);
    bar->addWidget(FCloseButton);
    layout->addLayout(bar);
    connect(FCloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TExceptionReportDetailsForm::SetText(const QString& text)
{
    FMemo->setPlainText(text);
}

QString TExceptionReportDetailsForm::Text() const
{
    return FMemo->toPlainText();
}

void TExceptionReportDetailsForm::reject()
{
    // Escape and the window manager's close do nothing: the dialog has only its Close button.
}
