// The editor's start-up: hand off to a running instance, or register the default settings, create
// the main window and run until it closes.

#include "app/Application.h"
#include "core/AppSettings.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Utils.h"
#include "ui/crash/ExceptionHook.h"
#include "ui/forms/DialogHooks.h"
#include "ui/forms/HelpAndAboutHooks.h"
#include "ui/forms/MainForm.h"
#include "ui/forms/MessagesForm.h"
#include "ui/instance/SingleInstance.h"

#include <QFile>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// SIGTERM, SIGHUP and SIGINT close the window the way the user would (the session ending, the
// terminal going away): documents with changes are asked about, and the settings are written.
// The handler only writes a byte; the main loop reads it.
int SignalSockets[2] = { -1, -1 };

void OnTerminationSignal(int)
{
    const char byte = 1;
    if (::write(SignalSockets[1], &byte, 1) < 0) {
        // Nothing can be done about it inside a signal handler.
    }
}

// The handler goes in first, so that a signal during the start-up does not end the program with
// nothing saved; the window hears of it once it runs its loop.
void CatchTerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, SignalSockets) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGTERM, SIGHUP, SIGINT })
        sigaction(signal, &action, nullptr);
}

// A stored value of the wrong type would stop every start: the user is told which one and in
// which file, and may drop it so that its default applies (the window saves the settings later).
bool RegisterDefaultsAsking()
{
    for (;;) {
        try {
            RegisterDefaults();
            return true;
        } catch (const ESettingValueError& error) {
            const QMessageBox::StandardButton answer = QMessageBox::warning(nullptr, QStringLiteral("Tabulon CSV"),
                error.Message() + QStringLiteral("\n\nRemove this value, so that its default applies?"),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
            if (answer != QMessageBox::Yes)
                return false;
            AppSettings().Bag().SetString(error.Key(), QString());
        } catch (const EvtnError& error) {
            QMessageBox::critical(nullptr, QStringLiteral("Tabulon CSV"), error.Message());
            return false;
        }
    }
}

// A settings file that could not be read or parsed is set aside at once, before anything can
// replace it; the text for the user says where it went (empty when all was well).
QString KeepUnusableSettings()
{
    TvtnAppSettings& settings = AppSettings();
    if (settings.LoadProblem().isEmpty())
        return QString();
    QString failure;
    try {
        settings.KeepBrokenFile();
    } catch (const EvtnError& error) {
        failure = QStringLiteral("\n\n") + error.Message();
    }
    return settings.LoadProblemMessage() + failure;
}

// Shown beside the window, without stopping the start (or a close by the session).
void ShowStartWarning(TMainForm& window, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tabulon CSV"), text, QMessageBox::Ok, &window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void CloseOnTerminationSignals(TMainForm& window)
{
    if (SignalSockets[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(SignalSockets[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window]() {
        char byte = 0;
        if (::read(SignalSockets[0], &byte, 1) > 0)
            window.CloseWhenIdle();
    });
}
} // namespace

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tabulon CSV"));
    QApplication::setOrganizationName(QStringLiteral("Veltrane"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tabulon"));
    // A name whose bytes are not valid in the system's encoding would reach the file system as
    // other bytes (another file): it is left out and the user is told.
    QStringList arguments;
    QStringList refusedNames;
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        const QString name = QFile::decodeName(bytes);
        if (QFile::encodeName(name) == bytes)
            arguments.append(name);
        else
            refusedNames.append(QString::fromUtf8(bytes.toPercentEncoding("/ ._-~")));
    }

    // A later start hands its files to the running instance and ends without touching the
    // settings or showing a window.
    TvtnSingleInstance instance(TvtnSingleInstance::SocketPathFor(ModuleFileName()));
    if (instance.CheckPreviousInstance()) {
        for (const QString& refused : refusedNames)
            std::fprintf(stderr, "tabulon: cannot open file \"%s\": its name is not valid in the system's encoding\n",
                qPrintable(refused));
        instance.HandOff(arguments);
        return 0;
    }

    if (!RegisterDefaultsAsking())
        return 1;
    const QString settingsWarning = KeepUnusableSettings();

    // The report of a crash goes next to the settings, which are known from here on.
    const QString fatalReportFile = FatalReportFileName();
    InstallExceptionHook(fatalReportFile);
    CatchTerminationSignals();
    TMainForm window;
    InstallDialogHooks(window);
    InstallHelpAndExplorerHooks(window);
    window.UpdateCheckHook = [](QWidget* owner) {
        auto* messages = new TMessagesForm(owner); // deletes itself when closed
        messages->RunUpdateCheck();
    };
    QObject::connect(&instance, &TvtnSingleInstance::RestoreRequested, &window, &TMainForm::RestoreInstance);
    QObject::connect(&instance, &TvtnSingleInstance::OpenFileRequested, &window, &TMainForm::OpenHandedOverFile);
    window.Startup(arguments);
    CloseOnTerminationSignals(window);
    if (!settingsWarning.isEmpty())
        QTimer::singleShot(0, &window, [&window, settingsWarning]() { ShowStartWarning(window, settingsWarning); });
    for (const QString& refused : refusedNames) {
        const QString text
            = QStringLiteral("Cannot open file \"%1\". Its name is not valid in the system's encoding.").arg(refused);
        QTimer::singleShot(0, &window, [&window, text]() { ShowStartWarning(window, text); });
    }
    // The last run ended on a fatal signal: its report is offered once the window is up.
    QTimer::singleShot(0, &window, [fatalReportFile]() {
        TEurekaExceptionRecord record;
        bool handled = false;
        if (TakePendingFatalReport(fatalReportFile, record))
            ReportExceptionHook(record, handled);
    });
    return QApplication::exec();
}
