#include "app/app_files.h"

#include <system_error>

namespace longshot {

namespace fs = std::filesystem;

fs::path prefsFile(const DataPaths& paths) { return paths.dataDir / "prefs.sqlite3"; }

fs::path logFile(const DataPaths& paths) { return paths.stateDir / "longshot.log"; }

bool removePrefsStore(const fs::path& file, std::string& error) {
    // A leftover write-ahead log would otherwise be replayed into the new store.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::path p = file;
        p += suffix;
        std::error_code ec;
        fs::remove(p, ec);
        if (ec) {
            error = p.string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

}  // namespace longshot
