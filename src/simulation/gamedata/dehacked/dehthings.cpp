// The Thing section: a DeHackEd thing number's class defaults (numbers, sounds, state entry
// points, flag bits and mnemonics, the MBF21 additions), plus the thing and sound numbering that
// the other sections share.
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/dehacked/dehinternal.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/worldservice.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/translationservice.h"

namespace
{
	// Goes in the upper 16 bits of a translation handle; the lower 16 hold the index within the
	// table.
	constexpr int TRANSLATION_TABLE_DEHACKED = 3;

	// Chosen by the "blood color" value, 0 to 8. Entry 0 stands for no colour of its own and gets
	// no blood translation.
	const uint32_t BloodColors[9] = {0,          0xFFCCCCCC, 0xFF63AF57, 0xFF6357AF, 0xFFFFD300,
	                                 0xFF333333, 0xFFFF30FF, 0xFFFFFFFF, 0xFFFF8000};

	// The MBF21 thing bits by bit number; each sets flags and may also change a value.
	struct Mbf21ThingBit
	{
		const char *name;
		const char *flag1;
		const char *flag2;
	};
	// A row's position is its bit number, and the switch in ApplyMbf21Bits relies on these
	// positions as well. Inserting or moving a row would change the meaning of numeric values.
	const Mbf21ThingBit Mbf21ThingBits[] = {
	    {"LOGRAV", nullptr, nullptr},
	    {"SHORTMRANGE", nullptr, nullptr},
	    {"DMGIGNORED", "NOTARGET", nullptr},
	    {"NORADIUSDMG", "NORADIUSDMG", nullptr},
	    {"FORCERADIUSDMG", "FORCERADIUSDMG", nullptr},
	    {"HIGHERMPROB", nullptr, nullptr},
	    {"RANGEHALF", nullptr, nullptr},
	    {"NOTHRESHOLD", "QUICKTORETALIATE", nullptr},
	    {"LONGMELEE", nullptr, nullptr},
	    {"BOSS", "BOSS", "NORADIUSDMG"},
	    {"MAP07BOSS1", "MAP07BOSS1", nullptr},
	    {"MAP07BOSS2", "MAP07BOSS2", nullptr},
	    {"E1M8BOSS", "E1M8BOSS", nullptr},
	    {"E2M8BOSS", "E2M8BOSS", nullptr},
	    {"E3M8BOSS", "E3M8BOSS", nullptr},
	    {"E4M6BOSS", "E4M6BOSS", nullptr},
	    {"E4M8BOSS", "E4M8BOSS", nullptr},
	    {"RIP", "RIPPER", nullptr},
	    {"FULLVOLSOUNDS", "FULLVOLSEE", "FULLVOLDEATH"},
	};

	// Converts 16.16 fixed point: 65536 is 1.0 and 98304 is 1.5.
	double Fixed(int64_t v)
	{
		return double(v) / 65536.0;
	}

	// An index outside the 19 table entries gives entry 1.
	FBlendStyle LegacyStyle(int index)
	{
		return index >= 0 && index < 19 ? LegacyRenderStyleTable[index] : LegacyRenderStyleTable[1];
	}

	// A floating-point value as text; a non-finite one is refused.
	bool ReadFinite(const char *text, double &out)
	{
		char *end = nullptr;
		const double v = strtod(text, &end);
		if (end == text || !std::isfinite(v)) return false;
		out = v;
		return true;
	}

	struct StateKey
	{
		const char *prefix;
		const char *label;
	};
	// Links the start of a "... frame" key to the state label it sets. "First moving frame" begins
	// with "First moving" and so sets See.
	const StateKey ThingStateKeys[] = {
	    {"Initial", "Spawn"},      {"First moving", "See"},   {"Injury", "Pain"},
	    {"Close attack", "Melee"}, {"Far attack", "Missile"}, {"Death", "Death"},
	    {"Exploding", "XDeath"},   {"Respawn", "Raise"},
	};

	bool HasPrefix(const char *key, const char *prefix)
	{
		return strncasecmp(key, prefix, strlen(prefix)) == 0;
	}

	bool EndsWith(const char *key, const char *suffix)
	{
		const size_t k = strlen(key), s = strlen(suffix);
		// The length test must come first, or a key shorter than the suffix would make the pointer
		// start before the string.
		return k >= s && strcasecmp(key + k - s, suffix) == 0;
	}

