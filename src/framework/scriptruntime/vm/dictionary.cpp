// Dictionary and DictionaryIterator: the native classes, their JSON text form (which the
// serializer's Dictionary overload calls) and the natives of
// _Dictionary and _DictionaryIterator. The JSON library comes in the serializer's own set-up.
#include "framework/scriptruntime/vm/dictionary.h"

#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/scriptruntime/objects/jsonnumbers.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/objects/serializer_internal.h"
#include "framework/scriptruntime/vm/nativebinder.h"

// The registry strips a kind letter from native class names: these register as Dictionary and
// DictionaryIterator, the names scripts use.
ClassReg Dictionary::RegistrationInfo = {nullptr,
                                         "_Dictionary",
                                         &DObject::RegistrationInfo,
                                         nullptr,
                                         nullptr,
                                         TNativeConstructor<Dictionary, false>::Get(),
                                         nullptr,
                                         uint32_t(sizeof(Dictionary))};
TX_REGISTER_IN(creg, &Dictionary::RegistrationInfo);
PClassInfo *Dictionary::StaticClass() const
{
	return RegistrationInfo.MyClass;
}

IMPLEMENT_POINTERS_START(DictionaryIterator)
IMPLEMENT_POINTER(Dict)
IMPLEMENT_POINTERS_END

ClassReg DictionaryIterator::RegistrationInfo = {nullptr,
                                                 "_DictionaryIterator",
                                                 &DObject::RegistrationInfo,
                                                 nullptr,
                                                 DictionaryIterator::PointerOffsets,
                                                 TNativeConstructor<DictionaryIterator, false>::Get(),
                                                 nullptr,
                                                 uint32_t(sizeof(DictionaryIterator))};
TX_REGISTER_IN(creg, &DictionaryIterator::RegistrationInfo);
PClassInfo *DictionaryIterator::StaticClass() const
{
	return RegistrationInfo.MyClass;
}

// ---- Dictionary ----

void Dictionary::Insert(const FString &key, const FString &value)
{
	if (FString *slot = Map.CheckKey(key))
	{
		*slot = value;
		return;
	}
	Map.Insert(key, value);
	Version++;
}

void Dictionary::Remove(const FString &key)
{
	if (Map.CheckKey(key) != nullptr)
	{
		Map.Remove(key);
		Version++;
	}
}

void Dictionary::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	if (arc.isWriting())
	{
		Dictionary *self = this;
		::Serialize(arc, "dictionary", self);
	}
	else if (arc.isReading())
	{
		// An absent member reads as the empty text, which gives an empty dictionary; only the
		// text "null" leaves nothing to take the entries from, and a damaged savegame must not
		// get further than that.
		Dictionary *loaded = nullptr;
		::Serialize(arc, "dictionary", loaded);
		if (loaded == nullptr)
		{
			ThrowRecoverableError("Dictionary is expected to be a JSON object.");
		}
		// The object keeps its identity (references to it stay valid); only its contents change.
		Map = std::move(loaded->Map);
		Version++;
		loaded->Version++;
		loaded->Destroy();
	}
}

FString DictionaryToString(const Dictionary &dict)
{
	rapidjson::StringBuffer buffer;
	rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
	writer.StartObject();
	TMapConstIterator<FString, FString> it(dict.Map);
	const Dictionary::StringMap::Pair *pair;
	while (it.Next(pair))
	{
		writer.Key(pair->Key.GetText(), rapidjson::SizeType(pair->Key.Length()));
		writer.String(pair->Value.GetText(), rapidjson::SizeType(pair->Value.Length()));
	}
	writer.EndObject();
	return FString(buffer.GetString(), buffer.GetSize());
}

Dictionary *DictionaryFromString(const FString &text)
{
	if (text.Compare("null") == 0)
	{
		return nullptr;
	}
	Dictionary *dict = Dictionary_Create();
	if (text.IsEmpty())
	{
		return dict;
	}

	const char *json = text.GetText();
	size_t length = text.Length();
	if (length >= 3 && uint8_t(json[0]) == 0xEF && uint8_t(json[1]) == 0xBB && uint8_t(json[2]) == 0xBF)
	{
		json += 3;
		length -= 3;
	}
	FJsonDocument doc;
	if (!JSON_ParseDocument(doc, json, length) || !doc.IsObject())
	{
		ThrowRecoverableError("Dictionary is expected to be a JSON object.");
	}
	for (auto &member : doc.GetObject())
	{
		if (!member.value.IsString())
		{
			ThrowRecoverableError("Dictionary value is expected to be a JSON string.");
		}
		dict->Insert(FString(member.name.GetString(), member.name.GetStringLength()),
		             FString(member.value.GetString(), member.value.GetStringLength()));
	}
	return dict;
}

