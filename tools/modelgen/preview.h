#pragma once
// A small software rasteriser that draws models (posed by a clip) into a PNG, so a change to
// the generator can be looked at without the game.
#include <string>
#include <vector>

#include "geometry.h"

namespace modelgen {

struct PreviewItem {
    const Model* model;
    std::string clip;  // empty: the rest pose
    float time = 0;
};

// Draws the items side by side, seen from the front and a little above; yaw turns the camera
// around them (degrees). Returns false and sets `error` when the file cannot be written.
// World positions of every node of `model` posed by the clip at `time`, by node name.
std::vector<std::pair<std::string, vec3>> posedNodes(const Model& model, const std::string& clip, float time);

bool writePreview(const std::vector<PreviewItem>& items, const std::string& file, int width, int height, float yaw,
                  std::string& error);

}  // namespace modelgen
