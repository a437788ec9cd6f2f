/*
 * Turns uncaught exceptions, std::terminate and fatal signals into Error Report dialogs or a
 * report file. InstallExceptionHook first fills static buffers with the report path and header,
 * then installs the terminate and signal handlers. A fatal signal writes Error type, Message and
 * Address lines plus return addresses; TakePendingFatalReport later reads those lines back through
 * ReportLine and deletes the file. Terminate on the main thread shows the dialog at once; on
 * another thread it writes the report to that file.
 */
#include "ui/crash/ExceptionHook.h"

#include "core/AppSettings.h"
#include "ui/crash/ExceptionReport.h"
#include "ui/crash/ExceptionReportForm.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

namespace {
// Everything the signal handler needs is made ready here, since it may not allocate.
char ReportPath[4096] = {};
// Holds the UTF-8 header with no terminating NUL; ReportHeaderLength says how many bytes are used,
// at most 2048.
char ReportHeaderText[2048] = {};
std::size_t ReportHeaderLength = 0;

// These five get OnFatalSignal; SignalName names each and gives "signal" for any other.
constexpr std::array FatalSignals { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// Loops over partial writes until every byte is out; a write returning zero or an error ends the
// loop and drops the rest.
void WriteAll(int fd, const char* text, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void WriteText(int fd, const char* text)
{
    WriteAll(fd, text, std::strlen(text));
}

// Writes 0x and every nibble, high first, in uppercase: on a 64-bit build 0x1F becomes
// 0x000000000000001F, 18 characters.
void WriteHex(int fd, std::uintptr_t value)
{
    char digits[2 + 2 * sizeof value];
    digits[0] = '0';
    digits[1] = 'x';
    for (std::size_t i = 0; i < 2 * sizeof value; ++i) {
        const unsigned nibble = (value >> (4 * (2 * sizeof value - 1 - i))) & 0xF;
        digits[2 + i] = static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10);
    }
    WriteAll(fd, digits, sizeof digits);
}

// Uses the program counter saved in the signal context on x86-64 and AArch64; otherwise si_addr,
// or 0 when info is null.
std::uintptr_t FaultAddress(const siginfo_t* info, void* context)
{
#if defined(__x86_64__)
    if (context)
        return static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (context)
        return static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#endif
    return info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
}

// Only async-signal-safe calls: open, write, close, backtrace (primed beforehand), raise.
void OnFatalSignal(int signal, siginfo_t* info, void* context)
{
    // O_TRUNC replaces any earlier report; if open fails, nothing is written but the signal still
    // ends the process.
    const int fd = ::open(ReportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        WriteAll(fd, ReportHeaderText, ReportHeaderLength);
        // These labels are the ones TakePendingFatalReport searches for, so both sides must spell
        // them alike.
        WriteText(fd, "Error type: ");
        WriteText(fd, SignalName(signal));
        WriteText(fd, "\nMessage: The program ended on a fatal signal.\nAddress: ");
        WriteHex(fd, FaultAddress(info, context));
        WriteText(fd, "\n\nCall stack (return addresses):\n");
        void* frames[64];
        // Captures at most 64 frames, starting inside this handler.
        const int count = ::backtrace(frames, 64);
        for (int i = 0; i < count; ++i) {
            WriteHex(fd, reinterpret_cast<std::uintptr_t>(frames[i]));
            WriteText(fd, "\n");
        }
        ::close(fd);
    }
    // The default action ends the process (with a core dump where allowed) once the handler returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void OnTerminate()
{
    // Abort must not be reported a second time by the signal handler.
    ::signal(SIGABRT, SIG_DFL);
    const std::exception_ptr error = std::current_exception();
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        ReportException(error);
    } else {
        // No dialog can run here; leave the report for the next start.
        QFile file(QString::fromLocal8Bit(ReportPath));
        // The file then holds the record's ReportText as UTF-8, which TakePendingFatalReport
        // offers at the next start.
        if (ReportPath[0] != '\0' && file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(RecordForException(error).ReportText.toUtf8());
    }
    std::abort();
}

// Returns the rest of the first line starting with name and ": ": name "Error type" and line
// "Error type: SIGSEGV" give "SIGSEGV"; no such line gives an empty string.
QString ReportLine(const QString& text, const QString& name)
{
    const QString prefix = name + QStringLiteral(": ");
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

int NestedReports = 0;
} // namespace

void ReportExceptionHook(const TEurekaExceptionRecord& record, bool& handled)
{
    handled = true;
    // Each error gets its own dialog, but an error that repeats inside the dialog (a failing paint,
    // say) must not pile up dialogs without end.
    if (NestedReports >= 2)
        return;
    // An error shows dialog one, an error inside it shows dialog two, and any further error inside
    // that returns with no dialog until one closes.
    ++NestedReports;
    auto* form = new TExceptionReportForm(nullptr);
    form->SetExceptionRecord(record);
    form->exec();
    delete form;
    --NestedReports;
}

void ReportException(const std::exception_ptr& error)
{
    bool handled = false;
    ReportExceptionHook(RecordForException(error), handled);
}

void PrepareFatalSignalReport(const QString& reportFile)
{
    const QByteArray path = QFile::encodeName(reportFile);
    const QByteArray header = ReportHeader().toUtf8();
    // Truncates the path to 4095 bytes so the NUL always fits; the header, kept with its length,
    // may fill all 2048 bytes.
    const auto pathLength = std::min<std::size_t>(static_cast<std::size_t>(path.size()), sizeof ReportPath - 1);
    std::memcpy(ReportPath, path.constData(), pathLength);
    ReportPath[pathLength] = '\0';
    ReportHeaderLength = std::min<std::size_t>(static_cast<std::size_t>(header.size()), sizeof ReportHeaderText);
    std::memcpy(ReportHeaderText, header.constData(), ReportHeaderLength);
    // backtrace loads libgcc on its first call, which allocates: do it now, not in the handler.
    void* frame = nullptr;
    ::backtrace(&frame, 1);
}

void CatchFatalSignals()
{
    struct sigaction action = {};
    action.sa_sigaction = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_SIGINFO hands the handler the siginfo and context FaultAddress reads; the mask is empty
    // and sigaction failures are ignored.
    action.sa_flags = SA_SIGINFO;
    for (const int signal : FatalSignals)
        sigaction(signal, &action, nullptr);
}

void InstallExceptionHook(const QString& reportFile)
{
    PrepareFatalSignalReport(reportFile);
    std::set_terminate(OnTerminate);
    CatchFatalSignals();
}

bool TakePendingFatalReport(const QString& reportFile, TEurekaExceptionRecord& record)
{
    QFile file(reportFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    // Shown once only, whatever the user does with it.
    QFile::remove(reportFile);
    record = TEurekaExceptionRecord();
    record.ReportText = text;
    record.TypeName = ReportLine(text, QStringLiteral("Error type"));
    record.Message = ReportLine(text, QStringLiteral("Message"));
    // Base 0 lets the "0x..." text WriteHex produced parse as hexadecimal; text that does not
    // parse gives 0.
    record.Address = ReportLine(text, QStringLiteral("Address")).toULongLong(nullptr, 0);
    return true;
}

QString FatalReportFileName()
{
    // For a settings file /cfg/editor.ini this gives /cfg/crash-report.txt.
    return QFileInfo(AppSettings().FileName()).absolutePath() + QStringLiteral("/crash-report.txt");
}
