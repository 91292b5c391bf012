// libFuzzer harness for the savegame reader: the input is a JSON document (or, behind a leading
// 'Z', a raw deflate stream of one) that is opened, has its object table restored and is then
// walked member by member, every value read through each kind of value overload.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/scriptruntime/objects/serializer.h"

namespace
{
	// A saved class with references, so that restoring the table reads pointers as real saves do.
	class DFuzzNode : public DObject
	{
		DECLARE_CLASS(DFuzzNode, DObject)
	public:
		DObject *Next = nullptr;
		int32_t Value = 0;
		FString Text;

		void Serialize(FSerializer &arc) override
		{
			Super::Serialize(arc);
			::Serialize(arc, "next", Next, nullptr);
			::Serialize(arc, "value", Value, nullptr);
			::Serialize(arc, "text", Text, nullptr);
		}
	};

	constexpr int MaxDepth = 48;

	void ReadEverything(FSerializer &arc, const char *key, int depth);
	void WalkLevel(FSerializer &arc, int depth);

	// One value under `key` through the overloads: in an object every look-up sees the same member,
	// in an array each one takes the next element.
	void ReadValueForms(FSerializer &arc, const char *key)
	{
		bool b = false;
		int32_t i32 = 0;
		uint8_t u8 = 0;
		int64_t i64 = 0;
		uint64_t u64 = 0;
		double d = 0;
		float f = 0;
		FName name;
		FString str;
		const char *cstr = nullptr;
		NumericValue num;
		FTexHandle tex;
		FTranslationHandle trans;
		FSoundIndex sound;
		FScriptNumber script;
		FBlendStyle style;
		FunctionPointerValue record;
		FunctionPointerValue *fp = &record;
		PClassInfo *cls = nullptr;
		VMFunction *func = nullptr;
		DObject *obj = nullptr;
		bool objok = false;
		char *owned = nullptr;

		Serialize(arc, key, b, nullptr);
		Serialize(arc, key, i32, nullptr);
		Serialize(arc, key, u8, nullptr);
		Serialize(arc, key, i64, nullptr);
		Serialize(arc, key, u64, nullptr);
		Serialize(arc, key, d, nullptr);
		Serialize(arc, key, f, nullptr);
		Serialize(arc, key, name, nullptr);
		Serialize(arc, key, str, nullptr);
		Serialize(arc, key, cstr);
		Serialize(arc, key, num, nullptr);
		Serialize(arc, key, tex, nullptr);
		Serialize(arc, key, trans, nullptr);
		Serialize(arc, key, sound, nullptr);
		Serialize(arc, key, script);
		Serialize(arc, key, style, nullptr);
		Serialize(arc, key, fp);
		Serialize(arc, key, cls, nullptr);
		Serialize(arc, key, func);
		Serialize(arc, key, obj, nullptr, &objok);
		Serialize(arc, key, owned, nullptr);
		delete[] owned;
		int32_t out = 0;
		(void)arc.GetInt(key, out);
		(void)arc.GetString(key);
		(void)arc.GetSize(key);
		(void)arc.IsNullKey(key);
		uint8_t blob[16];
		arc.AddBase64(key, blob, sizeof(blob));
		arc.SerializeSprite(key, i32, nullptr);
	}

	// Every member of the current object level, in each form, and every level below it.
	void WalkLevel(FSerializer &arc, int depth)
	{
		std::vector<const char *> keys;
		while (const char *k = arc.GetKey())
		{
			keys.push_back(k);
		}
		for (const char *k : keys)
		{
			ReadValueForms(arc, k);
			ReadEverything(arc, k, depth + 1);
			if (arc.BeginArray(k))
			{
				const unsigned count = arc.ArraySize();
				for (unsigned n = 0; n < count && n < 256; n++)
				{
					if (n % 3 == 0)
						ReadEverything(arc, nullptr, depth + 1);
					else
						ReadValueForms(arc, nullptr);
				}
				arc.EndArray();
			}
		}
	}

	void ReadEverything(FSerializer &arc, const char *key, int depth)
	{
		if (depth <= MaxDepth && arc.BeginObject(key))
		{
			WalkLevel(arc, depth);
			arc.EndObject();
		}
	}
} // namespace

IMPLEMENT_CLASS(DFuzzNode, false, false)

// The registry's namespace levels live in the class-data arena for the whole process and are
// only released with it at shutdown, which a fuzzing process never reaches.
extern "C" const char *__lsan_default_suppressions()
{
	return "leak:FNamespaceManager::NewNamespace\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool initialised = []
	{
		PClassInfo::StaticInit();
		return true;
	}();
	(void)initialised;

	{
		FSerializer arc;
		FCompressedBuffer packed = {};
		bool opened;
		if (size > 0 && data[0] == 'Z')
		{
			packed.Size = size * 4 + 16;
			packed.CompressedSize = size - 1;
			packed.Method = 8;
			packed.Buffer = const_cast<char *>(reinterpret_cast<const char *>(data + 1));
			opened = arc.OpenCompressedReader(packed);
		}
		else
		{
			opened = arc.OpenReader(reinterpret_cast<const char *>(data), size);
		}
		if (opened)
		{
			try
			{
				arc.ReadObjects(false);
				WalkLevel(arc, 0);
				// The root may be an array.
				for (unsigned n = 0; n < 64 && n < arc.ArraySize(); n++)
				{
					ReadEverything(arc, nullptr, 0);
					ReadValueForms(arc, nullptr);
				}
			}
			catch (const CRecoverableError &)
			{
			}
			arc.ErrorCount = 0;
			arc.Close();
		}
	}
	// The objects a document made are garbage now.
	GC::FullGC();
	return 0;
}
