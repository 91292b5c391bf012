// The mug shot: the face states read from SBARINFO `mugshot` blocks, one list for the whole run,
// and the state machine every status bar runs over them from its player's health, damage,
// attacker, god mode, fire button and new weapons.
#pragma once

#include "framework/statusbar/basestatusbar.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"

class FGameTexture;
class FScriptScanner;
struct player_t;

struct FFaceFrame
{
	TDynArray<FString> Graphics;
	int Duration = 0; // negative: until the state changes

	FGameTexture *Texture(const char *defaultFace, const char *skinFace, int random, int level, int direction,
	                      bool usesLevels, bool health2, bool healthSpecial, bool directional) const;
};

struct FFaceState
{
	enum
	{
		FULLSTATE = 0x01,
		HEALTH2 = 0x02,
		HEALTHSPECIAL = 0x04,
		DIRECTIONAL = 0x08,
		FINISHED = 0x10,
	};

	explicit FFaceState(FName name);
	void Advance();
	void Restart();

	uint8_t Flags = FINISHED;
	int Position = 0;
	int Time = 0;
	int Random = 0;
	FName Name;
	TDynArray<FFaceFrame> Frames;
};

// The flags of GetFace, the same bits as the drawmugshot flags.
enum EMugShotFlags
{
	MUGSHOT_XDEATHFACE = 0x01,
	MUGSHOT_ANIMATEDGODMODE = 0x02,
	MUGSHOT_DISABLEGRIN = 0x04,
	MUGSHOT_DISABLEOUCH = 0x08,
	MUGSHOT_DISABLEPAIN = 0x10,
	MUGSHOT_DISABLERAMPAGE = 0x20,
	MUGSHOT_CUSTOM = 0x40,
};

extern TDynArray<FFaceState> FaceStates;

int FindFaceStateIndex(FName name);
FFaceState *FindFaceState(FName name);
// The body of a `mugshot` block, after the keyword; errors are the scanner's script errors.
void ParseMugShotBlock(FScriptScanner &sc);
void ParseFaceFrames(FScriptScanner &sc, TDynArray<FFaceFrame> &frames);
void ClearFaceStates();

namespace MugShot
{
	bool SetState(FMugShot &shot, const char *name, bool waitTillDone, bool reset);
	void Tick(FMugShot &shot, player_t *player);
	int ChooseState(FMugShot &shot, player_t *player, int stateFlags);
	// The side an attacker stands on, from the angle toward it and the way the body faces (degrees):
	// 0 to the right, 1 in front (up to 45 degrees either way), 2 to the left.
	int DirectionOf(double toAttacker, double facing);
	// The health level for an accuracy (kept in 1..9) and the body's face health.
	int HealthLevel(int health, int maxHealth, int accuracy);
	FGameTexture *GetFace(FMugShot &shot, player_t *player, const char *defaultFace, int accuracy,
	                      int stateFlags);
} // namespace MugShot
