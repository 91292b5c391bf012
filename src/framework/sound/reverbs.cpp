// The reverb environments: the 30 built-in ones in id order, the REVERBS reader driven by the
// field table, and the look-ups. Environments loaded from lumps live until the restart clean-up
// puts the built-in list back.
#include "framework/sound/reverbs.h"
#include "framework/sound/reverbedit.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/utility/fstring.h"
#include "framework/utility/scanner.h"

namespace
{
	// The members stand in the order of the initialisers in BuiltinTable, so neither can be
	// reordered alone. Values that are the same for all built-ins, such as AirAbsorptionHF at -5,
	// have no column and are set in MakeBuiltins.
	struct FBuiltinEnvironment
	{
		const char *Name;
		int Primary, Secondary, Environment;
		float Size, EnvDiffusion;
		int Room, RoomHF;
		float DecayTime, DecayHFRatio;
		int Reflections;
		float ReflectionsDelay;
		int Reverb;
		float ReverbDelay, EchoTime, EchoDepth, ModulationTime, ModulationDepth, Diffusion, Density;
		uint32_t Flags;
	};

	// The rows must stay sorted by primary * 256 + secondary, because MakeBuiltins links them as
	// they stand and the id look-up and S_AddEnvironment both stop at the first id that is not
	// smaller. The sewer pipes, for example, have the ids 5376, 5378 and 5379, and Underwater
	// follows with 5632.
	const FBuiltinEnvironment BuiltinTable[30] = {
	    // name, primary, secondary, Environment, EnvironmentSize, EnvironmentDiffusion, Room, RoomHF,
	    // DecayTime,
	    // DecayHFRatio, Reflections, ReflectionsDelay, Reverb, ReverbDelay, EchoTime, EchoDepth,
	    // ModulationTime,
	    // ModulationDepth, Diffusion, Density, Flags
	    {"Off",  0,   0,      0,     7.5f, 1.0f,  -10000, -10000, 1.0f, 1.0f, -2602,
	     0.007f, 200, 0.011f, 0.25f, 0.0f, 0.25f, 0.0f,   0.0f,   0.0f, 0x33f},
	    {"Generic", 0,   1,      0,     7.5f, 1.0f,  -1000, -100,   1.49f,  0.83f, -2602,
	     0.007f,    200, 0.011f, 0.25f, 0.0f, 0.25f, 0.0f,  100.0f, 100.0f, 0x3f},
	    {"Padded Cell", 1,   0,      1,     1.4f, 1.0f,  -1000, -6000,  0.17f,  0.1f, -1204,
	     0.001f,        207, 0.002f, 0.25f, 0.0f, 0.25f, 0.0f,  100.0f, 100.0f, 0x3f},
	    {"Room", 2,  0,      2,     1.9f, 1.0f,  -1000, -454,   0.4f,   0.83f, -1646,
	     0.002f, 53, 0.003f, 0.25f, 0.0f, 0.25f, 0.0f,  100.0f, 100.0f, 0x3f},
	    {"Bathroom", 3,    0,      3,     1.4f, 1.0f,  -1000, -1200,  1.49f, 0.54f, -370,
	     0.007f,     1030, 0.011f, 0.25f, 0.0f, 0.25f, 0.0f,  100.0f, 60.0f, 0x3f},
	    {"Living Room", 4,     0,      4,     2.5f, 1.0f,  -1000, -6000,  0.5f,   0.1f, -1376,
	     0.003f,        -1104, 0.004f, 0.25f, 0.0f, 0.25f, 0.0f,  100.0f, 100.0f, 0x3f},
	    {"Stone Room", 5,  0,      5,     11.6f, 1.0f,  -1000, -300,   2.31f,  0.64f, -711,
	     0.012f,       83, 0.017f, 0.25f, 0.0f,  0.25f, 0.0f,  100.0f, 100.0f, 0x3f},
	    {"Auditorium", 6,    0,     6,     21.6f, 1.0f,  -1000, -476,   4.32f,  0.59f, -789,
	     0.02f,        -289, 0.03f, 0.25f, 0.0f,  0.25f, 0.0f,  100.0f, 100.0f, 0x3f},
	    {"Concert Hall", 7,  0,      7,     19.6f, 1.0f,  -1000, -500,   3.92f,  0.7f, -1230,
	     0.02f,          -2, 0.029f, 0.25f, 0.0f,  0.25f, 0.0f,  100.0f, 100.0f, 0x3f},
	    {"Cave", 8,    0,      8,     14.6f, 1.0f,  -1000, 0,      2.91f,  1.3f, -602,
	     0.015f, -302, 0.022f, 0.25f, 0.0f,  0.25f, 0.0f,  100.0f, 100.0f, 0x1f},
	    {"Arena", 9,  0,     9,     36.2f, 1.0f,  -1000, -698,   7.24f,  0.33f, -1166,
	     0.02f,   16, 0.03f, 0.25f, 0.0f,  0.25f, 0.0f,  100.0f, 100.0f, 0x3f},
	    {"Hangar", 10,  0,     10,    50.3f, 1.0f,  -1000, -1000,  10.05f, 0.23f, -602,
	     0.02f,    198, 0.03f, 0.25f, 0.0f,  0.25f, 0.0f,  100.0f, 100.0f, 0x3f},
	    {"Carpetted Hallway",
	     11,
	     0,
	     11,
	     1.9f,
	     1.0f,
	     -1000,
	     -4000,
	     0.3f,
	     0.1f,
	     -1831,
	     0.002f,
	     -1630,
	     0.03f,
	     0.25f,
	     0.0f,
	     0.25f,
	     0.0f,
	     100.0f,
	     100.0f,
	     0x3f},
	    {"Hallway", 12,  0,      12,    1.8f, 1.0f,  -1000, -300,   1.49f,  0.59f, -1219,
	     0.007f,    441, 0.011f, 0.25f, 0.0f, 0.25f, 0.0f,  100.0f, 100.0f, 0x3f},
	    {"Stone Corridor", 13,  0,     13,    13.5f, 1.0f,  -1000, -237,   2.7f,   0.79f, -1214,
	     0.013f,           395, 0.02f, 0.25f, 0.0f,  0.25f, 0.0f,  100.0f, 100.0f, 0x3f},
	    {"Alley", 14, 0,      14,     7.5f,  0.3f,  -1000, -270,   1.49f,  0.86f, -1204,
	     0.007f,  -4, 0.011f, 0.125f, 0.95f, 0.25f, 0.0f,  100.0f, 100.0f, 0x3f},
	    {"Forest", 15,   0,      15,     38.0f, 0.3f,  -1000, -3300, 1.49f,  0.54f, -2560,
	     0.162f,   -229, 0.088f, 0.125f, 1.0f,  0.25f, 0.0f,  79.0f, 100.0f, 0x3f},
	    {"City", 16,    0,      16,    7.5f, 0.5f,  -1000, -800,  1.49f,  0.67f, -2273,
	     0.007f, -1691, 0.011f, 0.25f, 0.0f, 0.25f, 0.0f,  50.0f, 100.0f, 0x3f},
	    {"Mountains", 17,    0,    17,    100.0f, 0.27f, -1000, -2500, 1.49f,  0.21f, -2780,
	     0.3f,        -1434, 0.1f, 0.25f, 1.0f,   0.25f, 0.0f,  27.0f, 100.0f, 0x1f},
	    {"Quarry", 18,  0,      18,     17.5f, 1.0f,  -1000, -1000,  1.49f,  0.83f, -10000,
	     0.061f,   500, 0.025f, 0.125f, 0.7f,  0.25f, 0.0f,  100.0f, 100.0f, 0x3f},
	    {"Plain", 19,    0,    19,    42.5f, 0.21f, -1000, -2000, 1.49f,  0.5f, -2466,
	     0.179f,  -1926, 0.1f, 0.25f, 1.0f,  0.25f, 0.0f,  21.0f, 100.0f, 0x3f},
	    {"Parking Lot", 20,    0,      20,    8.3f, 1.0f,  -1000, 0,      1.65f,  1.5f, -1363,
	     0.008f,        -1153, 0.012f, 0.25f, 0.0f, 0.25f, 0.0f,  100.0f, 100.0f, 0x1f},
	    {"Sewer Pipe", 21,   0,      21,    1.7f, 0.8f,  -1000, -1000, 2.81f, 0.14f, 429,
	     0.014f,       1023, 0.021f, 0.25f, 0.0f, 0.25f, 0.0f,  80.0f, 60.0f, 0x3f},
	    {"Sewer Pipe 2", 21,   2,      21,    1.7f, 0.8f,  -1000, -1000, 1.81f, 0.14f, 229,
	     0.014f,         1023, 0.021f, 0.25f, 0.0f, 0.25f, 0.0f,  80.0f, 60.0f, 0x3f},
	    {"Sewer Pipe 3", 21,   3,      21,    1.7f, 0.8f,  -1000, -1000, 1.54f, 0.14f, 200,
	     0.014f,         1023, 0.021f, 0.25f, 0.0f, 0.25f, 0.0f,  80.0f, 60.0f, 0x3f},
	    {"Underwater", 22,   0,      22,    1.8f, 1.0f,  -1000,  -4000,  1.49f,  0.1f, -449,
	     0.007f,       1700, 0.011f, 0.25f, 0.0f, 1.18f, 0.348f, 100.0f, 100.0f, 0x3f},
	    {"Drugged", 23,  0,     23,    1.9f, 0.5f,  -1000, 0,      8.39f,  1.39f, -115,
	     0.002f,    985, 0.03f, 0.25f, 0.0f, 0.25f, 1.0f,  100.0f, 100.0f, 0x1f},
	    {"Dizzy", 24,   0,     24,    1.8f, 0.6f,  -1000, -400,   17.23f, 0.56f, -1713,
	     0.02f,   -613, 0.03f, 0.25f, 1.0f, 0.81f, 0.31f, 100.0f, 100.0f, 0x1f},
	    {"Psychotic", 25,  0,     25,    1.0f, 0.5f, -1000, -151,   7.56f,  0.91f, -626,
	     0.02f,       774, 0.03f, 0.25f, 0.0f, 4.0f, 1.0f,  100.0f, 100.0f, 0x1f},
	    {"DSP Water", 255, 255,    0,     7.5f, 1.0f,  -10000, -10000, 1.0f, 1.0f, -2602,
	     0.007f,      200, 0.011f, 0.25f, 0.0f, 0.25f, 0.0f,   0.0f,   0.0f, 0x33f},
	};

