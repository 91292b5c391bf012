// Pushers and thrusters: wind and current over a sector and point pushers around a thing push
// the things there every tic; a thruster adds a constant velocity to chosen things touching its
// sector. Both run in statnum 100. The CVar var_pushers turns the pushers off.
#pragma once

#include "simulation/records/levellocals.h"

class AActor;

class DPusher : public DThinker
{
	DECLARE_CLASS(DPusher, DThinker)
public:
	enum EPusher
	{
		p_push,
		p_pull, // behaves as a current
		p_wind,
		p_current
	};

	DPusher() = default;
	// With a line the force runs along it, as strong as it is long; without, `magnitude` towards
	// `angle` in 256ths of a turn.
	void InitPusher(uint32_t type, const Line *line, int magnitude, int angle, AActor *source, int affectee);
	void SetForce(int magnitude, int angle);
	// The affected sector's index when this pusher is of `type` and that sector carries `tag`;
	// -1 otherwise.
	int MatchesTaggedSector(uint32_t type, int tag) const;
	void Serialize(FSerializer &arc) override;
	void PostSerialize() override;
	size_t PropagateMark() override;
	void Tick() override;
	// One thing found around a point pusher's source, whose position seen from the thing's
	// side of any portal is `sourcePos`.
	void PushAround(AActor *thing, const DVector2 &sourcePos);

	uint32_t m_Type = p_push;
	AActor *m_Source = nullptr;
	double m_PushVec[2] = {0, 0};
	double m_Magnitude = 0;
	double m_Radius = 0;
	int32_t m_Affectee = -1;
};

DPusher *CreatePusher(FLevelLocals *level, uint32_t type, const Line *line, int magnitude, int angle,
                      AActor *source, int affectee);
// Retunes the wind (or current) pushers of the sectors with `tag`, and gives one to every tagged
// sector that has none.
void RetunePushers(FLevelLocals *level, int tag, int magnitude, int angle, bool wind);

class DThruster : public DThinker
{
	DECLARE_CLASS(DThruster, DThinker)
public:
	// Which things it moves (`m_Type`) and where they must be (`m_Location`).
	enum EThrustGroup
	{
		THRUST_STATIC = 1,
		THRUST_PLAYER = 2,
		THRUST_MONSTER = 4,
		THRUST_PROJECTILE = 8,
		THRUST_WINDTHRUST = 0x10,
	};
	enum EThrustLocation
	{
		THRUST_GROUNDED = 1,
		THRUST_AIRBORNE = 2,
		THRUST_CEILING = 4,
	};

	DThruster() = default;
	void InitThruster(Sector *sector, int group, int location, double x, double y);
	void Serialize(FSerializer &arc) override;
	void PostSerialize() override;
	void Tick() override;

	int32_t m_Type = 0;
	int32_t m_Location = 0;
	double m_PushVec[2] = {0, 0};
	Sector *m_Sector = nullptr;
};

DThruster *CreateThruster(FLevelLocals *level, Sector *sector, int group, int location, double x, double y);
