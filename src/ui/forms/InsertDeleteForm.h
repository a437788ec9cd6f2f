#pragma once

// TInsertDeleteForm asks how cells are inserted or deleted: by shifting the neighbouring cells
// sideways or down (up), or as entire rows or columns. One form serves both commands; Execute sets
// the captions for the one asked. The functions below are the commands' side: they apply a mode at
// a grid's selection.
//
// Controls (object names): gpPanel holding the heading cxLB and the choices rbShiftCol, rbShiftRw,
// rbRw and rbCol; btnOk and btnCancel.

#include "sheet/SheetTypes.h"

#include <QDialog>

class QKeyEvent;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;
class TvtnSpreadSheet;

class TInsertDeleteForm : public QDialog
{
    Q_OBJECT

public:
    // The initial client size; the form grows when its texts need more room.
    static constexpr int DesignWidth = 173;
    static constexpr int DesignHeight = 142;

    explicit TInsertDeleteForm(QWidget* parent = nullptr);

    // Sets the captions for inserting or deleting, checks Entire row, and shows the form modally.
    // Returns true when the user chose OK; Mode() then gives the chosen mode.
    bool Execute(bool inserting);
    InsertDeleteMode Mode() const { return FMode; }

    QLabel* Heading() const { return FCxLB; }
    QRadioButton* ShiftColumnChoice() const { return FRbShiftCol; }
    QRadioButton* ShiftRowChoice() const { return FRbShiftRw; }
    QRadioButton* RowChoice() const { return FRbRw; }
    QRadioButton* ColumnChoice() const { return FRbCol; }
    QPushButton* OkButton() const { return FBtnOk; }
    QPushButton* CancelButton() const { return FBtnCancel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetCaptions(bool inserting);
    InsertDeleteMode CheckedMode() const;
    void FormKeyDown(QKeyEvent* event);

    InsertDeleteMode FMode = idmRows;
    QWidget* FGpPanel;
    QLabel* FCxLB;
    QRadioButton* FRbShiftCol;
    QRadioButton* FRbShiftRw;
    QRadioButton* FRbRw;
    QRadioButton* FRbCol;
    QPushButton* FBtnOk;
    QPushButton* FBtnCancel;
};

// Inserts (deletes) cells at the grid's selection in that mode as one undo step, then raises the
// sheet's history-changed notification so that the document's modified state and the undo and redo
// commands follow. Nothing happens while the grid is read-only (its document loads or saves).
void InsertCellsAtSelection(TvtnSpreadSheet& grid, InsertDeleteMode mode);
void DeleteCellsAtSelection(TvtnSpreadSheet& grid, InsertDeleteMode mode);

// Delete... (inserting false) and Insert... (true): asks with the form, centred on the grid's
// window, and on OK applies the chosen mode at the selection current then. Cancel changes nothing
// and raises nothing. Returns whether the user chose OK.
bool ExecuteInsertDelete(TvtnSpreadSheet& grid, bool inserting);
