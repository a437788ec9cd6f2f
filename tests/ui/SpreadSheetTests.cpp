// TvtnSpreadSheet driven by offscreen key and mouse events: the key table, header selection,
// the clipboard block and tiling paste, in-place editing with its undo, scrolling over hidden rows,
// and the wait cursor.

#include "sheet/Sheet.h"
#include "ui/grid/GridClipboard.h"
#include "ui/grid/SpreadSheet.h"
#include "ui/grid/WaitCursor.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

namespace {

// Cells builds a TRect from inclusive cell indices in left, top, right, bottom order, so Cells(1,
// 2, 4, 2) is row 2 from column 1 through column 4, and a single cell has equal left and right.
TRect Cells(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return TRect { left, top, right, bottom };
}

// Turns a rectangle into "(left,top,right,bottom)" so that a failing EXPECT_EQ prints both
// selections as readable coordinates instead of raw structs.
std::string RectText(const TRect& r)
{
    return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + ","
        + std::to_string(r.Bottom) + ")";
}

// Each test gets a new fixture and so a new grid whose sheet starts empty, with no undo history,
// no hidden rows and no selection state left over from another test.
class SpreadSheetTest : public ::testing::Test
{
protected:
    // The tests read header and cell rectangles, visible rows and pixels, all of which depend on
    // the widget's size, so the grid is sized and shown before any test body runs.
    void SetUp() override
    {
        FGrid.resize(800, 600);
        FGrid.show();
        // An ASSERT in SetUp ends the test at once if the window is never exposed, rather than
        // letting geometry checks fail on an unlaid widget.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FGrid));
    }

    // Tests reach the model through the grid, so cell edits, hiding and undo all act on the same
    // sheet the grid draws.
    TSheet& Sheet() { return *FGrid.Sheet(); }

    // Fills cells without undo history: the tests start from a clean history.
    void Put(int32_t column, int32_t row, const std::string& text)
    {
        Sheet().SuspendUndo();
        Sheet().SetCell(column, row, text);
        Sheet().ResumeUndo();
        // Lets the grid handle events queued by the change before the test checks selection,
        // scrolling or painting.
        QCoreApplication::processEvents();
    }
    // Copies the cell's bytes unchanged, so comparisons are byte-exact; the Latin-1 and UTF-8
    // checks below rely on this.
    std::string Get(int32_t column, int32_t row) { return std::string(Sheet().Cell(column, row)); }

    // Sends a press and release to the grid itself; keys meant for an open in-place editor go to
    // Editor() instead.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&FGrid, Qt::Key(key), modifiers);
    }
    void Type(const QString& text, QWidget* target)
    {
        // Each character is sent as its Latin-1 char code, so only characters with a Latin-1 form
        // arrive as typed; the tests type plain ASCII.
        for (const QChar c : text)
            QTest::keyClick(target, c.toLatin1());
    }

    void Mouse(QEvent::Type type, const QPoint& point, Qt::MouseButtons buttons,
        Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // A move reports no changed button while buttons carries what is held, so a move with
        // LeftButton is a drag and a move with NoButton is a hover.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        // The global position is derived from the viewport point so both coordinates in the event
        // describe the same spot.
        QMouseEvent event(type, point, FGrid.viewport()->mapToGlobal(point), button, buttons, modifiers);
        // Events go straight to the viewport and points are viewport coordinates; header
        // rectangles live in the same coordinates, as the paint test's offset arithmetic also
        // shows.
        QApplication::sendEvent(FGrid.viewport(), &event);
    }
    // A press and release at one point with no move between them, so nothing is dragged.
    void Click(const QPoint& point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, point, Qt::LeftButton, modifiers);
        Mouse(QEvent::MouseButtonRelease, point, Qt::NoButton, modifiers);
    }
    // Header and cell centres keep clicks away from the border zones near header edges, where
    // HitTest reports a resize instead of a selection.
    QPoint ColumnHeaderPoint(int32_t column) { return FGrid.ColumnHeaderRect(column).center(); }
    QPoint RowHeaderPoint(int32_t row) { return FGrid.RowHeaderRect(row).center(); }
    QPoint CellPoint(int32_t column, int32_t row) { return FGrid.CellRect(column, row).center(); }

    // Text put here carries no grid-specific format, so pasting it follows the path for text from
    // other programs.
    void SetClipboardText(const QString& text) { QApplication::clipboard()->setText(text); }

    TvtnSpreadSheet FGrid;
};

// ---- Key table -----------------------------------------------------------------------------------

struct TKeyCase
{
    // Name labels the case in failure output and becomes the generated test name; Selection with
    // ActiveColumn and ActiveRow is the state before the key, and the last three fields are the
    // state expected after it.
    const char* Name;
    TRect Selection;
    int32_t ActiveColumn;
    int32_t ActiveRow;
    int Key;
    Qt::KeyboardModifiers Modifiers;
    TRect Expected;
    int32_t ExpectedColumn;
    int32_t ExpectedRow;
};

class SpreadSheetKeyTable : public SpreadSheetTest, public ::testing::WithParamInterface<TKeyCase>
{
};

// Used range A1:E10 (last used column 4, last used row 9).
TEST_P(SpreadSheetKeyTable, SelectsAndMovesAsTheTableSays)
{
    // Two corner cells are enough to make the used range A1:E10; the cells between stay empty, so
    // the cases show that jumps go to the used range's edges, not to the next filled cell.
    const TKeyCase& c = GetParam();
    Put(0, 0, "a");
    Put(4, 9, "z");
    // The active cell is set explicitly because several cases differ only in which corner of the
    // same selection is active.
    FGrid.SetSelection(c.Selection, c.ActiveColumn, c.ActiveRow);
    Key(c.Key, c.Modifiers);
    EXPECT_EQ(RectText(FGrid.Selection()), RectText(c.Expected)) << c.Name;
    EXPECT_EQ(FGrid.ActiveColumn(), c.ExpectedColumn) << c.Name;
    EXPECT_EQ(FGrid.ActiveRow(), c.ExpectedRow) << c.Name;
}

