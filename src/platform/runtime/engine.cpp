#include "platform/runtime/engine.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/runtime/json.h"
#include "platform/runtime/lifecycle.h"
#include "platform/runtime/log.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_loader.h"

namespace longshot {

namespace {
Engine* g_current = nullptr;
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

Engine* Engine::current() { return g_current; }

SceneLoad::~SceneLoad() {
    if (worker_.joinable()) worker_.join();
}

Engine::Engine(EngineOptions options)
    : headless_(options.headless),
      fixedDelta_(options.fixedDelta > 0 ? options.fixedDelta : 0.02f),
      contentDir_(options.contentDir.empty() ? longshot::contentDir() : options.contentDir),
      random_(options.seed),
      prefs_(options.prefs ? std::move(options.prefs) : makeMemoryPrefsStore()),
      persistent_(std::make_unique<Scene>("Persistent", -1)) {
    previous_ = g_current;
    g_current = this;
    persistent_->engine_ = this;
    active_ = std::make_unique<Scene>("Empty", -1);
    active_->engine_ = this;
    readSceneTable();
}

Engine::~Engine() {
    // Loads asked for by components as they end are refused: there is no engine left to run them.
    shuttingDown_ = true;
    for (auto& l : backgroundLoads_)
        if (l->worker_.joinable()) l->worker_.join();
    backgroundLoads_.clear();
    // Scenes go before the services: components may still call into them while they end.
    unloadActive();
    if (persistent_) {
        forEachService([&](EngineService& svc) { svc.sceneUnloading(*this, *persistent_); });
        while (!persistent_->roots_.empty()) persistent_->roots_.back()->destroyNow();
    }
    for (auto& c : calls_) c.reset();
    for (auto& s : sequences_)
        if (s->handle) s->handle.destroy();
    sequences_.clear();
    serviceOrder_.clear();
    services_.clear();
    if (g_current == this) g_current = previous_;
}

// By index: a hook may create a service on first use, which appends to the list.
template <class F>
void Engine::forEachService(F&& f) {
    for (std::size_t i = 0; i < serviceOrder_.size(); ++i) f(*serviceOrder_[i]);
}

void Engine::readSceneTable() {
    const auto file = contentDir_ / "scenes" / "build.json";
    std::ifstream in(file);
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    auto parsed = json::parse(text);
    if (!parsed || !parsed.value->isArray()) {
        log::error("{}: the build table must be a JSON array of scene file names", file.string());
        return;
    }
    for (const auto& item : parsed.value->items()) {
        if (!item.isString()) {
            log::error("{}:{}:{}: expected a scene file name", file.string(), item.pos().line, item.pos().column);
            continue;
        }
        sceneTable_.push_back(item.asString());
    }
}

std::filesystem::path Engine::scenePath(int buildIndex) const {
    if (buildIndex < 0 || static_cast<std::size_t>(buildIndex) >= sceneTable_.size()) return {};
    return contentDir_ / "scenes" / sceneTable_[static_cast<std::size_t>(buildIndex)];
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

    runDelayedCalls();
    runSequences();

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
    const int n = static_cast<int>(std::ceil(realSeconds / fixedDelta_ - 1e-6));
    runFrames(std::max(0, n));
}

void Engine::runStarts() {
    // Behaviours enabled by another's start also start now, before their first update.
    for (std::size_t i = 0; i < startQueue_.size(); ++i) {
        Behaviour* b = startQueue_[i].get();
        if (!b || b->started_ || !b->enabledNotified_) continue;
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
    items[b->listIndex_] = nullptr;
    b->listIndex_ = static_cast<std::size_t>(-1);
    ++holes;
}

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

void Engine::behaviourDisabled(Behaviour& b) { updating_.remove(&b); }

void Engine::stop(RunningSequence& s) {
    if (s.stopped) return;
    s.stopped = true;
    if (Behaviour* b = s.owner.get()) {
        auto& list = b->runningSequences_;
        list.erase(std::remove(list.begin(), list.end(), &s), list.end());
    }
}

// Through each behaviour's own list: unloading a large scene must not walk every sequence per object.
void Engine::objectDeactivated(SceneObject& o) {
    for (std::size_t i = 0; i < o.components().size(); ++i) {
        Component& c = *o.components()[i];
        if (!c.isBehaviour()) continue;
        auto& list = static_cast<Behaviour&>(c).runningSequences_;
        while (!list.empty()) stop(*list.back());
    }
}

void Engine::componentGone(Component& c) {
    if (c.isBehaviour()) {
        auto& b = static_cast<Behaviour&>(c);
        updating_.remove(&b);
        for (DelayedCall* call : b.pendingCalls_) call->cancelled = true;
        cancelledCalls_ += b.pendingCalls_.size();
        b.pendingCalls_.clear();
        while (!b.runningSequences_.empty()) stop(*b.runningSequences_.back());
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
        std::sort(parents.begin(), parents.end());
        parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
        std::sort(owners.begin(), owners.end());
        owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
        for (SceneObject* p : parents) sweep(p->children_);
        for (Scene* sc : owners) sweep(sc->roots_);
    }
    --changingScene_;
}

// ---- delayed calls ---------------------------------------------------------------------------

void Engine::scheduleCall(Behaviour& owner, std::string name, std::function<void()> fn, float delay) {
    auto call = std::make_unique<DelayedCall>();
    call->owner.reset(&owner);
    call->name = std::move(name);
    call->fn = std::move(fn);
    call->due = clock_.time() + std::max(0.0f, delay);
    call->order = callOrder_++;
    owner.pendingCalls_.push_back(call.get());
    calls_.push_back(std::move(call));
    std::push_heap(calls_.begin(), calls_.end(), CallOrder{});
    // Cancelled calls wait in the queue until their due time; when they are most of it (a
    // behaviour that keeps scheduling and cancelling long delays), drop them at once.
    if (cancelledCalls_ > 256 && cancelledCalls_ * 2 > calls_.size()) pruneCancelledCalls();
}

void Engine::pruneCancelledCalls() {
    std::erase_if(calls_, [](const std::unique_ptr<DelayedCall>& c) { return c->cancelled; });
    std::make_heap(calls_.begin(), calls_.end(), CallOrder{});
    cancelledCalls_ = 0;
}

void Engine::cancelCalls(Behaviour& owner, std::string_view name) {
    auto& pending = owner.pendingCalls_;
    for (auto it = pending.begin(); it != pending.end();) {
        if (name.empty() || (*it)->name == name) {
            (*it)->cancelled = true;
            ++cancelledCalls_;
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t Engine::pendingCallCount() const {
    std::size_t n = 0;
    for (auto& c : calls_)
        if (!c->cancelled && c->owner) ++n;
    return n;
}

void Engine::runDelayedCalls() {
    // Calls scheduled while this phase runs wait for the next frame, so a call that reschedules
    // itself at zero delay cannot hang the frame.
    const std::uint64_t limit = callOrder_;
    const double now = clock_.time() + kTimeEpsilon;
    std::vector<std::unique_ptr<DelayedCall>> later;
    while (!calls_.empty() && calls_.front()->due <= now) {
        std::pop_heap(calls_.begin(), calls_.end(), CallOrder{});
        std::unique_ptr<DelayedCall> call = std::move(calls_.back());
        calls_.pop_back();
        if (call->order >= limit) {
            later.push_back(std::move(call));
            continue;
        }
        Behaviour* owner = call->owner.get();
        if (call->cancelled) {
            if (cancelledCalls_ > 0) --cancelledCalls_;
            continue;
        }
        if (!owner) continue;
        auto& pending = owner->pendingCalls_;
        pending.erase(std::remove(pending.begin(), pending.end(), call.get()), pending.end());
        Lifecycle::call(*owner, call->name.c_str(), call->fn);
    }
    for (auto& c : later) {
        calls_.push_back(std::move(c));
        std::push_heap(calls_.begin(), calls_.end(), CallOrder{});
    }
}

// ---- sequences -------------------------------------------------------------------------------

void Engine::startSequence(Behaviour& owner, std::string name, Sequence s) {
    Sequence::Handle h = s.release();
    if (!h) return;
    if (!owner.object().activeInHierarchy() || owner.destroyed()) {
        log::warn("{}: sequence \"{}\" not started: the object is inactive", owner.describe(), name);
        h.destroy();
        return;
    }
    auto rs = std::make_unique<RunningSequence>();
    rs->owner.reset(&owner);
    rs->name = std::move(name);
    rs->handle = h;
    rs->order = sequenceOrder_++;
    RunningSequence& r = *rs;
    sequences_.push_back(std::move(rs));
    owner.runningSequences_.push_back(&r);
    resumeSequence(r);
}

void Engine::resumeSequence(RunningSequence& s) {
    s.running = true;
    s.handle.promise().wait = WaitKind::None;
    s.handle.resume();
    s.running = false;
    auto& p = s.handle.promise();
    if (p.failure) {
        if (Behaviour* b = s.owner.get()) b->reportFailure("sequence " + s.name, p.failure);
        p.failure = nullptr;
        stop(s);
    }
    if (s.handle.done()) stop(s);
    if (s.stopped) return;
    s.wait = p.wait;
    s.frameStarted = clock_.frameCount();
    if (p.wait == WaitKind::Scaled) s.until = clock_.time() + p.seconds;
    else if (p.wait == WaitKind::Real) s.until = clock_.realTime() + p.seconds;
}

void Engine::runSequences() {
    const std::size_t n = sequences_.size();
    for (std::size_t i = 0; i < n; ++i) {
        RunningSequence& s = *sequences_[i];
        if (s.stopped) continue;
        Behaviour* b = s.owner.get();
        if (!b || b->destroyed() || !b->object().activeInHierarchy()) {
            stop(s);
            continue;
        }
        if (s.frameStarted == clock_.frameCount()) continue;  // a wait never ends in its own frame
        bool due = true;
        if (s.wait == WaitKind::Scaled) due = clock_.time() + kTimeEpsilon >= s.until;
        else if (s.wait == WaitKind::Real) due = clock_.realTime() + kTimeEpsilon >= s.until;
        if (due) resumeSequence(s);
    }
    auto dead = std::remove_if(sequences_.begin(), sequences_.end(), [](auto& s) {
        if (!s->stopped || s->running) return false;
        s->handle.destroy();
        return true;
    });
    sequences_.erase(dead, sequences_.end());
}

void Engine::stopSequences(const Behaviour& owner, std::string_view name, bool all) {
    const auto list = owner.runningSequences_;  // stop() edits the owner's list
    for (RunningSequence* s : list)
        if (all || s->name == name) stop(*s);
}

bool Engine::sequenceRunning(const Behaviour& owner, std::string_view name) const {
    for (const RunningSequence* s : owner.runningSequences_)
        if (!s->stopped && s->name == name) return true;
    return false;
}

// ---- scenes ----------------------------------------------------------------------------------

void Engine::movePersistentObjects() {
    if (!active_) return;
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
    struct Done {
        int& n;
        ~Done() { --n; }
    } done{changingScene_};
    movePersistentObjects();
    unloadActive();
    // A phase of this frame may be walking the list by index.
    if (!inFrame_) updating_.compact();
    active_ = std::move(scene);
    active_->engine_ = this;
    clock_.markSceneLoaded();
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
    if (!scene) {
        std::string all;
        for (auto& e : errors) all += e + "\n";
        throw std::runtime_error("scene has errors:\n" + all);
    }
    return activate(std::move(scene));
}

void Engine::loadScene(int buildIndex) {
    if (shuttingDown_) return;
    if (inFrame_ || changingScene_ > 0) {
        pendingLoad_ = buildIndex;
        return;
    }
    loadSceneNow(buildIndex);
    // Asked for by the new scene's own notifications: it follows once that activation is complete.
    for (int hops = 0; pendingLoad_ && !inFrame_ && hops < 100; ++hops) {
        const int next = *pendingLoad_;
        pendingLoad_.reset();
        loadSceneNow(next);
    }
}

void Engine::loadSceneNow(int buildIndex) {
    const auto file = scenePath(buildIndex);
    if (file.empty()) {
        log::error("there is no scene with build index {} (the build table has {})", buildIndex, sceneTable_.size());
        return;
    }
    auto scene = parseSceneFile(file);
    if (!scene) {
        log::error("scene {} ({}) has errors; the current scene stays", buildIndex, file.string());
        return;
    }
    scene->setBuildIndex(buildIndex);
    activate(std::move(scene));
}

std::shared_ptr<SceneLoad> Engine::loadSceneAsync(int buildIndex, bool hold) {
    auto load = std::make_shared<SceneLoad>();
    load->buildIndex_ = buildIndex;
    load->released_ = !hold;
    if (shuttingDown_) {
        load->failed_ = true;
        return load;
    }
    const auto file = scenePath(buildIndex);
    if (file.empty()) {
        log::error("there is no scene with build index {} (the build table has {})", buildIndex, sceneTable_.size());
        load->failed_ = true;
        return load;
    }
    SceneLoad* raw = load.get();
    const auto content = contentDir_;
    load->worker_ = std::thread([raw, file, content] {
        SceneLoader loader(content);
        loader.progress = [raw](float p) { raw->progress_ = 0.9f * std::clamp(p, 0.0f, 1.0f); };
        auto result = std::make_unique<SceneLoadResult>(loader.loadFile(file));
        raw->result_ = std::move(result);
        raw->progress_ = 0.9f;
        raw->parsed_ = true;
    });
    backgroundLoads_.push_back(load);
    return load;
}

void Engine::performLoads() {
    // One scene is activated per frame end, so every scene that is activated gets a frame of its
    // own: the immediate load first, a released background load at the end of the next frame.
    if (pendingLoad_) {
        const int index = *pendingLoad_;
        pendingLoad_.reset();
        const Scene* before = active_.get();
        loadSceneNow(index);
        if (active_.get() != before) return;
    }
    for (std::size_t i = 0; i < backgroundLoads_.size();) {
        auto load = backgroundLoads_[i];
        // Headless runs wait for the parse once released, so a run repeats on any machine.
        const bool ready = load->parsed_ || (headless_ && load->released_);
        if (!load->released_ || !ready) {
            ++i;
            continue;
        }
        if (load->worker_.joinable()) load->worker_.join();
        backgroundLoads_.erase(backgroundLoads_.begin() + static_cast<std::ptrdiff_t>(i));
        auto& r = *load->result_;
        for (auto& e : r.errors) log::error("{}", e.format());
        if (!r.scene) {
            log::error("scene {} has errors; the current scene stays", load->buildIndex_);
            load->failed_ = true;
            continue;
        }
        r.scene->setBuildIndex(load->buildIndex_);
        activate(std::move(r.scene));
        load->progress_ = 1.0f;
        load->activated_ = true;
        return;
    }
}

void Engine::runCall(const std::function<void()>& fn) {
    if (inFrame_) {
        fn();
        return;
    }
    inFrame_ = true;
    try {
        fn();
    } catch (...) {
        endOfFrame();
        inFrame_ = false;
        throw;
    }
    endOfFrame();
    inFrame_ = false;
}

void Engine::endOfFrame() {
    flushDestroyed();
    performLoads();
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
            if (found || o.destroyPending() || (!includeInactive && !o.activeInHierarchy())) return;
            found = o.getComponent(type);
        });
        if (found) break;
    }
    return found;
}

}  // namespace longshot
