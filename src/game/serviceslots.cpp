// The report of the service slots no provider has filled and of the seams left at their defaults
// (see serviceslots.h). Every slot of the engine is listed here by its name, and every virtual of
// its interface, every entry of the game's hook tables and every hook that is a global function
// pointer by theirs; tools/check-format.sh fails when a slot is declared that the first list
// leaves out, and tools/check-seams.py when an interface, a hook table or a header has a virtual,
// an entry or a hook that the second leaves out.
#include "game/serviceslots.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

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
#include "framework/console/console.h"
#include "framework/console/enginehooks.h"
#include "framework/drawing2d/movies/movieplayer.h"
#include "presentation/menus/gamemenuflow.h"
#include "presentation/menus/intermissioncontroller.h"
#include "framework/console/bindings.h"
#include "framework/console/utilitycommands.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/menu/joystickmenu.h"
#include "framework/menu/menu.h"
#include "framework/menu/menuhooks.h"
#include "framework/platform/eventqueue.h"
#include "framework/platform/input.h"
#include "framework/platform/screengeometry.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/sound/reverbedit.h"
#include "framework/sound/soundengine.h"
#include "framework/statusbar/basestatusbar.h"
#include "framework/textures/texturehooks.h"
#include "framework/textures/upscaling.h"
#include "framework/utility/stats.h"
#include "presentation/gamemodels/modelrender.h"
#include "presentation/hud/automap.h"
#include "presentation/renderview/viewsetup.h"
#include "simulation/actors/bothooks.h"
#include "simulation/gamesound/sndinfo.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "simulation/scriptbindings/levelsupport.h"