const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers CtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// For example, CtrlShiftRightSingle starts at (1,2) and extends to column 4, the last used column,
// keeping the active cell; CtrlA selects (0,0)-(4,9) and moves the active cell to (0,0); End and
// Shift+End both collapse to column 4 of the same row. The lambda uses Name for the test names, so
// names must be unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(SpreadSheet, SpreadSheetKeyTable,
    ::testing::Values(
        // Extension from a single cell runs from the active cell to the edge.
        TKeyCase { "CtrlShiftRightSingle", Cells(1, 2, 1, 2), 1, 2, Qt::Key_Right, CtrlShift, Cells(1, 2, 4, 2), 1, 2 },
        TKeyCase { "CtrlShiftDownSingle", Cells(1, 2, 1, 2), 1, 2, Qt::Key_Down, CtrlShift, Cells(1, 2, 1, 9), 1, 2 },
        TKeyCase { "CtrlShiftUpSingle", Cells(1, 2, 1, 2), 1, 2, Qt::Key_Up, CtrlShift, Cells(1, 0, 1, 2), 1, 2 },
        TKeyCase { "CtrlShiftLeftSingle", Cells(3, 2, 3, 2), 3, 2, Qt::Key_Left, CtrlShift, Cells(0, 2, 3, 2), 3, 2 },
        // B2:D4 with the active cell at either end.
        TKeyCase { "CtrlShiftLeftFromB2", Cells(1, 1, 3, 3), 1, 1, Qt::Key_Left, CtrlShift, Cells(0, 1, 3, 3), 1, 1 },
        TKeyCase { "CtrlShiftLeftFromD4", Cells(1, 1, 3, 3), 3, 3, Qt::Key_Left, CtrlShift, Cells(0, 1, 3, 3), 3, 3 },
        TKeyCase { "CtrlShiftUpFromB2", Cells(1, 1, 3, 3), 1, 1, Qt::Key_Up, CtrlShift, Cells(1, 0, 3, 3), 1, 1 },
        TKeyCase { "CtrlShiftUpFromD4", Cells(1, 1, 3, 3), 3, 3, Qt::Key_Up, CtrlShift, Cells(1, 0, 3, 3), 3, 3 },
        TKeyCase { "CtrlShiftRightRange", Cells(1, 1, 2, 3), 1, 1, Qt::Key_Right, CtrlShift, Cells(1, 1, 4, 3), 1, 1 },
        TKeyCase { "CtrlShiftDownRange", Cells(1, 1, 2, 3), 1, 1, Qt::Key_Down, CtrlShift, Cells(1, 1, 2, 9), 1, 1 },
        // Ctrl+Shift+Alt is still Ctrl+Shift: the first row of the table wins.
        TKeyCase { "CtrlShiftAltRight", Cells(1, 2, 1, 2), 1, 2, Qt::Key_Right, CtrlShift | Qt::AltModifier,
            Cells(1, 2, 4, 2), 1, 2 },
        // Jumps to the edges of the used data.
        TKeyCase { "End", Cells(1, 2, 1, 2), 1, 2, Qt::Key_End, Qt::NoModifier, Cells(4, 2, 4, 2), 4, 2 },
        TKeyCase { "ShiftEnd", Cells(1, 2, 1, 2), 1, 2, Qt::Key_End, Qt::ShiftModifier, Cells(4, 2, 4, 2), 4, 2 },
        TKeyCase { "CtrlRight", Cells(1, 2, 1, 2), 1, 2, Qt::Key_Right, Ctrl, Cells(4, 2, 4, 2), 4, 2 },
        TKeyCase { "CtrlLeft", Cells(3, 2, 3, 2), 3, 2, Qt::Key_Left, Ctrl, Cells(0, 2, 0, 2), 0, 2 },
        TKeyCase { "CtrlUp", Cells(3, 5, 3, 5), 3, 5, Qt::Key_Up, Ctrl, Cells(3, 0, 3, 0), 3, 0 },
        TKeyCase { "CtrlDown", Cells(3, 5, 3, 5), 3, 5, Qt::Key_Down, Ctrl, Cells(3, 9, 3, 9), 3, 9 },
        TKeyCase { "CtrlA", Cells(3, 5, 3, 5), 3, 5, Qt::Key_A, Ctrl, Cells(0, 0, 4, 9), 0, 0 },
        // The grid's own keys.
        TKeyCase {
            "ShiftRightExtends", Cells(1, 1, 1, 1), 1, 1, Qt::Key_Right, Qt::ShiftModifier, Cells(1, 1, 2, 1), 1, 1 },
        TKeyCase { "ShiftUpFromBottomActive", Cells(1, 1, 2, 3), 2, 3, Qt::Key_Up, Qt::ShiftModifier, Cells(1, 0, 2, 3),
            2, 3 },
        TKeyCase { "DownMoves", Cells(1, 1, 2, 3), 1, 1, Qt::Key_Down, Qt::NoModifier, Cells(1, 2, 1, 2), 1, 2 },
        TKeyCase {
            "LeftStopsAtColumnA", Cells(0, 1, 0, 1), 0, 1, Qt::Key_Left, Qt::NoModifier, Cells(0, 1, 0, 1), 0, 1 }),
    [](const ::testing::TestParamInfo<TKeyCase>& info) { return std::string(info.param.Name); });

// With no used cells every Ctrl and Ctrl+Shift arrow and End leaves the single-cell selection at
// (2,3); only the final selection is checked.
TEST_F(SpreadSheetTest, NavigationKeysDoNothingOnAnEmptySheet)
{
    FGrid.SetActiveCell(2, 3);
    for (const int key : { Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up }) {
        Key(key, Qt::ControlModifier);
        Key(key, Qt::ControlModifier | Qt::ShiftModifier);
    }
    Key(Qt::Key_End);
    EXPECT_EQ(RectText(FGrid.Selection()), RectText(Cells(2, 3, 2, 3)));
}

