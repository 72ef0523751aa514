#include "platform/render/material.h"

#include "platform/render/json_read.h"
#include "platform/runtime/registry.h"

namespace longshot {

bool Material::hasColor(std::string_view name) const { return colors_.find(name) != colors_.end(); }

Color Material::getColor(std::string_view name) const {
    auto it = colors_.find(name);
    return it == colors_.end() ? Color{} : it->second;
}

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
    if (!m->assetPath.empty() && m->assetPath.find(" (Instance)") == std::string::npos) m->assetPath += " (Instance)";
    return m;
}

std::shared_ptr<Material> Material::loadFile(const std::filesystem::path& file, std::string& error) {
    nlohmann::json j;
    if (!renderjson::parseFile(file, j, error)) return nullptr;
    const std::string where = file.filename().generic_string() + ": ";
    auto m = std::make_shared<Material>();
    if (j.contains("shader")) {
        if (!j["shader"].is_string()) {
            error = where + "\"shader\": expected a name";
            return nullptr;
        }
        m->shader = j["shader"].get<std::string>();
    }
    if (j.contains("colors")) {
        if (!j["colors"].is_object()) {
            error = where + "\"colors\": expected an object of named colours";
            return nullptr;
        }
        for (auto& [name, value] : j["colors"].items()) {
            Color c;
            std::string e;
            if (!renderjson::readColor(value, c, e)) {
                error = where + "\"colors\"." + name + ": " + e;
                return nullptr;
            }
            m->setColor(name, c);
        }
    }
    if (j.contains("floats")) {
        if (!j["floats"].is_object()) {
            error = where + "\"floats\": expected an object of named numbers";
            return nullptr;
        }
        for (auto& [name, value] : j["floats"].items()) {
            if (!value.is_number()) {
                error = where + "\"floats\"." + name + ": expected a number";
                return nullptr;
            }
            m->setFloat(name, value.get<float>());
        }
    }
    if (j.contains("mainTexture") && !j["mainTexture"].is_null()) {
        if (!j["mainTexture"].is_string()) {
            error = where + "\"mainTexture\": expected the texture's path";
            return nullptr;
        }
        auto t = renderjson::loadBeside<Texture>(file, j["mainTexture"].get<std::string>(), error);
        if (!t) {
            error = where + error;
            return nullptr;
        }
        m->mainTexture.reset(std::move(t));
    }
    for (auto [key, target] : {std::pair{"mainTextureOffset", &m->mainTextureOffset}, std::pair{"mainTextureScale", &m->mainTextureScale}}) {
        if (!j.contains(key)) continue;
        std::string e;
        if (!renderjson::readVec2(j[key], *target, e)) {
            error = where + "\"" + key + "\": " + e;
            return nullptr;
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
