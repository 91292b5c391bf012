// Key names, the three binding tables, the binding files and console commands, and the binding
// service the configuration file and the scripts reach the tables through.
#include "framework/console/bindings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_map>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/configfile.h"
#include "framework/utility/utf8.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"

// A key's code is its slot number in each of these three tables. Binding text and console commands
// turn key names into codes and store a command with a mark saying whether it came from an unsafe
// source. C_HandleKeyBinding later looks up an event's code, carries that mark into the command
// queue and reports whether the event was used. Saving turns codes back into names, so the two
// name directions must stay exact inverses for the configuration file to read back correctly.
FKeyBindings Bindings;
FKeyBindings DoubleBindings;
FKeyBindings AutomapBindings;

namespace
{
	// The millisecond clock of double clicks, read with wrapping arithmetic.
	int32_t BindingClock()
	{
		// The cast through uint32_t keeps the low 32 bits, so the result turns negative after 2^31
		// ms. Differences between two readings must therefore be taken unsigned, as
		// C_HandleKeyBinding does.
		return int32_t(uint32_t(I_ClockMilliseconds()));
	}
	bool NoChat()
	{
		return false;
	}
} // namespace

// A replaceable hook, called without a null test in C_HandleKeyBinding; it starts at NoChat so
// that it can be called before a chat is attached.
bool (*BindingChatOpen)() = NoChat;

CVAR(Int, cl_defaultconfiguration, 0, CVF_Archive,
     "the binding preset: 1 classic, 2 left-handed, else modern");

namespace
{
	// Maps a code to its name, with null for a code that has none. Codes below 256 are the
	// keyboard; above them the ranges follow without a gap: mouse buttons 256-263, joystick
	// buttons 264-391, POV hats 392-407, wheel 408-411, axes 412-427 and pad 428-451. Moving one
	// range means moving those after it.
	struct FKeyNameTable
	{
		const char *Names[NUM_KEYS] = {};

