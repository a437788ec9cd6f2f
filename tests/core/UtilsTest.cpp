/*
 * Tests the path helpers. ModuleFileName must give the running test executable as an absolute
 * path, and AppDataFolder must take its folder from XDG_CONFIG_HOME, from HOME, or from the user
 * database. Environment changes go through guards, so each variable returns to its earlier state
 * after every case.
 */
#include "core/Utils.h"

#include "SettingsTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

TEST(UtilsTest, ModuleFileNameIsThisExecutable)
{
    const QString path = ModuleFileName();
    EXPECT_TRUE(path.startsWith(QLatin1Char('/'))) << qPrintable(path);
    // Both sides are canonicalised, which resolves symbolic links, so the comparison holds even
    // when the program was started through a link.
    EXPECT_EQ(
        QFileInfo(path).canonicalFilePath(), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(path).isExecutable());
}

TEST(UtilsTest, AppDataFolderFollowsTheBaseDirectoryRules)
{
    // An absolute XDG_CONFIG_HOME is used with any trailing slash dropped. A relative or empty one
    // falls back to HOME plus /.config, and a trailing slash on HOME is cleaned away.
    const struct
    {
        const char* ConfigHome; // nullptr: unset
        const char* Home;
        const char* Expected;
    } cases[] = {
        { "/xdg/config", "/home/u", "/xdg/config" },
        { "/xdg/config/", "/home/u", "/xdg/config" },
        { "relative/config", "/home/u", "/home/u/.config" },
        { "", "/home/u", "/home/u/.config" },
        { nullptr, "/home/u/", "/home/u/.config" },
        { nullptr, "/home/with space", "/home/with space/.config" },
    };
    for (const auto& c : cases) {
        TEnvironmentGuard home("HOME", c.Home);
        // This guard only records the variable; the branch below sets or unsets it, and the guard
        // restores it when the iteration ends.
        TEnvironmentGuard config("XDG_CONFIG_HOME");
        if (c.ConfigHome)
            qputenv("XDG_CONFIG_HOME", c.ConfigHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(AppDataFolder(), QString::fromUtf8(c.Expected)) << (c.ConfigHome ? c.ConfigHome : "(unset)");
    }
}

TEST(UtilsTest, AppDataFolderWithoutHomeVariableAsksTheUserDatabase)
{
    TEnvironmentGuard home("HOME");
    TEnvironmentGuard config("XDG_CONFIG_HOME");
    qunsetenv("HOME");
    qunsetenv("XDG_CONFIG_HOME");
    // With HOME unset, the expected folder is the current user's home directory from the password
    // database, plus /.config, cleaned.
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(AppDataFolder(), QDir::cleanPath(QString::fromLocal8Bit(account->pw_dir) + QStringLiteral("/.config")));
}

} // namespace
