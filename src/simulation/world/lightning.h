// Lightning: one DLightningThinker per level (statnum 35) that, at random intervals, flashes the
// sectors under the sky and those marked for indoor or outdoor lightning, shows the second sky
// and plays the thunder, then fades the lights back over the following tics. The map start
// creates it when the map asks for lightning; the lightning special and the script native force
// or stop it.
#pragma once

#include "simulation/records/levellocals.h"
#include "framework/scriptruntime/objects/serializer.h"

class DLightningThinker : public DThinker
{
	DECLARE_CLASS(DLightningThinker, DThinker)
public:
	// A sector this flash leaves alone.
	static constexpr int16_t NotLit = 0x7fff;

	DLightningThinker() = default;
	void InitLightning(FSoundIndex tempSound);
	void Serialize(FSerializer &arc) override;
	void Tick() override;
	// Mode 0 (and any other than 1 and 2) flashes at the next tic, 1 flashes once more and then
	// stops, 2 stops without a further flash.
	void ForceLightning(int mode, FSoundIndex tempSound);

	bool Stopped = false;
	int32_t NextLightningFlash = 0;
	int32_t LightningFlashCount = 0;
	TDynArray<int16_t> LightningLightLevels;
	FSoundIndex TempLightningSound;

private:
	void LightningFlash();
	void FindLitSectors();

	// The sectors whose saved level is not NotLit, so that the fade walks only those; derived
	// from the saved levels, never saved itself.
	TDynArray<int32_t> LitSectors;
};

// Creates the level's lightning unless it has one; a classic Hexen map without a sector that
// could flash drops its request for lightning instead.
void StartLevelLightning(FLevelLocals *level);
// The level's lightning, created first when there is none.
void ForceLightning(FLevelLocals *level, int mode, FSoundIndex tempSound);
