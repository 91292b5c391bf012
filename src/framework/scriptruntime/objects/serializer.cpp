// The serializer core: opening and closing, object/array levels, keys and member look-up, the
// text conversion of saved strings, the object table of a savegame and the plain and deflated
// output. The value overloads built on top of it are in serializer_values.cpp.
#include "framework/scriptruntime/objects/serializer_internal.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "framework/utility/base64.h"
#include "framework/filesystem/decompressors.h"
#include "framework/scriptruntime/objects/jsonnumbers.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/utility/fstring.h"
#include "framework/utility/printf.h"
#include "framework/utility/utf8.h"

// A forged size in a savegame's member header must not make us allocate without bound: deflate
// cannot expand data by more than this factor, and no snapshot comes near the absolute cap.
static constexpr size_t MaxDeflateRatio = 1032;
static constexpr size_t MaxUncompressedDocument = size_t(1) << 30;

// Objects with at most this many members are searched linearly; larger ones get a hash index.
static constexpr unsigned LinearLookupLimit = 16;

// ---- writer state ----

FSerializerWriter::FSerializerWriter(bool pretty)
{
	if (pretty)
	{
		mWriter2 = new rapidjson::PrettyWriter<rapidjson::StringBuffer>(mOutString);
	}
	else
	{
		mWriter1 = new rapidjson::Writer<rapidjson::StringBuffer>(mOutString);
	}
}

FSerializerWriter::~FSerializerWriter()
{
	delete mWriter1;
	delete mWriter2;
}

#define TX_WRITE(call)                                                                                       \
	do                                                                                                       \
	{                                                                                                        \
		if (mWriter1 != nullptr)                                                                             \
			mWriter1->call;                                                                                  \
		else                                                                                                 \
			mWriter2->call;                                                                                  \
	} while (0)

void FSerializerWriter::StartObject()
{
	TX_WRITE(StartObject());
}
void FSerializerWriter::EndObject()
{
	TX_WRITE(EndObject());
}
void FSerializerWriter::StartArray()
{
	TX_WRITE(StartArray());
}
void FSerializerWriter::EndArray()
{
	TX_WRITE(EndArray());
}
void FSerializerWriter::Key(const char *key)
{
	TX_WRITE(Key(key, rapidjson::SizeType(strlen(key))));
}
void FSerializerWriter::Null()
{
	TX_WRITE(Null());
}
void FSerializerWriter::Bool(bool value)
{
	TX_WRITE(Bool(value));
}
void FSerializerWriter::Int(int32_t value)
{
	TX_WRITE(Int(value));
}
void FSerializerWriter::Uint(uint32_t value)
{
	TX_WRITE(Uint(value));
}
void FSerializerWriter::Int64(int64_t value)
{
	TX_WRITE(Int64(value));
}
void FSerializerWriter::Uint64(uint64_t value)
{
	TX_WRITE(Uint64(value));
}
void FSerializerWriter::Double(double value)
{
	if (!std::isfinite(value))
	{
		value = 0.0;
	}
	TX_WRITE(Double(value));
}
void FSerializerWriter::String(const char *text)
{
	String(text, strlen(text));
}
void FSerializerWriter::String(const char *text, size_t length)
{
	TX_WRITE(String(text, rapidjson::SizeType(length)));
}

#undef TX_WRITE

// ---- reader state ----

FJSONObject::FJSONObject(FJsonValue *value) : mObject(value) {}

FSerializerReader::FSerializerReader(const char *text, size_t length)
{
	if (length >= 3 && (uint8_t)text[0] == 0xEF && (uint8_t)text[1] == 0xBB && (uint8_t)text[2] == 0xBF)
	{
		text += 3;
		length -= 3;
	}
	// The reader is iterative, so a deeply nested document from a damaged or hostile savegame
	// cannot exhaust the stack, and reads numbers exactly; a document it refuses reads as null.
	JSON_ParseDocument(mDoc, text, length);
	mObjects.Push(FJSONObject(&mDoc));
}

static uint32_t HashMemberName(const char *name, size_t length)
{
	// FNV-1a: short keys, and only the distribution within one object matters.
	uint32_t hash = 2166136261u;
	for (size_t i = 0; i < length; i++)
	{
		hash = (hash ^ uint8_t(name[i])) * 16777619u;
	}
	return hash;
}

