// The value overloads of Serialize: the JSON form of every framework value type, the JSON
// types each accepts when reading and the messages for the others. They rest on the serializer
// core (serializer.cpp); the game's own value types are in the game's gameserializer.cpp.
#include "framework/scriptruntime/objects/serializer_internal.h"

#include <algorithm>
#include <cstring>

#include "framework/scriptruntime/vm/dictionary.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/cycler.h"
#include "framework/utility/memarena.h"
#include "framework/utility/paths.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/services/translationservice.h"
#include "framework/scriptruntime/vm/vm.h"

// ---- numbers ----

// The JSON scalars that map one to one onto a C++ type: written with `write`, read back when the
// member holds that type exactly, otherwise refused with "<expected> type expected".
template <class T>
static FSerializer &SerializeScalar(FSerializer &arc, const char *key, T &value, T *def,
                                    void (FSerializerWriter::*write)(T), const char *expected)
{
	// An absent or refused member leaves value as the caller set it. The type is tested before the
	// read because a wrong-typed accessor would trip RAPIDJSON_ASSERT and end the whole operation,
	// where here the mismatch is only reported.
	return SerializeValue(
	    arc, key, def != nullptr && *def == value, [&](FSerializerWriter &w) { (w.*write)(value); },
	    [&](FJsonValue &v)
	    {
		    // The test covers range as well as kind: 3000000000 is refused by the int32_t overload
		    // and taken by the uint32_t one, and 5.0 is refused by both because the parser stores
		    // it as a double.
		    if (v.Is<T>())
			    value = v.Get<T>();
		    else
			    arc.ReportError("%s type expected for '%s'", expected, KeyText(key));
	    });
}

FSerializer &Serialize(FSerializer &arc, const char *key, bool &value, bool *def)
{
	return SerializeScalar(arc, key, value, def, &FSerializerWriter::Bool, "boolean");
}

FSerializer &Serialize(FSerializer &arc, const char *key, int64_t &value, int64_t *def)
{
	return SerializeScalar(arc, key, value, def, &FSerializerWriter::Int64, "integer");
}

FSerializer &Serialize(FSerializer &arc, const char *key, uint64_t &value, uint64_t *def)
{
	return SerializeScalar(arc, key, value, def, &FSerializerWriter::Uint64, "integer");
}

FSerializer &Serialize(FSerializer &arc, const char *key, int32_t &value, int32_t *def)
{
	return SerializeScalar(arc, key, value, def, &FSerializerWriter::Int, "integer");
}

FSerializer &Serialize(FSerializer &arc, const char *key, uint32_t &value, uint32_t *def)
{
	return SerializeScalar(arc, key, value, def, &FSerializerWriter::Uint, "integer");
}

// Narrow values travel through the 32-bit (or double) overload with a widened copy. Without a
// caller's default none is passed on, so the value is always written.
template <class Narrow, class Wide>
static FSerializer &SerializeNarrow(FSerializer &arc, const char *key, Narrow &value, Narrow *def)
{
	// The copy starts from the current value, so that a member which is absent or refused narrows
	// back to what was there before.
	Wide copy = Wide(value);
	Wide widedef = def != nullptr ? Wide(*def) : Wide();
	Serialize(arc, key, copy, def != nullptr ? &widedef : nullptr);
	if (arc.isReading())
	{
		// Only reading stores the copy back. The cast is a plain conversion, so 300 read for a
		// uint8_t becomes 44.
		value = Narrow(copy);
	}
	return arc;
}

FSerializer &Serialize(FSerializer &arc, const char *key, int16_t &value, int16_t *def)
{
	return SerializeNarrow<int16_t, int32_t>(arc, key, value, def);
}
FSerializer &Serialize(FSerializer &arc, const char *key, uint16_t &value, uint16_t *def)
{
	return SerializeNarrow<uint16_t, uint32_t>(arc, key, value, def);
}
FSerializer &Serialize(FSerializer &arc, const char *key, int8_t &value, int8_t *def)
{
	return SerializeNarrow<int8_t, int32_t>(arc, key, value, def);
}
FSerializer &Serialize(FSerializer &arc, const char *key, uint8_t &value, uint8_t *def)
{
	return SerializeNarrow<uint8_t, uint32_t>(arc, key, value, def);
}
// A char is saved as a number, not as a text: 'A' is written as 65.
FSerializer &Serialize(FSerializer &arc, const char *key, char &value, char *def)
{
	return SerializeNarrow<char, int32_t>(arc, key, value, def);
}

