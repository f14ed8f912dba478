#pragma once
// Files under the persistent data folder (relative paths) or at absolute paths: whole-file reads,
// atomic whole-file writes, folders, listing by pattern, deletion. Every failure is a value with a
// clear text; nothing throws.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Files {

struct Status {
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
};

struct Bytes {
    std::vector<std::uint8_t> data;
    std::string error;
    bool ok() const { return error.empty(); }
};

struct Text {
    std::string data;
    std::string error;
    bool ok() const { return error.empty(); }
};

// An absolute path as given; a relative one under Engine::DataFolder::path(). A relative path with
// a ".." part is refused (empty result): it could leave the data folder.
std::string resolve(std::string_view path);

Bytes readAll(std::string_view path);
Text readText(std::string_view path);

// Writes the whole file atomically: a temporary file in the same folder is written, flushed to
// disk and renamed over the target. On any failure the previous file is left as it was and the
// temporary file is removed. With createFolders the missing parent folders are made first.
// A new file is private to the user (caches, tokens); a Shared one (screenshots, dumps: the
// user's own pictures and notes) gets the usual mode of new files, 0666 less the umask. A
// replaced file keeps its mode.
enum class Access { Private, Shared };
Status writeAll(std::string_view path, std::span<const std::uint8_t> data, bool createFolders = false,
                Access access = Access::Private);
Status writeText(std::string_view path, std::string_view text, bool createFolders = false,
                 Access access = Access::Private);

bool exists(std::string_view path);
bool isFile(std::string_view path);
bool isFolder(std::string_view path);
// Size in bytes, or -1.
std::int64_t size(std::string_view path);

// Creates the folder and its missing parents; an existing folder is fine.
Status createFolder(std::string_view path);

enum class Entries { Files, Folders, All };
// Names (not paths) of the entries of a folder matching a glob pattern ("*.bundle", "?", "[ab]"),
// sorted by name. A missing folder lists nothing.
std::vector<std::string> list(std::string_view folder, std::string_view pattern = "*", Entries kind = Entries::Files);

// Deletes a file; a missing file is not an error.
Status removeFile(std::string_view path);
// Deletes a folder with everything in it; a missing folder is not an error.
Status removeFolder(std::string_view path);

}  // namespace Engine::Files
