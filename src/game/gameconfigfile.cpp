// The game's configuration file: which sections "tarvex.ini" has, what each holds, the order in
// which start-up reads them and the archive filters that decide where each CVar is written. The
// ini text itself is FConfigFile's; the object's life and the save commands are in configcommands.cpp.
#include "game/gameconfigfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "framework/console/bindings.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/files.h"
#include "framework/platform/system.h"
#include "simulation/gamedata/keyconf.h"
#include "framework/utility/userpaths.h"
#include "framework/utility/paths.h"
#include "framework/utility/programargs.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/version.h"

namespace
{
	// Archive filters: CVar flag sets matched against (flags & 0x43507), see C_ArchiveCVars.
	constexpr uint32_t FILTER_GLOBAL = CVF_Archive | CVF_GlobalConfig;
	// The unknown variants add CVF_Created, the bit that UNKNOWN_ENTRY_FLAGS gives a CVar made
	// from an unclaimed entry. It keeps such CVars out of the plain section of the same scope.
	constexpr uint32_t FILTER_GLOBAL_UNKNOWN = CVF_Archive | CVF_Created | CVF_GlobalConfig;
	constexpr uint32_t FILTER_USERINFO = CVF_Archive | CVF_UserInfo;
	constexpr uint32_t FILTER_USERINFO_MOD = FILTER_USERINFO | CVF_Created | CVF_Mod;
	constexpr uint32_t FILTER_ARCHIVE = CVF_Archive;
	constexpr uint32_t FILTER_SERVERINFO = CVF_Archive | CVF_ServerInfo;
	constexpr uint32_t FILTER_SERVERINFO_MOD = FILTER_SERVERINFO | CVF_Created | CVF_Mod;
	// Unlike the user and server pairs, the plain config-only filter already holds CVF_Created;
	// its mod variant adds just CVF_Mod.
	constexpr uint32_t FILTER_CONFIGONLY = CVF_Archive | CVF_Created | CVF_ConfigOnly;
	constexpr uint32_t FILTER_CONFIGONLY_MOD = FILTER_CONFIGONLY | CVF_Mod;
	constexpr uint32_t FILTER_UNKNOWN = CVF_Archive | CVF_Created;

	// An entry naming no CVar becomes a run-time string CVar carrying these on top of the section's
	// flags, so that it is written back to an "unknown" section instead of being lost.
	constexpr uint32_t UNKNOWN_ENTRY_FLAGS = CVF_Archive | CVF_Unsettable | CVF_Created;

	// Entries are stored in the file as written here, variables included, and just when the file
	// has no such section yet. Changing this list therefore does not reach a file that already has
	// the section.
	const char *const IWADSearchDefaults[] = {
	    ".",
	    "$DOOMWADDIR",
	    "$HOME/.config/tarvex",
	    "$HOME/.local/share/games/doom",
	    "/usr/local/share/doom",
	    "/usr/local/share/games/doom",
	    "/usr/share/doom",
	    "/usr/share/games/doom",
	    "/usr/local/share//doom",
	    "/usr/local/share//games/doom",
	};

	const char *const FileSearchDefaults[] = {
	    "$HOME/.config/tarvex",
	    "$HOME/.local/share/games/doom",
	    "/usr/local/share/",
	    "/usr/local/share//doom",
	    "/usr/local/share//games/doom",
	    "/usr/local/share/doom",
	    "/usr/local/share/games/doom",
	    "/usr/share/doom",
	    "/usr/share/games/doom",
	    "$DOOMWADDIR",
	};

	const char *const SoundfontSearchDefaults[] = {
	    "$HOME/.config/tarvex/soundfonts",
	    "$HOME/.config/tarvex/fm_banks",
	    "$HOME/.local/share/games/doom/soundfonts",
	    "$HOME/.local/share/games/doom/fm_banks",
	    "/usr/local/share/doom/soundfonts",
	    "/usr/local/share/doom/fm_banks",
	    "/usr/local/share/games/doom/soundfonts",
	    "/usr/local/share/games/doom/fm_banks",
	    "/usr/share/doom/soundfonts",
	    "/usr/share/doom/fm_banks",
	    "/usr/share/games/doom/soundfonts",
	    "/usr/share/games/doom/fm_banks",
	    "/usr/local/share//doom/soundfonts",
	    "/usr/local/share//doom/fm_banks",
	    "/usr/local/share//games/doom/soundfonts",
	    "/usr/local/share//games/doom/fm_banks",
	    "/usr/share/soundfonts",
	};

