// libFuzzer harness for the render definitions reader. An input is a GLDEFS text, optionally
// followed by a zero byte and the text of a lump it may #include ("inc.txt"); both become files of
// a folder mounted as the only resource file, and the first is read as a SKYBOXES lump too. Each
// input reads the lumps and binds the lights (no actor classes exist, so every object block warns),
// then forgets the definitions and the sky boxes it added. A few textures without pictures ("A",
// "B", "C", a warped "W") stand in the texture manager for the material, texture-shader,
// brightmap, glow and sky box blocks to dress. Script errors may be raised; nothing may
// crash, hang or leak.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/filesystem/filesystem.h"
#include "presentation/gamemodels/gldefs.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "simulation/records/lightdefaults.h"

namespace
{
	namespace fs = std::filesystem;

	int Quiet(int, const char *text)
	{
		return int(strlen(text));
	}

	// Id 0 is no texture.
	constexpr int StandIns = 5;
	void AddStandIns()
	{
		for (const char *name : {"-", "A", "B", "C", "W"})
		{
			auto *texture = new FGameTexture(nullptr, name);
			texture->UseType = name[0] == '-' ? ETextureUse::Null : ETextureUse::Wall;
			texture->WarpEffect = name[0] == 'W' ? 1 : 0;
			TexMan.AddGameTexture(texture, true);
		}
	}

	const fs::path &Folder()
	{
		static const fs::path folder =
		    fs::temp_directory_path() / ("tarvex_fuzz_gldefs_" + std::to_string(getpid()));
		return folder;
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const bool ready = []
	{
		SetPrintStringHook(Quiet);
		fs::create_directories(Folder());
		AddStandIns();
		return true;
	}();
	(void)ready;
	const std::string input(reinterpret_cast<const char *>(data), size);
	const size_t split = input.find('\0');
	std::ofstream(Folder() / "gldefs.txt", std::ios::binary) << input.substr(0, split);
	std::ofstream(Folder() / "skyboxes.txt", std::ios::binary) << input.substr(0, split);
	std::ofstream(Folder() / "inc.txt", std::ios::binary)
	    << (split == std::string::npos ? "" : input.substr(split + 1));
	TDynArray<FString> files;
	files.Push(FString(Folder().string().c_str()));
	if (!fileSystem.Initialize(files)) return 0;
	try
	{
		ReadSkyboxesLump();
	}
	catch (const CRecoverableError &)
	{
	}
	try
	{
		ReadDefinitionLumps("DOOMDEFS");
		ApplyLevelLightAttenuation(true);
		ApplyLevelLightAttenuation(false);
	}
	catch (const CRecoverableError &)
	{
	}
	ClearLightDefinitions();
	ClearTextureShaders();
	if (TexMan.NumTextures() != StandIns)
	{
		TexMan.DeleteAll();
		AddStandIns();
	}
	return 0;
}
