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
