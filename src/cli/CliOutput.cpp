#include "cli/CliOutput.h"

#include "core/Errors.h"

#include <cerrno>

void WriteDiagnostic(const QString& message)
{
    const std::string text = "tabulon-cli: " + message.toLocal8Bit().toStdString() + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

TCliOutput::TCliOutput(std::FILE* stream)
    : FStream(stream)
{
    FBuffer.reserve(FlushThreshold + (FlushThreshold >> 2));
}

TCliOutput::~TCliOutput()
{
    // Output still pending here was not flushed by the command (it ended with an error); write
    // what there is but never throw from a destructor.
    if (!FBuffer.empty()) {
        std::fwrite(FBuffer.data(), 1, FBuffer.size(), FStream);
        std::fflush(FStream);
    }
}

void TCliOutput::Flush()
{
    if (!FBuffer.empty()) {
        const size_t written = std::fwrite(FBuffer.data(), 1, FBuffer.size(), FStream);
        const bool complete = written == FBuffer.size();
        FBuffer.clear();
        if (!complete)
            throw EWriteError(FileWriteErrorMessage(QStringLiteral("<standard output>"), errno));
    }
    if (std::fflush(FStream) != 0)
        throw EWriteError(FileWriteErrorMessage(QStringLiteral("<standard output>"), errno));
}
