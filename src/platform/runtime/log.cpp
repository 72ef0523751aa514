#include "platform/runtime/log.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <unistd.h>

namespace longshot::log {

namespace {

// Enough for a long scenario run; older lines fall off so a session that runs for hours does not
// grow without bound.
constexpr std::size_t kJournalCapacity = 20000;

spdlog::level::level_enum toSpd(Level level) {
    switch (level) {
        case Level::Debug: return spdlog::level::debug;
        case Level::Info: return spdlog::level::info;
        case Level::Warn: return spdlog::level::warn;
        case Level::Error: return spdlog::level::err;
    }
    return spdlog::level::info;
}

// Every entry point takes `mutex`, so the sinks can be the single-threaded kind and the file sink
// can be swapped while the background scene parse is logging.
struct State {
    std::mutex mutex;
    std::shared_ptr<spdlog::sinks::stderr_color_sink_st> stderrSink;
    std::shared_ptr<spdlog::sinks::basic_file_sink_st> fileSink;
    std::filesystem::path filePath;
    std::unique_ptr<spdlog::logger> logger;
    std::deque<std::string> journal;
    spdlog::level::level_enum stderrLevel = spdlog::level::info;
    bool quiet = false;

    State() {
        stderrSink = std::make_shared<spdlog::sinks::stderr_color_sink_st>();
        stderrSink->set_level(stderrLevel);
        logger = std::make_unique<spdlog::logger>("longshot", stderrSink);
        logger->set_level(spdlog::level::debug);
        logger->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
        // A crash must not swallow the lines that led up to it.
        logger->flush_on(spdlog::level::debug);
    }

    void applyStderrLevel() { stderrSink->set_level(quiet ? spdlog::level::off : stderrLevel); }
};

// Never destroyed: objects torn down at exit (a store closing, a scene unloading) may still log.
State& state() {
    static State* s = new State;
    return *s;
}

}  // namespace

void write(Level level, std::string_view message) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.logger->log(toSpd(level), message);
    if (s.journal.size() >= kJournalCapacity) s.journal.pop_front();
    s.journal.emplace_back(message);
}

bool openFile(const std::filesystem::path& file) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    if (s.fileSink && s.filePath == file) return true;

    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::shared_ptr<spdlog::sinks::basic_file_sink_st> sink;
    std::string reason;
    try {
        sink = std::make_shared<spdlog::sinks::basic_file_sink_st>(file.string(), /*truncate=*/false);
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (!sink) {
        lock.unlock();
        write(Level::Error, fmt::format("cannot open the log file {}: {}", file.string(), reason));
        return false;
    }

    sink->set_level(spdlog::level::debug);
    auto& sinks = s.logger->sinks();
    if (s.fileSink) std::erase(sinks, std::static_pointer_cast<spdlog::sinks::sink>(s.fileSink));
    sinks.push_back(sink);
    // The logger applies its pattern only to the sinks it had when the pattern was set.
    s.logger->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
    s.fileSink = std::move(sink);
    s.filePath = file;
    return true;
}

void setStderrLevel(Level level) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.stderrLevel = toSpd(level);
    s.applyStderrLevel();
}

void setQuiet(bool quiet) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.quiet = quiet;
    s.applyStderrLevel();
}

int countLines(std::string_view text) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    int n = 0;
    for (const std::string& line : s.journal)
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

void clearJournal() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.journal.clear();
}

void libraryNoiseToLog(std::string_view source, const std::function<void()>& fn) {
    std::fflush(stderr);
    std::FILE* sink = std::tmpfile();
    const int saved = sink ? ::dup(2) : -1;
    if (saved < 0 || ::dup2(::fileno(sink), 2) < 0) {
        if (saved >= 0) ::close(saved);
        if (sink) std::fclose(sink);
        fn();  // nowhere to put the noise: it goes where it always went
        return;
    }
    auto restore = [&] {
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
    };
    try {
        fn();
    } catch (...) {
        restore();
        std::fclose(sink);
        throw;
    }
    restore();
    std::rewind(sink);
    char buf[1024];
    std::string line;
    while (std::fgets(buf, sizeof buf, sink)) {
        line += buf;
        if (line.empty() || line.back() != '\n') continue;
        line.pop_back();
        if (!line.empty()) write(Level::Debug, std::string(source) + ": " + line);
        line.clear();
    }
    if (!line.empty()) write(Level::Debug, std::string(source) + ": " + line);
    std::fclose(sink);
}

}  // namespace longshot::log
