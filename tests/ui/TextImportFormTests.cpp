/*
 * Tests the text import chooser, which is opened with a message template and a document and then
 * driven by clicks, keys or direct widget calls. The fixture's Show builds it as the editor frame
 * does and shows it without a modal loop. The tests check what it shows on opening and that
 * picking a file type proposes that type's delimiter in the lookup. They also check that only
 * accepting writes the lookup's code into the document's delimiter, while the document's file type
 * index stays. A notification counter proves a rejected dialog writes nothing, and
 * ExecuteTextImport is checked once inside a real modal loop.
 */
#include "UiTestSupport.h"
#include "core/PropertyBag.h"
#include "csv/FileType.h"
#include "csv/FileTypeInspector.h"
#include "ui/forms/CharacterLookup.h"
#include "ui/forms/TextImportForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

namespace {

// Counts the document's notifications: a chooser that is cancelled must write nothing.
class TNotificationCounter : public IObserver
{
public:
    // Holds a reference, so the document must outlive the counter; the tests declare the document
    // first so it is destroyed last.
    explicit TNotificationCounter(IFileInfo& fileInfo)
        : FFileInfo(fileInfo)
    {
        // Attaching here and detaching in the destructor ties the registration to the counter's
        // scope.
        FFileInfo.Subject().Attach(this);
        Count = 0; // attaching notifies once
    }
    ~TNotificationCounter() override { FFileInfo.Subject().Detach(this); }
    // Not copyable: only the constructed object attached itself, so a copy's destructor would
    // detach an observer that was never attached.
    TNotificationCounter(const TNotificationCounter&) = delete;
    TNotificationCounter& operator=(const TNotificationCounter&) = delete;

