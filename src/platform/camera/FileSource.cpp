/*
 * Plays image files as if they were a live camera. open() turns the path into an ordered list of
 * files and resets the playback position; read() waits until the next frame is due, decodes its
 * file to RGB and steps on, wrapping at the end of the list. The due time follows from a start
 * time and the number of frames delivered so far. interrupt() may come from another thread and
 * ends a waiting read through the mutex and condition variable.
 */
#include "platform/camera/FileSource.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/image/Image.h"

namespace fs = std::filesystem;

namespace Engine::Capture {

namespace {

bool isImageName(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// The last run of digits in the file's stem, or -1.
long long frameNumber(const std::string& stem) {
    std::size_t end = stem.size();
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(stem[end - 1]))) --end;
    std::size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(stem[begin - 1]))) --begin;
    // At most 15 digits are accepted, which keeps std::stoll within the range of long long.
    if (begin == end || end - begin > 15) return -1;
    return std::stoll(stem.substr(begin, end - begin));
}

bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

FileSource::FileSource(std::string path, const SourceOptions& options) : path_(std::move(path)), options_(options) {
    // Written as a negation so that NaN also falls back to 30; read() divides by this value.
    if (!(options_.fps > 0)) options_.fps = 30;
}

std::string FileSource::description() const { return "file:" + path_; }

bool FileSource::open(std::string& error) {
    files_.clear();
    std::error_code ec;
    const fs::path root(path_);
    if (fs::is_directory(root, ec)) {
        struct Entry {
            long long number;
            std::string name, path;
        };
        std::vector<Entry> entries;
        for (const auto& entry : fs::directory_iterator(root, ec)) {
            if (!entry.is_regular_file(ec) || !isImageName(entry.path())) continue;
            entries.push_back({frameNumber(entry.path().stem().string()), entry.path().filename().string(),
                               entry.path().string()});
        }
        // Equal numbers are ordered by name, and files without a number (-1) come first.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.number != b.number ? a.number < b.number : a.name < b.name;
        });
        for (auto& e : entries) files_.push_back(std::move(e.path));
        if (files_.empty()) {
            error = "The camera folder \"" + path_ + "\" holds no PNG or JPEG frames.";
            return false;
        }
    } else if (fs::is_regular_file(root, ec)) {
        if (!isImageName(root)) {
            error = "The camera file \"" + path_ + "\" is not a PNG or JPEG image.";
            return false;
        }
        files_.push_back(path_);
    } else {
        error = "The camera source \"" + path_ + "\" does not exist.";
        return false;
    }
    next_ = 0;
    sequence_ = 0;
    // A negative start time makes the first read() start the clock, so time spent between open and
    // that read is not counted as delay.
    startTime_ = -1;
    return true;
}

bool FileSource::read(Frame& out, std::string& error) {
    if (files_.empty()) {
        error = "The camera source \"" + path_ + "\" is not open.";
        return false;
    }
    // Pace: frame n is due at start + n / fps.
    const double now = steadySeconds();
    if (startTime_ < 0) startTime_ = now;
    // sequence_ counts the frames already delivered: the first is due at once, and at 30 fps the
    // fourth (sequence_ 3) is due 0.1 s after the start.
    const double due = startTime_ + static_cast<double>(sequence_) / options_.fps;
    {
        std::unique_lock lock(mutex_);
        if (due > now) {
            // The predicate guards against spurious wakeups and returns at once if the interrupt
            // came before the wait.
            wake_.wait_for(lock, std::chrono::duration<double>(due - now), [this] { return interrupted_; });
        }
        // Leaves error untouched, so the caller can tell an interrupt from a failure. The flag is
        // not cleared by open(), so later reads end here too.
        if (interrupted_) return false;
    }
    // A reader that fell far behind (a paused process) starts the pace again instead of racing.
    if (steadySeconds() - due > 1.0) {
        // Moves the start so that the current frame counts as due now: with 90 frames delivered at
        // 30 fps it becomes now minus 3 s, and the next frame is due 1/30 s later.
        startTime_ = steadySeconds() - static_cast<double>(sequence_) / options_.fps;
    }

    const std::string& file = files_[next_];
    std::vector<std::uint8_t> bytes;
    if (!readFile(file, bytes)) {
        error = "The camera frame \"" + file + "\" could not be read.";
        return false;
    }
    Image::Decoded decoded = Image::decode(bytes);
    if (!decoded.ok) {
        error = "The camera frame \"" + file + "\" is not a readable image: " + decoded.error;
        return false;
    }
    const Image::Pixels& px = decoded.pixels;
    out.resize(px.width, px.height);
    const std::size_t count = static_cast<std::size_t>(px.width) * static_cast<std::size_t>(px.height);
    // Drops the alpha byte, going from four bytes a pixel to three.
    for (std::size_t i = 0; i < count; ++i) {
        out.rgb[i * 3 + 0] = px.rgba[i * 4 + 0];
        out.rgb[i * 3 + 1] = px.rgba[i * 4 + 1];
        out.rgb[i * 3 + 2] = px.rgba[i * 4 + 2];
    }
    // Counted after a successful decode, so a failed read uses up no number and the first frame
    // gets 1.
    out.sequence = ++sequence_;
    out.captureTime = steadySeconds();
    // A single image has one entry and therefore repeats itself.
    next_ = (next_ + 1) % files_.size();
    return true;
}

void FileSource::interrupt() {
    {
        // Set under the lock, so the change cannot fall between the reader's check and its wait,
        // where the notification would be lost.
        std::lock_guard lock(mutex_);
        interrupted_ = true;
    }
    wake_.notify_all();
}

}  // namespace Engine::Capture
