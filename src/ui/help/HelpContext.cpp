/*
 * Keeps one process-wide help handler in a function-local static: ShowHelpContext forwards context
 * numbers to it, SetHelpContextHandler swaps it.
 */
#include "ui/help/HelpContext.h"

#include <utility>

namespace {
// Main thread only, like every caller.
std::function<void(int)>& Handler()
{
    static std::function<void(int)> handler;
    return handler;
}
} // namespace

void ShowHelpContext(int context)
{
    if (const auto& handler = Handler())
        handler(context);
}

std::function<void(int context)> SetHelpContextHandler(std::function<void(int context)> handler)
{
    // std::exchange returns the old handler so a caller can put it back later.
    return std::exchange(Handler(), std::move(handler));
}
