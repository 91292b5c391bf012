// The TERRAIN reader: top-level keywords with the game conditions, the splash and terrain blocks
// (one keyword table per block kind), and the floor assignments through the texture manager.
#include "simulation/gamedata/terrain.h"

#include <cmath>
#include <strings.h>

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/listindex.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/filesystem/textlumps.h"

// Builds the floor tables in a single pass, with names turned into indices, ids and class pointers
// as they are read. ParseTerrain empties the tables, puts "Solid" at index 0 and hands the lumps
// to ParseTerrainLump, which dispatches on the top-level keyword. Splash and terrain blocks share
// one route: ParseBlockHeader finds the name, ParseFields looks up a keyword, ReadValue reads its
// value and the keyword's Store function puts it in the record. Because names are resolved at
// once, a splash must be defined before the terrain that uses it, and a terrain before the floor
// or default that names it.
TDynArray<FSplashRecord> Splashes;
TDynArray<FTerrainDef> Terrains;
TDynArray<int16_t> FlatTerrainTable;
int16_t DefaultTerrain = 0;

namespace
{
	// Texture ids are 32-bit but the table holds 16-bit terrain indices and grows to the id it
	// is given: an id past this is no texture the manager made and is not stored.
	constexpr int MaxFlatTerrainEntries = 1 << 20;

	// Selects how ReadValue reads the text after a keyword. Float, Double and Friction are read
	// alike; they differ in what the Store function does with the number.
	enum class EValueKind
	{
		Sound,
		Byte,
		Class,
		Splash,
		Float,
		Double,
		Seconds,
		Flag,
		Integer,
		DamageType,
		Friction,
	};

	// Carries a value from ReadValue to a Store function. Int holds sounds, bytes, integers,
	// splash indices and tics, Float the three floating-point kinds, Name the damage type and
	// Class an actor class; members the kind does not use keep these defaults.
	struct FBlockValue
	{
		int32_t Int = 0;
		double Float = 0;
		FName Name = NAME_None;
		PClassInfo *Class = nullptr;
	};

	// One keyword of a block: its value kind and where the value goes.
	template <class Record> struct FBlockField
	{
		const char *Keyword;
		EValueKind Kind;
		// A plain function pointer, so the lambdas in the tables must not capture anything.
		void (*Store)(Record &record, const FBlockValue &value);
	};

	bool IsNullName(FName name)
	{
		return name == NAME_None || name == NAME_Null;
	}

	// Look-up helpers for the two lists. ParseTerrain has to reset them whenever it empties the
	// lists, since they answer for the old contents otherwise.
	TListIndex<FName> SplashIndex, TerrainIndex;

	int FindSplash(FName name)
	{
		return SplashIndex.Find(Splashes, name, [](const FSplashRecord &splash) { return splash.Name; });
	}

	// Friction and move factor of a `friction` value; 1 is the ordinary floor.
	void SetFriction(FTerrainDef &terrain, double value)
	{
		// A value of 1 gives f = 6143.75 + 53249 = 59392.75, so Friction is about 0.906; a value
		// of 0 gives 53249, about 0.8125.
		const double f = value * 100 * 7864 / 128 + 53249;
		double m;
		if (f < 0)
		{
			terrain.Friction = 0;
			m = (0 - 56116) * 10 / 128.0;
		}
		else if (f > 65536)
		{
			// Reached from a value of 2 upwards (f = 65536.5). The constant is what the upper
			// formula below yields at f = 65536: 146 * 1024 / 4352 + 568.
			terrain.Friction = 1;
			m = 602.3529411764706;
		}
		else
		{
			terrain.Friction = f / 65536;
			// The ordinary floor, f = 59392.75, just takes the first formula: 6289.25 * 1024 /
			// 4352 + 568 is about 2047.8, a move factor of about 0.0312.
			m = f > 59392 ? (65682 - f) * 1024 / 4352 + 568 : (f - 56116) * 10 / 128;
		}
		// 32 / 65536 equals 1 / 2048, so this is a floor under the move factor that joins without
		// a jump. It also catches the negative results of low friction: a value of 0.5 gives m of
		// about 16 and ends up here.
		terrain.MoveFactor = m < 32 ? 1 / 2048.0 : m / 65536;
	}

