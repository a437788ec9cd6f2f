// The report over the print dataset: the cross-tab it lays out, the pages it cuts it into, the page
// header and footer, and the editor frame's print and preview commands. Pages are printed to PDF
// and read back with poppler's pdftotext (words with their boxes) and pdfinfo.

#include "UiTestSupport.h"
#include "sheet/Sheet.h"
#include "sheet/SheetHelpers.h"
#include "sheet/SpreadsheetDataset.h"
#include "ui/frames/CommandMessages.h"
#include "ui/frames/EditorFrame.h"
#include "ui/grid/SpreadSheet.h"
#include "ui/report/Report.h"
#include "ui/report/ReportPreview.h"
#include "ui/report/ReportPreviewForm.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- Reading a PDF back --------------------------------------------------------------------------

struct TPdfWord
{
    // The number of page elements seen before the word, less one.
    int Page = 0; // 0-based
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0; // points from the page's top left
    QString Text;
};

// Runs a tool found on PATH and returns its standard output; a missing tool, a run over 60 seconds
// or a non-zero exit adds a test failure and returns an empty string, so callers then find no
// pages or words.
QString RunTool(const QString& tool, const QStringList& arguments)
{
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty()) {
        ADD_FAILURE() << tool.toStdString() << " is missing (Debian package poppler-utils)";
        return QString();
    }
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

