#pragma once

// TFindForm: the single, modeless Find and Replace window. Every button acts on the active tab's
// document at the moment it is pressed: the dialog stores its texts and options in the settings
// (SaveOptions), hands the texts to the main window and asks it for a request, which the main
// window forwards to the active editor frame. The main window tells the dialog when a request found
// nothing (ShowNotFound, IFindDialog).
//
// Closing it (Close, Escape, the close box) tells the main window, stores the placement, saves the
// settings file and destroys the dialog; the main window takes the focus.
//
// Controls (object names as the fields): cboFindWhat, cboReplaceWith, chkIgnoreCase,
// chkWrapAround, cboOptions, btnCountAll, btnHelp, btnReplaceAll, btnReplace, btnReplaceAndFind,
// btnFindPrevious, btnFindNext (default), btnClose (hidden; Escape), lblNotFound.

#include "ui/forms/FindDialogInterface.h"

#include <QDialog>
#include <QStringList>
#include <memory>

class IFindRequests;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class TFindForm : public QDialog, public IFindDialog
{
    Q_OBJECT

public:
    static constexpr int MaxRecentItems = 50;
    static constexpr int HelpContext = 210360;
    // The client size of the design; the height is fixed, the width may grow.
    static constexpr int DesignWidth = 471;
    static constexpr int DesignHeight = 128;

    // owner: the main window (may be null in tests); requests: the main window's side.
    TFindForm(QWidget* owner, std::unique_ptr<IFindRequests> requests);
    ~TFindForm() override;
    TFindForm(const TFindForm&) = delete;
    TFindForm& operator=(const TFindForm&) = delete;

    // The combo box's current text goes to the top of its list (an entry equal to it ignoring case
    // is dropped first; an empty text is not added); at most MaxRecentItems remain.
    static void UpdateRecentList(QComboBox* comboBox);
    // The recent lists as stored: one entry per line, each line ended by CR LF.
    static QString RecentListText(const QComboBox* comboBox);
    static QStringList RecentListFromText(const QString& text);

    // Both recent lists, the check boxes and the option list into the settings, then the file.
    void SaveOptions();
    void ShowNotFound(bool value) override;
    // Counts in the active document and tells the user how many cells matched.
    void ShowCount();

    // The buttons' handlers.
    void btnFindNextClick();
    void btnFindPreviousClick();
    void btnCountAllClick();
    void btnReplaceClick();
    void btnReplaceAndFindClick();
    void btnReplaceAllClick();
    void btnHelpClick();

    QComboBox* FindWhat() const { return FCboFindWhat; }
    QComboBox* ReplaceWith() const { return FCboReplaceWith; }
    QCheckBox* IgnoreCase() const { return FChkIgnoreCase; }
    QCheckBox* WrapAround() const { return FChkWrapAround; }
    QComboBox* Options() const { return FCboOptions; }
    QLabel* NotFoundLabel() const { return FLblNotFound; }
    QPushButton* Button(const QString& objectName) const;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void LoadOptions();
    void FormClose();
    // The steps every request button starts with: hide "Not Found", SaveOptions, hand over the texts.
    void BeginRequest(bool withReplaceText);

    std::unique_ptr<IFindRequests> FRequests;
    bool FClosed = false;

    QLabel* FLblFindWhat;
    QLabel* FLblReplaceWith;
    QComboBox* FCboFindWhat;
    QComboBox* FCboReplaceWith;
    QLabel* FLblNotFound;
    QCheckBox* FChkIgnoreCase;
    QCheckBox* FChkWrapAround;
    QComboBox* FCboOptions;
    QPushButton* FBtnCountAll;
    QPushButton* FBtnHelp;
    QPushButton* FBtnReplaceAll;
    QPushButton* FBtnReplace;
    QPushButton* FBtnReplaceAndFind;
    QPushButton* FBtnFindPrevious;
    QPushButton* FBtnFindNext;
    QPushButton* FBtnClose;
};
