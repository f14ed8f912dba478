#include "platform/render/CameraBackground.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Texture2D.h"

namespace Engine {

namespace {
// Picture pixels per viewport pixel, covering the viewport.
float coverScale(int pw, int ph, int vw, int vh) {
    return std::max(static_cast<float>(vw) / static_cast<float>(pw), static_cast<float>(vh) / static_cast<float>(ph));
}
}  // namespace

glm::vec4 CameraBackground::visibleRegion(int vw, int vh) const {
    if (!texture || texture->width() <= 0 || texture->height() <= 0 || vw <= 0 || vh <= 0) return {0, 0, 1, 1};
    const float pw = static_cast<float>(texture->width()), ph = static_cast<float>(texture->height());
    const float s = coverScale(texture->width(), texture->height(), vw, vh);
    const float cx = principalPoint.x >= 0 ? principalPoint.x : pw * 0.5f;
    const float cy = principalPoint.y >= 0 ? principalPoint.y : ph * 0.5f;
    const float halfW = static_cast<float>(vw) / s * 0.5f, halfH = static_cast<float>(vh) / s * 0.5f;
    // Picture rows counted from the top: the viewport's bottom edge is the larger row.
    const float left = (cx - halfW) / pw, right = (cx + halfW) / pw;
    const float top = (cy - halfH) / ph, bottom = (cy + halfH) / ph;
    if (topRowFirst) return {left, bottom, right, top};
    return {left, 1.0f - bottom, right, 1.0f - top};
}

float CameraBackground::verticalFieldOfView(float fy, int vw, int vh) const {
    if (!texture || fy <= 0 || vw <= 0 || vh <= 0) return 60.0f;
    const float s = coverScale(texture->width(), texture->height(), vw, vh);
    const float visibleRows = static_cast<float>(vh) / s;
    return 2.0f * std::atan(visibleRows * 0.5f / fy) * 180.0f / static_cast<float>(M_PI);
}

}  // namespace Engine