		FKeyNameTable()
		{
			static const struct
			{
				int Code;
				const char *Name;
			} keyboard[] = {
			    {1, "Escape"},
			    {2, "1"},
			    {3, "2"},
			    {4, "3"},
			    {5, "4"},
			    {6, "5"},
			    {7, "6"},
			    {8, "7"},
			    {9, "8"},
			    {10, "9"},
			    {11, "0"},
			    {12, "-"},
			    {13, "="},
			    {14, "Backspace"},
			    {15, "Tab"},
			    {16, "Q"},
			    {17, "W"},
			    {18, "E"},
			    {19, "R"},
			    {20, "T"},
			    {21, "Y"},
			    {22, "U"},
			    {23, "I"},
			    {24, "O"},
			    {25, "P"},
			    {26, "["},
			    {27, "]"},
			    {28, "Enter"},
			    {29, "Ctrl"},
			    {30, "A"},
			    {31, "S"},
			    {32, "D"},
			    {33, "F"},
			    {34, "G"},
			    {35, "H"},
			    {36, "J"},
			    {37, "K"},
			    {38, "L"},
			    {39, ";"},
			    {40, "'"},
			    {41, "`"},
			    {42, "Shift"},
			    {43, "\\"},
			    {44, "Z"},
			    {45, "X"},
			    {46, "C"},
			    {47, "V"},
			    {48, "B"},
			    {49, "N"},
			    {50, "M"},
			    {51, ","},
			    {52, "."},
			    {53, "/"},
			    {54, "RShift"},
			    {55, "KP*"},
			    {56, "Alt"},
			    {57, "Space"},
			    {58, "CapsLock"},
			    {59, "F1"},
			    {60, "F2"},
			    {61, "F3"},
			    {62, "F4"},
			    {63, "F5"},
			    {64, "F6"},
			    {65, "F7"},
			    {66, "F8"},
			    {67, "F9"},
			    {68, "F10"},
			    {69, "NumLock"},
			    {70, "Scroll"},
			    {71, "KP7"},
			    {72, "KP8"},
			    {73, "KP9"},
			    {74, "KP-"},
			    {75, "KP4"},
			    {76, "KP5"},
			    {77, "KP6"},
			    {78, "KP+"},
			    {79, "KP1"},
			    {80, "KP2"},
			    {81, "KP3"},
			    {82, "KP0"},
			    {83, "KP."},
			    {86, "OEM102"},
			    {87, "F11"},
			    {88, "F12"},
			    {100, "F13"},
			    {101, "F14"},
			    {102, "F15"},
			    {103, "F16"},
			    {104, "F17"},
			    {105, "F18"},
			    {106, "F19"},
			    {107, "F20"},
			    {108, "F21"},
			    {109, "F22"},
			    {110, "F23"},
			    {111, "F24"},
			    {112, "Kana"},
			    {115, "Abnt_C1"},
			    {121, "Convert"},
			    {123, "NoConvert"},
			    {125, "Yen"},
			    {126, "Abnt_C2"},
			    {141, "KP="},
			    {144, "Circumflex"},
			    {145, "@"},
			    {146, ":"},
			    {147, "_"},
			    {148, "Kanji"},
			    {149, "Stop"},
			    {150, "Ax"},
			    {151, "Unlabeled"},
			    {153, "PrevTrack"},
			    {156, "KP-Enter"},
			    {157, "RCtrl"},
			    {160, "Mute"},
			    {161, "Calculator"},
			    {162, "Play"},
			    {164, "Stop"},
			    {174, "VolDown"},
			    {176, "VolUp"},
			    {178, "WebHome"},
			    {179, "KP,"},
			    {181, "KP/"},
			    {183, "SysRq"},
			    {184, "RAlt"},
			    {197, "Pause"},
			    {199, "Home"},
			    {200, "UpArrow"},
			    {201, "PgUp"},
			    {203, "LeftArrow"},
			    {205, "RightArrow"},
			    {207, "End"},
			    {208, "DownArrow"},
			    {209, "PgDn"},
			    {210, "Ins"},
			    {211, "Del"},
			    {219, "LWin"},
			    {220, "RWin"},
			    {221, "Apps"},
			    {222, "Power"},
			    {223, "Sleep"},
			    {227, "Wake"},
			    {229, "Search"},
			    {230, "Favorites"},
			    {231, "Refresh"},
			    {232, "WebStop"},
			    {233, "WebForward"},
			    {234, "WebBack"},
			    {235, "MyComputer"},
			    {236, "Mail"},
			    {237, "MediaSelect"},
			};
			for (const auto &k : keyboard)
				Names[k.Code] = k.Name;
			// Names stores bare pointers, so the built names need static storage that outlives the
			// constructor. The longest, such as "Axis8Minus", fit in 16 bytes.
			static char generated[NUM_KEYS - 256][16];
			// Valid for codes from 256 up only, because the buffer row is code - 256. Formats with
			// a single placeholder leave b unused, which snprintf permits.
			auto make = [&](int code, const char *format, int a, const char *b = "")
			{
				snprintf(generated[code - 256], sizeof(generated[0]), format, a, b);
				Names[code] = generated[code - 256];
			};
			for (int i = 0; i < 8; i++)
				make(256 + i, "Mouse%d", i + 1);
			for (int i = 0; i < 128; i++)
				make(264 + i, "Joy%d", i + 1);
			static const char *const pov[4] = {"Up", "Right", "Down", "Left"};
			// Four directions per hat: i = 5 gives 5 / 4 + 1 = 2 and pov[1], so code 397 is
			// "POV2Right".
			for (int i = 0; i < 16; i++)
				make(392 + i, "POV%d%s", i / 4 + 1, pov[i % 4]);
			static const char *const wheel[4] = {"MWheelUp", "MWheelDown", "MWheelRight", "MWheelLeft"};
			for (int i = 0; i < 4; i++)
				Names[408 + i] = wheel[i];
			// Two codes per axis, plus before minus: i = 3 gives 3 / 2 + 1 = 2 and an odd index,
			// so code 415 is "Axis2Minus".
			for (int i = 0; i < 16; i++)
				make(412 + i, "Axis%d%s", i / 2 + 1, i % 2 == 0 ? "Plus" : "Minus");
			static const char *const pad[24] = {
			    "LStickRight", "LStickLeft", "LStickDown", "LStickUp", "RStickRight", "RStickLeft",
			    "RStickDown",  "RStickUp",   "DPadUp",     "DPadDown", "DPadLeft",    "DPadRight",
			    "Pad_Start",   "Pad_Back",   "LThumb",     "RThumb",   "LShoulder",   "RShoulder",
			    "LTrigger",    "RTrigger",   "Pad_A",      "Pad_B",    "Pad_X",       "Pad_Y"};
			for (int i = 0; i < 24; i++)
				Names[428 + i] = pad[i];
		}
	};

	// The table is built on the first call, so code that runs during static initialisation can ask
	// for names too.
	const FKeyNameTable &KeyNames()
	{
		static const FKeyNameTable table;
		return table;
	}

