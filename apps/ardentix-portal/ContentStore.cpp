#include "ardentix-portal/ContentStore.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace Ardentix::Portal {

ContentStore::ContentStore(fs::path root) {
    std::error_code ec;
    auto canonical = fs::canonical(root, ec);
    if (!ec && fs::is_directory(canonical, ec)) root_ = canonical;
}

bool ContentStore::isSafeName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' ||
               c == ' ';
    });
}

std::optional<std::int64_t> ContentStore::parseId(const std::string& text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<fs::path> ContentStore::resolve(const std::vector<std::string>& segments) const {
    if (root_.empty()) return std::nullopt;
    fs::path path = root_;
    for (const auto& segment : segments) {
        if (!isSafeName(segment)) return std::nullopt;
        path /= segment;
    }
    // Symbolic links inside the content may not lead out of it either.
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(path, ec);
    if (ec) return std::nullopt;
    const auto rootText = root_.native();
    const auto realText = real.native();
    if (realText != rootText && realText.compare(0, rootText.size() + 1, rootText + "/") != 0) return std::nullopt;
    return real;
}

bool ContentStore::isFile(const std::vector<std::string>& segments) const {
    auto path = resolve(segments);
    std::error_code ec;
    return path && fs::is_regular_file(*path, ec);
}

std::optional<std::string> ContentStore::bytes(const std::vector<std::string>& segments) const {
    auto path = resolve(segments);
    std::error_code ec;
    if (!path || !fs::is_regular_file(*path, ec)) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

std::shared_ptr<const nlohmann::ordered_json> ContentStore::json(const std::vector<std::string>& segments, bool* error) const {
    if (error) *error = false;
    auto path = resolve(segments);
    std::error_code ec;
    if (!path || !fs::is_regular_file(*path, ec)) return nullptr;
    const auto size = fs::file_size(*path, ec);
    const auto mtime = fs::last_write_time(*path, ec);
    if (ec) return nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = cache_.find(path->native());
        if (it != cache_.end() && it->second.size == size && it->second.mtime == mtime) return it->second.value;
    }
    auto text = bytes(segments);
    if (!text) return nullptr;
    auto parsed = nlohmann::ordered_json::parse(*text, nullptr, false);
    if (parsed.is_discarded()) {
        if (error) *error = true;
        return nullptr;
    }
    auto value = std::make_shared<const nlohmann::ordered_json>(std::move(parsed));
    std::lock_guard lock(mutex_);
    cache_[path->native()] = Cached{size, mtime, value};
    return value;
}

std::vector<std::int64_t> ContentStore::numericFolders(const std::vector<std::string>& segments) const {
    std::vector<std::int64_t> ids;
    auto path = resolve(segments);
    std::error_code ec;
    if (!path || !fs::is_directory(*path, ec)) return ids;
    for (const auto& entry : fs::directory_iterator(*path, ec)) {
        if (!entry.is_directory(ec)) continue;
        if (auto id = parseId(entry.path().filename().string())) ids.push_back(*id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace Ardentix::Portal
