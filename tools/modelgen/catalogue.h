#pragma once
// Every model the generator makes, by module.
#include <vector>

#include "geometry.h"

namespace modelgen {

std::vector<Model> weapons();
std::vector<Model> props();
std::vector<Model> terrains();

// All of them, in a fixed order.
std::vector<Model> allModels();

}  // namespace modelgen