	// Row order is free, because ParseFields builds its keyword list from the same rows.
	const FBlockField<FSplashRecord> SplashFields[] = {
	    {"smallsound", EValueKind::Sound,
	     [](FSplashRecord &s, const FBlockValue &v) { s.SmallSplashSound = v.Int; }},
	    {"smallclip", EValueKind::Double,
	     [](FSplashRecord &s, const FBlockValue &v) { s.SmallSplashClip = v.Float; }},
	    {"sound", EValueKind::Sound,
	     [](FSplashRecord &s, const FBlockValue &v) { s.NormalSplashSound = v.Int; }},
	    {"smallclass", EValueKind::Class,
	     [](FSplashRecord &s, const FBlockValue &v) { s.SmallSplash = v.Class; }},
	    {"baseclass", EValueKind::Class,
	     [](FSplashRecord &s, const FBlockValue &v) { s.SplashBase = v.Class; }},
	    {"chunkclass", EValueKind::Class,
	     [](FSplashRecord &s, const FBlockValue &v) { s.SplashChunk = v.Class; }},
	    {"chunkxvelshift", EValueKind::Byte,
	     [](FSplashRecord &s, const FBlockValue &v) { s.ChunkXVelShift = uint8_t(v.Int); }},
	    {"chunkyvelshift", EValueKind::Byte,
	     [](FSplashRecord &s, const FBlockValue &v) { s.ChunkYVelShift = uint8_t(v.Int); }},
	    {"chunkzvelshift", EValueKind::Byte,
	     [](FSplashRecord &s, const FBlockValue &v) { s.ChunkZVelShift = uint8_t(v.Int); }},
	    {"chunkbasezvel", EValueKind::Double,
	     [](FSplashRecord &s, const FBlockValue &v) { s.ChunkBaseZVel = v.Float; }},
	    {"noalert", EValueKind::Flag, [](FSplashRecord &s, const FBlockValue &) { s.NoAlert = true; }},
	};

	const FBlockField<FTerrainDef> TerrainFields[] = {
	    {"splash", EValueKind::Splash, [](FTerrainDef &t, const FBlockValue &v) { t.Splash = v.Int; }},
	    {"damageamount", EValueKind::Integer,
	     [](FTerrainDef &t, const FBlockValue &v) { t.DamageAmount = v.Int; }},
	    {"damagetype", EValueKind::DamageType,
	     [](FTerrainDef &t, const FBlockValue &v) { t.DamageMOD = v.Name; }},
	    {"damagetimemask", EValueKind::Integer,
	     [](FTerrainDef &t, const FBlockValue &v) { t.DamageTimeMask = v.Int; }},
	    {"footclip", EValueKind::Double, [](FTerrainDef &t, const FBlockValue &v) { t.FootClip = v.Float; }},
	    {"stepvolume", EValueKind::Float,
	     [](FTerrainDef &t, const FBlockValue &v) { t.StepVolume = ClampToFloat(v.Float); }},
	    {"walkingsteptime", EValueKind::Seconds,
	     [](FTerrainDef &t, const FBlockValue &v) { t.WalkStepTics = v.Int; }},
	    {"runningsteptime", EValueKind::Seconds,
	     [](FTerrainDef &t, const FBlockValue &v) { t.RunStepTics = v.Int; }},
	    {"leftstepsounds", EValueKind::Sound,
	     [](FTerrainDef &t, const FBlockValue &v) { t.LeftStepSound = v.Int; }},
	    {"rightstepsounds", EValueKind::Sound,
	     [](FTerrainDef &t, const FBlockValue &v) { t.RightStepSound = v.Int; }},
	    {"liquid", EValueKind::Flag, [](FTerrainDef &t, const FBlockValue &) { t.IsLiquid = true; }},
	    {"friction", EValueKind::Friction,
	     [](FTerrainDef &t, const FBlockValue &v) { SetFriction(t, v.Float); }},
	    {"allowprotection", EValueKind::Flag,
	     [](FTerrainDef &t, const FBlockValue &) { t.AllowProtection = true; }},
	    {"damageonland", EValueKind::Flag,
	     [](FTerrainDef &t, const FBlockValue &) { t.DamageOnLand = true; }},
	};

