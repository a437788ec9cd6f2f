#pragma once

// TFileInformationForm shows what the load learned about the active document's file: its path and
// size, the encoding and byte-order mark, the line breaks that end rows (CR LF, LF and CR counted
// apart), the number of rows, the widest and narrowest row in values, the rows whose value count
// differs from the first row's, and whether the file ended inside a quoted value that was never
// closed. A document that was not read from a delimited file (new, or a workbook) shows its path
// and encoding and says that nothing else is known.
//
// Controls: one label per item (object names "lbl" + the item's key, e.g. lblLineEndings) beside
// its caption, and btnClose.

#include <QDialog>
#include <QString>
#include <utility>
#include <vector>

class IFileInfo;
class QPushButton;

class TFileInformationForm : public QDialog
{
    Q_OBJECT

public:
    // One row of the dialog: key (object name part), caption, value text.
    struct TItem
    {
        QString Key;
        QString Caption;
        QString Value;
    };

    explicit TFileInformationForm(const IFileInfo& document, QWidget* owner = nullptr);

    // The rows shown for document, in order.
    static std::vector<TItem> Items(const IFileInfo& document);
    // The value shown for the item with key, or an empty string.
    QString Value(const QString& key) const;
    QPushButton* CloseButton() const { return FBtnClose; }

private:
    std::vector<TItem> FItems;
    QPushButton* FBtnClose;
};

// The View > File Information command: shows the dialog modally over owner.
void ExecuteFileInformation(QWidget* owner, const IFileInfo& document);