	// Static storage for the built-in nodes. They are never freed: unloading only resets their
	// Next pointers, so the pointers in DefaultEnvironments stay valid across a restart.
	FReverbEnvironment Builtins[30];
	bool BuiltinsMade = false;

	// Does its work on the first call only. The list functions below call it first, because a
	// static initialiser in another source file may reach them before BuiltinsReady has been
	// initialised.
	void MakeBuiltins()
	{
		if (BuiltinsMade) return;
		BuiltinsMade = true;
		for (int i = 0; i < 30; i++)
		{
			const FBuiltinEnvironment &b = BuiltinTable[i];
			FReverbEnvironment &e = Builtins[i];
			// This points at the table's string literal, not at allocated memory. Builtin has to
			// be true for such a node, since it is what keeps the node away from FreeEnvironment
			// and its delete[].
			e.Name = b.Name;
			// Primary goes in the high byte: Padded Cell (1, 0) becomes 256, and DSP Water (255,
			// 255) becomes 65535, the largest id the field can hold, which keeps it last in the
			// list.
			e.ID = uint16_t((b.Primary << 8) | b.Secondary);
			e.Builtin = true;
			// The row is recognised by its name, so renaming it in the table without changing this
			// string would clear the flag.
			e.SoftwareWater = strcmp(b.Name, "DSP Water") == 0;
			FReverbProperties &p = e.Properties;
			// Zeroes everything first. The six pan values have no column in the table and are not
			// set below, so they stay at 0.
			p = FReverbProperties{};
			p.Environment = b.Environment;
			p.EnvironmentSize = b.Size;
			p.EnvironmentDiffusion = b.EnvDiffusion;
			p.Room = b.Room;
			p.RoomHF = b.RoomHF;
			p.RoomLF = 0;
			p.DecayTime = b.DecayTime;
			p.DecayHFRatio = b.DecayHFRatio;
			p.DecayLFRatio = 1;
			p.Reflections = b.Reflections;
			p.ReflectionsDelay = b.ReflectionsDelay;
			p.Reverb = b.Reverb;
			p.ReverbDelay = b.ReverbDelay;
			p.EchoTime = b.EchoTime;
			p.EchoDepth = b.EchoDepth;
			p.ModulationTime = b.ModulationTime;
			p.ModulationDepth = b.ModulationDepth;
			p.AirAbsorptionHF = -5;
			p.HFReference = 5000;
			p.LFReference = 250;
			p.RoomRolloffFactor = 0;
			p.Diffusion = b.Diffusion;
			p.Density = b.Density;
			p.Flags = b.Flags;
			e.Next = i < 29 ? &Builtins[i + 1] : nullptr;
		}
		// The index is the value of the Environment field. Several rows share a number (Off,
		// Generic and DSP Water all have 0, the three sewer pipes 21), so this list settles which
		// one is the base: Off for 0, Sewer Pipe for 21. Each name must equal a table name to the
		// letter, or its slot stays null and S_ParseReverbDef dereferences it.
		static const char *const defaults[26] = {
		    "Off",        "Padded Cell",    "Room",        "Bathroom",   "Living Room", "Stone Room",
		    "Auditorium", "Concert Hall",   "Cave",        "Arena",      "Hangar",      "Carpetted Hallway",
		    "Hallway",    "Stone Corridor", "Alley",       "Forest",     "City",        "Mountains",
		    "Quarry",     "Plain",          "Parking Lot", "Sewer Pipe", "Underwater",  "Drugged",
		    "Dizzy",      "Psychotic"};
		for (int i = 0; i < 26; i++)
		{
			for (FReverbEnvironment &e : Builtins)
			{
				if (strcmp(e.Name, defaults[i]) == 0) DefaultEnvironments[i] = &e;
			}
		}
		Environments = &Builtins[0];
	}

