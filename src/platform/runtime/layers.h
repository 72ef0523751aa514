#pragma once
// Layers and layer masks. A scene object has one layer, 0 to 31; a mask is a 32-bit set of layers.
// Scene files write layer numbers; code names the layers that mean something to the game and the
// platform with the constants below, never with bare numbers.
#include <cstdint>

namespace longshot {

using LayerMask = std::uint32_t;
inline constexpr LayerMask kAllLayers = 0xFFFFFFFFu;
inline constexpr LayerMask layerBit(int layer) { return LayerMask(1) << (static_cast<unsigned>(layer) % 32u); }

inline constexpr int kDefaultLayer = 0;      // props, enemy hit boxes
inline constexpr int kBreakableLayer = 1;    // breakable objects
inline constexpr int kCharacterLayer = 13;   // the player and the characters; the rig's casts leave it out
inline constexpr int kWaterSkipLayer = 18;   // left out of the weapon's mask for the second cast through water
inline constexpr int kDetectableLayer = 24;  // what doors and detector tags sense

}  // namespace longshot
