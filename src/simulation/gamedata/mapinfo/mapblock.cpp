// The body of a map block: the level-flag keywords of MapFlagTable and the map options, each a
// handler registered by its keyword. Both vocabularies are hashed by name on first use, since a
// block's every keyword would otherwise walk some 230 names.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/utility/autosegs.h"
#include "simulation/records/linespecialnames.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/sourcelocation.h"
#include "framework/utility/services/reverbservice.h"

namespace
{
	// Kinds of MapFlagTable entries; the flag word of kinds 2 to 13 is (kind - 2) / 3.
	enum EMapFlagKind : uint32_t
	{
		// Kinds 0 and 1 accept a keyword without changing the level. They differ in what is read:
		// MF_Ignore stands alone, while MF_IgnoreValue has a value that must be consumed.
		MF_Ignore = 0,
		MF_IgnoreValue = 1,
		// From here to MF_MaskedTvx the numbering is arithmetic: (kind - 2) % 3 gives the
		// operation, in the order set, clear, masked. MF_Clear3 is 9, so 7 / 3 = 2 picks flags3
		// and 7 % 3 = 1 picks clear. A new flag word needs its three kinds in the same order.
		MF_Set = 2,
		MF_Clear = 3,
		MF_Masked = 4,
		MF_Set2 = 5,
		MF_Clear2 = 6,
		MF_Masked2 = 7,
		MF_Set3 = 8,
		MF_Clear3 = 9,
		MF_Masked3 = 10,
		MF_SetTvx = 11,
		MF_ClearTvx = 12,
		MF_MaskedTvx = 13,
		// The compat kinds lie outside that arithmetic. They change two flag words at once,
		// together with the masks that go with them.
		MF_Compat = 14,
		MF_CompatOff = 15,
	};

	// One keyword and its effect. The meaning of the two values depends on Kind, so an entry can't
	// be read without it.
	struct MapInfoFlagHandler
	{
		// A null name ends the table.
		const char *Name;
		uint32_t Kind;
		// Bits of the chosen flag word for set, clear and masked kinds; bits of compatflags for
		// the compat kinds.
		uint32_t Value1;
		// For set and clear kinds, bits that are turned on in either case: laxmonsteractivation
		// sets 0x4, strictmonsteractivation clears it, and both turn on 0x8. For masked kinds, the
		// bits to keep. For compat kinds, bits of compatflags2.
		uint32_t Value2;
	};

