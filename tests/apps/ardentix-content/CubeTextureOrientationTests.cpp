// The demo content's cube faces carry texture coordinates in the bundle convention: on every wall
// face v grows upwards and u to the right as seen from outside, so textures stand upright and
// unmirrored.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include "ardentix-content/Building.h"

TEST(CubeTextureOrientation, WallFacesHaveVUpAndURightSeenFromOutside) {
    const auto mesh = Ardentix::Content::unitCube("Cube", 0);
    ASSERT_EQ(mesh.primitives.size(), 1u);
    const auto& p = mesh.primitives[0];
    auto position = [&](std::uint32_t i) { return glm::vec3(p.positions[i * 3], p.positions[i * 3 + 1], p.positions[i * 3 + 2]); };
    auto normal = [&](std::uint32_t i) { return glm::vec3(p.normals[i * 3], p.normals[i * 3 + 1], p.normals[i * 3 + 2]); };
    auto uv = [&](std::uint32_t i) { return glm::vec2(p.uvs[i * 2], p.uvs[i * 2 + 1]); };
    int walls = 0;
    for (std::uint32_t face = 0; face < 6; ++face) {
        const std::uint32_t v0 = face * 4;
        const glm::vec3 n = normal(v0);
        if (n.y != 0.0f) continue;
        ++walls;
        // A viewer outside looks along -n; in the left-handed engine frame their right is cross(up, forward).
        const glm::vec3 right = glm::cross(glm::vec3(0, 1, 0), -n);
        for (std::uint32_t a = v0; a < v0 + 4; ++a)
            for (std::uint32_t b = v0; b < v0 + 4; ++b) {
                const glm::vec3 d = position(b) - position(a);
                if (d.y > 0.5f) {
                    EXPECT_GT(uv(b).y, uv(a).y) << "face " << face;
                }
                if (glm::dot(d, right) > 0.5f) {
                    EXPECT_GT(uv(b).x, uv(a).x) << "face " << face;
                }
            }
    }
    EXPECT_EQ(walls, 4);
}
