// Network events and commands: what scripts and the console send through the net command stream
// (70, a named event with three integers; 74, a named command with a typed payload), their
// receipt on every node, and the payload buffer and reader.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/console/dispatch.h"
#include "simulation/scriptbindings/eventhandlers.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/services/netcommandservice.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmops.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/scriptruntime/vm/nativebinder.h"

namespace
{
	// The payload size travels in 16 bits that the receiver reads as signed.
	constexpr int MaxPayload = 32767;

	// Collects one whole command in memory and hands it over in a single WriteCommand call.
	// Integers go out with the most significant byte first, the order in which ReadBE32 and
	// ReadBits put them together again.
	struct FByteWriter
	{
		TDynArray<uint8_t> Bytes;
		void Int8(int v) { Bytes.Push(uint8_t(v)); }
		void Int16(int v)
		{
			// The high byte goes first, so 300 is written as 1, 44.
			Int8(int(uint32_t(v) >> 8));
			Int8(v);
		}
		void Int32(int32_t v)
		{
			for (int shift = 24; shift >= 0; shift -= 8)
				Int8(int(uint32_t(v) >> shift));
		}
		void Int64(uint64_t v)
		{
			for (int shift = 56; shift >= 0; shift -= 8)
				Int8(int(v >> shift));
		}
		void String(const char *text)
		{
			// The text is written without a length: the closing zero byte is what ReadName and
			// ReadString look for.
			for (const char *c = text; *c != 0; c++)
				Int8(uint8_t(*c));
			Int8(0);
		}
		void Send() { NetCommandService->WriteCommand(Bytes.Data(), Bytes.Size()); }
	};

	// The sending functions ask this first and return false, with nothing written, in any other
	// game state.
	bool CanSend()
	{
		return gamestate == GameState_Level || gamestate == GameState_TitleLevel;
	}

	// Must agree byte for byte with WriteValue, since the sum of these sizes goes out ahead of the
	// payload as its length. The codes are 1, 2 and 3 for integers of one, two and four bytes, 4
	// for a float, 5 for a double and 6 for a string with its zero byte, so "abc" counts 4.
	int EncodedSize(const NetworkBufferValue &v)
	{
		switch (v.Type)
		{
		case 1:
			return 1;
		case 2:
			return 2;
		case 3:
		case 4:
			return 4;
		case 5:
			return 8;
		case 6:
			return int(v.String.Length()) + 1;
		default:
			return 0;
		}
	}

	// The type code itself is not written, so the receiver has to read the values back in the
	// order and with the types they were added. Integers keep just their low bytes: 300 as type 1
	// goes out as 44.
	void WriteValue(FByteWriter &out, const NetworkBufferValue &v)
	{
		switch (v.Type)
		{
		case 1:
			out.Int8(v.Int);
			break;
		case 2:
			out.Int16(v.Int);
			break;
		case 3:
			out.Int32(v.Int);
			break;
		case 4:
		{
			// Narrowed to single precision first, as just four bytes travel; the bit pattern is
			// then copied without a numeric conversion.
			const float f = float(v.Float);
			uint32_t bits;
			std::memcpy(&bits, &f, 4);
			out.Int32(int32_t(bits));
			break;
		}
		case 5:
		{
			uint64_t bits;
			std::memcpy(&bits, &v.Float, 8);
			out.Int64(bits);
			break;
		}
		case 6:
			out.String(v.String.GetText());
			break;
		default:
			break;
		}
	}

	// Events go to the current level's manager, or to the engine-wide one while no level is set.
	FEventManager &PrimaryManager()
	{
		return CurrentLevel != nullptr ? CurrentLevel->localEventManager : EngineEventManager;
	}
} // namespace

// ---- sending ----

bool Events_SendNetworkEvent(const FString &name, int arg1, int arg2, int arg3, bool manual)
{
	if (!CanSend()) return false;
	FByteWriter out;
	// Layout: command byte, name with its zero, the count 3, three big-endian integers, then the
	// manual flag. Events_ReceiveNetworkEvent reads by these fixed offsets, so both have to change
	// together.
	out.Int8(NetEvent);
	out.String(name.GetText());
	out.Int8(3);
	out.Int32(arg1);
	out.Int32(arg2);
	out.Int32(arg3);
	out.Int8(manual ? 1 : 0);
	out.Send();
	// True means that the command was handed to the net service, not that a node has received it.
	return true;
}

