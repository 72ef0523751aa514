/*
 * Expands the given paths into a list of files, then checks models through the importer and the
 * rest through the scene loader. Problems with the paths themselves are collected first and
 * printed ahead of the file errors. Both go into the counts that decide the summary and the return
 * value.
 */
#include "app/validate.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "platform/render/model.h"
#include "platform/runtime/scene_loader.h"

namespace longshot {

namespace fs = std::filesystem;

namespace {

bool endsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isModelFile(const fs::path& p) {
    const std::string name = p.filename().string();
    return endsWith(name, ".glb") || endsWith(name, ".gltf");
}

// Filters what a directory walk finds, by case-sensitive name ending: "a.scene.json" is taken,
// "a.json" and "a.GLB" are not. A file named directly in `paths` skips this filter.
bool isCheckedFile(const fs::path& p) {
    const std::string name = p.filename().string();
    return endsWith(name, ".scene.json") || endsWith(name, ".prefab.json") || endsWith(name, ".asset.json") || isModelFile(p);
}

}  // namespace

int validatePaths(const std::vector<fs::path>& paths, const fs::path& contentDir, std::ostream& out) {
    std::vector<fs::path> files;
    std::vector<std::string> problems;
    for (const fs::path& p : paths) {
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            // A directory named like a scene file was almost certainly meant to be one.
            if (isCheckedFile(p)) {
                problems.push_back(fmt::format("{}: is a directory, not a file", p.string()));
                continue;
            }
            std::vector<fs::path> found;
            // The error_code overloads report an unreadable directory through `ec` instead of
            // throwing. The walk then ends, and files found before that are still checked.
            for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec)) {
                if (!isCheckedFile(it->path())) continue;
                if (it->is_regular_file(ec)) found.push_back(it->path());
                else if (it->is_directory(ec)) problems.push_back(fmt::format("{}: is a directory, not a file", it->path().string()));
            }
            if (ec) problems.push_back(fmt::format("{}: cannot read the directory: {}", p.string(), ec.message()));
            // Directory order is unspecified, so sorting keeps the report repeatable. Each
            // directory is sorted by itself, which preserves the order of the arguments.
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else if (fs::exists(p, ec)) {
            files.push_back(p);
        } else {
            problems.push_back(fmt::format("{}: no such file or directory", p.string()));
        }
    }

    SceneLoader loader(contentDir);
    // A path problem counts as one error and one bad file. One missing path plus one scene with
    // three errors ends as "4 errors in 2 of 2 files", which is why the summary adds
    // problems.size() to the total.
    std::size_t errors = problems.size(), badFiles = problems.size();
    for (auto& line : problems) out << line << '\n';
    for (const fs::path& f : files) {
        // Models are read whole through the importer: a file that loads at all is usable.
        if (isModelFile(f)) {
            std::string error;
            if (Model::loadFile(f, error)) continue;
            ++badFiles, ++errors;
            out << f.string() << ": " << error << '\n';
            continue;
        }
        const auto found = loader.validateFile(f);
        if (found.empty()) continue;
        ++badFiles;
        errors += found.size();
        for (const LoadError& e : found) out << e.format() << '\n';
    }
    if (errors == 0) {
        out << fmt::format("{} file{} checked, no errors\n", files.size(), files.size() == 1 ? "" : "s");
        return 0;
    }
    out << fmt::format("{} error{} in {} of {} file{}\n", errors, errors == 1 ? "" : "s", badFiles,
                       files.size() + problems.size(), files.size() + problems.size() == 1 ? "" : "s");
    return 1;
}

}  // namespace longshot
