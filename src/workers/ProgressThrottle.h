#pragma once

// Progress crosses from a worker to the main thread at most once a second: the throttle remembers
// when progress was last forwarded (or when the run began) and lets the next report through only
// a full interval later. Times are milliseconds of the monotonic clock, passed in so that the
// rule can be checked without waiting.

#include <chrono>
#include <cstdint>

class TvtnProgressThrottle
{
public:
    static constexpr int64_t IntervalMs = 1000;

    static int64_t NowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // done of total as a rounded percentage, 0..100; an empty total counts as done.
    static uint8_t Percent(int64_t done, int64_t total)
    {
        if (total <= 0 || done >= total)
            return 100;
        if (done <= 0)
            return 0;
        // done * 200 overflows only past 4.6e16, far beyond any file or row count.
        return static_cast<uint8_t>((done * 200 + total) / (2 * total));
    }

    void Restart(int64_t nowMs) { FLastTick = nowMs; }

    // Whether a report may go through now; if so the interval starts again.
    bool Due(int64_t nowMs)
    {
        if (nowMs - FLastTick < IntervalMs)
            return false;
        FLastTick = nowMs;
        return true;
    }

    int64_t LastTick() const { return FLastTick; }

private:
    int64_t FLastTick = 0;
};
