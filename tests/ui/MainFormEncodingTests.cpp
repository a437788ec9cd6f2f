// The main window and a document's encoding: the status bar's format panel, File > Reopen with
// Encoding, View > File Information, Save As in another encoding, and edits of a Windows-1252
// document through the cell text box.

#include "MainFormTestSupport.h"
#include "core/AppSettings.h"
#include "core/SettingsKeys.h"
#include "sheet/Sheet.h"
#include "ui/forms/FileInformationForm.h"
#include "ui/grid/SpreadSheet.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>

namespace {

// ASCII text as UTF-16 LE with its byte-order mark.
QByteArray Utf16LeWithMark(const char* text)
{
    QByteArray bytes("\xff\xfe", 2);
    for (const char* c = text; *c != '\0'; ++c) {
        bytes.append(*c);
        bytes.append('\0');
    }
    return bytes;
}

class MainFormEncodingTest : public TMainFormTest
{
protected:
    QString Cell(int32_t column, int32_t row) const
    {
        return FForm->ActiveFrame()->ActiveSpreadSheet()->CellText(column, row);
    }
    QAction* ReopenEntry(TTextEncoding encoding) const
    {
        for (QAction* entry : FForm->ReopenWithEncodingMenu()->actions()) {
            if (entry->text() == EncodingName(encoding))
                return entry;
        }
        return nullptr;
    }
    QString Panel() const { return FForm->TextFormatPanel()->text(); }
    // With TABULON_SCREENSHOT_DIR set, widget is written there as name.png.
    static void Shoot(QWidget* widget, const QString& name)
    {
        const QString folder = qEnvironmentVariable("TABULON_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            EXPECT_TRUE(widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
        }
    }
};

TEST_F(MainFormEncodingTest, TheLastStatusPanelShowsTheFormatAndLineEndingOfTheActiveDocument)
{
    const QString utf16 = WriteFile(QStringLiteral("wide.csv"), Utf16LeWithMark("a,b\r\n1,2\r\n"));
    TMainForm& form = StartForm();
    EXPECT_EQ(Panel(), QStringLiteral("UTF-8 \u00b7 CR LF"));
    form.OpenDocument(utf16, true);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Cell(1, 1), QStringLiteral("2"));
    EXPECT_EQ(Panel(), QStringLiteral("UTF-16 LE with BOM \u00b7 CR LF"));
    form.resize(900, 500);
    Shoot(form.statusBar(), QStringLiteral("statusbar-utf16"));
    // It follows the tabs and the line-ending option.
    form.PageControl()->setCurrentIndex(0);
    EXPECT_EQ(Panel(), QStringLiteral("UTF-8 \u00b7 CR LF"));
    form.OptionsHook = [](QWidget*) { AppSettings().Bag().SetInteger(SKeyLineEnding, 1); };
    form.Action(QStringLiteral("actToolsOptions"))->trigger();
    EXPECT_EQ(Panel(), QStringLiteral("UTF-8 \u00b7 LF"));
    // The document's own line ending as read, and what a save would write instead.
    form.PageControl()->setCurrentIndex(1);
    EXPECT_EQ(Panel(), QStringLiteral("UTF-16 LE with BOM \u00b7 CR LF, saved as LF"));

    form.OptionsHook = [](QWidget*) { AppSettings().Bag().SetInteger(SKeyLineEnding, 0); };
    form.Action(QStringLiteral("actToolsOptions"))->trigger();
    form.OpenDocument(WriteFile(QStringLiteral("lf.csv"), QByteArray("a,b\n1,2\n")), true);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Panel(), QStringLiteral("UTF-8 \u00b7 LF, saved as CR LF"));
    // Kept rows keep the file's line ending.
    form.OptionsHook = [](QWidget*) { AppSettings().Bag().SetBool(SKeyKeepUnchangedRows, true); };
    form.Action(QStringLiteral("actToolsOptions"))->trigger();
    EXPECT_EQ(Panel(), QStringLiteral("UTF-8 \u00b7 LF"));
}

