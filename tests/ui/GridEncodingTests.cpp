// The grid over a single-byte document: cells show their bytes through the document's encoding,
// an edit stores the encoding's bytes, text the encoding cannot hold is refused with the cell kept,
// and copy and paste between documents of different encodings carry the text, not the bytes.

#include "sheet/Sheet.h"
#include "ui/grid/CellEncoding.h"
#include "ui/grid/SpreadSheet.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

namespace {

class GridEncodingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FGrid.resize(600, 400);
        FGrid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FGrid));
    }

    TSheet& Sheet() { return *FGrid.Sheet(); }
    void Put(int32_t column, int32_t row, const std::string& bytes)
    {
        Sheet().SuspendUndo();
        Sheet().SetCell(column, row, bytes);
        Sheet().ResumeUndo();
    }
    std::string Get(int32_t column, int32_t row) { return std::string(Sheet().Cell(column, row)); }

    // Opens the in-place editor on the cell, replaces its text and commits with Enter.
    void EditInPlace(int32_t column, int32_t row, const QString& text)
    {
        FGrid.SetActiveCell(column, row);
        ASSERT_TRUE(FGrid.StartEditing());
        FGrid.Editor()->setText(text);
        QTest::keyClick(FGrid.Editor(), Qt::Key_Return);
    }

    TvtnSpreadSheet FGrid;
};

TEST_F(GridEncodingTest, CellsReadThroughTheDocumentsEncoding)
{
    Put(0, 0, "caf\xe9 \x80");
    Sheet().SetTextEncoding(TTextEncoding::Windows1252);
    EXPECT_EQ(FGrid.CellText(0, 0), QStringLiteral("caf\u00e9 \u20ac"));
    // The same bytes as ISO-8859-1: 0x80 is a control character there, not the euro sign.
    Sheet().SetTextEncoding(TTextEncoding::Latin1);
    EXPECT_EQ(FGrid.CellText(0, 0), QStringLiteral("caf\u00e9 \u0080"));
}

TEST_F(GridEncodingTest, AnEditStoresTheEncodingsBytes)
{
    struct TCase
    {
        TTextEncoding Encoding;
        QString Typed;
        std::string Stored;
    };
    const TCase cases[] = {
        { TTextEncoding::Windows1252, QStringLiteral("\u20ac 5 \u00e9t\u00e9"), "\x80 5 \xe9t\xe9" },
        { TTextEncoding::Latin1, QStringLiteral("\u00e9t\u00e9"), "\xe9t\xe9" },
        { TTextEncoding::Utf8, QStringLiteral("\u20ac"), "\xe2\x82\xac" },
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(EncodingName(item.Encoding).toStdString());
        Sheet().SetTextEncoding(item.Encoding);
        EditInPlace(1, 1, item.Typed);
        EXPECT_EQ(Get(1, 1), item.Stored);
        EXPECT_EQ(FGrid.CellText(1, 1), item.Typed);
    }
}

TEST_F(GridEncodingTest, TextTheEncodingCannotHoldIsRefusedAndTheCellKeepsItsText)
{
    Put(2, 3, "old \xe9");
    Sheet().SetTextEncoding(TTextEncoding::Windows1252);
    QSignalSpy refused(&FGrid, &TvtnSpreadSheet::EditRefused);
    EditInPlace(2, 3, QStringLiteral("new \u0416"));
    EXPECT_EQ(Get(2, 3), "old \xe9");
    EXPECT_EQ(Sheet().UndoCount(), 0);
    ASSERT_EQ(refused.count(), 1);
    const QString message = refused.at(0).at(0).toString();
    EXPECT_TRUE(message.contains(QStringLiteral("C4"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("'\u0416'"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Windows-1252"))) << message.toStdString();

    // A character outside the Basic Multilingual Plane is named whole.
    EXPECT_EQ(
        FirstUnrepresentable(TTextEncoding::Latin1, QStringLiteral("ab\U0001F600c")), QStringLiteral("\U0001F600"));
    EXPECT_TRUE(FirstUnrepresentable(TTextEncoding::Utf16LE, QStringLiteral("\U0001F600")).isEmpty());
}

TEST_F(GridEncodingTest, PasteFromADocumentOfAnotherEncodingCarriesTheText)
{
    // Copied from a Windows-1252 document...
    TvtnSpreadSheet source;
    source.Sheet()->SetCell(0, 0, "\x80");
    source.Sheet()->SetCell(1, 0, "\xe9");
    source.Sheet()->SetTextEncoding(TTextEncoding::Windows1252);
    source.SetSelection(TRect { 0, 0, 1, 0 });
    source.CopyToClipboard();

    // ...into a UTF-8 document: the characters arrive, in UTF-8.
    FGrid.SetActiveCell(0, 0);
    FGrid.PasteAt(0, 0);
    EXPECT_EQ(Get(0, 0), "\xe2\x82\xac");
    EXPECT_EQ(Get(1, 0), "\xc3\xa9");

    // Into another Windows-1252 document: the bytes as they were.
    TvtnSpreadSheet same;
    same.Sheet()->SetTextEncoding(TTextEncoding::Windows1252);
    same.PasteAt(0, 0);
    EXPECT_EQ(same.Sheet()->Cell(0, 0), "\x80");

    // Text an ISO-8859-1 document cannot hold is refused whole.
    TvtnSpreadSheet latin;
    latin.Sheet()->SetTextEncoding(TTextEncoding::Latin1);
    latin.Sheet()->SetCell(0, 0, "keep");
    QSignalSpy refused(&latin, &TvtnSpreadSheet::EditRefused);
    latin.PasteAt(0, 0);
    EXPECT_EQ(latin.Sheet()->Cell(0, 0), "keep");
    EXPECT_EQ(latin.Sheet()->Cell(1, 0), "");
    EXPECT_EQ(refused.count(), 1);
}

TEST_F(GridEncodingTest, ConvertingTheSheetReencodesOnlyNonAsciiCells)
{
    Put(0, 0, "plain");
    Put(1, 0, "caf\xc3\xa9");
    Put(0, 1, "\xe2\x82\xac 3");
    Sheet().SetCell(2, 2, "undoable"); // history that must not survive the conversion
    ASSERT_FALSE(FindUnrepresentableCell(Sheet(), TTextEncoding::Windows1252).Found);
    ConvertSheetEncoding(Sheet(), TTextEncoding::Windows1252);
    EXPECT_EQ(Sheet().TextEncoding(), TTextEncoding::Windows1252);
    EXPECT_EQ(Get(0, 0), "plain");
    EXPECT_EQ(Get(1, 0), "caf\xe9");
    EXPECT_EQ(Get(0, 1), "\x80 3");
    EXPECT_EQ(Sheet().UndoCount(), 0);

    // Windows-1252's euro sign has no place in ISO-8859-1: the first such cell is found.
    const TUnrepresentableCell cell = FindUnrepresentableCell(Sheet(), TTextEncoding::Latin1);
    EXPECT_TRUE(cell.Found);
    EXPECT_EQ(cell.Column, 0);
    EXPECT_EQ(cell.Row, 1);
    EXPECT_EQ(cell.Character, QStringLiteral("\u20ac"));
}

} // namespace