// Reading takes any JSON number, so a whole 3 is accepted as 3.0; the integer overloads do not
// accept a fraction in return.
FSerializer &Serialize(FSerializer &arc, const char *key, double &value, double *def)
{
	return SerializeValue(
	    arc, key, def != nullptr && *def == value, [&](FSerializerWriter &w) { w.Double(value); },
	    [&](FJsonValue &v)
	    {
		    if (v.IsNumber())
			    value = v.GetDouble();
		    else
			    arc.ReportError("float type expected for '%s'", KeyText(key));
	    });
}

// Each float is exactly a double, so comparing the widened copies with the default gives the same
// answer as comparing the floats.
FSerializer &Serialize(FSerializer &arc, const char *key, float &value, float *def)
{
	return SerializeNarrow<float, double>(arc, key, value, def);
}

// ---- texts ----

FSerializer &Serialize(FSerializer &arc, const char *key, FName &value, FName *def)
{
	return SerializeValue(
	    arc, key, def != nullptr && *def == value,
	    [&](FSerializerWriter &w) { w.String(EncodeSavedText(value.GetChars())); },
	    [&](FJsonValue &v)
	    {
		    if (v.IsString())
		    {
			    value = FName(DecodeSavedText(v.GetString()));
		    }
		    else
		    {
			    // Null counts as a wrong type here, unlike in the FString overload: it is reported
			    // and gives NAME_None. An absent member leaves the name unchanged.
			    arc.ReportError("String expected for '%s'", KeyText(key));
			    value = NAME_None;
		    }
	    });
}

FSerializer &Serialize(FSerializer &arc, const char *key, FString &value, FString *def)
{
	return SerializeValue(
	    arc, key, def != nullptr && def->Compare(value.GetText()) == 0,
	    [&](FSerializerWriter &w) { w.String(EncodeSavedText(value.GetText())); },
	    [&](FJsonValue &v)
	    {
		    if (v.IsString())
		    {
			    value = DecodeSavedText(v.GetString());
		    }
		    else if (v.IsNull())
		    {
			    // Null is accepted as an empty text without a report; other non-string types also
			    // give an empty text but are reported.
			    value = "";
		    }
		    else
		    {
			    arc.ReportError("string expected for '%s'", KeyText(key));
			    value = "";
		    }
	    });
}

// SerializeValue is not used here because it would leave value untouched for an absent member.
// There is no default to compare with, so the member is written each time.
FSerializer &Serialize(FSerializer &arc, const char *key, const char *&value)
{
	if (arc.isWriting())
	{
		arc.WriteKey(key);
		if (value == nullptr)
			arc.Writer->Null();
		else
			arc.Writer->String(EncodeSavedText(value));
	}
	else if (arc.isReading())
	{
		// An absent member reads as null too: the script types tell "not there" by it.
		FJsonValue *v = arc.Reader->FindKey(key);
		// The pointer is kept as DecodeSavedText returns it, with no DupString as in the char *
		// overload, so the caller must not treat it as its own copy. A wrong type gives null with
		// no report.
		value = v != nullptr && v->IsString() ? DecodeSavedText(v->GetString()) : nullptr;
	}
	return arc;
}

static bool SameText(const char *a, const char *b)
{
	// The address test settles the case of two nulls; strcmp is reached only when both pointers
	// are set.
	return a == b || (a != nullptr && b != nullptr && strcmp(a, b) == 0);
}

// The default is compared by characters, since equal texts can lie at different addresses. A text
// read back is duplicated, so value does not share the decoded buffer.
FSerializer &Serialize(FSerializer &arc, const char *key, char *&value, char **def)
{
	return SerializeTextOrNull(
	    arc, key, value, def != nullptr && SameText(*def, value), "string",
	    [](const char *text) { return text; }, [](const char *text) { return DupString(text); });
}

static FStringArena &SharedStringStore()
{
	// A store set in SerializerSharedStrings takes precedence. Otherwise the strings go to one
	// static arena, made at the first call and kept until the program ends, so pointers into it
	// stay good between documents.
	if (SerializerSharedStrings != nullptr)
	{
		return *SerializerSharedStrings;
	}
	static FStringArena fallback;
	return fallback;
}

// The default is compared by address, not by text: two FString objects with the same characters
// still count as different, and the value is written.
FSerializer &Serialize(FSerializer &arc, const char *key, FString *&value, FString **def)
{
	return SerializeTextOrNull(
	    arc, key, value, def != nullptr && *def == value, "string",
	    [](FString *str) { return str->GetText(); },
	    [](const char *text) { return SharedStringStore().Intern(text); });
}

