/*
 * Creates, reads and writes RGBA8 pictures held in one tightly packed byte array. loadFile() sends
 * .json files through fromJson(), which checks the description and calls solid(), gradient() or
 * checker(); other files go to the stb decoder. The generators write through setPixel(), which
 * keeps to the bounds and counts revisions, while loadImage() fills the array directly. Loading
 * functions return null and set error when they fail.
 */
#include "platform/render/texture.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <stb_image.h>
#include <stb_image_write.h>

#include "platform/render/json_read.h"
#include "platform/runtime/registry.h"

namespace longshot {

namespace {

// Limits each side of a described texture, and the checker cell. At the limit a square texture
// takes 4096 * 4096 * 4 bytes, which is 64 MiB.
constexpr int kMaxGeneratedSide = 4096;

std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f)); }

}  // namespace

// Negative sides become 0, which gives an empty texture. The array must have its full size before
// the loop, since setPixel() writes straight into it.
Texture::Texture(int width, int height, Color fill) : width_(std::max(0, width)), height_(std::max(0, height)) {
    pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) setPixel(x, y, fill);
    // The fill above raised the counter once per pixel; a new texture starts at 0.
    revision_ = 0;
}

Color Texture::pixel(int x, int y) const {
    // Outside the picture the answer is transparent black, so callers may probe past the edges.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    // Four bytes per pixel, row after row: with a width of 16, pixel (3, 2) starts at (2 * 16 + 3)
    // * 4 = 140. The casts come before the multiplication so that it is not done in int.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
    return {pixels_[i] / 255.0f, pixels_[i + 1] / 255.0f, pixels_[i + 2] / 255.0f, pixels_[i + 3] / 255.0f};
}

void Texture::setPixel(int x, int y, const Color& c) {
    // A write outside the picture is dropped and leaves the revision as it was.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
    pixels_[i] = toByte(c.r);
    pixels_[i + 1] = toByte(c.g);
    pixels_[i + 2] = toByte(c.b);
    pixels_[i + 3] = toByte(c.a);
    // Counts every write inside the picture, even one that stores the same colour.
    ++revision_;
}

std::shared_ptr<Texture> Texture::solid(int w, int h, const Color& c) { return std::make_shared<Texture>(w, h, c); }

// The result's revision is already w * h, one step for each setPixel() call, so compare revisions
// for a difference and do not expect 0.
std::shared_ptr<Texture> Texture::gradient(int w, int h, const Color& from, const Color& to, bool vertical) {
    auto t = std::make_shared<Texture>(w, h);
    const int steps = vertical ? h : w;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = vertical ? y : x;
            // Dividing by steps - 1 makes the last row or column exactly the end colour: 5 steps
            // give 0, 0.25, 0.5, 0.75 and 1. A single step would divide by zero, so it takes the
            // start colour.
            const float f = steps > 1 ? static_cast<float>(i) / static_cast<float>(steps - 1) : 0.0f;
            t->setPixel(x, y, Color::lerp(from, to, f));
        }
    return t;
}

std::shared_ptr<Texture> Texture::checker(int w, int h, int cell, const Color& a, const Color& b) {
    // A cell below 1 would divide by zero in the loop.
    cell = std::max(1, cell);
    auto t = std::make_shared<Texture>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t->setPixel(x, y, ((x / cell + y / cell) % 2 == 0) ? a : b);
    return t;
}

std::shared_ptr<Texture> Texture::loadImage(const std::filesystem::path& file, std::string& error) {
    int w = 0, h = 0, n = 0;
    // The final 4 makes stb deliver RGBA whatever the file holds, which the size computed below
    // relies on; n only receives the file's own channel count.
    stbi_uc* data = stbi_load(file.string().c_str(), &w, &h, &n, 4);
    if (!data) {
        const char* why = stbi_failure_reason();
        error = file.filename().generic_string() + ": cannot read the image (" + (why ? why : "unknown reason") + ")";
        return nullptr;
    }
    auto t = std::make_shared<Texture>();
    t->width_ = w;
    t->height_ = h;
    // Copies the pixels, because stb's buffer has to go back through stbi_image_free().
    t->pixels_.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(data);
    return t;
}

bool Texture::savePng(const std::filesystem::path& file, std::string& error) const {
    if (width_ <= 0 || height_ <= 0) {
        error = "an empty texture has no picture to write";
        return false;
    }
    // The last argument is the length of a row in bytes; rows have no padding between them.
    if (!stbi_write_png(file.string().c_str(), width_, height_, 4, pixels_.data(), width_ * 4)) {
        error = "cannot write " + file.generic_string();
        return false;
    }
    return true;
}

std::shared_ptr<Texture> Texture::fromDescription(std::string_view text, std::string& error) {
    json::Value j;
    if (!renderjson::parseText(text, j, error)) return nullptr;
    return fromJson(j, error);
}

