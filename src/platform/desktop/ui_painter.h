#pragma once
// Draws the user interface through Dear ImGui draw lists: canvases scaled from their reference
// resolution, images (colour, sprite, fill), texts in DejaVu Sans with alignment and rich-text
// tags, buttons in their current state and group opacity, and the theme's styles (9-sliced
// pictures with shadows and outlines, button pictures per state with a press scale, outlined
// and shadowed texts).
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/runtime/engine.h"
#include "platform/runtime/math.h"
#include "platform/ui/ui_rect.h"

struct ImDrawList;
struct ImFontAtlas;
struct ImFont;

namespace longshot {

class GlTextureCache;
class Sprite;
class UiText;

// A stretch of text with one look, from rich-text markup.
struct TextRun {
    std::string text;
    Color color{};
    float size = 14;  // canvas units
    bool bold = false;
    bool operator==(const TextRun&) const = default;
};

// Splits text with <b>, <i>, <color=...>, <size=...>, <material=...> and <quad .../> markup
// into runs (colours: #RGB, #RRGGBB, #RRGGBBAA or a colour name). Tags that are not markup stay
// in the text, as UiText::stripRichText leaves them.
std::vector<TextRun> parseRichText(std::string_view text, Color base, float size);

// The regular and bold fonts, from Debian's fonts-dejavu-core.
inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDefaultBoldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class UiPainter {
public:
    explicit UiPainter(GlTextureCache& textures) : textures_(textures) {}

    // Adds the fonts to the atlas before it is built; the first one added becomes ImGui's
    // default. Without the font files ImGui's own font is used and `notice` says why.
    void addFonts(ImFontAtlas& atlas, std::string& notice);
    // Draws every shown widget of the engine's canvases, in draw order.
    void paint(Engine& engine, ImDrawList& drawList, Vec2 screen);
    // A one-line notice along the bottom of the screen, over the game's UI; cut with "..." where it
    // would not fit.
    void paintNotice(ImDrawList& drawList, Vec2 screen, const std::string& text);

private:
    ImFont* pick(float pixels, bool bold) const;
    // A picture cut in nine (see sliceNine) or a plain rectangle when `sprite` is null.
    void drawSliced(ImDrawList& dl, float screenHeight, const ScreenRect& r, const Sprite* sprite, Vec4 slice, float borderScale,
                    unsigned colour);
    struct Face {
        ImFont* font;
        float size;
        bool bold;
    };
    // What a text's layout depends on (in pixels, with its style applied).
    struct TextKey {
        std::string text;
        bool richText = false;
        Color color{};
        float baseSize = 0, textScale = 1, width = 0, height = 0;
        int alignment = 0;
        bool bold = false;
        bool operator==(const TextKey&) const = default;
    };
    // A word in its font and colour, from the top-left corner of its text's rectangle.
    struct PlacedWord {
        ImFont* font;
        float px;
        Vec2 offset;
        std::string text;
        Color color;
    };
    struct TextLayout {
        TextKey key;
        bool valid = false;
        std::uint64_t frame = 0;
        std::vector<PlacedWord> words;
    };
    // Words wrapped at the rectangle's width and aligned in it; false without a font.
    bool layOut(const TextKey& key, std::vector<PlacedWord>& out) const;
    GlTextureCache& textures_;
    std::vector<Face> faces_;
    std::unordered_map<const UiText*, TextLayout> layouts_;
    std::uint64_t frame_ = 0;
};

}  // namespace longshot
