/*
 * Stores colours and floats in maps keyed by name and turns a JSON file into a filled material.
 * Loading fills a fresh object, using the same setters that callers use for named values, and
 * hands it over only once the whole file has been read, so a bad file never yields a half-filled
 * material. The registration at the end gives loadFile to the asset cache as its loader for this
 * type. A clone copies both maps, so later changes to it leave the source's values alone.
 */
#include "platform/render/material.h"

#include "platform/render/json_read.h"
#include "platform/runtime/registry.h"

namespace longshot {

bool Material::hasColor(std::string_view name) const { return colors_.find(name) != colors_.end(); }

// A missing name and a stored default colour look the same here; hasColor tells them apart.
Color Material::getColor(std::string_view name) const {
    auto it = colors_.find(name);
    return it == colors_.end() ? Color{} : it->second;
}

// The lookup compares the view with the keys directly, so a std::string is built only when the
// name is new.
void Material::setColor(std::string_view name, const Color& c) {
    auto it = colors_.find(name);
    if (it == colors_.end())
        colors_.emplace(std::string(name), c);
    else
        it->second = c;
}

bool Material::hasFloat(std::string_view name) const { return floats_.find(name) != floats_.end(); }

float Material::getFloat(std::string_view name) const {
    auto it = floats_.find(name);
    return it == floats_.end() ? 0.0f : it->second;
}

void Material::setFloat(std::string_view name, float v) {
    auto it = floats_.find(name);
    if (it == floats_.end())
        floats_.emplace(std::string(name), v);
    else
        it->second = v;
}

std::shared_ptr<Material> Material::clone() const {
    auto m = std::make_shared<Material>(*this);
    m->instance_ = true;
    // The search keeps the suffix from piling up when an instance is cloned again, and a material
    // without a path stays without one.
    if (!m->assetPath.empty() && m->assetPath.find(" (Instance)") == std::string::npos) m->assetPath += " (Instance)";
    return m;
}

std::shared_ptr<Material> Material::loadFile(const std::filesystem::path& file, std::string& error) {
    using renderjson::at;
    json::Value j;
    if (!renderjson::parseFile(file, j, error)) return nullptr;
    const std::string where = file.filename().generic_string() + ":";
    // Failures after parsing pass through here to get the file name in front; parseFile fills
    // error itself.
    auto fail = [&](const std::string& e) {
        error = where + e;
        return nullptr;
    };
    auto m = std::make_shared<Material>();
    std::string e;
    // A key that matches no branch is skipped without an error, and an absent key leaves the
    // member's default in place.
    for (const json::Value::Member& member : j.members()) {
        const std::string& key = member.key;
        const json::Value& v = member.value;
        if (key == "shader") {
            if (!renderjson::readString(v, m->shader, e)) return fail(e);
        } else if (key == "colors") {
            if (!v.isObject()) return fail(at(v) + "\"colors\": expected an object of named colours");
            for (const json::Value::Member& c : v.members()) {
                Color col;
                if (!renderjson::readColor(c.value, col, e)) return fail(e + " (colour \"" + c.key + "\")");
                m->setColor(c.key, col);
            }
        } else if (key == "floats") {
            if (!v.isObject()) return fail(at(v) + "\"floats\": expected an object of named numbers");
            for (const json::Value::Member& f : v.members()) {
                float x = 0;
                if (!renderjson::readNumber(f.value, x, e)) return fail(e + " (float \"" + f.key + "\")");
                m->setFloat(f.key, x);
            }
        } else if (key == "mainTexture") {
            // Null counts as no texture, just like leaving the key out, while a path that can't be
            // loaded fails the whole material.
            if (v.isNull()) continue;
            if (!v.isString()) return fail(at(v) + "\"mainTexture\": expected the texture's path");
            auto t = renderjson::loadBeside<Texture>(file, v.asString(), e);
            if (!t) return fail(at(v) + e);
            m->mainTexture.reset(std::move(t));
        } else if (key == "mainTextureOffset") {
            if (!renderjson::readVec2(v, m->mainTextureOffset, e)) return fail(e);
        } else if (key == "mainTextureScale") {
            if (!renderjson::readVec2(v, m->mainTextureScale, e)) return fail(e);
        }
    }
    return m;
}

LONGSHOT_REGISTER(MaterialLoader) {
    AssetCache::instance().addLoader(typeid(Material), [](const std::filesystem::path& f, std::string& e) {
        return std::static_pointer_cast<Asset>(Material::loadFile(f, e));
    });
}

}  // namespace longshot
