/*
 * Implements the scene object tree: poses, active state, parenting and destruction. World poses
 * are not cached; each query combines local values up the parent chain. Activity is cached in
 * activeInHierarchy_, and updateActivity() compares it with the wanted state and notifies
 * components down the subtree. Those notifications may change the tree in mid-walk, so the walks
 * go by index or through checked references and test the state again after each call. Destruction
 * sets dying_, disables the subtree, notifies its components and only then releases the memory by
 * detaching the object from its owner.
 */
#include "platform/runtime/scene_object.h"

#include <algorithm>

#include "platform/runtime/engine.h"
#include "platform/runtime/lifecycle.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene.h"

namespace longshot {

namespace {
// Cuts the first name off path and skips repeated slashes: "/a//b" yields "a", then "b", then an
// empty segment that marks the end.
std::string_view nextSegment(std::string_view& path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    const auto slash = path.find('/');
    std::string_view seg = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    return seg;
}
}  // namespace

// ---- Transform -------------------------------------------------------------------------------

Transform* Transform::parent() const { return owner_.parent() ? &owner_.parent()->transform() : nullptr; }

// Applied right to left: scale, rotation, translation. With scale 2, no rotation and position
// (5,0,0), the point (1,0,0) lands on (7,0,0).
Mat4 Transform::localToParent() const {
    return glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) * glm::scale(Mat4(1.0f), localScale_);
}

Mat4 Transform::localToWorld() const {
    Mat4 m = localToParent();
    if (auto* p = parent()) m = p->localToWorld() * m;
    return m;
}

Mat4 Transform::worldToLocal() const { return glm::inverse(localToWorld()); }

Vec3 Transform::position() const {
    // The object's own rotation and scale do not move its origin, so the parent's matrix is
    // enough.
    if (auto* p = parent()) return Vec3(p->localToWorld() * Vec4(localPosition_, 1.0f));
    return localPosition_;
}

Quat Transform::rotation() const {
    if (auto* p = parent()) return glm::normalize(p->rotation() * localRotation_);
    return localRotation_;
}

// Multiplies scales axis by axis and ignores rotation, so it is only approximate under a rotated,
// unevenly scaled chain. A child turned 90 degrees about z below a parent scaled (2,1,1) reports x
// scale 2, though its x axis lies along the parent's unscaled y.
Vec3 Transform::lossyScale() const {
    if (auto* p = parent()) return p->lossyScale() * localScale_;
    return localScale_;
}

void Transform::setPosition(const Vec3& pos) {
    if (auto* p = parent()) localPosition_ = Vec3(p->worldToLocal() * Vec4(pos, 1.0f));
    else localPosition_ = pos;
}

void Transform::setRotation(const Quat& q) {
    // Removes the parent's turn from the wanted one: 120 degrees in the world under a parent at 90
    // leaves 30 locally, about the same axis.
    if (auto* p = parent()) localRotation_ = glm::normalize(glm::inverse(p->rotation()) * q);
    else localRotation_ = glm::normalize(q);
}

Vec3 Transform::transformPoint(const Vec3& pt) const { return Vec3(localToWorld() * Vec4(pt, 1.0f)); }
Vec3 Transform::inverseTransformPoint(const Vec3& pt) const { return Vec3(worldToLocal() * Vec4(pt, 1.0f)); }

void Transform::translate(const Vec3& d, bool worldSpace) {
    // A local step is turned by the world rotation but not scaled, so its length is in world
    // units.
    setPosition(position() + (worldSpace ? d : rotation() * d));
}

void Transform::rotate(const Vec3& e, bool worldSpace) {
    // Multiplying on the left turns about the world axes; multiplying on the right, below, turns
    // about the object's own axes.
    if (worldSpace) setRotation(euler(e) * rotation());
    else localRotation_ = glm::normalize(localRotation_ * euler(e));
}

void Transform::lookAt(const Vec3& target, const Vec3& up) {
    const Vec3 d = target - position();
    // A target at the object's own position gives no direction, so the rotation is kept.
    if (glm::length(d) > 1e-6f) setRotation(lookRotation(d, up));
}

Transform* Transform::find(std::string_view path) const {
    SceneObject* o = owner_.findChild(path);
    return o ? &o->transform() : nullptr;
}
std::size_t Transform::childCount() const { return owner_.children().size(); }
Transform* Transform::child(std::size_t i) const {
    SceneObject* c = owner_.child(i);
    return c ? &c->transform() : nullptr;
}
// Position among the parent's children, or among the scene's roots for a parentless object. With
// neither, the object's own children are searched, which cannot contain it, and the result is 0.
int Transform::siblingIndex() const {
    const auto& list = owner_.parent() ? owner_.parent()->children()
                                       : (owner_.scene() ? owner_.scene()->roots() : owner_.children());
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == &owner_) return static_cast<int>(i);
    return 0;
}

// ---- SceneObject -----------------------------------------------------------------------------

SceneObject::SceneObject(std::string n) : name(std::move(n)), transform_(*this) {}

