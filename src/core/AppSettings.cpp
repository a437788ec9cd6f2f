#include "core/AppSettings.h"

// Reading uses pugixml without attribute white-space conversion and without end-of-line
// normalisation, so tabs, CR and LF inside values come back as they were written. Writing does not
// use a library: the file's bytes are fixed to the last character, so they are produced here.
//
// Private escape. XML 1.0 cannot carry C0 controls other than tab, LF and CR, nor U+FFFE, U+FFFF
// or an unpaired surrogate half, even as character references. Each such UTF-16 unit is written
// as the marker U+F0000 (first code point of a Private Use Area) followed by the unit's four
// upper-case hex digits; a literal marker in the text is written as two markers. Decoding reverses
// both, and a marker followed by anything else stays as it is, so decode(encode(s)) == s for every
// text and a hand-edited file never loses characters.

#include "core/Errors.h"
#include "core/Utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pugixml.hpp>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char16_t MarkerHigh = 0xDB80; // U+F0000 as a surrogate pair
constexpr char16_t MarkerLow = 0xDC00;

bool IsForbiddenUnit(char16_t u)
{
    if (u < 0x20)
        return u != 0x09 && u != 0x0A && u != 0x0D;
    return u == 0xFFFE || u == 0xFFFF;
}

bool IsMarkerAt(const QString& text, qsizetype i)
{
    return i + 1 < text.size() && text[i].unicode() == MarkerHigh && text[i + 1].unicode() == MarkerLow;
}

QString EncodePrivate(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            if (IsMarkerAt(text, i)) {
                out += QChar(MarkerHigh);
                out += QChar(MarkerLow);
            }
            out += text[i];
            out += text[i + 1];
            ++i;
        } else if (IsForbiddenUnit(u) || QChar::isSurrogate(u)) {
            out += QChar(MarkerHigh);
            out += QChar(MarkerLow);
            out += QStringLiteral("%1").arg(static_cast<uint>(u), 4, 16, QLatin1Char('0')).toUpper();
        } else {
            out += text[i];
        }
    }
    return out;
}

int HexDigit(char16_t u)
{
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

QString DecodePrivate(const QString& text)
{
    if (!text.contains(QChar(MarkerHigh)))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (!IsMarkerAt(text, i)) {
            out += text[i++];
            continue;
        }
        if (IsMarkerAt(text, i + 2)) {
            out += QChar(MarkerHigh);
            out += QChar(MarkerLow);
            i += 4;
            continue;
        }
        int unit = 0;
        bool hex = i + 6 <= n;
        for (qsizetype k = i + 2; hex && k < i + 6; ++k) {
            const int digit = HexDigit(text[k].unicode());
            hex = digit >= 0;
            unit = unit * 16 + digit;
        }
        if (hex) {
            out += QChar(static_cast<char16_t>(unit));
            i += 6;
        } else {
            out += text[i];
            out += text[i + 1];
            i += 2;
        }
    }
    return out;
}

void AppendAttribute(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = EncodePrivate(text).toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
}

bool SameNameIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a;
        char y = *b;
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return *a == *b;
}

pugi::xml_node FirstChildElement(const pugi::xml_node& parent, const char* name)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && SameNameIgnoringCase(child.name(), name))
            return child;
    }
    return pugi::xml_node();
}

QString AttributeText(const pugi::xml_node& node, const char* name)
{
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        if (SameNameIgnoringCase(attribute.name(), name))
            return DecodePrivate(QString::fromUtf8(attribute.value()));
    }
    return QString();
}

// --- Replacing a file without ever leaving it half-written ---------------------------------------

std::string ResolveSymlinks(std::string path)
{
    // A symlinked settings file keeps its link: the file it points to is the one replaced.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info
        {
        };
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 256) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<size_t>(length) >= link.size())
            break;
        link.resize(static_cast<size_t>(length));
        if (!link.empty() && link.front() != '/') {
            const size_t slash = path.rfind('/');
            link = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
        path = link;
    }
    return path;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

