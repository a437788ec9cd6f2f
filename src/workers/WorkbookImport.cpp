#include "workers/WorkbookImport.h"

#include "core/Errors.h"
#include "sheet/CellStore.h"
#include "sheet/Sheet.h"

// Design note. FreeXL 1.0.6 (Debian 12) crashes inside freexl_open on some damaged workbooks: a
// valid file with a few bytes of its workbook stream changed is enough. A crash in the editor's
// process would take every open document with it, so FreeXL runs in a forked child process that
// streams the cells of the first worksheet through a pipe; this process only decodes that stream.
// When the child dies, stops answering or ends its stream early, the workbook counts as damaged.
// The child uses nothing but FreeXL, the C library and plain memory, and leaves with _exit.
//
// Stream records (native byte order, u32 = 32-bit unsigned):
//   'E' u32 code                                  FreeXL failed with code
//   'P'                                           the workbook is password-protected
//   'H' u32 sheets, u32 n, n bytes name, u32 rows, u32 columns
//   'R' u32 count, count x (u32 n, n bytes)       one row; trailing empty cells left out
//   'D'                                           the last row was sent

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <freexl.h>
#include <memory>
#include <new>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Present only in sanitizer builds (tests, fuzzing).
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// The child gets this long to parse the file and again for each later piece of the stream.
constexpr int ReaderTimeoutMs = 120 * 1000;
constexpr size_t ChildFlushBytes = size_t(1) << 16;

constexpr unsigned char CompoundFileSignature[8] = { 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1 };

QString LoadErrorMessage(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Cannot load file \"%1\". %2").arg(fileName, reason);
}

QString DamagedReason()
{
    return QStringLiteral("The workbook is damaged: its records cannot be read.");
}

// What a FreeXL error code means to the user.
QString FreeXLReason(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("The file cannot be opened.");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("There is not enough memory to read the workbook.");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
        return QStringLiteral("The file is not a binary workbook: its compound file header is invalid.");
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
        return QStringLiteral("The workbook is damaged or truncated: a part of it lies beyond the end of the file.");
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
        return QStringLiteral("The workbook is damaged: its compound file header is invalid.");
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_INVALID_MINI_STREAM:
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
        return QStringLiteral("The workbook is damaged: its sector allocation table is invalid.");
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("The file holds no readable workbook stream.");
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX:
        return QStringLiteral("The workbook is damaged: its shared string table is invalid.");
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
        return QStringLiteral("The text of the workbook cannot be converted from its code page.");
    case FREEXL_ILLEGAL_RK_VALUE:
        return QStringLiteral("The workbook is damaged: a number cell is invalid.");
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
    case FREEXL_BIFF_UNSELECTED_SHEET:
    case FREEXL_ILLEGAL_CELL_ROW_COL:
        return QStringLiteral("The workbook is damaged: its first worksheet cannot be read.");
    case FREEXL_CRAFTED_FILE:
        return QStringLiteral("The workbook is damaged: its records contradict each other.");
    default:
        return QStringLiteral("The workbook cannot be read (FreeXL error %1).").arg(code);
    }
}

// Opens the file here first: FreeXL reports every failure to open or read alike, while this gives
// the system's reason, and a file that is not a compound document is told apart at once.
void CheckWorkbookFile(const QString& fileName, const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw EFOpenError(FileOpenErrorMessage(fileName, errno));
    struct stat status
    {
    };
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        throw EFOpenError(FileOpenErrorMessage(fileName, EISDIR));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        throw EFOpenError(NotRegularFileMessage(fileName));
    }
    unsigned char head[sizeof CompoundFileSignature] {};
    ssize_t got = 0;
    do
        got = ::pread(fd, head, sizeof head, 0);
    while (got < 0 && errno == EINTR);
    const int readError = errno;
    ::close(fd);
    if (got < 0)
        throw EReadError(FileReadErrorMessage(fileName, readError));
    if (got < static_cast<ssize_t>(sizeof head) || std::memcmp(head, CompoundFileSignature, sizeof head) != 0)
        throw EvtnError(LoadErrorMessage(fileName, QStringLiteral("The file is not a binary workbook.")));
}