	// The names in lower case with the first code that has each, for look-ups by name; only
	// searched, never walked.
	const std::unordered_map<std::string, int> &NameIndex()
	{
		static const std::unordered_map<std::string, int> index = []
		{
			std::unordered_map<std::string, int> map;
			const FKeyNameTable &names = KeyNames();
			for (int i = 0; i < NUM_KEYS; i++)
			{
				if (names.Names[i] == nullptr) continue;
				std::string key = names.Names[i];
				for (char &c : key)
					c = char(tolower(uint8_t(c)));
				// emplace leaves an existing entry alone, and codes are visited in rising order,
				// so "stop" stays with 149 and 164 cannot be found by that name.
				map.emplace(key, i);
			}
			return map;
		}();
		return index;
	}

	// Returns 0 for an unknown or empty name, which is why code 0 means "no key" throughout the
	// name look-ups. The copy is lowered the same way as the index keys, making the search blind
	// to case.
	int CodeOfName(const char *name)
	{
		char lower[32];
		size_t n = 0;
		for (; name[n] != 0; n++)
		{
			if (n + 1 == sizeof(lower)) return 0; // longer than any key name
			lower[n] = char(tolower(uint8_t(name[n])));
		}
		const auto &index = NameIndex();
		const auto found = index.find(std::string(lower, n));
		return found != index.end() ? found->second : 0;
	}

	// Shared by ConfigNameForKey and KeyDisplayName: a "Key_" name is good until the next such
	// call, so callers must use or copy it first. The longest case, "Key_-2147483648", takes 15
	// characters and the final zero, filling the buffer exactly.
	char NameBuffer[16];

	// Slot 0 counts as valid storage here, although no name leads to it. Code that takes a number
	// from "#" names must pass this test before indexing, since those numbers are not range
	// checked.
	bool ValidSlot(int code)
	{
		return code >= 0 && code < NUM_KEYS;
	}

	// "Key_" and a decimal number naming a slot; 0 otherwise.
	int ParseKeyNumberName(const char *name)
	{
		if (strncasecmp(name, "Key_", 4) != 0) return 0;
		const char *p = name + 4;
		if (*p < '0' || *p > '9') return 0;
		long value = 0;
		for (; *p >= '0' && *p <= '9'; p++)
		{
			value = value * 10 + (*p - '0');
			// Stopping inside the loop keeps a long row of digits from overflowing value.
			if (value >= NUM_KEYS) return 0;
		}
		// Trailing characters void the name, so "Key_164" gives 164 but "Key_164x" gives 0.
		return *p == 0 ? int(value) : 0;
	}
} // namespace

// Looks up a key name, or reads a code written as "#" and a decimal number: "#30" gives 30, the
// same as "A". The number may be negative or beyond the last slot, so callers check it. A lone "#"
// is looked up as a name.
int KeyCodeForName(const char *name)
{
	if (name == nullptr) return 0;
	if (name[0] == '#' && name[1] != 0)
	{
		// atoi's result for numbers out of range is undefined; strtol saturates.
		const long value = strtol(name + 1, nullptr, 10);
		return value > 0x7fffffffL ? 0x7fffffff : value < -0x7fffffffL ? -0x7fffffff : int(value);
	}
	return CodeOfName(name);
}

// Reads what ConfigNameForKey writes. Ordinary names go first, then the spelled-out aliases, then
// the "Key_" form; 0 means that none of them matched.
int KeyCodeForConfigName(const char *name)
{
	int code = KeyCodeForName(name);
	if (code != 0 || name == nullptr) return code;
	// These pairs must match the replacements at the end of ConfigNameForKey, or a saved binding
	// for one of these keys would not be read back.
	static const char *const aliases[4][2] = {
	    {"LeftBracket", "["}, {"RightBracket", "]"}, {"Equals", "="}, {"KP-Equals", "kp="}};
	for (const auto &alias : aliases)
	{
		if (strcasecmp(name, alias[0]) == 0) return KeyCodeForName(alias[1]);
	}
	return ParseKeyNumberName(name);
}

