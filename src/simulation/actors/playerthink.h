// The player think: the native part of every player's tic (pending view turns, the subtitle,
// the previous command), then the pawn's script PlayerThink, with the natives that script
// calls (music changes, the sector and terrain checks, the use button), falling damage and the
// player freeze test.
#pragma once

class AActor;
struct player_t;

// Runs once per tic for every player in the game, in player-number order.
void P_PlayerThink(player_t *player);

// The landing damage of a fall, by the level's and the rules' falling-damage mode.
void P_FallingDamage(AActor *actor);
// The damage a fall at this vertical speed deals in the mode (0x08, 0x10 or 0x18), before the
// god-mode and buddha rule; `health` is the actor's.
int P_FallingDamageAmount(int mode, double velz, int health);

// The three natives of the pawn's think, callable from engine code.
void P_CheckMusicChange(AActor *pawn);
void P_CheckEnvironment(AActor *pawn);
void P_CheckUse(AActor *pawn);