int PdfPageCount(const QString& pdf)
{
    // Multiline mode lets ^ match at the start of pdfinfo's "Pages:" line, wherever it appears in
    // the output.
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pages.match(RunTool(QStringLiteral("pdfinfo"), { pdf }));
    // -1 means no page count was found, for example after the tool failed.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

std::vector<TPdfWord> PdfWords(const QString& pdf)
{
    // The "-bbox" listing goes to standard output ("-"); one pattern matches both page openings
    // and words, so they arrive in document order and each page tag moves the page index on before
    // its words.
    const QString html = RunTool(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), pdf, QStringLiteral("-") });
    std::vector<TPdfWord> words;
    const QRegularExpression element(QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
                                                    "xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    int page = -1;
    for (auto it = element.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Words matched before any page tag would keep page -1, which PrintedPages drops.
        if (match.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        QString text = match.captured(5);
        // Turns the escaped characters of the listing back into plain text so words compare with
        // what the sheet holds.
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        words.push_back(TPdfWord { page, match.captured(1).toDouble(), match.captured(2).toDouble(),
            match.captured(3).toDouble(), match.captured(4).toDouble(), text });
    }
    return words;
}

// Where the parts of a Letter page lie, in points: header above the body, footer below it.
constexpr double PointsPerMm = 72.0 / 25.4;
// The body starts below a 10 mm margin and a 12 mm header: 22 mm, about 62.4 points.
constexpr double BodyTop = (10 + 12) * PointsPerMm;
// Letter is 279.4 mm tall; less a 10 mm margin and an 8 mm footer, the body ends at 261.4 mm,
// about 741 points.
constexpr double BodyBottom = (279.4 - 10 - 8) * PointsPerMm;

enum class TPart
{
    Header,
    Body,
    Footer,
};

// A word counts as header only when it lies wholly above the body top, and as footer only when
// wholly below the body bottom; anything that straddles a boundary counts as body.
TPart PartOf(const TPdfWord& word)
{
    if (word.Y1 <= BodyTop)
        return TPart::Header;
    if (word.Y0 >= BodyBottom)
        return TPart::Footer;
    return TPart::Body;
}

// The body of one printed page, sorted into the cross-tab's parts by the look of each word: row
// headers are numbers, column headers capital letters, cells whatever the test wrote.
struct TPrintedPage
{
    std::vector<int> Rows; // row headers, top to bottom
    std::vector<QString> Columns; // column headers, left to right
    std::vector<QString> Cells;
    QString Header; // the page header's words
    QString Footer;
};

std::vector<TPrintedPage> PrintedPages(const QString& pdf)
{
    const int count = PdfPageCount(pdf);
    // One entry for each page pdfinfo reports; a count of -1 gives no pages.
    std::vector<TPrintedPage> pages(size_t(std::max(count, 0)));
    const QRegularExpression number(QStringLiteral("^\\d+$"));
    const QRegularExpression letters(QStringLiteral("^[A-Z]+$"));
    for (const TPdfWord& word : PdfWords(pdf)) {
        // Words whose page index falls outside that count are dropped.
        if (word.Page < 0 || word.Page >= count)
            continue;
        TPrintedPage& page = pages[size_t(word.Page)];
        switch (PartOf(word)) {
        case TPart::Header:
            // Header words are joined with single spaces in the order they were extracted.
            page.Header += (page.Header.isEmpty() ? QString() : QStringLiteral(" ")) + word.Text;
            break;
        case TPart::Footer:
            page.Footer += (page.Footer.isEmpty() ? QString() : QStringLiteral(" ")) + word.Text;
            break;
        case TPart::Body:
            // All digits make a row header and all capitals a column header, so cell texts must
            // contain something else, as CellWord's lowercase letters do.
            if (number.match(word.Text).hasMatch())
                page.Rows.push_back(word.Text.toInt());
            else if (letters.match(word.Text).hasMatch())
                page.Columns.push_back(word.Text);
            else
                page.Cells.push_back(word.Text);
            break;
        }
    }
    return pages;
}

QString CellWord(int32_t column, int32_t row)
{
    // Column 0-based, row 1-based like the printed row headers: column 2, row 0 gives "c2r1".
    return QStringLiteral("c%1r%2").arg(column).arg(row + 1);
}

// ---- Fixture -------------------------------------------------------------------------------------

class ReportTest : public TUiSettingsTest
{
protected:
    void TearDown() override
    {
        // The frame is destroyed before the base class tears down.
        FFrame.reset();
        TUiSettingsTest::TearDown();
    }

    // A shown frame whose document is dataPath (not on disk: the test fills the sheet itself) and
    // whose print dialog prints to Pdf() without asking.
    TEditorFrame& NewFrame(const QString& documentName = QStringLiteral("report data.csv"))
    {
        // Each call replaces the previous frame.
        FFrame = std::make_unique<TEditorFrame>();
        FFrame->resize(800, 500);
        FFrame->show();
        auto fileInfo = Document(documentName);
        FFrame->OpenFile(fileInfo, false);
        // Counts every dialog, sends the output to the test's PDF file and returns FConfirmPrint,
        // so a test can act as a user who cancels.
        FFrame->Report().PrintDialogHook = [this](QWidget*, QPrinter& printer, int) {
            ++FPrintDialogs;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(Pdf());
            return FConfirmPrint;
        };
        // Preview and error reports fail the test unless a test installs its own hooks.
        FFrame->Report().PreviewHook = [](QWidget*, TvtnReport&) { ADD_FAILURE() << "unexpected preview"; };
        FFrame->Report().ErrorHook
            = [](QWidget*, const QString& message) { ADD_FAILURE() << "unexpected error: " << message.toStdString(); };
        return *FFrame;
    }

    QString Pdf() const { return FDir.filePath(QStringLiteral("printout.pdf")); }

    // Fills columns × rows cells with their own names.
    static void Fill(TSheet& sheet, int32_t columns, int32_t rows)
    {
        // Each cell holds its own name, so every printed word tells where it came from.
        for (int32_t row = 0; row < rows; ++row)
            for (int32_t column = 0; column < columns; ++column)
                sheet.SetCell(column, row, CellWord(column, row).toStdString());
    }

    std::vector<TPrintedPage> Print(TEditorFrame& frame)
    {
        // Removing the old PDF first means the existence check proves this run wrote it.
        QFile::remove(Pdf());
        EXPECT_EQ(frame.Perform(WM_PRINTFILE), 0);
        EXPECT_TRUE(QFile::exists(Pdf()));
        return PrintedPages(Pdf());
    }

    std::unique_ptr<TEditorFrame> FFrame;
    int FPrintDialogs = 0;
    bool FConfirmPrint = true;
};

// ---- The cross-tab and its pages ---------------------------------------------------------------

TEST_F(ReportTest, WideLongRangeRunsAcrossThenDownWithHeadersOnEveryPage)
{
    TEditorFrame& frame = NewFrame();
    // 30 columns by 120 rows need several pages in each direction, which the checks on across and
    // down below require.
    constexpr int32_t Columns = 30;
    constexpr int32_t Rows = 120;
    Fill(frame.Sheet(), Columns, Rows);
    const std::vector<TPrintedPage> pages = Print(frame);

    const TvtnReport& report = frame.Report();
    const TvtnCrossTab& crossTab = report.CrossTab();
    ASSERT_EQ(int(pages.size()), report.PreparedPageCount());

    // The distinct column sets, in the order the first row of pages shows them.
    std::vector<std::vector<QString>> columnBands;
    // The first row band's pages show each column band once; the loop stops when the first band
    // comes round again, so across is the number of pages in one row band.
    for (const TPrintedPage& page : pages) {
        if (!columnBands.empty() && page.Columns == columnBands.front())
            break;
        columnBands.push_back(page.Columns);
    }
    const size_t across = columnBands.size();
    ASSERT_GE(across, 2u);
    ASSERT_EQ(pages.size() % across, 0u);
    // For example 9 pages with 3 column bands give 3 row bands.
    const size_t down = pages.size() / across;
    ASSERT_GE(down, 2u);

    std::vector<QString> allColumns;
    for (const auto& band : columnBands)
        allColumns.insert(allColumns.end(), band.begin(), band.end());
    std::vector<QString> expectedColumns;
    for (int32_t column = 0; column < Columns; ++column)
        expectedColumns.push_back(ColumnName(column));
    // Joined in order, the bands must give every column from A on, with no gap or repeat.
    EXPECT_EQ(allColumns, expectedColumns);

    std::set<QString> seenCells;
    std::vector<int> allRows;
    for (size_t p = 0; p < pages.size(); ++p) {
        const TPrintedPage& page = pages[p];
        SCOPED_TRACE("page " + std::to_string(p + 1));
        // Across first: the pages of one row band follow each other, each with a column band.
        EXPECT_EQ(page.Columns, columnBands[p % across]);
        // p - p % across is the first page of the same row band; with across 3, page 5 looks at
        // page 3.
        EXPECT_EQ(page.Rows, pages[p - p % across].Rows);
        ASSERT_FALSE(page.Rows.empty());
        if (p % across == 0)
            allRows.insert(allRows.end(), page.Rows.begin(), page.Rows.end());
        // Exactly the cells where the page's rows and columns meet.
        std::set<QString> expected;
        // Column letters are matched back to indexes through ColumnName; row headers are 1-based,
        // hence row - 1.
        for (int row : page.Rows)
            for (const QString& letters : page.Columns)
                for (int32_t column = 0; column < Columns; ++column)
                    if (ColumnName(column) == letters)
                        expected.insert(CellWord(column, row - 1));
        const std::set<QString> printed(page.Cells.begin(), page.Cells.end());
        EXPECT_EQ(printed, expected);
        // Comparing counts as well catches a cell printed twice, which the set would hide.
        EXPECT_EQ(page.Cells.size(), expected.size());
        seenCells.insert(printed.begin(), printed.end());
    }
    std::vector<int> expectedRows;
    for (int row = 1; row <= Rows; ++row)
        expectedRows.push_back(row);
    EXPECT_EQ(allRows, expectedRows);
    // All 3600 cells appear on some page.
    EXPECT_EQ(seenCells.size(), size_t(Columns * Rows));

    // Each page takes as many columns and rows as fit: one more would not.
    const qreal bodyWidth = TvtnReport::PageWidth - TvtnReport::LeftMargin - TvtnReport::RightMargin;
    const qreal bodyHeight = TvtnReport::PageHeight - TvtnReport::TopMargin - TvtnReport::BottomMargin
        - TvtnReport::HeaderHeight - TvtnReport::FooterHeight;
    // The last band in each direction may be only partly filled, so it is skipped; for the others,
    // one more column or row must overflow the body.
    for (size_t p = 0; p + 1 < across; ++p) {
        const TvtnCrossTab::TBand band = crossTab.PageColumns(int(p));
        qreal used = crossTab.RowHeaderWidth();
        for (int32_t column = band.First; column <= band.Last; ++column)
            used += crossTab.ColumnWidth(column);
        EXPECT_LE(used, bodyWidth);
        EXPECT_GT(used + crossTab.ColumnWidth(band.Last + 1), bodyWidth);
    }
    for (size_t p = 0; p + 1 < down; ++p) {
        // PageRows takes a page index; p * across is the first page of row band p.
        const TvtnCrossTab::TBand band = crossTab.PageRows(int(p * across));
        qreal used = crossTab.ColumnHeaderHeight();
        for (int32_t row = band.First; row <= band.Last; ++row)
            used += crossTab.RowHeight(row);
        EXPECT_LE(used, bodyHeight);
        EXPECT_GT(used + crossTab.RowHeight(band.Last + 1), bodyHeight);
    }
}

TEST_F(ReportTest, HeaderShowsThePathAndFooterTheDateTimeAndPageNumber)
{
    TEditorFrame& frame = NewFrame();
    // 40 columns force several pages across even with only 10 rows.
    Fill(frame.Sheet(), 40, 10); // several pages across
    const std::vector<TPrintedPage> pages = Print(frame);
    ASSERT_GE(pages.size(), 2u);
    const TvtnReport& report = frame.Report();
    const QLocale locale;
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        EXPECT_EQ(pages[p].Header, frame.FileInfo()->FileName());
        // The date is built from the report's own print time, so the check does not depend on when
        // the test itself runs.
        const QString date = locale.toString(report.PrintTime().date(), QLocale::ShortFormat);
        EXPECT_TRUE(pages[p].Footer.startsWith(date)) << pages[p].Footer.toStdString();
        // Footers number the pages from 1 in print order.
        EXPECT_TRUE(pages[p].Footer.endsWith(QStringLiteral("Page: %1").arg(p + 1))) << pages[p].Footer.toStdString();
    }
}

