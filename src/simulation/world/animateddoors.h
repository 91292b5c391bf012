// Sliding doors: DAnimatedDoor raises its sector's ceiling at once and plays the ANIMDEFS door
// animation on the door's two lines, waits, then plays it backwards and drops the ceiling.
// EV_DoAnimatedDoor starts them, or closes a waiting one, for Door_Animated and
// Door_AnimatedClose.
#pragma once

#include "simulation/world/sectoreffects.h"

struct FDoorSequence;

class DAnimatedDoor : public DMovingCeiling
{
	DECLARE_CLASS(DAnimatedDoor, DMovingCeiling)
public:
	enum EADType
	{
		adOpenClose = 0,
		adClose = 1,
	};
	enum EADStatus
	{
		Opening = 0,
		Waiting = 1,
		Closing = 2,
		Dead = 3,
	};

	DAnimatedDoor() = default;
	// Sets the door up on `sector` for `line` and raises the ceiling by the door texture's height.
	void InitAnimatedDoor(Sector *sector, Line *line, int speed, int delay, FDoorSequence *anim, int type);

	void Serialize(FSerializer &arc) override;
	void PostSerialize() override;
	void Tick() override;
	// Starts closing unless something stands in the door or the ceiling cannot come down.
	bool TryStartClosing();

	Line *m_Line1 = nullptr, *m_Line2 = nullptr;
	int32_t m_Frame = 0;
	FDoorSequence *m_DoorAnim = nullptr;
	int32_t m_Timer = 0;
	double m_BotDist = 0;
	int32_t m_Status = Opening;
	int32_t m_Type = adOpenClose;
	int32_t m_Speed = 0; // tics per frame, less one
	int32_t m_Delay = 0;
	bool m_SetBlocking1 = false, m_SetBlocking2 = false;

private:
	void ShowFrame();
	void Finish();
};

bool EV_DoAnimatedDoor(FLevelLocals *level, Line *line, AActor *thing, int tag, int speed, int delay,
                       int type);