    // Counts every notification, whatever interface is passed.
    void Update(IInterface*) override { ++Count; }
    int Count = 0;

private:
    IFileInfo& FFileInfo;
};

// Item texts in list order, so a whole list compares in one expectation.
QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

class TextImportFormTest : public TUiSettingsTest
{
protected:
    // The chooser as the editor frame opens it, shown without a modal loop.
    std::unique_ptr<TTextImportForm> Show(const std::shared_ptr<IFileInfo>& fileInfo, const char* message)
    {
        auto form = std::make_unique<TTextImportForm>();
        form->SetMessage(QString::fromLatin1(message));
        form->SetFileInfo(fileInfo);
        form->show();
        // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
        // void; waiting for exposure settles focus and sizes before the test reads them.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
};

TEST_F(TextImportFormTest, OpensOnTheBestTypeWithTheMessageForTheExtension)
{
    const auto document = Document(QStringLiteral("data.csv"), 0);
    const auto form = Show(document, SAmbiguousFileType);

    EXPECT_EQ(form->windowTitle(), QStringLiteral("Text Import"));
    EXPECT_EQ(form->HtmlInfo()->text(),
        QStringLiteral(
            "More than one file type is associated to the file extension '.csv'.  Select the appropriate file "
            "type or specify the delimiter character."));
    EXPECT_EQ(form->HtmlInfo()->textFormat(), Qt::RichText);
    EXPECT_EQ(Items(form->FileTypeBox()),
        QStringList({ QString(), QStringLiteral("Comma delimited"), QStringLiteral("Tab delimited"),
            QStringLiteral("Pipe delimited"), QStringLiteral("Semicolon delimited") }));
    // Item 0 is the empty entry, so the document's file type index 0 is shown as item 1, "Comma
    // delimited".
    EXPECT_EQ(form->FileTypeBox()->currentIndex(), 1);
    EXPECT_EQ(form->DelimiterLookup()->currentText(), QStringLiteral(","));
    EXPECT_EQ(CharacterLookupValue(form->DelimiterLookup()), ',');
    // One row per byte code, 0 to 255.
    EXPECT_EQ(form->DelimiterLookup()->model()->rowCount(), 256);
    EXPECT_EQ(form->focusWidget(), form->FileTypeBox());
    // Lower bounds only, so styles with larger metrics still pass.
    EXPECT_GE(form->DelimiterLookup()->view()->minimumWidth(), 195);

    // The labels' accelerators lead to the lists.
    const auto* label1 = form->findChild<QLabel*>(QStringLiteral("Label1"));
    const auto* label2 = form->findChild<QLabel*>(QStringLiteral("Label2"));
    ASSERT_NE(label1, nullptr);
    ASSERT_NE(label2, nullptr);
    EXPECT_EQ(label1->text(), QStringLiteral("Select a &file type:"));
    EXPECT_EQ(label1->buddy(), form->FileTypeBox());
    EXPECT_EQ(label2->text(), QStringLiteral("Or select a &delimiter character:"));
    EXPECT_EQ(label2->buddy(), form->DelimiterLookup());
    EXPECT_EQ(form->OkButton()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(form->OkButton()->isDefault());
    EXPECT_EQ(form->CancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_GE(form->width(), 373);
    EXPECT_GE(form->height(), 188);

    // Accepting writes the lookup's ',' and leaves the file type index at 0.
    QTest::mouseClick(form->OkButton(), Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(document->Delimiter(), ',');
    EXPECT_EQ(document->FileTypeIndex(), 0);
}

// OkButton and ReturnKey accept the dialog; the other three reject it.
enum class TClose
{
    OkButton,
    ReturnKey,
    CancelButton,
    EscapeKey,
    CloseBox,
};

struct TChoiceCase
{
    // Also becomes the gtest name suffix, so it may hold only letters, digits and underscores.
    const char* Name;
    int BestIndex; // the document's file type before the dialog
    int FileTypeItem; // item chosen in cboFileType; -1: left as opened
    int LookupCode; // code chosen in the lookup afterwards; -1: left as it is
    TClose Close;
    char Delimiter; // the document's delimiter afterwards
};

// In the cancel cases the expected '\t' is the delimiter the document had before the dialog, since
// its best index is 1. With item 3 chosen and then a tab in the lookup, OK writes the tab and not
// the pipe, because only the lookup's code is written.
const TChoiceCase ChoiceCases[] = {
    { "pipe_and_ok", 1, 3, -1, TClose::OkButton, '|' },
    { "empty_item_and_ok_gives_code_0", 0, 0, -1, TClose::OkButton, '\0' },
    { "tab_in_the_lookup_wins_over_the_type", 0, 3, '\t', TClose::OkButton, '\t' },
    { "any_code_from_the_lookup", 0, -1, 0xA7, TClose::OkButton, static_cast<char>(0xA7) },
    { "return_key_is_ok", 0, 4, -1, TClose::ReturnKey, ';' },
    { "cancel_keeps_the_delimiter", 1, 3, ';', TClose::CancelButton, '\t' },
    { "escape_keeps_the_delimiter", 1, 3, -1, TClose::EscapeKey, '\t' },
    { "close_box_keeps_the_delimiter", 1, 0, -1, TClose::CloseBox, '\t' },
};

class TextImportFormChoiceTest : public TextImportFormTest, public ::testing::WithParamInterface<TChoiceCase>
{
};

TEST_P(TextImportFormChoiceTest, WritesOnlyTheLookupsCodeAndOnlyOnOk)
{
    const TChoiceCase& test = GetParam();
    const auto document = Document(QStringLiteral("data.txt"), test.BestIndex);
    const char before = document->Delimiter();
    const auto form = Show(document, SUnknownDelimiter);
    // Attached after Show, so notifications caused while the form opens are not counted; only what
    // closing writes is.
    TNotificationCounter notifications(*document);

    if (test.FileTypeItem >= 0)
        form->FileTypeBox()->setCurrentIndex(test.FileTypeItem);
    if (test.LookupCode >= 0)
        SetCharacterLookupValue(form->DelimiterLookup(), test.LookupCode);
    switch (test.Close) {
    case TClose::OkButton:
        QTest::mouseClick(form->OkButton(), Qt::LeftButton);
        break;
    case TClose::ReturnKey:
        // Return on the file type list reaches the default OK button.
        QTest::keyClick(form->FileTypeBox(), Qt::Key_Return);
        break;
    case TClose::CancelButton:
        QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
        break;
    case TClose::EscapeKey:
        QTest::keyClick(form->FileTypeBox(), Qt::Key_Escape);
        break;
    case TClose::CloseBox:
        // Closing the window rejects the dialog like Cancel.
        form->close();
        break;
    }

    EXPECT_FALSE(form->isVisible());
    const bool ok = test.Close == TClose::OkButton || test.Close == TClose::ReturnKey;
    EXPECT_EQ(form->result(), ok ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(document->Delimiter(), test.Delimiter);
    // The file type index never changes, even when OK is pressed with another type selected.
    EXPECT_EQ(document->FileTypeIndex(), test.BestIndex);
    // On reject, the delimiter must be untouched and the document must not have notified at all.
    if (!ok) {
        EXPECT_EQ(document->Delimiter(), before);
        EXPECT_EQ(notifications.Count, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, TextImportFormChoiceTest, ::testing::ValuesIn(ChoiceCases),
    [](const ::testing::TestParamInfo<TChoiceCase>& info) { return std::string(info.param.Name); });

TEST_F(TextImportFormTest, TheLookupFollowsTheFileTypeSelection)
{
    // Two more types in the settings: one with a delimiter, one just created (code 0).
    TvtnFileTypeList types;
    // Saved into the settings before the form is built, so its list holds 7 items: the empty one,
    // the four defaults and these two.
    types.Add(new TvtnFileType(QStringLiteral("Hash delimited"), QStringLiteral("hsh"), '#'));
    types.Add(new TvtnFileType(QStringLiteral("Fixed"), QString(), '\0'));
    SaveFileTypes(AppSettings().Bag(), types);

    // Best index 4 is "Hash delimited", shown as item 5 because of the leading empty item.
    const auto document = Document(QStringLiteral("data.hsh"), 4);
    const auto form = Show(document, SUnknownDelimiter);
    QComboBox* types_ = form->FileTypeBox();
    QComboBox* lookup = form->DelimiterLookup();
    ASSERT_EQ(types_->count(), 7);
    EXPECT_EQ(types_->currentIndex(), 5);
    EXPECT_EQ(lookup->currentText(), QStringLiteral("#"));

    struct
    {
        int Item;
        int Code;
        const char* Shown;
    } const cases[] = {
        { 1, ',', "," },
        { 2, '\t', "TAB" },
        { 3, '|', "|" },
        { 4, ';', ";" },
        { 5, '#', "#" },
        { 6, 0, "NUL" },
        { 0, -1, "" },
    };
    // Each type proposes its delimiter; code 9 is shown as "TAB", code 0 as "NUL", and the empty
    // item leaves the lookup at -1 with no text.
    for (const auto& test : cases) {
        types_->setCurrentIndex(test.Item);
        EXPECT_EQ(CharacterLookupValue(lookup), test.Code) << "item " << test.Item;
        EXPECT_EQ(lookup->currentText(), QString::fromUtf8(test.Shown)) << "item " << test.Item;
    }

    // Choosing the selected type again proposes its delimiter again.
    types_->setCurrentIndex(1);
    SetCharacterLookupValue(lookup, ' ');
    // Re-selecting the current index emits no index change, so the form must react to activated to
    // propose ',' again over the space.
    Q_EMIT types_->activated(1);
    EXPECT_EQ(CharacterLookupValue(lookup), ',');
}

TEST_F(TextImportFormTest, FormatsTheMessageWithTheExtension)
{
    struct
    {
        const char* Message;
        const char* Ext;
        const char* Shown;
    } const cases[] = {
        { SUnknownDelimiter, ".csv", SUnknownDelimiter },
        { "extension '%s'.", ".txt", "extension '.txt'." },
        { "extension '%s'.", "", "extension ''." },
        { "%s and %s", ".a", ".a and .a" },
        { "100%% of '%s'", ".x", "100% of '.x'" },
        // The extension comes from the file name and is never markup nor a template.
        { "'%s'", ".<b>&", "'.&lt;b&gt;&amp;'" },
        { "'%s'", ".%s", "'.%s'" },
    };
    // Every %s becomes the HTML-escaped extension and %% becomes %. The inserted extension is not
    // expanded again, so ".%s" stays literal. A template without %s comes back unchanged.
    for (const auto& test : cases) {
        EXPECT_EQ(TTextImportForm::FormatMessage(QString::fromUtf8(test.Message), QString::fromUtf8(test.Ext)),
            QString::fromUtf8(test.Shown))
            << test.Message << " / " << test.Ext;
    }

    // SetFileInfo formats at once; a new template is formatted with the same document.
    TTextImportForm form;
    // With no message set, the form formats SAmbiguousFileType with the document's extension, here
    // ".<i>".
    form.SetFileInfo(Document(QStringLiteral("list.<i>")));
    EXPECT_EQ(form.HtmlInfo()->text(),
        TTextImportForm::FormatMessage(QString::fromLatin1(SAmbiguousFileType), QStringLiteral(".<i>")));
    EXPECT_TRUE(form.HtmlInfo()->text().contains(QStringLiteral("'.&lt;i&gt;'")));
    // The new template has no %s, so the shown text equals it exactly.
    form.SetMessage(QString::fromLatin1(SUnknownDelimiter));
    EXPECT_EQ(form.HtmlInfo()->text(), QString::fromLatin1(SUnknownDelimiter));
}

TEST_F(TextImportFormTest, ExecuteTextImportRunsModallyAndTellsWhetherOkWasPressed)
{
    // A fresh document in each pass, so the cancel pass sees the original ',' again.
    for (const bool pressOk : { true, false }) {
        const auto document = Document(QStringLiteral("data.psv"), 0);
        bool clicked = false;
        // A zero-delay timer fires only once ExecuteTextImport's modal loop processes events. By
        // then the chooser is the active modal widget.
        QTimer::singleShot(0, [&]() {
            auto* dialog = qobject_cast<TTextImportForm*>(QApplication::activeModalWidget());
            // A failing ASSERT only returns from the lambda; clicked then stays false and the
            // check after the call fails.
            ASSERT_NE(dialog, nullptr);
            // Item 3 is "Pipe delimited", so accepting writes '|'.
            dialog->FileTypeBox()->setCurrentIndex(3);
            QTest::mouseClick(pressOk ? dialog->OkButton() : dialog->CancelButton(), Qt::LeftButton);
            clicked = true;
        });
        EXPECT_EQ(ExecuteTextImport(nullptr, QString::fromLatin1(SUnknownDelimiter), document), pressOk);
        EXPECT_TRUE(clicked);
        EXPECT_EQ(document->Delimiter(), pressOk ? '|' : ',');
    }
}

} // namespace
