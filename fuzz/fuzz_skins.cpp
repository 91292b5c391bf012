// libFuzzer harness for the S_SKIN reader: the input is split at its first NUL into two S_SKIN
// lumps, each followed in a WAD by two frames of the sprite TSKN, a sound and the lumps a skin
// needs after its own; the lumps are read over the base archive's classes with Doom's player
// class and the base archive's player sounds. Every skin kept must name a sprite of the table and
// every class may only wear kept skins; nothing may crash, hang or read outside a lump.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "simulation/actors/playerclasses.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/compiler/expression.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "game/enginemain.h"
#include "game/skins.h"
#include "simulation/gamesound/doomsoundengine.h"
#include "simulation/gamesound/sndinfo.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/actors/nativestructs.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/records/player.h"
#include "testfiles.h"

extern "C" const char *__lsan_default_suppressions()
{
	return "leak:InitBasicTypes\nleak:LoadActors\nleak:NewNamespace\nleak:InitGameNativeStructs\n";
}

namespace
{
	int Quiet(int, const char *text)
	{
		return int(strlen(text));
	}

	// A 1 x 1 Doom picture of one colour.
	std::vector<uint8_t> TinyPatch(uint8_t color)
	{
		return {1, 0, 1, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 1, 0, color, 0, 0xFF};
	}

	struct FSetup
	{
		std::string Base, Wad;
		unsigned Sprites = 0, Frames = 0;
	};

	FSetup *Fail(const char *why)
	{
		fprintf(stderr, "fuzz_skins: %s\n", why);
		return nullptr;
	}

	FSetup *Load()
	{
		PClassInfo::bShutdown = false;
		PClassInfo::StaticInit();
		InitBasicTypes();
		InitNativeTables();
		InitGameNativeStructs();
		KScript_InstallCompilerService();
		RegisterDeclaredCVars();
		SetPrintStringHook(Quiet);
		auto *setup = new FSetup;
		setup->Base = (std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string();
		setup->Wad = "/tmp/tarvex-fuzz-skins-" + std::to_string(getpid()) + ".wad";
		TDynArray<FString> files;
		files.Push(FString(setup->Base.c_str()));
		if (!fileSystem.Initialize(files)) return Fail("the base archive does not mount");
		try
		{
			LoadActors();
		}
		catch (const CRecoverableError &error)
		{
			return Fail(error.what());
		}
		FindGameBaseClasses();
		gameinfo.gametype = GAME_Doom;
		gameinfo.PlayerClasses.Clear();
		gameinfo.PlayerClasses.Push(FName("DoomPlayer"));
		SetupPlayerClasses();
		if (PlayerClasses.Size() == 0) return Fail("DoomPlayer is no player class");
		TheSoundEngine = new DoomSoundEngine;
		setup->Sprites = SpriteDefTable.Size();
		setup->Frames = SpriteFrameTable.Size();
		return setup;
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static FSetup *const setup = Load();
	if (setup == nullptr) abort();
	const uint8_t *split = static_cast<const uint8_t *>(memchr(data, 0, size));
	const size_t first = split != nullptr ? size_t(split - data) : size;
	std::vector<testsupport::WadLump> lumps;
	for (int skin = 0; skin < 2; skin++)
	{
		const uint8_t *from = skin == 0 ? data : data + std::min(size, first + 1);
		const uint8_t *to = skin == 0 ? data + first : data + size;
		lumps.push_back({"S_SKIN", std::vector<uint8_t>(from, to)});
		lumps.push_back({"TSKNA0", TinyPatch(112)});
		lumps.push_back({"TSKNB0", TinyPatch(113)});
		lumps.push_back({"DSNOWAY", std::vector<uint8_t>(64, 0x80)});
	}
	// A skin among the directory's last 23 lumps is passed over.
	for (int i = 0; i < 24; i++)
		lumps.push_back({"PAD" + std::to_string(i), {'x'}});
	const std::vector<uint8_t> wad = testsupport::BuildWad(lumps);
	FILE *f = fopen(setup->Wad.c_str(), "wb");
	if (f == nullptr) return 0;
	fwrite(wad.data(), 1, wad.size(), f);
	fclose(f);
	TDynArray<FString> files;
	files.Push(FString(setup->Base.c_str()));
	files.Push(FString(setup->Wad.c_str()));
	if (!fileSystem.Initialize(files)) return 0;

	// Every input starts from the classes' base skins and the base archive's sounds.
	SpriteDefTable.Resize(setup->Sprites);
	SpriteFrameTable.Resize(setup->Frames);
	for (FPlayerClass &cls : PlayerClasses)
		cls.Skins.Clear();
	PlayerSkins.Clear();
	PlayerSkins.Push(FSkinRecord());
	TexMan.DeleteAll();
	S_ClearSoundData();
	TheSoundEngine->AddSoundLump("{ no sound }", -1, 0);
	const int sndinfo = fileSystem.CheckNumForFullName("sndinfo.txt");
	try
	{
		if (sndinfo >= 0) S_ParseSndInfoLump(sndinfo);
	}
	catch (const CRecoverableError &)
	{
		abort();
	}
	TheSoundEngine->HashSounds();
	try
	{
		R_ReadSkinLumps();
	}
	catch (const CRecoverableError &)
	{
	}
	for (const FSkinRecord &skin : PlayerSkins)
		if (skin.SpriteIndex < 0 || unsigned(skin.SpriteIndex) >= SpriteDefTable.Size()) __builtin_trap();
	for (const FPlayerClass &cls : PlayerClasses)
		for (int skin : cls.Skins)
			if (skin < 0 || unsigned(skin) >= PlayerSkins.Size()) __builtin_trap();
	return 0;
}
