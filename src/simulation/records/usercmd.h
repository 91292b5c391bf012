// One tic of a player's input (UserCmd, TicCmd with its consistency value), the delta packing
// that packets and demos carry them in, and the big-endian byte-stream readers and writers that
// every byte stream of the game flow (packets, net commands, demo chunks) is made of.
#pragma once

#include <cstdint>

class FSerializer;

struct UserCmd
{
	uint32_t buttons = 0; // only the low 29 bits travel in packets and demos
	int16_t pitch = 0;
	int16_t yaw = 0;
	int16_t roll = 0;
	int16_t forwardmove = 0;
	int16_t sidemove = 0;
	int16_t upmove = 0;

	bool operator==(const UserCmd &) const = default;
};

struct TicCmd
{
	UserCmd ucmd;
	int16_t consistency = 0; // the sender's check value of its game state for this tic's slot
};

// The flag byte of a packed command: which fields differ from the basis.
enum EUserCmdFlag : uint8_t
{
	UCMDF_BUTTONS = 0x01,
	UCMDF_PITCH = 0x02,
	UCMDF_YAW = 0x04,
	UCMDF_FORWARDMOVE = 0x08,
	UCMDF_SIDEMOVE = 0x10,
	UCMDF_UPMOVE = 0x20,
	UCMDF_ROLL = 0x40,
};

// The markers that end the net commands of a tic in a stream: a packed command follows, or the
// command is the same as its basis.
constexpr uint8_t UserCmdMarker_Packed = 1;
constexpr uint8_t UserCmdMarker_Same = 2;

// Cursor functions: the cursor is advanced past what is read or written; values are big-endian.
int ReadInt8(const uint8_t **stream); // unsigned
int ReadInt16(const uint8_t **stream);
int ReadInt32(const uint8_t **stream);
int64_t ReadInt64(const uint8_t **stream);
float ReadFloat(const uint8_t **stream);
double ReadDouble(const uint8_t **stream);
// The text inside the stream; the cursor moves past its terminator.
const char *ReadString(const uint8_t **stream);
// A copy the caller frees with delete[].
char *ReadStringCopy(const uint8_t **stream);

void WriteInt8(uint8_t value, uint8_t **stream);
void WriteInt16(int16_t value, uint8_t **stream);
void WriteInt32(int32_t value, uint8_t **stream);
void WriteInt64(int64_t value, uint8_t **stream);
void WriteFloat(float value, uint8_t **stream);
void WriteDouble(double value, uint8_t **stream);
void WriteString(const char *text, uint8_t **stream);

// The fields of cmd that differ from basis (all zero when null), as a flag byte and the values.
// Returns the bytes written.
int PackUserCmd(const UserCmd &cmd, const UserCmd *basis, uint8_t **stream);
// cmd becomes basis (or zero) with the packed fields laid over it; cmd and basis may be one
// object. Returns the bytes read.
int UnpackUserCmd(UserCmd &cmd, const UserCmd *basis, const uint8_t **stream);
// Marker 1 and the packed command, or the single marker 2 when nothing differs. Returns the bytes
// written.
int WriteUserCmd(const UserCmd &cmd, const UserCmd *basis, uint8_t **stream);
// The size of a packed command from its flag byte and the continuation bits of its button bytes
// alone; 0 when the command does not fit in the `available` bytes.
int PackedUserCmdSize(const uint8_t *packed, int available);

// The savegame form: an object of the seven fields, and one of "consistency" and "ucmd". Absent
// objects leave the command as it was on reading.
void SerializeUserCmd(FSerializer &arc, const char *key, UserCmd &cmd);
void SerializeTicCmd(FSerializer &arc, const char *key, TicCmd &cmd);
