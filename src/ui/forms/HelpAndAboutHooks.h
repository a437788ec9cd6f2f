#pragma once

// Puts the About box, the help window and the file explorer pane into the main window, and makes
// the help window answer the Help buttons of the dialogs. Called once, right after the window is
// created.

class TMainForm;
class THelpWindow;

void InstallHelpAndExplorerHooks(TMainForm& mainForm);

// Shows the help window of mainForm (created on first use) at the topic of context (0: the
// contents) and answers it.
THelpWindow* ShowHelpWindow(TMainForm& mainForm, int context);
