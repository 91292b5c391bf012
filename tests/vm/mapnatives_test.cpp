// Tests of the map and map-iterator natives, called through VMCall on map values that their
// types (NewMap / NewMapIterator) construct: each instantiation's registration, the value
// conversions, insert/find/remove, Clear/Copy/Move/Swap, the object barriers and every misuse of
// an iterator.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/utility/engineerrors.h"
#include "testscope.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/nativebinder.h"

namespace
{
	// The class type is created only when DObject has none yet, so several tests can ask for this
	// pointer type while the class is registered once.
	PType *ObjectPointer()
	{
		if (RUNTIME_CLASS(DObject)->VMType == nullptr)
		{
			NewClassType(RUNTIME_CLASS(DObject));
		}
		return NewObjectPointer(RUNTIME_CLASS(DObject), false);
	}

	// A map or iterator value in the storage an object's field would give it.
	template <class T> struct TValue
	{
		T *Type;
		// Raw bytes, because the type and not C++ decides which struct is constructed here. The
		// buffer has to be large and aligned enough for both the map and the iterator structs.
		alignas(8) uint8_t Storage[32];

		// The constructor and destructor pair InitializeValue with DestroyValue, so a value's
		// scope is the lifetime of its map or iterator. IteratorOutlivesItsMap uses this to end a
		// map early.
		explicit TValue(T *type) : Type(type) { Type->InitializeValue(Storage, nullptr); }
		~TValue() { Type->DestroyValue(Storage); }
		// Copying is forbidden because a map's info holds the address of the map value; a byte
		// copy would share an info that still points at the first storage.
		TValue(const TValue &) = delete;
		TValue &operator=(const TValue &) = delete;

		void *Addr() { return Storage; }
		// Nothing checks V against Type. The caller must name the struct that belongs to this key
		// and value kind, such as KSMapI32_I32 for two 32-bit integers.
		template <class V> V *As() { return reinterpret_cast<V *>(Storage); }
		// "FMap_I32_Str" for the struct "Map_I32_Str": the records' class names.
		std::string Class() const { return std::string("F") + Type->BackingType->TypeName.GetChars(); }
	};
	using MapValue = TValue<PMap>;
	using IterValue = TValue<PMapIterator>;

	class MapNatives : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }

		// Searches the native table by the text of both names and returns the first match, or null
		// when there is none.
		static AFuncDesc *Record(const std::string &cls, const char *method)
		{
			for (AFuncDesc &desc : NativeFunctionTable)
			{
				if (cls == desc.ClassName && strcmp(method, desc.FuncName) == 0)
				{
					return &desc;
				}
			}
			return nullptr;
		}
		static VMFunction *Native(const std::string &cls, const char *method)
		{
			// VMPointer is the address of the variable that holds the function, hence the extra
			// dereference. A missing record fails the test here and yields null.
			AFuncDesc *desc = Record(cls, method);
			EXPECT_NE(desc, nullptr) << cls << "." << method;
			return desc != nullptr ? *desc->VMPointer : nullptr;
		}

		// Arguments that must outlive the call.
		std::deque<FString> Strings;
		// The VMValue holds the string's address. Adding at the end of a deque leaves its earlier
		// elements where they are, so arguments made before stay valid; a growing vector would
		// move them.
		VMValue S(const char *text)
		{
			Strings.emplace_back(text);
			return VMValue(&Strings.back());
		}
		static VMValue P(void *p) { return VMValue(static_cast<const void *>(p)); }

		// Puts the address of the map or iterator first, as the natives take their self as
		// parameter 0, and the method's own arguments after it in order.
		template <class V> static std::vector<VMValue> Args(V &self, std::initializer_list<VMValue> rest)
		{
			std::vector<VMValue> params{P(self.Addr())};
			params.insert(params.end(), rest);
			return params;
		}

		template <class V>
		static int Int(V &self, const char *method, std::initializer_list<VMValue> rest = {})
		{
			auto params = Args(self, rest);
			// The preset -999 shows up in the comparison if the native writes nothing. The call
			// must also report exactly one result.
			int result = -999;
			VMReturn ret(&result);
			EXPECT_EQ(VMCall(Native(self.Class(), method), params.data(), int(params.size()), &ret, 1), 1);
			return result;
		}
		template <class V>
		static double Float(V &self, const char *method, std::initializer_list<VMValue> rest = {})
		{
			auto params = Args(self, rest);
			double result = -999;
			VMReturn ret(&result);
			VMCall(Native(self.Class(), method), params.data(), int(params.size()), &ret, 1);
			return result;
		}
		template <class V>
		static std::string Str(V &self, const char *method, std::initializer_list<VMValue> rest = {})
		{
			auto params = Args(self, rest);
			FString result = "unset";
			VMReturn ret(&result);
			VMCall(Native(self.Class(), method), params.data(), int(params.size()), &ret, 1);
			return result.GetText();
		}
		template <class V>
		static void *Ptr(V &self, const char *method, std::initializer_list<VMValue> rest = {})
		{
			auto params = Args(self, rest);
			// Starts at address 1 rather than null, because null is a meaningful answer here, for
			// an absent key or a destroyed object.
			void *result = reinterpret_cast<void *>(1);
			VMReturn ret(&result);
			VMCall(Native(self.Class(), method), params.data(), int(params.size()), &ret, 1);
			return result;
		}
		template <class V>
		static void Void(V &self, const char *method, std::initializer_list<VMValue> rest = {})
		{
			auto params = Args(self, rest);
			// Offers no return slot and expects the native to report zero results.
			EXPECT_EQ(VMCall(Native(self.Class(), method), params.data(), int(params.size()), nullptr, 0), 0);
		}
		// The abort message of a call, or "" when it does not abort.
		template <class V>
		static std::string Abort(V &self, const char *method, std::initializer_list<VMValue> rest = {})
		{
			auto params = Args(self, rest);
			try
			{
				// The slot is pointer-typed whatever the method returns, so this helper suits
				// calls that abort before they write a result. Only the message is used.
				// Exceptions other than a VM abort pass through to the test.
				VMValue sink[2];
				VMReturn ret[1] = {VMReturn(reinterpret_cast<void **>(&sink[0]))};
				VMCall(Native(self.Class(), method), params.data(), int(params.size()), ret, 1);
			}
			catch (const CVMAbortException &err)
			{
				return err.what();
			}
			return "";
		}
		// Both fragments must be present, so the empty text that Abort returns for a call that did
		// not abort counts as false.
		static bool Aborted(const std::string &text, const char *message)
		{
			// Iterator misuse carries the format-error reason, not the plain one.
			return text.find(message) != std::string::npos &&
			       text.find("string format failed.") != std::string::npos;
		}

		template <class V> static unsigned Count(V &map) { return unsigned(Int(map, "CountUsed")); }

		static PMap *IntInt() { return NewMap(BuiltinSInt32, BuiltinSInt32); }
		static PMap *StrStr() { return NewMap(BuiltinString, BuiltinString); }
		// Takes the key and value types from the map's own type, so that the iterator's struct
		// matches the map it will walk.
		static PMapIterator *IterOf(PMap *map) { return NewMapIterator(map->KeyType, map->ValueType); }
	};
} // namespace

