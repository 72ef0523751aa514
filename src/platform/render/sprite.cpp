#include "platform/render/sprite.h"

#include <algorithm>
#include <cctype>

#include "platform/render/json_read.h"
#include "platform/runtime/registry.h"

namespace longshot {

Vec4 Sprite::pixelRect() const {
    if (rect.z > 0 && rect.w > 0) return rect;
    if (!texture) return {0, 0, 0, 0};
    return {0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
}

Vec4 Sprite::uvRect() const {
    const Vec4 r = pixelRect();
    if (!texture || texture->width() == 0 || texture->height() == 0) return {0, 0, 1, 1};
    const float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
    return {r.x / w, r.y / h, (r.x + r.z) / w, (r.y + r.w) / h};
}

std::shared_ptr<Sprite> Sprite::ofTexture(std::shared_ptr<Texture> t) {
    auto s = std::make_shared<Sprite>();
    s->texture.reset(std::move(t));
    return s;
}

std::shared_ptr<Sprite> Sprite::loadFile(const std::filesystem::path& file, std::string& error) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext != ".json") {
        auto t = Texture::loadImage(file, error);
        return t ? ofTexture(std::move(t)) : nullptr;
    }
    nlohmann::json j;
    if (!renderjson::parseFile(file, j, error)) return nullptr;
    // A texture description is a sprite of the whole generated texture.
    if (j.contains("generate")) {
        auto t = Texture::fromDescription(j.dump(), error);
        return t ? ofTexture(std::move(t)) : nullptr;
    }
    if (!j.contains("texture") || !j["texture"].is_string()) {
        error = file.filename().generic_string() + ": \"texture\": expected the texture's path";
        return nullptr;
    }
    auto s = std::make_shared<Sprite>();
    auto t = renderjson::loadBeside<Texture>(file, j["texture"].get<std::string>(), error);
    if (!t) return nullptr;
    s->texture.reset(t);
    if (j.contains("rect")) {
        const auto& r = j["rect"];
        if (!r.is_array() || r.size() != 4) {
            error = file.filename().generic_string() + ": \"rect\": expected [x, y, width, height]";
            return nullptr;
        }
        for (std::size_t i = 0; i < 4; ++i) {
            if (!r[i].is_number()) {
                error = file.filename().generic_string() + ": \"rect\": expected numbers";
                return nullptr;
            }
            s->rect[static_cast<int>(i)] = r[i].get<float>();
        }
    }
    if (j.contains("pivot") && !renderjson::readVec2(j["pivot"], s->pivot, error)) {
        error = file.filename().generic_string() + ": \"pivot\": " + error;
        return nullptr;
    }
    return s;
}

LONGSHOT_REGISTER(SpriteLoader) {
    AssetCache::instance().addLoader(typeid(Sprite), [](const std::filesystem::path& f, std::string& e) {
        return std::static_pointer_cast<Asset>(Sprite::loadFile(f, e));
    });
}

}  // namespace longshot
