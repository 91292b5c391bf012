// Switches and buttons (switches.h): the switch change, the button thinker and the reach test.

#include "simulation/world/switches.h"

#include "simulation/records/compatflags.h"
#include "simulation/records/actor.h"
#include "framework/textures/animations.h"
#include "framework/utility/detmath.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "simulation/world/playsimservice.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/services/soundservice.h"
#include "simulation/records/levelmeshservice.h"

// Flips a wall's switch texture when it is used, animates it, and decides whether a user can reach
// it. ChangeSwitchTexture finds the switch definition from the texture now showing, sets the first
// picture and, when more steps or a way back are needed, leaves a DActiveButton thinker on the
// side. The button plays the definition's steps, waits, then plays the partner definition's steps
// and destroys itself. CheckSwitchRange stands apart from this: it changes nothing and works from
// the user's position, the line and the opening there.
IMPLEMENT_CLASS(DActiveButton, false, false)

// compat_checkswitchrange: a user exactly level with the opening's edge reaches the switch.

namespace
{
	FNamedRNG pr_switchanim("AnimSwitch");

	constexpr double SWITCH_EPSILON = 1.0 / 65536;

	// The click is heard where the line's middle is, at the listener's own height.
	void PlaySwitchSound(FLevelLocals *level, const DVector2 &pos, const char *sound)
	{
		constexpr int SwitchChannel = 2, ListenerHeight = 8;
		S_SoundAtPoint(level, DVector3(pos.X, pos.Y, 0), SwitchChannel, ListenerHeight,
		               SoundService->FindSound(sound), 1, 3);
	}

	FLevelLocals *LevelOf(const Side *side)
	{
		// The side's level is known only through its sector, so a side without one yields null,
		// which callers test before using the level.
		return side->sector != nullptr ? side->sector->Level : nullptr;
	}

	bool IsSwitch(FTexHandle tex)
	{
		return tex.Exists() && TexAnim.FindSwitch(tex.GetIndex()) != nullptr;
	}

	// Sets a part's texture and tells the level mesh.
	void SetPartTexture(Side *side, int part, int texture)
	{
		side->SetTexture(part, FTexHandle(texture));
		LevelMeshUpdates->NotifySideTextureChanged(side, part);
	}

	bool UserReachesSector(const Sector *sector, const DVector2 &at, double feet, double top)
	{
		// Touching counts: feet exactly at the ceiling or a top exactly at the floor still reach.
		return top >= sector->floorplane.ZatPoint(at) && feet <= sector->ceilingplane.ZatPoint(at);
	}
} // namespace

const char *SwitchSoundName(const FSwitchSide *def, int special)
{
	// A sound set in the definition wins even on an exit switch; 0 means none is set.
	if (def != nullptr && def->SoundId != 0) return SoundService->SoundName(def->SoundId);
	switch (special)
	{
	case 74:  // Teleport_NewMap
	case 75:  // Teleport_EndGame
	case 243: // Exit_Normal
	case 244: // Exit_Secret
		return "switches/exitbutn";
	default:
		return "switches/normbutn";
	}
}

void DActiveButton::InitButton(Side *side, int part, FSwitchSide *def, const DVector2 &pos, bool useagain)
{
	m_Side = side;
	m_Part = uint8_t(part);
	m_SwitchDef = def;
	m_Pos = pos;
	m_bFlippable = useagain;
	m_bReturning = false;
	// AdvanceFrame counts up before it reads, so -1 makes step 0 the first. It also reads the
	// definition, the direction and the flippable flag, so these must be set before the call.
	m_Frame = -1;
	AdvanceFrame();
}

FSwitchSide *DActiveButton::Playing() const
{
	// The partner is looked up on each call and m_SwitchDef keeps the forward definition, so a
	// saved button needs just one definition and the returning flag.
	return m_bReturning ? (m_SwitchDef != nullptr ? m_SwitchDef->Partner : nullptr) : m_SwitchDef;
}

void DActiveButton::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	void *side = m_Side;
	arc.SerializeLevelPointer("side", ELevelPointerKind::Side, side);
	m_Side = static_cast<Side *>(side);
	arc("part", m_Part);
	FTexHandle key(m_SwitchDef != nullptr ? m_SwitchDef->Key : -1);
	FTexHandle none(-1);
	::Serialize(arc, "switchdef", key, &none);
	// The definition is saved as its texture, not as a pointer, and looked up again on load. If
	// that texture is no longer a switch the result is null, and the next Tick destroys the
	// button.
	if (arc.isReading()) m_SwitchDef = key.Exists() ? TexAnim.FindSwitch(key.GetIndex()) : nullptr;
	arc("frame", m_Frame)("timer", m_Timer)("fippable", m_bFlippable);
	if (arc.BeginArray("pos"))
	{
		const unsigned count = arc.isReading() ? arc.ArraySize() : 2;
		if (count > 0) arc(nullptr, m_Pos.X);
		if (count > 1) arc(nullptr, m_Pos.Y);
		arc.EndArray();
	}
	arc("returning", m_bReturning);
}

