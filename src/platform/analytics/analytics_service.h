#pragma once
// The engine's analytics: every event goes to an in-memory journal (tests and scenarios count
// it), to the log, and to the logger behind it, by default a FileAnalyticsLogger on
// <data dir>/analytics.jsonl once the application has said where the data directory is.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/analytics/analytics_logger.h"
#include "platform/runtime/engine.h"

namespace longshot {

// Events of this run, counted by name.
class AnalyticsJournal {
public:
    void record(const std::string& name);
    int count(const std::string& name) const;
    int total() const { return static_cast<int>(events_.size()); }
    const std::vector<std::string>& events() const { return events_; }  // in order
    void clear();

private:
    std::vector<std::string> events_;
    std::map<std::string, int, std::less<>> counts_;
};

class AnalyticsService : public EngineService, public AnalyticsLogger {
public:
    static AnalyticsService& of(Engine& engine);
    AnalyticsService();
    ~AnalyticsService() override;

    // Events from now on are appended to <dir>/analytics.jsonl.
    void setDirectory(const std::filesystem::path& dir);
    // Replaces the logger behind the journal (null: the log only).
    void setLogger(std::unique_ptr<AnalyticsLogger> logger);
    AnalyticsLogger* logger() const { return logger_.get(); }

    void logEvent(const std::string& name) override;

    AnalyticsJournal& journal() { return journal_; }
    const AnalyticsJournal& journal() const { return journal_; }

    // A new random id per service, so that the lines of one run can be told from the next.
    const std::string& sessionId() const { return session_; }

private:
    std::string session_;
    std::unique_ptr<AnalyticsLogger> logger_;
    AnalyticsJournal journal_;
    bool toldNoLogger_ = false;
};

}  // namespace longshot