	const char IWADSearchComment[] = "# These are the directories to automatically search for IWADs.\n"
	                                 "# Each directory should be on a separate line, preceded by Path=\n";
	const char FileSearchComment[] = "# These are the directories to search for wads added with the -file\n"
	                                 "# command line parameter, if they cannot be found with the path\n"
	                                 "# as-is. Layout is the same as for IWADSearch.Directories\n";
	const char SoundfontSearchComment[] =
	    "# These are the directories to search for soundfonts that let listed in the menu.\n"
	    "# Layout is the same as for IWADSearch.Directories\n";
	const char AutoExecComment[] = "# Files to automatically execute when running the corresponding game.\n"
	                               "# Each file should be on its own line, preceded by Path=\n\n";
	const char GlobalAutoloadComment[] =
	    "# WAD files to always load. These are loaded after the IWAD but before\n"
	    "# any files added with -file. Place each file on its own line, preceded\n"
	    "# by Path=\n";
	const char DoomAutoloadComment[] =
	    "# Wad files to automatically load depending on the game and IWAD you are\n"
	    "# playing.  You may have have files that are loaded for all similar IWADs\n"
	    "# (the game) and files that are only loaded for particular IWADs. For example,\n"
	    "# any files listed under 'doom.Autoload' will be loaded for any version of Doom,\n"
	    "# but files listed under 'doom.doom2.Autoload' will only load when you are\n"
	    "# playing a Doom 2 based game (doom2.wad, tnt.wad or plutonia.wad), and files listed under\n"
	    "# 'doom.doom2.commercial.Autoload' only when playing doom2.wad.\n\n";

	// One step of the auto-load renames: SetupAutoloadSections hands both names to RenameSection.
	struct SectionRename
	{
		const char *OldName;
		const char *NewName;
	};

	// Names of the auto-load sections before the game families had dotted names.
	const SectionRename FlatAutoloadNames[] = {
	    {"Doom2.Autoload", "doom.id.doom2.commercial.Autoload"},
	    {"Doom2BFG.Autoload", "doom.id.doom2.bfg.Autoload"},
	    {"Plutonia.Autoload", "doom.id.doom2.plutonia.Autoload"},
	    {"TNT.Autoload", "doom.id.doom2.tnt.Autoload"},
	    {"Doom1.Autoload", "doom.id.doom1.registered.Autoload"},
	    {"DoomU.Autoload", "doom.id.doom1.ultimate.Autoload"},
	    {"DoomBFG.Autoload", "doom.id.doom1.bfg.Autoload"},
	    {"Freedoom.Autoload", "doom.freedoom.Autoload"},
	    {"Freedoom1.Autoload", "doom.freedoom.phase1.Autoload"},
	    {"Freedoom2.Autoload", "doom.freedoom.phase2.Autoload"},
	    {"FreeDM.Autoload", "doom.freedoom.freedm.Autoload"},
	    {"HereticSR.Autoload", "heretic.shadow.Autoload"},
	    {"HexenDK.Autoload", "hexen.deathkings.Autoload"},
	    {"Chex1.Autoload", "chex.chex1.Autoload"},
	    {"Chex3.Autoload", "chex.chex3.Autoload"},
	};

	// Names from before the commercial Doom games were grouped under "id".
	const SectionRename UngroupedDoomNames[] = {
	    {"doom.doom2.commercial.Autoload", "doom.id.doom2.commercial.Autoload"},
	    {"doom.doom2.bfg.Autoload", "doom.id.doom2.bfg.Autoload"},
	    {"doom.doom2.plutonia.Autoload", "doom.id.doom2.plutonia.Autoload"},
	    {"doom.doom2.tnt.Autoload", "doom.id.doom2.tnt.Autoload"},
	    {"doom.doom1.registered.Autoload", "doom.id.doom1.registered.Autoload"},
	    {"doom.doom1.ultimate.Autoload", "doom.id.doom1.ultimate.Autoload"},
	    {"doom.doom1.bfg.Autoload", "doom.id.doom1.bfg.Autoload"},
	};

	// The old single texture-resize setting, as (mode, multiplier) for values 1 to 24.
	const int HQResizeSplit[24][2] = {
	    {1, 2}, {1, 3}, {1, 4}, {2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}, {3, 4}, {4, 2}, {4, 3}, {4, 4},
	    {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}, {4, 5}, {4, 6}, {6, 2}, {6, 3}, {6, 4}, {6, 5}, {6, 6},
	};

	// Does nothing when no CVar has this name, so a migration step may name a setting that is not
	// registered.
	void ResetCVar(const char *name)
	{
		if (FBaseCVar *var = FindConsoleVariable(name)) var->ResetToDefault();
	}

