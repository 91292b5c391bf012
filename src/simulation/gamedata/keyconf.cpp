// The KEYCONF reader, the key sections and the player-class commands (keyconf.h).
#include "simulation/gamedata/keyconf.h"

#include <cstring>

#include "framework/console/bindings.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/configfile.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "framework/utility/listindex.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/gamedata/weaponslots.h"

// Feeds KEYCONF text to the console one line at a time and holds the commands that build the key
// sections and the player-class list. ReadKeyConf empties the shared state, then hands each lump
// to RunKeyConfText, which raises ReadingKeyConf; the commands below return at once while that
// flag is down. addkeysection sets CurrentKeySection and addmenukey appends to that section, so
// the order of lines in a lump matters. SaveKeySections later writes the bindings under the same
// configuration names addkeysection loads them from.
EXTERN_CVAR(Bool, setslotstrict);

TDynArray<FKeySection> KeyConfSections;
int CurrentKeySection = -1;

namespace
{
	// Sections by the first 32 characters of their menu title in upper case: the look-up
	// compares no further and ignores case.
	TListIndex<FString> KeySectionIndex;

	// strnlen stops at 32 characters or at the end of the title, so two titles that differ only
	// from the 33rd character on give the same key.
	FString KeySectionKey(const char *title)
	{
		FString key(title, strnlen(title, 32));
		key.ToUpper();
		return key;
	}

	struct FKeyConfModeGuard
	{
		// The destructor lowers the flag on every way out, an exception included. It sets false
		// rather than the former value, so a nested guard would end the mode for the outer one
		// too.
		FKeyConfModeGuard() { ReadingKeyConf = true; }
		~FKeyConfModeGuard() { ReadingKeyConf = false; }
	};

	// One line with its comment cut off: "//" starts a comment only outside double quotes.
	FString CommandPart(const char *line, size_t length)
	{
		// For the line bind x "a//b" // note, the first pair of slashes lies inside quotes and
		// stays; the text is cut at the second. A single slash is kept.
		bool quoted = false;
		for (size_t i = 0; i < length; i++)
		{
			if (line[i] == '"')
				quoted = !quoted;
			else if (!quoted && line[i] == '/' && i + 1 < length && line[i + 1] == '/')
				return FString(line, i);
		}
		return FString(line, length);
	}

	// The bindings kept under the configuration section into the binding table.
	void LoadSectionBindings(FConfigFile *config, const char *section, int table)
	{
		// Without a configuration, or when it has no such section, the binding table is left as it
		// was.
		if (config == nullptr || !config->SelectSection(section)) return;
		const char *key;
		const char *value;
		while (config->NextEntry(key, value))
			C_BindingTable(table)->SetBindByKeyName(key, value);
	}

	int FindPlayerClass(PClassInfo *type)
	{
		for (unsigned i = 0; i < PlayerClasses.Size(); i++)
		{
			if (PlayerClasses[i].Type == type) return int(i);
		}
		return -1;
	}
} // namespace

bool ValidatePlayerClass(PClassInfo *type, const char *name)
{
	// The tests build on each other: the null test must come before the descent test, which calls
	// through the pointer. Each refusal prints its own reason, so callers need no message.
	if (type == nullptr)
	{
		Printf("Unknown player class '%s'\n", name);
		return false;
	}
	// In a game without a PlayerPawn class every class is refused here.
	if (GameBaseClasses.PlayerPawn == nullptr || !type->IsDescendantOf(GameBaseClasses.PlayerPawn))
	{
		Printf("Invalid player class '%s'\n", name);
		return false;
	}
	const ActorInfo *info = type->GetActorInfo();
	if (info == nullptr || info->DisplayName.IsEmpty())
	{
		Printf("Missing displayname for player class '%s'\n", name);
		return false;
	}
	return true;
}

void RunKeyConfText(const char *text, size_t length)
{
	FKeyConfModeGuard mode;
	const char *end = text + length;
	for (const char *line = text; line < end;)
	{
		// The text is bounded by its length and needs no terminating zero, so the search for the
		// line feed must not run past end. The last line may lack a line feed.
		const char *feed = static_cast<const char *>(memchr(line, '\n', size_t(end - line)));
		const char *lineEnd = feed != nullptr ? feed : end;
		const char *next = feed != nullptr ? feed + 1 : end;
		size_t len = size_t(lineEnd - line);
		if (len > 0 && line[len - 1] == '\r') len--;
		// Lines shorter than two characters after the carriage return is dropped are skipped, as
		// are those that begin with a comment.
		if (len >= 2 && !(line[0] == '/' && line[1] == '/'))
		{
			FString command = CommandPart(line, len);
			QueueCommandString(command.GetText());
		}
		line = next;
	}
}