TEST_F(ReportTest, UntitledDocumentShowsItsUntitledName)
{
    TEditorFrame& frame = NewFrame();
    // A new document has no path, so the header shows its bare name.
    auto untitled = std::make_shared<TvtnFileInfo>();
    untitled->SetFileName(QStringLiteral("File3"));
    untitled->SetIsNew(true);
    frame.OpenFile(untitled, false);
    frame.Sheet().SetCell(0, 0, "x");
    const std::vector<TPrintedPage> pages = Print(frame);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Header, QStringLiteral("File3"));
}

TEST_F(ReportTest, FileNameVariableIgnoresCaseAndOtherNamesAreLeftAlone)
{
    TEditorFrame& frame = NewFrame();
    for (const char* name : { "FileName", "filename", "FILENAME" }) {
        QVariant value;
        // The variable name matches whatever its case.
        frame.Report().OnGetValue(QString::fromLatin1(name), value);
        EXPECT_EQ(value.toString(), frame.FileInfo()->FileName()) << name;
    }
    QVariant other(QStringLiteral("kept"));
    // A name the report does not handle leaves the value as it was.
    frame.Report().OnGetValue(QStringLiteral("Page"), other);
    EXPECT_EQ(other.toString(), QStringLiteral("kept"));
}

TEST_F(ReportTest, HiddenRowsAndColumnsAreLeftOut)
{
    TEditorFrame& frame = NewFrame();
    Fill(frame.Sheet(), 5, 6);
    // HideColumns(2, 2) hides index 2 only, column C; HideRows(3, 4) hides indexes 3 and 4,
    // printed as rows 4 and 5.
    frame.Sheet().HideColumns(2, 2); // C
    frame.Sheet().HideRows(3, 4); // 4 and 5
    // A single-cell selection prints the used range, as the range cases show.
    frame.ActiveSpreadSheet()->SetSelection(TRect { 0, 0, 0, 0 }, 0, 0);
    const std::vector<TPrintedPage> pages = Print(frame);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Columns,
        (std::vector<QString> { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D"), QStringLiteral("E") }));
    EXPECT_EQ(pages[0].Rows, (std::vector<int> { 1, 2, 3, 6 }));
    for (const QString& cell : pages[0].Cells) {
        EXPECT_FALSE(cell.startsWith(QStringLiteral("c2r"))) << cell.toStdString();
        EXPECT_FALSE(cell.endsWith(QStringLiteral("r4")) || cell.endsWith(QStringLiteral("r5"))) << cell.toStdString();
    }
    // Four columns by four rows leave 16 cells.
    EXPECT_EQ(pages[0].Cells.size(), 16u);
}

// One selection with the column headers, the row headers and the cross-tab cell count it must
// produce, empty cells included.
struct TRangeCase
{
    const char* Name;
    TRect Selection;
    std::vector<QString> Columns;
    std::vector<int> Rows;
    int64_t CellCount;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const TRangeCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ReportRangeTest : public ReportTest, public ::testing::WithParamInterface<TRangeCase>
{
};

// A 6 by 6 sheet whose C3 and D2 are empty.
TEST_P(ReportRangeTest, PrintsTheChosenCells)
{
    const TRangeCase& c = GetParam();
    TEditorFrame& frame = NewFrame();
    Fill(frame.Sheet(), 6, 6);
    // Index (2, 2) empties C3 and (3, 1) empties D2.
    frame.Sheet().SetCell(2, 2, "");
    frame.Sheet().SetCell(3, 1, "");
    // The active cell is the selection's top left.
    frame.ActiveSpreadSheet()->SetSelection(c.Selection, c.Selection.Left, c.Selection.Top);
    const std::vector<TPrintedPage> pages = Print(frame);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Columns, c.Columns);
    EXPECT_EQ(pages[0].Rows, c.Rows);
    // Every cell is in the cross-tab, the empty ones too; the printout shows the texts.
    EXPECT_EQ(frame.Report().CrossTab().CellCount(), c.CellCount);
    std::set<QString> expected;
    for (int row : c.Rows)
        for (const QString& letters : c.Columns)
            for (int32_t column = 0; column < 6; ++column)
                if (ColumnName(column) == letters && !frame.Sheet().Cell(column, row - 1).empty())
                    expected.insert(CellWord(column, row - 1));
    EXPECT_EQ(std::set<QString>(pages[0].Cells.begin(), pages[0].Cells.end()), expected);
    EXPECT_EQ(pages[0].Cells.size(), expected.size());
}

// B2:D4 gives 3 by 3 = 9 cells; the single cell E5 widens to the 6 by 6 used range, 36 cells;
// columns A:B down to MaxRow are cut to the 6 used rows, 12 cells.
const TRangeCase RangeCases[] = {
    { "RectangleB2ToD4", TRect { 1, 1, 3, 3 }, { QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D") },
        { 2, 3, 4 }, 9 },
    { "SingleCellPrintsTheUsedRange", TRect { 4, 4, 4, 4 },
        { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E"),
            QStringLiteral("F") },
        { 1, 2, 3, 4, 5, 6 }, 36 },
    { "WholeColumnsAreCutToTheUsedRows", TRect { 0, 0, 1, TvtnSpreadSheet::MaxRow },
        { QStringLiteral("A"), QStringLiteral("B") }, { 1, 2, 3, 4, 5, 6 }, 12 },
};

// Each instance is named after its case so the test names stay readable.
INSTANTIATE_TEST_SUITE_P(Cases, ReportRangeTest, ::testing::ValuesIn(RangeCases),
    [](const ::testing::TestParamInfo<TRangeCase>& info) { return std::string(info.param.Name); });

TEST_F(ReportTest, EmptySheetPrintsOnePageWithoutCells)
{
    TEditorFrame& frame = NewFrame();
    const std::vector<TPrintedPage> pages = Print(frame);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].Rows.empty());
    EXPECT_TRUE(pages[0].Columns.empty());
    EXPECT_TRUE(pages[0].Cells.empty());
    EXPECT_EQ(pages[0].Header, frame.FileInfo()->FileName());
    EXPECT_TRUE(pages[0].Footer.endsWith(QStringLiteral("Page: 1")));
    // An empty sheet still prints one page, with its header and footer but no cells.
    EXPECT_TRUE(frame.Report().CrossTab().IsEmpty());
}

TEST_F(ReportTest, LineBreaksPrintOnSeveralLinesAndLongTextWraps)
{
    TEditorFrame& frame = NewFrame();
    // Both CR LF and a lone LF start a new line.
    frame.Sheet().SetCell(0, 0, "alpha\r\nbeta\ngamma");
    frame.Sheet().SetCell(1, 0, "short");
    std::string sentence;
    for (int i = 0; i < 40; ++i)
        sentence += "word" + std::to_string(i) + " ";
    frame.Sheet().SetCell(0, 1, sentence);
    frame.Sheet().SetCell(1, 1, "=1+1"); // printed literally
    // Runs Print for its effect and reads the raw words, since this test needs positions rather
    // than the sorted parts.
    const std::vector<TPdfWord> words = [&]() {
        Print(frame);
        return PdfWords(Pdf());
    }();

    // After recording a failure it returns a zeroed word, so later checks still run.
    const auto find = [&](const QString& text) {
        for (const TPdfWord& word : words)
            if (word.Text == text)
                return word;
        ADD_FAILURE() << "not printed: " << text.toStdString();
        return TPdfWord {};
    };
    const TPdfWord alpha = find(QStringLiteral("alpha"));
    const TPdfWord beta = find(QStringLiteral("beta"));
    const TPdfWord gamma = find(QStringLiteral("gamma"));
    // The lines start at the same x within half a point, and each begins below the one before; the
    // - 1 allows boxes that touch.
    EXPECT_NEAR(alpha.X0, beta.X0, 0.5);
    EXPECT_NEAR(beta.X0, gamma.X0, 0.5);
    EXPECT_GT(beta.Y0, alpha.Y1 - 1);
    EXPECT_GT(gamma.Y0, beta.Y1 - 1);
    find(QStringLiteral("=1+1"));

    // The long text stays within the widest cell and takes as many lines as it needs.
    const TvtnCrossTab& crossTab = frame.Report().CrossTab();
    // The 40-word sentence pushes column 0 to the width cap.
    EXPECT_EQ(crossTab.ColumnWidth(0), TvtnCrossTab::MaxCellWidth);
    const TPdfWord first = find(QStringLiteral("word0"));
    const TPdfWord last = find(QStringLiteral("word39"));
    EXPECT_GT(last.Y0, first.Y1);
    std::set<double> lines;
    // Converts the cap from units of 1/96 inch to points: 96 units would be 72 points.
    const double maxPoints = TvtnCrossTab::MaxCellWidth * 72.0 / 96.0;
    for (const TPdfWord& word : words) {
        if (word.Text.startsWith(QStringLiteral("word"))) {
            lines.insert(word.Y0);
            EXPECT_LT(word.X1 - first.X0, maxPoints) << word.Text.toStdString();
        }
    }
    EXPECT_GE(lines.size(), 3u);
    // Row 0's tallest cell holds three lines, so a third of its inner height is one line; row 1
    // must be that line height times the number of lines the sentence took, within 3 units.
    EXPECT_NEAR(crossTab.RowHeight(1) - 2 * TvtnCrossTab::Gap,
        (crossTab.RowHeight(0) - 2 * TvtnCrossTab::Gap) / 3 * double(lines.size()), 3.0);
}

// ---- Print and preview commands ------------------------------------------------------------------

TEST_F(ReportTest, CancelledPrintDialogPreparesNothing)
{
    TEditorFrame& frame = NewFrame();
    Fill(frame.Sheet(), 3, 3);
    const int undoSteps = frame.Sheet().UndoCount();
    // The dialog hook now returns false, as a cancel would.
    FConfirmPrint = false;
    EXPECT_EQ(frame.Perform(WM_PRINTFILE), 0);
    EXPECT_EQ(FPrintDialogs, 1);
    EXPECT_FALSE(frame.Report().IsPrepared());
    EXPECT_EQ(frame.Report().PreparedPageCount(), 0);
    EXPECT_FALSE(frame.PrintDataset().Active());
    EXPECT_FALSE(QFile::exists(Pdf()));
    EXPECT_FALSE(frame.PreviewMode());
    // Cancelling before any page is prepared leaves the undo history untouched.
    EXPECT_EQ(frame.Sheet().UndoCount(), undoSteps);
}

TEST_F(ReportTest, PrintPreparesAfterConfirmationAndLeavesTheSheetAsItWas)
{
    TEditorFrame& frame = NewFrame();
    Fill(frame.Sheet(), 3, 3);
    const int undoSteps = frame.Sheet().UndoCount();
    bool preparedBeforeDialog = true;
    // Records whether any page existed when the dialog came up; it must not, so preparing happens
    // only after confirmation.
    frame.Report().PrintDialogHook = [&](QWidget*, QPrinter& printer, int pageCount) {
        preparedBeforeDialog = frame.Report().IsPrepared() || pageCount != 0;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Pdf());
        return true;
    };
    EXPECT_EQ(frame.Perform(WM_PRINTFILE), 0);
    EXPECT_FALSE(preparedBeforeDialog);
    EXPECT_TRUE(frame.Report().IsPrepared());
    EXPECT_EQ(PdfPageCount(Pdf()), 1);
    EXPECT_FALSE(frame.PrintDataset().Active());
    // Printing must not leave undo suspended or add undo steps.
    EXPECT_FALSE(frame.Sheet().IsUndoSuspended());
    EXPECT_EQ(frame.Sheet().UndoCount(), undoSteps);
}

