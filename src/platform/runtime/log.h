#pragma once
// The game's log: stderr and a file. Every line is also kept in a small in-memory journal so that
// scenario expectations and tests can count lines containing a text.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace longshot::log {

enum class Level { Debug, Info, Warn, Error };

void write(Level level, std::string_view message);

template <class... A> void debug(fmt::format_string<A...> f, A&&... a) { write(Level::Debug, fmt::format(f, std::forward<A>(a)...)); }
template <class... A> void info(fmt::format_string<A...> f, A&&... a) { write(Level::Info, fmt::format(f, std::forward<A>(a)...)); }
template <class... A> void warn(fmt::format_string<A...> f, A&&... a) { write(Level::Warn, fmt::format(f, std::forward<A>(a)...)); }
template <class... A> void error(fmt::format_string<A...> f, A&&... a) { write(Level::Error, fmt::format(f, std::forward<A>(a)...)); }

// Adds a file sink (appending). Returns false with the reason logged when the file can't be opened.
bool openFile(const std::filesystem::path& file);
void setStderrLevel(Level level);
void setQuiet(bool quiet);  // no stderr output at all (tests)

// Runs fn while whatever the process writes to its standard error goes to a temporary file, then
// writes each such line to the log at debug level as "<source>: <line>". For the libraries that
// print their own diagnostics (ALSA probing for a sound card, Mesa and the display libraries
// looking for their runtime directory) into the player's terminal. fn should not log itself:
// its lines would land in the debug level too.
void libraryNoiseToLog(std::string_view source, const std::function<void()>& fn);

// Lines written since the last clearJournal() that contain `text`.
int countLines(std::string_view text);
void clearJournal();

}  // namespace longshot::log
