// Tests of the dynamic-array, map and map-iterator types: their creation by find-or-create, the
// backing structs and method signatures chosen for them, value construction and destruction,
// and their savegame forms read back through FSerializer.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/engineerrors.h"
#include "objtest_env.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/services/translationservice.h"

namespace
{

	// Asks for container types, lays their values out in raw buffers, and compares the resulting
	// bytes, reference counts and JSON text with exact expectations. The type registry is shared
	// by the whole suite, so a type made in one test is handed out again in the next, while values
	// belong to a single test, which has to pair InitializeValue with DestroyValue itself. Saving
	// tests pass the text from Write on to Read, or give Read a hand-written document. Expected
	// values are compared after Read has closed its reader, since the lambdas carry results out
	// through captured variables.
	class ContainerTypes : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			// The registry and the built-in types, once for the whole program.
			ObjTest::EnsureObjectModel();
			// A null BuiltinSInt32 stands for "basic types not made yet". Without the check, a
			// suite that runs after another one which already made them would make them a second
			// time.
			if (BuiltinSInt32 == nullptr)
			{
				InitBasicTypes();
			}
		}
		// The types made here hold heap blocks that only the registry's shutdown releases; the next
		// suite that needs the registry starts it again.
		static void TearDownTestSuite()
		{
			// The flag is cleared last, after the shutdown, so that a later suite does not meet a
			// registry still marked as shut down.
			PClassInfo::StaticShutdown();
			GC::DeletePinSentinel();
			PClassInfo::bShutdown = false;
		}

		// Repeated calls must give the same type pointer, because tests call this anew on both
		// sides of a comparison. The class type is therefore made once, when VMType is still null,
		// and NewObjectPointer is left to find the existing pointer type.
		static PType *ObjectPointer()
		{
			// An object pointer points at the class's type, which the compiler normally makes.
			if (RUNTIME_CLASS(DObject)->VMType == nullptr)
			{
				NewClassType(RUNTIME_CLASS(DObject));
			}
			return NewObjectPointer(RUNTIME_CLASS(DObject), false);
		}
		static PType *ClassPointer() { return NewClassPointer(RUNTIME_CLASS(DObject)); }

		// The text of a document in which `write` wrote its values.
		template <class F> static std::string Write(F &&write)
		{
			FSerializer arc;
			EXPECT_TRUE(arc.OpenWriter(false));
			write(arc);
			unsigned length = 0;
			// The text is copied into the string while the writer is still open, so the result
			// does not depend on the serializer's buffer after Close.
			std::string text = arc.GetOutput(&length);
			arc.Close();
			return text;
		}

		// Runs `read` over a document and returns the reading errors counted (Close does not throw).
		template <class F> static int Read(const std::string &text, F &&read)
		{
			FSerializer arc;
			EXPECT_TRUE(arc.OpenReader(text.c_str(), text.size()));
			read(arc);
			// The count is taken before it is zeroed, and zeroed before Close, since Close reacts
			// to a count that is left standing. Swapping these steps would either lose the result
			// or end the test with an exception.
			int errors = arc.ErrorCount;
			arc.ErrorCount = 0;
			arc.Close();
			return errors;
		}
	};

	// Value storage with the alignment containers need.
	struct alignas(8) ValueBuffer
	{
		// Room for 64 bytes, zeroed at the start. A dynamic array takes 16 and a map or iterator
		// 32, so a map placed at offset 24 ends at 56 and still fits. The buffer knows nothing of
		// what is built in it: leaving out DestroyValue leaks the value's heap blocks.
		uint8_t Bytes[64] = {};
		void *Get() { return Bytes; }
	};

	// Takes a plain function pointer, so the lambdas passed in cannot capture and have to make
	// their own types and buffers. A call that does not throw gives an empty string, which then
	// fails the comparison with the expected message. Exceptions of other types pass through to
	// the test framework.
	std::string ThrownMessage(void (*f)())
	{
		try
		{
			f();
		}
		catch (const CRecoverableError &err)
		{
			return err.what();
		}
		return "";
	}

	// ---- creation ----

	TEST_F(ContainerTypes, MapKindsAndBackingStructs)
	{
		struct Case
		{
			PType *Key;
			PType *Value;
			// In these rows the number is the value's position in the order I8, I16, I32, F32,
			// F64, Obj, Ptr, Str, plus 8 when the key is a string. String to Float64 is 8 + 4 =
			// 12, and String to String is 8 + 7 = 15.
			int Kind;
			const char *Backing;
			const char *Iterator;
		};
		// The table is built inside the test because the Builtin pointers are filled by the
		// suite's set-up; a table at namespace scope would be initialised too early and hold
		// nulls. Signed, unsigned and name keys all land on the I32 structs.
		const Case cases[] = {
		    {BuiltinSInt32, BuiltinUInt8, 0, "Map_I32_I8", "MapIterator_I32_I8"},
		    {BuiltinUInt32, BuiltinSInt16, 1, "Map_I32_I16", "MapIterator_I32_I16"},
		    {BuiltinName, BuiltinSInt32, 2, "Map_I32_I32", "MapIterator_I32_I32"},
		    {BuiltinSInt32, BuiltinFloat32, 3, "Map_I32_F32", "MapIterator_I32_F32"},
		    {BuiltinSInt32, BuiltinFloat64, 4, "Map_I32_F64", "MapIterator_I32_F64"},
		    {BuiltinSInt32, ObjectPointer(), 5, "Map_I32_Obj", "MapIterator_I32_Obj"},
		    {BuiltinSInt32, ClassPointer(), 6, "Map_I32_Ptr", "MapIterator_I32_Ptr"},
		    {BuiltinSInt32, BuiltinString, 7, "Map_I32_Str", "MapIterator_I32_Str"},
		    {BuiltinString, BuiltinBool, 8, "Map_Str_I8", "MapIterator_Str_I8"},
		    {BuiltinString, BuiltinFloat64, 12, "Map_Str_F64", "MapIterator_Str_F64"},
		    {BuiltinString, ObjectPointer(), 13, "Map_Str_Obj", "MapIterator_Str_Obj"},
		    {BuiltinString, BuiltinString, 15, "Map_Str_Str", "MapIterator_Str_Str"},
		};
		for (const Case &c : cases)
		{
			// Names the table row in a failure message, as the checks in the loop share their
			// source lines.
			SCOPED_TRACE(c.Backing);
			PMap *map = NewMap(c.Key, c.Value);
			EXPECT_EQ(map->MapKind, c.Kind);
			EXPECT_STREQ(map->BackingType->TypeName.GetChars(), c.Backing);
			EXPECT_TRUE(map->BackingType->IsNative);
			// The iterator has to arrive at the same kind as the map for the same pair of types,
			// since it walks nodes laid out for that pair.
			PMapIterator *it = NewMapIterator(c.Key, c.Value);
			EXPECT_EQ(it->MapKind, c.Kind);
			EXPECT_STREQ(it->BackingType->TypeName.GetChars(), c.Iterator);
		}
	}

	TEST_F(ContainerTypes, UnsupportedKeysAndValuesAreRefused)
	{
		// Narrow integers, bool and floats are refused as keys although the same types are
		// accepted as values: BuiltinUInt8 and BuiltinSInt16 both serve as map values in the test
		// above.
		EXPECT_EQ(ThrownMessage([] { NewMap(BuiltinUInt8, BuiltinSInt32); }), "Unsupported map requested");
		EXPECT_EQ(ThrownMessage([] { NewMap(BuiltinSInt16, BuiltinSInt32); }), "Unsupported map requested");
		EXPECT_EQ(ThrownMessage([] { NewMap(BuiltinBool, BuiltinSInt32); }), "Unsupported map requested");
		EXPECT_EQ(ThrownMessage([] { NewMap(BuiltinFloat64, BuiltinSInt32); }), "Unsupported map requested");
		// Iterators follow the same key rule and report it with the map's message, not with one of
		// their own.
		EXPECT_EQ(ThrownMessage([] { NewMapIterator(BuiltinFloat32, BuiltinSInt32); }),
		          "Unsupported map requested");
		// Here the key is fine and the value is at fault. A vector has no backing struct, neither
		// as a map value nor, in the next check, as an array element.
		EXPECT_EQ(ThrownMessage([] { NewMap(BuiltinSInt32, BuiltinVector3); }), "Unsupported map requested");
		EXPECT_EQ(ThrownMessage([] { NewDynArray(BuiltinVector3); }), "Unsupported dynamic array requested");
		EXPECT_EQ(ThrownMessage([] { NewDynArray(BuiltinVoid); }), "Unsupported dynamic array requested");
	}

	TEST_F(ContainerTypes, DynArrayBackingStructs)
	{
		struct Case
		{
			PType *Element;
			const char *Backing;
		};
		// Several element types share a backing struct: bool and UInt8 use DynArray_I8, while
		// names are stored like 32-bit integers in DynArray_I32.
		const Case cases[] = {
		    {BuiltinBool, "DynArray_I8"},     {BuiltinUInt8, "DynArray_I8"},
		    {BuiltinSInt16, "DynArray_I16"},  {BuiltinSInt32, "DynArray_I32"},
		    {BuiltinName, "DynArray_I32"},    {BuiltinFloat32, "DynArray_F32"},
		    {BuiltinFloat64, "DynArray_F64"}, {BuiltinString, "DynArray_String"},
		    {ClassPointer(), "DynArray_Ptr"}, {ObjectPointer(), "DynArray_Obj"},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Backing);
			PDynArray *array = NewDynArray(c.Element);
			EXPECT_STREQ(array->BackingType->TypeName.GetChars(), c.Backing);
			// The array type keeps the exact element type it was asked for, not just the storage
			// class. Otherwise arrays of names and of integers, which share a backing struct,
			// could not be told apart.
			EXPECT_EQ(array->ElementType, c.Element);
		}
	}

	TEST_F(ContainerTypes, FindOrCreateGivesOneTypePerRequest)
	{
		PDynArray *a = NewDynArray(BuiltinSInt32);
		// Type identity is pointer identity, so asking twice must give the very same object and
		// not merely an equal one.
		EXPECT_EQ(NewDynArray(BuiltinSInt32), a);
		// Equal width is not enough to share a type: signed and unsigned 32-bit elements give two
		// array types.
		EXPECT_NE(static_cast<PType *>(NewDynArray(BuiltinUInt32)), static_cast<PType *>(a));
		EXPECT_EQ(a->Kind, FName(NAME_DynArray));

		PMap *m = NewMap(BuiltinSInt32, BuiltinString);
		EXPECT_EQ(NewMap(BuiltinSInt32, BuiltinString), m);
		// The order of key and value is part of the request, so swapping them gives another map
		// type.
		EXPECT_NE(NewMap(BuiltinString, BuiltinSInt32), m);
		EXPECT_EQ(m->Kind, FName(NAME_Map));
		PMapIterator *it = NewMapIterator(BuiltinSInt32, BuiltinString);
		// The casts bring pointers to two different classes to their common base, so that they can
		// be compared at all.
		EXPECT_NE(static_cast<PType *>(it), static_cast<PType *>(m));
		EXPECT_EQ(NewMapIterator(BuiltinSInt32, BuiltinString), it);
		EXPECT_EQ(it->Kind, FName(NAME_MapIterator));
		// Maps and iterators of one kind share nothing but their kind number.
		EXPECT_NE(static_cast<PType *>(it->BackingType), static_cast<PType *>(m->BackingType));
	}

	TEST_F(ContainerTypes, NamesAndLayout)
	{
		PDynArray *a = NewDynArray(BuiltinSInt32);
		// The digit in these names counts bytes: the 32-bit integer is SInt4, and the 64-bit float
		// below is Float8.
		EXPECT_STREQ(a->DescriptiveName(), "DynArray<SInt4>");
		// One 8-byte pointer and two 4-byte counts, 8 + 4 + 4 = 16.
		EXPECT_EQ(a->Size, 16u);
		EXPECT_EQ(a->Align, 8u);
		EXPECT_EQ(a->RegType, REGT_NIL);

		PMap *m = NewMap(BuiltinSInt32, BuiltinString);
		EXPECT_STREQ(m->DescriptiveName(), "Map<SInt4, String>");
		// Two 8-byte node pointers, two 4-byte counts and the 8-byte info pointer: 8 + 8 + 4 + 4 +
		// 8 = 32. The offsets are checked one by one in NewMapValueIsOneFreeNodeWithItsOwnInfo.
		EXPECT_EQ(m->Size, 32u);
		EXPECT_EQ(m->Align, 8u);

		PMapIterator *it = NewMapIterator(BuiltinString, BuiltinFloat64);
		EXPECT_STREQ(it->DescriptiveName(), "MapIterator<String, Float8>");
		// Three pointers and a 4-byte version make 28 bytes, which the 8-byte alignment rounds up
		// to 32. The last four bytes are padding.
		EXPECT_EQ(it->Size, 32u);
		EXPECT_EQ(it->Align, 8u);
	}

	// ---- method overrides ----

	struct MethodCase
	{
		const char *Name;
		TDynArray<PType *> Returns;
		TDynArray<PType *> Args; // after self
		// Runs parallel to Args: entry i names argument i, and both leave out self.
		TDynArray<FName> ArgNames;
		uint32_t Flags;
	};

	// Equal counts together with finding each listed name mean that the overrides hold exactly the
	// listed methods, provided no name is listed twice. A failing ASSERT leaves just this helper:
	// the remaining cases go unchecked, but the calling test carries on.
	void CheckMethods(const TMap<FName, PFunction *> &overrides, PStruct *backing,
	                  const TDynArray<MethodCase> &cases)
	{
		EXPECT_EQ(overrides.CountUsed(), cases.Size());
		for (const MethodCase &c : cases)
		{
			SCOPED_TRACE(c.Name);
			PFunction *const *found = overrides.CheckKey(FName(c.Name));
			ASSERT_NE(found, nullptr);
			PFunction *func = *found;
			EXPECT_EQ(func->SymbolName, FName(c.Name));
			EXPECT_EQ(func->OwningClass, backing);
			// One variant is required before Variants[0] is read below; the ASSERT guards that
			// access, where an EXPECT would run on into it.
			ASSERT_EQ(func->Variants.Size(), 1u);
			const FuncVariant &v = func->Variants[0];
			EXPECT_EQ(v.Flags, c.Flags);
			EXPECT_EQ(v.UseFlags, 15u);
			EXPECT_EQ(func->GetImplicitArgs(), 1);
			ASSERT_EQ(v.Proto->ReturnTypes.Size(), c.Returns.Size());
			for (unsigned i = 0; i < c.Returns.Size(); i++)
			{
				EXPECT_EQ(v.Proto->ReturnTypes[i], c.Returns[i]);
			}
			// One more than listed, because self comes first in the prototype. The same holds for
			// the flags and names, and all three lengths are settled before the loop indexes them.
			ASSERT_EQ(v.Proto->ArgumentTypes.Size(), c.Args.Size() + 1);
			// Self points to the backing struct, not to the container type. Comparing pointers
			// works because NewPointer has to return the type it made for the same request before.
			EXPECT_EQ(v.Proto->ArgumentTypes[0], NewPointer(backing, false));
			ASSERT_EQ(v.ArgFlags.Size(), c.Args.Size() + 1);
			ASSERT_EQ(v.ArgNames.Size(), c.Args.Size() + 1);
			EXPECT_EQ(v.ArgFlags[0], 0x1010u);
			EXPECT_EQ(v.ArgNames[0], FName(NAME_self));
			for (unsigned i = 0; i < c.Args.Size(); i++)
			{
				// Shifted by one to step over self. For a map's Insert with arguments {k, v}, k is
				// compared at index 1 of the prototype and v at index 2.
				EXPECT_EQ(v.Proto->ArgumentTypes[i + 1], c.Args[i]);
				EXPECT_EQ(v.ArgFlags[i + 1], 0u);
				EXPECT_EQ(v.ArgNames[i + 1], c.ArgNames[i]);
			}
		}
	}

	TEST_F(ContainerTypes, DynArrayMethodsUseTheElementType)
	{
		PDynArray *a = NewDynArray(BuiltinFloat64);
		PType *e = BuiltinFloat64;
		// Insert takes the index before the item, and both Push and Find return an integer while
		// taking the element type.
		CheckMethods(a->MethodOverrides, a->BackingType,
		             {
		                 {"Find", {BuiltinSInt32}, {e}, {NAME_Item}, 0x1A},
		                 {"Push", {BuiltinSInt32}, {e}, {NAME_Item}, 0x0A},
		                 {"Insert", {}, {BuiltinSInt32, e}, {NAME_Index, NAME_Item}, 0x0A},
		             });
	}

	TEST_F(ContainerTypes, MapMethodsUseKeyAndValueTypes)
	{
		PType *k = BuiltinString;
		PType *v = BuiltinSInt16;
		PMap *m = NewMap(k, v);
		// CheckValue is the one method here with two results, the value and whether the key was
		// present, in that order.
		CheckMethods(m->MethodOverrides, m->BackingType,
		             {
		                 {"Get", {v}, {k}, {NAME_Key}, 0x0A},
		                 {"GetIfExists", {v}, {k}, {NAME_Key}, 0x1A},
		                 {"CheckKey", {BuiltinBool}, {k}, {NAME_Key}, 0x1A},
		                 {"CheckValue", {v, BuiltinBool}, {k}, {NAME_Key}, 0x1A},
		                 {"Insert", {}, {k, v}, {NAME_Key, NAME_Value}, 0x0A},
		                 {"InsertNew", {}, {k}, {NAME_Key}, 0x0A},
		                 {"Remove", {}, {k}, {NAME_Key}, 0x0A},
		             });

		PMapIterator *it = NewMapIterator(k, v);
		// GetKey and GetValue list no arguments, so for them CheckMethods expects a prototype that
		// consists of self alone.
		CheckMethods(it->MethodOverrides, it->BackingType,
		             {
		                 {"GetKey", {k}, {}, {}, 0x0A},
		                 {"GetValue", {v}, {}, {}, 0x0A},
		                 {"SetValue", {}, {v}, {NAME_Value}, 0x0A},
		             });
	}

	// The backing natives are found by the struct's name without the record's one-letter prefix
	// (FDynArray_I16 serves DynArray_I16).
	TEST_F(ContainerTypes, OverridesCallTheBackingNatives)
	{
		// The native tables have to be set up before FindNativeFunction can look up a function in
		// them.
		InitNativeTables();
		PDynArray *a = NewDynArray(BuiltinUInt16);
		AFuncDesc *desc = FindNativeFunction(a->BackingType, "Push");
		// Three levels are checked in turn, since each is dereferenced by the next: the
		// descriptor, its pointer to the function slot, and the function in that slot.
		ASSERT_NE(desc, nullptr);
		ASSERT_NE(desc->VMPointer, nullptr);
		ASSERT_NE(*desc->VMPointer, nullptr);
		PFunction *push = *a->MethodOverrides.CheckKey(NAME_Push);
		// The override refers to the very function object in the native's slot, not to a copy of
		// it.
		EXPECT_EQ(push->Variants[0].Implementation, *desc->VMPointer);
		// The implementation takes the override's prototype.
		EXPECT_EQ((*desc->VMPointer)->Proto, push->Variants[0].Proto);
		EXPECT_EQ(push->Variants[0].SelfClass, a->BackingType);
	}

	// ---- construction and destruction ----

	TEST_F(ContainerTypes, DynArrayCopiesStringsAndBytes)
	{
		PDynArray *strings = NewDynArray(BuiltinString);
		TDynArray<FString> source;
		source.Push("alpha");
		source.Push("beta");

		ValueBuffer copy;
		// The target is raw memory and the source a live TDynArray, which can be passed as it is
		// because it shares the value's layout of pointer, count and capacity.
		strings->InitializeValue(copy.Get(), &source);
		auto *value = static_cast<TDynArray<FString> *>(copy.Get());
		ASSERT_EQ(value->Size(), 2u);
		// The copy has no spare room: two strings, capacity two. The push of "gamma" below
		// therefore has to reallocate, which works only if InitializeValue took the block from the
		// allocator TDynArray uses.
		EXPECT_EQ(value->Max(), 2u);
		EXPECT_STREQ((*value)[0].GetText(), "alpha");
		EXPECT_STREQ((*value)[1].GetText(), "beta");
		// A copy, not an alias: changing the source leaves the copy as it was.
		source[0] = "changed";
		EXPECT_STREQ((*value)[0].GetText(), "alpha");
		// The natives grow the value as a TDynArray.
		value->Push("gamma");
		EXPECT_EQ(value->Size(), 3u);
		// Besides freeing the strings and their block, destruction resets all three fields. The
		// buffer itself lives on, so they can still be read through value.
		strings->DestroyValue(copy.Get());
		EXPECT_EQ(value->Data(), nullptr);
		EXPECT_EQ(value->Size(), 0u);
		EXPECT_EQ(value->Max(), 0u);

		// The same path for elements that need no constructor or destructor of their own.
		PDynArray *ints = NewDynArray(BuiltinSInt32);
		TDynArray<int32_t> numbers{1, -2, 3};
		ValueBuffer copy2;
		ints->InitializeValue(copy2.Get(), &numbers);
		auto *nvalue = static_cast<TDynArray<int32_t> *>(copy2.Get());
		ASSERT_EQ(nvalue->Size(), 3u);
		EXPECT_EQ((*nvalue)[1], -2);
		ints->DestroyValue(copy2.Get());

		// No source, or an empty one: an empty array without storage.
		TDynArray<int32_t> empty;
		ValueBuffer none;
		// The buffer starts out zeroed, which would hide fields that were never set. After this
		// fill, a null pointer or a zero count has to come from InitializeValue.
		memset(none.Get(), 0xAB, sizeof(none.Bytes));
		ints->InitializeValue(none.Get(), &empty);
		EXPECT_EQ(static_cast<KSDynArrayValue *>(none.Get())->Array, nullptr);
		EXPECT_EQ(static_cast<KSDynArrayValue *>(none.Get())->Count, 0u);
		// Initialising again without a DestroyValue in between leaks nothing here, because the
		// empty value owns no storage. Destroying such a value below must cope with the null
		// pointer.
		ints->InitializeValue(none.Get(), nullptr);
		EXPECT_EQ(static_cast<KSDynArrayValue *>(none.Get())->Most, 0u);
		ints->DestroyValue(none.Get());
	}

	TEST_F(ContainerTypes, NewMapValueIsOneFreeNodeWithItsOwnInfo)
	{
		PMap *m = NewMap(BuiltinString, BuiltinString);
		ValueBuffer buffer;
		m->InitializeValue(buffer.Get(), nullptr);
		auto *map = static_cast<KSMapStr_Str *>(buffer.Get());
		// An empty map still owns one node, so lookups never meet a null NodeArray. That is why
		// even an unused map value must be destroyed.
		EXPECT_EQ(map->NodeCount, 1u);
		EXPECT_EQ(map->UsedCount, 0u);
		ASSERT_NE(map->NodeArray, nullptr);
		// A Next of 1 marks the node as free, which keeps it apart from a used node whose null
		// Next ends its chain.
		EXPECT_EQ(reinterpret_cast<uintptr_t>(map->NodeArray[0].Next), 1u);
		EXPECT_EQ(map->LastFree, map->NodeArray + 1);
		ASSERT_NE(map->Info, nullptr);
		// The layout the VM sees: the four TMap fields, then the info.
		const auto *bytes = reinterpret_cast<const uint8_t *>(buffer.Get());
		// The VM and the natives reach these fields by position, so the order matters as well as
		// the total size. The offsets run 0, 8, 16, 20 and 24, without gaps.
		EXPECT_EQ(reinterpret_cast<const uint8_t *>(&map->NodeArray) - bytes, 0);
		EXPECT_EQ(reinterpret_cast<const uint8_t *>(&map->LastFree) - bytes, 8);
		EXPECT_EQ(reinterpret_cast<const uint8_t *>(&map->NodeCount) - bytes, 16);
		EXPECT_EQ(reinterpret_cast<const uint8_t *>(&map->UsedCount) - bytes, 20);
		EXPECT_EQ(reinterpret_cast<const uint8_t *>(&map->Info) - bytes, 24);
		// The one reference is the map's own; iterators add theirs on top.
		EXPECT_EQ(map->Info->RefCount, 1);
		// The info points back at the address where the value was built. Moving a map's bytes
		// elsewhere would leave this pointer aimed at the old place.
		EXPECT_EQ(map->Info->Map, buffer.Get());
		EXPECT_EQ(map->Info->Version, 0u);

		// The natives fill it as a TMap; destruction releases keys and values.
		map->Insert("key", "value");
		// The second key no longer fits into the single node, so the map has grown and replaced
		// its first block by the time it is destroyed.
		map->Insert("other", "second");
		m->DestroyValue(buffer.Get());
	}

	TEST_F(ContainerTypes, IteratorKeepsTheInfoOfADestroyedMap)
	{
		PMap *m = NewMap(BuiltinSInt32, BuiltinSInt32);
		PMapIterator *itype = NewMapIterator(BuiltinSInt32, BuiltinSInt32);
		ValueBuffer mapbuf, itbuf;
		m->InitializeValue(mapbuf.Get(), nullptr);
		itype->InitializeValue(itbuf.Get(), nullptr);
		auto *map = static_cast<KSMapI32_I32 *>(mapbuf.Get());
		auto *it = static_cast<KSMapIterator<int32_t, int32_t> *>(itbuf.Get());
		EXPECT_EQ(it->Info, nullptr);
		EXPECT_EQ(it->Walker, nullptr);
		EXPECT_EQ(it->Entry, nullptr);
		EXPECT_EQ(it->Version, 0u);

		// What the iterator natives do when they start a walk.
		map->Insert(4, 40);
		// Taking the pointer and raising the count belong together. The count goes from 1 to 2
		// here, so destroying the map lowers it to 1 and leaves the info alive for the iterator.
		it->Info = map->Info;
		it->Info->AddRef();
		it->Walker = KSMapIterator<int32_t, int32_t>::NewWalker(*map);
		it->Version = map->Info->Version;

		// Kept aside because the map's own fields may not be relied on once it has been destroyed.
		KSMapInfo *info = map->Info;
		m->DestroyValue(mapbuf.Get());
		EXPECT_EQ(it->Info, info);
		EXPECT_EQ(info->RefCount, 1);
		// A null Map is how a remaining holder can tell that the map is gone, without touching the
		// map's freed nodes.
		EXPECT_EQ(info->Map, nullptr);
		// The last holder frees the info and the walker (checked by the sanitizer build).
		itype->DestroyValue(itbuf.Get());
		EXPECT_EQ(it->Info, nullptr);
		EXPECT_EQ(it->Walker, nullptr);
	}

	TEST_F(ContainerTypes, DefaultValuesAndSpecialLists)
	{
		FSpecialInitList special;
		ValueBuffer object;
		// A non-zero fill shows both that the value is written and that its neighbours are not.
		memset(object.Get(), 0x5A, sizeof(object.Bytes));

		PDynArray *a = NewDynArray(BuiltinString);
		// An array of 16 bytes at offset 8 covers bytes 8 to 23, so byte 7 before it and byte 24
		// after it must keep the fill.
		a->SetDefaultValue(object.Get(), 8, &special);
		for (int i = 8; i < 24; i++)
		{
			EXPECT_EQ(object.Bytes[i], 0) << i;
		}
		EXPECT_EQ(object.Bytes[7], 0x5A);
		EXPECT_EQ(object.Bytes[24], 0x5A);
		a->SetDefaultValue(nullptr, 40, nullptr); // neither memory nor list: nothing to do

		PMap *m = NewMap(BuiltinSInt32, BuiltinFloat64);
		// The map covers bytes 24 to 55 of the buffer. Unlike the array it allocates at once, so
		// it needs a real DestroyValue at the end of the test.
		m->SetDefaultValue(object.Get(), 24, &special);
		auto *map = reinterpret_cast<KSMapI32_F64 *>(object.Bytes + 24);
		EXPECT_EQ(map->NodeCount, 1u);
		// The back pointer holds the address of the value inside the object, base plus offset, not
		// the object's base.
		EXPECT_EQ(map->Info->Map, map);

		PMapIterator *it = NewMapIterator(BuiltinSInt32, BuiltinFloat64);
		// With no memory nothing is built, but the type and its offset are still recorded.
		m->SetDefaultValue(nullptr, 56, &special);
		it->SetDefaultValue(nullptr, 64, &special);

		// Four entries in call order. The array call that had neither memory nor list recorded
		// nothing.
		ASSERT_EQ(special.Size(), 4u);
		EXPECT_EQ(special[0], FTypeAndOffset(a, 8));
		EXPECT_EQ(special[1], FTypeAndOffset(m, 24));
		EXPECT_EQ(special[2], FTypeAndOffset(m, 56));
		EXPECT_EQ(special[3], FTypeAndOffset(it, 64));

		// Maps and iterators cannot be made without a place to record them for destruction.
		ValueBuffer other;
		// The memory is valid here and the list alone is missing. The array type accepted a null
		// list above, while a map throws.
		EXPECT_EQ(ThrownMessage(
		              []
		              {
			              ValueBuffer b;
			              NewMap(BuiltinSInt32, BuiltinFloat64)->SetDefaultValue(b.Get(), 0, nullptr);
		              }),
		          "null special");
		// The iterator insists on the list even when there is no memory to build in.
		EXPECT_EQ(
		    ThrownMessage(
		        [] { NewMapIterator(BuiltinSInt32, BuiltinFloat64)->SetDefaultValue(nullptr, 0, nullptr); }),
		    "null special");

		// The map at 24 is the one value in this test that owns heap blocks: the array there is
		// empty, and the entries at 56 and 64 were recorded without being built.
		m->DestroyValue(object.Bytes + 24);
	}

	TEST_F(ContainerTypes, OnlyObjectPointerContainersAreCollected)
	{
		FClassPointerList list;
		// Three arrays at offsets 16, 32 and 48, of which just the first is listed. A class
		// pointer is a pointer too, but not to a collectable object, so its array is left out like
		// the integers.
		NewDynArray(ObjectPointer())->CollectPointerArrays(nullptr, 16, &list);
		NewDynArray(BuiltinSInt32)->CollectPointerArrays(nullptr, 32, &list);
		NewDynArray(ClassPointer())->CollectPointerArrays(nullptr, 48, &list);
		ASSERT_EQ(list.Size(), 1u);
		EXPECT_EQ(list[0].first, 16u);
		EXPECT_EQ(list[0].second, NewDynArray(ObjectPointer()));

		FClassPointerList maps;
		NewMap(BuiltinString, ObjectPointer())->CollectPointerMaps(nullptr, 8, &maps);
		NewMap(BuiltinString, BuiltinString)->CollectPointerMaps(nullptr, 40, &maps);
		// A dynamic array is no map, and a map no dynamic array.
		NewMap(BuiltinString, ObjectPointer())->CollectPointerArrays(nullptr, 72, &maps);
		NewDynArray(ObjectPointer())->CollectPointerMaps(nullptr, 88, &maps);
		// Of the four calls, the one at offset 8 adds an entry. The two calls of the wrong kind,
		// at 72 and 88, are silent no-ops, so a caller can make both calls on a type without
		// checking which container it is.
		ASSERT_EQ(maps.Size(), 1u);
		EXPECT_EQ(maps[0].first, 8u);
		EXPECT_EQ(maps[0].second, NewMap(BuiltinString, ObjectPointer()));
	}

	// ---- savegame forms ----

	TEST_F(ContainerTypes, DynArrayRoundTrip)
	{
		PDynArray *strings = NewDynArray(BuiltinString);
		PDynArray *bytes = NewDynArray(BuiltinUInt8);
		TDynArray<FString> words;
		words.Push("one");
		words.Push("two words");
		TDynArray<uint8_t> small{0, 200, 7};

		std::string text = Write(
		    [&](FSerializer &arc)
		    {
			    strings->WriteValue(arc, "words", &words);
			    bytes->WriteValue(arc, "bytes", &small);
		    });
		// Members appear in the order they were written. The byte 200 is saved as 200 and not as
		// -56, so the element type's lack of a sign decides its text.
		EXPECT_EQ(text, R"({"words":["one","two words"],"bytes":[0,200,7]})");

		TDynArray<FString> words2;
		// Old contents show that reading replaces and does not append: the sizes checked below are
		// 2 and 3, not 3 and 4.
		words2.Push("stale");
		TDynArray<uint8_t> small2{9};
		bool ok1 = false, ok2 = false;
		EXPECT_EQ(Read(text,
		               [&](FSerializer &arc)
		               {
			               ok1 = strings->ReadValue(arc, "words", &words2);
			               ok2 = bytes->ReadValue(arc, "bytes", &small2);
		               }),
		          0);
		EXPECT_TRUE(ok1);
		EXPECT_TRUE(ok2);
		ASSERT_EQ(words2.Size(), 2u);
		EXPECT_STREQ(words2[1].GetText(), "two words");
		ASSERT_EQ(small2.Size(), 3u);
		EXPECT_EQ(small2[1], 200);
	}

	TEST_F(ContainerTypes, EmptyDynArrayFieldIsNotWritten)
	{
		PDynArray *ints = NewDynArray(BuiltinSInt32);
		TDynArray<int32_t> empty;
		EXPECT_EQ(Write([&](FSerializer &arc) { ints->WriteValue(arc, "list", &empty); }), "{}");
		// As an array element it must still take its place.
		EXPECT_EQ(Write(
		              [&](FSerializer &arc)
		              {
			              // Leaving out an element would shift the ones after it, so an empty
			              // array is written as [] here. The name given in the second call has no
			              // effect inside an array.
			              arc.BeginArray("outer");
			              ints->WriteValue(arc, nullptr, &empty);
			              ints->WriteValue(arc, "ignored", &empty);
			              arc.EndArray();
		              }),
		          R"({"outer":[[],[]]})");

		// Reading the missing field empties the array that was there.
		TDynArray<int32_t> full{1, 2, 3};
		// Starts as true, so the false expected below can come only from ReadValue.
		bool ok = true;
		Read("{}", [&](FSerializer &arc) { ok = ints->ReadValue(arc, "list", &full); });
		EXPECT_FALSE(ok);
		EXPECT_EQ(full.Size(), 0u);
		// The storage is released as well, not just the count set to zero.
		EXPECT_EQ(full.Data(), nullptr);
		// An empty saved array reads as empty, and reports no element read.
		TDynArray<int32_t> full2{4};
		Read(R"({"list":[]})", [&](FSerializer &arc) { ok = ints->ReadValue(arc, "list", &full2); });
		// For arrays the result cannot tell a missing field from an empty one. Maps differ: an
		// empty object reads as true, as the table in MapReadingStopsAtTheFirstBadMember shows.
		EXPECT_FALSE(ok);
		EXPECT_EQ(full2.Size(), 0u);
	}

	TEST_F(ContainerTypes, NullWhereAContainerIsExpectedIsAnError)
	{
		PDynArray *ints = NewDynArray(BuiltinSInt32);
		PMap *map = NewMap(BuiltinSInt32, BuiltinSInt32);
		TDynArray<int32_t> array{1};
		ValueBuffer mapbuf;
		map->InitializeValue(mapbuf.Get(), nullptr);
		// An entry to lose: without it, the empty map checked below could simply be one that was
		// never touched.
		static_cast<KSMapI32_I32 *>(mapbuf.Get())->Insert(1, 2);
		bool ok1 = true, ok2 = true;
		int errors = Read(R"({"a":null,"m":null})",
		                  [&](FSerializer &arc)
		                  {
			                  ok1 = ints->ReadValue(arc, "a", &array);
			                  ok2 = map->ReadValue(arc, "m", mapbuf.Get());
		                  });
		// One error for each of the two nulls; the first does not keep the second container from
		// being read.
		EXPECT_EQ(errors, 2);
		EXPECT_FALSE(ok1);
		EXPECT_FALSE(ok2);
		EXPECT_EQ(array.Size(), 0u);
		// Still a valid, empty map.
		auto *m = static_cast<KSMapI32_I32 *>(mapbuf.Get());
		EXPECT_EQ(m->CountUsed(), 0u);
		// Clearing removes the entries but keeps the info, which iterators may share and which
		// DestroyValue still has to release.
		EXPECT_NE(m->Info, nullptr);
		map->DestroyValue(mapbuf.Get());
	}

	TEST_F(ContainerTypes, MapIntegerKeysAreSavedUnsigned)
	{
		PMap *type = NewMap(BuiltinSInt32, BuiltinString);
		ValueBuffer buf;
		type->InitializeValue(buf.Get(), nullptr);
		auto *map = static_cast<KSMapI32_Str *>(buf.Get());
		map->Insert(-1, "minus one");
		map->Insert(5, "five");

		// Members in node order.
		std::string expected = "{\"m\":{";
		// Node order depends on hashing, so the expected text is put together by walking the same
		// map, instead of fixing an order that a change to the hash would upset.
		bool first = true;
		TMapIterator<int32_t, FString> walk(*map);
		TMap<int32_t, FString>::Pair *pair;
		while (walk.Next(pair))
		{
			expected += first ? "" : ",";
			// The key -1 is written as the unsigned value of its 32 bits, 2^32 - 1 = 4294967295.
			expected += pair->Key == -1 ? R"("4294967295":"minus one")" : R"("5":"five")";
			first = false;
		}
		expected += "}}";
		std::string text = Write([&](FSerializer &arc) { type->WriteValue(arc, "m", map); });
		EXPECT_EQ(text, expected);

		ValueBuffer back;
		type->InitializeValue(back.Get(), nullptr);
		bool ok = false;
		EXPECT_EQ(Read(text, [&](FSerializer &arc) { ok = type->ReadValue(arc, "m", back.Get()); }), 0);
		EXPECT_TRUE(ok);
		auto *map2 = static_cast<KSMapI32_Str *>(back.Get());
		EXPECT_EQ(map2->CountUsed(), 2u);
		// The text 4294967295 has to wrap back to -1, or the entry would be lost under a different
		// key.
		ASSERT_NE(map2->CheckKey(-1), nullptr);
		EXPECT_STREQ(map2->CheckKey(-1)->GetText(), "minus one");
		ASSERT_NE(map2->CheckKey(5), nullptr);
		EXPECT_STREQ(map2->CheckKey(5)->GetText(), "five");
		// Reading fills the map in place, so its info still refers to this buffer and not to a
		// temporary.
		EXPECT_EQ(map2->Info->Map, back.Get());

		type->DestroyValue(buf.Get());
		type->DestroyValue(back.Get());
	}

	TEST_F(ContainerTypes, MapKeyTexts)
	{
		// Integer keys by prefix and wrapped to 32 bits; names by their text.
		PMap *ints = NewMap(BuiltinUInt32, BuiltinSInt32);
		ValueBuffer buf;
		ints->InitializeValue(buf.Get(), nullptr);
		bool ok = false;
		// "0x10" is hexadecimal, 16, and "010" is octal, 8. "-2" keeps its bits, and 4294967297 is
		// 2^32 + 1, which wraps to 1. All four stay distinct, hence the count of 4 below.
		Read(R"({"m":{"0x10":1,"010":2,"-2":3,"4294967297":4}})",
		     [&](FSerializer &arc) { ok = ints->ReadValue(arc, "m", buf.Get()); });
		EXPECT_TRUE(ok);
		auto *m = static_cast<KSMapI32_I32 *>(buf.Get());
		EXPECT_EQ(m->CountUsed(), 4u);
		EXPECT_EQ(*m->CheckKey(16), 1);
		EXPECT_EQ(*m->CheckKey(8), 2);
		EXPECT_EQ(*m->CheckKey(-2), 3);
		EXPECT_EQ(*m->CheckKey(1), 4);
		ints->DestroyValue(buf.Get());

		PMap *names = NewMap(BuiltinName, BuiltinSInt32);
		ValueBuffer nbuf;
		names->InitializeValue(nbuf.Get(), nullptr);
		// A name key is stored as its index, so the name map uses the integer struct. The savegame
		// holds the name's text instead, as the index depends on the order in which names were
		// made.
		static_cast<KSMapI32_I32 *>(nbuf.Get())->Insert(FName("ContainerTestName").GetIndex(), 7);
		std::string text = Write([&](FSerializer &arc) { names->WriteValue(arc, "n", nbuf.Get()); });
		EXPECT_EQ(text, R"({"n":{"ContainerTestName":7}})");
		// The buffer is used again, so the old value is destroyed first; initialising over it
		// would lose its node block and info.
		names->DestroyValue(nbuf.Get());
		names->InitializeValue(nbuf.Get(), nullptr);
		Read(R"({"n":{"AnotherTestName":8}})",
		     [&](FSerializer &arc) { ok = names->ReadValue(arc, "n", nbuf.Get()); });
		EXPECT_TRUE(ok);
		// Nothing in this test mentions this name before the read, so reading must turn the key's
		// text into a name and store that name's index.
		ASSERT_NE(
		    static_cast<KSMapI32_I32 *>(nbuf.Get())->CheckKey(FName("AnotherTestName", true).GetIndex()),
		    nullptr);
		names->DestroyValue(nbuf.Get());
	}

	TEST_F(ContainerTypes, TextureKeys)
	{
		PMap *type = NewMap(BuiltinTextureID, BuiltinSInt32);
		ValueBuffer buf;
		type->InitializeValue(buf.Get(), nullptr);
		auto *map = static_cast<KSMapI32_I32 *>(buf.Get());
		// Two ids with fixed texts of their own: 0 is saved as "null" and -1 as "invalid".
		map->Insert(0, 1);
		map->Insert(-1, 2);
		std::string text = Write([&](FSerializer &arc) { type->WriteValue(arc, "t", map); });
		// Each member is searched for by itself, because their order follows the nodes.
		EXPECT_NE(text.find(R"("null":1)"), std::string::npos) << text;
		EXPECT_NE(text.find(R"("invalid":2)"), std::string::npos) << text;

		ValueBuffer back;
		type->InitializeValue(back.Get(), nullptr);
		bool ok = false;
		Read(text, [&](FSerializer &arc) { ok = type->ReadValue(arc, "t", back.Get()); });
		EXPECT_TRUE(ok);
		auto *map2 = static_cast<KSMapI32_I32 *>(back.Get());
		ASSERT_NE(map2->CheckKey(0), nullptr);
		EXPECT_EQ(*map2->CheckKey(0), 1);
		ASSERT_NE(map2->CheckKey(-1), nullptr);
		EXPECT_EQ(*map2->CheckKey(-1), 2);

		// A plain texture name is no texture key: reading stops there, keeping what came before.
		Read(R"({"t":{"null":5,"WALL01":6,"invalid":7}})",
		     [&](FSerializer &arc) { ok = type->ReadValue(arc, "t", back.Get()); });
		EXPECT_FALSE(ok);
		// The map held the keys 0 and -1 from the read before. One entry left means that the old
		// ones were cleared and that "invalid", after the bad key, was never reached.
		EXPECT_EQ(map2->CountUsed(), 1u);
		EXPECT_EQ(*map2->CheckKey(0), 5);

		type->DestroyValue(buf.Get());
		type->DestroyValue(back.Get());
	}

	// Keys that stand for textures, sounds and translations go through the services of their
	// subsystems.
	int TestTextureCount()
	{
		// Larger than both texture ids the test uses, 5 and 9.
		return 10;
	}
	const char *TestTextureSaveName(int texnum, int *usetype)
	{
		*usetype = 3;
		// The use type is set even for a texture without a save name; the null result is what
		// tells the caller there is none.
		return texnum == 5 ? "textures/wall05.png" : nullptr;
	}
	int TestGetTextureID(const char *name, int usetype)
	{
		// Both the name and the use type have to match to give 5. Anything else gives 9, so a
		// wrongly split key shows up as a different id and not as a missing entry.
		return strcmp(name, "textures/wall05.png") == 0 && usetype == 3 ? 5 : 9;
	}
	const char *TestSoundName(int id)
	{
		return id == 2 ? "misc/chat" : nullptr;
	}
	int TestFindSound(const char *name)
	{
		// 0 is the answer for an unknown name, and the test expects it as a key.
		return strcmp(name, "misc/chat") == 0 ? 2 : 0;
	}
	int32_t TestRemap(int32_t translation)
	{
		// A visible shift: a key that comes back unchanged was not remapped.
		return translation + 100;
	}
	// Overrides just what texture keys need; the rest stays with the null service. The service
	// hands out the address of count, so the object must outlive its installation.
	struct FTestTextures : FNullTextureService
	{
		const int32_t *CountAddress() override { return &count; }
		const char *SaveName(int texnum, int *usetype) override
		{
			return TestTextureSaveName(texnum, usetype);
		}
		int GetTextureID(const char *name, int usetype) override { return TestGetTextureID(name, usetype); }
		int32_t count = TestTextureCount();
	};
	struct FTestSounds : FNullSoundService
	{
		const char *SoundName(int id) override { return TestSoundName(id); }
		int FindSound(const char *name) override { return TestFindSound(name); }
	};
	struct FTestTranslations : FNullTranslationService
	{
		int32_t RemapSavedTranslation(int32_t translation) override { return TestRemap(translation); }
	};

	TEST_F(ContainerTypes, KeysOfEngineResources)
	{
		FTestTextures testTextures;
		FTestSounds testSounds;
		FTestTranslations testTranslations;
		// The installed pointers refer to locals of this test, so they must be taken out again
		// before it returns.
		TextureService.Install(&testTextures);
		SoundService.Install(&testSounds);
		TranslationService.Install(&testTranslations);

		PMap *textures = NewMap(BuiltinTextureID, BuiltinSInt32);
		PMap *sounds = NewMap(BuiltinSound, BuiltinSInt32);
		PMap *translations = NewMap(BuiltinTranslationID, BuiltinSInt32);
		ValueBuffer t, s, tr;
		textures->InitializeValue(t.Get(), nullptr);
		sounds->InitializeValue(s.Get(), nullptr);
		translations->InitializeValue(tr.Get(), nullptr);
		static_cast<KSMapI32_I32 *>(t.Get())->Insert(5, 1);
		static_cast<KSMapI32_I32 *>(s.Get())->Insert(2, 1);
		static_cast<KSMapI32_I32 *>(tr.Get())->Insert(7, 1);
		std::string text = Write(
		    [&](FSerializer &arc)
		    {
			    textures->WriteValue(arc, "t", t.Get());
			    sounds->WriteValue(arc, "s", s.Get());
			    translations->WriteValue(arc, "tr", tr.Get());
		    });
		// A texture key is its save name, a colon and the use type. A sound is saved by name, and
		// a translation by its plain number, since remapping applies on reading.
		EXPECT_EQ(text, R"({"t":{"textures/wall05.png:3":1},"s":{"misc/chat":1},"tr":{"7":1}})");

		bool ok[3] = {};
		// The use type after the colon may carry a prefix: 0x3 is read as 3, so the first key
		// finds texture 5. "other:3" gives 9 and "unknown" gives sound 0.
		Read(
		    R"({"t":{"textures/wall05.png:0x3":1,"other:3":2},"s":{"misc/chat":1,"unknown":2},"tr":{"7":1}})",
		    [&](FSerializer &arc)
		    {
			    ok[0] = textures->ReadValue(arc, "t", t.Get());
			    ok[1] = sounds->ReadValue(arc, "s", s.Get());
			    ok[2] = translations->ReadValue(arc, "tr", tr.Get());
		    });
		// Taken out before the checks, and no ASSERT stands between Install and here, so a failing
		// check cannot leave a pointer to a dead local behind.
		TextureService.Install(nullptr);
		SoundService.Install(nullptr);
		TranslationService.Install(nullptr);
		EXPECT_TRUE(ok[0] && ok[1] && ok[2]);
		auto *tm = static_cast<KSMapI32_I32 *>(t.Get());
		EXPECT_EQ(tm->CountUsed(), 2u);
		EXPECT_NE(tm->CheckKey(5), nullptr);
		EXPECT_NE(tm->CheckKey(9), nullptr);
		auto *sm = static_cast<KSMapI32_I32 *>(s.Get());
		EXPECT_NE(sm->CheckKey(2), nullptr);
		EXPECT_NE(sm->CheckKey(0), nullptr); // an unknown sound is no sound
		// The saved 7 passes through the remapping, 7 + 100 = 107.
		EXPECT_NE(static_cast<KSMapI32_I32 *>(tr.Get())->CheckKey(107), nullptr);
		textures->DestroyValue(t.Get());
		sounds->DestroyValue(s.Get());
		translations->DestroyValue(tr.Get());
	}

	TEST_F(ContainerTypes, ObjectValuesGoThroughTheObjectTable)
	{
		PMap *type = NewMap(BuiltinString, ObjectPointer());
		PDynArray *atype = NewDynArray(ObjectPointer());
		ValueBuffer buf;
		type->InitializeValue(buf.Get(), nullptr);
		DObject *obj = new DObject;
		static_cast<KSMapStr_Obj *>(buf.Get())->Insert("thing", obj);
		TDynArray<DObject *> list{obj, nullptr};
		std::string text = Write(
		    [&](FSerializer &arc)
		    {
			    type->WriteValue(arc, "m", buf.Get());
			    atype->WriteValue(arc, "a", &list);
		    });
		// Both references to the object are saved as its index 0 in the "objects" table, which
		// follows the values at the end of the document. A null is written as null and takes no
		// index.
		EXPECT_EQ(text, R"({"m":{"thing":0},"a":[0,null],"objects":[{"classtype":"Object"}]})");
		// Destroying the map frees its nodes and keys but not the objects it points to, so the
		// object is destroyed separately.
		type->DestroyValue(buf.Get());
		obj->Destroy();

		ValueBuffer back;
		type->InitializeValue(back.Get(), nullptr);
		TDynArray<DObject *> list2;
		bool ok1 = false, ok2 = false;
		Read(text,
		     [&](FSerializer &arc)
		     {
			     // The table has to be read before the values, because they hold indexes that are
			     // resolved against the objects made here.
			     arc.ReadObjects(false);
			     ok1 = type->ReadValue(arc, "m", back.Get());
			     ok2 = atype->ReadValue(arc, "a", &list2);
		     });
		EXPECT_TRUE(ok1);
		EXPECT_TRUE(ok2);
		auto *map = static_cast<KSMapStr_Obj *>(back.Get());
		ASSERT_NE(map->CheckKey("thing"), nullptr);
		DObject *read = *map->CheckKey("thing");
		ASSERT_NE(read, nullptr);
		EXPECT_EQ(read->GetClass(), RUNTIME_CLASS(DObject));
		ASSERT_EQ(list2.Size(), 2u);
		// One saved object comes back as one object: the map entry and the array element are the
		// same pointer, not two equal copies.
		EXPECT_EQ(list2[0], read);
		EXPECT_EQ(list2[1], nullptr);
		read->Destroy();
		type->DestroyValue(back.Get());
	}

	// An entry is its key: one whose object is null, destroyed or transient keeps its key, with a
	// null value, through a savegame.
	TEST_F(ContainerTypes, MapEntriesOfUnsavedObjectsKeepTheirKeys)
	{
		PMap *type = NewMap(BuiltinString, ObjectPointer());
		PMap *inttype = NewMap(BuiltinSInt32, ObjectPointer());
		ValueBuffer buf, ibuf;
		type->InitializeValue(buf.Get(), nullptr);
		inttype->InitializeValue(ibuf.Get(), nullptr);
		DObject *dead = new DObject;
		// The map below still holds the pointer to the destroyed object; writing has to notice its
		// state and save null.
		dead->Destroy();
		DObject *passing = new DObject;
		// The object is alive and valid; this flag alone keeps it out of the savegame.
		passing->ObjectFlags |= OF_Transient;
		auto *map = static_cast<KSMapStr_Obj *>(buf.Get());
		map->Insert("nobody", nullptr);
		map->Insert("dead", dead);
		map->Insert("passing", passing);
		// The same rule with an integer key, which is saved in its unsigned form, 4294967295,
		// beside the null.
		static_cast<KSMapI32_Obj *>(ibuf.Get())->Insert(-1, nullptr);
		std::string text = Write(
		    [&](FSerializer &arc)
		    {
			    type->WriteValue(arc, "m", buf.Get());
			    inttype->WriteValue(arc, "i", ibuf.Get());
		    });
		// Members come in node order.
		for (const char *member :
		     {R"("nobody":null)", R"("dead":null)", R"("passing":null)", R"("i":{"4294967295":null})"})
			EXPECT_NE(text.find(member), std::string::npos) << member << " in " << text;
		type->DestroyValue(buf.Get());
		inttype->DestroyValue(ibuf.Get());
		passing->Destroy();

		ValueBuffer back, iback;
		type->InitializeValue(back.Get(), nullptr);
		inttype->InitializeValue(iback.Get(), nullptr);
		bool ok1 = false, ok2 = false;
		EXPECT_EQ(Read(text,
		               [&](FSerializer &arc)
		               {
			               arc.ReadObjects(false);
			               ok1 = type->ReadValue(arc, "m", back.Get());
			               ok2 = inttype->ReadValue(arc, "i", iback.Get());
		               }),
		          0);
		EXPECT_TRUE(ok1);
		EXPECT_TRUE(ok2);
		auto *read = static_cast<KSMapStr_Obj *>(back.Get());
		EXPECT_EQ(read->CountUsed(), 3u);
		for (const char *key : {"nobody", "dead", "passing"})
		{
			// A null from CheckKey would mean that the key is missing, while a null behind it is a
			// kept entry without an object. The ASSERT settles the first before the second is
			// dereferenced.
			ASSERT_NE(read->CheckKey(key), nullptr) << key;
			EXPECT_EQ(*read->CheckKey(key), nullptr) << key;
		}
		auto *iread = static_cast<KSMapI32_Obj *>(iback.Get());
		ASSERT_NE(iread->CheckKey(-1), nullptr);
		EXPECT_EQ(*iread->CheckKey(-1), nullptr);
		type->DestroyValue(back.Get());
		inttype->DestroyValue(iback.Get());
	}

	TEST_F(ContainerTypes, MapReadingStopsAtTheFirstBadMember)
	{
		struct Case
		{
			const char *Text;
			bool Result;
			unsigned Entries;
		};
		// In the third row the count is 2, not 1: the entry for "2" is made before its value is
		// read and stays when that fails. "3" is not reached. An empty object succeeds, while an
		// absent member fails, both with no entries.
		const Case cases[] = {
		    {R"({"m":{"1":10,"2":20}})", true, 2},
		    {R"({"m":{"1":10,"x":20,"3":30}})", false, 1},     // key is no integer text
		    {R"({"m":{"1":10,"2":"text","3":30}})", false, 2}, // value is no number
		    {R"({"m":{}})", true, 0},
		    {R"({})", false, 0},
		};
		PMap *type = NewMap(BuiltinSInt32, BuiltinSInt32);
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Text);
			ValueBuffer buf;
			type->InitializeValue(buf.Get(), nullptr);
			// This entry must be gone in each row, even where the member is missing, so clearing
			// does not depend on finding anything.
			static_cast<KSMapI32_I32 *>(buf.Get())->Insert(99, 99);
			// Set to the opposite of the expected result, so a value that was never assigned fails
			// the check.
			bool ok = !c.Result;
			Read(c.Text, [&](FSerializer &arc) { ok = type->ReadValue(arc, "m", buf.Get()); });
			EXPECT_EQ(ok, c.Result);
			auto *map = static_cast<KSMapI32_I32 *>(buf.Get());
			EXPECT_EQ(map->CountUsed(), c.Entries);
			EXPECT_EQ(map->CheckKey(99), nullptr);
			type->DestroyValue(buf.Get());
		}
	}

	TEST_F(ContainerTypes, MalformedContainersReadAsEmptyOrPartial)
	{
		PDynArray *strings = NewDynArray(BuiltinString);
		PMap *map = NewMap(BuiltinString, BuiltinString);
		PMapIterator *iter = NewMapIterator(BuiltinString, BuiltinString);
		struct Case
		{
			const char *Text;
			unsigned Elements; // of the string array after reading
			unsigned Entries;  // of the map after reading
			int Errors;
		};
		// Errors add up over three reads of "c": array, map and iterator. An object fails the
		// array alone, 1; an array fails map and iterator, 2; the number 7 fails all three. The
		// third row also gives 2, so wrong elements add no error of their own.
		const Case cases[] = {
		    {R"({"c":{"a":"b"}})", 0, 1, 1},       // an object where an array belongs
		    {R"({"c":["a","b"]})", 2, 0, 2},       // an array where an object belongs
		    {R"({"c":[1,{"x":1},"z"]})", 3, 0, 2}, // wrong elements stay empty strings
		    {R"({"c":7})", 0, 0, 3},
		    {R"([1,2,3])", 0, 0, 3}, // a root array hands out its elements, none a container
		    {"not json at all", 0, 0, 0},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Text);
			TDynArray<FString> array;
			array.Push("old");
			ValueBuffer mapbuf, itbuf;
			map->InitializeValue(mapbuf.Get(), nullptr);
			iter->InitializeValue(itbuf.Get(), nullptr);
			// Read itself requires OpenReader to return true, also for the text that is not JSON.
			// Such a document shows itself just by nothing being found in it, with an error count
			// of 0.
			int errors = Read(c.Text,
			                  [&](FSerializer &arc)
			                  {
				                  strings->ReadValue(arc, "c", &array);
				                  map->ReadValue(arc, "c", mapbuf.Get());
				                  iter->ReadValue(arc, "c", itbuf.Get());
			                  });
			EXPECT_EQ(errors, c.Errors);
			EXPECT_EQ(array.Size(), c.Elements);
			for (const FString &text : array)
			{
				// "old" is not among the accepted texts, so it must not survive, and an element of
				// the wrong type must be empty rather than converted to text.
				EXPECT_TRUE(text.IsEmpty() || text.Compare("a") == 0 || text.Compare("b") == 0 ||
				            text.Compare("z") == 0);
			}
			EXPECT_EQ(static_cast<KSMapStr_Str *>(mapbuf.Get())->CountUsed(), c.Entries);
			map->DestroyValue(mapbuf.Get());
			iter->DestroyValue(itbuf.Get());
		}
	}

	TEST_F(ContainerTypes, StringMapRoundTrip)
	{
		PMap *type = NewMap(BuiltinString, BuiltinFloat64);
		ValueBuffer buf;
		type->InitializeValue(buf.Get(), nullptr);
		auto *map = static_cast<KSMapStr_F64 *>(buf.Get());
		// 3.25 and -1.5 are exact in binary, so the values can be compared for equality after
		// passing through text.
		map->Insert("pi", 3.25);
		// Quotes inside a key must be escaped on writing and restored on reading, or the document
		// would break at this member.
		map->Insert("with \"quote\"", -1.5);
		std::string text = Write([&](FSerializer &arc) { type->WriteValue(arc, "s", map); });

		ValueBuffer back;
		type->InitializeValue(back.Get(), nullptr);
		bool ok = false;
		Read(text, [&](FSerializer &arc) { ok = type->ReadValue(arc, "s", back.Get()); });
		EXPECT_TRUE(ok);
		auto *map2 = static_cast<KSMapStr_F64 *>(back.Get());
		EXPECT_EQ(map2->CountUsed(), 2u);
		EXPECT_EQ(*map2->CheckKey("pi"), 3.25);
		EXPECT_EQ(*map2->CheckKey("with \"quote\""), -1.5);
		type->DestroyValue(buf.Get());
		type->DestroyValue(back.Get());
	}

	TEST_F(ContainerTypes, IteratorAlwaysComesBackReset)
	{
		PMap *mtype = NewMap(BuiltinSInt32, BuiltinSInt32);
		PMapIterator *type = NewMapIterator(BuiltinSInt32, BuiltinSInt32);
		ValueBuffer mapbuf, itbuf;
		mtype->InitializeValue(mapbuf.Get(), nullptr);
		type->InitializeValue(itbuf.Get(), nullptr);
		auto *map = static_cast<KSMapI32_I32 *>(mapbuf.Get());
		auto *it = static_cast<KSMapIterator<int32_t, int32_t> *>(itbuf.Get());
		map->Insert(1, 1);
		// Puts the iterator in the middle of a walk, holding a reference, a walker and an entry,
		// so that the reset has something to release. The info's count is 2 from here on.
		it->Info = map->Info;
		it->Info->AddRef();
		it->Walker = KSMapIterator<int32_t, int32_t>::NewWalker(*map);
		it->Entry = map->NodeArray;
		it->Version = 3;

		std::string text = Write([&](FSerializer &arc) { type->WriteValue(arc, "it", it); });
		// An iterator leaves an empty object as its place in the savegame; nothing of its position
		// is kept, as it consists of pointers.
		EXPECT_EQ(text, R"({"it":{}})");
		bool ok = false;
		Read(text, [&](FSerializer &arc) { ok = type->ReadValue(arc, "it", it); });
		EXPECT_TRUE(ok);
		// The 28 bytes are three pointers and the 4-byte version, 24 + 4. The padding that fills
		// the value up to 32 is left out, since its content is not defined.
		const uint8_t zero[28] = {};
		EXPECT_EQ(memcmp(it, zero, sizeof(zero)), 0);
		// Back from 2 to 1: reading gave up the iterator's reference rather than just zeroing the
		// pointer, which would have kept the info alive for good.
		EXPECT_EQ(map->Info->RefCount, 1);
		// Absent: reset all the same.
		Read("{}", [&](FSerializer &arc) { ok = type->ReadValue(arc, "it", it); });
		// Reports success even without the field, unlike arrays and maps, which return false when
		// theirs is missing.
		EXPECT_TRUE(ok);
		mtype->DestroyValue(mapbuf.Get());
		type->DestroyValue(itbuf.Get());
	}

} // namespace
