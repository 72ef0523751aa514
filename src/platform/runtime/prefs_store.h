#pragma once
// The preferences store: one flat namespace of case-sensitive keys, each holding an int, a float
// or a string. Every operation is synchronous; a set has reached durable storage when it returns.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace longshot {

using PrefValue = std::variant<int, float, std::string>;

class PrefsStore {
public:
    virtual ~PrefsStore() = default;

    // A get of a missing key, or of a key holding another type, yields the default.
    virtual int getInt(const std::string& key, int def = 0) const = 0;
    virtual float getFloat(const std::string& key, float def = 0.0f) const = 0;
    virtual std::string getString(const std::string& key, const std::string& def = "") const = 0;

    virtual void setInt(const std::string& key, int value) = 0;
    virtual void setFloat(const std::string& key, float value) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;

    virtual bool hasKey(const std::string& key) const = 0;
    virtual void deleteKey(const std::string& key) = 0;
    virtual void deleteAll() = 0;

    // The stored value with its type, for tools (the prefs command, the inspector, scenarios).
    virtual std::optional<PrefValue> get(const std::string& key) const = 0;
    // Every key in byte order.
    virtual std::vector<std::string> keys() const = 0;
    // Whether values outlive the process (false for the in-memory store and its fallbacks).
    virtual bool persistent() const = 0;

    void set(const std::string& key, const PrefValue& value);
};

// Keeps values in memory only: for tests and throwaway runs.
std::unique_ptr<PrefsStore> makeMemoryPrefsStore();

// Opens (creating when needed) the SQLite store at `file`. A file that cannot be opened or is
// damaged is moved aside (renamed with a ".damaged-<timestamp>" suffix), the reason is logged,
// and a fresh store is created in its place; `notice`, when given, receives that message.
std::unique_ptr<PrefsStore> openSqlitePrefsStore(const std::filesystem::path& file,
                                                 std::string* notice = nullptr);

std::string describe(const PrefValue& v);  // 5, 2.5, "On"

}  // namespace longshot
