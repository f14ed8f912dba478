#include "platform/files/Files.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/engine/DataFolder.h"

namespace fs = std::filesystem;

namespace Engine::Files {
namespace {

std::string errnoText(const std::string& what, const std::string& path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

bool hasDotDot(std::string_view p) {
    for (const auto& part : fs::path(p)) {
        if (part == "..") return true;
    }
    return false;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string resolve(std::string_view path) {
    if (path.empty()) return {};
    if (path.front() == '/') return std::string(path);
    if (hasDotDot(path)) return {};
    return Engine::DataFolder::path() + "/" + std::string(path);
}

namespace {
template <class Out>
std::string readInto(std::string_view path, Out& out) {
    std::string p = resolve(path);
    if (p.empty()) return "Invalid path \"" + std::string(path) + "\"";
    Fd f;
    f.fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.fd < 0) return errnoText("Cannot read", p, errno);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return errnoText("Cannot read", p, errno);
    if (!S_ISREG(st.st_mode)) return "Cannot read " + p + ": not a regular file";
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) out.resize(got + 65536);  // the file may have grown
        ssize_t n = ::read(f.fd, reinterpret_cast<char*>(out.data()) + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            out.clear();
            return errnoText("Cannot read", p, err);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return {};
}
}  // namespace

Bytes readAll(std::string_view path) {
    Bytes r;
    r.error = readInto(path, r.data);
    return r;
}

Text readText(std::string_view path) {
    Text r;
    r.error = readInto(path, r.data);
    return r;
}

namespace {
// The process's umask, read without changing it (umask(2) would, for a moment, for every thread).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}
}  // namespace

Status writeAll(std::string_view path, std::span<const std::uint8_t> data, bool createFolders, Access access) {
    std::string p = resolve(path);
    if (p.empty()) return {"Invalid path \"" + std::string(path) + "\""};
    fs::path target(p);
    fs::path folder = target.parent_path();
    if (createFolders && !folder.empty()) {
        if (Status s = createFolder(folder.string()); !s.ok()) return s;
    }
    std::string tmp = p + ".tmp-XXXXXX";
    Fd f;
    f.fd = ::mkstemp(tmp.data());
    if (f.fd < 0) return {errnoText("Cannot write", p, errno)};
    auto fail = [&](int err) {
        ::close(f.fd);
        f.fd = -1;
        ::unlink(tmp.c_str());
        return Status{errnoText("Cannot write", p, err)};
    };
    // Keep the mode of a file being replaced; new files stay private to the user.
    struct stat old {};
    if (::stat(p.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(f.fd, old.st_mode & 07777);
    else if (access == Access::Shared) ::fchmod(f.fd, 0666 & ~currentUmask());
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(f.fd, data.data() + done, std::min<std::size_t>(data.size() - done, 1u << 30));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(f.fd) != 0) return fail(errno);
    if (::close(f.fd) != 0) {
        f.fd = -1;
        int err = errno;
        ::unlink(tmp.c_str());
        return {errnoText("Cannot write", p, err)};
    }
    f.fd = -1;
    if (::rename(tmp.c_str(), p.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return {errnoText("Cannot write", p, err)};
    }
    // Make the rename itself durable.
    Fd dir;
    dir.fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd >= 0) ::fsync(dir.fd);
    return {};
}

Status writeText(std::string_view path, std::string_view text, bool createFolders, Access access) {
    return writeAll(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, createFolders, access);
}

bool exists(std::string_view path) {
    std::string p = resolve(path);
    struct stat st {};
    return !p.empty() && ::stat(p.c_str(), &st) == 0;
}

bool isFile(std::string_view path) {
    std::string p = resolve(path);
    struct stat st {};
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(std::string_view path) {
    std::string p = resolve(path);
    struct stat st {};
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::int64_t size(std::string_view path) {
    std::string p = resolve(path);
    struct stat st {};
    if (p.empty() || ::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

Status createFolder(std::string_view path) {
    std::string p = resolve(path);
    if (p.empty()) return {"Invalid path \"" + std::string(path) + "\""};
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec) return {"Cannot create folder " + p + ": " + ec.message()};
    if (!isFolder(p)) return {"Cannot create folder " + p + ": a file is in the way"};
    return {};
}

std::vector<std::string> list(std::string_view folder, std::string_view pattern, Entries kind) {
    std::vector<std::string> names;
    std::string p = resolve(folder);
    if (p.empty()) return names;
    std::error_code ec;
    std::string pat(pattern);
    for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        bool dir = it->is_directory(typeError);
        bool file = it->is_regular_file(typeError);
        if ((kind == Entries::Files && !file) || (kind == Entries::Folders && !dir)) continue;
        std::string name = it->path().filename().string();
        if (::fnmatch(pat.c_str(), name.c_str(), FNM_PERIOD) == 0) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

Status removeFile(std::string_view path) {
    std::string p = resolve(path);
    if (p.empty()) return {"Invalid path \"" + std::string(path) + "\""};
    if (isFolder(p)) return {"Cannot delete " + p + ": it is a folder"};
    if (::unlink(p.c_str()) != 0 && errno != ENOENT) return {errnoText("Cannot delete", p, errno)};
    return {};
}

Status removeFolder(std::string_view path) {
    std::string p = resolve(path);
    if (p.empty()) return {"Invalid path \"" + std::string(path) + "\""};
    if (exists(p) && !isFolder(p)) return {"Cannot delete folder " + p + ": not a folder"};
    std::error_code ec;
    fs::remove_all(p, ec);
    if (ec) return {"Cannot delete folder " + p + ": " + ec.message()};
    return {};
}

}  // namespace Engine::Files