TEST_F(ReportTest, PrinterThatCannotStartIsReported)
{
    TEditorFrame& frame = NewFrame();
    frame.Sheet().SetCell(0, 0, "x");
    // The folder does not exist, so the printer cannot open its file.
    const QString target = FDir.filePath(QStringLiteral("missing folder/printout.pdf"));
    frame.Report().PrintDialogHook = [&](QWidget*, QPrinter& printer, int) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        return true;
    };
    QStringList messages;
    frame.Report().ErrorHook = [&](QWidget*, const QString& message) { messages.append(message); };
    // Called directly it returns false, and the single error message names the target file.
    EXPECT_FALSE(frame.Report().Print(nullptr));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(target)) << messages[0].toStdString();
}

TEST_F(ReportTest, PrintingFromThePreviewPrintsThePreviewedPages)
{
    TEditorFrame& frame = NewFrame();
    frame.Sheet().SetCell(0, 0, "before");
    int previews = 0;
    // The preview form's Print action goes through the same dialog hook, counted by FPrintDialogs.
    frame.Report().PreviewHook = [&](QWidget* parent, TvtnReport& report) {
        ++previews;
        EXPECT_TRUE(frame.PreviewMode());
        EXPECT_EQ(report.PreparedPageCount(), 1);
        // The sheet changes while the preview is open; the preview's pages do not.
        frame.Sheet().SetCell(0, 0, "after");
        TvtnReportPreviewForm form(report, parent);
        form.show();
        form.actPrint->trigger();
    };
    EXPECT_EQ(frame.Perform(WM_PREVIEWFILE), 0);
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(FPrintDialogs, 1);
    std::vector<TPrintedPage> pages = PrintedPages(Pdf());
    ASSERT_EQ(pages.size(), 1u);
    // The preview prints the pages it was given, prepared before the sheet changed.
    EXPECT_EQ(pages[0].Cells, std::vector<QString> { QStringLiteral("before") });

    // The Print command prepares anew.
    pages = Print(frame);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Cells, std::vector<QString> { QStringLiteral("after") });
    EXPECT_FALSE(frame.PreviewMode());
}