	// The typed readers ask the CVar for a converted value, so they also work on a setting that
	// came in as a string CVar. The pointer must not be null; callers test it first.
	int CVarInt(FBaseCVar *var)
	{
		return var->GetValueAs(CVAR_Int).Int;
	}

	bool CVarBool(FBaseCVar *var)
	{
		return var->GetValueAs(CVAR_Bool).Bool != 0;
	}

	float CVarFloat(FBaseCVar *var)
	{
		return var->GetValueAs(CVAR_Float).Float;
	}

	// In these setters the union member that is filled and the type tag passed along must agree,
	// as the tag is what tells the CVar which member to read.
	void SetInt(FBaseCVar *var, int value)
	{
		UCVarValue v;
		v.Int = value;
		var->SetValue(v, CVAR_Int);
	}

	void SetBool(FBaseCVar *var, bool value)
	{
		UCVarValue v;
		v.Bool = value;
		var->SetValue(v, CVAR_Bool);
	}

	void SetFloat(FBaseCVar *var, float value)
	{
		UCVarValue v;
		v.Float = value;
		var->SetValue(v, CVAR_Float);
	}

	void SetIntIfExists(const char *name, int value)
	{
		if (FBaseCVar *var = FindConsoleVariable(name)) SetInt(var, value);
	}

	void SetBoolIfExists(const char *name, bool value)
	{
		if (FBaseCVar *var = FindConsoleVariable(name)) SetBool(var, value);
	}

	void SetFloatIfExists(const char *name, float value)
	{
		if (FBaseCVar *var = FindConsoleVariable(name)) SetFloat(var, value);
	}

	// Changes what the CVar falls back to, not a value the user chose; a later ResetToDefault
	// returns to the number given here.
	void SetDefaultInt(const char *name, int value)
	{
		if (FBaseCVar *var = FindConsoleVariable(name))
		{
			UCVarValue v;
			v.Int = value;
			var->SetDefaultFrom(v, CVAR_Int);
		}
	}

	void SetDefaultBool(const char *name, bool value)
	{
		if (FBaseCVar *var = FindConsoleVariable(name))
		{
			UCVarValue v;
			v.Bool = value;
			var->SetDefaultFrom(v, CVAR_Bool);
		}
	}

	// Colours as 0xRRGGBB; a colour CVar carries that in its native value.
	int ColorValue(FBaseCVar *var)
	{
		// GetValueNative reports the stored type through this variable. Colour and integer CVars
		// both keep the number in v.Int; other types go through the integer conversion.
		ECVarType type;
		UCVarValue v = var->GetValueNative(&type);
		return type == CVAR_Color || type == CVAR_Int ? v.Int : CVarInt(var);
	}

	void SetDefaultColor(const char *name, int rgb)
	{
		if (FBaseCVar *var = FindConsoleVariable(name))
		{
			UCVarValue v;
			v.Int = rgb;
			// The same number is tagged as a colour for a true colour CVar and as a plain integer
			// for the rest, matching the cases ColorValue reads back.
			var->SetDefaultFrom(v, var->GetRealType() == CVAR_Color ? CVAR_Color : CVAR_Int);
		}
	}

	// The game-type defaults: Heretic and Hexen want their own message and automap colours.
	void ApplyGameTypeDefaults(int gametype)
	{
		// Types without a branch here keep the general defaults.
		if (gametype == 1)
		{
			SetDefaultInt("am_colorset", 1);
		}
		else if (gametype == 2 || gametype == 4)
		{
			SetDefaultBool("wi_percents", false);
			SetDefaultBool("con_centernotify", true);
			SetDefaultBool("snd_pitched", true);
			SetDefaultInt("msg0color", 9);
			SetDefaultInt("msgmidcolor", 9);
			SetDefaultInt("msgmidcolor2", 10);
			SetDefaultColor("am_wallcolor", 0x543B17);
			SetDefaultColor("am_fdwallcolor", 0xD0B085);
			SetDefaultColor("am_cdwallcolor", 0x734323);
			SetDefaultInt("wipetype", 0);

			// Files from before the game had its own automap colours still hold the old defaults.
			FBaseCVar *wall = FindConsoleVariable("am_wallcolor");
			FBaseCVar *fdwall = FindConsoleVariable("am_fdwallcolor");
			FBaseCVar *cdwall = FindConsoleVariable("am_cdwallcolor");
			// The three colours are judged together: if just one differs from the old set, the
			// user has picked colours and none is touched. The new defaults were set above, so the
			// reset lands on them, am_wallcolor for example going from 0x2C1808 to 0x543B17.
			if (wall != nullptr && fdwall != nullptr && cdwall != nullptr && ColorValue(wall) == 0x2C1808 &&
			    ColorValue(fdwall) == 0x887058 && ColorValue(cdwall) == 0x4C3820)
			{
				wall->ResetToDefault();
				fdwall->ResetToDefault();
				cdwall->ResetToDefault();
			}

			if (gametype != 4) SetDefaultColor("color", 0x3F6040);
			SetDefaultInt("am_colorset", 3);
		}
		else if (gametype == 8)
		{
			SetDefaultInt("wipetype", 3);
			SetDefaultInt("am_colorset", 2);
		}
	}

