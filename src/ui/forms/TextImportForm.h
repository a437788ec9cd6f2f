#pragma once

// TTextImportForm, the file type chooser: asked before loading when the editor frame cannot settle
// a text file's delimiter, and by Open As. The user picks a file type (which proposes its
// delimiter) or any character code in the lookup; OK writes the lookup's code (0 when it has
// none) into the document with SetDelimiter. Cancel, Escape and the close box write nothing, so the
// document keeps the delimiter of the best-scoring file type. FileTypeIndex is never changed here.
//
// Use: SetMessage (SAmbiguousFileType or SUnknownDelimiter), SetFileInfo (formats the message with
// the document's extension), then exec(), or ExecuteTextImport for all three. Tests show() the
// dialog instead and drive the controls, which carry the names cboFileType,
// cboFileTypesASCIILookup, htmlInfo, btnOk and btnCancel.

#include <QDialog>
#include <QString>
#include <memory>

class IFileInfo;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TvtnFileTypeList;

class TTextImportForm : public QDialog
{
    Q_OBJECT

public:
    explicit TTextImportForm(QWidget* parent = nullptr);
    ~TTextImportForm() override;

    // The message template; "%s" stands for the document's extension.
    void SetMessage(const QString& text);
    // Keeps the document and shows the message with its FileExt in place of "%s".
    void SetFileInfo(const std::shared_ptr<IFileInfo>& fileInfo);

    const QString& Message() const { return FMessage; }
    QLabel* HtmlInfo() const { return FHtmlInfo; }
    QComboBox* FileTypeBox() const { return FCboFileType; }
    QComboBox* DelimiterLookup() const { return FCboFileTypesASCIILookup; }
    QPushButton* OkButton() const { return FBtnOk; }
    QPushButton* CancelButton() const { return FBtnCancel; }

    // The message template with "%s" replaced by ext, HTML-escaped ("%%" gives one "%").
    static QString FormatMessage(const QString& message, const QString& ext);

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void cboFileTypeChange();
    void btnOkClick();
    void UpdateSize();

    std::unique_ptr<TvtnFileTypeList> FFileTypes; // from creation until the dialog closes
    QString FMessage;
    std::shared_ptr<IFileInfo> FFileInfo;
    bool FShown = false;

    QGroupBox* FGroup;
    QLabel* FHtmlInfo;
    QComboBox* FCboFileType;
    QComboBox* FCboFileTypesASCIILookup;
    QPushButton* FBtnOk;
    QPushButton* FBtnCancel;
};

// Runs the chooser modally for the editor frame: SetMessage(message), SetFileInfo(fileInfo), exec.
// Returns whether the user pressed OK (the document's delimiter is then set); the caller loads the
// file either way.
bool ExecuteTextImport(QWidget* parent, const QString& message, const std::shared_ptr<IFileInfo>& fileInfo);
