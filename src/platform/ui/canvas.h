#pragma once
// A screen canvas: the root of a user-interface tree, laid out in canvas units that scale with
// the screen.
#include <memory>

#include "platform/runtime/assets.h"
#include "platform/runtime/component.h"
#include "platform/runtime/math.h"

namespace longshot {

class UiTheme;

enum class CanvasScaleMode { ConstantPixelSize, ScaleWithScreenSize };

class Canvas : public Behaviour {
public:
    CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    Vec2 referenceResolution{800, 600};
    // 0 follows the width, 1 the height, between them a blend (in log space).
    float matchWidthOrHeight = 0;
    float scaleFactor = 1;  // constant pixel size
    int sortingOrder = 0;   // higher canvases draw above lower ones
    AssetRef<UiTheme> theme;  // the skin of styled widgets; none: the default theme

    // `theme`, else the default theme file under the content directory (loaded once; null when
    // there is none).
    const UiTheme* activeTheme() const;

    // Screen pixels per canvas unit.
    float scaleFor(Vec2 screen) const;
    // The canvas' size in canvas units.
    Vec2 sizeFor(Vec2 screen) const { return screen / scaleFor(screen); }

protected:
    void awake() override;

private:
    mutable std::shared_ptr<UiTheme> defaultTheme_;
    mutable bool defaultLooked_ = false;
};

}  // namespace longshot