const char *ConfigNameForKey(int code)
{
	const char *name = ValidSlot(code) ? KeyNames().Names[code] : nullptr;
	// A name another code answers to (the second "Stop") would read back as that code.
	if (name == nullptr || KeyCodeForName(name) != code)
	{
		snprintf(NameBuffer, sizeof(NameBuffer), "Key_%d", code);
		return NameBuffer;
	}
	if (strcmp(name, "[") == 0) return "LeftBracket";
	if (strcmp(name, "]") == 0) return "RightBracket";
	if (strcmp(name, "=") == 0) return "Equals";
	if (strcmp(name, "KP=") == 0) return "KP-Equals";
	return name;
}

// The name for people to read: "[" and "=" stay as they are, and both codes named "Stop" show the
// same text. Only codes without a name get the numbered form.
const char *KeyDisplayName(int code)
{
	const char *name = ValidSlot(code) ? KeyNames().Names[code] : nullptr;
	if (name != nullptr) return name;
	snprintf(NameBuffer, sizeof(NameBuffer), "Key_%d", code);
	return NameBuffer;
}

// ---- one table ----

void FKeyBindings::SetUnsafe(int code, bool unsafe)
{
	// One bit per key, 32 to a word: code 271 is bit 15 of word 8. The range is not checked here;
	// SetBind does that before it calls.
	const uint32_t bit = 1u << (code & 31);
	if (unsafe)
		UnsafeBits[code >> 5] |= bit;
	else
		UnsafeBits[code >> 5] &= ~bit;
}

// The common way to change one slot; a code outside the table is ignored. An empty command unbinds
// the key and drops its mark too, so an empty slot is not left marked unsafe.
void FKeyBindings::SetBind(int code, const char *command, bool unsafe)
{
	if (!ValidSlot(code)) return;
	Binds[code] = command;
	SetUnsafe(code, unsafe && !Binds[code].IsEmpty());
}

// Accepts the configuration spellings as well, and passes over unknown names without a message.
void FKeyBindings::SetBindByKeyName(const char *keyName, const char *command, bool unsafe)
{
	const int code = KeyCodeForConfigName(keyName);
	if (code > 0) SetBind(code, command, unsafe);
}

void FKeyBindings::UnbindKey(int code)
{
	SetBind(code, "");
}

void FKeyBindings::UnbindKeyByName(const char *keyName)
{
	const int code = KeyCodeForName(keyName);
	if (code == 0)
		Printf("Unknown key \"%s\"\n", keyName);
	else
		UnbindKey(code);
}

// Also forgets which keys a filtered ArchiveBindings pass has written, so that the next unfiltered
// pass considers them again.
void FKeyBindings::UnbindAll()
{
	for (int i = 0; i < NUM_KEYS; i++)
		Binds[i] = "";
	memset(UnsafeBits, 0, sizeof(UnsafeBits));
	memset(ArchivedBits, 0, sizeof(ArchivedBits));
}

// With no argument it lists the table, with a key it shows that binding, and with a key and a
// command it sets it. Just argv[2] is taken, so a command with blanks must arrive as one quoted
// argument.
void FKeyBindings::RunBindCommand(FCommandLine &argv, const char *title)
{
	if (argv.argc() > 1)
	{
		const int code = KeyCodeForName(argv[1]);
		if (code == 0)
		{
			Printf("Unknown key \"%s\"\n", argv[1]);
			return;
		}
		if (!ValidSlot(code)) return;
		if (argv.argc() == 2)
			Printf("\"%s\" = \"%s\"\n", argv[1], Binds[code].GetText());
		else
			SetBind(code, argv[2], UnsafeContext || ReadingKeyConf);
		return;
	}
	Printf("%s:\n", title);
	for (int i = 0; i < NUM_KEYS; i++)
	{
		if (!Binds[i].IsEmpty()) Printf("%s \"%s\"\n", KeyDisplayName(i), Binds[i].GetText());
	}
}

// Gives way to the user twice: nothing changes if the key already has a command, or if the
// command, compared without case, is already on some key of this table.
void FKeyBindings::BindIfUnused(const char *keyName, const char *command)
{
	const int code = KeyCodeForName(keyName);
	if (code == 0)
	{
		Printf("Unknown key \"%s\"\n", keyName);
		return;
	}
	if (!ValidSlot(code) || !Binds[code].IsEmpty()) return;
	for (int i = 0; i < NUM_KEYS; i++)
	{
		if (strcasecmp(Binds[i].GetText(), command) == 0) return;
	}
	SetBind(code, command, UnsafeContext || ReadingKeyConf);
}

