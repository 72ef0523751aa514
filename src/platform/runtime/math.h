#pragma once
// Vectors, rotations and colours. Y is up, Z is forward, X is right; angles are degrees.
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace longshot {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
    static Color lerp(const Color& a, const Color& b, float t);
};

inline constexpr float kDeg2Rad = 0.017453292519943295f;
inline constexpr float kRad2Deg = 57.29577951308232f;

// Rotation by z about Z, then x about X, then y about Y.
Quat euler(float x, float y, float z);
inline Quat euler(const Vec3& e) { return euler(e.x, e.y, e.z); }
// The angles that `euler` turns back into q, each in [0, 360).
Vec3 eulerAngles(const Quat& q);

// Rotation whose forward (+Z) points along `forward` with up as close to `up` as possible.
Quat lookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));
float angleBetween(const Quat& a, const Quat& b);  // degrees
Quat rotateTowards(const Quat& from, const Quat& to, float maxDegrees);

inline Vec3 forwardOf(const Quat& q) { return q * Vec3(0, 0, 1); }
inline Vec3 upOf(const Quat& q) { return q * Vec3(0, 1, 0); }
inline Vec3 rightOf(const Quat& q) { return q * Vec3(1, 0, 0); }

inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }
float moveTowards(float current, float target, float maxDelta);
float smoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float dt);

}  // namespace longshot
