/*
 * Builds the dialog that chooses how cells are inserted or deleted, and applies the choice to a
 * grid. ExecuteInsertDelete creates the form as a child of the grid's window and calls Execute,
 * which resets the captions and the choice and shows the form modally. It reads Mode only after
 * OK, deletes the form, and, if the grid still exists, passes the mode to InsertCellsAtSelection
 * or DeleteCellsAtSelection. Both of these do nothing when WritableSheet refuses the grid.
 */
#include "ui/forms/InsertDeleteForm.h"

#include "sheet/Sheet.h"
#include "ui/grid/SpreadSheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

TInsertDeleteForm::TInsertDeleteForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("InsertDeleteForm"));
    // A plain dialog frame: a title, no close box, no help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    FGpPanel = new QWidget(this);
    FGpPanel->setObjectName(QStringLiteral("gpPanel"));

    // The heading is a label followed by a sunken line to the right edge.
    FCxLB = new QLabel(FGpPanel);
    FCxLB->setObjectName(QStringLiteral("cxLB"));
    auto* bevel = new QFrame(FGpPanel);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->addWidget(FCxLB);
    heading->addWidget(bevel, 1);

    // The four buttons share the parent gpPanel, so Qt's auto-exclusive radio buttons keep one of
    // them checked at a time.
    FRbShiftCol = new QRadioButton(FGpPanel);
    FRbShiftCol->setObjectName(QStringLiteral("rbShiftCol"));
    FRbShiftRw = new QRadioButton(FGpPanel);
    FRbShiftRw->setObjectName(QStringLiteral("rbShiftRw"));
    FRbRw = new QRadioButton(FGpPanel);
    FRbRw->setObjectName(QStringLiteral("rbRw"));
    FRbCol = new QRadioButton(FGpPanel);
    FRbCol->setObjectName(QStringLiteral("rbCol"));
    FRbRw->setChecked(true);

    auto* choices = new QVBoxLayout;
    choices->setContentsMargins(12, 0, 0, 0);
    for (QRadioButton* choice : { FRbShiftCol, FRbShiftRw, FRbRw, FRbCol })
        choices->addWidget(choice);
    auto* panel = new QVBoxLayout(FGpPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addLayout(heading);
    panel->addLayout(choices);

    FBtnOk = new QPushButton(this);
    FBtnOk->setObjectName(QStringLiteral("btnOk"));
    FBtnOk->setDefault(true);
    FBtnCancel = new QPushButton(this);
    FBtnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(FBtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FBtnOk);
    buttons->addWidget(FBtnCancel);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(8, 8, 8, 8);
    main->addWidget(FGpPanel);
    main->addStretch(1);
    main->addLayout(buttons);

    // Captions are set here too, so the size is computed from real texts even before Execute runs.
    SetCaptions(true);
}

void TInsertDeleteForm::SetCaptions(bool inserting)
{
    setWindowTitle(inserting ? QStringLiteral("Insert") : QStringLiteral("Delete"));
    FCxLB->setText(inserting ? QStringLiteral("Insert") : QStringLiteral("Delete"));
    // The mnemonics follow the words, so Insert and Delete give the same buttons different keys.
    FRbShiftCol->setText(inserting ? QStringLiteral("Shift cells r&ight") : QStringLiteral("Shift cells &left"));
    FRbShiftRw->setText(inserting ? QStringLiteral("Shift cells &down") : QStringLiteral("Shift cells &up"));
    FRbRw->setText(QStringLiteral("Entire &row"));
    FRbCol->setText(QStringLiteral("Entire &column"));
    FBtnOk->setText(QStringLiteral("OK"));
    FBtnCancel->setText(QStringLiteral("Cancel"));
    // A dialog border: the size is fixed, at least the designed one, and large enough for the texts.
    layout()->activate();
    // activate runs first so that sizeHint reflects the texts just set; the fixed size follows the
    // texts but is never below the design size.
    const QSize hint = sizeHint();
    setFixedSize(std::max(hint.width(), DesignWidth), std::max(hint.height(), DesignHeight));
}