TEST_F(MainFormEncodingTest, ReopenWithEncodingReadsTheBytesAgainAsTheChosenEncoding)
{
    // Not UTF-8: opens as Windows-1252, where 0x80 is the euro sign.
    const QByteArray content("caf\xe9,\x80 5\r\nx,y\r\n");
    const QString file = WriteFile(QStringLiteral("legacy.csv"), content);
    TMainForm& form = StartForm({ file });
    EXPECT_EQ(Cell(0, 0), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("\u20ac 5"));
    EXPECT_EQ(Panel(), QStringLiteral("Windows-1252 \u00b7 CR LF"));
    // Only a document read from a file can be read again.
    EXPECT_TRUE(form.ReopenWithEncodingMenu()->menuAction()->isEnabled());
    form.Action(QStringLiteral("actFileNew"))->trigger();
    EXPECT_FALSE(form.ReopenWithEncodingMenu()->menuAction()->isEnabled());
    form.PageControl()->setCurrentIndex(0);
    EXPECT_TRUE(form.ReopenWithEncodingMenu()->menuAction()->isEnabled());

    QStringList entries;
    for (QAction* entry : form.ReopenWithEncodingMenu()->actions())
        entries << entry->text();
    EXPECT_EQ(entries,
        QStringList({ QStringLiteral("UTF-8"), QStringLiteral("UTF-16 LE"), QStringLiteral("UTF-16 BE"),
            QStringLiteral("ISO-8859-1"), QStringLiteral("Windows-1252") }));

    ReopenEntry(TTextEncoding::Latin1)->trigger();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Cell(0, 0), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("\u0080 5")); // a control character in ISO-8859-1
    EXPECT_EQ(Panel(), QStringLiteral("ISO-8859-1 \u00b7 CR LF"));
    EXPECT_FALSE(form.CurrentDocument()->Modified());

    // With changes the user is asked first: Cancel keeps everything, No drops the changes.
    EditActiveCell(0, 1, QStringLiteral("changed"));
    ASSERT_TRUE(form.CurrentDocument()->Modified());
    TModalResponder responder;
    responder.ThenAnswer(QMessageBox::Cancel);
    responder.ThenAnswer(QMessageBox::No);
    ReopenEntry(TTextEncoding::Windows1252)->trigger();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Cell(0, 1), QStringLiteral("changed"));
    EXPECT_EQ(Panel(), QStringLiteral("ISO-8859-1 \u00b7 CR LF"));
    ReopenEntry(TTextEncoding::Windows1252)->trigger();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(responder.AllHandled());
    EXPECT_EQ(Cell(0, 1), QStringLiteral("x"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("\u20ac 5"));
    EXPECT_FALSE(form.CurrentDocument()->Modified());
    EXPECT_EQ(ReadFile(file), content);
}

TEST_F(MainFormEncodingTest, AnEditOfAWindows1252DocumentStoresItsBytesAndTheRestStaysAsRead)
{
    const QByteArray content("caf\xe9,1\r\nna\xefve,2\r\n");
    const QString file = WriteFile(QStringLiteral("legacy.csv"), content);
    TMainForm& form = StartForm({ file });
    EditActiveCell(1, 0, QStringLiteral("\u20ac"));
    EXPECT_EQ(form.ActiveFrame()->Sheet().Cell(1, 0), "\x80");
    EXPECT_EQ(Cell(1, 0), QStringLiteral("\u20ac"));

    // A character Windows-1252 lacks is refused with a message; the cell keeps its text.
    TModalResponder responder;
    responder.ThenAnswer(QMessageBox::Ok);
    EditActiveCell(1, 1, QStringLiteral("\u0416"));
    EXPECT_TRUE(responder.AllHandled());
    ASSERT_EQ(responder.Texts.size(), 1u);
    EXPECT_TRUE(responder.Texts[0].contains(QStringLiteral("B2"))) << responder.Texts[0].toStdString();
    EXPECT_EQ(form.ActiveFrame()->Sheet().Cell(1, 1), "2");
    EXPECT_EQ(form.ActiveFrame()->CellTextBox()->text(), QStringLiteral("2"));

    // Replace refuses such a replacement text before it changes any cell; one that fits goes in
    // as the encoding's bytes.
    form.SetLastFindText(QStringLiteral("2"));
    form.SetLastReplaceText(QStringLiteral("\u0416"));
    responder.ThenAnswer(QMessageBox::Ok);
    EXPECT_EQ(form.ReplaceEverywhere(), 0);
    EXPECT_TRUE(responder.AllHandled());
    ASSERT_EQ(responder.Texts.size(), 2u);
    EXPECT_TRUE(responder.Texts[1].contains(QStringLiteral("Nothing was replaced")))
        << responder.Texts[1].toStdString();
    EXPECT_EQ(form.ActiveFrame()->Sheet().Cell(1, 1), "2");
    form.SetLastReplaceText(QStringLiteral("\u00bd"));
    EXPECT_EQ(form.ReplaceEverywhere(), 1);
    EXPECT_EQ(form.ActiveFrame()->Sheet().Cell(1, 1), "\xbd");
    form.ActiveFrame()->Sheet().Undo();

    form.Action(QStringLiteral("actFileSave"))->trigger();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ReadFile(file), QByteArray("caf\xe9,\x80\r\nna\xefve,2\r\n"));
}

