// DLightLevel: the sector light fade of "fadelight", a lighting effect that moves the light toward
// its target by a fixed step a tic and ends on the target exactly.
#include "framework/scriptruntime/objects/serializer.h"
#include "simulation/levelscripts/fsbuiltins.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/world/lighteffects.h"

// Runs one sector's light fade as a thinker. FS_StartLightFade creates it, sets target and step,
// and stores it in the sector's lightingdata; Tick destroys it on arrival, and OnDestroy then
// gives up that slot.
class DLightLevel : public DLighting
{
	DECLARE_CLASS(DLightLevel, DLighting)
public:
	DLightLevel() = default;
	void Serialize(FSerializer &arc) override;
	void OnDestroy() override;
	void Tick() override;

	uint8_t destlevel = 0;
	uint8_t speed = 0;
};

IMPLEMENT_CLASS(DLightLevel, false, false)

void FS_StartLightFade(FLevelLocals *level, Sector *sector, int dest, int speed)
{
	auto *fade = static_cast<DLightLevel *>(level->NewThinker(RUNTIME_CLASS(DLightLevel), STAT_LIGHT));
	fade->InitEffect(sector);
	fade->destlevel = uint8_t(dest);
	fade->speed = uint8_t(speed);
	sector->lightingdata = fade;
}

void DLightLevel::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("destlevel", destlevel)("speed", speed);
}

void DLightLevel::OnDestroy()
{
	Super::OnDestroy();
	// Clear the slot only while it still points here, so that another effect stored there since
	// keeps its place.
	if (m_Sector != nullptr && m_Sector->lightingdata == this) m_Sector->lightingdata = nullptr;
}

void DLightLevel::Tick()
{
	if (m_Sector == nullptr)
	{
		Destroy();
		return;
	}
	const int current = m_Sector->lightlevel;
	// Step only while the result stays short of the target: from 100 to 110 at speed 8, one tic
	// gives 108, the next would give 116, so the last branch sets 110.
	if (current < destlevel && current + speed < destlevel)
	{
		m_Sector->lightlevel = int16_t(current + speed);
	}
	else if (current > destlevel && current - speed > destlevel)
	{
		m_Sector->lightlevel = int16_t(current - speed);
	}
	else
	{
		m_Sector->lightlevel = destlevel;
		LevelMeshUpdates->NotifySectorLightChanged(m_Sector);
		Destroy();
		return;
	}
	LevelMeshUpdates->NotifySectorLightChanged(m_Sector);
}
