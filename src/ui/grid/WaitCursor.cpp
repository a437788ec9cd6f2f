#include "ui/grid/WaitCursor.h"

#include <QApplication>
#include <QCursor>

TvtnWaitCursor::TvtnWaitCursor()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

TvtnWaitCursor::~TvtnWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

std::shared_ptr<TvtnWaitCursor> WaitCursor()
{
    // One handle at a time: nested callers share it, so the cursor stack gets exactly one entry
    // whatever order the references are dropped in.
    static std::weak_ptr<TvtnWaitCursor> live;
    std::shared_ptr<TvtnWaitCursor> handle = live.lock();
    if (!handle) {
        handle = std::make_shared<TvtnWaitCursor>();
        live = handle;
    }
    return handle;
}
