/*
 * Works out which opacity and input switches apply to an object by walking from it to the root and
 * combining the enabled groups found on the way. Opacities multiply, and a switch counts as on
 * when no group in reach turns it off. Nothing is cached, so a changed group takes effect at the
 * next query. The manager below writes all three values of its own object's group together.
 */
#include "platform/ui/canvas_group.h"

#include <stdexcept>

#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

namespace {

// Visits the enabled groups that govern `o`, nearest first, until one ignores its parents.
template <class F>
void forGroups(const SceneObject& o, F&& f) {
    for (const SceneObject* p = &o; p; p = p->parent()) {
        bool stop = false;
        for (CanvasGroup* g : p->getComponents<CanvasGroup>()) {
            // A disabled group neither contributes nor ends the walk, even if it ignores its
            // parents.
            if (!g->enabled()) continue;
            f(*g);
            // The walk ends after this object, not at once, so a second group on the same object
            // still counts.
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) return;
    }
}

}  // namespace

float CanvasGroup::alphaAt(const SceneObject& o) {
    float a = 1;
    // Each factor is clamped first, so an alpha of 2 cannot cancel a parent's 0.5. Nested groups
    // at 0.5 and 0.5 give 0.25.
    forGroups(o, [&](const CanvasGroup& g) { a *= clamp01(g.alpha); });
    return a;
}

bool CanvasGroup::interactableAt(const SceneObject& o) {
    bool on = true;
    forGroups(o, [&](const CanvasGroup& g) { on = on && g.interactable; });
    return on;
}

bool CanvasGroup::blocksRaycastsAt(const SceneObject& o) {
    bool on = true;
    forGroups(o, [&](const CanvasGroup& g) { on = on && g.blocksRaycasts; });
    return on;
}

CanvasGroup& CanvasGroupManager::group() {
    CanvasGroup* g = object().getComponent<CanvasGroup>();
    // The switch is meaningless without its group; say so rather than switch nothing.
    if (!g) throw std::runtime_error("no CanvasGroup on " + object().path());
    return *g;
}

void CanvasGroupManager::ActivateGroup() {
    CanvasGroup& g = group();
    g.alpha = 1;
    g.interactable = true;
    g.blocksRaycasts = true;
}

void CanvasGroupManager::DeactiveGroup() {
    CanvasGroup& g = group();
    g.alpha = 0;
    g.interactable = false;
    g.blocksRaycasts = false;
}

LONGSHOT_REGISTER(CanvasGroup) {
    registerComponent<CanvasGroup, Behaviour>("CanvasGroup")
        .field("alpha", &CanvasGroup::alpha)
        .field("interactable", &CanvasGroup::interactable)
        .field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
    registerComponent<CanvasGroupManager, Behaviour>("CanvasGroupManager")
        .op("ActivateGroup", &CanvasGroupManager::ActivateGroup)
        .op("DeactiveGroup", &CanvasGroupManager::DeactiveGroup);
}

}  // namespace longshot
