#pragma once
// A picture drawn behind everything its camera sees, such as the live image of the AR camera. It
// covers the camera's viewport without distortion (cropping what does not fit) and is placed so
// that `principalPoint` of the picture lies at the viewport's centre. The renderer draws it after
// the camera's clear, without depth.
#include <memory>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "platform/engine/Component.h"

namespace Engine {

class Texture2D;

class CameraBackground : public Component {
public:
    CameraBackground() = default;
    CameraBackground(const CameraBackground&) = default;

    std::shared_ptr<Texture2D> texture;
    // The texture's first row is the picture's top row (camera frames are stored that way).
    bool topRowFirst = true;
    // In picture pixels from the top-left; negative for the picture's centre.
    glm::vec2 principalPoint{-1, -1};

    // The picture's region that shows in a viewport of this size, as texture coordinates
    // (u0, v0, u1, v1) from the viewport's bottom-left to its top-right corner.
    glm::vec4 visibleRegion(int viewportWidth, int viewportHeight) const;
    // Vertical field of view (degrees) a camera needs over that viewport to match a picture of
    // focal length `fy` (pixels).
    float verticalFieldOfView(float fy, int viewportWidth, int viewportHeight) const;
};

}  // namespace Engine
