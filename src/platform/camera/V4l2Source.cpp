#include "platform/camera/V4l2Source.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

namespace Engine::Capture {

namespace {

int xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = v4l2_ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

std::string openError(const std::string& device, int err) {
    switch (err) {
        case ENOENT:
        case ENODEV:
        case ENXIO: return "No camera found at " + device + ".";
        case EACCES:
        case EPERM: return "The camera " + device + " may not be opened by this user (check the \"video\" group).";
        case EBUSY: return "The camera " + device + " is in use by another program.";
        default: return "The camera " + device + " could not be opened: " + std::strerror(err) + ".";
    }
}

}  // namespace

V4l2Source::V4l2Source(std::string device, const SourceOptions& options)
    : device_(std::move(device)), options_(options) {}

V4l2Source::~V4l2Source() { close(); }

bool V4l2Source::open(std::string& error) {
    close();
    fd_ = v4l2_open(device_.c_str(), O_RDWR | O_NONBLOCK);
    if (fd_ < 0) {
        error = openError(device_, errno);
        return false;
    }
    v4l2_capability cap{};
    if (xioctl(fd_, VIDIOC_QUERYCAP, &cap) == -1 || !(cap.capabilities & V4L2_CAP_VIDEO_CAPTURE) ||
        !(cap.capabilities & V4L2_CAP_STREAMING)) {
        error = device_ + " is not a camera that can stream video.";
        close();
        return false;
    }
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<unsigned>(options_.width);
    fmt.fmt.pix.height = static_cast<unsigned>(options_.height);
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (xioctl(fd_, VIDIOC_S_FMT, &fmt) == -1 || fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24) {
        error = "The camera " + device_ + " delivers no picture format that can be converted to RGB.";
        close();
        return false;
    }
    width_ = static_cast<int>(fmt.fmt.pix.width);
    height_ = static_cast<int>(fmt.fmt.pix.height);
    stride_ = static_cast<int>(fmt.fmt.pix.bytesperline ? fmt.fmt.pix.bytesperline : fmt.fmt.pix.width * 3);

    if (options_.fps > 0) {
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe.numerator = 1000;
        parm.parm.capture.timeperframe.denominator = static_cast<unsigned>(options_.fps * 1000);
        xioctl(fd_, VIDIOC_S_PARM, &parm);  // a device without frame-rate control keeps its own
    }

    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_REQBUFS, &req) == -1 || req.count < 2) {
        error = "The camera " + device_ + " has no streaming buffers.";
        close();
        return false;
    }
    for (unsigned i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (xioctl(fd_, VIDIOC_QUERYBUF, &buf) == -1) {
            error = "The camera " + device_ + " refused its buffers.";
            close();
            return false;
        }
        void* start = v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
        if (start == MAP_FAILED) {
            error = "The camera " + device_ + " buffers could not be mapped.";
            close();
            return false;
        }
        buffers_.push_back({start, buf.length});
        if (xioctl(fd_, VIDIOC_QBUF, &buf) == -1) {
            error = "The camera " + device_ + " refused its buffers.";
            close();
            return false;
        }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) == -1) {
        error = "The camera " + device_ + " could not start streaming: " + std::strerror(errno) + ".";
        close();
        return false;
    }
    streaming_ = true;
    return true;
}

bool V4l2Source::read(Frame& out, std::string& error) {
    if (fd_ < 0) {
        error = "The camera " + device_ + " is not open.";
        return false;
    }
    int idleMs = 0;
    while (!interrupted_) {
        pollfd p{fd_, POLLIN, 0};
        const int r = poll(&p, 1, 100);  // short, so that interrupt() is seen soon
        if (r == -1 && errno == EINTR) continue;
        if (r == -1) {
            error = "The camera " + device_ + " stopped: " + std::strerror(errno) + ".";
            return false;
        }
        if (r == 0) {
            if ((idleMs += 100) >= 5000) {
                error = "The camera " + device_ + " delivers no pictures.";
                return false;
            }
            continue;
        }
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        if (xioctl(fd_, VIDIOC_DQBUF, &buf) == -1) {
            if (errno == EAGAIN) continue;
            error = "The camera " + device_ + " stopped: " + std::strerror(errno) + ".";
            return false;
        }
        out.resize(width_, height_);
        const auto* src = static_cast<const std::uint8_t*>(buffers_[buf.index].start);
        const std::size_t row = static_cast<std::size_t>(width_) * 3;
        const std::size_t available = buf.bytesused ? buf.bytesused : buffers_[buf.index].length;
        for (int y = 0; y < height_; ++y) {
            const std::size_t offset = static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_);
            if (offset + row > available) {
                std::memset(out.rgb.data() + static_cast<std::size_t>(y) * row, 0, row * static_cast<std::size_t>(height_ - y));
                break;
            }
            std::memcpy(out.rgb.data() + static_cast<std::size_t>(y) * row, src + offset, row);
        }
        xioctl(fd_, VIDIOC_QBUF, &buf);
        out.sequence = ++sequence_;
        out.captureTime = steadySeconds();
        return true;
    }
    return false;
}

void V4l2Source::close() {
    if (fd_ < 0) return;
    if (streaming_) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        xioctl(fd_, VIDIOC_STREAMOFF, &type);
        streaming_ = false;
    }
    for (const Buffer& b : buffers_) v4l2_munmap(b.start, b.length);
    buffers_.clear();
    v4l2_close(fd_);
    fd_ = -1;
}

}  // namespace Engine::Capture
