#pragma once
// Small helpers shared by the commands of the content tool.
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace Ardentix::BundleTool::Support {

inline bool fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// The path made absolute and normalised; the path itself when that fails.
inline std::string absolute(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

}  // namespace Ardentix::BundleTool::Support