	// The index is the table number given to C_BindingTable. ReadBindings and ArchiveGameSections
	// both count through it, so a changed order would load one table's keys into another.
	const char *const BindingSections[3] = {"Bindings", "DoubleBindings", "AutomapBindings"};
} // namespace

// A path given with "-config" wins and is used as typed; otherwise the user's standard path is
// taken.
FString GetConfigPath(bool tryProgDir)
{
	if (const char *path = ProgramArgs.OptionValue("-config")) return path;
	// There is no configuration beside the program on this platform: the flag changes nothing.
	(void)tryProgDir;
	return M_GetConfigPath();
}

// Loads the ini text and fills in missing search sections, but applies no setting yet: CVars and
// bindings change only when the reading methods below are called.
FGameConfigFile::FGameConfigFile()
{
	SetPath(GetConfigPath(true).GetText());
	Load();
	SetPath(GetConfigPath(false).GetText());
	// Nothing is written back over an existing file until its bindings have been read: a run
	// that fails early must not replace the user's settings with the defaults.
	WriteAllowed = false;
	// While this is false the ".Mod" sections are left alone by saves. ArchiveSection empties what
	// it rewrites, so a save before ReadModCVarSections would otherwise wipe settings that were
	// never loaded.
	ModSections = false;

	struct SearchSection
	{
		const char *Name;
		const char *const *Defaults;
		size_t Count;
		const char *Comment;
	};
	const SearchSection searches[] = {
	    {"IWADSearch.Directories", IWADSearchDefaults, std::size(IWADSearchDefaults), IWADSearchComment},
	    {"FileSearch.Directories", FileSearchDefaults, std::size(FileSearchDefaults), FileSearchComment},
	    {"SoundfontSearch.Directories", SoundfontSearchDefaults, std::size(SoundfontSearchDefaults),
	     SoundfontSearchComment},
	};
	for (const SearchSection &search : searches)
	{
		// The section's presence decides, not its content, so a list the user has shortened is not
		// filled up again.
		if (!SelectSection(search.Name))
		{
			SelectSection(search.Name, true);
			// The key "Path" is repeated, one entry per directory, in the order of the table.
			for (size_t i = 0; i < search.Count; i++)
				SetValue("Path", search.Defaults[i], true);
		}
		// Set on every start, also for a section that was already in the file.
		SetSectionComment(search.Name, search.Comment);
	}
}

FGameConfigFile::~FGameConfigFile() = default;

void FGameConfigFile::WriteHeader(FileSys::FileWriter *writer)
{
	writer->Printf("# This file was generated by Tarvex %s on %s\n", GetVersionString(), CurrentTimeString());
}

// Applies the entries of the section selected last, so a successful SelectSection must come first.
// The flags matter only for an entry that has no CVar yet; an existing CVar keeps its own.
void FGameConfigFile::ReadCVarSection(uint32_t flags)
{
	const char *key;
	const char *value;
	while (NextEntry(key, value))
	{
		FBaseCVar *var = FindConsoleVariable(key);
		if (var == nullptr) var = C_CreateCVar(key, CVAR_String, flags | UNKNOWN_ENTRY_FLAGS);
		// A name for which no CVar could be made is skipped, and the rest of the section is still
		// read.
		if (var == nullptr) continue;
		// Skips SetValue for a setting that already holds this value. The comparison is by text:
		// "1" against "1.0" counts as a change.
		if (KeepUnchangedSettings)
		{
			const char *held = var->GetValueAs(CVAR_String).String;
			if (held != nullptr && strcmp(held, value) == 0) continue;
		}
		var->SetValue(value);
	}
}

// Never creates the section: when it is absent, the CVars keep their values and the result is
// false.
bool FGameConfigFile::ReadSectionIfPresent(const char *name, uint32_t flags)
{
	if (!SelectSection(name)) return false;
	ReadCVarSection(flags);
	return true;
}

