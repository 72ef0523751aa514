/*
 * Keeps the widgets that announced themselves, sorts the shown ones into draw order and routes
 * pointer events through that order in reverse. A hit leads from the topmost graphic to a button,
 * and the down, up and move handlers turn hits into the shared pressed, hovered and selected
 * references. Input polling feeds these handlers once a frame, while clickObject sends a press
 * through the same route and reports why one cannot arrive.
 */
#include "platform/ui/ui_system.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/input/input.h"
#include "platform/render/render_world.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_graphic.h"
#include "platform/ui/ui_rect.h"

namespace longshot {

UiSystem& UiSystem::of(Engine& engine) {
    if (auto* s = engine.service<UiSystem>()) return *s;
    // Routing reads the pointer state of the same frame, so input must be polled first; and
    // layout reads the screen size.
    Input::of(engine);
    RenderWorld::of(engine);
    return engine.addService(std::make_unique<UiSystem>(engine));
}

UiSystem* UiSystem::current() {
    // Gives null when there is no current engine; otherwise the service is created if need be.
    Engine* e = Engine::current();
    return e ? &of(*e) : nullptr;
}

SceneObject* UiSystem::currentSelected() {
    UiSystem* s = current();
    return s ? s->selected() : nullptr;
}

Vec2 UiSystem::screen() const { return RenderWorld::of(engine_).screenSize(); }

namespace {

// Drops the entries of destroyed components.
template <class T>
void prune(std::vector<Ref<T>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<T>& r) { return !r.get(); }), list.end());
}

// Where an object's component comes in a depth-first walk of the engine's scenes: the scene's
// place, the sibling index of each object from the root down, then the component's place on its
// object. Comparing these as sequences gives the walk's order (parents before children).
// `siblings` remembers the objects already placed, for a scene's roots may be many.
void placeOf(int scene, const Component& c, std::vector<int>& out, std::unordered_map<const SceneObject*, int>& siblings) {
    const SceneObject& o = c.object();
    const auto& comps = o.components();
    int own = 0;
    for (std::size_t i = 0; i < comps.size(); ++i)
        if (comps[i].get() == &c) own = static_cast<int>(i);
    const std::size_t start = out.size();
    // Below every sibling index: an object's own components come before its children.
    out.push_back(own - (1 << 30));
    // The key is built from the object up and then reversed. The second component of a child at
    // index 2, under root 0 of scene 0, gets 0, 0, 2, 1 - 2^30. A component on the root has a
    // large negative number in third place and so sorts before it.
    for (const SceneObject* p = &o; p; p = p->parent()) {
        auto [it, added] = siblings.try_emplace(p, 0);
        if (added) it->second = p->transform().siblingIndex();
        out.push_back(it->second);
    }
    out.push_back(scene);
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
}

}  // namespace

void UiSystem::add(UiGraphic& g) { graphics_.emplace_back(&g); }
void UiSystem::add(UiButton& b) { buttons_.emplace_back(&b); }

std::vector<UiGraphic*> UiSystem::drawList() const {
    struct Item {
        UiGraphic* graphic;
        int sortingOrder;
        std::size_t place, length;  // into places
    };
    // Pruning comes first because the loop below uses each reference without a null check.
    prune(graphics_);
    const std::vector<Scene*> scenes = engine_.scenes();
    std::vector<Item> items;
    std::vector<int> places;
    std::unordered_map<const SceneObject*, int> siblings;
    for (const Ref<UiGraphic>& ref : graphics_) {
        UiGraphic* g = ref.get();
        const SceneObject& o = g->object();
        // An object waiting to be destroyed can still be reached through its reference, so it is
        // filtered out here as well.
        if (!o.activeInHierarchy() || o.destroyPending() || !g->enabled()) continue;
        const auto scene = std::find(scenes.begin(), scenes.end(), o.scene());
        if (scene == scenes.end()) continue;  // not in a running scene
        const Canvas* c = o.getComponentInParent<Canvas>();
        if (!c || !c->enabled()) continue;
        // All sort keys share one vector. Items store positions in it instead of pointers, since
        // the vector may reallocate as it grows.
        const std::size_t at = places.size();
        placeOf(static_cast<int>(scene - scenes.begin()), *g, places, siblings);
        items.push_back({g, c->sortingOrder, at, places.size() - at});
    }
    auto walkOrder = [&](const Item& a, const Item& b) {
        return std::lexicographical_compare(places.begin() + static_cast<std::ptrdiff_t>(a.place),
                                            places.begin() + static_cast<std::ptrdiff_t>(a.place + a.length),
                                            places.begin() + static_cast<std::ptrdiff_t>(b.place),
                                            places.begin() + static_cast<std::ptrdiff_t>(b.place + b.length));
    };
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        // Sorting order outranks hierarchy: a graphic on a canvas of order 1 comes after all those
        // of order 0, wherever it sits in the scenes.
        return a.sortingOrder != b.sortingOrder ? a.sortingOrder < b.sortingOrder : walkOrder(a, b);
    });
    std::vector<UiGraphic*> out;
    out.reserve(items.size());
    for (auto& i : items) out.push_back(i.graphic);
    return out;
}