TEST_F(MapNatives, EveryInstantiationHasItsNatives)
{
	// Value types of one storage width share an instantiation: Bool lands in the I8 maps and Name
	// in the I32 maps. Integer keys take kinds 0 to 7 and string keys repeat the same value order
	// from 8 to 15, so I32_F32 is 3 and Str_F32 is 11.
	const struct
	{
		PType *Key, *Value;
		int Kind;
		const char *Class;
	} cases[] = {
	    {BuiltinSInt32, BuiltinUInt8, 0, "FMap_I32_I8"},
	    {BuiltinSInt32, BuiltinSInt16, 1, "FMap_I32_I16"},
	    {BuiltinSInt32, BuiltinUInt32, 2, "FMap_I32_I32"},
	    {BuiltinSInt32, BuiltinFloat32, 3, "FMap_I32_F32"},
	    {BuiltinSInt32, BuiltinFloat64, 4, "FMap_I32_F64"},
	    {BuiltinSInt32, ObjectPointer(), 5, "FMap_I32_Obj"},
	    {BuiltinSInt32, BuiltinVoidPtr, 6, "FMap_I32_Ptr"},
	    {BuiltinSInt32, BuiltinString, 7, "FMap_I32_Str"},
	    {BuiltinString, BuiltinBool, 8, "FMap_Str_I8"},
	    {BuiltinString, BuiltinUInt16, 9, "FMap_Str_I16"},
	    {BuiltinString, BuiltinName, 10, "FMap_Str_I32"},
	    {BuiltinString, BuiltinFloat32, 11, "FMap_Str_F32"},
	    {BuiltinString, BuiltinFloat64, 12, "FMap_Str_F64"},
	    {BuiltinString, ObjectPointer(), 13, "FMap_Str_Obj"},
	    {BuiltinString, BuiltinVoidPtr, 14, "FMap_Str_Ptr"},
	    {BuiltinString, BuiltinString, 15, "FMap_Str_Str"},
	};
	const char *mapMethods[] = {"CountUsed", "Get",    "GetIfExists", "CheckKey", "CheckValue", "Insert",
	                            "InsertNew", "Remove", "Clear",       "Copy",     "Move",       "Swap"};
	const char *iterMethods[] = {"Init", "ReInit", "Valid", "Next", "GetKey", "GetValue", "SetValue"};
	for (const auto &c : cases)
	{
		PMap *map = NewMap(c.Key, c.Value);
		EXPECT_EQ(map->MapKind, c.Kind) << c.Class;
		MapValue value(map);
		// An ASSERT, because the rest of the loop body looks its records up by this class name.
		ASSERT_EQ(value.Class(), c.Class);
		for (const char *method : mapMethods)
		{
			AFuncDesc *desc = Record(c.Class, method);
			ASSERT_NE(desc, nullptr) << c.Class << "." << method;
			EXPECT_NE(*desc->VMPointer, nullptr);
			EXPECT_NE(desc->DirectNative, nullptr);
			// The type binds its method signatures to these very natives.
			EXPECT_EQ(FindNativeFunction(map->BackingType, method), desc);
		}
		// The script-visible Get must lead to the same VM function as the native record, or
		// scripts and these tests would be calling different code.
		PFunction **get = map->MethodOverrides.CheckKey(FName("Get"));
		ASSERT_NE(get, nullptr);
		EXPECT_EQ((*get)->Variants[0].Implementation, *Record(c.Class, "Get")->VMPointer);

		PMapIterator *iter = IterOf(map);
		std::string iterClass = std::string("F") + iter->BackingType->TypeName.GetChars();
		// Skipping the five characters of "FMap_" leaves the part that both names share:
		// FMap_I32_I8 becomes FMapIterator_I32_I8.
		EXPECT_EQ(iterClass, std::string("FMapIterator_") + (c.Class + 5));
		for (const char *method : iterMethods)
		{
			AFuncDesc *desc = Record(iterClass, method);
			ASSERT_NE(desc, nullptr) << iterClass << "." << method;
			EXPECT_NE(*desc->VMPointer, nullptr);
			EXPECT_NE(desc->DirectNative, nullptr);
		}
		// A fresh map of every kind is usable at once.
		EXPECT_EQ(Count(value), 0u);
	}
}

