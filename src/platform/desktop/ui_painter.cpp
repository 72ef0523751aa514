#include "platform/desktop/ui_painter.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/desktop/gl_renderer.h"
#include "platform/render/sprite.h"
#include "platform/runtime/paths.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/ui_theme.h"

namespace longshot {

namespace {

constexpr float kHalfPi = 1.57079632679f;

ImU32 toImColor(const Color& c) {
    auto b = [](float v) { return static_cast<int>(std::lround(clamp01(v) * 255.0f)); };
    return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a));
}

Color mul(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool parseColorValue(std::string v, Color& out) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    if (!v.empty() && v[0] == '#') {
        std::vector<int> d;
        for (std::size_t i = 1; i < v.size(); ++i) {
            const int x = hexDigit(v[i]);
            if (x < 0) return false;
            d.push_back(x);
        }
        if (d.size() == 3 || d.size() == 4) {
            out = {d[0] / 15.0f, d[1] / 15.0f, d[2] / 15.0f, d.size() == 4 ? d[3] / 15.0f : 1.0f};
            return true;
        }
        if (d.size() == 6 || d.size() == 8) {
            auto byte = [&](std::size_t i) { return static_cast<float>(d[i] * 16 + d[i + 1]) / 255.0f; };
            out = {byte(0), byte(2), byte(4), d.size() == 8 ? byte(6) : 1.0f};
            return true;
        }
        return false;
    }
    static const std::map<std::string, Color, std::less<>> names{
        {"aqua", {0, 1, 1, 1}},          {"black", {0, 0, 0, 1}},         {"blue", {0, 0, 1, 1}},
        {"brown", {0.65f, 0.16f, 0.16f, 1}}, {"cyan", {0, 1, 1, 1}},     {"darkblue", {0, 0, 0.63f, 1}},
        {"fuchsia", {1, 0, 1, 1}},       {"green", {0, 0.5f, 0, 1}},      {"grey", {0.5f, 0.5f, 0.5f, 1}},
        {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"lightblue", {0.68f, 0.85f, 0.9f, 1}}, {"lime", {0, 1, 0, 1}},
        {"magenta", {1, 0, 1, 1}},       {"maroon", {0.5f, 0, 0, 1}},     {"navy", {0, 0, 0.5f, 1}},
        {"olive", {0.5f, 0.5f, 0, 1}},   {"orange", {1, 0.65f, 0, 1}},    {"purple", {0.5f, 0, 0.5f, 1}},
        {"red", {1, 0, 0, 1}},           {"silver", {0.75f, 0.75f, 0.75f, 1}}, {"teal", {0, 0.5f, 0.5f, 1}},
        {"white", {1, 1, 1, 1}},         {"yellow", {1, 0.92f, 0.016f, 1}},
    };
    std::string l = v;
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto it = names.find(l);
    if (it == names.end()) return false;
    out = it->second;
    return true;
}

}  // namespace

