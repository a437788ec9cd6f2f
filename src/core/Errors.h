#pragma once

// Every error the program raises derives from EvtnError and carries the message the user sees.
// Workers and the editor frame catch them and hand them to ShowError; everything else reaches
// the crash hook.

#include <QString>
#include <stdexcept>
#include <string>

class EvtnError : public std::runtime_error
{
public:
    explicit EvtnError(const QString& message)
        : std::runtime_error(message.toStdString())
        , FMessage(message)
    {
    }
    const QString& Message() const noexcept { return FMessage; }

private:
    QString FMessage;
};

// A text that does not convert to the requested type ("'x' is not a valid integer value").
class EConvertError : public EvtnError
{
public:
    using EvtnError::EvtnError;
};

// A stored setting whose text does not convert to the type it is read as. The message names the
// setting and, for the settings file's own store, the file, so that the user can find and repair
// it; Key() lets a caller offer to drop the stored value.
class ESettingValueError : public EConvertError
{
public:
    ESettingValueError(const QString& message, const QString& key, const QString& fileName)
        : EConvertError(message)
        , FKey(key)
        , FFileName(fileName)
    {
    }
    const QString& Key() const noexcept { return FKey; }
    const QString& FileName() const noexcept { return FFileName; }

private:
    QString FKey;
    QString FFileName;
};

// Raised by TvtnObjectList.
class EvtnArrayError : public EvtnError
{
public:
    using EvtnError::EvtnError;
};

// A file that cannot be opened, read or written; the message names the file and the reason.
class EFileError : public EvtnError
{
public:
    using EvtnError::EvtnError;
};

class EFOpenError : public EFileError
{
public:
    using EFileError::EFileError;
};

class EReadError : public EFileError
{
public:
    using EFileError::EFileError;
};

class EWriteError : public EFileError
{
public:
    using EFileError::EFileError;
};

// Raised by a stream operation on a parser in the wrong state.
class EStreamError : public EvtnError
{
public:
    using EvtnError::EvtnError;
};

class EVersionInfoError : public EvtnError
{
public:
    using EvtnError::EvtnError;
};

class ENoVersionInfoError : public EVersionInfoError
{
public:
    using EVersionInfoError::EVersionInfoError;
};

// Helpers that build the messages of the file layer: "Cannot open file "<name>". <reason>".
QString FileOpenErrorMessage(const QString& fileName, int errorNumber);
// For a device, a pipe, a socket or a folder where a file is meant: reading one may never end
// (a pipe without a writer, /dev/zero) and writing one is no save.
QString NotRegularFileMessage(const QString& fileName);
QString FileReadErrorMessage(const QString& fileName, int errorNumber);
QString FileWriteErrorMessage(const QString& fileName, int errorNumber);
// The system's text for an errno value ("Too many levels of symbolic links" for ELOOP).
QString SystemReason(int errorNumber);
// What the user reads when memory ran out (std::bad_alloc's own text means nothing to a user).
QString OutOfMemoryReason();
