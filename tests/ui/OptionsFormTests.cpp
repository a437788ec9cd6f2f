// The options dialog and the new file type dialog: the pages, the controls loaded from the
// settings, the check-box rule, editing the file-type list, and OK writing everything while Cancel
// writes nothing.

#include "DialogTestSupport.h"
#include "csv/FileType.h"
#include "ui/forms/CharacterLookup.h"
#include "ui/forms/NewFileTypeForm.h"
#include "ui/forms/OptionsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <memory>
#include <utility>
#include <vector>

namespace {

class OptionsFormTest : public TDialogTest
{
protected:
    void SetUp() override
    {
        TDialogTest::SetUp();
        // Saving first makes the file on disk match the in-memory settings, so FSavedBefore is the
        // byte-for-byte baseline that the Cancel test compares against.
        AppSettings().Save();
        FSavedBefore = SettingsFile();
    }
    // The dialog is destroyed before the base class tears down its test environment.
    void TearDown() override
    {
        FForm.reset();
        TDialogTest::TearDown();
    }

    // Each call replaces any earlier form with a fresh one, so the dialog reloads its controls
    // from the settings as they stand at that moment.
    TOptionsForm& Open()
    {
        FForm = std::make_unique<TOptionsForm>();
        // Stands in for the real prompt: answers are taken front first, an empty queue returns
        // false as a cancel would, and every call is counted either way.
        FForm->NewFileTypeHook = [this](QWidget*, QString& name) {
            ++NewFileTypeAsked;
            if (NewFileTypeAnswers.empty())
                return false;
            name = NewFileTypeAnswers.front();
            NewFileTypeAnswers.erase(NewFileTypeAnswers.begin());
            return true;
        };
        FForm->show();
        // Waiting until the window is exposed lets later isVisible checks reflect the real state
        // of the controls.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
        return *FForm;
    }

