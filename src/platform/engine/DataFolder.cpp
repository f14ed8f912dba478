#include "platform/engine/DataFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Engine::DataFolder {
namespace {
std::string& current() {
    static std::string folder;
    return folder;
}
std::string withoutTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}
std::string absolute(const std::string& folder) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(folder, ec);
    if (ec) return folder;
    return withoutTrailingSlash(p.lexically_normal().string());
}
}  // namespace

std::string defaultPath() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return withoutTrailingSlash(xdg) + "/ardentix";
    if (const char* home = std::getenv("HOME"); home && *home) return withoutTrailingSlash(home) + "/.local/share/ardentix";
    return "ardentix-data";
}

const std::string& path() {
    std::string& folder = current();
    if (folder.empty()) setPath(defaultPath());
    return folder;
}

std::string setPath(const std::string& folder) {
    current() = absolute(folder.empty() ? std::string(".") : folder);
    std::error_code ec;
    std::filesystem::create_directories(current(), ec);
    if (ec) return "Cannot create the data folder " + current() + ": " + ec.message();
    if (!std::filesystem::is_directory(current(), ec)) return "Cannot create the data folder " + current() + ": a file is in the way";
    return {};
}
}  // namespace Engine::DataFolder
