/*
 * Checks loading of materials, textures and sprites from files, and which renderer owns the
 * material it shows. Tests write small files into a temporary folder and load them through
 * AssetCache, one shared instance that the fixture empties before and after each test. The longest
 * test follows a material from its file through the cache to two renderers, until material() gives
 * one of them a copy of its own. Failed loads are judged by a null result and by an error text
 * that must mention the cause.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite.h"
#include "platform/render/texture.h"
#include "platform/runtime/engine.h"

using namespace longshot;
namespace fs = std::filesystem;

namespace {

struct ContentDir : ::testing::Test {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    fs::path dir = fs::temp_directory_path() / ("longshot-render-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override {
        fs::create_directories(dir / "materials");
        fs::create_directories(dir / "textures");
        AssetCache::instance().clear();
    }
    void TearDown() override {
        // The cache outlives the fixture, so without this its assets would stay behind after their
        // files are gone.
        AssetCache::instance().clear();
        fs::remove_all(dir);
    }
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // load reads it. It does not create folders; those come from SetUp().
    void write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
    // The wanted type goes to the cache along with the path, since one file can be loaded as more
    // than one kind of asset. The cast gives null when the load failed or returned another type.
    template <class T>
    std::shared_ptr<T> load(const std::string& rel, std::string& error) {
        return std::dynamic_pointer_cast<T>(AssetCache::instance().load(dir, rel, typeid(T), error));
    }
};

}  // namespace

TEST_F(ContentDir, MaterialIsSharedUntilARendererTakesItsOwnCopy) {
    write("textures/snow.json", R"({"generate": "solid", "size": [4, 4], "color": "#FFFFFF"})");
    write("materials/ground.json", R"({
        // comments are allowed
        "shader": "Diffuse",
        "colors": {"_Color": [0.5, 0.5, 0.5, 1], "_TintColor": "#FF000080"},
        "floats": {"_Glossiness": 0.25},
        "mainTexture": "../textures/snow.json",
        "mainTextureScale": [15, 15]
    })");
    std::string error;
    auto shared = load<Material>("materials/ground.json", error);
    ASSERT_TRUE(shared) << error;
    EXPECT_EQ(load<Material>("materials/ground.json", error), shared);  // one copy per path
    EXPECT_EQ(shared->shader, "Diffuse");
    EXPECT_FLOAT_EQ(shared->getColor("_TintColor").r, 1.0f);
    // The last two hex digits are alpha: 0x80 is 128, about 0.502.
    EXPECT_NEAR(shared->getColor("_TintColor").a, 128.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(shared->getFloat("_Glossiness"), 0.25f);
    ASSERT_TRUE(shared->mainTexture);
    EXPECT_EQ(shared->mainTexture->width(), 4);
    EXPECT_EQ(shared->mainTextureScale, Vec2(15, 15));

    Engine engine;
    Scene* scene = engine.newScene();
    auto* a = scene->createObject("A")->addComponent<MeshRenderer>();
    auto* b = scene->createObject("B")->addComponent<MeshRenderer>();
    a->setSharedMaterial(shared);
    b->setSharedMaterial(shared);

    // Changing the shared material shows on both.
    a->sharedMaterial()->mainTextureScale = {1, 1};
    EXPECT_EQ(b->sharedMaterial()->mainTextureScale, Vec2(1, 1));

    // A renderer's own copy changes alone, and stays the same copy.
    Material* own = a->material();
    EXPECT_NE(own, shared.get());
    EXPECT_TRUE(own->isInstance());
    EXPECT_EQ(a->material(), own);
    own->setColor("_Color", {1, 0, 0, 1});
    // Once the copy exists, sharedMaterial() returns it too, so A no longer leads back to the
    // material that B still uses.
    EXPECT_EQ(a->sharedMaterial(), own);
    EXPECT_EQ(b->sharedMaterial()->color(), (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(shared->color(), (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_TRUE(a->ownsMaterial(0));
    EXPECT_FALSE(b->ownsMaterial(0));
    // An absent colour reads white; reading it does not add it.
    EXPECT_EQ(shared->getColor("_Missing"), Color{});
    EXPECT_FALSE(shared->hasColor("_Missing"));
}

TEST_F(ContentDir, RendererWithoutMaterialGetsAnOwnDefault) {
    Engine engine;
    auto* r = engine.newScene()->createObject("R")->addComponent<MeshRenderer>();
    // Asking for the shared material creates nothing. The material() call below makes one and
    // stores it in the renderer, which is why both then agree.
    EXPECT_EQ(r->sharedMaterial(), nullptr);
    Material* m = r->material();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(r->sharedMaterial(), m);
}

// Each case has its own file name, so no result can come from an earlier load. The missing
// none.png must make the whole material fail, and 100000 by 100000 would be ten billion pixels.
TEST_F(ContentDir, BadFilesReportWhatIsWrong) {
    struct Case {
        const char* file;
        const char* text;
        const char* mentions;
    } cases[] = {
        {"materials/a.json", R"({"colors": {"_Color": "red"}})", "_Color"},
        {"materials/b.json", R"({"mainTexture": "../textures/none.png"})", "none.png"},
        {"materials/c.json", R"([1, 2])", "object"},
        {"textures/d.json", R"({"generate": "stripes"})", "stripes"},
        {"textures/e.json", R"({"generate": "solid", "size": [0, 4]})", "size"},
        {"textures/f.json", R"({"generate": "solid", "size": [100000, 100000]})", "size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write(c.file, c.text);
        std::string error;
        std::shared_ptr<Asset> a;
        // rfind with position 0 looks only at the start of the string, so this picks the type by
        // folder.
        if (std::string(c.file).rfind("materials", 0) == 0)
            a = load<Material>(c.file, error);
        else
            a = load<Texture>(c.file, error);
        EXPECT_FALSE(a);
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

TEST_F(ContentDir, GeneratedTexturesAndPngRoundTrip) {
    auto g = Texture::gradient(2, 3, {0, 0, 0, 1}, {1, 1, 1, 1}, true);
    EXPECT_EQ(g->pixel(0, 0), (Color{0, 0, 0, 1}));
    EXPECT_EQ(g->pixel(1, 2), (Color{1, 1, 1, 1}));
    // Row 1 of rows 0 to 2 is halfway between black and white. The tolerance leaves room for
    // rounding in the stored colour.
    EXPECT_NEAR(g->pixel(0, 1).r, 0.5f, 0.01f);
    auto c = Texture::checker(4, 4, 2, {1, 0, 0, 1}, {0, 0, 1, 1});
    // Cells are 2 pixels wide: (1, 1) shares the first cell, (2, 0) is in the next one, and (2, 2)
    // is diagonal to the first, so it has the same colour again.
    EXPECT_EQ(c->pixel(0, 0), c->pixel(1, 1));
    EXPECT_NE(c->pixel(0, 0), c->pixel(2, 0));
    EXPECT_EQ(c->pixel(0, 0), c->pixel(2, 2));

    std::string error;
    ASSERT_TRUE(c->savePng(dir / "textures/checker.png", error)) << error;
    auto loaded = load<Texture>("textures/checker.png", error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->width(), 4);
    EXPECT_EQ(loaded->pixels(), c->pixels());

    write("textures/icon.json", R"({"texture": "checker.png", "rect": [0, 0, 2, 2]})");
    auto sprite = load<Sprite>("textures/icon.json", error);
    ASSERT_TRUE(sprite) << error;
    // The rect is in pixels and the result in fractions of the texture: 2 of 4 pixels is 0.5.
    EXPECT_EQ(sprite->uvRect(), Vec4(0, 0, 0.5f, 0.5f));
    // The same path was loaded as a Texture above, so the cache must not hand that object back
    // here. An image loaded directly as a Sprite covers the whole picture.
    auto whole = load<Sprite>("textures/checker.png", error);
    ASSERT_TRUE(whole) << error;
    EXPECT_EQ(whole->pixelRect(), Vec4(0, 0, 4, 4));
}
