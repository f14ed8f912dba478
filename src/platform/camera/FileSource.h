#pragma once
// Frames from files: a folder of numbered PNG or JPEG images (in the order of the number in their
// names, "frame_2.png" before "frame_10.png") or a single image, played at the options' frame rate
// and looped. Frames are decoded on the reading thread.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/camera/Source.h"

namespace Engine::Capture {

class FileSource : public Source {
public:
    FileSource(std::string path, const SourceOptions& options);

    std::string description() const override;
    bool open(std::string& error) override;
    bool read(Frame& out, std::string& error) override;
    void interrupt() override;

    // The image files in play order (after open).
    const std::vector<std::string>& files() const { return files_; }

private:
    std::string path_;
    SourceOptions options_;
    std::vector<std::string> files_;
    std::size_t next_ = 0;
    std::uint64_t sequence_ = 0;
    double startTime_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool interrupted_ = false;
};

}  // namespace Engine::Capture
