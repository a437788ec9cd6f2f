// The main window's save and close conversations: the question about unsaved changes on every close
// path, the refusals while a document loads or saves, the error display, and the Open and Save As
// dialogs with their filters.

#include "GatedLoad.h"
#include "MainFormTestSupport.h"
#include "core/AppSettings.h"
#include "core/SettingsKeys.h"
#include "ui/frames/EditorFrame.h"
#include "ui/grid/SpreadSheet.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// Two rows ending in CRLF. Saved files are compared byte for byte against it, so the line endings
// matter.
const QByteArray SmallCsv("a,b,c\r\n1,2,3\r\n");

// The four ways a close can start. Exit closes the whole window rather than one tab.
enum class TClosePath
{
    CloseCommand,
    TabButton,
    CloseAll,
    Exit,
};

// Closes the active document (the window for Exit) the way the path does; true when it went.
bool CloseBy(TMainForm& form, TClosePath path)
{
    switch (path) {
    case TClosePath::CloseCommand:
        form.Action(QStringLiteral("actFileClose"))->trigger();
        // Triggering an action returns nothing, so Close and Close All count as done only when no
        // tab is left. TabButton and Exit return the form's own answer.
        return form.TabCount() == 0;
    case TClosePath::TabButton:
        return form.cxPageControlCanClose();
    case TClosePath::CloseAll:
        form.Action(QStringLiteral("actFileCloseAll"))->trigger();
        return form.TabCount() == 0;
    case TClosePath::Exit:
        return form.close();
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

const char* PathName(TClosePath path)
{
    switch (path) {
    case TClosePath::CloseCommand:
        return "CloseCommand";
    case TClosePath::TabButton:
        return "TabButton";
    case TClosePath::CloseAll:
        return "CloseAll";
    case TClosePath::Exit:
        return "Exit";
    }
    return "";
}

class TMainFormCloseTest : public TMainFormTest,
                           public ::testing::WithParamInterface<std::tuple<TClosePath, QMessageBox::StandardButton>>
{
};

TEST_P(TMainFormCloseTest, AsksAboutUnsavedChanges)
{
    // Each case pairs one close path with one answer to the save question: 4 paths by 3 answers,
    // 12 runs.
    const auto [path, answer] = GetParam();
    const QString file = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    TMainForm& form = StartForm({ file });
    // The edit marks the document modified, so every path has to ask before closing.
    EditActiveCell(0, 1, QStringLiteral("changed"));

    // The responder is set up before the close, so it can answer the question box that the close
    // shows modally.
    TModalResponder responder;
    responder.ThenAnswer(answer);
    const bool closed = CloseBy(form, path);

    ASSERT_EQ(responder.Texts.size(), 1u);
    // %1 is the full path from WriteFile, not the bare file name.
    EXPECT_EQ(responder.Texts[0], QStringLiteral("Do you want to save the changes to %1?").arg(file));
    EXPECT_EQ(responder.Unexpected, 0);
    switch (answer) {
    case QMessageBox::No:
        EXPECT_TRUE(closed);
        EXPECT_EQ(form.TabCount(), 0);
        // No closes without saving. Exit hides the window itself, while the other paths leave it
        // visible with no tabs.
        EXPECT_EQ(form.isVisible(), path != TClosePath::Exit);
        EXPECT_EQ(ReadFile(file), SmallCsv);
        break;
    case QMessageBox::Cancel:
        EXPECT_FALSE(closed);
        EXPECT_EQ(form.TabCount(), 1);
        EXPECT_TRUE(form.CurrentDocument()->Modified());
        EXPECT_TRUE(form.isVisible());
        break;
    default: {
        // The save runs on a worker: the close stops, the document is saved, and the next close
        // goes through without a question.
        EXPECT_FALSE(closed);
        EXPECT_EQ(form.TabCount(), 1);
        ASSERT_TRUE(WaitIdle());
        EXPECT_FALSE(form.CurrentDocument()->Modified());
        EXPECT_EQ(TabText(0), QStringLiteral("data.csv"));
        EXPECT_EQ(ReadFile(file), QByteArray("a,b,c\r\nchanged,2,3\r\n"));
        TModalResponder none;
        EXPECT_TRUE(CloseBy(form, path));
        // Handled plus Unexpected being zero shows that no modal widget appeared at all.
        EXPECT_EQ(none.Handled() + none.Unexpected, 0);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TMainFormCloseTest,
    ::testing::Combine(
        ::testing::Values(TClosePath::CloseCommand, TClosePath::TabButton, TClosePath::CloseAll, TClosePath::Exit),
        ::testing::Values(QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel)),
    [](const auto& info) {
        // Joins the path name and the answer, for example CloseCommand and Yes give
        // "CloseCommandYes".
        const QMessageBox::StandardButton answer = std::get<1>(info.param);
        return std::string(PathName(std::get<0>(info.param)))
            + (answer == QMessageBox::Yes       ? "Yes"
                    : answer == QMessageBox::No ? "No"
                                                : "Cancel");
    });

TEST_F(TMainFormTest, ClosingTheLastTabLeavesTheProductTitle)
{
    // An untitled document that was never edited closes without a question.
    TMainForm& form = StartForm();
    form.Action(QStringLiteral("actFileClose"))->trigger();
    EXPECT_EQ(form.TabCount(), 0);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tabulon CSV - Veltrane"));
    // With no tab left there is no current document and the open list is empty.
    EXPECT_EQ(form.CurrentDocument(), nullptr);
    EXPECT_TRUE(form.OpenDocuments().empty());
}

TEST_F(TMainFormTest, CloseAllStopsAtCancelAfterClosingTheDocumentsBefore)
{
    const QString first = WriteFile(QStringLiteral("first.csv"), SmallCsv);
    const QString second = WriteFile(QStringLiteral("second.csv"), SmallCsv);
    TMainForm& form = StartForm({ first, second });
    EditActiveCell(0, 0, QStringLiteral("x")); // second.csv, the active one
    form.PageControl()->setCurrentIndex(0);
    EditActiveCell(0, 0, QStringLiteral("y")); // first.csv

    // Answers are used in order: No for the first question, then Cancel for the second.
    TModalResponder responder;
    responder.ThenAnswer(QMessageBox::No);
    responder.ThenAnswer(QMessageBox::Cancel);
    // Close All works from the first tab: first.csv closes unsaved, then Cancel on second.csv
    // stops it, so it returns false and one tab remains.
    EXPECT_FALSE(form.CloseAllDocuments());
    ASSERT_EQ(responder.Texts.size(), 2u);
    EXPECT_TRUE(responder.Texts[0].contains(first));
    EXPECT_TRUE(responder.Texts[1].contains(second));
    ASSERT_EQ(form.TabCount(), 1);
    EXPECT_EQ(form.CurrentDocument()->FileName(), second);
}

TEST_F(TMainFormTest, YesOnAnUntitledDocumentAsksForAName)
{
    TMainForm& form = StartForm();
    EditActiveCell(0, 0, QStringLiteral("new"));
    const QString target = FDir.filePath(QStringLiteral("named"));

    TModalResponder responder;
    responder.ThenAnswer(QMessageBox::Yes);
    // This handler receives the Save As dialog that the Yes answer opens.
    responder.Then([&](QWidget* modal) { AcceptFile(modal, target); });
    form.Action(QStringLiteral("actFileClose"))->trigger();
    EXPECT_TRUE(responder.AllHandled());
    // The tab is still there right after the trigger because the save runs on a worker. WaitIdle
    // lets it finish before the checks on the file.
    EXPECT_EQ(form.TabCount(), 1);
    ASSERT_TRUE(WaitIdle());

    // The first type (comma, csv) gave the default extension.
    const QString saved = target + QStringLiteral(".csv");
    EXPECT_EQ(ReadFile(saved), QByteArray("new\r\n"));
    EXPECT_EQ(TabText(0), QStringLiteral("named.csv"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tabulon CSV - Veltrane - named.csv"));
    // The newly saved file heads the recent files list.
    EXPECT_EQ(form.RecentFiles().value(0), saved);
    EXPECT_FALSE(form.CurrentDocument()->IsNew());
}

TEST_F(TMainFormTest, CancelledSaveAsKeepsTheDocumentOpenAndModified)
{
    TMainForm& form = StartForm();
    EditActiveCell(0, 0, QStringLiteral("new"));
    TModalResponder responder;
    responder.ThenAnswer(QMessageBox::Yes);
    // Rejecting Save As abandons the close, so the tab button reports that the tab cannot close.
    responder.Then([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(form.cxPageControlCanClose());
    EXPECT_TRUE(responder.AllHandled());
    EXPECT_EQ(form.TabCount(), 1);
    EXPECT_TRUE(form.CurrentDocument()->Modified());
}

// ---- Refusals while a worker holds the document ------------------------------------------------

struct TBusyCase
{
    // Loading chooses which busy flag the worker would hold. Message is the refusal text, with %1
    // for the file.
    const char* Name;
    bool Loading;
    const char* Message;
};

class TMainFormBusyTest : public TMainFormTest, public ::testing::WithParamInterface<TBusyCase>
{
};

TEST_P(TMainFormBusyTest, RefusesToCloseABusyDocument)
{
    const TBusyCase& c = GetParam();
    const QString idle = WriteFile(QStringLiteral("idle.csv"), SmallCsv);
    const QString busy = WriteFile(QStringLiteral("busy.csv"), SmallCsv);
    TMainForm& form = StartForm({ idle, busy });
    const std::shared_ptr<IFileInfo> document = form.CurrentDocument();
    ASSERT_EQ(document->FileName(), busy);
    // What a worker does for the time it runs.
    const auto setBusy = [&](bool value) {
        if (c.Loading)
            document->SetIsLoading(value);
        else
            document->SetIsSaving(value);
    };
    setBusy(true);
    // The refusal names the busy file, not idle.csv.
    const QString expected = QString::fromLatin1(c.Message).arg(busy);

    // Close All is left out of this loop because it would close idle.csv before reaching the busy
    // file. It gets its own block below.
    for (TClosePath path : { TClosePath::CloseCommand, TClosePath::TabButton, TClosePath::Exit }) {
        SCOPED_TRACE(PathName(path));
        TModalResponder responder;
        responder.ThenAnswer(QMessageBox::Ok);
        EXPECT_FALSE(CloseBy(form, path));
        // Each path shows the refusal exactly once and keeps both tabs.
        EXPECT_EQ(responder.Texts, std::vector<QString> { expected });
        EXPECT_EQ(form.TabCount(), 2);
    }

    // Close All closes what comes before the busy document and stops there.
    form.PageControl()->setCurrentIndex(0);
    {
        TModalResponder responder;
        responder.ThenAnswer(QMessageBox::Ok);
        EXPECT_FALSE(form.CloseAllDocuments());
        EXPECT_EQ(responder.Texts, std::vector<QString> { expected });
        ASSERT_EQ(form.TabCount(), 1);
        EXPECT_EQ(form.CurrentDocument(), document);
    }

    // With the flag cleared and nothing edited, the window closes without any question.
    setBusy(false);
    TModalResponder none;
    EXPECT_TRUE(form.close());
    EXPECT_EQ(none.Unexpected, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TMainFormBusyTest,
    ::testing::Values(TBusyCase { "Loading", true, "Cannot close while loading file '%1'." },
        TBusyCase { "Saving", false, "Cannot close while saving file '%1'." }),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- A document that holds less than its file --------------------------------------------------

TEST_F(TMainFormTest, SaveAfterAFailedLoadAsksForANameInsteadOfWritingOverTheFile)
{
    const QString file = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    TMainForm& form = StartForm({ file });
    ASSERT_EQ(form.CurrentDocument()->FileName(), file);
    ASSERT_TRUE(QFile::remove(file));
    {
        // Reading it again fails: the document now holds nothing of the file.
        TModalResponder responder;
        responder.ThenAnswer(QMessageBox::Ok);
        // The reopen reads on a worker. qWaitFor also covers a failure message that appears only
        // after WaitIdle has returned.
        form.ReopenWithEncoding(TTextEncoding::Utf8);
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(QTest::qWaitFor([&]() { return responder.Texts.size() == 1; }));
        EXPECT_TRUE(responder.Texts[0].contains(file));
    }
    // The file is back with real content, so a save in place would overwrite it. The rest of the
    // test shows that Save does not.
    WriteFile(QStringLiteral("data.csv"), SmallCsv);
    EXPECT_TRUE(form.CurrentDocument()->IsIncomplete());
    // With the document marked incomplete, an in-place save is not allowed, and the Save command
    // below must ask for a name.
    EXPECT_FALSE(form.CurrentDocument()->CanSaveInPlace());

    // Save asks for a name (cancelled here), and the file keeps its bytes.
    TModalResponder responder;
    bool askedForName = false;
    responder.Then([&](QWidget* modal) {
        // Records whether the first modal was a file dialog, then rejects it so nothing is
        // written.
        askedForName = qobject_cast<QFileDialog*>(modal) != nullptr;
        qobject_cast<QDialog*>(modal)->reject();
    });
    form.Action(QStringLiteral("actFileSave"))->trigger();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(askedForName);
    EXPECT_EQ(responder.Unexpected, 0);
    EXPECT_EQ(ReadFile(file), SmallCsv);
}

// ---- Files that another program changed -----------------------------------------------------------

TEST_F(TMainFormTest, SaveOverAFileAnotherProgramChangedAsksFirst)
{
    const QString file = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    TMainForm& form = StartForm({ file });
    EditActiveCell(0, 0, QStringLiteral("mine"));
    // Another program appends a row meanwhile.
    const QByteArray theirs = SmallCsv + "4,5,6\r\n";
    // Writing more bytes over the file makes it differ from what the document read at open.
    WriteFile(QStringLiteral("data.csv"), theirs);
    const QString question
        = QStringLiteral("\"%1\" was changed by another program since it was opened. Overwrite it?").arg(file);

    {
        TModalResponder responder;
        // Cancel writes nothing, and the edit stays unsaved.
        responder.ThenAnswer(QMessageBox::Cancel);
        form.Action(QStringLiteral("actFileSave"))->trigger();
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(responder.Texts, std::vector<QString> { question });
        EXPECT_EQ(ReadFile(file), theirs);
        EXPECT_TRUE(form.CurrentDocument()->Modified());
    }
    {
        TModalResponder responder;
        // Yes writes the document over theirs: the appended row is gone and the first cell reads
        // mine.
        responder.ThenAnswer(QMessageBox::Yes);
        form.Action(QStringLiteral("actFileSave"))->trigger();
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(responder.Texts, std::vector<QString> { question });
        EXPECT_EQ(ReadFile(file), QByteArray("mine,b,c\r\n1,2,3\r\n"));
    }
    // Saved: the file is the document's again, so the next save asks nothing.
    EditActiveCell(1, 0, QStringLiteral("again"));
    TModalResponder none;
    form.Action(QStringLiteral("actFileSave"))->trigger();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(none.Unexpected, 0);
    // Only the document's own edits appear; no question was shown on the way.
    EXPECT_EQ(ReadFile(file), QByteArray("mine,again,c\r\n1,2,3\r\n"));
}

TEST_F(TMainFormTest, ActivationReadsAChangedFileAgainOrOffersIt)
{
    const QString plain = WriteFile(QStringLiteral("plain.csv"), SmallCsv);
    const QString edited = WriteFile(QStringLiteral("edited.csv"), SmallCsv);
    TMainForm& form = StartForm({ plain, edited });
    // The edit goes to edited.csv, the active tab, while plain.csv stays unmodified.
    EditActiveCell(0, 0, QStringLiteral("mine"));
    WriteFile(QStringLiteral("plain.csv"), SmallCsv + "7,8,9\r\n");
    WriteFile(QStringLiteral("edited.csv"), SmallCsv + "4,5,6\r\n");

    TModalResponder responder;
    responder.ThenAnswer(QMessageBox::No);
    // Called directly rather than by activating the window. No answers the one question asked.
    form.CheckFilesChangedOutside();
    ASSERT_TRUE(WaitIdle());
    // The unmodified document was read again; the one with changes was offered and kept.
    EXPECT_EQ(responder.Texts,
        std::vector<QString> {
            QStringLiteral("\"%1\" was changed by another program. Read it again and lose your changes?")
                .arg(edited) });
    // Row 3, column A of plain.csv holds 7, from the appended line, which shows the file was read
    // again.
    EXPECT_EQ(form.FrameAt(0)->Sheet().Cell(0, 2), "7");
    EXPECT_EQ(form.FrameAt(1)->Sheet().Cell(0, 0), "mine");
    // An empty third row shows edited.csv was not read again, so its appended line never arrived.
    EXPECT_EQ(form.FrameAt(1)->Sheet().Cell(0, 2), "");
    // Once per change: the next activation asks nothing more.
    form.CheckFilesChangedOutside();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(responder.Unexpected, 0);
}

// ---- Stopping a load ---------------------------------------------------------------------------

class TMainFormLoadTest : public TMainFormTest
{
protected:
    // A window whose loads wait at the gate, with the untitled document of its start.
    TMainForm& StartGatedForm()
    {
        FForm = std::make_unique<TMainForm>();
        // Shell open requests are recorded in ShellOpened instead of being passed on.
        FForm->ShellOpenHook = [this](const QString& target) { ShellOpened.push_back(target); };
        FForm->FrameCreatedHook = [this](TEditorFrame& frame) {
            // The factory reads FGate through this at call time, so assigning a new gate later
            // affects only loads started afterwards.
            frame.TextMeasureFactory = [this](const QFont&, const std::shared_ptr<IFileInfo>&) { return FGate; };
        };
        // The hooks are set before Startup, so the untitled start-up frame measures through the
        // gate as well.
        FForm->Startup({});
        WaitIdle();
        return *FForm;
    }
    // Opens the gated file and waits until rows are on show.
    void OpenGated(TMainForm& form)
    {
        form.OpenDocument(FGatedPath);
        // The gate holds the load, so it is still running when checked right after OpenDocument.
        ASSERT_TRUE(form.ActiveFrame()->IsLoadRunning());
        ASSERT_TRUE(WaitForShownRows(form.ActiveFrame()->Sheet(), RowsBeforeTheGateHolds));
    }
    void TearDown() override
    {
        // Opening the gate lets any held load end, so no worker is left waiting on it once the
        // form is destroyed.
        FGate->Open();
        TMainFormTest::TearDown();
    }

    std::shared_ptr<TGateMeasure> FGate = std::make_shared<TGateMeasure>();
    // FGatedPath below is built from these bytes, so it must stay declared after them.
    const std::string FGatedBytes = GatedFile();
    const QString FGatedPath = WriteFile(QStringLiteral("gated.csv"), QByteArray::fromStdString(FGatedBytes));
};

TEST_F(TMainFormLoadTest, CancelGivesBackTheUntitledTabOrClosesTheLoadsOwn)
{
    TMainForm& form = StartGatedForm();
    ASSERT_EQ(form.TabCount(), 1);
    const QString untitled = form.CurrentDocument()->FileName();
    ASSERT_TRUE(form.CurrentDocument()->IsNew());
    // The status bar's Cancel button is hidden while no load runs.
    EXPECT_FALSE(form.CancelLoadButton()->isVisible());

    // Into the untitled tab, stopped with the status bar's button: the tab is as it was.
    OpenGated(form);
    EXPECT_EQ(form.TabCount(), 1);
    EXPECT_TRUE(form.CancelLoadButton()->isVisible());
    form.CancelLoadButton()->click();
    // Opened after the cancel click so the held worker can end.
    FGate->Open();
    ASSERT_TRUE(WaitIdle());
    // Polled because the tab returns to its untitled state only once the stopped worker has ended.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return form.CurrentDocument()->IsNew(); }));
    EXPECT_EQ(form.TabCount(), 1);
    EXPECT_EQ(form.CurrentDocument()->FileName(), untitled);
    EXPECT_FALSE(form.CurrentDocument()->Modified());
    EXPECT_EQ(TabText(0), form.CurrentDocument()->DisplayName());
    // The cancelled load leaves no rows behind.
    EXPECT_EQ(form.ActiveFrame()->Sheet().UsedRowCount(), 0);
    EXPECT_FALSE(form.CancelLoadButton()->isVisible());

    // Into a tab of its own, stopped with Escape: that tab closes, the other stays.
    const QString small = WriteFile(QStringLiteral("small.csv"), SmallCsv);
    form.OpenDocument(small);
    ASSERT_TRUE(WaitIdle());
    // A new gate for the second load, picked up by the factory through FGate.
    FGate = std::make_shared<TGateMeasure>();
    OpenGated(form);
    ASSERT_EQ(form.TabCount(), 2);
    QTest::keyClick(form.ActiveFrame()->ActiveSpreadSheet(), Qt::Key_Escape);
    FGate->Open();
    // Up to 30 seconds for the cancelled load's tab to close.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return form.TabCount() == 1; }, 30000));
    EXPECT_EQ(form.CurrentDocument()->FileName(), small);
    // The file's bytes are unchanged, so stopping a load never writes to the file.
    EXPECT_EQ(ReadFile(FGatedPath), QByteArray::fromStdString(FGatedBytes));
    TModalResponder none;
    EXPECT_TRUE(form.close());
    EXPECT_EQ(none.Unexpected, 0);
}

TEST_F(TMainFormLoadTest, SessionCloseStopsALoadInsteadOfWaitingForIt)
{
    TMainForm& form = StartGatedForm();
    form.OpenDocument(WriteFile(QStringLiteral("small.csv"), SmallCsv));
    ASSERT_TRUE(WaitIdle());
    OpenGated(form);
    // Counts LoadCancelled on the loading frame, which must fire exactly once.
    QSignalSpy cancelled(form.ActiveFrame(), &TEditorFrame::LoadCancelled);
    TModalResponder none;
    // CloseWhenIdle is asked while the load is held. The window must hide and the load must count
    // as cancelled, with no question shown.
    form.CloseWhenIdle();
    FGate->Open();
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !form.isVisible(); }, 30000));
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(form.TabCount(), 0);
    EXPECT_EQ(none.Unexpected, 0);
    EXPECT_EQ(ReadFile(FGatedPath), QByteArray::fromStdString(FGatedBytes));
}

TEST_F(TMainFormLoadTest, ClosingALoadingDocumentAsksWhetherToStopTheLoad)
{
    for (TClosePath path :
        { TClosePath::CloseCommand, TClosePath::TabButton, TClosePath::CloseAll, TClosePath::Exit }) {
        SCOPED_TRACE(PathName(path));
        // Each path gets a fresh gate and a fresh window, built in that order, so the new frames
        // measure through the new gate.
        FGate = std::make_shared<TGateMeasure>();
        TMainForm& form = StartGatedForm();
        form.OpenDocument(WriteFile(QStringLiteral("small.csv"), SmallCsv));
        ASSERT_TRUE(WaitIdle());
        OpenGated(form);
        ASSERT_EQ(form.TabCount(), 2);
        const QString question = QStringLiteral("Stop loading file '%1' and close it?").arg(FGatedPath);

        // No: the load goes on.
        {
            TModalResponder responder;
            responder.ThenAnswer(QMessageBox::No);
            EXPECT_FALSE(CloseBy(form, path));
            EXPECT_EQ(responder.Texts, std::vector<QString> { question });
            EXPECT_EQ(form.TabCount(), 2);
            EXPECT_TRUE(form.ActiveFrame()->IsLoadRunning());
        }
        // Yes: the load stops and the document closes (with the window, for Exit).
        {
            TModalResponder responder;
            // The gate opens before Yes is clicked, so the stopped worker can end while the close
            // goes on.
            responder.Then([this](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                ASSERT_NE(box, nullptr);
                FGate->Open();
                box->button(QMessageBox::Yes)->click();
            });
            const bool closed = CloseBy(form, path);
            EXPECT_EQ(responder.Handled(), 1);
            EXPECT_EQ(responder.Unexpected, 0);
            // Exit and Close All leave no tabs. The other two paths close only the gated tab and
            // keep small.csv.
            if (path == TClosePath::Exit || path == TClosePath::CloseAll) {
                EXPECT_TRUE(closed);
                EXPECT_EQ(form.TabCount(), 0);
            } else {
                // The return value is accepted either way, as long as only the gated tab went.
                EXPECT_TRUE(closed || form.TabCount() == 1);
                EXPECT_EQ(form.TabCount(), 1);
            }
        }
        QTest::qWait(20);
        EXPECT_EQ(ReadFile(FGatedPath), QByteArray::fromStdString(FGatedBytes));
        // Destroys this iteration's window before the next one builds its own.
        FForm.reset();
    }
}

TEST_F(TMainFormTest, SaveAndSaveAsWaitForARunningWorker)
{
    const QString file = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    TMainForm& form = StartForm({ file });
    const std::shared_ptr<IFileInfo> document = form.CurrentDocument();
    // With the document marked loading, Save As and Save show no dialog and leave the file name
    // unchanged.
    document->SetIsLoading(true);
    TModalResponder none;
    form.Action(QStringLiteral("actFileSaveAs"))->trigger();
    form.Action(QStringLiteral("actFileSave"))->trigger();
    QTest::qWait(50);
    EXPECT_EQ(none.Unexpected, 0);
    EXPECT_EQ(document->FileName(), file);
    // Cleared so the teardown can close the form.
    document->SetIsLoading(false);
}

TEST_F(TMainFormTest, ErrorsAreShownWithTheirMessageOrTheReadOnlyHint)
{
    TMainForm& form = StartForm();
    struct TCase
    {
        int32_t Kind;
        QString Expected;
    };
    const QString readOnly = QStringLiteral("File or device is read-only, or file is open in another application.\n"
                                            "Use 'File > Save As' to save file under a different name.");
    // Load and save errors show the message they carry. A file-create error shows the read-only
    // hint in place of that message.
    for (const TCase& c : { TCase { LoadError, QStringLiteral("Cannot open file") },
             TCase { SaveError, QStringLiteral("Cannot open file") }, TCase { FileCreateError, readOnly } }) {
        TModalResponder responder;
        responder.ThenAnswer(QMessageBox::Ok);
        form.ShowError(c.Kind, EvtnError(QStringLiteral("Cannot open file")));
        EXPECT_EQ(responder.Texts, std::vector<QString> { c.Expected });
    }
}

// ---- File dialogs ------------------------------------------------------------------------------

TEST_F(TMainFormTest, FileTypeFilterListsEveryTypeWithItsExtensions)
{
    // The filter is pairs of description and mask, separated by '|', with a trailing '|'.
    // DialogNameFilters turns each pair into one Qt filter: ';' in a mask becomes a space and *.*
    // becomes *.
    EXPECT_EQ(TMainForm::FileTypeFilter(),
        QStringLiteral("Comma delimited (*.csv)|*.csv|Tab delimited (*.txt;*.tab;*.tsv)|*.txt;*.tab;*.tsv|"
                       "Pipe delimited (*.txt;*.psv)|*.txt;*.psv|Semicolon delimited (*.csv)|*.csv|"));
    EXPECT_EQ(TMainForm::DialogNameFilters(TMainForm::FileTypeFilter() + QStringLiteral("All Files (*.*)|*.*")),
        (QStringList { QStringLiteral("Comma delimited (*.csv)"), QStringLiteral("Tab delimited (*.txt *.tab *.tsv)"),
            QStringLiteral("Pipe delimited (*.txt *.psv)"), QStringLiteral("Semicolon delimited (*.csv)"),
            QStringLiteral("All Files (*)") }));
}

TEST_F(TMainFormTest, ChangeFileExtReplacesOrAppends)
{
    struct TCase
    {
        const char* Name;
        const char* Ext;
        const char* Expected;
    };
    // Only the last dot of the file name counts. A dot in a folder name is ignored, a name without
    // an extension gains one, and an empty extension removes the old one.
    for (const TCase& c : { TCase { "data.csv", ".txt", "data.txt" }, TCase { "data", ".csv", "data.csv" },
             TCase { "a.b.csv", ".psv", "a.b.psv" }, TCase { "dir.x/data", ".csv", "dir.x/data.csv" },
             TCase { "data.csv", "", "data" } }) {
        EXPECT_EQ(TMainForm::ChangeFileExt(QLatin1String(c.Name), QLatin1String(c.Ext)), QLatin1String(c.Expected))
            << c.Name;
    }
}

TEST_F(TMainFormTest, OpenAndOpenAsRememberTheirFiltersApart)
{
    TMainForm& form = StartForm();
    // Preparing both commands creates two separate dialogs that the form keeps between uses.
    form.actFileOpenBeforeExecute(false);
    form.actFileOpenBeforeExecute(true);
    QFileDialog* open = form.OpenDialog(false);
    QFileDialog* openAs = form.OpenDialog(true);
    ASSERT_NE(open, openAs);
    EXPECT_EQ(open->nameFilters().size(), 5);
    EXPECT_EQ(open->nameFilters().last(), QStringLiteral("All Files (*)"));
    // Index 2 is Pipe delimited. After both dialogs are prepared again, Open still shows it while
    // Open As keeps the first type.
    open->selectNameFilter(open->nameFilters().at(2));

    form.actFileOpenBeforeExecute(false);
    form.actFileOpenBeforeExecute(true);
    EXPECT_EQ(open->selectedNameFilter(), QStringLiteral("Pipe delimited (*.txt *.psv)"));
    EXPECT_EQ(openAs->selectedNameFilter(), QStringLiteral("Comma delimited (*.csv)"));
}

TEST_F(TMainFormTest, OpenTakesSeveralFilesEachToItsTab)
{
    const QString first = WriteFile(QStringLiteral("first.csv"), SmallCsv);
    const QString second = WriteFile(QStringLiteral("second.csv"), QByteArray("x,y\r\n"));
    TMainForm& form = StartForm();
    TModalResponder responder;
    responder.Then([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(FDir.path());
        auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nameBox, nullptr);
        // Both names quoted in one line select two files at once.
        nameBox->setText(QStringLiteral("\"first.csv\" \"second.csv\""));
        // Waits up to five seconds for both names to be taken. On failure the dialog is rejected
        // first, so the modal loop ends before FAIL leaves the handler.
        if (!QTest::qWaitFor([&]() { return dialog->selectedFiles().size() == 2; }, 5000)) {
            dialog->reject();
            FAIL() << dialog->selectedFiles().join(u' ').toStdString();
        }
        static_cast<QDialog*>(dialog)->accept();
    });
    form.Action(QStringLiteral("actFileOpen"))->trigger();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(responder.Unexpected, 0);
    // The first reuses the untitled tab, the second gets a tab of its own.
    ASSERT_EQ(form.TabCount(), 2);
    EXPECT_EQ(TabText(0), QStringLiteral("first.csv"));
    EXPECT_EQ(TabText(1), QStringLiteral("second.csv"));
    // Newest first: second.csv, opened last, leads the recent list.
    EXPECT_EQ(form.RecentFiles().mid(0, 2), (QStringList { second, first }));
}

TEST_F(TMainFormTest, OpenAsAlwaysAsksForTheFileType)
{
    const QString file = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    TMainForm& form = StartForm();
    TModalResponder responder;
    responder.Then([&](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Open As"));
        AcceptFile(modal, file);
    });
    // The file type chooser; cancelled, the file still loads.
    responder.Then([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    form.Action(QStringLiteral("actFileOpenAs"))->trigger();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(responder.AllHandled());
    EXPECT_EQ(responder.Unexpected, 0);
    EXPECT_EQ(form.TabCount(), 1);
    EXPECT_EQ(TabText(0), QStringLiteral("data.csv"));
    EXPECT_EQ(form.RecentFiles().value(0), file);
}

TEST_F(TMainFormTest, SaveAsSwitchesTheProposedExtensionWithTheType)
{
    TMainForm& form = StartForm();
    // The dialog is prepared without running it modally, then shown so its widgets can be driven
    // directly.
    form.actFileSaveAsBeforeExecute();
    QFileDialog* dialog = form.SaveAsDialog();
    dialog->show();
    auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* typeBox = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(nameBox, nullptr);
    ASSERT_NE(typeBox, nullptr);
    EXPECT_EQ(typeBox->count(), 4); // no All Files entry
    // File1 is the name proposed for the untitled start-up document.
    EXPECT_EQ(nameBox->text(), QStringLiteral("File1"));
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("csv"));

    nameBox->setText(QStringLiteral("data.csv"));
    // One step down selects Tab delimited. The typed name's extension and the default suffix both
    // switch to txt.
    QTest::keyClick(typeBox, Qt::Key_Down); // Tab delimited: txt
    EXPECT_EQ(nameBox->text(), QStringLiteral("data.txt"));
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("txt"));

    nameBox->setText(QStringLiteral("plain"));
    // Two more steps from Tab delimited reach Semicolon delimited, and the bare name plain gains
    // .csv.
    QTest::keyClick(typeBox, Qt::Key_Down);
    QTest::keyClick(typeBox, Qt::Key_Down); // Semicolon delimited: csv
    EXPECT_EQ(nameBox->text(), QStringLiteral("plain.csv"));
    dialog->reject();

    // The dialog keeps the type it had.
    form.actFileSaveAsBeforeExecute();
    // Preparing the dialog again keeps the type chosen last time and its suffix.
    EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("Semicolon delimited (*.csv)"));
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("csv"));
}

TEST_F(TMainFormTest, SaveAsWritesWithTheChosenTypesDelimiter)
{
    const QString file = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    TMainForm& form = StartForm({ file });
    const QString target = FDir.filePath(QStringLiteral("out"));
    TModalResponder responder;
    responder.Then([&](QWidget* modal) {
        auto* typeBox = modal->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(typeBox, nullptr);
        QTest::keyClick(typeBox, Qt::Key_Down); // Tab delimited
        AcceptFile(modal, target);
    });
    form.Action(QStringLiteral("actFileSaveAs"))->trigger();
    ASSERT_TRUE(WaitIdle());
    // The target has no extension, so .txt comes from the chosen Tab delimited type.
    const QString saved = target + QStringLiteral(".txt");
    EXPECT_EQ(ReadFile(saved), QByteArray("a\tb\tc\r\n1\t2\t3\r\n"));
    EXPECT_EQ(form.CurrentDocument()->FileName(), saved);
    // Type index 1 is the second entry in the filter, Tab delimited.
    EXPECT_EQ(form.CurrentDocument()->FileTypeIndex(), 1);
    EXPECT_EQ(TabText(0), QStringLiteral("out.txt"));
    EXPECT_EQ(form.RecentFiles().value(0), saved);
    // The original stays as it was.
    EXPECT_EQ(ReadFile(file), SmallCsv);
}

TEST_F(TMainFormTest, SaveGoesToSaveAsForUntitledAndWorkbookDocuments)
{
    // Its content is plain text, yet with the .xls name Save still opens Save As, as it does for
    // the untitled case.
    const QString workbook = WriteFile(QStringLiteral("book.xls"), "a,b\r\n1,2\r\n");
    for (const QString& argument : { QString(), workbook }) {
        SCOPED_TRACE(argument.toStdString());
        TMainForm& form = StartForm(argument.isEmpty() ? QStringList() : QStringList { argument });
        TModalResponder responder;
        QString title;
        responder.Then([&](QWidget* modal) {
            title = modal->windowTitle();
            qobject_cast<QDialog*>(modal)->reject();
        });
        form.Action(QStringLiteral("actFileSave"))->trigger();
        EXPECT_EQ(title, QStringLiteral("Save As"));
        FForm.reset();
    }
}

TEST_F(TMainFormTest, WorkbookIsSavedAsTextBesideItNeverOverIt)
{
    const QString workbook = FDir.filePath(QStringLiteral("book.xls"));
    // A workbook fixture is copied in, and its bytes are kept to show it is never overwritten.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TABULON_FIXTURES_DIR "/workbook.xls"), workbook));
    const QByteArray original = ReadFile(workbook);
    TMainForm& form = StartForm({ workbook });
    ASSERT_TRUE(WaitIdle());

    // Save proposes the workbook's name with the type's extension and follows the type; a user
    // who still picks the workbook is asked again, and No (the default) writes nothing.
    {
        QString proposed;
        QString followed;
        QMessageBox::StandardButton defaultAnswer = QMessageBox::NoButton;
        TModalResponder responder;
        responder.Then([&](QWidget* modal) {
            auto* nameBox = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* typeBox = modal->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(nameBox, nullptr);
            ASSERT_NE(typeBox, nullptr);
            proposed = nameBox->text();
            QTest::keyClick(typeBox, Qt::Key_Down); // Tab delimited
            followed = nameBox->text();
            // Back up to Comma delimited before typing the workbook's own full path.
            QTest::keyClick(typeBox, Qt::Key_Up);
            nameBox->setText(workbook);
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_TRUE(QTest::qWaitFor([&]() { return dialog->selectedFiles().value(0) == workbook; }, 5000));
            // Accepted once this handler has returned: the dialog's own question comes next.
            QMetaObject::invokeMethod(qobject_cast<QDialog*>(modal), &QDialog::accept, Qt::QueuedConnection);
        });
        // Yes to the file dialog's question lets the choice through, and the workbook warning
        // follows as the next box.
        responder.Then([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            responder.Texts.push_back(box->text());
            box->button(QMessageBox::Yes)->click();
        });
        responder.Then([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            responder.Texts.push_back(box->text());
            // Records which button the warning offers as default, before No is clicked.
            defaultAnswer = box->standardButton(box->defaultButton());
            box->button(QMessageBox::No)->click();
        });
        form.Action(QStringLiteral("actFileSave"))->trigger();
        ASSERT_TRUE(WaitIdle());
        EXPECT_TRUE(responder.AllHandled());
        EXPECT_EQ(proposed, QStringLiteral("book.csv"));
        EXPECT_EQ(followed, QStringLiteral("book.txt"));
        ASSERT_EQ(responder.Texts.size(), 2u);
        EXPECT_EQ(responder.Texts[1],
            QStringLiteral("book.xls is an Excel workbook. Replacing it with delimited text loses its other sheets and "
                           "formatting. Replace it?"));
        EXPECT_EQ(defaultAnswer, QMessageBox::No);
        // After No the workbook keeps its bytes and the document keeps its name.
        EXPECT_EQ(ReadFile(workbook), original);
        EXPECT_EQ(form.CurrentDocument()->FileName(), workbook);
    }

    // The proposed name: the text goes beside the workbook and the tab takes its name.
    TModalResponder again;
    form.SaveAsDialog()->setProperty("responderSeen", false); // the dialog is kept between uses
    again.Then([&](QWidget* modal) { AcceptFile(modal, FDir.filePath(QStringLiteral("book.csv"))); });
    form.Action(QStringLiteral("actFileSave"))->trigger();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(QFile::exists(FDir.filePath(QStringLiteral("book.csv"))));
    EXPECT_EQ(TabText(0), QStringLiteral("book.csv"));
    // Saving beside the workbook leaves the workbook's bytes as they were.
    EXPECT_EQ(ReadFile(workbook), original);
    // From now on a plain text document: Save writes it in place.
    EXPECT_TRUE(form.CurrentDocument()->CanSaveInPlace());
}

} // namespace

namespace {

// A running save makes CloseWhenIdle wait rather than refuse or ask. The window stays through the
// 300 ms wait and closes once the save flag is cleared.
TEST_F(TMainFormTest, SessionCloseWaitsForTheWorkersInsteadOfRefusing)
{
    const QString file = WriteFile(QStringLiteral("data.csv"), SmallCsv);
    TMainForm& form = StartForm({ file });
    const std::shared_ptr<IFileInfo> document = form.CurrentDocument();
    document->SetIsSaving(true);
    TModalResponder none;
    form.CloseWhenIdle();
    QTest::qWait(300);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.TabCount(), 1);
    document->SetIsSaving(false);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !form.isVisible(); }, 5000));
    EXPECT_EQ(form.TabCount(), 0);
    EXPECT_EQ(none.Unexpected, 0);
}

} // namespace
