// The savegame file: a zip of the load menu's picture, a header naming engine, version and data
// files, the game-wide state and one level snapshot (levelsnapshot.h) per visited level of the
// hub. Saves and loads are requested anywhere and carried out by the game ticker at a tic's start.
#include "simulation/scriptbindings/eventhandlers.h"
#include "game/savegame.h"
#include "game/conversation.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <zlib.h>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "game/menurequests.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/files.h"
#include "framework/filesystem/filesystem.h"
#include "framework/platform/system.h"
#include "framework/textures/formats/pngwrite.h"
#include "game/gameflow.h"
#include "game/framedisplay.h"
#include "game/gameflowservices.h"
#include "game/netcommands.h"
#include "game/gameserializer.h"
#include "framework/utility/systemclock.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/lightsources.h"
#include "game/levelsnapshot.h"
#include "framework/utility/programargs.h"
#include "framework/utility/random.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/utility/paths.h"
#include "game/bots.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/filesystem/resourcefile.h"
#include "simulation/levelscripts/acsstrings.h"
#include "framework/utility/services/menuservice.h"
#include "game/savegamepresentation.h"
#include "simulation/gamedata/statistics.h"
#include "simulation/gamedata/actors/nativestructs.h"
#include "framework/utility/stringtable.h"
#include "game/userinfo.h"
#include "framework/utility/userpaths.h"
#include "framework/utility/version.h"
#include "framework/utility/zipwriter.h"
#include "simulation/records/levelflags.h"
#include "simulation/maploading/mapdata.h"

FString pendingsavefile, pendingsavetitle, pendingloadfile, lastsavegamefile;
FString requestedsavefile, requestedsavetitle;
bool savependingsend = false;
FString sentsavefile, sentsavetitle;
bool savegamewriting = false;
int32_t loadedleveltime = 0;

CUSTOM_CVAR(Int, autosavecount, 4, CVF_Archive | CVF_GlobalConfig, "number of autosave slots")
{
	if (self < 0) self = 0;
}
CVAR(Int, autosavenum, 0, CVF_Archive | CVF_GlobalConfig | CVF_NoSet, "autosave slot used last");
CVAR(Int, disableautosave, 0, CVF_Archive | CVF_GlobalConfig,
     "1: no autosave at level start; 2: no script autosaves either");
CUSTOM_CVAR(Int, quicksaverotationcount, 4, CVF_Archive | CVF_GlobalConfig, "number of quicksave slots")
{
	if (self <= 0) self = 1;
}
CVAR(Bool, quicksaverotation, true, CVF_Archive | CVF_GlobalConfig, "quicksaves rotate through slots");
CVAR(Int, quicksavenum, -1, CVF_Archive | CVF_GlobalConfig | CVF_NoSet, "quicksave slot used last");
CVAR(Bool, saveloadconfirmation, false, CVF_Archive | CVF_GlobalConfig, "ask before saving or loading");
CVAR(Bool, cl_waitforsave, true, CVF_Archive | CVF_GlobalConfig, "stop the game clock while saving");
CVAR(Bool, longsavemessages, false, CVF_Archive | CVF_GlobalConfig, "name the file after a save");
CVAR(Bool, storesavepic, true, CVF_Archive | CVF_GlobalConfig, "store a picture of the view in savegames");
CVAR(Bool, save_formatted, false, CVF_Archive | CVF_GlobalConfig, "write savegame documents indented");
CVAR(String, save_dir, "", CVF_Archive | CVF_GlobalConfig, "folder for savegames in place of the user's");

namespace
{
	constexpr uint32_t UnsavedCVarFlags = CVF_NotSaved | CVF_Hidden | CVF_ConfigOnly;

	FString TimeText()
	{
		time_t now = time(nullptr);
		struct tm local;
		localtime_r(&now, &local);
		char text[64];
		strftime(text, sizeof(text), "%F %T", &local);
		return text;
	}

