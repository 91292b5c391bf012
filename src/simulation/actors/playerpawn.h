// Player pawns: the class a player gets, the pawn's per-life reset of the player record, the
// hand-over of every reference from an old body to a new one, and the weapon layer set-up a new
// body starts with. The game flow places the pawn and runs the rebirth around these.
#pragma once

class AActor;
class PClassInfo;
class VMFunction;
struct FLevelLocals;
struct player_t;

// Gives a player without a class one: index 0 with fewer than two classes; in a multiplayer
// deathmatch the "playerclass" user setting (random when negative or past the list); else the
// single-player choice. Null when there is no player class at all.
PClassInfo *P_ChoosePlayerClass(int playernum, bool deathmatch, int singlePlayerChoice);

// The fields of the record that start over with a new body, the view height from the pawn.
void P_ResetPlayerForNewBody(player_t &player, AActor *pawn, float fov);

// Moves every player's, sector's and live object's reference from one actor to another, whatever
// their classes (a morph swaps a monster for its other form; AActor::ReplacePawnReferences checks
// for pawns first).
void P_ReplaceActorReferences(FLevelLocals *level, AActor *oldActor, AActor *newActor, bool alsoDefaults);

// The pawn's script double field, `fallback` when the class has none.
double P_PawnDouble(AActor *pawn, const char *field, double fallback);

// The body's implementation of a script virtual that class PlayerPawn declares; null when the
// body is no pawn or the class has none.
VMFunction *P_PawnVirtual(AActor *pawn, const char *name);
