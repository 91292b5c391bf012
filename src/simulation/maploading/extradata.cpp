// EDF extra data: a text lump, named by the map's `edata` option, whose records give Doom-format
// lines, things and sectors properties their binary records cannot hold. Lines and things name
// their record through a marker; sectors are named by marker lines at map start.
#include <cstring>

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/linespecialnames.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/gamedata/terrain.h"
#include "framework/filesystem/textlumps.h"
#include "simulation/gamedata/thingnumbers.h"

namespace
{
	// The special that marks a line as a carrier of map setup data. SetEDFSectors acts on it only
	// when the second argument is 253.
	constexpr int Static_Init = 190;

	// Calls use(word) for every word of a flag value: items separated by "|", each item one string
	// that may hold several words separated by commas, plus signs, blanks or tabs.
	template <class Use> void ReadFlagWords(FScriptScanner &sc, Use &&use)
	{
		// At least one string is required. The value "PLAYER+USE" | "REPEAT" produces three calls:
		// PLAYER, USE, REPEAT.
		do
		{
			sc.MustGetString();
			FString item = sc.TokenText;
			const char *p = item.GetText();
			while (*p != 0)
			{
				const size_t skip = strspn(p, ",+ \t");
				p += skip;
				const size_t len = strcspn(p, ",+ \t");
				// Trailing separators leave nothing to read; without this stop, use would be
				// called with an empty word.
				if (len == 0) break;
				use(FString(p, len));
				p += len;
			}
		} while (sc.CheckString("|"));
	}

	void SkipEquals(FScriptScanner &sc)
	{
		sc.CheckString("=");
	}

	// The value of a number property, after its optional "=".
	int IntValue(FScriptScanner &sc)
	{
		SkipEquals(sc);
		sc.MustGetNumber();
		return sc.Number;
	}
	double FloatValue(FScriptScanner &sc)
	{
		SkipEquals(sc);
		sc.MustGetFloat();
		return sc.Float;
	}

	// "{" integers separated by "," "}" (the separator optional). Only five arguments exist; any
	// further integers are read and dropped rather than written past the record.
	void ReadArgs(FScriptScanner &sc, int32_t *args)
	{
		// Arguments that are not listed keep the value they had: "{1, 2}" writes the first two and
		// leaves the other three alone.
		sc.MustGetStringName("{");
		int n = 0;
		while (!sc.CheckString("}"))
		{
			sc.MustGetNumber();
			if (n < 5) args[n] = sc.Number;
			n++;
			sc.CheckString(",");
		}
	}

	// A value of 0 marks a word that is accepted but sets no bit through the table. It either has
	// no effect or is handled by the caller.
	struct FlagWord
	{
		const char *name;
		uint32_t value;
	};

	// The value of a word in the table; an unknown word ends the load.
	uint32_t FindFlagWord(FScriptScanner &sc, const FlagWord *table, size_t count, const FString &word)
	{
		for (size_t i = 0; i < count; i++)
			if (word.CompareNoCase(table[i].name) == 0) return table[i].value;
		sc.ScriptError("Unknown option '%s'", word.GetText());
		return 0;
	}

	// SetEDFSector clears exactly these flags when a record replaces them outright. A flag added
	// here has to join the mask there as well, or the sector's old setting would survive the
	// replacement.
	const FlagWord SectorFlagWords[] = {
	    {"SECRET", SECF_SECRET | SECF_WASSECRET},
	    {"FRICTION", SECF_FRICTION},
	    {"PUSH", SECF_PUSH},
	    {"KILLSOUND", SECF_SILENT},
	    {"KILLMOVESOUND", SECF_SILENTMOVE},
	};
	// Damage words: the low byte of the value holds leak bits, the rest damage flags.
	const FlagWord DamageFlagWords[] = {
	    {"LEAKYSUIT", 0x1},
	    {"IGNORESUIT", 0x2},
	    {"ENDGODMODE", SECF_ENDGODMODE},
	    {"ENDLEVEL", SECF_ENDLEVEL},
	    {"TERRAINHIT", SECF_DAMAGETERRAINEFFECT},
	};
	// OVERLAY and USEGLOBALTEX are accepted without effect. The other five are also the ones
	// SetEDFSector clears before it applies a record, so both lists must change together.
	const FlagWord PortalFlagWords[] = {
	    {"DISABLED", PLANEF_DISABLED}, {"NORENDER", PLANEF_NORENDER},
	    {"NOPASS", PLANEF_NOPASS},     {"BLOCKSOUND", PLANEF_BLOCKSOUND},
	    {"ADDITIVE", PLANEF_ADDITIVE}, {"OVERLAY", 0},
	    {"USEGLOBALTEX", 0},
	};
} // namespace