static FJsonValue *FindMember(FJSONObject &level, const char *key)
{
	FJsonValue &obj = *level.mObject;
	const size_t keylen = strlen(key);
	const unsigned count = obj.MemberCount();
	auto first = obj.MemberBegin();
	auto sameName = [&](const FJsonValue &name)
	{ return name.GetStringLength() == keylen && memcmp(name.GetString(), key, keylen) == 0; };

	if (count <= LinearLookupLimit)
	{
		for (unsigned i = 0; i < count; i++)
		{
			if (sameName(first[i].name))
			{
				return &first[i].value;
			}
		}
		return nullptr;
	}

	// Power-of-two table at most half full; each name keeps the first member that carries it.
	if (level.mHashSlots.Size() == 0)
	{
		unsigned slots = 1;
		while (slots < count * 2)
		{
			slots <<= 1;
		}
		level.mHashSlots.Resize(slots);
		const unsigned mask = slots - 1;
		for (unsigned i = 0; i < count; i++)
		{
			const FJsonValue &name = first[i].name;
			uint32_t pos = HashMemberName(name.GetString(), name.GetStringLength()) & mask;
			for (;; pos = (pos + 1) & mask)
			{
				uint32_t slot = level.mHashSlots[pos];
				if (slot == 0)
				{
					level.mHashSlots[pos] = i + 1;
					break;
				}
				const FJsonValue &other = first[slot - 1].name;
				if (other.GetStringLength() == name.GetStringLength() &&
				    memcmp(other.GetString(), name.GetString(), name.GetStringLength()) == 0)
				{
					break; // a later duplicate: the first one stays
				}
			}
		}
	}
	const unsigned mask = level.mHashSlots.Size() - 1;
	for (uint32_t pos = HashMemberName(key, keylen) & mask;; pos = (pos + 1) & mask)
	{
		uint32_t slot = level.mHashSlots[pos];
		if (slot == 0)
		{
			return nullptr;
		}
		if (sameName(first[slot - 1].name))
		{
			return &first[slot - 1].value;
		}
	}
}

FJsonValue *FSerializerReader::FindKey(const char *key)
{
	FJSONObject &level = mObjects.Last();
	FJsonValue *value = level.mObject;
	if (value->IsObject())
	{
		if (key == nullptr)
		{
			FJsonValue *pending = mKeyValue;
			mKeyValue = nullptr;
			return pending;
		}
		return FindMember(level, key);
	}
	if (value->IsArray())
	{
		if (level.mIndex < value->Size())
		{
			return &(*value)[level.mIndex++];
		}
		return nullptr;
	}
	return nullptr;
}

// ---- the serializer ----

FSerializer::~FSerializer()
{
	ErrorCount = 0;
	Close();
}

bool FSerializer::OpenWriter(bool pretty)
{
	if (Writer != nullptr || Reader != nullptr)
	{
		return false;
	}
	ErrorCount = 0;
	Writer = new FSerializerWriter(pretty);
	BeginObject(nullptr);
	return true;
}

bool FSerializer::OpenReader(const char *text, size_t length)
{
	if (Writer != nullptr || Reader != nullptr)
	{
		return false;
	}
	ErrorCount = 0;
	Reader = new FSerializerReader(text != nullptr ? text : "", text != nullptr ? length : 0);
	return true;
}

bool FSerializer::OpenCompressedReader(FCompressedBuffer &input)
{
	if (input.Size == 0 || input.Buffer == nullptr || Writer != nullptr || Reader != nullptr)
	{
		return false;
	}
	if (input.Method == 0)
	{
		// Stored: the text is the buffer, which holds CompressedSize bytes at most.
		ErrorCount = 0;
		Reader = new FSerializerReader(input.Buffer, std::min(input.Size, input.CompressedSize));
		return true;
	}
	// The sizes come from a file: refuse the impossible ones before allocating anything, and a
	// stream that does not decompress cleanly instead of parsing a half-filled block.
	if (input.Size > MaxUncompressedDocument ||
	    (input.Method == 8 && input.Size / MaxDeflateRatio > input.CompressedSize))
	{
		return false;
	}
	std::unique_ptr<char[]> block(new char[input.Size]);
	if (!DecompressBuffer(input, block.get()))
	{
		return false;
	}
	ErrorCount = 0;
	Reader = new FSerializerReader(block.get(), input.Size);
	return true;
}

