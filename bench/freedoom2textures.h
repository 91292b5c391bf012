// The start of the renderers' benchmarks: the framework, the base archive and freedoom2.wad
// mounted, the palette and the texture system made, once for the program. Header-only: each
// benchmark program that needs it includes it once.
#pragma once

#include <filesystem>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/objects/worldservice.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/maploading/mapstartservice.h"

void R_InitTextureSystem(FTextureManager::FFixupHook fixup);

namespace benchsupport
{
	class FDoomDefinitions : public FNullGameDefinitionService
	{
	public:
		int GameType() override { return 1; }
		const char *SkyFlatName() override { return "F_SKY1"; }
	};

	// False without the WAD. `more` runs before the printing hook is put back: a benchmark's own
	// set-up that should stay quiet.
	template <typename More> bool MountFreedoom2Textures(More &&more)
	{
		static FDoomDefinitions definitions;
		if (RUNTIME_CLASS(DObject) == nullptr)
		{
			PClassInfo::StaticInit();
			InitBasicTypes();
		}
		if (WorldService.IsNull()) World_InstallService();
		if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
		MapStartService.Install(nullptr);
		gameinfo.translator = "xlat/doom_base.txt";
		const std::filesystem::path data(TARVEX_BENCH_DATA_DIR);
		TDynArray<FString> files;
		files.Push(
		    FString((std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
		files.Push(FString((data / "freedoom2.wad").string().c_str()));
		if (!std::filesystem::exists(data / "freedoom2.wad") || !fileSystem.Initialize(files)) return false;
		GameDefinitionService.Install(&definitions);
		PrintStringFunc old = SetPrintStringHook([](int, const char *) { return 0; });
		V_InitPalette();
		R_InitTextureSystem(nullptr);
		more();
		SetPrintStringHook(old);
		return true;
	}
} // namespace benchsupport
