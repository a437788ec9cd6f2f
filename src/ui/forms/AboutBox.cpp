#include "ui/forms/AboutBox.h"

#include "core/Errors.h"
#include "core/VersionInfo.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Shown when the executable carries no readable version block.
constexpr QLatin1StringView FallbackProductName("Tabulon CSV");
} // namespace

TAboutBox::TAboutBox(QWidget* owner, const QString& moduleFileName)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    auto* group = new QGroupBox(this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(8, 8, 8, 8);

    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(group);
    icon->setObjectName(QStringLiteral("imgIcon"));
    // The owner's icon comes first; a null icon, or no owner at all, falls back to the
    // application's icon.
    QIcon programIcon = owner != nullptr ? owner->windowIcon() : QIcon();
    if (programIcon.isNull())
        programIcon = QApplication::windowIcon();
    icon->setPixmap(programIcon.pixmap(48, 48));
    icon->setFixedSize(48, 48);
    top->addWidget(icon, 0, Qt::AlignTop);

    auto* labels = new QVBoxLayout;
    lblProductName = new QLabel(group);
    lblProductName->setObjectName(QStringLiteral("lblProductName"));
    QFont bold = lblProductName->font();
    bold.setBold(true);
    lblProductName->setFont(bold);
    lblVersion = new QLabel(group);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblCopyright = new QLabel(group);
    lblCopyright->setObjectName(QStringLiteral("lblCopyright"));
    lblCopyright->setWordWrap(true);
    // Plain text format keeps any markup characters in the version block's strings from being
    // interpreted.
    for (QLabel* label : { lblProductName, lblVersion, lblCopyright }) {
        label->setTextFormat(Qt::PlainText);
        labels->addWidget(label);
    }
    labels->addStretch();
    top->addLayout(labels, 1);
    groupLayout->addLayout(top);

    groupLayout->addStretch();
    groupLayout->addWidget(new QLabel(QStringLiteral("Visit our web site for more information:"), group));
    lblWebAddress = new QLabel(group);
    lblWebAddress->setObjectName(QStringLiteral("lblWebAddress"));
    lblWebAddress->setTextFormat(Qt::RichText);
    // The address fills both the href and the visible text.
    lblWebAddress->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(WebAddress));
    lblWebAddress->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Clicking the link hands the address to the desktop's browser rather than raising
    // linkActivated.
    lblWebAddress->setOpenExternalLinks(true);
    groupLayout->addWidget(lblWebAddress);
    layout->addWidget(group, 1);

    cxButton1 = new QPushButton(QStringLiteral("OK"), this);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton1->setDefault(true);
    connect(cxButton1, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cxButton1);
    buttons->addStretch();
    layout->addLayout(buttons);

    // The labels must exist before this call, because FormCreate writes their text.
    FormCreate(moduleFileName);

    // 401 by 236 at 96 dots per inch, scaled with the screen.
    const qreal scale = logicalDpiX() / 96.0;
    // The design size is scaled by the logical DPI; at 144 DPI the scale is 1.5, giving 602 by 354
    // (401 × 1.5 = 601.5, rounded).
    setFixedSize(qRound(401 * scale), qRound(236 * scale));
    // Without an owner, the window system chooses the position.
    if (owner != nullptr) {
        const QRect ownerFrame = owner->frameGeometry();
        move(ownerFrame.center() - rect().center());
    }
}

void TAboutBox::FormCreate(const QString& moduleFileName)
{
    QString product;
    QString version;
    QString copyright;
    try {
        // If the constructor throws, all three strings stay empty; if a later GetValue throws, the
        // values already read are kept.
        const TvtnVersionInfo info(moduleFileName);
        product = info.GetValue(TvtnVersionKey::ProductName);
        version = info.GetValue(TvtnVersionKey::FileVersion);
        copyright = info.GetValue(TvtnVersionKey::LegalCopyright);
    } catch (const EvtnError&) {
        // An executable without a readable version block still has a name to show.
    }
    // The fallback also applies when the block is read but holds no product name.
    if (product.isEmpty())
        product = FallbackProductName;
    setWindowTitle(QStringLiteral("About ") + product);
    lblProductName->setText(product);
    // With no version there is no bare "Version " prefix; the label stays blank.
    lblVersion->setText(version.isEmpty() ? QString() : QStringLiteral("Version ") + version);
    lblCopyright->setText(copyright);
}