std::vector<TextRun> parseRichText(std::string_view text, Color base, float size) {
    std::vector<TextRun> runs;
    std::vector<Color> colors{base};
    std::vector<float> sizes{size};
    int bold = 0;
    std::string pending;
    auto flush = [&] {
        if (pending.empty()) return;
        TextRun r{pending, colors.back(), sizes.back(), bold > 0};
        if (!runs.empty() && runs.back().color == r.color && runs.back().size == r.size && runs.back().bold == r.bold)
            runs.back().text += pending;
        else
            runs.push_back(std::move(r));
        pending.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            pending += text[i++];
            continue;
        }
        const std::size_t close = text.find('>', i);
        if (close == std::string_view::npos) {
            pending += text.substr(i);
            break;
        }
        const std::string_view tag = text.substr(i + 1, close - i - 1);
        auto is = [&](std::string_view name) {
            return tag.size() >= name.size() && tag.substr(0, name.size()) == name &&
                   (tag.size() == name.size() || tag[name.size()] == '=' || tag[name.size()] == ' ');
        };
        bool markup = true;
        if (tag == "b") flush(), ++bold;
        else if (tag == "/b") flush(), bold = std::max(0, bold - 1);
        else if (tag == "i" || tag == "/i" || tag == "/material" || is("material")) flush();
        else if (is("color") && tag.size() > 6 && tag[5] == '=') {
            Color c;
            if (parseColorValue(std::string(tag.substr(6)), c)) {
                flush();
                colors.push_back(Color{c.r, c.g, c.b, c.a * base.a});
            } else {
                markup = false;
            }
        } else if (tag == "/color") {
            flush();
            if (colors.size() > 1) colors.pop_back();
        } else if (is("size") && tag.size() > 5 && tag[4] == '=') {
            std::string v(tag.substr(5));
            if (!v.empty() && v.back() == '%') {
                flush();
                sizes.push_back(sizes.back() * std::strtof(v.c_str(), nullptr) / 100.0f);
            } else {
                char* end = nullptr;
                const float s = std::strtof(v.c_str(), &end);
                if (end && *end == '\0' && s > 0) flush(), sizes.push_back(s);
                else markup = false;
            }
        } else if (tag == "/size") {
            flush();
            if (sizes.size() > 1) sizes.pop_back();
        } else if (is("quad") && tag.back() == '/') {
            flush();
        } else {
            markup = false;
        }
        if (!markup) pending += text.substr(i, close - i + 1);
        i = close + 1;
    }
    flush();
    return runs;
}

void UiPainter::addFonts(ImFontAtlas& atlas, std::string& notice) {
    faces_.clear();
    layouts_.clear();  // their words name the fonts
    ImFontConfig cfg;
    cfg.OversampleH = 2;
    cfg.OversampleV = 1;
    // The skin may name its own font files; the theme is read again by the canvases later.
    std::string regularPath = kDefaultFontPath, boldPath = kDefaultBoldFontPath;
    std::error_code ec;
    const std::filesystem::path themeFile = contentDir() / UiTheme::kDefaultPath;
    if (std::filesystem::exists(themeFile, ec)) {
        std::string error;
        if (auto theme = UiTheme::loadFile(themeFile, error)) {
            if (!theme->regularFont.empty() && std::filesystem::exists(theme->regularFont, ec)) regularPath = theme->regularFont;
            if (!theme->boldFont.empty() && std::filesystem::exists(theme->boldFont, ec)) boldPath = theme->boldFont;
        }
    }
    const bool regular = std::filesystem::exists(regularPath, ec);
    const bool boldFile = std::filesystem::exists(boldPath, ec);
    if (!regular) {
        notice = "no " + regularPath + " (install fonts-dejavu-core); texts use the built-in font";
        ImFont* f = atlas.AddFontDefault();
        faces_.push_back({f, 13, false});
        return;
    }
    // Several baked sizes keep large and small texts sharp; the nearest one is scaled.
    for (float s : {16.0f, 32.0f, 64.0f}) faces_.push_back({atlas.AddFontFromFileTTF(regularPath.c_str(), s, &cfg), s, false});
    if (boldFile)
        for (float s : {20.0f, 32.0f, 64.0f}) faces_.push_back({atlas.AddFontFromFileTTF(boldPath.c_str(), s, &cfg), s, true});
    std::erase_if(faces_, [](const Face& f) { return f.font == nullptr; });
    if (faces_.empty()) {
        notice = regularPath + " could not be read; texts use the built-in font";
        faces_.push_back({atlas.AddFontDefault(), 13, false});
    }
}

ImFont* UiPainter::pick(float pixels, bool bold) const {
    const Face* best = nullptr;
    for (const Face& f : faces_) {
        if (bold && !f.bold) continue;
        if (!bold && f.bold) continue;
        if (!best || (best->size < pixels && f.size > best->size) || (f.size >= pixels && f.size < best->size)) best = &f;
    }
    if (!best && !faces_.empty()) return bold ? pick(pixels, false) : faces_.front().font;
    return best ? best->font : nullptr;
}