// Preview paints are counted, and only the pages on screen may be painted.
TEST_F(ReportTest, PreviewPaintsOnlyThePagesInView)
{
    TEditorFrame& frame = NewFrame();
    // 800 rows give at least 20 pages.
    Fill(frame.Sheet(), 20, 800);
    frame.Report().PreviewHook = [&](QWidget* parent, TvtnReport& report) {
        TvtnReportPreviewForm form(report, parent);
        form.show();
        TvtnReportPreview& preview = *form.Preview();
        const int pages = preview.PageCount();
        EXPECT_GE(pages, 20);
        EXPECT_EQ(preview.ZoomMode(), TvtnReportPreview::zmWholePage);
        EXPECT_FALSE(form.isMaximized());
        // Grabbing the viewport forces a paint; at whole-page zoom at most two pages may be
        // painted.
        preview.viewport()->grab();
        EXPECT_EQ(preview.CurrentPage(), 0);
        EXPECT_LE(preview.PaintedPageCount(), 2);

        form.actLastPage->trigger();
        EXPECT_EQ(preview.CurrentPage(), pages - 1);
        EXPECT_FALSE(form.actNextPage->isEnabled());
        const int before = preview.PaintedPageCount();
        preview.viewport()->grab();
        // The counter keeps adding up, so the difference measures this paint alone.
        EXPECT_LE(preview.PaintedPageCount() - before, 2);

        form.actZoom100->trigger();
        EXPECT_EQ(preview.ZoomMode(), TvtnReportPreview::zmCustom);
        EXPECT_DOUBLE_EQ(preview.Zoom(), 1.0);
        form.actFirstPage->trigger();
        EXPECT_EQ(preview.CurrentPage(), 0);

        // Export writes the pages shown.
        const QString exported = FDir.filePath(QStringLiteral("exported.pdf"));
        // The hook supplies the export file name in place of a dialog.
        form.ExportFileNameHook = [&](QWidget*) { return exported; };
        form.actExport->trigger();
        EXPECT_EQ(PdfPageCount(exported), pages);
    };
    EXPECT_EQ(frame.Perform(WM_PREVIEWFILE), 0);
}

