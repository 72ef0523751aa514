#pragma once
// Scene objects: named nodes of a scene with a tag, a layer, a transform, children and components.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/handle.h"
#include "platform/runtime/layers.h"
#include "platform/runtime/math.h"

namespace longshot {

class Component;
class Engine;
class Scene;
class SceneObject;
struct TypeInfo;

// The pose of a scene object relative to its parent. World values are derived on demand.
class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}

    SceneObject& object() const { return owner_; }
    Transform* parent() const;

    const Vec3& localPosition() const { return localPosition_; }
    const Quat& localRotation() const { return localRotation_; }
    const Vec3& localScale() const { return localScale_; }
    void setLocalPosition(const Vec3& p) { localPosition_ = p; }
    void setLocalRotation(const Quat& q) { localRotation_ = glm::normalize(q); }
    void setLocalScale(const Vec3& s) { localScale_ = s; }
    Vec3 localEulerAngles() const { return longshot::eulerAngles(localRotation_); }
    void setLocalEulerAngles(const Vec3& e) { localRotation_ = euler(e); }

    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    void setPosition(const Vec3& p);
    void setRotation(const Quat& q);
    Vec3 eulerAngles() const { return longshot::eulerAngles(rotation()); }
    void setEulerAngles(const Vec3& e) { setRotation(euler(e)); }

    Vec3 forward() const { return forwardOf(rotation()); }
    Vec3 up() const { return upOf(rotation()); }
    Vec3 right() const { return rightOf(rotation()); }

    Mat4 localToWorld() const;
    Mat4 localToParent() const;  // position, rotation and scale of this transform alone
    Mat4 worldToLocal() const;
    Vec3 transformPoint(const Vec3& p) const;
    Vec3 inverseTransformPoint(const Vec3& p) const;
    Vec3 transformDirection(const Vec3& d) const { return rotation() * d; }

    void translate(const Vec3& delta, bool worldSpace = false);
    void rotate(const Vec3& eulerDelta, bool worldSpace = false);
    void lookAt(const Vec3& target, const Vec3& up = Vec3(0, 1, 0));

    // Child by name or slash path below this transform; null when none.
    Transform* find(std::string_view path) const;
    std::size_t childCount() const;
    Transform* child(std::size_t i) const;
    int siblingIndex() const;

private:
    SceneObject& owner_;
    Vec3 localPosition_{0, 0, 0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};
};

class SceneObject final : public Tracked {
public:
    explicit SceneObject(std::string name = "Object");
    ~SceneObject() override;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    // Own switch, and active together with every parent.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Activation notifications run inside this call, before it returns.
    void setActive(bool value);

    SceneObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<SceneObject>>& children() const { return children_; }
    SceneObject* child(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    // Moves this object under `newParent` (null: to the scene root). With keepWorldPose the world
    // position, rotation and scale stay as they were.
    void setParent(SceneObject* newParent, bool keepWorldPose = true);
    // Adds a detached object as the last child; returns it.
    SceneObject* addChild(std::unique_ptr<SceneObject> child);
    std::unique_ptr<SceneObject> detachChild(SceneObject* child);
    SceneObject* root();
    // True when this object is `ancestor` or lies below it.
    bool isWithin(const SceneObject* ancestor) const;

    Scene* scene() const { return scene_; }
    Engine* engine() const;
    // "/Canvas/Panels/Home" from the scene root.
    std::string path() const;
    // Child path relative to this object ("Panels/Home"); "" is this object.
    SceneObject* findChild(std::string_view relativePath) const;

    bool compareTag(std::string_view t) const { return tag == t; }

    // Components in order of addition.
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <class T, class... A> T* addComponent(A&&... args);
    Component* addComponent(const TypeInfo& type);
    Component* addComponent(std::unique_ptr<Component> c);
    template <class T> T* getComponent() const;
    template <class T> std::vector<T*> getComponents() const;
    // Itself first, then its descendants depth first; inactive ones only when asked.
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    // Itself, then its parents.
    template <class T> T* getComponentInParent() const;
    Component* getComponent(const TypeInfo& type) const;

    // Destroyed at the end of the frame (at once when not in a running scene).
    void destroy();
    bool destroyPending() const { return destroyPending_; }

    // Survives scene loads (moved to the engine's persistent objects at the next load).
    bool persistent = false;

    // -- runtime internals --------------------------------------------------------------------
    void attachTo(Scene* scene);  // sets the scene of this subtree
    void refreshHierarchy();      // recomputes activeInHierarchy and sends notifications
    void markDestroyPending();
    void destroyNow();            // notifications, then frees this subtree (removes it from its parent)
    // The notifications of destroyNow without the freeing; false when already under way.
    bool notifyDestroyed();
    bool dying() const { return dying_; }
    // True while this object or one of its parents is being destroyed.
    bool inDyingTree() const;
    bool created() const { return created_; }

private:
    friend class Scene;
    friend class Engine;
    friend class Component;
    void updateActivity(bool parentActive);

    Transform transform_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool created_ = false;
    bool destroyPending_ = false;
    bool dying_ = false;  // inside destroyNow: counts as inactive
    SceneObject* parent_ = nullptr;
    Scene* scene_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace longshot

#include "platform/runtime/component.h"

namespace longshot {

template <class T, class... A>
T* SceneObject::addComponent(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = c.get();
    addComponent(std::unique_ptr<Component>(std::move(c)));
    return raw;
}

template <class T>
T* SceneObject::getComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) return t;
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) out.push_back(t);
    return out;
}

template <class T>
T* SceneObject::getComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = getComponent<T>()) return t;
    for (auto& ch : children_)
        if (T* t = ch->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy_) return out;
    for (T* t : getComponents<T>()) out.push_back(t);
    for (auto& ch : children_)
        for (T* t : ch->getComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
}

template <class T>
T* SceneObject::getComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (T* t = o->getComponent<T>()) return t;
    return nullptr;
}

}  // namespace longshot
