/*
 * Reads a theme's JSON into maps of named styles and answers the questions widgets ask while they
 * are drawn: which theme applies, what a named style holds, how a bordered picture is cut and
 * which button's press scales an object. Loading is all or nothing, as the first bad value ends it
 * with a null theme and a message. Lookups afterwards return pointers into the maps, and a name
 * that is not there gives null and one warning.
 */
#include "platform/ui/ui_theme.h"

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

using json::Value;

// Reads the theme's parts; each failure names the file, the line and column, and the path of the
// value inside the file.
class ThemeReader {
public:
    // Both arguments are kept as references, so the path and the error string must outlive the
    // reader.
    ThemeReader(const std::filesystem::path& file, std::string& error) : file_(file), error_(error) {}

    // The error is written only when the shared reader fails. `fail` returns false, so the whole
    // expression is also the result.
    bool color(const Value& j, const std::string& where, Color& out) {
        std::string e;
        return renderjson::readColor(j, out, e) || fail(j, where, withoutPosition(j, e));
    }
    bool vec2(const Value& j, const std::string& where, Vec2& out) {
        std::string e;
        return renderjson::readVec2(j, out, e) || fail(j, where, withoutPosition(j, e));
    }
    // The shared readers start their messages with the value's position; ours puts it first.
    static std::string withoutPosition(const Value& j, const std::string& e) {
        const std::string p = renderjson::at(j);
        // The position is cut off only where the message really starts with it; any other message
        // passes through whole.
        return e.rfind(p, 0) == 0 ? e.substr(p.size()) : e;
    }
    bool number(const Value& j, const std::string& where, float& out) {
        if (!j.isNumber()) return fail(j, where, "expected a number, found " + json::describeFound(j));
        out = static_cast<float>(j.asNumber());
        return true;
    }
    // Borders must be given as all four numbers. A bad entry is reported at its own position
    // rather than at the array's, and the entries before it have by then been written to `out`.
    bool slice(const Value& j, const std::string& where, Vec4& out) {
        if (!j.isArray() || j.size() != 4) return fail(j, where, "expected [left, bottom, right, top] in sprite pixels");
        for (std::size_t i = 0; i < 4; ++i) {
            const Value& v = j.items()[i];
            if (!v.isNumber() || v.asNumber() < 0) return fail(v, where, "expected four numbers of 0 or more");
            out[static_cast<int>(i)] = static_cast<float>(v.asNumber());
        }
        return true;
    }
    bool sprite(const Value& j, const std::string& where, AssetRef<Sprite>& out) {
        if (!j.isString()) return fail(j, where, "expected the picture's path, relative to the theme file");
        std::string e;
        auto s = renderjson::loadBeside<Sprite>(file_, j.asString(), e);
        if (!s) return fail(j, where, e);
        // Sliced pictures must not wrap: their edges would bleed into the opposite side.
        if (s->texture) s->texture->wrap = TextureWrap::Clamp;
        out.reset(std::move(s));
        return true;
    }
    // A field that is left out keeps the value `out` came with. {"width": 2} therefore gives a
    // two-unit outline in the struct's default colour, black at 0.75 alpha.
    bool outline(const Value& j, const std::string& where, UiOutline& out) {
        if (!j.isObject()) return fail(j, where, "expected {\"width\", \"color\"}");
        if (!known(j, where, {"width", "color"})) return false;
        if (const Value* v = j.find("width"); v && !number(*v, where + ".width", out.width)) return false;
        if (const Value* v = j.find("color"); v && !color(*v, where + ".color", out.color)) return false;
        return true;
    }
    bool shadow(const Value& j, const std::string& where, UiShadow& out) {
        if (!j.isObject()) return fail(j, where, "expected {\"sprite\", \"slice\", \"offset\", \"spread\", \"color\"}");
        if (!known(j, where, {"sprite", "slice", "offset", "spread", "color"})) return false;
        // The struct's own default has alpha 0, which means no shadow. Naming a shadow at all
        // turns it on at half-strength black, and this has to come before "color" is read so that
        // a given colour wins.
        out.color = {0, 0, 0, 0.5f};
        if (const Value* v = j.find("sprite"); v && !sprite(*v, where + ".sprite", out.sprite)) return false;
        if (const Value* v = j.find("slice"); v && !slice(*v, where + ".slice", out.slice)) return false;
        if (const Value* v = j.find("offset"); v && !vec2(*v, where + ".offset", out.offset)) return false;
        if (const Value* v = j.find("spread"); v && !number(*v, where + ".spread", out.spread)) return false;
        if (const Value* v = j.find("color"); v && !color(*v, where + ".color", out.color)) return false;
        return true;
    }
    bool image(const Value& j, const std::string& where, UiImageStyle& out) {
        if (!j.isObject()) return fail(j, where, "expected an image style object");
        // Checked before any field is read, so a misspelt key stops the load instead of silently
        // leaving a default in place.
        if (!known(j, where, {"sprite", "slice", "sliceScale", "color", "shadow", "outline"})) return false;
        if (const Value* v = j.find("sprite"); v && !sprite(*v, where + ".sprite", out.sprite)) return false;
        if (const Value* v = j.find("slice"); v && !slice(*v, where + ".slice", out.slice)) return false;
        if (const Value* v = j.find("sliceScale"); v && !number(*v, where + ".sliceScale", out.sliceScale)) return false;
        if (const Value* v = j.find("color"); v && !color(*v, where + ".color", out.color)) return false;
        if (const Value* v = j.find("shadow"); v && !shadow(*v, where + ".shadow", out.shadow)) return false;
        if (const Value* v = j.find("outline"); v && !outline(*v, where + ".outline", out.outline)) return false;
        return true;
    }
    bool button(const Value& j, const std::string& where, UiButtonStyle& out) {
        if (!j.isObject()) return fail(j, where, "expected a button style object");
        if (!known(j, where, {"image", "hover", "pressed", "disabled", "hoverColor", "pressedColor", "disabledColor", "pressScale"})) return false;
        // The image is the one required part of a button. The state sprites and colours below may
        // be missing and then keep their defaults.
        const Value* img = j.find("image");
        if (!img) return fail(j, where, "a button style needs an \"image\"");
        if (!image(*img, where + ".image", out.image)) return false;
        // Each key is paired with the member it fills, so a further state needs one more pair here
        // and its key in the list of known fields above.
        for (auto [key, target] : {std::pair{"hover", &out.hover}, std::pair{"pressed", &out.pressed}, std::pair{"disabled", &out.disabled}})
            if (const Value* v = j.find(key); v && !sprite(*v, where + "." + key, *target)) return false;
        for (auto [key, target] : {std::pair{"hoverColor", &out.hoverColor}, std::pair{"pressedColor", &out.pressedColor},
                                   std::pair{"disabledColor", &out.disabledColor}})
            if (const Value* v = j.find(key); v && !color(*v, where + "." + key, *target)) return false;
        if (const Value* v = j.find("pressScale")) {
            if (!number(*v, where + ".pressScale", out.pressScale)) return false;
            // Zero is refused and 2 itself is accepted. pressingButton() later hands this number
            // out as the scale of a pressed button.
            if (out.pressScale <= 0 || out.pressScale > 2) return fail(*v, where + ".pressScale", "expected a scale between 0 and 2");
        }
        return true;
    }
    bool text(const Value& j, const std::string& where, UiTextStyle& out) {
        if (!j.isObject()) return fail(j, where, "expected a text style object");
        if (!known(j, where, {"size", "bold", "color", "outline", "shadow"})) return false;
        if (const Value* v = j.find("size")) {
            if (!number(*v, where + ".size", out.size)) return false;
            // Zero passes because it stands for the widget's own font size.
            if (out.size < 0) return fail(*v, where + ".size", "expected a size of 0 or more");
        }
        if (const Value* v = j.find("bold")) {
            if (!v->isBool()) return fail(*v, where + ".bold", "expected true or false");
            out.bold = v->asBool();
        }
        if (const Value* v = j.find("color"); v && !color(*v, where + ".color", out.color)) return false;
        if (const Value* v = j.find("outline"); v && !outline(*v, where + ".outline", out.outline)) return false;
        // A text's shadow has only an offset and a colour, so it is read here and not by shadow(),
        // which would also accept a sprite and borders.
        if (const Value* s = j.find("shadow")) {
            if (!s->isObject()) return fail(*s, where + ".shadow", "expected {\"offset\", \"color\"}");
            if (!known(*s, where + ".shadow", {"offset", "color"})) return false;
            // As with image shadows, the entry's presence makes the shadow visible even when it
            // names no colour.
            out.shadowColor = {0, 0, 0, 0.5f};
            if (const Value* v = s->find("offset"); v && !vec2(*v, where + ".shadow.offset", out.shadowOffset)) return false;
            if (const Value* v = s->find("color"); v && !color(*v, where + ".shadow.color", out.shadowColor)) return false;
        }
        return true;
    }
    // Expects `j` to have been checked as an object already. It stops at the first key outside the
    // list and puts the accepted keys into the message, which spares the author a search.
    bool known(const Value& j, const std::string& where, std::initializer_list<const char*> keys) {
        for (const Value::Member& m : j.members()) {
            bool ok = false;
            for (const char* key : keys) ok = ok || m.key == key;
            if (!ok) {
                std::string list;
                for (const char* key : keys) list += (list.empty() ? "" : ", ") + std::string(key);
                return fail(m.value, where, "unknown field \"" + m.key + "\" (known: " + list + ")");
            }
        }
        return true;
    }
    // Replaces whatever the error string held and returns false, so a check can fail and leave its
    // function in one statement. `where` is the dotted path built up by the callers, such as
    // "buttons.ok.image.slice".
    bool fail(const Value& at, const std::string& where, const std::string& what) {
        error_ = file_.filename().generic_string() + ":" + renderjson::at(at) + where + ": " + what;
        return false;
    }

private:
    const std::filesystem::path& file_;
    std::string& error_;
};

}  // namespace

