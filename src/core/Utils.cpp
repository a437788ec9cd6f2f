#include "core/Utils.h"

#include <QDir>
#include <QFile>
#include <pwd.h>
#include <unistd.h>
#include <vector>

QString ModuleFileName()
{
    // readlink does not say whether it truncated, so grow the buffer until the path fits.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return QString();
        if (static_cast<size_t>(length) < buffer.size())
            return QFile::decodeName(QByteArray(buffer.data(), static_cast<qsizetype>(length)));
        buffer.resize(buffer.size() * 2);
    }
}

namespace {
QString HomeFolder()
{
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return QFile::decodeName(home);
    // No HOME in the environment (a service, a stripped sandbox): ask the user database.
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && *found->pw_dir)
        return QFile::decodeName(found->pw_dir);
    return QString();
}
} // namespace

QString AppDataFolder()
{
    const QString configHome = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    // The base directory specification says a relative value is invalid and must be ignored.
    if (configHome.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(configHome);
    const QString home = HomeFolder();
    if (home.isEmpty())
        return QString();
    return QDir::cleanPath(home + QStringLiteral("/.config"));
}
