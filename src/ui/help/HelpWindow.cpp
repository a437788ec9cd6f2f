/*
 * Shows the help pages compiled into the program: a contents list built from a fixed topic table,
 * beside a text browser that loads the pages by qrc URL. Choosing a list entry loads its page.
 * Followed links and the browser's own navigation call SyncContents, which selects the matching
 * entry with the list's signals blocked, so the selection never loads a page again. Dialog context
 * numbers map to pages through the same table.
 */
#include "ui/help/HelpWindow.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextBrowser>

namespace {
constexpr QLatin1StringView ResourceFolder(":/help/");
} // namespace

const std::vector<THelpWindow::TTopic>& THelpWindow::Topics()
{
    using namespace Qt::Literals::StringLiterals;
    static const std::vector<TTopic> topics = {
        { ContentsPage, "Contents"_L1, 0 },
        { "getting-started.html"_L1, "Getting started"_L1, 0 },
        { "opening-files.html"_L1, "Opening files and delimiters"_L1, 0 },
        { "editing.html"_L1, "Editing"_L1, 0 },
        { "find-replace.html"_L1, "Find and replace"_L1, 210360 },
        { "sort.html"_L1, "Sort"_L1, 210410 },
        { "printing.html"_L1, "Printing"_L1, 0 },
        { "options.html"_L1, "Options"_L1, 210350 },
        { "support.html"_L1, "Obtaining support"_L1, 210160 },
    };
    return topics;
}

QString THelpWindow::PageOfContext(int context)
{
    for (const TTopic& topic : Topics()) {
        // The context != 0 test keeps a request for 0 from matching the first topic without a
        // number, so 0 falls through to the contents like an unknown number; 210410 gives
        // "sort.html".
        if (context != 0 && topic.Context == context)
            return topic.Page;
    }
    return ContentsPage;
}

QUrl THelpWindow::PageUrl(const QString& page)
{
    // For "sort.html" this gives "qrc:/help/sort.html".
    return QUrl(QStringLiteral("qrc") + ResourceFolder + page);
}

THelpWindow::THelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Tabulon CSV Help"));
    resize(760, 520);

    auto* splitter = new QSplitter(this);
    FContents = new QListWidget(splitter);
    FContents->setObjectName(QStringLiteral("lstContents"));
    for (const TTopic& topic : Topics()) {
        auto* item = new QListWidgetItem(QString(topic.Title), FContents);
        item->setData(Qt::UserRole, QString(topic.Page));
    }
    FBrowser = new QTextBrowser(splitter);
    FBrowser->setObjectName(QStringLiteral("brwTopic"));
    // Pages of the help are shown here; anything else (the forums) goes to the web browser.
    FBrowser->setOpenLinks(false);
    splitter->addWidget(FContents);
    splitter->addWidget(FBrowser);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({ 200, 560 });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // currentItemChanged can pass a null item when nothing is current; there is no page to show
    // then.
    connect(FContents, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item != nullptr)
            ShowPage(item->data(Qt::UserRole).toString());
    });
    connect(FBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        // Links in the pages are relative; resolving them against the page shown turns "sort.html"
        // into "qrc:/help/sort.html", so the scheme test sees qrc.
        const QUrl target = FBrowser->source().resolved(link);
        if (target.scheme() == QLatin1String("qrc")) {
            FBrowser->setSource(target);
            SyncContents();
        } else
            QDesktopServices::openUrl(target);
    });
    // Back and forward keys of the browser move the contents list along.
    connect(FBrowser, &QTextBrowser::sourceChanged, this, [this]() { SyncContents(); });

    ShowPage(ContentsPage);
}

void THelpWindow::ShowContext(int context)
{
    ShowPage(PageOfContext(context));
}

void THelpWindow::ShowPage(const QString& page)
{
    const QUrl url = PageUrl(page);
    if (FBrowser->source() != url)
        FBrowser->setSource(url);
    SyncContents();
}

QString THelpWindow::CurrentPage() const
{
    // "qrc:/help/sort.html" gives "sort.html", the form stored in each item's UserRole.
    return QFileInfo(FBrowser->source().path()).fileName();
}

void THelpWindow::SyncContents()
{
    const QString page = CurrentPage();
    // Without the blocker, setCurrentRow would emit currentItemChanged and call ShowPage again
    // from inside ShowPage.
    const QSignalBlocker blocker(FContents);
    for (int row = 0; row < FContents->count(); ++row) {
        if (FContents->item(row)->data(Qt::UserRole).toString() == page) {
            FContents->setCurrentRow(row);
            return;
        }
    }
    // A page missing from the table leaves no entry selected.
    FContents->clearSelection();
}
