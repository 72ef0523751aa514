#pragma once
// GPU copies of textures, uploaded again when a texture's revision changes and dropped when
// the texture goes. Shared by the scene renderer and the UI painter.
#include <cstdint>
#include <map>
#include <memory>

#include "platform/render/texture.h"

namespace longshot {

class GlTextureCache {
public:
    ~GlTextureCache();
    // The GL name of the texture's copy (0 for null). Scenes sample mipmaps, as a surface
    // shrinks with distance; the interface draws its pictures at about their size, where plain
    // filtering looks the same and a software rasteriser skips the level-of-detail work.
    enum class Use { Scene, Interface };
    unsigned get(const std::shared_ptr<Texture>& texture, Use use = Use::Scene);
    // Frees copies of textures that no longer exist.
    void collect();
    void clear();

private:
    struct Entry {
        std::weak_ptr<const Texture> owner;
        unsigned id = 0;
        std::uint64_t revision = ~0ull;
    };
    std::map<std::pair<const Texture*, Use>, Entry> entries_;
};

}  // namespace longshot