InsertDeleteMode TInsertDeleteForm::CheckedMode() const
{
    if (FRbShiftCol->isChecked())
        return idmShiftCol;
    if (FRbShiftRw->isChecked())
        return idmShiftRow;
    if (FRbRw->isChecked())
        return idmRows;
    // Reached only when none of the first three buttons is checked, which here means Entire
    // column.
    return idmColumns;
}

bool TInsertDeleteForm::Execute(bool inserting)
{
    SetCaptions(inserting);
    // Each run starts at Entire row, whatever was chosen the last time.
    FRbRw->setChecked(true);
    FRbRw->setFocus();
    // The form may go with its parent while it is shown; then it answers Cancel.
    QPointer<TInsertDeleteForm> self(this);
    // exec runs a nested event loop in which the parent, and this form with it, may be deleted;
    // self is checked before any member is touched again.
    const int result = exec();
    if (!self || result != QDialog::Accepted)
        return false;
    // FMode changes only on OK; after Cancel, Mode still gives the previous value, which is
    // idmRows at first.
    FMode = CheckedMode();
    return true;
}

void TInsertDeleteForm::keyPressEvent(QKeyEvent* event)
{
    // The form's own handling comes first; a key it ignores goes to QDialog, which presses the
    // default OK button on Enter.
    FormKeyDown(event);
    if (!event->isAccepted())
        QDialog::keyPressEvent(event);
}

void TInsertDeleteForm::FormKeyDown(QKeyEvent* event)
{
    // Only a plain Escape is caught here; with modifiers, the key goes on to QDialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        reject();
        event->accept();
        return;
    }
    event->ignore();
}

// ---- The commands' side ------------------------------------------------------------------------

namespace {

// The grid must not be changed while its document loads or saves: a worker owns the cells then.
TSheet* WritableSheet(TvtnSpreadSheet& grid)
{
    TSheet* sheet = grid.Sheet();
    // A missing sheet counts as not writable, so both commands do nothing on a grid without one.
    if (grid.IsReadOnly() || sheet == nullptr || sheet->IsUpdating())
        return nullptr;
    return sheet;
}

} // namespace

void InsertCellsAtSelection(TvtnSpreadSheet& grid, InsertDeleteMode mode)
{
    TSheet* sheet = WritableSheet(grid);
    if (sheet == nullptr)
        return;
    // Editing ends before the selection is read and the cells change.
    grid.EndEditing();
    sheet->InsertCells(grid.Selection(), mode);
    // Raised only after a change; a refused grid returns above without it.
    Q_EMIT sheet->HistoryChanged();
}

void DeleteCellsAtSelection(TvtnSpreadSheet& grid, InsertDeleteMode mode)
{
    TSheet* sheet = WritableSheet(grid);
    if (sheet == nullptr)
        return;
    grid.EndEditing();
    sheet->DeleteCells(grid.Selection(), mode);
    Q_EMIT sheet->HistoryChanged();
}

bool ExecuteInsertDelete(TvtnSpreadSheet& grid, bool inserting)
{
    // The grid may be destroyed during the modal loop; target then turns null and no mode is
    // applied.
    QPointer<TvtnSpreadSheet> target(&grid);
    // Parented to the grid's window, so the form is centred over it and is destroyed with it; form
    // turns null if that happens while it is shown.
    QPointer<TInsertDeleteForm> form = new TInsertDeleteForm(grid.window());
    const bool ok = form->Execute(inserting);
    // Mode is read only on OK, and Execute returns true only while the form still exists.
    const InsertDeleteMode mode = ok ? form->Mode() : idmRows;
    delete form; // released in every case (a form that went with its parent is already gone)
    if (!ok || !target)
        return false;
    // The selection current at this moment is used, after the dialog has closed.
    if (inserting)
        InsertCellsAtSelection(*target, mode);
    else
        DeleteCellsAtSelection(*target, mode);
    return true;
}
