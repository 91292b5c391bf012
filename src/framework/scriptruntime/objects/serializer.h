// FSerializer: the one JSON reader/writer through which savegames, level snapshots, JSON lumps
// and script dictionaries move engine state, plus the value overloads of Serialize for every
// framework value type. The game-side subclass (FDoomSerializer) lives in
// src/game/gameserializer.h.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "framework/utility/compressedbuffer.h"
#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"

class DObject;
class PClassInfo;
class VMFunction;
class FFont;
class Dictionary;
class FStringArena;
class FValueCycler;
struct FState;
struct FLevelLocals;

struct FSerializerWriter;
struct FSerializerReader;

// ---- value types of later subsystems, reduced to the part a savegame stores ----

// Texture index: -1 invalid, 0 the null texture, positive a texture of the texture manager.
struct FTexHandle
{
	int32_t texnum = -1;

	constexpr FTexHandle() = default;
	constexpr explicit FTexHandle(int32_t num) : texnum(num) {}
	constexpr int32_t GetIndex() const { return texnum; }
	constexpr bool isValid() const { return texnum > 0; }
	constexpr bool isNull() const { return texnum == 0; }
	constexpr bool Exists() const { return texnum >= 0; }
	void SetInvalid() { texnum = -1; }
	void SetNull() { texnum = 0; }
	constexpr bool operator==(const FTexHandle &other) const = default;
};

// Colour-translation id.
struct FTranslationHandle
{
	int32_t ID = 0;

	constexpr FTranslationHandle() = default;
	constexpr explicit FTranslationHandle(int32_t id) : ID(id) {}
	constexpr int32_t index() const { return ID; }
	constexpr bool operator==(const FTranslationHandle &other) const = default;
};

// Index into the sound engine's table; 0 is no sound.
struct FSoundIndex
{
	int32_t ID = 0;

	constexpr FSoundIndex() = default;
	constexpr explicit FSoundIndex(int32_t id) : ID(id) {}
	constexpr int32_t index() const { return ID; }
	constexpr bool isvalid() const { return ID > 0; }
	constexpr bool operator==(const FSoundIndex &other) const = default;
};

// Render style: four bytes, saved in memory order.
struct FBlendStyle
{
	uint8_t BlendOp = 0;
	uint8_t SrcAlpha = 0;
	uint8_t DestAlpha = 0;
	uint8_t Flags = 0;

	constexpr bool operator==(const FBlendStyle &other) const = default;
};

// Level-script number: a script number (>= 0) or the negated index of the FName of a named
// script. A type of its own so that it does not collide with the plain int32 overload.
struct FScriptNumber
{
	int32_t Number = 0;
};

// The tagged number through which script types read plain numbers from a document.
struct NumericValue
{
	enum
	{
		NM_invalid = 0,
		NM_signed = 1,
		NM_unsigned = 2,
		NM_float = 3,
	};

	int32_t type = NM_invalid;
	union
	{
		int64_t signedval = 0;
		uint64_t unsignedval;
		double floatval;
	};

	bool operator==(const NumericValue &other) const
	{
		return type == other.type && unsignedval == other.unsignedval;
	}
};

// The saved form of a script function pointer: the owning class's name and the function's name.
// The script type checks the prototype when it turns the record back into a function.
struct FunctionPointerValue
{
	FString ClassName;
	FString FunctionName;
};

// The global string store for shared string pointers; null gives a store private to the
// serializer. Textures, sounds, fonts and translations come from their service interfaces.
inline FStringArena *SerializerSharedStrings = nullptr;

// ---- the serializer ----

// What a pointer handed to SerializeLevelPointer points at.
enum class ELevelPointerKind
{
	Sector,
	Line,
	Side,
	Vertex,
	Player,
	Polyobj,
	Level,      // the level the document belongs to
	Plane,      // a sector's floor or ceiling plane
	ExtraFloor, // a 3D floor
	SectorPortal,
	LinePortal,
};

class FSerializer
{
public:
	FSerializerWriter *Writer = nullptr;
	FSerializerReader *Reader = nullptr;
	bool SoundsByName = false;
	int32_t ErrorCount = 0;
	int32_t ObjectErrorCount = 0;
	FString LumpName;

	FSerializer() = default;
	FSerializer(const FSerializer &) = delete;
	FSerializer &operator=(const FSerializer &) = delete;
	// Never throws: the error count is dropped before closing. Runs the plain clean-up hook; a
	// subclass that needs its own calls Close first. Virtual so that a game serializer deleted
	// through a base pointer is destroyed whole.
	virtual ~FSerializer();

	// Opening and closing. A second open fails and changes nothing.
	bool OpenWriter(bool pretty = true);
	bool OpenReader(const char *text, size_t length);
	bool OpenCompressedReader(FCompressedBuffer &input);
	// Frees the state, then throws "%d errors parsing JSON[ lump %s]" when reading errors were
	// counted.
	void Close();

