// Screen flash faders: a thinker that blends one player's screen from a start colour to an end
// colour over a number of tics by writing the player's blend each tic. Script blends and level
// script fades make them; the status bar and renderer only read the blend.
#pragma once

#include "simulation/records/dthinker.h"

class AActor;
struct FLevelLocals;

class DFlashFader : public DThinker
{
	DECLARE_CLASS(DFlashFader, DThinker)
public:
	DFlashFader() = default;
	void Serialize(FSerializer &arc) override;
	size_t PropagateMark() override;
	void Tick() override;
	void OnDestroy() override;

	// Ends the fade on the next tick with no blend left.
	void Cancel();
	// The player's blend `fraction` of the way from the start to the end colour.
	void SetBlend(float fraction);

	float Blends[2][4] = {}; // start and end colour: red, green, blue, alpha in 0..1
	int32_t TotalTics = 0;
	int32_t RemainingTics = 0;
	AActor *ForWho = nullptr;
	bool ClearAtEnd = false;
};

// A fader in `level` for `who`'s player; the duration is in seconds.
DFlashFader *P_StartFlashFader(FLevelLocals *level, AActor *who, bool clearAtEnd, float r1, float g1,
                               float b1, float a1, float r2, float g2, float b2, float a2, float seconds);