TEST_F(SpreadSheetTest, CtrlDownToTheLastOfHundredRowsLeavesTheRowBeforeItOnTop)
{
    // One hundred filled rows in column A are more than 600 pixels can show, as the assert on the
    // next line confirms.
    for (int32_t row = 0; row < 100; ++row)
        Put(0, row, std::to_string(row + 1));
    ASSERT_LT(FGrid.LastVisibleRow(), 99); // row 100 is off screen
    // The jump lands on row 99 and scrolls so row 98 is on top, one row of context above the
    // active cell; with nothing hidden, the scroll bar value equals the first visible row index.
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(FGrid.ActiveRow(), 99);
    EXPECT_EQ(FGrid.FirstVisibleRow(), 98);
    EXPECT_EQ(FGrid.verticalScrollBar()->value(), 98);

    // On screen already: no scrolling.
    FGrid.SetTopLeft(0, 0);
    FGrid.SetActiveCell(0, 0);
    // Column B holds only row 5, yet the next checks expect Ctrl+Down from (1,0) to reach row 99,
    // the last used row of the whole sheet, and Ctrl+Up to return to row 0 with the view back at
    // the top.
    Put(1, 5, "x");
    FGrid.SetActiveCell(1, 0);
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(FGrid.ActiveRow(), 99);
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(FGrid.ActiveRow(), 0);
    EXPECT_EQ(FGrid.FirstVisibleRow(), 0);
}

// Ctrl+Alt with an arrow moves the active column or row by one place, each move being one named
// undo step.
TEST_F(SpreadSheetTest, CtrlAltArrowsMoveColumnsAndRowsAsOneUndoStepEach)
{
    Put(0, 0, "a");
    Put(1, 0, "b");
    Put(0, 1, "c");
    FGrid.SetActiveCell(0, 0);

    // At column A and row 1 there is no place to move to, so the sheet stays unchanged and no
    // empty undo step is recorded.
    Key(Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier); // column A: nothing moves
    Key(Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier); // row 1: nothing moves
    EXPECT_EQ(Get(0, 0), "a");
    EXPECT_EQ(Sheet().UndoCount(), 0);

    // Columns A and B swap their contents, and the active column follows the moved column from 0
    // to 1.
    Key(Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Get(0, 0), "b");
    EXPECT_EQ(Get(1, 0), "a");
    EXPECT_EQ(FGrid.ActiveColumn(), 1);
    EXPECT_EQ(Sheet().UndoCount(), 1);
    EXPECT_EQ(Sheet().UndoName(), QStringLiteral("MoveColumnRight"));

    // The swap moved the whole column, so "c" from (0,1) now sits at (1,1).
    FGrid.SetActiveCell(1, 1); // "c" went along with column A
    // Moving row 2 up puts "c" at (1,0), the active row follows to 0, and the undo count rises to
    // 2.
    Key(Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Get(1, 0), "c");
    EXPECT_EQ(FGrid.ActiveRow(), 0);
    EXPECT_EQ(Sheet().UndoCount(), 2);

    // In read-only mode the move changes no cell and adds no undo step.
    FGrid.SetReadOnly(true);
    Key(Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Get(1, 0), "c");
    EXPECT_EQ(Sheet().UndoCount(), 2);
}

// ---- Header selection ----------------------------------------------------------------------------

TEST_F(SpreadSheetTest, HeaderClickShiftClickAndDragSelectWholeColumnsAndRows)
{
    // A used cell below the screen shows that a column header selects down to the last used row,
    // not just the rows on screen.
    Put(2, 40, "far"); // the last used row lies below the screen
    ASSERT_LT(FGrid.LastVisibleRow(), 40);

    Click(ColumnHeaderPoint(2));
    EXPECT_EQ(RectText(FGrid.Selection()), RectText(Cells(2, 0, 2, 40)));
    // Shift-click keeps the first clicked column as the anchor and extends to column 4, still
    // covering rows 0 through 40.
    Click(ColumnHeaderPoint(4), Qt::ShiftModifier);
    EXPECT_EQ(RectText(FGrid.Selection()), RectText(Cells(2, 0, 4, 40)));

    // Dragging from row header 5 up to row header 2; whole rows reach the last visible column.
    Mouse(QEvent::MouseButtonPress, RowHeaderPoint(4), Qt::LeftButton);
    Mouse(QEvent::MouseMove, RowHeaderPoint(3), Qt::LeftButton);
    Mouse(QEvent::MouseMove, RowHeaderPoint(1), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, RowHeaderPoint(1), Qt::NoButton);
    // The drag ran from row 4 up to row 1, yet Top is 1 and Bottom is 4, so the selection is
    // normalised whatever the drag direction.
    const TRect rows = FGrid.Selection();
    EXPECT_EQ(rows.Top, 1);
    EXPECT_EQ(rows.Bottom, 4);
    EXPECT_EQ(rows.Left, 0);
    // Whole rows reach the last visible column, while whole columns reach the last used row.
    EXPECT_EQ(rows.Right, FGrid.LastVisibleColumn());
    // After the release, moving does not select.
    Mouse(QEvent::MouseMove, RowHeaderPoint(8), Qt::NoButton);
    EXPECT_EQ(FGrid.Selection().Bottom, 4);

    // Shift-click from a single cell takes that cell's column as the anchor.
    FGrid.SetActiveCell(5, 3);
    // Starting from the single active cell (5,3), Shift on column header 3 spans columns 3 to 5,
    // full height to row 40.
    Click(ColumnHeaderPoint(3), Qt::ShiftModifier);
    EXPECT_EQ(RectText(FGrid.Selection()), RectText(Cells(3, 0, 5, 40)));

    // The corner selects the used range.
    Click(QPoint(2, 2));
    EXPECT_EQ(RectText(FGrid.Selection()), RectText(Cells(0, 0, 2, 40)));
}