	// A numeric Bits token, or false (with the message) when it does not fit 32 bits.
	bool BitsNumber(const FString &token, const char *key, uint32_t &out)
	{
		bool ok = true;
		const int64_t v = Deh_ReadInt64(token.GetText(), &ok);
		if (!Deh_CheckInt32(v, ok, token.GetText(), key)) return false;
		// Going through uint64_t keeps the low 32 bits of a negative number: -1 becomes 0xFFFFFFFF
		// and -2147483648 becomes 0x80000000.
		out = uint32_t(uint64_t(v));
		return true;
	}

	// Collects the tokens into three words, then applies them: word 0 becomes flags, word 1
	// flags2, and word 2 holds translucency and invisibility. A word that no token touched leaves
	// its fields alone. The oldflags argument is the thing's flags from before the section.
	void ApplyBits(PClassInfo *cls, AActor *info, int number, const char *value, uint32_t oldflags)
	{
		uint32_t words[3] = {};
		bool given[3] = {};
		bool stealth = false;
		for (const FString &token : Deh_SplitBits(value))
		{
			if (Deh_IsNumericToken(token.GetText()))
			{
				uint32_t number32 = 0;
				if (!BitsNumber(token, "Bits", number32)) continue;
				// Plain numbers all go to word 0 and are combined with the mnemonics by OR, so
				// both forms can stand in one value.
				words[0] |= number32;
				given[0] = true;
			}
			else if (strcasecmp(token.GetText(), "STEALTH") == 0)
			{
				stealth = true;
			}
			else
			{
				bool found = false;
				for (const DehBitName &b : DehData.ThingBits)
				{
					if (strcasecmp(b.name, token.GetText()) == 0)
					{
						words[b.word] |= 1u << b.bit;
						given[b.word] = true;
						found = true;
						break;
					}
				}
				if (!found) DebugPrintf(1, "Unknown bit mnemonic %s\n", token.GetText());
			}
		}
		if (given[0])
		{
			uint32_t w = words[0];
			// Bits 26 and 27 choose a colour translation. 0x08000000 gives v = 2, hence index 1 of
			// table 3, handle 0x30001; 0 keeps the present translation. The two bits are then
			// cleared so that they don't end up in flags.
			const uint32_t v = (w >> 26) & 3;
			if (v != 0)
				info->Translation = FTranslationHandle(int32_t((TRANSLATION_TABLE_DEHACKED << 16) | (v - 1)));
			w &= ~0x0C000000u;
			if (w & (1u << 28))
			{
				Deh_SetFlag(cls, "TOUCHY", true);
				w &= ~(1u << 28);
			}
			// This bit makes the thing bounce, with one set of bounce flags for missiles and
			// another for the rest. It is taken out of w afterwards, because it would mean
			// something else in flags.
			if (w & (1u << 29))
			{
				for (const char *f : {"VULNERABLE", "NOBLOCKMONST", "FORCERADIUSDMG", "DONTHARMCLASS"})
					Deh_SetFlag(cls, f, true);
				if (w & AF1_MISSILE)
				{
					info->BounceFlags = 0x41006;
				}
				else
				{
					info->BounceFlags = 0x4102F;
					if (Deh_TestFlag(cls, "ROCKETTRAIL"))
					{
						Deh_SetFlag(cls, "ROCKETTRAIL", false);
						Deh_SetFlag(cls, "GRENADETRAIL", true);
					}
				}
				info->bouncefactor = 0.45;
				info->wallbouncefactor = 0.85;
				// Bleeding is kept for things with health and a See state. Both are taken as they
				// stand when the Bits line is read; a "Hit points" line further down doesn't
				// change the outcome.
				if (!(info->health > 0 && cls != nullptr && cls->FindStateByString("See", true) != nullptr))
					w |= AF1_NOBLOOD;
				w &= ~(1u << 29);
			}
			// Without the STEALTH mnemonic bit 30 means friendly; with it the bit stays in the
			// word as it is.
			if ((w & (1u << 30)) && !stealth)
			{
				Deh_SetFlag(cls, "NOBLOCKMONST", true);
				w = (w & ~(1u << 30)) | AF1_FRIENDLY;
			}
			// Handed on to word 2 as its half-translucent bit, so this must run before word 2 is
			// applied below.
			if (w & (1u << 31))
			{
				words[2] |= 2;
				given[2] = true;
				w &= ~(1u << 31);
			}
			if (w & AF1_MISSILE)
			{
				for (const char *f : {"NOTELEPORT", "ACTIVATEIMPACT", "ACTIVATEPCROSS"})
					Deh_SetFlag(cls, f, true);
			}
			else if (oldflags & AF1_MISSILE)
			{
				Deh_SetFlag(cls, "NOTELEPORT", false);
			}
			// Thing 1 is the player in DeHackEd's numbering and stays friendly whatever the patch
			// says.
			if (number == 1) w |= AF1_FRIENDLY;
			// The word replaces the old flags instead of adding to them: a flag that the patch
			// leaves out is cleared.
			info->flags = w;
		}
		if (given[1])
		{
			uint32_t v = words[1];
			if (v & 4) info->BounceFlags = 175;
			// With both damage bits set Fire wins, as it is assigned last.
			if (v & (1u << 29)) info->DamageType = FName("Ice");
			if (v & (1u << 28)) info->DamageType = FName("Fire");
			if (v & 1) info->Gravity = 0.25;
			// These four bits have been turned into values above and must not reach flags2, where
			// they would be read as other flags.
			v &= ~(4u | (1u << 29) | (1u << 28) | 1u);
			info->flags2 = v;
		}
		if (given[2])
		{
			const uint32_t t = words[2];
			if (t & 7)
			{
				// The lowest bit set decides: 1 gives 0.25, 2 gives 0.5 and 4 gives 0.75, so 3
				// also gives 0.25.
				info->Alpha = (t & 1) ? 0.25 : (t & 2) ? 0.5 : 0.75;
				info->RenderStyle = LegacyStyle(6);
				Deh_SetFlag(cls, "KORVATRANS", false);
			}
			// Cleared as well as set, so a translucency bit alone makes an invisible thing visible
			// again.
			Deh_SetFlag(cls, "INVISIBLE", (t & 8) != 0);
		}
		DebugPrintf(4, "Bits: %d,%d (0x%08x,0x%08x)\n", int(info->flags), int(info->flags2), info->flags,
		            info->flags2);
	}