	// Reads one value of a block; `blockkind` and `defname` name the block in messages.
	FBlockValue ReadValue(FScriptScanner &sc, EValueKind kind, const char *blockkind, FName defname)
	{
		FBlockValue value;
		switch (kind)
		{
		case EValueKind::Sound:
			sc.MustGetString();
			value.Int = SoundService->FindSound(sc.TokenText);
			break;
		case EValueKind::Byte:
			sc.MustGetNumber();
			// Keeps the low eight bits, so 256 becomes 0 and -1 becomes 255.
			value.Int = sc.Number & 0xFF;
			break;
		case EValueKind::Integer:
			sc.MustGetNumber();
			value.Int = sc.Number;
			break;
		case EValueKind::Class:
			sc.MustGetString();
			if (!sc.CurrentEquals("None"))
			{
				// The class must already be registered when the lump is read. An unknown name or a
				// class that is no actor is printed and leaves Class null, which is then stored
				// just as "None" would be.
				PClassInfo *cls = PClassInfo::FindClass(FName(sc.TokenText));
				if (cls == nullptr)
					Printf("Unknown actor %s in %s %s\n", sc.TokenText, blockkind, defname.GetChars());
				else if (!cls->IsDescendantOf(NAME_Actor))
					Printf("%s is not an Actor (in %s %s)\n", sc.TokenText, blockkind, defname.GetChars());
				else
					value.Class = cls;
			}
			break;
		case EValueKind::Splash:
			sc.MustGetString();
			// Finds splashes defined so far. A miss stores -1, the same as a terrain without a
			// splash.
			value.Int = FindSplash(FName(sc.TokenText));
			if (value.Int < 0)
				Printf("Splash %s is not defined yet (in %s %s)\n", sc.TokenText, blockkind,
				       defname.GetChars());
			break;
		case EValueKind::Float:
		case EValueKind::Double:
		case EValueKind::Friction:
			sc.MustGetFloat();
			value.Float = sc.Float;
			break;
		case EValueKind::Seconds:
			sc.MustGetFloat();
			// Seconds become tics at 35 a second: 2 is stored as 70.
			value.Int = ClampToInt(sc.Float * 35);
			break;
		case EValueKind::Flag:
			// A flag has no value text, so nothing may be read here or the next keyword would be
			// swallowed. Its presence sets the member to true and no keyword sets it back; a block
			// without `modify` does, by starting from the defaults.
			break;
		case EValueKind::DamageType:
			sc.MustGetString();
			// "Lava" is accepted as another name for the fire damage type.
			value.Name = sc.CurrentEquals("Lava") ? NAME_Fire : FName(sc.TokenText);
			break;
		}
		return value;
	}

	template <class Record, size_t N>
	void ParseFields(FScriptScanner &sc, Record &record, const FBlockField<Record> (&fields)[N],
	                 const char *blockkind, FName defname)
	{
		// Has the same order as `fields`, so the position found in it is also the index of the
		// field. The extra slot holds the null that ends the look-up.
		const char *keywords[N + 1];
		for (size_t i = 0; i < N; i++)
			keywords[i] = fields[i].Keyword;
		keywords[N] = nullptr;
		for (;;)
		{
			sc.MustGetString();
			if (sc.CurrentEquals("}")) return;
			const FBlockField<Record> &field = fields[sc.MustFindInTable(keywords)];
			// The value is read completely before Store runs, and a keyword repeated in a block
			// overwrites the earlier value.
			field.Store(record, ReadValue(sc, field.Kind, blockkind, defname));
		}
	}

