/*
 * Gathers the models into one list, characters and hands first, then moves each group's out of its
 * temporary vector.
 */
#include "catalogue.h"

#include "humanoid.h"

namespace modelgen {

std::vector<Model> allModels() {
    std::vector<Model> all = characters();
    all.push_back(firstPersonHands());
    for (auto* group : {&weapons, &props, &terrains})
        for (Model& m : (*group)()) all.push_back(std::move(m));
    return all;
}

}  // namespace modelgen
