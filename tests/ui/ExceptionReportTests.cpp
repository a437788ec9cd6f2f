/*
 * Drives the crash-report dialog against a local form-capture server whose URL is written into the
 * submit-URL setting, so every Send lands in FServer.Requests where the posted fields can be read
 * back. The fixture hands the dialog one fixed sample record and shows it before each test. The
 * tests check the dialog's texts, what Send posts, that Don't Send and Escape post nothing, the
 * modal details dialog and the exception hook. Dialogs that block in their own modal loop are
 * operated through OnModal, which must be armed before the blocking call. The last two tests build
 * records from thrown exceptions, and from fatal signals in forked children that write a report
 * file which the parent then takes once.
 */
#include "UiTestSupport.h"
#include "core/Errors.h"
#include "core/SettingsKeys.h"
#include "core/Utils.h"
#include "core/VersionInfo.h"
#include "net/FormCaptureServer.h"
#include "ui/crash/ExceptionHook.h"
#include "ui/crash/ExceptionReport.h"
#include "ui/crash/ExceptionReportDetailsForm.h"
#include "ui/crash/ExceptionReportForm.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <new>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Tests compare against a fresh call instead of a kept copy, so every field set here must come out
// the same on each call. Address 0xBEEF reappears in the posted Description as eight hex digits,
// 0000BEEF.
TEurekaExceptionRecord SampleRecord()
{
    TEurekaExceptionRecord record;
    record.IsBaseError = true;
    record.Message = QStringLiteral("Something broke");
    record.TypeName = QStringLiteral("EvtnError");
    record.Address = 0xBEEF;
    record.ReportText = QStringLiteral("Error type: EvtnError\nMessage: Something broke\nCall stack:\n 0# here\n");
    return record;
}

// Runs action on the first modal dialog of type T once it is up (modal loops block the test).
template <typename T> void OnModal(std::function<void(T*)> action)
{
    // The timer has no parent and frees itself with deleteLater once a dialog of type T is found.
    // It only fires while some event loop runs, and here that is the loop of the modal call made
    // after OnModal returns.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action]() {
        // Each 10 ms tick looks at the current modal widget; a modal of another type, or none,
        // leaves the timer running for the next tick.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // The timer is stopped before action runs, so a timeout delivered while action pumps
            // events cannot run the action a second time.
            timer->stop();
            timer->deleteLater();
            action(dialog);
        }
    });
    timer->start(10);
}

// Splits the captured body on '&' and each pair at its first '='; both halves are percent-decoded
// and read as UTF-8. A pair with no '=' gives indexOf -1, so left(-1) returns the whole pair as
// the key and mid(0) returns it again as the value. If a key repeats, QMap::insert keeps the last
// value.
QMap<QString, QString> PostedFields(const QByteArray& request)
{
    QMap<QString, QString> fields;
    for (const QByteArray& pair : TFormCaptureServer::Body(request).split('&')) {
        const auto equals = pair.indexOf('=');
        fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(equals))),
            QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(equals + 1))));
    }
    return fields;
}

class ExceptionReportTest : public TUiSettingsTest
{
protected:
    void SetUp() override
    {
        TUiSettingsTest::SetUp();
        // The ASSERT stops the test early if the capture server did not start listening, since
        // every Send would otherwise post to nothing.
        ASSERT_TRUE(FServer.isListening());
        AppSettings().Bag().SetString(SKeyScoutSubmitUrl, FServer.Url());
        // The record is set before show() so the form is first displayed with the sample record's
        // data.
        FForm.SetExceptionRecord(SampleRecord());
        FForm.show();
    }

    template <typename T> T* Child(const char* name) { return FForm.findChild<T*>(QString::fromLatin1(name)); }

    // Declared before FForm, so the server is built first and destroyed after the form.
    TFormCaptureServer FServer;
    TExceptionReportForm FForm { nullptr };
};
} // namespace

