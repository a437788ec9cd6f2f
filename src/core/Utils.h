#pragma once

// Small helpers shared by several modules.

#include <QString>

// The full path of the running executable, as the kernel reports it (/proc/self/exe); empty when
// it cannot be read.
QString ModuleFileName();

// The user's configuration folder: $XDG_CONFIG_HOME when it holds an absolute path, else
// ~/.config. No trailing slash; empty when the user has no home folder.
QString AppDataFolder();
