/*
 * Base command that works on a target widget: the fixed target control when set, otherwise the
 * refresher's command focus widget. Update picks the target, watches it for the signals that can
 * change the state, and either lets the subclass set the state through HandlesTarget and
 * UpdateTarget or disables the command; Execute decides the state afresh before calling
 * ExecuteTarget. Static helpers query and drive the three Qt text edit classes and find a grid,
 * counted writable only when it is not read-only, has a sheet and that sheet is not in a batch
 * update.
 */
#include "ui/actions/CustomAction.h"

#include "sheet/Sheet.h"
#include "ui/actions/ActionRefresher.h"
#include "ui/grid/SpreadSheet.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

TvtnCustomAction::TvtnCustomAction(QObject* parent)
    : QAction(parent)
{
    // Execute's result is dropped here; a refused trigger does nothing.
    connect(this, &QAction::triggered, this, [this]() { Execute(); });
    // From now on every global refresh updates this command; the destructor takes it out again.
    TvtnActionRefresher::Register(this);
}

TvtnCustomAction::~TvtnCustomAction()
{
    TvtnActionRefresher::Unregister(this);
    // Drops the connections to the last watched widget and sheet.
    Unwatch();
}

void TvtnCustomAction::SetTargetControl(QWidget* control)
{
    // Setting the same control again neither reconnects nor updates.
    if (control == FTargetControl)
        return;
    disconnect(FTargetDestroyed);
    FTargetControl = control;
    if (control != nullptr) {
        // QPointer already forgets the control; the state must follow it to the focused widget.
        FTargetDestroyed = connect(control, &QObject::destroyed, this, [this]() { Update(); });
    }
    Update();
}

void TvtnCustomAction::SetHint(const QString& hint)
{
    FHint = hint;
    // Split at the first bar: "Copy|Copies the selection" gives the tooltip "Copy" and the status
    // tip "Copies the selection"; without a bar both get the whole hint.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    setToolTip(bar < 0 ? hint : hint.left(bar));
    setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

QWidget* TvtnCustomAction::Target() const
{
    // Reads null once the control is destroyed, so the command falls back to the focus widget.
    if (FTargetControl)
        return FTargetControl;
    return TvtnActionRefresher::CommandFocusWidget();
}

void TvtnCustomAction::Update()
{
    QWidget* target = Target();
    // Watched before the handling test, so a target this command does not handle is still watched
    // and can make it update later.
    Watch(target);
    if (target != nullptr && HandlesTarget(target))
        UpdateTarget(target);
    else
        setEnabled(false);
}

bool TvtnCustomAction::Execute()
{
    QWidget* target = Target();
    // No target, or one this command does not handle, refuses without touching the enabled state.
    if (target == nullptr || !HandlesTarget(target))
        return false;
    // The state may be stale (nothing reports a grid turning read-only): decide afresh.
    UpdateTarget(target);
    if (!isEnabled())
        return false;
    ExecuteTarget(target);
    return true;
}

void TvtnCustomAction::UpdateAll()
{
    TvtnActionRefresher::RefreshAll();
}

// ---- Watching the target -----------------------------------------------------------------------

void TvtnCustomAction::Watch(QWidget* target)
{
    TvtnSpreadSheet* grid = SpreadSheetOf(target);
    TSheet* sheet = grid != nullptr ? grid->Sheet() : nullptr;
    // Both are compared, so a grid that is given another sheet is watched afresh.
    if (target == FWatched && sheet == FWatchedSheet)
        return;
    Unwatch();
    FWatched = target;
    FWatchedSheet = sheet;
    const auto update = [this]() { Update(); };
    if (auto* line = qobject_cast<QLineEdit*>(target))
        FWatchConnections.push_back(connect(line, &QLineEdit::selectionChanged, this, update));
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(target))
        FWatchConnections.push_back(connect(plain, &QPlainTextEdit::selectionChanged, this, update));
    else if (auto* rich = qobject_cast<QTextEdit*>(target))
        FWatchConnections.push_back(connect(rich, &QTextEdit::selectionChanged, this, update));
    // History changes of the grid's sheet refresh commands whose state follows undo and redo.
    if (sheet != nullptr)
        FWatchConnections.push_back(connect(sheet, &TSheet::HistoryChanged, this, update));
}

void TvtnCustomAction::Unwatch()
{
    for (const QMetaObject::Connection& connection : FWatchConnections)
        disconnect(connection);
    FWatchConnections.clear();
    FWatched = nullptr;
    FWatchedSheet = nullptr;
}

// ---- Targets -----------------------------------------------------------------------------------

bool TvtnCustomAction::IsTextBox(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) != nullptr || qobject_cast<const QPlainTextEdit*>(widget) != nullptr
        || qobject_cast<const QTextEdit*>(widget) != nullptr;
}

bool TvtnCustomAction::TextBoxHasSelection(const QWidget* box)
{
    if (auto* line = qobject_cast<const QLineEdit*>(box))
        return line->hasSelectedText();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(box))
        return plain->textCursor().hasSelection();
    if (auto* rich = qobject_cast<const QTextEdit*>(box))
        return rich->textCursor().hasSelection();
    // Anything that is not one of the three text classes has no selection.
    return false;
}

bool TvtnCustomAction::TextBoxIsReadOnly(const QWidget* box)
{
    if (auto* line = qobject_cast<const QLineEdit*>(box))
        return line->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(box))
        return plain->isReadOnly();
    if (auto* rich = qobject_cast<const QTextEdit*>(box))
        return rich->isReadOnly();
    // A widget that is not a text box counts as read-only, so editing commands stay off for it.
    return true;
}

void TvtnCustomAction::TextBoxCut(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->cut();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        plain->cut();
    else if (auto* rich = qobject_cast<QTextEdit*>(box))
        rich->cut();
}

void TvtnCustomAction::TextBoxCopy(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->copy();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        plain->copy();
    else if (auto* rich = qobject_cast<QTextEdit*>(box))
        rich->copy();
}

void TvtnCustomAction::TextBoxPaste(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->paste();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        plain->paste();
    else if (auto* rich = qobject_cast<QTextEdit*>(box))
        rich->paste();
}

TvtnSpreadSheet* TvtnCustomAction::SpreadSheetOf(QWidget* widget)
{
    return qobject_cast<TvtnSpreadSheet*>(widget);
}

TvtnSpreadSheet* TvtnCustomAction::WritableSpreadSheetOf(QWidget* widget)
{
    TvtnSpreadSheet* grid = SpreadSheetOf(widget);
    // A sheet in a batch update (as during a replace-all) makes the grid count as not writable.
    if (grid == nullptr || grid->IsReadOnly() || grid->Sheet() == nullptr || grid->Sheet()->IsUpdating())
        return nullptr;
    return grid;
}

bool TvtnCustomAction::ClipboardHasText()
{
    // Answers from the refresher's cache, which is cleared on each clipboard change.
    return TvtnActionRefresher::ClipboardHasText();
}
