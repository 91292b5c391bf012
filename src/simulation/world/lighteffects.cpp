// Sector light effects and light transfers: the tick of each effect, the phased sequence walk
// and the EV_ starters of the light specials.

#include "simulation/world/lighteffects.h"

#include <algorithm>
#include <vector>

#include "simulation/records/compatflags.h"
#include "framework/utility/random.h"
#include "framework/scriptruntime/objects/serializer.h"

IMPLEMENT_CLASS(DLighting, false, false)

void DLighting::OnDestroy()
{
	// The mesh is told before the base class's teardown runs, while the effect can still name its
	// sector.
	LevelMeshUpdates->NotifySectorLightEffectDestroyed(m_Sector, this);
	Super::OnDestroy();
}
IMPLEMENT_CLASS(DFireFlicker, false, false)
IMPLEMENT_CLASS(DFlicker, false, false)
IMPLEMENT_CLASS(DLightFlash, false, false)
IMPLEMENT_CLASS(DStrobe, false, false)
IMPLEMENT_CLASS(DGlow, false, false)
IMPLEMENT_CLASS(DGlow2, false, false)
IMPLEMENT_CLASS(DPhased, false, false)
IMPLEMENT_CLASS(DLightTransfer, false, false)
IMPLEMENT_CLASS(DWallLightTransfer, false, false)

// compat_light: the first sector's result is used for every sector of the tag.
// A plane light that replaces the sector's instead of adding to it.

namespace
{
	// Each kind of effect draws from its own generator, so one kind does not shift the random
	// sequence of another.
	FNamedRNG pr_fireflicker("FireFlicker");
	FNamedRNG pr_flicker("Flicker");
	FNamedRNG pr_lightflash("LightFlash");
	FNamedRNG pr_strobeflash("StrobeFlash");

	// The other sector of a two-sided line; null for a one-sided line.
	Sector *NeighbourOf(const Sector *sec, const Line *line)
	{
		// A line with the same sector on both sides returns that sector itself.
		if (line->frontsector == nullptr || line->backsector == nullptr) return nullptr;
		return line->frontsector == sec ? line->backsector : line->frontsector;
	}

	void SetLight(Sector *sec, int64_t level)
	{
		// The level comes in as 64 bits so callers can add and subtract freely before it is
		// clamped. The mesh is notified even if the value stays the same.
		sec->lightlevel = ClampLight(level);
		LevelMeshUpdates->NotifySectorLightChanged(sec);
	}

	template <class Visit> void ForEachTaggedSector(FLevelLocals *level, int tag, Visit &&visit)
	{
		FSectorTagIterator it(level->tags, tag);
		for (int secnum; (secnum = it.Next()) >= 0;)
			visit(&level->sectors[secnum]);
	}

	void SerializeFlicker(FSerializer &arc, int32_t &count, int32_t &maxlight, int32_t &minlight)
	{
		arc("count", count)("maxlight", maxlight)("minlight", minlight);
	}

	// Counts a timer down a tic; true when it ran out. A loaded timer may hold any value, so the
	// step wraps instead of overflowing.
	bool CountDown(int32_t &count)
	{
		// Only the step from 1 to 0 reports true, so a count of 4 fires on the fourth call. A
		// count of 0 steps to -1 and does not fire until it has wrapped all the way round, which
		// is why the random counts in this unit add 1 or set the lowest bit.
		const int32_t old = count;
		count = int32_t(uint32_t(old) - 1u);
		return old == 1;
	}

	// A transfer copies its source's light again whenever it changed.
	template <class T> void FollowSource(T *transfer)
	{
		// Tagged sectors or lines are walked only when the source's light differs from the last
		// copy, so an unchanged source costs one comparison a tic.
		if (transfer->m_Source == nullptr || transfer->m_Source->lightlevel == transfer->m_LastLight) return;
		transfer->m_LastLight = transfer->m_Source->lightlevel;
		transfer->DoTransfer(transfer->m_LastLight);
	}