void UiPainter::paintNotice(ImDrawList& dl, Vec2 screen, const std::string& text) {
    if (text.empty() || screen.x <= 0 || screen.y <= 0) return;
    const float size = std::clamp(screen.y / 40.0f, 12.0f, 28.0f);
    ImFont* font = pick(size, false);
    if (!font) font = ImGui::GetFont();
    const float pad = size * 0.4f, maxWidth = screen.x - 2 * pad;
    std::string line = text;
    auto width = [&](const std::string& s) { return font->CalcTextSizeA(size, FLT_MAX, 0.0f, s.c_str()).x; };
    if (width(line) > maxWidth) {
        // Cut at a UTF-8 character boundary until the line and its ellipsis fit.
        const std::string dots = "...";  // the atlas holds Latin-1 only
        while (!line.empty() && width(line + dots) > maxWidth) {
            line.pop_back();
            while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80) line.pop_back();
        }
        line += dots;
    }
    const float top = screen.y - size - 2 * pad;
    dl.AddRectFilled(ImVec2(0, top), ImVec2(screen.x, screen.y), IM_COL32(120, 20, 20, 220));
    dl.AddText(font, size, ImVec2(pad, top + pad), IM_COL32(255, 255, 255, 255), line.c_str());
}

namespace {

struct Piece {
    std::string text;
    std::size_t run;
    float width;
    bool newline;
};

// Converts a screen rectangle (bottom-left origin, y up) to ImGui's top-left corner pair.
void toTopLeft(const ScreenRect& r, float screenH, ImVec2& a, ImVec2& b) {
    a = ImVec2(r.x, screenH - (r.y + r.height));
    b = ImVec2(r.x + r.width, screenH - r.y);
}

// A point on the rectangle's outline in the direction `angle` (radians, 0 = right, counter-
// clockwise), for the radial fill's fan.
Vec2 edgePoint(Vec2 centre, Vec2 half, float angle) {
    const Vec2 d{std::cos(angle), std::sin(angle)};
    const float tx = std::abs(d.x) > 1e-6f ? half.x / std::abs(d.x) : FLT_MAX;
    const float ty = std::abs(d.y) > 1e-6f ? half.y / std::abs(d.y) : FLT_MAX;
    return centre + d * std::min(tx, ty);
}

// The outline of a radial fill from `start` through `sweep` radians (negative: clockwise): the
// rectangle's edges are straight, so the points where the sweep starts and ends and the corners
// it passes make the exact shape, a fan of at most five triangles.
int radialOutline(Vec2 centre, Vec2 half, float start, float sweep, Vec2 (&out)[6]) {
    constexpr float kTwoPi = 4 * kHalfPi;
    const float dir = sweep < 0 ? -1.0f : 1.0f, span = std::abs(sweep);
    const float a = std::atan2(half.y, half.x);
    const std::pair<float, Vec2> corners[4] = {{a, {half.x, half.y}},
                                               {kTwoPi / 2 - a, {-half.x, half.y}},
                                               {kTwoPi / 2 + a, {-half.x, -half.y}},
                                               {kTwoPi - a, {half.x, -half.y}}};
    std::pair<float, Vec2> passed[4];
    int n = 0;
    for (const auto& [angle, offset] : corners) {
        const float t = std::fmod(std::fmod(dir * (angle - start), kTwoPi) + kTwoPi, kTwoPi);  // how far along the sweep
        if (t > 0 && t < span) passed[n++] = {t, centre + offset};
    }
    std::sort(passed, passed + n, [](const auto& x, const auto& y) { return x.first < y.first; });
    int count = 0;
    out[count++] = edgePoint(centre, half, start);
    for (int i = 0; i < n; ++i) out[count++] = passed[i].second;
    out[count++] = edgePoint(centre, half, start + sweep);
    return count;
}

}  // namespace

