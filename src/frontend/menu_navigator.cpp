/*
 * Moves a focus between menu buttons from key input and presses the focused one. update() turns
 * keys into Move(), Press(), Cancel() or the Tab walk, and each of these builds a new list with
 * candidates() before it acts, so a button hidden or covered since the last key is left out.
 * focused_ carries the choice from one key to the next, and lateUpdate() reads it to place, size
 * and show the frame.
 */
#include "frontend/menu_navigator.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "frontend/menu_manager.h"
#include "platform/input/input.h"
#include "platform/render/render_world.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_graphic.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_system.h"

namespace longshot {

namespace {
// The button's object must have a UiRect, because the result of the lookup is dereferenced
// directly; candidates() tests for one before it calls this.
ScreenRect rectOf(const UiButton& b, Vec2 screen) { return b.object().getComponent<UiRect>()->screenRect(screen); }

// Close buttons of pop-ups first, then the panels' back buttons.
constexpr std::string_view kCancelNames[] = {"No", "Ok", "Later", "BackToBriefing", "Back"};
}  // namespace

// An empty list is a normal result, for instance while Root is unset or inactive, and the callers
// handle it.
std::vector<UiButton*> MenuNavigator::candidates() const {
    std::vector<UiButton*> out;
    SceneObject* root = Root.get();
    if (!root || !root->activeInHierarchy()) return out;
    UiSystem& ui = UiSystem::of(engine());
    const Vec2 screen = RenderWorld::of(engine()).screenSize();
    for (UiButton* b : root->getComponentsInChildren<UiButton>()) {
        // The UiRect test has to come before rectOf() below, which relies on it.
        if (!b->isActiveAndEnabled() || !b->isInteractable() || !b->object().getComponent<UiRect>()) continue;
        // A group faded to zero can still hold active, interactable buttons, so the alpha is
        // tested separately.
        if (CanvasGroup::alphaAt(b->object()) <= 0) continue;
        const ScreenRect r = rectOf(*b, screen);
        const Vec2 c = r.center();
        // Only the centre has to be on screen: a button cut by the edge still counts if its middle
        // is inside. The upper bounds are exclusive, so on a screen 1920 wide a centre at x = 1920
        // is out.
        if (c.x < 0 || c.y < 0 || c.x >= screen.x || c.y >= screen.y) continue;
        if (ui.raycast(c).button != b) continue;  // covered by a pop-up or another widget
        out.push_back(b);
    }
    return out;
}

UiButton* MenuNavigator::firstChoice(const std::vector<UiButton*>& all) const {
    // The largest button is the one a screen is built around (PLAY, START MISSION, a mode card).
    const Vec2 screen = RenderWorld::of(engine()).screenSize();
    UiButton* best = nullptr;
    // Starts below zero so that even a button without area can be chosen; the result is null only
    // for an empty list. The strict comparison keeps the earlier of two equal buttons.
    float bestArea = -1;
    for (UiButton* b : all) {
        const ScreenRect r = rectOf(*b, screen);
        if (r.width * r.height > bestArea) {
            bestArea = r.width * r.height;
            best = b;
        }
    }
    return best;
}

void MenuNavigator::focus(UiButton* b) { focused_.reset(b); }

// Takes the lowest-scoring button ahead of the current one. Positive dy means up, as the Up key
// passes 1. At least one of dx and dy must be nonzero, since a zero vector has no direction to
// normalize.
void MenuNavigator::Move(int dx, int dy) {
    guarded([&] {
        const std::vector<UiButton*> all = candidates();
        if (all.empty()) return;
        UiButton* current = focused_.get();
        // Without a usable focus the key only places one, and its direction is ignored.
        if (!current || std::find(all.begin(), all.end(), current) == all.end()) {
            focus(firstChoice(all));
            return;
        }
        const Vec2 screen = RenderWorld::of(engine()).screenSize();
        const Vec2 from = rectOf(*current, screen).center();
        // Unit length makes along and across below true screen distances, for diagonal steps too.
        const Vec2 dir = glm::normalize(Vec2(static_cast<float>(dx), static_cast<float>(dy)));
        UiButton* best = nullptr;
        float bestScore = 0;
        for (UiButton* b : all) {
            if (b == current) continue;
            const Vec2 d = rectOf(*b, screen).center() - from;
            const float along = glm::dot(d, dir);
            // This also drops buttons level with the current one: for a step up, a neighbour in
            // the same row has along = 0.
            if (along <= 1) continue;  // not in that direction
            // The cross product with a unit vector gives the sideways distance: d = (30, 100) with
            // dir = (0, 1) gives 30.
            const float across = std::abs(d.x * dir.y - d.y * dir.x);
            // A button 100 ahead and 10 aside scores 120 and beats one 60 ahead and 40 aside,
            // which scores 140.
            const float score = along + 2.0f * across;  // prefer what lies straight ahead
            if (!best || score < bestScore) {
                best = b;
                bestScore = score;
            }
        }
        // With nothing ahead the focus stays where it is; arrow steps do not wrap round as Tab
        // does.
        if (best) focus(best);
    }, "Move");
}

void MenuNavigator::Press() {
    guarded([&] {
        const std::vector<UiButton*> all = candidates();
        UiButton* b = focused_.get();
        // The focus may have been covered or disabled since it was set; the press is then dropped
        // and the focus kept.
        if (!b || std::find(all.begin(), all.end(), b) == all.end()) return;
        ClickResult r = UiSystem::of(engine()).clickObject(b->object());
        if (!r.clicked()) log::warn("menu: the focused button could not be pressed: {}", r.message);
    }, "Press");
}

void MenuNavigator::Cancel() {
    guarded([&] {
        const std::vector<UiButton*> all = candidates();
        // Names form the outer loop, so their order in the table decides, not the order of the
        // buttons: with "No" and "Back" both reachable, "No" is clicked.
        for (std::string_view name : kCancelNames)
            for (UiButton* b : all)
                if (b->object().name == name) {
                    UiSystem::of(engine()).clickObject(b->object());
                    return;
                }
        // Reached only when no reachable button has one of the names, because a match returns
        // above.
        if (MenuManager* menu = MenuManager::Instance()) menu->Back();
    }, "Cancel");
}

void MenuNavigator::update() {
    Input& in = Input::of(engine());
    // Cleared before the keys are read, so a key in the same frame already starts without a focus.
    if (in.pointerDown()) focused_.reset();  // the pointer takes over
    const bool shift = in.getKey("Left Shift") || in.getKey("Right Shift");
    if (in.getKeyDown("Up")) Move(0, 1);
    else if (in.getKeyDown("Down")) Move(0, -1);
    else if (in.getKeyDown("Left")) Move(-1, 0);
    else if (in.getKeyDown("Right")) Move(1, 0);
    else if (in.getKeyDown("Tab")) {
        guarded([&] {
            std::vector<UiButton*> all = candidates();
            if (all.empty()) return;
            const Vec2 screen = RenderWorld::of(engine()).screenSize();
            // Reading order: rows from the top, then left to right.
            std::sort(all.begin(), all.end(), [&](UiButton* a, UiButton* b) {
                const Vec2 ca = rectOf(*a, screen).center(), cb = rectOf(*b, screen).center();
                if (std::abs(ca.y - cb.y) > 8) return ca.y > cb.y;
                return ca.x < cb.x;
            });
            auto it = std::find(all.begin(), all.end(), focused_.get());
            // An unset or unreachable focus is not in the list, so the walk starts at its front,
            // with Shift as well. Otherwise it wraps at both ends: Tab on the last button goes to
            // the first, Shift+Tab on the first to the last.
            if (it == all.end()) focus(all.front());
            else if (shift) focus(it == all.begin() ? all.back() : *(it - 1));
            else focus(it + 1 == all.end() ? all.front() : *(it + 1));
        }, "Tab");
    } else if (in.getKeyDown("Return") || in.getKeyDown("Space")) {
        if (focused_) Press();
        else Move(0, -1);  // nothing focused yet: the first key only shows where the focus is
    } else if (in.getKeyDown("Escape") || in.getKeyDown("C")) {
        Cancel();
    }
}

void MenuNavigator::lateUpdate() {
    // The frame follows the focused button, and goes when the button can no longer be reached.
    UiRect* frame = FocusFrame.get();
    if (!frame) return;
    UiButton* b = focused_.get();
    const Vec2 screen = RenderWorld::of(engine()).screenSize();
    const bool show = b && b->isActiveAndEnabled() && b->isInteractable() && b->object().activeInHierarchy();
    // setActive() is called only when the state changes, not on every frame.
    if (frame->object().activeSelf() != show) frame->object().setActive(show);
    if (!show) return;
    const ScreenRect r = rectOf(*b, screen);
    const Canvas* canvas = frame->canvas();
    const float scale = canvas ? canvas->scaleFor(screen) : 1.0f;
    // The rectangle is in screen pixels while sizeDelta is in canvas units, hence the division. A
    // 200 by 80 button at scale 2 gives 100 by 40, and the margin makes the frame 118 by 58.
    frame->sizeDelta = Vec2(r.width, r.height) / scale + Vec2(18, 18);
    frame->setScreenPosition(r.center(), screen);
}

LONGSHOT_REGISTER(MenuNavigator) {
    registerComponent<MenuNavigator, Behaviour>("MenuNavigator")
        .field("Root", &MenuNavigator::Root)
        .field("FocusFrame", &MenuNavigator::FocusFrame)
        .op("Press", &MenuNavigator::Press)
        .op("Cancel", &MenuNavigator::Cancel);
}

}  // namespace longshot
