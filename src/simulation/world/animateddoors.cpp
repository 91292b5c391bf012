// Sliding doors: DAnimatedDoor's set-up on its two lines, its per-tic states, the test drop that
// decides whether it may close, and EV_DoAnimatedDoor, the starter of the sliding-door specials.

#include "simulation/world/animateddoors.h"

#include <algorithm>
#include <cstdint>

#include "simulation/records/actor.h"
#include "framework/textures/animations.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "simulation/world/sndseqnodes.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/records/tagdirectory.h"
#include "simulation/records/levelmeshservice.h"

IMPLEMENT_CLASS(DAnimatedDoor, false, false)

namespace
{
	// The jump that opens the door at once and the drop that closes it.
	constexpr double SLIDE_SPEED = 2048;

	// Counts the timer down and answers whether it was still running. A negative timer, which only
	// a script's speed or delay gives, stops at its lowest value instead of overflowing.
	bool TimerRunning(int32_t &timer)
	{
		if (timer == 0) return false;
		if (timer != INT32_MIN) timer--;
		return true;
	}

	// The height the door opens by: its texture's, or 64 without one.
	double DoorHeight(FTexHandle texture)
	{
		FNativeTextureInfo info;
		if (texture.isValid() && TextureService->GetInfo(texture.GetIndex(), &info))
			return info.DisplayHeight;
		return 64;
	}

	// The middle part of a door side shows the animation; where the map left it unset it takes
	// the upper part's texture, offsets and scales.
	void CopyUpperToMiddle(Side *side)
	{
		const SideTexturePart &top = side->textures[SIDE_TOP];
		SideTexturePart &mid = side->textures[SIDE_MID];
		if (!mid.texture.isValid()) mid.texture = top.texture;
		if (mid.xOffset == 0) mid.xOffset = top.xOffset;
		if (mid.yOffset == 0) mid.yOffset = top.yOffset;
		if (mid.xScale == 1 && top.xScale != 0) mid.xScale = top.xScale;
		if (mid.yScale == 1 && top.yScale != 0) mid.yScale = top.yScale;
	}

	FDoorSequence *DoorAnimationOf(const Line *line)
	{
		const Side *front = line->sidedef[0];
		return front != nullptr ? TexAnim.FindAnimatedDoor(front->GetTexture(SIDE_TOP).GetIndex()) : nullptr;
	}

	void StartAnimatedDoor(FLevelLocals *level, Sector *sector, Line *line, int speed, int delay,
	                       FDoorSequence *anim, int type)
	{
		CreateSectorEffect<DAnimatedDoor>(
		    level,
		    [&](DAnimatedDoor *door) { door->InitAnimatedDoor(sector, line, speed, delay, anim, type); });
	}
} // namespace

void DAnimatedDoor::InitAnimatedDoor(Sector *sector, Line *line, int speed, int delay, FDoorSequence *anim,
                                     int type)
{
	InitMovingCeiling(sector, false);
	m_DoorAnim = anim;
	m_Line1 = m_Line2 = line;
	const FTexHandle doorTexture = line->sidedef[0]->GetTexture(SIDE_TOP);
	for (int i = 0; i < sector->linecount; i++)
	{
		Line *other = sector->Lines[i];
		if (other != line && other->sidedef[0] != nullptr &&
		    other->sidedef[0]->GetTexture(SIDE_TOP) == doorTexture)
		{
			m_Line2 = other;
			break;
		}
	}
	CopyUpperToMiddle(m_Line1->sidedef[0]);
	CopyUpperToMiddle(m_Line2->sidedef[0]);
	const double height = DoorHeight(doorTexture);

	m_Timer = speed;
	m_Frame = 0;
	m_Type = type;
	m_Status = type == adClose ? Waiting : Opening;
	m_Speed = speed;
	m_Delay = delay;
	m_SetBlocking1 = (m_Line1->flags & ML_BLOCKING) != 0;
	m_SetBlocking2 = (m_Line2->flags & ML_BLOCKING) != 0;
	m_Line1->flags |= ML_BLOCKING;
	m_Line2->flags |= ML_BLOCKING;

	m_BotDist = sector->ceilingplane.D;
	sector->MoveCeiling(SLIDE_SPEED, m_BotDist - height * sector->ceilingplane.normal.Z, -1, 1, false);
	if (type == adOpenClose && anim != nullptr && anim->OpenSoundName != NAME_None)
		S_StartSectorSequenceByFName(sector, 4, anim->OpenSoundName, 1);
}

void DAnimatedDoor::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	void *line1 = m_Line1, *line2 = m_Line2;
	arc.SerializeLevelPointer("line1", ELevelPointerKind::Line, line1);
	arc.SerializeLevelPointer("line2", ELevelPointerKind::Line, line2);
	m_Line1 = static_cast<Line *>(line1);
	m_Line2 = static_cast<Line *>(line2);
	arc("frame", m_Frame);
	// The animation is saved as the texture it belongs to and found again by it.
	FTexHandle animTexture(m_DoorAnim != nullptr ? m_DoorAnim->ClosedTexture : 0);
	arc("dooranim", animTexture);
	if (arc.isReading())
	{
		m_DoorAnim = animTexture.isValid() ? TexAnim.FindAnimatedDoor(animTexture.GetIndex()) : nullptr;
	}
	arc("timer", m_Timer)("botdist", m_BotDist)("status", m_Status)("type", m_Type)("speed", m_Speed);
	arc("delay", m_Delay)("setblock1", m_SetBlocking1)("setblock2", m_SetBlocking2);
	// A saved frame past the animation's ends would show a picture the animation does not have.
	if (arc.isReading() && m_DoorAnim != nullptr)
		m_Frame = std::clamp<int32_t>(m_Frame, 0, int32_t(m_DoorAnim->Pictures.Size()));
}