TEST_F(SpreadSheetTest, HitTestFindsHeadersCornerAndResizeBorders)
{
    const QRect c = FGrid.ColumnHeaderRect(2);
    const QRect r = FGrid.RowHeaderRect(3);
    EXPECT_EQ(FGrid.HitTest(QPoint(1, 1)).Area, TvtnHitTest::haCorner);
    const TvtnHitTest header = FGrid.HitTest(c.center());
    EXPECT_EQ(header.Area, TvtnHitTest::haColumnHeader);
    EXPECT_EQ(header.Column, 2);
    EXPECT_FALSE(header.IsResizeBorder());
    // Either side of the boundary between C and D resizes C.
    EXPECT_EQ(FGrid.HitTest(QPoint(c.right() - 1, c.center().y())).ResizeColumn, 2);
    EXPECT_EQ(FGrid.HitTest(QPoint(c.right() + 2, c.center().y())).ResizeColumn, 2);
    // The bottom edge of row header 3 gives ResizeRow 3 while Area stays haRowHeader.
    const TvtnHitTest rowHeader = FGrid.HitTest(QPoint(r.center().x(), r.bottom()));
    EXPECT_EQ(rowHeader.Area, TvtnHitTest::haRowHeader);
    EXPECT_EQ(rowHeader.ResizeRow, 3);
    const TvtnHitTest cell = FGrid.HitTest(FGrid.CellRect(4, 6).center());
    EXPECT_EQ(cell.Area, TvtnHitTest::haCell);
    EXPECT_EQ(cell.Column, 4);
    EXPECT_EQ(cell.Row, 6);

    // A hidden column: its left neighbour's border is found across it.
    Sheet().HideColumns(3, 3);
    const QRect e = FGrid.ColumnHeaderRect(4);
    // Just inside E's left edge, the border found belongs to C, the nearest shown column to the
    // left, across hidden D.
    EXPECT_EQ(FGrid.HitTest(QPoint(e.left() + 1, e.center().y())).ResizeColumn, 2);

    // Dragging the border resizes the column; the press selects nothing.
    const TRect before = FGrid.Selection();
    const QPoint border(c.right(), c.center().y());
    Mouse(QEvent::MouseButtonPress, border, Qt::LeftButton);
    Mouse(QEvent::MouseMove, border + QPoint(30, 0), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, border + QPoint(30, 0), Qt::NoButton);
    // A 30-pixel drag widens column 2 by exactly 30 from its width before the drag, c.width().
    EXPECT_EQ(Sheet().ColumnWidth(2), c.width() + 30);
    EXPECT_EQ(FGrid.Selection(), before);
}

// ---- Clipboard -----------------------------------------------------------------------------------

struct TBlockCase
{
    // Width is the largest count of values on any line and Height the count of lines; for
    // RaggedLines the lines hold 1, 3 and 2 values, giving 3 by 3.
    const char* Name;
    const char* Text;
    int Width;
    int Height;
};

class SpreadSheetBlockSize : public ::testing::TestWithParam<TBlockCase>
{
};