// ---- engine handles ----

FSerializer &Serialize(FSerializer &arc, const char *key, FTranslationHandle &value, FTranslationHandle *def)
{
	int32_t id = value.ID;
	int32_t defid = def != nullptr ? def->ID : 0;
	Serialize(arc, key, id, def != nullptr ? &defid : nullptr);
	if (arc.isReading())
	{
		// The saved number is the ID from the time of writing. It passes through
		// RemapSavedTranslation before it is stored, so the handle can hold another ID than the
		// file does.
		value.ID = TranslationService->RemapSavedTranslation(id);
	}
	return arc;
}

FSerializer &Serialize(FSerializer &arc, const char *key, FBlendStyle &value, FBlendStyle *)
{
	if (!arc.BeginArray(key))
	{
		return arc;
	}
	// The style is treated as four consecutive bytes from BlendOp on, which the size assertion
	// below helps to guard. Their order in the struct is their order in the file, so moving a
	// member changes what existing saves mean.
	uint8_t *bytes = &value.BlendOp;
	static_assert(sizeof(FBlendStyle) == 4);
	if (arc.isWriting())
	{
		for (int i = 0; i < 4; i++)
		{
			arc.Writer->Uint(bytes[i]);
		}
	}
	else
	{
		// Elements beyond the fourth are ignored, and a shorter array leaves the remaining bytes
		// as they were: with two elements, only bytes 0 and 1 are replaced.
		unsigned count = std::min(arc.ArraySize(), 4u);
		for (unsigned i = 0; i < count; i++)
		{
			// The null key makes FindKey take the next array element. Presetting b keeps the old
			// byte when that element is refused.
			uint32_t b = bytes[i];
			Serialize(arc, nullptr, b, nullptr);
			bytes[i] = uint8_t(b);
		}
	}
	arc.EndArray();
	return arc;
}

FSerializer &Serialize(FSerializer &arc, const char *key, FFont *&value, FFont **)
{
	if (arc.isWriting())
	{
		// A null font is saved as NAME_None, and no default is passed on, so a default given by
		// the caller has no effect.
		FName name = NAME_None;
		if (value != nullptr)
		{
			name = FontService->FontName(value);
		}
		Serialize(arc, key, name, nullptr);
	}
	else if (arc.isReading())
	{
		// Starting from NAME_None means that an absent member gives a null font instead of keeping
		// the old pointer.
		FName name = NAME_None;
		Serialize(arc, key, name, nullptr);
		value = name != NAME_None ? FontService->GetFont(name.GetChars()) : nullptr;
	}
	return arc;
}

FSerializer &Serialize(FSerializer &arc, const char *key, FSoundIndex &value, FSoundIndex *def)
{
	// Without SoundsByName the ID itself is the saved form, and the caller's default is not
	// consulted. The assignment after the call changes something only when reading.
	if (!arc.SoundsByName)
	{
		int32_t id = value.ID;
		Serialize(arc, key, id, nullptr);
		value.ID = id;
		return arc;
	}
	return SerializeValue(
	    arc, key, def != nullptr && *def == value,
	    [&](FSerializerWriter &w)
	    {
		    // Three forms are written: an empty text for an ID below 1, null for an ID that has no
		    // name, and otherwise the name.
		    if (value.ID < 1)
		    {
			    w.String("");
			    return;
		    }
		    const char *name = SoundService->SoundName(value.ID);
		    if (name == nullptr)
			    w.Null();
		    else
			    w.String(EncodeSavedText(name));
	    },
	    [&](FJsonValue &v)
	    {
		    if (v.IsString())
		    {
			    const char *name = DecodeSavedText(v.GetString());
			    value.ID = SoundService->FindSound(name);
		    }
		    else
		    {
			    // Null is an expected form, written for a sound without a name, so it gives ID 0
			    // silently; other types give 0 with a report.
			    if (!v.IsNull())
			    {
				    arc.ReportError("string type expected for '%s'", KeyText(key));
			    }
			    value.ID = 0;
		    }
	    });
}

