// The user command's delta packing and the byte-stream cursor functions.
#include "simulation/records/usercmd.h"

#include <cstring>

#include "framework/scriptruntime/objects/serializer.h"

// Moves numbers and strings through a byte cursor and builds the delta form of a player command on
// top of that. Numbers travel high byte first, and the readers and writers get no buffer length,
// so the caller has to make sure that enough bytes are there. PackUserCmd writes a flag byte, then
// the changed buttons, then the changed 16-bit fields; UnpackUserCmd reads them in the same order
// and PackedUserCmdSize measures them, so a change to the format has to be made in all three. Both
// ends must use the same basis, since unchanged fields are taken from it.
int ReadInt8(const uint8_t **stream)
{
	return *(*stream)++;
}

int ReadInt16(const uint8_t **stream)
{
	const uint8_t *p = *stream;
	*stream += 2;
	// The step through int16_t restores the sign: bytes FF FE form 65534 and come back as -2.
	return int16_t(uint16_t((p[0] << 8) | p[1]));
}

int ReadInt32(const uint8_t **stream)
{
	const uint8_t *p = *stream;
	*stream += 4;
	// Each byte is widened to unsigned first, because shifting a byte of 0x80 or more by 24 would
	// reach the sign bit of an int.
	return int32_t((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
}

int64_t ReadInt64(const uint8_t **stream)
{
	// The uint32_t casts prevent sign extension; a low half with its top bit set would otherwise
	// overwrite the high half with ones.
	uint64_t high = uint32_t(ReadInt32(stream));
	uint64_t low = uint32_t(ReadInt32(stream));
	return int64_t((high << 32) | low);
}

float ReadFloat(const uint8_t **stream)
{
	uint32_t bits = uint32_t(ReadInt32(stream));
	float value;
	// Copies the bit pattern, not the numeric value, so the float arrives exactly as it was
	// written.
	memcpy(&value, &bits, sizeof(value));
	return value;
}

double ReadDouble(const uint8_t **stream)
{
	uint64_t bits = uint64_t(ReadInt64(stream));
	double value;
	memcpy(&value, &bits, sizeof(value));
	return value;
}

const char *ReadString(const uint8_t **stream)
{
	// The result points into the buffer and lasts only as long as it does. The text must be
	// zero-terminated there.
	const char *text = reinterpret_cast<const char *>(*stream);
	*stream += strlen(text) + 1;
	return text;
}

char *ReadStringCopy(const uint8_t **stream)
{
	const char *text = ReadString(stream);
	size_t length = strlen(text);
	char *copy = new char[length + 1];
	memcpy(copy, text, length + 1);
	return copy;
}

void WriteInt8(uint8_t value, uint8_t **stream)
{
	*(*stream)++ = value;
}

void WriteInt16(int16_t value, uint8_t **stream)
{
	uint16_t bits = uint16_t(value);
	WriteInt8(uint8_t(bits >> 8), stream);
	WriteInt8(uint8_t(bits), stream);
}

void WriteInt32(int32_t value, uint8_t **stream)
{
	uint32_t bits = uint32_t(value);
	// Shifts of 24, 16, 8 and 0 send 0x01020304 as 01 02 03 04.
	for (int shift = 24; shift >= 0; shift -= 8)
		WriteInt8(uint8_t(bits >> shift), stream);
}

void WriteInt64(int64_t value, uint8_t **stream)
{
	WriteInt32(int32_t(uint32_t(uint64_t(value) >> 32)), stream);
	WriteInt32(int32_t(uint32_t(uint64_t(value))), stream);
}

void WriteFloat(float value, uint8_t **stream)
{
	uint32_t bits;
	memcpy(&bits, &value, sizeof(bits));
	WriteInt32(int32_t(bits), stream);
}

void WriteDouble(double value, uint8_t **stream)
{
	uint64_t bits;
	memcpy(&bits, &value, sizeof(bits));
	WriteInt64(int64_t(bits), stream);
}

void WriteString(const char *text, uint8_t **stream)
{
	// Counts the terminator, which ReadString needs to find the end; an empty string takes one
	// byte.
	size_t length = strlen(text) + 1;
	memcpy(*stream, text, length);
	*stream += length;
}

namespace
{
	const UserCmd ZeroUserCmd;
}

int PackUserCmd(const UserCmd &cmd, const UserCmd *basis, uint8_t **stream)
{
	const UserCmd &base = basis != nullptr ? *basis : ZeroUserCmd;
	uint8_t *start = *stream;
	// Reserves the flag byte, since the flags are known only after all fields have been compared.
	uint8_t *flagByte = (*stream)++;
	uint8_t flags = 0;

	if (cmd.buttons != base.buttons)
	{
		flags |= UCMDF_BUTTONS;
		// Seven bits a byte, lowest first; the high bit of a byte says another follows. The last
		// byte holds eight, so 29 bits travel at most.
		const uint32_t b = cmd.buttons;
		// The difference decides how many bytes are sent, but the bytes carry the new value. With
		// base 0x4001 and new 0x4003 the difference is 2, so the single byte 0x03 goes out and the
		// reader keeps bit 14 from its basis.
		const uint32_t d = b ^ base.buttons;
		if (d < 0x80)
		{
			WriteInt8(uint8_t(b & 0x7F), stream);
		}
		else
		{
			WriteInt8(uint8_t((b & 0x7F) | 0x80), stream);
			if (d < 0x4000)
			{
				WriteInt8(uint8_t((b >> 7) & 0x7F), stream);
			}
			else
			{
				WriteInt8(uint8_t(((b >> 7) & 0x7F) | 0x80), stream);
				if (d <= 0x1FFFFF)
				{
					WriteInt8(uint8_t((b >> 14) & 0x7F), stream);
				}
				else
				{
					WriteInt8(uint8_t(((b >> 14) & 0x7F) | 0x80), stream);
					// Bits 21 to 28, with no continuation bit. Higher bits are not sent, so the
					// reader keeps those of its basis.
					WriteInt8(uint8_t((b >> 21) & 0xFF), stream);
				}
			}
		}
	}
	struct Field
	{
		int16_t UserCmd::*Member;
		uint8_t Flag;
	};
	// The table order is the stream order, with roll last, unlike in the struct. UnpackUserCmd has
	// to read in this order.
	static constexpr Field fields[] = {
	    {&UserCmd::pitch, UCMDF_PITCH},
	    {&UserCmd::yaw, UCMDF_YAW},
	    {&UserCmd::forwardmove, UCMDF_FORWARDMOVE},
	    {&UserCmd::sidemove, UCMDF_SIDEMOVE},
	    {&UserCmd::upmove, UCMDF_UPMOVE},
	    {&UserCmd::roll, UCMDF_ROLL},
	};
	for (const Field &field : fields)
	{
		if (cmd.*field.Member != base.*field.Member)
		{
			flags |= field.Flag;
			// Writes the full new value, not the difference.
			WriteInt16(cmd.*field.Member, stream);
		}
	}
	*flagByte = flags;
	return int(*stream - start);
}

int UnpackUserCmd(UserCmd &cmd, const UserCmd *basis, const uint8_t **stream)
{
	const uint8_t *start = *stream;
	// When cmd is its own basis it already holds the starting values, so no copy is needed.
	if (basis == nullptr)
		cmd = UserCmd();
	else if (basis != &cmd)
		cmd = *basis;

	const uint8_t flags = uint8_t(ReadInt8(stream));
	if (flags & UCMDF_BUTTONS)
	{
		uint32_t b = uint32_t(ReadInt8(stream));
		// Replaces only the seven bits this byte carries; the others stay as the basis had them.
		cmd.buttons = (cmd.buttons & ~0x7Fu) | (b & 0x7F);
		if (b & 0x80)
		{
			b = uint32_t(ReadInt8(stream));
			cmd.buttons = (cmd.buttons & ~(0x7Fu << 7)) | ((b & 0x7F) << 7);
			if (b & 0x80)
			{
				b = uint32_t(ReadInt8(stream));
				cmd.buttons = (cmd.buttons & ~(0x7Fu << 14)) | ((b & 0x7F) << 14);
				if (b & 0x80)
				{
					b = uint32_t(ReadInt8(stream));
					cmd.buttons = (cmd.buttons & ~(0xFFu << 21)) | ((b & 0xFF) << 21);
				}
			}
		}
	}
	if (flags & UCMDF_PITCH) cmd.pitch = int16_t(ReadInt16(stream));
	if (flags & UCMDF_YAW) cmd.yaw = int16_t(ReadInt16(stream));
	if (flags & UCMDF_FORWARDMOVE) cmd.forwardmove = int16_t(ReadInt16(stream));
	if (flags & UCMDF_SIDEMOVE) cmd.sidemove = int16_t(ReadInt16(stream));
	if (flags & UCMDF_UPMOVE) cmd.upmove = int16_t(ReadInt16(stream));
	if (flags & UCMDF_ROLL) cmd.roll = int16_t(ReadInt16(stream));
	return int(*stream - start);
}

int WriteUserCmd(const UserCmd &cmd, const UserCmd *basis, uint8_t **stream)
{
	const UserCmd &base = basis != nullptr ? *basis : ZeroUserCmd;
	// Compares all 32 button bits, including those that PackUserCmd does not send.
	if (cmd == base)
	{
		WriteInt8(UserCmdMarker_Same, stream);
		return 1;
	}
	WriteInt8(UserCmdMarker_Packed, stream);
	return 1 + PackUserCmd(cmd, basis, stream);
}

int PackedUserCmdSize(const uint8_t *packed, int available)
{
	if (available < 1) return 0;
	const uint8_t flags = packed[0];
	int size = 1;
	if (flags & UCMDF_BUTTONS)
	{
		for (int i = 0; i < 4; i++)
		{
			if (size >= available) return 0;
			const uint8_t b = packed[size++];
			// The fourth byte is all data, so its high bit must not be taken for a continuation.
			if (i == 3 || !(b & 0x80)) break;
		}
	}
	for (uint8_t flag : {UCMDF_PITCH, UCMDF_YAW, UCMDF_FORWARDMOVE, UCMDF_SIDEMOVE, UCMDF_UPMOVE, UCMDF_ROLL})
	{
		if (flags & flag) size += 2;
	}
	// Flags for pitch and yaw alone give 1 + 2 + 2 = 5 bytes; with 4 available the result is 0.
	return size <= available ? size : 0;
}

void SerializeUserCmd(FSerializer &arc, const char *key, UserCmd &cmd)
{
	if (!arc.BeginObject(key)) return;
	// Whole values are stored here, without a basis and without the 29-bit limit on the buttons.
	Serialize(arc, "buttons", cmd.buttons, nullptr);
	Serialize(arc, "pitch", cmd.pitch, nullptr);
	Serialize(arc, "yaw", cmd.yaw, nullptr);
	Serialize(arc, "roll", cmd.roll, nullptr);
	Serialize(arc, "forwardmove", cmd.forwardmove, nullptr);
	Serialize(arc, "sidemove", cmd.sidemove, nullptr);
	Serialize(arc, "upmove", cmd.upmove, nullptr);
	arc.EndObject();
}

void SerializeTicCmd(FSerializer &arc, const char *key, TicCmd &cmd)
{
	if (!arc.BeginObject(key)) return;
	Serialize(arc, "consistency", cmd.consistency, nullptr);
	SerializeUserCmd(arc, "ucmd", cmd.ucmd);
	arc.EndObject();
}
