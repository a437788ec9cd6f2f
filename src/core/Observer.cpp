/*
 * Implements a subject whose observer list is created on the first Attach and released when it
 * empties, with every access to it under one mutex.
 */
#include "core/Observer.h"

#include <algorithm>

TvtnSubject::TvtnSubject(IInterface* owner)
    : FOwner(owner)
{
}

TvtnSubject::~TvtnSubject() = default;

void TvtnSubject::Attach(IObserver* observer)
{
    if (!observer)
        return;
    {
        std::lock_guard lock(FLock);
        if (!FObservers)
            FObservers = std::make_unique<std::vector<IObserver*>>();
        FObservers->push_back(observer);
    }
    // Notify runs after the lock is released, since it takes the lock itself and Update may
    // reenter Attach or Detach.
    Notify();
}

void TvtnSubject::Detach(IObserver* observer)
{
    std::lock_guard lock(FLock);
    if (!FObservers)
        return;
    const auto it = std::find(FObservers->begin(), FObservers->end(), observer);
    if (it != FObservers->end())
        FObservers->erase(it);
    // Detaching the last observer frees the list, which HasObserverList then reports.
    if (FObservers->empty())
        FObservers.reset();
}

void TvtnSubject::DetachAll()
{
    std::lock_guard lock(FLock);
    FObservers.reset();
}

void TvtnSubject::Notify()
{
    std::vector<IObserver*> observers;
    {
        std::lock_guard lock(FLock);
        if (!FObservers)
            return;
        // This works on a snapshot, so observers attached during this round are not called, and
        // one detached during it is still called.
        observers = *FObservers;
    }
    for (IObserver* observer : observers)
        observer->Update(FOwner);
}

int TvtnSubject::ObserverCount() const
{
    std::lock_guard lock(FLock);
    return FObservers ? static_cast<int>(FObservers->size()) : 0;
}

bool TvtnSubject::HasObserverList() const
{
    std::lock_guard lock(FLock);
    return FObservers != nullptr;
}
