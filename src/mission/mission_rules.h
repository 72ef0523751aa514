#pragma once
// The game's rules inside the platform's player and enemy components: how a player hit fails the
// mission, how enemy deaths and head hits feed the statistics, and when a head hit slows time;
// and the weapons' hand-offs to the run manager (the reserve running out, the info line).
// The mission library installs them once, when the program starts; the rig and the enemy
// library only ever see the hooks.
#include <string_view>

namespace longshot {

class Engine;
class FpsPlayer;
class EnemyHealth;
class EnemyHitBox;

namespace mission_rules {

// Installs every rule into the platform's hooks (done at start-up; safe to repeat).
void install();

void playerHit(FpsPlayer& player, float damage);
void playerLosesHitPoints(FpsPlayer& player, float damage);
void enemyDied(EnemyHealth& enemy);
void headHit(EnemyHitBox& box, float damage);
bool headHitBulletTime(EnemyHitBox& box);
// The weapons' hand-offs to the run manager.
void reserveAmmunitionOut(Engine& engine);
void infoText(Engine& engine, std::string_view text);

}  // namespace mission_rules
}  // namespace longshot
