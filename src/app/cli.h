#pragma once
// The `longshot` command line: run, validate, prefs and scenario (docs/cli.md).
#include <iosfwd>
#include <string>
#include <vector>

namespace longshot {

// `args` without the program name. Normal output goes to `out`, messages and usage errors to
// `err`. Returns the process exit code (usage errors: 2).
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

int runCli(int argc, char** argv);

}  // namespace longshot
