// Visual thinkers: script-extensible sprites lighter than actors. Each carries one particle
// record that moves by its velocity every tic; mods derive script classes for their own
// behaviour. They are cosmetic: nothing in the play simulation reads them and they never draw
// from the game's random generators.
#pragma once

#include <memory>

#include "simulation/records/dthinker.h"
#include "simulation/records/particle.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/vectors.h"

struct Sector;
struct Subsector;
struct FLevelLocals;

// What the renderers keep per visual thinker; the thinker only owns its lifetime.
struct FVisualThinkerRenderData
{
	int32_t Reserved = 0;
};

class DVisualThinker : public DThinker
{
	DECLARE_CLASS(DVisualThinker, DThinker)
public:
	DVisualThinker() = default;

	void Serialize(FSerializer &arc) override;
	void OnDestroy() override;
	void Tick() override;

	// The defaults of a fresh thinker and a new, zeroed render block.
	void Construct();
	void SetRenderStyle(int style);
	bool IsFrozen() const;
	void SetTranslation(FName name);

	// The renderers' queries.
	int GetLightLevel(const Sector *sector) const;
	FVector3 GetInterpolatedPosition(double ticFrac) const;
	float GetInterpolatedRoll(double ticFrac) const;
	float GetDrawOffset(bool vertical) const;

	DVector3 Prev;
	DVector2 Scale{1, 1};
	DVector2 Offset;
	float PrevRoll = 0;
	int16_t LightLevel = -1;
	FTranslationHandle Translation;
	int32_t AnimatedTexture = 0; // the texture whose animation was started last
	Sector *cursector = nullptr;
	bool bFlipOffsetX = false, bFlipOffsetY = false, bXFlip = false, bYFlip = false;
	bool bDontInterpolate = false, bAddLightLevel = false;
	FParticle PT;
	std::unique_ptr<FVisualThinkerRenderData> RenderData;

private:
	void UpdateSector();
};

// A new visual thinker of `type` in the level, or null (with a console message for a class
// that is abstract or not a visual thinker).
DVisualThinker *SpawnVisualThinker(FLevelLocals *level, PClassInfo *type);
