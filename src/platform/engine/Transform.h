#pragma once
// Position, rotation and scale of a scene object relative to its parent.
// Coordinates are left-handed with +Y up and +Z forward; Euler angles are in degrees and applied
// in the order Z, X, Y (roll, then pitch, then yaw).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace Engine {

class SceneObject;

enum class Space { Self, World };

namespace Math {
glm::quat euler(const glm::vec3& degrees);
glm::vec3 eulerAngles(const glm::quat& rotation);  // each angle in [0, 360)
glm::quat lookRotation(const glm::vec3& forward, const glm::vec3& up = {0, 1, 0});
inline constexpr glm::vec3 forward{0, 0, 1};
inline constexpr glm::vec3 right{1, 0, 0};
inline constexpr glm::vec3 up{0, 1, 0};
}  // namespace Math

class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject& sceneObject() const { return *owner_; }
    Transform* parent() const;

    const glm::vec3& localPosition() const { return localPosition_; }
    const glm::quat& localRotation() const { return localRotation_; }
    const glm::vec3& localScale() const { return localScale_; }
    glm::vec3 localEulerAngles() const { return Math::eulerAngles(localRotation_); }
    void setLocalPosition(const glm::vec3& p);
    void setLocalRotation(const glm::quat& q);
    void setLocalScale(const glm::vec3& s);
    void setLocalEulerAngles(const glm::vec3& degrees) { setLocalRotation(Math::euler(degrees)); }
    void setLocalPose(const glm::vec3& p, const glm::quat& q, const glm::vec3& s);

    glm::vec3 position() const;
    glm::quat rotation() const;
    glm::vec3 eulerAngles() const { return Math::eulerAngles(rotation()); }
    glm::vec3 lossyScale() const;
    void setPosition(const glm::vec3& p);
    void setRotation(const glm::quat& q);
    void setEulerAngles(const glm::vec3& degrees) { setRotation(Math::euler(degrees)); }
    void setPositionAndRotation(const glm::vec3& p, const glm::quat& q);

    glm::vec3 forward() const { return rotation() * Math::forward; }
    glm::vec3 right() const { return rotation() * Math::right; }
    glm::vec3 up() const { return rotation() * Math::up; }
    void setForward(const glm::vec3& direction) { setRotation(Math::lookRotation(direction)); }

    const glm::mat4& localToWorldMatrix() const;
    glm::mat4 worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
    glm::vec3 transformPoint(const glm::vec3& p) const;
    glm::vec3 inverseTransformPoint(const glm::vec3& p) const;
    glm::vec3 transformDirection(const glm::vec3& d) const { return rotation() * d; }
    glm::vec3 inverseTransformDirection(const glm::vec3& d) const { return glm::inverse(rotation()) * d; }
    glm::vec3 transformVector(const glm::vec3& v) const;

    void translate(const glm::vec3& delta, Space space = Space::Self);
    void rotate(const glm::vec3& eulerDegrees, Space space = Space::Self);
    void rotate(const glm::vec3& axis, float degrees, Space space = Space::Self);
    void rotateAround(const glm::vec3& point, const glm::vec3& axis, float degrees);
    void lookAt(const glm::vec3& target, const glm::vec3& worldUp = Math::up);

    // Increases on every change of this transform or an ancestor; lets caches notice movement.
    unsigned long long version() const;
    // Increases on every change of any transform; lets scene-wide caches skip checking each one.
    static unsigned long long changeCount();

    // Change reports for caches over many objects (static batches): while an object's transform
    // reports changes, the listener hears of every change to it, to an ancestor, or to the object's
    // layer, so such a cache need not check each of its objects every frame.
    using ChangeListener = void (*)(Transform&);
    static void setChangeListener(ChangeListener listener);
    void setReportsChanges(bool on) { reports_ = on; }
    bool reportsChanges() const { return reports_; }

private:
    friend class SceneObject;
    void invalidate();
    void reportChange();

    SceneObject* owner_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    mutable glm::mat4 world_{1.0f};
    mutable bool dirty_ = true;
    bool reports_ = false;
    mutable unsigned long long version_ = 0;
};

}  // namespace Engine
