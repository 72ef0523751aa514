/*
 * Puts a layer between SQLite and the platform's default VFS so tests can produce read-only and
 * disk-full conditions on demand. vOpen pairs each FaultFile with an inner file opened by the
 * default VFS, and SQLite's later calls arrive through kFaultMethods and go on to that inner file.
 * Faults enter at three points: opening, access checks and writes. The switches are process-wide
 * statics, so a value set by one test stays until something changes it.
 */
#pragma once
// A fault-injecting SQLite VFS for tests of the preferences store. It wraps the default VFS, so
// the faults behave the same for root and on any machine.
#include <atomic>
#include <cstring>
#include <string>
#include <string_view>

#include <sqlite3.h>

namespace longshot::testing_faults {

// Paths under `readOnlyUnder` act like files and directories that this process may not write;
// while `diskFull` is set every write answers that the disk is full.
struct Faults {
    // Compared as a plain text prefix: "/tmp/ro" also covers "/tmp/ro2/a.db", while a trailing
    // slash limits it to one directory. Empty turns the fault off.
    static inline std::string readOnlyUnder;
    static inline std::atomic<bool> diskFull{false};
};

// SQLite handles only sqlite3_file pointers, so base must stay the first member for the casts to
// hold. real is a separate allocation owned here: vOpen makes it, and fClose or a failed open
// frees it.
struct FaultFile {
    sqlite3_file base;
    sqlite3_file* real;
};

inline sqlite3_vfs* realVfs() {
    // A lookup made later could return this VFS itself, and forwarded calls would then recurse
    // without end.
    static sqlite3_vfs* const real = sqlite3_vfs_find(nullptr);  // taken before this VFS can be the default
    return real;
}
inline sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real; }
// SQLite passes a null name when opening a temporary file, so null must be accepted and never
// matches. The empty check matters because starts_with is true for an empty prefix.
inline bool underReadOnly(const char* path) {
    return path && !Faults::readOnlyUnder.empty() && std::string_view(path).starts_with(Faults::readOnlyUnder);
}

inline int fClose(sqlite3_file* f) {
    int rc = real(f)->pMethods ? real(f)->pMethods->xClose(real(f)) : SQLITE_OK;
    sqlite3_free(real(f));
    return rc;
}
inline int fRead(sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), p, n, o); }
inline int fWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
    // Answers before the inner file is touched, so its contents stay as they were. Truncate, sync
    // and the shared-memory calls do not look at this flag.
    if (Faults::diskFull) return SQLITE_FULL;
    return real(f)->pMethods->xWrite(real(f), p, n, o);
}
inline int fTruncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
inline int fSync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
inline int fFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
inline int fLock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
inline int fUnlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
inline int fCheckReserved(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
inline int fFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
inline int fSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
inline int fDevice(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
inline int fShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** p) {
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, p);
}
inline int fShmLock(sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); }
inline void fShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
inline int fShmUnmap(sqlite3_file* f, int del) { return real(f)->pMethods->xShmUnmap(real(f), del); }

// Version 2 includes the shared-memory methods that WAL mode needs. The two null entries are the
// version 3 memory-mapping calls, which SQLite does not make on a version 2 table.
inline const sqlite3_io_methods kFaultMethods = {2,          fClose,     fRead,          fWrite,       fTruncate,    fSync,
                                          fFileSize,  fLock,      fUnlock,        fCheckReserved, fFileControl, fSectorSize,
                                          fDevice,    fShmMap,    fShmLock,       fShmBarrier,  fShmUnmap,    nullptr,
                                          nullptr};

inline int vOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* ff = reinterpret_cast<FaultFile*>(f);
    // SQLite calls xClose after a failed open if pMethods is set, so it stays null until the inner
    // open has succeeded.
    ff->base.pMethods = nullptr;
    ff->real = static_cast<sqlite3_file*>(sqlite3_malloc(realVfs()->szOsFile));
    std::memset(ff->real, 0, static_cast<std::size_t>(realVfs()->szOsFile));
    // What the default VFS does for a file it may not write: open it for reading.
    if (underReadOnly(name) && (flags & SQLITE_OPEN_READWRITE) && (flags & SQLITE_OPEN_MAIN_DB))
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    // For a main database under the prefix, CREATE was dropped along with READWRITE, so a missing
    // file fails to open instead of being created. Journals and other file kinds keep their flags.
    int rc = realVfs()->xOpen(realVfs(), name, ff->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        sqlite3_free(ff->real);
        return rc;
    }
    if (outFlags && (flags & SQLITE_OPEN_READONLY)) *outFlags = (*outFlags & ~SQLITE_OPEN_READWRITE) | SQLITE_OPEN_READONLY;
    ff->base.pMethods = &kFaultMethods;
    return SQLITE_OK;
}
inline int vDelete(sqlite3_vfs*, const char* name, int sync) { return realVfs()->xDelete(realVfs(), name, sync); }
inline int vAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    if (flags == SQLITE_ACCESS_READWRITE && underReadOnly(name)) {
        *out = 0;
        return SQLITE_OK;
    }
    return realVfs()->xAccess(realVfs(), name, flags, out);
}
inline int vFullPath(sqlite3_vfs*, const char* name, int n, char* out) { return realVfs()->xFullPathname(realVfs(), name, n, out); }
inline int vRandomness(sqlite3_vfs*, int n, char* out) { return realVfs()->xRandomness(realVfs(), n, out); }
inline int vSleep(sqlite3_vfs*, int us) { return realVfs()->xSleep(realVfs(), us); }
inline int vCurrentTime(sqlite3_vfs*, double* t) { return realVfs()->xCurrentTime(realVfs(), t); }
inline int vLastError(sqlite3_vfs*, int n, char* out) { return realVfs()->xGetLastError(realVfs(), n, out); }
inline int vCurrentTime64(sqlite3_vfs*, sqlite3_int64* t) { return realVfs()->xCurrentTimeInt64(realVfs(), t); }

// Registers the VFS (once) and returns its name. `asDefault`: every connection opened
// afterwards without a VFS name uses it too (a command-line test has no other way in).
inline const char* faultVfs(bool asDefault = false) {
    static sqlite3_vfs vfs = [] {
        sqlite3_vfs v{};
        v.iVersion = 2;
        v.szOsFile = sizeof(FaultFile);
        v.mxPathname = realVfs()->mxPathname;
        v.zName = "longshot-faults";
        v.xOpen = vOpen;
        v.xDelete = vDelete;
        v.xAccess = vAccess;
        v.xFullPathname = vFullPath;
        v.xRandomness = vRandomness;
        v.xSleep = vSleep;
        v.xCurrentTime = vCurrentTime;
        v.xGetLastError = vLastError;
        v.xCurrentTimeInt64 = vCurrentTime64;
        sqlite3_vfs_register(&v, 0);
        return v;
    }();
    // Kept outside the one-time initializer, so a call with asDefault still takes effect after an
    // earlier call without it.
    if (asDefault) sqlite3_vfs_register(&vfs, 1);
    return vfs.zName;
}

}  // namespace longshot::testing_faults
