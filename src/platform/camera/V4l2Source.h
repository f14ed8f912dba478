#pragma once
// A webcam through Video4Linux. libv4l2 converts whatever the device delivers (YUYV, MJPEG, ...)
// to RGB24; frames are streamed through memory-mapped buffers.
#include <atomic>
#include <string>
#include <vector>

#include "platform/camera/Source.h"

namespace Engine::Capture {

class V4l2Source : public Source {
public:
    V4l2Source(std::string device, const SourceOptions& options);
    ~V4l2Source() override;

    std::string description() const override { return device_; }
    bool open(std::string& error) override;
    bool read(Frame& out, std::string& error) override;
    void interrupt() override { interrupted_ = true; }

private:
    void close();

    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };
    std::string device_;
    SourceOptions options_;
    int fd_ = -1;
    bool streaming_ = false;
    int width_ = 0, height_ = 0, stride_ = 0;
    std::vector<Buffer> buffers_;
    std::uint64_t sequence_ = 0;
    std::atomic<bool> interrupted_{false};
};

}  // namespace Engine::Capture
