#pragma once
// The characters: one humanoid skeleton shared by every character, its clips, and the bodies
// built on it.
#include <array>
#include <string>
#include <vector>

#include "geometry.h"

namespace modelgen {

// The skeleton's joints, parents before children. "Left" is the character's own left (+X).
inline constexpr std::array<const char*, 19> kJointNames{
    "Hips",         "Spine",        "Chest",        "Neck",          "Head",
    "LeftShoulder", "LeftUpperArm", "LeftLowerArm", "LeftHand",      "RightShoulder",
    "RightUpperArm", "RightLowerArm", "RightHand",  "LeftUpperLeg",  "LeftLowerLeg",
    "LeftFoot",     "RightUpperLeg", "RightLowerLeg", "RightFoot"};

std::vector<Model> characters();
// The player's first-person arms: forearms and hands on their own small skeleton.
Model firstPersonHands();

}  // namespace modelgen