	// The darkest neighbour's light, the sector's own when it has no darker neighbour.
	int DarkestNeighbour(const Sector *sec)
	{
		return sec->FindMinSurroundingLight(sec->lightlevel);
	}
} // namespace

int16_t ClampLight(int64_t level)
{
	// Light levels are stored in 16 signed bits; 40000 becomes 32767 instead of wrapping to a
	// negative level.
	return int16_t(std::clamp<int64_t>(level, INT16_MIN, INT16_MAX));
}

// ---------------------------------------------------------------------------------------------
// Fire flicker and flicker

void DFireFlicker::InitFireFlicker(Sector *sector)
{
	InitEffect(sector);
	m_MaxLight = sector->lightlevel;
	// The low end stays 16 above the darkest neighbour: next to a sector at 96 it is 112.
	m_MinLight = ClampLight(int64_t(DarkestNeighbour(sector)) + 16);
	m_Count = 4;
}

void DFireFlicker::InitFireFlicker(Sector *sector, int upper, int lower)
{
	InitEffect(sector);
	m_MaxLight = ClampLight(upper);
	m_MinLight = ClampLight(lower);
	m_Count = 4;
}

void DFireFlicker::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	SerializeFlicker(arc, m_Count, m_MaxLight, m_MinLight);
}

void DFireFlicker::Tick()
{
	if (m_Sector == nullptr) return;
	if (!CountDown(m_Count)) return;
	// The dip is 0, 16, 32 or 48.
	const int amount = int(pr_fireflicker.GenRand32() & 3) * 16;
	// The test uses the current light, but the new level is taken from the maximum. With limits
	// 160 and 112, a dip of 32 from 128 would reach 96, so 112 is set; a dip of 48 from 160
	// reaches exactly 112 and is allowed.
	if (int64_t(m_Sector->lightlevel) - amount < m_MinLight)
		SetLight(m_Sector, m_MinLight);
	else
		SetLight(m_Sector, int64_t(m_MaxLight) - amount);
	m_Count = 4;
}

void DFlicker::InitFlicker(Sector *sector, int upper, int lower)
{
	InitEffect(sector);
	m_MaxLight = ClampLight(upper);
	m_MinLight = ClampLight(lower);
	SetLight(sector, m_MaxLight);
	// The mask keeps a single bit, so the first wait is either 1 or 65.
	m_Count = int32_t(pr_flicker.GenRand32() & 64) | 1;
}

// Saved as a fire flicker: the same three keys.
void DFlicker::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	SerializeFlicker(arc, m_Count, m_MaxLight, m_MinLight);
}

void DFlicker::Tick()
{
	if (m_Sector == nullptr) return;
	// The tick that brings the count to zero only returns, and the change follows on the next one:
	// a count of 1 changes the light on the second tick.
	if (m_Count != 0)
	{
		CountDown(m_Count);
		return;
	}
	// Any level other than the maximum counts as dark, so a light altered from outside goes to the
	// maximum at the next change. Dark counts are 1 to 8, bright ones 1 to 32.
	if (m_Sector->lightlevel == m_MaxLight)
	{
		SetLight(m_Sector, m_MinLight);
		m_Count = int32_t(pr_flicker.GenRand32() & 7) + 1;
	}
	else
	{
		SetLight(m_Sector, m_MaxLight);
		m_Count = int32_t(pr_flicker.GenRand32() & 31) + 1;
	}
}

// ---------------------------------------------------------------------------------------------
// Flashes and strobes

void DLightFlash::InitLightFlash(Sector *sector)
{
	// Flashes between the darkest neighbour's light and the sector's own.
	InitLightFlash(sector, DarkestNeighbour(sector), sector->lightlevel);
}

void DLightFlash::InitLightFlash(Sector *sector, int lower, int upper)
{
	InitEffect(sector);
	m_MinLight = ClampLight(lower);
	m_MaxLight = ClampLight(upper);
	// Tick uses these two times as bit masks, not as upper limits, so changing them changes which
	// durations are possible.
	m_MaxTime = 64;
	m_MinTime = 7;
	m_Count = int32_t(pr_lightflash.GenRand32() & 64) + 1;
}