TEST_F(ExceptionReportTest, TextsAndButtons)
{
    EXPECT_EQ(FForm.windowTitle(), QStringLiteral("Error Report"));
    // Both the exact title and the fixed size of 441 by 330 are part of what is checked.
    EXPECT_EQ(FForm.size(), QSize(441, 330));
    QStringList texts;
    for (const QLabel* label : FForm.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Please tell Veltrane about this problem.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("&What were you doing when the problem happened?")));
    EXPECT_TRUE(texts.contains(QStringLiteral("&Email address (optional):")));
    // Send is the default button, so Enter in the dialog sends.
    EXPECT_TRUE(Child<QPushButton>("btnSend")->isDefault());
    EXPECT_EQ(Child<QPushButton>("btnSend")->text(), QStringLiteral("&Send"));
    EXPECT_EQ(Child<QPushButton>("btnDontSend")->text(), QStringLiteral("&Don't Send"));
}

TEST_F(ExceptionReportTest, SendWithEmptyBoxesPostsTheReportAfterTwoLineBreaks)
{
    Child<QPushButton>("btnSend")->click();

    // Send both posts and closes the dialog with Accepted; exactly one request must arrive.
    EXPECT_FALSE(FForm.isVisible());
    EXPECT_EQ(FForm.result(), QDialog::Accepted);
    ASSERT_EQ(FServer.Requests.size(), 1);
    const auto fields = PostedFields(FServer.Requests.first());
    // Extra is the description box text followed by two CRLF pairs and then the report text; with
    // an empty box only the CRLF pairs come before the report.
    EXPECT_EQ(fields.value(QStringLiteral("Extra")), QStringLiteral("\r\n\r\n") + SampleRecord().ReportText);
    EXPECT_TRUE(fields.contains(QStringLiteral("Email")));
    // The Email field is posted even when the box is empty, as an empty value.
    EXPECT_EQ(fields.value(QStringLiteral("Email")), QString());
    // Description is the message, the address in parentheses as eight hex digits, then " v" and
    // the version, which is not fixed here and so only the prefix is compared.
    EXPECT_TRUE(fields.value(QStringLiteral("Description")).startsWith(QStringLiteral("Something broke (0000BEEF) v")));
}

TEST_F(ExceptionReportTest, SendPostsWhatTheUserTyped)
{
    Child<QPlainTextEdit>("memDescription")->setPlainText(QStringLiteral("Sorting\ncolumn B"));
    Child<QLineEdit>("edtEmail")->setText(QStringLiteral("me@example.com"));
    Child<QPushButton>("btnSend")->click();

    ASSERT_EQ(FServer.Requests.size(), 1);
    const auto fields = PostedFields(FServer.Requests.first());
    EXPECT_EQ(
        fields.value(QStringLiteral("Extra")), QStringLiteral("Sorting\ncolumn B\r\n\r\n") + SampleRecord().ReportText);
    EXPECT_EQ(fields.value(QStringLiteral("Email")), QStringLiteral("me@example.com"));
}

TEST_F(ExceptionReportTest, DontSendAndEscapePostNothing)
{
    // Both ways of closing run against the same form in turn, and each one reshows it first.
    const std::function<void()> closers[] = {
        [this]() { Child<QPushButton>("btnDontSend")->click(); },
        [this]() { QTest::keyClick(&FForm, Qt::Key_Escape); },
    };
    for (const auto& close : closers) {
        FForm.show();
        close();
        EXPECT_FALSE(FForm.isVisible());
        EXPECT_EQ(FForm.result(), QDialog::Rejected);
    }
    // The short wait lets any connection attempt reach the server before the test checks that none
    // arrived.
    QTest::qWait(50);
    EXPECT_FALSE(FServer.hasPendingConnections());
    EXPECT_TRUE(FServer.Requests.isEmpty());
}