	// Makes the thing's MBF21 properties match the given bits exactly: they are first reset, then
	// the set bits are applied. The value 0x202, bits 1 and 9, gives a target range of 896 and the
	// flags BOSS and NORADIUSDMG.
	void ApplyMbf21Bits(PClassInfo *cls, AActor *info, const char *value)
	{
		const char *names[std::size(Mbf21ThingBits)];
		for (size_t i = 0; i < std::size(Mbf21ThingBits); i++)
			names[i] = Mbf21ThingBits[i].name;
		uint32_t bits = 0;
		// A value that can't be read returns before the reset, so the thing keeps what it had.
		if (!Deh_ReadBitSet(value, names, std::size(names), "MBF21 Bits", bits)) return;
		// Lists every flag named in Mbf21ThingBits. A flag added to that table must be added here
		// too, or a patch could not switch it off.
		for (const char *f : {"FORCERADIUSDMG", "QUICKTORETALIATE", "BOSS", "RIPPER", "NORADIUSDMG",
		                      "NOTARGET", "FULLVOLDEATH", "FULLVOLSEE", "MAP07BOSS1", "MAP07BOSS2",
		                      "E1M8BOSS", "E2M8BOSS", "E3M8BOSS", "E4M6BOSS", "E4M8BOSS"})
			Deh_SetFlag(cls, f, false);
		// These resets also undo a "Melee threshold", "Max target range", "Min missile chance" or
		// "Missile chance multiplier" line that came earlier in the section; one that follows
		// takes effect.
		info->meleethreshold = 0;
		info->maxtargetrange = 0;
		info->Gravity = 1;
		info->missilechancemult = 1;
		info->MinMissileChance = 200;
		for (size_t i = 0; i < std::size(Mbf21ThingBits); i++)
		{
			if (!(bits & (1u << i))) continue;
			if (Mbf21ThingBits[i].flag1 != nullptr) Deh_SetFlag(cls, Mbf21ThingBits[i].flag1, true);
			if (Mbf21ThingBits[i].flag2 != nullptr) Deh_SetFlag(cls, Mbf21ThingBits[i].flag2, true);
			// The cases are positions in Mbf21ThingBits: 0 LOGRAV, 1 SHORTMRANGE, 5 HIGHERMPROB, 6
			// RANGEHALF and 8 LONGMELEE. The other bits need flags alone.
			switch (i)
			{
			case 0:
				info->Gravity = 0.125;
				break;
			case 1:
				info->maxtargetrange = 896;
				break;
			case 5:
				info->MinMissileChance = 160;
				break;
			case 6:
				info->missilechancemult = 0.5;
				break;
			case 8:
				info->meleethreshold = 196;
				break;
			default:
				break;
			}
		}
		DebugPrintf(4, "MBF21 Bits: %d (0x%08x)\n", int(bits), bits);
	}
} // namespace

