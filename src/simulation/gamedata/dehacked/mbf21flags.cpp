// The MBF21 flag operations: one row per DeHackEd bit, most of them a named actor flag set,
// cleared and tested through the run-time flag functions (which relink NOSECTOR/NOBLOCKMAP
// changes and keep the kill and item totals), the rest the conversions the MBF bits always had.
#include "simulation/gamedata/dehacked/mbf21flags.h"

#include <cstdint>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorflagdefs.h"
#include "simulation/records/actorflags.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"

namespace
{
	// Sets, clears and tests masks of DeHackEd bits on an actor. The public functions walk bits 0
	// to 31 and use the bit number as the index into FirstTable or SecondTable; the row then
	// selects a flag changed by name or a case in Special or TestSpecial. Clearing takes the same
	// path as setting, with set false. Bits run in ascending order, the first mask before the
	// second at each position, so a later bit sees what an earlier one changed.
	constexpr int TRANSLATION_TABLE_DEHACKED = 3;
	// Below this an alpha counts as translucent (the largest float under 1).
	constexpr double OPAQUE_ALPHA = 0.9999998807907104;

	enum ERowKind : uint8_t
	{
		ROW_NONE,
		ROW_FLAG, // one named flag (or two: `flag2` follows `flag` when set, cleared with it)
		ROW_SPECIAL,
	};

	struct FFlagRow
	{
		ERowKind kind;
		const char *flag;
		const char *flag2;
	};

	// The position of a row is its bit number, so rows cannot be reordered or removed. Each
	// ROW_SPECIAL row needs a case under the same number in both Special and TestSpecial; the
	// first one is bit 13.
	const FFlagRow FirstTable[32] = {
	    {ROW_FLAG, "SPECIAL", nullptr},      {ROW_FLAG, "SOLID", nullptr},
	    {ROW_FLAG, "SHOOTABLE", nullptr},    {ROW_FLAG, "NOSECTOR", nullptr},
	    {ROW_FLAG, "NOBLOCKMAP", nullptr},   {ROW_FLAG, "AMBUSH", nullptr},
	    {ROW_FLAG, "JUSTHIT", nullptr},      {ROW_FLAG, "JUSTATTACKED", nullptr},
	    {ROW_FLAG, "SPAWNCEILING", nullptr}, {ROW_FLAG, "NOGRAVITY", nullptr},
	    {ROW_FLAG, "DROPOFF", nullptr},      {ROW_FLAG, "PICKUP", nullptr},
	    {ROW_FLAG, "NOCLIP", nullptr},       {ROW_SPECIAL, nullptr, nullptr},
	    {ROW_FLAG, "FLOAT", nullptr},        {ROW_FLAG, "TELEPORT", nullptr},
	    {ROW_SPECIAL, nullptr, nullptr},     {ROW_FLAG, "DROPPED", nullptr},
	    {ROW_SPECIAL, nullptr, nullptr},     {ROW_FLAG, "NOBLOOD", nullptr},
	    {ROW_FLAG, "CORPSE", nullptr},       {ROW_FLAG, "INFLOAT", nullptr},
	    {ROW_FLAG, "COUNTKILL", nullptr},    {ROW_FLAG, "COUNTITEM", nullptr},
	    {ROW_FLAG, "SKULLFLY", nullptr},     {ROW_FLAG, "NOTDMATCH", nullptr},
	    {ROW_SPECIAL, nullptr, nullptr},     {ROW_SPECIAL, nullptr, nullptr},
	    {ROW_FLAG, "TOUCHY", nullptr},       {ROW_SPECIAL, nullptr, nullptr},
	    {ROW_SPECIAL, nullptr, nullptr},     {ROW_SPECIAL, nullptr, nullptr},
	};

