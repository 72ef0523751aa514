/*
 * Uploads textures to GL on demand and hands back their GL names. An entry is keyed by the
 * texture's address and its use, so one picture drawn both in the scene and in the interface has
 * two copies, each remembering the revision it last uploaded. Entries hold weak references:
 * collect() deletes the copies whose texture has gone. Destruction deletes the rest, so the GL
 * context must still be current then.
 */
#include "platform/desktop/gl_texture_cache.h"

#include <epoxy/gl.h>

namespace longshot {

GlTextureCache::~GlTextureCache() { clear(); }

unsigned GlTextureCache::get(const std::shared_ptr<Texture>& t, Use use) {
    if (!t || t->width() <= 0 || t->height() <= 0) return 0;
    Entry& e = entries_[{t.get(), use}];
    if (e.owner.lock() != t) {
        // A new texture, or a different one now living at a freed texture's address.
        e.owner = t;
        // Forgets the old revision so that the upload below runs, into the GL name the entry
        // already has.
        e.revision = ~0ull;
    }
    if (!e.id) glGenTextures(1, &e.id);
    if (e.revision != t->revision()) {
        glBindTexture(GL_TEXTURE_2D, e.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width(), t->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t->pixels().data());
        const bool point = t->filter == TextureFilter::Point;
        const bool mipmaps = use == Use::Scene;
        if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
        // Point filtering reads level 0 only, even for scene textures that have mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, point ? GL_NEAREST : mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        if (!mipmaps) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
        const GLint wrap = t->wrap == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        e.revision = t->revision();
    }
    return e.id;
}

void GlTextureCache::collect() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.owner.expired()) {
            if (it->second.id) glDeleteTextures(1, &it->second.id);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void GlTextureCache::clear() {
    for (auto& [t, e] : entries_)
        if (e.id) glDeleteTextures(1, &e.id);
    entries_.clear();
}

}  // namespace longshot