// One integer holds either a number or a negated name index. A negative value is saved as the
// name's text because the index may differ in another run: -12 is written as the text of name 12,
// and if that text has index 40 when read, the result is -40.
FSerializer &Serialize(FSerializer &arc, const char *key, FScriptNumber &value)
{
	return SerializeValue(
	    arc, key, false,
	    [&](FSerializerWriter &w)
	    {
		    // Negating in 64 bits avoids the signed overflow that the lowest int32_t would cause.
		    if (value.Number < 0)
			    w.String(EncodeSavedText(
			        GNameTable.GetText(int(-int64_t(value.Number))))); // GetText checks the index
		    else
			    w.Uint(uint32_t(value.Number));
	    },
	    [&](FJsonValue &v)
	    {
		    if (v.IsInt())
			    value.Number = v.GetInt();
		    else if (v.IsString())
			    value.Number = -FName(DecodeSavedText(v.GetString())).GetIndex();
		    else
			    arc.ReportError("Integer expected for '%s'", KeyText(key));
	    });
}

// A negative index is saved as null, index 0 or one without a save name as 0, and the rest as an
// array of name and use type. Looking the texture up by name on reading means that its index need
// not be the same as when it was saved.
FSerializer &Serialize(FSerializer &arc, const char *key, FTexHandle &value, FTexHandle *def)
{
	return SerializeValue(
	    arc, key, def != nullptr && *def == value,
	    [&](FSerializerWriter &w)
	    {
		    int id = value.GetIndex();
		    if (id < 0)
		    {
			    w.Null();
			    return;
		    }
		    const char *name = nullptr;
		    int usetype = 0;
		    if (id > 0 && id < TextureService->Count())
		    {
			    name = TextureService->SaveName(id, &usetype);
		    }
		    if (name == nullptr)
		    {
			    // Beyond the table or an empty slot: the null texture.
			    w.Int(0);
			    return;
		    }
		    w.StartArray();
		    w.String(EncodeSavedText(name));
		    w.Int(usetype);
		    w.EndArray();
	    },
	    [&](FJsonValue &v)
	    {
		    // The order of the tests matters: the size and the elements may be asked for only once
		    // v is known to be an array. The elements are read directly from v, so no reader level
		    // is opened or closed.
		    if (v.IsArray() && v.Size() >= 2 && v[0].IsString() && v[1].IsInt())
		    {
			    const char *name = DecodeSavedText(v[0].GetString());
			    // Only the low byte of the use type is kept: 261 becomes 5.
			    int usetype = v[1].GetInt() & 0xff;
			    value.texnum = TextureService->GetTextureID(name, usetype);
		    }
		    else if (v.IsNull())
		    {
			    value.SetInvalid();
		    }
		    else if (v.IsInt() && v.GetInt() == 0)
		    {
			    // Just the integer 0 stands for the null texture; another bare integer falls
			    // through to the error branch.
			    value.SetNull();
		    }
		    else
		    {
			    arc.ReportError("object does not represent a texture for '%s'", KeyText(key));
			    value.SetNull();
		    }
	    });
}

// ---- script references ----

FSerializer &Serialize(FSerializer &arc, const char *key, FunctionPointerValue *&value)
{
	if (arc.isWriting())
	{
		if (value == nullptr)
		{
			arc.WriteKey(key);
			arc.Writer->Null();
		}
		else
		{
			arc.BeginObject(key);
			Serialize(arc, "Class", value->ClassName, nullptr);
			Serialize(arc, "Function", value->FunctionName, nullptr);
			arc.EndObject();
		}
		return arc;
	}
	if (!arc.isReading())
	{
		return arc;
	}
	FJsonValue *v = arc.Reader->FindKey(key);
	if (v != nullptr && v->IsObject())
	{
		// The member is entered as it was found: a second look-up would take the next element
		// of an enclosing array.
		arc.Reader->mObjects.Push(FJSONObject(v));
		// Both names are looked up before either is stored, so a member that lacks one of them
		// never leaves a half-filled value.
		FJsonValue *cls = arc.Reader->FindKey("Class");
		FJsonValue *func = arc.Reader->FindKey("Function");
		bool hascls = cls != nullptr && cls->IsString();
		bool hasfunc = func != nullptr && func->IsString();
		if (hascls && hasfunc)
		{
			// The names go into the object that the caller already points to; none is allocated
			// here, so a null pointer stays null.
			if (value != nullptr)
			{
				value->ClassName = DecodeSavedText(cls->GetString());
				value->FunctionName = DecodeSavedText(func->GetString());
			}
		}
		else
		{
			if (!hascls && !hasfunc)
				arc.ReportError("Function Pointer missing Class and Function Fields in Object");
			else if (!hascls)
				arc.ReportError("Function Pointer missing Class Field in Object");
			else
				arc.ReportError("Function Pointer missing Function Field in Object");
			// The caller's pointer is cleared so that the old names are not taken for the saved
			// ones. The object it pointed to is not deleted here.
			value = nullptr;
		}
		// This closes the level pushed above, on the failing path too; otherwise later look-ups
		// would go on searching inside this object.
		arc.EndObject();
	}
	else
	{
		if (v != nullptr && !v->IsNull())
		{
			arc.ReportError("Function Pointer is not an Object");
		}
		value = nullptr;
	}
	return arc;
}