TEST_F(MapNatives, KeysWithoutNativesAreRefused)
{
	// Only 32-bit integer and string keys have natives. Narrower integers, bools, floats and
	// pointers must be refused when the type is requested, before a value of it can exist.
	PType *keys[] = {BuiltinUInt8,   BuiltinSInt16,  BuiltinBool,
	                 BuiltinFloat64, BuiltinVoidPtr, ObjectPointer()};
	for (size_t i = 0; i < std::size(keys); ++i)
	{
		try
		{
			NewMap(keys[i], BuiltinSInt32);
			ADD_FAILURE() << "accepted key #" << i;
		}
		catch (const CRecoverableError &err)
		{
			EXPECT_STREQ(err.what(), "Unsupported map requested");
		}
	}
}

TEST_F(MapNatives, ValuesAreStoredAndReadWithTheirKindsConversion)
{
	// Integer maps.
	const struct
	{
		// Narrow integers are cut to their width when stored and come back zero-extended, even for
		// signed types: -1 in an Int8 reads 255, 300 in a UInt8 reads 300 - 256 = 44, and 70000 in
		// a UInt16 reads 70000 - 65536 = 4464. Full 32-bit values return unchanged.
		PType *Value;
		int Stored, Read;
	} ints[] = {
	    {BuiltinSInt8, -1, 255},    {BuiltinUInt8, 300, 44},
	    {BuiltinSInt16, -1, 65535}, {BuiltinUInt16, 70000, 4464},
	    {BuiltinSInt32, -5, -5},    {BuiltinUInt32, int(0x80000000u), int(0x80000000u)},
	};
	for (const auto &c : ints)
	{
		for (PType *key : {static_cast<PType *>(BuiltinSInt32), static_cast<PType *>(BuiltinString)})
		{
			MapValue map(NewMap(key, c.Value));
			// The key is made once and used for the insert and both lookups, whichever kind it is.
			VMValue k = key == BuiltinString ? S("k") : VMValue(1);
			Void(map, "Insert", {k, VMValue(c.Stored)});
			EXPECT_EQ(Int(map, "Get", {k}), c.Read) << map.Class() << " " << c.Stored;
			EXPECT_EQ(Int(map, "GetIfExists", {k}), c.Read);
		}
	}

	// Floats: single precision is narrowed on the way in.
	MapValue f32(NewMap(BuiltinSInt32, BuiltinFloat32));
	// 0.1 has no exact float form; the nearest one, widened again, is 0.10000000149011612. The
	// 64-bit map below returns 0.1 itself.
	Void(f32, "Insert", {VMValue(7), VMValue(0.1)});
	EXPECT_EQ(Float(f32, "Get", {VMValue(7)}), 0.10000000149011612);
	MapValue f64(NewMap(BuiltinString, BuiltinFloat64));
	Void(f64, "Insert", {S("x"), VMValue(0.1)});
	EXPECT_EQ(Float(f64, "Get", {S("x")}), 0.1);
	EXPECT_EQ(Float(f64, "Get", {S("absent")}), 0.0);

	// Strings are copies; pointers come back as stored.
	MapValue str(NewMap(BuiltinSInt32, BuiltinString));
	Void(str, "Insert", {VMValue(-3), S("text")});
	// The last string in the deque is the very argument Insert received, so changing it now would
	// show in the map if the map had kept a reference.
	Strings.back() = "changed after the call";
	EXPECT_EQ(Str(str, "Get", {VMValue(-3)}), "text");
	EXPECT_EQ(Str(str, "Get", {VMValue(4)}), "");

	int target = 0;
	MapValue ptr(NewMap(BuiltinString, BuiltinVoidPtr));
	Void(ptr, "Insert", {S("p"), P(&target)});
	EXPECT_EQ(Ptr(ptr, "Get", {S("p")}), &target);
	EXPECT_EQ(Ptr(ptr, "GetIfExists", {S("q")}), nullptr);
}