TEST_P(SpreadSheetBlockSize, CountsValuesAndLineEnds)
{
    const TBlockCase& c = GetParam();
    // The length is passed explicitly and the bytes are read as UTF-8; the cases here are all
    // ASCII.
    const QString text = QString::fromUtf8(c.Text, qsizetype(std::char_traits<char>::length(c.Text)));
    // A final line end adds no empty line, so CopiedBlock and NoFinalLineEnd both give 2 by 2, an
    // empty text gives 0 by 0, and a quoted value spanning lines counts as one line.
    EXPECT_EQ(TvtnSpreadSheet::ClipboardBlockSize(text), QSize(c.Width, c.Height)) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(SpreadSheet, SpreadSheetBlockSize,
    ::testing::Values(TBlockCase { "CopiedBlock", "a\tb\r\nc\td\r\n", 2, 2 },
        TBlockCase { "NoFinalLineEnd", "a\tb\r\nc\td", 2, 2 }, TBlockCase { "LoneCarriageReturns", "a\rb\r", 1, 2 },
        TBlockCase { "LineFeeds", "x1\ty1\tz1\nx2\ty2\tz2\n", 3, 2 },
        TBlockCase { "RaggedLines", "a\r\nb\t\t\r\nc\t\r\n", 3, 3 },
        TBlockCase { "EmptyLineInside", "a\r\n\r\nb\r\n", 1, 3 },
        TBlockCase { "QuotedMultiLineValue", "\"one\ntwo\"\tb\n", 2, 1 }, TBlockCase { "EmptyText", "", 0, 0 }),
    [](const ::testing::TestParamInfo<TBlockCase>& info) { return std::string(info.param.Name); });

// Text from other programs, split into lines and values: "|" joins a line's values, "/" ends a line.
struct TSplitCase
{
    const char* Name;
    // Text is a std::string so the TrailingNul case can keep its embedded NUL byte; Lines is the
    // expected rendering in the "|" and "/" form.
    std::string Text;
    std::string Lines;
};

class SpreadSheetTextSplit : public ::testing::TestWithParam<TSplitCase>
{
};

TEST_P(SpreadSheetTextSplit, EndsLinesAtEveryLineEndAndReadsQuotedValuesWhole)
{
    const TSplitCase& c = GetParam();
    // As text from other programs, LF, CRLF and a lone CR each end one line.
    const TClipboardLines block = SplitClipboardBlock(c.Text, TClipboardSource::Text);
    std::string lines;
    for (const auto& line : block.Lines) {
        for (size_t i = 0; i < line.size(); ++i)
            lines += (i > 0 ? "|" : "") + std::string(line[i]);
        lines += "/";
    }
    EXPECT_EQ(lines, c.Lines);
    // The size function must agree with the splitter on the number of lines, tying the two
    // together for every case.
    const TBlockSize size = ClipboardBlockSizeOf(c.Text, TClipboardSource::Text);
    EXPECT_EQ(size.Height, int64_t(block.Lines.size()));
}

// MixedAndEmptyLines "a\n\r\nb\r\rc" reads as: "\n" ends a, "\r\n" ends an empty line, "\r" ends
// b, the next "\r" ends another empty line, and c ends the text, giving "a//b//c/". Quoted values
// keep TABs and line ends, and doubled quotes become one; quotes around text that needs no quoting
// are kept; an unclosed quote is plain text; a trailing NUL is dropped.
INSTANTIATE_TEST_SUITE_P(SpreadSheet, SpreadSheetTextSplit,
    ::testing::Values(TSplitCase { "LineFeeds", "x1\ty1\nx2\ty2\n", "x1|y1/x2|y2/" },
        TSplitCase { "CrLf", "a\tb\r\nc\r\n", "a|b/c/" }, TSplitCase { "Cr", "a\rb\tc", "a/b|c/" },
        TSplitCase { "MixedAndEmptyLines", "a\n\r\nb\r\rc", "a//b//c/" },
        TSplitCase { "NoTrailingLineEnd", "a\tb", "a|b/" }, TSplitCase { "TrailingTab", "a\t\n", "a|/" },
        TSplitCase { "QuotedMultiLineValue", "\"one\ntwo\"\tx\n\"3\r\n4\"\n", "one\ntwo|x/3\r\n4/" },
        TSplitCase { "QuotedTabAndQuotes", "\"a\tb\"\t\"say \"\"hi\"\"\"\n", "a\tb|say \"hi\"/" },
        TSplitCase { "QuotesThatNeedNothingStay", "\"plain\"\t\"5\" disk\n", "\"plain\"|\"5\" disk/" },
        TSplitCase { "UnclosedQuoteIsText", "\"open\nnext\n", "\"open/next/" },
        TSplitCase { "TrailingNul", std::string("a\n\0", 3), "a/" }),
    [](const ::testing::TestParamInfo<TSplitCase>& info) { return std::string(info.param.Name); });

TEST(SpreadSheetClipboard, TrailingNulIsDropped)
{
    const std::string text("a\tb\r\n\0", 6);
    // The grid's own format also drops the trailing NUL, leaving one line of two values.
    const TBlockSize size = ClipboardBlockSizeOf(text, TClipboardSource::Own);
    EXPECT_EQ(size.Width, 2);
    EXPECT_EQ(size.Height, 1);
}

TEST(SpreadSheetClipboard, OwnBytesEndLinesOnlyAtCarriageReturns)
{
    const std::string text = std::string("a\tb\nc\r\n\"d\"\r\n") + '\0';
    // In the grid's own format a bare LF stays inside a value, so "b\nc" is one value and only the
    // CRLF ends lines, giving 2 by 2.
    const TBlockSize size = ClipboardBlockSizeOf(text, TClipboardSource::Own);
    EXPECT_EQ(size.Width, 2);
    EXPECT_EQ(size.Height, 2);
    const TClipboardLines block = SplitClipboardBlock(text, TClipboardSource::Own);
    ASSERT_EQ(block.Lines.size(), 2u);
    EXPECT_EQ(block.Lines[0][1], "b\nc");
    // Quotes are kept literally in the grid's own format, unlike the text path where this value
    // would lose them.
    EXPECT_EQ(block.Lines[1][0], "\"d\"");
}

TEST_F(SpreadSheetTest, CopyAndCutWriteTabSeparatedRowsEndedByCrLf)
{
    Put(0, 0, "a");
    Put(1, 0, "b c");
    Put(0, 1, "\xe9t\xe9"); // Latin-1, not UTF-8
    // The selection is three columns wide, so the empty column C still yields an empty value
    // before each CRLF.
    FGrid.SetSelection(Cells(0, 0, 2, 1));
    FGrid.CopyToClipboard();
    // Values are joined by TABs and each row ends in CRLF; the Latin-1 byte shows as U+00E9 in the
    // clipboard text.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a\tb c\t\r\n\u00e9t\u00e9\t\t\r\n"));

    // Cut writes the same text as copy, empties the cells and records one undo step named "Cut
    // cells".
    FGrid.CutToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a\tb c\t\r\n\u00e9t\u00e9\t\t\r\n"));
    EXPECT_EQ(Get(0, 0), "");
    EXPECT_EQ(Get(0, 1), "");
    EXPECT_EQ(Sheet().UndoCount(), 1);
    EXPECT_EQ(Sheet().UndoName(), QStringLiteral("Cut cells"));

    // Pasted back, the cells get their exact bytes (the grid's own format), as one undo step.
    FGrid.SetActiveCell(3, 3);
    // A single active cell takes the whole 3 by 2 block with (3,3) as its top-left cell.
    FGrid.PasteIntoSelection();
    EXPECT_EQ(Get(3, 3), "a");
    EXPECT_EQ(Get(4, 3), "b c");
    EXPECT_EQ(Get(3, 4), "\xe9t\xe9");
    EXPECT_EQ(Sheet().UndoCount(), 2);
    // The first undo reverses the paste and the second the cut, restoring the original bytes at
    // (0,1) and emptying (3,3).
    Sheet().Undo();
    Sheet().Undo();
    EXPECT_EQ(Get(0, 1), "\xe9t\xe9");
    EXPECT_EQ(Get(3, 3), "");
}

TEST_F(SpreadSheetTest, PasteTilesWholeCopiesOfTheBlock)
{
    Put(0, 0, "a");
    Put(1, 0, "b");
    Put(0, 1, "c");
    Put(1, 1, "d");
    FGrid.SetSelection(Cells(0, 0, 1, 1));
    FGrid.CopyToClipboard();

    // 4 x 4: four copies.
    FGrid.SetSelection(Cells(3, 0, 6, 3));
    FGrid.PasteIntoSelection();
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 3; column < 7; ++column)
            EXPECT_EQ(Get(column, row), std::string(1, "abcd"[(row % 2) * 2 + (column - 3) % 2]))
                << column << "," << row;
    // Each copy is its own undo step: undoing the last one empties only the lower-right copy.
    EXPECT_EQ(Sheet().UndoCount(), 4);
    Sheet().Undo();
    EXPECT_EQ(Get(5, 2), "");
    EXPECT_EQ(Get(3, 2), "a");
    // Redo restores the lower-right copy so the later checks start from the complete tiling.
    Sheet().Redo();

    // 3 wide, 4 high: one copy in the first two rows; the third column and the lower rows get nothing.
    FGrid.SetSelection(Cells(0, 10, 2, 13));
    FGrid.PasteIntoSelection();
    EXPECT_EQ(Get(0, 10), "a");
    EXPECT_EQ(Get(1, 11), "d");
    EXPECT_EQ(Get(2, 10), "");
    EXPECT_EQ(Get(0, 12), "");
    EXPECT_EQ(Get(0, 13), "");

    // Narrower than the block: nothing at all.
    const int undoCount = Sheet().UndoCount();
    // One column is narrower than the two-column block, so not even one copy fits.
    FGrid.SetSelection(Cells(0, 20, 0, 25));
    FGrid.PasteIntoSelection();
    EXPECT_EQ(Get(0, 20), "");
    EXPECT_EQ(Sheet().UndoCount(), undoCount);

    // Read-only: no paste.
    FGrid.SetReadOnly(true);
    // With a single active cell the block would normally be placed, but read-only blocks it.
    FGrid.SetActiveCell(8, 8);
    FGrid.PasteIntoSelection();
    EXPECT_EQ(Get(8, 8), "");
}