// Reads one record up to its closing brace. A special given as a number is held negated, so that
// 97 is stored as -97, until all properties are known; the block after the loop then translates it
// and merges the outcome with what the record spelled out.
void MapLoader::ReadEDFLinedef(FScriptScanner &sc, EDFLinedefRecord &ld)
{
	// Separates arguments written as zero from arguments not written at all: explicit ones win
	// over the translation's.
	bool argsGiven = false;
	sc.MustGetStringName("{");
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		if (sc.CurrentEquals("recordnum"))
		{
			ld.recordNum = IntValue(sc);
		}
		else if (sc.CurrentEquals("tag"))
		{
			ld.tag = IntValue(sc);
		}
		else if (sc.CurrentEquals("id"))
		{
			ld.id = IntValue(sc);
		}
		else if (sc.CurrentEquals("special"))
		{
			SkipEquals(sc);
			if (sc.CheckNumber())
			{
				// A number is a Doom line type, translated once the record is complete.
				ld.special = -sc.Number;
			}
			else
			{
				// An unknown name must end as 0 and never below, because a negative special would
				// be taken for a Doom line type after the loop.
				sc.MustGetString();
				ld.special = std::max(0, FindLineSpecialByName(sc.TokenText));
			}
		}
		else if (sc.CurrentEquals("args"))
		{
			SkipEquals(sc);
			ReadArgs(sc, ld.args);
			argsGiven = true;
		}
		else if (sc.CurrentEquals("alpha"))
		{
			ld.alpha = FloatValue(sc);
		}
		else if (sc.CurrentEquals("extflags"))
		{
			SkipEquals(sc);
			// How a line is triggered and by whom are collected apart, and only bits present in
			// both count. CROSS with PLAYER gives 0x25 & 0x13 = 0x01; USE with PLAYER gives 0x102
			// & 0x13 = 0x02. USE alone gives nothing, as the mask stays 0. The words can therefore
			// come in any order.
			uint32_t candidates = 0, mask = 0;
			ReadFlagWords(sc,
			              [&](const FString &w)
			              {
				              static const FlagWord words[] = {
				                  {"USE", 0},
				                  {"CROSS", 0},
				                  {"PUSH", 0},
				                  {"IMPACT", 0},
				                  {"PLAYER", 0},
				                  {"MONSTER", 0},
				                  {"MISSILE", 0},
				                  {"REPEAT", ML_REPEAT_SPECIAL},
				                  {"1SONLY", ML_FIRSTSIDEONLY},
				                  {"ADDITIVE", ML_ADDTRANS},
				                  {"BLOCKALL", ML_BLOCKEVERYTHING},
				                  {"ZONEBOUNDARY", ML_ZONEBOUNDARY},
				                  {"CLIPMIDTEX", ML_CLIP_MIDTEX},
				              };
				              // The lookup runs for the activation words too, although their value
				              // is 0, because it is what rejects unknown words before the chain
				              // below. IMPACT goes straight into the activation and needs no
				              // matching PLAYER, MONSTER or MISSILE.
				              const uint32_t flag = FindFlagWord(sc, words, std::size(words), w);
				              if (w.CompareNoCase("USE") == 0)
					              candidates |= 0x102;
				              else if (w.CompareNoCase("CROSS") == 0)
					              candidates |= 0x25;
				              else if (w.CompareNoCase("PUSH") == 0)
					              candidates |= 0x10;
				              else if (w.CompareNoCase("IMPACT") == 0)
					              ld.activation |= 0x8;
				              else if (w.CompareNoCase("PLAYER") == 0)
					              mask |= 0x13;
				              else if (w.CompareNoCase("MONSTER") == 0)
					              mask |= 0x304;
				              else if (w.CompareNoCase("MISSILE") == 0)
					              mask |= 0x20;
				              else
					              ld.flags |= flag;
			              });
			ld.activation |= candidates & mask;
		}
		else
		{
			sc.ScriptError("Unknown property '%s'", sc.TokenText);
		}
	}
	// Must come before the translation, which is given the tag. A record with only id 7 is
	// translated with tag 7, and SetEDFLine later registers 7 as the line's ID.
	if (ld.tag == 0) ld.tag = ld.id;
	if (ld.special < 0)
	{
		Line scratch;
		DoomLineRecord record;
		record.special = uint16_t(-ld.special);
		record.tag = int16_t(ld.tag);
		// With no translator the scratch line stays as constructed, and the special becomes 0.
		if (Level->translator != nullptr) Level->TranslateLineDef(&scratch, &record);
		ld.special = Level->translator != nullptr ? scratch.special : 0;
		// For a numbered special the translation decides the activation, replacing whatever
		// extflags collected.
		ld.activation = scratch.activation;
		// Repeat and first-side-only likewise come from the translation alone, while the remaining
		// extflags bits are kept.
		const uint32_t fromTranslation = ML_REPEAT_SPECIAL | ML_FIRSTSIDEONLY;
		ld.flags = (ld.flags & ~fromTranslation) | (scratch.flags & fromTranslation);
		if (!argsGiven)
			for (int i = 0; i < 5; i++)
				ld.args[i] = scratch.args[i];
	}
}

