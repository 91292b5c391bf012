// The writer and reader states behind FSerializer, with RapidJSON in view. Only the serializer's
// own units and the game-side serializer (src/game/gameserializer.cpp) include this: everything
// else sees FSerializer through serializer.h and never the JSON library.
#pragma once

#include "framework/utility/engineerrors.h"

// A misuse of the JSON library (a value where a key belongs, a wrong-typed accessor) must end
// the current operation with a recoverable error, never abort the program.
#ifndef RAPIDJSON_ASSERT
#define RAPIDJSON_ASSERT(x)                                                                                  \
	do                                                                                                       \
	{                                                                                                        \
		if (!(x)) ThrowRecoverableError("JSON library check failed: %s", #x);                                \
	} while (0)
#endif
#define RAPIDJSON_HAS_STDSTRING 0

// The library's internal stack computes "null + size" on its first push, before it allocates;
// harmless, but clang's pointer-overflow check reports it on every document.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

using FJsonValue = rapidjson::Value;
using FJsonDocument = rapidjson::Document;

struct FSerializerWriter
{
	rapidjson::Writer<rapidjson::StringBuffer> *mWriter1 = nullptr;
	rapidjson::PrettyWriter<rapidjson::StringBuffer> *mWriter2 = nullptr;
	TDynArray<bool> mInObject;
	rapidjson::StringBuffer mOutString;
	TDynArray<DObject *> mDObjects;
	TMap<DObject *, int> mObjectMap;
	bool mFinished = false; // the root object has been closed

	explicit FSerializerWriter(bool pretty);
	~FSerializerWriter();

	bool inObject() const { return mInObject.Size() > 0 && mInObject.Last(); }

	void StartObject();
	void EndObject();
	void StartArray();
	void EndArray();
	void Key(const char *key);
	void Null();
	void Bool(bool value);
	void Int(int32_t value);
	void Uint(uint32_t value);
	void Int64(int64_t value);
	void Uint64(uint64_t value);
	// A NaN or an infinity cannot stand in JSON: it is written as 0.0.
	void Double(double value);
	// The bytes as they are; the caller converts (EncodeSavedText) where the value form asks.
	void String(const char *text);
	void String(const char *text, size_t length);
};

// One open object or array while reading.
struct FJSONObject
{
	FJsonValue *mObject = nullptr;
	unsigned mCursor = 0; // the GetKey cursor of an object level (member index)
	unsigned mIndex = 0;  // next element of an array level
	// Hash index over the member names of a large object, built at its first keyed look-up so
	// that reading every member of an object costs linear, not quadratic, time. Slot value:
	// member index + 1, 0 for an empty slot. Holds the first member of each name.
	TDynArray<uint32_t> mHashSlots;

	FJSONObject() = default;
	FJSONObject(FJsonValue *value);
};

struct FSerializerReader
{
	TDynArray<FJSONObject> mObjects;
	FJsonDocument mDoc;
	TDynArray<DObject *> mDObjects;
	FJsonValue *mKeyValue = nullptr;
	bool mObjectsRead = false;

	FSerializerReader(const char *text, size_t length);

	// The look-up rules: by exact name in an object (a null key takes the pending member),
	// the next element in an array. Null when absent.
	FJsonValue *FindKey(const char *key);
};

// The value overloads and the game serializer read through these.
inline FJsonValue *FindReadKey(FSerializer &arc, const char *key)
{
	return arc.Reader != nullptr ? arc.Reader->FindKey(key) : nullptr;
}

// Common shape of the plain overloads: writing applies the default rule and writes the key and
// the value; reading finds the member and hands it to `read`, which reports wrong types.
template <class Write, class Read>
FSerializer &SerializeValue(FSerializer &arc, const char *key, bool isdefault, Write &&write, Read &&read)
{
	if (arc.isWriting())
	{
		if (!arc.SkipDefault(isdefault))
		{
			arc.WriteKey(key);
			write(*arc.Writer);
		}
	}
	else if (arc.isReading())
	{
		FJsonValue *val = arc.Reader->FindKey(key);
		if (val != nullptr)
		{
			read(*val);
		}
	}
	return arc;
}

inline const char *KeyText(const char *key)
{
	return key != nullptr ? key : "";
}

// Pointers saved as a text or as null: `text` gives the saved text of a set pointer, `find` the
// pointer for a text read back. Null reads back as null; any other JSON type is refused with
// "<expected> expected" and reads as null too.
template <class T, class Text, class Find>
FSerializer &SerializeTextOrNull(FSerializer &arc, const char *key, T *&value, bool isdefault,
                                 const char *expected, Text &&text, Find &&find)
{
	return SerializeValue(
	    arc, key, isdefault,
	    [&](FSerializerWriter &w)
	    {
		    if (value == nullptr)
			    w.Null();
		    else
			    w.String(EncodeSavedText(text(value)));
	    },
	    [&](FJsonValue &v)
	    {
		    if (v.IsString())
		    {
			    value = find(DecodeSavedText(v.GetString()));
		    }
		    else
		    {
			    if (!v.IsNull())
			    {
				    arc.ReportError("%s expected for '%s'", expected, KeyText(key));
			    }
			    value = nullptr;
		    }
	    });
}