	const char *Text(const char *key)
	{
		return GStringTable.GetString(key);
	}

	// A reader failure: the key's text with the file in place of "%s", and the extra text.
	class CSavegameLoadError
	{
	public:
		FString Message;
	};

	[[noreturn]] void LoadError(const char *key, const char *extra = "")
	{
		FString text = Text(key);
		text.Substitute("%s", pendingloadfile.GetText());
		CSavegameLoadError error;
		error.Message.Format("%s %s\n", text.GetText(), extra);
		throw error;
	}

	FCompressedBuffer StoredMember(const char *name, const TDynArray<uint8_t> &bytes)
	{
		FCompressedBuffer b{};
		b.Size = b.CompressedSize = bytes.Size();
		b.Method = 0;
		b.Buffer = new char[bytes.Size() > 0 ? bytes.Size() : 1];
		if (bytes.Size() > 0) memcpy(b.Buffer, bytes.Data(), bytes.Size());
		b.CRC32 = crc32(0, reinterpret_cast<const uint8_t *>(b.Buffer), unsigned(bytes.Size()));
		b.FileName = name;
		return b;
	}

	bool PutSavePic(FileSys::FileWriter *file, int width, int height, const char *title, const char *map)
	{
		bool image = false;
		if (*storesavepic && (D_HasRenderDevice() || D_SoftwareModeActive()) && consoleplayer >= 0 &&
		    consoleplayer < MAXPLAYERS)
			D_DrawInterpolatedView([&]
			                       { image = WriteSavePic(&players[consoleplayer], file, width, height); });
		else
			image = M_WriteDummyPNG(file);
		FString software;
		software.Format("Tarvex %.99s", GetVersionString());
		return image && M_AppendPNGText(file, "Software", software.GetText()) &&
		       M_AppendPNGText(file, "Title", title) && M_AppendPNGText(file, "Current Map", map) &&
		       M_FinishPNG(file);
	}

	const char *FileNameOnly(const char *path)
	{
		if (path == nullptr) return "";
		const char *slash = strrchr(path, '/');
		return slash != nullptr ? slash + 1 : path;
	}

	void SerializeRNGs(FSerializer &arc)
	{
		arc("rngseed", rngseed);
		if (arc.isWriting())
		{
			TDynArray<FRNGSavedState> states;
			FNamedRNG::GetSavedStates(states);
			arc.BeginArray("rngs");
			for (FRNGSavedState &s : states)
			{
				arc.BeginObject(nullptr);
				arc("crc", s.NameCRC)("index", s.Index);
				arc.BeginArray("u");
				for (uint32_t &w : s.Words)
					arc(nullptr, w);
				arc.EndArray();
				arc.EndObject();
			}
			arc.EndArray();
			return;
		}
		TDynArray<FRNGSavedState> states;
		if (arc.BeginArray("rngs"))
		{
			const unsigned n = arc.ArraySize();
			for (unsigned i = 0; i < n; i++)
			{
				if (!arc.BeginObject(nullptr)) continue;
				FRNGSavedState s;
				arc("crc", s.NameCRC);
				s.HasIndex = arc.HasKey("index");
				arc("index", s.Index);
				if (arc.BeginArray("u"))
				{
					// Only the first 20 words are state; a longer array is not read further.
					const unsigned words = std::min(arc.ArraySize(), 20u);
					s.Words.Resize(words);
					for (uint32_t &w : s.Words)
						arc(nullptr, w);
					s.HasWords = true;
					arc.EndArray();
				}
				arc.EndObject();
				states.Push(std::move(s));
			}
			arc.EndArray();
		}
		FNamedRNG::RestoreSavedStates(states);
	}
} // namespace

// ---- the savegame folder ----