// A null buffer gives an empty array, which matches the size 0 that WriteNetworkBuffer sends for
// it.
TDynArray<uint8_t> NetworkBufferBytes(const DNetworkBuffer *buffer)
{
	FByteWriter out;
	if (buffer != nullptr)
	{
		for (const NetworkBufferValue &v : buffer->Values)
			WriteValue(out, v);
	}
	// A member of a local is not moved by a plain return, so without the explicit move the array
	// would be copied.
	return std::move(out.Bytes);
}

bool WriteNetworkBuffer(FName command, DNetworkBuffer *buffer)
{
	if (!CanSend()) return false;
	// ByteCount is the sum that Add keeps, so the length is known before the values are encoded.
	const int size = buffer != nullptr ? buffer->ByteCount : 0;
	// A payload the receiver could not size would be read back as garbage: refuse it.
	if (size > MaxPayload) return false;
	FByteWriter out;
	out.Int8(NetScriptCommand);
	out.String(command.GetChars());
	out.Int16(size);
	for (uint8_t b : NetworkBufferBytes(buffer))
		out.Int8(b);
	out.Send();
	return true;
}

// The variadic pairs of SendNetworkCommand: a type code, then its value.
class NetCommandArgReader
{
public:
	// Slots and Types are both advanced past the First leading parameters, so one Position indexes
	// the two alike. Count also leaves out one parameter at the end.
	explicit NetCommandArgReader(const FNativeVarArgs &args)
	    : Slots(args.Params + args.First), Position(0), Count(args.Count - 1 - args.First),
	      Types(args.Types() + args.First)
	{
	}

	int ReadInt()
	{
		// Past the end this gives 0, which ReadPairs would take as the closing code.
		if (Position >= Count) return 0;
		// The mask strips the other bits of the type byte, leaving the register type to compare.
		const int type = Types[Position] & REGT_TYPE;
		const VMValue &slot = Slots[Position];
		int value;
		if (type == REGT_FLOAT)
			value = TruncateToInt(slot.f);
		else if (type == REGT_INT)
			value = slot.i;
		else
			ThrowAbortException(X_OTHER, "Invalid parameter in network command function, int expected");
		// Position moves just after a successful read; a slot of the wrong type throws before
		// this.
		Position++;
		return value;
	}
	double ReadDouble()
	{
		if (Position >= Count) return 0;
		const int type = Types[Position] & REGT_TYPE;
		const VMValue &slot = Slots[Position];
		double value;
		// Integers are accepted too and widened to double, as ReadInt accepts floats and truncates
		// them.
		if (type == REGT_FLOAT)
			value = slot.f;
		else if (type == REGT_INT)
			value = slot.i;
		else
			ThrowAbortException(X_OTHER, "Invalid parameter in network command function, float expected");
		Position++;
		return value;
	}
	FString ReadString()
	{
		if (Position >= Count) return FString();
		// A null string pointer is refused like a wrong type, because the line below dereferences
		// it.
		if ((Types[Position] & REGT_TYPE) != REGT_STRING || Slots[Position].sp == nullptr)
			ThrowAbortException(X_OTHER, "Invalid parameter in network command function, string expected");
		return *Slots[Position++].sp;
	}
	void Skip()
	{
		if (Position < Count) Position++;
	}
	bool AtEnd() const { return Position >= Count; }
	// Lets WriteNetworkCommand go over the same arguments a second time.
	void Rewind() { Position = 0; }

	// Truncation toward zero, saturating where the value has no int32.
	static int TruncateToInt(double v)
	{
		const double t = std::trunc(v);
		// A NaN does not equal itself, so this test catches it and gives 0.
		if (!(t == t)) return 0;
		// Converting a double outside the int range is undefined in C++, so 1e10 gives 2147483647
		// here.
		if (t >= 2147483647.0) return 2147483647;
		if (t <= -2147483648.0) return -2147483647 - 1;
		return int(t);
	}

private:
	const VMValue *Slots;
	int Position;
	int Count;
	const uint8_t *Types;
};

