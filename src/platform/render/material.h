#pragma once
// Materials: a shader name with named colours, named floats and a main texture. A material is
// shared by every renderer that names it; a renderer that changes its own copy gets an instance.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/render/texture.h"
#include "platform/runtime/assets.h"
#include "platform/runtime/math.h"

namespace longshot {

class Material : public Asset {
public:
    std::string shader = "Standard";

    bool hasColor(std::string_view name) const;
    // White when the material has no colour of that name.
    Color getColor(std::string_view name) const;
    void setColor(std::string_view name, const Color& c);
    // The main colour, "_Color".
    Color color() const { return getColor("_Color"); }
    void setMainColor(const Color& c) { setColor("_Color", c); }

    bool hasFloat(std::string_view name) const;
    float getFloat(std::string_view name) const;  // 0 when absent
    void setFloat(std::string_view name, float v);

    AssetRef<Texture> mainTexture;
    Vec2 mainTextureOffset{0, 0};
    Vec2 mainTextureScale{1, 1};

    const std::map<std::string, Color, std::less<>>& colors() const { return colors_; }
    const std::map<std::string, float, std::less<>>& floats() const { return floats_; }

    // A copy that can change without touching the original; named "<name> (Instance)".
    std::shared_ptr<Material> clone() const;
    bool isInstance() const { return instance_; }

    // {"shader": "...", "colors": {"_Color": [r,g,b,a]}, "floats": {...},
    //  "mainTexture": "relative/to/this/file.png", "mainTextureOffset": [x,y], "mainTextureScale": [x,y]}
    static std::shared_ptr<Material> loadFile(const std::filesystem::path& file, std::string& error);

private:
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, float, std::less<>> floats_;
    bool instance_ = false;
};

}  // namespace longshot