TEST_F(SpreadSheetTest, TextWithLineFeedsPastesAsRowsAndOwnCopiesKeepTheirBytes)
{
    // As another program puts it there: each line a row.
    SetClipboardText(QStringLiteral("x1\ty1\tz1\nx2\ty2\tz2\n"));
    // A single active cell takes the whole 3 by 2 block; row 3 stays empty because the final LF
    // adds no line.
    FGrid.SetActiveCell(10, 1);
    FGrid.PasteIntoSelection();
    EXPECT_EQ(Get(10, 1), "x1");
    EXPECT_EQ(Get(12, 1), "z1");
    EXPECT_EQ(Get(10, 2), "x2");
    EXPECT_EQ(Get(12, 2), "z2");
    EXPECT_EQ(Get(10, 3), "");

    // A block tiles by its lines.
    SetClipboardText(QStringLiteral("x\ty\nz\n"));
    // The block is two values wide, set by its widest line, and two lines high, so the 2 by 4
    // target holds two copies stacked.
    FGrid.SetSelection(Cells(0, 0, 1, 3));
    FGrid.PasteIntoSelection(); // 2 x 2: two copies down
    EXPECT_EQ(Get(0, 0), "x");
    EXPECT_EQ(Get(1, 0), "y");
    EXPECT_EQ(Get(0, 1), "z");
    EXPECT_EQ(Get(0, 2), "x");
    EXPECT_EQ(Get(0, 3), "z");

    // Cells holding line feeds, TABs and quotes: our own copy pastes the bytes of those without a
    // TAB exactly; its text, read by a document of another encoding or another program, gives the
    // same values for all of them.
    Put(5, 10, "line\nfeed");
    Put(6, 10, "\"quoted\"");
    Put(7, 10, "tab\there");
    FGrid.SetSelection(Cells(5, 10, 7, 10));
    FGrid.CopyToClipboard();
    EXPECT_EQ(
        QApplication::clipboard()->text(), QStringLiteral("\"line\nfeed\"\t\"\"\"quoted\"\"\"\t\"tab\there\"\r\n"));
    FGrid.SetActiveCell(5, 11);
    // Pasting the grid's own copy reproduces the bytes of the line-feed and quote cells exactly;
    // the TAB cell at (7,11) is not checked.
    FGrid.PasteIntoSelection();
    const std::string text = QApplication::clipboard()->text().toStdString();
    // Reading the plain text with the splitter for other programs must give one line of three
    // values equal to the original cells in row 10.
    const TClipboardLines read = SplitClipboardBlock(text, TClipboardSource::Text);
    ASSERT_EQ(read.Lines.size(), 1u);
    ASSERT_EQ(read.Lines[0].size(), 3u);
    EXPECT_EQ(Get(5, 11), "line\nfeed");
    EXPECT_EQ(Get(6, 11), "\"quoted\"");
    for (int32_t column = 5; column <= 7; ++column)
        EXPECT_EQ(std::string(read.Lines[0][size_t(column - 5)]), Get(column, 10));
}

// ---- In-place editing ----------------------------------------------------------------------------

TEST_F(SpreadSheetTest, TypingEditsTheCellAndEnterCommitsAsOneUndoStep)
{
    Put(1, 1, "old");
    FGrid.SetActiveCell(1, 1);
    // A printable key opens the editor with that key as its first character, replacing "old", so
    // typing "i!" gives "hi!".
    Key(Qt::Key_H);
    ASSERT_TRUE(FGrid.IsEditing());
    Type(QStringLiteral("i!"), FGrid.Editor());
    // The sheet keeps the old value until the edit is committed.
    EXPECT_EQ(Get(1, 1), "old"); // nothing written before the commit
    // Return commits, closes the editor, moves the active cell down one row and records one step
    // named "Edit cell".
    QTest::keyClick(FGrid.Editor(), Qt::Key_Return);
    EXPECT_FALSE(FGrid.IsEditing());
    EXPECT_EQ(Get(1, 1), "hi!");
    EXPECT_EQ(FGrid.ActiveRow(), 2);
    EXPECT_EQ(Sheet().UndoCount(), 1);
    EXPECT_EQ(Sheet().UndoName(), QStringLiteral("Edit cell"));
    Sheet().Undo();
    EXPECT_EQ(Get(1, 1), "old");

    // F2 keeps the text; Tab commits and moves right.
    FGrid.SetActiveCell(1, 1);
    // F2 opens the editor on the current text with typing appended, so "er" turns "old" into
    // "older".
    Key(Qt::Key_F2);
    ASSERT_TRUE(FGrid.IsEditing());
    EXPECT_EQ(FGrid.Editor()->text(), QStringLiteral("old"));
    Type(QStringLiteral("er"), FGrid.Editor());
    // Tab commits and moves right, to (2,1), which is where the composed input below is written.
    QTest::keyClick(FGrid.Editor(), Qt::Key_Tab);
    EXPECT_EQ(Get(1, 1), "older");
    EXPECT_EQ(FGrid.ActiveColumn(), 2);
    EXPECT_EQ(FGrid.ActiveRow(), 1);

    // Composed input (a dead key, an input method) starts editing too.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("\u00e9"));
    // An input method commit string also starts editing; the committed value is stored as UTF-8
    // bytes.
    QApplication::sendEvent(&FGrid, &composed);
    ASSERT_TRUE(FGrid.IsEditing());
    QTest::keyClick(FGrid.Editor(), Qt::Key_Return);
    EXPECT_EQ(Get(2, 1), "\xc3\xa9");
}

