#pragma once
// The engine: loaded scenes, the frame loop and the services that other platform libraries plug
// in (physics, audio, rendering, input...). The delayed calls, the sequences and the scene loads
// are parts it owns, each in its own file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/component.h"
#include "platform/runtime/prefs_store.h"
#include "platform/runtime/random.h"
#include "platform/runtime/scene.h"
#include "platform/runtime/scene_loads.h"
#include "platform/runtime/sequence.h"

namespace longshot {

class Engine;
class DelayedCalls;
class SequenceRunner;

// A service plugged into the frame loop. Each hook runs at its place in the frame order.
class EngineService {
public:
    virtual ~EngineService() = default;
    virtual void pollInput(Engine&) {}                  // 1
    virtual void fixedStep(Engine&, float dt) {}        // 3, after the behaviours' fixed updates
    virtual void afterUpdate(Engine&) {}                // 7 (tweens)
    virtual void render(Engine&) {}                     // 9
    virtual void sceneActivated(Engine&, Scene&) {}     // after a scene's creation notifications
    virtual void sceneUnloading(Engine&, Scene&) {}     // before a scene's objects go
    virtual void componentDestroyed(Engine&, Component&) {}
};

struct EngineOptions {
    bool headless = true;
    float fixedDelta = 0.02f;  // real seconds per frame when headless
    std::uint64_t seed = 1;
    std::filesystem::path contentDir;       // empty: contentDir()
    std::unique_ptr<PrefsStore> prefs;      // empty: in memory
};

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine that runs now (the last one constructed and not yet destroyed).
    static Engine* current();

    Clock& clock() { return clock_; }
    Random& random() { return random_; }
    PrefsStore& prefs() { return *prefs_; }
    void setPrefs(std::unique_ptr<PrefsStore> p) { prefs_ = std::move(p); }
    const std::filesystem::path& contentDir() const { return contentDir_; }
    bool headless() const { return headless_; }
    float fixedDelta() const { return fixedDelta_; }
    void setFixedDelta(float dt) { fixedDelta_ = dt; }

    // --- frames ---
    void frame(float realDelta);  // one frame with this real delta
    void frame() { frame(fixedDelta_); }
    void runFrames(int n);
    void runSeconds(double realSeconds);  // at the fixed delta
    // Runs a call made from outside the frame loop (a tool, a scenario step) as a frame's calls
    // run: the scene loads and destructions it asks for happen when it returns, never while it
    // is still running. Inside a frame it simply calls.
    void runCall(const std::function<void()>& fn);
    // Set by the quit service; the run loop stops at the end of the frame.
    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    // --- scenes ---
    Scene* activeScene() const { return active_.get(); }
    Scene& persistentScene() { return *persistent_; }
    // Every loaded scene: the active one, then the persistent objects.
    std::vector<Scene*> scenes() const;
    // Attaches a built scene and activates it now, replacing the active scene.
    Scene* activate(std::unique_ptr<Scene> scene);
    // Replaces the active scene with a new empty one (tests).
    Scene* newScene(std::string name = "Test", int buildIndex = -1);

    // Build index to file, read from content/scenes/build.json.
    const std::vector<std::string>& sceneTable() const { return loads_.table(); }
    std::filesystem::path scenePath(int buildIndex) const { return loads_.scenePath(buildIndex); }
    // Loads and activates a build index at once (outside a frame: now; inside: at frame end).
    void loadScene(int buildIndex);
    // Starts a background load. With hold the scene waits for release().
    std::shared_ptr<SceneLoad> loadSceneAsync(int buildIndex, bool hold);
    // Parses a scene file now (no activation); errors are logged and returned.
    std::unique_ptr<Scene> parseSceneFile(const std::filesystem::path& file, std::vector<std::string>* errors = nullptr);
    std::unique_ptr<Scene> parseSceneText(std::string_view text, std::string_view fileName = "<text>",
                                          std::vector<std::string>* errors = nullptr);
    // Loads a scene from text and activates it now, replacing the active scene. Throws with
    // every error listed when the text has errors.
    Scene* loadSceneText(std::string_view text, std::string_view fileName = "<text>");

