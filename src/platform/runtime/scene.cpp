/*
 * Holds a scene's root objects in order and finds objects by slash-separated path. addRoot ties a
 * new object to the scene, stores it and then refreshes its hierarchy, while createObject goes
 * through it unless a parent is given. detachRoot hands ownership back to the caller.
 */
#include "platform/runtime/scene.h"

#include <algorithm>

namespace longshot {

Scene::~Scene() {
    // Objects of a scene that never ran are freed without notifications.
    roots_.clear();
}

SceneObject* Scene::addRoot(std::unique_ptr<SceneObject> o) {
    SceneObject* raw = o.get();
    raw->parent_ = nullptr;
    raw->attachTo(this);
    roots_.push_back(std::move(o));
    raw->refreshHierarchy();
    return raw;
}

std::unique_ptr<SceneObject> Scene::detachRoot(SceneObject* o) {
    // From the back: unloading a scene takes its roots off the end, one by one.
    auto it = std::find_if(roots_.rbegin(), roots_.rend(), [&](auto& r) { return r.get() == o; });
    if (it == roots_.rend()) return nullptr;
    std::unique_ptr<SceneObject> out = std::move(*it);
    // A reverse iterator's base() points one past its element, hence std::next: for B in [A, B, C]
    // this erases B, not C.
    roots_.erase(std::next(it).base());
    return out;
}

SceneObject* Scene::find(std::string_view path) const {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) return nullptr;
    const auto slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    for (auto& r : roots_) {
        if (r->name != first) continue;
        if (rest.empty()) return r.get();
        // Roots may share a name, so a miss below one goes on to the next.
        if (SceneObject* o = r->findChild(rest)) return o;
    }
    return nullptr;
}

SceneObject* Scene::createObject(std::string name, SceneObject* parent) {
    auto o = std::make_unique<SceneObject>(std::move(name));
    if (parent) return parent->addChild(std::move(o));
    return addRoot(std::move(o));
}

}  // namespace longshot
