#pragma once
// A sprite: a rectangle of a texture that user-interface images and pictures show.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/render/texture.h"
#include "platform/runtime/assets.h"
#include "platform/runtime/math.h"

namespace longshot {

class Sprite : public Asset {
public:
    AssetRef<Texture> texture;
    // In texture pixels, origin at the bottom-left corner; an empty rect means the whole texture.
    Vec4 rect{0, 0, 0, 0};  // x, y, width, height
    Vec2 pivot{0.5f, 0.5f};

    // The rect with an empty one resolved to the whole texture.
    Vec4 pixelRect() const;
    // The rect as texture coordinates (u0, v0, u1, v1), v up.
    Vec4 uvRect() const;

    static std::shared_ptr<Sprite> ofTexture(std::shared_ptr<Texture> t);
    // An image file becomes a whole-texture sprite; a JSON file is
    // {"texture": "relative/to/this/file.png", "rect": [x, y, w, h], "pivot": [x, y]}.
    static std::shared_ptr<Sprite> loadFile(const std::filesystem::path& file, std::string& error);
};

}  // namespace longshot