    // --- lookups ---
    SceneObject* findObject(std::string_view path) const;  // active scene, then persistent
    template <class T>
    T* findFirst(bool includeInactive = false) const {
        T* found = nullptr;
        for (Scene* s : scenes()) {
            s->forEachObject([&](SceneObject& o) {
                if (found || o.destroyPending() || (!includeInactive && !o.activeInHierarchy())) return;
                found = o.getComponent<T>();
            });
            if (found) break;
        }
        return found;
    }
    Component* findFirst(const TypeInfo& type, bool includeInactive = false) const;
    template <class T>
    std::vector<T*> findAll(bool includeInactive = false) const {
        std::vector<T*> out;
        for (Scene* s : scenes())
            s->forEachObject([&](SceneObject& o) {
                if (o.destroyPending() || (!includeInactive && !o.activeInHierarchy())) return;
                for (T* t : o.getComponents<T>()) out.push_back(t);
            });
        return out;
    }

    // --- services ---
    template <class T>
    T* service() const {
        auto it = services_.find(typeid(T));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second);
    }
    template <class T>
    T& addService(std::unique_ptr<T> s) {
        T& ref = *s;
        services_[typeid(T)] = s.get();
        serviceOrder_.push_back(std::move(s));
        return ref;
    }

    // --- runtime internals used by objects and behaviours ---
    void behaviourEnabled(Behaviour& b);
    void behaviourDisabled(Behaviour& b);
    void objectDeactivated(SceneObject& o);
    void queueDestroy(SceneObject& o);
    void queueDestroy(Component& c);
    void scheduleCall(Behaviour& owner, std::string name, std::function<void()> fn, float delay);
    void cancelCalls(Behaviour& owner, std::string_view name);  // empty name: all
    void startSequence(Behaviour& owner, std::string name, Sequence s);
    void stopSequences(const Behaviour& owner, std::string_view name, bool all);
    bool sequenceRunning(const Behaviour& owner, std::string_view name) const;
    void componentGone(Component& c);
    // Objects created inside a frame that the current phase must not visit yet.
    std::uint64_t frameIndex() const { return clock_.frameCount(); }
    // How many delayed calls and sequences are pending (tests, inspector).
    std::size_t pendingCallCount() const;
    // Entries in the delayed-call queue, cancelled ones not yet dropped included (tests).
    std::size_t queuedCallCount() const;
    std::size_t runningSequenceCount() const;

private:
    struct BehaviourList {
        std::vector<Behaviour*> items;
        std::size_t holes = 0;
        void add(Behaviour* b);
        void remove(Behaviour* b);
        void compact();
    };

    void runStarts();
    template <class Fn>
    void dispatch(Fn fn, const char* what);
    void endOfFrame();
    void flushDestroyed();
    void unloadActive();
    void movePersistentObjects();
    friend class SceneLoads;  // reads whether a frame or a scene change is under way
    template <class F>
    void forEachService(F&& f);

    bool headless_;
    float fixedDelta_;
    std::filesystem::path contentDir_;
    Clock clock_;
    Random random_;
    std::unique_ptr<PrefsStore> prefs_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> persistent_;

    BehaviourList updating_;
    std::vector<Ref<Behaviour>> startQueue_;
    // Behind pointers, so that their headers stay out of every file that includes this one.
    std::unique_ptr<DelayedCalls> calls_;
    std::unique_ptr<SequenceRunner> sequences_;
    std::vector<Ref<SceneObject>> destroyObjects_;
    std::vector<Ref<Component>> destroyComponents_;
    bool inFrame_ = false;
    bool quitRequested_ = false;
    // A scene being activated or unloaded, or objects being destroyed: the tree must not be
    // replaced under the walk, so scene changes wait.
    int changingScene_ = 0;
    bool shuttingDown_ = false;
    SceneLoads loads_{*this, contentDir_};

    std::unordered_map<std::type_index, EngineService*> services_;
    std::vector<std::unique_ptr<EngineService>> serviceOrder_;
    Engine* previous_ = nullptr;
};

}  // namespace longshot
