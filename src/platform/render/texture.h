#pragma once
// Pictures in memory: RGBA8 pixels, loaded from PNG files or generated from a small JSON
// description, so that content needs no binary files for plain colours and patterns.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/assets.h"
#include "platform/runtime/json.h"
#include "platform/runtime/math.h"

namespace longshot {

enum class TextureWrap { Repeat, Clamp };
enum class TextureFilter { Point, Bilinear };

class Texture : public Asset {
public:
    Texture() = default;
    Texture(int width, int height, Color fill = {});

    int width() const { return width_; }
    int height() const { return height_; }
    // Row 0 is the top row, as in the file.
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    Color pixel(int x, int y) const;
    void setPixel(int x, int y, const Color& c);

    TextureWrap wrap = TextureWrap::Repeat;
    TextureFilter filter = TextureFilter::Bilinear;
    // Bumped on every change, so a GPU copy knows when to upload again.
    std::uint64_t revision() const { return revision_; }

    // A PNG (or any format stb reads) file.
    static std::shared_ptr<Texture> loadImage(const std::filesystem::path& file, std::string& error);
    // {"generate": "solid" | "gradient" | "checker", "size": [w, h], ...} (see docs).
    static std::shared_ptr<Texture> fromDescription(std::string_view json, std::string& error);
    static std::shared_ptr<Texture> fromJson(const json::Value& description, std::string& error);
    // By extension: .json is a description, anything else an image.
    static std::shared_ptr<Texture> loadFile(const std::filesystem::path& file, std::string& error);

    // Writes the pixels as a PNG file (screenshots, tools).
    bool savePng(const std::filesystem::path& file, std::string& error) const;

    static std::shared_ptr<Texture> solid(int w, int h, const Color& c);
    // Top colour to bottom colour (vertical) or left to right (horizontal).
    static std::shared_ptr<Texture> gradient(int w, int h, const Color& from, const Color& to, bool vertical);
    static std::shared_ptr<Texture> checker(int w, int h, int cell, const Color& a, const Color& b);

private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t revision_ = 0;
};

}  // namespace longshot
