/*
 * Registers the reward row and the table that holds a list of such rows, each field by name.
 */
#include "frontend/rewards.h"

#include "platform/runtime/registry.h"

namespace longshot {

LONGSHOT_REGISTER(Rewards) {
    registerRecord<Data>("Data")
        .field("LevelName", &Data::LevelName)
        .field("BonusReward", &Data::BonusReward)
        .field("Xp", &Data::Xp);
    registerRecord<Rewards>("Rewards")
        .field("RewardsList", &Rewards::RewardsList);
}

}  // namespace longshot