// Migration comes last because it works on the values just read. An old setting the program no
// longer registers has by then become a string CVar, which is how the steps can find it by name.
void FGameConfigFile::DoGlobalSetup()
{
	// Read first, so that a name present in both sections ends with the value from
	// "GlobalSettings".
	ReadSectionIfPresent("GlobalSettings.Unknown", CVF_GlobalConfig);
	ReadSectionIfPresent("GlobalSettings", CVF_GlobalConfig);

	if (SelectSection("LastRun"))
	{
		// Without a version nothing is migrated, as in a new file. Text that is not a number gives
		// 0 from strtod and runs all the steps.
		if (const char *version = GetValue("Version")) MigrateOldVersion(strtod(version, nullptr));
	}
}

// Brings settings from an older file up to date. The steps run in ascending order and build on
// each other: a file at 216 skips those up to 216 and runs 217 and later. A new step belongs at
// the end, with its own higher number.
void FGameConfigFile::MigrateOldVersion(double version)
{
	if (version < 207) ResetCVar("snd_midiprecache");
	if (version < 208)
	{
		// The weapon slots moved out of the configuration file.
		bool more = FirstSection();
		// RemoveCurrentSection takes the place of NextSection in the loop; calling both after a
		// removal would pass over a section unseen.
		while (more)
		{
			const char *name = CurrentSectionName();
			size_t len = strlen(name);
			// The suffix has 12 characters and something must stand before it: "Doom.WeaponSlots"
			// has 16, so the comparison starts at offset 4.
			if (len > 12 && strcasecmp(name + len - 12, ".WeaponSlots") == 0)
				more = RemoveCurrentSection();
			else
				more = NextSection();
		}
	}
	if (version < 209) ResetCVar("dimamount");
	if (version < 210)
	{
		// This edits the file's section, not the live key tables; the keys take effect when
		// ReadBindings reads it. Without the section nothing is written.
		if (SelectSection("Hexen.Bindings"))
		{
			SetValue("6", "use ArtiPork");
			SetValue("5", "use ArtiInvulnerability2");
		}
	}
	if (version < 213)
	{
		FBaseCVar *var = FindConsoleVariable("snd_channels");
		// Counts of 64 and above are kept as the user's choice.
		if (var != nullptr && CVarInt(var) <= 63) var->ResetToDefault();
	}
	if (version < 214)
	{
		for (const char *name :
		     {"hud_scale", "st_scale", "hud_althudscale", "con_scale", "con_scaletext", "uiscale"})
			ResetCVar(name);
	}
	if (version < 215) ResetCVar("snd_hrtf");
	if (version < 216)
	{
		if (FBaseCVar *old = FindConsoleVariable("gl_texture_hqresize"))
		{
			int value = CVarInt(old);
			int mode = 0;
			int mult = 1;
			// Value 18, for example, reads row 17 and gives mode 4 with multiplier 5. Zero and
			// values outside the table leave mode 0 and multiplier 1.
			if (value >= 1 && value <= 24)
			{
				mode = HQResizeSplit[value - 1][0];
				mult = HQResizeSplit[value - 1][1];
			}
			SetIntIfExists("gl_texture_hqresizemode", mode);
			SetIntIfExists("gl_texture_hqresizemult", mult);
		}
	}
	if (version < 217)
	{
		if (FBaseCVar *var = FindConsoleVariable("vid_scalemode"))
		{
			int mode = CVarInt(var);
			// Both tests use the value read before the change; a 3 that becomes 2 must not go on
			// to become 6.
			if (mode == 3)
				SetInt(var, 2);
			else if (mode == 2)
				SetInt(var, 6);
		}
	}
	if (version < 219)
	{
		FBaseCVar *stretched = FindConsoleVariable("vid_scale_customstretched");
		if (stretched != nullptr)
			SetFloatIfExists("vid_scale_custompixelaspect", CVarBool(stretched) ? 1.2f : 1.0f);
		if (FBaseCVar *var = FindConsoleVariable("vid_scalemode"))
		{
			int mode = CVarInt(var);
			// Sees the numbers left by the step for 217: an older file's 3 is 2 by now and ends
			// with linear scaling off, while a 3 from a file at 217 or 218 turns it on. Only mode
			// 1 is renumbered here.
			if (mode == 1)
			{
				SetInt(var, 0);
				SetBoolIfExists("vid_scale_linear", true);
			}
			else if (mode == 3 || mode == 4)
			{
				SetBoolIfExists("vid_scale_linear", true);
			}
			else
			{
				SetBoolIfExists("vid_scale_linear", false);
			}
		}
	}
	if (version < 220)
	{
		// The old names are copied to the new ones; if the old CVar does not exist, the new one
		// keeps its value.
		if (FBaseCVar *gamma = FindConsoleVariable("Gamma")) SetFloatIfExists("vid_gamma", CVarFloat(gamma));
		if (FBaseCVar *full = FindConsoleVariable("fullscreen"))
			SetBoolIfExists("vid_fullscreen", CVarInt(full) != 0);
	}
	if (version < 221)
	{
		FBaseCVar *noprescale = FindConsoleVariable("m_noprescale");
		// A missing m_noprescale counts as false, so the old scaling is folded into the new
		// factors: a sensitivity of 2 becomes 6 across and 4 up and down. The step for 224 then
		// halves the first to 3.
		bool unscaled = noprescale != nullptr && CVarBool(noprescale);
		float xfactor = unscaled ? 1.0f : 3.0f;
		float yfactor = unscaled ? 1.0f : 2.0f;
		if (FBaseCVar *sens = FindConsoleVariable("mouse_sensitivity"))
		{
			float s = CVarFloat(sens);
			SetFloatIfExists("m_sensitivity_x", xfactor * s);
			SetFloatIfExists("m_sensitivity_y", yfactor * s);
		}
		SetIntIfExists("adl_volume_model", 0);
		if (FBaseCVar *targets = FindConsoleVariable("gl_texture_hqresize_targets"))
		{
			int bits = CVarInt(targets);
			// Bit 8 joins only where bit 1 is set: 5 becomes 13, while 4 stays 4.
			if (bits & 1) SetInt(targets, bits | 8);
		}
	}
	if (version < 223)
	{
		// The new setting has the opposite sense, hence the negation.
		if (FBaseCVar *sound = FindConsoleVariable("i_soundinbackground"))
			SetBoolIfExists("i_pauseinbackground", !CVarBool(sound));
	}
	if (version < 224)
	{
		// Halves whatever stands there now, including the value the step for 221 may just have
		// set. Running it twice on the same settings would halve them twice.
		if (FBaseCVar *var = FindConsoleVariable("m_sensitivity_x")) SetFloat(var, CVarFloat(var) * 0.5f);
	}
	if (version < 225)
	{
		if (FBaseCVar *var = FindConsoleVariable("gl_lightmode"))
		{
			int mode = CVarInt(var);
			// 16 becomes 2 and 8 becomes 1; other old modes, an old 1 or 2 among them, become 0.
			SetInt(var, mode == 16 ? 2 : mode == 8 ? 1 : 0);
		}
	}
}

