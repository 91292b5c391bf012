// The net command stream: whatever changes the shared game outside the movement of a tic command
// is written here as a net command for the tic being built, travels with that tic's command to
// every node (netgame.h) and runs on every node when the game ticker reaches the tic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/utility/engineerrors.h"
#include "framework/utility/services/netcommandservice.h"
#include "framework/utility/dynarray.h"

class AActor;

// True for the ids the dispatcher knows (4 to 75 without the gaps).
bool Net_IsAssignedCommand(int id);
// Whether the player may change the game for everyone (its settings, map, bots, savegames): the
// arbitrator or a setting controller. The list changes only by net commands, so every node holds
// the same one and takes or refuses the same commands.
bool Net_IsSettingController(int player);

// The net command bytes that came with one tic command of a player.
class NetCommandBuffer
{
public:
	// Copies n bytes, growing to n rounded up to 256; null bytes empty the buffer.
	void SetData(const uint8_t *bytes, int n);
	// Null when empty.
	const uint8_t *GetData(int *size = nullptr) const;
	int Size() const { return size; }

private:
	TDynArray<uint8_t> data;
	int32_t size = 0;
};

constexpr int BACKUPTICS = 36;
// playerstreams[player][transmitted tic % 36].
extern NetCommandBuffer playerstreams[8][BACKUPTICS];

// Closes the open outgoing buffer and opens the one of the current transmitted tic
// (localtic / dupfactor); nothing when that one is already open.
void Net_NewOutTic();
// One tic's outgoing commands stay within this many bytes, so that a packet of the most tics a
// node may have in flight (36, each with its tic command of up to 20 bytes) always fits the
// 14000-byte datagram. A command that would cross it is dropped whole with a message.
constexpr int NET_MAXTICCOMMANDBYTES = 360;
// Whether a command of that many bytes still fits into the open tic (senders that must report
// failure, such as scripts, ask before they write).
bool Net_CommandFits(size_t bytes);
// The writers append to the open outgoing buffer, big-endian; nothing while none is open.
void Net_WriteInt8(int value);
void Net_WriteInt16(int value);
void Net_WriteInt32(int value);
void Net_WriteInt64(int64_t value);
void Net_WriteFloat(float value);
void Net_WriteDouble(double value);
void Net_WriteString(const char *text);
void Net_WriteBytes(const uint8_t *bytes, int count);
// The outgoing bytes of transmitted tic t, for the packet writer.
const uint8_t *Net_OutgoingBytes(int tic, int *length);
// Back to the start: no buffer open, every length 0, 256 bytes each.
void Net_ResetOutgoing();

// Moves the cursor past the arguments of one command; false when they run past `end` (the cursor
// is then left at end).
bool Net_SkipCommand(int id, const uint8_t **stream, const uint8_t *end);
// Runs one command for `player` and moves past it. An id that is not assigned raises
// "Unknown net command: %d".
void Net_ExecuteCommand(int id, const uint8_t **stream, const uint8_t *end, int player);
// The arguments of a script net command after its script number: `n` int32 of which the first
// four are kept; the script starts on `pawn` in the current level, and with a null pawn the
// arguments are only read past.
void Net_RunScriptCommand(const uint8_t **stream, AActor *pawn, int script, int n, bool always);
// Runs a player's stored commands of a tic slot, on the first game tic of a dup group only;
// then empties the slot unless a demo records it.
void Net_RunCommands(int player, int slot);

// Set while a demo records; the demo writer then takes the commands out of playerstreams.
extern bool demorecording;