TEST_F(MainFormEncodingTest, FileInformationDescribesTheLoadedFile)
{
    struct TCase
    {
        const char* Content;
        QString LineEndings;
        QString Rows, Widest, Narrowest, Ragged, OpenQuote;
    };
    const TCase cases[] = {
        // A quoted line break ends no row; the last row ends with a lone CR.
        { "h1,h2,h3\r\n1,2\n\"two\nlines\",3,4,5\r\n6\r",
            QStringLiteral("CR LF: 2, LF: 1, CR: 1 (mixed; the first is CR LF)"), QStringLiteral("4"),
            QStringLiteral("4 values"), QStringLiteral("1 value"), QStringLiteral("3"), QStringLiteral("No") },
        { "a,b\nc,d\n\"open,e", QStringLiteral("CR LF: 0, LF: 2, CR: 0"), QStringLiteral("3"),
            QStringLiteral("2 values"), QStringLiteral("1 value"), QStringLiteral("1"), QStringLiteral("Yes") },
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Content);
        const QByteArray content(item.Content);
        const QString file = WriteFile(QStringLiteral("info.csv"), content);
        // Ragged rows may make the delimiter ambiguous: the chooser, cancelled, still loads with commas.
        TModalResponder chooser;
        TMainForm& form = StartForm({ file });
        ASSERT_TRUE(WaitIdle());
        std::vector<TFileInformationForm::TItem> shown;
        form.FileInformationHook
            = [&](QWidget*, const IFileInfo& document) { shown = TFileInformationForm::Items(document); };
        ASSERT_TRUE(form.Action(QStringLiteral("actViewFileInformation"))->isEnabled());
        form.Action(QStringLiteral("actViewFileInformation"))->trigger();
        auto value = [&](const char* key) {
            for (const auto& row : shown) {
                if (row.Key == QLatin1String(key))
                    return row.Value;
            }
            return QStringLiteral("(missing)");
        };
        EXPECT_EQ(value("Path"), file);
        EXPECT_EQ(value("Size"), QStringLiteral("%1 bytes").arg(content.size()));
        EXPECT_EQ(value("Encoding"), QStringLiteral("UTF-8"));
        EXPECT_EQ(value("ByteOrderMark"), QStringLiteral("No"));
        EXPECT_EQ(value("LineEndings"), item.LineEndings);
        EXPECT_EQ(value("Rows"), item.Rows);
        EXPECT_EQ(value("WidestRow"), item.Widest);
        EXPECT_EQ(value("NarrowestRow"), item.Narrowest);
        EXPECT_EQ(value("RaggedRows"), item.Ragged);
        EXPECT_EQ(value("OpenQuote"), item.OpenQuote);

        // The dialog itself shows the same texts and closes with its button.
        TFileInformationForm dialog(*form.CurrentDocument());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("File Information"));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblLineEndings"))->text(), item.LineEndings);
        if (item.OpenQuote == QStringLiteral("No"))
            Shoot(&dialog, QStringLiteral("fileinformation"));
        dialog.CloseButton()->click();
        EXPECT_FALSE(dialog.isVisible());
        FForm.reset();
    }
}

