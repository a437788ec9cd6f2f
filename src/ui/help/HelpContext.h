#pragma once

// Context help of the dialogs: every Help button asks for its topic by context number through
// ShowHelpContext. The help pages do not exist yet, so by default the request does nothing and says
// nothing; the help window, once there, installs itself as the handler.

#include <functional>

// Shows the help topic with that context number (or nothing while no handler is installed).
void ShowHelpContext(int context);

// Replaces the handler (an empty function removes it); returns the previous one.
std::function<void(int context)> SetHelpContextHandler(std::function<void(int context)> handler);
