// Sector light effects: the thinkers that change a sector's light over time (fire flicker,
// flicker, flashes, strobes, glows, fades, phased sequences), the EV_ starters the light specials
// call, and the two light transfers that copy one sector's light onto other sectors' planes or
// onto walls. Effects run in statnum 38, transfers in 39 so that they copy this tic's light.
#pragma once

#include "simulation/records/levelmeshservice.h"
#include "simulation/world/sectoreffects.h"

class DLighting : public DSectorEffect
{
	DECLARE_CLASS(DLighting, DSectorEffect)
public:
	DLighting() = default;
	void OnDestroy() override;
};

class DFireFlicker : public DLighting
{
	DECLARE_CLASS(DFireFlicker, DLighting)
public:
	DFireFlicker() = default;
	// Flickers between the sector's light and its darkest neighbour's + 16.
	void InitFireFlicker(Sector *sector);
	void InitFireFlicker(Sector *sector, int upper, int lower);
	void Serialize(FSerializer &arc) override;
	void Tick() override;

	int32_t m_Count = 0;
	int32_t m_MaxLight = 0;
	int32_t m_MinLight = 0;
};

class DFlicker : public DLighting
{
	DECLARE_CLASS(DFlicker, DLighting)
public:
	DFlicker() = default;
	void InitFlicker(Sector *sector, int upper, int lower);
	void Serialize(FSerializer &arc) override;
	void Tick() override;

	int32_t m_Count = 0;
	int32_t m_MaxLight = 0;
	int32_t m_MinLight = 0;
};

class DLightFlash : public DLighting
{
	DECLARE_CLASS(DLightFlash, DLighting)
public:
	DLightFlash() = default;
	// Between the sector's light and its darkest neighbour's.
	void InitLightFlash(Sector *sector);
	void InitLightFlash(Sector *sector, int lower, int upper);
	void Serialize(FSerializer &arc) override;
	void Tick() override;

	int32_t m_Count = 0;
	int32_t m_MaxLight = 0;
	int32_t m_MinLight = 0;
	int32_t m_MaxTime = 0;
	int32_t m_MinTime = 0;
};

class DStrobe : public DLighting
{
	DECLARE_CLASS(DStrobe, DLighting)
public:
	DStrobe() = default;
	void InitStrobe(Sector *sector, int upper, int lower, int utics, int ltics);
	// Between the sector's light and its darkest neighbour's (0 when that is no darker); strobes
	// not in sync start at a random point of their cycle.
	void InitStrobe(Sector *sector, int utics, int ltics, bool inSync);
	void Serialize(FSerializer &arc) override;
	void Tick() override;

	int32_t m_Count = 0;
	int32_t m_MaxLight = 0;
	int32_t m_MinLight = 0;
	int32_t m_DarkTime = 0;
	int32_t m_BrightTime = 0;
};

class DGlow : public DLighting
{
	DECLARE_CLASS(DGlow, DLighting)
public:
	DGlow() = default;
	void InitGlow(Sector *sector);
	void Serialize(FSerializer &arc) override;
	void Tick() override;

	int32_t m_Direction = -1;
	int32_t m_MaxLight = 0;
	int32_t m_MinLight = 0;
};

// A glow from one level to another over a number of tics, repeating (back and forth) or once.
class DGlow2 : public DLighting
{
	DECLARE_CLASS(DGlow2, DLighting)
public:
	DGlow2() = default;
	void InitGlow2(Sector *sector, int start, int end, int tics, bool oneshot);
	void Serialize(FSerializer &arc) override;
	void Tick() override;

	int32_t m_End = 0;
	int32_t m_MaxTics = 0;
	bool m_OneShot = false;
	int32_t m_Start = 0;
	int32_t m_Tics = 0;
};

class DPhased : public DLighting
{
	DECLARE_CLASS(DPhased, DLighting)
public:
	DPhased() = default;
	void InitPhased(Sector *sector, int baselevel, int phase);
	// Starts a phased sequence here: this sector and the chain of neighbours marked 3 and 4 light
	// up one after another; the chain's specials become 0.
	void InitPhasedSequence(Sector *sector);
	void Serialize(FSerializer &arc) override;
	void Tick() override;

	uint8_t m_BaseLevel = 0;
	uint8_t m_Phase = 0;
};

class DLightTransfer : public DThinker
{
	DECLARE_CLASS(DLightTransfer, DThinker)
public:
	DLightTransfer() = default;
	void InitLightTransfer(Sector *source, int targettag, bool copyfloor);
	void Serialize(FSerializer &arc) override;
	void Tick() override;
	void DoTransfer(int level);

	int16_t m_LastLight = 0;
	Sector *m_Source = nullptr;
	int32_t m_TargetTag = 0;
	bool m_CopyFloor = false;
};

class DWallLightTransfer : public DThinker
{
	DECLARE_CLASS(DWallLightTransfer, DThinker)
public:
	enum
	{
		WLF_SIDE1 = 1,
		WLF_SIDE2 = 2,
		WLF_NOFAKECONTRAST = 4
	};

	DWallLightTransfer() = default;
	void InitWallLightTransfer(Sector *source, int targetid, uint8_t flags);
	void Serialize(FSerializer &arc) override;
	void Tick() override;
	void DoTransfer(int level);

	int16_t m_LastLight = 0;
	Sector *m_Source = nullptr;
	int32_t m_TargetID = 0;
	uint8_t m_Flags = 0;
};

// Makes a light effect of class T in the light list and runs `init` on it.
template <class T, class Init> T *CreateLightEffect(FLevelLocals *level, Init &&init)
{
	T *effect = static_cast<T *>(level->NewThinker(
	    RUNTIME_CLASS(T), STAT_LIGHT, [&](DThinker *thinker) { init(static_cast<T *>(thinker)); }));
	if (effect != nullptr) LevelMeshUpdates->NotifySectorLightEffectCreated(effect->GetSector(), effect);
	return effect;
}

DLightTransfer *CreateLightTransfer(FLevelLocals *level, Sector *source, int targettag, bool copyfloor);
DWallLightTransfer *CreateWallLightTransfer(FLevelLocals *level, Sector *source, int targetid, uint8_t flags);

// The starters of the light specials. Each addresses the sectors with `tag`; tag 0 means every
// sector without a tag.
void EV_StartFlicker(FLevelLocals *level, int tag, int upper, int lower);
void EV_StartStrobe(FLevelLocals *level, int tag, int upper, int lower, int utics, int ltics);
void EV_StartDoomStrobe(FLevelLocals *level, int tag, int utics, int ltics);
void EV_DimTagLights(FLevelLocals *level, int tag);
void EV_BrightenTagLights(FLevelLocals *level, int tag, int bright);
void EV_SetLightPartway(FLevelLocals *level, int tag, double frac);
void EV_AdjustLight(FLevelLocals *level, int tag, int amount);
void EV_StartGlow(FLevelLocals *level, int tag, int upper, int lower, int tics);
void EV_FadeLight(FLevelLocals *level, int tag, int value, int tics);
void EV_RemoveLightEffects(FLevelLocals *level, int tag);

// A light level as the sector stores it: clamped to 16 bits.
int16_t ClampLight(int64_t level);