// A section already in the file keeps its entries; a new one gets the single default path. Moving
// it is left to the caller, so that start-up can order the file and AddAutoExecFiles need not
// disturb it.
void FGameConfigFile::CreateAutoExecSection(const char *section, bool moveFirst)
{
	if (!SelectSection(section))
	{
		SelectSection(section, true);
		FString path = M_GetAutoexecPath();
		SetValue("Path", path.GetText());
	}
	if (moveFirst) MoveSectionFirst(section);
}

// Renames come before the new sections are made, so old entries are carried over under the names
// the rest of the method works with. After that, what is moved to the front last stands highest:
// the file opens with the IWAD, file and soundfont searches, then the AutoExec sections from Doom
// to Chex, then "Global.Autoload".
void FGameConfigFile::SetupAutoloadSections(const TDynArray<FString> &autonames)
{
	const char *lastVersion = nullptr;
	if (SelectSection("LastRun")) lastVersion = GetValue("Version");
	double version = lastVersion != nullptr ? strtod(lastVersion, nullptr) : 0;
	// One table is enough for a file: the flat names lead straight to the "id" names. A file
	// without a version is treated as the oldest here, although DoGlobalSetup migrates nothing for
	// it.
	if (lastVersion == nullptr || version < 211)
	{
		for (size_t i = std::size(FlatAutoloadNames); i-- > 0;)
			RenameSection(FlatAutoloadNames[i].OldName, FlatAutoloadNames[i].NewName);
	}
	else if (version < 218)
	{
		for (const SectionRename &rename : UngroupedDoomNames)
			RenameSection(rename.OldName, rename.NewName);
	}

	for (const FString &autoname : autonames)
	{
		// "doom.id.doom2" gives "doom.id.doom2.Autoload", "doom.id.Autoload" and "doom.Autoload".
		FString name = autoname;
		while (!name.IsEmpty())
		{
			FString section = name + ".Autoload";
			EnsureSectionFirst(section.GetText());
			long dot = name.LastIndexOf('.');
			// No dot left means the family itself, such as "doom", has just been handled.
			if (dot < 0) break;
			name.Truncate(size_t(dot));
		}
	}
	EnsureSectionFirst("Global.Autoload");

	// Listed backwards, as each one goes to the front: Doom, coming last, ends above the others.
	for (const char *game : {"Chex", "Strife", "Hexen", "Heretic", "Doom"})
	{
		FString section = FString(game) + ".AutoExec";
		CreateAutoExecSection(section.GetText(), true);
	}

	MoveSectionFirst("SoundfontSearch.Directories");
	MoveSectionFirst("FileSearch.Directories");
	MoveSectionFirst("IWADSearch.Directories");

	SetSectionComment("Doom.AutoExec", AutoExecComment);
	SetSectionComment("Global.Autoload", GlobalAutoloadComment);
	SetSectionComment("Doom.Autoload", DoomAutoloadComment);
}