	// Finishes the document (objects, root object) and returns the text owned by the writer;
	// null when reading.
	const char *GetOutput(unsigned *length = nullptr);
	// The finished document deflated (method 8) or stored (method 0); the caller owns Buffer.
	FCompressedBuffer GetCompressedOutput();
	void FlushObjects();

	bool isReading() const { return Reader != nullptr; }
	// Reading: whether the document parsed into an object (a text that failed to parse reads
	// as an empty document, which every key is absent from).
	bool IsObjectDocument() const;
	bool isWriting() const { return Writer != nullptr; }

	// Levels, keys and look-up.
	bool BeginObject(const char *key);
	void EndObject();
	bool BeginArray(const char *key);
	void EndArray();
	void WriteKey(const char *key);
	bool InObjectScope();
	bool HasKey(const char *key);
	bool HasObjectKey(const char *key);
	bool IsNullKey(const char *key);
	const char *GetString(const char *key);
	bool GetInt(const char *key, int32_t &out);
	int32_t GetSize(const char *key);
	unsigned ArraySize();
	const char *GetKey();
	void WriteString(const char *key, const char *text);
	FSerializer &AddString(const char *key, const char *text);
	FSerializer &AddBase64(const char *key, void *data, size_t size);

	// The object table: WriteObjects writes "objects" at the current position; ReadObjects
	// creates every saved object and then reads their fields. The argument is not used.
	void WriteObjects();
	void ReadObjects(bool hubtravel);

	// Hooks for the game-side serializer.
	virtual void CleanupReadObjects() {}
	virtual FSerializer &SerializeSprite(const char *key, int32_t &spritenum, int32_t *def);
	virtual FSerializer &SerializeState(const char *key, FState *&state, bool *retcode);
	// The level a thinker belongs to; without a game serializer there is no level to name, and
	// the pointer is neither written nor changed.
	virtual FSerializer &SerializeLevel(const char *key, FLevelLocals *&level);
	// A pointer to a level element or a player record (script struct pointers), as its index;
	// without a game serializer there is no level, and the pointer is neither written nor changed.
	virtual FSerializer &SerializeLevelPointer(const char *key, ELevelPointerKind kind, void *&pointer);

	// Chaining sugar: arc("key", value) and arc("key", value, default).
	template <class T> FSerializer &operator()(const char *key, T &value);
	template <class T> FSerializer &operator()(const char *key, T &value, T &def);

	// Internal helpers shared with the value overloads and the game serializer.

	// Prints a reading error in the error colour and counts it.
	void ReportError(const char *format, ...) __attribute__((format(printf, 2, 3)));
	// True when the default rule leaves the value out.
	bool SkipDefault(bool equal) const { return equal && InObjectScopeConst(); }
	bool InObjectScopeConst() const;
	// The object index of `obj` for writing: -1 for the sample object, else its table index
	// (added at first reference).
	int32_t GetObjectIndex(DObject *obj);
	// The object with index `index` for reading (-1 sample object), or null when out of range.
	DObject *GetReadObject(int64_t index, bool &valid);
	// Whether an object reference may be read (ReadObjects has run).
	bool ObjectsHaveBeenRead() const;
};

// Whether the list from `head` through `next` ends. A savegame's links are outside input, and a
// list that loops back on itself would hold every walk of it for ever. Brent's cycle search: no
// memory, time linear in the length of the list.
template <class T, class Next> bool SavedListEnds(T *head, Next &&next)
{
	T *mark = head;
	T *node = head;
	size_t stretch = 1, steps = 0;
	while (node != nullptr)
	{
		node = next(node);
		if (node == nullptr) break;
		if (node == mark) return false;
		if (++steps == stretch)
		{
			mark = node;
			stretch *= 2;
			steps = 0;
		}
	}
	return true;
}

// ---- text conversion of saved strings ----

// Bytes are code points 0-255: pure ASCII is passed through, anything else UTF-8 encoded per
// byte. count -1 takes the whole text, else at most that many bytes. The result lives in one
// shared buffer that the next conversion reuses: copy it at once. Main thread only.
const char *EncodeSavedText(const char *text, int count = -1);
// The inverse: code points below 256 become one byte, others and invalid sequences '?'.
const char *DecodeSavedText(const char *text);

// ---- value overloads ----