namespace
{
	// One pass over the pairs; `value` gets each read value. Ends at a code 0 or the last slot.
	template <class F> void ReadPairs(NetCommandArgReader &args, F &&value)
	{
		while (!args.AtEnd())
		{
			NetworkBufferValue v;
			// If the list ends right after a type code, the value read for it is 0 or an empty
			// string, and the pair still counts.
			v.Type = args.ReadInt();
			switch (v.Type)
			{
			case 0:
				return;
			case 1:
			case 2:
			case 3:
				v.Int = args.ReadInt();
				break;
			case 4:
			case 5:
				v.Float = args.ReadDouble();
				break;
			case 6:
				v.String = args.ReadString();
				break;
			default:
				// An unknown code still uses up its value slot, which keeps the next read on a
				// type code. The callback does not see the pair, so sizing and writing both leave
				// it out.
				args.Skip();
				continue;
			}
			value(v);
		}
	}
} // namespace

bool WriteNetworkCommand(FName command, NetCommandArgReader &args)
{
	if (!CanSend()) return false;
	// Every argument is checked before anything is written.
	int size = 0;
	// The first pass just adds up sizes: the pairs 2, 500 and 6, "ab" give 2 + 3 = 5. A bad
	// argument throws here, while no command has been started.
	ReadPairs(args, [&](const NetworkBufferValue &v) { size += EncodedSize(v); });
	if (size > MaxPayload) return false;
	FByteWriter out;
	out.Int8(NetScriptCommand);
	out.String(command.GetChars());
	out.Int16(size);
	// The second pass must see the same pairs as the first, or the size already written would not
	// fit the payload.
	args.Rewind();
	ReadPairs(args, [&](const NetworkBufferValue &v) { WriteValue(out, v); });
	out.Send();
	return true;
}

// ---- receipt ----

namespace
{
	// The command's name up to its zero byte; false when the bytes end first.
	bool ReadName(const uint8_t *&p, const uint8_t *end, FString &name)
	{
		// The search is bounded by the bytes left, so the FString built below from the bare
		// pointer finds its zero inside the data.
		const void *zero = std::memchr(p, 0, size_t(end - p));
		if (zero == nullptr) return false;
		name = FString(reinterpret_cast<const char *>(p));
		// Leaves p on the first byte after the zero, where the command's fixed part begins.
		p = static_cast<const uint8_t *>(zero) + 1;
		return true;
	}

	int32_t ReadBE32(const uint8_t *p)
	{
		// Each byte is widened to unsigned before its shift, since shifting a promoted int by 24
		// could run into the sign bit. The caller makes sure that four bytes are there.
		return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
	}
} // namespace

void Events_ReceiveNetworkEvent(const uint8_t *p, const uint8_t *end, int player)
{
	FString name;
	// The 14 bytes are the count, three integers of four bytes and the manual flag.
	if (!ReadName(p, end, name) || end - p < 14) return;
	p++; // the argument count, always 3
	const int32_t a1 = ReadBE32(p), a2 = ReadBE32(p + 4), a3 = ReadBE32(p + 8);
	// With the count byte skipped, the integers take offsets 0 to 11 and the flag offset 12.
	const bool manual = p[12] != 0;
	PrimaryManager().Console(player, name, a1, a2, a3, manual, false);
}

void Events_ReceiveNetworkCommand(const uint8_t *p, const uint8_t *end, int player)
{
	FString name;
	if (!ReadName(p, end, name) || end - p < 2) return;
	// The bytes 1, 44 give 300. A value from 0x8000 up turns negative and is dropped by the check
	// below.
	const int size = int16_t(uint16_t(p[0] << 8 | p[1]));
	p += 2;
	// The claimed size is held against the bytes really left before anything is allocated or
	// copied.
	if (size < 0 || end - p < size) return;
	TDynArray<uint8_t> bytes;
	bytes.Resize(unsigned(size));
	if (size > 0) std::memcpy(bytes.Data(), p, size_t(size));
	FNetworkCommand command;
	// Data points into the local array, so the command can be read just while
	// NetworkCommandProcess runs. An empty payload has a null pointer and size 0.
	command.Data = size > 0 ? bytes.Data() : nullptr;
	command.Size = uint32_t(size);
	command.Player = player;
	command.Command = FName(name.GetText());
	PrimaryManager().NetworkCommandProcess(command);
}

