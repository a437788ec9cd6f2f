#pragma once

// TOptionsForm: the program options. A tree on the left picks the page on the right: General
// Options, File Type Options with its Default Settings and File Types, and Updates. The dialog
// works on copies: a file-type list loaded from the settings when it is created, and the controls
// loaded from the settings. OK writes every value back and saves the settings file; Cancel writes
// nothing.
//
// On the File Types page the fields of one type are shown at a time (the current index); switching
// types, New... and Delete store the shown fields into the working list first. The first type
// cannot be deleted. Saving writes the types by index; keys of indexes beyond the new count stay in
// the settings as they were.
//
// Controls (object names as the fields): tvwOptions, cxPageControl; chkOpenLastFileOnStart,
// chkFreezeFirstRow, chkSaveColumnWidth, chkUnhideColumns, chkAutosizeToBestFit,
// chkIntegrateWithExplorer (never shown); cboQuoteValueWhen, cboQuoteCharacter,
// chkAppendDelimiterAtEOL, cboLineEnding, chkKeepUnchangedRows; cboFileType, btnNewFileType, btnDeleteFileType,
// txtFileTypeExtensions, cboFileTypesASCIILookup; cboCheckForUpdates, chkShowPromptBeforeUpdating; btnOK, btnCancel,
// btnHelp.

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TvtnFileTypeList;

class TOptionsForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int DesignWidth = 594;
    static constexpr int DesignHeight = 291;
    static constexpr int HelpContext = 210350;

    // The pages, by their position in the fully expanded tree.
    enum TPage
    {
        pgGeneralOptions = 0,
        pgFileTypeOptions = 1,
        pgFileTypeDefaultSettings = 2,
        pgFileTypes = 3,
        pgUpdates = 4,
    };

    // Loads the working file-type list and the controls from the settings.
    explicit TOptionsForm(QWidget* owner = nullptr);
    ~TOptionsForm() override;
    TOptionsForm(const TOptionsForm&) = delete;
    TOptionsForm& operator=(const TOptionsForm&) = delete;

    // Asks for the name of a new file type; true for OK. The default shows TNewFileTypeForm over
    // the options dialog; tests replace it.
    std::function<bool(QWidget* owner, QString& name)> NewFileTypeHook;

    // Selects the tree node at position page, which shows its page.
    void ShowPage(int page);
    int CurrentPage() const;
    // The working list (as far as the shown fields have been stored into it) and the shown type.
    const TvtnFileTypeList& FileTypes() const { return *FFileTypes; }
    int CurrentIndex() const { return FCurrentIndex; }

    void btnNewFileTypeClick();
    void btnDeleteFileTypeClick();
    void btnOKClick();
    void btnHelpClick();

    QTreeWidget* Tree() const { return FTvwOptions; }
    QStackedWidget* Pages() const { return FCxPageControl; }
    QCheckBox* CheckBox(const QString& objectName) const;
    QComboBox* ComboBox(const QString& objectName) const;
    QLineEdit* ExtensionsBox() const { return FTxtFileTypeExtensions; }
    QPushButton* NewFileTypeButton() const { return FBtnNewFileType; }
    QPushButton* DeleteFileTypeButton() const { return FBtnDeleteFileType; }
    QPushButton* OkButton() const { return FBtnOK; }
    QPushButton* CancelButton() const { return FBtnCancel; }
    QPushButton* HelpButton() const { return FBtnHelp; }

private:
    void CreateTree();
    void CreateGeneralPage();
    void CreateFileTypeOptionsPage();
    void CreateDefaultSettingsPage();
    void CreateFileTypesPage();
    void CreateUpdatesPage();
    void LoadSettings();

    void tvwOptionsChange();
    void cboFileTypeChange();
    // The shown type's fields into the working list at the current index.
    void StoreShownFileType();
    void ShowCurrentFileType();
    // Each of "Remember column widths" and "Auto-size columns to best fit" shuts the other off.
    void ApplyCheckBoxRule();

    std::unique_ptr<TvtnFileTypeList> FFileTypes;
    int FCurrentIndex = 0;
    // Stored values that no list item stands for are written back unchanged.
    int FLoadedQuoteWhen = 1;
    int FLoadedQuoteCharacter = 34;
    int FLoadedAppUpdate = 0;
    int FLoadedLineEnding = 0;

    QTreeWidget* FTvwOptions;
    QStackedWidget* FCxPageControl;
    QCheckBox* FChkOpenLastFileOnStart;
    QCheckBox* FChkFreezeFirstRow;
    QCheckBox* FChkSaveColumnWidth;
    QCheckBox* FChkUnhideColumns;
    QCheckBox* FChkAutosizeToBestFit;
    QCheckBox* FChkIntegrateWithExplorer;
    QComboBox* FCboQuoteValueWhen;
    QComboBox* FCboQuoteCharacter;
    QCheckBox* FChkAppendDelimiterAtEOL;
    QComboBox* FCboLineEnding;
    QCheckBox* FChkKeepUnchangedRows;
    QComboBox* FCboFileType;
    QPushButton* FBtnNewFileType;
    QPushButton* FBtnDeleteFileType;
    QLineEdit* FTxtFileTypeExtensions;
    QComboBox* FCboFileTypesASCIILookup;
    QComboBox* FCboCheckForUpdates;
    QCheckBox* FChkShowPromptBeforeUpdating;
    QPushButton* FBtnOK;
    QPushButton* FBtnCancel;
    QPushButton* FBtnHelp;
};

// The Options command: shows the dialog modally over owner and releases it.
void ExecuteOptions(QWidget* owner);
