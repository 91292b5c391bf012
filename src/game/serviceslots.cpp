// The report of the service slots no provider has filled (see serviceslots.h). Every slot of the
// engine is listed here by its name; tools/check-format.sh fails when a slot is declared that
// this list leaves out.
#include "game/internal/serviceslots.h"

#include "simulation/records/actordeathservice.h"
#include "framework/scriptruntime/objects/actordefservice.h"
#include "simulation/records/actorlinkservice.h"
#include "simulation/records/actorsaveservice.h"
#include "simulation/records/actortickservice.h"
#include "framework/scriptruntime/objects/compilerservice.h"
#include "simulation/records/damageadjusterservice.h"
#include "framework/compiler/gamecompilerservice.h"
#include "game/gameflowservices.h"
#include "framework/scriptruntime/vm/jitservice.h"
#include "simulation/records/fragglescriptservice.h"
#include "simulation/records/levelflowservice.h"
#include "simulation/records/levelmeshservice.h"
#include "simulation/records/levelscriptservice.h"
#include "simulation/records/lightmapservice.h"
#include "simulation/records/lightservice.h"
#include "simulation/gamedata/mapinfo/maploaderservice.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/records/mapthingservice.h"
#include "simulation/records/modelfileservice.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/polyobjects.h"
#include "framework/utility/printf.h"
#include "simulation/records/rendererservice.h"
#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/services/eventhandlerservice.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/menuservice.h"
#include "framework/utility/services/moviestreamservice.h"
#include "framework/utility/services/musicservice.h"
#include "framework/utility/services/netcommandservice.h"
#include "framework/utility/services/reverbservice.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/statusbarservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/services/translationservice.h"
#include "framework/console/terminalservice.h"
#include "framework/platform/window.h"
#include "framework/scriptruntime/objects/worldservice.h"

TDynArray<const char *> D_NullServiceSlots()
{
	const struct
	{
		const char *Name;
		bool Null;
	} slots[] = {
	    {"ActorDeathService", ActorDeathService.IsNull()},
	    {"ActorDefinitionService", ActorDefinitionService.IsNull()},
	    {"ActorLinkService", ActorLinkService.IsNull()},
	    {"ActorSaveService", ActorSaveService.IsNull()},
	    {"ActorTickService", ActorTickService.IsNull()},
	    {"DamageAdjusterService", DamageAdjusterService.IsNull()},
	    {"Drawer2DService", Drawer2DService.IsNull()},
	    {"EventHandlerService", EventHandlerService.IsNull()},
	    {"FontService", FontService.IsNull()},
	    {"FragglescriptService", FragglescriptService.IsNull()},
	    {"GameCompilerService", GameCompilerService.IsNull()},
	    {"GameDefinitionService", GameDefinitionService.IsNull()},
	    {"GameSessionService", GameSessionService.IsNull()},
	    {"JitService", JitService.IsNull()},
	    {"LevelFlowService", LevelFlowService.IsNull()},
	    {"LevelMeshUpdates", LevelMeshUpdates.IsNull()},
	    {"LevelScriptService", LevelScriptService.IsNull()},
	    {"LightService", LightService.IsNull()},
	    {"LightmapScripts", LightmapScripts.IsNull()},
	    {"MapLoaderService", MapLoaderService.IsNull()},
	    {"MapStartService", MapStartService.IsNull()},
	    {"MapThingService", MapThingService.IsNull()},
	    {"MenuService", MenuService.IsNull()},
	    {"ModelFileService", ModelFileService.IsNull()},
	    {"MovieStreamService", MovieStreamService.IsNull()},
	    {"MusicService", MusicService.IsNull()},
	    {"NetCommandService", NetCommandService.IsNull()},
	    {"PlaySimService", PlaySimService.IsNull()},
	    {"PolyobjActorService", PolyobjActorService.IsNull()},
	    {"RendererService", RendererService.IsNull()},
	    {"ReverbService", ReverbService.IsNull()},
	    {"ScriptCompilerService", ScriptCompilerService.IsNull()},
	    {"SoundService", SoundService.IsNull()},
	    {"StatusBarService", StatusBarService.IsNull()},
	    {"TerminalService", TerminalService.IsNull()},
	    {"TextureService", TextureService.IsNull()},
	    {"TranslationService", TranslationService.IsNull()},
	    {"VulkanDeviceFactory", VulkanDeviceFactory == nullptr},
	    {"WorldService", WorldService.IsNull()},
	};
	TDynArray<const char *> names;
	for (const auto &slot : slots)
	{
		if (slot.Null) names.Push(slot.Name);
	}
	return names;
}

void D_ReportNullServiceSlots()
{
	const TDynArray<const char *> names = D_NullServiceSlots();
	DebugPrintf(1, "Service slots still null after start-up: %u\n", names.Size());
	for (const char *name : names)
		DebugPrintf(1, "  %s\n", name);
}