// Writes the table in two kinds of pass. Passes with a filter store the keys bound to that one
// command and note them in ArchivedBits; the pass without a filter then handles the remaining
// keys. The filtered passes must come first, or their keys would be written twice.
void FKeyBindings::ArchiveBindings(FConfigFile *config, const char *filter)
{
	for (int i = 0; i < NUM_KEYS; i++)
	{
		const uint32_t bit = 1u << (i & 31);
		if (filter != nullptr)
		{
			if (Binds[i].IsEmpty() || strcasecmp(Binds[i].GetText(), filter) != 0) continue;
			config->SetValue(ConfigNameForKey(i), Binds[i].GetText());
			ArchivedBits[i >> 5] |= bit;
			continue;
		}
		if (ArchivedBits[i >> 5] & bit)
		{
			// The note is used up here, so the next save starts afresh. The key is neither written
			// nor removed in this pass.
			ArchivedBits[i >> 5] &= ~bit;
			continue;
		}
		// Game data's bindings are made again by the game data on every run; written here they
		// would come back as the user's own.
		if (Binds[i].IsEmpty() || IsUnsafe(i))
			config->RemoveKey(ConfigNameForKey(i));
		else
			config->SetValue(ConfigNameForKey(i), Binds[i].GetText());
	}
}

// Finds the first two keys in code order and returns how many it found, at most 2; missing ones
// are left at 0.
int FKeyBindings::GetKeysForCommand(const char *command, int *first, int *second) const
{
	*first = *second = 0;
	// Unbound slots hold empty text, so an empty command would match them as if they were keys for
	// it.
	if (command == nullptr || *command == 0) return 0;
	int count = 0;
	for (int i = 0; i < NUM_KEYS && count < 2; i++)
	{
		if (strcasecmp(Binds[i].GetText(), command) == 0) (count++ == 0 ? *first : *second) = i;
	}
	return count;
}

// Unlike GetKeysForCommand, a null or empty command is accepted here and yields the unbound slots.
TDynArray<int> FKeyBindings::GetAllKeysForCommand(const char *command) const
{
	TDynArray<int> keys;
	for (int i = 0; i < NUM_KEYS; i++)
	{
		if (strcasecmp(Binds[i].GetText(), command != nullptr ? command : "") == 0) keys.Push(i);
	}
	return keys;
}

void FKeyBindings::UnbindACommand(const char *command)
{
	for (int i = 0; i < NUM_KEYS; i++)
	{
		if (strcasecmp(Binds[i].GetText(), command) == 0) UnbindKey(i);
	}
}

namespace
{
	// The separator with colour codes; NameAllKeys falls back to a plain ", " when colors is
	// false.
	const char *const KeySeparator = "\x1cM, \x1c-";
}

// Code 0 stands for "no key", so one missing or repeated code gives a single name and two missing
// ones give empty text.
FString NameKeys(int first, int second)
{
	if (first == 0 && second == 0) return FString();
	if (first == second || second == 0) return KeyDisplayName(first);
	if (first == 0) return KeyDisplayName(second);
	// The first name is placed in text before the second look-up, which may overwrite the shared
	// name buffer.
	FString text = KeyDisplayName(first);
	text += KeySeparator;
	text += KeyDisplayName(second);
	return text;
}

// Names the codes in their given order, leaving out 0 and repeats: 30, 0, 30, 48 without colours
// gives "A, B".
FString NameAllKeys(const TDynArray<int> &codes, bool colors)
{
	FString text;
	for (unsigned i = 0; i < codes.Size(); i++)
	{
		const int code = codes[i];
		if (code == 0) continue;
		bool seen = false;
		for (unsigned j = 0; j < i && !seen; j++)
			seen = codes[j] == code;
		if (seen) continue;
		if (!text.IsEmpty()) text += colors ? KeySeparator : ", ";
		text += KeyDisplayName(code);
	}
	return text;
}

// ---- the tables together ----

void UnbindAllTables()
{
	Bindings.UnbindAll();
	DoubleBindings.UnbindAll();
	AutomapBindings.UnbindAll();
}