TEST_F(MapNatives, LookupsOnAnAbsentKey)
{
	MapValue map(IntInt());
	Void(map, "Insert", {VMValue(1), VMValue(10)});
	// The iterator is started before the lookups and serves as a detector: it stays usable only as
	// long as no call has changed the map.
	IterValue it(IterOf(map.Type));
	ASSERT_EQ(Int(it, "Init", {P(map.Addr())}), 1);

	// GetIfExists, CheckKey and CheckValue never insert and leave iterators alone.
	EXPECT_EQ(Int(map, "GetIfExists", {VMValue(2)}), 0);
	EXPECT_EQ(Int(map, "CheckKey", {VMValue(2)}), 0);
	EXPECT_EQ(Int(map, "CheckKey", {VMValue(1)}), 1);
	{
		auto params = Args(map, {VMValue(2)});
		int value = -1, found = -1;
		// CheckValue has two results, the value first and the found flag second. The flag is what
		// tells an absent key from a stored zero.
		VMReturn ret[2] = {VMReturn(&value), VMReturn(&found)};
		// Both slots start at -1, so the zeros expected below prove that a miss writes them
		// instead of leaving them alone.
		EXPECT_EQ(VMCall(Native(map.Class(), "CheckValue"), params.data(), 2, ret, 2), 2);
		EXPECT_EQ(value, 0);
		EXPECT_EQ(found, 0);
		params = Args(map, {VMValue(1)});
		EXPECT_EQ(VMCall(Native(map.Class(), "CheckValue"), params.data(), 2, ret, 2), 2);
		EXPECT_EQ(value, 10);
		EXPECT_EQ(found, 1);
		// Only the requested slots are written.
		found = 77;
		EXPECT_EQ(VMCall(Native(map.Class(), "CheckValue"), params.data(), 2, ret, 1), 1);
		EXPECT_EQ(found, 77);
	}
	EXPECT_EQ(Count(map), 1u);
	EXPECT_TRUE(Int(it, "Next"));

	// Get inserts the default once, and that changes the map under its iterators.
	EXPECT_EQ(Int(map, "Get", {VMValue(2)}), 0);
	// The lookup of key 2 added an entry, which makes the running iterator invalid although the
	// script only asked to read.
	EXPECT_EQ(Count(map), 2u);
	EXPECT_EQ(Int(it, "Valid"), 0);
	ASSERT_EQ(Int(it, "ReInit"), 1);
	// Key 2 exists now, so the same Get is a plain read: the count stays at 2 and the restarted
	// iterator can still advance.
	EXPECT_EQ(Int(map, "Get", {VMValue(2)}), 0);
	EXPECT_EQ(Count(map), 2u);
	EXPECT_TRUE(Int(it, "Next"));
	EXPECT_EQ(Int(it, "Valid"), 1);

	// A Get whose result nobody asked for still inserts.
	auto params = Args(map, {VMValue(3)});
	// No return slot is passed, yet the insertion is a side effect the script can see later, so
	// the native may not skip its work.
	EXPECT_EQ(VMCall(Native(map.Class(), "Get"), params.data(), 2, nullptr, 0), 0);
	EXPECT_EQ(Count(map), 3u);
}

TEST_F(MapNatives, InsertInsertNewRemoveClear)
{
	MapValue map(StrStr());
	Void(map, "Insert", {S("a"), S("lower")});
	Void(map, "Insert", {S("A"), S("upper")});
	EXPECT_EQ(Count(map), 2u); // keys are case-sensitive
	Void(map, "Insert", {S("a"), S("again")});
	EXPECT_EQ(Str(map, "Get", {S("a")}), "again");
	EXPECT_EQ(Count(map), 2u);

	// On a key that exists, InsertNew resets the value to the default and adds nothing: "upper"
	// becomes the empty string and the count stays 2.
	Void(map, "InsertNew", {S("A")});
	EXPECT_EQ(Str(map, "Get", {S("A")}), "");
	EXPECT_EQ(Count(map), 2u);
	Void(map, "InsertNew", {S("new")});
	EXPECT_EQ(Count(map), 3u);

	IterValue it(IterOf(map.Type));
	Int(it, "Init", {P(map.Addr())});
	// Removing an absent key changes no entry, yet it still stops the iterators of the map, as the
	// aborting Next shows.
	Void(map, "Remove", {S("absent")});
	EXPECT_EQ(Count(map), 3u);
	EXPECT_TRUE(Aborted(Abort(it, "Next"), "MapIterator::Next called from invalid iterator"));
	Void(map, "Remove", {S("a")});
	EXPECT_EQ(Int(map, "CheckKey", {S("a")}), 0);
	EXPECT_EQ(Count(map), 2u);

	// Enough keys to grow several times, then removing every other one.
	MapValue ints(IntInt());
	// The keys are spread out, 7919 apart, up to 999 * 7919 = 7911081, which fits an int. The
	// table has to rehash as it grows without losing entries.
	for (int i = 0; i < 1000; ++i)
		Void(ints, "Insert", {VMValue(i * 7919), VMValue(i)});
	for (int i = 0; i < 1000; i += 2)
		Void(ints, "Remove", {VMValue(i * 7919)});
	EXPECT_EQ(Count(ints), 500u);
	for (int i = 0; i < 1000; ++i)
	{
		// The even steps were removed, so i % 2 is itself the expected answer. Surviving entries
		// must also keep their own value, not merely be found.
		EXPECT_EQ(Int(ints, "CheckKey", {VMValue(i * 7919)}), i % 2) << i;
		if (i % 2)
		{
			EXPECT_EQ(Int(ints, "GetIfExists", {VMValue(i * 7919)}), i);
		}
	}

	Void(ints, "Clear");
	EXPECT_EQ(Count(ints), 0u);
	// Clear goes back to a table of one node instead of keeping the grown one. The insert that
	// follows shows that such a table can be filled again.
	EXPECT_EQ(ints.As<KSMapI32_I32>()->NodeCount, 1u);
	Void(ints, "Insert", {VMValue(5), VMValue(6)});
	EXPECT_EQ(Int(ints, "Get", {VMValue(5)}), 6);
}

