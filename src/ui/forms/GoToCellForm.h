#pragma once

// TGoToCellForm asks for a cell: a column in letters and a row number, each of which may stay
// empty (the active cell's column or row is kept). The main window shows it modally and, on OK,
// sends the cell to the active editor frame.
//
// The column box takes letters only and shows them in upper case; once it holds seven characters
// it refuses further typing, Backspace included (Delete still works). OK refuses a column beyond
// the grid's last one (FXSHRXW) or a row beyond its last row with a message, so that nothing wraps
// into another cell.
//
// Controls (object names as the fields): lblColumn, lblRow, txtColumn, txtRow, btnOK, btnCancel.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;

// The zero-based index of a column from its letters (bijective base 26: A is 0, Z 25, AA 26). Lower
// case counts as upper case. -1 when the text is empty, holds anything but the letters A to Z, or
// names a column whose index does not fit a 32-bit signed integer.
int32_t ColumnIndexFromLetters(const QString& text);

class TGoToCellForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int DesignWidth = 189;
    static constexpr int DesignHeight = 109;
    // Typing stops at this many characters in the column box.
    static constexpr int ColumnLetterLimit = 7;

    explicit TGoToCellForm(QWidget* owner = nullptr);

    // (column, row), each -1 when its box is empty (a row of 0 counts as empty). Call after OK.
    std::pair<int32_t, int32_t> GetCell() const;
    // The message that OK shows for the boxes' contents; empty when they name a cell of the grid.
    QString ValidationMessage() const;

    QLineEdit* ColumnBox() const { return FTxtColumn; }
    QLineEdit* RowBox() const { return FTxtRow; }
    QPushButton* OkButton() const { return FBtnOK; }
    QPushButton* CancelButton() const { return FBtnCancel; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the key press is to be discarded.
    bool txtColumnKeyPress(const QString& typed, int key) const;
    void txtColumnEdited(const QString& text);

    QLabel* FLblColumn;
    QLabel* FLblRow;
    QLineEdit* FTxtColumn;
    QLineEdit* FTxtRow;
    QPushButton* FBtnOK;
    QPushButton* FBtnCancel;
};

// The Goto Cell command's dialog: shows it modally over owner; true for OK with column and row set
// (-1 keeps the active cell's column or row).
bool ExecuteGoToCell(QWidget* owner, int32_t& column, int32_t& row);