void DLightFlash::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("count", m_Count)("maxlight", m_MaxLight)("minlight", m_MinLight);
	arc("maxtime", m_MaxTime)("mintime", m_MinTime);
}

void DLightFlash::Tick()
{
	if (m_Sector == nullptr) return;
	if (!CountDown(m_Count)) return;
	// One number is drawn for each change, whichever way it goes. Masked with 7 it gives 1 to 8
	// dark tics; masked with 64 it gives 1 or 65 bright ones.
	const int32_t draw = int32_t(pr_lightflash.GenRand32() & 255);
	if (m_Sector->lightlevel == m_MaxLight)
	{
		SetLight(m_Sector, m_MinLight);
		m_Count = (draw & m_MinTime) + 1;
	}
	else
	{
		SetLight(m_Sector, m_MaxLight);
		m_Count = (draw & m_MaxTime) + 1;
	}
}

void DStrobe::InitStrobe(Sector *sector, int upper, int lower, int utics, int ltics)
{
	InitEffect(sector);
	m_MaxLight = ClampLight(upper);
	m_MinLight = ClampLight(lower);
	m_BrightTime = utics;
	m_DarkTime = ltics;
	// A count of 1 makes the very first tick switch the light.
	m_Count = 1;
}

void DStrobe::InitStrobe(Sector *sector, int utics, int ltics, bool inSync)
{
	InitEffect(sector);
	m_MaxLight = sector->lightlevel;
	m_MinLight = DarkestNeighbour(sector);
	// Without a darker neighbour the two levels would be equal and nothing would blink, so the
	// dark phase drops to 0.
	if (m_MinLight == m_MaxLight) m_MinLight = 0;
	m_BrightTime = utics;
	m_DarkTime = ltics;
	// Strobes started together in sync all switch on their first tick; the others wait 1 to 8 tics
	// and so drift apart.
	m_Count = inSync ? 1 : int32_t(pr_strobeflash.GenRand32() & 7) + 1;
}

void DStrobe::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("count", m_Count)("maxlight", m_MaxLight)("minlight", m_MinLight);
	arc("darktime", m_DarkTime)("brighttime", m_BrightTime);
}

void DStrobe::Tick()
{
	if (m_Sector == nullptr) return;
	if (!CountDown(m_Count)) return;
	// Only the exact minimum leads to the bright phase; from any other level the strobe goes dark
	// first. The durations become the next count directly, so they need to be at least 1 for
	// CountDown to fire in step.
	if (m_Sector->lightlevel == m_MinLight)
	{
		SetLight(m_Sector, m_MaxLight);
		m_Count = m_BrightTime;
	}
	else
	{
		SetLight(m_Sector, m_MinLight);
		m_Count = m_DarkTime;
	}
}

// ---------------------------------------------------------------------------------------------
// Glows

void DGlow::InitGlow(Sector *sector)
{
	InitEffect(sector);
	m_MinLight = DarkestNeighbour(sector);
	m_MaxLight = sector->lightlevel;
	// The sector starts at its maximum, so the glow begins by dimming.
	m_Direction = -1;
}

void DGlow::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("direction", m_Direction)("maxlight", m_MaxLight)("minlight", m_MinLight);
}

void DGlow::Tick()
{
	if (m_Sector == nullptr) return;
	const int64_t light = m_Sector->lightlevel;
	// The light moves 8 a tic and turns before it would touch a limit, spending one tic unchanged
	// at the turn. Between 160 and 96 it falls from 160 to 104, then swings between 104 and 152.
	if (m_Direction == -1)
	{
		if (m_MinLight < light - 8)
			SetLight(m_Sector, light - 8);
		else
			m_Direction = 1;
	}
	else
	{
		if (light + 8 < m_MaxLight)
			SetLight(m_Sector, light + 8);
		else
			m_Direction = -1;
	}
}

