#include "ui/forms/MessagesForm.h"

#include "core/AppSettings.h"
#include "core/PropertyBag.h"
#include "core/SettingsKeys.h"
#include "net/AppUpdater.h"
#include "ui/forms/DialogSupport.h"
#include "ui/grid/WaitCursor.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariant>
#include <exception>

namespace {
// The page comes from the network over plain http: whatever it names (an image at /dev/zero, a
// FIFO that nobody writes, a file of the user's) is never read, locally or remotely; the page
// shows as text and links. Every layer of Qt would read it otherwise: QTextBrowser opens local
// files, QTextDocument's own loadResource opens them when the browser gives nothing, and the
// image handler loads the file by name when the document gives no image. So the document answers
// every image with an empty pixel of its own, and every other resource with nothing.
class TNoResourceDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl&) override
    {
        if (type != ImageResource)
            return QVariant();
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
};

class TNoResourceBrowser : public QTextBrowser
{
public:
    explicit TNoResourceBrowser(QWidget* parent)
        : QTextBrowser(parent)
    {
        setDocument(new TNoResourceDocument(this));
    }
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};
} // namespace

TMessagesForm::TMessagesForm(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , FPnlTopBar(new QWidget(this))
    , FBtnClose(new QPushButton(QStringLiteral("&Close"), FPnlTopBar))
    , FHTMLViewer(new TNoResourceBrowser(this))
    , FStatusBar(new QStatusBar(this))
    , FStatusPanel(new QLabel(FStatusBar))
{
    setObjectName(QStringLiteral("TMessagesForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Messages"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    FPnlTopBar->setObjectName(QStringLiteral("pnlTopBar"));
    FPnlTopBar->setFixedHeight(33);
    auto* barLayout = new QHBoxLayout(FPnlTopBar);
    barLayout->setContentsMargins(4, 4, 4, 4);
    barLayout->addStretch(1);
    barLayout->addWidget(FBtnClose);
    FBtnClose->setObjectName(QStringLiteral("btnClose"));
    connect(FBtnClose, &QPushButton::clicked, this, &QWidget::close);

    FHTMLViewer->setObjectName(QStringLiteral("HTMLViewer"));
    // The viewer never navigates: clicks go to htmlViewerHotSpotClick.
    FHTMLViewer->setOpenLinks(false);
    FHTMLViewer->setOpenExternalLinks(false);
    FHTMLViewer->setFrameShape(QFrame::NoFrame);
    FHTMLViewer->setTextInteractionFlags(Qt::TextBrowserInteraction);
    QPalette palette = FHTMLViewer->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    FHTMLViewer->setPalette(palette);
    QFont viewerFont(QStringLiteral("Times New Roman"));
    FHTMLViewer->document()->setDefaultFont(viewerFont);
    connect(FHTMLViewer, &QTextBrowser::anchorClicked, this, &TMessagesForm::htmlViewerHotSpotClick);
    connect(FHTMLViewer, qOverload<const QUrl&>(&QTextBrowser::highlighted), this,
        &TMessagesForm::HTMLViewerHotSpotCovered);

    FStatusBar->setObjectName(QStringLiteral("StatusBar"));
    FStatusBar->setFixedHeight(20);
    FStatusBar->setSizeGripEnabled(true);
    FStatusBar->addWidget(FStatusPanel, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FPnlTopBar);
    layout->addWidget(FHTMLViewer, 1);
    layout->addWidget(FStatusBar);

    resize(DesignWidth, DesignHeight);
    CenterOnOwner(this, owner);

    ShellOpenHook = [](const QUrl& target) { QDesktopServices::openUrl(target); };
}

QString TMessagesForm::WaitingText()
{
    return QStringLiteral("Checking version information.  One moment please...");
}

QString TMessagesForm::FailureText()
{
    return QStringLiteral("Cannot check version information at this time. Please try again later.");
}

void TMessagesForm::ShowHtml(const QString& text)
{
    FHtml = text;
    FHTMLViewer->setHtml(text);
}

QString TMessagesForm::StatusText() const
{
    return FStatusPanel->text();
}

void TMessagesForm::RunUpdateCheck()
{
    ShowHtml(WaitingText());
    show();
    // The downloads block the thread: the waiting text has to be on screen before they start.
    repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const auto wait = WaitCursor();
    try {
        TvtnAppUpdater updater;
        updater.ProductName = QStringLiteral("Tabulon CSV");
        TvtnPropertyBag& bag = AppSettings().Bag();
        updater.NewsFeedUrl = bag.GetString(SKeyNewsFeedUrl, TvtnAppUpdater::DefaultNewsFeedUrl());
        updater.VersionInfoUrl = bag.GetString(SKeyVersionInfoUrl, TvtnAppUpdater::DefaultVersionInfoUrl());
        if (UpdaterPreparedHook)
            UpdaterPreparedHook(updater);
        ShowHtml(updater.CheckForUpdate());
    } catch (const std::exception&) {
        // The user can do nothing about the details; the page says to try again later.
        ShowHtml(FailureText());
    }
}

bool TMessagesForm::IsWebAddress(const QUrl& target)
{
    const QString scheme = target.scheme().toLower();
    return target.isValid() && !target.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void TMessagesForm::htmlViewerHotSpotClick(const QUrl& target)
{
    if (IsWebAddress(target) && ShellOpenHook)
        ShellOpenHook(target);
}

void TMessagesForm::HTMLViewerHotSpotCovered(const QUrl& target)
{
    FStatusPanel->setText(target.toString());
}