	// Masked entries hold the bits to set first and the bits to keep second.
	constexpr MapInfoFlagHandler MapFlagTable[] = {
	    {"nosoundclipping", MF_Ignore, 0, 0},
	    {"deathslideshow", MF_Ignore, 0, 0},
	    {"nobotnodes", MF_Ignore, 0, 0},
	    {"cd_start_track", MF_IgnoreValue, 0, 0},
	    {"cd_end1_track", MF_IgnoreValue, 0, 0},
	    {"cd_end2_track", MF_IgnoreValue, 0, 0},
	    {"cd_end3_track", MF_IgnoreValue, 0, 0},
	    {"cd_intermission_track", MF_IgnoreValue, 0, 0},
	    {"cd_title_track", MF_IgnoreValue, 0, 0},

	    {"nointermission", MF_Set, 0x1, 0},
	    {"noinventorybar", MF_Set, 0x2, 0},
	    {"doublesky", MF_Set, 0x4, 0},
	    {"map07special", MF_Set, 0x10, 0},
	    {"baronspecial", MF_Set, 0x20, 0},
	    {"cyberdemonspecial", MF_Set, 0x40, 0},
	    {"spidermastermindspecial", MF_Set, 0x80, 0},
	    {"allowmonstertelefrags", MF_Set, 0x400, 0},
	    {"activateowndeathspecials", MF_Set, 0x800, 0},
	    {"noautosequences", MF_Set, 0x1000, 0},
	    {"forcenoskystretch", MF_Set, 0x2000, 0},
	    {"nocrouch", MF_Set, 0x4000, 0},
	    {"nojump", MF_Set, 0x8000, 0},
	    {"strifefallingdamage", MF_Set, 0xC0000, 0},
	    {"ironlichspecial", MF_Set, 0x100000, 0},
	    {"minotaurspecial", MF_Set, 0x200000, 0},
	    {"dsparilspecial", MF_Set, 0x400000, 0},
	    {"specialaction_killmonsters", MF_Set, 0x800000, 0},
	    {"lightning", MF_Set, 0x1000000, 0},
	    {"filterstarts", MF_Set, 0x2000000, 0},
	    {"useplayerstartz", MF_Set, 0x8000000, 0},
	    {"noallies", MF_Set, 0x20000000, 0},
	    {"intermission", MF_Clear, 0x1, 0},
	    {"killeractivatesdeathspecials", MF_Clear, 0x800, 0},
	    {"autosequences", MF_Clear, 0x1000, 0},
	    {"skystretch", MF_Clear, 0x2000, 0},
	    {"allowcrouch", MF_Clear, 0x4000, 0},
	    {"allowjump", MF_Clear, 0x8000, 0},
	    {"specialaction_exitlevel", MF_Masked, 0, 0xFFFFFCFF},
	    {"specialaction_lowerfloor", MF_Masked, 0x100, 0xFFFFFCFF},
	    {"specialaction_opendoor", MF_Masked, 0x200, 0xFFFFFCFF},
	    {"specialaction_lowerfloortohighest", MF_Masked, 0x300, 0xFFFFFCFF},
	    {"allowfreelook", MF_Masked, 0x20000, 0xFFFEFFFF},
	    {"nofreelook", MF_Masked, 0x10000, 0xFFFDFFFF},
	    {"fallingdamage", MF_Masked, 0x80000, 0xFFFBFFFF},
	    {"oldfallingdamage", MF_Masked, 0x40000, 0xFFF7FFFF},
	    {"forcefallingdamage", MF_Masked, 0x40000, 0xFFF7FFFF},
	    {"nofallingdamage", MF_Masked, 0, 0xFFF3FFFF},

	    {"randomplayerstarts", MF_Set2, 0x1, 0},
	    {"laxmonsteractivation", MF_Set2, 0x4, 0x8},
	    {"missilesactivateimpactlines", MF_Set2, 0x10, 0},
	    {"needclustertext", MF_Set2, 0x20, 0},
	    {"keepfullinventory", MF_Set2, 0x40, 0},
	    {"spawnwithweaponraised", MF_Set2, 0x80, 0},
	    {"monsterfallingdamage", MF_Set2, 0x100, 0},
	    {"clipmidtextures", MF_Set2, 0x200, 0},
	    {"wrapmidtextures", MF_Set2, 0x400, 0},
	    {"checkswitchrange", MF_Set2, 0x800, 0},
	    {"pausemusicinmenus", MF_Set2, 0x1000, 0},
	    {"infiniteflightpowerup", MF_Set2, 0x10000, 0},
	    {"allowrespawn", MF_Set2, 0x20000, 0},
	    {"unfreezesingleplayerconversations", MF_Set2, 0x100000, 0},
	    {"noclustertext", MF_Set2, 0x200000, 0},
	    {"smoothlighting", MF_Set2, 0x1000000, 0},
	    {"grinding_polyobj", MF_Set2, 0x2000000, 0},
	    {"resetinventory", MF_Set2, 0x4000000, 0},
	    {"resethealth", MF_Set2, 0x8000000, 0},
	    {"nostatistics", MF_Set2, 0x10000000, 0},
	    {"endofgame", MF_Set2, 0x20000000, 0},
	    {"noautosavehint", MF_Set2, 0x40000000, 0},
	    {"forgetstate", MF_Set2, 0x80000000, 0},
	    {"strictmonsteractivation", MF_Clear2, 0x4, 0x8},
	    {"missileshootersactivateimpactlines", MF_Clear2, 0x10, 0},
	    {"nomonsterfallingdamage", MF_Clear2, 0x100, 0},
	    {"nocheckswitchrange", MF_Clear2, 0x800, 0},
	    {"noinfiniteflightpowerup", MF_Clear2, 0x10000, 0},
	    {"no_grinding_polyobj", MF_Clear2, 0x2000000, 0},
	    {"rememberstate", MF_Clear2, 0x80000000, 0},
	    {"noinfighting", MF_Masked2, 0x4000, 0xFFFFDFFF},
	    {"normalinfighting", MF_Masked2, 0, 0xFFFF9FFF},
	    {"totalinfighting", MF_Masked2, 0x2000, 0xFFFFBFFF},
	    {"teamplayon", MF_Masked2, 0x40000, 0xFFF7FFFF},
	    {"teamplayoff", MF_Masked2, 0x80000, 0xFFFBFFFF},

	    {"forcefakecontrast", MF_Set3, 0x1, 0},
	    {"resetitems", MF_Set3, 0x2, 0},
	    {"attenuatelights", MF_Set3, 0x4, 0},
	    {"nolightfade", MF_Set3, 0x8, 0},
	    {"nocoloredspritelighting", MF_Set3, 0x10, 0},
	    {"forceworldpanning", MF_Set3, 0x80, 0},
	    {"propermonsterfallingdamage", MF_Set3, 0x200, 0},
	    {"enableskyboxao", MF_Set3, 0x400, 0},
	    {"e1m8special", MF_Set3, 0x800, 0},
	    {"e2m8special", MF_Set3, 0x1000, 0},
	    {"e3m8special", MF_Set3, 0x2000, 0},
	    {"e4m8special", MF_Set3, 0x4000, 0},
	    {"e4m6special", MF_Set3, 0x8000, 0},
	    {"disableshadowmap", MF_Set3, 0x10000, 0},
	    {"avoidmelee", MF_Set3, 0x20000, 0},
	    {"nofogofwar", MF_Set3, 0x100000, 0},
	    {"disableskyboxao", MF_Clear3, 0x400, 0},
	    {"enableshadowmap", MF_Clear3, 0x10000, 0},

	    {"nousersave", MF_SetTvx, 0x1, 0},
	    {"noautomap", MF_SetTvx, 0x2, 0},
	    {"noautosaveonenter", MF_SetTvx, 0x4, 0},

	    {"compat_shorttex", MF_Compat, 0x1, 0},
	    {"compat_stairs", MF_Compat, 0x2, 0},
	    {"compat_limitpain", MF_Compat, 0x4, 0},
	    {"compat_nopassover", MF_Compat, 0x10, 0},
	    {"nopassover", MF_Compat, 0x10, 0},
	    {"compat_notossdrops", MF_Compat, 0x80, 0},
	    {"compat_useblocking", MF_Compat, 0x100, 0},
	    {"compat_nodoorlight", MF_Compat, 0x200, 0},
	    {"compat_ravenscroll", MF_Compat, 0x400, 0},
	    {"compat_soundtarget", MF_Compat, 0x800, 0},
	    {"compat_dehhealth", MF_Compat, 0x1000, 0},
	    {"compat_trace", MF_Compat, 0x2000, 0},
	    {"compat_dropoff", MF_Compat, 0x4000, 0},
	    {"compat_boomscroll", MF_Compat, 0x8000, 0},
	    {"additive_scrollers", MF_Compat, 0x8000, 0},
	    {"compat_invisibility", MF_Compat, 0x10000, 0},
	    {"compat_silent_instant_floors", MF_Compat, 0x20000, 0},
	    {"compat_sectorsounds", MF_Compat, 0x40000, 0},
	    {"compat_missileclip", MF_Compat, 0x80000, 0},
	    {"compat_crossdropoff", MF_Compat, 0x100000, 0},
	    {"compat_anybossdeath", MF_Compat, 0x200000, 0},
	    {"compat_minotaur", MF_Compat, 0x400000, 0},
	    {"compat_mushroom", MF_Compat, 0x800000, 0},
	    {"compat_mbfmonstermove", MF_Compat, 0x1000000, 0},
	    {"compat_vileghosts", MF_Compat, 0x2000000, 0},
	    {"compat_noblockfriends", MF_Compat, 0x4000000, 0},
	    {"compat_spritesort", MF_Compat, 0x8000000, 0},
	    {"compat_light", MF_Compat, 0x20000000, 0},
	    {"compat_polyobj", MF_Compat, 0x40000000, 0},
	    {"compat_maskedmidtex", MF_Compat, 0x80000000, 0},
	    {"compat_corpsegibs", MF_Compat, 0, 0},
	    {"compat_badangles", MF_Compat, 0, 0x1},
	    {"compat_floormove", MF_Compat, 0, 0x2},
	    {"compat_soundcutoff", MF_Compat, 0, 0x4},
	    {"compat_pointonline", MF_Compat, 0, 0x8},
	    {"compat_multiexit", MF_Compat, 0, 0x10},
	    {"compat_teleport", MF_Compat, 0, 0x20},
	    {"compat_pushwindow", MF_Compat, 0, 0x40},
	    {"compat_checkswitchrange", MF_Compat, 0, 0x80},
	    {"compat_explode1", MF_Compat, 0, 0x100},
	    {"compat_explode2", MF_Compat, 0, 0x200},
	    {"compat_railing", MF_Compat, 0, 0x400},
	    {"compat_scriptwait", MF_Compat, 0, 0x800},
	    {"compat_avoidhazards", MF_Compat, 0, 0x1000},
	    {"compat_stayonlift", MF_Compat, 0, 0x2000},
	    {"compat_nombf21", MF_Compat, 0, 0x4000},
	    {"compat_voodoozombies", MF_Compat, 0, 0x8000},
	    {"compat_noacsargcheck", MF_Compat, 0, 0x20000},
	    {"passover", MF_CompatOff, 0x10, 0},
	    {nullptr, 0, 0, 0},
	};
} // namespace

