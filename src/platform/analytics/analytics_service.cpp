/*
 * Takes events by name, keeps them in order and counted in memory, logs them, then passes them to
 * the logger behind the service, if there is one. The session id is drawn once at construction, so
 * file loggers made by later setDirectory calls share it.
 */
#include "platform/analytics/analytics_service.h"

#include <random>

#include <fmt/format.h>

#include "platform/analytics/file_analytics_logger.h"
#include "platform/runtime/log.h"

namespace longshot {

namespace {

// Not from the engine's generator: a session id must not shift the game's seeded draws.
std::string newSessionId() {
    std::random_device rd;
    // Two draws fill the high and low halves; the format pads with zeros, so an id has 16 hex
    // digits.
    const std::uint64_t v = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    return fmt::format("{:016x}", v);
}

}  // namespace

void AnalyticsJournal::record(const std::string& name) {
    events_.push_back(name);
    ++counts_[name];
}

int AnalyticsJournal::count(const std::string& name) const {
    // Looks up with find, since operator[] would add a zero entry for a name that was never
    // recorded.
    auto it = counts_.find(name);
    return it == counts_.end() ? 0 : it->second;
}

void AnalyticsJournal::clear() {
    events_.clear();
    counts_.clear();
}

AnalyticsService& AnalyticsService::of(Engine& engine) {
    if (auto* s = engine.service<AnalyticsService>()) return *s;
    return engine.addService(std::make_unique<AnalyticsService>());
}

AnalyticsService::AnalyticsService() : session_(newSessionId()) {}
AnalyticsService::~AnalyticsService() = default;

void AnalyticsService::setDirectory(const std::filesystem::path& dir) {
    logger_ = std::make_unique<FileAnalyticsLogger>(dir / "analytics.jsonl", session_);
}

void AnalyticsService::setLogger(std::unique_ptr<AnalyticsLogger> logger) { logger_ = std::move(logger); }

void AnalyticsService::logEvent(const std::string& name) {
    journal_.record(name);
    log::info("analytics: event {}", name);
    if (logger_) {
        logger_->logEvent(name);
    } else if (!toldNoLogger_) {
        // Set once and not reset here, so the notice appears at most once per service.
        toldNoLogger_ = true;
        log::info("analytics: no data directory set; events go to the log only");
    }
}

}  // namespace longshot