// ---- DictionaryIterator ----

DictionaryIterator::~DictionaryIterator()
{
	delete State;
}

void DictionaryIterator::Serialize(FSerializer &arc)
{
	if (arc.isWriting())
	{
		ThrowRecoverableError("Attempt to save pointer to unhandled type DictionaryIterator");
	}
	Super::Serialize(arc);
}

void DictionaryIterator::Init(Dictionary *dict)
{
	delete State;
	State = nullptr;
	Current = nullptr;
	Dict = dict;
	Version = 0;
	if (dict != nullptr)
	{
		State = new Walker(dict->Map);
		Version = dict->Version;
		if (GC::IsBlack(this) && GC::IsWhite(dict))
		{
			GC::WriteBarrier(this, dict);
		}
	}
}

// The collector nulls Dict when the dictionary is destroyed and pointer substitution may swap it
// for another one; either way the walker's map is no longer the one Dict holds.
bool DictionaryIterator::IsCurrent() const
{
	return State != nullptr && Dict != nullptr && State->Map == &Dict->Map && Version == Dict->Version;
}

bool DictionaryIterator::Next()
{
	if (!IsCurrent())
	{
		Current = nullptr;
		return false;
	}
	Dictionary::StringMap::Pair *pair;
	if (State->Next(pair))
	{
		Current = pair;
		return true;
	}
	return false;
}

FString DictionaryIterator::Key() const
{
	return Current != nullptr && IsCurrent() ? Current->Key : FString();
}

FString DictionaryIterator::Value() const
{
	return Current != nullptr && IsCurrent() ? Current->Value : FString();
}

// ---- direct-call forms ----

// Created like CreateNew would, but without the class defaults: the class is fixed and native.
Dictionary *Dictionary_Create()
{
	auto *dict = new Dictionary;
	dict->SetClass(RUNTIME_CLASS(Dictionary));
	return dict;
}

Dictionary *Dictionary_FromString(const FString &text)
{
	return DictionaryFromString(text);
}

void Dictionary_ToString(Dictionary *self, TNativeResult<FString> result)
{
	*result = DictionaryToString(*self);
}

void Dictionary_Insert(Dictionary *self, const FString &key, const FString &value)
{
	self->Insert(key, value);
}

void Dictionary_At(Dictionary *self, const FString &key, TNativeResult<FString> result)
{
	const FString *value = self->Map.CheckKey(key);
	*result = value != nullptr ? *value : FString();
}

void Dictionary_Remove(Dictionary *self, const FString &key)
{
	self->Remove(key);
}

DictionaryIterator *DictionaryIterator_Create(Dictionary *dict)
{
	auto *it = new DictionaryIterator;
	it->SetClass(RUNTIME_CLASS(DictionaryIterator));
	it->Init(dict);
	return it;
}

bool DictionaryIterator_Next(DictionaryIterator *self)
{
	return self->Next();
}

void DictionaryIterator_Key(DictionaryIterator *self, TNativeResult<FString> result)
{
	*result = self->Key();
}

void DictionaryIterator_Value(DictionaryIterator *self, TNativeResult<FString> result)
{
	*result = self->Value();
}

// ---- registration ----

DEFINE_NATIVE_STATIC(_Dictionary, Create, Dictionary_Create);
DEFINE_NATIVE_STATIC(_Dictionary, FromString, Dictionary_FromString);
DEFINE_NATIVE_METHOD(_Dictionary, ToString, Dictionary_ToString);
DEFINE_NATIVE_METHOD(_Dictionary, Insert, Dictionary_Insert);
DEFINE_NATIVE_METHOD(_Dictionary, At, Dictionary_At);
DEFINE_NATIVE_METHOD(_Dictionary, Remove, Dictionary_Remove);
DEFINE_NATIVE_STATIC(_DictionaryIterator, Create, DictionaryIterator_Create);
DEFINE_NATIVE_METHOD(_DictionaryIterator, Next, DictionaryIterator_Next);
DEFINE_NATIVE_METHOD(_DictionaryIterator, Key, DictionaryIterator_Key);
DEFINE_NATIVE_METHOD(_DictionaryIterator, Value, DictionaryIterator_Value);
