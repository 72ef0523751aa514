#pragma once
// A loaded scene: the root objects of one scene file, in file order.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/scene_object.h"

namespace longshot {

class Engine;

class Scene {
public:
    explicit Scene(std::string name = "Scene", int buildIndex = -1) : name_(std::move(name)), buildIndex_(buildIndex) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    void setBuildIndex(int i) { buildIndex_ = i; }
    const std::string& file() const { return file_; }
    void setFile(std::string f) { file_ = std::move(f); }

    const std::vector<std::unique_ptr<SceneObject>>& roots() const { return roots_; }
    SceneObject* addRoot(std::unique_ptr<SceneObject> o);
    std::unique_ptr<SceneObject> detachRoot(SceneObject* o);
    // "/Canvas/Panels/Home" (or "Canvas/Panels/Home"); null when there is none.
    SceneObject* find(std::string_view path) const;
    // Creates an empty object at the root (or under `parent`), active, created at once when the
    // scene is running.
    SceneObject* createObject(std::string name, SceneObject* parent = nullptr);

    Engine* engine() const { return engine_; }
    bool running() const { return engine_ != nullptr; }

    // Visits every object depth first, parents before children.
    template <class F>
    void forEachObject(F&& f) const {
        for (auto& r : roots_) visit(*r, f);
    }

private:
    friend class Engine;
    friend class SceneObject;
    template <class F>
    static void visit(SceneObject& o, F& f) {
        f(o);
        for (std::size_t i = 0; i < o.children().size(); ++i) visit(*o.children()[i], f);
    }

    std::string name_;
    int buildIndex_;
    std::string file_;
    Engine* engine_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> roots_;
};

}  // namespace longshot