// Loads the keys for one game and reopens saving, which the constructor had closed. LastGame is
// kept for ReadNetServerInfo.
void FGameConfigFile::ReadBindings(const char *game)
{
	LastGame = game;
	// Until the tables are whole again they hold nothing worth keeping: a start-up that fails
	// while loading them must not save the emptied tables over the player's keys.
	WriteAllowed = false;
	C_SetDefaultBindings();
	for (int table = 0; table < 3; table++)
	{
		FString section;
		section.Format("%s.%s", game, BindingSections[table]);
		// A table whose section is missing keeps the default keys set above.
		if (!SelectSection(section.GetText())) continue;
		FKeyBindings *bindings = C_BindingTable(table);
		// An existing section replaces the defaults completely. Without this, a key the user had
		// unbound would come back with its default command on each start.
		bindings->UnbindAll();
		const char *key;
		const char *value;
		while (NextEntry(key, value))
			bindings->SetBindByKeyName(key, value);
	}
	WriteAllowed = true;
}

// The order matters: ApplyGameTypeDefaults needs the automap colours from "ConsoleVariables" to
// recognise the old set, and its defaults must stand before the server and player sections are
// read over them.
void FGameConfigFile::ReadCVars(const char *game)
{
	LastGame = game;
	FString section;
	section.Format("%s.UnknownConsoleVariables", game);
	ReadSectionIfPresent(section.GetText(), 0);
	section.Format("%s.ConfigOnlyVariables", game);
	ReadSectionIfPresent(section.GetText(), 0);
	section.Format("%s.ConsoleVariables", game);
	ReadSectionIfPresent(section.GetText(), 0);

	ApplyGameTypeDefaults(GameSessionService->GameType());

	section.Format("%s.LocalServerInfo", game);
	ReadSectionIfPresent(section.GetText(), 0);
	section.Format("%s.Player", game);
	ReadSectionIfPresent(section.GetText(), 0);

	section.Format("%s.ConsoleAliases", game);
	if (SelectSection(section.GetText()))
	{
		const char *key;
		const char *value;
		FString name;
		bool haveName = false;
		// An alias is stored as a "Name" entry followed by its "Command". A command without a name
		// before it is ignored, and of two names in a row the second counts.
		while (NextEntry(key, value))
		{
			if (strcasecmp(key, "Name") == 0)
			{
				name = value;
				haveName = true;
			}
			else if (strcasecmp(key, "Command") == 0)
			{
				if (haveName) C_SetAlias(name.GetText(), value);
				// The name is used up, so a second "Command" does not redefine the same alias.
				haveName = false;
			}
		}
	}
}

// The flags put an entry whose mod CVar does not exist yet back where it came from: one from
// "Player.Mod" gets archive, created, user-info and mod, the set in FILTER_USERINFO_MOD, and so
// returns to that section on saving.
void FGameConfigFile::ReadModCVarSections(const char *game)
{
	FString section;
	section.Format("%s.Player.Mod", game);
	ReadSectionIfPresent(section.GetText(), CVF_UserInfo | CVF_Mod | CVF_Hidden);
	section.Format("%s.LocalServerInfo.Mod", game);
	ReadSectionIfPresent(section.GetText(), CVF_ServerInfo | CVF_Mod | CVF_Hidden);
	section.Format("%s.ConfigOnlyVariables.Mod", game);
	ReadSectionIfPresent(section.GetText(), CVF_ConfigOnly | CVF_Mod | CVF_Hidden);
	// From here on saves rewrite the ".Mod" sections too, and ReadNetServerInfo reads its own.
	ModSections = true;
}

