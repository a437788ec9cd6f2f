/*
 * Measures the milliseconds between Start and Stop on steady_clock, which wall-clock changes
 * cannot move, and formats a count as hours, minutes, seconds and milliseconds.
 */
#include "core/StopWatch.h"

void TvtnStopWatch::Start()
{
    FStartTicks = std::chrono::steady_clock::now();
    FElapsed = 0;
}

void TvtnStopWatch::Stop()
{
    FStopTicks = std::chrono::steady_clock::now();
    FElapsed = std::chrono::duration_cast<std::chrono::milliseconds>(FStopTicks - FStartTicks).count();
}

QString TvtnStopWatch::FormatElapsed(int64_t milliseconds)
{
    // For 3723004 ms this gives 1 hour, 2 minutes, 3 seconds and 4 ms, so the text is
    // "1:02:03.004"; hours do not wrap at 24.
    const int64_t hours = milliseconds / 3600000;
    const int64_t minutes = (milliseconds % 3600000) / 60000;
    const int64_t seconds = (milliseconds % 60000) / 1000;
    const int64_t millis = milliseconds % 1000;
    return QString::asprintf("%lld:%2.2lld:%2.2lld.%3.3lld", static_cast<long long>(hours),
        static_cast<long long>(minutes), static_cast<long long>(seconds), static_cast<long long>(millis));
}