	// The retired flags (LOWGRAVITY and the like) carry the MBF21 value changes.
	const FFlagRow SecondTable[32] = {
	    {ROW_FLAG, "LOWGRAVITY", nullptr},        {ROW_FLAG, "SHORTMISSILERANGE", nullptr},
	    {ROW_FLAG, "NOTARGET", nullptr},          {ROW_FLAG, "NORADIUSDMG", nullptr},
	    {ROW_FLAG, "FORCERADIUSDMG", nullptr},    {ROW_FLAG, "HIGHERMPROB", nullptr},
	    {ROW_FLAG, "MISSILEMORE", nullptr},       {ROW_FLAG, "QUICKTORETALIATE", nullptr},
	    {ROW_FLAG, "LONGMELEERANGE", nullptr},    {ROW_FLAG, "BOSS", "NORADIUSDMG"},
	    {ROW_FLAG, "MAP07BOSS1", nullptr},        {ROW_FLAG, "MAP07BOSS2", nullptr},
	    {ROW_FLAG, "E1M8BOSS", nullptr},          {ROW_FLAG, "E2M8BOSS", nullptr},
	    {ROW_FLAG, "E3M8BOSS", nullptr},          {ROW_FLAG, "E4M6BOSS", nullptr},
	    {ROW_FLAG, "E4M8BOSS", nullptr},          {ROW_FLAG, "RIPPER", nullptr},
	    {ROW_FLAG, "FULLVOLSEE", "FULLVOLDEATH"},
	};

	void Flag(AActor *actor, const char *name, bool set)
	{
		SetActorFlagByName(actor, name, set);
	}
	bool Test(AActor *actor, const char *name)
	{
		return CheckActorFlagByName(actor, name) != 0;
	}

	// The value 0-3 of the two translation bits that the actor's translation stands for.
	int TranslationBits(const AActor *actor)
	{
		// The upper 16 bits name the table and the lower 16 the entry: 0x30001 is entry 1 of table
		// 3 and reads as 2. Another table, or an entry above 2, reads as 0.
		const int32_t id = actor->Translation.index();
		if ((id >> 16) != TRANSLATION_TABLE_DEHACKED) return 0;
		const int index = id & 0xFFFF;
		return index <= 2 ? index + 1 : 0;
	}

	// Inverse of TranslationBits for 0 to 3: 3 is stored as 0x30002, and 0 stores handle 0.
	// Whatever translation the actor had is replaced.
	void SetTranslationBits(AActor *actor, int v)
	{
		actor->Translation = FTranslationHandle(v == 0 ? 0 : (TRANSLATION_TABLE_DEHACKED << 16) | (v - 1));
	}

	void Special(AActor *actor, int bit, bool set)
	{
		switch (bit)
		{
		case 13:
			if (set)
				actor->flags |= 0x2000;
			else
				actor->flags &= ~0x2000u;
			break;
		case 16:
			Flag(actor, "MISSILE", set);
			for (const char *f : {"NOTELEPORT", "ACTIVATEIMPACT", "ACTIVATEPCROSS"})
				Flag(actor, f, set);
			// Only an actor that already has bit 0x40000 is switched between the missile and
			// non-missile values. Both contain that bit, so the test for bit 29 still holds
			// afterwards.
			if (actor->BounceFlags & 0x40000) actor->BounceFlags = set ? 0x41006 : 0x4102F;
			break;
		case 18:
			Flag(actor, "SHADOW", set);
			Flag(actor, "KORVATRANS", false);
			// Clearing the shadow on an actor with reduced alpha picks entry 6, the one bit 31
			// sets, so it stays translucent; a fully opaque one gets entry 1.
			actor->RenderStyle = LegacyRenderStyleTable[set ? 4 : actor->Alpha < OPAQUE_ALPHA ? 6 : 1];
			break;
		case 26:
		case 27:
		{
			// The two bits combine into one number: with bit 26 set (1), adding bit 27 gives 3,
			// and clearing bit 26 then leaves 2.
			const int mask = bit == 26 ? 1 : 2;
			const int v = TranslationBits(actor);
			SetTranslationBits(actor, set ? v | mask : v & ~mask);
			break;
		}
		case 29:
			for (const char *f : {"VULNERABLE", "NOBLOCKMONST", "FORCERADIUSDMG", "DONTHARMCLASS"})
				Flag(actor, f, set);
			if (set)
			{
				Flag(actor, "ROCKETTRAIL", false);
				// Bit 16 is handled earlier in the same pass, so adding both bits at once already
				// finds the missile flag set here.
				actor->BounceFlags = (actor->flags & AF1_MISSILE) ? 0x41006 : 0x4102F;
			}
			else
			{
				actor->BounceFlags = 0;
			}
			break;
		case 30:
			// FRIENDLY through the flag functions keeps the kill total in step.
			Flag(actor, "FRIENDLY", set);
			Flag(actor, "NOBLOCKMONST", set);
			break;
		case 31:
			Flag(actor, "KORVATRANS", false);
			actor->RenderStyle = LegacyRenderStyleTable[set ? 6 : 1];
			// Clearing puts alpha back to 1.0 whatever it was before, which also makes TestSpecial
			// report the bit as unset.
			actor->Alpha = set ? 0.5 : 1.0;
			break;
		default:
			break;
		}
	}