void DActiveButton::PostSerialize()
{
	Super::PostSerialize();
	if (IsDestroyed()) return;
	// A saved part or frame that the side or the definition does not have would index past
	// their arrays on the next tic.
	const FSwitchSide *def = Playing();
	// The frame is checked against the definition now playing, so the returning flag has to be
	// loaded already. -1 is allowed as the state before the first step; a null definition passes
	// here and is left to Tick.
	const bool frameFits = def == nullptr || (m_Frame >= -1 && m_Frame < int32_t(def->Steps.Size()));
	if (m_Side == nullptr || m_Part > SIDE_BOTTOM || !frameFits) Destroy();
}

// Moves to the next step and sets its time; true means the run is over. With three steps the frame
// goes from -1 to 0, 1 and 2. At 2 a flippable button waits ReturnWait tics for its way back,
// while any other is finished.
bool DActiveButton::AdvanceFrame()
{
	FSwitchSide *def = Playing();
	if (def == nullptr || def->Steps.Size() == 0) return true;
	m_Frame++;
	if (m_Frame >= int32_t(def->Steps.Size()) - 1)
	{
		m_Frame = int32_t(def->Steps.Size()) - 1;
		if (!m_bFlippable) return true;
		m_Timer = ReturnWait;
		return false;
	}
	const FSwitchStep &step = def->Steps[unsigned(m_Frame)];
	m_Timer = step.Tics;
	// Tics 4 with ExtraTics 3 lasts 4 to 6 tics. The test avoids a remainder by zero and draws no
	// random number for steps of fixed length.
	if (step.ExtraTics != 0) m_Timer += pr_switchanim.GenRand32() % step.ExtraTics;
	return false;
}

void DActiveButton::ShowFrame(FSwitchSide *def)
{
	if (m_Frame >= 0 && unsigned(m_Frame) < def->Steps.Size())
		SetPartTexture(m_Side, m_Part, def->Steps[unsigned(m_Frame)].Picture);
}

void DActiveButton::Tick()
{
	FSwitchSide *def = Playing();
	if (def == nullptr || m_Side == nullptr)
	{
		Destroy();
		return;
	}
	// The timer is compared before it is lowered, so a timer of 4 acts on the fourth tic.
	if (m_Timer-- != 1) return;
	if (m_Frame == int32_t(def->Steps.Size()) - 1)
	{
		// Only a flippable button gets here with its last step showing, as others are destroyed on
		// reaching it. m_SwitchDef cannot be null, because Playing returned a definition.
		def = m_SwitchDef->Partner;
		m_bReturning = true;
		if (def == nullptr)
		{
			Destroy();
			return;
		}
		m_Frame = -1;
		PlaySwitchSound(Level, m_Pos,
		                def->SoundId != 0 ? SoundService->SoundName(def->SoundId) : "switches/normbutn");
		// Cleared so that the way back ends at its last step instead of turning round again. This
		// must precede AdvanceFrame.
		m_bFlippable = false;
	}
	const bool finished = AdvanceFrame();
	ShowFrame(def);
	if (finished) Destroy();
}

bool ChangeSwitchTexture(Side *side, bool useAgain, uint8_t special, bool *quest)
{
	if (quest != nullptr) *quest = false;
	if (side == nullptr) return false;
	int part = -1;
	FSwitchSide *def = nullptr;
	// The first part with a switch texture wins, so a switch on the upper part hides one on the
	// middle or lower part.
	for (int p : {SIDE_TOP, SIDE_MID, SIDE_BOTTOM})
	{
		const FTexHandle tex = side->GetTexture(p);
		if (tex.Exists() && (def = TexAnim.FindSwitch(tex.GetIndex())) != nullptr)
		{
			part = p;
			break;
		}
	}
	if (def == nullptr || def->Steps.Size() == 0) return false;

	const char *sound = SwitchSoundName(def, special);
	DVector2 pos{0, 0};
	if (side->linedef != nullptr && side->linedef->v1 != nullptr)
		pos = side->linedef->v1->p + side->linedef->delta * 0.5;
	SetPartTexture(side, part, def->Steps[0].Picture);

	FLevelLocals *level = LevelOf(side);
	// A one-step switch that cannot be used again needs no thinker: its picture simply stays.
	if (level != nullptr && (useAgain || def->Steps.Size() > 1))
	{
		TThinkerIterator<DActiveButton> it(level);
		while (DActiveButton *button = it.Next())
		{
			// Any button on this side matches, whatever its part, so a side has at most one button
			// started here.
			if (button->m_Side == side)
			{
				// A second use cuts the running button's wait short, silently.
				button->m_Timer = 1;
				if (quest != nullptr) *quest = def->IsQuest;
				return true;
			}
		}
		level->NewThinker(
		    RUNTIME_CLASS(DActiveButton), STAT_DEFAULT,
		    [&](DThinker *thinker)
		    { static_cast<DActiveButton *>(thinker)->InitButton(side, part, def, pos, useAgain); });
	}
	PlaySwitchSound(level, pos, sound);
	if (quest != nullptr) *quest = def->IsQuest;
	return true;
}

