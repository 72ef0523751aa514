#pragma once
// The analytics event logger the game reports to: one event by name, without parameters.
#include <string>

namespace longshot {

class AnalyticsLogger {
public:
    virtual ~AnalyticsLogger() = default;
    virtual void logEvent(const std::string& name) = 0;
};

}  // namespace longshot
