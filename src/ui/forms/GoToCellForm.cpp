/*
 * Builds the modal Go To Cell dialog and turns its two boxes into a zero-based (column, row) pair.
 * Keys typed into the column box first pass eventFilter, which discards them once the box is full,
 * and then txtColumnEdited, which upper-cases the result; the row box takes digits only. OK runs
 * accept, which asks ValidationMessage and keeps the dialog open when there is a problem.
 * ExecuteGoToCell reads GetCell only after an accepted exec.
 */
#include "ui/forms/GoToCellForm.h"

#include "sheet/SheetHelpers.h"
#include "ui/forms/DialogSupport.h"
#include "ui/grid/SpreadSheet.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <tuple>

namespace {
// The row number in the box, or -1 for a number beyond every row (digits only, any length).
int64_t RowNumber(const QString& digits)
{
    // Leading zeros are skipped first, so a long run of them still gives a number: "0000000000042"
    // gives 42.
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == u'0')
        ++first;
    const QString significant = digits.mid(first);
    // Only zeros, or nothing, give 0, which GetCell treats like an empty box.
    if (significant.isEmpty())
        return 0;
    // Eleven digits are already beyond the largest 32-bit row number.
    if (significant.size() > 10)
        return -1;
    // At most ten digits remain, so the value is below 10^10; a failed conversion still answers
    // -1.
    bool ok = false;
    const qlonglong value = significant.toLongLong(&ok);
    return ok ? value : -1;
}
} // namespace

int32_t ColumnIndexFromLetters(const QString& text)
{
    if (text.isEmpty())
        return -1;
    // Kept in 64 bits so that one more multiplication by 26 past the 32-bit limit cannot overflow
    // before the check below refuses the text.
    int64_t index = 0;
    for (const QChar c : text) {
        const char16_t upper = c.toUpper().unicode();
        if (upper < u'A' || upper > u'Z')
            return -1;
        // Bijective base 26: A is 1 ... Z is 26 in every place; the index counts from 0.
        index = index * 26 + (upper - u'A' + 1);
        if (index - 1 > std::numeric_limits<int32_t>::max())
            return -1;
    }
    // Example: "AB" is 1 after A and 1 * 26 + 2 = 28 after B, so column 27; "Z" is 26, so column
    // 25.
    return static_cast<int32_t>(index - 1);
}

TGoToCellForm::TGoToCellForm(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("GoToCellForm"));
    setWindowTitle(QStringLiteral("Go To Cell"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);

    FLblColumn = new QLabel(QStringLiteral("&Column:"), this);
    FLblColumn->setObjectName(QStringLiteral("lblColumn"));
    FLblRow = new QLabel(QStringLiteral("&Row:"), this);
    FLblRow->setObjectName(QStringLiteral("lblRow"));

    FTxtColumn = new QLineEdit(this);
    FTxtColumn->setObjectName(QStringLiteral("txtColumn"));
    // The validator lets lower case through; txtColumnEdited upper-cases it afterwards, and the
    // event filter installed next holds the box at ColumnLetterLimit characters.
    FTxtColumn->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-zA-Z]+")), FTxtColumn));
    FTxtColumn->installEventFilter(this);
    FLblColumn->setBuddy(FTxtColumn);

    FTxtRow = new QLineEdit(this);
    FTxtRow->setObjectName(QStringLiteral("txtRow"));
    FTxtRow->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]+")), FTxtRow));
    FLblRow->setBuddy(FTxtRow);

    FBtnOK = new QPushButton(QStringLiteral("OK"), this);
    FBtnOK->setObjectName(QStringLiteral("btnOK"));
    FBtnOK->setDefault(true);
    FBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    FBtnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* fields = new QGridLayout;
    fields->addWidget(FLblColumn, 0, 0);
    fields->addWidget(FTxtColumn, 0, 1);
    fields->addWidget(FLblRow, 1, 0);
    fields->addWidget(FTxtRow, 1, 1);
    fields->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FBtnOK);
    buttons->addWidget(FBtnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addLayout(buttons);

    setTabOrder(FTxtColumn, FTxtRow);
    setTabOrder(FTxtRow, FBtnOK);
    setTabOrder(FBtnOK, FBtnCancel);

    // textEdited fires only for the user's changes, not for the setText in txtColumnEdited, so the
    // upper-casing does not trigger itself again.
    connect(FTxtColumn, &QLineEdit::textEdited, this, [this](const QString& text) { txtColumnEdited(text); });
    // OK goes through the overridden accept, not QDialog::accept, so a cell outside the grid keeps
    // the dialog open.
    connect(FBtnOK, &QPushButton::clicked, this, &TGoToCellForm::accept);
    connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The style is applied first so that the layout's minimum size reflects the real fonts and
    // margins; the fixed size is the larger of that and the design size.
    ensurePolished();
    const QSize needed = layout->minimumSize();
    setFixedSize(std::max(DesignWidth, needed.width()), std::max(DesignHeight, needed.height()));
}