void DGlow2::InitGlow2(Sector *sector, int start, int end, int tics, bool oneshot)
{
	InitEffect(sector);
	m_Start = ClampLight(start);
	m_End = ClampLight(end);
	m_MaxTics = tics;
	// The first tick raises this to 0 and so shows the starting level exactly.
	m_Tics = -1;
	m_OneShot = oneshot;
}

void DGlow2::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("end", m_End)("maxtics", m_MaxTics)("oneshot", m_OneShot)("start", m_Start)("tics", m_Tics);
}

void DGlow2::Tick()
{
	if (m_Sector == nullptr) return;
	// A loaded glow may carry any length; one of no tics is at its end at once.
	const int32_t old = m_Tics;
	// The counter stops at its largest value instead of overflowing.
	m_Tics = old == INT32_MAX ? old : old + 1;
	// The old count is tested, so the end level has already been shown for a tic before the glow
	// stops or turns.
	if (old >= m_MaxTics || m_MaxTics <= 0)
	{
		// A length of zero or less ends here even for a repeating glow, which keeps the division
		// below from having a zero divisor.
		if (m_OneShot || m_MaxTics <= 0)
		{
			SetLight(m_Sector, m_End);
			Destroy();
			return;
		}
		std::swap(m_Start, m_End);
		// After the swap the count resumes at 1, not 0, because the level at 0 is the one just
		// shown: with 10 tics, an old count of 10 gives 1.
		m_Tics = int32_t(int64_t(old) - m_MaxTics + 1);
	}
	// 64 bits: tics × (end − start) overflows 32 for long glows between far-apart levels.
	const int64_t span = int64_t(m_End) - m_Start;
	// Multiplying before dividing keeps the small steps: from 200 to 100 over 10 tics, tic 3 gives
	// 200 - 300/10 = 170.
	SetLight(m_Sector, m_Start + int64_t(m_Tics) * span / m_MaxTics);
}

// ---------------------------------------------------------------------------------------------
// Phased lights

void DPhased::InitPhased(Sector *sector, int baselevel, int phase)
{
	InitEffect(sector);
	// Both values are cut to a byte, so only their low 8 bits survive.
	m_BaseLevel = uint8_t(baselevel);
	m_Phase = uint8_t(phase);
}

void DPhased::InitPhasedSequence(Sector *sector)
{
	InitEffect(sector);
	// A fresh count marks the sectors this walk has visited, which lets a ring of sectors end the
	// walk instead of looping for good.
	validcount++;
	if (sector->validcount == validcount) return;
	sector->validcount = validcount;
	m_BaseLevel = uint8_t(sector->lightlevel);
	m_Phase = 0;

	std::vector<DPhased *> chain{this};
	int base = sector->lightlevel;
	Sector *prev = nullptr;
	Sector *cur = sector;
	for (;;)
	{
		// The walk alternates between specials 3 and 4 and passes the sector it came from, so it
		// does not turn straight back. The specials must stay in place until the walk is over,
		// since each step reads the current one.
		Sector *next = cur->NextSpecialSector(cur->special == 3 ? 4 : 3, prev);
		if (next == nullptr || next->validcount == validcount) break;
		next->validcount = validcount;
		// A sector with light 0 takes the base level of the last lit sector before it.
		if (next->lightlevel != 0) base = next->lightlevel;
		chain.push_back(
		    CreateLightEffect<DPhased>(Level, [&](DPhased *phased) { phased->InitPhased(next, base, 0); }));
		// The new effects get phase 0 for now; the real phase depends on the chain's length, known
		// only after the loop.
		prev = cur;
		cur = next;
	}
	const size_t n = chain.size();
	for (size_t i = 0; i < n; i++)
	{
		// Spreads the 64 phases evenly along the chain: four sectors get 48, 32, 16 and 0, so the
		// pulse passes through them one after another.
		chain[i]->m_Phase = uint8_t(((n - i - 1) * 64) / n);
		chain[i]->m_Sector->special = 0;
	}
}

