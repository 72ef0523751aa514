#pragma once
// An image: a sprite (or a plain colour), optionally filled part-way.
#include <string>

#include "platform/render/material.h"
#include "platform/render/sprite.h"
#include "platform/ui/ui_graphic.h"

namespace longshot {

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

class UiImage : public UiGraphic {
public:
    AssetRef<Sprite> sprite;  // none: a rectangle of `color`
    AssetRef<Material> material;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1;  // 0..1, for filled images
    // Horizontal: 0 left, 1 right; vertical: 0 bottom, 1 top; radial: 0 bottom, 1 right,
    // 2 top, 3 left (where the sweep starts).
    int fillOrigin = 0;
    bool fillClockwise = true;
    std::string style;  // an image style of the canvas' theme; empty: drawn as set here

    void setSprite(std::shared_ptr<Sprite> s) { sprite.reset(std::move(s)); }
    // The fill as drawn, clamped to 0..1 (1 for simple images).
    float shownFill() const { return type == ImageType::Filled ? clamp01(fillAmount) : 1.0f; }
};

}  // namespace longshot
