/*
 * Edits the application settings in a modal dialog: a tree on the left picks one of five pages in
 * a stacked widget, and LoadSettings fills the pages' check boxes and lists from the settings bag.
 * File types are edited in a working list built from the bag. The file-types page shows one type
 * at a time, and FCurrentIndex names the type whose fields are on screen, so cboFileTypeChange can
 * store them before showing another. The form writes to the bag only in btnOKClick, which stores
 * every control, the shown type and the list; Cancel only rejects.
 */
#include "ui/forms/OptionsForm.h"

#include "core/AppSettings.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "csv/FileType.h"
#include "ui/forms/CharacterLookup.h"
#include "ui/forms/DialogSupport.h"
#include "ui/forms/NewFileTypeForm.h"
#include "ui/help/HelpContext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Fixed width of the tree of pages; the stacked pages take the rest of the row.
constexpr int TreeWidth = 150;
// Roles of the tree items: the page each node shows.
constexpr int PageRole = Qt::UserRole;

QCheckBox* MakeCheckBox(const QString& caption, const QString& name, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    // The object name is what CheckBox and ComboBox look the control up by.
    box->setObjectName(name);
    return box;
}

QComboBox* MakeList(const QString& name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    // Not editable: the user only picks from the list, so currentIndex is either an item or -1.
    box->setEditable(false);
    return box;
}