// One `mapthing` record.
static void ReadEDFMapthing(FScriptScanner &sc, EDFThingRecord &mt)
{
	sc.MustGetStringName("{");
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		if (sc.CurrentEquals("recordnum"))
		{
			mt.recordNum = IntValue(sc);
		}
		else if (sc.CurrentEquals("tid"))
		{
			mt.tid = IntValue(sc);
		}
		else if (sc.CurrentEquals("type"))
		{
			SkipEquals(sc);
			if (sc.CheckNumber())
			{
				// A number is taken as given, without checking that it is a known editor number.
				mt.type = sc.Number;
				continue;
			}
			sc.MustGetString();
			const char *name = sc.TokenText;
			// Drops everything up to the first colon, so "thing:Name" looks up "Name".
			if (const char *colon = strchr(name, ':')) name = colon + 1;
			PClassInfo *cls = PClassInfo::FindClass(name);
			if (cls == nullptr) sc.ScriptError("Unknown type '%s'", name);
			// The first editor number that spawns the class; none leaves the number as it was.
			TMapIterator<int, MapThingTypeEntry> it(EditorNumberTable);
			TMapIterator<int, MapThingTypeEntry>::Pair *pair;
			// The whole table is searched for the lowest matching number, so the result does not
			// depend on the order of iteration.
			int best = INT32_MAX;
			while (it.Next(pair))
				if (pair->Value.Type == cls && pair->Key < best) best = pair->Key;
			if (best != INT32_MAX) mt.type = best;
		}
		else if (sc.CurrentEquals("args"))
		{
			SkipEquals(sc);
			ReadArgs(sc, mt.args);
		}
		else if (sc.CurrentEquals("height"))
		{
			mt.height = FloatValue(sc);
		}
		else if (sc.CurrentEquals("options"))
		{
			SkipEquals(sc);
			ReadFlagWords(sc,
			              [&](const FString &w)
			              {
				              // Skill words add up: EASY with HARD gives 0x3 | 0x18 = 0x1B, and
				              // all three give 0x1F. The NOT words work the other way and clear a
				              // game mode bit, so they matter only where the record starts with
				              // that bit on.
				              if (w.CompareNoCase("EASY") == 0)
					              mt.skillfilter |= 0x3;
				              else if (w.CompareNoCase("NORMAL") == 0)
					              mt.skillfilter |= 0x4;
				              else if (w.CompareNoCase("HARD") == 0)
					              mt.skillfilter |= 0x18;
				              else if (w.CompareNoCase("AMBUSH") == 0)
					              mt.flags |= MTF_AMBUSH;
				              else if (w.CompareNoCase("NOTSINGLE") == 0)
					              mt.flags &= ~MTF_SINGLE;
				              else if (w.CompareNoCase("NOTDM") == 0)
					              mt.flags &= ~MTF_DEATHMATCH;
				              else if (w.CompareNoCase("NOTCOOP") == 0)
					              mt.flags &= ~MTF_COOPERATIVE;
				              else if (w.CompareNoCase("FRIEND") == 0)
					              mt.flags |= MTF_FRIENDLY;
				              else if (w.CompareNoCase("DORMANT") == 0)
					              mt.flags |= MTF_DORMANT;
				              else
					              sc.ScriptError("Unknown option '%s'", w.GetText());
			              });
		}
		else
		{
			sc.ScriptError("Unknown property '%s'", sc.TokenText);
		}
	}
}

