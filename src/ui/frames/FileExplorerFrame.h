#pragma once

// TFileExplorerFrame: the file explorer pane in the main window's "Explorer" dock panel. A tree of
// the file system (folders and files, hidden items left out) that remembers the folder last
// selected between runs; double-clicking a file opens it as a document, a folder only expands.

#include "ui/frames/FileExplorerPaneInterface.h"

#include <QString>
#include <QWidget>
#include <functional>

class QFileSystemModel;
class QModelIndex;
class QTreeView;

class TFileExplorerFrame : public QWidget, public IFileExplorerPane
{
    Q_OBJECT

public:
    explicit TFileExplorerFrame(QWidget* parent = nullptr);
    // Writes the folder to the settings (SavePath).
    ~TFileExplorerFrame() override;
    TFileExplorerFrame(const TFileExplorerFrame&) = delete;
    TFileExplorerFrame& operator=(const TFileExplorerFrame&) = delete;

    // Shows and selects newPath. A path the tree cannot show (gone, unreachable) leaves the tree
    // where it is, and that is what is remembered.
    void SetPath(const QString& newPath) override;
    // The path of the item last selected or set.
    QString Path() const { return FPath; }
    // Writes "fileExplorer.path" and the settings file.
    void SavePath();

    // Receives the full path of a file the user double-clicked (the main window's
    // OpenFileMessage).
    std::function<void(const QString& fileName)> OpenFileHook;

    QTreeView* cxShellTreeView1 = nullptr;
    QFileSystemModel* Model() const { return FModel; }

    // The handlers of the tree (public so that tests can drive them like the view does).
    void cxShellTreeView1Change(const QModelIndex& current);
    void cxShellTreeView1DblClick(const QModelIndex& index);

private:
    QFileSystemModel* FModel = nullptr;
    QString FPath;
};