std::string ToChars(double value, std::chars_format format)
{
    char text[512]; // the longest fixed form of a double below 10^15 has fewer than 400 digits
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, format);
    return error == std::errc() ? std::string(text, end) : std::string();
}

// The cell as text (see WorkbookImport.h); out is replaced.
void CellText(const FreeXL_CellValue& value, std::string& out)
{
    out.clear();
    char number[64];
    switch (value.type) {
    case FREEXL_CELL_INT: {
        const auto [end, error] = std::to_chars(number, number + sizeof number, value.value.int_value);
        out.assign(number, error == std::errc() ? end : number);
        break;
    }
    case FREEXL_CELL_DOUBLE:
        out = WorkbookNumberText(value.value.double_value);
        break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_TIME:
        if (value.value.text_value != nullptr)
            out.assign(value.value.text_value);
        break;
    case FREEXL_CELL_DATETIME:
        // FreeXL writes "YYYY-MM-DD HH:MM:SS"; ISO 8601 joins date and time with a T.
        if (value.value.text_value != nullptr) {
            out.assign(value.value.text_value);
            if (out.size() > 10 && out[10] == ' ')
                out[10] = 'T';
        }
        break;
    default: // FREEXL_CELL_NULL
        break;
    }
}

// ---- The child ----

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Streams the first worksheet to fd and ends the process.
void ReadInto(int fd, const char* path)
{
    std::string buffer;
    const auto flush = [&]() {
        if (!WriteAll(fd, buffer.data(), buffer.size()))
            ::_exit(2);
        buffer.clear();
    };
    const auto put = [&](uint32_t value) { buffer.append(reinterpret_cast<const char*>(&value), sizeof value); };
    const auto finish = [&](char tag) {
        buffer += tag;
        flush();
        ::_exit(0);
    };
    const auto check = [&](int code) {
        if (code != FREEXL_OK) {
            buffer += 'E';
            put(static_cast<uint32_t>(code));
            flush();
            ::_exit(0);
        }
    };

    // The handle is not closed: the process ends right after, and a failed open may leave it half
    // built.
    const void* handle = nullptr;
    check(freexl_open(path, &handle));
    unsigned int password = 0;
    unsigned int sheets = 0;
    check(freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password));
    if (password == FREEXL_BIFF_OBFUSCATED)
        finish('P');
    check(freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets));
    const char* name = nullptr;
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (sheets > 0) {
        check(freexl_get_worksheet_name(handle, 0, &name));
        check(freexl_select_active_worksheet(handle, 0));
        check(freexl_worksheet_dimensions(handle, &rows, &columns));
    }
    const std::string_view sheetName = name != nullptr ? std::string_view(name) : std::string_view();
    buffer += 'H';
    put(sheets);
    put(static_cast<uint32_t>(sheetName.size()));
    buffer += sheetName;
    put(rows);
    put(columns);

    std::vector<std::string> values(columns);
    for (unsigned int r = 0; r < rows; ++r) {
        size_t used = 0;
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value {};
            check(freexl_get_cell_value(handle, r, c, &value));
            CellText(value, values[c]);
            if (!values[c].empty())
                used = size_t(c) + 1;
        }
        buffer += 'R';
        put(static_cast<uint32_t>(used));
        for (size_t c = 0; c < used; ++c) {
            put(static_cast<uint32_t>(values[c].size()));
            buffer += values[c];
        }
        if (buffer.size() >= ChildFlushBytes)
            flush();
    }
    buffer += 'D';
    flush();
    ::_exit(0);
}

