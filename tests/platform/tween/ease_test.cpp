/*
 * Checks the easing curves from several sides: exact ends and clamping, hand-worked values along
 * the way, mirror symmetry of the in-out forms, and the names under which the registry knows them.
 * The first and last tests walk one shared list of curves, while the two between them carry their
 * own selections. A curve missing from the shared list is not checked for its ends or its name, so
 * the list has to grow with the enum.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "platform/runtime/registry.h"
#include "platform/tween/ease.h"

namespace longshot {
namespace {

// Each curve may appear only once, because the registry test compares the number of distinct names
// with the length of this array.
constexpr Ease kAll[] = {
    Ease::Linear,
    Ease::InQuad, Ease::OutQuad, Ease::InOutQuad,
    Ease::InCubic, Ease::OutCubic, Ease::InOutCubic,
    Ease::InSine, Ease::OutSine, Ease::InOutSine,
    Ease::InExpo, Ease::OutExpo, Ease::InOutExpo,
    Ease::InBack, Ease::OutBack, Ease::InOutBack,
    Ease::InElastic, Ease::OutElastic, Ease::InOutElastic,
    Ease::InBounce, Ease::OutBounce, Ease::InOutBounce,
};

TEST(Ease, EveryCurveStartsAtZeroEndsAtOneAndClampsOutsideProgress) {
    for (Ease e : kAll) {
        SCOPED_TRACE(easeName(e));
        // Exact on purpose. The plain formula for InExpo, 2^(10(t - 1)), gives 1/1024 at t = 0, so
        // the ends cannot be left to the formula alone.
        EXPECT_EQ(ease(e, 0.0f), 0.0f);
        EXPECT_EQ(ease(e, 1.0f), 1.0f);
        EXPECT_EQ(ease(e, -0.5f), 0.0f);
        EXPECT_EQ(ease(e, 7.0f), 1.0f);
    }
}

// Values worked out by hand from each curve's closed form.
TEST(Ease, MidPointsPerFamily) {
    struct Case {
        Ease e;
        float t;
        float want;
    };
    const float pi = 3.14159265f;
    // Many in-out values follow from the in curve: at 0.25 it is half of the in curve at 0.5, as
    // with 0.25 / 2 = 0.125 for InOutQuad. InOutBack does not fit this, so its value has to be
    // worked out separately.
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::InSine, 0.5f, 1 - std::cos(pi / 4)},
        {Ease::OutSine, 0.5f, std::sin(pi / 4)},
        {Ease::InOutSine, 0.25f, (1 - std::cos(pi / 4)) / 2},
        {Ease::InExpo, 0.5f, 1.0f / 32},
        {Ease::OutExpo, 0.5f, 1 - 1.0f / 32},
        {Ease::InOutExpo, 0.25f, 1.0f / 64},
        {Ease::InOutExpo, 0.5f, 0.5f},
        // Back curves dip below 0 (in) or rise above 1 (out) on the way.
        {Ease::InBack, 0.5f, -0.0876975f},
        {Ease::OutBack, 0.5f, 1.0876975f},
        {Ease::InOutBack, 0.25f, -0.0996818f},
        {Ease::InElastic, 0.5f, -0.015625f},
        {Ease::OutElastic, 0.5f, 1.015625f},
        {Ease::InOutElastic, 0.5f, 0.5f},
        {Ease::InBounce, 0.5f, 0.234375f},
        {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::InOutBounce, 0.25f, 0.1171875f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(easeName(c.e)) + " at " + std::to_string(c.t));
        EXPECT_NEAR(ease(c.e, c.t), c.want, 1e-5f);
    }
}

TEST(Ease, InOutCurvesAreSymmetricAboutTheMiddle) {
    for (Ease e : {Ease::InOutQuad, Ease::InOutCubic, Ease::InOutSine, Ease::InOutExpo, Ease::InOutBack,
                   Ease::InOutElastic, Ease::InOutBounce}) {
        SCOPED_TRACE(easeName(e));
        // Points mirrored about the middle must add up to 1; for InOutQuad, 0.125 at 0.25 pairs
        // with 0.875 at 0.75.
        for (float t : {0.1f, 0.3f, 0.45f}) EXPECT_NEAR(ease(e, t) + ease(e, 1 - t), 1.0f, 1e-5f);
    }
}

TEST(Ease, SceneFilesNameEveryCurve) {
    const EnumInfo* info = Registry::instance().findEnum(typeid(Ease));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, "Ease");
    std::set<std::string> names;
    for (Ease e : kAll) {
        const std::string* n = info->nameOf(static_cast<std::int64_t>(e));
        // Stops the test before the pointer is read, because a curve without a registered name
        // yields null.
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(*n, easeName(e));
        names.insert(*n);
    }
    // A smaller set would mean that two curves share a name and could not be told apart when read
    // back.
    EXPECT_EQ(names.size(), std::size(kAll));
    const std::int64_t* v = info->valueOf("InOutExpo");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(static_cast<Ease>(*v), Ease::InOutExpo);
}

}  // namespace
}  // namespace longshot