// "floor" or "ceiling" after a dot: 0 or 1, -1 for anything else.
static int PlaneWord(FScriptScanner &sc)
{
	sc.MustGetStringName(".");
	sc.MustGetString();
	return sc.CurrentEquals("floor") ? 0 : sc.CurrentEquals("ceiling") ? 1 : -1;
}

// One `sector` record.
static void ReadEDFSector(FScriptScanner &sc, EDFSectorRecord &sec)
{
	sc.MustGetStringName("{");
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		if (sc.CurrentEquals("recordnum"))
		{
			sec.recordNum = IntValue(sc);
		}
		else if (sc.CurrentEquals("flags") || sc.CurrentEquals("damageflags"))
		{
			// Noted now because checking for the dot and reading the words below replace the
			// current token.
			const bool damage = sc.CurrentEquals("damageflags");
			int form = 0; // 0 set, 1 add, 2 remove
			if (sc.CheckString("."))
			{
				sc.MustGetString();
				if (sc.CurrentEquals("add"))
					form = 1;
				else if (sc.CurrentEquals("remove"))
					form = 2;
				else
					sc.ScriptError("Invalid property  'flags.%s'", sc.TokenText);
			}
			SkipEquals(sc);
			// Only the plain form marks the flags as set, which makes SetEDFSector clear the
			// sector's own bits first. The add and remove forms modify what the sector already
			// has.
			if (form == 0) (damage ? sec.damageflagsSet : sec.flagsSet) = true;
			ReadFlagWords(
			    sc,
			    [&](const FString &w)
			    {
				    if (!damage)
				    {
					    const uint32_t f = FindFlagWord(sc, SectorFlagWords, std::size(SectorFlagWords), w);
					    (form == 0 ? sec.flags : form == 1 ? sec.flagsAdd : sec.flagsRemove) |= f;
					    return;
				    }
				    // One word feeds two places: the low byte goes to the leak bits and the rest
				    // to the sector flags. LEAKYSUIT therefore touches only the leak bits and
				    // ENDLEVEL only the flags, which relies on no damage flag using the low eight
				    // bits.
				    const uint32_t f = FindFlagWord(sc, DamageFlagWords, std::size(DamageFlagWords), w);
				    (form == 0 ? sec.leaky : form == 1 ? sec.leakyadd : sec.leakyremove) |= uint8_t(f & 0xFF);
				    (form == 0   ? sec.damageflags
				     : form == 1 ? sec.damageflagsAdd
				                 : sec.damageflagsRemove) |= f & ~0xFFu;
			    });
		}
		else if (sc.CurrentEquals("damage"))
		{
			sec.damageamount = IntValue(sc);
		}
		else if (sc.CurrentEquals("damagemod"))
		{
			SkipEquals(sc);
			sc.MustGetString();
			sec.damagetype = FName(sc.TokenText);
		}
		else if (sc.CurrentEquals("damagemask"))
		{
			sec.damageinterval = IntValue(sc);
		}
		else if (sc.CurrentEquals("floorterrain") || sc.CurrentEquals("ceilingterrain"))
		{
			// The target is chosen before the value is read, since reading it replaces the
			// property name being compared.
			int32_t &terrain = sc.CurrentEquals("floorterrain") ? sec.floorterrain : sec.ceilingterrain;
			SkipEquals(sc);
			sc.MustGetString();
			terrain = FindTerrain(FName(sc.TokenText));
		}
		else if (sc.CurrentEquals("floorangle") || sc.CurrentEquals("ceilingangle"))
		{
			// The comparison doubles as the index, 0 for floor and 1 for ceiling, the same order
			// PlaneWord uses. It has to be evaluated before FloatValue moves on to the next token.
			double &angle = sec.angle[sc.CurrentEquals("ceilingangle")];
			angle = FloatValue(sc);
		}
		else if (sc.CurrentEquals("flooroffsetx") || sc.CurrentEquals("ceilingoffsetx"))
		{
			double &offs = sec.xoffs[sc.CurrentEquals("ceilingoffsetx")];
			offs = FloatValue(sc);
		}
		else if (sc.CurrentEquals("flooroffsety") || sc.CurrentEquals("ceilingoffsety"))
		{
			double &offs = sec.yoffs[sc.CurrentEquals("ceilingoffsety")];
			offs = FloatValue(sc);
		}
		else if (sc.CurrentEquals("colormaptop") || sc.CurrentEquals("colormapbottom"))
		{
			// The name is read to keep the scanner in step, then dropped; these two properties
			// change nothing in the record.
			SkipEquals(sc);
			sc.MustGetString();
		}
		else if (sc.CurrentEquals("colormapmid"))
		{
			SkipEquals(sc);
			sc.MustGetString();
			// The record keeps only the alpha byte of the colormap's blend, and the light colour
			// takes the other three: a known colormap gives black light.
			const int colormap = TextureService->FindColormapByName(sc.TokenText);
			if (colormap != 0)
			{
				sec.colorSet = true;
				sec.color = 0;
			}
		}
		else if (sc.CurrentEquals("overlayalpha"))
		{
			const int plane = PlaneWord(sc);
			if (plane < 0) continue;
			int n;
			// The floor takes a whole number, while the ceiling accepts a fraction and cuts it
			// off: 50.7 counts as 50.
			if (plane == 0)
			{
				sc.MustGetNumber();
				n = sc.Number;
			}
			else
			{
				sc.MustGetFloat();
				n = int(sc.Float);
			}
			// A percent sign changes the scale: 50% gives 0.5, while a bare 128 gives 128 / 255,
			// about 0.502.
			const float divisor = sc.CheckString("%") ? 100.f : 255.f;
			sec.Overlayalpha[plane] = float(n) / divisor;
		}
		else if (sc.CurrentEquals("portalflags"))
		{
			const int plane = PlaneWord(sc);
			if (plane < 0) sc.ScriptError("Unknown portal type '%s'", sc.TokenText);
			SkipEquals(sc);
			ReadFlagWords(sc,
			              [&](const FString &w) {
				              sec.portalflags[plane] |=
				                  FindFlagWord(sc, PortalFlagWords, std::size(PortalFlagWords), w);
			              });
		}
		else
		{
			sc.ScriptError("Unknown property '%s'", sc.TokenText);
		}
	}
}

