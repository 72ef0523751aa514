#pragma once
// The reward table: coins and experience per level, a designer asset read by the level scenes'
// run manager (payment on first completion) and by the menu's briefing panel.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/assets.h"

namespace longshot {

struct Data {
    std::string LevelName;  // for designers only
    std::int32_t BonusReward = 0;
    float Xp = 0;
};

// Rows: story level n -> n - 1; challenge index c -> c + 6; zombie level number z -> z + 15;
// still mission s -> s + 25. Rows 6 to 9 serve both story levels 7 to 10 and challenges 0 to 3.
class Rewards : public Asset {
public:
    static constexpr int kRowsNeeded = 38;
    std::vector<Data> RewardsList;
};

}  // namespace longshot
