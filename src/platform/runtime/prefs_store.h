#pragma once
// The preferences store: one flat namespace of case-sensitive keys, each holding an int, a float
// or a string. Every operation is synchronous; a set has reached durable storage when it returns.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
    // Whether the store was found read-only (a read-only file, directory or file system, another
    // owner): reads work, every write fails with a saveError().
    virtual bool readOnly() const { return false; }

    void set(const std::string& key, const PrefValue& value);

    // Why the last write could not be saved; empty when it was saved. A write that could not be
    // saved keeps its value readable from this store for the session, and the next write saves
    // it along with its own. A store that keeps values in memory only (a fallback) says so here
    // from the start.
    const std::string& saveError() const { return saveError_; }
    // Called whenever saving starts failing (with the reason) or works again (with an empty
    // text), on the thread that wrote; a window shows it as a one-line notice.
    void onSaveStateChanged(std::function<void(const std::string& reason)> hook) { saveHook_ = std::move(hook); }

protected:
    // Writers report each write's outcome: the reason it was not saved, or empty.
    void reportSave(std::string error);

private:
    std::string saveError_;
    std::function<void(const std::string&)> saveHook_;
};

// Keeps values in memory only: for tests and throwaway runs.
std::unique_ptr<PrefsStore> makeMemoryPrefsStore();

struct SqlitePrefsOptions {
    std::string vfs;              // SQLite VFS by name; empty: the default (tests inject faults)
    int busyTimeoutMs = 5000;     // how long a write waits for another process's lock
};

// Opens (creating when needed) the SQLite store at `file`.
// - A file that is damaged is moved aside (renamed with a ".damaged-<timestamp>" suffix); the
//   rows that can still be read are copied into a fresh store created in its place.
// - A file that cannot be written (read-only file, directory or file system, another owner)
//   is opened read-only and left as it is: reads work, writes fail with a saveError().
// - A place where no store can be opened at all gives an in-memory store.
// Each of these is logged; `notice`, when given, receives the message.
std::unique_ptr<PrefsStore> openSqlitePrefsStore(const std::filesystem::path& file, std::string* notice = nullptr,
                                                 const SqlitePrefsOptions& options = {});

std::string describe(const PrefValue& v);  // 5, 2.5, "On" (a string escaped as escapeText does)
// Backslash escapes for a quote, a backslash, newline, tab, return and the other control
// characters, so that a key or value always prints on one line of its own.
std::string escapeText(std::string_view text);

}  // namespace longshot