void FSerializer::Close()
{
	if (Writer != nullptr)
	{
		delete Writer;
		Writer = nullptr;
	}
	if (Reader != nullptr)
	{
		CleanupReadObjects();
		delete Reader;
		Reader = nullptr;
	}
	if (ErrorCount > 0)
	{
		if (LumpName.IsEmpty())
		{
			ThrowRecoverableError("%d errors parsing JSON", ErrorCount);
		}
		ThrowRecoverableError("%d errors parsing JSON lump %s", ErrorCount, LumpName.GetText());
	}
}

const char *FSerializer::GetOutput(unsigned *length)
{
	if (Writer == nullptr)
	{
		return nullptr;
	}
	if (!Writer->mFinished)
	{
		if (Writer->mDObjects.Size() > 0)
		{
			WriteObjects();
		}
		// Whatever levels a caller left open are closed with the root, so the text is JSON.
		while (Writer->mInObject.Size() > 0)
		{
			if (Writer->mInObject.Last())
			{
				EndObject();
			}
			else
			{
				EndArray();
			}
		}
		Writer->mFinished = true;
	}
	if (length != nullptr)
	{
		*length = unsigned(Writer->mOutString.GetSize());
	}
	return Writer->mOutString.GetString();
}

FCompressedBuffer FSerializer::GetCompressedOutput()
{
	FCompressedBuffer buff = {};
	if (Writer == nullptr)
	{
		return buff;
	}
	unsigned n = 0;
	const char *text = GetOutput(&n);

	buff.Size = n;
	buff.CRC32 = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(text), n));

	char *scratch = new char[size_t(n) + 1];
	z_stream stream = {};
	stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text));
	stream.avail_in = n;
	stream.next_out = reinterpret_cast<Bytef *>(scratch);
	stream.avail_out = n;
	bool packed = false;
	if (deflateInit2(&stream, 8, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) == Z_OK)
	{
		int status = deflate(&stream, Z_FINISH);
		size_t produced = stream.total_out;
		if (deflateEnd(&stream) == Z_OK && status == Z_STREAM_END)
		{
			buff.CompressedSize = produced;
			buff.Method = 8;
			buff.Buffer = new char[produced];
			memcpy(buff.Buffer, scratch, produced);
			packed = true;
		}
	}
	if (packed)
	{
		delete[] scratch;
	}
	else
	{
		memcpy(scratch, text, n);
		scratch[n] = 0;
		buff.Buffer = scratch;
		buff.CompressedSize = n;
		buff.Method = 0;
	}
	buff.FileName = nullptr;
	return buff;
}

void FSerializer::FlushObjects()
{
	if (Writer != nullptr && Writer->mDObjects.Size() > 0)
	{
		WriteObjects();
	}
}

// Objects and arrays open a level the same way; only the JSON type and its message differ.
static bool BeginLevel(FSerializer &arc, const char *key, bool object)
{
	if (arc.Writer != nullptr)
	{
		arc.WriteKey(key);
		if (object)
			arc.Writer->StartObject();
		else
			arc.Writer->StartArray();
		arc.Writer->mInObject.Push(object);
		return true;
	}
	if (arc.Reader != nullptr)
	{
		FJsonValue *val = arc.Reader->FindKey(key);
		if (val == nullptr)
		{
			return false;
		}
		if (object ? !val->IsObject() : !val->IsArray())
		{
			arc.ReportError("%s expected for '%s'", object ? "Object" : "Array", key != nullptr ? key : "");
			return false;
		}
		arc.Reader->mObjects.Push(FJSONObject(val));
		return true;
	}
	return false;
}

bool FSerializer::BeginObject(const char *key)
{
	return BeginLevel(*this, key, true);
}

// Closing a level must match the kind of the innermost open one when writing.
static void EndLevel(FSerializer &arc, bool object)
{
	if (arc.Writer != nullptr)
	{
		const TDynArray<bool> &levels = arc.Writer->mInObject;
		if (levels.Size() == 0 || levels.Last() != object)
		{
			ThrowRecoverableError("%s", object ? "EndObject call not inside an object"
			                                   : "EndArray call not inside an array");
		}
		if (object)
			arc.Writer->EndObject();
		else
			arc.Writer->EndArray();
		arc.Writer->mInObject.Pop();
	}
	else if (arc.Reader != nullptr)
	{
		// The root level stays: it is the document, not a level a caller opened.
		if (arc.Reader->mObjects.Size() > 1)
		{
			arc.Reader->mObjects.Pop();
		}
	}
}