    // Reads the raw bytes of the settings file; a missing or unreadable file yields an empty
    // array.
    QByteArray SettingsFile() const
    {
        QFile file(AppSettings().FileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Snapshot of the in-memory key/value pairs, so a test can check the settings object as well
    // as the file on disk.
    std::vector<std::pair<QString, QString>> SettingsEntries() const { return AppSettings().Bag().Entries(); }

    QCheckBox* Check(const char* name) const { return FForm->CheckBox(QString::fromLatin1(name)); }
    QComboBox* Combo(const char* name) const { return FForm->ComboBox(QString::fromLatin1(name)); }
    // Changing the index runs the same handling as a user's choice, so the edits made to the type
    // shown before are kept, which the switching test relies on.
    void SelectFileType(int index) { Combo("cboFileType")->setCurrentIndex(index); }
    // Picks a character in a lookup as the user does (by its row).
    static void ChooseCharacter(QComboBox* lookup, int code) { SetCharacterLookupValue(lookup, code); }

    std::unique_ptr<TOptionsForm> FForm;
    QByteArray FSavedBefore;
    // Names the fake prompt hands out, first entry first; each one is removed when used.
    std::vector<QString> NewFileTypeAnswers;
    int NewFileTypeAsked = 0;
};

TEST_F(OptionsFormTest, OpensOnGeneralOptionsWithTheBuiltInTypes)
{
    TOptionsForm& form = Open();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Options"));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_GE(form.width(), TOptionsForm::DesignWidth);
    EXPECT_EQ(form.CurrentPage(), TOptionsForm::pgGeneralOptions);

    // The tree, fully expanded: each node shows the page at its position.
    QStringList nodes;
    // The iterator walks parents before children, so the list reads in tree order; any node with
    // children must already be expanded.
    for (QTreeWidgetItemIterator it(form.Tree()); *it != nullptr; ++it) {
        nodes << (*it)->text(0);
        EXPECT_TRUE((*it)->childCount() == 0 || (*it)->isExpanded());
    }
    EXPECT_EQ(nodes,
        QStringList({ QStringLiteral("General Options"), QStringLiteral("File Type Options"),
            QStringLiteral("Default Settings"), QStringLiteral("File Types"), QStringLiteral("Updates") }));
    // Object names of the stacked pages, in the same order as the tree nodes, so position pairs
    // each node with the page it must show.
    const char* pages[]
        = { "tabGeneralOptions", "tabFileTypeOptions", "tabFileTypeDefaultSettings", "tabFileTypes", "tabUpdates" };
    int position = 0;
    for (QTreeWidgetItemIterator it(form.Tree()); *it != nullptr; ++it, ++position) {
        form.Tree()->setCurrentItem(*it);
        EXPECT_EQ(form.Pages()->currentWidget()->objectName(), QString::fromLatin1(pages[position]));
    }

    // The four built-in types load with the first one selected, and its extensions and delimiter
    // fill the boxes.
    EXPECT_EQ(Combo("cboFileType")->currentText(), QStringLiteral("Comma delimited"));
    EXPECT_EQ(Combo("cboFileType")->count(), 4);
    EXPECT_EQ(form.ExtensionsBox()->text(), QStringLiteral("csv"));
    EXPECT_EQ(Combo("cboFileTypesASCIILookup")->currentText(), QStringLiteral(","));
    // Delete stays off while the first type is selected; TheFirstTypeCannotBeDeleted covers this
    // further.
    EXPECT_FALSE(form.DeleteFileTypeButton()->isEnabled());

    // The registered defaults.
    EXPECT_EQ(Combo("cboQuoteValueWhen")->currentIndex(), 1);
    // The character lookup reports a character code, here the double quote.
    EXPECT_EQ(CharacterLookupValue(Combo("cboQuoteCharacter")), 34);
    EXPECT_EQ(Combo("cboCheckForUpdates")->currentText(), QStringLiteral("Once a week"));
    EXPECT_TRUE(Check("chkShowPromptBeforeUpdating")->isChecked());
    // The Explorer box is hidden, yet OkWritesEveryControlAndSaves shows it still writes back the
    // value it loaded.
    EXPECT_FALSE(Check("chkIntegrateWithExplorer")->isVisible());
    // Unhide starts disabled; it becomes usable once Save column width is ticked, as the next
    // tests show.
    EXPECT_FALSE(Check("chkUnhideColumns")->isEnabled());
}

TEST_F(OptionsFormTest, MissingKeysShowTheReadersDefaults)
{
    // Clearing the bag removes every key, so each control falls back to the default its read
    // supplies, and the file-type list reads as empty.
    AppSettings().Bag().Clear();
    TOptionsForm& form = Open();
    for (const char* name : { "chkOpenLastFileOnStart", "chkFreezeFirstRow", "chkSaveColumnWidth", "chkUnhideColumns",
             "chkAutosizeToBestFit", "chkIntegrateWithExplorer", "chkAppendDelimiterAtEOL",
             "chkShowPromptBeforeUpdating" })
        EXPECT_FALSE(Check(name)->isChecked()) << name;
    EXPECT_EQ(Combo("cboQuoteValueWhen")->currentIndex(), 1);
    EXPECT_EQ(CharacterLookupValue(Combo("cboQuoteCharacter")), 34);
    // Without the key, updates fall back to index 0, not the "Once a week" that the saved defaults
    // give.
    EXPECT_EQ(Combo("cboCheckForUpdates")->currentIndex(), 0);
    EXPECT_EQ(Combo("cboFileType")->count(), 0);
    // With no types loaded there is nothing to delete.
    EXPECT_FALSE(form.DeleteFileTypeButton()->isEnabled());
}

TEST_F(OptionsFormTest, TheColumnWidthBoxesShutEachOtherOff)
{
    Open();
    QCheckBox* save = Check("chkSaveColumnWidth");
    QCheckBox* autosize = Check("chkAutosizeToBestFit");
    QCheckBox* unhide = Check("chkUnhideColumns");

    // Ticking Save column width disables Autosize and enables Unhide.
    save->click();
    EXPECT_FALSE(autosize->isEnabled());
    EXPECT_TRUE(unhide->isEnabled());
    EXPECT_TRUE(save->isEnabled());

    save->click();
    // Save is unticked again first; ticking Autosize then disables both Save and Unhide.
    autosize->click();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(unhide->isEnabled());
    EXPECT_TRUE(autosize->isEnabled());
}

// Stored settings can break the rule; the form then leaves both boxes enabled so the user can
// untick one of them.
TEST_F(OptionsFormTest, SettingsWithBothWidthOptionsOnCanStillBePutRight)
{
    AppSettings().Bag().SetBool(SKeySaveColumnWidth, true);
    AppSettings().Bag().SetBool(SKeyAutoSizeToBestFit, true);
    Open();
    QCheckBox* save = Check("chkSaveColumnWidth");
    QCheckBox* autosize = Check("chkAutosizeToBestFit");
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(autosize->isEnabled());
    autosize->click();
    // Unticking Autosize applies the rule again from Save's state: Save is on, so Autosize goes
    // off and Unhide comes on.
    EXPECT_FALSE(autosize->isEnabled()); // back to the rule
    EXPECT_TRUE(Check("chkUnhideColumns")->isEnabled());
}

TEST_F(OptionsFormTest, SwitchingTypesKeepsTheEditedFieldsAndCancelWritesNothing)
{
    const auto entriesBefore = SettingsEntries();
    TOptionsForm& form = Open();
    // Index 1 is the tab-delimited type, shown with its three extensions and TAB.
    SelectFileType(1);
    EXPECT_EQ(form.ExtensionsBox()->text(), QStringLiteral("txt; tab; tsv"));
    EXPECT_EQ(Combo("cboFileTypesASCIILookup")->currentText(), QStringLiteral("TAB"));
    // Both edits are made and then the type is switched away and back; they reappear, so each
    // switch stores the fields of the type being left.
    form.ExtensionsBox()->setText(QStringLiteral("tsv"));
    ChooseCharacter(Combo("cboFileTypesASCIILookup"), ';');
    SelectFileType(2);
    EXPECT_EQ(form.ExtensionsBox()->text(), QStringLiteral("txt; psv"));
    // Any type after the first can be deleted.
    EXPECT_TRUE(form.DeleteFileTypeButton()->isEnabled());
    SelectFileType(1);
    EXPECT_EQ(form.ExtensionsBox()->text(), QStringLiteral("tsv"));
    EXPECT_EQ(CharacterLookupValue(Combo("cboFileTypesASCIILookup")), ';');

    // Changes on two other pages as well, so Cancel is checked against edits across the whole
    // dialog.
    Check("chkFreezeFirstRow")->click();
    Combo("cboCheckForUpdates")->setCurrentIndex(4);
    QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // Neither the in-memory entries nor the file bytes may differ after Cancel.
    EXPECT_EQ(SettingsEntries(), entriesBefore);
    EXPECT_EQ(SettingsFile(), FSavedBefore);
}

TEST_F(OptionsFormTest, ANewTypeIsSavedWithItsExtensionAndDelimiter)
{
    NewFileTypeAnswers = { QStringLiteral("Fixed") };
    TOptionsForm& form = Open();
    // Selecting the last built-in type first shows that the new type is appended at index 4, not
    // inserted after the selection.
    SelectFileType(3);
    form.NewFileTypeButton()->click();
    EXPECT_EQ(NewFileTypeAsked, 1);
    EXPECT_EQ(Combo("cboFileType")->currentText(), QStringLiteral("Fixed"));
    EXPECT_EQ(form.CurrentIndex(), 4);
    EXPECT_EQ(form.ExtensionsBox()->text(), QString());
    // A new type starts with no extensions and the lookup's NUL entry as its delimiter.
    EXPECT_EQ(Combo("cboFileTypesASCIILookup")->currentText(), QStringLiteral("NUL"));
    EXPECT_TRUE(form.DeleteFileTypeButton()->isEnabled());
    form.ExtensionsBox()->setText(QStringLiteral("dat"));
    ChooseCharacter(Combo("cboFileTypesASCIILookup"), '|');
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);

    // A fresh settings object loaded from the file proves the values reached the disk, not only
    // memory.
    TvtnAppSettings saved(AppSettings().FileName());
    saved.Load();
    const TvtnFileTypeList types(saved.Bag());
    ASSERT_EQ(types.Count(), 5);
    EXPECT_EQ(types.Items(4)->Name, QStringLiteral("Fixed"));
    EXPECT_EQ(saved.Bag().Value(FileTypeExtensionKey(4)), QStringLiteral("dat"));
    EXPECT_EQ(saved.Bag().Value(FileTypeDelimiterKey(4)), QStringLiteral("|"));
    // The type that was selected before New keeps its name and delimiter.
    EXPECT_EQ(types.Items(3)->Name, QStringLiteral("Semicolon delimited")); // untouched
    EXPECT_EQ(types.Items(3)->Delimiter, ';');
}

TEST_F(OptionsFormTest, ACancelledNewTypeChangesNothing)
{
    TOptionsForm& form = Open();
    // No answers are queued, so the hook returns false like a cancelled prompt and the list and
    // the selection stay as they were.
    form.NewFileTypeButton()->click();
    EXPECT_EQ(NewFileTypeAsked, 1);
    EXPECT_EQ(Combo("cboFileType")->count(), 4);
    EXPECT_EQ(form.CurrentIndex(), 0);
    EXPECT_EQ(form.FileTypes().Count(), 4);
}

TEST_F(OptionsFormTest, DeletingTheThirdTypeShiftsTheFourthAndLeavesTheOldKeys)
{
    TOptionsForm& form = Open();
    // Type 3's extension is edited, then type 2 is edited and deleted: the edit to the deleted
    // type is lost, while type 3's edit moves down with it to index 2.
    SelectFileType(3);
    form.ExtensionsBox()->setText(QStringLiteral("scsv"));
    SelectFileType(2);
    form.ExtensionsBox()->setText(QStringLiteral("changed before delete"));
    form.DeleteFileTypeButton()->click();
    EXPECT_EQ(Combo("cboFileType")->count(), 3);
    // After deleting index 2 the selection falls back to index 1, the type before it.
    EXPECT_EQ(Combo("cboFileType")->currentIndex(), 1);
    EXPECT_EQ(form.ExtensionsBox()->text(), QStringLiteral("txt; tab; tsv"));
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);