FString G_GetSaveDirectory()
{
	FString path;
	const char *given = ProgramArgs.OptionValue("-savedir");
	if (given != nullptr)
	{
		path = given;
	}
	else
	{
		path = (*save_dir)[0] != 0 ? FString(*save_dir) : M_GetSavegamesPath();
	}
	if (!path.IsEmpty())
	{
		path.ReplaceCharacters('\\', '/');
		if (path[path.Length() - 1] != '/') path += '/';
	}
	// The game's subfolder is one folder name: nothing that climbs out or goes deeper.
	const char *sub = SavegameSubfolder.GetText();
	if (given == nullptr && *sub != 0 && strchr(sub, '/') == nullptr && strchr(sub, '\\') == nullptr &&
	    strcmp(sub, ".") != 0 && strcmp(sub, "..") != 0)
	{
		path += SavegameSubfolder;
		path += '/';
	}
	path = ExpandPath(path.GetText());
	if (!path.IsEmpty()) MakeDirectories(path.GetText());
	return path;
}

// The savegame folder, made when missing, opened in the desktop's file manager.
CCMD(opensaves)
{
	const FString folder = G_GetSaveDirectory();
	I_OpenShellFolder(folder.GetText());
}

FString G_BuildSavegamePath(const char *name)
{
	FString path = G_GetSaveDirectory();
	path += name;
	AddExtensionIfMissing(path, ".kds");
	path = ExpandPath(path.GetText());
	path.ReplaceCharacters('\\', '/');
	return path;
}

// ---- requests ----

void G_RequestSaveGame(const char *file, const char *description)
{
	const char *refusal = nullptr;
	if (savependingsend || gameaction == GameAction_SaveGame)
		refusal = "TXT_SAVEPENDING";
	else if (!userstartedgame)
		refusal = "TXT_NOTSAVEABLE";
	else if (gamestate != GameState_Level)
		refusal = "TXT_NOTINLEVEL";
	else if (!(players[consoleplayer].health > 0 || multiplayer))
		refusal = "TXT_SPPLAYERDEAD";
	if (refusal != nullptr)
	{
		Printf("%s\n", Text(refusal));
		return;
	}
	// Every node writes the savegame, so only a player who may change the game asks for one.
	if (netgame && !Net_IsSettingController(consoleplayer))
	{
		Printf("Only setting controllers can save a net game.\n");
		return;
	}
	requestedsavefile = file;
	requestedsavetitle = description;
	savependingsend = true;
}

void G_RequestLoadGame(const char *file, bool hidden)
{
	if (file == nullptr) return;
	pendingloadfile = file;
	gameaction = hidden ? GameAction_LoadGameHidden : GameAction_LoadGame;
}

int G_RequestAutoSave()
{
	const int previous = gameaction;
	if (gameaction == GameAction_None) gameaction = GameAction_AutoSave;
	return previous;
}

// ---- CVars in the globals ----

void C_ApplySettingsText(const char *text, uint32_t mask)
{
	if (text == nullptr || text[0] != '\\') return;
	const char *p = text + 1;
	while (*p != 0)
	{
		const FString name = UserInfo_TakeField(p);
		const FString value = UserInfo_TakeField(p);
		FBaseCVar *var = FindConsoleVariable(name.GetText());
		// Outside input sets game settings only, never what only the user may set.
		if (var == nullptr || !(var->GetFlags() & mask) || (var->GetFlags() & UnsavedCVarFlags) ||
		    C_CVarIsUserOnly(var))
			continue;
		UCVarValue v;
		v.String = value.GetText();
		var->ForceSet(v, CVAR_String);
	}
}

void SerializeFlaggedCVars(FSerializer &arc, const char *key, uint32_t mask)
{
	if (!arc.BeginObject(key)) return;
	for (FBaseCVar *var : C_GatherCVars(mask))
	{
		if (var->GetFlags() & UnsavedCVarFlags) continue;
		if (arc.isWriting())
		{
			arc.AddString(var->GetName(), var->GetValueText(-1));
			continue;
		}
		// A savegame is outside input: it sets game settings, never what only the user may.
		if (C_CVarIsUserOnly(var)) continue;
		const char *text = arc.GetString(var->GetName());
		if (text == nullptr) continue;
		UCVarValue value;
		value.String = text;
		var->ForceSet(value, CVAR_String);
	}
	arc.EndObject();
}

