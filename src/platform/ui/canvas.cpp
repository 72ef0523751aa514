/*
 * Works out a canvas's scale for a given screen size and finds the theme it uses. The scale is the
 * fixed factor or, in the screen-size mode, a blend of the width and height ratios to the
 * reference resolution. The theme is the canvas's own if set, and otherwise a default loaded from
 * the content folder on first request and then kept.
 */
#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/ui/ui_theme.h"
#include "platform/ui/ui_system.h"

namespace longshot {

float Canvas::scaleFor(Vec2 screen) const {
    float s = scaleFactor;
    if (scaleMode == CanvasScaleMode::ScaleWithScreenSize && referenceResolution.x > 0 && referenceResolution.y > 0 &&
        screen.x > 0 && screen.y > 0) {
        // Blending in log space keeps the scale symmetric: a screen twice as wide and half as
        // high as the reference gives 1 at the midpoint, not 1.25.
        const float logW = std::log2(screen.x / referenceResolution.x);
        const float logH = std::log2(screen.y / referenceResolution.y);
        // A match of 0 follows the width alone and 1 the height alone. Twice the reference width
        // at equal height gives 2^0.5, about 1.41, at the midpoint.
        s = std::exp2(lerp(logW, logH, clamp01(matchWidthOrHeight)));
    }
    // A zero or negative scaleFactor falls back to 1.
    return s > 0 ? s : 1.0f;
}

void Canvas::awake() { UiSystem::of(engine()); }

const UiTheme* Canvas::activeTheme() const {
    if (theme) return theme.get();
    if (!defaultLooked_) {
        // Set before the search, so a missing file or a failed load is not tried again, or logged
        // again, on each call.
        defaultLooked_ = true;
        const Engine* e = engineIfAny();
        const std::filesystem::path dir = e ? e->contentDir() : std::filesystem::path();
        std::error_code ec;
        if (!dir.empty() && std::filesystem::exists(dir / UiTheme::kDefaultPath, ec)) {
            std::string error;
            defaultTheme_ = std::dynamic_pointer_cast<UiTheme>(AssetCache::instance().load(dir, UiTheme::kDefaultPath, typeid(UiTheme), error));
            if (!defaultTheme_) log::error("the user-interface theme {}: {}", UiTheme::kDefaultPath, error);
        }
    }
    return defaultTheme_.get();
}

LONGSHOT_REGISTER(Canvas) {
    registerEnum<CanvasScaleMode>("CanvasScaleMode", {{"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1}});
    registerComponent<Canvas, Behaviour>("Canvas")
        .field("scaleMode", &Canvas::scaleMode)
        .field("referenceResolution", &Canvas::referenceResolution)
        .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .field("scaleFactor", &Canvas::scaleFactor)
        .field("sortingOrder", &Canvas::sortingOrder)
        .field("theme", &Canvas::theme);
}

}  // namespace longshot
