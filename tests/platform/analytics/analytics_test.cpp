/*
 * Checks that analytics events end up as JSON lines on disk, as counts in the service's journal
 * and as lines in the log. Where exact time stamps matter, the file logger is given its clock as a
 * function, so the expected text is fixed. The file tests work in one scratch directory per
 * process, removed before and after each of them. They read the file back while loggers are still
 * open, so they depend on lines being flushed as they are written.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/analytics/analytics_service.h"
#include "platform/analytics/file_analytics_logger.h"
#include "platform/runtime/json.h"
#include "platform/runtime/log.h"

namespace longshot {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::system_clock;

system_clock::time_point at(long long msSinceEpoch) { return system_clock::time_point(milliseconds(msSinceEpoch)); }

// A missing file gives an empty list, and the newline after the last record adds no empty entry,
// so the size equals the number of records.
std::vector<std::string> readLines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

struct TempDir : ::testing::Test {
    TempDir() { log::setQuiet(true); }
    // The process id keeps test processes that run side by side out of each other's files. Nothing
    // is created here, so a test that logs into the directory also needs the logger to make the
    // missing parents.
    fs::path dir = fs::path(testing::TempDir()) / ("analytics-" + std::to_string(::getpid()));
    void SetUp() override { fs::remove_all(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST(AnalyticsTime, IsIso8601InUtcWithMilliseconds) {
    struct Case {
        long long ms;
        const char* text;
    };
    // The last case lies 1 ms before the epoch and must round down to 23:59:59.999 of the previous
    // day; division that truncates toward zero would give second 0 and -1 ms.
    for (const Case& c : {Case{0, "1970-01-01T00:00:00.000Z"}, Case{1709294405120, "2024-03-01T12:00:05.120Z"},
                          Case{951782400999, "2000-02-29T00:00:00.999Z"}, Case{-1, "1969-12-31T23:59:59.999Z"}})
        EXPECT_EQ(FileAnalyticsLogger::isoUtc(at(c.ms)), c.text) << c.ms;
}

TEST_F(TempDir, EachEventIsOneJsonLineAppendedAndReadableAtOnce) {
    const fs::path file = dir / "nested" / "analytics.jsonl";
    {
        FileAnalyticsLogger logger(file, "s1", [] { return at(1709294405120); });
        ASSERT_TRUE(logger.writing());
        logger.logEvent("M1L3Start");
        // Flushed per line: a reader sees it while the logger is still open.
        EXPECT_EQ(readLines(file), std::vector<std::string>{R"({"time": "2024-03-01T12:00:05.120Z", "session": "s1", "name": "M1L3Start"})"});
    }
    FileAnalyticsLogger again(file, "s2", [] { return at(0); });
    again.logEvent("odd \"name\"\n");
    const auto lines = readLines(file);
    ASSERT_EQ(lines.size(), 2u) << "a second run appends";
    json::ParseResult r = json::parse(lines[1]);
    ASSERT_TRUE(r) << lines[1];
    EXPECT_EQ(r.value->find("name")->asString(), "odd \"name\"\n");
    EXPECT_EQ(r.value->find("session")->asString(), "s2");
}

TEST_F(TempDir, AFileThatCannotBeOpenedWarnsOnceAndEventsStillReachTheLog) {
    fs::create_directories(dir);
    // A path that runs through a regular file cannot be opened by any user, even one whom
    // permissions do not stop.
    std::ofstream(dir / "blocker") << "a file where a directory should be";
    log::clearJournal();
    AnalyticsService service;
    service.setLogger(std::make_unique<FileAnalyticsLogger>(dir / "blocker" / "analytics.jsonl", "s"));
    service.logEvent("M2L1Start");
    service.logEvent("M2L1Fail");
    EXPECT_EQ(log::countLines("cannot write"), 1);
    EXPECT_EQ(log::countLines("analytics: event M2L1"), 2);
    EXPECT_EQ(service.journal().total(), 2);
}

TEST_F(TempDir, TheServiceCountsByNameAndWritesToTheDataDirectory) {
    AnalyticsService first;
    first.logEvent("before the directory is known");
    first.setDirectory(dir);
    for (const char* n : {"M1L1Start", "M1L1Start", "M1L1Complete"}) first.logEvent(n);
    EXPECT_EQ(first.journal().count("M1L1Start"), 2);
    EXPECT_EQ(first.journal().count("M1L1Complete"), 1);
    EXPECT_EQ(first.journal().count("M1L1"), 0) << "names count whole, not by part";

    AnalyticsService second;
    second.setDirectory(dir);
    second.logEvent("M1L1Fail");
    EXPECT_NE(first.sessionId(), second.sessionId());

    const auto lines = readLines(dir / "analytics.jsonl");
    // Three events from the first service plus one from the second; the event logged before
    // setDirectory never reaches the file.
    ASSERT_EQ(lines.size(), 4u);
    std::vector<std::string> sessions;
    for (const auto& l : lines) sessions.push_back(json::parse(l).value->find("session")->asString());
    EXPECT_EQ(sessions, (std::vector<std::string>{first.sessionId(), first.sessionId(), first.sessionId(), second.sessionId()}));
}

}  // namespace
}  // namespace longshot