bool G_CheckSaveGameWads(FSerializer &info, bool printwarnings)
{
	const char *game = info.GetString("Game WAD");
	FString gameName = game != nullptr ? game : "";
	const char *map = info.GetString("Map WAD");
	FString mapName = map != nullptr ? map : "";
	FString missing;
	auto check = [&](const FString &name)
	{
		if (name.IsEmpty() || fileSystem.FindResourceFile(name.GetText()) >= 0) return;
		if (missing.IsEmpty())
			missing.Format("%s:\n%s", Text("TXT_SAVEGAMENEEDS"), name.GetText());
		else
			missing.AppendFormat(", %s", name.GetText());
	};
	check(gameName);
	if (!mapName.IsEmpty() && !gameName.IsEmpty() && gameName.CompareNoCase(mapName.GetText()) != 0)
		check(mapName);
	if (missing.IsEmpty()) return true;
	if (printwarnings) Printf("%s\n", missing.GetText());
	return false;
}

// ---- writing ----

void G_WriteSavegame(bool okforquicksave, bool forcequicksave, FString file, const char *description)
{
	FLevelLocals *level = G_PrimaryLevel();
	if (level->lines.Size() == 0 || level->sectors.Size() == 0 || gamestate != GameState_Level) return;
	if (demoplayback) file = G_BuildSavegamePath("demosave");

	const bool freeze = *cl_waitforsave;
	if (freeze) I_FreezeClock(true);
	savegamewriting = true;
	struct FEnd
	{
		bool freeze;
		~FEnd()
		{
			savegamewriting = false;
			if (freeze) I_FreezeClock(false);
		}
	} end{freeze};

	try
	{
		G_SnapshotLevel(level);
	}
	catch (const CRecoverableError &error)
	{
		if (level->info != nullptr) level->info->Snapshot.Clear();
		Printf("Save failed\n");
		Printf("%s\n", error.what());
		return;
	}

	savegameversion = SAVEVER;
	FileSys::BufferWriter picture;
	PutSavePic(&picture, 216, 162, description, level->MapName.GetText());

	FSerializer info;
	info.OpenWriter(true);
	FString software;
	software.Format("Tarvex %.99s", GetVersionString());
	info.AddString("Software", software.GetText());
	info.AddString("Engine", "TARVEX");
	int32_t version = SAVEVER;
	info("Save Version", version);
	info.AddString("Title", description);
	info.AddString("Current Map", level->MapName.GetText());
	const char *gameWad = fileSystem.IwadLastFile >= 0
	                          ? FileNameOnly(fileSystem.GetResourceFileName(fileSystem.IwadLastFile))
	                          : "";
	info.AddString("Game WAD", gameWad);
	const char *mapWad =
	    level->lumpnum >= 0
	        ? FileNameOnly(fileSystem.GetResourceFileName(fileSystem.GetLumpFileIndex(level->lumpnum)))
	        : "";
	info.AddString("Map WAD", mapWad);
	info.AddString("Creation Time", TimeText().GetText());
	const int t = level->time;
	const int hours = t / 126000;
	const int minutes = (t / 35 - hours * 3600) / 60;
	const int seconds = t / 35 - (t / 2100) * 60;
	FString comment;
	comment.Format("%s - %s\n%s: %02d:%02d:%02d", level->MapName.GetText(), level->LevelName.GetText(),
	               Text("SAVECOMMENT_TIME"), hours, minutes, seconds);
	info.AddString("Comment", comment.GetText());

	FDoomSerializer globals(level);
	globals.OpenWriter(*save_formatted);
	SerializeHubInfo(globals);
	SerializeFlaggedCVars(globals, "servercvars", CVF_ServerInfo);
	// The level's clock counts across a hub and sets the phase of everything that acts every
	// so many tics (floor damage, poison, lightning, the ACS timer); the level's own document
	// keeps only its map time.
	int32_t ticrate = 35;
	int32_t leveltime = level->time;
	globals("ticrate", ticrate)("leveltime", leveltime);
	SerializeStatistics(globals);
	SerializeRNGs(globals);
	G_WriteDeferredScripts(globals);
	P_WriteACSVars(globals);
	G_WriteVisitedLevels(globals);
	if (pendingskill != -1) globals("nextskill", pendingskill);

	TDynArray<FCompressedBuffer> members;
	members.Push(StoredMember("savepic.png", picture.Bytes));
	FCompressedBuffer infoBuffer = info.GetCompressedOutput();
	infoBuffer.FileName = "info.json";
	members.Push(infoBuffer);
	FCompressedBuffer globalsBuffer = globals.GetCompressedOutput();
	globalsBuffer.FileName = "globals.json";
	members.Push(globalsBuffer);
	const unsigned owned = members.Size();
	TDynArray<FString> names;
	TDynArray<FCompressedBuffer> snapshots;
	G_CollectLevelSnapshots(names, snapshots);
	for (unsigned i = 0; i < snapshots.Size(); i++)
	{
		snapshots[i].FileName = names[i].GetText();
		members.Push(snapshots[i]);
	}

	bool ok = WriteZip(file.GetText(), members.Data(), int(members.Size()));
	if (ok)
	{
		std::unique_ptr<FileSys::FResourceFile> check(
		    FileSys::FResourceFile::OpenResourceFile(file.GetText(), true));
		ok = check != nullptr;
	}
	if (ok)
	{
		MenuService->NotifyNewSave(file, description, okforquicksave, forcequicksave);
		lastsavegamefile = file;
		if (*longsavemessages)
			Printf("%s (%s)\n", Text("GGSAVED"), file.GetText());
		else
			Printf("%s\n", Text("GGSAVED"));
	}
	else
	{
		Printf("%s\n", Text("TXT_SAVEFAILED"));
	}
	for (unsigned i = 0; i < owned; i++)
		delete[] members[i].Buffer;
	if (level->info != nullptr) level->info->Snapshot.Clear();
}

