/*
 * Turns image files and JSON descriptions into sprites and resolves a sprite's rectangle to pixels
 * and texture coordinates. loadFile() picks the route by extension and content, and a sprite made
 * without a rect keeps the empty one, which pixelRect() later reads as the whole texture. uvRect()
 * builds on pixelRect(), so both agree on that rule. Failures return null with the reason in
 * error.
 */
#include "platform/render/sprite.h"

#include <algorithm>
#include <cctype>

#include "platform/render/json_read.h"
#include "platform/runtime/registry.h"

namespace longshot {

Vec4 Sprite::pixelRect() const {
    // Both sides must be positive. A rect of {8, 8, 0, 16} counts as empty, and its x and y are
    // ignored too.
    if (rect.z > 0 && rect.w > 0) return rect;
    if (!texture) return {0, 0, 0, 0};
    return {0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
}

Vec4 Sprite::uvRect() const {
    const Vec4 r = pixelRect();
    // Also keeps the divisions below from dividing by zero.
    if (!texture || texture->width() == 0 || texture->height() == 0) return {0, 0, 1, 1};
    const float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
    // In a 64x64 texture the rect {16, 32, 16, 16} gives {0.25, 0.5, 0.5, 0.75}.
    return {r.x / w, r.y / h, (r.x + r.z) / w, (r.y + r.w) / h};
}

std::shared_ptr<Sprite> Sprite::ofTexture(std::shared_ptr<Texture> t) {
    auto s = std::make_shared<Sprite>();
    s->texture.reset(std::move(t));
    return s;
}

std::shared_ptr<Sprite> Sprite::loadFile(const std::filesystem::path& file, std::string& error) {
    std::string ext = file.extension().string();
    // std::tolower needs a value in unsigned char range; a negative char would be undefined
    // behaviour.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext != ".json") {
        auto t = Texture::loadImage(file, error);
        return t ? ofTexture(std::move(t)) : nullptr;
    }
    json::Value j;
    if (!renderjson::parseFile(file, j, error)) return nullptr;
    const std::string where = file.filename().generic_string() + ":";
    // A texture description is a sprite of the whole generated texture.
    if (j.find("generate")) {
        // Tested before "texture", so a file with both keys is read as a generated texture.
        // fromJson() knows no file name, hence the prefix on its error.
        auto t = Texture::fromJson(j, error);
        if (!t) error = where + error;
        return t ? ofTexture(std::move(t)) : nullptr;
    }
    const json::Value* texture = j.find("texture");
    if (!texture || !texture->isString()) {
        // Points at the wrong value when there is one, else at the whole object.
        error = where + renderjson::at(texture ? *texture : j) + "\"texture\": expected the texture's path";
        return nullptr;
    }
    auto s = std::make_shared<Sprite>();
    auto t = renderjson::loadBeside<Texture>(file, texture->asString(), error);
    if (!t) return nullptr;
    s->texture.reset(t);
    if (const json::Value* r = j.find("rect")) {
        if (!r->isArray() || r->size() != 4) {
            error = where + renderjson::at(*r) + "\"rect\": expected [x, y, width, height]";
            return nullptr;
        }
        for (std::size_t i = 0; i < 4; ++i) {
            float x = 0;
            // Any number is accepted here; a width or height of zero or less selects the whole
            // texture through pixelRect().
            if (!renderjson::readNumber(r->items()[i], x, error)) {
                error = where + error + " in \"rect\"";
                return nullptr;
            }
            s->rect[static_cast<int>(i)] = x;
        }
    }
    // Without the key the pivot stays at the centre, {0.5, 0.5}.
    if (const json::Value* p = j.find("pivot"); p && !renderjson::readVec2(*p, s->pivot, error)) {
        error = where + error + " (\"pivot\")";
        return nullptr;
    }
    return s;
}

// Lets the asset cache load a Sprite by its type; a null result passes through the cast as null.
LONGSHOT_REGISTER(SpriteLoader) {
    AssetCache::instance().addLoader(typeid(Sprite), [](const std::filesystem::path& f, std::string& e) {
        return std::static_pointer_cast<Asset>(Sprite::loadFile(f, e));
    });
}

}  // namespace longshot
