// Content that could take the loader somewhere it must not go: prefabs that multiply without
// end, and paths that lead out of the content directory.
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/runtime/assets.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/scene_loader.h"

namespace longshot {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder with two parts: `content`, which the loader is given, and
// `outside` beside it, which it must not reach.
class ContentBounds : public ::testing::Test {
protected:
    void SetUp() override {
        log::setQuiet(true);
        // The build table test counts log lines, so lines from earlier tests must be gone.
        log::clearJournal();
        AssetCache::instance().clear();
        root_ = fs::temp_directory_path() / ("longshot-bounds-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        content_ = root_ / "content";
        fs::create_directories(content_ / "scenes");
        // The outside files exist and can be read, so a failed load shows that the path was
        // refused and not that the file was absent.
        write(root_ / "outside" / "secret.prefab.json", R"({"prefab": {"name": "Secret"}})");
        write(root_ / "outside" / "secret.asset.json", R"({"type": "Nothing", "fields": {}})");
    }
    void TearDown() override {
        // remove_all deletes a symbolic link itself and does not follow it, so the links made by
        // the tests need no special order here.
        fs::remove_all(root_);
        log::setQuiet(false);
    }
    static void write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    // Makes a new loader for each call, with its default limits, so no count carries over from one
    // scene to the next.
    std::vector<LoadError> loadErrors(const std::string& sceneText) {
        return SceneLoader(content_).loadText(sceneText, "t.scene.json").errors;
    }

    fs::path root_, content_;
};

TEST_F(ContentBounds, APrefabChainThatDoublesAtEachStepStopsWithAPositionedError) {
    // p0 instances p1 twice, p1 instances p2 twice, ... : 2^31 objects if nothing stopped it.
    constexpr int kFiles = 31;
    for (int i = 0; i < kFiles; ++i) {
        const std::string next = fmt::format("prefabs/p{}.prefab.json", i + 1);
        // The last file is a plain leaf. In the format string the doubled braces come out as
        // single JSON braces, {0} is the file's number and {1} the next file's path, used twice.
        write(content_ / fmt::format("prefabs/p{}.prefab.json", i),
              i + 1 < kFiles ? fmt::format(R"({{"prefab": {{"name": "P{0}", "children": [
                  {{"prefab": "{1}", "name": "L"}}, {{"prefab": "{1}", "name": "R"}}]}}}})",
                                           i, next)
                             : R"({"prefab": {"name": "Leaf"}})");
    }
    const std::string scene = "{\"objects\": [\n  {\"name\": \"Top\", \"prefab\": \"prefabs/p0.prefab.json\"}]}";
    SceneLoader loader(content_);
    EXPECT_EQ(loader.limits.maxInstancedObjects, 100000u);
    loader.limits.maxInstancedObjects = 5000;  // the default bound takes seconds under the sanitizers
    const auto errors = loader.loadText(scene, "t.scene.json").errors;
    // One error for the whole load: once the bound is hit, the remaining branches must not each
    // add their own.
    ASSERT_EQ(errors.size(), 1u) << formatErrors(errors);
    EXPECT_NE(errors[0].message.find("more than 5000 objects"), std::string::npos) << errors[0].format();
    EXPECT_NE(errors[0].message.find("prefabs/p0.prefab.json -> prefabs/p1.prefab.json -> "), std::string::npos)
        << errors[0].format();
    // The error is placed in the prefab where the bound was passed, not in the scene that started
    // the chain.
    EXPECT_TRUE(errors[0].file.starts_with("prefabs/p")) << errors[0].format();
    EXPECT_GT(errors[0].line, 0);
    // Validation follows the same prefabs and has to stop as well, with the lowered limit of the
    // same loader.
    EXPECT_FALSE(loader.validateText(scene, "t.scene.json").empty());
}