TEST_F(MapNatives, CopyMoveSwap)
{
	MapValue m1(StrStr()), m2(StrStr());
	for (const char *k : {"one", "two", "three"})
		Void(m1, "Insert", {S(k), S(k)});
	// This entry must be gone after the copy, which replaces the target's contents and does not
	// merge the two maps.
	Void(m2, "Insert", {S("stale"), S("x")});
	IterValue it1(IterOf(m1.Type)), it2(IterOf(m2.Type));
	Int(it1, "Init", {P(m1.Addr())});
	Int(it2, "Init", {P(m2.Addr())});

	Void(m2, "Copy", {P(m1.Addr())});
	EXPECT_EQ(Count(m2), 3u);
	EXPECT_EQ(Int(m2, "CheckKey", {S("stale")}), 0);
	// Adding to the copy must leave the source at three entries: the nodes are duplicated, not
	// shared.
	Void(m2, "Insert", {S("four"), S("4")});
	EXPECT_EQ(Count(m1), 3u);
	EXPECT_EQ(Int(m1, "CheckKey", {S("four")}), 0);
	// The source's iterators go on; the copy's were stopped.
	EXPECT_TRUE(Int(it1, "Next"));
	EXPECT_TRUE(Aborted(Abort(it2, "Next"), "MapIterator::Next called from invalid iterator"));
	Int(it2, "Init", {P(m2.Addr())});
	std::set<std::string> keys;
	// The walk order depends on the hash table, so the keys are gathered in a set and compared
	// without regard to order.
	while (Int(it2, "Next"))
		keys.insert(Str(it2, "GetKey"));
	EXPECT_EQ(keys, (std::set<std::string>{"one", "two", "three", "four"}));

	// Copying a map onto itself leaves it whole.
	Void(m2, "Copy", {P(m2.Addr())});
	EXPECT_EQ(Count(m2), 4u);

	// Move hands over all four entries and leaves the source an empty, one-node map that can still
	// be used. The contents of both maps change, so the iterators of both stop.
	Void(m1, "Move", {P(m2.Addr())});
	EXPECT_EQ(Count(m1), 4u);
	EXPECT_EQ(Count(m2), 0u);
	EXPECT_EQ(m2.As<KSMapStr_Str>()->NodeCount, 1u);
	EXPECT_EQ(Int(it1, "Valid"), 0);
	EXPECT_EQ(Int(it2, "Valid"), 0);
	Void(m2, "Insert", {S("fresh"), S("1")});
	EXPECT_EQ(Str(m2, "Get", {S("fresh")}), "1");
	// Each map keeps its own info: iterators follow the value, not the contents.
	EXPECT_EQ(m1.As<KSMapStr_Str>()->Info->Map, m1.Addr());
	EXPECT_EQ(m2.As<KSMapStr_Str>()->Info->Map, m2.Addr());

	// The contents change places while each info stays with its own storage: m1 ends with the
	// single "fresh" entry and m2 with four, and m1's info still points at m1.
	Void(m1, "Swap", {P(m2.Addr())});
	EXPECT_EQ(Count(m1), 1u);
	EXPECT_EQ(Count(m2), 4u);
	EXPECT_EQ(Str(m1, "Get", {S("fresh")}), "1");
	EXPECT_EQ(m1.As<KSMapStr_Str>()->Info->Map, m1.Addr());

	Int(it2, "Init", {P(m2.Addr())});
	Void(m2, "Swap", {P(m2.Addr())});
	EXPECT_EQ(Count(m2), 4u);
	// A restarted iterator stands before the first entry, so Valid is 0 even though the walk is
	// usable. After the second self-swap the test therefore calls Next, whose message tells a
	// stopped iterator from one that has no position yet.
	EXPECT_EQ(Int(it2, "ReInit"), 1);
	EXPECT_EQ(Int(it2, "Valid"), 0);
	Void(m2, "Swap", {P(m2.Addr())});
	EXPECT_TRUE(Aborted(Abort(it2, "Next"), "MapIterator::Next called from invalid iterator"));
}

TEST_F(MapNatives, DestroyedObjectsReadAsNull)
{
	for (PType *key : {static_cast<PType *>(BuiltinSInt32), static_cast<PType *>(BuiltinString)})
	{
		MapValue map(NewMap(key, ObjectPointer()));
		VMValue k = key == BuiltinString ? S("k") : VMValue(1);
		// Destroyed below but still held by the map, so the map keeps a pointer that has to read
		// as null.
		DObject *obj = new DObject;
		Void(map, "Insert", {k, P(obj)});
		EXPECT_EQ(Ptr(map, "Get", {k}), obj);
		IterValue it(IterOf(map.Type));
		Int(it, "Init", {P(map.Addr())});
		ASSERT_TRUE(Int(it, "Next"));

		obj->Destroy();
		EXPECT_EQ(Ptr(it, "GetValue"), nullptr);
		EXPECT_EQ(Ptr(map, "GetIfExists", {k}), nullptr);
		auto params = Args(map, {k});
		// Starts as the object's address, so a slot left unwritten would fail the null comparison.
		void *value = obj;
		int found = 0;
		VMReturn ret[2] = {VMReturn(&value), VMReturn(&found)};
		VMCall(Native(map.Class(), "CheckValue"), params.data(), 2, ret, 2);
		EXPECT_EQ(value, nullptr);
		// Destroying the object does not remove the entry: the key is still found, and its value
		// is null.
		EXPECT_EQ(found, 1);
		EXPECT_EQ(Count(map), 1u);
		// The entry forgot the object, and the walk was not disturbed by the read.
		EXPECT_EQ(Int(it, "Valid"), 1);
		// Reading is meant to clear the pointer in the node itself, not just in the result. The
		// node is looked at only for the integer-keyed map.
		auto *node = key == BuiltinString ? nullptr : map.As<KSMapI32_Obj>()->FindNode(1);
		if (node != nullptr)
		{
			EXPECT_EQ(node->Value, nullptr);
		}
	}
	// Both maps are gone by now, so the collector can run without one of them pointing at the
	// objects destroyed above.
	GC::FullGC();
}