std::vector<UiButton*> UiSystem::liveButtons() const {
    prune(buttons_);
    std::vector<UiButton*> out;
    for (const Ref<UiButton>& ref : buttons_) {
        UiButton* b = ref.get();
        if (b->enabled() && b->object().activeInHierarchy() && !b->object().destroyPending()) out.push_back(b);
    }
    return out;
}

std::vector<UiGraphic*> UiSystem::raycastAll(Vec2 p) const {
    const Vec2 sz = screen();
    std::vector<UiGraphic*> out;
    auto list = drawList();
    // What is drawn last lies on top, so walking the draw list backwards gives the topmost hit
    // first.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        UiGraphic* g = *it;
        if (!g->raycastTarget) continue;
        const UiRect* r = g->object().getComponent<UiRect>();
        // A graphic without a rectangle has no area to hit, and one in a group that lets raycasts
        // through is passed over in favour of what lies beneath.
        if (!r || !CanvasGroup::blocksRaycastsAt(g->object())) continue;
        if (r->screenRect(sz).contains(p)) out.push_back(g);
    }
    return out;
}

UiSystem::Hit UiSystem::raycast(Vec2 p) const {
    Hit h;
    auto all = raycastAll(p);
    if (all.empty()) return h;
    h.graphic = all.front();
    // Only the topmost graphic is followed upwards, so a label inside a button finds that button,
    // while a plain panel in front of a button stops the press. A disabled button is skipped and
    // the search goes on outwards.
    for (SceneObject* o = &h.graphic->object(); o && !h.button; o = o->parent())
        for (UiButton* b : o->getComponents<UiButton>())
            if (b->isActiveAndEnabled()) {
                h.button = b;
                break;
            }
    return h;
}

UiButton* UiSystem::hovered() const { return hovered_.get(); }

void UiSystem::setHover(UiButton* b) {
    // Moves within one button end here, so the flags change only when the target does.
    if (hovered_.get() == b) return;
    if (UiButton* old = hovered_.get()) old->setHovered(false);
    hovered_.reset(b);
    if (b) b->setHovered(true);
}

void UiSystem::pointerDown(Vec2 p) {
    const Hit h = raycast(p);
    // A button that takes no input is not pressed, yet it still becomes the hovered one below.
    UiButton* b = h.button && h.button->isInteractable() ? h.button : nullptr;
    // Covers a second press arriving before the first was released, which would otherwise leave
    // the old button looking pressed.
    if (UiButton* old = pressed_.get()) old->setPressed(false);
    pressed_.reset(b);
    // A press anywhere else, or on a switched-off button, leaves nothing selected.
    selected_.reset(b ? &b->object() : nullptr);
    if (b) b->setPressed(true);
    setHover(h.button);
}

