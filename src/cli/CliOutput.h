#pragma once

// Buffered standard output for tabulon-cli: callers append to Buffer() and call MaybeFlush() after
// each unit of output (a row); the bytes go out with fwrite in large blocks. Write failures (a
// closed pipe, a full disk) raise EWriteError.

#include <QString>
#include <cstdio>
#include <string>

// Writes "tabulon-cli: <message>" and a line feed to standard error.
void WriteDiagnostic(const QString& message);

class TCliOutput
{
public:
    explicit TCliOutput(std::FILE* stream);
    ~TCliOutput();
    TCliOutput(const TCliOutput&) = delete;
    TCliOutput& operator=(const TCliOutput&) = delete;

    std::string& Buffer() { return FBuffer; }
    void MaybeFlush()
    {
        if (FBuffer.size() >= FlushThreshold)
            Flush();
    }
    void Flush();

private:
    static constexpr size_t FlushThreshold = 1 << 20;

    std::FILE* FStream;
    std::string FBuffer;
};