TEST_F(ReportTest, PrintDialogPageRangeIsHonoured)
{
    TEditorFrame& frame = NewFrame();
    Fill(frame.Sheet(), 3, 200);
    // The report is prepared directly, without the frame's command.
    frame.Report().PrepareReport();
    const int pages = frame.Report().PreparedPageCount();
    ASSERT_GE(pages, 4);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Pdf());
    printer.setPrintRange(QPrinter::PageRange);
    // The printer's range is 1-based; pages 2 and 3 print and keep their own numbers in the
    // footers.
    printer.setFromTo(2, 3);
    ASSERT_TRUE(frame.Report().PrintPreparedPages(printer));
    const std::vector<TPrintedPage> printed = PrintedPages(Pdf());
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_TRUE(printed[0].Footer.endsWith(QStringLiteral("Page: 2"))) << printed[0].Footer.toStdString();
    EXPECT_TRUE(printed[1].Footer.endsWith(QStringLiteral("Page: 3"))) << printed[1].Footer.toStdString();
}

} // namespace

namespace {

TEST_F(ReportTest, CellsPrintThroughTheDocumentsEncoding)
{
    TEditorFrame& frame = NewFrame();
    // The cells hold raw bytes above 127; read as Windows-1252 they must come out as the euro sign
    // and ï.
    frame.Sheet().SetCell(0, 0, "\x80 5");
    frame.Sheet().SetCell(1, 0, "na\xefve");
    frame.Sheet().SetTextEncoding(TTextEncoding::Windows1252);
    // A single-cell selection prints the used range, giving two columns.
    frame.ActiveSpreadSheet()->SetSelection(TRect { 0, 0, 0, 0 }, 0, 0);
    frame.Report().PrepareReport();
    const TvtnCrossTab& table = frame.Report().CrossTab();
    ASSERT_EQ(table.ColumnCount(), 2);
    // CellText takes the row first, then the column.
    EXPECT_EQ(table.CellText(0, 0), QStringLiteral("\u20ac 5"));
    EXPECT_EQ(table.CellText(0, 1), QStringLiteral("na\u00efve"));
}

} // namespace