	bool TestSpecial(AActor *actor, int bit)
	{
		switch (bit)
		{
		case 13:
			return (actor->flags & 0x2000) != 0;
		case 16:
			return Test(actor, "MISSILE");
		case 18:
			return Test(actor, "SHADOW");
		case 26:
			return (TranslationBits(actor) & 1) != 0;
		case 27:
			return (TranslationBits(actor) & 2) != 0;
		case 29:
			return (actor->BounceFlags & 0x40000) != 0;
		case 30:
			return Test(actor, "FRIENDLY");
		case 31:
			// Judged by alpha, not by render style, so an actor made translucent by other means
			// also tests true.
			return !Test(actor, "KORVATRANS") && actor->Alpha < OPAQUE_ALPHA;
		default:
			return false;
		}
	}

	void Apply(AActor *actor, const FFlagRow &row, int bit, bool set)
	{
		if (row.kind == ROW_FLAG)
		{
			Flag(actor, row.flag, set);
			if (row.flag2 != nullptr) Flag(actor, row.flag2, set);
		}
		else if (row.kind == ROW_SPECIAL)
		{
			Special(actor, bit, set);
		}
	}

	void ApplyMasks(AActor *actor, int flags, int flags2, bool set)
	{
		if (actor == nullptr) return;
		for (int i = 0; i < 32; i++)
		{
			// Bit 31 makes the int negative; the unsigned cast keeps the mask test a plain bit
			// test.
			if (uint32_t(flags) & (1u << i)) Apply(actor, FirstTable[i], i, set);
			// SecondTable fills rows 0 to 18; the rest are zero-initialised to ROW_NONE, so bits
			// 19 to 31 change nothing.
			if (uint32_t(flags2) & (1u << i)) Apply(actor, SecondTable[i], i, set);
		}
	}
} // namespace

void MBF21_AddFlags(AActor *actor, int flags, int flags2)
{
	ApplyMasks(actor, flags, flags2, true);
}

void MBF21_RemoveFlags(AActor *actor, int flags, int flags2)
{
	ApplyMasks(actor, flags, flags2, false);
}

bool MBF21_CheckFlags(AActor *actor, int flags, int flags2)
{
	// A null actor fails even with empty masks, while a real actor with empty masks passes.
	if (actor == nullptr) return false;
	for (int i = 0; i < 32; i++)
	{
		if (uint32_t(flags) & (1u << i))
		{
			const FFlagRow &row = FirstTable[i];
			if (row.kind == ROW_FLAG && !Test(actor, row.flag)) return false;
			if (row.kind == ROW_SPECIAL && !TestSpecial(actor, i)) return false;
		}
		if (uint32_t(flags2) & (1u << i))
		{
			const FFlagRow &row = SecondTable[i];
			// Only the first flag counts: BOSS alone satisfies bit 9, with or without NORADIUSDMG.
			// A ROW_NONE bit never fails the check.
			if (row.kind == ROW_FLAG && !Test(actor, row.flag)) return false;
		}
	}
	return true;
}
