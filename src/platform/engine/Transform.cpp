#include "platform/engine/Transform.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "platform/engine/SceneObject.h"

namespace Engine {

namespace Math {
glm::quat euler(const glm::vec3& d) {
    const glm::quat qx = glm::angleAxis(glm::radians(d.x), glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(glm::radians(d.y), glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(glm::radians(d.z), glm::vec3(0, 0, 1));
    return qy * qx * qz;
}

glm::vec3 eulerAngles(const glm::quat& q) {
    // Inverse of euler(): R = Ry * Rx * Rz.
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // m[col][row]; R(1,2) = -sin(x)
    float sx = -m[2][1];
    sx = std::fmax(-1.0f, std::fmin(1.0f, sx));
    float x = std::asin(sx);
    float y, z;
    if (std::fabs(sx) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: put all of the remaining rotation into y.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    auto wrap = [](float radians) {
        float deg = glm::degrees(radians);
        deg = std::fmod(deg, 360.0f);
        if (deg < 0) deg += 360.0f;
        if (deg >= 360.0f - 1e-4f) deg = 0.0f;
        return deg;
    };
    return {wrap(x), wrap(y), wrap(z)};
}

glm::quat lookRotation(const glm::vec3& forwardDir, const glm::vec3& upDir) {
    if (glm::length(forwardDir) < 1e-12f) return glm::quat(1, 0, 0, 0);
    glm::vec3 f = glm::normalize(forwardDir);
    glm::vec3 r = glm::cross(upDir, f);
    if (glm::length(r) < 1e-6f) {
        // Forward parallel to up: pick any perpendicular right vector.
        r = glm::cross(std::fabs(f.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0), f);
    }
    r = glm::normalize(r);
    glm::vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}
}  // namespace Math

Transform* Transform::parent() const {
    SceneObject* p = owner_->parent();
    return p ? &p->transform() : nullptr;
}

namespace {
unsigned long long transformChanges = 0;
Transform::ChangeListener changeListener = nullptr;
}  // namespace

unsigned long long Transform::changeCount() { return transformChanges; }

void Transform::setChangeListener(ChangeListener listener) { changeListener = listener; }

void Transform::reportChange() {
    if (reports_ && changeListener) changeListener(*this);
}

void Transform::invalidate() {
    ++transformChanges;
    ++version_;
    reportChange();
    if (dirty_) {
        // Descendants of a dirty transform are dirty already; only their versions move.
        for (std::size_t i = 0; i < owner_->childCount(); ++i) owner_->child(i)->transform().invalidate();
        return;
    }
    dirty_ = true;
    for (std::size_t i = 0; i < owner_->childCount(); ++i) owner_->child(i)->transform().invalidate();
}

unsigned long long Transform::version() const {
    unsigned long long v = version_;
    for (Transform* p = parent(); p; p = p->parent()) v += p->version_;
    return v;
}

void Transform::setLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    invalidate();
}
void Transform::setLocalRotation(const glm::quat& q) {
    localRotation_ = glm::normalize(q);
    invalidate();
}
void Transform::setLocalScale(const glm::vec3& s) {
    localScale_ = s;
    invalidate();
}
void Transform::setLocalPose(const glm::vec3& p, const glm::quat& q, const glm::vec3& s) {
    localPosition_ = p;
    localRotation_ = glm::normalize(q);
    localScale_ = s;
    invalidate();
}

const glm::mat4& Transform::localToWorldMatrix() const {
    if (dirty_) {
        glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                          glm::scale(glm::mat4(1.0f), localScale_);
        Transform* p = parent();
        world_ = p ? p->localToWorldMatrix() * local : local;
        dirty_ = false;
    }
    return world_;
}

glm::vec3 Transform::position() const { return glm::vec3(localToWorldMatrix()[3]); }

glm::quat Transform::rotation() const {
    glm::quat q = localRotation_;
    for (Transform* p = parent(); p; p = p->parent()) q = p->localRotation_ * q;
    return q;
}

glm::vec3 Transform::lossyScale() const {
    glm::vec3 s = localScale_;
    for (Transform* p = parent(); p; p = p->parent()) s *= p->localScale_;
    return s;
}

void Transform::setPosition(const glm::vec3& p) {
    Transform* par = parent();
    setLocalPosition(par ? par->inverseTransformPoint(p) : p);
}

void Transform::setRotation(const glm::quat& q) {
    Transform* par = parent();
    setLocalRotation(par ? glm::inverse(par->rotation()) * q : q);
}

void Transform::setPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
    Transform* par = parent();
    if (par) {
        localPosition_ = par->inverseTransformPoint(p);
        localRotation_ = glm::normalize(glm::inverse(par->rotation()) * q);
    } else {
        localPosition_ = p;
        localRotation_ = glm::normalize(q);
    }
    invalidate();
}

glm::vec3 Transform::transformPoint(const glm::vec3& p) const {
    return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1.0f));
}

glm::vec3 Transform::inverseTransformPoint(const glm::vec3& p) const {
    return glm::vec3(glm::inverse(localToWorldMatrix()) * glm::vec4(p, 1.0f));
}

glm::vec3 Transform::transformVector(const glm::vec3& v) const {
    return glm::vec3(localToWorldMatrix() * glm::vec4(v, 0.0f));
}

void Transform::translate(const glm::vec3& delta, Space space) {
    if (space == Space::World)
        setPosition(position() + delta);
    else
        setPosition(position() + transformDirection(delta));
}

void Transform::rotate(const glm::vec3& eulerDegrees, Space space) {
    glm::quat q = Math::euler(eulerDegrees);
    if (space == Space::Self)
        setLocalRotation(localRotation_ * q);
    else
        setRotation(q * rotation());
}

void Transform::rotate(const glm::vec3& axis, float degrees, Space space) {
    if (glm::length(axis) < 1e-12f) return;
    glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
    if (space == Space::Self)
        setLocalRotation(localRotation_ * q);
    else
        setRotation(q * rotation());
}

void Transform::rotateAround(const glm::vec3& point, const glm::vec3& axis, float degrees) {
    if (glm::length(axis) < 1e-12f) return;
    glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
    glm::vec3 p = point + q * (position() - point);
    setPositionAndRotation(p, q * rotation());
}

void Transform::lookAt(const glm::vec3& target, const glm::vec3& worldUp) {
    glm::vec3 dir = target - position();
    if (glm::length(dir) < 1e-12f) return;
    setRotation(Math::lookRotation(dir, worldUp));
}

}  // namespace Engine