void FSerializer::EndObject()
{
	EndLevel(*this, true);
}

bool FSerializer::BeginArray(const char *key)
{
	return BeginLevel(*this, key, false);
}

void FSerializer::EndArray()
{
	EndLevel(*this, false);
}

void FSerializer::WriteKey(const char *key)
{
	if (Writer != nullptr && Writer->inObject())
	{
		if (key == nullptr)
		{
			ThrowRecoverableError("missing element name");
		}
		Writer->Key(key);
	}
}

bool FSerializer::IsObjectDocument() const
{
	return Reader != nullptr && Reader->mDoc.IsObject();
}

bool FSerializer::InObjectScope()
{
	return InObjectScopeConst();
}

bool FSerializer::InObjectScopeConst() const
{
	return Writer != nullptr && Writer->inObject();
}

bool FSerializer::HasKey(const char *key)
{
	return Reader != nullptr && Reader->FindKey(key) != nullptr;
}

bool FSerializer::HasObjectKey(const char *key)
{
	if (Reader == nullptr)
	{
		return false;
	}
	FJsonValue *val = Reader->FindKey(key);
	return val != nullptr && val->IsObject();
}

bool FSerializer::IsNullKey(const char *key)
{
	if (Reader == nullptr)
	{
		return false;
	}
	FJsonValue *val = Reader->FindKey(key);
	return val != nullptr && val->IsNull();
}

const char *FSerializer::GetString(const char *key)
{
	if (Reader == nullptr)
	{
		return nullptr;
	}
	FJsonValue *val = Reader->FindKey(key);
	return val != nullptr && val->IsString() ? val->GetString() : nullptr;
}

bool FSerializer::GetInt(const char *key, int32_t &out)
{
	if (Reader == nullptr)
	{
		return false;
	}
	FJsonValue *val = Reader->FindKey(key);
	if (val != nullptr && val->IsInt())
	{
		out = val->GetInt();
		return true;
	}
	return false;
}

int32_t FSerializer::GetSize(const char *key)
{
	if (Reader == nullptr)
	{
		return -1;
	}
	FJsonValue *val = Reader->FindKey(key);
	if (val == nullptr)
	{
		return 0;
	}
	if (!val->IsArray())
	{
		return -1;
	}
	// A JSON array cannot hold 2^31 elements in memory; the clamp keeps the sign meaningful.
	return int32_t(std::min<unsigned>(val->Size(), INT32_MAX));
}

unsigned FSerializer::ArraySize()
{
	if (Reader == nullptr)
	{
		return 0;
	}
	FJsonValue *val = Reader->mObjects.Last().mObject;
	return val->IsArray() ? val->Size() : 0;
}

const char *FSerializer::GetKey()
{
	if (Reader == nullptr)
	{
		return nullptr;
	}
	FJSONObject &level = Reader->mObjects.Last();
	if (!level.mObject->IsObject() || level.mCursor >= level.mObject->MemberCount())
	{
		return nullptr;
	}
	auto &member = level.mObject->MemberBegin()[level.mCursor++];
	Reader->mKeyValue = &member.value;
	return member.name.GetString();
}

void FSerializer::WriteString(const char *key, const char *text)
{
	if (Writer != nullptr)
	{
		WriteKey(key);
		Writer->String(StringToUTF8(text != nullptr ? text : ""));
	}
}

FSerializer &FSerializer::AddString(const char *key, const char *text)
{
	if (Writer != nullptr)
	{
		WriteString(key, text);
	}
	return *this;
}

FSerializer &FSerializer::AddBase64(const char *key, void *data, size_t size)
{
	if (Writer != nullptr)
	{
		TDynArray<char> encoded;
		Base64Encode(encoded, data, size);
		WriteString(key, encoded.Data());
	}
	else if (Reader != nullptr)
	{
		FJsonValue *val = Reader->FindKey(key);
		if (val != nullptr && val->IsString())
		{
			Base64Decode(data, size, val->GetString());
		}
	}
	return *this;
}

static void VPrintErrorColour(const char *format, va_list args)
{
	FString text = "\x1cG";
	text.VAppendFormat(format, args);
	text += '\n';
	Printf("%s", text.GetText());
}

