#include "platform/ui/ui_theme.h"

#include <nlohmann/json.hpp>

#include "platform/render/json_read.h"
#include "platform/render/texture.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_button.h"

namespace longshot {

namespace {

using nlohmann::json;

// Reads the theme's parts; each failure names the path of the value inside the file.
class ThemeReader {
public:
    ThemeReader(const std::filesystem::path& file, std::string& error) : file_(file), error_(error) {}

    bool color(const json& j, const std::string& where, Color& out) {
        std::string e;
        if (renderjson::readColor(j, out, e)) return true;
        return fail(where, e);
    }
    bool vec2(const json& j, const std::string& where, Vec2& out) {
        std::string e;
        if (renderjson::readVec2(j, out, e)) return true;
        return fail(where, e);
    }
    bool number(const json& j, const std::string& where, float& out) {
        if (!j.is_number()) return fail(where, "expected a number");
        out = j.get<float>();
        return true;
    }
    bool slice(const json& j, const std::string& where, Vec4& out) {
        if (!j.is_array() || j.size() != 4) return fail(where, "expected [left, bottom, right, top] in sprite pixels");
        for (std::size_t i = 0; i < 4; ++i) {
            if (!j[i].is_number() || j[i].get<float>() < 0) return fail(where, "expected four numbers of 0 or more");
            out[static_cast<int>(i)] = j[i].get<float>();
        }
        return true;
    }
    bool sprite(const json& j, const std::string& where, AssetRef<Sprite>& out) {
        if (!j.is_string()) return fail(where, "expected the picture's path, relative to the theme file");
        std::string e;
        auto s = renderjson::loadBeside<Sprite>(file_, j.get<std::string>(), e);
        if (!s) return fail(where, e);
        // Sliced pictures must not wrap: their edges would bleed into the opposite side.
        if (s->texture) s->texture->wrap = TextureWrap::Clamp;
        out.reset(std::move(s));
        return true;
    }
    bool outline(const json& j, const std::string& where, UiOutline& out) {
        if (!j.is_object()) return fail(where, "expected {\"width\", \"color\"}");
        return known(j, where, {"width", "color"}) && (!j.contains("width") || number(j["width"], where + ".width", out.width)) &&
               (!j.contains("color") || color(j["color"], where + ".color", out.color));
    }
    bool shadow(const json& j, const std::string& where, UiShadow& out) {
        if (!j.is_object()) return fail(where, "expected {\"sprite\", \"slice\", \"offset\", \"spread\", \"color\"}");
        out.color = {0, 0, 0, 0.5f};
        return known(j, where, {"sprite", "slice", "offset", "spread", "color"}) &&
               (!j.contains("sprite") || sprite(j["sprite"], where + ".sprite", out.sprite)) &&
               (!j.contains("slice") || slice(j["slice"], where + ".slice", out.slice)) &&
               (!j.contains("offset") || vec2(j["offset"], where + ".offset", out.offset)) &&
               (!j.contains("spread") || number(j["spread"], where + ".spread", out.spread)) &&
               (!j.contains("color") || color(j["color"], where + ".color", out.color));
    }
    bool image(const json& j, const std::string& where, UiImageStyle& out) {
        if (!j.is_object()) return fail(where, "expected an image style object");
        return known(j, where, {"sprite", "slice", "sliceScale", "color", "shadow", "outline"}) &&
               (!j.contains("sprite") || sprite(j["sprite"], where + ".sprite", out.sprite)) &&
               (!j.contains("slice") || slice(j["slice"], where + ".slice", out.slice)) &&
               (!j.contains("sliceScale") || number(j["sliceScale"], where + ".sliceScale", out.sliceScale)) &&
               (!j.contains("color") || color(j["color"], where + ".color", out.color)) &&
               (!j.contains("shadow") || shadow(j["shadow"], where + ".shadow", out.shadow)) &&
               (!j.contains("outline") || outline(j["outline"], where + ".outline", out.outline));
    }
    bool button(const json& j, const std::string& where, UiButtonStyle& out) {
        if (!j.is_object()) return fail(where, "expected a button style object");
        if (!known(j, where, {"image", "hover", "pressed", "disabled", "hoverColor", "pressedColor", "disabledColor", "pressScale"})) return false;
        if (!j.contains("image")) return fail(where, "a button style needs an \"image\"");
        if (!image(j["image"], where + ".image", out.image)) return false;
        for (auto [key, target] : {std::pair{"hover", &out.hover}, std::pair{"pressed", &out.pressed}, std::pair{"disabled", &out.disabled}})
            if (j.contains(key) && !sprite(j[key], where + "." + key, *target)) return false;
        for (auto [key, target] : {std::pair{"hoverColor", &out.hoverColor}, std::pair{"pressedColor", &out.pressedColor},
                                   std::pair{"disabledColor", &out.disabledColor}})
            if (j.contains(key) && !color(j[key], where + "." + key, *target)) return false;
        if (j.contains("pressScale")) {
            if (!number(j["pressScale"], where + ".pressScale", out.pressScale)) return false;
            if (out.pressScale <= 0 || out.pressScale > 2) return fail(where + ".pressScale", "expected a scale between 0 and 2");
        }
        return true;
    }
    bool text(const json& j, const std::string& where, UiTextStyle& out) {
        if (!j.is_object()) return fail(where, "expected a text style object");
        if (!known(j, where, {"size", "bold", "color", "outline", "shadow"})) return false;
        if (j.contains("size") && (!number(j["size"], where + ".size", out.size) || out.size < 0))
            return error_.empty() ? fail(where + ".size", "expected a size of 0 or more") : false;
        if (j.contains("bold")) {
            if (!j["bold"].is_boolean()) return fail(where + ".bold", "expected true or false");
            out.bold = j["bold"].get<bool>();
        }
        if (j.contains("color") && !color(j["color"], where + ".color", out.color)) return false;
        if (j.contains("outline") && !outline(j["outline"], where + ".outline", out.outline)) return false;
        if (j.contains("shadow")) {
            const json& s = j["shadow"];
            if (!s.is_object()) return fail(where + ".shadow", "expected {\"offset\", \"color\"}");
            out.shadowColor = {0, 0, 0, 0.5f};
            if (!known(s, where + ".shadow", {"offset", "color"})) return false;
            if (s.contains("offset") && !vec2(s["offset"], where + ".shadow.offset", out.shadowOffset)) return false;
            if (s.contains("color") && !color(s["color"], where + ".shadow.color", out.shadowColor)) return false;
        }
        return true;
    }
    bool known(const json& j, const std::string& where, std::initializer_list<const char*> keys) {
        for (auto& [k, v] : j.items()) {
            bool ok = false;
            for (const char* key : keys) ok = ok || k == key;
            if (!ok) {
                std::string list;
                for (const char* key : keys) list += (list.empty() ? "" : ", ") + std::string(key);
                return fail(where, "unknown field \"" + k + "\" (known: " + list + ")");
            }
        }
        return true;
    }
    bool fail(const std::string& where, const std::string& what) {
        error_ = file_.filename().generic_string() + ": " + where + ": " + what;
        return false;
    }

private:
    const std::filesystem::path& file_;
    std::string& error_;
};

}  // namespace

std::shared_ptr<UiTheme> UiTheme::loadFile(const std::filesystem::path& file, std::string& error) {
    json j;
    if (!renderjson::parseFile(file, j, error)) return nullptr;
    ThemeReader r(file, error);
    if (!j.is_object()) return r.fail("theme", "expected an object"), nullptr;
    if (!r.known(j, "theme", {"fonts", "images", "buttons", "texts"})) return nullptr;
    auto t = std::make_shared<UiTheme>();
    if (j.contains("fonts")) {
        const json& f = j["fonts"];
        if (!f.is_object() || !r.known(f, "fonts", {"regular", "bold"})) return error.empty() ? (r.fail("fonts", "expected {\"regular\", \"bold\"}"), nullptr) : nullptr;
        for (auto [key, target] : {std::pair{"regular", &t->regularFont}, std::pair{"bold", &t->boldFont}}) {
            if (!f.contains(key)) continue;
            if (!f[key].is_string()) return r.fail(std::string("fonts.") + key, "expected a font file's path"), nullptr;
            std::filesystem::path p = f[key].get<std::string>();
            *target = (p.is_absolute() ? p : (file.parent_path() / p).lexically_normal()).string();
        }
    }
    auto section = [&](const char* name, auto& into, auto read) {
        if (!j.contains(name)) return true;
        if (!j[name].is_object()) return r.fail(name, "expected an object of named styles");
        for (auto& [k, v] : j[name].items())
            if (!(r.*read)(v, std::string(name) + "." + k, into[k])) return false;
        return true;
    };
    if (!section("images", t->images, &ThemeReader::image) || !section("buttons", t->buttons, &ThemeReader::button) ||
        !section("texts", t->texts, &ThemeReader::text))
        return nullptr;
    return t;
}

void UiTheme::reportMissing(std::string_view kind, std::string_view name, const SceneObject* user) const {
    {
        std::lock_guard lock(reportedMutex_);
        const std::string key = std::string(kind) + ":" + std::string(name);
        if (!reported_.insert(key).second) return;
    }
    log::warn("{}: no {} style \"{}\" in the theme {}; drawn without a style", user ? user->path() : std::string("a widget"), kind, name,
              assetPath.empty() ? std::string(kDefaultPath) : assetPath);
}

const UiImageStyle* UiTheme::image(std::string_view name, const SceneObject* user) const {
    if (auto it = images.find(name); it != images.end()) return &it->second;
    reportMissing("image", name, user);
    return nullptr;
}

const UiButtonStyle* UiTheme::button(std::string_view name, const SceneObject* user) const {
    if (auto it = buttons.find(name); it != buttons.end()) return &it->second;
    reportMissing("button", name, user);
    return nullptr;
}

const UiTextStyle* UiTheme::text(std::string_view name, const SceneObject* user) const {
    if (auto it = texts.find(name); it != texts.end()) return &it->second;
    reportMissing("text", name, user);
    return nullptr;
}

const UiTheme* UiTheme::forObject(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent())
        if (const Canvas* c = p->getComponent<Canvas>()) return c->activeTheme();
    return nullptr;
}

