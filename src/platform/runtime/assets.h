#pragma once
// Assets referenced by path from scene files, loaded once and shared: data assets (a JSON file
// holding a registered record type, such as a reward table) and the handles that services fill
// (textures, sprites, materials, clips).
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace longshot {

class Asset {
public:
    virtual ~Asset() = default;
    std::string assetPath;  // relative to the content directory, as the scene wrote it
};

template <class T>
class AssetRef {
public:
    using AssetType = T;
    AssetRef() = default;
    AssetRef(std::shared_ptr<T> p) : ptr_(std::move(p)) {}
    T* get() const { return ptr_.get(); }
    T* operator->() const { return ptr_.get(); }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return bool(ptr_); }
    const std::shared_ptr<T>& shared() const { return ptr_; }
    void reset(std::shared_ptr<T> p = nullptr) { ptr_ = std::move(p); }
    std::string path() const { return ptr_ ? ptr_->assetPath : std::string(); }

private:
    std::shared_ptr<T> ptr_;
};

// Makes an asset of a given C++ type from a file. Returns null and sets `error` on failure.
// The file that a path written in content (a prefab, an asset, an entry of the build table)
// names under `contentDir`: relative, and still inside the content directory once `..` and
// symbolic links are resolved. Nullopt with `error` set otherwise, so that content can never
// make the game open a file elsewhere.
std::optional<std::filesystem::path> resolveContentPath(const std::filesystem::path& contentDir,
                                                        const std::string& written, std::string& error);

using AssetLoader = std::function<std::shared_ptr<Asset>(const std::filesystem::path& file, std::string& error)>;

// The loaded assets, by path and type. Safe to use from the background scene parse.
class AssetCache {
public:
    static AssetCache& instance();

    // Loaders for handle types (textures, clips...). A data asset needs none: its record type
    // is read from the file by the scene loader's value reader.
    void addLoader(std::type_index type, AssetLoader loader);
    const AssetLoader* loaderFor(std::type_index type) const;

    // The asset at `relativePath` (under `contentDir`), loaded on first use.
    std::shared_ptr<Asset> load(const std::filesystem::path& contentDir, const std::string& relativePath,
                                std::type_index type, std::string& error);
    void clear();

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, AssetLoader> loaders_;
    std::unordered_map<std::string, std::shared_ptr<Asset>> loaded_;
};

// Loads a data asset file (JSON: {"type": "Rewards", "fields": {...}}) through the registry.
// Installed by the scene loader.
using DataAssetReader = std::function<std::shared_ptr<Asset>(const std::filesystem::path& file,
                                                             std::type_index expected, std::string& error)>;
void setDataAssetReader(DataAssetReader reader);

}  // namespace longshot