namespace {

// Where a textured quad's corners sample the sprite: uv fractions (y up) mapped into the
// sprite's own rectangle of its texture, flipped for the GL copy (top row first).
ImVec2 texCoord(const Vec4& spriteUv, float fx, float fy) {
    return ImVec2(lerp(spriteUv.x, spriteUv.z, fx), 1.0f - lerp(spriteUv.y, spriteUv.w, fy));
}

ScreenRect scaledAbout(const ScreenRect& r, Vec2 centre, float k) {
    return {centre.x + (r.x - centre.x) * k, centre.y + (r.y - centre.y) * k, r.width * k, r.height * k};
}

ScreenRect grown(const ScreenRect& r, float by, Vec2 offset = {0, 0}) {
    return {r.x - by + offset.x, r.y - by + offset.y, r.width + 2 * by, r.height + 2 * by};
}

constexpr Vec2 kOutlineDirections[8] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0.7071f, 0.7071f}, {-0.7071f, 0.7071f}, {0.7071f, -0.7071f}, {-0.7071f, -0.7071f}};

}  // namespace

void UiPainter::drawSliced(ImDrawList& dl, float H, const ScreenRect& r, const Sprite* sprite, Vec4 slice, float borderScale, ImU32 col) {
    const unsigned tex = sprite ? textures_.get(sprite->texture.shared(), GlTextureCache::Use::Interface) : 0;
    if (tex) dl.PushTextureID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex)));
    else dl.PushTextureID(ImGui::GetIO().Fonts->TexID);
    const Vec4 spriteUv = sprite ? sprite->uvRect() : Vec4(0, 0, 1, 1);
    const Vec4 px = sprite ? sprite->pixelRect() : Vec4(0, 0, 0, 0);
    const ImVec2 white = dl._Data->TexUvWhitePixel;
    for (const SlicePiece& piece : sliceNine(r, tex ? Vec2(px.z, px.w) : Vec2(0, 0), slice, borderScale)) {
        const ImVec2 a(piece.rect.x, H - (piece.rect.y + piece.rect.height)), b(piece.rect.x + piece.rect.width, H - piece.rect.y);
        dl.PrimReserve(6, 4);
        if (tex) dl.PrimRectUV(a, b, texCoord(spriteUv, piece.uv.x, piece.uv.w), texCoord(spriteUv, piece.uv.z, piece.uv.y), col);
        else dl.PrimRectUV(a, b, white, white, col);
    }
    dl.PopTextureID();
}