TEST_F(ExceptionReportTest, WithoutAServerSendClosesSilently)
{
    const QString url = FServer.Url();
    // Closing the server leaves the stored URL pointing at a port where nothing listens.
    FServer.close();
    AppSettings().Bag().SetString(SKeyScoutSubmitUrl, url);
    // Send must still accept and close the dialog, must not throw, and must leave no modal error
    // box behind.
    EXPECT_NO_THROW(Child<QPushButton>("btnSend")->click());
    EXPECT_FALSE(FForm.isVisible());
    EXPECT_EQ(FForm.result(), QDialog::Accepted);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ExceptionReportTest, DetailsShowExactlyTheReportTextAndCloseOnlyWithClose)
{
    QString shown;
    bool stayedOnEscape = false;
    // Armed before ShowDetails, which blocks until the details dialog is closed. Escape is sent
    // first and visibility is read right after it, so stayedOnEscape records that Escape leaves
    // the dialog open; the Close button then ends the modal loop.
    OnModal<TExceptionReportDetailsForm>([&](TExceptionReportDetailsForm* details) {
        shown = details->Text();
        EXPECT_EQ(details->windowTitle(), QStringLiteral("Error Report Details"));
        QTest::keyClick(details, Qt::Key_Escape);
        stayedOnEscape = details->isVisible();
        details->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
    });
    FForm.ShowDetails();
    EXPECT_EQ(shown, SampleRecord().ReportText);
    EXPECT_TRUE(stayedOnEscape);
    // After it closes, no details dialog remains as a child of the form.
    EXPECT_TRUE(FForm.findChildren<TExceptionReportDetailsForm*>().isEmpty());
}

TEST_F(ExceptionReportTest, HookShowsTheDialogWithTheRecordAndSetsHandled)
{
    TEurekaExceptionRecord seen;
    // Picks up the report form that ReportExceptionHook opens modally, reads its record and
    // dismisses it with Don't Send.
    OnModal<TExceptionReportForm>([&](TExceptionReportForm* form) {
        seen = form->ExceptionRecord();
        form->findChild<QPushButton*>(QStringLiteral("btnDontSend"))->click();
    });
    bool handled = false;
    ReportExceptionHook(SampleRecord(), handled);
    // handled is set to true even though the user chose not to send.
    EXPECT_TRUE(handled);
    EXPECT_EQ(seen.ReportText, SampleRecord().ReportText);
    EXPECT_EQ(seen.Address, SampleRecord().Address);
    EXPECT_TRUE(FServer.Requests.isEmpty());
}