// Reads entries of an optional table keyword, a key and a command; without a keyword the entry
// goes to Bindings. With override false, keys that already have a command keep it and unbind
// entries have no effect.
void ReadBindingText(const char *name, const char *text, size_t length, bool override, bool unsafe)
{
	FScriptScanner sc;
	sc.OpenMem(name, text, length);
	while (sc.GetString())
	{
		FKeyBindings *table = &Bindings;
		if (strcasecmp(sc.TokenText, "unbind") == 0)
		{
			// The key is read even when override is false, so that it is not taken for the start
			// of the next entry.
			sc.MustGetString();
			if (override)
			{
				const int code = KeyCodeForName(sc.TokenText);
				if (code == 0)
					Printf("Unknown key \"%s\"\n", sc.TokenText);
				else
					Bindings.UnbindKey(code);
			}
			continue;
		}
		if (strcasecmp(sc.TokenText, "bind") == 0 || strcasecmp(sc.TokenText, "doublebind") == 0 ||
		    strcasecmp(sc.TokenText, "mapbind") == 0)
		{
			// The keyword has already been matched, so its first letter is enough to tell the
			// tables apart; "bind" keeps the default.
			if (tolower(sc.TokenText[0]) == 'd')
				table = &DoubleBindings;
			else if (tolower(sc.TokenText[0]) == 'm')
				table = &AutomapBindings;
			sc.MustGetString();
		}
		// The code must be worked out before the next read, which replaces TokenText with the
		// command. An unknown key still has its command read, keeping the entries in step.
		const int code = KeyCodeForConfigName(sc.TokenText);
		sc.MustGetString();
		if (code > 0 && code < NUM_KEYS && (override || table->GetBinding(code).IsEmpty()))
			table->SetBind(code, sc.TokenText, unsafe);
	}
}

void ReadBindingLump(int lump, bool override, bool unsafe)
{
	FileData data = fileSystem.ReadFile(lump);
	const FString path = fileSystem.GetLumpFullPath(lump);
	ReadBindingText(path.GetText(), static_cast<const char *>(data.data()), data.size(), override, unsafe);
}

namespace
{
	bool InBaseFiles(int lump)
	{
		// Without a known last base file, only file 0 counts as base.
		const int last = fileSystem.IwadLastFile >= 0 ? fileSystem.IwadLastFile : 0;
		return fileSystem.GetLumpFileIndex(lump) <= last;
	}
} // namespace

// Adds bindings in layers: the common file, the chosen preset, then the DEFBINDS lumps. Base files
// override what came before. The tables are not cleared here, so keys that no file mentions keep
// their commands.
void LoadBindingFiles(const char *presetFile)
{
	const char *const common = "engine/commonbinds.txt";
	// The newest copy decides: a user file that carries the common file must be caught, not
	// passed over for the base archive's own.
	const int commonLump = fileSystem.CheckNumForFullName(common);
	if (commonLump >= 0)
	{
		if (!InBaseFiles(commonLump))
		{
			I_FatalError("File %s is overriding core lump %s.",
			             fileSystem.GetResourceFileFullName(fileSystem.GetLumpFileIndex(commonLump)), common);
		}
		ReadBindingLump(commonLump, true, false);
	}
	int last = 0;
	int lump;
	while ((lump = fileSystem.FindLumpFullName(presetFile, &last)) >= 0)
	{
		// Copies of the preset in user files are passed over; such files bind keys through
		// DEFBINDS instead.
		if (InBaseFiles(lump)) ReadBindingLump(lump, true, false);
	}
	// The search position is shared by both loops and must go back to the start, or the second
	// would begin where the first ended.
	last = 0;
	while ((lump = fileSystem.FindLump("DEFBINDS", &last, true)) >= 0)
	{
		// Archive members in other folders (the preset files themselves) have no short name of
		// their own: the look-up over every namespace must not take engine/defbinds.txt.
		if (fileSystem.GetLumpNamespace(lump) == FileSys::NoNamespace) continue;
		// A user file's DEFBINDS only fills keys still free, and what it binds is game data's.
		const bool base = InBaseFiles(lump);
		ReadBindingLump(lump, base, !base);
	}
}

void LoadPresetBindings()
{
	// The null test covers a call made before the variable exists. Values other than 1 and 2
	// select engine/defbinds.txt.
	const int preset = cl_defaultconfiguration != nullptr ? int(*cl_defaultconfiguration) : 0;
	LoadBindingFiles(preset == 1   ? "engine/origbinds.txt"
	                 : preset == 2 ? "engine/leftbinds.txt"
	                               : "engine/defbinds.txt");
}

void C_SetDefaultBindings()
{
	UnbindAllTables();
	LoadPresetBindings();
}

namespace
{
	// Double-click state is kept per key code, not per table, and lasts between calls: when the
	// window for a second press ends, and whether the press now held was a double one.
	int32_t DoubleClickDeadline[NUM_KEYS];
	uint32_t DoubleClickHeld[(NUM_KEYS + 31) / 32];
} // namespace