QLabel* MakeHtmlLabel(const QString& html, QWidget* parent)
{
    auto* label = new QLabel(html, parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    // Rich text for bold captions and line breaks, shown only: the label takes no clicks or
    // selection.
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// A page of the page control: one group box with the page's caption filling it.
QGroupBox* MakePage(const QString& name, const QString& caption, QStackedWidget* pages)
{
    auto* page = new QWidget(pages);
    page->setObjectName(name);
    auto* group = new QGroupBox(caption, page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(group);
    // Each call appends one page, so the order of the Create...Page calls fixes the page indexes
    // that the tree's PageRole values point at.
    pages->addWidget(page);
    // Returns the group box, not the page, so callers lay their controls out inside the caption.
    return group;
}

// Keeps a stored index only when the list has that item: a value of 7 for a list of 4 gives -1, an
// empty selection, and btnOKClick then writes the loaded 7 back unchanged.
int IndexOrNone(int value, int count)
{
    return value >= 0 && value < count ? value : -1;
}
} // namespace

// Builds the pages, the tree and the buttons, connects every handler, then selects the first page
// and loads the settings. The connections come first so that ShowPage and LoadSettings already
// reach tvwOptionsChange and cboFileTypeChange through their signals.
TOptionsForm::TOptionsForm(QWidget* owner)
    : QDialog(owner)
    , FFileTypes(std::make_unique<TvtnFileTypeList>(AppSettings().Bag()))
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Options"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);
    // Default way to ask for a new type's name; btnNewFileTypeClick adds nothing when the hook is
    // empty or returns false.
    NewFileTypeHook = [](QWidget* dialog, QString& name) { return ExecuteNewFileType(dialog, name); };

    FCxPageControl = new QStackedWidget(this);
    FCxPageControl->setObjectName(QStringLiteral("cxPageControl"));
    // Page indexes follow these calls: General 0, File Type Options 1, Default Settings 2, File
    // Types 3, Updates 4. CreateTree numbers its nodes by position, so the two orders have to
    // match.
    CreateGeneralPage();
    CreateFileTypeOptionsPage();
    CreateDefaultSettingsPage();
    CreateFileTypesPage();
    CreateUpdatesPage();
    CreateTree();

    FBtnOK = new QPushButton(QStringLiteral("OK"), this);
    FBtnOK->setObjectName(QStringLiteral("btnOK"));
    FBtnOK->setDefault(true);
    FBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    FBtnCancel->setObjectName(QStringLiteral("btnCancel"));
    FBtnHelp = new QPushButton(QStringLiteral("Help"), this);
    FBtnHelp->setObjectName(QStringLiteral("btnHelp"));

    auto* body = new QHBoxLayout;
    body->addWidget(FTvwOptions);
    body->addWidget(FCxPageControl, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FBtnOK);
    buttons->addWidget(FBtnCancel);
    buttons->addWidget(FBtnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    // The lambdas drop the signals' arguments; each handler reads the controls' current state
    // itself.
    connect(FTvwOptions, &QTreeWidget::currentItemChanged, this, [this]() { tvwOptionsChange(); });
    // A change in either box re-runs the rule that keeps the two options from being turned on
    // together.
    connect(FChkSaveColumnWidth, &QCheckBox::toggled, this, [this]() { ApplyCheckBoxRule(); });
    connect(FChkAutosizeToBestFit, &QCheckBox::toggled, this, [this]() { ApplyCheckBoxRule(); });
    connect(FCboFileType, &QComboBox::currentIndexChanged, this, [this]() { cboFileTypeChange(); });
    connect(FBtnNewFileType, &QPushButton::clicked, this, [this]() { btnNewFileTypeClick(); });
    connect(FBtnDeleteFileType, &QPushButton::clicked, this, [this]() { btnDeleteFileTypeClick(); });
    connect(FBtnOK, &QPushButton::clicked, this, [this]() { btnOKClick(); });
    // Cancel writes nothing, since the settings bag is changed only in btnOKClick.
    connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FBtnHelp, &QPushButton::clicked, this, [this]() { btnHelpClick(); });

    // Creation: the first node, both lookups, the working list, the controls.
    FCurrentIndex = 0;
    ShowPage(pgGeneralOptions);
    // Both character lists are set up before LoadSettings, which selects values in them.
    SetupCharacterLookup(this, FCboFileTypesASCIILookup);
    SetupCharacterLookup(this, FCboQuoteCharacter);
    // FCurrentIndex is 0 here, so when the loaded list has types, cboFileTypeChange sees no change
    // of selection and shows type 0 without first storing the still empty fields over it.
    LoadSettings();

    // Polishing first lets the minimum size count the style's fonts and margins; the dialog is
    // then fixed at the larger of design and needed size in each direction.
    ensurePolished();
    const QSize needed = layout->minimumSize();
    setFixedSize(std::max(DesignWidth, needed.width()), std::max(DesignHeight, needed.height()));
}

TOptionsForm::~TOptionsForm() = default;

// ---- Layout ------------------------------------------------------------------------------------

void TOptionsForm::CreateTree()
{
    FTvwOptions = new QTreeWidget(this);
    FTvwOptions->setObjectName(QStringLiteral("tvwOptions"));
    FTvwOptions->setHeaderHidden(true);
    FTvwOptions->setColumnCount(1);
    FTvwOptions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTvwOptions->setSelectionMode(QAbstractItemView::SingleSelection);
    FTvwOptions->setItemsExpandable(false); // always fully expanded
    FTvwOptions->setRootIsDecorated(false);
    FTvwOptions->setFixedWidth(TreeWidth);

    // Five nodes: three at the top level and two under File Type Options.
    new QTreeWidgetItem(FTvwOptions, { QStringLiteral("General Options") });
    auto* fileTypeOptions = new QTreeWidgetItem(FTvwOptions, { QStringLiteral("File Type Options") });
    new QTreeWidgetItem(fileTypeOptions, { QStringLiteral("Default Settings") });
    new QTreeWidgetItem(fileTypeOptions, { QStringLiteral("File Types") });
    new QTreeWidgetItem(FTvwOptions, { QStringLiteral("Updates") });
    FTvwOptions->expandAll();
    // A node shows the page at its position in the expanded tree.
    int position = 0;
    // The iterator walks parents before their children, so the nodes get General Options 0, File
    // Type Options 1, Default Settings 2, File Types 3 and Updates 4, the same order in which the
    // pages were added.
    for (QTreeWidgetItemIterator it(FTvwOptions); *it != nullptr; ++it)
        (*it)->setData(0, PageRole, position++);
}

void TOptionsForm::CreateGeneralPage()
{
    QGroupBox* group = MakePage(QStringLiteral("tabGeneralOptions"), QStringLiteral("General"), FCxPageControl);
    FChkOpenLastFileOnStart
        = MakeCheckBox(QStringLiteral("Open last file on start"), QStringLiteral("chkOpenLastFileOnStart"), group);
    FChkFreezeFirstRow
        = MakeCheckBox(QStringLiteral("First row is read-only by default"), QStringLiteral("chkFreezeFirstRow"), group);
    FChkSaveColumnWidth
        = MakeCheckBox(QStringLiteral("Remember column widths"), QStringLiteral("chkSaveColumnWidth"), group);
    FChkUnhideColumns
        = MakeCheckBox(QStringLiteral("&Unhide columns when opening file"), QStringLiteral("chkUnhideColumns"), group);
    // Starts disabled; ApplyCheckBoxRule, run by LoadSettings, enables it whenever Remember column
    // widths is checked.
    FChkUnhideColumns->setEnabled(false);
    FChkAutosizeToBestFit
        = MakeCheckBox(QStringLiteral("Auto-size columns to best fit"), QStringLiteral("chkAutosizeToBestFit"), group);
    // Kept for its stored value; nothing on this system acts on it.
    FChkIntegrateWithExplorer
        = MakeCheckBox(QStringLiteral("Integrate with Explorer"), QStringLiteral("chkIntegrateWithExplorer"), group);
    FChkIntegrateWithExplorer->setVisible(false);

    auto* layout = new QVBoxLayout(group);
    layout->addWidget(FChkOpenLastFileOnStart);
    layout->addWidget(FChkFreezeFirstRow);
    layout->addWidget(FChkSaveColumnWidth);
    auto* indented = new QHBoxLayout;
    // The indent shows that the box depends on Remember column widths above it.
    indented->addSpacing(20);
    indented->addWidget(FChkUnhideColumns);
    layout->addLayout(indented);
    layout->addWidget(FChkAutosizeToBestFit);
    layout->addWidget(FChkIntegrateWithExplorer);
    layout->addStretch(1);
}

void TOptionsForm::CreateFileTypeOptionsPage()
{
    QGroupBox* group
        = MakePage(QStringLiteral("tabFileTypeOptions"), QStringLiteral("File Type Options"), FCxPageControl);
    QLabel* text = MakeHtmlLabel(
        QStringLiteral("Select <b>Default Settings</b> to specify common settings applied to all file types."
                       "<br><br>Select <b>File Types</b> to add, edit, and remove types of delimited text files."),
        group);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(text);
    layout->addStretch(1);
}

void TOptionsForm::CreateDefaultSettingsPage()
{
    QGroupBox* group = MakePage(
        QStringLiteral("tabFileTypeDefaultSettings"), QStringLiteral("File Type Default Settings"), FCxPageControl);
    FCboQuoteValueWhen = MakeList(QStringLiteral("cboQuoteValueWhen"), group);
    // In TQuoteWhen's value order.
    FCboQuoteValueWhen->addItems({ QStringLiteral("Value contains NUL, quote, or delimiter characters"),
        QStringLiteral("Value contains non-printable, space, quote, or delimiter characters (recommended)"),
        QStringLiteral("Value contains delimiter character only"), QStringLiteral("Always quote value") });
    FCboQuoteValueWhen->setSizeAdjustPolicy(QComboBox::AdjustToContents); // the captions are read in full
    // Expanding lets the list fill the three grid columns it spans.
    FCboQuoteValueWhen->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* quoteWhenLabel = new QLabel(QStringLiteral("&Quote value when:"), group);
    quoteWhenLabel->setBuddy(FCboQuoteValueWhen);

    FCboQuoteCharacter = MakeList(QStringLiteral("cboQuoteCharacter"), group);
    auto* quoteCharacterLabel = new QLabel(QStringLiteral("Quote character:"), group);
    quoteCharacterLabel->setBuddy(FCboQuoteCharacter);

    FChkAppendDelimiterAtEOL = MakeCheckBox(
        QStringLiteral("&Append delimiter to end of line"), QStringLiteral("chkAppendDelimiterAtEOL"), group);

    FCboLineEnding = MakeList(QStringLiteral("cboLineEnding"), group);
    // In the order of the stored values.
    FCboLineEnding->addItems(
        { QStringLiteral("Windows (CR LF)"), QStringLiteral("Unix (LF)"), QStringLiteral("Same as the file") });
    auto* lineEndingLabel = new QLabel(QStringLiteral("Line ending:"), group);
    lineEndingLabel->setBuddy(FCboLineEnding);

    FChkKeepUnchangedRows = MakeCheckBox(
        QStringLiteral("Keep unchanged rows exactly as they were read"), QStringLiteral("chkKeepUnchangedRows"), group);

    // The captions are long: the list gets the page's whole width below its label.
    auto* layout = new QGridLayout(group);
    layout->addWidget(quoteWhenLabel, 0, 0, 1, 3);
    layout->addWidget(FCboQuoteValueWhen, 1, 0, 1, 3);
    layout->addWidget(quoteCharacterLabel, 2, 0);
    layout->addWidget(FCboQuoteCharacter, 2, 1);
    layout->addWidget(lineEndingLabel, 3, 0);
    layout->addWidget(FCboLineEnding, 3, 1);
    layout->addWidget(FChkAppendDelimiterAtEOL, 4, 0, 1, 3);
    layout->addWidget(FChkKeepUnchangedRows, 5, 0, 1, 3);
    // Column 2 is an empty stretch column, so the short lists in column 1 keep their size and the
    // rows that span three columns take the slack.
    layout->setColumnStretch(2, 1);
    // Row 6 is empty and takes the extra height, keeping the controls at the top.
    layout->setRowStretch(6, 1);
}

void TOptionsForm::CreateFileTypesPage()
{
    QGroupBox* group = MakePage(QStringLiteral("tabFileTypes"), QStringLiteral("File Types"), FCxPageControl);
    FCboFileType = MakeList(QStringLiteral("cboFileType"), group);
    FCboFileType->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* fileTypeLabel = new QLabel(QStringLiteral("File type:"), group);
    fileTypeLabel->setBuddy(FCboFileType);
    FBtnNewFileType = new QPushButton(QStringLiteral("New..."), group);
    FBtnNewFileType->setObjectName(QStringLiteral("btnNewFileType"));
    FBtnDeleteFileType = new QPushButton(QStringLiteral("Delete"), group);
    FBtnDeleteFileType->setObjectName(QStringLiteral("btnDeleteFileType"));

    // The Options box holds the fields of the one type selected above; StoreShownFileType copies
    // them back into the list.
    auto* options = new QGroupBox(QStringLiteral("Options"), group);
    FTxtFileTypeExtensions = new QLineEdit(options);
    FTxtFileTypeExtensions->setObjectName(QStringLiteral("txtFileTypeExtensions"));
    auto* extensionsLabel = new QLabel(QStringLiteral("Extensions:"), options);
    extensionsLabel->setBuddy(FTxtFileTypeExtensions);
    QLabel* hint = MakeHtmlLabel(QStringLiteral("Separate each file extension with a semicolon. Do not include the "
                                                "period before the extension.  Example: csv; txt; dat"),
        options);
    FCboFileTypesASCIILookup = MakeList(QStringLiteral("cboFileTypesASCIILookup"), options);
    auto* lookupLabel = new QLabel(QStringLiteral("Select a delimiter character:"), options);
    lookupLabel->setBuddy(FCboFileTypesASCIILookup);

    auto* extensionsRow = new QGridLayout;
    extensionsRow->addWidget(extensionsLabel, 0, 0);
    extensionsRow->addWidget(FTxtFileTypeExtensions, 0, 1);
    extensionsRow->addWidget(hint, 1, 1);
    extensionsRow->setColumnStretch(1, 1);
    auto* delimiterRow = new QHBoxLayout;
    delimiterRow->addWidget(lookupLabel);
    delimiterRow->addWidget(FCboFileTypesASCIILookup);
    delimiterRow->addStretch(1);
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->addLayout(extensionsRow);
    optionsLayout->addLayout(delimiterRow);

    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(fileTypeLabel);
    typeRow->addWidget(FCboFileType, 1);
    typeRow->addWidget(FBtnNewFileType);
    typeRow->addWidget(FBtnDeleteFileType);
    auto* layout = new QVBoxLayout(group);
    layout->addLayout(typeRow);
    layout->addWidget(options);
    layout->addStretch(1);

    // Tab order runs from the type list through its buttons to the selected type's fields.
    setTabOrder(FCboFileType, FBtnNewFileType);
    setTabOrder(FBtnNewFileType, FBtnDeleteFileType);
    setTabOrder(FBtnDeleteFileType, FTxtFileTypeExtensions);
    setTabOrder(FTxtFileTypeExtensions, FCboFileTypesASCIILookup);
}

void TOptionsForm::CreateUpdatesPage()
{
    QGroupBox* group = MakePage(QStringLiteral("tabUpdates"), QStringLiteral("Updates"), FCxPageControl);
    FCboCheckForUpdates = MakeList(QStringLiteral("cboCheckForUpdates"), group);
    // The index is the stored value: 0 is At program startup, 4 is Never.
    FCboCheckForUpdates->addItems({ QStringLiteral("At program startup"), QStringLiteral("Once a day"),
        QStringLiteral("Once a week"), QStringLiteral("Once a month"), QStringLiteral("Never") });
    auto* label = new QLabel(QStringLiteral("Check for updates:"), group);
    label->setBuddy(FCboCheckForUpdates);
    FChkShowPromptBeforeUpdating = MakeCheckBox(
        QStringLiteral("Show prompt before updating"), QStringLiteral("chkShowPromptBeforeUpdating"), group);

    auto* layout = new QGridLayout(group);
    layout->addWidget(label, 0, 0);
    layout->addWidget(FCboCheckForUpdates, 0, 1);
    layout->addWidget(FChkShowPromptBeforeUpdating, 1, 0, 1, 3);
    // The same empty stretch column and row as on the default-settings page.
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(2, 1);
}

// ---- Loading -----------------------------------------------------------------------------------

void TOptionsForm::LoadSettings()
{
    // Reads every control from the settings bag, passing a default for each key.
    const TvtnPropertyBag& bag = AppSettings().Bag();
    FChkOpenLastFileOnStart->setChecked(bag.GetBool(SKeyOpenLastFileOnStart, false));
    FChkFreezeFirstRow->setChecked(bag.GetBool(SKeyFreezeFirstRow, false));
    FChkSaveColumnWidth->setChecked(bag.GetBool(SKeySaveColumnWidth, false));
    FChkUnhideColumns->setChecked(bag.GetBool(SKeyUnhideColumnsOnFileOpen, false));
    FChkAutosizeToBestFit->setChecked(bag.GetBool(SKeyAutoSizeToBestFit, false));
    FChkIntegrateWithExplorer->setChecked(bag.GetBool(SKeyIntegrateWithExplorer, false));
    ApplyCheckBoxRule(); // also when neither box changed

    // List values are stored as item indexes; the default 1 selects the second caption, the
    // recommended one.
    FLoadedQuoteWhen = bag.GetInteger(SKeyQuoteWhen, 1);
    FCboQuoteValueWhen->setCurrentIndex(IndexOrNone(FLoadedQuoteWhen, FCboQuoteValueWhen->count()));
    FLoadedQuoteCharacter = bag.GetInteger(SKeyQuoteCharacter, 34);
    // The loaded code is also kept, so OK can write it back when the lookup ends up with no
    // selection.
    SetCharacterLookupValue(FCboQuoteCharacter, FLoadedQuoteCharacter);
    FChkAppendDelimiterAtEOL->setChecked(bag.GetBool(SKeyAppendDelimiterAtEOL, false));
    FLoadedLineEnding = bag.GetInteger(SKeyLineEnding, DefaultLineEnding);
    FCboLineEnding->setCurrentIndex(IndexOrNone(FLoadedLineEnding, FCboLineEnding->count()));
    FChkKeepUnchangedRows->setChecked(bag.GetBool(SKeyKeepUnchangedRows, false));

    FLoadedAppUpdate = bag.GetInteger(SKeyAppUpdate, 0);
    FCboCheckForUpdates->setCurrentIndex(IndexOrNone(FLoadedAppUpdate, FCboCheckForUpdates->count()));
    FChkShowPromptBeforeUpdating->setChecked(bag.GetBool(SKeyPromptBeforeUpdating, false));

    {
        // Blocked while the list is refilled, so that cboFileTypeChange runs once, below, with the
        // list complete, and not for each cleared or added item.
        const QSignalBlocker blocker(FCboFileType);
        FCboFileType->clear();
        // Combo item i is type i of the working list; the add and delete handlers keep the two in
        // step.
        for (int i = 0; i < FFileTypes->Count(); ++i)
            FCboFileType->addItem(FFileTypes->Items(i)->Name);
        FCboFileType->setCurrentIndex(FFileTypes->Count() > 0 ? 0 : -1);
    }
    // Shows the fields of the first type, or empty fields when there is none.
    cboFileTypeChange();
}

// ---- Tree and pages ----------------------------------------------------------------------------

void TOptionsForm::ShowPage(int page)
{
    // Selects the node whose page is the given index; setCurrentItem then switches the stack
    // through tvwOptionsChange. An index that no node has changes nothing.
    for (QTreeWidgetItemIterator it(FTvwOptions); *it != nullptr; ++it) {
        if ((*it)->data(0, PageRole).toInt() == page) {
            FTvwOptions->setCurrentItem(*it);
            return;
        }
    }
}

int TOptionsForm::CurrentPage() const
{
    // The stack's index follows the tree, so this is the page of the selected node.
    return FCxPageControl->currentIndex();
}

void TOptionsForm::tvwOptionsChange()
{
    const QTreeWidgetItem* item = FTvwOptions->currentItem();
    // With no current node, the shown page stays as it is.
    if (item != nullptr)
        FCxPageControl->setCurrentIndex(item->data(0, PageRole).toInt());
}

// ---- General page ------------------------------------------------------------------------------

void TOptionsForm::ApplyCheckBoxRule()
{
    // Saving widths and auto-sizing exclude each other. With save on and auto-size off, auto-size
    // gets !true || false and is disabled, while saving gets !false || true and stays enabled, as
    // does the unhide box. With both off, both are enabled and the unhide box is not.
    const bool save = FChkSaveColumnWidth->isChecked();
    const bool autosize = FChkAutosizeToBestFit->isChecked();
    // A checked box stays enabled, so that settings holding both on can still be put right.
    FChkAutosizeToBestFit->setEnabled(!save || autosize);
    FChkSaveColumnWidth->setEnabled(!autosize || save);
    FChkUnhideColumns->setEnabled(save);
}

// ---- File types page ---------------------------------------------------------------------------

void TOptionsForm::StoreShownFileType()
{
    // Nothing to store when no type is shown, as when the list is empty and the selection is -1.
    if (FCurrentIndex < 0 || FCurrentIndex >= FFileTypes->Count())
        return;
    TvtnFileType* type = FFileTypes->Items(FCurrentIndex);
    // Writes into the working list's type, not the bag; btnOKClick saves the list.
    type->Extensions = FTxtFileTypeExtensions->text();
    const int code = CharacterLookupValue(FCboFileTypesASCIILookup);
    // A lookup with no selection leaves the type's delimiter unchanged.
    if (code >= 0)
        type->Delimiter = static_cast<char>(code);
}

void TOptionsForm::ShowCurrentFileType()
{
    if (FCurrentIndex >= 0 && FCurrentIndex < FFileTypes->Count()) {
        const TvtnFileType* type = FFileTypes->Items(FCurrentIndex);
        FTxtFileTypeExtensions->setText(type->Extensions);
        // The unsigned char cast keeps a byte above 127 at its code 128 to 255; where char is
        // signed, it would otherwise become negative.
        SetCharacterLookupValue(FCboFileTypesASCIILookup, static_cast<unsigned char>(type->Delimiter));
    } else {
        FTxtFileTypeExtensions->clear();
        SetCharacterLookupValue(FCboFileTypesASCIILookup, -1);
    }
    // The first type in the list cannot be deleted.
    FBtnDeleteFileType->setEnabled(FCurrentIndex > 0);
}

void TOptionsForm::cboFileTypeChange()
{
    const int selected = FCboFileType->currentIndex();
    // The fields on screen still belong to FCurrentIndex, so they are stored before the index
    // moves; when the selection is unchanged they are only shown again. Deleting type 2 of 3:
    // selecting 1 stores the fields into type 2, then shows type 1.
    if (selected != FCurrentIndex)
        StoreShownFileType();
    FCurrentIndex = selected;
    ShowCurrentFileType();
}

void TOptionsForm::btnNewFileTypeClick()
{
    QString name;
    // Nothing is added when the hook is missing or the user cancels.
    if (!NewFileTypeHook || !NewFileTypeHook(this, name))
        return;
    // The new type gets an empty extension list and delimiter 0, and goes to the end of both the
    // working list and the combo, keeping item i equal to type i.
    FFileTypes->Add(new TvtnFileType(name, QString(), 0));
    FCboFileType->addItem(name);
    // Stores the shown type and shows the new, empty one.
    FCboFileType->setCurrentIndex(FCboFileType->count() - 1);
}

void TOptionsForm::btnDeleteFileTypeClick()
{
    const int index = FCboFileType->currentIndex();
    // Refuses index 0, no selection and an index beyond the list, which matches the Delete button
    // being disabled for the first type.
    if (index <= 0 || index >= FFileTypes->Count())
        return;
    TvtnFileType* type = FFileTypes->Items(index);
    // Stores the shown fields and shows the previous type.
    FCboFileType->setCurrentIndex(index - 1);
    // Removed only after the selection moved to index - 1, so cboFileTypeChange stored into a type
    // still in the list. List and combo then both drop position index, and FCurrentIndex, now
    // index - 1, still names the shown type.
    FFileTypes->Remove(type);
    FCboFileType->removeItem(index);
}

// ---- Buttons -----------------------------------------------------------------------------------

void TOptionsForm::btnOKClick()
{
    // Writes every control into the bag. For a list with no selection it writes the value loaded
    // at the start, so an unknown stored value survives unchanged.
    TvtnPropertyBag& bag = AppSettings().Bag();
    bag.SetBool(SKeyOpenLastFileOnStart, FChkOpenLastFileOnStart->isChecked());
    bag.SetBool(SKeyFreezeFirstRow, FChkFreezeFirstRow->isChecked());
    bag.SetBool(SKeySaveColumnWidth, FChkSaveColumnWidth->isChecked());
    bag.SetBool(SKeyUnhideColumnsOnFileOpen, FChkUnhideColumns->isChecked());
    bag.SetBool(SKeyAutoSizeToBestFit, FChkAutosizeToBestFit->isChecked());
    bag.SetBool(SKeyIntegrateWithExplorer, FChkIntegrateWithExplorer->isChecked());

    const int quoteWhen = FCboQuoteValueWhen->currentIndex();
    bag.SetInteger(SKeyQuoteWhen, quoteWhen >= 0 ? quoteWhen : FLoadedQuoteWhen);
    const int quoteCharacter = CharacterLookupValue(FCboQuoteCharacter);
    bag.SetInteger(SKeyQuoteCharacter, quoteCharacter >= 0 ? quoteCharacter : FLoadedQuoteCharacter);
    bag.SetBool(SKeyAppendDelimiterAtEOL, FChkAppendDelimiterAtEOL->isChecked());
    const int lineEnding = FCboLineEnding->currentIndex();
    bag.SetInteger(SKeyLineEnding, lineEnding >= 0 ? lineEnding : FLoadedLineEnding);
    bag.SetBool(SKeyKeepUnchangedRows, FChkKeepUnchangedRows->isChecked());

    // The shown type's edits are still only in the controls; storing them first puts them into the
    // list that SaveFileTypes writes.
    StoreShownFileType();
    SaveFileTypes(bag, *FFileTypes);

    const int appUpdate = FCboCheckForUpdates->currentIndex();
    bag.SetInteger(SKeyAppUpdate, appUpdate >= 0 ? appUpdate : FLoadedAppUpdate);
    bag.SetBool(SKeyPromptBeforeUpdating, FChkShowPromptBeforeUpdating->isChecked());

    SaveSettingsReporting(this);
    accept();
}

void TOptionsForm::btnHelpClick()
{
    ShowHelpContext(HelpContext);
}

QCheckBox* TOptionsForm::CheckBox(const QString& objectName) const
{
    // Finds a check box of the form by object name, searching all descendants; returns nullptr
    // when none has that name.
    return findChild<QCheckBox*>(objectName);
}

QComboBox* TOptionsForm::ComboBox(const QString& objectName) const
{
    // The same search, for a list.
    return findChild<QComboBox*>(objectName);
}

void ExecuteOptions(QWidget* owner)
{
    // The dialog's result is not needed, because btnOKClick has already written the settings
    // before accepting.
    TOptionsForm form(owner);
    form.exec();
}
