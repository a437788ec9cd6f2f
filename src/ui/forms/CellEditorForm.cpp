#include "ui/forms/CellEditorForm.h"

#include "core/AppSettings.h"
#include "core/SettingsKeys.h"
#include "ui/forms/DialogSupport.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int PanelHeight = 31;
} // namespace

TCellEditorForm::TCellEditorForm(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("CellEditorForm"));
    setWindowTitle(QStringLiteral("Cell Editor"));
    // Resizable, with a system menu and a close box but no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);

    FCxMemo = new QPlainTextEdit(this);
    FCxMemo->setObjectName(QStringLiteral("cxMemo"));
    // Tab moves on to the buttons; Enter stays in the memo as a line break.
    FCxMemo->setTabChangesFocus(true);

    FPanel1 = new QWidget(this);
    FPanel1->setObjectName(QStringLiteral("Panel1"));
    FChkWordWrap = new QCheckBox(QStringLiteral("&Word wrap"), FPanel1);
    FChkWordWrap->setObjectName(QStringLiteral("chkWordWrap"));
    FBtnOK = new QPushButton(QStringLiteral("OK"), FPanel1);
    FBtnOK->setObjectName(QStringLiteral("btnOK"));
    FBtnCancel = new QPushButton(QStringLiteral("Cancel"), FPanel1);
    FBtnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter belongs to the memo: no button is the default, not even the focused one.
    for (QPushButton* button : { FBtnOK, FBtnCancel }) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* panel = new QHBoxLayout(FPanel1);
    panel->setContentsMargins(0, 4, 0, 0);
    panel->addWidget(FChkWordWrap);
    panel->addStretch(1);
    panel->addWidget(FBtnOK);
    panel->addWidget(FBtnCancel);
    FPanel1->setMinimumHeight(PanelHeight);
    FPanel1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 6);
    layout->setSpacing(0);
    layout->addWidget(FCxMemo, 1);
    layout->addWidget(FPanel1);

    setTabOrder(FCxMemo, FChkWordWrap);
    setTabOrder(FChkWordWrap, FBtnOK);
    setTabOrder(FBtnOK, FBtnCancel);

    connect(FChkWordWrap, &QCheckBox::clicked, this, [this]() { chkWordWrapClick(); });
    connect(FBtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    ensurePolished();
    const QSize needed = layout->minimumSize();
    setMinimumSize(std::max(MinimumWidth, needed.width()), std::max(MinimumHeight, needed.height()));
    resize(DefaultWidth, DefaultHeight);
    SetWordWrap(false);
}

void TCellEditorForm::Prepare(const QString& reference, const QString& text)
{
    RestorePlacement(this, SKeyCellEditorFormClass, QSize(DefaultWidth, DefaultHeight), parentWidget(),
        TStoredPositionRule::NotBothMinusOne);
    FChkWordWrap->setChecked(AppSettings().Bag().GetBool(FormKey(SKeyCellEditorFormClass, SKeySuffixWordWrap), false));
    SetWordWrap(FChkWordWrap->isChecked());

    setWindowTitle(QStringLiteral("Cell Editor: %1").arg(reference));

    // Every kind of line break in the cell is one line in the memo.
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    FCxMemo->setPlainText(lines);
    FCxMemo->moveCursor(QTextCursor::End);
    FCxMemo->setFocus();
}

bool TCellEditorForm::Execute(const QString& reference, const QString& text)
{
    Prepare(reference, text);
    return exec() == QDialog::Accepted;
}

QString TCellEditorForm::GetText() const
{
    // The lines joined by LF. Read block by block: the document's plain text export would turn
    // non-breaking spaces into plain spaces, which must not change a cell.
    QString text;
    for (QTextBlock block = FCxMemo->document()->begin(); block.isValid(); block = block.next()) {
        if (block != FCxMemo->document()->begin())
            text += u'\n';
        text += block.text();
    }
    text.remove(u'\r');
    return text;
}

void TCellEditorForm::SetWordWrap(bool on)
{
    FCxMemo->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    FCxMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FCxMemo->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void TCellEditorForm::chkWordWrapClick()
{
    SetWordWrap(FChkWordWrap->isChecked());
}

void TCellEditorForm::StoreSettings()
{
    StorePlacement(this, SKeyCellEditorFormClass);
    AppSettings().Bag().SetBool(FormKey(SKeyCellEditorFormClass, SKeySuffixWordWrap), FChkWordWrap->isChecked());
    SaveSettingsReporting(this);
}

void TCellEditorForm::done(int result)
{
    // OK, Cancel, Escape and the close box all store the placement.
    StoreSettings();
    QDialog::done(result);
}

bool ExecuteCellEditor(QWidget* owner, const QString& reference, QString& text)
{
    TCellEditorForm form(owner);
    if (!form.Execute(reference, text))
        return false;
    text = form.GetText();
    return true;
}