class TTempFile
{
public:
    TTempFile() = default;
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    ~TTempFile()
    {
        if (FHandle >= 0)
            ::close(FHandle);
        if (!FPath.empty())
            ::unlink(FPath.c_str());
    }

    // Returns 0 or the errno of the failure.
    int Create(const std::string& target)
    {
        const size_t slash = target.rfind('/');
        const std::string prefix = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "."
            + target.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp";
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string path
                = prefix + QByteArray::number(QRandomGenerator::global()->generate(), 16).toStdString();
            // The user's alone: the settings list the files the user works on.
            const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (handle >= 0) {
                FHandle = handle;
                FPath = path;
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    int Handle() const { return FHandle; }
    const std::string& Path() const { return FPath; }

    int Close()
    {
        const int handle = FHandle;
        FHandle = -1;
        return ::close(handle) == 0 ? 0 : errno;
    }

    // After a successful rename there is nothing left to remove.
    void Release() { FPath.clear(); }

private:
    int FHandle = -1;
    std::string FPath;
};

int WriteAll(int handle, const QByteArray& data)
{
    const char* next = data.constData();
    size_t remaining = static_cast<size_t>(data.size());
    while (remaining > 0) {
        const ssize_t written = ::write(handle, next, remaining);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        next += written;
        remaining -= static_cast<size_t>(written);
    }
    return 0;
}

// Returns 0 or the errno of the step that failed; the original file is untouched on failure.
int ReplaceFile(const QString& fileName, const QByteArray& data)
{
    const std::string target = ResolveSymlinks(QFile::encodeName(fileName).toStdString());
    TTempFile temp;
    if (const int error = temp.Create(target))
        return error;
    struct stat original
    {
    };
    // A file that its owner cannot read or write would lose every later save again: the owner
    // always gets both. A new file is 0600 whatever the umask.
    mode_t mode = S_IRUSR | S_IWUSR;
    if (::stat(target.c_str(), &original) == 0) {
        if (S_ISDIR(original.st_mode))
            return EISDIR;
        mode |= original.st_mode & 07777;
        // Keeps owner and group where we may (as root, or a group we belong to); otherwise the
        // file simply becomes ours, as it would when created anew.
        [[maybe_unused]] const int ignored = ::fchown(temp.Handle(), original.st_uid, original.st_gid);
    }
    // After fchown, which may clear the set-id bits.
    if (::fchmod(temp.Handle(), mode) != 0)
        return errno;
    if (const int error = WriteAll(temp.Handle(), data))
        return error;
    if (::fsync(temp.Handle()) != 0)
        return errno;
    if (const int error = temp.Close())
        return error;
    if (::rename(temp.Path().c_str(), target.c_str()) != 0)
        return errno;
    temp.Release();
    // The rename is done; a folder that cannot be synced (some file systems refuse) does not
    // make the save fail.
    const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

// --- The process-wide instance -------------------------------------------------------------------

std::mutex GInstanceLock;
std::unique_ptr<TvtnAppSettings> GInstance;

// Creates the missing folders of the path, each with mode 0700; existing ones stay as they are. A
// folder that cannot be created is not reported here; the first Save reports it.
void MakePrivateFolders(const QString& folder)
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    for (qsizetype end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/')
            continue;
        const QByteArray part = path.left(end);
        if (::mkdir(part.constData(), 0700) == 0 || errno == EEXIST)
            continue;
        struct stat info
        {
        };
        if (::stat(part.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return;
    }
}

// Reads the whole file; 0 or the errno of the failed read.
int ReadAll(int handle, QByteArray& data)
{
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(handle, block, sizeof block);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        data.append(block, got);
    }
}

// Renames without ever replacing what is at the new name; 0 or an errno.
int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a second link, then the old name goes.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

TvtnAppSettings& CreateInstance(TvtnSettingsMode mode, const QString& maker, const QString& product)
{
    const QString fileName = TvtnAppSettings::SettingsFileName(mode, maker, product);
    MakePrivateFolders(QFileInfo(fileName).absolutePath());
    GInstance = std::make_unique<TvtnAppSettings>(fileName);
    GInstance->Load();
    return *GInstance;
}

} // namespace

TvtnAppSettings::TvtnAppSettings(const QString& fileName)
    : FFileName(fileName)
{
    FBag.SetSourceName(fileName);
}

void TvtnAppSettings::NoteLoadProblem(
    const QString& reason, bool keep, unsigned long long device, unsigned long long inode)
{
    FLoadProblem = reason;
    FBrokenPending = keep;
    FBrokenDevice = device;
    FBrokenInode = inode;
}

void TvtnAppSettings::Load()
{
    FLoadProblem.clear();
    FBrokenPending = false;
    const QByteArray path = QFile::encodeName(FFileName);
    // Only a regular file: a pipe would hang every start, a link to /dev/zero never end.
    const int handle = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0) {
        const int error = errno;
        if (error == ENOENT)
            return; // no settings yet
        // Not readable, yet it may hold the user's settings (mode 000): it is kept, not replaced.
        struct stat info
        {
        };
        const bool regular = ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode);
        NoteLoadProblem(SystemReason(error), regular, info.st_dev, info.st_ino);
        return;
    }
    struct stat info
    {
    };
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(handle);
        NoteLoadProblem(QStringLiteral("it is not a regular file"));
        return;
    }
    QByteArray data;
    const int error = ReadAll(handle, data);
    ::close(handle);
    if (error != 0) {
        NoteLoadProblem(SystemReason(error), true, info.st_dev, info.st_ino);
        return;
    }
    // An empty file holds nothing to lose (a save that was cut short before writing anything).
    if (data.isEmpty())
        return;
    QString reason;
    if (!ParseXml(data, FBag, reason))
        NoteLoadProblem(
            QStringLiteral("it is not a valid settings file (%1)").arg(reason), true, info.st_dev, info.st_ino);
}