// Stops at the first problem, with its position in error. The pattern is built only once its own
// keys have passed, and wrap and filter are set on the finished texture.
std::shared_ptr<Texture> Texture::fromJson(const json::Value& j, std::string& error) {
    using renderjson::at;
    using renderjson::readColor;
    if (!j.isObject()) {
        error = at(j) + "a texture description must be a JSON object";
        return nullptr;
    }
    // Gives out the fallback when the key is absent, which counts as success; false means the
    // value was there but could not be read as a string.
    auto text = [&](const char* key, const char* fallback, std::string& out) {
        out = fallback;
        const json::Value* v = j.find(key);
        return !v || renderjson::readString(*v, out, error);
    };
    std::string kind;
    if (!text("generate", "", kind)) return nullptr;
    // Used when the description has no "size".
    int w = 16, h = 16;
    if (const json::Value* s = j.find("size")) {
        if (!s->isArray() || s->size() != 2 || !s->items()[0].isInteger() || !s->items()[1].isInteger()) {
            error = at(*s) + "\"size\": expected [width, height] in whole pixels";
            return nullptr;
        }
        const auto iw = s->items()[0].asInt(), ih = s->items()[1].asInt();
        // Checked on the value as read, before the casts to int, so a huge number cannot turn into
        // a small valid one.
        if (iw < 1 || ih < 1 || iw > kMaxGeneratedSide || ih > kMaxGeneratedSide) {
            error = at(*s) + "\"size\": each side must be between 1 and " + std::to_string(kMaxGeneratedSide);
            return nullptr;
        }
        w = static_cast<int>(iw);
        h = static_cast<int>(ih);
    }
    // Works like text() for colours, and adds the key's name to the error so that "from" and "to"
    // can be told apart.
    auto colorAt = [&](const char* key, Color fallback, Color& out) {
        out = fallback;
        const json::Value* v = j.find(key);
        if (!v) return true;
        if (!readColor(*v, out, error)) {
            error += std::string(" (\"") + key + "\")";
            return false;
        }
        return true;
    };
    std::shared_ptr<Texture> t;
    if (kind == "solid") {
        Color c;
        if (!colorAt("color", Color{}, c)) return nullptr;
        t = solid(w, h, c);
    } else if (kind == "gradient") {
        Color a, b;
        if (!colorAt("from", Color{0, 0, 0, 1}, a) || !colorAt("to", Color{}, b)) return nullptr;
        std::string dir;
        if (!text("direction", "vertical", dir)) return nullptr;
        if (dir != "vertical" && dir != "horizontal") {
            // find() cannot return null here: the fallback is a valid direction, so a wrong one
            // must have come from the key.
            error = at(*j.find("direction")) + "\"direction\": expected \"vertical\" or \"horizontal\", found \"" + dir + "\"";
            return nullptr;
        }
        t = gradient(w, h, a, b, dir == "vertical");
    } else if (kind == "checker") {
        Color a{}, b{0, 0, 0, 1};
        // Either both colours are given or neither; without the key, b is opaque black.
        if (const json::Value* cs = j.find("colors")) {
            if (!cs->isArray() || cs->size() != 2) {
                error = at(*cs) + "\"colors\": expected two colours";
                return nullptr;
            }
            if (!readColor(cs->items()[0], a, error) || !readColor(cs->items()[1], b, error)) return nullptr;
        }
        int cell = 8;
        if (const json::Value* c = j.find("cell")) {
            // The upper limit also keeps the value within int for the cast below.
            if (!c->isInteger() || c->asInt() < 1 || c->asInt() > kMaxGeneratedSide) {
                error = at(*c) + "\"cell\": expected a whole number of pixels from 1";
                return nullptr;
            }
            cell = static_cast<int>(c->asInt());
        }
        t = checker(w, h, cell, a, b);
    } else {
        const json::Value* g = j.find("generate");
        // g is null when the key is missing; the message then points at the whole description.
        error = at(g ? *g : j) + "\"generate\": expected \"solid\", \"gradient\" or \"checker\", found \"" + kind + "\"";
        return nullptr;
    }
    std::string wrap, filter;
    if (!text("wrap", "repeat", wrap) || !text("filter", "bilinear", filter)) return nullptr;
    // Only "clamp" and "point" are compared; any other string gives Repeat and Bilinear without an
    // error.
    t->wrap = wrap == "clamp" ? TextureWrap::Clamp : TextureWrap::Repeat;
    t->filter = filter == "point" ? TextureFilter::Point : TextureFilter::Bilinear;
    return t;
}

std::shared_ptr<Texture> Texture::loadFile(const std::filesystem::path& file, std::string& error) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".json") {
        json::Value j;
        if (!renderjson::parseFile(file, j, error)) return nullptr;
        auto t = fromJson(j, error);
        // fromJson() reports only a position inside the text, so the file's name is added here.
        if (!t) error = file.filename().generic_string() + ":" + error;
        return t;
    }
    return loadImage(file, error);
}

// Lets the asset cache load a Texture by its type, through the same choice by extension as
// loadFile().
LONGSHOT_REGISTER(TextureLoader) {
    AssetCache::instance().addLoader(typeid(Texture), [](const std::filesystem::path& f, std::string& e) {
        return std::static_pointer_cast<Asset>(Texture::loadFile(f, e));
    });
}

}  // namespace longshot