// One registered map option.
struct MapInfoOptionHandler
{
	const char *Name;
	// Called with the keyword already consumed; it reads the rest of the option, including the
	// equals sign if there is one.
	void (*Handler)(FMapInfoParser &parse, LevelInfo *info);
	// When false, ParseMapDefinition raises a script error if the option turns up in a block
	// without braces.
	bool AllowedInOldSyntax;
};

// Declares the handler, builds its record, registers the record's address, then opens the
// handler's definition so that the braces after the macro become its body. The declaration has to
// come first because the record takes the handler's address. The keyword is the macro argument
// turned into a string, so it must also be a valid part of an identifier.
#define DEFINE_MAP_OPTION(name, old)                                                                         \
	static void MapOption_##name(FMapInfoParser &parse, LevelInfo *info);                                    \
	static const MapInfoOptionHandler MapOptionRecord_##name = {#name, MapOption_##name, old};               \
	TX_REGISTER_IN(yreg, &MapOptionRecord_##name);                                                           \
	static void MapOption_##name([[maybe_unused]] FMapInfoParser &parse, [[maybe_unused]] LevelInfo *info)

namespace
{
	// Both maps are keyed by name index and hold pointers to the static entries, not copies, so
	// the entries must outlive them.
	struct Vocabulary
	{
		TMap<int32_t, const MapInfoFlagHandler *> Flags;
		TMap<int32_t, const MapInfoOptionHandler *> Options;
	};

	// First match wins, in table and registration order, as a walk of the lists would find.
	const Vocabulary &MapVocabulary()
	{
		// The lambda runs once, on the first call. An option registered after that would not be
		// found.
		static const Vocabulary vocabulary = []
		{
			Vocabulary v;
			for (const MapInfoFlagHandler *entry = MapFlagTable; entry->Name != nullptr; entry++)
			{
				// Making the FName here also enters the keyword in the name table, which the
				// lookup in ParseMapDefinition depends on.
				int32_t key = FName(entry->Name).GetIndex();
				if (v.Flags.CheckKey(key) == nullptr) v.Flags[key] = entry;
			}
			AutoSegs::MapInfoOptions.ForEach<const MapInfoOptionHandler>(
			    [&](const MapInfoOptionHandler *entry)
			    {
				    int32_t key = FName(entry->Name).GetIndex();
				    if (v.Options.CheckKey(key) == nullptr) v.Options[key] = entry;
			    });
			return v;
		}();
		return vocabulary;
	}

	// The kind must be at least MF_Set. The subtraction is unsigned, so a smaller kind would wrap
	// to a huge number and end up at tvxflags. ApplyFlag checks the range before it calls this.
	uint32_t &FlagWord(LevelInfo &info, uint32_t kind)
	{
		// MF_Masked2 is 7, and (7 - 2) / 3 = 1 gives flags2.
		switch ((kind - MF_Set) / 3)
		{
		case 0:
			return info.flags;
		case 1:
			return info.flags2;
		case 2:
			return info.flags3;
		default:
			return info.tvxflags;
		}
	}

	// Applies one flag keyword that has just been read, taking its value from the scanner where
	// the kind and syntax allow one. The kinds outside the set, clear and masked range are dealt
	// with first, because the arithmetic on Kind holds only within that range.
	void ApplyFlag(FMapInfoParser &parse, LevelInfo &info, const MapInfoFlagHandler &entry)
	{
		FScriptScanner &sc = parse.sc;
		const bool isnew = parse.format_type == FMapInfoParser::FMT_New;
		if (entry.Kind == MF_IgnoreValue)
		{
			// The value has no effect but must be consumed, or the block loop would take it for
			// the next keyword.
			parse.ParseAssign();
			sc.MustGetString();
			return;
		}
		if (entry.Kind == MF_Compat || entry.Kind == MF_CompatOff)
		{
			// MF_CompatOff keeps this zero and reads no number, so "passover" clears the same 0x10
			// bit that "nopassover" sets.
			int set = 0;
			if (entry.Kind == MF_Compat)
			{
				// A bare keyword means on. A number may follow, after an equals sign in the new
				// syntax and directly in the old one, and zero turns the option off.
				set = 1;
				if (isnew)
				{
					if (parse.CheckAssign())
					{
						sc.MustGetNumber();
						set = sc.Number;
					}
				}
				else if (sc.CheckNumber())
				{
					set = sc.Number;
				}
			}
			// compat_corpsegibs has zero for both values, so its number is still parsed but no bit
			// changes.
			if (set != 0)
			{
				info.compatflags |= entry.Value1;
				info.compatflags2 |= entry.Value2;
			}
			else
			{
				info.compatflags &= ~entry.Value1;
				info.compatflags2 &= ~entry.Value2;
			}
			// The masks gain the bits whether the option was turned on or off, so they record that
			// the map made a choice. "compat_stairs = 0" leaves 0x2 out of compatflags but puts it
			// in compatmask.
			info.compatmask |= entry.Value1;
			info.compatmask2 |= entry.Value2;
			return;
		}
		// MF_Ignore ends here. The check also keeps the arithmetic below within the kinds it was
		// laid out for.
		if (entry.Kind < MF_Set || entry.Kind > MF_MaskedTvx) return;

		// A reference, so the changes below go straight into the level's own field.
		uint32_t &word = FlagWord(info, entry.Kind);
		switch ((entry.Kind - MF_Set) % 3)
		{
		case 0: // set
			// Only the new syntax takes a number here. In the old syntax the keyword alone sets
			// the bits, and a number after it is not read.
			if (isnew && parse.CheckAssign())
			{
				sc.MustGetNumber();
				if (sc.Number != 0)
					word |= entry.Value1;
				else
					word &= ~entry.Value1;
			}
			else
			{
				word |= entry.Value1;
			}
			// This applies even after "= 0": "laxmonsteractivation = 0" clears 0x4 and turns on
			// 0x8, the same result as strictmonsteractivation.
			word |= entry.Value2;
			break;
		case 1: // clear
			word = (word & ~entry.Value1) | entry.Value2;
			break;
		default: // masked
			// Keeping comes before setting, so that choices which exclude each other replace one
			// another. "fallingdamage" keeps 0xFFFBFFFF, which drops 0x40000, then sets 0x80000;
			// "nofallingdamage" keeps 0xFFF3FFFF, which drops both.
			word = (word & entry.Value2) | entry.Value1;
			break;
		}
	}
} // namespace

// Reads one block into info, trying each word as a flag first and as an option second. Fields the
// block doesn't mention keep what the caller put there, which is how defaults reach a map and how
// adddefaultmap can add to earlier defaults.
void FMapInfoParser::ParseMapDefinition(LevelInfo &info)
{
	// Fetched before the first word is looked up, because building it creates the keyword names.
	const Vocabulary &vocabulary = MapVocabulary();
	// This settles the format if it was still unknown, so the format checks in the loop can rely
	// on it being old or new.
	ParseOpenBrace();
	while (sc.GetString())
	{
		// The lookup doesn't create a name. A word that no one has named yet gives NAME_None and
		// can't be a keyword, so both map lookups are skipped.
		FName key(sc.TokenText, true);
		if (key != NAME_None)
		{
			if (const MapInfoFlagHandler *const *flag = vocabulary.Flags.CheckKey(key.GetIndex()))
			{
				ApplyFlag(*this, info, **flag);
				continue;
			}
			if (const MapInfoOptionHandler *const *option = vocabulary.Options.CheckKey(key.GetIndex()))
			{
				if (!(*option)->AllowedInOldSyntax && format_type != FMT_New)
					sc.ScriptError("MAPINFO option '%s' requires the new MAPINFO format", sc.TokenText);
				(*option)->Handler(*this, &info);
				continue;
			}
		}
		// An old-syntax block has no closing brace, so the first word that is neither flag nor
		// option ends it. A misspelt option therefore shows up as an unknown top-level keyword.
		if (format_type != FMT_New)
		{
			// The word belongs to the next top-level item.
			sc.UnGet();
			return;
		}
		if (sc.CurrentEquals("}")) return;
		sc.ScriptMessage("Unknown property '%s' found in map definition\n", sc.TokenText);
		// The values after the unknown word are skipped as well, or each would be reported as
		// another unknown property.
		SkipToNext();
	}
	// Reached when the input runs out. That is a normal end for an old-syntax block, but an error
	// for one still waiting for its brace.
	CheckEndOfFile("map");
}

// ---- the map options ----

namespace
{
	// Like the helpers after it, this starts with ParseAssign, which reads an equals sign in the
	// new syntax and nothing in the old, so one handler serves both.
	void StringOption(FMapInfoParser &parse, FString &field)
	{
		parse.ParseAssign();
		parse.sc.MustGetString();
		field = parse.sc.TokenText;
	}

	void IntOption(FMapInfoParser &parse, int32_t &field)
	{
		parse.ParseAssign();
		parse.sc.MustGetNumber();
		field = parse.sc.Number;
	}

	void FloatOption(FMapInfoParser &parse, double &field)
	{
		parse.ParseAssign();
		parse.sc.MustGetFloat();
		field = parse.sc.Float;
	}

	void ColorOption(FMapInfoParser &parse, uint32_t &field)
	{
		parse.ParseAssign();
		parse.sc.MustGetString();
		// Taken while the scanner still stands at the colour, so that the conversion has the right
		// script position.
		const FSourceLocation where(parse.sc);
		field = uint32_t(V_ColorFromString(parse.sc.TokenText, &where));
	}

	// The bare keyword gives 1 and a number gives 0 or 1. The old syntax has no assignment to find
	// here and would give 1.
	void BoolOption(FMapInfoParser &parse, int8_t &field)
	{
		if (parse.CheckAssign())
		{
			parse.sc.MustGetNumber();
			field = parse.sc.Number != 0;
		}
		else
		{
			field = 1;
		}
	}

	void SkyOption(FMapInfoParser &parse, FString &pic, float &speed)
	{
		parse.ParseAssign();
		parse.ParseLumpOrTextureName(pic);
		// The scroll speed is optional. Without it the field keeps its earlier value, such as one
		// from the default map.
		if (parse.CheckFloat())
		{
			double value = parse.sc.Float;
			// The factor is 1/256, so under HexenHack a speed of 256 counts as 1 and is stored as
			// 0.035.
			if (parse.HexenHack) value *= 0.00390625;
			speed = ClampToFloat(value * 0.035);
		}
	}

	// Reads three numbers and scales them to length 1: 0, 3, 4 has length 5 and is stored as 0,
	// 0.6, 0.8. The axis is written only after all three have been read.
	void SkyRotateOption(FMapInfoParser &parse, float (&axis)[3])
	{
		parse.ParseAssign();
		double v[3];
		for (int i = 0; i < 3; i++)
		{
			if (i > 0) parse.ParseComma();
			parse.sc.MustGetFloat();
			v[i] = parse.sc.Float;
		}
		const double length = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
		// A zero vector has no direction, so it is stored as zeros instead of being divided by its
		// length.
		for (int i = 0; i < 3; i++)
			axis[i] = length > 0 ? ClampToFloat(v[i] / length) : 0.f;
	}

	// Halves first and then limits to the range of int8_t: 300 becomes 150 and then 127, while
	// -300 becomes -150 and then -128. Odd numbers round towards zero.
	int8_t ClampShade(int value)
	{
		value /= 2;
		return int8_t(value < -128 ? -128 : value > 127 ? 127 : value);
	}

	// Limits first and then halves, so the result lies between 0 and 256: 600 becomes 512 and then
	// 256, and a negative density becomes 0.
	int32_t ClampFog(int value)
	{
		return (value < 0 ? 0 : value > 512 ? 512 : value) >> 1;
	}

	// The destination's exit text, read up to the comma after the map name.
	ExitMapText &ExitTextFor(FMapInfoParser &parse, LevelInfo *info)
	{
		parse.ParseAssign();
		parse.sc.MustGetString();
		FName destination(parse.sc.TokenText);
		parse.ParseComma();
		// Indexing adds an entry for a new destination and finds the existing one otherwise, so
		// exittext, textmusic, textflat and textpic for the same map fill one record. The
		// reference points into the map, so a handler should finish with it before another
		// destination is added.
		return info->ExitMapTexts[destination];
	}

	// Needs at least one name and goes on while commas follow. The names are added to what info
	// already holds, so a map extends the list it got from its defaults. The callback is a plain
	// function pointer, which a capturing lambda can't become, so info is passed along as an
	// argument.
	void NameList(FMapInfoParser &parse, void (*add)(LevelInfo *, const char *), LevelInfo *info)
	{
		parse.ParseAssign();
		do
		{
			parse.sc.MustGetString();
			add(info, parse.sc.TokenText);
		} while (parse.sc.CheckString(","));
	}
} // namespace

DEFINE_MAP_OPTION(soundinfo, true)
{
	StringOption(parse, info->SoundInfo);
}
// A second keyword for the same field, so the later of the two in a block wins. The same goes for
// exitpic and interpic, par and partime, and secretnext and secret.
DEFINE_MAP_OPTION(sndinfo, true)
{
	StringOption(parse, info->SoundInfo);
}
DEFINE_MAP_OPTION(sndseq, true)
{
	StringOption(parse, info->SndSeq);
}
DEFINE_MAP_OPTION(exitpic, true)
{
	StringOption(parse, info->ExitPic);
}
DEFINE_MAP_OPTION(interpic, true)
{
	StringOption(parse, info->ExitPic);
}
DEFINE_MAP_OPTION(enterpic, true)
{
	StringOption(parse, info->EnterPic);
}
DEFINE_MAP_OPTION(exitanim, true)
{
	StringOption(parse, info->ExitAnim);
}
DEFINE_MAP_OPTION(enteranim, true)
{
	StringOption(parse, info->EnterAnim);
}
DEFINE_MAP_OPTION(colormap, true)
{
	StringOption(parse, info->ColorMap);
}
DEFINE_MAP_OPTION(fadetable, true)
{
	StringOption(parse, info->FadeTable);
}
DEFINE_MAP_OPTION(translator, true)
{
	StringOption(parse, info->Translator);
}
DEFINE_MAP_OPTION(mapbackground, true)
{
	StringOption(parse, info->MapBackground);
}
DEFINE_MAP_OPTION(bordertexture, true)
{
	StringOption(parse, info->BorderTexture);
}
DEFINE_MAP_OPTION(lightningsound, true)
{
	StringOption(parse, info->LightningSound);
}
DEFINE_MAP_OPTION(author, true)
{
	StringOption(parse, info->AuthorName);
}
DEFINE_MAP_OPTION(label, true)
{
	StringOption(parse, info->MapLabel);
}
DEFINE_MAP_OPTION(f1, true)
{
	StringOption(parse, info->F1Pic);
}
DEFINE_MAP_OPTION(edata, false)
{
	StringOption(parse, info->EDataName);
}
DEFINE_MAP_OPTION(loadacs, false)
{
	StringOption(parse, info->LoadACSName);
}
// Shares its fields with sky1. The speed is zeroed so that a scroll speed from an earlier sky1 or
// from the defaults doesn't carry over.
DEFINE_MAP_OPTION(skybox, true)
{
	StringOption(parse, info->SkyPic1);
	info->skyspeed1 = 0;
}

DEFINE_MAP_OPTION(par, true)
{
	IntOption(parse, info->partime);
}
DEFINE_MAP_OPTION(partime, true)
{
	IntOption(parse, info->partime);
}
DEFINE_MAP_OPTION(airsupply, true)
{
	IntOption(parse, info->airsupply);
}
DEFINE_MAP_OPTION(warptrans, true)
{
	IntOption(parse, info->warptrans);
}
DEFINE_MAP_OPTION(cdtrack, true)
{
	IntOption(parse, info->cdtrack);
}
DEFINE_MAP_OPTION(sucktime, true)
{
	IntOption(parse, info->sucktime);
}
// Replaces the number ParseMapHeader derived from the map's name. EndMapBlock settles a clash with
// another map once the block is done.
DEFINE_MAP_OPTION(levelnum, true)
{
	IntOption(parse, info->levelnum);
}
DEFINE_MAP_OPTION(skyfog, false)
{
	IntOption(parse, info->skyfog);
}
DEFINE_MAP_OPTION(brightfog, false)
{
	// IntOption fills an int32_t, so the smaller field needs a local in between. The cast keeps
	// the low eight bits: 256 is stored as 0.
	int32_t value;
	IntOption(parse, value);
	info->brightfog = int8_t(value);
}

DEFINE_MAP_OPTION(gravity, true)
{
	FloatOption(parse, info->gravity);
}
DEFINE_MAP_OPTION(aircontrol, true)
{
	FloatOption(parse, info->aircontrol);
}
DEFINE_MAP_OPTION(teamdamage, true)
{
	FloatOption(parse, info->teamdamage);
}
DEFINE_MAP_OPTION(pixelratio, false)
{
	double value;
	FloatOption(parse, value);
	info->pixelstretch = ClampToFloat(value);
}

DEFINE_MAP_OPTION(fade, true)
{
	ColorOption(parse, info->fadecolor);
}
DEFINE_MAP_OPTION(outsidefog, true)
{
	ColorOption(parse, info->outsidefog);
}
DEFINE_MAP_OPTION(hazardcolor, true)
{
	ColorOption(parse, info->hazardcolor);
}
DEFINE_MAP_OPTION(hazardflash, true)
{
	ColorOption(parse, info->hazardflash);
}

// The text is read into a local string first because StringOption fills an FString, while the
// level holds a name.
DEFINE_MAP_OPTION(deathsequence, false)
{
	FString name;
	StringOption(parse, name);
	info->deathsequence = FName(name.GetText());
}

DEFINE_MAP_OPTION(slideshow, false)
{
	FString name;
	StringOption(parse, name);
	info->slideshow = FName(name.GetText());
}

DEFINE_MAP_OPTION(fs_nocheckposition, false)
{
	int8_t value = 0;
	BoolOption(parse, value);
	info->fs_nocheckposition = value != 0;
}
DEFINE_MAP_OPTION(notexturefill, false)
{
	BoolOption(parse, info->notexturefill);
}
DEFINE_MAP_OPTION(lightadditivesurfaces, false)
{
	BoolOption(parse, info->lightadditivesurfaces);
}

// Takes no value. It writes the same two fields as vertwallshade and horizwallshade, so either of
// them later in the block overrides it.
DEFINE_MAP_OPTION(evenlighting, true)
{
	info->vertwallshade = info->horizwallshade = 0;
}
DEFINE_MAP_OPTION(nogravity, true)
{
	// The largest double stands for no gravity, which keeps it distinct from an explicit "gravity
	// = 0".
	info->gravity = DBL_MAX;
}

DEFINE_MAP_OPTION(sky1, true)
{
	SkyOption(parse, info->SkyPic1, info->skyspeed1);
}
DEFINE_MAP_OPTION(sky2, true)
{
	SkyOption(parse, info->SkyPic2, info->skyspeed2);
}
DEFINE_MAP_OPTION(skyrotate, false)
{
	SkyRotateOption(parse, info->skyrotatevector);
}
DEFINE_MAP_OPTION(skyrotate2, false)
{
	SkyRotateOption(parse, info->skyrotatevector2);
}

DEFINE_MAP_OPTION(titlepatch, true)
{
	parse.ParseAssign();
	parse.ParseLumpOrTextureName(info->TitlePatch);
	// The number after the comma is read only in the new syntax. If it is left out, the flag stays
	// as the defaults set it.
	if (parse.format_type == FMapInfoParser::FMT_New && parse.sc.CheckString(","))
	{
		parse.sc.MustGetNumber();
		if (parse.sc.Number != 0)
			info->flags3 |= LEVEL3_TITLEPATCHOVERNAME;
		else
			info->flags3 &= ~LEVEL3_TITLEPATCHOVERNAME;
	}
}

DEFINE_MAP_OPTION(vertwallshade, true)
{
	parse.ParseAssign();
	parse.sc.MustGetNumber();
	info->vertwallshade = ClampShade(parse.sc.Number);
}

DEFINE_MAP_OPTION(horizwallshade, true)
{
	parse.ParseAssign();
	parse.sc.MustGetNumber();
	info->horizwallshade = ClampShade(parse.sc.Number);
}

DEFINE_MAP_OPTION(fogdensity, false)
{
	parse.ParseAssign();
	parse.sc.MustGetNumber();
	info->fogdensity = ClampFog(parse.sc.Number);
}

DEFINE_MAP_OPTION(outsidefogdensity, false)
{
	parse.ParseAssign();
	parse.sc.MustGetNumber();
	info->outsidefogdensity = ClampFog(parse.sc.Number);
}

DEFINE_MAP_OPTION(cdid, true)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	// Read as hexadecimal, with or without a 0x prefix: "1F" gives 31. Text that doesn't start
	// with a hex digit gives 0.
	info->cdid = uint32_t(strtoul(parse.sc.TokenText, nullptr, 16));
}