void G_DoAutoSave()
{
	static int slot = -1;
	FLevelLocals *level = G_PrimaryLevel();
	if (level->tvxflags & LEVELTVX_NOUSERSAVE) return;
	const int count = *autosavecount != 0 ? *autosavecount : 1;
	if (slot == -1) slot = (*autosavenum + 1) % count;
	// The count may have shrunk since the last autosave.
	slot %= count;
	UCVarValue value;
	value.Int = slot;
	autosavenum->ForceSet(value, CVAR_Int);
	FString name;
	name.Format("auto%02d", slot);
	const FString file = G_BuildSavegamePath(name.GetText());
	if (level->flags2 & LEVEL2_NOAUTOSAVEHINT)
		level->flags2 &= ~0x40000000u;
	else
		slot = (slot + 1) % count;
	FString description;
	description.Format("Autosave %s", TimeText().GetText());
	G_WriteSavegame(false, false, file, description.GetText());
}

void G_DoQuickSave()
{
	const int count = *quicksaverotationcount != 0 ? *quicksaverotationcount : 1;
	const int slot = *quicksavenum < 0 ? 0 : (*quicksavenum + 1) % count;
	UCVarValue value;
	value.Int = slot;
	quicksavenum->ForceSet(value, CVAR_Int);
	FString name;
	name.Format("quick%02d", slot);
	FString description;
	description.Format("Quicksave %s", TimeText().GetText());
	G_WriteSavegame(true, true, G_BuildSavegamePath(name.GetText()), description.GetText());
}

// ---- reading ----