TEST_F(ContentBounds, APrefabChainDeeperThanTheLimitStops) {
    constexpr int kFiles = 40;
    for (int i = 0; i < kFiles; ++i)
        write(content_ / fmt::format("prefabs/d{}.prefab.json", i),
              i + 1 < kFiles ? fmt::format(R"({{"prefab": {{"name": "D", "children": [{{"prefab": "prefabs/d{}.prefab.json"}}]}}}})", i + 1)
                             : R"({"prefab": {"name": "Leaf"}})");
    // Starting at d0 the chain runs through 40 files, past the limit of 32; from d20 it has only
    // 20 left, d20 to d39.
    const auto errors = loadErrors(R"({"objects": [{"name": "Top", "prefab": "prefabs/d0.prefab.json"}]})");
    ASSERT_EQ(errors.size(), 1u) << formatErrors(errors);
    EXPECT_NE(errors[0].message.find("nested more than 32 deep"), std::string::npos) << errors[0].format();
    // A chain within the limit loads.
    EXPECT_TRUE(loadErrors(R"({"objects": [{"name": "Top", "prefab": "prefabs/d20.prefab.json"}]})").empty());
}

TEST_F(ContentBounds, PathsThroughSymbolicLinksMustStayInsideTheContentDirectory) {
    // As text, a path through this link stays in the content directory; only following the link
    // shows where it leads. The second link, `alias`, shows that links as such are allowed.
    fs::create_directory_symlink(root_ / "outside", content_ / "linked");
    write(content_ / "prefabs" / "inside.prefab.json", R"({"prefab": {"name": "Inside"}})");
    fs::create_directory_symlink(content_ / "prefabs", content_ / "alias");  // a link that stays inside

    const auto escaped = loadErrors(R"({"objects": [{"name": "S", "prefab": "linked/secret.prefab.json"}]})");
    ASSERT_EQ(escaped.size(), 1u) << formatErrors(escaped);
    EXPECT_NE(escaped[0].message.find("leads out of the content directory"), std::string::npos) << escaped[0].format();
    EXPECT_TRUE(loadErrors(R"({"objects": [{"name": "S", "prefab": "alias/inside.prefab.json"}]})").empty());

    std::string error;
    // Assets loaded through the cache take another way in than prefabs and must keep to the same
    // rule.
    EXPECT_FALSE(AssetCache::instance().load(content_, "linked/secret.asset.json", typeid(Asset), error));
    EXPECT_NE(error.find("leads out of the content directory"), std::string::npos) << error;
    // These are refused for their form, with a different message from the one for links.
    for (const char* written : {"../outside/secret.asset.json", "/etc/passwd", ""}) {
        EXPECT_FALSE(resolveContentPath(content_, written, error)) << written;
        EXPECT_NE(error.find("relative to the content directory"), std::string::npos) << written << ": " << error;
    }
    EXPECT_TRUE(resolveContentPath(content_, "alias/inside.prefab.json", error)) << error;
}

TEST_F(ContentBounds, BuildTableEntriesOutsideTheContentDirectoryAreRefusedInTheirPlace) {
    write(content_ / "scenes" / "ok.scene.json", R"({"scene": "Ok", "objects": []})");
    fs::create_symlink(root_ / "outside" / "secret.prefab.json", content_ / "scenes" / "link.scene.json");
    // An entry's position is its build index. If refused entries were dropped, ok.scene.json would
    // move from 4 to 0 and every index used elsewhere would point at the wrong scene.
    write(content_ / "scenes" / "build.json",
          R"(["../../../../etc/passwd", "/etc/passwd", "link.scene.json", 7, "ok.scene.json"])");
    EngineOptions options;
    options.contentDir = content_;
    Engine engine(std::move(options));
    ASSERT_EQ(engine.sceneTable().size(), 5u) << "refused entries keep their places";
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(engine.scenePath(i).empty()) << i;
    EXPECT_EQ(engine.scenePath(4), content_ / "scenes" / "ok.scene.json");
    // Three of the four refusals are about paths: two for their form and one for its link. The
    // number 7 is no path at all and is not counted here.
    EXPECT_EQ(log::countLines("out of the content directory") + log::countLines("relative to the content directory"), 3);
    engine.loadScene(0);
    // An index of -1 means that the active scene is not one from the table, so asking for a
    // refused entry activated nothing from it.
    EXPECT_EQ(engine.activeScene()->buildIndex(), -1);
    engine.loadScene(4);
    EXPECT_EQ(engine.activeScene()->name(), "Ok");
}

}  // namespace
}  // namespace longshot
