/*
 * Runs Execute() on a std::thread, records that thread's processor time, then posts the completion
 * event back to the object's thread, which joins the thread before clearing the running flag.
 * Synchronize hands a request that lives on the worker's stack to the target thread through Post,
 * then waits on the request's condition variable until the call has finished, and rethrows any
 * exception the call raised. Each display helper looks up its interface with dynamic_cast and
 * skips the notification when the display lacks it.
 */
#include "workers/FileWorker.h"

#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <time.h>

namespace {
// Held by a thread while it posts a call, and taken by the call before it reads anything of the
// poster's: so the call sees everything the poster wrote before posting.
std::mutex& HandOffLock()
{
    // One function-local static, so every Post in the process shares the same hand-off lock.
    static std::mutex lock;
    return lock;
}

double ThreadCpuSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // For example, 2 s and 500000000 ns give 2.5 seconds.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct TSyncRequest
{
    const std::function<void()>* Call = nullptr;
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false; // guarded by Lock
    std::exception_ptr Failure; // guarded by Lock
};
} // namespace

TvtnFileWorker::TvtnFileWorker(QObject* parent)
    : QObject(parent)
{
}

TvtnFileWorker::~TvtnFileWorker()
{
    if (FThread.joinable())
        FThread.join();
}

void TvtnFileWorker::Start()
{
    if (FThread.joinable() || FRunning)
        throw EvtnError(QStringLiteral("The worker has been started already."));
    // Set before the thread exists, so IsRunning() is already true when Start() returns.
    FRunning = true;
    FThread = std::thread([this]() { ThreadMain(); });
}

void TvtnFileWorker::ThreadMain()
{
    const double start = ThreadCpuSeconds();
    Execute();
    FCpuSeconds = ThreadCpuSeconds() - start;
    // The completion event joins this thread first, so it sees everything Execute() wrote.
    Post(this, [this]() { Terminated(); });
}

void TvtnFileWorker::Terminated()
{
    // ThreadMain posted this as its last step, so this join waits only for that thread to exit.
    FThread.join();
    FRunning = false;
    if (OnTerminate)
        OnTerminate(*this);
    if (FFreeOnTerminate)
        deleteLater();
}

void TvtnFileWorker::Post(QObject* context, std::function<void()> call)
{
    std::lock_guard handOff(HandOffLock());
    QMetaObject::invokeMethod(
        context,
        [call = std::move(call)]() {
            {
                // The empty block only waits until the poster has left Post, which orders
                // everything it wrote before this call.
                std::lock_guard handOff(HandOffLock());
            }
            call();
        },
        Qt::QueuedConnection);
}

void TvtnFileWorker::SynchronizeCall(QObject* context, const std::function<void()>& call)
{
    // Waiting here on the context's own thread would block the event loop that has to run the
    // call.
    if (context == nullptr || context->thread() == QThread::currentThread()) {
        call();
        return;
    }
    TSyncRequest request;
    request.Call = &call;
    // Valid for as long as the posted call needs it, because this thread does not return until
    // Finished is set.
    TSyncRequest* const pending = &request;
    Post(context, [pending]() {
        std::exception_ptr failure;
        try {
            (*pending->Call)();
        } catch (...) {
            // Captured rather than thrown into the event loop, so it is rethrown on the waiting
            // worker.
            failure = std::current_exception();
        }
        // The worker may leave (and the request go) as soon as this lock is released.
        std::lock_guard lock(pending->Lock);
        pending->Failure = failure;
        pending->Finished = true;
        pending->Done.notify_one();
    });
    std::unique_lock lock(request.Lock);
    // The predicate also covers a notify that comes before the wait begins.
    request.Done.wait(lock, [&request]() { return request.Finished; });
    if (request.Failure)
        std::rethrow_exception(request.Failure);
}

void TvtnFileWorker::DisplayProgress(const std::function<void(IvtnProgressDisplay&)>& call)
{
    auto* display = dynamic_cast<IvtnProgressDisplay*>(FDisplay);
    if (display != nullptr)
        Synchronize(FDisplay, [&]() { call(*display); });
}

void TvtnFileWorker::ShowProgress(uint8_t percent)
{
    FProgress = percent;
    DisplayProgress([percent](IvtnProgressDisplay& display) { display.SetProgress(percent); });
}

void TvtnFileWorker::ShowError(int32_t kind, const EvtnError& error)
{
    // Copied, because the caller's error is only guaranteed for the duration of the call.
    FError = std::make_unique<EvtnError>(error.Message());
    FErrorKind = kind;
    auto* display = dynamic_cast<IvtnErrorDisplay*>(FDisplay);
    if (display != nullptr)
        Synchronize(FDisplay, [&]() { display->ShowError(kind, error); });
}

void TvtnFileWorker::ShowStatusText(const QString& text)
{
    auto* display = dynamic_cast<IvtnStatusDisplay*>(FDisplay);
    if (display != nullptr)
        Synchronize(FDisplay, [&]() { display->SetStatusText(text); });
}