	// One row per keyword: a float's range in thousandths, the place of its value, or a flag bit.
	enum FieldKind
	{
		// S_ReverbField passes these on as plain integers, so their order has to give the 0, 1 and
		// 2 that FReverbFieldInfo documents.
		F_Int,
		F_Float,
		F_Flag,
	};
	struct FReverbField
	{
		const char *Keyword;
		FieldKind Kind;
		// An integer field is limited in its own unit. A float's limits are divided by 1000 on
		// use: 75 and 250 for EchoTime mean 0.075 to 0.25. Flags leave both at 0.
		int Min, Max;
		size_t Offset; // into FReverbProperties; the bit number for a flag
	};
// The keyword and the offset come from the same member name, so a misspelt value field fails to
// compile instead of writing to the wrong place. Flags have no member of their own and give a bit
// number instead.
#define INTFIELD(name, lo, hi)                                                                               \
	{                                                                                                        \
#name, F_Int, lo, hi, offsetof(FReverbProperties, name)                                              \
	}
#define FLOATFIELD(name, lo, hi)                                                                             \
	{                                                                                                        \
#name, F_Float, lo, hi, offsetof(FReverbProperties, name)                                            \
	}
#define FLAGFIELD(name, bit)                                                                                 \
	{                                                                                                        \
#name, F_Flag, 0, 0, bit                                                                             \
	}
	// The row numbers are shared with the keywords list in S_ParseReverbDef, which must name the
	// same fields in the same order. Environment has to stay row 0, because the reader checks that
	// row by number. The integer and float members are all copied as 4 bytes.
	const FReverbField ReverbFields[37] = {
	    INTFIELD(Environment, 0, 25),
	    FLOATFIELD(EnvironmentSize, 1000, 100000),
	    FLOATFIELD(EnvironmentDiffusion, 0, 1000),
	    INTFIELD(Room, -10000, 0),
	    INTFIELD(RoomHF, -10000, 0),
	    INTFIELD(RoomLF, -10000, 0),
	    FLOATFIELD(DecayTime, 100, 20000),
	    FLOATFIELD(DecayHFRatio, 100, 2000),
	    FLOATFIELD(DecayLFRatio, 100, 2000),
	    INTFIELD(Reflections, -10000, 1000),
	    FLOATFIELD(ReflectionsDelay, 0, 300),
	    FLOATFIELD(ReflectionsPanX, -2000000, 2000000),
	    FLOATFIELD(ReflectionsPanY, -2000000, 2000000),
	    FLOATFIELD(ReflectionsPanZ, -2000000, 2000000),
	    INTFIELD(Reverb, -10000, 2000),
	    FLOATFIELD(ReverbDelay, 0, 100),
	    FLOATFIELD(ReverbPanX, -2000000, 2000000),
	    FLOATFIELD(ReverbPanY, -2000000, 2000000),
	    FLOATFIELD(ReverbPanZ, -2000000, 2000000),
	    FLOATFIELD(EchoTime, 75, 250),
	    FLOATFIELD(EchoDepth, 0, 1000),
	    FLOATFIELD(ModulationTime, 40, 4000),
	    FLOATFIELD(ModulationDepth, 0, 1000),
	    FLOATFIELD(AirAbsorptionHF, -100000, 0),
	    FLOATFIELD(HFReference, 1000000, 20000000),
	    FLOATFIELD(LFReference, 20000, 1000000),
	    FLOATFIELD(RoomRolloffFactor, 0, 10000),
	    FLOATFIELD(Diffusion, 0, 100000),
	    FLOATFIELD(Density, 0, 100000),
	    FLAGFIELD(bReflectionsScale, 1),
	    FLAGFIELD(bReflectionsDelayScale, 2),
	    FLAGFIELD(bDecayTimeScale, 0),
	    FLAGFIELD(bDecayHFLimit, 5),
	    FLAGFIELD(bReverbScale, 3),
	    FLAGFIELD(bReverbDelayScale, 4),
	    FLAGFIELD(bEchoTimeScale, 6),
	    FLAGFIELD(bModulationTimeScale, 7),
	};
#undef INTFIELD
#undef FLOATFIELD
#undef FLAGFIELD

