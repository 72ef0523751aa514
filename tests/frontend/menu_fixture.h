/*
 * Gives each test a fresh engine and short ways to look up objects, read their state and press
 * buttons by scene path. SetUp loads no scene, so a test calls loadScene before it uses menu() or
 * any path.
 */
#pragma once
// An engine on the real content with an in-memory store, and the menu scene's handles.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frontend/menu_manager.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/ui_text.h"

namespace longshot {

struct MenuFixture : ::testing::Test {
    std::unique_ptr<Engine> engine;
    void SetUp() override {
        EngineOptions o;
        o.contentDir = LONGSHOT_SOURCE_DIR "/content";
        engine = std::make_unique<Engine>(std::move(o));
    }
    // Dereferences the instance unchecked, so a menu has to be loaded. Ask again after a load
    // instead of keeping the reference.
    MenuManager& menu() { return *MenuManager::Instance(); }
    PrefsStore& prefs() { return engine->prefs(); }
    SceneObject& object(const std::string& path) {
        SceneObject* o = engine->findObject(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    SceneObject& panelObject(const std::string& panel) { return object("/Canvas/Panels/" + panel); }
    // Looks at the whole parent chain, so a panel under a hidden parent counts as not shown.
    bool shown(const std::string& panel) { return panelObject(panel).activeInHierarchy(); }
    bool interactable(const std::string& path) { return object(path).getComponent<UiButton>()->interactable; }
    std::string textOf(const std::string& path) { return object(path).getComponent<UiText>()->text; }
    // Presses the button through the pointer routing, as a finger would.
    void click(const std::string& path) {
        // No frame runs after the press; effects that come later need runFrames or runSeconds.
        ClickResult r = UiSystem::of(*engine).clickObject(object(path));
        ASSERT_TRUE(r.clicked()) << path << ": " << r.message;
    }
    int scene() { return engine->activeScene()->buildIndex(); }
};

}  // namespace longshot