// ---- the payload reader ----

uint64_t FNetworkCommand::ReadBits(int bytes)
{
	// Stops at the end of the payload and returns what it has, without padding: if four bytes are
	// wanted and 1, 2 are left, the result is 0x0102, or 258. With nothing left it is 0.
	uint64_t value = 0;
	for (int i = 0; i < bytes && Position < Size; i++)
		value = value << 8 | Data[Position++];
	return value;
}

int FNetworkCommand::ReadInt8()
{
	// The byte is not sign-extended, so the result is 0 to 255, and a -1 added as Int8 reads as
	// 255.
	return int(ReadBits(1));
}

int FNetworkCommand::ReadInt16()
{
	// Likewise unsigned, 0 to 65535.
	return int(ReadBits(2));
}

int FNetworkCommand::ReadInt()
{
	// All 32 bits are taken as signed, so negative values come back as they were sent.
	return int32_t(uint32_t(ReadBits(4)));
}

double FNetworkCommand::ReadFloat()
{
	// Missing low bytes at the end stay zero; the taken ones sit at the most significant end.
	uint32_t bits = 0;
	// A full four bytes are shifted in whatever is left: a lone 0x3F becomes 0x3F000000, which is
	// 0.5.
	for (int i = 0; i < 4; i++)
		bits = bits << 8 | (Position < Size ? Data[Position++] : 0);
	float f;
	std::memcpy(&f, &bits, 4);
	return f;
}

double FNetworkCommand::ReadDouble()
{
	uint64_t bits = 0;
	// The same padding over eight bytes, so a cut-off double keeps its sign and exponent end.
	for (int i = 0; i < 8; i++)
		bits = bits << 8 | (Position < Size ? Data[Position++] : 0);
	double d;
	std::memcpy(&d, &bits, 8);
	return d;
}

FString FNetworkCommand::ReadString()
{
	if (EndOfStream()) return FString();
	const uint64_t start = Position;
	// The text ends at a zero byte or at the end of the payload, whichever comes first.
	while (Position < Size && Data[Position] != 0)
		Position++;
	FString text(reinterpret_cast<const char *>(Data + start), size_t(Position - start));
	// Steps over the zero if there was one, and leaves Position at Size otherwise.
	if (Position < Size) Position++;
	return text;
}

// ---- the payload buffer ----

void DNetworkBuffer::Add(int type, int32_t i, double f, const FString &s)
{
	NetworkBufferValue v;
	v.Type = type;
	v.Int = i;
	v.Float = f;
	v.String = s;
	// Keeps the running size in step with Values, so values have to be added through here for
	// WriteNetworkBuffer to send the right length.
	ByteCount += EncodedSize(v);
	Values.Push(v);
}

void DNetworkBuffer::OnDestroy()
{
	Values.Clear();
	Values.ShrinkToFit();
	Super::OnDestroy();
}

void DNetworkBuffer::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	if (arc.isWriting())
	{
		// An empty buffer writes no arrays; on loading, the missing "types" leaves it empty.
		if (Values.Size() == 0) return;
		// Types and values are saved as two parallel arrays, because the type decides which field
		// of a value is stored and how it has to be read back.
		arc.BeginArray("types");
		for (NetworkBufferValue &v : Values)
			arc(nullptr, v.Type);
		arc.EndArray();
		arc.BeginArray("values");
		for (NetworkBufferValue &v : Values)
		{
			if (v.Type >= 1 && v.Type <= 3)
				arc(nullptr, v.Int);
			else if (v.Type == 4 || v.Type == 5)
				arc(nullptr, v.Float);
			else
				arc(nullptr, v.String);
		}
		arc.EndArray();
		return;
	}
	TDynArray<int32_t> types;
	if (arc.BeginArray("types"))
	{
		const unsigned n = arc.ArraySize();
		types.Resize(n);
		for (unsigned i = 0; i < n; i++)
			arc(nullptr, types[i]);
		arc.EndArray();
	}
	if (types.Size() == 0 || !arc.BeginArray("values")) return;
	// Values can be matched to types just by position, so arrays of different lengths load
	// nothing.
	if (arc.ArraySize() == types.Size())
	{
		for (int32_t type : types)
		{
			int32_t i = 0;
			double f = 0;
			FString s;
			if (type >= 1 && type <= 3)
				arc(nullptr, i);
			else if (type == 4 || type == 5)
				arc(nullptr, f);
			else if (type == 6)
				arc(nullptr, s);
			else
				continue;
			// Going through Add rebuilds ByteCount, which is not saved itself.
			Add(type, i, f, s);
		}
	}
	arc.EndArray();
}