	// For loaded environments only: both the node and its name come from new in S_ParseReverbDef,
	// the name as an array.
	void FreeEnvironment(FReverbEnvironment *env)
	{
		delete[] env->Name;
		delete env;
	}
} // namespace

// Neither this pointer nor the array below has an initialiser, so both are zeroed before any
// dynamic initialisation and the values MakeBuiltins stores are not overwritten later.
FReverbEnvironment *Environments;
FReverbEnvironment *DefaultEnvironments[26];

// The built-ins exist before any caller asks: a static object made at load time.
[[maybe_unused]] static const bool BuiltinsReady = (MakeBuiltins(), true);

// Ignores case. Names need not be unique, and as the list is walked in id order, the environment
// with the lowest id wins. Returns null for a null or unknown name.
FReverbEnvironment *S_FindEnvironmentByName(const char *name)
{
	MakeBuiltins();
	if (name == nullptr) return nullptr;
	for (FReverbEnvironment *env = Environments; env != nullptr; env = env->Next)
	{
		if (strcasecmp(env->Name, name) == 0) return env;
	}
	return nullptr;
}

FReverbEnvironment *S_FindEnvironmentByID(int id)
{
	MakeBuiltins();
	FReverbEnvironment *env = Environments;
	// The list is sorted, so the walk can end at the first id that is not smaller. Looking for
	// 5377 stops at Sewer Pipe 2 (5378), and the comparison after the loop turns that into null.
	// Negative ids and ids above 65535 find nothing either.
	while (env != nullptr && env->ID < id)
		env = env->Next;
	return env != nullptr && env->ID == id ? env : nullptr;
}