TEST(ExceptionReportText, NamesTheErrorVersionSystemAndStack)
{
    // The report's Version line must match the FileVersion read from this test program's own
    // module file.
    const QString version = TvtnVersionInfo(ModuleFileName()).GetValue(TvtnVersionKey::FileVersion);
    struct TCase
    {
        std::exception_ptr Error;
        bool IsBaseError;
        QString Type;
        QString Message;
    };
    // The first two types are the project's own errors, with IsBaseError true; standard exceptions
    // and a thrown int are not. std::bad_alloc gets the fixed message "Out of memory.", and the
    // int gets "(unknown type)" with an empty message.
    const TCase cases[] = {
        { std::make_exception_ptr(EvtnError(QStringLiteral("EurekaLog exception handling test."))), true,
            QStringLiteral("EvtnError"), QStringLiteral("EurekaLog exception handling test.") },
        { std::make_exception_ptr(EConvertError(QStringLiteral("bad"))), true, QStringLiteral("EConvertError"),
            QStringLiteral("bad") },
        { std::make_exception_ptr(std::out_of_range("index 7")), false, QStringLiteral("std::out_of_range"),
            QStringLiteral("index 7") },
        { std::make_exception_ptr(std::bad_alloc()), false, QStringLiteral("std::bad_alloc"),
            QStringLiteral("Out of memory.") },
        { std::make_exception_ptr(42), false, QStringLiteral("(unknown type)"), QString() },
    };
    for (const TCase& c : cases) {
        const TEurekaExceptionRecord record = RecordForException(c.Error);
        EXPECT_EQ(record.IsBaseError, c.IsBaseError);
        EXPECT_EQ(record.TypeName, c.Type);
        EXPECT_EQ(record.Message, c.Message);
        EXPECT_NE(record.Address, 0u);
        const QString& text = record.ReportText;
        // Each label is checked with a newline before it and after its value, so it must start its
        // own line and the value must fill the rest of that line.
        EXPECT_TRUE(text.contains(QStringLiteral("\nError type: ") + c.Type + QLatin1Char('\n')));
        EXPECT_TRUE(text.contains(QStringLiteral("\nMessage: ") + c.Message + QLatin1Char('\n')));
        EXPECT_TRUE(text.contains(QStringLiteral("\nVersion: ") + version + QLatin1Char('\n')));
        EXPECT_TRUE(text.contains(QStringLiteral("\nSystem: ")));
        EXPECT_TRUE(text.contains(QStringLiteral("\nAddress: 0x")));
        // The stack runs through this test program (frames are named where the symbols allow).
        const auto stack = text.indexOf(QStringLiteral("\nCall stack:\n"));
        ASSERT_GE(stack, 0);
        // " 1# " proves that the call stack holds at least a second numbered frame.
        EXPECT_TRUE(text.mid(stack).contains(QStringLiteral(" 1# "))) << text.toStdString();
        // A frame without a symbol name shows as the module's file name plus a hex offset, and at
        // least one such frame must point into this test program.
        EXPECT_TRUE(text.mid(stack).contains(QFileInfo(ModuleFileName()).fileName() + QStringLiteral("+0x")))
            << text.toStdString();
    }
}

TEST(FatalSignalReport, WrittenByTheCrashingProcessAndTakenOnceAtTheNextStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString reportFile = dir.filePath(QStringLiteral("crash-report.txt"));
    const QString version = TvtnVersionInfo(ModuleFileName()).GetValue(TvtnVersionKey::FileVersion);
    // The report path is set once in the parent before any fork, so every child starts with it.
    PrepareFatalSignalReport(reportFile);

    struct TCase
    {
        int Signal;
        bool RealFault;
        QString Name;
    };
    const TCase cases[] = {
        { SIGSEGV, false, QStringLiteral("SIGSEGV") },
        { SIGSEGV, true, QStringLiteral("SIGSEGV") },
        { SIGABRT, false, QStringLiteral("SIGABRT") },
        { SIGFPE, false, QStringLiteral("SIGFPE") },
    };
    for (const TCase& c : cases) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The handlers are installed only in the child, so the signal kills only the child and
            // the parent goes on to inspect the result.
            CatchFatalSignals();
            if (c.RealFault) {
                // A write through a tiny nonzero address produces a real SIGSEGV from the
                // hardware, while the other cases send the signal to themselves with raise.
                volatile std::uintptr_t nowhere = 8;
                *reinterpret_cast<volatile int*>(nowhere) = 1;
            } else {
                ::raise(c.Signal);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The process still dies of its signal after the report is written.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.Signal);

        TEurekaExceptionRecord record;
        // Taking the report fills the record and removes the file, so the second attempt returns
        // false. That removal also clears the path before the next child writes its own report.
        ASSERT_TRUE(TakePendingFatalReport(reportFile, record)) << c.Name.toStdString();
        EXPECT_FALSE(record.IsBaseError);
        // Both SIGSEGV cases, the raised one and the real fault, are reported under the same name.
        EXPECT_EQ(record.TypeName, c.Name);
        EXPECT_NE(record.Address, 0u);
        EXPECT_TRUE(record.ReportText.contains(QStringLiteral("\nVersion: ") + version + QLatin1Char('\n')));
        EXPECT_TRUE(record.ReportText.contains(QStringLiteral("\nCall stack (return addresses):\n0x")));
        EXPECT_FALSE(QFile::exists(reportFile));
        EXPECT_FALSE(TakePendingFatalReport(reportFile, record));
    }
}