DEFINE_MAP_OPTION(lightmode, false)
{
	parse.ParseAssign();
	parse.sc.MustGetNumber();
	const int mode = parse.sc.Number;
	// Modes 8 and 16 are both stored as -1, and 0 to 5 as they are. Another number prints a
	// message and leaves the field alone.
	if (mode == 8 || mode == 16)
		info->lightmode = -1;
	else if (mode >= 0 && mode <= 5)
		info->lightmode = int8_t(mode);
	else
		parse.sc.ScriptMessage("Invalid light mode %d", mode);
}

DEFINE_MAP_OPTION(lightattenuationmode, false)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	// Two words share the value 0. An unknown word is reported and the earlier mode stays.
	if (parse.sc.CurrentEquals("Default") || parse.sc.CurrentEquals("Linear"))
		info->lightattenuationmode = 0;
	else if (parse.sc.CurrentEquals("InverseSquare"))
		info->lightattenuationmode = 1;
	else
		parse.sc.ScriptMessage("Invalid light attenuation mode %s", parse.sc.TokenText);
}

DEFINE_MAP_OPTION(lightblendmode, false)
{
	FScriptScanner &sc = parse.sc;
	parse.ParseAssign();
	sc.MustGetString();
	if (sc.CurrentEquals("Default") || sc.CurrentEquals("Clamp"))
	{
		info->lightblendmode = 0;
	}
	else if (sc.CurrentEquals("ColoredClamp"))
	{
		info->lightblendmode = 1;
	}
	else if (sc.CurrentEquals("Unclamped"))
	{
		// Stored before the tonemap is read, so an unknown tonemap name doesn't undo the blend
		// mode. Only this mode accepts a tonemap after it.
		info->lightblendmode = 2;
		if (sc.CheckString(","))
		{
			sc.MustGetString();
			static const struct
			{
				// The stored numbers don't follow the order of the names: Linear comes second but
				// is 4.
				const char *Name;
				int8_t Value;
			} tonemaps[] = {
			    {"None", 0}, {"Linear", 4}, {"Uncharted2", 1}, {"HejlDawson", 2}, {"Reinhard", 3}};
			bool found = false;
			for (const auto &tonemap : tonemaps)
			{
				if (sc.CurrentEquals(tonemap.Name))
				{
					info->tonemap = tonemap.Value;
					found = true;
				}
			}
			if (!found) sc.ScriptMessage("Invalid tonemap %s", sc.TokenText);
		}
	}
	else
	{
		sc.ScriptMessage("Invalid light blend mode %s", sc.TokenText);
	}
}

