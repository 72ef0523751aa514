#pragma once
// Small readers shared by the render asset loaders (internal to the render library). Errors
// name the line and column of the offending value.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/runtime/assets.h"
#include "platform/runtime/json.h"
#include "platform/runtime/math.h"

namespace longshot::renderjson {

// "line:column: " of a value, for messages.
std::string at(const json::Value& v);
// [r, g, b], [r, g, b, a] (0..1) or "#RRGGBB" / "#RRGGBBAA".
bool readColor(const json::Value& j, Color& out, std::string& error);
bool readVec2(const json::Value& j, Vec2& out, std::string& error);
bool readNumber(const json::Value& j, float& out, std::string& error);
bool readString(const json::Value& j, std::string& out, std::string& error);
// The file's text as a JSON object.
bool parseText(std::string_view text, json::Value& out, std::string& error);
bool parseFile(const std::filesystem::path& file, json::Value& out, std::string& error);

// An asset named relative to the file that refers to it, loaded (and shared) through the cache.
template <class T>
std::shared_ptr<T> loadBeside(const std::filesystem::path& file, const std::string& relative, std::string& error) {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::weakly_canonical(file.parent_path() / relative, ec);
    if (ec) target = (file.parent_path() / relative).lexically_normal();
    auto asset = AssetCache::instance().load(target.parent_path(), target.filename().string(), typeid(T), error);
    auto typed = std::dynamic_pointer_cast<T>(asset);
    if (asset && !typed) error = "\"" + relative + "\" is not the expected kind of asset";
    if (!typed && error.empty()) error = "cannot load \"" + relative + "\"";
    if (!typed) error = "\"" + relative + "\": " + error;
    return typed;
}

}  // namespace longshot::renderjson