	// The name, the optional `modify` and the opening brace of a block; whether it modifies.
	bool ParseBlockHeader(FScriptScanner &sc, FName &name)
	{
		sc.MustGetString();
		name = FName(sc.TokenText);
		sc.MustGetString();
		// "modify" is recognised just after the name, so a block may itself be called "modify".
		const bool modify = sc.CurrentEquals("modify");
		if (modify) sc.MustGetString();
		if (!sc.CurrentEquals("{")) sc.ScriptError("Expected {");
		return modify;
	}

	void ParseSplash(FScriptScanner &sc)
	{
		FName name;
		const bool modify = ParseBlockHeader(sc, name);
		int index = FindSplash(name);
		// A `modify` of a name not defined yet also lands here and starts from the defaults.
		if (index < 0) index = int(Splashes.Push(FSplashRecord()));
		FSplashRecord &splash = Splashes[unsigned(index)];
		// Redefinition resets the record in place, so terrains that already hold its index see the
		// new definition. The reset wipes the name as well, which is why the name is set after it.
		if (!modify) splash = FSplashRecord();
		splash.Name = name;
		ParseFields(sc, splash, SplashFields, "splash", name);
	}

	void ParseTerrainBlock(FScriptScanner &sc)
	{
		FName name;
		const bool modify = ParseBlockHeader(sc, name);
		int index = IsNullName(name) ? -1 : FindTerrain(name);
		// A block named "None" or "Null" appends a new record each time, and FindTerrain will not
		// return it. Other names reuse their record.
		if (index < 0) index = int(Terrains.Push(FTerrainDef()));
		// The reference is held while the fields are read, so nothing called from ParseFields may
		// add to Terrains; growing the array could move the record.
		FTerrainDef &terrain = Terrains[unsigned(index)];
		if (!modify) terrain = FTerrainDef();
		terrain.TerrainName = name;
		ParseFields(sc, terrain, TerrainFields, "terrain", name);
	}

	void ParseFloor(FScriptScanner &sc)
	{
		sc.MustGetString();
		const bool optional = sc.CurrentEquals("optional");
		if (optional) sc.MustGetString();
		const int texid = TextureService->CheckForTexture(sc.TokenText, 2, 3);
		if (texid < 0 || texid >= MaxFlatTerrainEntries)
		{
			if (!optional) Printf("Unknown flat %s\n", sc.TokenText);
			// The terrain name still has to be consumed, or it would be taken for the next
			// top-level keyword.
			sc.MustGetString();
			return;
		}
		sc.MustGetString();
		int terrain = -1;
		// Both words take the terrain away from the texture by storing -1, and so does an unknown
		// name after its message.
		if (!sc.CurrentEquals("Null") && !sc.CurrentEquals("None"))
		{
			terrain = FindTerrain(FName(sc.TokenText));
			if (terrain < 0) Printf("Unknown terrain %s\n", sc.TokenText);
		}
		// Grows the table until texid is a valid index, filling the gap with "none": with 10
		// entries and id 12, three are added.
		while (FlatTerrainTable.Size() <= unsigned(texid))
			FlatTerrainTable.Push(-1);
		FlatTerrainTable[unsigned(texid)] = int16_t(terrain);
	}

	bool GameMatches(int keyword)
	{
		// Must follow the order of TK_IfDoom to TK_IfStrife, as the caller passes the distance
		// from TK_IfDoom. `ifdoom` also holds for Chex.
		static const int32_t games[] = {GAMETYPE_DOOM | GAMETYPE_CHEX, GAMETYPE_HERETIC, GAMETYPE_HEXEN,
		                                GAMETYPE_STRIFE};
		return (gameinfo.gametype & games[keyword]) != 0;
	}

