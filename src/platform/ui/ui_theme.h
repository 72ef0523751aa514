#pragma once
// The user-interface skin: named styles for images, buttons and texts, read from a theme asset.
// Widgets opt in through their `style` field; the back end draws what the style describes.
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/sprite.h"
#include "platform/runtime/assets.h"
#include "platform/runtime/math.h"
#include "platform/ui/ui_rect.h"

namespace longshot {

class SceneObject;
class UiButton;

struct UiOutline {
    float width = 0;  // canvas units; 0: none
    Color color{0, 0, 0, 0.75f};
};

struct UiShadow {
    AssetRef<Sprite> sprite;  // none: a plain rectangle
    Vec4 slice{0, 0, 0, 0};   // left, bottom, right, top in sprite pixels
    Vec2 offset{0, 0};        // canvas units, y up
    float spread = 0;         // grows the rectangle on every side
    Color color{0, 0, 0, 0};  // alpha 0: no shadow
};

struct UiImageStyle {
    AssetRef<Sprite> sprite;  // none: the widget's own sprite, or a plain rectangle
    Vec4 slice{0, 0, 0, 0};   // left, bottom, right, top in sprite pixels; 0: stretched whole
    float sliceScale = 1;     // canvas units per sprite pixel of the border
    Color color{};
    UiShadow shadow;
    UiOutline outline;
};

struct UiButtonStyle {
    UiImageStyle image;  // the normal state
    AssetRef<Sprite> hover, pressed, disabled;  // none: the normal sprite
    Color hoverColor{}, pressedColor{}, disabledColor{1, 1, 1, 0.6f};
    float pressScale = 1;
};

struct UiTextStyle {
    float size = 0;  // 0: the widget's own fontSize
    bool bold = false;
    Color color{};
    UiOutline outline;
    Vec2 shadowOffset{0, 0};
    Color shadowColor{0, 0, 0, 0};
};

class UiTheme : public Asset {
public:
    std::string regularFont, boldFont;  // font files; empty: the back end's default
    std::map<std::string, UiImageStyle, std::less<>> images;
    std::map<std::string, UiButtonStyle, std::less<>> buttons;
    std::map<std::string, UiTextStyle, std::less<>> texts;

    // The style of that name, or null; a missing one is logged once per name, naming `user`.
    const UiImageStyle* image(std::string_view name, const SceneObject* user = nullptr) const;
    const UiButtonStyle* button(std::string_view name, const SceneObject* user = nullptr) const;
    const UiTextStyle* text(std::string_view name, const SceneObject* user = nullptr) const;

    // The theme JSON (see docs/ui-skin.md); sprite paths are relative to `file`.
    static std::shared_ptr<UiTheme> loadFile(const std::filesystem::path& file, std::string& error);

    // The theme a widget on this object uses: its canvas' theme, else the default one
    // (`kDefaultPath` under the engine's content directory). Null when there is none.
    static const UiTheme* forObject(const SceneObject& o);
    static constexpr const char* kDefaultPath = "assets/ui.theme.json";

private:
    void reportMissing(std::string_view kind, std::string_view name, const SceneObject* user) const;
    mutable std::mutex reportedMutex_;
    mutable std::set<std::string, std::less<>> reported_;
};

// One of the nine pieces of a sliced picture: where it goes and which part of the sprite it
// shows (fractions of the sprite's rectangle, y up).
struct SlicePiece {
    ScreenRect rect;
    Vec4 uv;  // u0, v0, u1, v1
};

// Cuts `r` into up to nine pieces for a sprite of `spriteSize` pixels with borders `slice`
// (left, bottom, right, top) drawn `borderScale` screen pixels per sprite pixel. Borders that
// do not fit shrink in proportion; empty pieces are left out. No slice: the whole rectangle.
std::vector<SlicePiece> sliceNine(const ScreenRect& r, Vec2 spriteSize, Vec4 slice, float borderScale);

// The styled button whose press scales this object (the nearest styled, pressed button on it or
// above it) and the scale; null and 1 when none.
const UiButton* pressingButton(const SceneObject& o, const UiTheme* theme, float& scale);

}  // namespace longshot
