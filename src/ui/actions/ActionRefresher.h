#pragma once

// TvtnActionRefresher: keeps the enabled states of the target-driven commands current.
//
// One per application. It refreshes every registered command when the focus moves, when the
// clipboard changes, when a menu is about to show (seen through an event filter on the
// application, so that no menu has to be wired up by hand), and whenever the event loop goes idle,
// as the original action framework did: changes that nothing reports (a grid made writable again
// when its document's load ends) show before the next key press or click is handled. A refresh
// costs a few pointer tests per command; the clipboard is asked only after it changed.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

class TvtnCustomAction;

class TvtnActionRefresher : public QObject
{
public:
    static void Register(TvtnCustomAction* action);
    static void Unregister(TvtnCustomAction* action);
    static void RefreshAll();
    // Whether the clipboard offers text, remembered until the clipboard changes.
    static bool ClipboardHasText();
    // The widget the commands work on: the focus widget, except that a menu bar or menu that took
    // the focus (a menu opened with Alt+letter) stands for the widget that had it before; Qt hands
    // the focus back to that widget before it triggers the chosen command.
    static QWidget* CommandFocusWidget();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TvtnActionRefresher(QObject* parent);
    static TvtnActionRefresher* Instance();

    std::vector<TvtnCustomAction*> FActions;
    bool FClipboardKnown = false;
    bool FClipboardHasText = false;
    QPointer<QWidget> FLastWorkFocus; // last focus widget that was not a menu or menu bar
};