    TvtnAppSettings saved(AppSettings().FileName());
    saved.Load();
    // The saved list holds each name followed by CR LF.
    EXPECT_EQ(saved.Bag().Value(SKeyFileTypes),
        QStringLiteral("Comma delimited\r\nTab delimited\r\nSemicolon delimited\r\n"));
    EXPECT_EQ(saved.Bag().Value(FileTypeExtensionKey(2)), QStringLiteral("scsv"));
    EXPECT_EQ(saved.Bag().Value(FileTypeDelimiterKey(2)), QStringLiteral(";"));
    // Index 3 keeps what it held: the keys beyond the new count are not removed.
    EXPECT_EQ(saved.Bag().Value(FileTypeExtensionKey(3)), QStringLiteral("csv"));
    EXPECT_EQ(saved.Bag().Value(FileTypeDelimiterKey(3)), QStringLiteral(";"));
    // The type count comes from the names list alone, so the stale keys at index 3 are not read
    // back as a type.
    EXPECT_EQ(TvtnFileTypeList(saved.Bag()).Count(), 3);
}

TEST_F(OptionsFormTest, TheFirstTypeCannotBeDeleted)
{
    TOptionsForm& form = Open();
    // Selecting index 1 enables Delete; deleting the tab type leaves index 0 selected, where
    // Delete is disabled again.
    SelectFileType(1);
    form.DeleteFileTypeButton()->click();
    EXPECT_EQ(Combo("cboFileType")->count(), 3);
    EXPECT_EQ(form.CurrentIndex(), 0);
    EXPECT_FALSE(form.DeleteFileTypeButton()->isEnabled());
    form.btnDeleteFileTypeClick(); // even when called directly
    // The method itself refuses to delete index 0, not only the disabled button.
    EXPECT_EQ(form.FileTypes().Count(), 3);
}

TEST_F(OptionsFormTest, OkWritesEveryControlAndSaves)
{
    // Set beforehand so the hidden Explorer box has a true value to carry through.
    AppSettings().Bag().SetBool(SKeyIntegrateWithExplorer, true);
    TOptionsForm& form = Open();
    Check("chkOpenLastFileOnStart")->click();
    Check("chkFreezeFirstRow")->click();
    // Save is ticked before Unhide because Unhide stays disabled until Save is on.
    Check("chkSaveColumnWidth")->click();
    Check("chkUnhideColumns")->click();
    Combo("cboQuoteValueWhen")->setCurrentIndex(3);
    // The apostrophe is stored as its character code, checked below as "39".
    ChooseCharacter(Combo("cboQuoteCharacter"), '\'');
    Check("chkAppendDelimiterAtEOL")->click();
    Combo("cboCheckForUpdates")->setCurrentIndex(4);
    Check("chkShowPromptBeforeUpdating")->click();
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);

