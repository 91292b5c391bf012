// libFuzzer harness for the savegame reader. An input is a savegame's members one after another,
// each its name, a zero byte, its contents and a zero byte (the documents are JSON, which holds
// no zero byte, so a mutation that breaks a member's length still leaves the others whole). They
// are stored in a zip that G_ReadSavegame then reads into a running game: the program's start-up
// steps once, with the base archive, freedoom2.wad and its maps, and Freedoom 2's MAP01 running
// when each load begins. A load that passes every check is played for a few tics. Without
// freedoom2.wad there is no map to load into, and every file ends at the level start's refusal.
//
// The seeds are savegames the engine writes of a few Freedoom 2 maps in play, with their sounds
// (through OpenAL Soft's silent device), a sound sequence and HUD messages:
//   TARVEX_FUZZ_SAVEGAME_SEEDS=DIR fuzz_savegame -runs=0
// writes them into DIR before the run (tools/run-fuzz.sh does this). TARVEX_FUZZ_SHOW_CONSOLE=1
// shows the console's output on stderr, to look into a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "gameharness.h"
#include "simulation/gamedata/actors/classnumbers.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/actors/nativestructs.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "game/actorsave.h"
#include "simulation/actors/actortic.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/collector.h"
#include "simulation/actors/damage.h"
#include "game/enginemain.h"
#include "simulation/actors/damageadjusters.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/definitionservice.h"
#include "framework/utility/engineerrors.h"
#include "simulation/scriptbindings/eventhandlers.h"
#include "framework/compiler/expression.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "game/gameaction.h"
#include "game/gameflow.h"
#include "game/gameservices.h"
#include "simulation/records/levellocals.h"
#include "simulation/maploading/levelsetup.h"
#include "simulation/actors/lightsources.h"
#include "game/mainloop.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "simulation/world/mapstartspecials.h"
#include "simulation/actors/mapthings.h"
#include "simulation/records/player.h"
#include "simulation/actors/playerclasses.h"
#include "simulation/actors/polyobjactors.h"
#include "framework/utility/printf.h"
#include "framework/filesystem/resourcefile.h"
#include "game/savegame.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/gamedata/thingnumbers.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "simulation/gamedata/weaponslots.h"
#include "simulation/actors/worldlinks.h"
#include "framework/scriptruntime/objects/worldservice.h"
#include "framework/utility/zipwriter.h"
#include "framework/sound/reverbs.h"
#include "simulation/gamesound/doomsoundengine.h"
#include "framework/utility/services/hudmessagerecord.h"
#include "presentation/hud/hudmessages.h"

namespace
{
	namespace fs = std::filesystem;

