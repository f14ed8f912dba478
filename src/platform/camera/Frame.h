#pragma once
// One picture of a camera: RGB8 rows, top row first, no padding.
#include <cstdint>
#include <vector>

namespace Engine::Capture {

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3 bytes
    std::uint64_t sequence = 0;     // counts the frames of one source from 1
    double captureTime = 0;         // seconds on the steady clock when the frame was taken

    bool empty() const { return width <= 0 || height <= 0; }
    // Sizes the pixel buffer, keeping its capacity.
    void resize(int w, int h) {
        width = w;
        height = h;
        rgb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    }
};

// Seconds on the steady clock (the time base of captureTime).
double steadySeconds();

}  // namespace Engine::Capture