FSerializer &Serialize(FSerializer &arc, const char *key, bool &value, bool *def);
FSerializer &Serialize(FSerializer &arc, const char *key, int64_t &value, int64_t *def);
FSerializer &Serialize(FSerializer &arc, const char *key, uint64_t &value, uint64_t *def);
FSerializer &Serialize(FSerializer &arc, const char *key, int32_t &value, int32_t *def);
FSerializer &Serialize(FSerializer &arc, const char *key, uint32_t &value, uint32_t *def);
FSerializer &Serialize(FSerializer &arc, const char *key, int16_t &value, int16_t *def);
FSerializer &Serialize(FSerializer &arc, const char *key, uint16_t &value, uint16_t *def);
FSerializer &Serialize(FSerializer &arc, const char *key, int8_t &value, int8_t *def);
FSerializer &Serialize(FSerializer &arc, const char *key, uint8_t &value, uint8_t *def);
FSerializer &Serialize(FSerializer &arc, const char *key, char &value, char *def);
FSerializer &Serialize(FSerializer &arc, const char *key, double &value, double *def);
FSerializer &Serialize(FSerializer &arc, const char *key, float &value, float *def);
FSerializer &Serialize(FSerializer &arc, const char *key, FName &value, FName *def);
FSerializer &Serialize(FSerializer &arc, const char *key, FString &value, FString *def);
// Read back, the pointer refers to the shared conversion buffer (copy at once).
FSerializer &Serialize(FSerializer &arc, const char *key, const char *&value);
// Owned text: a new DupString copy when read (release with delete[]).
FSerializer &Serialize(FSerializer &arc, const char *key, char *&value, char **def);
// A pointer to a string of the global string store.
FSerializer &Serialize(FSerializer &arc, const char *key, FString *&value, FString **def);
FSerializer &Serialize(FSerializer &arc, const char *key, FTranslationHandle &value, FTranslationHandle *def);
FSerializer &Serialize(FSerializer &arc, const char *key, FBlendStyle &value, FBlendStyle *def);
FSerializer &Serialize(FSerializer &arc, const char *key, FFont *&value, FFont **def);
FSerializer &Serialize(FSerializer &arc, const char *key, FSoundIndex &value, FSoundIndex *def);
FSerializer &Serialize(FSerializer &arc, const char *key, FScriptNumber &value);
FSerializer &Serialize(FSerializer &arc, const char *key, FTexHandle &value, FTexHandle *def);
// A cycler as the object `key` (skipped whole when absent on reading); with `def`, each field but
// "type" is left out where it equals the default's.
FSerializer &SerializeValueCycler(FSerializer &arc, const char *key, FValueCycler &value, FValueCycler *def);
FSerializer &Serialize(FSerializer &arc, const char *key, FunctionPointerValue *&value);
FSerializer &Serialize(FSerializer &arc, const char *key, PClassInfo *&value, PClassInfo **def);
FSerializer &Serialize(FSerializer &arc, const char *key, VMFunction *&value);
FSerializer &Serialize(FSerializer &arc, const char *key, NumericValue &value, NumericValue *def);
FSerializer &Serialize(FSerializer &arc, const char *key, DObject *&value, DObject **def,
                       bool *retcode = nullptr);
// Whether a reference to `obj` is written as an index: null, destroyed and transient objects are
// not, and leave no member inside an object (null inside an array).
bool IsSavedReference(const DObject *obj);
// An object reference read into a pointer whose static type is `expected` (null: any object).
// Reading refuses an object of another class with a counted error naming the key and both
// classes, and the value reads as null: a savegame's indices are outside input, and an object of
// the wrong class used as the expected one is memory the reader never meant to hand out. The
// sample object (index -1) is a marker only some holders store; `marker` admits it.
FSerializer &SerializeObjectReference(FSerializer &arc, const char *key, DObject *&value,
                                      const PClassInfo *expected, bool marker, bool *retcode = nullptr);
FSerializer &Serialize(FSerializer &arc, const char *key, Dictionary *&value);

// Pointers to classes derived from DObject go through the DObject overload. The constraint asks
// for a complete type first, so units that never see DObject's definition are not affected.
template <class T>
requires(!std::same_as<T, DObject>) && requires
{
	sizeof(T);
}
&&std::is_base_of_v<DObject, T> FSerializer &Serialize(FSerializer &arc, const char *key, T *&value, T **def,
                                                       bool *retcode = nullptr)
{
	(void)def;
	return SerializeObjectReference(arc, key, reinterpret_cast<DObject *&>(value),
	                                T::RegistrationInfo.MyClass, false, retcode);
}

template <class T> FSerializer &FSerializer::operator()(const char *key, T &value)
{
	if constexpr (requires { Serialize(*this, key, value, (T *)nullptr); })
	{
		return Serialize(*this, key, value, (T *)nullptr);
	}
	else
	{
		return Serialize(*this, key, value);
	}
}

template <class T> FSerializer &FSerializer::operator()(const char *key, T &value, T &def)
{
	return Serialize(*this, key, value, &def);
}