TEST_F(MapNatives, InsertGraysTheMapsObjectsOncePerCycle)
{
	// A full collection first puts the collector at a known point, so that a single step begins a
	// new cycle in the propagate state.
	GC::FullGC();
	MapValue map(NewMap(BuiltinSInt32, ObjectPointer()));
	DObject *early = new DObject, *late = new DObject;
	// Outside propagation a store needs no barrier.
	Void(map, "Insert", {VMValue(1), P(early)});
	ASSERT_TRUE(GC::IsWhite(early));

	GC::StepOnce();
	ASSERT_EQ(GC::State, GC::GCS_Propagate);
	ASSERT_TRUE(GC::IsWhite(early));
	// Storing one object must gray the object stored before the cycle as well. The map value lives
	// in the test's own storage, which the collector does not find by itself, so the barrier
	// covers the whole map and not just the new value.
	Void(map, "Insert", {VMValue(2), P(late)});
	EXPECT_FALSE(GC::IsWhite(early));
	EXPECT_FALSE(GC::IsWhite(late));
	while (GC::State != GC::GCS_Pause)
		GC::StepOnce();
	// Had the insert grayed only the new object, this one would have stayed white and been swept
	// when the cycle ended.
	EXPECT_FALSE(early->IsDestroyed());

	// The next cycle walks the map again.
	GC::StepOnce();
	ASSERT_EQ(GC::State, GC::GCS_Propagate);
	ASSERT_TRUE(GC::IsWhite(early));
	// Inserts no object at all, but it still changes the map and so has to gray what the map
	// already holds, once in this new cycle.
	Void(map, "InsertNew", {VMValue(3)});
	EXPECT_FALSE(GC::IsWhite(early));
	EXPECT_FALSE(GC::IsWhite(late));

	// Objects swapped in from an unwalked map are walked when that map is next changed.
	MapValue other(NewMap(BuiltinSInt32, ObjectPointer()));
	// Finishes the current cycle, so that the third object is stored while no marking is going on
	// and begins the next cycle white.
	while (GC::State != GC::GCS_Pause)
		GC::StepOnce();
	DObject *third = new DObject;
	Void(other, "Insert", {VMValue(9), P(third)});
	GC::StepOnce();
	ASSERT_EQ(GC::State, GC::GCS_Propagate);
	Void(map, "Insert", {VMValue(4), VMValue(nullptr)}); // walks map in this cycle
	ASSERT_TRUE(GC::IsWhite(third));
	Void(other, "Swap", {P(map.Addr())}); // barrier on map's objects; other gets them, map gets third
	// This map was already walked in the present cycle, but the swap gave it contents that were
	// not. The insert has to walk it again, or the third object would stay white and be swept
	// although the map still holds it.
	Void(map, "Insert", {VMValue(5), VMValue(nullptr)});
	EXPECT_FALSE(GC::IsWhite(third));
	while (GC::State != GC::GCS_Pause)
		GC::StepOnce();
	EXPECT_FALSE(third->IsDestroyed());
}

TEST_F(MapNatives, IteratorWalksEachEntryOnceInNodeOrder)
{
	MapValue map(IntInt());
	IterValue it(IterOf(map.Type));

	// A fresh iterator.
	EXPECT_EQ(Int(it, "Valid"), 0);
	// There is no map to restart on, so ReInit answers 0 instead of aborting. Next does abort,
	// while GetKey and GetValue complain of the position.
	EXPECT_EQ(Int(it, "ReInit"), 0);
	EXPECT_TRUE(Aborted(Abort(it, "Next"), "MapIterator::Next called from invalid iterator"));
	EXPECT_TRUE(Aborted(Abort(it, "GetKey"), "MapIterator::GetKey called from invalid position"));
	EXPECT_TRUE(Aborted(Abort(it, "GetValue"), "MapIterator::GetValue called from invalid position"));

	// An empty map.
	ASSERT_EQ(Int(it, "Init", {P(map.Addr())}), 1);
	// A map without entries still gives a working iterator: Init succeeds, and Next simply answers
	// 0.
	EXPECT_EQ(Int(it, "Next"), 0);
	EXPECT_EQ(Int(it, "Valid"), 0);

	// The value can be worked out from the key: i = 10 gives key 370 - 500 = -130, and (-130 +
	// 500) / 37 is 10 again. The walk can therefore check each pair without a lookup.
	for (int i = 0; i < 50; ++i)
		Void(map, "Insert", {VMValue(i * 37 - 500), VMValue(i)});
	ASSERT_EQ(Int(it, "Init", {P(map.Addr())}), 1);
	// Init places the iterator before the first entry, so Next must come before the first read.
	EXPECT_TRUE(Aborted(Abort(it, "GetKey"), "MapIterator::GetKey called from invalid position"));

	std::vector<int> order;
	while (Int(it, "Next"))
	{
		EXPECT_EQ(Int(it, "Valid"), 1);
		int key = Int(it, "GetKey");
		EXPECT_EQ(Int(it, "GetValue"), (key + 500) / 37);
		order.push_back(key);
	}
	// Asking again after the end keeps answering 0 and does not abort; only reading the entry is
	// an error there.
	EXPECT_EQ(Int(it, "Next"), 0);
	EXPECT_EQ(Int(it, "Valid"), 0);
	EXPECT_TRUE(Aborted(Abort(it, "GetValue"), "MapIterator::GetValue called from invalid position"));

	std::vector<int> nodes;
	auto *value = map.As<KSMapI32_I32>();
	// Reads the table directly and skips empty nodes. The iterator must give the same keys in the
	// same order, which also fixes where a walk starts.
	for (uint32_t i = 0; i < value->NodeCount; ++i)
	{
		if (!value->NodeArray[i].IsNil()) nodes.push_back(value->NodeArray[i].Key);
	}
	EXPECT_EQ(order, nodes);
	// Fifty distinct keys in the walk rule out an entry that was visited twice in place of
	// another.
	EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), 50u);

	// ReInit walks the same map again from the start.
	ASSERT_EQ(Int(it, "ReInit"), 1);
	std::vector<int> again;
	while (Int(it, "Next"))
		again.push_back(Int(it, "GetKey"));
	EXPECT_EQ(again, order);
}