UiButton* UiSystem::pointerUp(Vec2 p) {
    UiButton* b = pressed_.get();
    // Cleared before anything else, so the press is used up whether or not it becomes a click, and
    // a click listener that sends pointer events does not meet it again.
    pressed_.reset();
    if (!b) return nullptr;
    b->setPressed(false);
    // The hit is looked up afresh, because since the press the pointer may have left, or the
    // button may have been covered or switched off.
    const Hit h = raycast(p);
    if (h.button != b || !b->isActiveAndEnabled() || !b->isInteractable()) return nullptr;
    // The click list may destroy the button; the reference then yields null instead of a dangling
    // pointer.
    Ref<UiButton> keep(b);
    b->guarded([&] { b->click(); }, "onClick");
    return keep.get();
}

// Moving leaves the press alone, so dragging off a button and back before releasing still clicks
// it.
void UiSystem::pointerMove(Vec2 p) { setHover(raycast(p).button); }

UiButton* UiSystem::tap(Vec2 p) {
    pointerDown(p);
    return pointerUp(p);
}

ClickResult UiSystem::clickObject(SceneObject& o) {
    ClickResult r;
    const std::string path = o.path();
    auto fail = [&](ClickResult::Status s, std::string msg) {
        r.status = s;
        r.message = path + ": " + std::move(msg);
        return r;
    };
    // The checks run from the object itself outwards to the screen and other widgets, and the
    // first that fails supplies the status and message.
    UiButton* b = o.getComponent<UiButton>();
    if (!b) return fail(ClickResult::Status::NotAButton, "has no button");
    if (!o.activeInHierarchy()) return fail(ClickResult::Status::Hidden, "is not active");
    if (!b->enabled()) return fail(ClickResult::Status::NotInteractable, "its button is disabled");
    // Raycasts do not look at opacity, so a fully transparent button could still be hit by a
    // pointer; this check refuses it here.
    if (CanvasGroup::alphaAt(o) <= 0) return fail(ClickResult::Status::Hidden, "is inside a group with opacity 0");
    if (!b->interactable) return fail(ClickResult::Status::NotInteractable, "its button is not interactable");
    if (!b->isInteractable()) return fail(ClickResult::Status::NotInteractable, "a group above it takes no input");
    const UiRect* rect = o.getComponent<UiRect>();
    if (!rect || !o.getComponentInParent<Canvas>()) return fail(ClickResult::Status::NotAButton, "is not laid out on a canvas");
    const Vec2 sz = screen();
    const Vec2 c = rect->screenRect(sz).center();
    // The top and right edges do not count as inside: on an 800x600 screen a centre at x = 800 is
    // off screen.
    if (!ScreenRect{0, 0, sz.x, sz.y}.contains(c))
        return fail(ClickResult::Status::OffScreen, fmt::format("its centre ({}, {}) is off the {}x{} screen", c.x, c.y, sz.x, sz.y));
    // A trial raycast comes before the press, so a covered button does not lead to pressing
    // whatever covers it.
    const Hit h = raycast(c);
    if (!h.graphic) return fail(ClickResult::Status::NothingThere, "nothing at its centre catches presses");
    if (h.button != b) {
        r.hit.reset(&h.graphic->object());
        return fail(ClickResult::Status::Covered, "covered by " + h.graphic->object().path());
    }
    pointerDown(c);
    pointerUp(c);
    r.status = ClickResult::Status::Clicked;
    return r;
}

void UiSystem::pollInput(Engine& e) {
    if (!followInput) return;
    Input& in = Input::of(e);
    const Vec2 p = in.pointerPosition();
    // Down, move, up is the order a click needs: a press and release reported in the same frame
    // still count as one.
    if (in.pointerDown()) pointerDown(p);
    // Hover is not refreshed for an idle pointer, so a button appearing beneath it lights up when
    // the pointer next moves or presses.
    if (in.pointerHeld() || in.pointerDelta() != Vec2(0, 0)) pointerMove(p);
    if (in.pointerUp()) pointerUp(p);
}

void UiSystem::sceneUnloading(Engine&, Scene&) {
    // Dropping the press means that a release after the unload clicks nothing. This happens for
    // whichever scene is going, while the selection is left as it is.
    pressed_.reset();
    setHover(nullptr);
}

}  // namespace longshot
