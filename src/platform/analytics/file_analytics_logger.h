#pragma once
// Appends each event as one JSON line to a file:
//   {"time": "2025-03-01T12:00:05.120Z", "session": "5f0c9a2b7d31e6a4", "name": "M1L3Start"}
// Each line is flushed as it is written, so a crash loses no reported event. A file that cannot be
// opened or written logs one warning; from then on events reach the log only, never a crash.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/analytics/analytics_logger.h"

namespace longshot {

class FileAnalyticsLogger : public AnalyticsLogger {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // Creates the file's directory when needed. `clock` empty: the system clock.
    FileAnalyticsLogger(std::filesystem::path file, std::string sessionId, WallClock clock = {});

    void logEvent(const std::string& name) override;

    const std::filesystem::path& file() const { return file_; }
    // False once the file could not be opened or written.
    bool writing() const { return writing_; }

    // The line written for an event, without its newline.
    static std::string line(std::chrono::system_clock::time_point time, const std::string& session, const std::string& name);
    // ISO-8601 in UTC with milliseconds: "2025-03-01T12:00:05.120Z".
    static std::string isoUtc(std::chrono::system_clock::time_point time);

private:
    void fail(const std::string& why);

    std::filesystem::path file_;
    std::string session_;
    WallClock clock_;
    std::ofstream out_;
    bool writing_ = false;
};

}  // namespace longshot
