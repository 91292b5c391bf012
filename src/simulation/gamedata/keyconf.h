// KEYCONF: the console-command lumps a game or add-on uses to add key sections to the controls
// menu, default bindings, weapon-slot commands and player classes. They run once at start-up in
// the console's KEYCONF mode, which admits only the commands of that mode; the commands that
// only act there (addkeysection, addmenukey, addplayerclass, clearplayerclasses) live here.
#pragma once

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

class FConfigFile;
class PClassInfo;

struct FKeySectionEntry
{
	FString Description;
	FString Command;
};

// A section of the controls menu and the configuration name its bindings are kept under.
struct FKeySection
{
	FString MenuTitle;
	FString ConfigName;
	TDynArray<FKeySectionEntry> Entries;
};

extern TDynArray<FKeySection> KeyConfSections;
// The section addmenukey appends to; -1 for none.
extern int CurrentKeySection;

// Runs every KEYCONF lump in lump-directory order, line by line. Called once by the start-up,
// right after the actor classes are loaded. A line never stops the reading: every problem is a
// console message.
void ReadKeyConf();
// Writes each key section's bindings into the sections "<prefix>.<name>.Bindings" and
// "<prefix>.<name>.DoubleBindings", emptied first; called by the configuration writer after the
// aliases. Without a binding layer nothing is written, so that the sections read stay intact.
void SaveKeySections(FConfigFile *config, const char *prefix);
// Runs one KEYCONF text in KEYCONF mode, as ReadKeyConf does for each lump.
void RunKeyConfText(const char *text, size_t length);
// Whether the class may be a player class; prints why not (the class as given by `name`).
bool ValidatePlayerClass(PClassInfo *type, const char *name);
