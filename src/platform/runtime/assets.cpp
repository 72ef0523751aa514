/*
 * Finds, loads and shares the assets that content names by path. A load first resolves the path
 * inside the content directory, then looks in the cache, and on a miss runs a registered loader
 * or, for data asset types, the installed reader or readDataAsset. Two mutexes guard the shared
 * state, one for the cache and its loaders and one for the reader, and neither is held while a
 * file is being read.
 */
#include "platform/runtime/assets.h"

#include "platform/runtime/registry.h"
#include "platform/runtime/scene_loader.h"

namespace longshot {

namespace fs = std::filesystem;

namespace {

// Made on first use, so a reader can be installed during static initialisation of another file.
std::mutex& readerMutex() {
    static std::mutex m;
    return m;
}

DataAssetReader& installedReader() {
    static DataAssetReader r;
    return r;
}

bool isDataAssetType(std::type_index type) {
    // A request for plain Asset accepts any data asset; other types must be registered as assets.
    if (type == std::type_index(typeid(Asset))) return true;
    const TypeInfo* t = Registry::instance().find(type);
    return t && t->isAsset;
}

}  // namespace

std::optional<fs::path> resolveContentPath(const fs::path& contentDir, const std::string& written, std::string& error) {
    const fs::path rel = fs::path(written).lexically_normal();
    // Checked on the normalised text, before touching the disk: a/../b.json becomes b.json and
    // passes, while a/../../b.json becomes ../b.json and is refused.
    if (written.empty() || rel.is_absolute() || rel.has_root_name() || rel.empty() || *rel.begin() == "..") {
        error = "expected a path relative to the content directory, inside it";
        return std::nullopt;
    }
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(contentDir, ec);
    if (ec) {
        error = "cannot resolve the content directory \"" + contentDir.generic_string() + "\": " + ec.message();
        return std::nullopt;
    }
    // Resolves links in the part that exists and tolerates a missing remainder, so a missing file
    // is reported later by load. The root went through the same call, otherwise the comparison
    // below could mix two spellings of one directory.
    const fs::path file = fs::weakly_canonical(root / rel, ec);
    if (ec) {
        error = "cannot resolve the path: " + ec.message();
        return std::nullopt;
    }
    const fs::path inside = file.lexically_relative(root);
    if (inside.empty() || *inside.begin() == ".." || inside.is_absolute()) {
        error = "leads out of the content directory through a symbolic link (to \"" + file.generic_string() + "\")";
        return std::nullopt;
    }
    return file;
}

void setDataAssetReader(DataAssetReader reader) {
    std::lock_guard lock(readerMutex());
    installedReader() = std::move(reader);
}

AssetCache& AssetCache::instance() {
    static AssetCache cache;
    return cache;
}

void AssetCache::addLoader(std::type_index type, AssetLoader loader) {
    std::lock_guard lock(mutex_);
    loaders_[type] = std::move(loader);
}

const AssetLoader* AssetCache::loaderFor(std::type_index type) const {
    std::lock_guard lock(mutex_);
    auto it = loaders_.find(type);
    return it == loaders_.end() ? nullptr : &it->second;
}

std::shared_ptr<Asset> AssetCache::load(const fs::path& contentDir, const std::string& relativePath, std::type_index type,
                                        std::string& error) {
    const auto resolved = resolveContentPath(contentDir, relativePath, error);
    if (!resolved) return nullptr;
    const fs::path rel = fs::path(relativePath).lexically_normal();
    const fs::path& file = *resolved;
    std::error_code ec;
    // The resolved path lets different spellings share one entry, and the type name keeps the same
    // file loaded as two types apart.
    const std::string key = file.generic_string() + '\n' + type.name();

    // Copied out under the lock, so it can be called after the lock is released even if the table
    // changes.
    AssetLoader loader;
    {
        std::lock_guard lock(mutex_);
        if (auto it = loaded_.find(key); it != loaded_.end()) return it->second;
        if (auto it = loaders_.find(type); it != loaders_.end()) loader = it->second;
    }
    if (!fs::exists(file, ec)) {
        error = "no such file in the content directory \"" + contentDir.generic_string() + "\"";
        return nullptr;
    }
    // Loaded without the lock: a data asset may refer to further assets, and a slow file must not
    // stall the main thread's lookups. Two threads loading one path keep the first result.
    std::shared_ptr<Asset> asset;
    if (loader) {
        asset = loader(file, error);
    } else if (isDataAssetType(type)) {
        DataAssetReader reader;
        {
            std::lock_guard lock(readerMutex());
            reader = installedReader();
        }
        asset = reader ? reader(file, type, error) : readDataAsset(file, contentDir, type, error);
    } else {
        error = std::string("no loader is registered for this kind of asset (") + type.name() + ")";
        return nullptr;
    }
    if (!asset) {
        // Keeps the promise that a null result comes with a reason, even when the loader gave
        // none.
        if (error.empty()) error = "the loader gave no asset";
        return nullptr;
    }
    // Set before the asset enters the cache, where other threads can see it; a path the loader
    // chose is kept.
    if (asset->assetPath.empty()) asset->assetPath = rel.generic_string();
    std::lock_guard lock(mutex_);
    return loaded_.emplace(key, std::move(asset)).first->second;
}

void AssetCache::clear() {
    std::lock_guard lock(mutex_);
    // Drops the cache's share only: assets still held elsewhere live on, and the next load of such
    // a path makes a second instance.
    loaded_.clear();
}

}  // namespace longshot