SceneObject::~SceneObject() {
    retire();
    // Children first, so a component's destructor never sees a half-freed parent.
    children_.clear();
    components_.clear();
}

Engine* SceneObject::engine() const { return scene_ ? scene_->engine() : nullptr; }

void SceneObject::setActive(bool value) {
    if (activeSelf_ == value) return;
    // Below an inactive parent only this flag changes; the effective state follows once the parent
    // becomes active.
    activeSelf_ = value;
    refreshHierarchy();
}

void SceneObject::refreshHierarchy() {
    // A root counts as having an active parent only while its scene runs, so objects can be built
    // in a scene that is not running without notifications.
    const bool parentActive = parent_ ? parent_->activeInHierarchy_ : (scene_ && scene_->running());
    updateActivity(parentActive);
}

void SceneObject::updateActivity(bool parentActive) {
    const bool now = activeSelf_ && parentActive && !dying_;
    // An unchanged state ends the walk here, because the children depend on this object only
    // through that state.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    // A notification may move children away, or flip this object back: the children are taken as
    // they were, each is visited only while it is still ours, and the walk ends once this object's
    // state has changed again (the nested change has then brought the whole subtree along).
    std::vector<Ref<SceneObject>> kids;
    kids.reserve(children_.size());
    for (auto& c : children_) kids.emplace_back(c.get());
    auto walkChildren = [&] {
        for (auto& k : kids) {
            if (activeInHierarchy_ != now) return;
            SceneObject* c = k.get();
            if (c && c->parent_ == this) c->updateActivity(now);
        }
    };
    if (now) {
        const bool first = !created_;
        // Set before any notification, so a nested reactivation does not count as the first one.
        created_ = true;
        // Components added meanwhile were handled by addComponent; the index walk picks up the rest.
        for (std::size_t i = 0; i < components_.size() && activeInHierarchy_; ++i) {
            Component& c = *components_[i];
            // Each component is awakened and enabled before the next one is awakened, and all of
            // them come before the children.
            if (first || !c.awakened_) Lifecycle::awake(c);
            // The awake call may have deactivated the object, in which case enabling must not
            // follow.
            if (activeInHierarchy_) Lifecycle::enableIfReady(c);
        }
        walkChildren();
    } else {
        for (std::size_t i = 0; i < components_.size() && !activeInHierarchy_; ++i)
            Lifecycle::disableIfEnabled(*components_[i]);
        if (activeInHierarchy_) return;
        if (Engine* e = engine()) e->objectDeactivated(*this);
        walkChildren();
    }
}

// Asks the ancestors as well: while a dying subtree is being disabled, only its top object carries
// dying_ yet.
bool SceneObject::inDyingTree() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (o->dying_) return true;
    return false;
}

// Each object stores its own scene pointer, so the whole subtree has to be updated.
void SceneObject::attachTo(Scene* s) {
    scene_ = s;
    for (auto& c : children_) c->attachTo(s);
}

SceneObject* SceneObject::root() {
    SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

// An object counts as within itself; a null ancestor gives false.
bool SceneObject::isWithin(const SceneObject* ancestor) const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (o == ancestor) return true;
    return false;
}

SceneObject* SceneObject::addChild(std::unique_ptr<SceneObject> child) {
    SceneObject* raw = child.get();
    raw->parent_ = this;
    raw->attachTo(scene_);
    children_.push_back(std::move(child));
    // Last, so that notifications already see the parent, the scene and the child list in place.
    raw->refreshHierarchy();
    return raw;
}

// Hands over ownership of a direct child, or returns null for any other object. The child keeps
// its scene pointer and active state, which the caller has to settle; dropping the result frees
// the child.
std::unique_ptr<SceneObject> SceneObject::detachChild(SceneObject* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == child; });
    if (it == children_.end()) return nullptr;
    std::unique_ptr<SceneObject> out = std::move(*it);
    children_.erase(it);
    out->parent_ = nullptr;
    return out;
}