DEFINE_MAP_OPTION(defaultenvironment, false)
{
	FScriptScanner &sc = parse.sc;
	parse.ParseAssign();
	if (sc.CheckNumber())
	{
		// A numeric environment packs two numbers into one id, the first above the low eight bits:
		// 5, 3 gives 0x503, or 1283. The second number has to stay within 0 to 255 to keep out of
		// the first one's bits.
		uint32_t id = uint32_t(sc.Number) << 8;
		if (parse.CheckNumber()) id |= uint32_t(sc.Number);
		info->defaultenvironment = int32_t(id);
		return;
	}
	sc.MustGetString();
	const int id = ReverbService->FindEnvironmentByName(sc.TokenText);
	// A negative id means the name wasn't found; the field then falls back to 0.
	if (id < 0)
	{
		sc.ScriptMessage("Unknown sound environment '%s'\n", sc.TokenText);
		info->defaultenvironment = 0;
	}
	else
	{
		info->defaultenvironment = id & 0xFFFF;
	}
}

DEFINE_MAP_OPTION(music, true)
{
	parse.ParseAssign();
	parse.ParseMusic(info->Music, info->musicorder);
}

DEFINE_MAP_OPTION(intermusic, true)
{
	parse.ParseAssign();
	parse.ParseMusic(info->InterMusic, info->intermusicorder);
}

