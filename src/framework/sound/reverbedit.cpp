// The reverb editor: selecting the environment to edit (and hearing it everywhere while
// eaxedit_test is on), reverting it, copying it under a new id and name, and saving the chosen
// loaded environments as REVERBS text into the user's folder.
#include "framework/sound/reverbedit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "framework/sound/oalsound/oalsoundrenderer.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/userpaths.h"
#include "framework/utility/printf.h"

// Null until the first successful selection, which is why the commands that revert or copy check
// it first. It points into the Environments list, so edits made through it change the listed
// environment itself.
FReverbEnvironment *CurrentEnv;
std::vector<FReverbSaveEntry> ReverbSaveList;
// Optional hook: while it is null, editor messages go to the console only.
void (*ReverbEditMessageBox)(const char *text);

namespace
{
	// Snapshot taken by S_SelectEnvironment and written back by revertenvironment. There is only
	// one, so selecting another environment, or the same one again, replaces the values a revert
	// returns to.
	FReverbProperties SavedProperties;

	// Returns the first match in list order, or null. Selection compares exactly, while the checks
	// for a free name ignore case, so "cave" counts as taken when "Cave" exists.
	FReverbEnvironment *EnvironmentNamed(const char *name, bool ignorecase)
	{
		for (FReverbEnvironment *env = Environments; env != nullptr; env = env->Next)
		{
			if (ignorecase ? strcasecmp(env->Name, name) == 0 : strcmp(env->Name, name) == 0) return env;
		}
		return nullptr;
	}

	// Writes through ForceSet because the reverbedit_ variables are declared CVF_NoSet. A name
	// that matches no variable is silently ignored.
	void ForceInt(const char *name, int value)
	{
		if (FBaseCVar *var = FindConsoleVariable(name))
		{
			UCVarValue v;
			v.Int = value;
			var->ForceSet(v, CVAR_Int);
		}
	}

	void ForceString(const char *name, const char *value)
	{
		if (FBaseCVar *var = FindConsoleVariable(name))
		{
			UCVarValue v;
			v.String = value;
			var->ForceSet(v, CVAR_String);
		}
	}

	void EditorMessage(const FString &text)
	{
		Printf("%s\n", text.GetText());
		if (ReverbEditMessageBox != nullptr) ReverbEditMessageBox(text.GetText());
	}

	// The value as REVERBS writes a float: thousandths rounded half away from zero.
	FString FloatText(float v)
	{
		long m = std::lround(double(v) * 1000);
		FString text;
		// The sign is written separately because the whole part can be zero: -0.25 gives m = -250,
		// and -250 / 1000 alone would lose the minus; the result is "-0.250". Working in integers
		// also keeps the locale's decimal separator out of the text.
		text.Format("%s%ld.%03ld", m < 0 ? "-" : "", std::labs(m) / 1000, std::labs(m) % 1000);
		return text;
	}

	// A save name stays inside the user's folder: no folders, no climbing out.
	bool SafeSaveName(const char *name)
	{
		// Any ".." is refused, even inside a name such as "a..b", and so is an empty name.
		return name != nullptr && name[0] != 0 && strchr(name, '/') == nullptr &&
		       strchr(name, '\\') == nullptr && strstr(name, "..") == nullptr;
	}
} // namespace

CUSTOM_CVAR(Bool, eaxedit_test, false, CVF_NoInitCall, "hear the edited reverb environment everywhere")
{
	// With nothing selected this forces null, meaning no environment. Later selections update the
	// pointer themselves while the switch is on.
	ForcedEnvironment = self ? CurrentEnv : nullptr;
}
CVAR(String, reverbsavename, "", 0, "the file savereverbs writes, in the user's folder");
CVAR(Int, reverbedit_id1, 0, CVF_NoSet, "primary id of the next created environment");
CVAR(Int, reverbedit_id2, 0, CVF_NoSet, "secondary id of the next created environment");
CVAR(String, reverbedit_name, "", CVF_NoSet, "name of the next created environment");

