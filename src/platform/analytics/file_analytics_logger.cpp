/*
 * Appends events as JSON lines to a file, flushing after each one. The constructor opens the file
 * and sets the writing flag; the first failure, there or in a later write, clears it with one
 * warning, and later events are dropped here without a retry.
 */
#include "platform/analytics/file_analytics_logger.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include <fmt/format.h>

#include "platform/runtime/json.h"
#include "platform/runtime/log.h"

namespace longshot {

namespace fs = std::filesystem;

FileAnalyticsLogger::FileAnalyticsLogger(fs::path file, std::string sessionId, WallClock clock)
    : file_(std::move(file)), session_(std::move(sessionId)), clock_(std::move(clock)) {
    // An empty clock falls back to system time; a caller can pass its own to get repeatable
    // timestamps.
    if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
    std::error_code ec;
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    out_.open(file_, std::ios::out | std::ios::app | std::ios::binary);
    if (!out_) {
        // A directory error is preferred because it explains why the open failed; errno serves
        // when the directory step reported none.
        fail(ec ? ec.message() : std::strerror(errno));
        return;
    }
    writing_ = true;
}

void FileAnalyticsLogger::logEvent(const std::string& name) {
    if (!writing_) return;
    out_ << line(clock_(), session_, name) << '\n';
    // Pushes the line out of the stream buffer now, so a write error shows in the check below and
    // not at some later event.
    out_.flush();
    if (!out_) fail(std::strerror(errno));
}

void FileAnalyticsLogger::fail(const std::string& why) {
    writing_ = false;
    log::warn("analytics: cannot write {} ({}); events go to the log only", file_.string(), why);
}

std::string FileAnalyticsLogger::line(std::chrono::system_clock::time_point time, const std::string& session,
                                      const std::string& name) {
    // Through the JSON writer, so that quotes or control characters in a name can't break a line.
    return fmt::format(R"({{"time": {}, "session": {}, "name": {}}})", json::dump(json::Value::string(isoUtc(time))),
                       json::dump(json::Value::string(session)), json::dump(json::Value::string(name)));
}

std::string FileAnalyticsLogger::isoUtc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto ms = time_point_cast<milliseconds>(time);
    auto millis = static_cast<long long>(ms.time_since_epoch().count() % 1000);
    auto secs = system_clock::to_time_t(time_point_cast<seconds>(ms));
    // Both casts truncate toward zero: 1.5 s before 1970 is -1500 ms, giving millis -500 and secs
    // -1, corrected to 500 and -2, which prints as 23:59:58.500.
    if (millis < 0) {  // before 1970: the remainder counts back from the next second
        millis += 1000;
        secs -= 1;
    }
    std::tm tm{};
    gmtime_r(&secs, &tm);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min, tm.tm_sec, millis);
}

}  // namespace longshot
