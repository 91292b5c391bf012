// The report of the service slots no provider has filled (see serviceslots.h). Every slot of the
// engine is listed here by its name; tools/check-format.sh fails when a slot is declared that
// this list leaves out.
#include "game/internal/serviceslots.h"

#include "records/actordeathservice.h"
#include "common/scriptruntime/objects/actordefservice.h"
#include "records/actorlinkservice.h"
#include "records/actorsaveservice.h"
#include "records/actortickservice.h"
#include "common/scriptruntime/objects/compilerservice.h"
#include "records/damageadjusterservice.h"
#include "common/scripting/compiler/gamecompilerservice.h"
#include "game/gameflowservices.h"
#include "common/scriptruntime/vm/jitservice.h"
#include "records/fragglescriptservice.h"
#include "records/levelflowservice.h"
#include "records/levelmeshservice.h"
#include "records/levelscriptservice.h"
#include "records/lightmapservice.h"
#include "records/lightservice.h"
#include "gamedata/mapinfo/maploaderservice.h"
#include "maploading/mapstartservice.h"
#include "records/mapthingservice.h"
#include "records/modelfileservice.h"
#include "world/playsimservice.h"
#include "world/polyobjects.h"
#include "common/utility/printf.h"
#include "records/rendererservice.h"
#include "common/utility/services/drawer2dservice.h"
#include "common/utility/services/eventhandlerservice.h"
#include "common/utility/services/fontservice.h"
#include "common/utility/services/gamedefinitionservice.h"
#include "common/utility/services/gamesessionservice.h"
#include "common/utility/services/menuservice.h"
#include "common/utility/services/moviestreamservice.h"
#include "common/utility/services/musicservice.h"
#include "common/utility/services/netcommandservice.h"
#include "common/utility/services/reverbservice.h"
#include "common/utility/services/soundservice.h"
#include "common/utility/services/statusbarservice.h"
#include "common/utility/services/textureservice.h"
#include "common/utility/services/translationservice.h"
#include "common/console/terminalservice.h"
#include "common/platform/i_video.h"
#include "common/scriptruntime/objects/worldservice.h"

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
	    {"ScreenJobService", ScreenJobService.IsNull()},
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
