// FGameConfigFile: the layout of the per-user "tarvex.ini" on top of FConfigFile's ini text: the
// search, auto-load and auto-exec sections, the engine-wide and per-game CVar, alias and binding
// sections, the defaults of a fresh file and the migration of older ones. configcommands.cpp owns
// the one instance of a run (ActiveConfig) and the commands that save it.
#pragma once

#include <cstdint>

#include "configfile.h"
#include "fstring.h"
#include "tarray.h"

class FProgramArgs;

// What the configuration needs from the platform layer and from subsystems built after it (key
// bindings, the game definitions, the network game). The platform entries start out pointing at
// the platform layer; start-up fills the others as their subsystems exist. Any entry may be null,
// and the step that needs it is then skipped or falls back as noted.
struct FGameConfigHooks
{
	// The per-user configuration and auto-exec file paths (M_GetConfigPath, M_GetAutoexecPath).
	// Null: "tarvex.ini" and "autoexec.cfg" in the working directory.
	FString (*ConfigPath)(bool tryProgDir);
	FString (*AutoexecPath)();

	// Key bindings: table 0 normal, 1 double-click, 2 automap. Null: binding sections are neither
	// read nor emptied, so a file's bindings survive a run without a binding layer.
	void (*SetDefaultBindings)();
	void (*UnbindAll)(int table);
	void (*SetBindByKeyName)(int table, const char *key, const char *command);
	// Writes the table into the configuration's current section.
	void (*ArchiveBindings)(int table, FConfigFile *config);
	// Writes the bindings of every KEYCONF key section into the sections named by the prefix,
	// the key section's name and ".Bindings" / ".DoubleBindings".
	void (*ArchiveKeySections)(FConfigFile *config, const char *prefix);

	// The GAMEINFO game type (1 Doom, 2 Heretic, 4 Hexen, 8 Strife); null: no game defaults.
	int (*GameType)();
	// The chosen game's configuration name; null or empty: only the global sections are saved.
	const char *(*GameConfigName)();
	// Whether a network game runs and which player this node is; null: a local game, player 0.
	bool (*NetGame)();
	int (*ConsolePlayer)();

	// Opens a folder in the desktop's file manager (I_OpenShellFolder).
	void (*OpenShellFolder)(const char *path);
	// Reports a failed final save (I_ReportConfigSaveFailure); null: the same text is printed to
	// standard output here.
	void (*ReportSaveFailure)(const char *path);
};
extern FGameConfigHooks GameConfigHooks;

// The version stored in "LastRun"; files with a lower one are migrated on load.
constexpr int GAMECONFIG_VERSION = 225;

// The "-config" option's value when given, else the per-user configuration path.
FString GetConfigPath(bool tryProgDir);

class FGameConfigFile : public FConfigFile
{
public:
	// Loads GetConfigPath(true) and saves to GetConfigPath(false); a missing or unreadable file
	// leaves an empty configuration. The search sections get their defaults and comments.
	FGameConfigFile();
	~FGameConfigFile() override;

	// Engine-wide CVars, then the migration of files written by older versions.
	void DoGlobalSetup();
	// Renames old auto-load sections and puts the search, auto-exec and auto-load sections at the
	// front of the file; `autonames` are the IWAD descriptions' Autoname values.
	void SetupAutoloadSections(const TDynArray<FString> &autonames);
	void ReadBindings(const char *game);
	void ReadCVars(const char *game);
	// Runs after the mods' CVARINFO definitions exist.
	void ReadModCVarSections(const char *game);
	void ReadNetServerInfo();
	// Appends the existing files of the game's auto-exec section to `list`.
	void AddAutoExecFiles(TDynArray<FString> &list, const char *game);

	// Fill the sections just before FConfigFile::Save.
	void ArchiveGlobalSections();
	void ArchiveGameSections(const char *game);

	bool ModSectionsRead() const { return ModSections; }

protected:
	void WriteHeader(FileSys::FileWriter *writer) override;

private:
	void ReadCVarSection(uint32_t flags);
	bool ReadSectionIfPresent(const char *name, uint32_t flags);
	void MigrateOldVersion(double version);
	void CreateAutoExecSection(const char *section, bool moveFirst);
	void ArchiveSection(const char *name, uint32_t filter);

	bool ModSections = false;
	FString LastGame; // the game name of the last ReadBindings or ReadCVars
};