// SetEDFThing, SetEDFLine and SetEDFSectors each call this before looking up a record, and every
// call that finds the lump parses it again from the start. Without an option or a lump it returns
// before touching the tables, and the callers deal with a record that isn't there.
void MapLoader::ReadEDF()
{
	if (Level->info == nullptr || Level->info->EDataName.IsEmpty()) return;
	const int lump = fileSystem.CheckNumForFullName(Level->info->EDataName.GetText(), true);
	if (lump < 0) return;
	// Cleared so that the tables hold only what this pass reads.
	EDFLines.Clear();
	EDFThings.Clear();
	EDFSectors.Clear();
	FScriptScanner sc;
	OpenScannerLumpNum(sc, lump);
	sc.SetCMode(true);
	while (sc.GetString())
	{
		if (sc.CurrentEquals("linedef"))
		{
			EDFLinedefRecord ld;
			ReadEDFLinedef(sc, ld);
			// Records are keyed by their own number, not by position; a later record with the same
			// number replaces the earlier one. Things and sectors work the same way.
			EDFLines[ld.recordNum] = ld;
		}
		else if (sc.CurrentEquals("mapthing"))
		{
			EDFThingRecord mt;
			ReadEDFMapthing(sc, mt);
			EDFThings[mt.recordNum] = mt;
		}
		else if (sc.CurrentEquals("sector"))
		{
			EDFSectorRecord sec;
			ReadEDFSector(sc, sec);
			EDFSectors[sec.recordNum] = sec;
		}
		else
		{
			sc.ScriptError("Unknown keyword '%s'", sc.TokenText);
		}
	}
}

