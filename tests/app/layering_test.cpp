// The layers hold: every #include under src/ follows an arrow that the table in
// docs/architecture.md allows, and every library links what its files include. Every library
// exports the whole of src/ as its include directory, so an upward include would otherwise
// compile and link without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace longshot {
namespace {

namespace fs = std::filesystem;
using Graph = std::map<std::string, std::set<std::string>>;

// The names written in backticks in a piece of text: "`a`, `b`" gives a and b.
std::vector<std::string> backticked(const std::string& text) {
    // Backticks pair up from left to right and the scan resumes after the closing one, so the text
    // between two names is not taken for a name. Order and duplicates are kept, which matters to
    // the caller that asks for exactly one name.
    std::vector<std::string> out;
    for (std::size_t i = text.find('`'); i != std::string::npos;) {
        const std::size_t j = text.find('`', i + 1);
        // An opening backtick without a partner ends the scan, and the text after it is dropped.
        if (j == std::string::npos) break;
        out.push_back(text.substr(i + 1, j - i - 1));
        i = text.find('`', j + 1);
    }
    return out;
}

// The file named by an #include "..." line, or empty.
std::string quotedInclude(const std::string& line) {
    // Blanks may stand before the # and between it and the word, so an indented directive counts
    // too. A line that begins with // does not, since its first character is no #.
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return {};
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return {};
    const std::size_t open = line.find('"', i + 7);
    // With no opening quote, npos is carried over as the closing one, so an include in angle
    // brackets gives the empty result.
    const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    // For #include "app/player.h" the quotes are at 9 and 22, so 22 - 9 - 1 = 12 characters are
    // taken from 10 on.
    return close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
}

// A file that cannot be opened reads as empty text. A missing architecture.md therefore shows up
// as a missing section, and a missing CMakeLists.txt as a library that links nothing.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The libraries: one per folder of src/ and of src/platform/.
struct Tree {
    // Bare folder names; platform is a subset of all, and the folder "platform" itself is in
    // neither.
    std::set<std::string> platform, all;
};

// Both src/ and src/platform/ must exist, because directory_iterator throws on a folder that is
// not there.
Tree libraries(const fs::path& src) {
    Tree t;
    for (auto& e : fs::directory_iterator(src))
        if (e.is_directory() && e.path().filename() != "platform") t.all.insert(e.path().filename().string());
    for (auto& e : fs::directory_iterator(src / "platform"))
        if (e.is_directory()) {
            t.platform.insert(e.path().filename().string());
            t.all.insert(e.path().filename().string());
        }
    return t;
}

// The library a path under src/ (or an include written as "platform/x/..." or "x/...") belongs to.
std::string libraryOf(const std::string& relative) {
    // "platform/runtime/log.h" gives runtime and "app/player.h" gives app. A path with no folder,
    // or a file directly under platform/, belongs to no library and gives an empty name.
    const auto slash = relative.find('/');
    if (slash == std::string::npos) return {};
    const std::string first = relative.substr(0, slash);
    if (first != "platform") return first;
    const auto next = relative.find('/', slash + 1);
    return next == std::string::npos ? std::string() : relative.substr(slash + 1, next - slash - 1);
}

// Rows of the table under "### Allowed arrows": | `library` | `a`, `b`, the platform kit |.
Graph allowedArrows(const std::string& doc, const Tree& tree, std::vector<std::string>& problems) {
    Graph g;
    const auto start = doc.find("### Allowed arrows");
    if (start == std::string::npos) {
        problems.push_back("docs/architecture.md has no \"### Allowed arrows\" section");
        return g;
    }
    std::istringstream in(doc.substr(start));
    std::string line;
    // Steps over the section's own heading, which would otherwise match the test for the next
    // heading and end the loop at once.
    std::getline(in, line);
    bool inTable = false;
    while (std::getline(in, line)) {
        if (line.rfind("#", 0) == 0) break;  // the next section
        // Prose before the table is skipped, but after the first row a line that is not a row
        // closes the table, so a second table in the section is not read.
        if (line.rfind("|", 0) != 0) {
            if (inTable) break;
            continue;
        }
        inTable = true;
        // | `library` | cell |
        const std::size_t second = line.find('|', 1);
        if (second == std::string::npos) continue;
        const auto first = backticked(line.substr(1, second - 1));
        if (first.size() != 1) continue;  // the heading and the rule
        const std::string lib = first[0];
        const std::string cell = line.substr(second + 1);
        // The row is created even if the cell names nothing, so that check() can tell a library
        // with no arrows from one with no row.
        auto& out = g[lib];
        for (const auto& n : backticked(cell)) out.insert(n);
        // The phrase stands for the platform folders except desktop; a row that may use desktop
        // has to name it or say "every library".
        if (cell.find("the platform kit") != std::string::npos)
            for (const auto& p : tree.platform)
                if (p != "desktop") out.insert(p);
        if (cell.find("every library") != std::string::npos)
            for (const auto& p : tree.all)
                if (p != lib) out.insert(p);
    }
    return g;
}

// Follows arrows over any number of steps. The start is not put into the result up front, so it
// appears there only if some path leads back to it, which is how check() finds circles. The seen
// set also makes the walk end on a circular graph.
std::set<std::string> reach(const Graph& g, const std::string& from) {
    std::set<std::string> seen;
    std::vector<std::string> todo{from};
    while (!todo.empty()) {
        const std::string cur = todo.back();
        todo.pop_back();
        auto it = g.find(cur);
        // A name without a row is a dead end, not an error.
        if (it == g.end()) continue;
        for (const auto& n : it->second)
            if (seen.insert(n).second) todo.push_back(n);
    }
    return seen;
}

// One include that crosses from one library to another; line counts from 1.
struct Include {
    std::string file;  // relative to src/
    int line;
    std::string from, to;
};

std::vector<Include> includeArrows(const fs::path& src) {
    std::vector<Include> out;
    for (auto& e : fs::recursive_directory_iterator(src)) {
        const auto ext = e.path().extension();
        if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        // generic_string() gives forward slashes on every platform, and libraryOf() splits on
        // those.
        const std::string rel = fs::relative(e.path(), src).generic_string();
        const std::string from = libraryOf(rel);
        std::ifstream in(e.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            const std::string included = quotedInclude(line);
            if (included.empty()) continue;
            const std::string to = libraryOf(included);
            // Includes within one library are no arrow, and neither are names without a folder. A
            // quoted path whose first folder is no library is kept, and so has to pass the table
            // too.
            if (!to.empty() && to != from) out.push_back({rel, n, from, to});
        }
    }
    // Directory iteration has no fixed order; sorting by file and line keeps the messages the same
    // from run to run.
    std::sort(out.begin(), out.end(), [](const Include& a, const Include& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    return out;
}

// The DEPS of each longshot_library(...) call (and the app's target_link_libraries), ours only.
Graph cmakeLinks(const fs::path& src, const Tree& tree) {
    Graph g;
    for (const auto& lib : tree.all) {
        // The set holds bare names, so the folder has to be worked out again from which side the
        // library is on.
        const fs::path dir = tree.platform.count(lib) ? src / "platform" / lib : src / lib;
        const std::string text = readFile(dir / "CMakeLists.txt");
        auto& out = g[lib];
        const std::size_t call = text.find("longshot_library(");
        if (call != std::string::npos) {
            const std::size_t end = text.find(')', call);
            // 17 is the length of "longshot_library(". From "longshot_library(ui DEPS runtime)"
            // the words are ui, DEPS and runtime: ui comes before DEPS and is passed over, runtime
            // becomes a link.
            std::istringstream words(text.substr(call + 17, end - call - 17));
            std::string w;
            bool deps = false;
            while (words >> w) {
                // Once DEPS or PRIVATE_DEPS is seen, the rest of the call counts as dependencies.
                // Names that are no folder of ours, such as glm::glm, drop out in the next test.
                if (w == "DEPS" || w == "PRIVATE_DEPS") deps = true;
                else if (deps && tree.all.count(w)) out.insert(w);
            }
        } else if (lib == "app") {
            for (const auto& other : tree.all)
                if (other != "app") out.insert(other);  // app links every library (LONGSHOT_GAME_LIBS)
        }
    }
    return g;
}

// Problems come out in a fixed order: table against folders, circles, includes, then links. The
// test below compares the joined text, so the order of these loops is part of the result.
std::vector<std::string> check(const fs::path& root) {
    std::vector<std::string> problems;
    const fs::path src = root / "src";
    const Tree tree = libraries(src);
    const Graph allowed = allowedArrows(readFile(root / "docs" / "architecture.md"), tree, problems);
    for (const auto& lib : tree.all)
        if (!allowed.count(lib)) problems.push_back("library `" + lib + "` has no row in the table of allowed arrows");
    for (const auto& [lib, _] : allowed)
        if (!tree.all.count(lib)) problems.push_back("the table lists `" + lib + "`, which is no folder of src/");
    // Each library on a circle gets its own message, not just the first one found.
    for (const auto& [lib, _] : allowed)
        if (reach(allowed, lib).count(lib)) problems.push_back("the allowed arrows go round in a circle through `" + lib + "`");

    const Graph links = cmakeLinks(src, tree);
    // A missing link is reported once for each pair of libraries, at the first include that needs
    // it, while a forbidden include is reported on every line where it stands.
    std::map<std::string, std::set<std::string>> reported;
    for (const Include& i : includeArrows(src)) {
        // Both questions are asked of the closure: with a to b and b to c allowed, a may include
        // c. The link is looked at only when the arrow is allowed, so one include gives at most
        // one message.
        if (!reach(allowed, i.from).count(i.to))
            problems.push_back("src/" + i.file + ":" + std::to_string(i.line) + ": `" + i.from + "` includes `" + i.to +
                               "`, an arrow docs/architecture.md does not allow");
        else if (!reach(links, i.from).count(i.to) && reported[i.from].insert(i.to).second)
            problems.push_back("src/" + i.file + ":" + std::to_string(i.line) + ": `" + i.from + "` includes `" + i.to +
                               "` but its CMakeLists.txt does not link it");
    }
    // Catches a forbidden link that no include uses yet. Only direct links are walked here, as the
    // indirect ones are judged at the library that declares them.
    for (const auto& [lib, deps] : links)
        for (const auto& d : deps)
            if (!reach(allowed, lib).count(d))
                problems.push_back(std::string("src/") + (tree.platform.count(lib) ? "platform/" : "") + lib +
                                   "/CMakeLists.txt links `" + d + "`, an arrow docs/architecture.md does not allow");
    return problems;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += x + "\n";
    return s;
}

TEST(LayeringTest, EveryIncludeFollowsAnAllowedArrowAndIsLinked) {
    const auto problems = check(LONGSHOT_SOURCE_DIR);
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

// The checker on a small tree of its own: an upward include, a missing link, a row that is missing.
TEST(LayeringTest, ReportsUpwardIncludesMissingLinksAndMissingRows) {
    const fs::path root = fs::temp_directory_path() / ("longshot-layering-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // Clears what an earlier run may have left under the same name, since stray folders would
    // count as libraries.
    fs::remove_all(root);
    auto write = [&](const fs::path& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        // The stream is a temporary, so the file is flushed and closed by the end of this line and
        // check() reads it whole.
        std::ofstream(root / rel) << text;
    };
    // The rows give runtime no arrows, ui an arrow to runtime, and shared arrows to both runtime
    // and ui through the platform kit. mission is left out on purpose.
    write("docs/architecture.md", "# x\n\n### Allowed arrows\n\n| library | may include |\n|---|---|\n"
                                  "| `runtime` | — |\n| `ui` | `runtime` |\n| `shared` | the platform kit |\n\n## Next\n");
    write("src/platform/runtime/CMakeLists.txt", "longshot_library(runtime DEPS glm::glm)\n");
    write("src/platform/runtime/a.h", "#include \"platform/ui/b.h\"\n");
    write("src/platform/ui/CMakeLists.txt", "longshot_library(ui DEPS runtime)\n");
    write("src/platform/ui/b.h", "#include \"platform/runtime/c.h\"\n");
    write("src/shared/CMakeLists.txt", "longshot_library(shared DEPS runtime)\n");
    // The kit allows shared to include ui, but its links reach only runtime, hence the missing
    // link. The second include stays inside shared, and the file it names need not exist because
    // only the text is read.
    write("src/shared/d.cpp", "#include \"platform/ui/b.h\"\n#include \"shared/own.h\"\n");
    // mission has no source files, so its forbidden link is found through CMakeLists.txt alone.
    write("src/mission/CMakeLists.txt", "longshot_library(mission DEPS shared)\n");
    const auto problems = check(root);
    fs::remove_all(root);
    EXPECT_EQ(joined(problems),
              "library `mission` has no row in the table of allowed arrows\n"
              "src/platform/runtime/a.h:1: `runtime` includes `ui`, an arrow docs/architecture.md does not allow\n"
              "src/shared/d.cpp:1: `shared` includes `ui` but its CMakeLists.txt does not link it\n"
              "src/mission/CMakeLists.txt links `shared`, an arrow docs/architecture.md does not allow\n");
}

}  // namespace
}  // namespace longshot
