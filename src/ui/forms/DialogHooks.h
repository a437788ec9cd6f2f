#pragma once

// Puts the dialogs into the windows that open them. The main window calls InstallDialogHooks on
// itself once it is created (Find, Goto Cell and Options), and on every editor frame it creates
// (the cell editor and the Sort dialog).

class TEditorFrame;
class TMainForm;

void InstallDialogHooks(TMainForm& mainForm);
void InstallDialogHooks(TEditorFrame& frame);
