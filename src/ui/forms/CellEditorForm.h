#pragma once

// TCellEditorForm edits the text of one cell in a multi-line box, for values too long or too
// structured for the frame's one-line cell text box. Line breaks of the cell (LF, CR LF or a lone
// CR) are shown as lines; the edited text comes back with LF alone between lines. Enter inserts a
// line break; OK is not the default button. The placement and the word-wrap choice are stored in
// the settings however the dialog closes.
//
// Use: Execute(reference, text), then GetText() when it answered true. Tests call Prepare, show the
// dialog and close it with the buttons instead of running the modal loop.
//
// Controls (object names as the fields): cxMemo, Panel1 with chkWordWrap, btnOK and btnCancel.

#include <QDialog>
#include <QString>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QWidget;

class TCellEditorForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MinimumWidth = 318;
    static constexpr int MinimumHeight = 145;
    static constexpr int DefaultWidth = 416;
    static constexpr int DefaultHeight = 189;

    explicit TCellEditorForm(QWidget* owner = nullptr);

    // Shows the dialog modally for the cell called reference ("B3") holding text; true for OK.
    bool Execute(const QString& reference, const QString& text);
    // Execute's steps before the dialog is shown: placement, word wrap, caption, text, caret.
    void Prepare(const QString& reference, const QString& text);
    // The memo's text with every CR removed: lines separated by LF alone.
    QString GetText() const;
    void SetWordWrap(bool on);

    QPlainTextEdit* Memo() const { return FCxMemo; }
    QCheckBox* WordWrapBox() const { return FChkWordWrap; }
    QPushButton* OkButton() const { return FBtnOK; }
    QPushButton* CancelButton() const { return FBtnCancel; }

    void done(int result) override;

private:
    void chkWordWrapClick();
    // Writes the placement and the word-wrap state and saves the settings file.
    void StoreSettings();

    QPlainTextEdit* FCxMemo;
    QWidget* FPanel1;
    QCheckBox* FChkWordWrap;
    QPushButton* FBtnOK;
    QPushButton* FBtnCancel;
};

// The editor frame's cell editor: runs the dialog over owner; true for OK with text replaced by the
// edited text.
bool ExecuteCellEditor(QWidget* owner, const QString& reference, QString& text);