// Turns a key event into a queued command and returns true if it did so; false leaves the event
// for others. A null doubleBinds switches double clicks off.
bool C_HandleKeyBinding(const InputEventData *event, FKeyBindings *binds, FKeyBindings *doubleBinds)
{
	if ((event->type != EV_KeyDown && event->type != EV_KeyUp) || !ValidSlot(event->data1)) return false;
	const int code = event->data1;
	const bool down = event->type == EV_KeyDown;
	const int32_t now = BindingClock();
	const FString *text = &binds->GetBinding(code);
	bool unsafe = binds->IsUnsafe(code);
	bool isDouble = false;
	if (doubleBinds != nullptr)
	{
		const uint32_t bit = 1u << (code & 31);
		// Wrapping difference: the millisecond clock passes 2^31 after 24 days.
		const int32_t left = int32_t(uint32_t(DoubleClickDeadline[code]) - uint32_t(now));
		// A press at 10000 sets the deadline to 10571. A second at 10400 has 171 ms left and is a
		// double click; one at 10571 has 0 left and opens a new window.
		if (down && left <= 0)
			DoubleClickDeadline[code] = int32_t(uint32_t(now) + 571u);
		else if (down)
		{
			isDouble = true;
			DoubleClickHeld[code >> 5] |= bit;
		}
		else if (DoubleClickHeld[code >> 5] & bit)
		{
			isDouble = true;
			DoubleClickHeld[code >> 5] &= ~bit;
			DoubleClickDeadline[code] = 0;
		}
		if (isDouble)
		{
			text = &doubleBinds->GetBinding(code);
			unsafe = doubleBinds->IsUnsafe(code);
		}
	}
	// A key without a double binding falls back to its normal one. isDouble is cleared too, so
	// that the queued key number names the table really used.
	if (text->IsEmpty())
	{
		text = &binds->GetBinding(code);
		unsafe = binds->IsUnsafe(code);
		isDouble = false;
		if (text->IsEmpty()) return false;
	}
	// Releases matter just to commands that start with "+", which last while the key is held.
	if (!down && (*text)[0] != '+') return false;
	// Codes from 256 up are mouse, joystick and pad inputs; while the chat is open they are
	// refused, whereas keyboard codes pass this test.
	if (code >= 256 && BindingChatOpen()) return false;
	// Bit 0x8000 tells a command started this way that the double binding was used; rebind strips
	// it again to find the key and its table.
	const int key = code | (isDouble ? 0x8000 : 0);
	// Joined with the current context, so a binding without the mark cannot clear an unsafe
	// context already in force. The guard must live until the command is queued.
	FUnsafeContextGuard context(unsafe || UnsafeContext);
	if (down)
		QueueCommandString(text->GetText(), key);
	else
	{
		// The sign is changed in a separate string because text points into the binding table:
		// "+attack" is queued as "-attack" while the binding keeps its "+".
		FString released = *text;
		released.LockBuffer()[0] = '-';
		released.UnlockBuffer();
		QueueCommandString(released.GetText(), key);
	}
	return true;
}

// ---- console commands ----

CCMD(bind)
{
	Bindings.RunBindCommand(argv, "Current key bindings");
}

CCMD(doublebind)
{
	DoubleBindings.RunBindCommand(argv, "Current key doublebindings");
}

CCMD(mapbind)
{
	AutomapBindings.RunBindCommand(argv, "Current automap key bindings");
}

namespace
{
	void UnbindCommand(FKeyBindings &table, FCommandLine &argv)
	{
		if (argv.argc() < 2) return;
		table.UnbindKeyByName(argv[1]);
	}
} // namespace

CCMD(unbind)
{
	UnbindCommand(Bindings, argv);
}

CCMD(undoublebind)
{
	UnbindCommand(DoubleBindings, argv);
}

CCMD(unmapbind)
{
	UnbindCommand(AutomapBindings, argv);
}

UNSAFE_CCMD(unbindall)
{
	UnbindAllTables();
}

// Needs both a key and a command; argc counts the command's own name, hence 3.
CCMD(defaultbind)
{
	if (argv.argc() < 3)
	{
		Printf("Usage: defaultbind <key> <command>\n");
		return;
	}
	Bindings.BindIfUnused(argv[1], argv[2]);
}