void DPhased::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("baselevel", m_BaseLevel)("phase", m_Phase);
	// Saved data may hold any byte; the phase runs 0 to 63.
	m_Phase &= 63;
}

void DPhased::Tick()
{
	if (m_Sector == nullptr) return;
	const int b = m_BaseLevel, p = m_Phase;
	// The pulse fills phases 0 to 23 and the other 40 rest at the base level. With base 135, phase
	// 6 gives 195, phases 11 and 12 both give the peak of 245, and phase 23 is back at 135.
	if (p < 12)
		SetLight(m_Sector, b + p * (255 - b) / 12);
	else if (p < 24)
		SetLight(m_Sector, b + (255 - b) * (23 - p) / 12);
	else
		SetLight(m_Sector, b);
	// The phase runs backwards, and the mask turns the step below 0 into 63.
	m_Phase = uint8_t((p - 1) & 63);
}

// ---------------------------------------------------------------------------------------------
// Light transfers

void DLightTransfer::InitLightTransfer(Sector *source, int targettag, bool copyfloor)
{
	// DoTransfer reads the tag and the floor choice from the fields, so they are set before the
	// first copy.
	m_Source = source;
	m_TargetTag = targettag;
	m_CopyFloor = copyfloor;
	m_LastLight = source->lightlevel;
	DoTransfer(m_LastLight);
	const int pos = copyfloor ? SECTOR_FLOOR : SECTOR_CEILING;
	// The flag is set once, at the start; later transfers only rewrite the planes' light values.
	ForEachTaggedSector(Level, targettag, [&](Sector *sec) { sec->planes[pos].Flags |= PLANEF_ABSLIGHTING; });
}

void DLightTransfer::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("lastlight", m_LastLight);
	void *source = m_Source;
	arc.SerializeLevelPointer("source", ELevelPointerKind::Sector, source);
	m_Source = static_cast<Sector *>(source);
	arc("targettag", m_TargetTag)("copyfloor", m_CopyFloor);
}

void DLightTransfer::Tick()
{
	FollowSource(this);
}

void DLightTransfer::DoTransfer(int level)
{
	// The tag is looked up again at each transfer instead of keeping a list of sectors.
	const int pos = m_CopyFloor ? SECTOR_FLOOR : SECTOR_CEILING;
	ForEachTaggedSector(Level, m_TargetTag,
	                    [&](Sector *sec)
	                    {
		                    sec->planes[pos].Light = level;
		                    LevelMeshUpdates->NotifySectorLightChanged(sec);
	                    });
}

void DWallLightTransfer::InitWallLightTransfer(Sector *source, int targetid, uint8_t flags)
{
	m_Source = source;
	m_TargetID = targetid;
	m_Flags = flags;
	m_LastLight = source->lightlevel;
	DoTransfer(m_LastLight);
	// These flags go only to the sides chosen by the side bits, the same sides DoTransfer lights.
	// A one-sided line has no second side, hence the null tests.
	const uint16_t sideflags = WALLF_ABSLIGHTING | ((flags & WLF_NOFAKECONTRAST) ? WALLF_NOFAKECONTRAST : 0);
	FLineIdIterator it(Level->tags, targetid);
	for (int linenum; (linenum = it.Next()) >= 0;)
	{
		Line &line = Level->lines[linenum];
		if ((flags & WLF_SIDE1) && line.sidedef[0] != nullptr) line.sidedef[0]->Flags |= sideflags;
		if ((flags & WLF_SIDE2) && line.sidedef[1] != nullptr) line.sidedef[1]->Flags |= sideflags;
	}
}

void DWallLightTransfer::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("lastlight", m_LastLight);
	void *source = m_Source;
	arc.SerializeLevelPointer("source", ELevelPointerKind::Sector, source);
	m_Source = static_cast<Sector *>(source);
	arc("targetid", m_TargetID)("flags", m_Flags);
}

