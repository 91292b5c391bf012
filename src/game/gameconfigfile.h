// FGameConfigFile: the layout of the per-user "tarvex.ini" on top of FConfigFile's ini text: the
// search, auto-load and auto-exec sections, the engine-wide and per-game CVar, alias and binding
// sections, the defaults of a fresh file and the migration of older ones. configcommands.cpp owns
// the one instance of a run (ActiveConfig) and the commands that save it.
#pragma once

#include <cstdint>

#include "framework/utility/configfile.h"
#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

class FProgramArgs;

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
	// Set while the saved file is read again in play: a setting that already holds the saved
	// value is not set again, so a game rule that did not change sends no network command and a
	// setting that takes effect on a restart does not say so.
	bool KeepUnchangedSettings = false;
	// The game's key bindings were read whole: until then its sections hold nothing to save.
	bool BindingsRead() const { return WriteAllowed; }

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