// A class is saved by its type name and looked up again by that name. The default is compared by
// address, so it must be the same descriptor to count as equal.
FSerializer &Serialize(FSerializer &arc, const char *key, PClassInfo *&value, PClassInfo **def)
{
	return SerializeTextOrNull(
	    arc, key, value, def != nullptr && *def == value, "string type",
	    [](PClassInfo *cls) { return cls->TypeName.GetChars(); },
	    [](const char *text) { return PClassInfo::FindClass(text); });
}

FSerializer &Serialize(FSerializer &arc, const char *key, VMFunction *&value)
{
	if (arc.isWriting())
	{
		arc.WriteKey(key);
		if (value == nullptr)
			arc.Writer->Null();
		else
			arc.Writer->String(EncodeSavedText(value->QualifiedName));
	}
	else if (arc.isReading())
	{
		// Clearing first means that an absent member, a wrong type or a text without a usable
		// point all give null, with no report.
		value = nullptr;
		FJsonValue *v = arc.Reader->FindKey(key);
		if (v != nullptr && v->IsString())
		{
			FString text = DecodeSavedText(v->GetString());
			long point = text.IndexOf('.');
			// The text must have at least one character before the point. For "Actor.Tick" point
			// is 5, so the class name is the first five characters and the function name starts at
			// offset 6; with more points, the first one splits the text.
			if (point > 0)
			{
				FName clsname(text.GetText(), size_t(point), true);
				FName funcname(text.GetText() + point + 1, true);
				value = PClassInfo::FindFunction(clsname, funcname);
			}
		}
	}
	return arc;
}

FSerializer &Serialize(FSerializer &arc, const char *key, NumericValue &value, NumericValue *def)
{
	if (arc.isReading())
	{
		// The value is reset before the look-up, so an absent member or one that is not a number
		// reads as NM_invalid. This must not happen when writing, where the value is still needed.
		value.type = NumericValue::NM_invalid;
		value.signedval = 0;
	}
	return SerializeValue(
	    arc, key, def != nullptr && *def == value,
	    [&](FSerializerWriter &w)
	    {
		    switch (value.type)
		    {
		    case NumericValue::NM_unsigned:
			    w.Uint64(value.unsignedval);
			    break;
		    case NumericValue::NM_float:
			    w.Double(value.floatval);
			    break;
		    case NumericValue::NM_signed:
			    w.Int64(value.signedval);
			    break;
		    // An invalid number is written as null. None of the tests on reading accepts null, so
		    // it comes back as NM_invalid through the reset above.
		    default:
			    w.Null();
			    break;
		    }
	    },
	    [&](FJsonValue &v)
	    {
		    // The tests go from narrow to wide, since IsNumber is also true for integers. A signed
		    // 5 therefore comes back as NM_unsigned, -5 as NM_signed and 2.5 as NM_float.
		    if (v.IsUint64())
		    {
			    value.type = NumericValue::NM_unsigned;
			    value.unsignedval = v.GetUint64();
		    }
		    else if (v.IsInt64())
		    {
			    value.type = NumericValue::NM_signed;
			    value.signedval = v.GetInt64();
		    }
		    else if (v.IsNumber())
		    {
			    value.type = NumericValue::NM_float;
			    value.floatval = v.GetDouble();
		    }
	    });
}

// No expected class is passed, so the reference is accepted whatever the class of the object.
FSerializer &Serialize(FSerializer &arc, const char *key, DObject *&value, DObject **, bool *retcode)
{
	return SerializeObjectReference(arc, key, value, nullptr, true, retcode);
}

// Destroyed and transient objects count as no reference at all, so they are not given an index
// when a reference is written.
bool IsSavedReference(const DObject *obj)
{
	return obj != nullptr && (obj->ObjectFlags & (OF_Destroyed | OF_Transient)) == 0;
}

