#pragma once
// A behaviour that writes every notification it receives into a shared journal, so tests can
// compare the order of events with one list.
#include <string>
#include <vector>

#include "platform/runtime/component.h"
#include "platform/runtime/scene_object.h"

namespace longshot::testing {

inline std::vector<std::string>& journal() {
    static std::vector<std::string> j;
    return j;
}

class Recorder : public Behaviour {
public:
    std::string label;
    bool recordFrames = false;  // update and late update too
    std::function<void(Recorder&)> onAwake, onStart, onUpdate, onEnableHook;

    void note(const std::string& what) { journal().push_back((label.empty() ? object().name : label) + "." + what); }

protected:
    void awake() override {
        note("awake");
        if (onAwake) onAwake(*this);
    }
    void onEnable() override {
        note("enable");
        if (onEnableHook) onEnableHook(*this);
    }
    void onDisable() override { note("disable"); }
    void start() override {
        note("start");
        if (onStart) onStart(*this);
    }
    void update() override {
        if (recordFrames) note("update");
        if (onUpdate) onUpdate(*this);
    }
    void lateUpdate() override {
        if (recordFrames) note("late");
    }
    void onDestroy() override { note("destroy"); }
};

}  // namespace longshot::testing