TEST_F(SpreadSheetTest, EscapeCancelsAndRefusalsKeepTheEditorClosed)
{
    Put(0, 0, "keep");
    FGrid.SetActiveCell(0, 0);
    Key(Qt::Key_X);
    ASSERT_TRUE(FGrid.IsEditing());
    // Moving the active cell is ignored while the editor is open, so the edit stays with its cell.
    FGrid.SetActiveCell(3, 3); // ignored while editing
    EXPECT_EQ(FGrid.ActiveColumn(), 0);
    // Escape closes the editor without writing and without an undo step.
    QTest::keyClick(FGrid.Editor(), Qt::Key_Escape);
    EXPECT_FALSE(FGrid.IsEditing());
    EXPECT_EQ(Get(0, 0), "keep");
    EXPECT_EQ(Sheet().UndoCount(), 0);

    // The frame may refuse; a read-only grid refuses on its own.
    bool allow = false;
    int asked = 0;
    // EditingStarting is asked before the editor opens; setting *ok to false refuses, and the
    // counter shows F2 asked once.
    QObject::connect(&FGrid, &TvtnSpreadSheet::EditingStarting, [&](int, int, bool* ok) {
        ++asked;
        *ok = allow;
    });
    Key(Qt::Key_F2);
    EXPECT_FALSE(FGrid.IsEditing());
    EXPECT_EQ(asked, 1);
    allow = true;
    // Read-only refuses even when the frame would allow editing.
    FGrid.SetReadOnly(true);
    Key(Qt::Key_Y);
    EXPECT_FALSE(FGrid.IsEditing());
    FGrid.SetReadOnly(false);
    Key(Qt::Key_Y);
    EXPECT_TRUE(FGrid.IsEditing());
    // Switching to read-only while editing closes the editor and writes nothing, so the typed "y"
    // never reaches the sheet.
    FGrid.SetReadOnly(true); // a load starting: the editor closes without writing
    EXPECT_FALSE(FGrid.IsEditing());
    EXPECT_EQ(Get(0, 0), "keep");
}

TEST_F(SpreadSheetTest, BytesThatAreNotUtf8StayUnlessTheTextChanges)
{
    Put(0, 0, "caf\xe9"); // Latin-1
    FGrid.SetActiveCell(0, 0);
    // Bytes that are not UTF-8 are shown as Latin-1 characters.
    EXPECT_EQ(FGrid.CellText(0, 0), QStringLiteral("caf\u00e9"));
    Key(Qt::Key_F2);
    // The text was not changed, so the original byte stays and no undo step is recorded.
    QTest::keyClick(FGrid.Editor(), Qt::Key_Return);
    EXPECT_EQ(Get(0, 0), "caf\xe9");
    EXPECT_EQ(Sheet().UndoCount(), 0);

    // A line break inside a cell survives the single-line editor.
    Put(1, 0, "two\nlines");
    FGrid.SetActiveCell(1, 0);
    Key(Qt::Key_F2);
    QTest::keyClick(FGrid.Editor(), Qt::Key_Return);
    // Committing unchanged text keeps the stored line feed, with no undo step.
    EXPECT_EQ(Get(1, 0), "two\nlines");
    EXPECT_EQ(Sheet().UndoCount(), 0);

    FGrid.SetActiveCell(0, 0);
    Key(Qt::Key_F2);
    Type(QStringLiteral("s"), FGrid.Editor());
    QTest::keyClick(FGrid.Editor(), Qt::Key_Return);
    // Once the text changes, the whole value is re-encoded, so the Latin-1 byte becomes its UTF-8
    // form.
    EXPECT_EQ(Get(0, 0), "caf\xc3\xa9s"); // edited text is written as UTF-8
}

// ---- Scrolling -----------------------------------------------------------------------------------

TEST_F(SpreadSheetTest, ScrollingSkipsHiddenRowsAndFollowsTheActiveCell)
{
    // A used cell at row 5000 makes the scroll range reach that far.
    Put(0, 5000, "x");
    Sheet().HideRows(10, 19);
    // Row 12 is hidden, so the view starts at row 20, the next shown row, and the scroll bar value
    // tracks that row index.
    FGrid.SetTopLeft(0, 12);
    EXPECT_EQ(FGrid.FirstVisibleRow(), 20);
    EXPECT_EQ(FGrid.verticalScrollBar()->value(), 20);
    // Value 19 is hidden and was reached moving up from 20, so the view settles on 9; moving down
    // to hidden 10 settles on 20, so the direction decides the side.
    FGrid.verticalScrollBar()->setValue(19); // one step up lands on the row before the hidden ones
    EXPECT_EQ(FGrid.FirstVisibleRow(), 9);
    FGrid.verticalScrollBar()->setValue(10);
    EXPECT_EQ(FGrid.FirstVisibleRow(), 20);
    // The first visible row is drawn directly under the header.
    EXPECT_EQ(FGrid.RowTop(20), FGrid.HeaderHeight());

    // Arrow keys step over hidden rows and scroll the active cell into view.
    FGrid.SetTopLeft(0, 0);
    FGrid.SetActiveCell(0, 9);
    // Down from row 9 passes the hidden rows 10 to 19 and lands on 20.
    Key(Qt::Key_Down);
    EXPECT_EQ(FGrid.ActiveRow(), 20);
    FGrid.SetActiveCell(0, FGrid.LastVisibleRow());
    // Stepping down from the last visible row scrolls so the new active cell ends inside the
    // viewport.
    Key(Qt::Key_Down);
    EXPECT_LT(FGrid.CellRect(0, FGrid.ActiveRow()).bottom(), FGrid.viewport()->height());
    EXPECT_GT(FGrid.FirstVisibleRow(), 0);

    // The scroll bar reaches the last used row.
    EXPECT_GE(FGrid.verticalScrollBar()->maximum(), 5000);
}

