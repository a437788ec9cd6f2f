/*
 * Builds the File Information dialog from the document's text format and file statistics. Items
 * turns an IFileInfo into an ordered list of key, caption and value rows. The constructor lays out
 * one label per row in a form layout and keeps the list, so Value can look up a row by its key.
 * ExecuteFileInformation shows the dialog modally from the stack.
 */
#include "ui/forms/FileInformationForm.h"

#include "csv/FileInfo.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Uses the default locale, so digits are grouped the way the user's locale does it (1234567 reads
// 1,234,567 in English).
QString Count(int64_t value)
{
    return QLocale().toString(qlonglong(value));
}

// Only exactly 1 takes the singular; 0 reads "0 values".
QString Values(int64_t count)
{
    return (count == 1 ? QStringLiteral("%1 value") : QStringLiteral("%1 values")).arg(Count(count));
}

QString Size(int64_t bytes)
{
    // Files of 1024 bytes or more also get a 1024-based size with one decimal, so 1536 bytes reads
    // "1,536 bytes (1.5 KB)" in English.
    QString text = (bytes == 1 ? QStringLiteral("%1 byte") : QStringLiteral("%1 bytes")).arg(Count(bytes));
    // Large files also in the unit a reader takes in at a glance.
    if (bytes >= 1024)
        text += QStringLiteral(" (") + QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat)
            + QStringLiteral(")");
    return text;
}

QString LineEndingName(const std::string& lineEnding)
{
    if (lineEnding == "\r\n")
        return QStringLiteral("CR LF");
    if (lineEnding == "\n")
        return QStringLiteral("LF");
    if (lineEnding == "\r")
        return QStringLiteral("CR");
    // Any other value, including an empty string, gives no name.
    return QString();
}
} // namespace

// The rows come out in one of three shapes. Without valid statistics there are only the path, the
// encoding and a note. Valid but uncounted statistics add the size and the byte-order mark before
// the note. Counted statistics add the line-ending, row and open-quote items.
std::vector<TFileInformationForm::TItem> TFileInformationForm::Items(const IFileInfo& document)
{
    const TvtnTextFormat format = document.TextFormat();
    const TvtnFileStatistics statistics = document.Statistics();
    std::vector<TItem> items;
    items.push_back({ QStringLiteral("Path"), QStringLiteral("Path:"), document.FileName() });
    if (!statistics.Valid) {
        items.push_back({ QStringLiteral("Encoding"), QStringLiteral("Encoding:"), EncodingName(format.Encoding) });
        items.push_back({ QStringLiteral("Statistics"), QString(),
            QStringLiteral("This document was not read from a delimited text file.") });
        return items;
    }
    items.push_back({ QStringLiteral("Size"), QStringLiteral("Size:"), Size(statistics.FileSize) });
    items.push_back({ QStringLiteral("Encoding"), QStringLiteral("Encoding:"), EncodingName(format.Encoding) });
    items.push_back({ QStringLiteral("ByteOrderMark"), QStringLiteral("Byte-order mark:"),
        format.ByteOrderMark ? QStringLiteral("Yes") : QStringLiteral("No") });
    if (!statistics.Counted) {
        items.push_back({ QStringLiteral("Statistics"), QString(),
            QStringLiteral("Line endings, rows and values are counted when a file is read.\n"
                           "Reopen the file to count them for what was saved.") });
        return items;
    }

    QString endings = QStringLiteral("CR LF: %1, LF: %2, CR: %3")
                          .arg(Count(statistics.CrLf), Count(statistics.Lf), Count(statistics.Cr));
    // Counts how many of the three ending kinds occur. Example: CR LF 10, LF 2, CR 0 gives 2, so
    // the text gains the mixed note naming the first ending. With 0 kinds the whole text is
    // replaced by "None".
    const int kinds = (statistics.CrLf > 0 ? 1 : 0) + (statistics.Lf > 0 ? 1 : 0) + (statistics.Cr > 0 ? 1 : 0);
    if (kinds > 1)
        endings += QStringLiteral(" (mixed; the first is %1)").arg(LineEndingName(statistics.FirstLineEnding));
    else if (kinds == 0)
        endings = QStringLiteral("None");
    items.push_back({ QStringLiteral("LineEndings"), QStringLiteral("Line endings:"), endings });

    items.push_back({ QStringLiteral("Rows"), QStringLiteral("Rows:"), Count(statistics.Rows) });
    items.push_back({ QStringLiteral("WidestRow"), QStringLiteral("Widest row:"), Values(statistics.WidestRow) });
    items.push_back(
        { QStringLiteral("NarrowestRow"), QStringLiteral("Narrowest row:"), Values(statistics.NarrowestRow) });
    items.push_back({ QStringLiteral("RaggedRows"), QStringLiteral("Rows with another value count than the first:"),
        Count(statistics.RaggedRows) });
    items.push_back({ QStringLiteral("OpenQuote"), QStringLiteral("Ends inside an open quote:"),
        statistics.EndsInOpenQuote ? QStringLiteral("Yes") : QStringLiteral("No") });
    return items;
}

TFileInformationForm::TFileInformationForm(const IFileInfo& document, QWidget* owner)
    : QDialog(owner)
    , FItems(Items(document))
{
    // The rows were computed once, in the member initialiser, so later changes to the document do
    // not reach the open dialog.
    setObjectName(QStringLiteral("FileInformationForm"));
    setWindowTitle(QStringLiteral("File Information"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    for (const TItem& item : FItems) {
        auto* value = new QLabel(item.Value, this);
        value->setObjectName(QStringLiteral("lbl") + item.Key);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (item.Key == QStringLiteral("Path")) {
            // A long path is shortened in the middle rather than widening the dialog past the
            // screen; the whole path stays in the tool tip and is what a copy takes.
            constexpr int WidestPath = 480;
            // The path is elided to at most 480 pixels in the label's font; a path that fits stays
            // selectable and gets no tool tip.
            const QString shown = value->fontMetrics().elidedText(item.Value, Qt::ElideMiddle, WidestPath);
            if (shown != item.Value) {
                value->setText(shown);
                value->setToolTip(item.Value);
                value->setTextInteractionFlags(Qt::NoTextInteraction);
            }
        }
        // An empty caption, as the Statistics note has, makes the value span the whole row.
        if (item.Caption.isEmpty())
            form->addRow(value);
        else
            form->addRow(new QLabel(item.Caption, this), value);
    }

    auto* buttons = new QDialogButtonBox(this);
    // RejectRole sends the Close button through the box's rejected signal to reject.
    FBtnClose = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    FBtnClose->setObjectName(QStringLiteral("btnClose"));
    FBtnClose->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addWidget(buttons);
    // SetFixedSize holds the dialog at the layout's size hint, so the user cannot resize it and it
    // grows to fit a long caption.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString TFileInformationForm::Value(const QString& key) const
{
    // Keys are distinct within each shape that Items produces, so the first match is the only one.
    for (const TItem& item : FItems) {
        if (item.Key == key)
            return item.Value;
    }
    return QString();
}

void ExecuteFileInformation(QWidget* owner, const IFileInfo& document)
{
    TFileInformationForm form(document, owner);
    // The dialog lives on the stack and is destroyed when exec returns.
    form.exec();
}
