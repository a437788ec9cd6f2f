/*
 * Each guard records some process-wide state when it is built and puts that state back when it is
 * destroyed, so a change a test makes lasts only for the guard's scope. Copying is deleted, so the
 * restore happens once.
 */
#pragma once

// Helpers for the settings tests: an environment variable set for one test, and the default
// locale set for one test.

#include <QByteArray>
#include <QLocale>
#include <QtGlobal>

class TEnvironmentGuard
{
public:
    // Reads both the set flag and the value before any change. This form changes nothing itself:
    // the test sets or unsets the variable, and the destructor still restores it.
    explicit TEnvironmentGuard(const char* name)
        : FName(name)
        , FWasSet(qEnvironmentVariableIsSet(name))
        , FOldValue(qgetenv(name))
    {
    }
    TEnvironmentGuard(const char* name, const QByteArray& value)
        : TEnvironmentGuard(name)
    {
        qputenv(FName, value);
    }
    ~TEnvironmentGuard()
    {
        // Unsetting a variable that was absent, rather than writing an empty value, keeps
        // set-but-empty apart from unset.
        if (FWasSet)
            qputenv(FName, FOldValue);
        else
            qunsetenv(FName);
    }
    TEnvironmentGuard(const TEnvironmentGuard&) = delete;
    TEnvironmentGuard& operator=(const TEnvironmentGuard&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the guard, as string literals do.
    const char* FName;
    bool FWasSet;
    QByteArray FOldValue;
};

class TLocaleGuard
{
public:
    explicit TLocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~TLocaleGuard() { QLocale::setDefault(FOld); }
    TLocaleGuard(const TLocaleGuard&) = delete;
    TLocaleGuard& operator=(const TLocaleGuard&) = delete;

private:
    // Members are initialised before the constructor body runs, so this default-constructed locale
    // holds the default as it was before setDefault.
    QLocale FOld;
};
