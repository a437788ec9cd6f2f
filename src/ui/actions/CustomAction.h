#pragma once

// TvtnCustomAction: a target-driven command over QAction, the common ground of the edit commands.
//
// A target-driven command has no execute handler of its own. Whenever its state is refreshed or it
// is triggered, it is offered a target: its fixed TargetControl when one is set, otherwise the
// widget with the keyboard focus (QApplication::focusWidget()). The command decides whether it
// applies to that widget (HandlesTarget), sets its enabled state for it (UpdateTarget) and performs
// itself on it (ExecuteTarget). A command whose target is not handled is disabled and does nothing.
//
// States are refreshed when the focus moves, when the clipboard changes, when a menu opens, when
// the target itself reports a change that matters (a text box's selection, a sheet's undo history)
// and whenever the event loop goes idle, which also catches changes that nothing reports (a grid
// turned read-only while its document saves). Code that changes such a state and triggers a
// command without passing through the event loop calls UpdateAll() first.

#include <QAction>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

class TSheet;
class TvtnSpreadSheet;

class TvtnCustomAction : public QAction
{
    Q_OBJECT

public:
    ~TvtnCustomAction() override;

    // The fixed target (not owned); nullptr, the default, means the focused widget. The command
    // forgets a target that is destroyed.
    QWidget* TargetControl() const { return FTargetControl; }
    void SetTargetControl(QWidget* control);

    // "Short|Long": the short text becomes the tool tip, the long one the status tip. A hint
    // without a bar gives both.
    QString Hint() const { return FHint; }
    void SetHint(const QString& hint);

    virtual bool HandlesTarget(QWidget* target) const = 0;
    virtual void UpdateTarget(QWidget* target) = 0;
    virtual void ExecuteTarget(QWidget* target) = 0;

    // The widget offered now: TargetControl, else the focus widget (nullptr when there is none).
    QWidget* Target() const;
    // Recomputes the enabled state for the current target.
    void Update();
    // Performs the command on the current target when it handles it and is enabled for it; returns
    // whether it ran. Triggering the action calls this.
    bool Execute();

    // Refreshes every command alive.
    static void UpdateAll();

protected:
    explicit TvtnCustomAction(QObject* parent);

    // A text edit box: QLineEdit, QPlainTextEdit or QTextEdit (the grid's in-place editor is one).
    static bool IsTextBox(const QWidget* widget);
    static bool TextBoxHasSelection(const QWidget* box);
    static bool TextBoxIsReadOnly(const QWidget* box);
    static void TextBoxCut(QWidget* box);
    static void TextBoxCopy(QWidget* box);
    static void TextBoxPaste(QWidget* box);
    // The spreadsheet control the widget is, or nullptr.
    static TvtnSpreadSheet* SpreadSheetOf(QWidget* widget);
    // The grid the widget is when its cells may be changed now, else nullptr. While a document
    // loads or saves, a worker owns the cells: the frame makes the grid read-only and the sheet is
    // held in a batch update; no command may touch the cells then.
    static TvtnSpreadSheet* WritableSpreadSheetOf(QWidget* widget);
    // Whether the clipboard offers text.
    static bool ClipboardHasText();

private:
    // Follows the target's own change reports while it is the one offered.
    void Watch(QWidget* target);
    void Unwatch();

    QPointer<QWidget> FTargetControl;
    QMetaObject::Connection FTargetDestroyed;
    QString FHint;
    QPointer<QWidget> FWatched;
    QPointer<TSheet> FWatchedSheet;
    std::vector<QMetaObject::Connection> FWatchConnections;
};