// ---- natives ----

// Four doubles in order: a Vector4 or a quaternion, as four float slots in and one
// four-register vector out.
struct FFourDoubles
{
	double X, Y, Z, W;
};

template <> struct TNativeValue<FFourDoubles>
{
	static constexpr int Slots = 4;
	static FFourDoubles Read(const VMValue *slot) { return {slot[0].f, slot[1].f, slot[2].f, slot[3].f}; }
	static void Store(const VMReturn &ret, const FFourDoubles &q)
	{
		// X, Y, Z, W is the same order in which Read takes the slots.
		const double v[4] = {q.X, q.Y, q.Z, q.W};
		ret.SetVector(v, 4);
	}
};

namespace
{
	int Cmd_ReadInt8(FNetworkCommand *self)
	{
		return self->ReadInt8();
	}
	int Cmd_ReadInt16(FNetworkCommand *self)
	{
		return self->ReadInt16();
	}
	int Cmd_ReadInt(FNetworkCommand *self)
	{
		return self->ReadInt();
	}
	double Cmd_ReadFloat(FNetworkCommand *self)
	{
		return self->ReadFloat();
	}
	double Cmd_ReadDouble(FNetworkCommand *self)
	{
		return self->ReadDouble();
	}
	FString Cmd_ReadString(FNetworkCommand *self)
	{
		return self->ReadString();
	}
	FName Cmd_ReadName(FNetworkCommand *self)
	{
		// At the end of the data this is NAME_None, with no name made from an empty text.
		if (self->EndOfStream()) return NAME_None;
		return FName(self->ReadString().GetText());
	}
	double Cmd_ReadMapUnit(FNetworkCommand *self)
	{
		// 16.16 fixed point, the reverse of Buf_AddMapUnit: 98304 reads as 1.5.
		return self->ReadInt() / 65536.0;
	}
	double Cmd_ReadAngle(FNetworkCommand *self)
	{
		// A full turn is 2 to the 32nd units. As ReadInt is signed, the result runs from -180 up
		// to but not including 180: 0x40000000 gives 90 and 0xC0000000 gives -90.
		return self->ReadInt() * (360.0 / 4294967296.0);
	}
	DVector2 Cmd_ReadVector2(FNetworkCommand *self)
	{
		// X is read in a statement of its own because C++ does not fix the order in which
		// constructor arguments are evaluated, and each read moves Position.
		const double x = self->ReadDouble();
		return DVector2(x, self->ReadDouble());
	}
	DVector3 Cmd_ReadVector3(FNetworkCommand *self)
	{
		const double x = self->ReadDouble();
		const double y = self->ReadDouble();
		return DVector3(x, y, self->ReadDouble());
	}
	bool Cmd_EndOfStream(FNetworkCommand *self)
	{
		return self->EndOfStream();
	}

