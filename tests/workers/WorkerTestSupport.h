#pragma once

// Shared by the worker tests: a display object that records every notification (and on which
// thread and in which sheet state it came), an observer that records the document's flag changes,
// a fixture with private settings and a temporary folder, and running a worker to its end while
// this (the main) thread serves its synchronised calls.

#include "TestFiles.h"
#include "core/AppSettings.h"
#include "core/Defaults.h"
#include "csv/FileInfo.h"
#include "sheet/Sheet.h"
#include "workers/DisplayInterfaces.h"
#include "workers/FileWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A thread-safe list of events; workers add from their thread, displays from the main thread.
class TEventLog
{
public:
    void Add(const std::string& event)
    {
        std::lock_guard lock(FLock);
        FEvents.push_back(event);
    }
    std::vector<std::string> Events() const
    {
        std::lock_guard lock(FLock);
        return FEvents;
    }

private:
    mutable std::mutex FLock;
    std::vector<std::string> FEvents;
};

inline bool OnMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// " [held]" while the sheet is in a batch update with undo recording suspended, " [free]" when
// it is in neither; anything else is recorded as " [half]" and fails the order checks.
inline std::string SheetState(const TSheet* sheet)
{
    if (sheet == nullptr)
        return {};
    if (sheet->IsUpdating() && sheet->IsUndoSuspended())
        return " [held]";
    if (!sheet->IsUpdating() && !sheet->IsUndoSuspended())
        return " [free]";
    return " [half]";
}

class TRecordingDisplay : public QObject, public IvtnProgressDisplay, public IvtnErrorDisplay, public IvtnStatusDisplay
{
public:
    TRecordingDisplay(TEventLog& log, const TSheet* sheet = nullptr)
        : FLog(log)
        , FSheet(sheet)
    {
    }

    void EndProgress() override
    {
        Record("EndProgress");
        if (--FBusy <= 0)
            FBusy = 0;
    }
    void BeginProgress() override
    {
        Record("BeginProgress");
        ++FBusy;
    }
    void SetProgress(uint8_t percent) override { Record("SetProgress(" + std::to_string(percent) + ")"); }
    void ShowError(int32_t kind, const EvtnError& error) override
    {
        Record("ShowError(" + std::to_string(kind) + ")");
        Messages.push_back(error.Message());
    }
    void SetStatusText(const QString& text) override
    {
        Record("SetStatusText");
        StatusTexts.push_back(text);
    }

    int Busy() const { return FBusy; }
    bool AllOnMainThread = true;
    std::vector<QString> Messages;
    std::vector<QString> StatusTexts;

private:
    void Record(const std::string& event)
    {
        AllOnMainThread = AllOnMainThread && OnMainThread();
        FLog.Add(event + SheetState(FSheet));
    }

    TEventLog& FLog;
    const TSheet* FSheet;
    int FBusy = 0;
};

// Records each change of the flags a worker sets, with the thread it came on.
class TFlagRecorder : public IObserver
{
public:
    TFlagRecorder(TEventLog& log, IFileInfo& fileInfo)
        : FLog(log)
        , FFileInfo(fileInfo)
    {
        Snapshot(FLast);
        FFileInfo.Subject().Attach(this);
    }
    ~TFlagRecorder() override { FFileInfo.Subject().Detach(this); }
    TFlagRecorder(const TFlagRecorder&) = delete;
    TFlagRecorder& operator=(const TFlagRecorder&) = delete;

    void Update(IInterface*) override
    {
        bool now[4];
        Snapshot(now);
        static const char* const Names[4] = { "IsLoading", "IsSaving", "Modified", "IsNew" };
        const char* thread = OnMainThread() ? " (main)" : " (worker)";
        std::lock_guard lock(FLock);
        for (int i = 0; i < 4; ++i) {
            if (now[i] != FLast[i])
                FLog.Add(std::string(Names[i]) + "=" + (now[i] ? "1" : "0") + thread);
            FLast[i] = now[i];
        }
    }

private:
    void Snapshot(bool* flags) const
    {
        flags[0] = FFileInfo.IsLoading();
        flags[1] = FFileInfo.IsSaving();
        flags[2] = FFileInfo.Modified();
        flags[3] = FFileInfo.IsNew();
    }

    TEventLog& FLog;
    IFileInfo& FFileInfo;
    std::mutex FLock;
    bool FLast[4] {};
};

// Starts the worker and serves its calls until its completion event has run (or a minute has
// passed, which fails the test). Chains to an OnTerminate set before.
inline bool RunToEnd(TvtnFileWorker& worker, TEventLog* log = nullptr)
{
    QEventLoop loop;
    bool done = false;
    TvtnFileWorker::TTerminateEvent previous = worker.OnTerminate;
    worker.OnTerminate = [&](TvtnFileWorker& sender) {
        EXPECT_TRUE(OnMainThread());
        EXPECT_FALSE(sender.IsRunning()); // joined before the event
        if (log != nullptr)
            log->Add("Terminate");
        if (previous)
            previous(sender);
        done = true;
        loop.quit();
    };
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    worker.Start();
    loop.exec();
    EXPECT_TRUE(done) << "the worker did not finish within a minute";
    return done;
}

class TWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        RegisterDefaults(InitAppSettingsFromFile(FDir.filePath(QStringLiteral("settings.config"))).Bag());
    }
    void TearDown() override { ResetAppSettings(); }

    QString Path(const QString& name) const { return FDir.filePath(name); }

    QString WriteFile(const QString& name, const std::string& bytes) const
    {
        const QString path = Path(name);
        WriteTestFile(path, bytes);
        return path;
    }

    static std::string ReadFile(const QString& path) { return ReadTestFile(path); }

    // A document as the main window opens it: named, not new, not modified.
    static std::shared_ptr<TvtnFileInfo> OpenDocument(const QString& path, char delimiter = ',')
    {
        auto fileInfo = std::make_shared<TvtnFileInfo>();
        fileInfo->SetFileName(path);
        fileInfo->SetDelimiter(delimiter);
        fileInfo->SetModified(false);
        fileInfo->SetIsNew(false);
        return fileInfo;
    }

    QTemporaryDir FDir;
};