namespace
{
	[[noreturn]] void Refuse(const char *message)
	{
		CSavegameLoadError error;
		error.Message.Format("%s\n", message);
		throw error;
	}

	// What can be known of a savegame before the running game is touched is checked here, so
	// that a refused file leaves the game as it was.
	void CheckBeforeLoading(FileSys::FResourceFile *archive, FSerializer &globals, const FString &mapName)
	{
		// The level start would fail on a map the loaded files lack (an add-on changed since the
		// save, a hand-edited file) only after the running game is gone; asked as it will ask.
		if (!MapExists(mapName.GetText(), G_PrimaryLevel()->MapNameFromUser))
		{
			FString text;
			text.Format("Savegame's map %s is not in the loaded files", mapName.GetText());
			Refuse(text.GetText());
		}
		// Without the level's own document the load would start the map afresh and the next save
		// would put that over the file.
		FString member = mapName;
		member.ToLower();
		int level = archive->FindEntry((member + ".map.json").GetText());
		if (level < 0) level = archive->FindEntry((member + ".mapd.json").GetText());
		// Earlier saves of a map without its own entry named its level after the nameless default.
		if (level < 0 && FindLevelInfo(mapName.GetText(), false) == nullptr)
			level = archive->FindEntry(".mapd.json");
		if (level < 0 || archive->Entries[level].Length <= 0) Refuse("Savegame is missing its level");

		// A hub keeps one record per level it holds, and no hub holds more levels than the game
		// knows; a larger count is not one of ours and would size memory by a number in the file.
		if (globals.BeginArray("hubinfo"))
		{
			const unsigned count = globals.ArraySize();
			globals.EndArray();
			if (count > LevelInfos.Size() + 1)
			{
				FString text;
				text.Format("Savegame has %u hub records; at most %u fit", count, LevelInfos.Size() + 1);
				Refuse(text.GetText());
			}
		}

		// The player classes are spawned as the players' bodies.
		if (globals.BeginObject("playerclasses"))
		{
			FString text;
			for (int i = 0; i < MAXPLAYERS && text.IsEmpty(); i++)
			{
				FString key;
				key.Format("%d", i);
				if (!globals.HasKey(key.GetText())) continue;
				PClassInfo *cls = nullptr;
				const int errors = globals.ErrorCount;
				globals(key.GetText(), cls);
				globals.ErrorCount = errors;
				if (cls != nullptr && !cls->IsDescendantOf(PlayerClassBase()))
					text.Format("Class '%s' for player %d does not descend from %s", cls->TypeName.GetChars(),
					            i, PlayerClassBase()->TypeName.GetChars());
			}
			globals.EndObject();
			if (!text.IsEmpty()) Refuse(text.GetText());
		}
	}

