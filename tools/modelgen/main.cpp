// modelgen: writes the game's models (content/models/*.glb) and user-interface pictures
// (content/ui/*.png). The same program always writes the same bytes.
//
//   modelgen --out CONTENT_DIR
//   modelgen --check FILE.glb...     (reads the files back and reports problems)
//   modelgen --joints MODEL [--clip CLIP] [--time S]   (node positions in that pose, for hit boxes)
//   modelgen --preview FILE.png --models rifleman,sniper [--clip idle,walk] [--time 0.3] [--yaw 25]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "catalogue.h"
#include "glb_writer.h"
#include "preview.h"
#include "ui_art.h"

namespace fs = std::filesystem;
using namespace modelgen;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: modelgen --out CONTENT_DIR\n"
                 "       modelgen --check FILE.glb...\n"
                 "       modelgen --preview FILE.png --models NAME[,NAME...] [--clip CLIP[,CLIP...]] [--time S] [--yaw DEG]\n");
    return 2;
}

// Binary mode keeps the bytes exactly as given, with no newline translation. A file that could not
// be opened is reported here too, since writing to such a stream leaves it in a failed state.
bool writeFile(const fs::path& p, const std::vector<unsigned char>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bool(f);
}

}  // namespace

// Exit codes are 0 for success, 1 when a check, lookup or write fails, and 2 for a bad command
// line.
int main(int argc, char** argv) {
    std::string out, preview, names, clip, joints;
    float time = 0, yaw = 25;
    // Everything after --check is a file name, so this runs before the option loop, which would
    // reject those names. With no file given, --check falls through to that loop and gets the
    // usage text.
    if (argc >= 3 && std::string(argv[1]) == "--check") {
        std::string problems;
        for (int i = 2; i < argc; ++i) problems += checkGlb(argv[i]);
        std::fputs(problems.c_str(), stderr);
        return problems.empty() ? 0 : 1;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i on to the value, so the loop does not then read that value as an option.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "modelgen: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--out") out = next();
        else if (a == "--preview") preview = next();
        else if (a == "--models") names = next();
        else if (a == "--joints") joints = next();
        else if (a == "--clip") clip = next();
        else if (a == "--time") time = std::strtof(next().c_str(), nullptr);
        else if (a == "--yaw") yaw = std::strtof(next().c_str(), nullptr);
        else return usage();
    }
    const std::vector<Model> models = allModels();
    if (!joints.empty()) {
        for (const Model& m : models)
            if (m.name == joints) {
                // The clip name is used whole here, not split at commas as it is for a preview. A
                // name that matches no clip gives the rest pose.
                for (const auto& [name, p] : posedNodes(m, clip, time)) std::printf("%-16s %7.3f %7.3f %7.3f\n", name.c_str(), p.x, p.y, p.z);
                return 0;
            }
        std::fprintf(stderr, "modelgen: no model named %s\n", joints.c_str());
        return 1;
    }
    // Exactly one of --out and --preview must be given: both or neither ends in the usage text.
    if (out.empty() == preview.empty()) return usage();

    if (!preview.empty()) {
        std::vector<PreviewItem> items;
        std::stringstream ss(names);
        std::string n;
        while (std::getline(ss, n, ',')) {
            // Points into models, which must therefore stay alive and unchanged until the preview
            // is written.
            const Model* found = nullptr;
            for (const Model& m : models)
                if (m.name == n) found = &m;
            if (!found) {
                std::fprintf(stderr, "modelgen: no model named %s\n", n.c_str());
                return 1;
            }
            std::stringstream cs(clip);
            std::string c;
            // Each model is paired with each clip: models a,b with clips idle,walk give a/idle,
            // a/walk, b/idle, b/walk, left to right. Without --clip the inner loop never runs, and
            // the model gets one item with an empty clip name.
            bool any = false;
            while (std::getline(cs, c, ',')) items.push_back({found, c, time}), any = true;
            if (!any) items.push_back({found, "", time});
        }
        if (items.empty()) return usage();
        std::string error;
        if (!writePreview(items, preview, 960, 540, yaw, error)) {
            std::fprintf(stderr, "modelgen: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }

    const fs::path modelDir = fs::path(out) / "models", uiDir = fs::path(out) / "ui";
    // Taking an error code stops create_directories from throwing. The code is not examined,
    // because a directory that could not be made shows up below as a file that cannot be written.
    std::error_code ec;
    fs::create_directories(modelDir, ec);
    fs::create_directories(uiDir, ec);
    for (const Model& m : models) {
        std::size_t tris = 0;
        for (const MeshData& md : m.meshes) tris += md.triangles();
        // The first failure ends the run, and files written before it stay on disk.
        if (!writeFile(modelDir / (m.name + ".glb"), toGlb(m))) {
            std::fprintf(stderr, "modelgen: cannot write %s\n", (modelDir / (m.name + ".glb")).c_str());
            return 1;
        }
        std::printf("%-24s %5zu triangles %2zu clips\n", m.name.c_str(), tris, m.clips.size());
    }
    for (const UiPicture& p : uiPictures()) {
        if (!writeFile(uiDir / (p.name + ".png"), p.png)) {
            std::fprintf(stderr, "modelgen: cannot write %s\n", (uiDir / (p.name + ".png")).c_str());
            return 1;
        }
    }
    return 0;
}