// Reports which parts of the engine still run on their defaults, at two depths. This function
// names the slots that have no provider at all; D_SeamsAtDefaults looks inside the filled slots
// for methods that still resolve to the null implementation's function, and then tests the hook
// pointers for null. A method of an empty slot is left out of the second list, as the slot is
// already in the first. D_ReportNullServiceSlots prints both lists. Nothing is cached between
// calls, so the answer describes the moment of the call and means little before the providers are
// installed.
TDynArray<const char *> D_NullServiceSlots()
{
	// The table is built anew on each call. Made static, it would keep the answers of the first
	// call and go on naming slots that were filled later. The rows stand in the order of their
	// names, and the result keeps that order.
	const struct
	{
		const char *Name;
		// The slots are objects of different types, so a row cannot simply point at its slot. The
		// question is answered while the row is filled in, and only the plain bool is kept. That
		// also lets VulkanDeviceFactory, a bare pointer compared with nullptr, share the table
		// with the slots that are asked through IsNull.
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
	// The array holds pointers, not copies of the text. They point at string literals, which last
	// as long as the program, so the result stays valid after the local table is gone. A name put
	// together at run time could not be added this way.
	TDynArray<const char *> names;
	for (const auto &slot : slots)
	{
		// With every slot filled nothing is pushed and the caller gets an empty array. With only
		// JitService and MusicService empty it gets those two names, in that order.
		if (slot.Null) names.Push(slot.Name);
	}
	return names;
}

namespace
{
	// The function `method` resolves to for `object`. In the x86-64 C++ ABI the engine is built
	// for, a pointer to a virtual member holds one more than the entry's offset in the virtual
	// table, then the adjustment of `this`; read so, it tells whether a provider overrides the
	// null implementation's answer without calling either.
	template <class Service, class Method> const void *ResolvedVirtual(const Service &object, Method method)
	{
		// Two words are 16 bytes on x86-64. On a platform where a pointer to member has another
		// size, the build stops here rather than reading words that mean something else. The check
		// covers the size only, not the meaning of the two words, so another ABI with the same
		// size would still need this function looked at again.
		static_assert(sizeof(Method) == 2 * sizeof(uintptr_t));
		uintptr_t words[2];
		// The language has no cast from a pointer to member to integers, so its bytes are copied
		// out. After this words[0] holds the function part and words[1] the adjustment of the
		// object's address.
		memcpy(words, &method, sizeof(words));
		// An even first word is the plain address of a function that is not virtual. It does not
		// depend on the object, so CheckOverride would get the same address for the provider and
		// for the null object and would report the method for every filled slot. Only virtual
		// methods therefore belong in the list.
		if ((words[0] & 1) == 0) return reinterpret_cast<const void *>(words[0]);
		// The adjustment counts bytes, which is why it is added to a char pointer. The parameter
		// is a reference to Service, so for a provider with several base classes the address is
		// already that of its Service part, and the table read below is the one that belongs to
		// that part.
		const char *self = reinterpret_cast<const char *>(&object) + intptr_t(words[1]);
		const char *table;
		// The first word at that address is the object's pointer to its virtual table. It is set
		// by the constructors, so both the provider and the null object have to be constructed,
		// and still alive, when this runs.
		memcpy(&table, self, sizeof(table));
		const void *entry;
		// The one that marks a virtual method is taken off again here. For the third entry of a
		// table the offset is 16 and words[0] is 17, so the eight bytes at table + 16 are read,
		// and they are the address of the function a call would reach. As the offset is in bytes,
		// table must stay a char pointer.
		memcpy(&entry, table + words[0] - 1, sizeof(entry));
		return entry;
	}

	// Service is worked out from the slot alone. type_identity_t keeps the null argument out of
	// that deduction; without it, a null object of a class derived from Service would give a
	// second, different answer for the same parameter, and the call would not compile. With it,
	// the null object simply converts to its Service base, and both objects are looked up through
	// the same interface.
	template <class Service, class Method>
	void CheckOverride(TDynArray<const char *> &names, const TServiceSlot<Service> &slot,
	                   const std::type_identity_t<Service> &null, const char *name, Method method)
	{
		// A slot left null is reported whole.
		if (slot.IsNull()) return;
		// Equal addresses mean that the provider inherits the very function the null object uses.
		// The test is about which function is reached, not about what it does: a provider whose
		// own override does nothing counts as having filled the method in, and one that inherits
		// the default on purpose is still named.
		if (ResolvedVirtual(*slot, method) == ResolvedVirtual(null, method)) names.Push(name);
	}
} // namespace

// The slot and method arguments serve both as code and as text: the # operator takes them as they
// are spelled at the place of use, so the names in the report follow the spelling in the list. The
// interface type comes from dereferencing the slot inside decltype, which is not evaluated, so an
// empty slot does no harm there. The method's name must not be overloaded, since the compiler
// could not tell which function's address is meant, and it must be accessible from outside the
// class.
#define SEAM_VIRTUAL(slot, null, method)                                                                     \
	CheckOverride(names, slot, null, #slot "." #method, &std::remove_reference_t<decltype(*slot)>::method)
// This expands to a bare if without braces, so each use has to stand as a statement of its own;
// placed directly under another if, it would take over an else meant for the outer one. Only null
// is looked for: an entry set to a function that does nothing is not reported.
#define SEAM_HOOK(table, entry)                                                                              \
	if (table.entry == nullptr) names.Push(#table "." #entry)
// A hook outside any table has no owner to put before it, so it is reported by its bare name,
// without a dot. That is how a reader of the report tells it from a table entry or a service
// method.
#define SEAM_GLOBAL(hook)                                                                                    \
	if (hook == nullptr) names.Push(#hook)

// Goes through three kinds of seam in a fixed order: service methods, entries of hook tables, then
// single global hooks. The list has to be written out by hand, because C++ offers no way to walk
// the virtual methods of a class or the members of a struct here. A method, entry or hook without
// a line below is simply absent from the result; nothing at run time notices the gap.
TDynArray<const char *> D_SeamsAtDefaults()
{
	// The macros push into a variable of exactly this name, so renaming it means changing all
	// three of them.
	TDynArray<const char *> names;
	// As an example, this line compares the function Die resolves to for the installed provider
	// with the one it resolves to for NullActorDeathService. If they are the same,
	// "ActorDeathService.Die" is added. If the slot is empty, nothing is added and the slot's name
	// comes from D_NullServiceSlots instead.
	SEAM_VIRTUAL(ActorDeathService, NullActorDeathService, Die);
	SEAM_VIRTUAL(ActorDefinitionService, NullActorDefinitionService, ActorClass);
	SEAM_VIRTUAL(ActorDefinitionService, NullActorDefinitionService, FindStateOwner);
	SEAM_VIRTUAL(ActorDefinitionService, NullActorDefinitionService, OwnedStates);
	SEAM_VIRTUAL(ActorDefinitionService, NullActorDefinitionService, SpriteIdToString);
	SEAM_VIRTUAL(ActorDefinitionService, NullActorDefinitionService, AllowMorphOverrideArgument);
	SEAM_VIRTUAL(ActorLinkService, NullActorLinkService, ChangeLinkFlags);
	SEAM_VIRTUAL(ActorLinkService, NullActorLinkService, SetOrigin);
	SEAM_VIRTUAL(ActorLinkService, NullActorLinkService, IsLocalView);
	SEAM_VIRTUAL(ActorSaveService, NullActorSaveService, Serialize);
	SEAM_VIRTUAL(ActorSaveService, NullActorSaveService, PostSerialize);
	SEAM_VIRTUAL(ActorTickService, NullActorTickService, Tick);
	SEAM_VIRTUAL(ActorTickService, NullActorTickService, Slam);
	SEAM_VIRTUAL(ActorTickService, NullActorTickService, FallAndSink);
	SEAM_VIRTUAL(ActorTickService, NullActorTickService, EnterLabelledState);
	// Each method is tested by itself, even where two names are close. A provider that overrides
	// AfterThinkers but not AfterThinkersClearingLightMarks is still reported for the second.
	SEAM_VIRTUAL(ActorTickService, NullActorTickService, AfterThinkers);
	SEAM_VIRTUAL(ActorTickService, NullActorTickService, AfterThinkersClearingLightMarks);
	SEAM_VIRTUAL(DamageAdjusterService, NullDamageAdjusterService, DoSpecialDamage);
	SEAM_VIRTUAL(DamageAdjusterService, NullDamageAdjusterService, TakeSpecialDamage);
	// With this slot empty, none of the lines for it adds anything, and the whole service shows up
	// as the single name Drawer2DService in the other list. Once a provider is installed, its
	// methods are judged one by one.
	SEAM_VIRTUAL(Drawer2DService, NullDrawer2DService, ScreenExists);
	SEAM_VIRTUAL(Drawer2DService, NullDrawer2DService, IsDrawingOpen);
	SEAM_VIRTUAL(Drawer2DService, NullDrawer2DService, GetConsoleScale);
	SEAM_VIRTUAL(Drawer2DService, NullDrawer2DService, SetScreenSize);
	SEAM_VIRTUAL(Drawer2DService, NullDrawer2DService, AddFlatFill);
	SEAM_VIRTUAL(Drawer2DService, NullDrawer2DService, AddColorOnlyQuad);
	SEAM_VIRTUAL(Drawer2DService, NullDrawer2DService, ScreenWidth);
	SEAM_VIRTUAL(Drawer2DService, NullDrawer2DService, ScreenHeight);
	SEAM_VIRTUAL(Drawer2DService, NullDrawer2DService, DrawTextureByID);
	SEAM_VIRTUAL(Drawer2DService, NullDrawer2DService, DrawTextNative);
	SEAM_VIRTUAL(Drawer2DService, NullDrawer2DService, DrawText32Native);
	SEAM_VIRTUAL(Drawer2DService, NullDrawer2DService, DrawCharNative);
	// A provider that covers only part of an interface as large as this one works without any
	// build error as long as it inherits the rest. This list is where the inherited part shows,
	// one name for each method.
	SEAM_VIRTUAL(EventHandlerService, NullEventHandlerService, CheckReplacement);
	SEAM_VIRTUAL(EventHandlerService, NullEventHandlerService, CheckReplacee);
	SEAM_VIRTUAL(EventHandlerService, NullEventHandlerService, WorldThingSpawned);
	SEAM_VIRTUAL(EventHandlerService, NullEventHandlerService, WorldThingDied);
	SEAM_VIRTUAL(EventHandlerService, NullEventHandlerService, WorldThingRevived);
	SEAM_VIRTUAL(EventHandlerService, NullEventHandlerService, WorldThingDamaged);
	SEAM_VIRTUAL(EventHandlerService, NullEventHandlerService, WorldThingDestroyed);
	SEAM_VIRTUAL(EventHandlerService, NullEventHandlerService, WorldThingGround);
	SEAM_VIRTUAL(EventHandlerService, NullEventHandlerService, WorldLinePreActivated);
	SEAM_VIRTUAL(EventHandlerService, NullEventHandlerService, WorldLineActivated);
	SEAM_VIRTUAL(EventHandlerService, NullEventHandlerService, WorldSectorDamaged);
	SEAM_VIRTUAL(EventHandlerService, NullEventHandlerService, WorldLineDamaged);
	SEAM_VIRTUAL(EventHandlerService, NullEventHandlerService, HearsGeometryDamage);
	SEAM_VIRTUAL(EventHandlerService, NullEventHandlerService, WorldLightning);
	SEAM_VIRTUAL(EventHandlerService, NullEventHandlerService, PlayerDied);
	SEAM_VIRTUAL(EventHandlerService, NullEventHandlerService, PlayerRespawned);
	SEAM_VIRTUAL(EventHandlerService, NullEventHandlerService, LevelFreed);
	SEAM_VIRTUAL(EventHandlerService, NullEventHandlerService, InitLevelHandlers);
	SEAM_VIRTUAL(FontService, NullFontService, GetFont);
	SEAM_VIRTUAL(FontService, NullFontService, FindFont);
	SEAM_VIRTUAL(FontService, NullFontService, FontName);
	SEAM_VIRTUAL(FontService, NullFontService, FindFontColor);
	SEAM_VIRTUAL(FontService, NullFontService, CharWidth);
	SEAM_VIRTUAL(FontService, NullFontService, Height);
	SEAM_VIRTUAL(FontService, NullFontService, Displacement);
	SEAM_VIRTUAL(FontService, NullFontService, DefaultKerning);
	SEAM_VIRTUAL(FontService, NullFontService, BottomAlignOffset);
	SEAM_VIRTUAL(FontService, NullFontService, StringWidth);
	SEAM_VIRTUAL(FontService, NullFontService, MaxAscender);
	SEAM_VIRTUAL(FontService, NullFontService, CanPrint);
	SEAM_VIRTUAL(FontService, NullFontService, Cursor);
	SEAM_VIRTUAL(FontService, NullFontService, Glyph);
	SEAM_VIRTUAL(FontService, NullFontService, BreakLines);
	SEAM_VIRTUAL(FontService, NullFontService, ParseColorEscape);
	SEAM_VIRTUAL(FontService, NullFontService, ColorRangeRGB);
	SEAM_VIRTUAL(FontService, NullFontService, UpdateGenericUI);
	SEAM_VIRTUAL(FragglescriptService, NullFragglescriptService, LoadLevelScript);
	SEAM_VIRTUAL(FragglescriptService, NullFragglescriptService, StartLevelScript);
	SEAM_VIRTUAL(FragglescriptService, NullFragglescriptService, AddSpawnedThing);
	SEAM_VIRTUAL(FragglescriptService, NullFragglescriptService, RunScript);
	SEAM_VIRTUAL(FragglescriptService, NullFragglescriptService, StateDigest);
	// A new virtual of an interface needs a line of its own here, beside the others of its slot.
	// Renaming or removing one breaks the build at its line, because the macro takes the method's
	// address by name; adding one does not.
	SEAM_VIRTUAL(GameCompilerService, NullGameCompilerService, ResolveIdentifier);
	SEAM_VIRTUAL(GameCompilerService, NullGameCompilerService, ResolveUndeclaredName);
	SEAM_VIRTUAL(GameCompilerService, NullGameCompilerService, ResolveMember);
	SEAM_VIRTUAL(GameCompilerService, NullGameCompilerService, ResolveStructMember);
	SEAM_VIRTUAL(GameCompilerService, NullGameCompilerService, ResolveFunctionCall);
	SEAM_VIRTUAL(GameCompilerService, NullGameCompilerService, ResolveTypeCast);
	SEAM_VIRTUAL(GameCompilerService, NullGameCompilerService, ResolveAddition);
	SEAM_VIRTUAL(GameCompilerService, NullGameCompilerService, ResolveVMCall);
	SEAM_VIRTUAL(GameCompilerService, NullGameCompilerService, MakeOneVariableLoop);
	SEAM_VIRTUAL(GameCompilerService, NullGameCompilerService, MakeTwoVariableLoop);
	SEAM_VIRTUAL(GameCompilerService, NullGameCompilerService, MakeThreeVariableLoop);
	SEAM_VIRTUAL(GameCompilerService, NullGameCompilerService, MakeTypedLoop);
	SEAM_VIRTUAL(GameCompilerService, NullGameCompilerService, TwoVariableIteratorNames);
	SEAM_VIRTUAL(GameCompilerService, NullGameCompilerService, ThreeVariableIteratorNames);
	SEAM_VIRTUAL(GameCompilerService, NullGameCompilerService, TypedIteratorNames);
	SEAM_VIRTUAL(GameCompilerService, NullGameCompilerService, NewNativeName);
	SEAM_VIRTUAL(GameDefinitionService, NullGameDefinitionService, GameType);
	SEAM_VIRTUAL(GameDefinitionService, NullGameDefinitionService, SkyFlatName);
	SEAM_VIRTUAL(GameDefinitionService, NullGameDefinitionService, SpriteCount);
	SEAM_VIRTUAL(GameDefinitionService, NullGameDefinitionService, SpriteName);
	SEAM_VIRTUAL(GameDefinitionService, NullGameDefinitionService, ClearSpriteFrames);
	SEAM_VIRTUAL(GameDefinitionService, NullGameDefinitionService, SpriteFrameCount);
	SEAM_VIRTUAL(GameDefinitionService, NullGameDefinitionService, AddSpriteFrame);
	SEAM_VIRTUAL(GameDefinitionService, NullGameDefinitionService, SetSpriteFrames);
	// GameDefinitionService has a method of the same name. The slot's name in front keeps the two
	// apart in the report: GameDefinitionService.GameType and GameSessionService.GameType are
	// separate answers.
	SEAM_VIRTUAL(GameSessionService, NullGameSessionService, GameType);
	SEAM_VIRTUAL(GameSessionService, NullGameSessionService, GameConfigName);
	SEAM_VIRTUAL(GameSessionService, NullGameSessionService, NetGame);
	SEAM_VIRTUAL(GameSessionService, NullGameSessionService, ConsolePlayer);
	SEAM_VIRTUAL(GameSessionService, NullGameSessionService, PlayerInGame);
	SEAM_VIRTUAL(GameSessionService, NullGameSessionService, GameConfig);
	SEAM_VIRTUAL(GameSessionService, NullGameSessionService, GameConfigPath);
	SEAM_VIRTUAL(GameSessionService, NullGameSessionService, StartupMessagesSuppressed);
	SEAM_VIRTUAL(GameSessionService, NullGameSessionService, CachePath);
	SEAM_VIRTUAL(GameSessionService, NullGameSessionService, CheckGame);
	SEAM_VIRTUAL(GameSessionService, NullGameSessionService, LanguageChanged);
	SEAM_VIRTUAL(GameSessionService, NullGameSessionService, CheckCheatmode);
	SEAM_VIRTUAL(GameSessionService, NullGameSessionService, WriteCrashInfo);
	SEAM_VIRTUAL(GameSessionService, NullGameSessionService, GetLatency);
	SEAM_VIRTUAL(GameSessionService, NullGameSessionService, PlayerDelay);
	SEAM_VIRTUAL(GameSessionService, NullGameSessionService, RebuildPlayerTranslation);
	SEAM_VIRTUAL(JitService, NullJitService, CompileFunction);
	SEAM_VIRTUAL(JitService, NullJitService, DumpFunction);
	SEAM_VIRTUAL(JitService, NullJitService, FormatStackTrace);
	// Taking a method's address and reading its table entry does not run it. That is what allows
	// methods such as ReleaseAll here, or Shutdown and Massacre further down, to be listed without
	// any effect on the running game.
	SEAM_VIRTUAL(JitService, NullJitService, ReleaseAll);
	SEAM_VIRTUAL(LevelFlowService, NullLevelFlowService, ChangeLevel);
	SEAM_VIRTUAL(LevelFlowService, NullLevelFlowService, ExitLevel);
	SEAM_VIRTUAL(LevelFlowService, NullLevelFlowService, SecretExitLevel);
	SEAM_VIRTUAL(LevelFlowService, NullLevelFlowService, PickPlayerStart);
	SEAM_VIRTUAL(LevelFlowService, NullLevelFlowService, PickDeathmatchStart);
	SEAM_VIRTUAL(LevelFlowService, NullLevelFlowService, SpawnPlayer);
	SEAM_VIRTUAL(LevelFlowService, NullLevelFlowService, DeathMatchSpawnPlayer);
	SEAM_VIRTUAL(LevelFlowService, NullLevelFlowService, RestoringSavegame);
	SEAM_VIRTUAL(LevelFlowService, NullLevelFlowService, MakeScreenShot);
	SEAM_VIRTUAL(LevelFlowService, NullLevelFlowService, MakeAutoSave);
	SEAM_VIRTUAL(LevelFlowService, NullLevelFlowService, ExitPending);
	SEAM_VIRTUAL(LevelFlowService, NullLevelFlowService, StartSlideshow);
	SEAM_VIRTUAL(LevelFlowService, NullLevelFlowService, PendingGameAction);
	SEAM_VIRTUAL(LevelFlowService, NullLevelFlowService, SetNextSkill);
	SEAM_VIRTUAL(LevelFlowService, NullLevelFlowService, GetDisplayColor);
	// The text before the dot is the name of the slot variable, not of its interface type, so
	// these come out as LevelMeshUpdates.FloorHeightChanged and so on, matching the name
	// D_NullServiceSlots uses for the same slot.
	SEAM_VIRTUAL(LevelMeshUpdates, NullLevelMeshUpdates, FloorHeightChanged);
	SEAM_VIRTUAL(LevelMeshUpdates, NullLevelMeshUpdates, CeilingHeightChanged);
	SEAM_VIRTUAL(LevelMeshUpdates, NullLevelMeshUpdates, AttachedSectorHeightChanged);
	SEAM_VIRTUAL(LevelMeshUpdates, NullLevelMeshUpdates, CeilingTextureChanged);
	SEAM_VIRTUAL(LevelMeshUpdates, NullLevelMeshUpdates, FloorTextureChanged);
	SEAM_VIRTUAL(LevelMeshUpdates, NullLevelMeshUpdates, PlaneTexZChanged);
	SEAM_VIRTUAL(LevelMeshUpdates, NullLevelMeshUpdates, SideTextureChanged);
	SEAM_VIRTUAL(LevelMeshUpdates, NullLevelMeshUpdates, SideDecalsChanged);
	SEAM_VIRTUAL(LevelMeshUpdates, NullLevelMeshUpdates, SectorLightChanged);
	SEAM_VIRTUAL(LevelMeshUpdates, NullLevelMeshUpdates, SectorLightEffectCreated);
	SEAM_VIRTUAL(LevelMeshUpdates, NullLevelMeshUpdates, SectorLightEffectDestroyed);
	SEAM_VIRTUAL(LevelScriptService, NullLevelScriptService, StartTypedScripts);
	SEAM_VIRTUAL(LevelScriptService, NullLevelScriptService, SuspendScript);
	SEAM_VIRTUAL(LevelScriptService, NullLevelScriptService, TerminateScript);
	SEAM_VIRTUAL(LevelScriptService, NullLevelScriptService, StopScriptsOfActor);
	SEAM_VIRTUAL(LevelScriptService, NullLevelScriptService, StartScript);
	SEAM_VIRTUAL(LevelScriptService, NullLevelScriptService, LoadModules);
	SEAM_VIRTUAL(LevelScriptService, NullLevelScriptService, StartLineScript);
	SEAM_VIRTUAL(LevelScriptService, NullLevelScriptService, DoDeferredScripts);
	SEAM_VIRTUAL(LevelScriptService, NullLevelScriptService, LookupString);
	// FragglescriptService has a StateDigest as well. A provider for one says nothing about the
	// other, so both are listed.
	SEAM_VIRTUAL(LevelScriptService, NullLevelScriptService, StateDigest);
	SEAM_VIRTUAL(LightService, NullLightService, LightsUpdated);
	SEAM_VIRTUAL(LightService, NullLightService, UpdateAttachedLights);
	SEAM_VIRTUAL(LightService, NullLightService, TickLights);
	SEAM_VIRTUAL(LightService, NullLightService, DeleteAttachedLights);
	SEAM_VIRTUAL(LightService, NullLightService, StateHasLights);
	// The null object's name cannot be formed from the slot's here: LightmapScripts goes with
	// NullLightmapScriptService. This is why the macro is given the null object as an argument of
	// its own instead of pasting Null before the slot's name.
	SEAM_VIRTUAL(LightmapScripts, NullLightmapScriptService, SetSunColor);
	SEAM_VIRTUAL(LightmapScripts, NullLightmapScriptService, SetSunDirection);
	SEAM_VIRTUAL(LightmapScripts, NullLightmapScriptService, Invalidate);
	// This slot has a single line, so a filled slot can add at most MapLoaderService.MapExists.
	// With the slot empty even that is left out.
	SEAM_VIRTUAL(MapLoaderService, NullMapLoaderService, MapExists);
	SEAM_VIRTUAL(MapStartService, NullMapStartService, SpawnSpecials);
	SEAM_VIRTUAL(MapStartService, NullMapStartService, CreateScroller);
	SEAM_VIRTUAL(MapStartService, NullMapStartService, CreateThruster);
	SEAM_VIRTUAL(MapThingService, NullMapThingService, SpawnThings);
	SEAM_VIRTUAL(MapThingService, NullMapThingService, SpawnThingsListed);
	SEAM_VIRTUAL(MenuService, NullMenuService, MenuCallDepth);
	SEAM_VIRTUAL(MenuService, NullMenuService, Responder);
	SEAM_VIRTUAL(MenuService, NullMenuService, Ticker);
	SEAM_VIRTUAL(MenuService, NullMenuService, Drawer);
	SEAM_VIRTUAL(MenuService, NullMenuService, WantsAnimation);
	SEAM_VIRTUAL(MenuService, NullMenuService, IsActive);
	SEAM_VIRTUAL(MenuService, NullMenuService, OpenMainMenu);
	SEAM_VIRTUAL(MenuService, NullMenuService, ClearMenus);
	SEAM_VIRTUAL(MenuService, NullMenuService, StartUp);
	SEAM_VIRTUAL(MenuService, NullMenuService, Shutdown);
	SEAM_VIRTUAL(MenuService, NullMenuService, UpdateJoystickMenu);
	SEAM_VIRTUAL(MenuService, NullMenuService, NotifyNewSave);
	SEAM_VIRTUAL(MenuService, NullMenuService, ParseIntermission);
	SEAM_VIRTUAL(MenuService, NullMenuService, ParseEndGame);
	SEAM_VIRTUAL(MenuService, NullMenuService, CreateEndPicIntermission);
	SEAM_VIRTUAL(MenuService, NullMenuService, ClearIntermissionDescriptors);
	SEAM_VIRTUAL(MenuService, NullMenuService, ClearSaveGames);
	SEAM_VIRTUAL(ModelFileService, NullModelFileService, FindModel);
	SEAM_VIRTUAL(ModelFileService, NullModelFileService, ModelFile);
	SEAM_VIRTUAL(ModelFileService, NullModelFileService, HasBaseFrame);
	SEAM_VIRTUAL(ModelFileService, NullModelFileService, BaseFrameModel);
	SEAM_VIRTUAL(ModelFileService, NullModelFileService, AnimationFirstFrame);
	SEAM_VIRTUAL(ModelFileService, NullModelFileService, AnimationEndFrame);
	SEAM_VIRTUAL(ModelFileService, NullModelFileService, AnimationFramerate);
	SEAM_VIRTUAL(ModelFileService, NullModelFileService, KeepAnimationPose);
	SEAM_VIRTUAL(MovieStreamService, NullMovieStreamService, CreateStream);
	SEAM_VIRTUAL(MovieStreamService, NullMovieStreamService, StopStream);
	SEAM_VIRTUAL(MovieStreamService, NullMovieStreamService, OpenSong);
	// A provider that overrides ChangeMusic and StopMusic only would leave two names,
	// MusicService.MusicEnabled and MusicService.SetMusicVolume, in the order of these lines.
	SEAM_VIRTUAL(MusicService, NullMusicService, ChangeMusic);
	SEAM_VIRTUAL(MusicService, NullMusicService, StopMusic);
	SEAM_VIRTUAL(MusicService, NullMusicService, MusicEnabled);
	SEAM_VIRTUAL(MusicService, NullMusicService, SetMusicVolume);
	SEAM_VIRTUAL(NetCommandService, NullNetCommandService, WriteCommand);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, ChangeSectorHeight);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, AdjustFloorClip);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, LineOpening);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, SectorAt);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, DamageMobj);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, GiveBody);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, SetActorState);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, ActivateActor);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, SpawnHealth);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, AimTarget);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, GiveInventoryType);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, CheckSight);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, ThingsAround);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, TeleportMove);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, OffsetThroughPortals);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, SpawnActor);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, TestMobjLocation);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, CheckMissileSpawn);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, PlaySpawnSound);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, SoundAlert);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, RaiseActor);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, Massacre);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, SetLogNumber);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, SetSubtitleNumber);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, CheckLocalView);
	SEAM_VIRTUAL(PlaySimService, NullPlaySimService, HitWater);
	// The object passed as null must be the one for the same interface as the slot. A null object
	// of an unrelated class does not convert to the slot's interface and is refused by the
	// compiler, so a mix-up with the PlaySimService lines above cannot go unnoticed.
	SEAM_VIRTUAL(PolyobjActorService, NullPolyobjActorService, CheckActorBlocking);
	SEAM_VIRTUAL(PolyobjActorService, NullPolyobjActorService, RefitActors);
	SEAM_VIRTUAL(RendererService, NullRendererService, ClearViewInterpolationFor);
	SEAM_VIRTUAL(RendererService, NullRendererService, AppendInterpolationPoint);
	SEAM_VIRTUAL(RendererService, NullRendererService, EmptyInterpolationPath);
	SEAM_VIRTUAL(RendererService, NullRendererService, AllowViewInterpolation);
	SEAM_VIRTUAL(ReverbService, NullReverbService, FindEnvironmentByName);
	SEAM_VIRTUAL(ReverbService, NullReverbService, FindEnvironmentByID);
	SEAM_VIRTUAL(ReverbService, NullReverbService, EnvironmentID);
	SEAM_VIRTUAL(ScriptCompilerService, NullScriptCompilerService, CheckFunctionPointerCast);
	SEAM_VIRTUAL(ScriptCompilerService, NullScriptCompilerService, ArePointerTypesCompatible);
	SEAM_VIRTUAL(ScriptCompilerService, NullScriptCompilerService, IsBaseArchiveFunction);
	// The order of the lines has no effect on the tests, as none depends on another; it only sets
	// the order of the names. Keeping the lines of one slot together keeps its gaps together in
	// the report.
	SEAM_VIRTUAL(SoundService, NullSoundService, FindSound);
	SEAM_VIRTUAL(SoundService, NullSoundService, FindSoundTentative);
	SEAM_VIRTUAL(SoundService, NullSoundService, ReplaceSoundLump);
	SEAM_VIRTUAL(SoundService, NullSoundService, SoundName);
	SEAM_VIRTUAL(SoundService, NullSoundService, StopAllSounds);
	SEAM_VIRTUAL(SoundService, NullSoundService, SoundEnabled);
	SEAM_VIRTUAL(SoundService, NullSoundService, StartLockSound);
	SEAM_VIRTUAL(SoundService, NullSoundService, StartUnattachedSound);
	SEAM_VIRTUAL(SoundService, NullSoundService, StopUnattachedSound);
	SEAM_VIRTUAL(SoundService, NullSoundService, StartActorSound);
	SEAM_VIRTUAL(SoundService, NullSoundService, StopActorSound);
	SEAM_VIRTUAL(SoundService, NullSoundService, IsActorPlayingSound);
	SEAM_VIRTUAL(SoundService, NullSoundService, RelinkActorSounds);
	SEAM_VIRTUAL(SoundService, NullSoundService, StartSoundAtPoint);
	SEAM_VIRTUAL(SoundService, NullSoundService, StartSectorSound);
	SEAM_VIRTUAL(SoundService, NullSoundService, StopSectorSound);
	SEAM_VIRTUAL(SoundService, NullSoundService, IsSectorPlayingSomething);
	SEAM_VIRTUAL(SoundService, NullSoundService, StartPolyobjSound);
	SEAM_VIRTUAL(SoundService, NullSoundService, StopPolyobjSound);
	SEAM_VIRTUAL(SoundService, NullSoundService, IsPolyobjPlayingSomething);
	SEAM_VIRTUAL(SoundService, NullSoundService, MarkSoundUsed);
	SEAM_VIRTUAL(SoundService, NullSoundService, StartSoundByID);
	SEAM_VIRTUAL(SoundService, NullSoundService, ReloadLevelSoundDefinitions);
	SEAM_VIRTUAL(SoundService, NullSoundService, PrecacheLevelSounds);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, DrawGraphic);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, DrawRotated);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, DrawString);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, Fill);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, SetClipRect);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, TransformRect);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, StatusbarToRealCoords);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, GetHUDScale);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, SetSize);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, BeginStatusBar);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, BeginHUD);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, DrawNative);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, RecalculateGeometry);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, GetMugShot);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, SetBarMugShotState);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, GetMaxAmount);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, ParseAutomapColors);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, MidPrint);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, MidPrintFont);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, SetMugShotState);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, CallAttachToPlayer);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, AttachedPlayer);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, AttachHudMessage);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, FlashCrosshair);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, FlashItem);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, ClearStatusBar);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, DeactivateAutomap);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, CrosshairImage);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, StatusBarTop);
	SEAM_VIRTUAL(StatusBarService, NullStatusBarService, WeaponDisplacement);
	// An installed provider that merely inherits Print fills the slot, so D_NullServiceSlots no
	// longer names it. This line is then the one that still shows the gap.
	SEAM_VIRTUAL(TerminalService, NullTerminalService, Print);
	SEAM_VIRTUAL(TextureService, NullTextureService, CountAddress);
	SEAM_VIRTUAL(TextureService, NullTextureService, CheckForTexture);
	SEAM_VIRTUAL(TextureService, NullTextureService, GetTextureID);
	SEAM_VIRTUAL(TextureService, NullTextureService, SaveName);
	// The reported name is TextureService.Name, which cannot be mistaken for the SaveName of the
	// line before, since the text is the whole method name and not a part of it.
	SEAM_VIRTUAL(TextureService, NullTextureService, Name);
	SEAM_VIRTUAL(TextureService, NullTextureService, GetInfo);
	SEAM_VIRTUAL(TextureService, NullTextureService, FindForLump);
	SEAM_VIRTUAL(TextureService, NullTextureService, GetCanvas);
	SEAM_VIRTUAL(TextureService, NullTextureService, SetCameraToTexture);
	SEAM_VIRTUAL(TextureService, NullTextureService, CanvasFlags);
	SEAM_VIRTUAL(TextureService, NullTextureService, SetCanvasAspectRatio);
	SEAM_VIRTUAL(TextureService, NullTextureService, LookupColorName);
	SEAM_VIRTUAL(TextureService, NullTextureService, DefaultTexture);
	SEAM_VIRTUAL(TextureService, NullTextureService, SkyFlat);
	SEAM_VIRTUAL(TextureService, NullTextureService, FindColormapByName);
	SEAM_VIRTUAL(TextureService, NullTextureService, GuessTranslucency);
	SEAM_VIRTUAL(TranslationService, NullTranslationService, FindTranslation);
	SEAM_VIRTUAL(TranslationService, NullTranslationService, RemapSavedTranslation);
	SEAM_VIRTUAL(TranslationService, NullTranslationService, CreateBloodTranslation);
	SEAM_VIRTUAL(TranslationService, NullTranslationService, AddSpecialColormap);
	SEAM_VIRTUAL(TranslationService, NullTranslationService, NearestPaletteIndex);
	SEAM_VIRTUAL(TranslationService, NullTranslationService, AddToTranslation);
	SEAM_VIRTUAL(TranslationService, NullTranslationService, StoreTranslation);
	SEAM_VIRTUAL(TranslationService, NullTranslationService, ClearTable);
	SEAM_VIRTUAL(WorldService, NullWorldService, ThinkerClass);
	SEAM_VIRTUAL(WorldService, NullWorldService, IsThinkerLinked);
	SEAM_VIRTUAL(WorldService, NullWorldService, FindTerrain);
	SEAM_VIRTUAL(WorldService, NullWorldService, TerrainName);
	SEAM_VIRTUAL(WorldService, NullWorldService, FindLineSpecialByName);
	SEAM_VIRTUAL(WorldService, NullWorldService, ExecuteSpecial);
	SEAM_VIRTUAL(WorldService, NullWorldService, NewLevelThinker);
	SEAM_VIRTUAL(WorldService, NullWorldService, FindDecal);
	// From here on the seams are plain pointers, so there is no null object to compare with: an
	// entry is at its default exactly when it is null. There is also no check for an empty slot,
	// so a hook table nobody has filled yields one name for each of its entries listed here, not
	// one name for the whole table.
	SEAM_HOOK(EngineHooks, Responder);
	SEAM_HOOK(EngineHooks, WantGuiCapture);
	SEAM_HOOK(EngineHooks, IsTitleState);
	SEAM_HOOK(EngineHooks, HandlersRequireMouse);
	SEAM_HOOK(EngineHooks, MouseCaptureAllowed);
	SEAM_HOOK(EngineHooks, StartupCue);
	SEAM_HOOK(EngineHooks, NeedsLargeMinimum);
	SEAM_HOOK(EngineHooks, IsSoftwareRenderMode);
	SEAM_HOOK(EngineHooks, ScreenResized);
	SEAM_HOOK(EngineHooks, ViewWindowRect);
	SEAM_HOOK(EngineHooks, GetBenchmarkHeader);
	SEAM_HOOK(EngineHooks, DimScreenForMenu);
	SEAM_HOOK(EngineHooks, PlayerNameOf);
	SEAM_HOOK(EngineHooks, FilterPostedEvent);
	SEAM_HOOK(EngineHooks, IsGameNamed);
	SEAM_HOOK(EngineHooks, NotifyMenusClosed);
	SEAM_HOOK(EngineHooks, IsMenuOptionSet);
	SEAM_HOOK(EngineHooks, ConsoleStateChanged);
	SEAM_HOOK(EngineHooks, TextureBindHook);
	// A global hook of the same name is tested further down. They are separate variables, so
	// either can be set without the other; the report shows this one as
	// EngineHooks.FontCharacterHook and the global one without a prefix.
	SEAM_HOOK(EngineHooks, FontCharacterHook);
	SEAM_HOOK(EngineHooks, RequestFullConsole);
	SEAM_HOOK(EngineHooks, StartCutscene);
	SEAM_HOOK(EngineHooks, SetTransition);
	SEAM_HOOK(EngineHooks, StatusBarScaleChanged);
	SEAM_HOOK(EngineHooks, PrepareMenuOpen);
	SEAM_HOOK(EngineHooks, NotifyMenusActivated);
	SEAM_HOOK(EngineHooks, OkForLocalization);
	SEAM_HOOK(EngineHooks, EscapeBypassesMenus);
	SEAM_HOOK(EngineHooks, TranslationRemapHook);
	SEAM_HOOK(ConsoleGameHooks, MenuActive);
	SEAM_HOOK(ConsoleGameHooks, ChatOpen);
	SEAM_HOOK(ConsoleGameHooks, Clock);
	SEAM_HOOK(ConsoleGameHooks, GetClipboard);
	SEAM_HOOK(ConsoleGameHooks, PutClipboard);
	SEAM_HOOK(MovieSoundHooks, StartSound);
	SEAM_HOOK(MovieSoundHooks, StopAllSounds);
	SEAM_HOOK(MovieSoundHooks, CountSoundsPlaying);
	// Entries of one table are independent of each other. If RequestSave is set and RequestLoad is
	// not, only GameMenuFlow.RequestLoad is reported.
	SEAM_HOOK(GameMenuFlow, DeferedInitNew);
	SEAM_HOOK(GameMenuFlow, UserGame);
	SEAM_HOOK(GameMenuFlow, LevelNoSave);
	SEAM_HOOK(GameMenuFlow, RequestSave);
	SEAM_HOOK(GameMenuFlow, RequestLoad);
	SEAM_HOOK(GameMenuFlow, SaveDirectory);
	SEAM_HOOK(GameMenuFlow, BuildSavegamePath);
	SEAM_HOOK(GameMenuFlow, CheckSaveGameWads);
	SEAM_HOOK(GameMenuFlow, DoQuickSave);
	SEAM_HOOK(GameMenuFlow, ReturnToTitle);
	SEAM_HOOK(GameMenuFlow, CheckDemoStatus);
	SEAM_HOOK(GameMenuFlow, ShiftHeld);
	SEAM_HOOK(GameMenuFlow, HudHidden);
	SEAM_HOOK(GameMenuFlow, ToggleHud);
	SEAM_HOOK(GameMenuFlow, IsMenuPaused);
	SEAM_HOOK(GameMenuFlow, SetViewSize);
	SEAM_HOOK(GameMenuFlow, ReloadConfig);
	SEAM_HOOK(GameMenuFlow, StartNewGameAction);
	SEAM_HOOK(GameMenuFlow, IwadFileName);
	SEAM_HOOK(GameMenuFlow, SetUserColor);
	SEAM_HOOK(GameMenuFlow, SetUserColorSet);
	SEAM_HOOK(GameMenuFlow, SetUserPlayerClass);
	SEAM_HOOK(GameMenuFlow, SetUserSkin);
	SEAM_HOOK(GameMenuFlow, SendConversationReply);
	SEAM_HOOK(GameMenuFlow, ShouldSkipReply);
	SEAM_HOOK(IntermissionHooks, SetWipe);
	SEAM_HOOK(IntermissionHooks, PlayerBody);
	SEAM_HOOK(IntermissionHooks, RunController);
	// Both upscaler entries are read at the moment of the call, like all hooks in this list. One
	// that is set later, or cleared again, shows only in a later report.
	SEAM_HOOK(UpscalerHooks, HqScale);
	SEAM_HOOK(UpscalerHooks, XbrzScale);
	// The single global hooks are kept in the order of their names, which makes it easy to see
	// whether one is already listed before adding another.
	SEAM_GLOBAL(ACSGlobalReader);
	SEAM_GLOBAL(AnimationUiTicFractionHook);
	SEAM_GLOBAL(AutomapPlayerColor);
	SEAM_GLOBAL(BindingChatOpen);
	SEAM_GLOBAL(BotAnnounceKillComboHook);
	SEAM_GLOBAL(BotAnnounceObituaryHook);
	SEAM_GLOBAL(BotAnnounceSpreeEndedHook);
	SEAM_GLOBAL(BotObserveActorHook);
	SEAM_GLOBAL(BotPlayerDiedHook);
	SEAM_GLOBAL(CameraTextureAddHook);
	SEAM_GLOBAL(CanvasLookupHook);
	SEAM_GLOBAL(CanvasTextureDestroyedHook);
	SEAM_GLOBAL(ChatTakesInputHook);
	SEAM_GLOBAL(ClearLevelSequencesHook);
	SEAM_GLOBAL(ConsoleGlyphWidth);
	SEAM_GLOBAL(DeviceChangedHook);
	SEAM_GLOBAL(DynArrayClearCallHook);
	SEAM_GLOBAL(ExitScreenHook);
	SEAM_GLOBAL(FontCharacterHook);
	SEAM_GLOBAL(HUDMessageResizer);
	SEAM_GLOBAL(HUDMessageTicker);
	SEAM_GLOBAL(LevelAutomapPosition);
	SEAM_GLOBAL(LocalInitializerCastHook);
	SEAM_GLOBAL(LuminosityTranslationHook);
	SEAM_GLOBAL(MenuFrameClock);
	SEAM_GLOBAL(MenuJoystickSource);
	SEAM_GLOBAL(MenuResponderHook);
	SEAM_GLOBAL(ModelGameStateHook);
	SEAM_GLOBAL(PlayerSoundLookHook);
	SEAM_GLOBAL(PlayerUserInfoSerializer);
	SEAM_GLOBAL(ReleaseHardwareDataHook);
	SEAM_GLOBAL(ReverbEditMessageBox);
	SEAM_GLOBAL(S_PauseMusicHook);
	SEAM_GLOBAL(S_ResumeMusicHook);
	SEAM_GLOBAL(S_SoundResetHook);
	SEAM_GLOBAL(ScriptAbortHook);
	SEAM_GLOBAL(ViewGamePausedHook);
	SEAM_GLOBAL(ViewSizeChangedHook);
	// This pointer is in the table of D_NullServiceSlots too, so while it is null it appears in
	// both lists of the report, unlike an empty service slot, whose methods are passed over here.
	// The two totals can therefore not be added up as if they had nothing in common.
	SEAM_GLOBAL(VulkanDeviceFactory);
	SEAM_GLOBAL(WindowFocusHook);
	return names;
}

#undef SEAM_VIRTUAL
#undef SEAM_HOOK
#undef SEAM_GLOBAL

// Both lists go out through DebugPrintf at level 1. To be of use it has to be called once the
// providers and hooks are in place; called earlier, it would name everything that has yet to be
// installed. It changes nothing, so it can be called again to compare two moments.
void D_ReportNullServiceSlots()
{
	const TDynArray<const char *> names = D_NullServiceSlots();
	// The total is printed even when it is 0, so a line with 0 and no names below it means that
	// the check ran and found nothing, which differs from no output at all.
	DebugPrintf(1, "Service slots still null after start-up: %u\n", names.Size());
	for (const char *name : names)
		DebugPrintf(1, "  %s\n", name);
	// Taken apart from the slots because it answers a finer question. If SoundService is empty, it
	// is counted once above and not at all here; after a partial provider is installed, it leaves
	// the first list and its inherited methods enter this one. The second total can thus grow
	// while the engine becomes more complete.
	const TDynArray<const char *> seams = D_SeamsAtDefaults();
	DebugPrintf(1, "Seams at their defaults after start-up: %u\n", seams.Size());
	for (const char *name : seams)
		DebugPrintf(1, "  %s\n", name);
}
