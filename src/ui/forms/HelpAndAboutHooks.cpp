#include "ui/forms/HelpAndAboutHooks.h"

#include "ui/forms/AboutBox.h"
#include "ui/forms/MainForm.h"
#include "ui/frames/FileExplorerFrame.h"
#include "ui/help/HelpContext.h"
#include "ui/help/HelpWindow.h"

#include <QPointer>

THelpWindow* ShowHelpWindow(TMainForm& mainForm, int context)
{
    auto* help = mainForm.findChild<THelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (help == nullptr) {
        // A window of its own that goes away with the main window and never keeps the program
        // running after it.
        help = new THelpWindow(&mainForm);
        help->setAttribute(Qt::WA_QuitOnClose, false);
    }
    help->ShowContext(context);
    help->show();
    help->raise();
    help->activateWindow();
    return help;
}

void InstallHelpAndExplorerHooks(TMainForm& mainForm)
{
    const QPointer<TMainForm> window(&mainForm);

    mainForm.AboutHook = [](QWidget* owner) {
        TAboutBox box(owner);
        box.exec();
    };
    mainForm.HelpHook = [window](QWidget*, int context) {
        if (window)
            ShowHelpWindow(*window, context);
    };
    // The dialogs' Help buttons; the handler outlives no window, as the pointer goes null.
    SetHelpContextHandler([window](int context) {
        if (window)
            ShowHelpWindow(*window, context);
    });
    mainForm.ExplorerFrameFactory = [window](QWidget* parent) -> QWidget* {
        auto* frame = new TFileExplorerFrame(parent);
        frame->OpenFileHook = [window](const QString& fileName) {
            if (window)
                window->OpenFileMessage(fileName);
        };
        return frame;
    };
}