[[noreturn]] void RunReader(int fd, const char* path)
{
    // The program's crash hook (inherited) must not run here: a crash in FreeXL simply ends the
    // child, and the parent reports the workbook as damaged. Likewise a sanitizer's report and
    // the fuzzer's crash dump (when built with them) belong to the parent, not to this child.
    for (const int number : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGPIPE })
        std::signal(number, SIG_DFL);
    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback(nullptr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0)
        ::dup2(null, STDERR_FILENO);
    try {
        ReadInto(fd, path);
    } catch (...) {
    }
    ::_exit(3); // out of memory in the child: the stream ends early
}

// ---- The parent ----

enum class TReaderEnd
{
    Exited, // the child closed its stream and ended normally
    Failed, // the child died (a crash in FreeXL) or ended with an error status
    TimedOut, // killed after ReaderTimeoutMs without output
};

// Forks the reader and collects its whole stream.
std::string RunReaderProcess(const QString& fileName, const QByteArray& path, TReaderEnd& end)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        const int error = errno;
        throw EvtnError(LoadErrorMessage(fileName,
            QStringLiteral("The workbook reader cannot be started. %1")
                .arg(QString::fromLocal8Bit(std::strerror(error)))));
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        RunReader(fds[1], path.constData());
    }
    const int forkError = errno;
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        throw EvtnError(LoadErrorMessage(fileName,
            QStringLiteral("The workbook reader cannot be started. %1")
                .arg(QString::fromLocal8Bit(std::strerror(forkError)))));
    }

    // Ends the child (when asked) and reaps it; returns its wait status, or -1 when someone else
    // reaped it already.
    const auto reap = [&](bool kill) {
        ::close(fds[0]);
        if (kill)
            ::kill(pid, SIGKILL);
        int status = 0;
        pid_t waited = 0;
        do
            waited = ::waitpid(pid, &status, 0);
        while (waited < 0 && errno == EINTR);
        return waited == pid ? status : -1;
    };

    std::string stream;
    bool timedOut = false;
    try {
        std::vector<char> chunk(size_t(1) << 16);
        for (;;) {
            pollfd readable { fds[0], POLLIN, 0 };
            const int ready = ::poll(&readable, 1, ReaderTimeoutMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                timedOut = true;
                break;
            }
            const ssize_t got = ::read(fds[0], chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            stream.append(chunk.data(), static_cast<size_t>(got));
        }
    } catch (...) {
        reap(true); // out of memory: the child must not outlive the load
        throw;
    }
    const int status = reap(timedOut);
    if (timedOut)
        end = TReaderEnd::TimedOut;
    else if (status != -1 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        end = TReaderEnd::Failed;
    else
        end = TReaderEnd::Exited; // also when the status is lost: the stream tells the rest
    return stream;
}

// Take and Take32 read the child's stream; a shortfall means the child stopped in the middle.
bool Take(std::string_view& stream, size_t count, std::string_view& out)
{
    if (stream.size() < count)
        return false;
    out = stream.substr(0, count);
    stream.remove_prefix(count);
    return true;
}

bool Take32(std::string_view& stream, uint32_t& value)
{
    std::string_view bytes;
    if (!Take(stream, sizeof value, bytes))
        return false;
    std::memcpy(&value, bytes.data(), sizeof value);
    return true;
}

std::unique_ptr<CellStore> DecodeStream(
    std::string_view stream, TReaderEnd end, const QString& fileName, TWorkbookImport& result)
{
    const auto damaged = [&]() -> EvtnError {
        if (end == TReaderEnd::TimedOut)
            return EvtnError(LoadErrorMessage(fileName,
                QStringLiteral("The workbook reader did not finish within %1 seconds.").arg(ReaderTimeoutMs / 1000)));
        return EvtnError(LoadErrorMessage(fileName, DamagedReason()));
    };

    auto store = std::make_unique<CellStore>();
    std::vector<std::string_view> row;
    bool headerSeen = false;
    std::string_view tag;
    while (Take(stream, 1, tag)) {
        switch (tag[0]) {
        case 'E': {
            uint32_t code = 0;
            if (!Take32(stream, code))
                throw damaged();
            throw EvtnError(LoadErrorMessage(fileName, FreeXLReason(static_cast<int32_t>(code))));
        }
        case 'P':
            throw EvtnError(LoadErrorMessage(fileName, QStringLiteral("The workbook is password-protected.")));
        case 'H': {
            uint32_t sheets = 0, nameSize = 0, rows = 0, columns = 0;
            std::string_view name;
            if (!Take32(stream, sheets) || !Take32(stream, nameSize) || !Take(stream, nameSize, name)
                || !Take32(stream, rows) || !Take32(stream, columns))
                throw damaged();
            if (sheets == 0)
                throw EvtnError(LoadErrorMessage(fileName, QStringLiteral("The workbook holds no worksheet.")));
            result.SheetCount = static_cast<int>(std::min<uint32_t>(sheets, 0x7FFFFFFF));
            result.SheetName = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
            result.RowCount = static_cast<int32_t>(std::min<uint32_t>(rows, CellStore::MaxRows));
            result.ColumnCount = static_cast<int32_t>(columns);
            headerSeen = true;
            break;
        }
        case 'R': {
            uint32_t count = 0;
            if (!headerSeen || !Take32(stream, count) || count > static_cast<uint32_t>(result.ColumnCount))
                throw damaged();
            row.resize(count);
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t size = 0;
                if (!Take32(stream, size) || !Take(stream, size, row[i]))
                    throw damaged();
            }
            try {
                store->AppendPackedRow(row, -1, 0);
            } catch (const EvtnError& error) {
                throw EvtnError(LoadErrorMessage(fileName, error.Message()));
            }
            break;
        }
        case 'D':
            if (!headerSeen || end != TReaderEnd::Exited)
                throw damaged();
            return store;
        default:
            throw damaged();
        }
    }
    throw damaged();
}

} // namespace