bool UiPainter::layOut(const TextKey& key, std::vector<PlacedWord>& out) const {
    out.clear();
    const float textScale = key.textScale;
    std::vector<TextRun> runs = key.richText ? parseRichText(key.text, key.color, key.baseSize)
                                             : std::vector<TextRun>{{key.text, key.color, key.baseSize, false}};
    if (key.bold)
        for (TextRun& run : runs) run.bold = true;
    // Words with their run, wrapped at the rectangle's width.
    std::vector<Piece> pieces;
    for (std::size_t ri = 0; ri < runs.size(); ++ri) {
        const TextRun& run = runs[ri];
        ImFont* font = pick(run.size * textScale, run.bold);
        if (!font) return false;
        std::size_t s = 0;
        while (s < run.text.size()) {
            if (run.text[s] == '\n') {
                pieces.push_back({"", ri, 0, true});
                ++s;
                continue;
            }
            std::size_t e = s;
            while (e < run.text.size() && run.text[e] != ' ' && run.text[e] != '\n') ++e;
            while (e < run.text.size() && run.text[e] == ' ') ++e;
            const std::string w = run.text.substr(s, e - s);
            pieces.push_back({w, ri, font->CalcTextSizeA(run.size * textScale, FLT_MAX, 0, w.c_str()).x, false});
            s = e;
        }
    }
    struct Line {
        std::vector<std::size_t> items;
        float width = 0, height = 0;
    };
    std::vector<Line> lines(1);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (p.newline) {
            if (lines.back().height == 0) lines.back().height = runs[p.run].size * textScale * 1.15f;
            lines.emplace_back();
            continue;
        }
        if (!lines.back().items.empty() && lines.back().width + p.width > key.width + 0.5f) lines.emplace_back();
        lines.back().items.push_back(i);
        lines.back().width += p.width;
        lines.back().height = std::max(lines.back().height, runs[p.run].size * textScale * 1.15f);
    }
    float total = 0;
    for (auto& l : lines) total += l.height;
    const int column = key.alignment % 3, row = key.alignment / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    float y = row == 0 ? 0 : row == 1 ? (key.height - total) * 0.5f : key.height - total;
    for (auto& l : lines) {
        // Trailing spaces don't push a line off its alignment.
        float width = l.width;
        if (!l.items.empty()) {
            const Piece& last = pieces[l.items.back()];
            std::string trimmed = last.text;
            while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
            const TextRun& run = runs[last.run];
            width -= last.width - pick(run.size * textScale, run.bold)->CalcTextSizeA(run.size * textScale, FLT_MAX, 0, trimmed.c_str()).x;
        }
        float x = column == 0 ? 0 : column == 1 ? (key.width - width) * 0.5f : key.width - width;
        for (std::size_t idx : l.items) {
            const Piece& p = pieces[idx];
            const TextRun& run = runs[p.run];
            const float px = run.size * textScale;
            // Smaller runs sit on the line's baseline.
            const float drop = l.height / 1.15f - px;
            out.push_back({pick(px, run.bold), px, Vec2(x, y + drop), p.text, run.color});
            x += p.width;
        }
        y += l.height;
    }
    return true;
}

