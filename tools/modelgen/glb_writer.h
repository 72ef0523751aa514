#pragma once
// Writes a model as binary glTF 2.0 (.glb).
#include <string>
#include <vector>

#include "geometry.h"

namespace modelgen {

// The file's bytes; the same model always gives the same bytes.
std::vector<unsigned char> toGlb(const Model& model);

// Reads a .glb back through a conforming loader and checks what the game relies on: one scene,
// triangles with positions, normals and colours, skins whose joints carry the skeleton's names
// and every clip's channels aimed at nodes. Returns the problems found, one per line.
std::string checkGlb(const std::string& file);

}  // namespace modelgen