void DWallLightTransfer::Tick()
{
	FollowSource(this);
}

void DWallLightTransfer::DoTransfer(int level)
{
	FLineIdIterator it(Level->tags, m_TargetID);
	for (int linenum; (linenum = it.Next()) >= 0;)
	{
		Line &line = Level->lines[linenum];
		// The mesh relights walls by their sector's light notice.
		for (int i : {0, 1})
		{
			Side *side = line.sidedef[i];
			if (!(m_Flags & (i == 0 ? WLF_SIDE1 : WLF_SIDE2)) || side == nullptr) continue;
			// The side's light is clamped to 16 bits, while a plane transfer stores the level as
			// it comes.
			side->Light = ClampLight(level);
			if (side->sector != nullptr) LevelMeshUpdates->NotifySectorLightChanged(side->sector);
		}
	}
}

DLightTransfer *CreateLightTransfer(FLevelLocals *level, Sector *source, int targettag, bool copyfloor)
{
	// The set-up runs inside NewThinker's callback. Transfers are listed under STAT_LIGHTTRANSFER,
	// so EV_RemoveLightEffects, which walks STAT_LIGHT, does not reach them.
	return static_cast<DLightTransfer *>(level->NewThinker(
	    RUNTIME_CLASS(DLightTransfer), STAT_LIGHTTRANSFER,
	    [&](DThinker *thinker)
	    { static_cast<DLightTransfer *>(thinker)->InitLightTransfer(source, targettag, copyfloor); }));
}

DWallLightTransfer *CreateWallLightTransfer(FLevelLocals *level, Sector *source, int targetid, uint8_t flags)
{
	return static_cast<DWallLightTransfer *>(level->NewThinker(
	    RUNTIME_CLASS(DWallLightTransfer), STAT_LIGHTTRANSFER,
	    [&](DThinker *thinker)
	    { static_cast<DWallLightTransfer *>(thinker)->InitWallLightTransfer(source, targetid, flags); }));
}

// ---------------------------------------------------------------------------------------------
// The starters

void EV_StartFlicker(FLevelLocals *level, int tag, int upper, int lower)
{
	ForEachTaggedSector(
	    level, tag,
	    [&](Sector *sec)
	    { CreateLightEffect<DFlicker>(level, [&](DFlicker *l) { l->InitFlicker(sec, upper, lower); }); });
}

void EV_StartStrobe(FLevelLocals *level, int tag, int upper, int lower, int utics, int ltics)
{
	ForEachTaggedSector(level, tag,
	                    [&](Sector *sec)
	                    {
		                    // A sector that already has lighting data keeps it and gets no strobe.
		                    if (sec->GetLightingData() != nullptr) return;
		                    CreateLightEffect<DStrobe>(level, [&](DStrobe *l)
		                                               { l->InitStrobe(sec, upper, lower, utics, ltics); });
	                    });
}

void EV_StartDoomStrobe(FLevelLocals *level, int tag, int utics, int ltics)
{
	ForEachTaggedSector(level, tag,
	                    [&](Sector *sec)
	                    {
		                    if (sec->GetLightingData() != nullptr) return;
		                    // Without sync, each tagged sector draws its own first delay.
		                    CreateLightEffect<DStrobe>(level, [&](DStrobe *l)
		                                               { l->InitStrobe(sec, utics, ltics, false); });
	                    });
}

void EV_DimTagLights(FLevelLocals *level, int tag)
{
	// Each change is stored at once, so a sector later in the tag's order sees the dimmed light of
	// those before it.
	ForEachTaggedSector(level, tag, [&](Sector *sec) { SetLight(sec, DarkestNeighbour(sec)); });
}