// Returns null with `error` set when the file can't be parsed or a part of it is wrong. The
// half-filled theme is then dropped, so a caller never sees some of the styles without the rest.
std::shared_ptr<UiTheme> UiTheme::loadFile(const std::filesystem::path& file, std::string& error) {
    Value j;
    if (!renderjson::parseFile(file, j, error)) return nullptr;
    ThemeReader r(file, error);
    // The comma operator runs `fail` for its message and then yields the null pointer that is
    // returned. The same form is used for the fonts below.
    if (!j.isObject()) return r.fail(j, "theme", "expected an object"), nullptr;
    if (!r.known(j, "theme", {"fonts", "images", "buttons", "texts"})) return nullptr;
    auto t = std::make_shared<UiTheme>();
    if (const Value* f = j.find("fonts")) {
        if (!f->isObject()) return r.fail(*f, "fonts", "expected {\"regular\", \"bold\"}"), nullptr;
        if (!r.known(*f, "fonts", {"regular", "bold"})) return nullptr;
        for (auto [key, target] : {std::pair{"regular", &t->regularFont}, std::pair{"bold", &t->boldFont}}) {
            const Value* v = f->find(key);
            if (!v) continue;
            if (!v->isString()) return r.fail(*v, std::string("fonts.") + key, "expected a font file's path"), nullptr;
            // An absolute path is kept, and a relative one counts from the theme's own folder. For
            // a theme at ui/a.json, "../fonts/x.ttf" becomes fonts/x.ttf. The font file isn't
            // opened here, so a wrong path does not fail the load.
            std::filesystem::path p = v->asString();
            *target = (p.is_absolute() ? p : (file.parent_path() / p).lexically_normal()).string();
        }
    }
    // Reads one group of named styles. The map and the reader's member function are passed in
    // together, which lets the same loop serve three style types. A group that is absent counts as
    // success and leaves its map empty.
    auto section = [&](const char* name, auto& into, auto read) {
        const Value* sec = j.find(name);
        if (!sec) return true;
        if (!sec->isObject()) return r.fail(*sec, name, "expected an object of named styles");
        for (const Value::Member& m : sec->members())
            if (!(r.*read)(m.value, std::string(name) + "." + m.key, into[m.key])) return false;
        return true;
    };
    // The `||` chain stops at the first group that fails, so the error string still describes that
    // failure when null is returned.
    if (!section("images", t->images, &ThemeReader::image) || !section("buttons", t->buttons, &ThemeReader::button) ||
        !section("texts", t->texts, &ThemeReader::text))
        return nullptr;
    return t;
}

