#pragma once
// The files the executable keeps in the directories of DataPaths.
#include <filesystem>
#include <string>

#include "platform/runtime/paths.h"

namespace longshot {

std::filesystem::path prefsFile(const DataPaths& paths);  // <data>/prefs.sqlite3
std::filesystem::path logFile(const DataPaths& paths);    // <state>/longshot.log

// Removes the store and SQLite's companion files (a fresh install). False with `error` set when
// a file exists and cannot be removed.
bool removePrefsStore(const std::filesystem::path& file, std::string& error);

}  // namespace longshot