TEST_F(MapNatives, SetValueDuringAWalk)
{
	MapValue map(NewMap(BuiltinString, BuiltinUInt8));
	for (const char *k : {"a", "b", "c", "d"})
		Void(map, "Insert", {S(k), VMValue(1)});
	IterValue it(IterOf(map.Type));
	Int(it, "Init", {P(map.Addr())});
	int steps = 0;
	while (Int(it, "Next"))
	{
		// Each entry gets a different value, and 256 to 259 are cut to 0 to 3. Writing through the
		// iterator must not count as a change to the map, or the next step would abort.
		Void(it, "SetValue", {VMValue(256 + steps)}); // truncated like Insert
		++steps;
	}
	EXPECT_EQ(steps, 4);
	std::set<int> values;
	for (const char *k : {"a", "b", "c", "d"})
		values.insert(Int(map, "Get", {S(k)}));
	// The set holds all four values whatever order the walk took, which proves that each key was
	// written exactly once.
	EXPECT_EQ(values, (std::set<int>{0, 1, 2, 3}));

	MapValue strs(StrStr());
	Void(strs, "Insert", {S("k"), S("old")});
	IterValue sit(IterOf(strs.Type));
	Int(sit, "Init", {P(strs.Addr())});
	ASSERT_TRUE(Int(sit, "Next"));
	Void(sit, "SetValue", {S("new")});
	// The key must be untouched, and the new value must be visible both through the iterator and
	// through the map.
	EXPECT_EQ(Str(sit, "GetKey"), "k");
	EXPECT_EQ(Str(sit, "GetValue"), "new");
	EXPECT_EQ(Str(strs, "Get", {S("k")}), "new");
}

TEST_F(MapNatives, ChangesDuringAWalkStopTheIterator)
{
	struct Change
	{
		const char *Name;
		// Runs one change on a map with the keys 0 to 4 while an iterator stands on its first
		// entry.
		std::function<void(MapNatives *, MapValue &)> Apply;
	};
	// Several of these leave the set of keys as it was: overwriting key 1, resetting it, or
	// removing 12345, which is absent. They must stop the iterator all the same, so the rule
	// depends on the call and not on its effect.
	const Change changes[] = {
	    {"Insert",
	     [](MapNatives *t, MapValue &m) {
		     t->Void(m, "Insert", {VMValue(100), VMValue(1)});
	     }},
	    {"Insert existing",
	     [](MapNatives *t, MapValue &m) {
		     t->Void(m, "Insert", {VMValue(1), VMValue(9)});
	     }},
	    {"InsertNew", [](MapNatives *t, MapValue &m) { t->Void(m, "InsertNew", {VMValue(1)}); }},
	    {"Remove absent", [](MapNatives *t, MapValue &m) { t->Void(m, "Remove", {VMValue(12345)}); }},
	    {"Get absent", [](MapNatives *t, MapValue &m) { t->Int(m, "Get", {VMValue(12345)}); }},
	    {"Clear", [](MapNatives *t, MapValue &m) { t->Void(m, "Clear"); }},
	};
	for (const auto &change : changes)
	{
		MapValue map(IntInt());
		for (int i = 0; i < 5; ++i)
			Void(map, "Insert", {VMValue(i), VMValue(i)});
		IterValue it(IterOf(map.Type));
		Int(it, "Init", {P(map.Addr())});
		ASSERT_TRUE(Int(it, "Next"));
		change.Apply(this, map);
		EXPECT_EQ(Int(it, "Valid"), 0) << change.Name;
		EXPECT_TRUE(Aborted(Abort(it, "Next"), "MapIterator::Next called from invalid iterator"))
		    << change.Name;
		// The position was good before the change. The message must now speak of the iterator and
		// not of the position, which shows that the map's change is noticed first.
		EXPECT_TRUE(Aborted(Abort(it, "GetKey"), "MapIterator::GetKey called from invalid iterator"))
		    << change.Name;
		EXPECT_TRUE(Aborted(Abort(it, "GetValue"), "MapIterator::GetValue called from invalid iterator"))
		    << change.Name;
		EXPECT_TRUE(Aborted(Abort(it, "SetValue", {VMValue(3)}),
		                    "MapIterator::GetValue called from invalid iterator"))
		    << change.Name;
		// ReInit starts over on the changed map.
		ASSERT_EQ(Int(it, "ReInit"), 1);
		unsigned steps = 0;
		while (Int(it, "Next"))
			++steps;
		// The restarted walk covers the map as it is now: six entries after inserting key 100, and
		// none after Clear.
		EXPECT_EQ(steps, Count(map)) << change.Name;
	}
}

