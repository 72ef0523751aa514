#pragma once
// Scene files and prefabs: JSON with comments. Loading checks every type, field, value,
// reference, operation and argument and reports every problem found as
// `file:line:column: path: message`; a scene with an error is never activated.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/runtime/assets.h"
#include "platform/runtime/scene.h"

namespace longshot {

struct LoadError {
    std::string file;
    int line = 0, column = 0;
    std::string path;  // where in the document: "/Canvas/Panels/Home GamePlayManager.info"
    std::string message;
    std::string format() const;  // "file:line:column: path: message"
};

// Every error on its own line.
std::string formatErrors(const std::vector<LoadError>& errors);

struct SceneLoadResult {
    std::unique_ptr<Scene> scene;  // null when there were errors
    std::vector<LoadError> errors;
};

// Prefabs that instance others several times grow exponentially: a load stops expanding past
// these bounds, with an error naming the chain, instead of exhausting memory.
struct PrefabLimits {
    std::size_t maxDepth = 32;                 // instances inside instances
    std::size_t maxInstancedObjects = 100000;  // objects made by the prefab instances of one load
};

class SceneLoader {
public:
    explicit SceneLoader(std::filesystem::path contentDir);

    // Builds a detached scene (no notifications run). Safe on a worker thread.
    SceneLoadResult loadFile(const std::filesystem::path& file) const;
    SceneLoadResult loadText(std::string_view text, std::string_view fileName) const;
    // Checks a scene, prefab or data asset file without keeping anything.
    std::vector<LoadError> validateFile(const std::filesystem::path& file) const;
    std::vector<LoadError> validateText(std::string_view text, std::string_view fileName) const;

    // Called with 0..1 while a file loads (from the loading thread).
    std::function<void(float)> progress;
    PrefabLimits limits;

private:
    SceneLoadResult loadTextUnguarded(std::string_view text, std::string_view fileName) const;

    std::filesystem::path contentDir_;
};

// Reads a data asset file ({"type": "Rewards", "fields": {...}}) of a registered record type
// deriving from Asset; `expected` is the referencing field's asset type (typeid(Asset): any).
// Asset paths inside it resolve under `contentDir`. The AssetCache reads data assets with this
// unless another reader is installed with setDataAssetReader.
std::shared_ptr<Asset> readDataAsset(const std::filesystem::path& file, const std::filesystem::path& contentDir,
                                     std::type_index expected, std::string& error);

// A copy of an object tree with its components and field values; references that point inside
// the original tree point into the copy. The copy is placed under `parent` (null: the root of
// the original's scene) and is created at once when that scene is running.
SceneObject* instantiate(const SceneObject& original, SceneObject* parent = nullptr);
SceneObject* instantiate(const SceneObject& original, const Vec3& position, const Quat& rotation,
                         SceneObject* parent = nullptr);

}  // namespace longshot
