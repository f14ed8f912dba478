#pragma once
// A camera: something that delivers frames one after another. read() blocks until the next frame
// is there and is called on the feed's worker thread only; interrupt() may be called from any
// thread and makes a waiting read() return soon (false, no error).
//
// Two kinds exist: a Video4Linux device ("/dev/video0") and a file source (a folder of numbered
// PNG or JPEG frames, or one image), played at a frame rate and looped.
#include <memory>
#include <string>

#include "platform/camera/Frame.h"

namespace Engine::Capture {

struct SourceOptions {
    int width = 1280;   // asked of a device; a device may choose the nearest size it has
    int height = 720;
    double fps = 30;    // frames per second asked of a device, and the pace of a file source
};

class Source {
public:
    virtual ~Source() = default;
    // What the source reads from, for messages and the state dump ("/dev/video0", "file:frames/").
    virtual std::string description() const = 0;
    // Prepares the source; on failure `error` says why in words a user understands.
    virtual bool open(std::string& error) = 0;
    // The next frame into `out` (its buffer is reused). False when interrupted (error empty) or
    // when the source failed (error set).
    virtual bool read(Frame& out, std::string& error) = 0;
    virtual void interrupt() = 0;
};

// The source a setting or `--camera` names: a path under /dev is a device, anything else a file
// or folder of frames. Empty means the first video device.
std::unique_ptr<Source> makeSource(const std::string& spec, const SourceOptions& options);

inline constexpr const char* defaultDevice = "/dev/video0";

}  // namespace Engine::Capture