void DAnimatedDoor::Finish()
{
	if (m_Sector->ceilingdata == this) m_Sector->ceilingdata = nullptr;
	Destroy();
}

void DAnimatedDoor::ShowFrame()
{
	if (m_Frame < 0 || unsigned(m_Frame) >= m_DoorAnim->Pictures.Size()) return;
	const int32_t picture = m_DoorAnim->Pictures[unsigned(m_Frame)];
	if (picture < 0) return;
	for (Line *line : {m_Line1, m_Line2})
		for (Side *side : line->sidedef)
			if (side != nullptr)
			{
				side->SetTexture(SIDE_MID, FTexHandle(picture));
				LevelMeshUpdates->NotifySideTextureChanged(side, SIDE_MID);
			}
}

void DAnimatedDoor::PostSerialize()
{
	Super::PostSerialize();
	// A save that lost a door line leaves nothing to show the animation on.
	if (!IsDestroyed() && (m_Line1 == nullptr || m_Line2 == nullptr)) Destroy();
}

bool DAnimatedDoor::TryStartClosing()
{
	// Anything whose box overlaps the doorway keeps the door open.
	if (m_Sector->touching_thinglist != nullptr) return false;
	const double open = m_Sector->ceilingplane.D;
	const int res = m_Sector->MoveCeiling(SLIDE_SPEED, m_BotDist, 0, -1, false);
	// A crushing test drop may keep a step it made before something stopped it; the open door
	// goes back up either way.
	if (res != MOVE_Crushed || m_Sector->ceilingplane.D != open)
		m_Sector->MoveCeiling(SLIDE_SPEED, open, -1, 1, false);
	if (res == MOVE_Crushed) return false;
	m_Line1->flags |= ML_BLOCKING;
	m_Line2->flags |= ML_BLOCKING;
	if (m_DoorAnim != nullptr && m_DoorAnim->CloseSoundName != NAME_None)
		S_StartSectorSequenceByFName(m_Sector, 2, m_DoorAnim->CloseSoundName, 1);
	m_Status = Closing;
	m_Timer = m_Speed;
	return true;
}

void DAnimatedDoor::Tick()
{
	if (m_Sector == nullptr || m_Line1 == nullptr || m_Line2 == nullptr)
	{
		Destroy();
		return;
	}
	if (m_DoorAnim == nullptr)
	{
		Finish();
		return;
	}
	switch (m_Status)
	{
	case Dead:
		Finish();
		break;
	case Opening:
		if (TimerRunning(m_Timer)) break;
		if (++m_Frame < int32_t(m_DoorAnim->Pictures.Size()))
		{
			m_Timer = m_Speed;
			ShowFrame();
			break;
		}
		// The door stands open: the lines are passable until it starts closing.
		m_Line1->flags &= ~ML_BLOCKING;
		m_Line2->flags &= ~ML_BLOCKING;
		if (m_Delay == 0)
		{
			Finish();
			break;
		}
		m_Timer = m_Delay;
		m_Status = Waiting;
		break;
	case Waiting:
		if (m_Type != adClose && TimerRunning(m_Timer)) break;
		if (!TryStartClosing()) m_Timer = m_Delay;
		break;
	case Closing:
		if (TimerRunning(m_Timer)) break;
		if (--m_Frame >= 0)
		{
			m_Timer = m_Speed;
			ShowFrame();
			break;
		}
		m_Sector->MoveCeiling(SLIDE_SPEED, m_BotDist, -1, -1, false);
		if (!m_SetBlocking1) m_Line1->flags &= ~ML_BLOCKING;
		if (!m_SetBlocking2) m_Line2->flags &= ~ML_BLOCKING;
		Finish();
		break;
	default:
		break;
	}
}

bool EV_DoAnimatedDoor(FLevelLocals *level, Line *line, AActor *thing, int tag, int speed, int delay,
                       int type)
{
	if (level == nullptr) return false;
	if (tag != 0)
	{
		bool started = false;
		FSectorTagIterator it(level->tags, tag);
		for (int secnum; (secnum = it.Next()) >= 0;)
		{
			Sector *sector = &level->sectors[secnum];
			if (DThinker *effect = sector->GetCeilingData())
			{
				if (effect->GetClass() == RUNTIME_CLASS(DAnimatedDoor))
				{
					auto *door = static_cast<DAnimatedDoor *>(effect);
					if (door->m_Status == DAnimatedDoor::Waiting) door->TryStartClosing();
				}
				continue;
			}
			if (type == DAnimatedDoor::adClose) continue;
			for (int i = 0; i < sector->linecount; i++)
			{
				Line *doorLine = sector->Lines[i];
				if (doorLine->backsector == nullptr) continue;
				if (FDoorSequence *anim = DoorAnimationOf(doorLine))
				{
					StartAnimatedDoor(level, sector, doorLine, speed, delay, anim, type);
					started = true;
					break;
				}
			}
		}
		return started;
	}

	if (line == nullptr || line->backsector == nullptr) return false;
	Sector *sector = line->backsector;
	if (DThinker *effect = sector->GetCeilingData())
	{
		if (thing != nullptr && thing->player != nullptr && effect->IsKindOf(RUNTIME_CLASS(DAnimatedDoor)))
		{
			auto *door = static_cast<DAnimatedDoor *>(effect);
			if (door->m_Status == DAnimatedDoor::Waiting) return door->TryStartClosing();
		}
		return false;
	}
	if (type == DAnimatedDoor::adClose) return false;
	FDoorSequence *anim = DoorAnimationOf(line);
	if (anim == nullptr) return false;
	StartAnimatedDoor(level, sector, line, speed, delay, anim, type);
	return true;
}