    TvtnAppSettings saved(AppSettings().FileName());
    saved.Load();
    const TvtnPropertyBag& bag = saved.Bag();
    EXPECT_TRUE(bag.GetBool(SKeyOpenLastFileOnStart, false));
    EXPECT_TRUE(bag.GetBool(SKeyFreezeFirstRow, false));
    EXPECT_TRUE(bag.GetBool(SKeySaveColumnWidth, false));
    EXPECT_TRUE(bag.GetBool(SKeyUnhideColumnsOnFileOpen, false));
    // The default passed is true, so this holds only if the key was actually written as false.
    EXPECT_FALSE(bag.GetBool(SKeyAutoSizeToBestFit, true));
    EXPECT_TRUE(bag.GetBool(SKeyIntegrateWithExplorer, false)); // the hidden box writes back what it loaded
    EXPECT_EQ(bag.Value(SKeyQuoteWhen), QStringLiteral("3"));
    EXPECT_EQ(bag.Value(SKeyQuoteCharacter), QStringLiteral("39"));
    // Booleans are written as "-1" for true and "0" for false, as Append delimiter (ticked) and
    // the prompt box (unticked from its default on) show.
    EXPECT_EQ(bag.Value(SKeyAppendDelimiterAtEOL), QStringLiteral("-1"));
    EXPECT_EQ(bag.Value(SKeyAppUpdate), QStringLiteral("4")); // "Never"
    EXPECT_EQ(bag.Value(SKeyPromptBeforeUpdating), QStringLiteral("0"));
    EXPECT_EQ(TvtnFileTypeList(bag).Count(), 4);
    // A successful save shows no message box.
    EXPECT_TRUE(Messages.empty());
}

