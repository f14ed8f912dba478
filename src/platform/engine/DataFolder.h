#pragma once
// The persistent data folder: default $XDG_DATA_HOME/ardentix (or ~/.local/share/ardentix),
// changed with --data-dir or setPath (tests use a temporary folder). The path is always absolute:
// a relative one is taken against the working folder once, when it is set.
#include <string>

namespace Engine::DataFolder {
// The folder's absolute path without a trailing slash. Created on first use.
const std::string& path();
// Makes the folder absolute, sets it and creates it; the reason when it cannot be created (it is
// set all the same, so later writes report their own errors), empty on success.
std::string setPath(const std::string& folder);
// The default location from the environment, ignoring setPath.
std::string defaultPath();
}  // namespace Engine::DataFolder