	FCompressedBuffer Stored(const char *name, const std::string &text)
	{
		FCompressedBuffer b{};
		b.Size = b.CompressedSize = text.size();
		b.Buffer = const_cast<char *>(text.data());
		b.CRC32 = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(text.data()), uInt(text.size())));
		b.FileName = name;
		return b;
	}

	struct FMember
	{
		std::string Name, Contents;
	};

	std::vector<FMember> SplitMembers(const uint8_t *data, size_t size)
	{
		std::vector<FMember> members;
		const char *p = reinterpret_cast<const char *>(data);
		const char *end = p + size;
		while (p < end)
		{
			const char *nameEnd = static_cast<const char *>(memchr(p, 0, size_t(end - p)));
			if (nameEnd == nullptr) break;
			const char *body = nameEnd + 1;
			const char *bodyEnd = static_cast<const char *>(memchr(body, 0, size_t(end - body)));
			if (bodyEnd == nullptr) bodyEnd = end;
			members.push_back({std::string(p, nameEnd), std::string(body, bodyEnd)});
			p = bodyEnd + 1;
		}
		return members;
	}

	int Shown(int, const char *text)
	{
		fputs(text, stderr);
		return int(strlen(text));
	}

	const std::string Freedoom2 = std::string(TARVEX_SOURCE_DIR) + "/data/freedoom2.wad";

	// The program's start-up steps for the Doom game definition; false when any failed.
	bool StartGame()
	{
		const std::string &freedoom2 = Freedoom2;
		PClassInfo::StaticInit();
		InitBasicTypes();
		D_InstallGameServices();
		D_InstallSubsystemServices();
		RegisterDeclaredCVars();
		// Console output is formatted but not shown, unless a finding is being looked into.
		SetPrintStringHook(getenv("TARVEX_FUZZ_SHOW_CONSOLE") != nullptr ? Shown : GameHarness::Quiet);
		TDynArray<FString> files;
		files.Push(FString((fs::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
		files.Push(FString(freedoom2.c_str()));
		if (!fileSystem.Initialize(files)) return false;
		InitNativeTables();
		// Sound through OpenAL Soft's silent device, so that the seeds hold the "sounds" of live
		// channels and the movers' sequences, and loading them reaches the sound engine's readers.
		setenv("ALSOFT_DRIVERS", "null", 0);
		S_Init();
		// The device is closed before the program's own teardown: left open, its mixer thread
		// sometimes ran on into the library's exit-time clean-up and crashed the harness at exit.
		atexit(
		    []
		    {
			    CurrentLevel = nullptr;
			    S_Shutdown();
		    });
		try
		{
			S_ParseReverbDefs();
			S_InitData();
			G_ParseMapInfo("mapinfo/freedoom2.txt");
			InitGameNativeStructs();
			LoadActors();
			FindGameBaseClasses();
			SetupPlayerClasses();
			ResolveEditorNumbers();
			RegisterAllActorIDs();
			InitLevelTables();
			BuildWeaponIndexTable();
			// No texture system reads the sprites here: every sprite counts as drawn, or map things
			// would spawn as unknown ones.
			for (unsigned i = 0; i < SpriteDefTable.Size(); i++)
				if (SpriteDefTable[i].numframes == 0) SpriteDefTable[i].numframes = 1;
		}
		catch (const CRecoverableError &)
		{
			return false;
		}
		return PlayerClasses.Size() == 1 && MapExists("MAP01");
	}

	// A fresh game on `map` with two tics run, so that the player has a body.
	bool EnterMap(const char *map)
	{
		gamestate = GameState_FullConsole;
		playeringame[0] = true;
		try
		{
			G_DeferedInitNew(map);
			G_RunTic();
			gametic++;
			G_RunTic();
			gametic++;
		}
		catch (const CRecoverableError &)
		{
			return false;
		}
		return gamestate == GameState_Level && players[0].mo != nullptr;
	}

	// Puts the game back as the main loop does after an error a pass threw.
	void Recover()
	{
		D_ErrorCleanup();
		gameaction = GameAction_None;
	}

	void Tics(int count, const UserCmd &cmd)
	{
		for (int i = 0; i < count && gamestate == GameState_Level; i++)
		{
			players[0].cmd.ucmd = cmd;
			G_RunTic();
			gametic++;
		}
	}

	// HUD messages of the four kinds on the bar's three layers and the centred message, so that a
	// seed's level snapshot holds "hudmessages".
	void AttachSeedMessages()
	{
		const int kinds[] = {FHudMessageRecord::Plain, FHudMessageRecord::FadeOut, FHudMessageRecord::TypeOn,
		                     FHudMessageRecord::FadeInOut};
		for (int i = 0; i < 4; i++)
		{
			FHudMessageRecord record;
			record.Kind = kinds[i];
			record.Text = "A message\nof two lines";
			record.X = 0.5 + 0.1 * i;
			record.Y = 0.25;
			record.HoldTime = 1000;
			record.FadeInTime = record.FadeOutTime = 0.5;
			record.TypeOnTime = 0.05;
			HUD_AttachMessage(record, uint32_t(100 + i), i % 3);
		}
		C_MidPrint(nullptr, "A secret is revealed!", true);
	}

	// Savegames of a few maps in play, each written as an input of this harness.
	void WriteSeeds(const char *dir)
	{
		fs::create_directories(dir);
		const std::string file =
		    (fs::temp_directory_path() / ("tarvex-fuzz-savegame-seed-" + std::to_string(getpid()) + ".kds"))
		        .string();
		struct FPlay
		{
			const char *Map;
			int Tics;
			bool Fire;
			const char *Command;   // run before the tics, or null
			bool Messages = false; // HUD messages attached before the save
		} plays[] = {{"MAP01", 40, false, nullptr},
		             {"MAP01", 400, true, nullptr},
		             {"MAP02", 300, true, nullptr},
		             {"MAP07", 200, true, nullptr},
		             {"MAP01", 30, true, "playsequence DoorNormal"},
		             {"MAP01", 35, false, nullptr, true}};
		int written = 0;
		for (const FPlay &play : plays)
		{
			if (!MapExists(play.Map) || !EnterMap(play.Map)) continue;
			UserCmd cmd{};
			cmd.forwardmove = 0x19 << 8;
			cmd.yaw = 300;
			if (play.Fire) cmd.buttons = 1;
			try
			{
				if (play.Command != nullptr) C_DoCommand(play.Command);
				Tics(play.Tics, cmd);
				if (gamestate != GameState_Level) continue;
				// After the tics: without fonts here a message has no lines, and the type-on one
				// would finish typing and go at once.
				if (play.Messages) AttachSeedMessages();
				G_WriteSavegame(false, false, FString(file.c_str()), play.Map);
			}
			catch (const CRecoverableError &error)
			{
				fprintf(stderr, "fuzz_savegame: %s: %s\n", play.Map, error.what());
				Recover();
				continue;
			}
			std::unique_ptr<FileSys::FResourceFile> archive(
			    FileSys::FResourceFile::OpenResourceFile(file.c_str(), true));
			if (archive == nullptr) continue;
			std::string input;
			for (uint32_t i = 0; i < archive->EntryCount; i++)
			{
				// The picture is no document, and the view is never drawn here.
				if (strcmp(archive->Entries[i].FileName, "savepic.png") == 0) continue;
				FileData contents = archive->Read(i);
				input += archive->Entries[i].FileName;
				input += '\0';
				input.append(reinterpret_cast<const char *>(contents.bytes()), contents.size());
				input += '\0';
			}
			archive.reset();
			const std::string name =
			    std::string(dir) + "/" + play.Map + "-" + std::to_string(play.Tics) + ".sav";
			std::ofstream(name, std::ios::binary).write(input.data(), std::streamsize(input.size()));
			written++;
		}
		remove(file.c_str());
		fprintf(stderr, "fuzz_savegame: %d savegames written to %s\n", written, dir);
	}

	struct FHarness
	{
		bool Game = false;
	};

	FHarness &Harness()
	{
		static FHarness harness = []
		{
			FHarness h;
			if (!fs::exists(Freedoom2))
			{
				GameHarness::Init();
				fprintf(stderr, "fuzz_savegame: no freedoom2.wad in data/; the files load into no game\n");
				return h;
			}
			// With the data there, a game that does not start is the harness's own fault.
			h.Game = StartGame();
			if (!h.Game)
			{
				fprintf(stderr, "fuzz_savegame: the game did not start\n");
				abort();
			}
			return h;
		}();
		return harness;
	}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	FHarness &harness = Harness();
	if (const char *dir = getenv("TARVEX_FUZZ_SAVEGAME_SEEDS"))
	{
		if (harness.Game) WriteSeeds(dir);
		exit(0);
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const std::string path = "/tmp/tarvex-fuzz-savegame-" + std::to_string(getpid()) + ".kds";
	FHarness &harness = Harness();
	const std::vector<FMember> members = SplitMembers(data, size);
	std::vector<FCompressedBuffer> stored;
	stored.reserve(members.size());
	for (const FMember &m : members)
		stored.push_back(Stored(m.Name.c_str(), m.Contents));
	if (!WriteZip(path.c_str(), stored.data(), int(stored.size()))) return 0;

	if (harness.Game && (gamestate != GameState_Level || players[0].mo == nullptr) && !EnterMap("MAP01"))
	{
		fprintf(stderr, "fuzz_savegame: MAP01 did not start\n");
		abort();
	}
	pendingloadfile = path.c_str();
	gameaction = GameAction_LoadGame;
	try
	{
		G_ReadSavegame();
		// A file that loaded is played on: what it put in the level must hold up to the thinkers.
		UserCmd cmd{};
		cmd.buttons = 1;
		if (harness.Game) Tics(3, cmd);
	}
	catch (const CRecoverableError &)
	{
		if (harness.Game) Recover();
	}
	catch (CVMAbortException &)
	{
		if (harness.Game) Recover();
	}
	remove(path.c_str());
	GC::FullGC();
	return 0;
}