TEST_F(SpreadSheetTest, HidingTheSelectedColumnsMovesTheSelectionPastThem)
{
    Put(6, 6, "x");
    // The whole-column selection spans columns 2 and 3 with the active cell at (2,0).
    FGrid.SetSelection(FGrid.WholeColumns(2, 3), 2, 0);
    Sheet().HideColumns(2, 3);
    // Hiding both selected columns moves the selection to the next shown columns, 4 and 5, keeping
    // its width, and the active column to 4.
    EXPECT_EQ(RectText(FGrid.Selection()), RectText(Cells(4, 0, 5, FGrid.FarRow())));
    EXPECT_EQ(FGrid.ActiveColumn(), 4);
    FGrid.SetSelection(Cells(1, 4, 4, 5), 1, 4);
    Sheet().HideRows(4, 5);
    // Hiding rows 4 and 5 moves the selection down to rows 6 and 7, keeping its height.
    EXPECT_EQ(RectText(FGrid.Selection()), RectText(Cells(1, 6, 4, 7)));
    // A selection that keeps shown cells stays.
    FGrid.SetSelection(Cells(0, 0, 1, 1), 0, 0);
    // Column 0 stays shown, so the selection remains unchanged, hidden column 1 included.
    Sheet().HideColumns(1, 1);
    EXPECT_EQ(RectText(FGrid.Selection()), RectText(Cells(0, 0, 1, 1)));
}

// ---- Look ----------------------------------------------------------------------------------------

TEST_F(SpreadSheetTest, PaintsHeadersSelectionAndCustomPaint)
{
    const char* names[] = { "Name", "City", "Amount", "Note" };
    for (int32_t column = 0; column < 4; ++column)
        Put(column, 0, names[column]);
    const char* rows[][4] = { { "Ada", "London", "12.5", "first" },
        { "Grace", "Arlington", "1024", "a longer note that wraps in its cell" }, { "Linus", "Helsinki", "-3", "" },
        { "Dennis", "Berkeley Heights", "7e3", "caf\xe9 (Latin-1)" } };
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 4; ++column)
            Put(column, row + 1, rows[row][column]);
    // Row 2 is given a height of 40 pixels before the grab.
    Sheet().SetRowHeight(2, 40);
    FGrid.SetSelection(Cells(1, 1, 2, 3), 1, 1);
    int customPaints = 0;
    // The callback counts its calls; grab paints the widget, which must run it at least once.
    FGrid.SetCustomPaint([&](QPainter&) { ++customPaints; });
    FGrid.setFocus();

    const QImage image = FGrid.grab().toImage();
    EXPECT_GT(customPaints, 0);
    // The grab covers the whole widget, so viewport coordinates are shifted by the viewport's
    // offset to index the image.
    const QPoint offset = FGrid.viewport()->mapTo(&FGrid, QPoint(0, 0));
    const QColor base = FGrid.palette().color(QPalette::Base);
    // Header shading differs from the cell background; a selected cell (not the active one) is tinted.
    const QColor header = image.pixelColor(offset + QPoint(FGrid.ColumnHeaderRect(3).left() + 2, 2));
    const QColor selected = image.pixelColor(offset + FGrid.CellRect(2, 3).topLeft() + QPoint(2, 2));
    // Inset 4 pixels into the active cell shows the plain base colour, while the other selected
    // cell at (2,3) is tinted.
    const QColor active = image.pixelColor(offset + FGrid.CellRect(1, 1).topLeft() + QPoint(4, 4));
    EXPECT_NE(header, base);
    EXPECT_NE(selected, base);
    EXPECT_EQ(active, base);

    // The in-place editor lies over its cell and grows to the right with a long text.
    FGrid.SetActiveCell(0, 1);
    // The short value at (0,1) keeps the editor inside its cell.
    ASSERT_TRUE(FGrid.StartEditing());
    EXPECT_TRUE(FGrid.CellRect(0, 1).contains(FGrid.Editor()->geometry()));
    FGrid.CancelEditing();
    FGrid.SetActiveCell(3, 2);
    ASSERT_TRUE(FGrid.StartEditing());
    const QRect editor = FGrid.Editor()->geometry();
    // The long note at (3,2) makes the editor start one pixel inside the cell's left edge and grow
    // wider than the cell.
    EXPECT_EQ(editor.left(), FGrid.CellRect(3, 2).left() + 1);
    EXPECT_GT(editor.width(), FGrid.CellRect(3, 2).width());

    // Images are saved only when this environment variable names a folder; the second grab shows
    // the open editor.
    const QByteArray folder = qgetenv("TABULON_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        const QDir dir(QString::fromLocal8Bit(folder));
        image.save(dir.filePath(QStringLiteral("spreadsheet.png")));
        FGrid.grab().save(dir.filePath(QStringLiteral("spreadsheet-editing.png")));
    }
}

// ---- Wait cursor ---------------------------------------------------------------------------------

TEST(SpreadSheetWaitCursor, LastReferenceRestoresTheCursor)
{
    // The test needs no override cursor at the start so the final check can show that the cursor
    // was restored.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        const auto first = WaitCursor();
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        auto second = WaitCursor();
        // While a handle is alive, a second WaitCursor call returns the same shared handle rather
        // than pushing another cursor.
        EXPECT_EQ(second, first);
        second.reset();
        // Dropping one of two references leaves the wait cursor set; leaving the block drops the
        // last one and restores it.
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
