/*
 * Builds the Sort dialog's three key panels, each a column list with an ascending/descending pair,
 * and answers the frame's ISortKeySource calls. SetRange fills every list with an empty item
 * followed by the range's columns and preselects the first column for key 1. The change handlers
 * then pass enabling down from key 1 to key 3. After Execute returns true, KeyCount, KeyColumn and
 * KeyDescending read the choices back, turning a list position into a sheet column through the
 * stored range's left edge.
 */
#include "ui/forms/SortForm.h"

#include "sheet/SheetHelpers.h"
#include "ui/help/HelpContext.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

TSortForm::TSortForm(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("SortForm"));
    setWindowTitle(QStringLiteral("Sort"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);

    FKeys[0] = CreateKey(1, QStringLiteral("Sort &By"), QStringLiteral("&Ascending"), QStringLiteral("&Descending"));
    FKeys[1] = CreateKey(2, QStringLiteral("&Then By"), QStringLiteral("A&scending"), QStringLiteral("D&escending"));
    FKeys[2] = CreateKey(3, QStringLiteral("Then B&y"), QStringLiteral("As&cending"), QStringLiteral("Desce&nding"));

    FBtnOK = new QPushButton(QStringLiteral("OK"), this);
    FBtnOK->setObjectName(QStringLiteral("btnOK"));
    FBtnOK->setDefault(true);
    FBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    FBtnCancel->setObjectName(QStringLiteral("btnCancel"));
    FBtnHelp = new QPushButton(QStringLiteral("&Help"), this);
    FBtnHelp->setObjectName(QStringLiteral("btnHelp"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FBtnOK);
    buttons->addWidget(FBtnCancel);
    buttons->addWidget(FBtnHelp);

    auto* layout = new QVBoxLayout(this);
    for (const TKeyControls& key : FKeys)
        layout->addWidget(key.Panel);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // The tab order runs through each key's list and its two buttons in turn. Linking the previous
    // key's Descending to the next key's list joins the panels, and the chain ends with OK, Cancel
    // and Help.
    for (int i = 0; i < KeyLimit; ++i) {
        const TKeyControls& key = FKeys[size_t(i)];
        if (i > 0)
            setTabOrder(FKeys[size_t(i) - 1].Descending, key.Combo);
        setTabOrder(key.Combo, key.Ascending);
        setTabOrder(key.Ascending, key.Descending);
    }
    setTabOrder(FKeys[KeyLimit - 1].Descending, FBtnOK);
    setTabOrder(FBtnOK, FBtnCancel);
    setTabOrder(FBtnCancel, FBtnHelp);

    // Only keys 1 and 2 drive enabling, because nothing depends on key 3's choice.
    connect(FKeys[0].Combo, &QComboBox::currentIndexChanged, this, [this]() { cboSortBy1PropertiesChange(); });
    connect(FKeys[1].Combo, &QComboBox::currentIndexChanged, this, [this]() { cboSortBy2PropertiesChange(); });
    connect(FBtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FBtnHelp, &QPushButton::clicked, this, [this]() { btnHelpClick(); });

    // Keys 2 and 3 start disabled. SetRange works out their state again once the lists are filled.
    EnableKey(1, false);
    EnableKey(2, false);

    // Polishing first lets the style's fonts decide the layout's minimum. Each side of the fixed
    // size is the larger of the design value and that minimum.
    ensurePolished();
    const QSize needed = layout->minimumSize();
    setFixedSize(std::max(DesignWidth, needed.width()), std::max(DesignHeight, needed.height()));
}

TSortForm::~TSortForm() = default;

TSortForm::TKeyControls TSortForm::CreateKey(
    int number, const QString& caption, const QString& ascending, const QString& descending)
{
    const QString suffix = QString::number(number);
    TKeyControls key;
    key.Panel = new QWidget(this);
    key.Panel->setObjectName(QStringLiteral("pnlSortOption") + suffix);

    key.Label = new QLabel(caption, key.Panel);
    key.Label->setObjectName(QStringLiteral("lblSortBy") + suffix);
    QFont bold = key.Label->font();
    bold.setBold(true);
    key.Label->setFont(bold);
    // The bevel line that underlines the heading.
    auto* bevel = new QFrame(key.Panel);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    key.Combo = new QComboBox(key.Panel);
    key.Combo->setObjectName(QStringLiteral("cboSortBy") + suffix);
    key.Combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    key.Label->setBuddy(key.Combo);

    // Each panel is its own parent, so each pair of buttons is exclusive on its own.
    key.Ascending = new QRadioButton(ascending, key.Panel);
    key.Ascending->setObjectName(QStringLiteral("rbtnSortByAsc") + suffix);
    // Ascending starts checked, so KeyDescending returns false unless the user picks Descending.
    key.Ascending->setChecked(true);
    key.Descending = new QRadioButton(descending, key.Panel);
    key.Descending->setObjectName(QStringLiteral("rbtnSortByDes") + suffix);

    auto* heading = new QHBoxLayout;
    heading->addWidget(key.Label);
    heading->addWidget(bevel, 1);
    auto* directions = new QVBoxLayout;
    directions->setSpacing(2);
    directions->addWidget(key.Ascending);
    directions->addWidget(key.Descending);
    auto* choice = new QHBoxLayout;
    choice->setContentsMargins(12, 0, 0, 0);
    choice->addWidget(key.Combo, 1, Qt::AlignTop);
    choice->addLayout(directions);
    auto* panel = new QVBoxLayout(key.Panel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addLayout(heading);
    panel->addLayout(choice);
    return key;
}

void TSortForm::EnableKey(int index, bool enabled)
{
    const TKeyControls& key = FKeys[size_t(index)];
    key.Combo->setEnabled(enabled);
    key.Ascending->setEnabled(enabled);
    key.Descending->setEnabled(enabled);
}

void TSortForm::cboSortBy1PropertiesChange()
{
    EnableKey(1, FKeys[0].Combo->currentIndex() > 0);
    // Key 3 depends on key 2's enabled state, which may just have changed without any change of
    // key 2's index. Without this call, clearing key 1 would leave key 3 enabled.
    cboSortBy2PropertiesChange();
}

void TSortForm::cboSortBy2PropertiesChange()
{
    EnableKey(2, FKeys[1].Combo->isEnabled() && FKeys[1].Combo->currentIndex() > 0);
}

void TSortForm::SetRange(const TRect& range)
{
    FRange = range;
    QStringList items { QString() };
    // The width is clamped to 0..MaxOfferedColumns. For example, Left 3 and width 2 give the items
    // "", "Column "+ColumnName(3) and "Column "+ColumnName(4). A width of zero or less leaves only
    // the empty item.
    const int64_t columns = std::clamp<int64_t>(range.Width(), 0, MaxOfferedColumns);
    for (int64_t i = 0; i < columns; ++i)
        items.append(QStringLiteral("Column ") + ColumnName(static_cast<int32_t>(range.Left + i)));
    for (const TKeyControls& key : FKeys) {
        // Signals are blocked while the lists are refilled, so no handler runs on a half-filled
        // list. Enabling is worked out once at the end.
        const QSignalBlocker blocker(key.Combo);
        key.Combo->clear();
        key.Combo->addItems(items);
        key.Combo->setCurrentIndex(0);
    }
    {
        const QSignalBlocker blocker(FKeys[0].Combo);
        // With at least one column, key 1 opens on the first column. An empty range leaves it on
        // the empty item, and keys 2 and 3 stay disabled.
        FKeys[0].Combo->setCurrentIndex(items.size() > 1 ? 1 : 0);
    }
    cboSortBy1PropertiesChange();
}

bool TSortForm::Execute()
{
    return exec() == QDialog::Accepted;
}

int TSortForm::KeyCount() const
{
    int count = 0;
    for (const TKeyControls& key : FKeys) {
        // Key 1 is never disabled, and each later key is enabled only when the one before it has a
        // column chosen. So the counted keys always run from key 1 without gaps.
        if (key.Combo->isEnabled() && key.Combo->currentIndex() > 0)
            ++count;
    }
    return count;
}

int32_t TSortForm::KeyColumn(int index) const
{
    // Item 0 is empty, so item n stands for column Left + n - 1; for example, Left 5 and item 2
    // give column 6. Enabling is not checked here, so the result means something only for an index
    // below KeyCount.
    return FKeys.at(size_t(index)).Combo->currentIndex() + FRange.Left - 1;
}

bool TSortForm::KeyDescending(int index) const
{
    // The two buttons of a panel are exclusive, so an unchecked Ascending means Descending.
    return !FKeys.at(size_t(index)).Ascending->isChecked();
}

void TSortForm::btnHelpClick()
{
    ShowHelpContext(HelpContext);
}

std::unique_ptr<ISortKeySource> CreateSortForm(QWidget* owner)
{
    return std::make_unique<TSortForm>(owner);
}
