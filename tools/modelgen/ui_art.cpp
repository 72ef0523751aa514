// The user-interface pictures, drawn from signed distance functions with one pixel of
// anti-aliasing, so every edge is smooth at any size they were drawn for.
#include "ui_art.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <glm/glm.hpp>
#include <stb_image_write.h>

namespace modelgen {

namespace {

using glm::vec2;
using glm::vec4;
using Sdf = std::function<float(vec2)>;
constexpr float kPi = 3.14159265358979f;

// Splits 0xRRGGBB into channels from 0 to 1 and ignores higher bits; opacity comes only from `a`.
// 0xffd34a becomes about 1.0, 0.83, 0.29.
vec4 hex(unsigned v, float a = 1.0f) {
    return {((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f, a};
}

// `half` is the full half size with the rounding included, so r must not exceed its smaller side.
// The box is shrunk by r, measured, then grown again. For half 31 and r 14, the centre gives q =
// -17 and a distance of -17 - 14 = -31.
float sdRoundRect(vec2 p, vec2 centre, vec2 half, float r) {
    const vec2 q = glm::abs(p - centre) - half + vec2(r);
    return glm::length(glm::max(q, vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}
float sdCircle(vec2 p, vec2 c, float r) { return glm::length(p - c) - r; }
// A line with round caps of radius r. Clamping h holds the nearest point between the ends, which
// makes the caps. The ends must differ, since the squared length is a divisor.
float sdSegment(vec2 p, vec2 a, vec2 b, float r) {
    const vec2 pa = p - a, ba = b - a;
    const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - r;
}
// Needs at least one point. Keeps the smallest squared distance to an edge and takes the root once
// at the end. The sign flips at each edge crossed by a horizontal ray, so concave outlines such as
// stars work, in either winding.
float sdPolygon(vec2 p, const std::vector<vec2>& v) {
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1.0f;
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        const vec2 e = v[j] - v[i], w = p - v[i];
        const vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        // One comparison includes equality and the other does not, so a corner exactly level with
        // p is not counted for both of its edges.
        const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

// An RGBA picture with y running down, as PNG files store it.
class Picture {
public:
    // Starts fully clear. While drawing, pixels hold premultiplied colour; only png() turns them
    // back to straight colour.
    Picture(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w * h), vec4(0)) {}

    // Paints `colour` over the shape (inside where the distance is negative).
    void fill(const Sdf& sdf, vec4 colour) {
        each([&](vec2 p, vec4& d) { over(d, colour, coverage(sdf(p))); });
    }
    // A vertical gradient from `top` to `bottom` inside the shape.
    void gradient(const Sdf& sdf, vec4 top, vec4 bottom, float y0, float y1) {
        each([&](vec2 p, vec4& d) {
            // Clamped, so rows beyond y0 and y1 keep the end colours. The two must differ. With 3
            // and 61, row position 32 gives exactly half.
            const float t = std::clamp((p.y - y0) / (y1 - y0), 0.0f, 1.0f);
            over(d, glm::mix(top, bottom, t), coverage(sdf(p)));
        });
    }
    // Removes what lies inside the shape.
    void cut(const Sdf& sdf) {
        // All four channels shrink together because colour is premultiplied; scaling alpha alone
        // would brighten the edge once png() divides by it. It cuts through everything painted so
        // far, so it must follow the fills it is meant to open.
        each([&](vec2 p, vec4& d) { d *= 1.0f - coverage(sdf(p)); });
    }
    // A soft shadow: opacity falls from `alpha` at distance -inner to 0 at +outer.
    void soft(const Sdf& sdf, float alpha, float inner, float outer) {
        each([&](vec2 p, vec4& d) {
            // With inner 8 and outer 12, the shape's own edge gives t = 8 / 20 = 0.4. The smooth
            // curve turns that into 0.648 of alpha, so an alpha of 0.85 leaves about 0.55 there.
            const float t = std::clamp((sdf(p) + inner) / (inner + outer), 0.0f, 1.0f);
            const float a = alpha * (1 - t * t * (3 - 2 * t));
            over(d, vec4(0, 0, 0, 1), a);
        });
    }

    std::vector<unsigned char> png() const {
        std::vector<unsigned char> rgba(px_.size() * 4);
        for (std::size_t i = 0; i < px_.size(); ++i) {
            const vec4 c = px_[i];
            // Stored straight (not premultiplied); fully clear pixels carry black.
            const vec4 s = c.a > 0 ? vec4(glm::vec3(c) / c.a, c.a) : vec4(0);
            // Rounds to the nearest byte, so 0.5 is stored as 128. The clamp also catches colours
            // brightened past 1 by the drawing code.
            for (int k = 0; k < 4; ++k) rgba[i * 4 + static_cast<std::size_t>(k)] = static_cast<unsigned char>(std::lround(std::clamp(s[k], 0.0f, 1.0f) * 255.0f));
        }
        std::vector<unsigned char> out;
        // The writer takes a plain function pointer, so the lambda cannot capture; the output
        // vector travels through the context pointer instead. Data is appended, so it may arrive
        // in several pieces.
        stbi_write_png_to_func(
            [](void* ctx, void* data, int size) {
                auto* o = static_cast<std::vector<unsigned char>*>(ctx);
                o->insert(o->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
            },
            &out, w_, h_, 4, rgba.data(), w_ * 4);
        return out;
    }

private:
    // Turns a distance in pixels into opacity: 1 at -0.5 or less, 0.5 on the edge, 0 at 0.5 or
    // more. Shapes must therefore return distances in pixel units; a scaled distance would blur or
    // harden the edge.
    static float coverage(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }
    // Premultiplied "over".
    static void over(vec4& d, vec4 c, float a) {
        // White at alpha 0.5 on a half covered pixel gives k = 0.25. Over opaque black that leaves
        // grey 0.25 and alpha 0.25 + 0.75 = 1.
        const float k = c.a * a;
        d = vec4(glm::vec3(c) * k, k) + d * (1.0f - k);
    }
    template <class F>
    void each(F f) {
        // Samples pixel centres. A shape whose edge lies at x = 1 then has distance 0.5 at pixel 0
        // and -0.5 at pixel 1, so edges on whole numbers come out crisp. The pixel is passed by
        // reference and changed in place.
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) f(vec2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f), px_[static_cast<std::size_t>(y * w_ + x)]);
    }
    int w_, h_;
    std::vector<vec4> px_;
};

// These helpers capture by value, so the returned function outlives its arguments and can be
// stored or nested.
Sdf roundRect(vec2 c, vec2 half, float r) {
    return [=](vec2 p) { return sdRoundRect(p, c, half, r); };
}
Sdf circle(vec2 c, float r) {
    return [=](vec2 p) { return sdCircle(p, c, r); };
}
Sdf segment(vec2 a, vec2 b, float r) {
    return [=](vec2 p) { return sdSegment(p, a, b, r); };
}
Sdf polygon(std::vector<vec2> v) {
    return [v = std::move(v)](vec2 p) { return sdPolygon(p, v); };
}
Sdf unite(Sdf a, Sdf b) {
    return [=](vec2 p) { return std::min(a(p), b(p)); };
}
// The negated distance turns b inside out, so only the part of a outside b stays negative.
// Swapping the arguments gives a different shape.
Sdf subtract(Sdf a, Sdf b) {
    return [=](vec2 p) { return std::max(a(p), -b(p)); };
}
Sdf intersect(Sdf a, Sdf b) {
    return [=](vec2 p) { return std::max(a(p), b(p)); };
}
// `width` is the whole stroke, centred on the radius: radius 20 with width 3 covers 18.5 to 21.5.
Sdf ring(vec2 c, float r, float width) {
    return [=](vec2 p) { return std::abs(sdCircle(p, c, r)) - width * 0.5f; };
}

UiPicture panel(const std::string& name, vec4 rim, vec4 top, vec4 bottom, float radius) {
    Picture p(64, 64);
    const vec2 c(32, 32), half(31, 31);
    p.fill(roundRect(c, half, radius), rim);
    // The inset of 3 is taken from the size and the radius alike, which keeps the corners
    // concentric and the rim equally wide all round. The radius must be at least 3.
    p.gradient(roundRect(c, half - vec2(3), radius - 3), top, bottom, 3, 61);
    // A faint highlight along the top. Intersecting with the face stops it from spilling onto the
    // rim at the corners.
    p.fill(intersect(roundRect(c, half - vec2(3), radius - 3), roundRect({32, 4.5f}, {27, 1.5f}, 1.5f)), vec4(1, 1, 1, 0.12f));
    return {name, p.png()};
}

// A chunky button: a darker lip under a face with a gradient; pressing sinks the face.
UiPicture button(const std::string& name, vec4 face, float lift, float light) {
    Picture p(64, 64);
    const vec4 base = vec4(glm::vec3(face) * 0.62f, 1);
    p.fill(roundRect({32, 32}, {31, 31}, 16), vec4(0.05f, 0.07f, 0.12f, 0.9f));
    p.fill(roundRect({32, 33}, {30, 30}, 15), base);
    const vec4 top = vec4(glm::min(glm::vec3(face) * (1.18f * light), glm::vec3(1)), 1);
    const vec4 bottom = vec4(glm::vec3(face) * (0.92f * light), 1);
    // Centre and half height both lose half of lift, so the top stays at y = 2 and only the bottom
    // moves, to 62 - lift. The lip reaches y = 63: lift 5 shows 6 pixels of it, lift 1 shows 2.
    const float fy = 32 - lift * 0.5f;
    p.gradient(roundRect({32, fy}, {30, 30 - lift * 0.5f}, 15), top, bottom, 2, 60 - lift);
    p.fill(intersect(roundRect({32, fy}, {30, 30 - lift * 0.5f}, 15), roundRect({32, 5}, {24, 1.5f}, 1.5f)), vec4(1, 1, 1, 0.28f));
    return {name, p.png()};
}

UiPicture roundButton(const std::string& name, float lift, float light) {
    Picture p(64, 64);
    p.fill(circle({32, 32}, 31), vec4(0.05f, 0.07f, 0.12f, 0.9f));
    p.fill(circle({32, 33}, 30), hex(0x0e1628));
    // The top stays at y = 2 as in button(), but a circle must shrink in both directions, so a
    // larger lift also makes the face narrower: radius 27.5 at lift 5.
    p.gradient(circle({32, 32 - lift * 0.5f}, 30 - lift * 0.5f), vec4(glm::vec3(hex(0x2c3e62)) * light, 1),
               vec4(glm::vec3(hex(0x1a2744)) * light, 1), 2, 60 - lift);
    p.fill(ring({32, 32 - lift * 0.5f}, 28 - lift * 0.5f, 2), vec4(hex(0x6f8fbf).r, hex(0x6f8fbf).g, hex(0x6f8fbf).b, 0.7f));
    return {name, p.png()};
}

UiPicture shadow() {
    Picture p(64, 64);
    // The rectangle spans 12 to 52 and the fade reaches 12 further, so it ends exactly at the
    // picture's border and is not cut off.
    p.soft(roundRect({32, 32}, {20, 20}, 10), 0.85f, 8, 12);
    return {"shadow", p.png()};
}

// `top` and `bottom` are ignored for a trough. The fill has the same outline as the trough's inner
// area, so the two line up when drawn over each other at the same size; change both together.
UiPicture bar(const std::string& name, vec4 top, vec4 bottom, bool trough) {
    Picture p(64, 32);
    if (trough) {
        p.fill(roundRect({32, 16}, {31, 15}, 11), hex(0x6f8fbf, 0.9f));
        p.gradient(roundRect({32, 16}, {29, 13}, 9), hex(0x060a14, 0.9f), hex(0x141e34, 0.9f), 3, 29);
    } else {
        p.gradient(roundRect({32, 16}, {29, 13}, 9), top, bottom, 3, 29);
        p.fill(intersect(roundRect({32, 16}, {29, 13}, 9), roundRect({32, 7}, {24, 2}, 2)), vec4(1, 1, 1, 0.3f));
    }
    return {name, p.png()};
}

UiPicture plate() {
    Picture p(64, 64);
    p.fill(roundRect({32, 32}, {31, 31}, 12), vec4(0, 0, 0, 0.45f));
    return {"plate", p.png()};
}

std::vector<vec2> starPoints(vec2 c, float outer, float inner) {
    std::vector<vec2> v;
    for (int i = 0; i < 10; ++i) {
        // Starts at -90 degrees, which is up because y runs down, and steps 36 degrees. Even
        // points use the outer radius and odd ones the inner.
        const float a = -kPi * 0.5f + static_cast<float>(i) * kPi / 5;
        const float r = i % 2 ? inner : outer;
        v.push_back(c + vec2(std::cos(a), std::sin(a)) * r);
    }
    return v;
}

std::vector<UiPicture> icons() {
    const vec4 white = hex(0xf2f5fa), dark = hex(0x14203a), gold = hex(0xffd34a), goldDark = hex(0xc88a10);
    std::vector<UiPicture> out;
    // Gives every icon a fresh, clear 64 by 64 picture. Within an icon the order of calls matters,
    // as later shapes cover earlier ones.
    auto add = [&](const std::string& name, const std::function<void(Picture&)>& draw) {
        Picture p(64, 64);
        draw(p);
        out.push_back({name, p.png()});
    };
    add("icon_coin", [&](Picture& p) {
        p.fill(circle({32, 33}, 27), goldDark);
        // Same disc 2 pixels higher, so the darker one shows as a lip at the bottom.
        p.fill(circle({32, 31}, 27), gold);
        p.fill(ring({32, 31}, 20, 3), goldDark);
        p.fill(polygon(starPoints({32, 32}, 13, 5.5f)), goldDark);
        p.fill(roundRect({22, 20}, {4, 2.5f}, 2), vec4(1, 1, 1, 0.5f));
    });
    add("icon_pause", [&](Picture& p) {
        p.fill(roundRect({22, 32}, {7, 22}, 3), white);
        p.fill(roundRect({42, 32}, {7, 22}, 3), white);
    });
    add("icon_play", [&](Picture& p) { p.fill(polygon({{18, 10}, {52, 32}, {18, 54}}), white); });
    auto speaker = [&](Picture& p) {
        p.fill(roundRect({14, 32}, {6, 9}, 2), white);
        p.fill(polygon({{16, 23}, {32, 10}, {32, 54}, {16, 41}}), white);
    };
    add("icon_sound", [&](Picture& p) {
        speaker(p);
        // Negative to the right of x = 36, so intersecting keeps only the arcs facing away from
        // the speaker.
        const Sdf right = [](vec2 q) { return 36 - q.x; };
        p.fill(intersect(ring({30, 32}, 12, 4), right), white);
        p.fill(intersect(ring({30, 32}, 22, 4), right), white);
    });
    add("icon_sound_off", [&](Picture& p) {
        speaker(p);
        p.fill(segment({40, 22}, {56, 42}, 3), white);
        p.fill(segment({56, 22}, {40, 42}, 3), white);
    });
    add("icon_settings", [&](Picture& p) {
        Sdf gear = circle({32, 32}, 19);
        for (int i = 0; i < 8; ++i) {
            const float a = static_cast<float>(i) * kPi / 4;
            const vec2 d(std::cos(a), std::sin(a));
            // Each tooth starts at 18, inside the disc of 19, so no gap opens, and ends at 26 + 5
            // = 31, within the border. unite() copies the old gear; holding it by reference would
            // make the new one call itself.
            gear = unite(gear, segment(vec2(32) + d * 18.0f, vec2(32) + d * 26.0f, 5));
        }
        p.fill(subtract(gear, circle({32, 32}, 8)), white);
    });
    add("icon_lock", [&](Picture& p) {
        // Keeps the ring above y = 30. The two segments below stand at 32 - 13 and 32 + 13 with
        // half the ring's width, so they continue the arc down into the body.
        p.fill(intersect(ring({32, 26}, 13, 6), [](vec2 q) { return q.y - 30; }), white);
        p.fill(segment({19, 26}, {19, 32}, 3), white);
        p.fill(segment({45, 26}, {45, 32}, 3), white);
        p.fill(subtract(roundRect({32, 43}, {20, 15}, 4), unite(circle({32, 40}, 4.5f), segment({32, 42}, {32, 50}, 2))), white);
    });
    add("icon_star", [&](Picture& p) {
        p.fill(polygon(starPoints({32, 35}, 29, 12)), goldDark);
        p.fill(polygon(starPoints({32, 33}, 29, 12)), gold);
        p.fill(polygon(starPoints({32, 33}, 16, 6.5f)), vec4(1, 1, 1, 0.25f));
    });
    add("icon_star_empty", [&](Picture& p) {
        const Sdf s = polygon(starPoints({32, 33}, 29, 12));
        p.fill(s, vec4(0, 0, 0, 0.35f));
        p.fill([s](vec2 q) { return std::abs(s(q)) - 1.8f; }, white);
    });
    add("icon_back", [&](Picture& p) {
        p.fill(segment({16, 32}, {50, 32}, 4.5f), white);
        p.fill(segment({16, 32}, {32, 16}, 4.5f), white);
        p.fill(segment({16, 32}, {32, 48}, 4.5f), white);
    });
    add("icon_heart", [&](Picture& p) {
        const vec4 red = hex(0xe8443a);
        // At y = 30 the outer sides of the circles lie at about 10.5 and 53.5, where the
        // triangle's corners sit, so the outline runs on without a step.
        const Sdf heart = unite(unite(circle({22, 24}, 13), circle({42, 24}, 13)), polygon({{10.5f, 30}, {53.5f, 30}, {32, 54}}));
        p.fill(heart, red);
        p.fill(circle({19, 20}, 4), vec4(1, 1, 1, 0.45f));
    });
    add("icon_ammo", [&](Picture& p) {
        const vec4 brass = hex(0xe0a83a), lead = hex(0xb8bcc4);
        for (float x : {18.0f, 32.0f, 46.0f}) {
            p.fill(roundRect({x, 40}, {5, 14}, 1.5f), brass);
            p.fill(unite(roundRect({x, 22}, {5, 5}, 1), circle({x, 17}, 5)), lead);
            p.fill(roundRect({x, 52}, {6, 2}, 1), glm::mix(brass, dark, 0.3f));
        }
    });
    add("icon_skull", [&](Picture& p) {
        p.fill(unite(circle({32, 28}, 20), roundRect({32, 46}, {11, 8}, 3)), white);
        p.cut(circle({24, 29}, 5.5f));
        p.cut(circle({40, 29}, 5.5f));
        p.cut(polygon({{32, 35}, {35, 41}, {29, 41}}));
        for (float x : {27.0f, 32.0f, 37.0f}) p.cut(segment({x, 49}, {x, 54}, 1));
    });
    add("crosshair", [&](Picture& p) {
        p.fill(ring({32, 32}, 12, 2.5f), white);
        p.fill(circle({32, 32}, 2.5f), white);
        // The ticks begin at 18 - 1.5 = 16.5 and the ring ends at 13.25, which leaves a clear gap.
        // Their outer caps stop at 29.5.
        for (vec2 d : {vec2(1, 0), vec2(-1, 0), vec2(0, 1), vec2(0, -1)}) p.fill(segment(vec2(32) + d * 18.0f, vec2(32) + d * 28.0f, 1.5f), white);
    });
    return out;
}

}  // namespace

std::vector<UiPicture> uiPictures() {
    std::vector<UiPicture> out;
    out.push_back(panel("panel", hex(0x6f8fbf), hex(0x1d2d50, 0.94f), hex(0x121c34, 0.94f), 14));
    out.push_back(panel("panel_light", hex(0x9fb0c8), hex(0xe8eef6), hex(0xc8d4e4), 12));
    out.push_back(panel("banner", hex(0xffd070), hex(0xffb020), hex(0xe08a10), 10));
    out.push_back(plate());
    out.push_back(shadow());
    const struct {
        const char* name;
        unsigned face;
    } kinds[] = {{"primary", 0xffb020}, {"secondary", 0x3d6e9e}, {"danger", 0xd8402c}};
    // The states differ only in lift and light: hover brightens the raised face, and pressed
    // lowers it from 5 to 1 and darkens it. The suffixes become part of the file names.
    for (const auto& k : kinds) {
        const std::string n = std::string("button_") + k.name;
        out.push_back(button(n, hex(k.face), 5, 1.0f));
        out.push_back(button(n + "_hover", hex(k.face), 5, 1.12f));
        out.push_back(button(n + "_pressed", hex(k.face), 1, 0.88f));
    }
    out.push_back(button("button_disabled", hex(0x6a7284), 5, 0.9f));
    out.push_back(roundButton("button_round", 5, 1.0f));
    out.push_back(roundButton("button_round_hover", 5, 1.25f));
    out.push_back(roundButton("button_round_pressed", 1, 0.85f));
    out.push_back(bar("bar", {}, {}, true));
    out.push_back(bar("bar_fill", hex(0x7ce070), hex(0x34a03a), false));
    out.push_back(bar("bar_fill_danger", hex(0xff7a5a), hex(0xc02a1a), false));
    // Moves the PNG bytes out of the temporary list, which lives until the loop ends.
    for (UiPicture& p : icons()) out.push_back(std::move(p));
    return out;
}

}  // namespace modelgen
