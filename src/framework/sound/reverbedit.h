// The reverb editor's engine side: the environment being edited, the id and name it suggests for
// a copy, the copies made from it and the REVERBS text the chosen ones are saved as.
#pragma once

#include <vector>

#include "framework/sound/reverbs.h"
#include "framework/utility/fstring.h"

// The environment being edited; "Off" from the first selection on.
extern FReverbEnvironment *CurrentEnv;
// The environments the save menu offers, each with its selection.
struct FReverbSaveEntry
{
	FReverbEnvironment *Env;
	bool Selected;
};
extern std::vector<FReverbSaveEntry> ReverbSaveList;

// The editor's refusals ("An environment with the name '%s' already exists", "Save failed") are
// printed and, once the menus fill this, shown in a message box as well.
extern void (*ReverbEditMessageBox)(const char *text);

// Selects the environment of exactly that name (nothing when none has it), keeping its
// properties for revertenvironment and proposing an id and a name for a copy of it.
void S_SelectEnvironment(const char *name);
// A free id for a copy of `env`: primary in the high byte, secondary in the low.
int S_FindFreeReverbID(const FReverbEnvironment *env);
// The name with the lowest number after it (from its own trailing one) that no environment has.
FString S_SuggestReverbName(const FReverbEnvironment *env);
// The REVERBS text of the environments: each against the base of its Environment field.
FString S_ReverbText(const std::vector<FReverbEnvironment *> &envs);
// The loaded environments (not built-in) in list order, none selected.
void S_FillReverbSaveList();
