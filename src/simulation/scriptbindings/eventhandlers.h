// Event handlers (the script classes StaticEventHandler and EventHandler), the records their
// events carry, the received network command and the payload buffer scripts build. The lists
// and the walks are FEventManager's (src/simulation/records/eventmanager.h), defined in eventhandlers.cpp.
#pragma once

#include <cstdint>

#include "framework/console/bindings.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "simulation/records/eventmanager.h"
#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/vectors.h"

struct FConsoleEvent;

class DStaticEventHandler : public DObject
{
	DECLARE_CLASS(DStaticEventHandler, DObject)
	DECLARE_POINTERS
public:
	FEventManager *Manager = nullptr;
	DStaticEventHandler *prev = nullptr;
	DStaticEventHandler *next = nullptr;
	int32_t Order = 0;
	bool IsUiProcessor = false;
	bool RequireMouse = false;

	void Serialize(FSerializer &arc) override;
	void OnDestroy() override;
	virtual bool IsStatic() const { return true; }
	// Gives a console event to the handler's NetworkProcess when a player sent it, else to its
	// InterfaceProcess for an interface event, else to its ConsoleProcess.
	void ProcessConsoleEvent(FConsoleEvent &event, bool isUi);
};

class DEventHandler : public DStaticEventHandler
{
	DECLARE_CLASS(DEventHandler, DStaticEventHandler)
public:
	bool IsStatic() const override { return false; }
};

// True when `cls` does not derive from EventHandler (a null class counts as static).
bool IsStaticHandlerClass(PClassInfo *cls);
// The handler class named `name`; a name of no class, or of a class outside the handler tree,
// is a recoverable error.
PClassInfo *LookupEventHandlerClass(const FString &name);

// The record of the World events, laid out as the script struct WorldEvent.
struct FWorldEvent
{
	bool IsSaveGame = false;
	bool IsReopen = false;
	FString NextMap;
	AActor *Thing = nullptr;
	AActor *Inflictor = nullptr;
	AActor *DamageSource = nullptr;
	int32_t Damage = 0;
	FName DamageType = NAME_None;
	int32_t DamageFlags = 0;
	double DamageAngle = 0;
	Line *ActivatedLine = nullptr;
	int32_t ActivationType = 0;
	bool ShouldActivate = true;
	int32_t DamageSectorPart = 0;
	Line *DamageLine = nullptr;
	Sector *DamageSector = nullptr;
	int32_t DamageLineSide = -1;
	DVector3 DamagePosition{0, 0, 0};
	bool DamageIsRadius = false;
	int32_t NewDamage = 0;
	FState *CrushedState = nullptr;
};

// What a render event hands its handlers: the screen's viewpoint when the event is sent, then
// the caller's HUD state, which scripts do not see.
struct FRenderEvent
{
	DVector3 ViewPos;
	double ViewAngle = 0;
	double ViewPitch = 0;
	double ViewRoll = 0;
	double FracTic = 0;
	AActor *Camera = nullptr;
	int32_t HudState = 0;
};

// A render event's record, copied from the screen's viewpoint now.
FRenderEvent SetupRenderEvent(int hudState);

struct FPlayerEvent
{
	int32_t PlayerNumber = 0;
	bool IsReturn = false;
};

struct FConsoleEvent
{
	int32_t Player = -1;
	FString Name;
	int32_t Args[3] = {0, 0, 0};
	bool IsManual = false;
};

struct FReplaceEvent
{
	PClassInfo *Replacee = nullptr;
	PClassInfo *Replacement = nullptr;
	bool IsFinal = false;
};

// A received net command 74: the payload and the cursor the handlers read it with.
struct FNetworkCommand
{
	uint64_t Position = 0;
	const uint8_t *Data = nullptr;
	uint32_t Size = 0;
	int32_t Player = 0;
	FName Command = NAME_None;

	int ReadInt8();
	int ReadInt16();
	int ReadInt();
	double ReadFloat();
	double ReadDouble();
	FString ReadString();
	bool EndOfStream() const { return Position >= Size; }

private:
	uint64_t ReadBits(int bytes);
};

struct NetworkBufferValue
{
	int32_t Type = 0;
	int32_t Int = 0;
	double Float = 0;
	FString String;
};

class DNetworkBuffer : public DObject
{
	DECLARE_CLASS(DNetworkBuffer, DObject)
public:
	int32_t ByteCount = 0;
	TDynArray<NetworkBufferValue> Values;

	void Add(int type, int32_t i, double f, const FString &s);
	void Serialize(FSerializer &arc) override;
	void OnDestroy() override;
};

// The payload bytes of a buffer's values, in order (code 4 as single precision).
TDynArray<uint8_t> NetworkBufferBytes(const DNetworkBuffer *buffer);

// The two net commands as they are written: 70 (a named event with three integers and the
// manual flag) and 74 (a named command with its payload). Both refuse outside a level.
bool Events_SendNetworkEvent(const FString &name, int arg1, int arg2, int arg3, bool manual);
bool WriteNetworkBuffer(FName command, DNetworkBuffer *buffer);
class NetCommandArgReader;
bool WriteNetworkCommand(FName command, NetCommandArgReader &args);
// Receipt of 70 and 74 for `player`; `p` points after the command byte, `end` bounds it.
void Events_ReceiveNetworkEvent(const uint8_t *p, const uint8_t *end, int player);
void Events_ReceiveNetworkCommand(const uint8_t *p, const uint8_t *end, int player);

// Installs the replacement questions and world events for the libraries below, and the
// collector's marker of the engine-wide list; once at start-up.
void Events_InstallService();
// Set by the savegame reader while a game is restored.
extern bool EventsSavegameRestore;