DEFINE_MAP_OPTION(mapintermusic, true)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	FName destination(parse.sc.TokenText);
	parse.ParseComma();
	// The song is read in full before the map is touched. The assignment then replaces an earlier
	// entry for the same destination, which SetInterMusic looks up by the name of the coming map.
	MapInterMusicEntry entry;
	parse.ParseMusic(entry.music, entry.order);
	info->MapInterMusic[destination] = entry;
}

DEFINE_MAP_OPTION(next, true)
{
	parse.ParseAssign();
	parse.ParseNextMap(info->NextMap);
}

DEFINE_MAP_OPTION(secretnext, true)
{
	parse.ParseAssign();
	parse.ParseNextMap(info->NextSecretMap);
}

DEFINE_MAP_OPTION(secret, true)
{
	parse.ParseAssign();
	parse.ParseNextMap(info->NextSecretMap);
}

DEFINE_MAP_OPTION(redirect, true)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	// Kept as a name; CheckLevelRedirect looks the class up when a level change asks for it, so
	// the class need not exist yet.
	info->RedirectType = FName(parse.sc.TokenText);
	parse.ParseComma();
	parse.ParseNextMap(info->RedirectMapName);
}

DEFINE_MAP_OPTION(cvar_redirect, true)
{
	parse.ParseAssign();
	parse.sc.MustGetString();
	// This has its own pair of fields, so a map can carry both kinds of redirect.
	// CheckLevelRedirect tests the item first.
	info->RedirectCVar = FName(parse.sc.TokenText);
	parse.ParseComma();
	parse.ParseNextMap(info->RedirectCVarMapName);
}