	void ReadSavegame(int action)
	{
		std::unique_ptr<FileSys::FResourceFile> archive(
		    FileSys::FResourceFile::OpenResourceFile(pendingloadfile.GetText(), true));
		if (archive == nullptr) LoadError("TXT_COULDNOTREAD");
		const int infoEntry = archive->FindEntry("info.json");
		if (infoEntry < 0) LoadError("TXT_NOINFOJSON");
		savegameversion = 0;
		FCompressedBuffer infoData = archive->GetRawData(uint32_t(infoEntry));
		std::unique_ptr<char[]> infoOwner(infoData.Buffer);
		FSerializer info;
		if (!info.OpenCompressedReader(infoData) || !info.IsObjectDocument()) LoadError("TXT_FAILEDTOREADSG");
		int32_t version = 0;
		// A value of another type reads as an error of the serializer, not as a version.
		if (!info.GetInt("Save Version", version)) version = 0;
		savegameversion = version;
		const char *engine = info.GetString("Engine");
		const FString engineName = engine != nullptr ? engine : "";
		const char *map = info.GetString("Current Map");
		const FString mapName = map != nullptr ? map : "";
		if (engineName.CompareNoCase("TARVEX") != 0)
		{
			if (!engineName.IsEmpty()) LoadError("TXT_OTHERENGINESG", engineName.GetText());
			LoadError("TXT_INCOMPATIBLESG");
		}
		if (version < MINSAVEVER || version > SAVEVER)
		{
			FString text = Text(version > SAVEVER ? "TXT_TOONEWSG" : "TXT_TOOOLDSG");
			FString nearest, found;
			nearest.Format("%d", version > SAVEVER ? SAVEVER : MINSAVEVER);
			found.Format("%d", version);
			text.Substitute("%e", nearest.GetText());
			text.Substitute("%d", found.GetText());
			text.Substitute("%s", pendingloadfile.GetText());
			CSavegameLoadError error;
			error.Message.Format("%s \n", text.GetText());
			throw error;
		}
		if (!G_CheckSaveGameWads(info, true)) throw CSavegameLoadError{};
		if (mapName.IsEmpty()) LoadError("TXT_NOMAPSG");
		if (action == GameAction_LoadGameHidden && gamestate == GameState_FullConsole)
			gamestate = GameState_ConsoleHidden;
		info.Close();

		const int globalsEntry = archive->FindEntry("globals.json");
		if (globalsEntry < 0) LoadError("TXT_NOGLOBALSJSON");
		FCompressedBuffer globalsData = archive->GetRawData(uint32_t(globalsEntry));
		std::unique_ptr<char[]> globalsOwner(globalsData.Buffer);
		FDoomSerializer globals(G_PrimaryLevel());
		if (!globals.OpenCompressedReader(globalsData) || !globals.IsObjectDocument())
			LoadError("TXT_SGINFOERR");
		CheckBeforeLoading(archive.get(), globals, mapName);

		SerializeHubInfo(globals);
		// The saved bots come back with their players' records; the running ones go.
		BotManager().RemoveAllBots(G_PrimaryLevel(), true);
		savegameloading = true;
		struct FLoading
		{
			~FLoading()
			{
				savegameloading = false;
				savegamerestore = false;
				EventsSavegameRestore = false;
			}
		} loading;
		const char *important = globals.GetString("importantcvars");
		if (important != nullptr && *important != 0)
		{
			C_ApplySettingsText(important, CVF_ServerInfo);
		}
		else
		{
			SerializeFlaggedCVars(globals, "servercvars", CVF_ServerInfo);
		}
		int32_t ticrate = 1, leveltime = 0;
		globals("ticrate", ticrate)("leveltime", leveltime);
		// 0 would divide by zero; the writers only ever store 35.
		if (ticrate <= 0) ticrate = 35;
		if (globals.HasKey("globalfreeze"))
		{
			int32_t freeze = 0;
			globals("globalfreeze", freeze);
			globalfreeze = freeze != 0;
		}
		loadedleveltime = int32_t(int64_t(leveltime) * 35 / ticrate);

		G_LoadLevelSnapshots(archive.get());
		archive.reset();
		G_ReadVisitedLevels(globals);

		savegamerestore = true;
		EventsSavegameRestore = true;
		G_BeginNewGameKeepingDemo(mapName.GetText());
		// The new game started the clock at 0; the saved game's clock goes on from where it was.
		G_PrimaryLevel()->time = loadedleveltime > 0 ? loadedleveltime : 0;
		// A saved pointer to a player's own CVar waits until that player has been read back.
		ResolveDeferredUserCVarPointers();
		savegamerestore = false;
		EventsSavegameRestore = false;
		savegameloading = false;

		SerializeStatistics(globals);
		SerializeRNGs(globals);
		G_ReadDeferredScripts(globals);
		P_ReadACSVars(globals);
		pendingskill = -1;
		globals("nextskill", pendingskill);
		if (pendingskill < -1 || pendingskill >= G_SkillCount()) pendingskill = -1;
		globals.Close();

		FLevelLocals *level = G_PrimaryLevel();
		if (level->info != nullptr) level->info->Snapshot.Clear();
		// Light records are not saved: the loaded actors build theirs again.
		RecreateAllAttachedLights(level);
		lastsavegamefile = pendingloadfile;
	}
} // namespace

