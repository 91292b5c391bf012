// FTextureAnimations: the texture animations (ANIMATED and ANIMDEFS: ranges of consecutive
// textures and explicit picture lists), the switches (SWITCHES and ANIMDEFS "switch") and the
// animated doors. Once per displayed frame UpdateAnimations writes what each animated id shows
// into the texture manager's translation table and burns the fires (firetexture.h) a step on;
// the other textures themselves never change.
#pragma once

#include <cstdint>

#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

class FSFMTGenerator;
class FScriptScanner;

enum EFrameOrder : uint8_t
{
	ANIM_Ascend = 0,
	ANIM_Descend = 1,
	ANIM_BounceUp = 2,
	ANIM_BounceDown = 3,
	ANIM_Shuffle = 4,
};

struct FTexAnimStep
{
	uint32_t MinMs;
	uint32_t RandMs;
	int32_t Picture;
};

struct FTexAnimEntry
{
	int32_t Target = 0;
	uint16_t FrameCount = 0;
	uint16_t Shown = 0;
	uint8_t Order = ANIM_Ascend;
	bool IsList = false;
	uint64_t NextSwitch = 0;
	TDynArray<FTexAnimStep> Timing; // one record for a range, one per frame for a list
};

struct FSwitchStep
{
	uint16_t Tics;
	uint16_t ExtraTics;
	int32_t Picture;
};

struct FSwitchSide
{
	int32_t Key = -1;
	FSwitchSide *Partner = nullptr;
	bool IsQuest = false;
	int32_t SoundId = 0;
	TDynArray<FSwitchStep> Steps;
};

struct FDoorSequence
{
	int32_t ClosedTexture;
	TDynArray<int32_t> Pictures;
	FName OpenSoundName;
	FName CloseSoundName;
};

// The per-user clock of particles and visual thinkers.
struct FPrivateAnimClock
{
	double DueTics = 0;
	int32_t EntryIndex = 0;
	uint16_t Shown = 0;
	bool Running = false;
	uint8_t Order = ANIM_Ascend;
};

class FTextureAnimations
{
public:
	~FTextureAnimations() { DeleteAll(); }

	void DeleteAll();
	FTexAnimEntry *AddRangeAnimation(int target, int count, uint32_t minMs, uint32_t randMs);
	FTexAnimEntry *AddListAnimation(int target, const TDynArray<FTexAnimStep> &steps);
	void InitAnimated();
	void ParseAnimDefs();
	void SpreadDecalFlags();
	void InitSwitches();
	void UpdateAnimations(uint64_t nowMs);
	bool StartPrivateAnimation(FPrivateAnimClock &state, int id, uint32_t timeTics);
	int AdvancePrivateAnimation(FPrivateAnimClock &state, double timeTics);

	FSwitchSide *FindSwitch(int id);
	FDoorSequence *FindAnimatedDoor(int id);

	// One step of a frame counter; `kind` may turn (the bounces).
	void StepFrame(uint16_t &frame, uint8_t &kind, const FTexAnimEntry &anim);

	TDynArray<FTexAnimEntry> Animations;
	TDynArray<FSwitchSide *> Switches;
	TDynArray<FDoorSequence> Doors;

private:
	FTexAnimEntry *StoreAnimation(FTexAnimEntry &&anim);
	// The tics after which a private clock of `anim` in `order` shows the same frame in the same
	// direction again; 0 when the frames' lengths are drawn at random or the order is.
	static double FixedRoundTics(const FTexAnimEntry &anim, uint8_t order);
	void ParseAnimDefsLump(int lump, int depth);
	void ReadAnimBlock(FScriptScanner &sc, int usetype);
	void ReadWarp(FScriptScanner &sc, int kind);
	void ReadCanvasBlock(FScriptScanner &sc);
	void ReadSwitchBlock(FScriptScanner &sc);
	FSwitchSide *ReadSwitchPhase(FScriptScanner &sc, bool tolerateMissing);
	void ReadDoorBlock(FScriptScanner &sc);
	void LinkSwitchPair(FSwitchSide *on, FSwitchSide *off);
	uint32_t Duration(const FTexAnimStep &step);

	TMap<int, int> AnimationIndex;
};

extern FTextureAnimations TexAnim;

// Animations and fires only change what is drawn: their random durations and sparks come from a
// generator of their own, never one the play simulation draws from or a savegame stores.
FSFMTGenerator &AnimatePics();