// Takes an index that counts from 0, one less than the thing number. An index within InfoNames
// answers with that entry; beyond it an extended patch gets a class made on demand, unless
// noCreate is set. The answer can be null, and callers must check it.
PClassInfo *Deh_FindInfoClass(int index, bool noCreate)
{
	if (index < 0) return nullptr;
	if (unsigned(index) < DehData.InfoNames.Size()) return DehData.InfoNames[index];
	if (!DehPatch.extended) return nullptr;
	PClassInfo *actor = GetActorBaseClass();
	if (actor == nullptr) return nullptr;
	// The name is built from the index, so a later mention of the same thing finds the class made
	// before: thing 5001 is "~Dsdhacked~5000".
	const FString name = FString::MakeFormatted("~Dsdhacked~%d", index);
	PClassInfo *cls = PClassInfo::FindClass(name.GetText());
	if (cls != nullptr)
	{
		// A class that happens to have this name but isn't an actor can't be used as a thing.
		if (!cls->IsDescendantOf(actor)) return nullptr;
	}
	else
	{
		if (noCreate) return nullptr;
		cls = actor->CreateDerivedClass(FName(name.GetText()), actor->Size);
		if (cls == nullptr) return nullptr;
		if (cls->VMType == nullptr) NewClassType(cls);
		// The defaults must exist before the class is returned, as Deh_PatchThing writes straight
		// into them.
		InitializeActorDefaults(cls);
		// The actor list was taken before the patches; the number tables that are filled after
		// them walk it, so a new thing's "ID #" reaches the map things only when it is listed.
		AllActorClasses.Push(cls);
	}
	Deh_SetFlag(cls, "RETARGETAFTERSLAM", true);
	return cls;
}

// Takes an index that counts from 0 and answers 0 for no sound. An index whose SoundMap entry
// isn't positive is treated like one beyond the map: an extended patch gets a placeholder, unless
// noCreate is set.
int Deh_FindSound(int index, bool noCreate)
{
	if (index < 0) return 0;
	if (unsigned(index) < DehData.SoundMap.Size() && DehData.SoundMap[index] > 0)
		return DehData.SoundMap[index];
	if (!DehPatch.extended || noCreate) return 0;
	// The sound engine enters an empty placeholder under the index's own name; without a sound
	// engine the name answers 0 and the key is left without a sound.
	const FString name = FString::MakeFormatted("~dsdhacked/#%d", index);
	return SoundService->FindSoundTentative(name.GetText());
}

