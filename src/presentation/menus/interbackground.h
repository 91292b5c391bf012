// The statistics screen's background: a picture or tiled flat, animations in layers, splats on the
// visited levels' spots and a pointer on the next level's, chosen from the levels' exit and enter
// definitions (interlevel JSON lumps or classic intermission scripts) or the game's defaults.
#pragma once

#include <cstdint>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

struct InterBackgroundSpot
{
	int32_t x = 0, y = 0;
	FString levelName;
};

struct InterBackgroundCondition
{
	int32_t condition = 0;
	int32_t param = 0;
};

struct InterBackgroundFrame
{
	int32_t texture = -1;
	int32_t type = 0;
	int32_t duration = 0;
	int32_t maxDuration = 0;
};

struct InterBackgroundAnim
{
	int32_t type = 0; // bits 0-2 the kind, above them one classic condition
	int32_t period = 0;
	int32_t x = 0, y = 0;
	int32_t once = 0;
	TDynArray<InterBackgroundFrame> frames;
	TDynArray<InterBackgroundCondition> conditions;
	int32_t nextTic = 0;
	int32_t frameIndex = -1;
	FString levelName, levelName2;
};

struct InterBackgroundLayer
{
	TDynArray<InterBackgroundAnim> anims;
	TDynArray<InterBackgroundCondition> conditions;
};

enum EInterAnimBits
{
	ANIM_Kind = 7,
	ANIM_IfVisited = 0x8,
	ANIM_IfNotVisited = 0x10,
	ANIM_IfEntering = 0x20,
	ANIM_IfNotEntering = 0x40,
	ANIM_IfLeaving = 0x80,
	ANIM_IfNotLeaving = 0x100,
	ANIM_IfTravelling = 0x200,
	ANIM_IfNotTravelling = 0x400,
};

class DInterBackground : public DObject
{
	DECLARE_CLASS(DInterBackground, DObject)

public:
	// A script may hold at most this many animations and spots; larger ones are script errors.
	static constexpr unsigned MaxAnimations = 4096;
	static constexpr unsigned MaxSpots = 1024;

	// The names of the finished and the next level of the intermission.
	static DInterBackground *Create(const char *current, const char *next);
	// Loads the finished-level (false) or entering (true) background; the classic script's
	// NoAutostartMap flag.
	bool LoadBackground(bool isEnterState);
	void updateAnimatedBack();
	void drawBackground(int state, bool drawSplat, bool pointerOn);
	bool IsUsingMusic() const { return !music.IsEmpty(); }
	// The space the animations are placed in: the screen size a script gave, else the
	// background's own (320 x 200 for any picture 200 high), else the classic screen.
	void AnimationSpace(double *w, double *h) const;

	FString current, next;
	TDynArray<InterBackgroundSpot> lnodes;
	TDynArray<InterBackgroundLayer> layers;
	int32_t bcnt = 0;
	TDynArray<int32_t> yah;
	int32_t splat = 0;
	int32_t background = 0;
	int32_t screenSize[2] = {-1, -1};
	bool tileBackground = false;
	FString music;

private:
	bool CheckConditions(bool entering, const TDynArray<InterBackgroundCondition> &list) const;
	bool ClassicConditionHolds(const InterBackgroundAnim &anim, bool entering) const;
	void LoadInterlevel(const char *lump);
	bool LoadClassicScript(const char *lump);
	void ClearContents();
};