void ReadKeyConf()
{
	// The index refers to positions in the section list, so both are emptied together.
	KeyConfSections.Clear();
	KeySectionIndex.Reset();
	CurrentKeySection = -1;
	StoredKeyConfWeaponCommands.Clear();
	int lastlump = 0;
	int lump;
	while ((lump = fileSystem.FindLump("KEYCONF", &lastlump)) != -1)
	{
		FileData data = fileSystem.ReadFile(lump);
		RunKeyConfText(static_cast<const char *>(data.data()), data.size());
	}
}

void SaveKeySections(FConfigFile *config, const char *prefix)
{
	if (config == nullptr) return;
	for (const FKeySection &section : KeyConfSections)
	{
		const char *const kinds[2] = {"Bindings", "DoubleBindings"};
		for (int table = 0; table < 2; table++)
		{
			FString name;
			name.Format("%s.%s.%s", prefix, section.ConfigName.GetText(), kinds[table]);
			config->SelectSection(name.GetText(), true);
			// Emptied once per table, before the entries are written; doing it inside the loop
			// below would wipe what the previous entry had just stored.
			config->EmptyCurrentSection();
			for (const FKeySectionEntry &entry : section.Entries)
				C_BindingTable(table)->ArchiveBindings(config, entry.Command.GetText());
		}
	}
}

CCMD(addkeysection)
{
	if (!ReadingKeyConf) return;
	// argc counts the command word too, so 3 means two arguments.
	if (argv.argc() != 3)
	{
		Printf("Usage: addkeysection <menu section name> <ini name>\n");
		return;
	}
	// A section is found again by its menu title, matched against the configuration name given.
	const int existing =
	    KeySectionIndex.Find(KeyConfSections, KeySectionKey(argv[2]),
	                         [](const FKeySection &s) { return KeySectionKey(s.MenuTitle.GetText()); });
	if (existing >= 0)
	{
		// Naming a known section only makes it current again; its bindings are not loaded a second
		// time.
		CurrentKeySection = existing;
		return;
	}
	FKeySection section;
	section.MenuTitle = argv[1];
	section.ConfigName = argv[2];
	KeyConfSections.Push(std::move(section));
	CurrentKeySection = int(KeyConfSections.Size()) - 1;

	FConfigFile *config = GameSessionService->GameConfig();
	const char *prefix = GameSessionService->GameConfigName();
	FString name;
	// With prefix "Doom" and name "MyMod" this gives "Doom.MyMod.Bindings", and the second format
	// "Doom.MyMod.DoubleBindings". Both must match the names SaveKeySections builds, or saved
	// bindings would not be found.
	name.Format("%s.%s%sBindings", prefix != nullptr ? prefix : "", argv[2], ".");
	LoadSectionBindings(config, name.GetText(), 0);
	name.Format("%s.%s%sBindings", prefix != nullptr ? prefix : "", argv[2], ".Double");
	LoadSectionBindings(config, name.GetText(), 1);
}

CCMD(addmenukey)
{
	if (!ReadingKeyConf) return;
	if (argv.argc() != 3)
	{
		Printf("Usage: addmenukey <description> <command>\n");
		return;
	}
	if (CurrentKeySection < 0 || unsigned(CurrentKeySection) >= KeyConfSections.Size())
	{
		Printf("You must use addkeysection first.\n");
		return;
	}
	KeyConfSections[CurrentKeySection].Entries.Push({FString(argv[1]), FString(argv[2])});
}

CCMD(addplayerclass)
{
	if (!ReadingKeyConf || argv.argc() < 2) return;
	PClassInfo *type = FindActorClass(argv[1]);
	// A class already in the list is passed over without a message, so it keeps its first entry
	// and flags.
	if (!ValidatePlayerClass(type, argv[1]) || FindPlayerClass(type) >= 0) return;
	FPlayerClass entry;
	entry.Type = type;
	// An unknown flag is reported, yet the class is still added.
	for (int i = 2; i < argv.argc(); i++)
	{
		if (strcasecmp(argv[i], "nomenu") == 0)
			entry.Flags |= PlayerClassFlag_NoMenu;
		else
			Printf("Unknown flag '%s' for player class '%s'\n", argv[i], argv[1]);
	}
	PlayerClasses.Push(std::move(entry));
}

CCMD(clearplayerclasses)
{
	if (!ReadingKeyConf) return;
	if (*setslotstrict)
	{
		PlayerClasses.Clear();
		return;
	}
	// Without strict mode just these seven classes go, and classes added by others stay. The
	// position is looked up afresh for each name because a deletion shifts the later entries.
	for (const char *name : {"DoomPlayer", "HereticPlayer", "StrifePlayer", "FighterPlayer", "ClericPlayer",
	                         "MagePlayer", "ChexPlayer"})
	{
		PClassInfo *type = FindActorClass(name);
		const int at = type != nullptr ? FindPlayerClass(type) : -1;
		if (at >= 0) PlayerClasses.Delete(unsigned(at));
	}
}
