/*
 * Fills the hook members of the main window and of each editor frame with lambdas that open the
 * dialogs. The main-window overload sets a factory for the non-modal find dialog, the Go To Cell
 * and Options runners, and a frame-created hook that applies the frame overload to every frame
 * reported through it. The frame overload sets the cell editor runner and the sort key source
 * factory. TMainFormFindRequests passes the find dialog's requests on to the main window.
 */
#include "ui/forms/DialogHooks.h"

#include "ui/forms/CellEditorForm.h"
#include "ui/forms/FindForm.h"
#include "ui/forms/FindRequests.h"
#include "ui/forms/GoToCellForm.h"
#include "ui/forms/MainForm.h"
#include "ui/forms/OptionsForm.h"
#include "ui/forms/SortForm.h"
#include "ui/frames/EditorFrame.h"

#include <QPointer>
#include <memory>

namespace {
// The find dialog's requests, carried out by the main window. The dialog is the main window's
// child, but a guard costs nothing should it ever outlive it.
class TMainFormFindRequests : public IFindRequests
{
public:
    explicit TMainFormFindRequests(TMainForm& mainForm)
        : FMainForm(&mainForm)
    {
    }

    void SetLastFindText(const QString& text) override
    {
        if (FMainForm)
            FMainForm->SetLastFindText(text);
    }
    void SetLastReplaceText(const QString& text) override
    {
        if (FMainForm)
            FMainForm->SetLastReplaceText(text);
    }
    // Once the main window is destroyed, each counting request answers 0 and each setter does
    // nothing.
    int SearchNext() override { return FMainForm ? FMainForm->SearchNext() : 0; }
    int SearchPrevious() override { return FMainForm ? FMainForm->SearchPrevious() : 0; }
    int ReplaceCurrent() override { return FMainForm ? FMainForm->ReplaceCurrent() : 0; }
    int ReplaceEverywhere() override { return FMainForm ? FMainForm->ReplaceEverywhere() : 0; }
    int ReplaceAndSearchNext() override { return FMainForm ? FMainForm->ReplaceAndSearchNext() : 0; }
    int CountMatches() override { return FMainForm ? FMainForm->CountMatches() : 0; }
    void FindDialogClosed() override
    {
        if (FMainForm)
            FMainForm->FindDialogClosed();
    }

private:
    QPointer<TMainForm> FMainForm;
};
} // namespace

void InstallDialogHooks(TMainForm& mainForm)
{
    mainForm.FindDialogFactory = [](TMainForm& owner) -> QWidget* {
        // Ownership of the adapter passes to the find dialog, which is created as the main
        // window's child.
        return new TFindForm(&owner, std::make_unique<TMainFormFindRequests>(owner));
    };
    mainForm.GoToCellHook
        = [](QWidget* owner, int32_t& column, int32_t& row) { return ExecuteGoToCell(owner, column, row); };
    mainForm.OptionsHook = [](QWidget* owner) { ExecuteOptions(owner); };
    mainForm.FrameCreatedHook = [](TEditorFrame& frame) { InstallDialogHooks(frame); };
}

void InstallDialogHooks(TEditorFrame& frame)
{
    frame.CellEditorHook = [](QWidget* owner, const QString& reference, QString& text) {
        return ExecuteCellEditor(owner, reference, text);
    };
    frame.SortKeySourceFactory = [](QWidget* owner) { return CreateSortForm(owner); };
}
