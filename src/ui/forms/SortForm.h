#pragma once

// TSortForm: the keys of one Sort command. The editor frame chooses the range and runs the sort as
// one undo step ("SortEx"); this dialog only offers the range's columns for up to three keys, each
// ascending or descending, through ISortKeySource.
//
// Enabling rules: key 2 is enabled while key 1 has a column chosen, key 3 while key 2 is enabled
// and has one. A disabled key keeps its choice, which counts again once it is enabled.
//
// Controls (object names as the fields): pnlSortOption1..3, each with lblSortByN, cboSortByN,
// rbtnSortByAscN and rbtnSortByDesN; btnOK (default), btnCancel, btnHelp.

#include "sheet/SheetTypes.h"
#include "ui/frames/SortKeySource.h"

#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

class TSortForm : public QDialog, public ISortKeySource
{
    Q_OBJECT

public:
    static constexpr int KeyLimit = 3;
    static constexpr int HelpContext = 210410;
    static constexpr int DesignWidth = 265;
    static constexpr int DesignHeight = 283;
    // The most columns a key list offers: a selection may reach far beyond any data, and a list of
    // millions of empty columns would only stall the dialog.
    static constexpr int MaxOfferedColumns = 16384;

    explicit TSortForm(QWidget* owner = nullptr);
    ~TSortForm() override;
    TSortForm(const TSortForm&) = delete;
    TSortForm& operator=(const TSortForm&) = delete;

    // ISortKeySource.
    void SetRange(const TRect& range) override;
    bool Execute() override;
    int KeyCount() const override;
    int32_t KeyColumn(int index) const override;
    bool KeyDescending(int index) const override;

    const TRect& Range() const { return FRange; }
    QComboBox* SortBy(int index) const { return FKeys.at(size_t(index)).Combo; }
    QRadioButton* Ascending(int index) const { return FKeys.at(size_t(index)).Ascending; }
    QRadioButton* Descending(int index) const { return FKeys.at(size_t(index)).Descending; }
    QPushButton* OkButton() const { return FBtnOK; }
    QPushButton* CancelButton() const { return FBtnCancel; }
    QPushButton* HelpButton() const { return FBtnHelp; }

    void btnHelpClick();

private:
    struct TKeyControls
    {
        QWidget* Panel = nullptr;
        QLabel* Label = nullptr;
        QComboBox* Combo = nullptr;
        QRadioButton* Ascending = nullptr;
        QRadioButton* Descending = nullptr;
    };

    TKeyControls CreateKey(int number, const QString& caption, const QString& ascending, const QString& descending);
    void EnableKey(int index, bool enabled);
    void cboSortBy1PropertiesChange();
    void cboSortBy2PropertiesChange();

    TRect FRange;
    std::array<TKeyControls, KeyLimit> FKeys;
    QPushButton* FBtnOK;
    QPushButton* FBtnCancel;
    QPushButton* FBtnHelp;
};

// The frame's Sort command asks this dialog for its keys (owner: the frame's main window).
std::unique_ptr<ISortKeySource> CreateSortForm(QWidget* owner);