QString TvtnAppSettings::KeepBrokenFile()
{
    if (!FBrokenPending)
        return FKeptBrokenFile;
    const std::string target = ResolveSymlinks(QFile::encodeName(FFileName).toStdString());
    struct stat info
    {
    };
    // Replaced or removed since it was read (by the user, or another start): nothing to keep.
    if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != FBrokenDevice
        || info.st_ino != FBrokenInode) {
        FBrokenPending = false;
        return FKeptBrokenFile;
    }
    const std::string stem
        = target + ".broken-" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    int error = EEXIST;
    for (int attempt = 1; attempt <= 100 && error == EEXIST; ++attempt) {
        const std::string name = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
        error = RenameNoReplace(target, name);
        if (error == 0) {
            FBrokenPending = false;
            FKeptBrokenFile = QFile::decodeName(QByteArray::fromStdString(name));
            return FKeptBrokenFile;
        }
    }
    throw EWriteError(QStringLiteral("Cannot write file \"%1\". It could not be read, and it cannot be kept under "
                                     "another name before it is replaced: %2.")
                          .arg(FFileName, SystemReason(error)));
}

QString TvtnAppSettings::LoadProblemMessage() const
{
    if (FLoadProblem.isEmpty())
        return QString();
    QString message = QStringLiteral("The settings file \"%1\" could not be read: %2.").arg(FFileName, FLoadProblem);
    if (!FKeptBrokenFile.isEmpty())
        message += QStringLiteral(" It has been kept as \"%1\"; the default settings apply.").arg(FKeptBrokenFile);
    else if (FBrokenPending)
        message += QStringLiteral(" The default settings apply; the file is kept under another name when the "
                                  "settings are saved.");
    else
        message += QStringLiteral(" The default settings apply.");
    return message;
}

