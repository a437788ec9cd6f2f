#pragma once

// Times an operation in milliseconds on the monotonic clock (the load time of a document).

#include <QString>
#include <chrono>
#include <cstdint>

class TvtnStopWatch
{
public:
    // Records the start and clears Elapsed.
    void Start();
    // Records the stop; Elapsed becomes the time from Start to Stop.
    void Stop();
    int64_t Elapsed() const { return FElapsed; }
    // Elapsed as "h:mm:ss.zzz", for example 0:00:02.345.
    QString ElapsedText() const { return FormatElapsed(FElapsed); }

    static QString FormatElapsed(int64_t milliseconds);

private:
    std::chrono::steady_clock::time_point FStartTicks {};
    std::chrono::steady_clock::time_point FStopTicks {};
    int64_t FElapsed = 0;
};