void MapLoader::SetEDFThing(MapThing *mti, int recordnum)
{
	ReadEDF();
	const EDFThingRecord *rec = EDFThings.CheckKey(recordnum);
	if (rec == nullptr)
	{
		Printf("EDF Mapthing record %d not found\n", recordnum);
		// A missing record leaves the thing with editor number 0 instead of the marker's number.
		mti->EdNum = 0;
		return;
	}
	mti->thingid = rec->tid;
	mti->EdNum = int16_t(rec->type);
	// Looked up with the number after narrowing to 16 bits, so that info always agrees with the
	// stored EdNum.
	mti->info = EditorNumberTable.CheckKey(mti->EdNum);
	mti->pos.Z = rec->height;
	for (int i = 0; i < 5; i++)
		mti->args[i] = rec->args[i];
	mti->SkillFilter = rec->skillfilter;
	mti->flags = rec->flags;
}

void MapLoader::SetEDFLine(Line *line, int recordnum)
{
	ReadEDF();
	const EDFLinedefRecord *rec = EDFLines.CheckKey(recordnum);
	if (rec == nullptr)
	{
		Printf("EDF Linedef record %d not found\n", recordnum);
		// The marker special must not remain on the line as if it were an action.
		line->special = 0;
		return;
	}
	line->special = rec->special;
	line->activation = rec->activation;
	line->alpha = rec->alpha;
	for (int i = 0; i < 5; i++)
		line->args[i] = rec->args[i];
	// Covers every flag ReadEDFLinedef can set, so the record decides these bits completely and
	// the line keeps its others. A new extflags bit has to be added here as well.
	const uint32_t recordFlags = ML_REPEAT_SPECIAL | ML_ADDTRANS | ML_BLOCKEVERYTHING | ML_ZONEBOUNDARY |
	                             ML_CLIP_MIDTEX | ML_FIRSTSIDEONLY;
	line->flags = (line->flags & ~recordFlags) | rec->flags;
	// The pointer difference gives the line's index, so the line must be an element of the level's
	// own array.
	Level->tags.AddLineID(int(line - &Level->lines[0]), rec->tag);
}