	void Buf_AddInt8(DNetworkBuffer *self, int v)
	{
		self->Add(1, v, 0, FString());
	}
	void Buf_AddInt16(DNetworkBuffer *self, int v)
	{
		self->Add(2, v, 0, FString());
	}
	void Buf_AddInt(DNetworkBuffer *self, int v)
	{
		self->Add(3, v, 0, FString());
	}
	void Buf_AddFloat(DNetworkBuffer *self, double v)
	{
		self->Add(4, 0, v, FString());
	}
	void Buf_AddDouble(DNetworkBuffer *self, double v)
	{
		self->Add(5, 0, v, FString());
	}
	void Buf_AddString(DNetworkBuffer *self, const FString &v)
	{
		self->Add(6, 0, 0, v);
	}
	void Buf_AddName(DNetworkBuffer *self, FName v)
	{
		// Names travel as text, and Cmd_ReadName makes an FName of it again on the receiving side.
		self->Add(6, 0, 0, FString(v.GetChars()));
	}
	// Out-of-range values saturate rather than convert with an undefined result.
	int32_t Fixed(double v)
	{
		const double t = std::trunc(v);
		if (!(t == t)) return 0;
		if (t >= 2147483647.0) return 2147483647;
		if (t <= -2147483648.0) return int32_t(-2147483647 - 1);
		return int32_t(t);
	}
	void Buf_AddMapUnit(DNetworkBuffer *self, double v)
	{
		// 1.5 becomes 98304. From 32768 up the product no longer fits, so 40000 is sent as
		// 2147483647 and reads back as just under 32768.
		self->Add(3, Fixed(v * 65536.0), 0, FString());
	}
	void Buf_AddAngle(DNetworkBuffer *self, double v)
	{
		// Wraps modulo a full turn before rounding, so any finite angle has its low 32 bits.
		double turns = std::nearbyint(std::fmod(v, 360.0) * (4294967296.0 / 360.0));
		// The remainder of a NaN or an infinity is NaN, which has no integer value; it is sent as
		// angle 0.
		if (!(turns == turns)) turns = 0;
		// Needs 64 bits, since the units reach almost 2 to the 32nd in either direction. 270
		// degrees is 3221225472, whose low 32 bits are those of -90, and so it reads back as -90.
		const int64_t units = int64_t(turns);
		self->Add(3, int32_t(uint32_t(uint64_t(units))), 0, FString());
	}
	void Buf_AddVector2(DNetworkBuffer *self, const DVector2 &v)
	{
		self->Add(5, 0, v.X, FString());
		self->Add(5, 0, v.Y, FString());
	}
	void Buf_AddVector3(DNetworkBuffer *self, const DVector3 &v)
	{
		self->Add(5, 0, v.X, FString());
		self->Add(5, 0, v.Y, FString());
		self->Add(5, 0, v.Z, FString());
	}
	FFourDoubles Cmd_ReadVector4(FNetworkCommand *self)
	{
		const double x = self->ReadDouble();
		const double y = self->ReadDouble();
		const double z = self->ReadDouble();
		return {x, y, z, self->ReadDouble()};
	}

	// The count of an array, or nothing when the data ended before it. Every element a sender
	// writes takes a byte at least, so no sender's count passes the payload's size; a larger one
	// came from another machine's bytes, and would have every node append billions of elements.
	bool ReadCount(FNetworkCommand *self, uint32_t &count)
	{
		if (self->EndOfStream()) return false;
		// A negative count becomes a huge unsigned one and is cut down to Size as well.
		count = std::min(uint32_t(self->ReadInt()), self->Size);
		return count != 0;
	}
	void Cmd_ReadIntArray(FNetworkCommand *self, TDynArray<int> *values, int type)
	{
		uint32_t count;
		// The array readers append to what the caller's array already holds. A null array returns
		// before the count is read, so Position stays where it was.
		if (values == nullptr || !ReadCount(self, count)) return;
		// The count decides how many values are pushed even if the data runs out: a count of 5
		// with two values left gives three zeros at the end. The type must be the one the sender
		// used, as the payload does not carry it.
		for (uint32_t i = 0; i < count; i++)
			values->Push(type == 1 ? self->ReadInt8() : type == 2 ? self->ReadInt16() : self->ReadInt());
	}
	void Cmd_ReadDoubleArray(FNetworkCommand *self, TDynArray<double> *values, bool doublePrecision)
	{
		uint32_t count;
		if (values == nullptr || !ReadCount(self, count)) return;
		for (uint32_t i = 0; i < count; i++)
			values->Push(doublePrecision ? self->ReadDouble() : self->ReadFloat());
	}
	void Cmd_ReadStringArray(FNetworkCommand *self, TDynArray<FString> *values, bool skipEmpty)
	{
		uint32_t count;
		if (values == nullptr || !ReadCount(self, count)) return;
		for (uint32_t i = 0; i < count; i++)
		{
			FString text = self->ReadString();
			// A skipped empty string has still been read, so the next one starts in the right
			// place.
			if (!skipEmpty || text.Length() > 0) values->Push(text);
		}
	}

