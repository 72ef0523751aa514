#pragma once
// Easing curves: each maps linear progress in [0, 1] to eased progress that starts at 0 and ends
// at 1. Back and elastic curves overshoot in between; callers must not assume the result stays
// inside [0, 1] before the end.
namespace longshot {

enum class Ease {
    Linear,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InSine, OutSine, InOutSine,
    InExpo, OutExpo, InOutExpo,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

// Progress outside [0, 1] is clamped first, so a late frame never runs a curve past its end.
float ease(Ease curve, float t);

// The registered name ("InOutExpo"), for messages.
const char* easeName(Ease curve);

}  // namespace longshot