void TGoToCellForm::txtColumnEdited(const QString& text)
{
    const QString upper = text.toUpper();
    if (upper == text)
        return;
    // setText moves the cursor to the end, so the position is taken before and restored; typing in
    // the middle of the letters continues there.
    const int cursor = FTxtColumn->cursorPosition();
    FTxtColumn->setText(upper);
    FTxtColumn->setCursorPosition(cursor);
}

bool TGoToCellForm::txtColumnKeyPress(const QString& typed, int key) const
{
    if (FTxtColumn->text().size() < ColumnLetterLimit)
        return false;
    // Characters and Backspace stop at the limit; Delete, the arrows and the other editing keys do
    // not, so a full box can still be shortened.
    if (key == Qt::Key_Backspace)
        return true;
    // At the limit, any printable text is refused; keys with empty text, such as the arrows, still
    // pass.
    return !typed.isEmpty() && typed.at(0).isPrint();
}

bool TGoToCellForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FTxtColumn && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Paste is refused only when the box already holds the limit; below that, the pasted text
        // reaches the box as it is.
        if (key->matches(QKeySequence::Paste) && FTxtColumn->text().size() >= ColumnLetterLimit)
            return true;
        if (txtColumnKeyPress(key->text(), key->key()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

std::pair<int32_t, int32_t> TGoToCellForm::GetCell() const
{
    const QString letters = FTxtColumn->text();
    const int32_t column = letters.isEmpty() ? -1 : ColumnIndexFromLetters(letters);
    int32_t row = -1;
    const int64_t number = FTxtRow->text().isEmpty() ? 0 : RowNumber(FTxtRow->text());
    // A row of 0 and a number too long for RowNumber both leave row at -1; the bound keeps number
    // - 1 inside int32_t before the cast. Example: "12" gives row 11.
    if (number > 0 && number - 1 <= std::numeric_limits<int32_t>::max())
        row = static_cast<int32_t>(number - 1);
    return { column, row };
}

QString TGoToCellForm::ValidationMessage() const
{
    const QString letters = FTxtColumn->text();
    if (!letters.isEmpty()) {
        // The column is tested first, so when both boxes are wrong, only the column's message
        // shows.
        const int32_t column = ColumnIndexFromLetters(letters);
        if (column < 0 || column > TvtnSpreadSheet::MaxColumn)
            return QStringLiteral("There is no column %1. The last column is %2.")
                .arg(letters.toUpper(), ColumnName(TvtnSpreadSheet::MaxColumn));
    }
    const QString digits = FTxtRow->text();
    if (!digits.isEmpty()) {
        const int64_t number = RowNumber(digits);
        // A row of 0 gives number - 1 = -1 and passes, which matches GetCell treating it as empty;
        // a number too long for RowNumber (-1) fails.
        if (number < 0 || number - 1 > TvtnSpreadSheet::MaxRow)
            return QStringLiteral("There is no row %1. The last row is %2.")
                .arg(digits, QString::number(int64_t(TvtnSpreadSheet::MaxRow) + 1));
    }
    return QString();
}

void TGoToCellForm::accept()
{
    const QString message = ValidationMessage();
    if (message.isEmpty()) {
        QDialog::accept();
        return;
    }
    ShowDialogMessage(this, QMessageBox::Warning, message);
    // The box to fix is chosen in the same order as ValidationMessage. An empty column box counts
    // as column 0, which is valid, so the row box gets the focus.
    const QString letters = FTxtColumn->text();
    const int32_t column = letters.isEmpty() ? 0 : ColumnIndexFromLetters(letters);
    QLineEdit* box = column < 0 || column > TvtnSpreadSheet::MaxColumn ? FTxtColumn : FTxtRow;
    // The dialog stays open; selecting the whole text lets the next keystroke replace it.
    box->setFocus();
    box->selectAll();
}

bool ExecuteGoToCell(QWidget* owner, int32_t& column, int32_t& row)
{
    // The form lives on the stack. Column and row are written only on OK and keep their values on
    // Cancel.
    TGoToCellForm form(owner);
    if (form.exec() != QDialog::Accepted)
        return false;
    std::tie(column, row) = form.GetCell();
    return true;
}
