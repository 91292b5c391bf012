// Pushers: wind and current over a sector and point pushers around a thing. The push itself
// needs the things touching a sector and the blockmap search, which the actors bring: until then
// a pusher keeps its force, is retuned and saved, and a point pusher whose thing is gone removes
// itself, but nothing is moved. They run in statnum 100. The CVar var_pushers turns them off.
#pragma once

#include "levellocals.h"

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
	void Serialize(FSerializer &arc) override;
	void PostSerialize() override;
	size_t PropagateMark() override;
	void Tick() override;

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