TEST_F(OptionsFormTest, StoredValuesWithoutAListItemAreWrittenBackUnchanged)
{
    // None of these values matches an item in its list, so the combos show no selection and OK
    // must leave the stored numbers as they were.
    AppSettings().Bag().SetInteger(SKeyQuoteWhen, 7);
    AppSettings().Bag().SetInteger(SKeyQuoteCharacter, 300);
    AppSettings().Bag().SetInteger(SKeyAppUpdate, -2);
    TOptionsForm& form = Open();
    EXPECT_EQ(Combo("cboQuoteValueWhen")->currentIndex(), -1);
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    // Checked in the in-memory bag, which OK writes to.
    EXPECT_EQ(AppSettings().Bag().Value(SKeyQuoteWhen), QStringLiteral("7"));
    EXPECT_EQ(AppSettings().Bag().Value(SKeyQuoteCharacter), QStringLiteral("300"));
    EXPECT_EQ(AppSettings().Bag().Value(SKeyAppUpdate), QStringLiteral("-2"));
}

TEST_F(OptionsFormTest, AFailedSaveIsReportedAndTheValuesStay)
{
    TOptionsForm& form = Open();
    // A folder where the settings file should be: the save cannot replace it.
    ResetAppSettings();
    const QString blocked = FDir.filePath(QStringLiteral("blocked.config"));
    // A file inside makes sure the path exists as a non-empty folder.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inside")));
    InitAppSettingsFromFile(blocked);
    Combo("cboCheckForUpdates")->setCurrentIndex(1);
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    // One warning reports the failed save.
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Icon, QMessageBox::Warning);
    EXPECT_FALSE(Messages[0].Text.isEmpty());
    // The written value stays in memory even though the file could not be saved.
    EXPECT_EQ(AppSettings().Bag().Value(SKeyAppUpdate), QStringLiteral("1"));
    // The dialog still closes as accepted.
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(OptionsFormTest, HelpAsksForItsTopic)
{
    TOptionsForm& form = Open();
    form.HelpButton()->click();
    // HelpContexts records each context requested, so exactly one request must have been made for
    // the form's topic.
    EXPECT_EQ(HelpContexts, std::vector<int>({ TOptionsForm::HelpContext }));
}