// Runs from const lookups, which is why the set and its mutex are mutable. The record belongs to
// this theme object, so another theme object warns afresh about the same name.
void UiTheme::reportMissing(std::string_view kind, std::string_view name, const SceneObject* user) const {
    {
        std::lock_guard lock(reportedMutex_);
        // The kind is part of the key: "button:ok" and "image:ok" are two separate gaps and each
        // gets its warning.
        const std::string key = std::string(kind) + ":" + std::string(name);
        // `insert` reports false in `second` when the key was there before. The lock ends with
        // this block, so the log is written without holding it.
        if (!reported_.insert(key).second) return;
    }
    log::warn("{}: no {} style \"{}\" in the theme {}; drawn without a style", user ? user->path() : std::string("a widget"), kind, name,
              assetPath.empty() ? std::string(kDefaultPath) : assetPath);
}

// The result points into the map, so it is good only while the theme lives and the entry stays in
// place. The map's transparent comparison lets a string_view be looked up without building a
// string.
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

// Walks from the object up to the root and stops at the first canvas. That canvas decides even
// when its theme is null; canvases further out are not asked.
const UiTheme* UiTheme::forObject(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent())
        if (const Canvas* c = p->getComponent<Canvas>()) return c->activeTheme();
    return nullptr;
}