// Needs LastGame, so ReadBindings or ReadCVars must have run before. Its values go over those from
// "LocalServerInfo", which ReadCVars has applied.
void FGameConfigFile::ReadNetServerInfo()
{
	FString section;
	section.Format("%s.NetServerInfo", LastGame.GetText());
	ReadSectionIfPresent(section.GetText(), 0);
	if (ModSections)
	{
		section.Format("%s.NetServerInfo.Mod", LastGame.GetText());
		ReadSectionIfPresent(section.GetText(), CVF_ServerInfo | CVF_Mod | CVF_Hidden);
	}
}

// Appends to the list without clearing it, in the order of the file.
void FGameConfigFile::AddAutoExecFiles(TDynArray<FString> &list, const char *game)
{
	FString section;
	section.Format("%s.AutoExec", game);
	CreateAutoExecSection(section.GetText(), false);
	SelectSection(section.GetText());
	const char *key;
	const char *value;
	while (NextEntry(key, value))
	{
		if (strcasecmp(key, "Path") != 0 || *value == '\0') continue;
		FString expanded = ExpandVariables(value);
		// Variables are expanded just for the list; the file keeps its text. A path that does not
		// exist is dropped without a message.
		if (FileExists(expanded.GetText())) list.Push(expanded);
	}
}

// Emptying first removes entries for CVars that no longer match the filter; otherwise they would
// linger and be read again at the next start.
void FGameConfigFile::ArchiveSection(const char *name, uint32_t filter)
{
	SelectSection(name, true);
	EmptyCurrentSection();
	C_ArchiveCVars(this, filter);
}

// The version stamp belongs with the migrated values: if they were saved under the old number, the
// next start would migrate them again and, for one, halve m_sensitivity_x once more.
void FGameConfigFile::ArchiveGlobalSections()
{
	SelectSection("LastRun", true);
	EmptyCurrentSection();
	FString version;
	version.Format("%d", GAMECONFIG_VERSION);
	SetValue("Version", version.GetText());

	ArchiveSection("GlobalSettings", FILTER_GLOBAL);
	ArchiveSection("GlobalSettings.Unknown", FILTER_GLOBAL_UNKNOWN);
}

// Rewrites one game's sections from the live CVars, aliases and key tables, under the names the
// reading methods look for.
void FGameConfigFile::ArchiveGameSections(const char *game)
{
	FString section;
	// Builds the full name in the shared string above, so a suffix must not point into that
	// string.
	auto archive = [&](const char *suffix, uint32_t filter)
	{
		section.Format("%s.%s", game, suffix);
		ArchiveSection(section.GetText(), filter);
	};

	archive("Player", FILTER_USERINFO);
	if (ModSections) archive("Player.Mod", FILTER_USERINFO_MOD);
	archive("ConsoleVariables", FILTER_ARCHIVE);

	// In a net game only the node of player 0 keeps the session's rules; the others would
	// overwrite their own preferences with the host's.
	bool netgame = GameSessionService->NetGame();
	int consoleplayer = GameSessionService->ConsolePlayer();
	// Stays null on the other nodes of a net game, which leaves both server sections in their
	// files as they were.
	const char *serverSection = nullptr;
	if (!netgame)
		serverSection = "LocalServerInfo";
	else if (consoleplayer == 0)
		serverSection = "NetServerInfo";
	if (serverSection != nullptr)
	{
		archive(serverSection, FILTER_SERVERINFO);
		if (ModSections)
		{
			// Gives "LocalServerInfo.Mod" or "NetServerInfo.Mod", the names that
			// ReadModCVarSections and ReadNetServerInfo read.
			FString modSuffix = FString(serverSection) + ".Mod";
			archive(modSuffix.GetText(), FILTER_SERVERINFO_MOD);
		}
	}

	archive("ConfigOnlyVariables", FILTER_CONFIGONLY);
	if (ModSections) archive("ConfigOnlyVariables.Mod", FILTER_CONFIGONLY_MOD);
	archive("UnknownConsoleVariables", FILTER_UNKNOWN);

	section.Format("%s.ConsoleAliases", game);
	SelectSection(section.GetText(), true);
	// An alias deleted during the run would otherwise return from its old entry.
	EmptyCurrentSection();
	C_ArchiveAliases(this);

	SaveKeySections(this, game);

	// These sections must stand for the whole table, since ReadBindings treats a key missing from
	// an existing section as unbound.
	for (int table = 0; table < 3; table++)
	{
		section.Format("%s.%s", game, BindingSections[table]);
		SelectSection(section.GetText(), true);
		EmptyCurrentSection();
		C_BindingTable(table)->ArchiveBindings(this);
	}
}