bool CheckSwitchRange(AActor *user, Line *line, int sideno, const DVector3 *optpos)
{
	if (line == nullptr || user == nullptr || sideno < 0 || sideno > 1) return true;
	Side *side = line->sidedef[sideno];
	if (side == nullptr) return true;
	const bool solidMiddle = (line->flags & ML_3DMIDTEX) != 0;
	// Reach is tested only where the line asks for it, or where a solid middle has a valid
	// texture; elsewhere the switch always counts as reachable.
	if (!(line->flags & ML_CHECKSWITCHRANGE) && !(solidMiddle && side->GetTexture(SIDE_MID).isValid()))
		return true;

	// The user's position seen from the line's portal group.
	DVector3 check = optpos != nullptr ? *optpos : user->pos;
	// A position passed in is taken as already in the line's coordinates, and only the user's own
	// position is shifted between portal groups.
	if (optpos == nullptr && user->Level != nullptr && user->CurSector != nullptr &&
	    line->frontsector != nullptr)
	{
		const DVector2 d = user->Level->Displacements.getOffset(user->CurSector->PortalGroup,
		                                                        line->frontsector->PortalGroup);
		check = DVector3(check.X + d.X, check.Y + d.Y, check.Z);
	}
	const uint32_t yaw = det_BinaryAngle(user->angle * det_DegToBam);
	const DVector2 dir{FQuarterSineTable::Cos(yaw), FQuarterSineTable::Sin(yaw)};
	const DVector2 start = line->v1->p;
	const double den = line->delta.X * dir.Y - line->delta.Y * dir.X;
	// Where the user's line of sight crosses the wall, as a fraction of its length: 0 is v1 and 1
	// is v2. It is not clamped, and a view parallel to the wall uses v1.
	const double frac = den == 0 ? 0 : ((check.X - start.X) * dir.Y + (start.Y - check.Y) * dir.X) / den;

	const bool polyLine = line->sidedef[0] != nullptr && (line->sidedef[0]->Flags & WALLF_POLYOBJ);
	DVector2 at;
	Sector *sector = side->sector;
	if (polyLine)
	{
		// A polyobject moves, so the sector is looked up where it now stands. The point is shifted
		// along the line by a hundredth of its length, 0.64 units on a line of 64; if no sector is
		// found, the side's own is kept.
		at = start + line->delta * (frac + 0.01);
		FLevelLocals *level = LevelOf(side);
		if (Sector *found = level != nullptr ? PlaySimService->SectorAt(level, at) : nullptr) sector = found;
	}
	else
	{
		at = start + line->delta * frac;
	}

	const double feet = check.Z, top = check.Z + user->Height;
	if (!polyLine && line->backsector != nullptr && sector != nullptr)
	{
		double openTop = 0, openBottom = 0;
		const double range = PlaySimService->LineOpening(user, line, at, &openTop, &openBottom);
		// A closed opening leaves no edges to compare with, so it falls through to the plain
		// sector test, as one-sided lines and polyobjects do.
		if (range > 0)
		{
			FLevelLocals *level = LevelOf(side);
			const bool compat = level != nullptr && (level->compatflags2 & COMPATF2_CHECKSWITCHRANGE);
			// A switch on a 3D floor's side is within reach beside that floor.
			const Sector *other = line->frontsector == sector ? line->backsector : line->frontsector;
			auto besideFloor = [&](uint32_t texturebit)
			{
				if (other == nullptr || other->e == nullptr) return false;
				for (const F3DFloor *rover : other->e->ffloors)
				{
					if ((rover->flags & (FF_EXISTS | texturebit)) != (FF_EXISTS | texturebit)) continue;
					if (feet - rover->TopAt(at.X, at.Y) <= 1 / 65536. && top >= rover->BottomAt(at.X, at.Y))
						return true;
				}
				return false;
			};
			if (IsSwitch(side->GetTexture(SIDE_TOP)) &&
			    (besideFloor(FF_UPPERTEXTURE) || top > openTop || (compat && top == openTop)))
				return true;
			if (IsSwitch(side->GetTexture(SIDE_BOTTOM)) &&
			    (besideFloor(FF_LOWERTEXTURE) || feet < openBottom || (compat && feet == openBottom)))
				return true;
			if (solidMiddle || IsSwitch(side->GetTexture(SIDE_MID)))
			{
				double midTop, midBottom;
				if (!line->GetMidTexturePosition(sideno, &midTop, &midBottom)) return false;
				return feet < midTop - SWITCH_EPSILON && top > midBottom;
			}
			if (compat) return top >= openTop || feet <= openBottom;
			// With the lower edge at 64, feet at exactly 64 do not reach it here, while the compat
			// test above accepts them.
			return top > openTop || feet < openBottom - SWITCH_EPSILON;
		}
	}
	return sector == nullptr || UserReachesSector(sector, at, feet, top);
}
