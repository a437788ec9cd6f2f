#pragma once

// Holding a load part-way through a file, for the tests of what happens while rows arrive: a
// text measure that stops the measuring thread at the first value that is not ASCII, and a file
// long enough that the load then fills the measuring queue and waits, rows on show and more to
// come.

#include "sheet/Sheet.h"
#include "workers/TextMeasure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

// Holds the measuring thread at the first value that is not ASCII until opened. The load runs on
// until the measuring queue is full and then waits there, part-way through a long enough file.
class TGateMeasure : public IvtnTextMeasure
{
public:
    TGateMeasure() { FAdvances.fill(1); }
    const std::array<int32_t, 128>& AsciiAdvances() const override { return FAdvances; }
    int32_t OtherTextWidth(std::string_view) const override
    {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [this]() { return FOpen; });
        return 1;
    }
    int32_t MaxWidthPerByte() const override { return 0; }
    void Open()
    {
        {
            std::lock_guard lock(FLock);
            FOpen = true;
        }
        FChanged.notify_all();
    }

private:
    std::array<int32_t, 128> FAdvances {};
    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    bool FOpen = false; // guarded by FLock
};

// Rows the gate can hold back: more than the measuring queue takes (256 batches of 4096 rows).
constexpr int32_t GatedRows = 1'200'000;
// The load cannot stop before it has handed over this many rows.
constexpr int32_t RowsBeforeTheGateHolds = 256 * 4096;

inline std::string GatedFile()
{
    std::string bytes = "\xc3\xa9t\xc3\xa9,0\n";
    for (int32_t row = 1; row < GatedRows; ++row)
        bytes += std::to_string(row) + ",x\n";
    return bytes;
}

// Serves the worker's calls until the sheet shows at least rows rows (or a minute has passed).
inline bool WaitForShownRows(const TSheet& sheet, int32_t rows)
{
    QElapsedTimer timer;
    timer.start();
    while (sheet.UsedRowCount() < rows && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return sheet.UsedRowCount() >= rows;
}