FSerializer &SerializeObjectReference(FSerializer &arc, const char *key, DObject *&value,
                                      const PClassInfo *expected, bool marker, bool *retcode)
{
	// Success is assumed at the start, so only the failing paths of reading have to touch retcode;
	// it may be null.
	if (retcode != nullptr)
	{
		*retcode = true;
	}
	if (arc.isWriting())
	{
		if (!IsSavedReference(value))
		{
			// In an object the member is simply left out. In an array a null must hold the place,
			// or the later elements would move down: a saved, a transient and a saved object
			// become index, null, index.
			if (!arc.InObjectScope())
			{
				arc.Writer->Null();
			}
			return arc;
		}
		int32_t index = arc.GetObjectIndex(value);
		arc.WriteKey(key);
		arc.Writer->Int(index);
	}
	else if (arc.isReading())
	{
		// References are saved as indices into the list of read objects, so that list must exist
		// before the first one can be resolved.
		if (!arc.ObjectsHaveBeenRead())
		{
			ThrowRecoverableError("Attempt to read object reference without calling ReadObjects first");
		}
		FJsonValue *v = arc.Reader->FindKey(key);
		if (v != nullptr && v->IsNull())
		{
			value = nullptr;
		}
		else if (v != nullptr && v->IsInt64())
		{
			bool valid;
			// A valid index is not enough when an expected class is given: the object must also be
			// of that kind. SampleObject is exempt from the class test and passes only when marker
			// is true.
			DObject *obj = arc.GetReadObject(v->GetInt64(), valid);
			if (!valid)
			{
				arc.ReportError("Invalid object reference for '%s'", KeyText(key));
			}
			else if (obj != nullptr && expected != nullptr &&
			         (obj == SampleObject ? !marker : !obj->IsKindOf(expected)))
			{
				const char *found = obj->GetClass()->TypeName.GetChars();
				if (key != nullptr)
					arc.ReportError("Object reference for '%s' is of class %s, not %s", key, found,
					                expected->TypeName.GetChars());
				else
					arc.ReportError("Object reference in an array is of class %s, not %s", found,
					                expected->TypeName.GetChars());
				// The pointer is dropped so that an object of the wrong class never reaches a
				// field typed for another.
				obj = nullptr;
				valid = false;
			}
			if (!valid && retcode != nullptr)
			{
				*retcode = false;
			}
			value = obj;
		}
		else if (retcode != nullptr)
		{
			*retcode = false;
		}
		else
		{
			// An absent member or one that is neither null nor an integer clears the reference
			// only when there is no retcode. With one, value is left alone and the caller learns
			// of the failure through false.
			value = nullptr;
		}
	}
	return arc;
}

FSerializer &Serialize(FSerializer &arc, const char *key, Dictionary *&value)
{
	if (arc.isWriting())
	{
		// The dictionary travels as one JSON string inside the document, and a null pointer as the
		// text "null", not as a JSON null.
		FString text = "null";
		if (value != nullptr)
		{
			text = DictionaryToString(*value);
		}
		Serialize(arc, key, text, nullptr);
	}
	else if (arc.isReading())
	{
		// For an absent member the text stays empty, and DictionaryFromString decides what that
		// gives.
		FString text;
		Serialize(arc, key, text, nullptr);
		value = DictionaryFromString(text);
	}
	return arc;
}

// ---- value cycler ----

FSerializer &SerializeValueCycler(FSerializer &arc, const char *key, FValueCycler &value, FValueCycler *def)
{
	// When the object cannot be opened, the cycler keeps its current values. Each member that is
	// absent also keeps its own, since the overloads store only what they find.
	if (!arc.BeginObject(key)) return arc;
	Serialize(arc, "start", value.Start, def != nullptr ? &def->Start : nullptr);
	Serialize(arc, "end", value.End, def != nullptr ? &def->End : nullptr);
	Serialize(arc, "current", value.Current, def != nullptr ? &def->Current : nullptr);
	Serialize(arc, "time", value.Time, def != nullptr ? &def->Time : nullptr);
	Serialize(arc, "cycle", value.Cycle, def != nullptr ? &def->Cycle : nullptr);
	Serialize(arc, "increment", value.Increment, def != nullptr ? &def->Increment : nullptr);
	Serialize(arc, "shouldcycle", value.ShouldCycle, def != nullptr ? &def->ShouldCycle : nullptr);
	// The type passes through an unsigned local preset from the cycler, so an absent member
	// restores the same number. No default is passed for it, even when def is given.
	uint32_t type = uint32_t(value.Type);
	Serialize(arc, "type", type, nullptr);
	value.Type = int32_t(type);
	arc.EndObject();
	return arc;
}
