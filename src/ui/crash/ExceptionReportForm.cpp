/*
 * The Error Report dialog shown after an error escaped the program's own handling. The caller
 * hands over the record with SetExceptionRecord before showing it; the form keeps its own copy.
 * The "click here." link opens the details dialog on that copy's ReportText. Send builds a sender
 * from the copy, posts it with the description and e-mail typed here, and then accepts. Don't Send
 * rejects. If no record was set, both the details and the post use an empty record.
 */
#include "ui/crash/ExceptionReportForm.h"

#include "net/FogBugzScout.h"
#include "ui/crash/ExceptionReportDetailsForm.h"
#include "ui/grid/WaitCursor.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <memory>

namespace {
// Word wrap lets the long sentences break inside the fixed dialog width instead of widening it.
QLabel* WrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}
} // namespace

TExceptionReportForm::TExceptionReportForm(QWidget* parent)
    : QDialog(parent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , FDescription(new QPlainTextEdit(this))
    , FEmail(new QLineEdit(this))
    , FSendButton(new QPushButton(QStringLiteral("&Send"), this))
    , FDontSendButton(new QPushButton(QStringLiteral("&Don't Send"), this))
{
    setWindowTitle(QStringLiteral("Error Report"));
    // The fixed size set below, 441 by 330, is laid out for this 8-point font.
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedLabel(
        QStringLiteral("The application has encountered a problem.  We are very sorry for the inconvenience."), this));
    layout->addWidget(WrappedLabel(QStringLiteral("You should save your work and restart the application.  The "
                                                  "application may countinue to function after this, but may have "
                                                  "further problems if you do not restart the program."),
        this));
    auto* tell = new QLabel(QStringLiteral("Please tell Veltrane about this problem."), this);
    QFont bold = tell->font();
    bold.setBold(true);
    tell->setFont(bold);
    layout->addWidget(tell);
    layout->addWidget(WrappedLabel(
        QStringLiteral("We have created an error report which will help us to improve this application.  We will "
                       "treat this report as confidential and anonymous.  No personal data will be transmitted other "
                       "than what you provide to us."),
        this));

    auto* linkRow = new QHBoxLayout;
    linkRow->setSpacing(0);
    linkRow->addWidget(new QLabel(QStringLiteral("To see what data this error report contains, "), this));
    auto* link = new QLabel(QStringLiteral("<a href=\"details\" style=\"color: blue; text-decoration: "
                                           "underline\">click here.</a>"),
        this);
    link->setObjectName(QStringLiteral("lblClickHere"));
    link->setTextFormat(Qt::RichText);
    link->setCursor(Qt::PointingHandCursor);
    // Any activated link opens the details, because the "details" href is never checked.
    connect(link, &QLabel::linkActivated, this, &TExceptionReportForm::ShowDetails);
    linkRow->addWidget(link);
    linkRow->addStretch(1);
    layout->addLayout(linkRow);

    auto* descriptionLabel = new QLabel(QStringLiteral("&What were you doing when the problem happened?"), this);
    // The buddy makes Alt+W move focus into the description box.
    descriptionLabel->setBuddy(FDescription);
    layout->addWidget(descriptionLabel);
    FDescription->setObjectName(QStringLiteral("memDescription"));
    // Tab leaves the box rather than inserting a tab character, so the keyboard can reach the
    // e-mail field.
    FDescription->setTabChangesFocus(true);
    // Four text lines plus 10 pixels of frame and margin; with a line spacing of 13 pixels this
    // gives 62.
    FDescription->setFixedHeight(QFontMetrics(font()).lineSpacing() * 4 + 10);
    layout->addWidget(FDescription);

    auto* emailRow = new QHBoxLayout;
    auto* emailLabel = new QLabel(QStringLiteral("&Email address (optional):"), this);
    emailLabel->setBuddy(FEmail);
    FEmail->setObjectName(QStringLiteral("edtEmail"));
    emailRow->addWidget(emailLabel);
    emailRow->addWidget(FEmail, 1);
    layout->addLayout(emailRow);

    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FSendButton->setObjectName(QStringLiteral("btnSend"));
    FSendButton->setDefault(true);
    FDontSendButton->setObjectName(QStringLiteral("btnDontSend"));
    buttons->addWidget(FSendButton);
    buttons->addWidget(FDontSendButton);
    layout->addLayout(buttons);
    connect(FSendButton, &QPushButton::clicked, this, &TExceptionReportForm::SendReport);
    connect(FDontSendButton, &QPushButton::clicked, this, &QDialog::reject);

    setFixedSize(441, 330);
    // No owner: centre on the main window when there is one, else on the screen.
    QWidget* mainWindow = parent ? parent : QApplication::activeWindow();
    // With neither a window nor a screen, the fallback rectangle has the same centre as the
    // dialog's own rect, (220, 164), so the dialog is moved to (0, 0).
    const QRect area
        = mainWindow ? mainWindow->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect(0, 0, 441, 330));
    move(area.center() - rect().center());
}

void TExceptionReportForm::SetExceptionRecord(const TEurekaExceptionRecord& record)
{
    FExceptionRecord = record;
}

void TExceptionReportForm::ShowDetails()
{
    // The details dialog is a child of this form, and the unique_ptr deletes it once exec returns.
    auto details = std::make_unique<TExceptionReportDetailsForm>(this);
    details->SetText(FExceptionRecord.ReportText);
    details->move(frameGeometry().center() - details->rect().center());
    details->exec();
}

void TExceptionReportForm::SendReport()
{
    // The wait cursor stays until SendReport returns, which covers both composing and posting.
    const auto wait = WaitCursor();
    // Whatever happens while composing or posting, the dialog goes away; a composing error then
    // travels on to the crash hook like any other.
    struct TCloseOnExit
    {
        QDialog* Dialog;
        // The destructor runs on a normal return and during unwinding alike, so the dialog is
        // accepted even when Send throws.
        ~TCloseOnExit() { Dialog->accept(); }
    } closeOnExit { this };
    // The guard is declared first, so it is destroyed after the sender, and accept runs only once
    // the sender is gone.
    TvtnFogBugzScout scout(FExceptionRecord);
    scout.Send(FDescription->toPlainText(), FEmail->text());
}
