#pragma once
// The surviving component that forwards the three moments of a level run to the analytics
// logger. Event names are built by analyticsLevelName (analytics_names.h) plus a moment suffix.
#include <string>

#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"

namespace longshot {

class AnalyticsLogger;

class AnalyticsManager : public Behaviour {
public:
    inline static Ref<AnalyticsManager> instance;

    void LevelStartEvent(const std::string& _levelNUmber);
    void LevelCompleteEvent(const std::string& _levelNUmber);
    void LevelFailedEvent(const std::string& _levelNUmber);

protected:
    void awake() override;

private:
    AnalyticsLogger& logger();
};

}  // namespace longshot