void UiPainter::paint(Engine& engine, ImDrawList& dl, Vec2 screen) {
    UiSystem& ui = UiSystem::of(engine);
    const float H = screen.y;

    std::unordered_map<const UiGraphic*, const UiButton*> buttons;
    for (UiButton* b : ui.liveButtons())
        if (UiGraphic* g = b->graphic()) buttons.emplace(g, b);

    for (UiGraphic* g : ui.drawList()) {
        const UiRect* rect = g->object().getComponent<UiRect>();
        if (!rect) continue;
        ScreenRect r = rect->screenRect(screen);
        const Canvas* canvas = rect->canvas();
        const float scale = canvas ? canvas->scaleFor(screen) : 1.0f;
        const UiTheme* theme = canvas ? canvas->activeTheme() : nullptr;
        Color color = g->drawnColor();
        const UiButton* button = nullptr;
        const UiButtonStyle* buttonStyle = nullptr;
        if (auto it = buttons.find(g); it != buttons.end()) {
            button = it->second;
            if (theme && !button->style.empty()) buttonStyle = theme->button(button->style, &button->object());
            if (!buttonStyle) color = mul(color, button->tint());
        }
        // A styled button that is held down shrinks with everything drawn under it.
        float press = 1;
        if (const UiButton* presser = pressingButton(g->object(), theme, press); presser && press != 1.0f)
            if (const UiRect* pr = presser->object().getComponent<UiRect>()) r = scaledAbout(r, pr->screenRect(screen).center(), press);
        if (color.a <= 0.0f) continue;
        ImVec2 a, b;
        toTopLeft(r, H, a, b);

        if (auto* image = dynamic_cast<UiImage*>(g)) {
            const float fill = image->shownFill();
            if (fill <= 0) continue;
            const UiImageStyle* style = buttonStyle ? &buttonStyle->image : nullptr;
            if (!style && theme && !image->style.empty()) style = theme->image(image->style, &image->object());
            if (style) {
                const Sprite* sprite = style->sprite ? style->sprite.get() : image->sprite.get();
                Color tone = mul(color, style->color);
                if (buttonStyle) {
                    const UiButton::State st = button->state();
                    const Sprite* swap = st == UiButton::State::Highlighted ? buttonStyle->hover.get()
                                         : st == UiButton::State::Pressed   ? buttonStyle->pressed.get()
                                         : st == UiButton::State::Disabled  ? buttonStyle->disabled.get()
                                                                            : nullptr;
                    if (swap) sprite = swap;
                    const Color stateTint = st == UiButton::State::Highlighted ? buttonStyle->hoverColor
                                            : st == UiButton::State::Pressed   ? buttonStyle->pressedColor
                                            : st == UiButton::State::Disabled  ? buttonStyle->disabledColor
                                                                               : Color{};
                    tone = mul(tone, stateTint);
                }
                const float border = style->sliceScale * scale;
                const UiShadow& sh = style->shadow;
                if (sh.color.a > 0) {
                    const Color c{sh.color.r, sh.color.g, sh.color.b, sh.color.a * color.a};
                    drawSliced(dl, H, grown(r, sh.spread * scale, sh.offset * scale), sh.sprite.get(), sh.slice, border, toImColor(c));
                }
                // Filled styled images keep their rounded ends: the slices are cut at the fill.
                bool clipped = false;
                if (image->type == ImageType::Filled && fill < 1.0f && image->fillMethod != FillMethod::Radial360) {
                    ScreenRect shown = r;
                    if (image->fillMethod == FillMethod::Horizontal) {
                        shown.width = r.width * fill;
                        if (image->fillOrigin == 1) shown.x = r.x + r.width - shown.width;
                    } else {
                        shown.height = r.height * fill;
                        if (image->fillOrigin == 1) shown.y = r.y + r.height - shown.height;
                    }
                    ImVec2 ca, cb;
                    toTopLeft(shown, H, ca, cb);
                    dl.PushClipRect(ca, cb, true);
                    clipped = true;
                }
                if (style->outline.width > 0 && style->outline.color.a > 0) {
                    const Color oc{style->outline.color.r, style->outline.color.g, style->outline.color.b, style->outline.color.a * color.a};
                    if (sprite) {
                        for (Vec2 d : kOutlineDirections)
                            drawSliced(dl, H, grown(r, 0, d * (style->outline.width * scale)), sprite, style->slice, border, toImColor(Color{oc.r, oc.g, oc.b, oc.a}));
                    } else {
                        drawSliced(dl, H, grown(r, style->outline.width * scale), nullptr, {}, 1, toImColor(oc));
                    }
                }
                drawSliced(dl, H, r, sprite, style->slice, border, toImColor(tone));
                if (clipped) dl.PopClipRect();
                continue;
            }

            const Sprite* sprite = button && button->shownSprite() ? button->shownSprite() : image->sprite.get();
            unsigned tex = sprite ? textures_.get(sprite->texture.shared(), GlTextureCache::Use::Interface) : 0;
            Vec4 uv = sprite ? sprite->uvRect() : Vec4(0, 0, 1, 1);
            const ImU32 col = toImColor(color);
            if (tex) dl.PushTextureID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex)));
            else dl.PushTextureID(ImGui::GetIO().Fonts->TexID);
            const ImVec2 white = dl._Data->TexUvWhitePixel;
            auto texUv = [&](float fx, float fy) { return tex ? texCoord(uv, fx, fy) : white; };
            if (image->type == ImageType::Filled && image->fillMethod == FillMethod::Radial360 && fill < 1.0f) {
                const Vec2 centre = r.center();
                const Vec2 half = r.size() * 0.5f;
                const float starts[4] = {-kHalfPi, 0.0f, kHalfPi, 2 * kHalfPi};  // bottom, right, top, left
                const float start = starts[std::clamp(image->fillOrigin, 0, 3)];
                const float sweep = 4 * kHalfPi * fill * (image->fillClockwise ? -1.0f : 1.0f);
                Vec2 outline[6];
                const int points = radialOutline(centre, half, start, sweep, outline);
                const int steps = points - 1;
                dl.PrimReserve(steps * 3, points + 1);
                const ImDrawIdx base = static_cast<ImDrawIdx>(dl._VtxCurrentIdx);
                auto put = [&](Vec2 p) {
                    const float fx = half.x > 0 ? (p.x - r.x) / r.width : 0, fy = half.y > 0 ? (p.y - r.y) / r.height : 0;
                    dl.PrimWriteVtx(ImVec2(p.x, H - p.y), texUv(fx, fy), col);
                };
                put(centre);
                for (int i = 0; i < points; ++i) put(outline[i]);
                for (int i = 0; i < steps; ++i) {
                    dl.PrimWriteIdx(base);
                    dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + i));
                    dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + 2 + i));
                }
            } else {
                // Simple, or a horizontal / vertical fill: a cropped rectangle.
                float x0 = 0, x1 = 1, y0 = 0, y1 = 1;
                if (image->type == ImageType::Filled && image->fillMethod == FillMethod::Horizontal)
                    (image->fillOrigin == 1 ? x0 : x1) = image->fillOrigin == 1 ? 1 - fill : fill;
                if (image->type == ImageType::Filled && image->fillMethod == FillMethod::Vertical)
                    (image->fillOrigin == 1 ? y0 : y1) = image->fillOrigin == 1 ? 1 - fill : fill;
                const ImVec2 pa(lerp(r.x, r.x + r.width, x0), H - lerp(r.y, r.y + r.height, y1));
                const ImVec2 pb(lerp(r.x, r.x + r.width, x1), H - lerp(r.y, r.y + r.height, y0));
                dl.PrimReserve(6, 4);
                dl.PrimRectUV(pa, pb, texUv(x0, y1), texUv(x1, y0), col);
            }
            dl.PopTextureID();
            continue;
        }

        auto* text = dynamic_cast<UiText*>(g);
        if (!text) continue;
        const UiTextStyle* ts = theme && !text->style.empty() ? theme->text(text->style, &text->object()) : nullptr;
        const float textScale = scale * press;
        TextKey key{text->text, text->richText, color, static_cast<float>(text->fontSize), textScale, r.width, r.height,
                    static_cast<int>(text->alignment), false};
        if (ts) {
            key.color = mul(color, ts->color);
            if (ts->size > 0) key.baseSize = ts->size;
            key.bold = ts->bold;
        }
        // The words' places are worked out again only when what they depend on changes.
        TextLayout& layout = layouts_[text];
        layout.frame = frame_;
        if (!(layout.valid && layout.key == key)) {
            layout.key = key;
            layout.valid = layOut(key, layout.words);
            if (!layout.valid) return;  // no font
        }
        // Outline and shadow go under the glyphs, in the glyphs' own opacity.
        const float outlineWidth = ts ? ts->outline.width * textScale : 0;
        const bool outlined = ts && outlineWidth > 0 && ts->outline.color.a > 0;
        const bool shadowed = ts && ts->shadowColor.a > 0;
        auto under = [&](const Color& c, float alpha) { return toImColor(Color{c.r, c.g, c.b, c.a * alpha}); };
        for (const PlacedWord& w : layout.words) {
            const ImVec2 at(std::round(a.x + w.offset.x), std::round(a.y + w.offset.y));
            if (shadowed) {
                const Vec2 o = ts->shadowOffset * textScale;
                dl.AddText(w.font, w.px, ImVec2(at.x + o.x, at.y - o.y), under(ts->shadowColor, w.color.a), w.text.c_str());
            }
            if (outlined)
                for (Vec2 d : kOutlineDirections)
                    dl.AddText(w.font, w.px, ImVec2(at.x + d.x * outlineWidth, at.y - d.y * outlineWidth), under(ts->outline.color, w.color.a), w.text.c_str());
            dl.AddText(w.font, w.px, at, toImColor(w.color), w.text.c_str());
        }
    }
    // Texts that were not drawn this frame (hidden or gone) forget their layout.
    std::erase_if(layouts_, [&](const auto& entry) { return entry.second.frame != frame_; });
    ++frame_;
}

}  // namespace longshot
