#pragma once
// What the two tutorial overlays share: the step arrays and the step display.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/handle.h"

namespace longshot {

class SceneObject;
class UiText;

struct TutorialSteps {
    // Shows step `index`: its message, its highlighted object, its arrow alone, and the
    // object's pulse when it has an animator.
    static void show(int index, const std::vector<Ref<SceneObject>>& objects, const std::vector<Ref<SceneObject>>& arrows,
                     const std::vector<std::string>& msgs, UiText& display);
    // Stops an object's pulse and puts it back at scale 1.
    static void settle(SceneObject& o);
    static void settleAll(const std::vector<Ref<SceneObject>>& objects);
    static void hideAll(const std::vector<Ref<SceneObject>>& objects);
};

}  // namespace longshot