void G_ReadSavegame()
{
	ClearDeferredUserCVarPointers();
	const int action = gameaction;
	if (action != GameAction_LoadGameKeepDemo) demoplayback = false;
	gameaction = GameAction_None;
	try
	{
		ReadSavegame(action);
		// A talk open when the game was saved opens again, as the player left it.
		P_ResumeConversations();
	}
	catch (const CSavegameLoadError &error)
	{
		if (!error.Message.IsEmpty()) Printf("%s", error.Message.GetText());
	}
}

void G_SaveGameAction()
{
	// The save command left only a checked file name: a command that named nothing saves nothing.
	if (!pendingsavefile.IsEmpty())
		G_WriteSavegame(true, false, G_BuildSavegamePath(pendingsavefile.GetText()),
		                pendingsavetitle.GetText());
	gameaction = GameAction_None;
	pendingsavefile = "";
	pendingsavetitle = "";
}

void G_WriteUnfinishedSaveOnQuit()
{
	FString file, title;
	if (savependingsend)
	{
		file = requestedsavefile;
		title = requestedsavetitle;
	}
	else if (!sentsavefile.IsEmpty())
	{
		file = sentsavefile;
		title = sentsavetitle;
	}
	const bool arrived = gameaction == GameAction_SaveGame;
	savependingsend = false;
	requestedsavefile = sentsavefile = sentsavetitle = "";
	if (!arrived && file.IsEmpty()) return;
	if (netgame)
	{
		// Every node writes a net game's save at the same tic; one node cannot write it alone.
		Printf("The requested save was not written: the game quit before it was made.\n");
		return;
	}
	if (arrived)
		G_SaveGameAction();
	else if (gamestate == GameState_Level)
		G_WriteSavegame(true, false, file, title.GetText());
}

// ---- console commands ----

namespace
{
	// Savegame names come from users and from net commands: no absolute paths, no way out of
	// the savegame folder.
	bool CheckSaveName(FString &name)
	{
		name.ReplaceCharacters('\\', '/');
		if (name[0] == '/')
		{
			Printf("saving to an absolute path is not allowed\n");
			return false;
		}
		if (strstr(name.GetText(), "..") != nullptr)
		{
			Printf("'..' not allowed in file names\n");
			return false;
		}
		return true;
	}
} // namespace

UNSAFE_CCMD(save)
{
	FLevelLocals *level = G_PrimaryLevel();
	if (level->tvxflags & LEVELTVX_NOUSERSAVE)
	{
		Printf("%s\n", Text("SAVEDEAD"));
		return;
	}
	if (argv.argc() < 2 || argv.argc() > 3 || argv[1][0] == 0)
	{
		Printf("usage: save <filename> [description]\n");
		return;
	}
	FString name = argv[1];
	if (!CheckSaveName(name)) return;
	const FString path = G_BuildSavegamePath(name.GetText());
	G_RequestSaveGame(path.GetText(), argv.argc() > 2 ? argv[2] : argv[1]);
}

UNSAFE_CCMD(load)
{
	if (argv.argc() != 2)
	{
		Printf("usage: load <filename>\n");
		return;
	}
	if (netgame)
	{
		Printf("cannot load during a network game\n");
		return;
	}
	FString name = argv[1];
	name.ReplaceCharacters('\\', '/');
	if (name[0] == '/')
	{
		Printf("loading from an absolute path is not allowed\n");
		return;
	}
	if (strstr(name.GetText(), "..") != nullptr)
	{
		Printf("'..' not allowed in file names\n");
		return;
	}
	G_RequestLoadGame(G_BuildSavegamePath(name.GetText()).GetText(), false);
}
