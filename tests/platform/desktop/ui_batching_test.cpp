// Regrouping the interface's draws: pieces of one texture join where nothing of another texture
// lies between them on screen, and what covers what stays as painted.
#include <gtest/gtest.h>

#include <imgui/imgui.h>

#include "platform/desktop/ui_batching.h"

using namespace longshot;

namespace {

ImTextureID tex(int n) { return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(n)); }

struct Drawn {
    ImTextureID texture;
    float x;  // left edge of the first quad of the draw
    int quads;
};

struct BatchFixture : ::testing::Test {
    ImGuiContext* context = ImGui::CreateContext();
    ImDrawList list{ImGui::GetDrawListSharedData()};
    BatchFixture() {
        list._ResetForNewFrame();
        list.PushClipRect(ImVec2(0, 0), ImVec2(1000, 1000));
    }
    ~BatchFixture() override { ImGui::DestroyContext(context); }
    void quad(int texture, float x0, float y0, float x1, float y1) { list.AddImage(tex(texture), ImVec2(x0, y0), ImVec2(x1, y1)); }
    std::vector<Drawn> drawn() const {
        std::vector<Drawn> out;
        for (const ImDrawCmd& c : list.CmdBuffer)
            if (c.ElemCount > 0) out.push_back({c.TextureId, list.VtxBuffer[static_cast<int>(c.VtxOffset + list.IdxBuffer[static_cast<int>(c.IdxOffset)])].pos.x,
                                                static_cast<int>(c.ElemCount / 6)});
        return out;
    }
};

}  // namespace

TEST_F(BatchFixture, PicturesAndLabelsSideBySideBecomeTwoDraws) {
    for (int i = 0; i < 10; ++i) {
        const float x = 50.0f * static_cast<float>(i);
        quad(1, x, 0, x + 40, 40);       // a picture
        quad(2, x + 5, 10, x + 35, 30);  // its label on it
    }
    ASSERT_EQ(drawn().size(), 20u);
    const int indices = list.IdxBuffer.Size;
    batchDrawList(list);
    const auto d = drawn();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].texture, tex(1));  // every picture, then every label over them
    EXPECT_EQ(d[0].quads, 10);
    EXPECT_EQ(d[1].texture, tex(2));
    EXPECT_EQ(d[1].quads, 10);
    EXPECT_EQ(list.IdxBuffer.Size, indices);
}

TEST_F(BatchFixture, APiecePaintedOverAnotherTextureStaysOverIt) {
    quad(1, 0, 0, 40, 40);     // A
    quad(2, 10, 10, 30, 30);   // B over A
    quad(1, 20, 20, 60, 60);   // C over B: may not join A
    quad(2, 100, 0, 140, 40);  // D alone: joins B
    batchDrawList(list);
    const auto d = drawn();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].texture, tex(1));
    EXPECT_EQ(d[0].quads, 1);
    EXPECT_EQ(d[0].x, 0);
    EXPECT_EQ(d[1].texture, tex(2));
    EXPECT_EQ(d[1].quads, 2);
    EXPECT_EQ(d[2].texture, tex(1));
    EXPECT_EQ(d[2].x, 20);
}

TEST_F(BatchFixture, OverlapsWithinOneTextureKeepTheirOrderAndCallbacksPinEverything) {
    quad(1, 0, 0, 40, 40);
    quad(1, 10, 10, 50, 50);  // same draw as the first, after it
    quad(2, 200, 0, 240, 40);
    quad(1, 300, 0, 340, 40);
    batchDrawList(list);
    auto d = drawn();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].quads, 3);
    EXPECT_EQ(d[0].x, 0);  // the first quad still first

    list._ResetForNewFrame();
    list.PushClipRect(ImVec2(0, 0), ImVec2(1000, 1000));
    quad(1, 0, 0, 10, 10);
    list.AddCallback([](const ImDrawList*, const ImDrawCmd*) {}, nullptr);
    quad(2, 20, 0, 30, 10);
    quad(1, 40, 0, 50, 10);
    const int before = list.CmdBuffer.Size;
    batchDrawList(list);
    EXPECT_EQ(list.CmdBuffer.Size, before);
}
