/*
 * Runs the frame loop and carries out the changes asked for during it. A behaviour enters through
 * behaviourEnabled(): before its first start it waits in startQueue_, afterwards it sits in
 * updating_, which dispatch() walks by index for each per-frame notification. Destruction requests
 * are only queued; endOfFrame() carries them out, then the scene loads, then closes the gaps in
 * updating_. changingScene_ is above zero while the object tree is being taken apart or replaced,
 * and activate() refuses to run then. runCall() gives code outside the loop the same end-of-frame
 * treatment.
 */
#include "platform/runtime/engine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/runtime/behaviour_tasks.h"
#include "platform/runtime/delayed_calls.h"
#include "platform/runtime/lifecycle.h"
#include "platform/runtime/log.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_loader.h"
#include "platform/runtime/sequence_runner.h"

namespace longshot {

namespace {
Engine* g_current = nullptr;
// Added to the clock when delayed calls are run, so that a call whose due time lies a rounding
// error after the frame's time still runs in that frame.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

Engine* Engine::current() { return g_current; }

Engine::Engine(EngineOptions options)
    : headless_(options.headless),
      fixedDelta_(options.fixedDelta > 0 ? options.fixedDelta : 0.02f),
      contentDir_(options.contentDir.empty() ? longshot::contentDir() : options.contentDir),
      random_(options.seed),
      prefs_(options.prefs ? std::move(options.prefs) : makeMemoryPrefsStore()),
      persistent_(std::make_unique<Scene>("Persistent", -1)),
      calls_(std::make_unique<DelayedCalls>()),
      sequences_(std::make_unique<SequenceRunner>(clock_)) {
    previous_ = g_current;
    g_current = this;
    persistent_->engine_ = this;
    active_ = std::make_unique<Scene>("Empty", -1);
    active_->engine_ = this;
}

// Objects marked persistent are not moved out first, so those still in the active scene end with
// it; the ones already in the persistent scene end after it.
Engine::~Engine() {
    // Loads asked for by components as they end are refused: there is no engine left to run them.
    shuttingDown_ = true;
    loads_.shutDown();
    // Scenes go before the services: components may still call into them while they end.
    unloadActive();
    if (persistent_) {
        forEachService([&](EngineService& svc) { svc.sceneUnloading(*this, *persistent_); });
        while (!persistent_->roots_.empty()) persistent_->roots_.back()->destroyNow();
    }
    calls_->clear();
    sequences_->clear();
    serviceOrder_.clear();
    services_.clear();
    if (g_current == this) g_current = previous_;
}

// By index: a hook may create a service on first use, which appends to the list.
template <class F>
void Engine::forEachService(F&& f) {
    for (std::size_t i = 0; i < serviceOrder_.size(); ++i) f(*serviceOrder_[i]);
}

std::vector<Scene*> Engine::scenes() const {
    std::vector<Scene*> out;
    if (active_) out.push_back(active_.get());
    if (persistent_) out.push_back(persistent_.get());
    return out;
}

// ---- frames ----------------------------------------------------------------------------------

// One per-frame notification to every behaviour in the list as it was when the phase began.
// The guard sits outside the loop, so the common case costs a bare virtual call; after a
// failure the walk resumes with the next behaviour.
template <class Fn>
void Engine::dispatch(Fn fn, const char* what) {
    const std::size_t n = updating_.items.size();
    std::size_t i = 0;
    while (i < n && i < updating_.items.size()) {
        Behaviour* current = nullptr;
        try {
            for (; i < n && i < updating_.items.size(); ++i) {
                current = updating_.items[i];
                if (current) (current->*fn)();
            }
        } catch (...) {
            if (current) current->reportFailure(what, std::current_exception());
            // The throw skipped the loop's own increment; without this step the same behaviour
            // would be called again and could fail forever.
            ++i;
        }
    }
}

void Engine::frame(float realDelta) {
    Engine* outer = g_current;
    g_current = this;
    inFrame_ = true;

    forEachService([&](EngineService& svc) { svc.pollInput(*this); });
    clock_.advance(realDelta);

    // The list holds started behaviours only: a behaviour joins it at its start.
    while (clock_.takeFixedStep()) {
        dispatch(&Behaviour::fixedUpdate, "fixedUpdate");
        forEachService([&](EngineService& svc) { svc.fixedStep(*this, clock_.fixedDeltaTime); });
    }

    runStarts();

    dispatch(&Behaviour::update, "update");

    // Calls scheduled during this phase wait for the next frame.
    calls_->runDue(clock_.time() + kTimeEpsilon);
    sequences_->runDue();

    forEachService([&](EngineService& svc) { svc.afterUpdate(*this); });

    dispatch(&Behaviour::lateUpdate, "lateUpdate");

    forEachService([&](EngineService& svc) { svc.render(*this); });

    endOfFrame();
    inFrame_ = false;
    g_current = outer ? outer : this;
}

void Engine::runFrames(int n) {
    for (int i = 0; i < n && !quitRequested_; ++i) frame(fixedDelta_);
}

void Engine::runSeconds(double realSeconds) {
    // Rounds up to whole frames: at a delta of 0.02, 0.05 seconds is 2.5 and gives 3 frames. The
    // small subtraction absorbs float error: 0.1 seconds divides to about 5.0000001, which gives 5
    // frames, not 6. A negative time gives none.
    const int n = static_cast<int>(std::ceil(realSeconds / fixedDelta_ - 1e-6));
    runFrames(std::max(0, n));
}

void Engine::runStarts() {
    // Behaviours enabled by another's start also start now, before their first update.
    for (std::size_t i = 0; i < startQueue_.size(); ++i) {
        Behaviour* b = startQueue_[i].get();
        // Skips entries whose behaviour is gone, was queued twice and has already started, or is
        // disabled now. A disabled one is queued again by behaviourEnabled() when it comes back.
        if (!b || b->started_ || !b->enabledNotified_) continue;
        // This and the next step come before start(), so that if start() disables its own
        // behaviour, behaviourDisabled() finds it in the list and it gets no update.
        b->started_ = true;
        updating_.add(b);
        Lifecycle::call(*b, "start", [&] { b->start(); });
    }
    startQueue_.clear();
}

// ---- behaviour lists -------------------------------------------------------------------------

void Engine::BehaviourList::add(Behaviour* b) {
    b->listIndex_ = items.size();
    items.push_back(b);
}

void Engine::BehaviourList::remove(Behaviour* b) {
    if (b->listIndex_ >= items.size() || items[b->listIndex_] != b) return;
    // Leaves a gap instead of shifting the rest, because dispatch() may be in the middle of the
    // list and would skip a behaviour.
    items[b->listIndex_] = nullptr;
    b->listIndex_ = static_cast<std::size_t>(-1);
    ++holes;
}

// Closes the gaps and keeps the order: [A, gap, B] becomes [A, B], and B's listIndex_ goes from 2
// to 1. It must not run during a dispatch(), whose index would then pass over behaviours not yet
// called.
void Engine::BehaviourList::compact() {
    if (holes == 0) return;
    std::size_t w = 0;
    for (std::size_t r = 0; r < items.size(); ++r) {
        if (!items[r]) continue;
        items[w] = items[r];
        items[w]->listIndex_ = w;
        ++w;
    }
    items.resize(w);
    holes = 0;
}

void Engine::behaviourEnabled(Behaviour& b) {
    if (b.started_) updating_.add(&b);
    else startQueue_.emplace_back(&b);
}

// A behaviour still waiting for its start is not in this list; its queue entry stays, and
// runStarts() passes over it while enabledNotified_ is false.
void Engine::behaviourDisabled(Behaviour& b) { updating_.remove(&b); }

// Through each behaviour's own list: unloading a large scene must not walk every sequence per object.
void Engine::objectDeactivated(SceneObject& o) {
    for (std::size_t i = 0; i < o.components().size(); ++i) {
        Component& c = *o.components()[i];
        if (c.isBehaviour()) sequences_->stopAll(static_cast<Behaviour&>(c));
    }
}

void Engine::componentGone(Component& c) {
    if (c.isBehaviour()) {
        auto& b = static_cast<Behaviour&>(c);
        updating_.remove(&b);
        calls_->cancel(b, {});
        sequences_->stopAll(b);
    }
    forEachService([&](EngineService& svc) { svc.componentDestroyed(*this, c); });
}

// ---- destruction -----------------------------------------------------------------------------

void Engine::queueDestroy(SceneObject& o) {
    o.markDestroyPending();
    destroyObjects_.emplace_back(&o);
}

void Engine::queueDestroy(Component& c) { destroyComponents_.emplace_back(&c); }

void Engine::flushDestroyed() {
    ++changingScene_;
    // A destroyed component's notifications may destroy more; go until nothing is left.
    for (int round = 0; round < 100 && (!destroyObjects_.empty() || !destroyComponents_.empty()); ++round) {
        // The batch is taken out first: a notification that destroys something more appends to the
        // emptied member, which is handled in the next round and not during this walk. After 100
        // rounds the rest stays queued for the next flush.
        auto components = std::move(destroyComponents_);
        destroyComponents_.clear();
        for (auto& ref : components) {
            Component* c = ref.get();
            if (!c) continue;
            SceneObject& owner = c->object();
            Lifecycle::disableIfEnabled(*c);
            if (c->awakened_) Lifecycle::destroyed(*c);
            c->gone_ = true;
            componentGone(*c);
            c->retire();
            auto& list = owner.components_;
            // Searched for only after the notifications, which may have added or removed
            // components and so moved its place.
            auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
            if (it != list.end()) list.erase(it);
        }
        auto objects = std::move(destroyObjects_);
        destroyObjects_.clear();
        // Every object hears first; then each parent drops its dead children in one pass, so that
        // destroying many siblings in one frame costs one sweep of their list, not one each.
        std::vector<SceneObject*> notified;
        for (auto& ref : objects)
            if (SceneObject* o = ref.get(); o && o->notifyDestroyed()) notified.push_back(o);
        std::vector<SceneObject*> parents;
        std::vector<Scene*> owners;
        for (SceneObject* o : notified) {
            if (o->parent_) {
                if (!o->parent_->dying_) parents.push_back(o->parent_);  // else freed with its parent
            } else if (o->scene_) {
                owners.push_back(o->scene_);
            }
        }
        auto sweep = [](auto& list) {
            list.erase(std::remove_if(list.begin(), list.end(), [](auto& x) { return x->dying_; }), list.end());
        };
        // Sorting brings equal pointers together so that unique() can drop repeats: three dead
        // children of one parent enter it three times, and its list is swept once.
        std::sort(parents.begin(), parents.end());
        parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
        std::sort(owners.begin(), owners.end());
        owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
        for (SceneObject* p : parents) sweep(p->children_);
        for (Scene* sc : owners) sweep(sc->roots_);
    }
    --changingScene_;
}

// ---- delayed calls and sequences -------------------------------------------------------------

void Engine::scheduleCall(Behaviour& owner, std::string name, std::function<void()> fn, float delay) {
    // A negative delay counts as zero: at time 10, a delay of 1.5 is due at 11.5 and one of -2 at
    // 10. Since delayed calls run after update, a zero delay asked for in update() runs in the
    // same frame, one asked for in lateUpdate() in the next.
    calls_->schedule(owner, std::move(name), std::move(fn), clock_.time() + std::max(0.0f, delay));
}

void Engine::cancelCalls(Behaviour& owner, std::string_view name) { calls_->cancel(owner, name); }

std::size_t Engine::pendingCallCount() const { return calls_->pendingCount(); }
std::size_t Engine::queuedCallCount() const { return calls_->queuedCount(); }
std::size_t Engine::runningSequenceCount() const { return sequences_->size(); }

void Engine::startSequence(Behaviour& owner, std::string name, Sequence s) {
    sequences_->start(owner, std::move(name), std::move(s));
}

void Engine::stopSequences(const Behaviour& owner, std::string_view name, bool all) {
    sequences_->stop(owner, name, all);
}

bool Engine::sequenceRunning(const Behaviour& owner, std::string_view name) const {
    return sequences_->running(owner, name);
}

// ---- scenes ----------------------------------------------------------------------------------

void Engine::movePersistentObjects() {
    if (!active_) return;
    // Gathered first and moved afterwards, because changing parents during the walk would alter
    // the tree being walked. With /A/B/C and both B and C marked, only B is listed and C goes
    // along as its child.
    std::vector<SceneObject*> marked;
    active_->forEachObject([&](SceneObject& o) {
        if (!o.persistent || o.destroyPending()) return;
        for (SceneObject* p = o.parent(); p; p = p->parent())
            if (p->persistent) return;  // travels with its marked ancestor
        marked.push_back(&o);
    });
    for (SceneObject* o : marked) {
        if (o->parent()) o->setParent(nullptr, true);
        auto owned = active_->detachRoot(o);
        if (!owned) continue;
        persistent_->roots_.push_back(std::move(owned));
        o->parent_ = nullptr;
        o->attachTo(persistent_.get());
    }
}

void Engine::unloadActive() {
    if (!active_) return;
    ++changingScene_;
    forEachService([&](EngineService& svc) { svc.sceneUnloading(*this, *active_); });
    while (!active_->roots_.empty()) {
        SceneObject* r = active_->roots_.back().get();
        r->destroyNow();
        // The list is read afresh each turn because notifications may change it. If r is still
        // last after destroyNow(), it is dropped here, or the loop would meet it again forever.
        // Only the address is compared, as the object may be freed already.
        if (!active_->roots_.empty() && active_->roots_.back().get() == r) active_->roots_.pop_back();
    }
    active_.reset();
    --changingScene_;
}

Scene* Engine::activate(std::unique_ptr<Scene> scene) {
    // Replacing the tree while it is being walked would free the objects of that walk.
    if (changingScene_ > 0 || shuttingDown_)
        throw std::logic_error("a scene cannot be activated while another is being activated or unloaded or objects "
                               "are being destroyed; use loadScene, which waits");
    ++changingScene_;
    // Lowers the count on an exception too; otherwise every later activate() would be refused.
    struct Done {
        int& n;
        ~Done() { --n; }
    } done{changingScene_};
    // Must come before the unload, which destroys whatever is still in the old scene.
    movePersistentObjects();
    unloadActive();
    // A phase of this frame may be walking the list by index.
    if (!inFrame_) updating_.compact();
    active_ = std::move(scene);
    active_->engine_ = this;
    clock_.markSceneLoaded();
    // Every root is attached before any is refreshed, so notifications in the first root already
    // find the others linked to the scene. The refresh goes by index because those notifications
    // may add roots.
    for (auto& r : active_->roots_) r->attachTo(active_.get());
    // Creation and enabled notifications in file order, before any start.
    for (std::size_t i = 0; i < active_->roots_.size(); ++i) active_->roots_[i]->refreshHierarchy();
    forEachService([&](EngineService& svc) { svc.sceneActivated(*this, *active_); });
    return active_.get();
}

Scene* Engine::newScene(std::string name, int buildIndex) {
    return activate(std::make_unique<Scene>(std::move(name), buildIndex));
}

std::unique_ptr<Scene> Engine::parseSceneFile(const std::filesystem::path& file, std::vector<std::string>* errors) {
    SceneLoader loader(contentDir_);
    SceneLoadResult r = loader.loadFile(file);
    for (auto& e : r.errors) {
        log::error("{}", e.format());
        if (errors) errors->push_back(e.format());
    }
    return std::move(r.scene);
}

std::unique_ptr<Scene> Engine::parseSceneText(std::string_view text, std::string_view fileName,
                                              std::vector<std::string>* errors) {
    SceneLoader loader(contentDir_);
    SceneLoadResult r = loader.loadText(text, fileName);
    for (auto& e : r.errors) {
        log::error("{}", e.format());
        if (errors) errors->push_back(e.format());
    }
    return std::move(r.scene);
}

Scene* Engine::loadSceneText(std::string_view text, std::string_view fileName) {
    std::vector<std::string> errors;
    auto scene = parseSceneText(text, fileName, &errors);
    // Parsing is finished before activate() is reached, so text that yields no scene throws while
    // the current scene is still in place.
    if (!scene) {
        std::string all;
        for (auto& e : errors) all += e + "\n";
        throw std::runtime_error("scene has errors:\n" + all);
    }
    return activate(std::move(scene));
}

void Engine::loadScene(int buildIndex) { loads_.load(buildIndex); }

std::shared_ptr<SceneLoad> Engine::loadSceneAsync(int buildIndex, bool hold) { return loads_.loadAsync(buildIndex, hold); }

void Engine::runCall(const std::function<void()>& fn) {
    if (inFrame_) {
        fn();
        return;
    }
    inFrame_ = true;
    try {
        fn();
    } catch (...) {
        // What fn queued before it threw is still carried out, and inFrame_ is lowered, before the
        // exception goes on to the caller.
        endOfFrame();
        inFrame_ = false;
        throw;
    }
    endOfFrame();
    inFrame_ = false;
}

void Engine::endOfFrame() {
    // Destruction comes first, so that queued objects end while their own scene is still loaded,
    // and changingScene_ is lowered again before a load needs activate(). Compaction comes last,
    // when no phase is walking the list, and takes in the gaps left by both.
    flushDestroyed();
    loads_.perform();
    updating_.compact();
}

// ---- lookups ---------------------------------------------------------------------------------

SceneObject* Engine::findObject(std::string_view path) const {
    for (Scene* s : scenes())
        if (SceneObject* o = s->find(path)) return o;
    return nullptr;
}

Component* Engine::findFirst(const TypeInfo& type, bool includeInactive) const {
    Component* found = nullptr;
    for (Scene* s : scenes()) {
        s->forEachObject([&](SceneObject& o) {
            // The callback cannot stop the walk, so once something is found the remaining objects
            // return here; the break below then keeps the next scene from being searched.
            if (found || o.destroyPending() || (!includeInactive && !o.activeInHierarchy())) return;
            found = o.getComponent(type);
        });
        if (found) break;
    }
    return found;
}

}  // namespace longshot