// Takes ownership of `settings`, which must come from new with a name from new[]. The caller must
// not use it after the call, because it is freed at once if its id belongs to a built-in.
void S_AddEnvironment(FReverbEnvironment *settings)
{
	MakeBuiltins();
	// Holds the address of the pointer that leads to the current node, so inserting before the
	// first node or at the end needs no special case.
	FReverbEnvironment **link = &Environments;
	while (*link != nullptr && (*link)->ID < settings->ID)
		link = &(*link)->Next;
	if (*link != nullptr && (*link)->ID == settings->ID)
	{
		FReverbEnvironment *old = *link;
		// A built-in can't be replaced: the list keeps it and the newcomer is dropped without a
		// message.
		if (old->Builtin)
		{
			FreeEnvironment(settings);
			return;
		}
		// The later definition of a loaded id takes over the place of the earlier one. The old
		// node is freed once it is out of the list, so pointers to it end here.
		settings->Next = old->Next;
		*link = settings;
		FreeEnvironment(old);
		return;
	}
	// No node has this id, so the new one goes in front of the first larger id, or at the end, and
	// the order is kept.
	settings->Next = *link;
	*link = settings;
}

// Reads definitions until the text ends: a name, the two id numbers and a block in braces. Values
// are collected first and the gaps are filled from the base environment after the closing brace,
// because the Environment field that selects the base may stand anywhere in the block.
void S_ParseReverbDef(FScriptScanner &sc)
{
	// The position of a word here is its row in ReverbFields. The closing brace comes after the 37
	// fields, so index 37 ends the block, and the null ends the table.
	static const char *const keywords[] = {"Environment",
	                                       "EnvironmentSize",
	                                       "EnvironmentDiffusion",
	                                       "Room",
	                                       "RoomHF",
	                                       "RoomLF",
	                                       "DecayTime",
	                                       "DecayHFRatio",
	                                       "DecayLFRatio",
	                                       "Reflections",
	                                       "ReflectionsDelay",
	                                       "ReflectionsPanX",
	                                       "ReflectionsPanY",
	                                       "ReflectionsPanZ",
	                                       "Reverb",
	                                       "ReverbDelay",
	                                       "ReverbPanX",
	                                       "ReverbPanY",
	                                       "ReverbPanZ",
	                                       "EchoTime",
	                                       "EchoDepth",
	                                       "ModulationTime",
	                                       "ModulationDepth",
	                                       "AirAbsorptionHF",
	                                       "HFReference",
	                                       "LFReference",
	                                       "RoomRolloffFactor",
	                                       "Diffusion",
	                                       "Density",
	                                       "bReflectionsScale",
	                                       "bReflectionsDelayScale",
	                                       "bDecayTimeScale",
	                                       "bDecayHFLimit",
	                                       "bReverbScale",
	                                       "bReverbDelayScale",
	                                       "bEchoTimeScale",
	                                       "bModulationTimeScale",
	                                       "}",
	                                       nullptr};
	static const char *const truth[] = {"False", "True", nullptr};
	MakeBuiltins();
	while (sc.GetString())
	{
		// Kept in a string of its own, as the scanner moves on to other tokens before the name is
		// needed.
		FString name = sc.TokenText;
		sc.MustGetNumber();
		int primary = sc.Number;
		sc.MustGetNumber();
		int secondary = sc.Number;
		// The numbers 21 and 2 give 0x1502, or 5378, which is the id of Sewer Pipe 2. The cast
		// keeps the low 16 bits.
		uint16_t id = uint16_t((primary << 8) | secondary);
		sc.MustGetStringName("{");
		FReverbProperties props{};
		// Records which rows the block named, since a value of 0 can't be told from one that was
		// left out. A keyword given twice keeps its last value.
		bool given[37] = {};
		// Indexed by bit number, not by row: the flag fields use the bits 0 to 7.
		bool flagValue[8] = {};
		for (;;)
		{
			sc.MustGetString();
			int row = sc.MustFindInTable(keywords);
			if (row == 37) break;
			const FReverbField &field = ReverbFields[row];
			uint8_t *base = reinterpret_cast<uint8_t *>(&props);
			switch (field.Kind)
			{
			case F_Float:
			{
				sc.MustGetFloat();
				// Values outside the range are pulled to the nearest limit without an error, so an
				// EchoTime of 0.5 is stored as 0.25.
				float v = float(std::max(sc.Float, field.Min / 1000.0));
				v = float(std::min(double(v), field.Max / 1000.0));
				memcpy(base + field.Offset, &v, sizeof v);
				break;
			}
			case F_Int:
			{
				sc.MustGetNumber();
				int v = std::clamp(sc.Number, field.Min, field.Max);
				// Other integers are clamped silently, a Room of 500 becoming 0 for instance.
				// Environment reports an error because it selects the base for the missing fields.
				// The stored value is the clamped one, so it lies within the 26 entries of
				// DefaultEnvironments.
				if (row == 0 && v != sc.Number) sc.ScriptError("The Environment field is out of range.");
				memcpy(base + field.Offset, &v, sizeof v);
				break;
			}
			case F_Flag:
				sc.MustGetString();
				// Index 1 in the table is "True", index 0 is "False".
				flagValue[field.Offset] = sc.MustFindInTable(truth) == 1;
				break;
			}
			given[row] = true;
		}
		if (!given[0]) sc.ScriptError("Sound %s is missing an Environment field.", name.GetText());
		const FReverbProperties &def = DefaultEnvironments[props.Environment]->Properties;
		uint8_t *base = reinterpret_cast<uint8_t *>(&props);
		const uint8_t *defbase = reinterpret_cast<const uint8_t *>(&def);
		uint32_t flags = 0;
		for (int row = 0; row < 37; row++)
		{
			const FReverbField &field = ReverbFields[row];
			if (field.Kind == F_Flag)
			{
				uint32_t bit = 1u << field.Offset;
				// A flag in the block wins, even when it is False; otherwise the base decides.
				// Only the bits 0 to 7 are carried over: a block with Environment 0 and no flags
				// takes 0x33f from Off and ends up with 0x3f.
				if (given[row] ? flagValue[field.Offset] : (def.Flags & bit) != 0) flags |= bit;
			}
			else if (!given[row])
			{
				// The offsets are the same in both structures, and an int and a float are both
				// copied whole by 4 bytes.
				memcpy(base + field.Offset, defbase + field.Offset, 4);
			}
		}
		props.Flags = flags;
		auto *env = new FReverbEnvironment;
		// The node needs its own copy of the name, as the string ends with this pass of the loop.
		// The extra byte is for the terminating zero.
		char *copy = new char[name.Length() + 1];
		memcpy(copy, name.GetText(), name.Length() + 1);
		env->Name = copy;
		env->ID = id;
		env->Properties = props;
		S_AddEnvironment(env);
	}
}