TEST_F(MainFormEncodingTest, FileInformationAfterASaveGivesTheNewSizeAndNoStaleCounts)
{
    // An LF file saved twice with "Same as the file": the second save still writes LF although the
    // counts of the first read are gone.
    AppSettings().Bag().SetInteger(SKeyLineEnding, 2);
    const QString file = WriteFile(QStringLiteral("saved.csv"), "a,b\n1,2\n");
    TMainForm& form = StartForm({ file });
    ASSERT_TRUE(WaitIdle());
    TSheet& sheet = form.ActiveFrame()->Sheet();
    for (const char* text : { "longer text", "xyz" }) {
        sheet.SetCell(1, 1, text);
        form.Action(QStringLiteral("actFileSave"))->trigger();
        ASSERT_TRUE(WaitIdle());
    }
    const QByteArray saved = ReadFile(file);
    EXPECT_EQ(saved, QByteArray("a,b\n1,xyz\n"));
    const auto items = TFileInformationForm::Items(*form.CurrentDocument());
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1].Value, QStringLiteral("%1 bytes").arg(saved.size()));
    EXPECT_EQ(items[4].Key, QStringLiteral("Statistics"));
    EXPECT_TRUE(items[4].Value.contains(QStringLiteral("Reopen the file"))) << items[4].Value.toStdString();
    TFileInformationForm dialog(*form.CurrentDocument());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Shoot(&dialog, QStringLiteral("fileinformation-saved"));
}

TEST_F(MainFormEncodingTest, FileInformationOfANewDocumentSaysItWasNotRead)
{
    TMainForm& form = StartForm();
    const auto items = TFileInformationForm::Items(*form.CurrentDocument());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].Value, QStringLiteral("UTF-8"));
    EXPECT_EQ(items[2].Value, QStringLiteral("This document was not read from a delimited text file."));
}

TEST_F(MainFormEncodingTest, SaveAsConvertsToTheChosenEncodingOrRefusesWhatItCannotHold)
{
    const QString file = WriteFile(QStringLiteral("names.csv"), "name,city\r\nJos\xc3\xa9,Z\xc3\xbcrich\r\n");
    TMainForm& form = StartForm({ file });
    const QString target = FDir.filePath(QStringLiteral("w1252.csv"));
    auto saveAs = [&](const QString& path, const QString& encoding) {
        // The window keeps its Save As dialog: the responder must see it as a new one each time.
        form.SaveAsDialog()->setProperty("responderSeen", false);
        TModalResponder responder;
        responder.Then([&](QWidget* modal) {
            auto* box = modal->findChild<QComboBox*>(QStringLiteral("cboEncoding"));
            ASSERT_NE(box, nullptr);
            // The document's own format is offered first.
            EXPECT_EQ(box->currentText(), TextFormatName(form.CurrentDocument()->TextFormat()));
            box->setCurrentIndex(box->findText(encoding));
            Shoot(modal, QStringLiteral("saveas-encoding"));
            // The proposed name is the open file's; once the folder is read it is selected in the
            // list, which a typed new name does not undo.
            qobject_cast<QFileDialog*>(modal)->selectFile(path);
            AcceptFile(modal, path);
        });
        responder.ThenAnswer(QMessageBox::Ok);
        form.Action(QStringLiteral("actFileSaveAs"))->trigger();
        EXPECT_TRUE(WaitIdle());
        return responder.Texts;
    };

    EXPECT_TRUE(saveAs(target, QStringLiteral("Windows-1252")).empty());
    EXPECT_EQ(ReadFile(target), QByteArray("name,city\r\nJos\xe9,Z\xfcrich\r\n"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Jos\u00e9"));
    EXPECT_EQ(Panel(), QStringLiteral("Windows-1252 \u00b7 CR LF"));

    // Back to UTF-8 with a mark.
    const QString back = FDir.filePath(QStringLiteral("bom.csv"));
    EXPECT_TRUE(saveAs(back, QStringLiteral("UTF-8 with BOM")).empty());
    EXPECT_EQ(ReadFile(back), QByteArray("\xef\xbb\xbfname,city\r\nJos\xc3\xa9,Z\xc3\xbcrich\r\n"));

    // A character ISO-8859-1 lacks: the file is named, nothing is written, nothing changes.
    EditActiveCell(1, 1, QStringLiteral("\u041c\u043e\u0441\u043a\u0432\u0430"));
    const QString refused = FDir.filePath(QStringLiteral("l1.csv"));
    const std::vector<QString> texts = saveAs(refused, QStringLiteral("ISO-8859-1"));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].contains(refused)) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("ISO-8859-1"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("B2"))) << texts[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(refused));
    EXPECT_EQ(form.CurrentDocument()->FileName(), back);
    EXPECT_EQ(Cell(1, 1), QStringLiteral("\u041c\u043e\u0441\u043a\u0432\u0430"));
}

} // namespace
