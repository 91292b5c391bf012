// The type system's core: the PType base, the interning type table, the scalar types with their
// value and savegame operations, InitBasicTypes and the "typetable" console command. Pointers,
// arrays, structs, class types and prototypes are in compoundtypes.cpp.
#include "framework/scriptruntime/objects/types.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/services/soundservice.h"

// The type-table kinds are fixed name indices; the hash (and so the table's layout) depends on them.
static_assert(NAME_None == 0 && NAME_Object == 4 && NAME_Class == 6 && NAME_Name == 25 && NAME_Int == 88);
static_assert(NAME_Bool == 90 && NAME_Float == 95 && NAME_String == 99 && NAME_Map == 101);
static_assert(NAME_MapIterator == 102 && NAME_Array == 103 && NAME_Function == 104 && NAME_Sound == 106);
static_assert(NAME_SpriteID == 164 && NAME_TextureID == 165 && NAME_TranslationID == 166);
static_assert(NAME_Prototype == 187 && NAME_Void == 188 && NAME_Label == 189 && NAME_Pointer == 190);
static_assert(NAME_Enum == 191 && NAME_StaticArray == 192 && NAME_DynArray == 193 && NAME_Struct == 194);
static_assert(NAME_Color == 231);

// The process-wide table. Clear compares its own address with this object to decide whether the
// handles below have to be reset.
FTypeTable TypeTable;

// These handles are null until InitBasicTypes fills them and become null again when TypeTable is
// cleared, so code that runs outside that span must not dereference them.
PErrorType *BuiltinError;
PErrorType *BuiltinAuto;
PVoidType *BuiltinVoid;
PInt *BuiltinSInt8, *BuiltinUInt8;
PInt *BuiltinSInt16, *BuiltinUInt16;
PInt *BuiltinSInt32, *BuiltinUInt32;
PBool *BuiltinBool;
PFloat *BuiltinFloat32, *BuiltinFloat64;
PString *BuiltinString;
PName *BuiltinName;
PSound *BuiltinSound;
PColor *BuiltinColor;
PStatePointer *BuiltinState;
PStateLabel *BuiltinStateLabel;
PPointer *BuiltinNullPtr;
PSpriteID *BuiltinSpriteID;
PTextureID *BuiltinTextureID;
PTranslationID *BuiltinTranslationID;
PPointer *BuiltinVoidPtr;
PPointer *BuiltinRawFunction;
PPointer *BuiltinVMFunctionPtr;
PStruct *BuiltinColorStruct;
PStruct *BuiltinStringStruct;
PStruct *BuiltinQuatStruct;
PPointer *BuiltinFontPtr;
PStruct *BuiltinVector2, *BuiltinVector3, *BuiltinVector4;
PStruct *BuiltinFVector2, *BuiltinFVector3, *BuiltinFVector4;
PStruct *BuiltinQuat, *BuiltinFQuat;