std::vector<SlicePiece> sliceNine(const ScreenRect& r, Vec2 spriteSize, Vec4 slice, float borderScale) {
    std::vector<SlicePiece> out;
    if (r.width <= 0 || r.height <= 0) return out;
    const bool sliced = spriteSize.x > 0 && spriteSize.y > 0 && (slice.x > 0 || slice.y > 0 || slice.z > 0 || slice.w > 0);
    if (!sliced) {
        out.push_back({r, {0, 0, 1, 1}});
        return out;
    }
    // Border sizes on screen, shrunk together where the rectangle is too small for them.
    float l = slice.x * borderScale, b = slice.y * borderScale, rt = slice.z * borderScale, t = slice.w * borderScale;
    if (l + rt > r.width) {
        const float k = r.width / (l + rt);
        l *= k, rt *= k;
    }
    if (b + t > r.height) {
        const float k = r.height / (b + t);
        b *= k, t *= k;
    }
    const float xs[4] = {r.x, r.x + l, r.x + r.width - rt, r.x + r.width};
    const float ys[4] = {r.y, r.y + b, r.y + r.height - t, r.y + r.height};
    const float us[4] = {0, slice.x / spriteSize.x, 1 - slice.z / spriteSize.x, 1};
    const float vs[4] = {0, slice.y / spriteSize.y, 1 - slice.w / spriteSize.y, 1};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const ScreenRect piece{xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]};
            if (piece.width <= 1e-4f || piece.height <= 1e-4f) continue;
            out.push_back({piece, {us[col], vs[row], us[col + 1], vs[row + 1]}});
        }
    return out;
}

const UiButton* pressingButton(const SceneObject& o, const UiTheme* theme, float& scale) {
    scale = 1;
    if (!theme) return nullptr;
    for (const SceneObject* p = &o; p; p = p->parent()) {
        const UiButton* b = p->getComponent<UiButton>();
        if (!b || !b->enabled() || b->style.empty()) continue;
        if (b->state() != UiButton::State::Pressed) return nullptr;
        const UiButtonStyle* s = theme->button(b->style, p);
        if (!s) return nullptr;
        scale = s->pressScale;
        return b;
    }
    return nullptr;
}

LONGSHOT_REGISTER(UiThemeLoader) {
    AssetCache::instance().addLoader(typeid(UiTheme), [](const std::filesystem::path& f, std::string& e) {
        return std::static_pointer_cast<Asset>(UiTheme::loadFile(f, e));
    });
}

}  // namespace longshot