// Works by finding four cut lines along each axis, once in screen units and once as fractions of
// the sprite, and pairing them up. A 100x40 rectangle at the origin with a 30x30 sprite, borders
// of 10 and a scale of 1 is cut at x 0, 10, 90, 100 and y 0, 10, 30, 40. The middle piece is then
// 80x20 and shows the sprite from 1/3 to 2/3 both ways.
std::vector<SlicePiece> sliceNine(const ScreenRect& r, Vec2 spriteSize, Vec4 slice, float borderScale) {
    std::vector<SlicePiece> out;
    if (r.width <= 0 || r.height <= 0) return out;
    // A sprite without a size takes the unsliced path too, since the fractions below divide by it.
    const bool sliced = spriteSize.x > 0 && spriteSize.y > 0 && (slice.x > 0 || slice.y > 0 || slice.z > 0 || slice.w > 0);
    if (!sliced) {
        out.push_back({r, {0, 0, 1, 1}});
        return out;
    }
    // Border sizes on screen, shrunk together where the rectangle is too small for them.
    float l = slice.x * borderScale, b = slice.y * borderScale, rt = slice.z * borderScale, t = slice.w * borderScale;
    // Width and height are fitted separately. Borders of 30 and 10 in a width of 20 give k = 0.5,
    // so they become 15 and 5 and the middle column has no width left.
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
    // The fractions come from the unscaled borders. Scaling or shrinking a border changes its size
    // on screen but not the part of the sprite it shows.
    const float us[4] = {0, slice.x / spriteSize.x, 1 - slice.z / spriteSize.x, 1};
    const float vs[4] = {0, slice.y / spriteSize.y, 1 - slice.w / spriteSize.y, 1};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const ScreenRect piece{xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]};
            // A border of 0 makes two cut lines meet, as does a middle squeezed out above. Such
            // pieces are skipped, so callers must not count on nine entries or on a fixed index
            // for a corner.
            if (piece.width <= 1e-4f || piece.height <= 1e-4f) continue;
            out.push_back({piece, {us[col], vs[row], us[col + 1], vs[row + 1]}});
        }
    return out;
}

const UiButton* pressingButton(const SceneObject& o, const UiTheme* theme, float& scale) {
    // Set before the first return, so `scale` is usable whatever the result.
    scale = 1;
    if (!theme) return nullptr;
    for (const SceneObject* p = &o; p; p = p->parent()) {
        const UiButton* b = p->getComponent<UiButton>();
        // A button that is disabled or has no style is passed over, and the search goes on above
        // it.
        if (!b || !b->enabled() || b->style.empty()) continue;
        // The nearest button that is enabled and styled settles the matter. If it isn't pressed
        // the answer is none, even when a button further up is.
        if (b->state() != UiButton::State::Pressed) return nullptr;
        // A style name the theme lacks ends the search as well, with the scale still 1. The lookup
        // has then reported the gap, naming the button's own object.
        const UiButtonStyle* s = theme->button(b->style, p);
        if (!s) return nullptr;
        scale = s->pressScale;
        return b;
    }
    return nullptr;
}

// Ties the UiTheme type to loadFile in the asset cache. A null theme stays null through the cast,
// so a failed load reaches the cache as null with its message in `e`.
LONGSHOT_REGISTER(UiThemeLoader) {
    AssetCache::instance().addLoader(typeid(UiTheme), [](const std::filesystem::path& f, std::string& e) {
        return std::static_pointer_cast<Asset>(UiTheme::loadFile(f, e));
    });
}

}  // namespace longshot