void S_ParseReverbDefs()
{
	MakeBuiltins();
	int lastlump = 0, lump;
	// FindLump carries on from lastlump, so each matching lump is read once. With
	// S_AddEnvironment's rule, a later lump replaces loaded environments of an earlier one that
	// have the same id, but no built-in.
	while ((lump = fileSystem.FindLump("REVERBS", &lastlump)) != -1)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		S_ParseReverbDef(sc);
	}
	// The editor starts on no reverb at all.
	S_SelectEnvironment("Off");
}

// Frees the loaded environments and leaves the built-in nodes as the whole list. The property
// values of the built-ins are not touched.
void S_UnloadReverbEnvironments()
{
	MakeBuiltins();
	FReverbEnvironment **link = &Environments;
	while (*link != nullptr)
	{
		// `link` moves on only past a node that stays. After a removal it already refers to the
		// pointer that now leads to the following node.
		FReverbEnvironment *env = *link;
		if (env->Builtin)
			link = &env->Next;
		else
		{
			*link = env->Next;
			FreeEnvironment(env);
		}
	}
	// Relinked in the built-in order.
	for (int i = 0; i < 30; i++)
		Builtins[i].Next = i < 29 ? &Builtins[i + 1] : nullptr;
	Environments = &Builtins[0];
}

// Gives code outside this file a view of the private field table.
const FReverbFieldInfo &S_ReverbField(int row)
{
	static FReverbFieldInfo rows[37];
	// A static local initialised by a lambda, so the rows are filled on the first call and not
	// again.
	static const bool filled = []
	{
		for (int i = 0; i < 37; i++)
		{
			const FReverbField &f = ReverbFields[i];
			rows[i] = {f.Keyword, int(f.Kind), f.Min, f.Max, f.Offset};
		}
		return true;
	}();
	(void)filled;
	// A row outside 0 to 36 gets row 0, Environment, instead of a read beyond the array.
	return rows[row < 0 || row > 36 ? 0 : row];
}
