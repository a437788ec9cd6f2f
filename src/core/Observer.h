#pragma once

// The observer pattern for shared objects (a document's file information and the main window).
//
// IInterface is the common base of every interface, so that an "interface reference" can be
// passed without knowing its type; it is a virtual base so an object implementing several
// interfaces has exactly one IInterface and converts to it unambiguously. Receivers get back to
// the interface they need with dynamic_cast.
//
// Observers are plain pointers: an observer detaches itself before it is destroyed. Notify may be
// called from worker threads; it copies the observer list under a lock and calls Update outside
// it, so an observer may attach or detach (itself or others) from inside Update.

#include <memory>
#include <mutex>
#include <vector>

class IInterface
{
public:
    virtual ~IInterface() = default;

protected:
    IInterface() = default;
    IInterface(const IInterface&) = default;
    IInterface& operator=(const IInterface&) = default;
};

class IObserver : public virtual IInterface
{
public:
    // owner: the object whose change is reported (the subject's owner).
    virtual void Update(IInterface* owner) = 0;
};

class ISubject : public virtual IInterface
{
public:
    // Appends the observer and notifies every observer, the new one included.
    virtual void Attach(IObserver* observer) = 0;
    virtual void Detach(IObserver* observer) = 0;
    virtual void DetachAll() = 0;
    // Calls Update(owner) on every observer in attach order.
    virtual void Notify() = 0;
};

class TvtnSubject : public ISubject
{
public:
    // owner is not owned; it is what every observer receives.
    explicit TvtnSubject(IInterface* owner);
    ~TvtnSubject() override;
    TvtnSubject(const TvtnSubject&) = delete;
    TvtnSubject& operator=(const TvtnSubject&) = delete;

    void Attach(IObserver* observer) override;
    void Detach(IObserver* observer) override;
    void DetachAll() override;
    void Notify() override;

    IInterface* Owner() const { return FOwner; }
    int ObserverCount() const;
    // Whether the observer list exists: it is created by the first Attach and released when the
    // last observer leaves.
    bool HasObserverList() const;

private:
    IInterface* FOwner;
    mutable std::mutex FLock;
    std::unique_ptr<std::vector<IObserver*>> FObservers; // guarded by FLock
};
