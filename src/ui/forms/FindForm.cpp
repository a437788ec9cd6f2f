/*
 * A non-modal find and replace dialog that deletes itself when closed. Construction creates the
 * controls, then loads the placement, the check states, the match option and both recent lists
 * from the settings. Each search or replace button hides the not-found label and saves the
 * options. Saving also moves the current texts to the top of their recent lists and writes the
 * settings file. The button then hands the texts to the IFindRequests object the dialog owns and
 * makes one request of it. The main window reports a search that found nothing through
 * ShowNotFound. Closing in any way runs FormClose once.
 */
#include "ui/forms/FindForm.h"

#include "core/AppSettings.h"
#include "core/SettingsKeys.h"
#include "ui/forms/DialogSupport.h"
#include "ui/forms/FindRequests.h"
#include "ui/grid/WaitCursor.h"
#include "ui/help/HelpContext.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <iterator>
#include <utility>

namespace {
QPushButton* MakeButton(const QString& caption, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

QComboBox* MakeRecentBox(const QString& name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    // The dialog keeps the lists itself (SaveOptions); Enter must reach the default button
    // without adding an entry, and typing must not complete a longer text from the list.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    // The box's own cap equals the list length that UpdateRecentList keeps, which is why that
    // method makes room before it inserts.
    box->setMaxCount(TFindForm::MaxRecentItems);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    box->setMinimumContentsLength(12);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

// No item is chosen after filling, so the edit field starts empty instead of showing the most
// recent entry.
void SetRecentItems(QComboBox* box, const QStringList& items)
{
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->clearEditText();
}
} // namespace

// FRequests is set before the controls exist; LoadOptions must follow CreateControls because it
// sets the controls' states.
TFindForm::TFindForm(QWidget* owner, std::unique_ptr<IFindRequests> requests)
    : QDialog(owner)
    , FRequests(std::move(requests))
{
    setObjectName(QStringLiteral("FindForm"));
    setWindowTitle(QStringLiteral("Find"));
    // A system menu and a close box, no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);
    setModal(false);
    // The dialog is deleted when closed, and the requests object it owns goes with it.
    setAttribute(Qt::WA_DeleteOnClose);

    CreateControls();
    LoadOptions();
}

TFindForm::~TFindForm() = default;

void TFindForm::CreateControls()
{
    FLblFindWhat = new QLabel(QStringLiteral("&Find:"), this);
    FLblFindWhat->setObjectName(QStringLiteral("lblFindWhat"));
    FCboFindWhat = MakeRecentBox(QStringLiteral("cboFindWhat"), this);
    // The buddy lets the "&F" mnemonic move focus to the find box; the Replace with label below
    // works the same way.
    FLblFindWhat->setBuddy(FCboFindWhat);

    FLblReplaceWith = new QLabel(QStringLiteral("&Replace with:"), this);
    FLblReplaceWith->setObjectName(QStringLiteral("lblReplaceWith"));
    FCboReplaceWith = MakeRecentBox(QStringLiteral("cboReplaceWith"), this);
    FLblReplaceWith->setBuddy(FCboReplaceWith);

    FLblNotFound = new QLabel(QStringLiteral("Not Found"), this);
    FLblNotFound->setObjectName(QStringLiteral("lblNotFound"));
    FLblNotFound->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = FLblNotFound->font();
    bold.setBold(true);
    FLblNotFound->setFont(bold);
    // Showing it must not shift the check boxes beside it.
    QSizePolicy keepRoom = FLblNotFound->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    FLblNotFound->setSizePolicy(keepRoom);
    FLblNotFound->hide();

    FChkIgnoreCase = new QCheckBox(QStringLiteral("&Ignore case"), this);
    FChkIgnoreCase->setObjectName(QStringLiteral("chkIgnoreCase"));
    FChkWrapAround = new QCheckBox(QStringLiteral("&Wrap around"), this);
    FChkWrapAround->setObjectName(QStringLiteral("chkWrapAround"));
    FCboOptions = new QComboBox(this);
    FCboOptions->setObjectName(QStringLiteral("cboOptions"));
    // The item's index is what gets stored under SKeySearchOptions, so these three items must keep
    // their order.
    FCboOptions->addItems({ QStringLiteral("Contains"), QStringLiteral("Starts with"), QStringLiteral("Full word") });
    FCboOptions->setCurrentIndex(0);
    FCboOptions->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    FBtnCountAll = MakeButton(QStringLiteral("&Count"), QStringLiteral("btnCountAll"), this);
    FBtnHelp = MakeButton(QStringLiteral("&Help"), QStringLiteral("btnHelp"), this);
    FBtnReplaceAll = MakeButton(QStringLiteral("Replace &All"), QStringLiteral("btnReplaceAll"), this);
    FBtnReplace = MakeButton(QStringLiteral("Replac&e"), QStringLiteral("btnReplace"), this);
    FBtnReplaceAndFind = MakeButton(QStringLiteral("Replace && Fin&d"), QStringLiteral("btnReplaceAndFind"), this);
    FBtnFindPrevious = MakeButton(QStringLiteral("&Previous"), QStringLiteral("btnFindPrevious"), this);
    FBtnFindNext = MakeButton(QStringLiteral("&Next"), QStringLiteral("btnFindNext"), this);
    // Enter in either box presses Next, because the combo boxes do not insert an entry on Enter.
    FBtnFindNext->setDefault(true);
    // Reachable only by Escape: no tab stop, never shown.
    FBtnClose = MakeButton(QStringLiteral("Close"), QStringLiteral("btnClose"), this);
    FBtnClose->setFocusPolicy(Qt::NoFocus);
    FBtnClose->setAutoDefault(false);
    FBtnClose->hide();

    auto* grid = new QGridLayout;
    grid->addWidget(FLblFindWhat, 0, 0);
    grid->addWidget(FCboFindWhat, 0, 1, 1, 3);
    grid->addWidget(FLblReplaceWith, 1, 0);
    grid->addWidget(FCboReplaceWith, 1, 1, 1, 3);
    grid->addWidget(FLblNotFound, 2, 0);
    grid->addWidget(FChkIgnoreCase, 2, 1);
    grid->addWidget(FChkWrapAround, 2, 2);
    grid->addWidget(FCboOptions, 2, 3);
    // Column 3 takes the spare width, so the options box, and the edit boxes that span to it, grow
    // with the dialog.
    grid->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FBtnCountAll);
    buttons->addWidget(FBtnHelp);
    buttons->addStretch(1);
    for (QPushButton* button : { FBtnReplaceAll, FBtnReplace, FBtnReplaceAndFind, FBtnFindPrevious, FBtnFindNext })
        buttons->addWidget(button);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Tab moves through the controls in this order; the hidden Close button is left out.
    QWidget* order[] = { FCboFindWhat, FCboReplaceWith, FChkIgnoreCase, FChkWrapAround, FCboOptions, FBtnCountAll,
        FBtnHelp, FBtnReplaceAll, FBtnReplace, FBtnReplaceAndFind, FBtnFindPrevious, FBtnFindNext };
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(FBtnFindNext, &QPushButton::clicked, this, [this]() { btnFindNextClick(); });
    connect(FBtnFindPrevious, &QPushButton::clicked, this, [this]() { btnFindPreviousClick(); });
    connect(FBtnCountAll, &QPushButton::clicked, this, [this]() { btnCountAllClick(); });
    connect(FBtnReplace, &QPushButton::clicked, this, [this]() { btnReplaceClick(); });
    connect(FBtnReplaceAndFind, &QPushButton::clicked, this, [this]() { btnReplaceAndFindClick(); });
    connect(FBtnReplaceAll, &QPushButton::clicked, this, [this]() { btnReplaceAllClick(); });
    connect(FBtnHelp, &QPushButton::clicked, this, [this]() { btnHelpClick(); });
    connect(FBtnClose, &QPushButton::clicked, this, &QDialog::reject);

    // The height is fixed; the width grows from the design's (or what the fonts need).
    ensurePolished();
    // ensurePolished above applies the style and font first, so this minimum is measured as the
    // dialog will draw it.
    const QSize needed = layout->minimumSize();
    setMinimumWidth(std::max(DesignWidth, needed.width()));
    setFixedHeight(std::max(DesignHeight, needed.height()));
}

// ---- Settings ----------------------------------------------------------------------------------

void TFindForm::LoadOptions()
{
    // The default size is the minimum set in CreateControls. Under BothNonNegative, a missing or
    // negative stored corner centres the dialog on its owner.
    RestorePlacement(this, SKeyFindFormClass, QSize(minimumWidth(), minimumHeight()), parentWidget(),
        TStoredPositionRule::BothNonNegative);

    const TvtnPropertyBag& bag = AppSettings().Bag();
    FChkIgnoreCase->setChecked(bag.GetBool(SKeySearchIgnoreCase, true));
    FChkWrapAround->setChecked(bag.GetBool(SKeySearchWrapAround, true));
    const int option = bag.GetInteger(SKeySearchOptions, 0);
    // A stored index outside the list, such as 5 or -1, falls back to 0, which is Contains.
    FCboOptions->setCurrentIndex(option >= 0 && option < FCboOptions->count() ? option : 0);
    SetRecentItems(FCboFindWhat, RecentListFromText(bag.GetString(SKeySearchFindWhat, QString())));
    SetRecentItems(FCboReplaceWith, RecentListFromText(bag.GetString(SKeySearchReplaceWith, QString())));
}

void TFindForm::UpdateRecentList(QComboBox* comboBox)
{
    // The current text moves to the front, and a case-insensitive duplicate is removed first.
    // Example: with Foo, abc, x and the text foo, Foo is removed and the list becomes foo, abc, x,
    // keeping the casing just typed.
    const QString text = comboBox->currentText();
    for (int i = 0; i < comboBox->count(); ++i) {
        if (comboBox->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            comboBox->removeItem(i);
            break;
        }
    }
    // An empty text is not entered, but the rest of the list is kept.
    if (!text.isEmpty()) {
        // Room for the new entry first: the box refuses items beyond its maximum count.
        while (comboBox->count() >= MaxRecentItems)
            comboBox->removeItem(comboBox->count() - 1);
        comboBox->insertItem(0, text);
    }
    // Trims a list that is over the cap even when nothing was inserted.
    while (comboBox->count() > MaxRecentItems)
        comboBox->removeItem(comboBox->count() - 1);
    // Removing and inserting items moves the current item, which rewrites the edit text.
    if (text.isEmpty()) {
        comboBox->setCurrentIndex(-1);
        comboBox->clearEditText();
    } else {
        // Index 0 is the text just inserted, so the edit field shows the same text as before.
        comboBox->setCurrentIndex(0);
    }
}

QString TFindForm::RecentListText(const QComboBox* comboBox)
{
    // Each entry is followed by CR LF, so the entries a and b become a\r\nb\r\n, which
    // RecentListFromText reads back.
    QString text;
    for (int i = 0; i < comboBox->count(); ++i)
        text += comboBox->itemText(i) + QStringLiteral("\r\n");
    return text;
}

QStringList TFindForm::RecentListFromText(const QString& text)
{
    // Built once; any of the three line breaks splits the text, so text written with other breaks
    // also reads back.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList items;
    for (const QString& line : text.split(lineBreak)) {
        // Empty lines are not entries (the last one is what the final line break leaves).
        if (!line.isEmpty() && items.size() < MaxRecentItems)
            items.append(line);
    }
    return items;
}

void TFindForm::SaveOptions()
{
    // The lists are updated before they are written, so the text just searched for is stored at
    // their head.
    UpdateRecentList(FCboFindWhat);
    UpdateRecentList(FCboReplaceWith);
    TvtnPropertyBag& bag = AppSettings().Bag();
    bag.SetBool(SKeySearchIgnoreCase, FChkIgnoreCase->isChecked());
    bag.SetBool(SKeySearchWrapAround, FChkWrapAround->isChecked());
    bag.SetInteger(SKeySearchOptions, FCboOptions->currentIndex());
    bag.SetString(SKeySearchFindWhat, RecentListText(FCboFindWhat));
    bag.SetString(SKeySearchReplaceWith, RecentListText(FCboReplaceWith));
    // The result is not used here; a failed save has already been shown as a warning.
    SaveSettingsReporting(this);
}

// ---- Requests ----------------------------------------------------------------------------------

void TFindForm::ShowNotFound(bool value)
{
    FLblNotFound->setVisible(value);
    if (value)
        QApplication::beep();
}

void TFindForm::BeginRequest(bool withReplaceText)
{
    // The order matters: the label is cleared, the options and recent lists are saved, then the
    // texts are passed on. The replace text is passed only for requests that replace.
    ShowNotFound(false);
    SaveOptions();
    FRequests->SetLastFindText(FCboFindWhat->currentText());
    if (withReplaceText)
        FRequests->SetLastReplaceText(FCboReplaceWith->currentText());
}

void TFindForm::ShowCount()
{
    int count = 0;
    {
        // The hourglass covers the count, not the message box that follows it.
        const auto wait = WaitCursor();
        // Counting passes the find text but not the replace text.
        FRequests->SetLastFindText(FCboFindWhat->currentText());
        count = FRequests->CountMatches();
    }
    ShowDialogMessage(this, QMessageBox::Information, QStringLiteral("%1 occurrences found.").arg(count));
}

void TFindForm::btnFindNextClick()
{
    BeginRequest(false);
    FRequests->SearchNext();
}

void TFindForm::btnFindPreviousClick()
{
    BeginRequest(false);
    FRequests->SearchPrevious();
}

void TFindForm::btnCountAllClick()
{
    // Count does not go through BeginRequest, because ShowCount passes the find text itself,
    // inside its wait cursor.
    ShowNotFound(false);
    SaveOptions();
    ShowCount();
}

void TFindForm::btnReplaceClick()
{
    BeginRequest(true);
    FRequests->ReplaceCurrent();
}

void TFindForm::btnReplaceAndFindClick()
{
    BeginRequest(true);
    FRequests->ReplaceAndSearchNext();
}

void TFindForm::btnReplaceAllClick()
{
    // The wait cursor covers the whole replace-all, from saving the options to the last
    // replacement.
    const auto wait = WaitCursor();
    BeginRequest(true);
    FRequests->ReplaceEverywhere();
}

void TFindForm::btnHelpClick()
{
    ShowHelpContext(HelpContext);
}

QPushButton* TFindForm::Button(const QString& objectName) const
{
    // Every button is created with the dialog as its parent, so a search of direct children finds
    // them; an unknown name gives nullptr.
    return findChild<QPushButton*>(objectName, Qt::FindDirectChildrenOnly);
}

// ---- Showing and closing -----------------------------------------------------------------------

void TFindForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The text is selected so that typing replaces the last search.
    FCboFindWhat->setFocus();
    FCboFindWhat->lineEdit()->selectAll();
}

void TFindForm::FormClose()
{
    // The requests object is told of the close first; then the placement is stored and the
    // settings file written.
    FRequests->FindDialogClosed();
    StorePlacement(this, SKeyFindFormClass);
    SaveSettingsReporting(this);
}

void TFindForm::done(int result)
{
    // Close, Escape and the close box all end here; the dialog is destroyed afterwards.
    if (!FClosed) {
        // FClosed lets FormClose run only once, even if done is reached again.
        FClosed = true;
        FormClose();
    }
    // The owner is read before QDialog::done and activated afterwards, so focus returns to the
    // window that opened the dialog.
    QWidget* owner = parentWidget();
    QDialog::done(result);
    if (owner != nullptr)
        owner->activateWindow();
}