	void Buf_AddVector4(DNetworkBuffer *self, const FFourDoubles &v)
	{
		for (double c : {v.X, v.Y, v.Z, v.W})
			self->Add(5, 0, c, FString());
	}
	void Buf_AddIntArray(DNetworkBuffer *self, TDynArray<int> *values, int type)
	{
		// A null array is sent as count 0, which reads back as no elements.
		const unsigned n = values != nullptr ? values->Size() : 0;
		self->Add(3, int32_t(n), 0, FString());
		// Codes other than 1 and 2 send full integers, matching the fallback in Cmd_ReadIntArray.
		for (unsigned i = 0; i < n; i++)
			self->Add(type == 1 || type == 2 ? type : 3, (*values)[i], 0, FString());
	}
	void Buf_AddDoubleArray(DNetworkBuffer *self, TDynArray<double> *values, bool doublePrecision)
	{
		const unsigned n = values != nullptr ? values->Size() : 0;
		self->Add(3, int32_t(n), 0, FString());
		// The reader needs the same doublePrecision, since elements take 8 bytes or 4 and nothing
		// in the payload tells which.
		for (unsigned i = 0; i < n; i++)
			self->Add(doublePrecision ? 5 : 4, 0, (*values)[i], FString());
	}
	void Buf_AddStringArray(DNetworkBuffer *self, TDynArray<FString> *values)
	{
		const unsigned n = values != nullptr ? values->Size() : 0;
		self->Add(3, int32_t(n), 0, FString());
		for (unsigned i = 0; i < n; i++)
			self->Add(6, 0, 0, (*values)[i]);
	}

	bool Handler_SendNetworkCommand(FName command, FNativeVarArgs args)
	{
		NetCommandArgReader reader(args);
		return WriteNetworkCommand(command, reader);
	}
} // namespace