void EV_BrightenTagLights(FLevelLocals *level, int tag, int bright)
{
	const bool compat = (level->compatflags & COMPATF_LIGHT) != 0;
	ForEachTaggedSector(level, tag,
	                    [&](Sector *sec)
	                    {
		                    // A negative bright asks for the brightest neighbour's light; zero or
		                    // more is used as given.
		                    int value = bright;
		                    if (value < 0)
			                    for (int i = 0; i < sec->linecount; i++)
				                    if (const Sector *other = NeighbourOf(sec, sec->Lines[i]))
					                    value = std::max<int>(value, other->lightlevel);
		                    SetLight(sec, value);
		                    // The lambda holds bright by reference, so under the compatibility
		                    // flag the first result of zero or more is used for the sectors that
		                    // follow, without another search.
		                    if (compat) bright = value;
	                    });
}

void EV_SetLightPartway(FLevelLocals *level, int tag, double frac)
{
	frac = std::clamp(frac, 0.0, 1.0);
	ForEachTaggedSector(level, tag,
	                    [&](Sector *sec)
	                    {
		                    // The low end starts from the sector's own light and the high end from
		                    // 0, so the sector's own light never raises the high end. With 96, 176
		                    // and a fraction of 0.25 the result is 72 + 44 = 116.
		                    int lo = sec->lightlevel, hi = 0;
		                    for (int i = 0; i < sec->linecount; i++)
			                    if (const Sector *other = NeighbourOf(sec, sec->Lines[i]))
			                    {
				                    lo = std::min<int>(lo, other->lightlevel);
				                    hi = std::max<int>(hi, other->lightlevel);
			                    }
		                    SetLight(sec, int64_t((1 - frac) * lo + frac * hi));
	                    });
}

void EV_AdjustLight(FLevelLocals *level, int tag, int amount)
{
	// The sum is formed in 64 bits, so even an extreme amount reaches the clamp without
	// overflowing.
	ForEachTaggedSector(level, tag, [&](Sector *sec) { SetLight(sec, int64_t(sec->lightlevel) + amount); });
}

void EV_StartGlow(FLevelLocals *level, int tag, int upper, int lower, int tics)
{
	// A glow without length would end on its first tick, so none is created.
	if (tics <= 0) return;
	// The order of the two arguments does not matter: the glow starts at the brighter level and
	// fades towards the darker.
	const int hi = std::max(upper, lower), lo = std::min(upper, lower);
	ForEachTaggedSector(level, tag,
	                    [&](Sector *sec)
	                    {
		                    if (sec->GetLightingData() != nullptr) return;
		                    CreateLightEffect<DGlow2>(level, [&](DGlow2 *l)
		                                              { l->InitGlow2(sec, hi, lo, tics, false); });
	                    });
}

void EV_FadeLight(FLevelLocals *level, int tag, int value, int tics)
{
	ForEachTaggedSector(level, tag,
	                    [&](Sector *sec)
	                    {
		                    if (sec->GetLightingData() != nullptr) return;
		                    // With no time to fade, the level is set at once. Otherwise the
		                    // comparison uses the clamped target, since an unclamped 40000 could
		                    // never match a sector already at 32767. The one-shot glow removes
		                    // itself at the end.
		                    if (tics <= 0)
			                    SetLight(sec, value);
		                    else if (sec->lightlevel != ClampLight(value))
			                    CreateLightEffect<DGlow2>(
			                        level, [&](DGlow2 *l)
			                        { l->InitGlow2(sec, sec->lightlevel, value, tics, true); });
	                    });
}

void EV_RemoveLightEffects(FLevelLocals *level, int tag)
{
	// Collected first: destroying unlinks the thinker the iterator stands on.
	std::vector<DLighting *> doomed;
	TThinkerIterator<DLighting> it(level, STAT_LIGHT);
	while (DLighting *effect = it.Next())
		if (effect->m_Sector != nullptr && level->tags.SectorHasTag(effect->m_Sector, tag))
			doomed.push_back(effect);
	// No iterator is in use any more at this point, so the effects can be destroyed one by one.
	for (DLighting *effect : doomed)
		effect->Destroy();
}
