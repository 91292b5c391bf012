// Running ACS scripts: DLevelScript is one started script (its position in a module's code, its
// locals, activator and wait state), DACSThinker the one thinker per level that holds them in a
// run list and runs each once a tic. The interpreter that advances a script is acsinterpreter.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/name.h"
#include "framework/utility/tmap.h"
#include "framework/utility/vectors.h"
#include "simulation/records/dthinker.h"

class AActor;
class FACSModule;
class FFont;
class PClassInfo;
struct ACSScriptEntry;
struct FLevelLocals;
struct Line;

enum ACSScriptState : uint32_t
{
	ACSState_Running,
	ACSState_Suspended,
	ACSState_Delayed,
	ACSState_TagWait,
	ACSState_PolyWait,
	ACSState_ScriptWaitPre,
	ACSState_ScriptWait,
	ACSState_PleaseRemove,
	ACSState_DivideByZero,
	ACSState_ModulusByZero,
};

// The names `scriptstat` prints.
const char *ACSScriptStateName(uint32_t state);

class DACSThinker;

class DLevelScript : public DObject
{
	DECLARE_CLASS(DLevelScript, DObject)
	// The run-list links and the activator are listed for the collector and for pointer
	// substitution, so a script goes on with the body a morph hands its activator's part to.
	DECLARE_POINTERS
public:
	// Start flags; bit 3 (a remote start) is only P_StartScript's.
	enum
	{
		Start_BackSide = 1,
		Start_Always = 2,
		Start_RunNow = 4,
		Start_Net = 8,
	};

	// The running instance of the number when one is suspended (it runs again) or a new one; null
	// when the number already runs and `flags` does not ask for another.
	static DLevelScript *Create(FLevelLocals *level, AActor *activator, Line *line, int number,
	                            const ACSScriptEntry *entry, FACSModule *module, const int32_t *args,
	                            int argc, int flags);

	DLevelScript() = default;
	void Serialize(FSerializer &arc) override;

	// Runs the script from where it stopped until it waits, ends or faults; its result value.
	int32_t Interpret();

	void InsertAtRunListHead();
	void MoveToRunListTail();
	void MoveToRunListHead();
	void RemoveFromRunList();
	DACSThinker *Controller() const;
	AActor *Activator();

	// Game operations of the p-codes and built-ins (acsgame.cpp). A negative type or string
	// number and tag -1 mean no filter.
	int32_t CountLiveThings(int type, int namestr, int tid, int tag);
	int32_t SpawnActorAt(int namestr, const DVector3 &pos, int newtid, bool forced, double angle);
	int32_t SpawnAtSpotActors(int namestr, int spot, int newtid, int byteangle, bool forced);
	int32_t SpawnAtSpotActorsFacing(int namestr, int spot, int newtid, bool forced);
	int32_t ActorKindBits(int tid);
	PClassInfo *ActorClassFromString(int namestr);
	// Screen blends: colours 0..255, alphas and times fixed (times in seconds); a negative start
	// alpha starts from the player's current blend.
	void FadePlayerScreens(int r1, int g1, int b1, int a1, int r2, int g2, int b2, int a2, int time);
	void FadeScreensToColour(int r, int g, int b, int a, int time);
	// The font of the script's later HUD messages: the one the font manager finds or loads for
	// the name (none when there is no such font).
	void SelectHudFont(int namestr);
	// Flats of the tagged sectors' floors (plane 0) or ceilings, and one part (0 top, 1 middle,
	// 2 bottom) of a side (0 front) of the lines with an id; an unresolved name changes nothing.
	void SetTaggedPlaneTexture(int tag, int namestr, int plane);
	void SetLinePartTexture(int lineid, int side, int part, int namestr);
	// 1 when the floor under (or the ceiling over) the actor with the tid, or `actor` for tid 0,
	// 3D floors and portals considered, has the named flat.
	int32_t ActorPlaneTextureIs(int tid, AActor *actor, int namestr, bool floor);
	// Stores into a script field of the actor; nothing when it has no writable field ACS can set.
	void WriteUserField(AActor *actor, FName name, int32_t index, int32_t value);
	// Actor property numbers: tid 0 is the activator.
	int32_t ReadActorProperty(int tid, int property);
	void WriteActorProperty(AActor *actor, int property, int32_t value);
	void WritePropertyOfTid(int tid, int property, int32_t value);
	int32_t ActorPropertyEquals(int tid, int property, int32_t value);
	// A built-in function (acsbuiltins.cpp): `needed` is the minimum count when too few
	// arguments were given (the function then did nothing), else 0.
	int32_t CallBuiltin(int argCount, int index, const int32_t *args, int &needed);
	// CVar writes of the built-ins: a mod's CVars only, a player's user-info copy through its
	// number; 1 when the CVar was one a script may set.
	int32_t AssignPlayerCVar(int player, const char *name, int32_t value, bool isString);
	int32_t AssignCVarByName(AActor *activator, const char *name, int32_t value, bool isString);
	// Teleport fogs of the activator (tid 0) or every actor with the tid: a name that is not
	// empty replaces that fog's class (none when no actor class has the name); the exchange
	// swaps the two where they differ and counts the actors swapped.
	void AssignTeleportFogs(int tid, const char *sourceFog, const char *destFog);
	int32_t ExchangeTeleportFogs(int tid);
	// The yaw, pitch or roll of the activator (tid 0) or every actor with the tid, from a 16.16
	// ACS angle; a pitch is first wrapped to -180 up to 180 degrees.
	void ApplyActorYaw(int tid, int32_t angle, bool interpolate);
	void ApplyActorPitch(int tid, int32_t angle, bool interpolate);
	void ApplyActorRoll(int tid, int32_t angle, bool interpolate);

	FLevelLocals *level = nullptr;
	DLevelScript *next = nullptr, *prev = nullptr;
	int32_t scriptnum = 0;
	std::vector<int32_t> localvars;
	uint32_t pc = 0; // byte offset into the module's data
	uint32_t state = ACSState_Running;
	int32_t statedata = 0;
	AActor *activator = nullptr;
	Line *activationline = nullptr;
	bool backside = false;
	int32_t hudwidth = 0, hudheight = 0;
	int32_t cliprectleft = 0, cliprectop = 0, cliprectwidth = 0, cliprectheight = 0;
	int32_t wrapwidth = 0;
	bool cliprectaspect = false;
	FFont *activefont = nullptr; // null: the HUD messages' default font
	FACSModule *module = nullptr;
	int32_t inmodulescriptnum = -1;
};

class DACSThinker : public DThinker
{
	DECLARE_CLASS(DACSThinker, DThinker)
public:
	DACSThinker() = default;
	void Serialize(FSerializer &arc) override;
	size_t PropagateMark() override;
	void Tick() override;
	void OnDestroy() override;
	void PostSerialize() override;

	void SetScriptState(int number, uint32_t state);
	void StopScriptsFor(AActor *actor);
	unsigned ScriptCount() const;

	TMap<int32_t, DLevelScript *> RunningScripts;
	DLevelScript *Scripts = nullptr, *LastScript = nullptr;
};

// The level's script thinker, null when it has none (or it is being destroyed).
DACSThinker *ACS_LevelThinker(FLevelLocals *level);
// How many p-codes one call of a script runs before it is ended as a run-away (the fuzz
// harnesses lower it to keep their inputs fast).
extern int ACS_RunawayLimit;
// Seconds the scripts took in the last tic.
extern double ACS_TicSeconds;
// Runs a script started "at once" inside its start; 0 with a line when such starts nest too
// deeply.
int32_t ACS_RunNow(DLevelScript *script);