// Returns primary * 256 + secondary. A copy of a built-in environment moves to a primary of 30 or
// above; a copy of any other stays under its source's primary and takes the first gap after the
// entries already there.
int S_FindFreeReverbID(const FReverbEnvironment *env)
{
	int primary = env->ID >> 8;
	if (env->Builtin)
	{
		primary = 30;
		for (int p = 30; p < 256; p++)
		{
			// Only secondary 0 is tested: if 30 << 8 = 7680 is taken and 31 << 8 = 7936 is not,
			// primary becomes 31.
			if (S_FindEnvironmentByID(p << 8) == nullptr)
			{
				primary = p;
				break;
			}
		}
	}
	int last = Environments != nullptr ? Environments->ID : 0;
	for (FReverbEnvironment *e = Environments != nullptr ? Environments->Next : nullptr; e != nullptr;
	     e = e->Next)
	{
		int p = e->ID >> 8;
		// Stopping here, and the gap test below, rely on the list being in ascending ID order.
		if (p > primary) break;
		if (p != primary) continue;
		// With (30,0), (30,1) and (30,3) in the list, last is 7681 on reaching (30,3); 3 > 1 + 1,
		// so the result is 7682, or (30,2).
		if ((last >> 8) == primary && (e->ID & 255) > (last & 255) + 1) return last + 1;
		last = e->ID;
	}
	// last is still 0 when the list head has ID 0 and no later entry uses this primary, so
	// numbering starts at secondary 0.
	if (last == 0 && env->Builtin) return primary << 8;
	return last + 1;
}

// Replaces or adds a trailing number until no environment has the name, ignoring case: "Cave"
// tries "Cave 1" first, while "Cave 2" finds itself taken and goes on to "Cave 3".
FString S_SuggestReverbName(const FReverbEnvironment *env)
{
	char text[32] = {};
	strncpy(text, env->Name, 31);
	size_t len = strlen(text);
	size_t digits = len;
	while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9')
		digits--;
	long n = digits < len ? atol(text + digits) : 0;
	size_t at = digits;
	if (at > 0 && text[at - 1] != ' ' && at < 31) text[at++] = ' ';
	for (long i = std::max(n, 1L); i <= 99999 && n <= 99999; i++)
	{
		char number[24];
		snprintf(number, sizeof number, "%ld", i);
		size_t start = at;
		// The buffer holds 31 characters and the terminator, so for a long name the number
		// overwrites the tail instead of running past the end.
		if (start + strlen(number) > 31) start = 31 - strlen(number);
		memcpy(text + start, number, strlen(number) + 1);
		if (EnvironmentNamed(text, true) == nullptr) return text;
	}
	return text;
}

void S_SelectEnvironment(const char *name)
{
	FReverbEnvironment *env = name != nullptr ? EnvironmentNamed(name, false) : nullptr;
	if (env == nullptr) return;
	CurrentEnv = env;
	// Must happen before any editing, since revertenvironment can only return to what is stored
	// here.
	SavedProperties = env->Properties;
	if (*eaxedit_test) ForcedEnvironment = env;
	int id = S_FindFreeReverbID(env);
	ForceInt("reverbedit_id1", id >> 8);
	ForceInt("reverbedit_id2", id & 255);
	ForceString("reverbedit_name", S_SuggestReverbName(env).GetText());
}

FString S_ReverbText(const std::vector<FReverbEnvironment *> &envs)
{
	FString out;
	for (const FReverbEnvironment *env : envs)
	{
		const FReverbProperties &props = env->Properties;
		// Keeps the index within 0 to 25; an environment number outside that range is compared
		// against entry 0.
		int basenum = props.Environment >= 0 && props.Environment < 26 ? props.Environment : 0;
		const FReverbProperties &base = DefaultEnvironments[basenum]->Properties;
		const uint8_t *p = reinterpret_cast<const uint8_t *>(&props);
		const uint8_t *b = reinterpret_cast<const uint8_t *>(&base);
		out.AppendFormat("\"%s\" %u %u\n{\n", env->Name, unsigned(env->ID >> 8), unsigned(env->ID & 255));
		for (int row = 0; row < 37; row++)
		{
			const FReverbFieldInfo &f = S_ReverbField(row);
			if (f.Kind == 2)
			{
				// For this kind Offset is a bit number in Flags, not a byte offset as in the other
				// rows.
				uint32_t bit = 1u << f.Offset;
				if ((props.Flags & bit) != (base.Flags & bit))
					out.AppendFormat("\t%s %s\n", f.Keyword, (props.Flags & bit) ? "true" : "false");
				continue;
			}
			// Only values that differ from the base environment are written, except row 0, which
			// always is. The comparison is on raw bytes, so floats that differ by less than a
			// thousandth are still written.
			if (row != 0 && memcmp(p + f.Offset, b + f.Offset, 4) == 0) continue;
			if (f.Kind == 0)
			{
				int v;
				memcpy(&v, p + f.Offset, 4);
				out.AppendFormat("\t%s %d\n", f.Keyword, v);
			}
			else
			{
				float v;
				memcpy(&v, p + f.Offset, 4);
				out.AppendFormat("\t%s %s\n", f.Keyword, FloatText(v).GetText());
			}
		}
		out += "}\n\n";
	}
	return out;
}

