#include "ui/forms/TextImportForm.h"

#include "csv/FileInfo.h"
#include "csv/FileType.h"
#include "csv/FileTypeInspector.h"
#include "ui/forms/CharacterLookup.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Client size and lookup drop-down width of the design; larger fonts may need more.
constexpr int DesignWidth = 373;
constexpr int DesignHeight = 188;
constexpr int LookupDropDownWidth = 195;
} // namespace

TTextImportForm::TTextImportForm(QWidget* parent)
    : QDialog(parent)
    , FFileTypes(std::make_unique<TvtnFileTypeList>())
    , FMessage(QString::fromLatin1(SAmbiguousFileType))
{
    setWindowTitle(QStringLiteral("Text Import"));
    setObjectName(QStringLiteral("TextImportForm"));

    auto* group = new QGroupBox(this);
    FGroup = group;
    FHtmlInfo = new QLabel(group);
    FHtmlInfo->setObjectName(QStringLiteral("htmlInfo"));
    FHtmlInfo->setTextFormat(Qt::RichText);
    FHtmlInfo->setWordWrap(true);
    FHtmlInfo->setTextInteractionFlags(Qt::NoTextInteraction);

    auto* label1 = new QLabel(QStringLiteral("Select a &file type:"), group);
    label1->setObjectName(QStringLiteral("Label1"));
    FCboFileType = new QComboBox(group);
    FCboFileType->setObjectName(QStringLiteral("cboFileType"));
    label1->setBuddy(FCboFileType);

    auto* label2 = new QLabel(QStringLiteral("Or select a &delimiter character:"), group);
    label2->setObjectName(QStringLiteral("Label2"));
    FCboFileTypesASCIILookup = new QComboBox(group);
    FCboFileTypesASCIILookup->setObjectName(QStringLiteral("cboFileTypesASCIILookup"));
    label2->setBuddy(FCboFileTypesASCIILookup);

    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(FHtmlInfo);
    groupLayout->addWidget(label1);
    groupLayout->addWidget(FCboFileType);
    groupLayout->addWidget(label2);
    groupLayout->addWidget(FCboFileTypesASCIILookup);
    groupLayout->addStretch(1);

    FBtnOk = new QPushButton(QStringLiteral("OK"), this);
    FBtnOk->setObjectName(QStringLiteral("btnOk"));
    FBtnOk->setDefault(true);
    FBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    FBtnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FBtnOk);
    buttons->addWidget(FBtnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);

    setTabOrder(FCboFileType, FCboFileTypesASCIILookup);
    setTabOrder(FCboFileTypesASCIILookup, FBtnOk);
    setTabOrder(FBtnOk, FBtnCancel);

    // activated as well: choosing the type that is already selected proposes its delimiter again.
    connect(FCboFileType, &QComboBox::currentIndexChanged, this, [this]() { cboFileTypeChange(); });
    connect(FCboFileType, &QComboBox::activated, this, [this]() { cboFileTypeChange(); });
    connect(FBtnOk, &QPushButton::clicked, this, [this]() { btnOkClick(); });
    connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    UpdateSize();
}

TTextImportForm::~TTextImportForm() = default;

QString TTextImportForm::FormatMessage(const QString& message, const QString& ext)
{
    // The label shows rich text: the extension is the user's file name, never markup.
    const QString argument = ext.toHtmlEscaped();
    QString result;
    result.reserve(message.size() + argument.size());
    for (qsizetype i = 0; i < message.size(); ++i) {
        if (message[i] == u'%' && i + 1 < message.size()) {
            if (message[i + 1] == u's') {
                result += argument;
                ++i;
                continue;
            }
            if (message[i + 1] == u'%') {
                result += u'%';
                ++i;
                continue;
            }
        }
        result += message[i];
    }
    return result;
}

void TTextImportForm::SetMessage(const QString& text)
{
    FMessage = text;
    if (FFileInfo)
        SetFileInfo(FFileInfo);
}

void TTextImportForm::SetFileInfo(const std::shared_ptr<IFileInfo>& fileInfo)
{
    FFileInfo = fileInfo;
    FHtmlInfo->setText(FormatMessage(FMessage, FFileInfo ? FFileInfo->FileExt() : QString()));
    UpdateSize();
}

void TTextImportForm::UpdateSize()
{
    // A fixed-size dialog: the design's size, or what the fonts and the message need. The wrapped
    // message's height depends on its width, which the layouts leave to the label: ask it for the
    // width it will get (a little less, so that it never comes out too short).
    constexpr int Slack = 8;
    ensurePolished(); // the style's fonts and margins decide the sizes
    QLayout* main = layout();
    QLayout* inner = FGroup->layout();
    const int width = std::max(DesignWidth, main->minimumSize().width());
    const QMargins outer = main->contentsMargins();
    const QMargins group = inner->contentsMargins();
    const int labelWidth = width - outer.left() - outer.right() - group.left() - group.right() - Slack;
    FHtmlInfo->setMinimumHeight(FHtmlInfo->text().isEmpty() ? 0 : FHtmlInfo->heightForWidth(labelWidth));
    // Hidden widgets do not pass size changes on to their parents' layouts: do it here.
    inner->invalidate();
    FGroup->updateGeometry();
    main->invalidate();
    setFixedSize(width, std::max(DesignHeight, main->minimumSize().height()));
}

void TTextImportForm::showEvent(QShowEvent* event)
{
    if (!FShown) {
        FShown = true;
        FormShow();
    }
    QDialog::showEvent(event);
}

void TTextImportForm::FormShow()
{
    SetupCharacterLookup(this, FCboFileTypesASCIILookup);
    QAbstractItemView* popup = FCboFileTypesASCIILookup->view();
    popup->setMinimumWidth(std::max(LookupDropDownWidth, popup->minimumWidth()));

    {
        const QSignalBlocker blocker(FCboFileType);
        FCboFileType->clear();
        FCboFileType->addItem(QString(), -1);
        if (FFileTypes) {
            for (int i = 0; i < FFileTypes->Count(); ++i) {
                const TvtnFileType* type = FFileTypes->Items(i);
                FCboFileType->addItem(type->Name, static_cast<int>(static_cast<unsigned char>(type->Delimiter)));
            }
        }
        const int item = FFileInfo ? FFileInfo->FileTypeIndex() + 1 : 0;
        FCboFileType->setCurrentIndex(item > 0 && item < FCboFileType->count() ? item : 0);
    }
    cboFileTypeChange();
    FCboFileType->setFocus();
}

void TTextImportForm::cboFileTypeChange()
{
    const int item = FCboFileType->currentIndex();
    // The empty item (0) carries -1, which clears the lookup.
    const int code = item >= 0 ? FCboFileType->itemData(item).toInt() : -1;
    SetCharacterLookupValue(FCboFileTypesASCIILookup, code);
}

void TTextImportForm::btnOkClick()
{
    // Only the lookup counts: it shows the chosen type's delimiter unless the user picked another.
    const int code = CharacterLookupValue(FCboFileTypesASCIILookup);
    if (FFileInfo)
        FFileInfo->SetDelimiter(static_cast<char>(code >= 0 ? code : 0));
    accept();
}

void TTextImportForm::done(int result)
{
    FFileTypes.reset();
    QDialog::done(result);
}

bool ExecuteTextImport(QWidget* parent, const QString& message, const std::shared_ptr<IFileInfo>& fileInfo)
{
    TTextImportForm form(parent);
    form.SetMessage(message);
    form.SetFileInfo(fileInfo);
    return form.exec() == QDialog::Accepted;
}
