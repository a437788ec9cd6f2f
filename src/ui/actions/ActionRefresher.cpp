/*
 * Holds the single refresher, created on first use as a child of the QApplication, which calls
 * Update on every registered command when focus moves, the clipboard changes, a menu is shown or
 * the event loop is about to block. It also remembers the last focus widget that was not a menu,
 * so commands chosen from a menu act on the working widget, and caches whether the clipboard has
 * text until its next change.
 */
#include "ui/actions/ActionRefresher.h"

#include "ui/actions/CustomAction.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <algorithm>

namespace {

// Owned by the application object; gone with it.
QPointer<TvtnActionRefresher> GRefresher;

bool IsMenuWidget(const QWidget* widget)
{
    return qobject_cast<const QMenuBar*>(widget) != nullptr || qobject_cast<const QMenu*>(widget) != nullptr;
}

} // namespace

TvtnActionRefresher::TvtnActionRefresher(QObject* parent)
    : QObject(parent)
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // A null focus (the application lost focus) or a menu keeps the remembered work widget.
        if (now != nullptr && !IsMenuWidget(now))
            FLastWorkFocus = now;
        RefreshAll();
    });
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this]() {
        // Cleared before the refresh, so commands asking about the clipboard see the new contents.
        FClipboardKnown = false;
        RefreshAll();
    });
    // Without an event dispatcher there is no refresh on idle.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, []() { RefreshAll(); });
    qApp->installEventFilter(this);
}

TvtnActionRefresher* TvtnActionRefresher::Instance()
{
    // Only a QApplication gets one; under a plain QCoreApplication, Instance returns null and
    // Register keeps nothing. As a child of the application it is deleted with it, and GRefresher
    // then reads null.
    if (!GRefresher && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        GRefresher = new TvtnActionRefresher(QCoreApplication::instance());
    return GRefresher;
}

QWidget* TvtnActionRefresher::CommandFocusWidget()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && IsMenuWidget(focus)) {
        TvtnActionRefresher* refresher = Instance();
        // Null when the remembered widget has been destroyed.
        return refresher != nullptr ? refresher->FLastWorkFocus.data() : nullptr;
    }
    return focus;
}

void TvtnActionRefresher::Register(TvtnCustomAction* action)
{
    if (TvtnActionRefresher* refresher = Instance())
        refresher->FActions.push_back(action);
}

void TvtnActionRefresher::Unregister(TvtnCustomAction* action)
{
    // Reads GRefresher rather than Instance, so unregistering never creates the refresher.
    if (GRefresher) {
        std::vector<TvtnCustomAction*>& actions = GRefresher->FActions;
        actions.erase(std::remove(actions.begin(), actions.end(), action), actions.end());
    }
}

void TvtnActionRefresher::RefreshAll()
{
    if (!GRefresher)
        return;
    // By index: a refresh may, in principle, make a command go away.
    const std::vector<TvtnCustomAction*>& actions = GRefresher->FActions;
    for (size_t i = 0; i < actions.size(); ++i)
        actions[i]->Update();
}

bool TvtnActionRefresher::ClipboardHasText()
{
    const auto ask = []() {
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        return mime != nullptr && mime->hasText();
    };
    // With no refresher there is no cache, so each call asks the clipboard.
    if (!GRefresher)
        return ask();
    if (!GRefresher->FClipboardKnown) {
        GRefresher->FClipboardHasText = ask();
        GRefresher->FClipboardKnown = true;
    }
    return GRefresher->FClipboardHasText;
}

bool TvtnActionRefresher::eventFilter(QObject* watched, QEvent* event)
{
    // Show arrives before the menu is laid out and painted: its entries show the fresh states.
    if (event->type() == QEvent::Show && qobject_cast<QMenu*>(watched) != nullptr)
        RefreshAll();
    // The event is always passed on; the filter only observes.
    return QObject::eventFilter(watched, event);
}