// ---- New file type -----------------------------------------------------------------------------

TEST_F(OptionsFormTest, NewFileTypeTakesTheNameAsTyped)
{
    // The new-type dialog is tested on its own, outside the options form's hook.
    TNewFileTypeForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("New file type"));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_TRUE(form.OkButton()->isDefault());
    EXPECT_EQ(form.focusWidget(), form.NameBox());
    // Leading and trailing spaces survive, so the name is returned as typed, without trimming.
    QTest::keyClicks(form.NameBox(), QStringLiteral("  My type "));
    // Return activates the default OK button.
    QTest::keyClick(form.NameBox(), Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.FileTypeName(), QStringLiteral("  My type "));
}

} // namespace

namespace {

TEST_F(OptionsFormTest, LineEndingAndKeepUnchangedRowsMakeTheRoundTrip)
{
    TOptionsForm& form = Open();
    // The page must be shown for the line-ending combo to count as visible.
    form.ShowPage(TOptionsForm::pgFileTypeDefaultSettings);
    QComboBox* lineEnding = Combo("cboLineEnding");
    QCheckBox* keep = Check("chkKeepUnchangedRows");
    ASSERT_NE(lineEnding, nullptr);
    ASSERT_NE(keep, nullptr);
    EXPECT_TRUE(lineEnding->isVisible());
    EXPECT_EQ(keep->text(), QStringLiteral("Keep unchanged rows exactly as they were read"));
    QStringList items;
    for (int i = 0; i < lineEnding->count(); ++i)
        items << lineEnding->itemText(i);
    EXPECT_EQ(items,
        QStringList(
            { QStringLiteral("Windows (CR LF)"), QStringLiteral("Unix (LF)"), QStringLiteral("Same as the file") }));
    // The registered defaults: CR LF, rows formatted.
    EXPECT_EQ(lineEnding->currentIndex(), 0);
    EXPECT_FALSE(keep->isChecked());

    // Index 2 is "Same as the file"; the key stores the index.
    lineEnding->setCurrentIndex(2);
    keep->click();
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    TvtnAppSettings saved(AppSettings().FileName());
    saved.Load();
    EXPECT_EQ(saved.Bag().Value(SKeyLineEnding), QStringLiteral("2"));
    EXPECT_EQ(saved.Bag().Value(SKeyKeepUnchangedRows), QStringLiteral("-1"));

    // Opened again, the dialog shows what was saved; Unix (LF) and off go back the same way.
    TOptionsForm& again = Open();
    EXPECT_EQ(Combo("cboLineEnding")->currentIndex(), 2);
    EXPECT_TRUE(Check("chkKeepUnchangedRows")->isChecked());
    Combo("cboLineEnding")->setCurrentIndex(1);
    Check("chkKeepUnchangedRows")->click();
    QTest::mouseClick(again.OkButton(), Qt::LeftButton);
    // The default of -1 would show if the key had not been written.
    EXPECT_EQ(AppSettings().Bag().GetInteger(SKeyLineEnding, -1), 1);
    EXPECT_FALSE(AppSettings().Bag().GetBool(SKeyKeepUnchangedRows, true));
}

TEST_F(OptionsFormTest, AStoredLineEndingWithoutAnItemIsWrittenBackUnchanged)
{
    // 9 lies beyond the three items, so the combo shows no selection.
    AppSettings().Bag().SetInteger(SKeyLineEnding, 9);
    TOptionsForm& form = Open();
    EXPECT_EQ(Combo("cboLineEnding")->currentIndex(), -1);
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_EQ(AppSettings().Bag().GetInteger(SKeyLineEnding, 0), 9);
}

} // namespace