void TvtnAppSettings::Save()
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(FFileName).constData(), &info) == 0 && !S_ISREG(info.st_mode)
        && !S_ISDIR(info.st_mode))
        throw EWriteError(NotRegularFileMessage(FFileName));
    KeepBrokenFile();
    const QByteArray data = ToXml();
    if (const int error = ReplaceFile(FFileName, data))
        throw EWriteError(FileWriteErrorMessage(FFileName, error));
}

QByteArray TvtnAppSettings::ToXml() const
{
    QByteArray out;
    out += "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    out += "<configuration>\r\n";
    out += "  <settings>\r\n";
    for (const auto& [name, value] : FBag.Entries()) {
        out += "    <add name=\"";
        AppendAttribute(out, name);
        out += "\" value=\"";
        AppendAttribute(out, value);
        out += "\"/>\r\n";
    }
    out += "  </settings>\r\n";
    out += "</configuration>\r\n";
    return out;
}

bool TvtnAppSettings::LoadFromXml(const QByteArray& data)
{
    QString reason;
    return ParseXml(data, FBag, reason);
}

bool TvtnAppSettings::ParseXml(const QByteArray& data, TvtnPropertyBag& bag, QString& reason)
{
    pugi::xml_document document;
    // parse_default less parse_wconv_attribute and parse_eol: attribute values keep tabs and line
    // breaks. DOCTYPE is skipped, never expanded: no entity declaration takes effect.
    const unsigned options = pugi::parse_cdata | pugi::parse_escapes;
    const pugi::xml_parse_result result
        = document.load_buffer(data.constData(), static_cast<size_t>(data.size()), options, pugi::encoding_auto);
    if (!result) {
        reason = QStringLiteral("%1 at byte %2")
                     .arg(QString::fromUtf8(result.description()))
                     .arg(static_cast<qlonglong>(result.offset));
        return false;
    }
    pugi::xml_node root = document.document_element();
    const pugi::xml_node settings = root ? FirstChildElement(root, "settings") : pugi::xml_node();
    if (!settings) {
        reason = QStringLiteral("no settings element");
        return false;
    }
    for (pugi::xml_node add = settings.first_child(); add; add = add.next_sibling()) {
        if (add.type() != pugi::node_element || !SameNameIgnoringCase(add.name(), "add"))
            continue;
        bag.SetString(AttributeText(add, "name"), AttributeText(add, "value"));
    }
    return true;
}

QString TvtnAppSettings::SettingsFileName(TvtnSettingsMode mode, const QString& maker, const QString& product)
{
    const QString executable = ModuleFileName();
    if (mode == TvtnSettingsMode::PerUser) {
        const QString folder = AppDataFolder();
        // Without a home there is no per-user folder; the file next to the program is the
        // only place left that does not depend on the current directory.
        if (!folder.isEmpty())
            return folder + QLatin1Char('/') + maker + QLatin1Char('/') + product + QLatin1Char('/')
                + QFileInfo(executable).fileName() + QStringLiteral(".config");
    }
    return executable + QStringLiteral(".config");
}

TvtnAppSettings& InitAppSettings(TvtnSettingsMode mode, const QString& maker, const QString& product)
{
    std::lock_guard lock(GInstanceLock);
    if (GInstance)
        return *GInstance;
    return CreateInstance(mode, maker, product);
}

TvtnAppSettings& InitAppSettingsFromFile(const QString& fileName)
{
    std::lock_guard lock(GInstanceLock);
    GInstance = std::make_unique<TvtnAppSettings>(fileName);
    GInstance->Load();
    return *GInstance;
}

TvtnAppSettings& AppSettings()
{
    std::lock_guard lock(GInstanceLock);
    if (GInstance)
        return *GInstance;
    return CreateInstance(TvtnSettingsMode::NextToExecutable, QString(), QString());
}

void ResetAppSettings()
{
    std::lock_guard lock(GInstanceLock);
    GInstance.reset();
}