// Gives the key that started this command a new binding, in the double table if the key number has
// bit 0x8000. Without a key, as when typed at the console, there is nothing to rebind.
CCMD(rebind)
{
	if (key == 0)
	{
		Printf("Rebind cannot be used from the console\n");
		return;
	}
	if (argv.argc() < 2) return;
	const int code = key & ~0x8000;
	if (code <= 0 || code >= NUM_KEYS) return;
	FKeyBindings &table = (key & 0x8000) ? DoubleBindings : Bindings;
	// The old mark is read before SetBind replaces it, so a binding made by game data stays game
	// data's after it rebinds itself.
	table.SetBind(code, argv[1], UnsafeContext || table.IsUnsafe(code));
}

// Loads the preset over the present bindings without clearing them, unlike C_SetDefaultBindings.
CCMD(binddefaults)
{
	LoadPresetBindings();
}

CCMD(controlpreset)
{
	if (argv.argc() < 2)
	{
		Printf("Usage: Controlpreset {0,1,2}\n");
		return;
	}
	const long preset = strtol(argv[1], nullptr, 10);
	if (preset < 0 || preset > 2) return;
	UCVarValue value;
	value.Int = int32_t(preset);
	// The variable must be set before the reload, because LoadPresetBindings reads the preset from
	// it.
	cl_defaultconfiguration->SetValue(value, CVAR_Int);
	UnbindAllTables();
	LoadPresetBindings();
}

// ---- the tables by number and by script object ----

FKeyBindings *C_BindingTable(int table)
{
	// Numbers other than 1 and 2 give the normal table, so the result is never null.
	return table == 1 ? &DoubleBindings : table == 2 ? &AutomapBindings : &Bindings;
}

// The pointer is compared but not dereferenced; null or an unknown address gives the normal table.
FKeyBindings *C_ScriptBindingTable(void *bindings)
{
	return bindings == &AutomapBindings  ? &AutomapBindings
	       : bindings == &DoubleBindings ? &DoubleBindings
	                                     : &Bindings;
}

namespace
{
	constexpr int GUI_KeyUp = 3, GUI_Char = 4;

	// Motion truncated toward zero; values beyond 32 bits (a huge sensitivity) are held at the
	// ends rather than converted undefined.
	int32_t MotionToInt(float value)
	{
		// This must come first: NaN fails both comparisons below and would reach the cast.
		// Infinities give 0 as well, not an end of the range.
		if (!std::isfinite(value)) return 0;
		// 2147483520 is the largest float below 2^31; INT32_MAX itself has no exact float.
		if (value >= 2147483520.0f) return INT32_MAX;
		if (value <= -2147483648.0f) return INT32_MIN;
		return int32_t(value);
	}
} // namespace

// What the data fields mean depends on the subtype: 1 to 3 are keys, 4 is a typed character and
// higher ones are mouse events with a position. Subtype 0 sets nothing but Type.
FUiEvent::FUiEvent(const InputEventData &event) : Type(event.subtype)
{
	if (event.subtype == 0) return;
	if (event.subtype == GUI_Char)
	{
		// The character's code point: the event carries its 16 bits signed.
		KeyChar = uint16_t(event.data1);
		KeyString = CodepointToUTF8(KeyChar);
		// A character event carries Alt in data2 and returns before the modifier bits of data3 are
		// read, so Shift and Ctrl keep their defaults.
		IsAlt = event.data2 != 0;
		return;
	}
	if (event.subtype <= GUI_KeyUp)
	{
		// The GUI key code itself: an upper-case letter, a digit, or one of the editing codes.
		KeyChar = event.data1;
		const char text[2] = {char(event.data1 & 0xFF), 0};
		KeyString = text;
	}
	else
	{
		MouseX = event.data1;
		MouseY = event.data2;
	}
	// The modifiers are packed as bits: data3 = 5 means Shift and Alt without Ctrl.
	IsShift = (event.data3 & 1) != 0;
	IsCtrl = (event.data3 & 2) != 0;
	IsAlt = (event.data3 & 4) != 0;
}

// Key events fill the key fields and mouse events the motion; for other types only Type is set and
// the rest keep their defaults.
FInputEvent::FInputEvent(const InputEventData &event) : Type(event.type)
{
	if (event.type == EV_KeyDown || event.type == EV_KeyUp)
	{
		KeyScan = event.data1;
		KeyChar = event.data2;
		// The key code's low byte: neither the key's name nor the character typed (KeyChar).
		const char text[2] = {char(event.data1 & 0xFF), 0};
		KeyString = text;
	}
	else if (event.type == EV_Mouse)
	{
		MouseX = MotionToInt(event.x);
		MouseY = MotionToInt(event.y);
	}
}