	// Skips everything up to the `endif` that closes the condition at brace depth 0.
	void SkipToEndif(FScriptScanner &sc)
	{
		int depth = 0;
		// The end of the lump ends the skipping too, without an error here.
		while (sc.GetString())
		{
			if (sc.CurrentEquals("{"))
			{
				depth++;
			}
			else if (sc.CurrentEquals("}"))
			{
				if (depth == 0) sc.ScriptError("Too many left braces ('}')");
				depth--;
			}
			else if (depth == 0 && sc.CurrentEquals("endif"))
			{
				// Further `if` keywords are not counted, so conditions do not nest: the first
				// `endif` outside braces ends the skipping.
				return;
			}
		}
	}

	enum ETopKeyword
	{
		TK_Splash,
		TK_Terrain,
		TK_Floor,
		TK_IfDoom,
		TK_IfHeretic,
		TK_IfHexen,
		TK_IfStrife,
		TK_EndIf,
		TK_DefaultTerrain,
	};
	// Must stay in the order of ETopKeyword, because the position found is used as the enum value.
	const char *const TopKeywords[] = {"splash",  "terrain",  "floor", "ifdoom",         "ifheretic",
	                                   "ifhexen", "ifstrife", "endif", "defaultterrain", nullptr};

	void ParseTerrainLump(int lump)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		while (sc.GetString())
		{
			const int keyword = sc.MustFindInTable(TopKeywords);
			switch (keyword)
			{
			case TK_Splash:
				ParseSplash(sc);
				break;
			case TK_Terrain:
				ParseTerrainBlock(sc);
				break;
			case TK_Floor:
				ParseFloor(sc);
				break;
			case TK_IfDoom:
			case TK_IfHeretic:
			case TK_IfHexen:
			case TK_IfStrife:
				// When the game matches, the following blocks are read as ordinary top-level text.
				if (!GameMatches(keyword - TK_IfDoom)) SkipToEndif(sc);
				break;
			// Marks the end of a condition that held; there is no state to undo.
			case TK_EndIf:
				break;
			case TK_DefaultTerrain:
			{
				sc.MustGetString();
				const int terrain = FindTerrain(FName(sc.TokenText));
				if (terrain < 0) Printf("Unknown terrain %s\n", sc.TokenText);
				// An unknown name falls back to index 0, "Solid", rather than to -1.
				DefaultTerrain = int16_t(terrain < 0 ? 0 : terrain);
				break;
			}
			}
		}
	}
} // namespace

void ParseTerrain()
{
	Splashes.Clear();
	Terrains.Clear();
	SplashIndex.Reset();
	TerrainIndex.Reset();
	FlatTerrainTable.Clear();
	const int texcount = TextureService->Count();
	// The bound is inclusive: 100 textures give 101 entries, ids 0 to 100, each without a terrain.
	// ParseFloor extends the table for higher ids.
	for (int i = 0; i <= texcount && i < MaxFlatTerrainEntries; i++)
		FlatTerrainTable.Push(-1);
	DefaultTerrain = 0;
	FTerrainDef solid;
	solid.TerrainName = FName("Solid");
	// Has to be pushed before a lump is read, since index 0 is the fallback for DefaultTerrain.
	Terrains.Push(solid);

	int lastlump = 0;
	int lump;
	// FindLump keeps its search position in lastlump, so a later lump can modify or replace what
	// an earlier one defined.
	while ((lump = fileSystem.FindLump("TERRAIN", &lastlump)) != -1)
		ParseTerrainLump(lump);
	Splashes.ShrinkToFit();
	Terrains.ShrinkToFit();
}

int FindTerrain(FName name)
{
	if (IsNullName(name)) return -1;
	return TerrainIndex.Find(Terrains, name, [](const FTerrainDef &terrain) { return terrain.TerrainName; });
}

FName GetTerrainName(int index)
{
	// Accepts the -1 that the floor table uses for "none".
	if (index < 0 || unsigned(index) >= Terrains.Size()) return NAME_Null;
	return Terrains[unsigned(index)].TerrainName;
}