static void PrintErrorColour(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void PrintErrorColour(const char *format, ...)
{
	va_list args;
	va_start(args, format);
	VPrintErrorColour(format, args);
	va_end(args);
}

void FSerializer::ReportError(const char *format, ...)
{
	va_list args;
	va_start(args, format);
	VPrintErrorColour(format, args);
	va_end(args);
	ErrorCount++;
}

// ---- the object table ----

int32_t FSerializer::GetObjectIndex(DObject *obj)
{
	if (obj == SampleObject)
	{
		return -1;
	}
	int *found = Writer->mObjectMap.CheckKey(obj);
	if (found != nullptr)
	{
		return *found;
	}
	int index = int(Writer->mDObjects.Push(obj));
	Writer->mObjectMap.Insert(obj, index);
	return index;
}

DObject *FSerializer::GetReadObject(int64_t index, bool &valid)
{
	valid = true;
	if (index == -1)
	{
		return SampleObject;
	}
	if (Reader != nullptr && index >= 0 && index < int64_t(Reader->mDObjects.Size()))
	{
		return Reader->mDObjects[size_t(index)];
	}
	valid = false;
	return nullptr;
}

bool FSerializer::ObjectsHaveBeenRead() const
{
	return Reader != nullptr && Reader->mObjectsRead;
}

void FSerializer::WriteObjects()
{
	if (Writer == nullptr)
	{
		return;
	}
	BeginArray("objects");
	// Serializing an object may reference new ones: they are appended and written in this loop.
	for (unsigned i = 0; i < Writer->mDObjects.Size(); i++)
	{
		DObject *obj = Writer->mDObjects[i];
		BeginObject(nullptr);
		WriteKey("classtype");
		Writer->String(EncodeSavedText(obj->GetClass()->TypeName.GetChars()));
		obj->SerializeScriptFields(*this);
		obj->Serialize(*this);
		obj->CheckSerialized();
		EndObject();
	}
	EndArray();
}

// A savegame names the classes it wants instantiated; only classes whose objects can live in a
// savegame qualify. Placeholders, abstract classes and classes without a constructor cannot be
// instantiated at all, and symbol objects belong to the symbol tables, never to a savegame.
static bool IsSavegameClass(PClassInfo *cls)
{
	if (cls == nullptr || cls->IsPlaceholder() || cls->bAbstract || cls->ConstructNative == nullptr)
	{
		return false;
	}
	return !cls->IsDescendantOf(RUNTIME_CLASS(PSymbol));
}

void FSerializer::ReadObjects(bool)
{
	if (Reader == nullptr)
	{
		return;
	}
	if (!BeginArray("objects"))
	{
		// A document that referenced no object has no table, and its (null) references must
		// still read once the caller has asked for the objects.
		Reader->mObjectsRead = true;
		return;
	}
	TDynArray<DObject *> &list = Reader->mDObjects;
	try
	{
		const unsigned count = ArraySize();
		list.Clear();
		list.Resize(count);
		bool failed = false;
		// The first unknown class is named; the rest are counted, so that a file of many is
		// refused with one message, not one a line.
		unsigned unknown = 0;

		for (unsigned i = 0; i < count; i++)
		{
			if (!BeginObject(nullptr))
			{
				continue;
			}
			const char *clsname = GetString("classtype");
			PClassInfo *cls = nullptr;
			FString decoded;
			if (clsname != nullptr)
			{
				decoded = DecodeSavedText(clsname);
				cls = PClassInfo::FindClass(decoded.GetText());
			}
			if (IsSavegameClass(cls))
			{
				list[i] = cls->CreateNew();
			}
			else
			{
				if (unknown++ == 0)
					PrintErrorColour("Unknown object class '%s' in savegame", decoded.GetText());
				DObject *dummy = PClassInfo::FindClass(NAME_Object)->CreateNew();
				list[i] = dummy;
				dummy->Destroy();
				failed = true;
			}
			EndObject();
		}

		Reader->mObjectsRead = true;
		if (failed)
		{
			EndArray();
			if (unknown > 1) PrintErrorColour("%u more objects of unknown classes in savegame", unknown - 1);
			ReportError("Failed to restore all objects in savegame");
			ObjectErrorCount++;
			return;
		}

		Reader->mObjects.Last().mIndex = 0;
		for (unsigned i = 0; i < count; i++)
		{
			if (!BeginObject(nullptr))
			{
				continue;
			}
			const unsigned level = Reader->mObjects.Size();
			DObject *obj = list[i];
			if (obj != nullptr)
			{
				try
				{
					obj->SerializeScriptFields(*this);
					obj->Serialize(*this);
				}
				catch (CRecoverableError &err)
				{
					PrintfEx(PRINT_NONOTIFY | 200, "\x1cG'%s'\n while restoring %s\n", err.what(),
					         obj->GetClass()->TypeName.GetChars());
					ErrorCount++;
					while (Reader->mObjects.Size() > level)
					{
						Reader->mObjects.Pop();
					}
				}
			}
			EndObject();
		}
		EndArray();
	}
	catch (...)
	{
		for (DObject *obj : list)
		{
			if (obj != nullptr && !obj->IsDestroyed())
			{
				obj->Destroy();
			}
		}
		list.Clear();
		throw;
	}
}

// ---- virtual hooks of the game serializer, framework forms ----

FSerializer &FSerializer::SerializeSprite(const char *key, int32_t &spritenum, int32_t *def)
{
	if (Writer != nullptr)
	{
		if (!SkipDefault(def != nullptr && *def == spritenum))
		{
			WriteKey(key);
			Writer->Int(spritenum);
		}
	}
	else if (Reader != nullptr)
	{
		FJsonValue *val = Reader->FindKey(key);
		if (val != nullptr && val->IsInt())
		{
			spritenum = val->GetInt();
		}
	}
	return *this;
}

FSerializer &FSerializer::SerializeLevel(const char *, FLevelLocals *&)
{
	return *this;
}

FSerializer &FSerializer::SerializeLevelPointer(const char *, ELevelPointerKind, void *&)
{
	return *this;
}

FSerializer &FSerializer::SerializeState(const char *, FState *&, bool *retcode)
{
	if (retcode != nullptr)
	{
		*retcode = false;
	}
	return *this;
}

// ---- text conversion ----

static TDynArray<char> SavedTextBuffer;

// A text handed back from the previous conversion may be converted again: it is copied out of
// the buffer before the buffer is refilled.
static bool InSavedTextBuffer(const char *text)
{
	return SavedTextBuffer.Data() != nullptr && text >= SavedTextBuffer.Data() &&
	       text < SavedTextBuffer.Data() + SavedTextBuffer.Max();
}

const char *EncodeSavedText(const char *text, int count)
{
	if (text == nullptr)
	{
		text = "";
	}
	size_t length = count < 0 ? strlen(text) : strnlen(text, size_t(count));
	bool ascii = true;
	for (size_t i = 0; i < length; i++)
	{
		if (uint8_t(text[i]) >= 0x80)
		{
			ascii = false;
			break;
		}
	}
	if (ascii && count < 0)
	{
		return text;
	}
	FString copy;
	if (InSavedTextBuffer(text))
	{
		copy = FString(text, length);
		text = copy.GetText();
	}
	SavedTextBuffer.Clear();
	SavedTextBuffer.Grow(unsigned(length * 2 + 1));
	for (size_t i = 0; i < length; i++)
	{
		uint8_t c = uint8_t(text[i]);
		if (c < 0x80)
		{
			SavedTextBuffer.Push(char(c));
		}
		else
		{
			SavedTextBuffer.Push(char(0xC0 | (c >> 6)));
			SavedTextBuffer.Push(char(0x80 | (c & 0x3F)));
		}
	}
	SavedTextBuffer.Push(0);
	return SavedTextBuffer.Data();
}

const char *DecodeSavedText(const char *text)
{
	if (text == nullptr)
	{
		text = "";
	}
	FString copy;
	if (InSavedTextBuffer(text))
	{
		copy = text;
		text = copy.GetText();
	}
	SavedTextBuffer.Clear();
	while (*text != 0)
	{
		int size = 1;
		int c = DecodeUTF8Char(text, &size);
		if (size < 1)
		{
			size = 1;
		}
		SavedTextBuffer.Push(c >= 0 && c < 256 ? char(c) : '?');
		// An invalid sequence uses up one byte.
		text += c >= 0 ? size : 1;
	}
	SavedTextBuffer.Push(0);
	return SavedTextBuffer.Data();
}
