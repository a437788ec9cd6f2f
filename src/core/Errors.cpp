/*
 * Builds the user-facing messages of the file layer, each naming the file in double quotes and,
 * where an errno value is given, ending with the system's text for it.
 */
#include "core/Errors.h"

#include <cstring>

QString SystemReason(int errorNumber)
{
    // strerror yields bytes in the local encoding, hence fromLocal8Bit.
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

QString OutOfMemoryReason()
{
    return QStringLiteral("Out of memory.");
}

QString FileOpenErrorMessage(const QString& fileName, int errorNumber)
{
    return QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, SystemReason(errorNumber));
}

QString NotRegularFileMessage(const QString& fileName)
{
    return QStringLiteral("Cannot open file \"%1\". It is not a regular file.").arg(fileName);
}

QString FileReadErrorMessage(const QString& fileName, int errorNumber)
{
    return QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, SystemReason(errorNumber));
}

QString FileWriteErrorMessage(const QString& fileName, int errorNumber)
{
    return QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, SystemReason(errorNumber));
}