namespace
{
	// Double to integer without the undefined behaviour of an out-of-range cast: truncation toward
	// zero, saturated at the type's limits, NaN as 0.
	template <class T> T TruncateToInt(double d)
	{
		// NaN has to be caught first: every ordered comparison with it is false, so it would fall
		// through both limit tests and reach the cast.
		if (std::isnan(d)) return 0;
		if (d <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
		// For int64_t the limit 2^63-1 has no exact double and rounds up to 2^63, so the test must
		// be >= and not >; otherwise 2^63 itself would reach the cast. For int, 3e9 gives
		// 2147483647 and -2.7 gives -2.
		if (d >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
		return T(d);
	}

	// Reads the tagged number under `key` as a 64-bit integer; false when there is none.
	bool ReadInteger(FSerializer &ar, const char *key, uint64_t &out)
	{
		NumericValue val;
		Serialize(ar, key, val, nullptr);
		switch (val.type)
		{
		case NumericValue::NM_signed:
			// The sign survives as two's complement: -5 becomes 0xFFFFFFFFFFFFFFFB, and a caller
			// that keeps the low 8, 16 or 32 bits still has -5 at that width.
			out = uint64_t(val.signedval);
			return true;
		case NumericValue::NM_unsigned:
			out = val.unsignedval;
			return true;
		case NumericValue::NM_float:
			// The detour through int64_t keeps negative numbers usable: -1.5 becomes -1 and then
			// all bits set, where a direct cast of a negative double to uint64_t would be
			// undefined.
			out = uint64_t(TruncateToInt<int64_t>(val.floatval));
			return true;
		default:
			return false;
		}
	}

	// The floating-point counterpart of ReadInteger, which also accepts integer tokens, so a value
	// saved as 1 loads as 1.0. Integers beyond 2^53 in magnitude may be rounded to the nearest
	// double. On false, out is not written.
	bool ReadNumber(FSerializer &ar, const char *key, double &out)
	{
		NumericValue val;
		Serialize(ar, key, val, nullptr);
		switch (val.type)
		{
		case NumericValue::NM_signed:
			out = double(val.signedval);
			return true;
		case NumericValue::NM_unsigned:
			out = double(val.unsignedval);
			return true;
		case NumericValue::NM_float:
			out = val.floatval;
			return true;
		default:
			return false;
		}
	}
} // namespace

// ---------------------------------------------------------------------------------------------

void *PTypeBase::operator new(size_t size)
{
	// Type objects take their storage from the class-data arena rather than from the general heap.
	return ClassDataAllocator.Alloc(size);
}

// The name set here is a placeholder that derived constructors overwrite with their own.
PType::PType(unsigned int size, unsigned int align) : Size(size), Align(align), mDescriptiveName("Type") {}

PType::~PType() = default;

// The defaults from here on make a type inert: it saves nothing, loads nothing, collects no
// pointers and needs no construction. A derived type overrides just the operations that apply to
// its values.
void PType::WriteValue(FSerializer &, const char *, const void *) const {}

bool PType::ReadValue(FSerializer &, const char *, void *) const
{
	// False tells the caller that nothing was read and that the destination still holds its
	// earlier value.
	return false;
}

void PType::SetDefaultValue(void *, unsigned, FSpecialInitList *) {}

void PType::CollectObjectPointers(const void *, unsigned, FClassPointerList *) const {}

void PType::CollectPointerArrays(const void *, unsigned, FClassPointerList *) const {}

void PType::CollectPointerMaps(const void *, unsigned, FClassPointerList *) const {}

void PType::InitializeValue(void *, const void *) const {}

void PType::DestroyValue(void *) const {}

void PType::SetValueInt(void *, int) {}

void PType::SetValueFloat(void *, double) {}

int PType::GetValueInt(void *) const
{
	return 0;
}

double PType::GetValueFloat(void *) const
{
	return 0.0;
}

// With this default a type can sit in the table but is never returned by FindType, because
// FindHashed requires a match here. Types that are to be interned must override it together with
// GetTypeIds.
bool PType::MatchesTypeIds(intptr_t, intptr_t) const
{
	return false;
}

void PType::GetTypeIds(intptr_t &id1, intptr_t &id2) const
{
	// Types that keep this default all hash with two zero identifiers, so those of the same kind
	// share one full hash and one ExactNext chain.
	id1 = 0;
	id2 = 0;
}

// ---------------------------------------------------------------------------------------------

namespace
{
	// The handles point into the table's types: once those are gone they must not dangle.
	void ResetBuiltinHandles()
	{
		BuiltinError = BuiltinAuto = nullptr;
		BuiltinVoid = nullptr;
		BuiltinSInt8 = BuiltinUInt8 = BuiltinSInt16 = BuiltinUInt16 = BuiltinSInt32 = BuiltinUInt32 = nullptr;
		BuiltinBool = nullptr;
		BuiltinFloat32 = BuiltinFloat64 = nullptr;
		BuiltinString = nullptr;
		BuiltinName = nullptr;
		BuiltinSound = nullptr;
		BuiltinColor = nullptr;
		BuiltinState = nullptr;
		BuiltinStateLabel = nullptr;
		BuiltinSpriteID = nullptr;
		BuiltinTextureID = nullptr;
		BuiltinTranslationID = nullptr;
		BuiltinNullPtr = BuiltinVoidPtr = BuiltinRawFunction = BuiltinVMFunctionPtr = BuiltinFontPtr =
		    nullptr;
		BuiltinColorStruct = BuiltinStringStruct = BuiltinQuatStruct = nullptr;
		BuiltinVector2 = BuiltinVector3 = BuiltinVector4 = nullptr;
		BuiltinFVector2 = BuiltinFVector3 = BuiltinFVector4 = nullptr;
		BuiltinQuat = BuiltinFQuat = nullptr;
	}
} // namespace

size_t FTypeTable::Hash(FName kind, intptr_t parm1, intptr_t parm2)
{
	return size_t(FullHash(kind, parm1, parm2) % HASH_SIZE);
}

// Maps a kind and its two identifiers to 64 bits. Lookups hash the identifiers the caller passes
// while insertion hashes those from GetTypeIds, so both must describe a type in the same way or it
// will not be found again. Products wrap modulo 2^64, which is well defined for unsigned values.
uint64_t FTypeTable::FullHash(FName kind, intptr_t parm1, intptr_t parm2)
{
	constexpr uint64_t M = 961748927;
	uint64_t r = uint64_t(int64_t(kind.GetIndex()));
	// Swapping the halves moves the small name index into the upper 32 bits: 88 becomes 88 * 2^32.
	// The kind then does not disturb the low bits of parm1 when the two are combined by xor.
	r = (r >> 32) | (r << 32);
	uint64_t h;
	if (kind == NAME_Prototype)
	{
		// For prototypes both identifiers are addresses of type arrays, and the elements are
		// hashed instead of the addresses, so a temporary array finds a prototype built from
		// another array with the same types. The boundary between the arrays is not hashed: (A)(B)
		// and (A,B)() collide, and MatchesTypeIds has to tell them apart.
		h = r;
		for (intptr_t parm : {parm1, parm2})
		{
			auto *types = reinterpret_cast<const TDynArray<PType *> *>(parm);
			// A null array adds nothing and therefore hashes like an empty one.
			if (types == nullptr) continue;
			for (PType *type : *types)
				h = h * M + uint64_t(reinterpret_cast<uintptr_t>(type));
		}
	}
	else if (kind == NAME_Function)
	{
		// For function pointers parm1 is used as it stands, while parm2 points to the argument
		// flags and scope, whose contents are mixed in one by one. A null parm2 hashes like
		// identifiers with no flags and scope 0.
		h = ~(uint64_t(parm1) ^ r);
		auto *ids = reinterpret_cast<const FFunctionPointerIds *>(parm2);
		int scope = 0;
		if (ids != nullptr)
		{
			if (ids->ArgFlags != nullptr)
			{
				for (uint32_t flag : *ids->ArgFlags)
					h = h * M + flag;
			}
			scope = ids->Scope;
		}
		h = h * M + uint64_t(int64_t(scope));
	}
	else
	{
		h = ~(uint64_t(parm1) ^ r) + uint64_t(parm2) * M;
	}
	return h;
}

// Keyed by the full hash and not by the bucket, so a lookup visits just the types whose 64-bit
// hashes are equal instead of walking a whole bucket. It holds plain pointers; the bucket chains
// are what Clear uses to delete the types.
struct FTypeTable::FExactIndex
{
	std::unordered_map<uint64_t, PType *> Newest; // by full hash: the newest type, chained by ExactNext
};

PType *FTypeTable::FindType(FName kind, intptr_t parm1, intptr_t parm2, size_t *bucketnum)
{
	const uint64_t full = FullHash(kind, parm1, parm2);
	// The bucket is reported whether or not a type is found, so that after a miss the caller can
	// hand it to AddTypeAt.
	if (bucketnum != nullptr) *bucketnum = size_t(full % HASH_SIZE);
	return FindHashed(kind, parm1, parm2, full);
}

PType *FTypeTable::FindHashed(FName kind, intptr_t parm1, intptr_t parm2, uint64_t full) const
{
	// There is no index before the first hashed insertion or after Clear, and every lookup is then
	// a miss.
	if (Exact == nullptr) return nullptr;
	auto found = Exact->Newest.find(full);
	if (found == Exact->Newest.end()) return nullptr;
	for (PType *type = found->second; type != nullptr; type = type->ExactNext)
	{
		// Equal hashes do not prove equal types, so kind and identifiers are compared too. The
		// chain runs from newest to oldest, so if several types match, the one added last wins.
		if (type->Kind == kind && type->MatchesTypeIds(parm1, parm2)) return type;
	}
	return nullptr;
}

// Links the type at the head of two independent lists: the bucket chain through HashNext, which
// Clear and the typetable command walk, and the equal-hash chain through ExactNext, which lookups
// walk. A type must be added only once, since a second insertion would overwrite both links.
void FTypeTable::AddTypeHashed(PType *type, FName kind, uint64_t full)
{
	type->Kind = kind;
	const size_t bucket = size_t(full % HASH_SIZE);
	type->HashNext = TypeHash[bucket];
	TypeHash[bucket] = type;
	if (Exact == nullptr) Exact = new FExactIndex;
	// For a hash not seen before, operator[] creates a null entry, which then ends the chain as
	// the ExactNext of the new type. The reference allows the head to be replaced without a second
	// lookup.
	PType *&newest = Exact->Newest[full];
	type->ExactNext = newest;
	newest = type;
}

void FTypeTable::AddType(PType *type, FName kind)
{
	// Both identifiers start at 0 and are then supplied by the type itself, so the caller names
	// only the kind.
	intptr_t parm1 = 0, parm2 = 0;
	type->Kind = kind;
	type->GetTypeIds(parm1, parm2);
	AddTypeHashed(type, kind, FullHash(kind, parm1, parm2));
}

void FTypeTable::AddTypeAt(PType *type, FName kind, size_t bucket)
{
	// The full hash comes from the type's own identifiers, which give the bucket the search found.
	intptr_t parm1 = 0, parm2 = 0;
	type->Kind = kind;
	type->GetTypeIds(parm1, parm2);
	const uint64_t full = FullHash(kind, parm1, parm2);
	// When the type's identifiers lead to a different bucket than the one given, it is linked into
	// the given bucket alone. Clear still deletes it and typetable still lists it, but FindType
	// does not see it, as lookups go through the exact index.
	if (size_t(full % HASH_SIZE) != bucket)
	{
		type->HashNext = TypeHash[bucket];
		TypeHash[bucket] = type;
		return;
	}
	AddTypeHashed(type, kind, full);
}

// Deletes the types in bucket order, which has nothing to do with their order of creation, so a
// type's destructor cannot count on any other type still being alive. The table is empty
// afterwards and can be filled again.
void FTypeTable::Clear()
{
	for (size_t i = 0; i < HASH_SIZE; i++)
	{
		for (PType *type = TypeHash[i]; type != nullptr;)
		{
			// The link lives inside the type, so it has to be read before the delete.
			PType *next = type->HashNext;
			delete type;
			type = next;
		}
		TypeHash[i] = nullptr;
	}
	// The index holds pointers to types that are already deleted by now; dropping it also makes
	// the next lookup a clean miss.
	delete Exact;
	Exact = nullptr;
	// The handles refer to types of the global table, so clearing another FTypeTable leaves them
	// alone.
	if (this == &TypeTable) ResetBuiltinHandles();
}

// ---------------------------------------------------------------------------------------------

PErrorType::PErrorType(int which) : PType(0, unsigned(which)) {}

// Zero size with alignment 1: rounding an offset up to this type's alignment leaves it unchanged.
PVoidType::PVoidType() : PType(0, 1) {}

PBasicType::PBasicType(unsigned int size, unsigned int align) : PType(size, align)
{
	mDescriptiveName = "BasicType";
	// Every type built on this class gets the scalar flag here, which is why derived constructors
	// add their flags with |= and do not assign.
	Flags |= TypeFlag_Scalar;
}

PCompoundType::PCompoundType(unsigned int size, unsigned int align) : PType(size, align)
{
	mDescriptiveName = "CompoundType";
}

// ---------------------------------------------------------------------------------------------

PInt::PInt(unsigned int size, bool unsign, bool compatible)
    : PBasicType(size, size), Unsigned(unsign), IntCompatible(compatible)
{
	// The number is the size in bytes, not bits: a signed 4-byte integer is called SInt4 and an
	// unsigned byte UInt1.
	mDescriptiveName.Format("%cInt%u", unsign ? 'U' : 'S', size);
	Flags |= TypeFlag_Int;
	MemberOnly = size < 4;
	MoveOp = OP_MOVE;
	RegType = REGT_INT;
	// Narrow loads differ by signedness because they have to widen the value to a full register.
	// Stores only drop the upper bits, so one opcode per width serves both.
	switch (size)
	{
	case 1:
		LoadOp = unsign ? OP_LBU : OP_LB;
		StoreOp = OP_SB;
		break;
	case 2:
		LoadOp = unsign ? OP_LHU : OP_LH;
		StoreOp = OP_SH;
		break;
	case 4:
		LoadOp = OP_LW;
		StoreOp = OP_SW;
		break;
	// Other widths, 8 bytes among them, keep the load and store opcodes the base class gave them.
	default:
		break;
	}

	int minval, maxval;
	if (unsign)
	{
		minval = 0;
		// One byte gives (1 << 8) - 1 = 255 and two bytes give 65535. Four bytes need their own
		// case, since shifting a 32-bit value by 32 is undefined.
		maxval = size >= 4 ? -1 : int((1u << (8 * size)) - 1); // all 32 bits set for 4 bytes and more
	}
	else if (size >= 4)
	{
		minval = INT32_MIN;
		maxval = INT32_MAX;
	}
	else
	{
		// One byte gives -(1 << 7) = -128 and, below, 127; two bytes give -32768 and 32767.
		minval = -(1 << (8 * size - 1));
		maxval = (1 << (8 * size - 1)) - 1;
	}
	// The limits become member constants of the type, owned by its symbol table. Classes derived
	// from PInt run this code as well and get limits by width and sign: PBool, an unsigned byte,
	// ends up with 0 and 255.
	Symbols.AddSymbol(new PSymbolConstNumeric(NAME_Min, this, minval));
	Symbols.AddSymbol(new PSymbolConstNumeric(NAME_Max, this, maxval));
}

void PInt::SetValueInt(void *addr, int val)
{
	// Values too wide for the type wrap: 300 stored in one byte becomes 44. In the 8-byte case the
	// int is sign-extended, so -1 sets all 64 bits.
	switch (Size)
	{
	case 1:
		*static_cast<uint8_t *>(addr) = uint8_t(val);
		break;
	case 2:
		*static_cast<uint16_t *>(addr) = uint16_t(val);
		break;
	case 4:
		*static_cast<uint32_t *>(addr) = uint32_t(val);
		break;
	case 8:
		*static_cast<int64_t *>(addr) = val;
		break;
	default:
		break;
	}
}

void PInt::SetValueFloat(void *addr, double val)
{
	// The fraction is cut off and the result limited to the int range first, and only then
	// narrowed to the type's width: 300.7 becomes 300 and ends up as 44 in a byte.
	SetValueInt(addr, TruncateToInt<int>(val));
}

int PInt::GetValueInt(void *addr) const
{
	switch (Size)
	{
	case 1:
		return Unsigned ? int(*static_cast<uint8_t *>(addr)) : int(*static_cast<int8_t *>(addr));
	case 2:
		return Unsigned ? int(*static_cast<uint16_t *>(addr)) : int(*static_cast<int16_t *>(addr));
	case 4:
		return *static_cast<int32_t *>(addr);
	case 8:
		// Only the low 32 bits fit the result: 0x100000005 reads as 5.
		return int(uint32_t(*static_cast<uint64_t *>(addr)));
	default:
		return 0;
	}
}

double PInt::GetValueFloat(void *addr) const
{
	return GetValueInt(addr);
}

void PInt::WriteValue(FSerializer &ar, const char *key, const void *addr) const
{
	int64_t val;
	switch (Size)
	{
	case 1:
		val = Unsigned ? int64_t(*static_cast<const uint8_t *>(addr))
		               : int64_t(*static_cast<const int8_t *>(addr));
		break;
	case 2:
		val = Unsigned ? int64_t(*static_cast<const uint16_t *>(addr))
		               : int64_t(*static_cast<const int16_t *>(addr));
		break;
	case 4:
		// Always unsigned, so a signed -1 goes out as 4294967295 (and reads back as -1).
		val = int64_t(*static_cast<const uint32_t *>(addr));
		break;
	case 8:
		// Unsigned 64-bit values take a path of their own, because those from 2^63 up would turn
		// negative in the int64_t used for the other widths.
		if (Unsigned)
		{
			uint64_t uval = *static_cast<const uint64_t *>(addr);
			Serialize(ar, key, uval, nullptr);
			return;
		}
		val = *static_cast<const int64_t *>(addr);
		break;
	default:
		return;
	}
	Serialize(ar, key, val, nullptr);
}

bool PInt::ReadValue(FSerializer &ar, const char *key, void *addr) const
{
	// Rejecting other widths before anything is read matches WriteValue, which writes nothing for
	// them, and leaves 8 bytes as the only width that can reach the default case below.
	if (Size != 1 && Size != 2 && Size != 4 && Size != 8) return false;
	uint64_t val;
	// On failure addr is not touched, so the value already there remains.
	if (!ReadInteger(ar, key, val)) return false;
	switch (Size)
	{
	case 1:
		*static_cast<uint8_t *>(addr) = uint8_t(val);
		break;
	case 2:
		*static_cast<uint16_t *>(addr) = uint16_t(val);
		break;
	case 4:
		*static_cast<uint32_t *>(addr) = uint32_t(val);
		break;
	default:
		*static_cast<uint64_t *>(addr) = val;
		break;
	}
	return true;
}

// ---------------------------------------------------------------------------------------------

PBool::PBool() : PInt(1, true, true)
{
	// The base constructor has set this up as an unsigned one-byte integer with its opcodes. What
	// follows replaces the name and undoes MemberOnly, which PInt sets for every width below 4.
	mDescriptiveName = "Bool";
	Flags |= TypeFlag_IntLike;
	MemberOnly = false;
}

void PBool::SetValueInt(void *addr, int val)
{
	*static_cast<uint8_t *>(addr) = val != 0;
}

void PBool::SetValueFloat(void *addr, double val)
{
	*static_cast<uint8_t *>(addr) = val != 0.0; // a NaN is not 0 either
}

int PBool::GetValueInt(void *addr) const
{
	// The byte is returned as stored. The setters above write only 0 or 1, but a byte written by
	// other means comes back unnormalised.
	return *static_cast<uint8_t *>(addr);
}

double PBool::GetValueFloat(void *addr) const
{
	return *static_cast<uint8_t *>(addr);
}

// ---------------------------------------------------------------------------------------------

PFloat::PFloat(unsigned int size) : PBasicType(size, size)
{
	// As with the integers, the number counts bytes, giving Float4 and Float8.
	mDescriptiveName.Format("Float%u", size);
	Flags |= TypeFlag_Float;
	MemberOnly = size == 4;
	MoveOp = OP_MOVEF;
	RegType = REGT_FLOAT;
	// Only the memory access depends on the width; the register type and move opcode above are the
	// same for both sizes.
	if (size == 4)
	{
		LoadOp = OP_LSP;
		StoreOp = OP_SSP;
	}
	else
	{
		LoadOp = OP_LDP;
		StoreOp = OP_SDP;
	}

	struct DoubleConst
	{
		ENamedName name;
		double value;
	};
	struct IntConst
	{
		ENamedName name;
		int value;
	};
	const bool single = size == 4;
	// All of these are kept as doubles, with the float limits widened. The comparison epsilon
	// 1/65536 (about 0.0000153) is the same for both sizes, while the machine epsilon follows the
	// width.
	const DoubleConst dconsts[] = {
	    {NAME_Min_Normal, single ? double(FLT_MIN) : DBL_MIN},
	    {NAME_Max, single ? double(FLT_MAX) : DBL_MAX},
	    {NAME_Epsilon, single ? double(FLT_EPSILON) : DBL_EPSILON},
	    {NAME_Equal_Epsilon, 1.0 / 65536.0},
	    {NAME_NaN, std::numeric_limits<double>::quiet_NaN()},
	    {NAME_Infinity, std::numeric_limits<double>::infinity()},
	    {NAME_Min_Denormal, single ? double(FLT_TRUE_MIN) : DBL_TRUE_MIN},
	};
	const IntConst iconsts[] = {
	    {NAME_Dig, single ? FLT_DIG : DBL_DIG},
	    {NAME_Min_Exp, single ? FLT_MIN_EXP : DBL_MIN_EXP},
	    {NAME_Max_Exp, single ? FLT_MAX_EXP : DBL_MAX_EXP},
	    {NAME_Mant_Dig, single ? FLT_MANT_DIG : DBL_MANT_DIG},
	    {NAME_Min_10_Exp, single ? FLT_MIN_10_EXP : DBL_MIN_10_EXP},
	    {NAME_Max_10_Exp, single ? FLT_MAX_10_EXP : DBL_MAX_10_EXP},
	};
	for (const DoubleConst &c : dconsts)
	{
		Symbols.AddSymbol(new PSymbolConstNumeric(c.name, this, c.value));
	}
	for (const IntConst &c : iconsts)
	{
		// These constants are typed as 32-bit integers and not as this type, so BuiltinSInt32 must
		// exist before any PFloat is constructed; InitBasicTypes creates it earlier. The int
		// argument also selects the constructor that fills Value instead of Float.
		Symbols.AddSymbol(new PSymbolConstNumeric(c.name, BuiltinSInt32, c.value));
	}
}

void PFloat::SetValueFloat(void *addr, double val)
{
	if (Size == 4)
		*static_cast<float *>(addr) = float(val);
	else
		*static_cast<double *>(addr) = val;
}

void PFloat::SetValueInt(void *addr, int val)
{
	SetValueFloat(addr, double(val));
}

double PFloat::GetValueFloat(void *addr) const
{
	if (Size == 4) return *static_cast<float *>(addr);
	return *static_cast<double *>(addr);
}

int PFloat::GetValueInt(void *addr) const
{
	// 2.9 gives 2, NaN gives 0, and values outside the int range give its nearest limit.
	return TruncateToInt<int>(GetValueFloat(addr));
}

void PFloat::WriteValue(FSerializer &ar, const char *key, const void *addr) const
{
	// Each width is handed to Serialize in its own C++ type, so a 4-byte value is not widened to
	// double on its way out.
	if (Size == 8)
	{
		double val = *static_cast<const double *>(addr);
		Serialize(ar, key, val, nullptr);
	}
	else
	{
		float val = *static_cast<const float *>(addr);
		Serialize(ar, key, val, nullptr);
	}
}

bool PFloat::ReadValue(FSerializer &ar, const char *key, void *addr) const
{
	double val;
	// ReadNumber fills a local first, so a missing or non-numeric entry leaves the destination
	// unchanged.
	if (!ReadNumber(ar, key, val)) return false;
	if (Size == 4)
		*static_cast<float *>(addr) = float(val);
	else
		*static_cast<double *>(addr) = val;
	return true;
}

// ---------------------------------------------------------------------------------------------

PString::PString() : PBasicType(sizeof(FString), alignof(FString))
{
	mDescriptiveName = "String";
	LoadOp = OP_LS;
	StoreOp = OP_SS;
	MoveOp = OP_MOVES;
	RegType = REGT_STRING;
}

void PString::WriteValue(FSerializer &ar, const char *key, const void *addr) const
{
	// Serialize serves both reading and writing and so wants a modifiable object, hence the
	// const_cast.
	FString &str = *const_cast<FString *>(static_cast<const FString *>(addr));
	Serialize(ar, key, str, nullptr);
}

bool PString::ReadValue(FSerializer &ar, const char *key, void *addr) const
{
	const char *text = nullptr;
	Serialize(ar, key, text);
	// A null text means there was no string to read. The assignment below needs a live FString at
	// addr; on raw memory, InitializeValue or SetDefaultValue has to run first.
	if (text == nullptr) return false;
	*static_cast<FString *>(addr) = text;
	return true;
}

void PString::SetDefaultValue(void *base, unsigned offset, FSpecialInitList *special)
{
	// The two halves are independent: base may be null to record just the offset, and special may
	// be null to construct just the string. Placement new expects raw memory; over a live string
	// it would lose that string's buffer without releasing it.
	if (base != nullptr) new (static_cast<uint8_t *>(base) + offset) FString;
	if (special != nullptr) special->Push(FTypeAndOffset(this, int(offset)));
}

void PString::InitializeValue(void *addr, const void *def) const
{
	// Copy-constructs from the default when there is one and otherwise creates an empty string.
	// addr must be raw memory, and each call has to be paired with one DestroyValue.
	if (def != nullptr)
		new (addr) FString(*static_cast<const FString *>(def));
	else
		new (addr) FString;
}

void PString::DestroyValue(void *addr) const
{
	// Ends the string's lifetime only; the memory at addr stays with the caller and may be
	// initialised again.
	static_cast<FString *>(addr)->~FString();
}

// ---------------------------------------------------------------------------------------------

PName::PName() : PInt(4, true, false)
{
	mDescriptiveName = "Name";
	Flags |= TypeFlag_IntLike;
}

void PName::WriteValue(FSerializer &ar, const char *key, const void *addr) const
{
	// The stored index is just a position in the running name table, so the text is written in its
	// place.
	const char *text = GNameTable.GetText(*static_cast<const int *>(addr));
	Serialize(ar, key, text);
}

// Names and sounds are saved as their text and found again by it. False when the key is absent
// or not a text; the value is left as it was then.
template <class Lookup> static bool ReadByText(FSerializer &ar, const char *key, void *addr, Lookup &&lookup)
{
	const char *text = nullptr;
	Serialize(ar, key, text);
	if (text == nullptr) return false;
	*static_cast<int *>(addr) = lookup(text);
	return true;
}

bool PName::ReadValue(FSerializer &ar, const char *key, void *addr) const
{
	return ReadByText(ar, key, addr, [](const char *text) { return FName(text).GetIndex(); });
}

PSound::PSound() : PInt(4, true, true)
{
	mDescriptiveName = "Sound";
	Flags |= TypeFlag_IntLike;
}

void PSound::WriteValue(FSerializer &ar, const char *key, const void *addr) const
{
	int id = *static_cast<const int *>(addr);
	const char *text = nullptr;
	// Ids below 1 skip the lookup. They and ids the service has no name for both get the fallback
	// text on the next line, so Serialize is not handed a null pointer.
	if (id >= 1) text = SoundService->SoundName(id);
	if (text == nullptr) text = "";
	Serialize(ar, key, text);
}

bool PSound::ReadValue(FSerializer &ar, const char *key, void *addr) const
{
	return ReadByText(ar, key, addr, [](const char *text) { return SoundService->FindSound(text); });
}

PSpriteID::PSpriteID() : PInt(4, true, true)
{
	mDescriptiveName = "SpriteID";
	Flags |= TypeFlag_IntLike;
}

void PSpriteID::WriteValue(FSerializer &ar, const char *key, const void *addr) const
{
	int32_t val = *static_cast<const int32_t *>(addr);
	ar.SerializeSprite(key, val, nullptr);
}

bool PSpriteID::ReadValue(FSerializer &ar, const char *key, void *addr) const
{
	// Unlike ReadHandle, this starts from 0 and not from the current value, and it stores the
	// result and reports success in every case.
	int32_t val = 0;
	ar.SerializeSprite(key, val, nullptr);
	*static_cast<int32_t *>(addr) = val;
	return true;
}

// Texture and translation ids are plain ints in memory but go through their handle's own
// Serialize overload, which gives them their savegame form.
template <class Handle> static void WriteHandle(FSerializer &ar, const char *key, const void *addr)
{
	// The handle is a temporary built from the raw number; its type selects the Serialize
	// overload, and the stored value is not modified.
	Handle val(*static_cast<const int32_t *>(addr));
	Serialize(ar, key, val, nullptr);
}

// The handle starts from the current value, so a missing key leaves it as it was.
template <class Handle, int32_t Handle::*Index>
static bool ReadHandle(FSerializer &ar, const char *key, void *addr)
{
	Handle val(*static_cast<const int32_t *>(addr));
	Serialize(ar, key, val, nullptr);
	*static_cast<int32_t *>(addr) = val.*Index;
	return true;
}

PTextureID::PTextureID() : PInt(4, true, false)
{
	mDescriptiveName = "TextureID";
	Flags |= TypeFlag_IntLike;
}

void PTextureID::WriteValue(FSerializer &ar, const char *key, const void *addr) const
{
	WriteHandle<FTexHandle>(ar, key, addr);
}

bool PTextureID::ReadValue(FSerializer &ar, const char *key, void *addr) const
{
	return ReadHandle<FTexHandle, &FTexHandle::texnum>(ar, key, addr);
}

PTranslationID::PTranslationID() : PInt(4, true, false)
{
	mDescriptiveName = "TranslationID";
	Flags |= TypeFlag_IntLike;
}

void PTranslationID::WriteValue(FSerializer &ar, const char *key, const void *addr) const
{
	WriteHandle<FTranslationHandle>(ar, key, addr);
}

bool PTranslationID::ReadValue(FSerializer &ar, const char *key, void *addr) const
{
	return ReadHandle<FTranslationHandle, &FTranslationHandle::ID>(ar, key, addr);
}

PColor::PColor() : PInt(4, true, true)
{
	mDescriptiveName = "Color";
	Flags |= TypeFlag_IntLike;
}

PStateLabel::PStateLabel() : PInt(4, false, false)
{
	mDescriptiveName = "StateLabel";
	Flags |= TypeFlag_IntLike;
}

PEnum::PEnum(FName name, PSymbolTable *outer) : PInt(4, false, true), Outer(outer), EnumName(name)
{
	// The script name becomes part of the descriptive name, so an enum called Foo shows up as
	// Enum<Foo>.
	mDescriptiveName.Format("Enum<%s>", name.GetChars());
	Flags |= TypeFlag_IntLike;
}

PEnum *NewEnum(FName name, PSymbolTable *outer)
{
	// A null outer has to be replaced before the lookup, because the table's address is part of
	// the type's identity. That way a null outer and an explicit pointer to the global table yield
	// the same enum, while equal names in different tables stay separate types.
	if (outer == nullptr) outer = NamespaceManager.GlobalSymbols();
	return TypeTable.FindOrAdd<PEnum>(NAME_Enum, reinterpret_cast<intptr_t>(outer), name.GetIndex(),
	                                  [&] { return new PEnum(name, outer); });
}

// ---------------------------------------------------------------------------------------------

namespace
{
	template <class T> T *AddBuiltin(T *type, FName kind)
	{
		// Adds the type without searching for an equal one first, then returns it with its exact
		// class so that the handle can be assigned without a cast.
		TypeTable.AddType(type, kind);
		return type;
	}

	// A vector or quaternion struct: components, then the shorter vectors overlapping them.
	PStruct *MakeVectorStruct(FName name, PType *component, int count, PStruct *alias3, PStruct *alias2,
	                          int loadop, int storeop, int moveop)
	{
		// The first count names are used in this order, each field following the one before: with
		// 8-byte components X, Y, Z and W lie at 0, 8, 16 and 24.
		static const ENamedName components[] = {NAME_X, NAME_Y, NAME_Z, NAME_W};
		PStruct *vec = new PStruct(name, nullptr);
		for (int i = 0; i < count; i++)
			vec->AddField(components[i], component);
		// The aliases go straight into the symbol table at offset 0 rather than through AddField,
		// so they overlap the leading components and do not enlarge the struct. They are marked
		// transient, as their bytes already belong to X, Y and Z.
		if (alias3 != nullptr) vec->Symbols.AddSymbol(new PField(NAME_XYZ, alias3, VARF_Transient, 0));
		if (alias2 != nullptr) vec->Symbols.AddSymbol(new PField(NAME_XY, alias2, VARF_Transient, 0));
		vec->LoadOp = uint8_t(loadop);
		vec->StoreOp = uint8_t(storeop);
		vec->MoveOp = uint8_t(moveop);
		vec->RegType = REGT_FLOAT;
		// A vector in registers takes one float register per component, so a Vector3 needs three.
		vec->RegCount = uint8_t(count);
		vec->IsOrdered = true;
		TypeTable.AddType(vec, NAME_Struct);
		return vec;
	}
} // namespace

void InitBasicTypes()
{
	// Order matters throughout this function: later types are built from handles assigned earlier.
	// The numbers 1 and 2 passed to the two error types end up as their alignment, the only
	// constructor argument in which they differ.
	BuiltinError = AddBuiltin(new PErrorType(1), NAME_None);
	BuiltinAuto = AddBuiltin(new PErrorType(2), NAME_None);
	BuiltinVoid = AddBuiltin(new PVoidType, NAME_Void);
	BuiltinSInt8 = AddBuiltin(new PInt(1, false), NAME_Int);
	BuiltinUInt8 = AddBuiltin(new PInt(1, true), NAME_Int);
	BuiltinSInt16 = AddBuiltin(new PInt(2, false), NAME_Int);
	BuiltinUInt16 = AddBuiltin(new PInt(2, true), NAME_Int);
	BuiltinSInt32 = AddBuiltin(new PInt(4, false), NAME_Int);
	BuiltinUInt32 = AddBuiltin(new PInt(4, true), NAME_Int);
	BuiltinBool = AddBuiltin(new PBool, NAME_Bool);
	BuiltinFloat32 = AddBuiltin(new PFloat(4), NAME_Float);
	BuiltinFloat64 = AddBuiltin(new PFloat(8), NAME_Float);
	BuiltinString = AddBuiltin(new PString, NAME_String);
	BuiltinName = AddBuiltin(new PName, NAME_Name);
	BuiltinSound = AddBuiltin(new PSound, NAME_Sound);
	BuiltinColor = AddBuiltin(new PColor, NAME_Color);
	BuiltinState = AddBuiltin(new PStatePointer, NAME_Pointer);
	BuiltinStateLabel = AddBuiltin(new PStateLabel, NAME_Label);
	// A pointer made with the default constructor, without a pointee, and filed under the same
	// kind as ordinary pointers.
	BuiltinNullPtr = AddBuiltin(new PPointer, NAME_Pointer);
	BuiltinSpriteID = AddBuiltin(new PSpriteID, NAME_SpriteID);
	BuiltinTextureID = AddBuiltin(new PTextureID, NAME_TextureID);
	BuiltinTranslationID = AddBuiltin(new PTranslationID, NAME_TranslationID);
	// Needs BuiltinVoid from above, since the void type is what it points to.
	BuiltinVoidPtr = NewPointer(BuiltinVoid, false);
	BuiltinRawFunction = new PPointer;
	BuiltinRawFunction->mDescriptiveName = "Raw Function Pointer";
	// Built with the same constructor as BuiltinNullPtr but filed under another kind. FindHashed
	// compares the kind, so a search for NAME_Pointer cannot return this type.
	TypeTable.AddType(BuiltinRawFunction, NAME_None);
	BuiltinVMFunctionPtr = NewPointer(NewStruct("VMFunction", nullptr, true));
	BuiltinColorStruct = NewStruct("@ColorStruct", nullptr);
	BuiltinStringStruct = NewStruct("Stringstruct", nullptr, true);
	BuiltinQuatStruct = NewStruct("QuatStruct", nullptr, true);
	BuiltinFontPtr = NewPointer(NewStruct("Font", nullptr, true));

	// The byte order of a colour value in memory.
	BuiltinColorStruct->AddField(NAME_b, BuiltinUInt8);
	// With one-byte fields b lands at offset 0, g at 1, r at 2 and a at 3; read as a 32-bit word
	// on a little-endian machine that is 0xAARRGGBB.
	BuiltinColorStruct->AddField(NAME_g, BuiltinUInt8);
	BuiltinColorStruct->AddField(NAME_r, BuiltinUInt8);
	BuiltinColorStruct->AddField(NAME_a, BuiltinUInt8);

	BuiltinVector2 =
	    MakeVectorStruct(NAME_Vector2, BuiltinFloat64, 2, nullptr, nullptr, OP_LV2, OP_SV2, OP_MOVEV2);
	// Shorter vectors have to be created before longer ones, as they serve as the types of the XY
	// and XYZ aliases.
	BuiltinVector3 =
	    MakeVectorStruct(NAME_Vector3, BuiltinFloat64, 3, nullptr, BuiltinVector2, OP_LV3, OP_SV3, OP_MOVEV3);
	BuiltinVector4 = MakeVectorStruct(NAME_Vector4, BuiltinFloat64, 4, BuiltinVector3, BuiltinVector2, OP_LV4,
	                                  OP_SV4, OP_MOVEV4);
	// The single-precision vectors have load and store opcodes of their own but share the move
	// opcodes with the double ones: once loaded, only the number of registers matters.
	BuiltinFVector2 =
	    MakeVectorStruct(NAME_FVector2, BuiltinFloat32, 2, nullptr, nullptr, OP_LFV2, OP_SFV2, OP_MOVEV2);
	BuiltinFVector3 = MakeVectorStruct(NAME_FVector3, BuiltinFloat32, 3, nullptr, BuiltinFVector2, OP_LFV3,
	                                   OP_SFV3, OP_MOVEV3);
	BuiltinFVector4 = MakeVectorStruct(NAME_FVector4, BuiltinFloat32, 4, BuiltinFVector3, BuiltinFVector2,
	                                   OP_LFV4, OP_SFV4, OP_MOVEV4);
	// Quaternions have the layout, aliases and opcodes of the four-component vectors; it is the
	// separate struct name that makes them a type of their own.
	BuiltinQuat = MakeVectorStruct(NAME_Quat, BuiltinFloat64, 4, BuiltinVector3, BuiltinVector2, OP_LV4,
	                               OP_SV4, OP_MOVEV4);
	BuiltinFQuat = MakeVectorStruct(NAME_FQuat, BuiltinFloat32, 4, BuiltinFVector3, BuiltinFVector2, OP_LFV4,
	                                OP_SFV4, OP_MOVEV4);

	// The script-visible names are entered only if a global namespace already exists. Without one
	// the types and handles are still complete, but no name leads to them from here.
	if (PSymbolTable *global = NamespaceManager.GlobalSymbols())
	{
		struct TypeName
		{
			ENamedName name;
			PType *type;
		};
		// Several names may share a type: Float, Double and Float64 all mean the 8-byte type, and
		// only Float32 selects the 4-byte one. These symbols are separate from the descriptive
		// names set in the constructors.
		const TypeName names[] = {
		    {NAME_sByte, BuiltinSInt8},       {NAME_Byte, BuiltinUInt8},
		    {NAME_Short, BuiltinSInt16},      {NAME_uShort, BuiltinUInt16},
		    {NAME_Int, BuiltinSInt32},        {NAME_uInt, BuiltinUInt32},
		    {NAME_Bool, BuiltinBool},         {NAME_Float, BuiltinFloat64},
		    {NAME_Double, BuiltinFloat64},    {NAME_Float32, BuiltinFloat32},
		    {NAME_Float64, BuiltinFloat64},   {NAME_String, BuiltinString},
		    {NAME_Name, BuiltinName},         {NAME_Sound, BuiltinSound},
		    {NAME_Color, BuiltinColor},       {NAME_State, BuiltinState},
		    {NAME_Vector2, BuiltinVector2},   {NAME_Vector3, BuiltinVector3},
		    {NAME_Vector4, BuiltinVector4},   {NAME_Quat, BuiltinQuat},
		    {NAME_FVector2, BuiltinFVector2}, {NAME_FVector3, BuiltinFVector3},
		    {NAME_FVector4, BuiltinFVector4}, {NAME_FQuat, BuiltinFQuat},
		};
		for (const TypeName &entry : names)
		{
			// The namespace's table takes ownership of the symbol.
			global->AddSymbol(new PSymbolType(entry.name, entry.type));
		}
	}
}

// ---------------------------------------------------------------------------------------------

CCMD(typetable)
{
	constexpr size_t buckets = FTypeTable::HASH_SIZE;
	int used = 0, min = INT32_MAX, max = 0, all = 0;
	int lens[10] = {};
	for (size_t i = 0; i < buckets; i++)
	{
		Printf("%4zu:", i);
		int len = 0;
		// Walks the bucket chains and not the exact index, so types that AddTypeAt linked only by
		// bucket are counted as well.
		for (PType *type = TypeTable.TypeHash[i]; type != nullptr; type = type->HashNext)
		{
			Printf(" -> %s", type->DescriptiveName());
			len++;
		}
		Printf("\n");
		all += len;
		// Empty buckets are left out of the minimum and of the average, which therefore describe
		// only buckets in use.
		if (len != 0)
		{
			used++;
			if (len < min) min = len;
			if (len > max) max = len;
		}
		// The histogram covers lengths 0 to 9. Longer buckets still count towards the maximum and
		// the totals but appear in no line of it.
		if (len < 10) lens[len]++;
	}
	Printf("Used buckets: %d/%zu (%.2f%%) for %d entries\n", used, buckets,
	       double(used) / double(buckets) * 100, all);
	Printf("Min bucket size: %d\n", min);
	Printf("Max bucket size: %d\n", max);
	// An empty table would divide by zero: it prints 0.00 instead of nan.
	Printf("Avg bucket size: %.2f\n", used != 0 ? double(all) / used : 0.0);
	int j;
	// Finds the greatest length that occurs so that the listing has no trailing zero lines. If
	// there is none above 0, j ends at 0 and only the line for empty buckets is printed.
	for (j = 9; j > 0; j--)
	{
		if (lens[j] != 0) break;
	}
	for (int k = 0; k <= j; k++)
	{
		// Percentages relate to used buckets: with 50 in use and 40 of length 1, that line shows
		// 80.00%. Empty buckets are not part of that base, so their line shows -1.00 as a marker.
		Printf("Buckets of len %d: %d (%.2f%%)\n", k, lens[k],
		       k == 0      ? -1.0
		       : used != 0 ? double(lens[k]) / used * 100
		                   : 0.0);
	}
}