DEFINE_NATIVE_STATIC_VM_ONLY(DEventHandler, SendNetworkCommand, Handler_SendNetworkCommand);
DEFINE_NATIVE_METHOD(_NetworkCommand, ReadVector4, Cmd_ReadVector4);
// A quaternion is the same four doubles as a Vector4, so both names share one native, as they do
// for the buffer below.
DEFINE_NATIVE_METHOD(_NetworkCommand, ReadQuat, Cmd_ReadVector4);
DEFINE_NATIVE_METHOD(_NetworkCommand, ReadIntArray, Cmd_ReadIntArray);
DEFINE_NATIVE_METHOD(_NetworkCommand, ReadDoubleArray, Cmd_ReadDoubleArray);
DEFINE_NATIVE_METHOD(_NetworkCommand, ReadStringArray, Cmd_ReadStringArray);
DEFINE_NATIVE_METHOD(DNetworkBuffer, AddVector4, Buf_AddVector4);
DEFINE_NATIVE_METHOD(DNetworkBuffer, AddQuat, Buf_AddVector4);
DEFINE_NATIVE_METHOD(DNetworkBuffer, AddIntArray, Buf_AddIntArray);
DEFINE_NATIVE_METHOD(DNetworkBuffer, AddDoubleArray, Buf_AddDoubleArray);
DEFINE_NATIVE_METHOD(DNetworkBuffer, AddStringArray, Buf_AddStringArray);
DEFINE_NATIVE_METHOD(_NetworkCommand, ReadInt8, Cmd_ReadInt8);
DEFINE_NATIVE_METHOD(_NetworkCommand, ReadInt16, Cmd_ReadInt16);
DEFINE_NATIVE_METHOD(_NetworkCommand, ReadInt, Cmd_ReadInt);
DEFINE_NATIVE_METHOD(_NetworkCommand, ReadFloat, Cmd_ReadFloat);
DEFINE_NATIVE_METHOD(_NetworkCommand, ReadDouble, Cmd_ReadDouble);
DEFINE_NATIVE_METHOD(_NetworkCommand, ReadString, Cmd_ReadString);
DEFINE_NATIVE_METHOD(_NetworkCommand, ReadName, Cmd_ReadName);
DEFINE_NATIVE_METHOD(_NetworkCommand, ReadMapUnit, Cmd_ReadMapUnit);
DEFINE_NATIVE_METHOD(_NetworkCommand, ReadAngle, Cmd_ReadAngle);
DEFINE_NATIVE_METHOD(_NetworkCommand, ReadVector2, Cmd_ReadVector2);
DEFINE_NATIVE_METHOD(_NetworkCommand, ReadVector3, Cmd_ReadVector3);
DEFINE_NATIVE_METHOD(_NetworkCommand, EndOfStream, Cmd_EndOfStream);
DEFINE_NATIVE_FIELD_X(_NetworkCommand, FNetworkCommand, Player);
DEFINE_NATIVE_FIELD_X(_NetworkCommand, FNetworkCommand, Command);
DEFINE_NATIVE_METHOD(DNetworkBuffer, AddInt8, Buf_AddInt8);
DEFINE_NATIVE_METHOD(DNetworkBuffer, AddInt16, Buf_AddInt16);
DEFINE_NATIVE_METHOD(DNetworkBuffer, AddInt, Buf_AddInt);
DEFINE_NATIVE_METHOD(DNetworkBuffer, AddFloat, Buf_AddFloat);
DEFINE_NATIVE_METHOD(DNetworkBuffer, AddDouble, Buf_AddDouble);
DEFINE_NATIVE_METHOD(DNetworkBuffer, AddString, Buf_AddString);
DEFINE_NATIVE_METHOD(DNetworkBuffer, AddName, Buf_AddName);
DEFINE_NATIVE_METHOD(DNetworkBuffer, AddMapUnit, Buf_AddMapUnit);
DEFINE_NATIVE_METHOD(DNetworkBuffer, AddAngle, Buf_AddAngle);
DEFINE_NATIVE_METHOD(DNetworkBuffer, AddVector2, Buf_AddVector2);
DEFINE_NATIVE_METHOD(DNetworkBuffer, AddVector3, Buf_AddVector3);

// ---- console commands ----

namespace
{
	// The name and up to three integers after the command; false when the count is wrong.
	bool ParseEventArgs(FCommandLine &argv, int args[3])
	{
		// argc counts the command word as well: 2 is a name alone, 5 a name with three integers.
		if (argv.argc() < 2 || argv.argc() > 5) return false;
		// Integer i is word i + 2, after the command and the name. Missing ones are 0, and so is
		// text without leading digits.
		for (int i = 0; i < 3; i++)
			args[i] = i + 2 < argv.argc() ? int(std::strtol(argv[i + 2], nullptr, 10)) : 0;
		return true;
	}
} // namespace

CCMD(event)
{
	int args[3];
	if (!ParseEventArgs(argv, args))
	{
		Printf("Usage: event <name> [arg1] [arg2] [arg3]\n");
		return;
	}
	// Runs on this machine directly, without the net stream, with -1 in place of a player number.
	PrimaryManager().Console(-1, FString(argv[1]), args[0], args[1], args[2], true, false);
}

CCMD(interfaceevent)
{
	int args[3];
	if (!ParseEventArgs(argv, args))
	{
		Printf("Usage: interfaceevent <name> [arg1] [arg2] [arg3]\n");
		return;
	}
	// Differs from the event command in the last argument alone.
	PrimaryManager().Console(-1, FString(argv[1]), args[0], args[1], args[2], true, true);
}

CCMD(netevent)
{
	// Stricter than CanSend, which also lets events through on a title level.
	if (gamestate != GameState_Level)
	{
		DebugPrintf(4, "netevent cannot be used outside of a map.\n");
		return;
	}
	int args[3];
	if (!ParseEventArgs(argv, args))
	{
		Printf("Usage: netevent <name> [arg1] [arg2] [arg3]\n");
		return;
	}
	// Nothing happens here at once: the event runs when the command comes back through
	// Events_ReceiveNetworkEvent.
	Events_SendNetworkEvent(FString(argv[1]), args[0], args[1], args[2], true);
}