void SceneObject::setParent(SceneObject* newParent, bool keepWorldPose) {
    if (newParent == parent_) return;
    for (SceneObject* p = newParent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // The subtree being destroyed is already being freed as one piece; leaving or joining it
    // would free an object without its notifications, or skip a sibling's.
    if (inDyingTree() || (newParent && newParent->inDyingTree())) {
        log::warn("{}: not moved: it or its new parent is being destroyed", path());
        return;
    }
    // Read before detaching, as the world values depend on the old parent chain.
    const Vec3 pos = transform_.position();
    const Quat rot = transform_.rotation();
    const Vec3 scale = transform_.lossyScale();
    // Without a new parent the object becomes a root of the scene it is already in.
    Scene* targetScene = newParent ? newParent->scene_ : scene_;
    std::unique_ptr<SceneObject> self = parent_ ? parent_->detachChild(this) : (scene_ ? scene_->detachRoot(this) : nullptr);
    // An object that neither a parent nor a scene owns cannot be moved, since there is no owner to
    // take it from.
    if (!self) return;
    if (newParent) {
        self->parent_ = newParent;
        self->attachTo(targetScene);
        newParent->children_.push_back(std::move(self));
    } else if (targetScene) {
        self->parent_ = nullptr;
        self->attachTo(targetScene);
        targetScene->roots_.push_back(std::move(self));
    }
    if (keepWorldPose) {
        transform_.setPosition(pos);
        transform_.setRotation(rot);
        const Vec3 ps = newParent ? newParent->transform_.lossyScale() : Vec3(1);
        // World scale 6 under a parent scaled 2 becomes local 3. On an axis where the parent's
        // scale is 0 the world value is used as it is, to avoid dividing by zero.
        transform_.setLocalScale(Vec3(ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                                      ps.z != 0 ? scale.z / ps.z : scale.z));
    }
    // Destruction takes the subtree as it was when asked for: a marked object moved out of it
    // still goes at the end of the frame.
    if (destroyPending_)
        if (Engine* e = engine()) e->queueDestroy(*this);
    // Comes after the pose is restored, so components woken by the move see the final position.
    refreshHierarchy();
}

std::string SceneObject::path() const {
    std::string out;
    for (const SceneObject* o = this; o; o = o->parent_) out.insert(0, "/" + o->name);
    return out;
}

// Follows the path one name at a time and takes the first child with that name, without going
// back. If two children are called "A" and only the second has a "B", "A/B" gives null. An empty
// path returns the object itself.
SceneObject* SceneObject::findChild(std::string_view relativePath) const {
    const SceneObject* cur = this;
    std::string_view rest = relativePath;
    while (cur) {
        std::string_view seg = nextSegment(rest);
        if (seg.empty()) break;
        const SceneObject* found = nullptr;
        for (auto& c : cur->children_)
            if (c->name == seg) {
                found = c.get();
                break;
            }
        cur = found;
    }
    return const_cast<SceneObject*>(cur);
}

Component* SceneObject::addComponent(const TypeInfo& type) {
    if (!type.factory) return nullptr;
    return addComponent(type.factory());
}

Component* SceneObject::addComponent(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    // Set before any notification, so the component can reach its object in its first call.
    raw->object_ = this;
    components_.push_back(std::move(c));
    // On an inactive object the component just waits; updateActivity() awakens it when the object
    // becomes active.
    if (activeInHierarchy_) {
        Lifecycle::awake(*raw);
        if (activeInHierarchy_) Lifecycle::enableIfReady(*raw);
    }
    return raw;
}

Component* SceneObject::getComponent(const TypeInfo& type) const {
    for (auto& c : components_) {
        // Destroyed components can still be in the list, so they are passed over; a derived type
        // matches as well.
        if (c->destroyed()) continue;
        const TypeInfo* t = c->type();
        if (t && t->isA(type)) return c.get();
    }
    return nullptr;
}

void SceneObject::markDestroyPending() {
    destroyPending_ = true;
    for (auto& c : children_) c->markDestroyPending();
}

// With an engine, destruction is queued and repeated calls are ignored once the object is marked.
// Without one, it happens at once.
void SceneObject::destroy() {
    if (destroyPending_ || dying_) return;
    if (Engine* e = engine()) {
        e->queueDestroy(*this);
        return;
    }
    destroyNow();
}

void SceneObject::destroyNow() {
    // False means the object is already being destroyed further up the call stack, and that call
    // will finish the job.
    if (!notifyDestroyed()) return;
    // Freed last: removing from the parent releases the memory.
    if (parent_) {
        // The object is freed when keep goes out of scope, so nothing after this may use a member.
        auto keep = parent_->detachChild(this);
    } else if (scene_) {
        auto keep = scene_->detachRoot(this);
    }
}

bool SceneObject::notifyDestroyed() {
    if (dying_) return false;
    // Set before disabling: it makes updateActivity() compute inactive even if a notification
    // calls setActive(true), and it turns nested destroy calls away.
    dying_ = true;
    // Disabled first (the whole subtree), then every component hears of its destruction.
    updateActivity(false);
    Engine* e = engine();
    auto notify = [e](SceneObject& o, auto& self) -> void {
        o.dying_ = true;
        // By index: an onDestroy may add components or children, which go with the rest.
        for (std::size_t i = 0; i < o.components_.size(); ++i) {
            Component& c = *o.components_[i];
            // Skips components already reported as gone, so none is notified twice.
            if (c.gone_) continue;
            // A component that never awoke gets no destroy notification, but the engine is still
            // told that it is gone.
            if (c.awakened_) Lifecycle::destroyed(c);
            c.gone_ = true;
            if (e) e->componentGone(c);
            c.retire();
        }
        for (std::size_t i = 0; i < o.children_.size(); ++i) self(*o.children_[i], self);
        // Retired only after its components and whole subtree have been notified.
        o.retire();
    };
    notify(*this, notify);
    return true;
}

}  // namespace longshot