DEFINE_MAP_OPTION(cluster, true)
{
	parse.ParseAssign();
	parse.sc.MustGetNumber();
	info->cluster = parse.sc.Number;
	// Getting the default cluster back means that no cluster has this number yet, so one is added.
	if (FindClusterInfo(info->cluster) == &DefaultClusterInfo)
	{
		ClusterInfo &cluster = ClusterInfos[ClusterInfos.Reserve(1)];
		// Reset comes before the number and the flag are stored, as it would wipe them.
		cluster.Reset();
		cluster.clusternum = info->cluster;
		// The hub flag goes only to a cluster created here; one that already exists keeps its
		// flags.
		if (parse.HexenHack) cluster.flags |= CLUSTER_HUB;
	}
}

DEFINE_MAP_OPTION(specialaction, true)
{
	FScriptScanner &sc = parse.sc;
	const bool cmode = sc.CMode;
	// C mode makes commas tokens of their own, which the checks below need even in the old syntax.
	// The previous mode is put back afterwards so that the rest of the block is read as before.
	sc.SetCMode(true);
	parse.ParseAssign();
	SpecialAction action;
	sc.MustGetString();
	action.Type = FName(sc.TokenText);
	sc.CheckString(",");
	sc.MustGetString();
	int minargs = -1, maxargs = -1;
	const int special = FindLineSpecialByName(sc.TokenText, &minargs, &maxargs);
	// minargs starts at -1, so a special is refused both when its name is unknown and when no
	// valid minimum comes back.
	if (special <= 0 || minargs < 0) sc.ScriptError("Unknown specialaction '%s'", sc.TokenText);
	action.Action = special;
	// Reads up to five arguments. The ones left out keep the value a new SpecialAction starts
	// with.
	for (int j = 0; j < 5 && sc.CheckString(","); j++)
	{
		sc.MustGetNumber();
		action.Args[j] = sc.Number;
	}
	sc.SetCMode(cmode);
	info->SpecialActions.Push(action);
}

