// Feeds arbitrary bytes to the glTF importer, as a .glb or as .gltf text. Errors are expected;
// crashes, hangs and sanitizer reports are not. A model that loads must hold together: meshes
// whose indices stay inside their vertices, nodes whose parents and children agree, skins and
// clips that name existing nodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/render/model.h"
#include "platform/runtime/log.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace longshot;
    log::setQuiet(true);
    std::string error;
    // No folder: a file that names other files is refused, never read from the disk.
    auto m = Model::loadMemory(data, size, "fuzz.gltf", {}, error);
    if (!m) {
        require(!error.empty());
        return 0;
    }
    for (const ModelMesh& mm : m->meshes) {
        std::string e;
        require(mm.mesh && mm.mesh->validate(e));
        require(mm.materials.size() == mm.mesh->subMeshes.size());
        for (int mat : mm.materials) require(mat >= -1 && mat < static_cast<int>(m->materials.size()));
    }
    const int nodes = static_cast<int>(m->nodes.size());
    for (int i = 0; i < nodes; ++i) {
        const ModelNode& n = m->nodes[static_cast<std::size_t>(i)];
        require(n.parent >= -1 && n.parent < nodes);
        for (int c : n.children) require(c >= 0 && c < nodes && m->nodes[static_cast<std::size_t>(c)].parent == i);
        require(n.mesh >= -1 && n.mesh < static_cast<int>(m->meshes.size()));
        require(n.skin >= -1 && n.skin < static_cast<int>(m->skins.size()));
    }
    for (const ModelSkin& s : m->skins) {
        require(s.joints.size() == s.inverseBind.size());
        for (int j : s.joints) require(j >= 0 && j < nodes);
    }
    for (const auto& c : m->clips)
        for (const NodeTrack& t : c->tracks) require(t.rotation.times.size() == t.rotation.values.size());
    return 0;
}
