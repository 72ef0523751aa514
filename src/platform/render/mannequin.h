#pragma once
// A stand-in figure made in code: a low-poly humanoid of boxes on a skeleton (hips, spine,
// chest, neck, head, arms, legs) with the clips "idle" and "walk". For scenes and tools that
// need a character before one is modelled, and for benchmarks that must not depend on content.
#include <memory>

#include "platform/render/model.h"

namespace longshot {

std::shared_ptr<Model> makeMannequin(const Color& body = {0.45f, 0.5f, 0.35f, 1}, const Color& skin = {0.85f, 0.7f, 0.55f, 1});

}  // namespace longshot