DEFINE_MAP_OPTION(PrecacheClasses, true)
{
	NameList(
	    parse, [](LevelInfo *level, const char *name) { level->PrecacheClasses.Push(FName(name)); }, info);
}

DEFINE_MAP_OPTION(PrecacheTextures, true)
{
	NameList(
	    parse, [](LevelInfo *level, const char *name) { level->PrecacheTextures.Push(FString(name)); }, info);
}

DEFINE_MAP_OPTION(EventHandlers, true)
{
	NameList(
	    parse, [](LevelInfo *level, const char *name) { level->EventHandlers.Push(FString(name)); }, info);
}

// Unlike the name lists above, this resolves each sound at once. An unknown one is reported and
// left out, and the rest of the list is still read.
DEFINE_MAP_OPTION(PrecacheSounds, true)
{
	parse.ParseAssign();
	do
	{
		parse.sc.MustGetString();
		const int id = SoundService->FindSound(parse.sc.TokenText);
		if (id == 0)
			parse.sc.ScriptMessage("Unknown sound \"%s\"", parse.sc.TokenText);
		else
			info->PrecacheSounds.Push(id);
	} while (parse.sc.CheckString(","));
}

DEFINE_MAP_OPTION(exittext, false)
{
	ExitMapText &text = ExitTextFor(parse, info);
	const bool key = parse.ParseLookupName(text.text);
	text.flags |= ExitMapText::TextDefined;
	// The key flag is cleared for literal text because the record may still hold it from an
	// earlier exittext for the same destination.
	if (key)
		text.flags |= ExitMapText::TextIsKey;
	else
		text.flags &= ~ExitMapText::TextIsKey;
}

DEFINE_MAP_OPTION(textmusic, false)
{
	ExitMapText &text = ExitTextFor(parse, info);
	// ParseMusic fills an int32_t, while the record keeps the order in 16 bits.
	int32_t order = 0;
	parse.ParseMusic(text.music, order);
	text.musicorder = int16_t(order);
	text.flags |= ExitMapText::MusicDefined;
}

DEFINE_MAP_OPTION(textflat, false)
{
	ExitMapText &text = ExitTextFor(parse, info);
	parse.ParseLumpOrTextureName(text.backdrop);
	// textflat and textpic share the backdrop field and are told apart by this flag, so a flat
	// must clear what an earlier picture set.
	text.flags &= ~ExitMapText::BackdropIsPicture;
	text.flags |= ExitMapText::BackdropDefined;
}

DEFINE_MAP_OPTION(textpic, false)
{
	ExitMapText &text = ExitTextFor(parse, info);
	parse.ParseLumpOrTextureName(text.backdrop);
	text.flags |= ExitMapText::BackdropDefined | ExitMapText::BackdropIsPicture;
}

// No equals sign is read here: the braced body follows the keyword directly, in the old syntax
// too.
DEFINE_MAP_OPTION(intro, true)
{
	parse.ParseCutscene(info->Intro);
}
DEFINE_MAP_OPTION(outro, true)
{
	parse.ParseCutscene(info->Outro);
}