TWorkbookImport LoadWorkbook(TSheet& sheet, const QString& fileName)
{
    TWorkbookImport result;
    sheet.BeginUpdate();
    try {
        std::unique_ptr<CellStore> store;
        try {
            const QByteArray path = QFile::encodeName(fileName);
            CheckWorkbookFile(fileName, path);
            TReaderEnd end = TReaderEnd::Exited;
            const std::string stream = RunReaderProcess(fileName, path, end);
            store = DecodeStream(stream, end, fileName, result);
        } catch (const std::bad_alloc&) {
            throw EvtnError(LoadErrorMessage(fileName, FreeXLReason(FREEXL_INSUFFICIENT_MEMORY)));
        }
        // Installing a store clears the history: a workbook load is not undoable.
        sheet.InstallStore(std::move(store));
    } catch (...) {
        result = TWorkbookImport();
        sheet.InstallStore(nullptr);
        sheet.EndUpdate();
        throw;
    }
    sheet.EndUpdate();
    return result;
}

std::string WorkbookNumberText(double value)
{
    if (!std::isfinite(value) || value == 0)
        return ToChars(value == 0 ? 0.0 : value, std::chars_format::general);
    // The shortest digits that read back to the same value, and their decimal exponent.
    const std::string scientific = ToChars(value, std::chars_format::scientific);
    const size_t mark = scientific.find('e');
    if (mark == std::string::npos)
        return ToChars(value, std::chars_format::general);
    int digits = 0;
    for (size_t i = 0; i < mark; ++i)
        digits += scientific[i] >= '0' && scientific[i] <= '9' ? 1 : 0;
    const int exponent = std::atoi(scientific.c_str() + mark + 1);
    if (digits > 15)
        return ToChars(value, std::chars_format::general);
    // Plain decimals while they take at most 15 digits: below 10^15, and for small numbers the
    // zeros after the point count too.
    const bool plain = exponent >= 0 ? exponent < 15 : (-exponent - 1) + digits <= 15;
    return plain ? ToChars(value, std::chars_format::fixed) : scientific;
}
