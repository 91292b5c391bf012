// FNetCommandService: the net command stream of the tic being built, as the earlier libraries
// (the weapon-slot commands of the game definitions) write to it. The game installs the stream
// at start-up; until then FNullNetCommandService drops every command, as there is no game for it
// to reach.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/utility/services/serviceslot.h"

// The command ids, the first byte of a command, named here once for every library that writes
// or reads one; 1 and 2 are the user-command markers that end a tic's commands
// (simulation/records/usercmd.h).
enum ENetCommand
{
	NetMusicChange = 4,
	NetPrint = 5,
	NetCenterPrint = 6,
	NetDemoEnd = 7,
	NetUserInfoChanged = 8,
	NetServerCVarChanged = 9,
	NetGenericCheat = 10,
	NetGiveCheat = 11,
	NetChat = 12,
	NetDropPlayer = 13,
	NetChangeMap = 14,
	NetSuicide = 15,
	NetAddBot = 16,
	NetKillBots = 17,
	NetInvUseAll = 18,
	NetInvUse = 19,
	NetPause = 20,
	NetSaveGame = 21,
	NetSummon = 26,
	NetSetFOVAll = 27,
	NetSetFOV = 28,
	NetChangeMapAt = 29,
	NetRunScript = 32,
	NetServerCVarFlag = 33,
	NetInvDrop = 34,
	NetWarp = 35,
	NetCenterView = 36,
	NetSummonFriend = 37,
	NetSprayDecal = 38,
	NetCrouch = 39,
	NetRunScriptAlways = 40,
	NetCheckAutosave = 41,
	NetDoAutosave = 42,
	NetMorph = 43,
	NetSummonFoe = 44,
	NetTakeCheat = 47,
	NetAddController = 48,
	NetRemoveController = 49,
	NetKillClass = 50,
	NetSummonArgs = 52,
	NetSummonFriendArgs = 53,
	NetSummonFoeArgs = 54,
	NetSlotAddIfAbsent = 55,
	NetSlotAdd = 56,
	NetSlotSet = 57,
	NetSummonFriendMarked = 58,
	NetConversationReply = 59,
	NetConversationClose = 60,
	NetConversationNull = 61,
	NetRunSpecial = 62,
	NetPitchLimits = 63,
	NetRunNamedScript = 65,
	NetRevertCamera = 66,
	NetSlotSetForPlayer = 67,
	NetRemoveClass = 68,
	NetEndGame = 69,
	NetEvent = 70,
	NetKillCheat = 71,
	NetTakeInventory = 72,
	NetEndScreenJob = 73,
	NetScriptCommand = 74,
	NetSetNextSkill = 75,
};

class FNetCommandService
{
public:
	virtual ~FNetCommandService() = default;
	// Appends one whole command, its command byte first; every machine of the game applies it in
	// the same tic, through the game's dispatcher.
	virtual void WriteCommand(const uint8_t *bytes, size_t length) = 0;
};

class FNullNetCommandService : public FNetCommandService
{
public:
	void WriteCommand(const uint8_t *, size_t) override {}
};

inline constinit FNullNetCommandService NullNetCommandService;
inline constinit TServiceSlot<FNetCommandService> NetCommandService{NullNetCommandService};
