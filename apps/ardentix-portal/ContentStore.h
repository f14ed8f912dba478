#pragma once
// Read-only access to the content folder. Paths are built only from checked segments and never
// leave the folder; parsed JSON files are cached by path, size and modification time.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Ardentix::Portal {

class ContentStore {
public:
    explicit ContentStore(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }
    bool valid() const { return !root_.empty(); }

    // A file or folder name from a request: letters, digits, '.', '_', '-', ' '; not "." or "..".
    static bool isSafeName(const std::string& name);
    // A decimal id of at most 18 digits.
    static std::optional<std::int64_t> parseId(const std::string& text);

    // The path of a file below the root; none when a segment is unsafe or the result escapes.
    std::optional<std::filesystem::path> resolve(const std::vector<std::string>& segments) const;

    // Parsed JSON of a file (insertion-ordered); null when missing. `error` is set when the file
    // exists but is not valid JSON.
    std::shared_ptr<const nlohmann::ordered_json> json(const std::vector<std::string>& segments, bool* error = nullptr) const;
    std::optional<std::string> bytes(const std::vector<std::string>& segments) const;
    bool isFile(const std::vector<std::string>& segments) const;
    // Sorted numeric names of the sub-folders of a folder.
    std::vector<std::int64_t> numericFolders(const std::vector<std::string>& segments) const;

private:
    struct Cached {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type mtime;
        std::shared_ptr<const nlohmann::ordered_json> value;
    };
    std::filesystem::path root_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, Cached> cache_;
};

}  // namespace Ardentix::Portal
