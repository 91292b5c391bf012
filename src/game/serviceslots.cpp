// The report of the service slots no provider has filled (see serviceslots.h). Every slot of the
// engine is listed here by its name; tools/check-format.sh fails when a slot is declared that
// this list leaves out.
#include "serviceslots.h"

#include "actordeathservice.h"
#include "actordefservice.h"
#include "actorlinkservice.h"
#include "actorsaveservice.h"
#include "actortickservice.h"
#include "bindingservice.h"
#include "compilerservice.h"
#include "damageadjusterservice.h"
#include "gamecompilerservice.h"
#include "gameflowservices.h"
#include "jitservice.h"
#include "levelflowservice.h"
#include "levelmeshservice.h"
#include "levelscriptservice.h"
#include "lightservice.h"
#include "maploaderservice.h"
#include "mapstartservice.h"
#include "mapthingservice.h"
#include "modelfileservice.h"
#include "playsimservice.h"
#include "polyobjects.h"
#include "printf.h"
#include "rendererservice.h"
#include "services/drawer2dservice.h"
#include "services/eventhandlerservice.h"
#include "services/fontservice.h"
#include "services/gamedefinitionservice.h"
#include "services/gamesessionservice.h"
#include "services/menuservice.h"
#include "services/netcommandservice.h"
#include "services/soundservice.h"
#include "services/statusbarservice.h"
#include "services/textureservice.h"
#include "services/translationservice.h"
#include "terminalservice.h"
#include "worldservice.h"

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
	    {"BindingService", BindingService.IsNull()},
	    {"DamageAdjusterService", DamageAdjusterService.IsNull()},
	    {"DemoService", DemoService.IsNull()},
	    {"Drawer2DService", Drawer2DService.IsNull()},
	    {"EventHandlerService", EventHandlerService.IsNull()},
	    {"FontService", FontService.IsNull()},
	    {"GameCompilerService", GameCompilerService.IsNull()},
	    {"GameDefinitionService", GameDefinitionService.IsNull()},
	    {"GameSessionService", GameSessionService.IsNull()},
	    {"JitService", JitService.IsNull()},
	    {"JoystickService", JoystickService.IsNull()},
	    {"LevelFlowService", LevelFlowService.IsNull()},
	    {"LevelMeshUpdates", LevelMeshUpdates.IsNull()},
	    {"LevelScriptService", LevelScriptService.IsNull()},
	    {"LevelSnapshotService", LevelSnapshotService.IsNull()},
	    {"LightService", LightService.IsNull()},
	    {"MapLoaderService", MapLoaderService.IsNull()},
	    {"MapStartService", MapStartService.IsNull()},
	    {"MapThingService", MapThingService.IsNull()},
	    {"MenuService", MenuService.IsNull()},
	    {"ModelFileService", ModelFileService.IsNull()},
	    {"NetCommandService", NetCommandService.IsNull()},
	    {"PlaySimService", PlaySimService.IsNull()},
	    {"PolyobjActorService", PolyobjActorService.IsNull()},
	    {"RendererService", RendererService.IsNull()},
	    {"ScreenJobService", ScreenJobService.IsNull()},
	    {"ScriptCompilerService", ScriptCompilerService.IsNull()},
	    {"SoundService", SoundService.IsNull()},
	    {"StatusBarService", StatusBarService.IsNull()},
	    {"TerminalService", TerminalService.IsNull()},
	    {"TextureService", TextureService.IsNull()},
	    {"TranslationService", TranslationService.IsNull()},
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