void S_FillReverbSaveList()
{
	// Entries hold plain pointers into the environment list and start unselected. Built-in
	// environments are left out.
	ReverbSaveList.clear();
	for (FReverbEnvironment *env = Environments; env != nullptr; env = env->Next)
	{
		if (!env->Builtin) ReverbSaveList.push_back({env, false});
	}
}

CCMD(reverbedit)
{
	AddCommandString("openmenu reverbedit");
}

CCMD(selectenvironment)
{
	S_SelectEnvironment(argv.argc() > 1 ? argv[1] : "Off");
}

CCMD(revertenvironment)
{
	if (CurrentEnv == nullptr) return;
	CurrentEnv->Properties = SavedProperties;
	// The properties are overwritten in place and the environment's address stays the same, so
	// this flag is what marks the change.
	CurrentEnv->Modified = true;
}

CCMD(createenvironment)
{
	if (CurrentEnv == nullptr) return;
	const char *name = *reverbedit_name;
	if (EnvironmentNamed(name, true) != nullptr)
	{
		FString text;
		text.Format("An environment with the name '%s' already exists", name);
		EditorMessage(text);
		return;
	}
	int id1 = *reverbedit_id1, id2 = *reverbedit_id2;
	// Each half is masked to 8 bits, so the ID always fits 16 bits: (30, 2) gives 7682.
	int id = (id1 & 255) * 256 + (id2 & 255);
	if (S_FindEnvironmentByID(id) != nullptr)
	{
		FString text;
		text.Format("An environment with the ID (%d, %d) already exists", id1, id2);
		EditorMessage(text);
		return;
	}
	auto *env = new FReverbEnvironment;
	// The environment needs its own copy of the name, because the selection below forces a new
	// value into reverbedit_name.
	char *copy = new char[strlen(name) + 1];
	memcpy(copy, name, strlen(name) + 1);
	env->Name = copy;
	env->ID = uint16_t(id);
	env->Properties = CurrentEnv->Properties;
	S_AddEnvironment(env);
	// Selecting the copy also takes a fresh snapshot and proposes the next free ID and name. The
	// source environment keeps whatever edits it had.
	S_SelectEnvironment(copy);
}

UNSAFE_CCMD(savereverbs)
{
	if (ReverbSaveList.empty()) return;
	const char *name = *reverbsavename;
	if (!SafeSaveName(name))
	{
		Printf("Save failed: '%s' is not a file name in the user's folder\n", name);
		// The list is emptied on failure as well as on success, so it has to be filled again
		// before another save.
		ReverbSaveList.clear();
		return;
	}
	std::vector<FReverbEnvironment *> chosen;
	for (const FReverbSaveEntry &entry : ReverbSaveList)
	{
		if (entry.Selected) chosen.push_back(entry.Env);
	}
	FString path = M_GetAppDataPath(true);
	if (path.Length() > 0 && path[path.Length() - 1] != '/') path += "/";
	path += name;
	// Opening for writing truncates an existing file of that name. With no entry selected the text
	// is empty, and so is the file.
	FILE *f = fopen(path.GetText(), "w");
	if (f == nullptr)
	{
		EditorMessage("Save failed");
	}
	else
	{
		FString text = S_ReverbText(chosen);
		fwrite(text.GetText(), 1, text.Length(), f);
		fclose(f);
	}
	ReverbSaveList.clear();
}