TEST_F(MapNatives, IteratorOutlivesItsMap)
{
	PMap *type = StrStr();
	IterValue it(IterOf(type));
	{
		// The inner scope destroys the map while the iterator stands on one of its entries.
		MapValue map(type);
		Void(map, "Insert", {S("k"), S("v")});
		Int(it, "Init", {P(map.Addr())});
		ASSERT_TRUE(Int(it, "Next"));
	}
	auto *iter = it.As<KSMapIterator<FString, FString>>();
	ASSERT_NE(iter->Info, nullptr);
	// The map and its iterators share a counted info. A dying map sets the info's pointer back to
	// null and gives up its own reference, so the iterator is left as the only holder and can tell
	// that the map is gone.
	EXPECT_EQ(iter->Info->Map, nullptr);
	EXPECT_EQ(iter->Info->RefCount, 1);
	EXPECT_EQ(Int(it, "Valid"), 0);
	EXPECT_EQ(Int(it, "ReInit"), 0);
	EXPECT_TRUE(Aborted(Abort(it, "Next"), "MapIterator::Next called from invalid iterator"));
	EXPECT_TRUE(Aborted(Abort(it, "GetKey"), "MapIterator::GetKey called from invalid iterator"));

	// Init on a live map starts a new walk and lets the dead map's info go.
	MapValue other(type);
	Void(other, "Insert", {S("x"), S("y")});
	ASSERT_EQ(Int(it, "Init", {P(other.Addr())}), 1);
	EXPECT_EQ(iter->Info, other.As<KSMapStr_Str>()->Info);
	// One reference belongs to the live map and one to the iterator that now follows it.
	EXPECT_EQ(iter->Info->RefCount, 2);
	ASSERT_TRUE(Int(it, "Next"));
	EXPECT_EQ(Str(it, "GetValue"), "y");
}

TEST_F(MapNatives, NullSelfAborts)
{
	MapValue map(StrStr());
	IterValue it(IterOf(map.Type));
	const char *methods[] = {"CountUsed", "Get", "Insert", "Remove", "Clear", "Copy"};
	for (const char *method : methods)
	{
		// The same three parameters serve all the methods, including CountUsed, which needs only
		// self. The null self has to be refused before the other arguments matter.
		VMValue params[3] = {VMValue(nullptr), S("k"), S("v")};
		try
		{
			VMCall(Native(map.Class(), method), params, 3, nullptr, 0);
			ADD_FAILURE() << method;
		}
		catch (const CVMAbortException &err)
		{
			EXPECT_NE(std::string(err.what()).find("In function parameter \"self\""), std::string::npos);
		}
	}
	for (const char *method : {"Init", "Next", "GetKey", "SetValue"})
	{
		VMValue params[2] = {VMValue(nullptr), P(map.Addr())};
		EXPECT_THROW(VMCall(Native(it.Class(), method), params, 2, nullptr, 0), CVMAbortException) << method;
	}
}

TEST_F(MapNatives, DirectCallForms)
{
	MapValue strs(StrStr());
	FString key = "k", value = "v", out;
	// DirectNative carries no type, so the cast must repeat the native's exact signature; the
	// compiler cannot check it. Strings go in by address and come back through a TNativeResult,
	// while numbers are returned directly.
	auto insert = reinterpret_cast<void (*)(KSMapStr_Str *, const FString *, const FString *)>(
	    Record(strs.Class(), "Insert")->DirectNative);
	insert(strs.As<KSMapStr_Str>(), &key, &value);
	auto get = reinterpret_cast<void (*)(KSMapStr_Str *, const FString *, TNativeResult<FString>)>(
	    Record(strs.Class(), "Get")->DirectNative);
	get(strs.As<KSMapStr_Str>(), &key, TNativeResult<FString>(&out));
	EXPECT_STREQ(out.GetText(), "v");
	auto checkvalue =
	    reinterpret_cast<void (*)(KSMapStr_Str *, const FString *, TNativeResult<FString>,
	                              TNativeResult<int>)>(Record(strs.Class(), "CheckValue")->DirectNative);
	int found = -1;
	FString missing = "m";
	// The output string still holds "v" from the Get before, so the empty text expected below
	// proves that a miss overwrites it.
	checkvalue(strs.As<KSMapStr_Str>(), &missing, TNativeResult<FString>(&out), TNativeResult<int>(&found));
	EXPECT_EQ(found, 0);
	EXPECT_STREQ(out.GetText(), "");

	MapValue floats(NewMap(BuiltinSInt32, BuiltinFloat32));
	// The direct forms take and return double although the map stores float. 0.5 is exact in both,
	// so the round trip can be compared for equality.
	auto finsert = reinterpret_cast<void (*)(KSMapI32_F32 *, int, double)>(
	    Record(floats.Class(), "Insert")->DirectNative);
	auto fget =
	    reinterpret_cast<double (*)(KSMapI32_F32 *, int)>(Record(floats.Class(), "Get")->DirectNative);
	auto count = reinterpret_cast<int (*)(KSMapI32_F32 *)>(Record(floats.Class(), "CountUsed")->DirectNative);
	finsert(floats.As<KSMapI32_F32>(), 3, 0.5);
	EXPECT_EQ(fget(floats.As<KSMapI32_F32>(), 3), 0.5);
	EXPECT_EQ(count(floats.As<KSMapI32_F32>()), 1);

	IterValue it(IterOf(floats.Type));
	using Iter = KSMapIterator<int32_t, float>;
	auto init = reinterpret_cast<int (*)(Iter *, KSMapI32_F32 *)>(Record(it.Class(), "Init")->DirectNative);
	auto next = reinterpret_cast<int (*)(Iter *)>(Record(it.Class(), "Next")->DirectNative);
	auto getkey = reinterpret_cast<int (*)(Iter *)>(Record(it.Class(), "GetKey")->DirectNative);
	// The calls follow the order a walk needs: Init, then Next to reach the only entry, then the
	// key, and a last Next that reports the end.
	EXPECT_EQ(init(it.As<Iter>(), floats.As<KSMapI32_F32>()), 1);
	EXPECT_EQ(next(it.As<Iter>()), 1);
	EXPECT_EQ(getkey(it.As<Iter>()), 3);
	EXPECT_EQ(next(it.As<Iter>()), 0);
}
