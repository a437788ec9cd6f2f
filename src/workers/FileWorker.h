#pragma once

// TvtnFileWorker: what the load and save workers share. The object lives on the thread that
// creates it (the main thread); Start() runs Execute() on a thread of its own, and when Execute()
// has returned and that thread has been joined, the completion event runs on the object's thread.
//
// Everything that touches the user interface or the sheet goes through Synchronize: the call runs
// on the thread of the given object (the display object, the sheet) while the worker waits, and an
// exception it raises comes back to the worker. The thread of those objects must therefore run an
// event loop while a worker runs, must not wait for the worker, and must keep the objects alive
// until the worker has ended; and a worker must not be destroyed while it runs.
//
// The threads are std::threads and the hand-over works like Qt::BlockingQueuedConnection, but
// with standard mutexes, a condition variable and a join: the same ordering, and one that
// ThreadSanitizer can see. (Qt's own synchronisation is invisible to it, so QThread and blocking
// queued calls make every worker test report races.)

#include "core/Errors.h"
#include "workers/DisplayInterfaces.h"
#include "workers/ProgressThrottle.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class IFileInfo;
class TSheet;

class TvtnFileWorker : public QObject
{
public:
    using TTerminateEvent = std::function<void(TvtnFileWorker& sender)>;

    explicit TvtnFileWorker(QObject* parent = nullptr);
    // Waits for a running thread.
    ~TvtnFileWorker() override;
    TvtnFileWorker(const TvtnFileWorker&) = delete;
    TvtnFileWorker& operator=(const TvtnFileWorker&) = delete;

    const std::shared_ptr<IFileInfo>& FileInfo() const { return FFileInfo; }
    void SetFileInfo(std::shared_ptr<IFileInfo> value) { FFileInfo = std::move(value); }
    // Not owned. Lives on the main thread.
    TSheet* Sheet() const { return FSheet; }
    void SetSheet(TSheet* value) { FSheet = value; }
    // Not owned; asked for the display interfaces before each notification. May be null.
    QObject* Display() const { return FDisplay; }
    void SetDisplay(QObject* value) { FDisplay = value; }
    // The worker deletes itself (deleteLater) after its completion event.
    bool FreeOnTerminate() const { return FFreeOnTerminate; }
    void SetFreeOnTerminate(bool value) { FFreeOnTerminate = value; }

    // The completion event: on this object's thread, after the run has ended completely.
    TTerminateEvent OnTerminate;

    // Runs Execute() on a new thread; once per worker.
    void Start();
    // From Start() until the completion event, which runs after the thread was joined.
    bool IsRunning() const { return FRunning.load(); }

    // The percentage shown last.
    uint8_t Progress() const { return FProgress.load(); }
    // The failure of the run, or null; read it from the completion event on.
    const EvtnError* Error() const { return FError.get(); }
    int32_t ErrorKind() const { return FErrorKind; }
    // Processor time the worker's own thread spent in the run (not helper threads it started);
    // read it from the completion event on. Benchmarks report speed against it.
    double CpuSeconds() const { return FCpuSeconds; }

protected:
    virtual void Execute() = 0;

    // Runs call on the thread of context while this thread waits; directly when this thread is
    // that thread or context is null.
    template <class TCall> void Synchronize(QObject* context, TCall&& call);

    // Each display call happens only if Display() implements the interface.
    void DisplayProgress(const std::function<void(IvtnProgressDisplay&)>& call);
    void ShowProgress(uint8_t percent); // SetProgress, remembering Progress()
    void ShowError(int32_t kind, const EvtnError& error); // also keeps it as Error()
    void ShowStatusText(const QString& text);

    TvtnProgressThrottle& Throttle() { return FThrottle; }

private:
    static void SynchronizeCall(QObject* context, const std::function<void()>& call);
    // Queues call to context's thread without waiting.
    static void Post(QObject* context, std::function<void()> call);
    void ThreadMain();
    void Terminated();

    std::shared_ptr<IFileInfo> FFileInfo;
    TSheet* FSheet = nullptr;
    QObject* FDisplay = nullptr;
    bool FFreeOnTerminate = false;
    std::thread FThread;
    std::atomic<bool> FRunning { false };
    double FCpuSeconds = 0;
    std::atomic<uint8_t> FProgress { 0 };
    std::unique_ptr<EvtnError> FError;
    int32_t FErrorKind = 0;
    TvtnProgressThrottle FThrottle;
};

template <class TCall> void TvtnFileWorker::Synchronize(QObject* context, TCall&& call)
{
    const std::function<void()> wrapped = [&call]() { call(); };
    SynchronizeCall(context, wrapped);
}
