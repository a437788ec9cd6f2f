/*
 * Tests TvtnSubject, which keeps the observers of an owner object and calls each observer's Update
 * with that owner. Attach adds an observer and then notifies every attached observer. The observer
 * list is created on the first Attach and released when the last observer is detached. TRecorder
 * logs each Update by name and counts calls in atomics so that threads can share it. TOneShot
 * detaches itself from inside Update, and the threaded test attaches and detaches while Notify
 * runs.
 */
#include "core/Observer.h"

#include <QString>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

class TOwner : public IInterface
{
};

// Records every Update in a shared log as "<name>".
class TRecorder : public IObserver
{
public:
    TRecorder(QString name, std::vector<QString>* log)
        : FName(std::move(name))
        , FLog(log)
    {
    }
    void Update(IInterface* owner) override
    {
        LastOwner = owner;
        // The log may be null when only the count matters.
        if (FLog)
            FLog->push_back(FName);
        ++Count;
    }
    // Atomic because the threaded test calls Update from several threads at once.
    std::atomic<IInterface*> LastOwner { nullptr };
    std::atomic<int> Count { 0 };

private:
    QString FName;
    std::vector<QString>* FLog;
};

TEST(ObserverTest, AttachNotifiesEveryObserverInAttachOrder)
{
    TOwner owner;
    TvtnSubject subject(&owner);
    std::vector<QString> log;
    TRecorder first(QStringLiteral("first"), &log);
    TRecorder second(QStringLiteral("second"), &log);

    EXPECT_FALSE(subject.HasObserverList());
    subject.Attach(&first);
    EXPECT_EQ(log, std::vector<QString>({ "first" }));
    EXPECT_EQ(first.LastOwner, &owner);

    subject.Attach(&second);
    // Attaching the second observer notifies both, so first is logged again before second.
    EXPECT_EQ(log, std::vector<QString>({ "first", "first", "second" }));
    EXPECT_EQ(second.LastOwner, &owner);

    log.clear();
    subject.Notify();
    EXPECT_EQ(log, std::vector<QString>({ "first", "second" }));
}

TEST(ObserverTest, DetachOfTheLastObserverReleasesTheList)
{
    TOwner owner;
    TvtnSubject subject(&owner);
    TRecorder only(QStringLiteral("only"), nullptr);
    TRecorder never(QStringLiteral("never"), nullptr);

    subject.Attach(&only);
    EXPECT_TRUE(subject.HasObserverList());
    subject.Detach(&never); // not attached: nothing happens
    EXPECT_EQ(subject.ObserverCount(), 1);
    subject.Detach(&only);
    EXPECT_FALSE(subject.HasObserverList());
    subject.Notify();
    EXPECT_EQ(only.Count, 1); // only the Update of Attach
    subject.Detach(&only); // detaching again is harmless
}

TEST(ObserverTest, DetachAllEmptiesTheList)
{
    TOwner owner;
    TvtnSubject subject(&owner);
    TRecorder a(QStringLiteral("a"), nullptr);
    TRecorder b(QStringLiteral("b"), nullptr);
    subject.Attach(&a);
    subject.Attach(&b);
    subject.DetachAll();
    EXPECT_EQ(subject.ObserverCount(), 0);
    subject.Notify();
    // a has two calls, one for its own Attach and one for the Attach of b; the Notify after
    // DetachAll reaches no one.
    EXPECT_EQ(a.Count, 2);
    EXPECT_EQ(b.Count, 1);
}

// An observer that detaches itself from inside Update: the running Notify still reaches the
// others, and the next one no longer reaches it.
class TOneShot : public IObserver
{
public:
    explicit TOneShot(ISubject* subject)
        : FSubject(subject)
    {
    }
    void Update(IInterface*) override
    {
        ++Count;
        // Detaches on its second Update, which is triggered by the Attach of the next observer.
        if (Count == 2)
            FSubject->Detach(this);
    }
    int Count = 0;

private:
    ISubject* FSubject;
};

TEST(ObserverTest, ObserverMayDetachItselfDuringUpdate)
{
    TOwner owner;
    TvtnSubject subject(&owner);
    TOneShot oneShot(&subject);
    TRecorder after(QStringLiteral("after"), nullptr);
    subject.Attach(&oneShot); // oneShot: 1
    subject.Attach(&after); // oneShot: 2 and detaches; after: 1
    EXPECT_EQ(after.Count, 1);
    subject.Notify();
    // Still 2: the Notify after the detach no longer reaches it.
    EXPECT_EQ(oneShot.Count, 2);
    EXPECT_EQ(after.Count, 2);
}

TEST(ObserverTest, NotifyFromSeveralThreadsReachesEveryObserver)
{
    TOwner owner;
    TvtnSubject subject(&owner);
    TRecorder observer(QStringLiteral("x"), nullptr);
    subject.Attach(&observer);
    constexpr int threadCount = 4;
    constexpr int notifications = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < notifications; ++i)
                subject.Notify();
        });
    // Attach and detach a second observer meanwhile: the list changes under the notifications.
    TRecorder transient(QStringLiteral("y"), nullptr);
    for (int i = 0; i < 100; ++i) {
        subject.Attach(&transient);
        subject.Detach(&transient);
    }
    for (auto& thread : threads)
        thread.join();
    // One call for the Attach of observer, one for each Notify from each thread, and one for each
    // of the 100 Attach calls of transient, since every Attach notifies all observers: 1 + 4 *
    // 1000 + 100 = 4101.
    EXPECT_EQ(observer.Count, 1 + threadCount * notifications + 100);
}

} // namespace