void MapLoader::SetEDFSectors()
{
	ReadEDF();
	// With no sector records the marker lines are left as they are, special included.
	if (EDFSectors.CountUsed() == 0) return;
	// Maps each sector to its record number, with -1 for none. Markers are gathered first and
	// applied afterwards, so if several name the same sector, only the last in line order takes
	// effect.
	TDynArray<int32_t> records;
	records.Resize(Level->sectors.Size());
	for (int32_t &r : records)
		r = -1;
	for (Line &line : Level->lines)
	{
		if (line.special == Static_Init && line.args[1] == 253)
		{
			if (line.frontsector != nullptr) records[line.frontsector->sectornum] = line.args[0];
			// The marker has done its work and is cleared, even if it had no front sector to name.
			line.special = 0;
		}
	}
	for (unsigned i = 0; i < Level->sectors.Size(); i++)
		if (records[i] >= 0) SetEDFSector(&Level->sectors[i], records[i]);
}

void MapLoader::SetEDFSector(Sector *sec, int recordnum)
{
	const EDFSectorRecord *rec = EDFSectors.CheckKey(recordnum);
	if (rec == nullptr)
	{
		Printf("EDF Sector record %d not found\n", recordnum);
		return;
	}
	// The order matters: old bits are cleared if the record replaces them, then bits are added,
	// then removed. A flag that is both added and removed ends up off.
	uint32_t flags = sec->Flags;
	if (rec->flagsSet)
		flags &= ~uint32_t(SECF_SILENT | SECF_FRICTION | SECF_PUSH | SECF_SILENTMOVE | SECF_WASSECRET |
		                   SECF_SECRET);
	flags |= rec->flags | rec->flagsAdd;
	flags &= ~rec->flagsRemove;

	int leak;
	if (rec->damageflagsSet)
	{
		flags &= ~uint32_t(SECF_DAMAGEFLAGS);
		leak = 0;
	}
	else
	{
		// Turns the sector's leak number into the two leak bits: above 255 gives 2, 5 to 255 gives
		// 1, and 4 or less gives 0.
		leak = sec->leakydamage > 255 ? 2 : sec->leakydamage > 4 ? 1 : 0;
	}
	flags |= rec->damageflags | rec->damageflagsAdd;
	flags &= ~rec->damageflagsRemove;
	sec->Flags = flags;
	// Merged in the same order as the flags, then turned back into a number: 0 stays 0, 1 becomes
	// 5, and 2 or 3 becomes 256. A sector at 5 with IGNORESUIT added goes from 1 to 3 and ends at
	// 256.
	leak = (rec->leaky | rec->leakyadd | leak) & ~rec->leakyremove;
	sec->leakydamage = int16_t(leak == 0 ? 0 : leak == 1 ? 5 : 256);

	// From here through the terrain, values are copied without asking whether the record gave
	// them, so a property left out overwrites the sector's value with the record's initial one.
	sec->damageamount = rec->damageamount;
	sec->damageinterval = int16_t(rec->damageinterval);
	sec->damagetype = rec->damagetype;
	sec->terrainnum[SECTOR_FLOOR] = rec->floorterrain;
	sec->terrainnum[SECTOR_CEILING] = rec->ceilingterrain;
	// The colour, by contrast, is touched only if the record named a known colormap. The mask
	// keeps just the three colour bytes.
	if (rec->colorSet)
	{
		sec->Colormap.LightColor = rec->color & 0xFFFFFF;
		sec->Colormap.Desaturation = 0;
	}
	// Index 0 is the floor and 1 the ceiling, matching how ReadEDFSector filled the arrays.
	for (int p = 0; p < 2; p++)
	{
		SectorPlanePart &plane = sec->planes[p];
		plane.xoffs = rec->xoffs[p];
		plane.yoffs = rec->yoffs[p];
		plane.angle = rec->angle[p];
		// These flags are cleared even when the record names none, so a portal flag already on the
		// plane survives only if the record repeats it.
		plane.Flags = (plane.Flags & ~uint32_t(PLANEF_ADDITIVE | PLANEF_NORENDER | PLANEF_NOPASS |
		                                       PLANEF_BLOCKSOUND | PLANEF_DISABLED)) |
		              rec->portalflags[p];
		plane.alpha = rec->Overlayalpha[p];
	}
}
