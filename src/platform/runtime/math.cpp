/*
 * Converts rotations to and from Euler angles and steps values towards a target. The extraction
 * formulas in eulerAngles hold only for the order euler multiplies in, so the two must change
 * together. rotateTowards takes its step fraction from angleBetween. The functions keep no state
 * of their own; smoothDamp relies on its caller to pass the same velocity back on the next call.
 */
#include "platform/runtime/math.h"

#include <algorithm>

namespace longshot {

Color Color::lerp(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Quat euler(float x, float y, float z) {
    const Quat qx = glm::angleAxis(x * kDeg2Rad, Vec3(1, 0, 0));
    const Quat qy = glm::angleAxis(y * kDeg2Rad, Vec3(0, 1, 0));
    const Quat qz = glm::angleAxis(z * kDeg2Rad, Vec3(0, 0, 1));
    // Applied right to left: z first, then x, then y.
    return qy * qx * qz;
}

static float wrap360(float a) {
    // fmod keeps the sign, so -30 becomes 330. Rounding noise just below zero would end up next to
    // 360, hence the snap to 0.
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    if (a >= 360.0f - 1e-4f) a = 0.0f;
    return a;
}

Vec3 eulerAngles(const Quat& qIn) {
    const Quat q = glm::normalize(qIn);
    // R = Ry * Rx * Rz; the matrix element m[2][1] (row 1, column 2 in math notation) is -sin(x).
    const glm::mat3 m = glm::mat3_cast(q);
    const float sx = -m[2][1];
    float x, y, z;
    if (std::abs(sx) < 0.99999f) {
        x = std::asin(std::clamp(sx, -1.0f, 1.0f));
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: fold z into y.
        x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        // Only y - z (for x = 90) or y + z (for x = -90) can be recovered here: euler(90, 50, 20)
        // reads back as (90, 30, 0), the same rotation.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return {wrap360(x * kRad2Deg), wrap360(y * kRad2Deg), wrap360(z * kRad2Deg)};
}

Quat lookRotation(const Vec3& forward, const Vec3& up) {
    const float len = glm::length(forward);
    if (len < 1e-6f) return Quat(1, 0, 0, 0);
    const Vec3 f = forward / len;
    Vec3 r = glm::cross(up, f);
    // With up parallel to forward the cross product vanishes and can't be normalized, so X stands
    // in for up, then Z if forward lies along X too.
    if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(1, 0, 0), f);
    if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(0, 0, 1), f);
    r = glm::normalize(r);
    const Vec3 u = glm::cross(f, r);
    glm::mat3 m;
    m[0] = r;
    m[1] = u;
    m[2] = f;
    return glm::normalize(glm::quat_cast(m));
}

float angleBetween(const Quat& a, const Quat& b) {
    // q and -q are the same rotation, hence abs; min keeps rounding above 1 from making acos
    // return NaN.
    const float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    return 2.0f * std::acos(d) * kRad2Deg;
}

Quat rotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
    const float angle = angleBetween(from, to);
    if (angle <= 1e-4f) return to;
    return glm::slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

float moveTowards(float current, float target, float maxDelta) {
    if (std::abs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

float smoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    // Approximates e^-x: x = 0.4 gives about 0.670.
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    const float maxChange = maxSpeed * smoothTime;
    change = std::clamp(change, -maxChange, maxChange);
    const float t = current - change;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * exp;
    float out = t + (change + temp) * exp;
    // True when the step reached or passed the real target, which then ends the motion with zero
    // velocity.
    if ((target - current > 0.0f) == (out > target)) {
        out = target;
        velocity = (out - target) / std::max(dt, 1e-6f);
    }
    return out;
}

}  // namespace longshot