int Deh_PatchThing(int number, int)
{
	PClassInfo *cls = Deh_FindInfoClass(number - 1, false);
	AActor *info;
	// The size test guards the cast below: the defaults are used as an AActor and must be at least
	// that large.
	bool valid = cls != nullptr && cls->Defaults != nullptr && cls->Size >= sizeof(AActor);
	if (valid)
	{
		DebugPrintf(4, "Thing %d\n", number);
		info = reinterpret_cast<AActor *>(cls->Defaults);
	}
	else
	{
		Printf("Thing %d out of range or invalid.\n", number);
		// The keys are read against a throw-away copy of the base actor's defaults: a real object,
		// so reading and writing its fields is well defined.
		PClassInfo *actor = GetActorBaseClass();
		if (actor == nullptr || actor->Defaults == nullptr || actor->Size < sizeof(AActor))
			return Deh_SkipKeys();
		alignas(AActor) static uint8_t scratchmem[sizeof(AActor)];
		// Copied afresh each time, so values from an earlier invalid thing don't carry over.
		memcpy(scratchmem, actor->Defaults, sizeof(AActor));
		info = reinterpret_cast<AActor *>(scratchmem);
		// From here on a null class marks the throw-away case: keys that need the class or its
		// actor info test for it, and the final adjustments are left out.
		cls = nullptr;
	}
	// Taken before any key is read, because ApplyBits and the shadow test after the loop need to
	// know what the patch changed.
	const uint32_t oldflags = info->flags;
	// These note which values the patch gave itself, so that the adjustments after the loop don't
	// overwrite them.
	bool hadHeight = false, hadStyle = false, hadAlpha = false;
	FStateDefinitions statedef;
	bool statesStarted = false;
	int result;

	while ((result = Deh_GetLine()) == DEH_KEY)
	{
		const char *key = DehPatch.key;
		char *value = DehPatch.value;
		bool ok = true;
		const int64_t val = Deh_ReadInt64(value, &ok);
		// The check comes before the key is looked at, so a failing value drops the whole line,
		// even for keys that go on to read the value as text.
		if (!Deh_CheckInt32(val, ok, value, key)) continue;
		const int32_t ival = int32_t(uint32_t(uint64_t(val)));
		const size_t len = strlen(key);
		// The first chain compares lengths before names, and its last branch clears this to send
		// the key on to the second chain. A five-letter key that isn't known counts as handled and
		// gets no message.
		bool handled = true;
		if (len == 5 && strcasecmp(key, "Speed") == 0)
			info->Speed = double(val);
		else if (len == 5 && strcasecmp(key, "Width") == 0)
			info->radius = Fixed(val);
		else if (len == 5 && strcasecmp(key, "Alpha") == 0)
		{
			double a;
			if (ReadFinite(value, a))
			{
				info->Alpha = a;
				hadAlpha = true;
			}
		}
		else if (len == 5 && strcasecmp(key, "Scale") == 0)
		{
			double s;
			if (ReadFinite(value, s))
			{
				float f = float(s);
				// Keeps the scale between 1/65536 and 256, so a scale of 0 or less doesn't become
				// a zero or negative size.
				f = f < 1.f / 65536 ? 1.f / 65536 : f > 256 ? 256 : f;
				info->Scale = DVector2(f, f);
			}
		}
		else if (len == 5 && strcasecmp(key, "Decal") == 0)
		{
			Deh_StripRight(value);
			if (FDecalBase *decal = WorldService->FindDecal(value))
				info->DecalGenerator = decal;
			else
				Printf("Thing %d: Unknown decal %s\n", number, value);
		}
		else if (len == 5)
		{
		}
		else if (len == 6 && strcasecmp(key, "Height") == 0)
		{
			info->Height = Fixed(val);
			// Reset so that a pass height from the old defaults doesn't outlive the new height.
			info->projectilepassheight = 0;
			hadHeight = true;
		}
		else if (len == 10 && strcasecmp(key, "Hit points") == 0)
			info->health = ival;
		else if (len == 10 && strcasecmp(key, "fast speed") == 0)
		{
			// Patches give this either as a whole number or in fixed point, and values above 255
			// are taken for the latter: 20 and 1310720 both mean 20.
			if (double *fast = Deh_Field<double>(cls, "FastSpeed"))
				*fast = val > 255 ? Fixed(val) : double(val);
		}
		else if (len == 10 && strcasecmp(key, "MBF21 Bits") == 0)
			ApplyMbf21Bits(cls, info, value);
		else if (len == 11 && strcasecmp(key, "Pain chance") == 0)
			info->PainChance = int16_t(val);
		else if (len == 11 && strcasecmp(key, "melee range") == 0)
			info->meleerange = Fixed(val) - 20;
		else if (len == 11 && strcasecmp(key, "blood color") == 0)
		{
			// Tested before the table is indexed; a number outside 0 to 8 removes the blood colour
			// and its translation.
			if (val > 8 || val < 0)
			{
				info->BloodColor = 0;
				info->BloodTranslation = FTranslationHandle(0);
			}
			else
			{
				info->BloodColor = BloodColors[val];
				info->BloodTranslation = FTranslationHandle(
				    val == 0 ? 0 : TranslationService->CreateBloodTranslation(BloodColors[val] & 0xFFFFFF));
			}
		}
		else if (len == 12 && strcasecmp(key, "Translucency") == 0)
		{
			info->RenderStyle = LegacyStyle(6);
			Deh_SetFlag(cls, "KORVATRANS", false);
			info->Alpha = Fixed(val);
			// Counts as both a style and an alpha, so a change of the shadow flag in this section
			// leaves the two alone.
			hadStyle = hadAlpha = true;
		}
		else if (len == 12 && strcasecmp(key, "Render Style") == 0)
		{
			Deh_StripRight(value);
			const int style = Deh_FindRenderStyle(value);
			if (style >= 0)
			{
				// An unknown style name gives a negative number and changes nothing, while a style
				// beyond the 19 table entries becomes entry 0.
				info->RenderStyle = LegacyStyle(style >= 19 ? 0 : style);
				hadStyle = true;
			}
		}
		else if (len == 12 && strcasecmp(key, "No Ice Death") == 0)
			Deh_SetFlag(cls, "NOICEDEATH", val != 0);
		else if (len == 12 && strcasecmp(key, "splash group") == 0)
		{
			int g = ival;
			if (g < 0)
			{
				Printf("Splash groups must be >= 0 (check your dehacked)\n");
				g = 0;
			}
			if (cls != nullptr && cls->GetActorInfo() != nullptr) cls->GetActorInfo()->SplashGroup = g;
		}
		else if (len == 12 && strcasecmp(key, "dropped item") == 0)
		{
			// Item numbers count from 1 like thing numbers. In an extended patch this may create
			// the class, so a thing can drop one whose own section comes later.
			PClassInfo *drop = Deh_FindInfoClass(ival - 1, false);
			ActorInfo *ai = cls != nullptr ? cls->GetActorInfo() : nullptr;
			if (ai != nullptr && drop != nullptr)
			{
				// The old chain may be shared with the parent: it is left, not freed. Drop items live
				// as long as the classes, in the class data arena.
				auto *item = static_cast<FDropItem *>(ClassDataAllocator.Alloc(sizeof(FDropItem)));
				*item = FDropItem{nullptr, drop->TypeName, 255, -1};
				ai->DropItems = item;
			}
			else if (ai != nullptr && ival == -1)
			{
				// -1 removes the drops, including those taken over from the parent.
				ai->DropItems = nullptr;
			}
		}
		else if (len == 13 && strcasecmp(key, "Reaction time") == 0)
			info->reactiontime = ival;
		else if (len == 14 && strcasecmp(key, "Missile damage") == 0)
		{
			info->Damage = ival;
			// The damage function goes too, so that the plain number stands alone.
			info->DamageFunc = nullptr;
		}
		else if (len == 16 && strcasecmp(key, "infighting group") == 0)
		{
			int g = ival;
			if (g < 0)
			{
				Printf("Infighting groups must be >= 0 (check your dehacked)\n");
				g = 0;
			}
			if (cls != nullptr && cls->GetActorInfo() != nullptr) cls->GetActorInfo()->InfightingGroup = g;
		}
		else if (len == 16 && strcasecmp(key, "projectile group") == 0)
		{
			if (cls != nullptr && cls->GetActorInfo() != nullptr)
				cls->GetActorInfo()->ProjectileGroup = ival < 0 ? -1 : ival;
		}
		else
			handled = false;
		if (handled) continue;

		if (strcasecmp(key, "Melee threshold") == 0)
			info->meleethreshold = Fixed(val);
		else if (strcasecmp(key, "Max target range") == 0)
			info->maxtargetrange = Fixed(val);
		else if (strcasecmp(key, "Min missile chance") == 0)
			info->MinMissileChance = uint8_t(int64_t(Fixed(val)));
		else if (strcasecmp(key, "Missile chance multiplier") == 0)
			info->missilechancemult = Fixed(val);
		else if (len == 4)
		{
			if (strcasecmp(key, "Mass") == 0)
				info->Mass = ival;
			else if (strcasecmp(key, "Bits") == 0)
				ApplyBits(cls, info, number, value, oldflags);
			else if (strcasecmp(key, "ID #") == 0)
			{
				if (cls != nullptr && cls->GetActorInfo() != nullptr)
					cls->GetActorInfo()->DoomEdNum = int16_t(ival);
			}
		}
		else if (len < 7)
			Printf("Unknown key %s encountered in %s %d.\n", key, "Thing", number);
		else if (EndsWith(key, " frame"))
		{
			FState *state = Deh_FindState(ival, false);
			// The throw-away copy has no class whose state labels could be changed.
			if (cls == nullptr) continue;
			for (const StateKey &sk : ThingStateKeys)
			{
				if (!HasPrefix(key, sk.prefix)) continue;
				// The player's attack states can't be patched this way; the key is dropped without
				// a message.
				if (number == 1 && (strcmp(sk.label, "Melee") == 0 || strcmp(sk.label, "Missile") == 0))
					break;
				if (!statesStarted)
				{
					// Done at the first frame key and not again: it starts from the class's
					// present labels, so those the patch doesn't name are kept, and a second call
					// would lose the labels already set.
					statedef.MakeStateDefines(cls);
					statesStarted = true;
					DehTables.StatesChanged = true;
				}
				// A Spawn frame that leads to no state falls back to the base actor's, so the
				// thing still has a state to start in. Other labels are set to null instead.
				if (state == nullptr && strcmp(sk.label, "Spawn") == 0 && GetActorBaseClass() != nullptr)
					state = GetActorBaseClass()->FindStateByString("Spawn", true);
				statedef.SetStateLabel(sk.label, state);
				break;
			}
		}
		else if (EndsWith(key, " sound"))
		{
			int sound = Deh_FindSound(ival - 1, false);
			// A value that starts with neither a digit nor a minus sign is tried as a sound name.
			// "0" leads to index -1 and stays no sound.
			if (sound == 0 && !(value[0] >= '0' && value[0] <= '9') && value[0] != '-')
			{
				Deh_StripRight(value);
				sound = SoundService->FindSound(value);
			}
			const FSoundIndex id(sound);
			if (HasPrefix(key, "Alert"))
				info->SeeSound = id;
			else if (HasPrefix(key, "Attack"))
				info->AttackSound = id;
			else if (HasPrefix(key, "Pain"))
				info->PainSound = id;
			else if (HasPrefix(key, "Death"))
				info->DeathSound = id;
			else if (HasPrefix(key, "Action"))
				info->ActiveSound = id;
			else if (HasPrefix(key, "Rip"))
			{
				if (FSoundIndex *rip = Deh_Field<FSoundIndex>(cls, "RipSound")) *rip = id;
			}
		}
	}

	if (cls == nullptr) return result;

	// A thing that hangs from the ceiling takes its height from OrgHeights unless this section has
	// a Height line. That list counts from 0, hence the range test on number and the minus 1.
	if ((info->flags & AF1_SPAWNCEILING) && !hadHeight && number >= 1 &&
	    unsigned(number) <= DehData.OrgHeights.Size())
	{
		info->Height = DehData.OrgHeights[number - 1];
		info->projectilepassheight = 0;
	}
	// The xor is nonzero when the section switched the shadow flag on or off. Switching it on
	// brings style 4 and alpha 0.5, and switching it off brings style 1, except where the patch
	// gave its own.
	if ((info->flags ^ oldflags) & AF1_SHADOW)
	{
		if (info->flags & AF1_SHADOW)
		{
			if (!hadStyle) info->RenderStyle = LegacyStyle(4);
			if (!hadAlpha) info->Alpha = 0.5;
		}
		else if (!hadStyle)
		{
			info->RenderStyle = LegacyStyle(1);
		}
	}
	// Speed was stored unscaled, since missiles give it in fixed point and walkers as a whole
	// number: 655360 becomes 10, while 10 stays 10. This must wait until all keys are read.
	if (std::fabs(info->Speed) >= 256) info->Speed /= 65536;
	if (info->flags & AF1_SPECIAL) Deh_AddPickupCandidate(cls);
	if (number != 1)
	{
		// Flags that count as monster behaviour follow COUNTKILL. The three in the list are also
		// cleared when it is absent, while CANPASS is just added. Thing 1 keeps its own.
		const bool monster = (info->flags & AF1_COUNTKILL) != 0;
		if (monster) Deh_SetFlag(cls, "CANPASS", true);
		for (const char *f : {"CANPUSHWALLS", "ACTIVATEMCROSS", "ISMONSTER"})
			Deh_SetFlag(cls, f, monster);
	}
	Deh_SetFlag(cls, "CANUSEWALLS", true);
	// All frame changes go in together at the end, and classes without a frame key keep their
	// states untouched.
	if (statesStarted) statedef.InstallStates(cls, reinterpret_cast<DObject *>(info));
	return result;
}
