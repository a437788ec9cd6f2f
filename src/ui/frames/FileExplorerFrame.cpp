#include "ui/frames/FileExplorerFrame.h"

#include "core/AppSettings.h"
#include "core/Errors.h"
#include "core/SettingsKeys.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QVBoxLayout>

TFileExplorerFrame::TFileExplorerFrame(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FileExplorerFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    FModel = new QFileSystemModel(this);
    FModel->setObjectName(QStringLiteral("FileExplorerModel"));
    // Folders and files, without hidden items; "." and ".." are not items of a tree.
    FModel->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Drives);
    FModel->setReadOnly(true);
    FModel->setRootPath(QDir::rootPath());

    cxShellTreeView1 = new QTreeView(this);
    cxShellTreeView1->setObjectName(QStringLiteral("cxShellTreeView1"));
    cxShellTreeView1->setModel(FModel);
    cxShellTreeView1->setRootIndex(FModel->index(QDir::rootPath()));
    // A narrow pane has room for the names only.
    for (int column = 1; column < FModel->columnCount(); ++column)
        cxShellTreeView1->hideColumn(column);
    cxShellTreeView1->header()->hide();
    cxShellTreeView1->setIndentation(19);
    cxShellTreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxShellTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view's own double-click expansion stays on for folders; files are opened below.
    cxShellTreeView1->setExpandsOnDoubleClick(true);
    layout->addWidget(cxShellTreeView1);

    connect(cxShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current, const QModelIndex&) { cxShellTreeView1Change(current); });
    connect(cxShellTreeView1, &QTreeView::doubleClicked, this,
        [this](const QModelIndex& index) { cxShellTreeView1DblClick(index); });
    // A right click selects the item under the mouse, as it does in a file manager.
    cxShellTreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxShellTreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = cxShellTreeView1->indexAt(point);
        if (index.isValid())
            cxShellTreeView1->setCurrentIndex(index);
    });
}

TFileExplorerFrame::~TFileExplorerFrame()
{
    SavePath();
}

void TFileExplorerFrame::cxShellTreeView1Change(const QModelIndex& current)
{
    if (current.isValid())
        FPath = FModel->filePath(current);
}

void TFileExplorerFrame::cxShellTreeView1DblClick(const QModelIndex& index)
{
    if (!index.isValid() || FModel->isDir(index))
        return;
    const QString fileName = FModel->filePath(index);
    if (!fileName.isEmpty() && OpenFileHook)
        OpenFileHook(fileName);
}

void TFileExplorerFrame::SetPath(const QString& newPath)
{
    if (newPath == FPath)
        return;
    FPath = newPath;
    const QFileInfo info(newPath);
    const QModelIndex index
        = newPath.isEmpty() || !info.exists() ? QModelIndex() : FModel->index(info.absoluteFilePath());
    if (!index.isValid()) {
        // The tree stays where it is (at its root when nothing was selected yet), and that is what
        // the pane remembers.
        const QModelIndex current = cxShellTreeView1->currentIndex();
        FPath = current.isValid() ? FModel->filePath(current) : FModel->rootPath();
        return;
    }
    cxShellTreeView1->setCurrentIndex(index);
    cxShellTreeView1->scrollTo(index, QAbstractItemView::PositionAtCenter);
    FPath = FModel->filePath(index);
}

void TFileExplorerFrame::SavePath()
{
    // Called from the destructor at exit: a settings file that cannot be written must not take
    // the program down with it.
    try {
        AppSettings().Bag().SetString(SKeyFileExplorerPath, FPath);
        AppSettings().Save();
    } catch (const EvtnError&) {
    }
}
