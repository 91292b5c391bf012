// Tests of the compound types: find-or-create identity of pointers, arrays, structs, class types,
// prototypes and function pointers; their layouts and names; their savegame forms (function
// pointer resolution included); default construction and pointer collection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/scriptruntime/objects/compilerservice.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "objtest_env.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/objects/types.h"

namespace
{
	// Prints go into ObjTest::Printed, at the given developer level, while one of these lives.
	struct CaptureOutput : ObjTest::FCapture
	{
		int OldDeveloper;
		// The initializer list copies the global level before the body overwrites it, so the
		// destructor can put it back. Captures must therefore end in reverse order of creation,
		// which block scope guarantees.
		explicit CaptureOutput(int developer = 0) : OldDeveloper(DeveloperLevel)
		{
			DeveloperLevel = developer;
		}
		~CaptureOutput() { DeveloperLevel = OldDeveloper; }
	};

	// Shared fixture. The tests compare types by address, so they depend on one registry that
	// outlives the single test. Whatever a test adds to a type or class made under a fixed name is
	// still there for the next test and for a repeated run.
	class CompoundTypeTest : public ::testing::Test
	{
	protected:
		// The registry and the built-in types are set up once for the whole test program.
		void SetUp() override
		{
			ObjTest::EnsureObjectModel();
			// A null BuiltinSInt32 marks the basic types as not yet made. The object model has to
			// be up before this runs.
			if (BuiltinSInt32 == nullptr) InitBasicTypes();
			Root = RUNTIME_CLASS(DObject);
			// A fatal failure in SetUp makes gtest skip the test body, so no test goes on to
			// derive classes from a null Root.
			ASSERT_NE(Root, nullptr);
			NewClassType(Root);
		}
		// Takes out the service that ResolvesThroughTheCompilersCast installs. Left in place, it
		// would accept the cast that UnresolvableRecordsReadAsNullAndCountOneError expects to
		// fail.
		void TearDown() override { ScriptCompilerService.Install(nullptr); }

		// Types live as long as the registry: a scope of its own gives each run fresh structs.
		static PSymbolTable *FreshScope() { return &NamespaceManager.NewNamespace(1000)->Symbols; }
		static FString FreshName(const char *base)
		{
			// One counter serves all base names and keeps counting for the life of the process, so
			// a repeated test gets a new name.
			static int counter;
			return FString::MakeFormatted("%s%d", base, ++counter);
		}

		// Script classes stay in the registry, so a class made by an earlier test is reused.
		PClassInfo *Derive(PClassInfo *parent, const char *name)
		{
			// The look-up goes by name alone: for a class that already exists, the parent argument
			// is ignored. Use a given name with one parent only. A new class gets exactly its
			// parent's size, with no room of its own.
			PClassInfo *cls = PClassInfo::FindClass(name);
			if (cls == nullptr) cls = parent->CreateDerivedClass(name, parent->Size);
			EXPECT_NE(cls, nullptr);
			return cls;
		}

		PClassInfo *Root = nullptr;
	};

	// Collects the output of WriteValue calls as one JSON object. Call Finish once, after the last
	// write.
	struct JsonWriter
	{
		FSerializer ar;
		JsonWriter() { EXPECT_TRUE(ar.OpenWriter(false)); }
		std::string Finish()
		{
			// The text is copied into a std::string before Close, so the result does not depend on
			// the serializer's buffer.
			std::string out = ar.GetOutput();
			ar.Close();
			return out;
		}
	};

	// Feeds a JSON text to ReadValue. The errors a test provokes are dropped at the end of its
	// life, so a test that wants the count must take it while the reader still exists.
	struct JsonReader
	{
		FSerializer ar;
		explicit JsonReader(const char *json) { EXPECT_TRUE(ar.OpenReader(json, strlen(json))); }
		~JsonReader()
		{
			// Cleared before Close, so that Close does not see errors the test provoked on
			// purpose.
			ar.ErrorCount = 0;
			ar.Close();
		}
	};

	TEST_F(CompoundTypeTest, PointersAreInterned)
	{
		PPointer *p = NewPointer(BuiltinSInt32);
		EXPECT_EQ(NewPointer(BuiltinSInt32), p);
		// Read-only is part of a pointer type's identity: the same pointee gives two distinct
		// types, and each is found again by its own flag.
		PPointer *ro = NewPointer(BuiltinSInt32, true);
		EXPECT_NE(ro, p);
		EXPECT_EQ(NewPointer(BuiltinSInt32, true), ro);
		EXPECT_STREQ(p->DescriptiveName(), "Pointer<SInt4>");
		EXPECT_STREQ(ro->DescriptiveName(), "Pointer<readonly SInt4>");
		EXPECT_EQ(p->Size, 8u);
		EXPECT_EQ(p->RegType, REGT_POINTER);
		EXPECT_EQ(p->Kind, NAME_Pointer);

		PStruct *pointee = NewStruct("CompoundVersionedPointee", nullptr);
		// The version is set before the pointer type is made, because the new pointer is expected
		// to carry its pointee's version, here 4.10.
		pointee->Version = {4, 10, 0};
		PPointer *versioned = NewPointer(pointee);
		EXPECT_EQ(versioned->Version.major, 4);
		EXPECT_EQ(versioned->Version.minor, 10);
	}

	TEST_F(CompoundTypeTest, ObjectPointersAndTheThinkerStore)
	{
		PClassInfo *thing = Derive(Root, "CompoundTestThing");
		ASSERT_NE(thing->VMType, nullptr);
		// The general call comes first, so it has to produce the object pointer type itself.
		// NewObjectPointer must then find that same type instead of making a second one.
		PPointer *viaType = NewPointer(thing->VMType);
		PObjectPointer *viaClass = NewObjectPointer(thing);
		EXPECT_EQ(static_cast<PType *>(viaType), static_cast<PType *>(viaClass));
		EXPECT_TRUE(viaClass->isObjectPointer());
		EXPECT_EQ(viaClass->PointedClass(), thing);
		EXPECT_EQ(viaClass->LoadOp, OP_LO);
		EXPECT_EQ(viaClass->StoreOp, OP_SO);
		EXPECT_STREQ(viaClass->DescriptiveName(), "Pointer<Class<CompoundTestThing>>");

		PClassInfo *thinker = PClassInfo::FindClass(NAME_Thinker);
		// The registry may hold no Thinker class in this program. One is then derived from Root,
		// since the store opcode chosen below depends on that ancestry.
		if (thinker == nullptr) thinker = Derive(Root, "Thinker");
		if (thinker->VMType == nullptr) NewClassType(thinker);
		PClassInfo *mobj = Derive(thinker, "CompoundTestMobj");
		// Thinker and its descendants are stored with OP_SP, while the unrelated class above got
		// OP_SO. Checking the derived class as well shows that the choice follows the ancestry and
		// not just the exact class.
		EXPECT_EQ(NewObjectPointer(thinker)->StoreOp, OP_SP);
		EXPECT_EQ(NewObjectPointer(mobj)->StoreOp, OP_SP);
	}

	TEST_F(CompoundTypeTest, ClassTypesChainSymbolsAndScope)
	{
		// The test adds fields to these classes, so a repeated run needs new ones. The temporary
		// FString lives until the full expression ends, which keeps the GetText pointer valid
		// during Derive.
		PClassInfo *base = Derive(Root, FreshName("CompoundTestBase").GetText());
		// Scope flags and field are set before the child is derived, and the child is expected to
		// come up with the same scope.
		base->VMType->ScopeFlags = ScopeObjectFlag_UI;
		base->VMType->AddField("basefield", BuiltinSInt32);
		FString childname = FreshName("CompoundTestChild");
		PClassInfo *child = Derive(base, childname.GetText());
		PClassType *ct = child->VMType;
		ASSERT_NE(ct, nullptr);
		EXPECT_EQ(ct->ParentType, base->VMType);
		EXPECT_EQ(ct->ScopeFlags, uint32_t(ScopeObjectFlag_UI));
		EXPECT_STREQ(ct->DescriptiveName(),
		             FString::MakeFormatted("Class<%s>", childname.GetText()).GetText());
		EXPECT_EQ(ct->ClassInfo, child);
		EXPECT_EQ(NewClassType(child), ct);
		// The second argument decides whether parent tables are searched: the inherited field is
		// found with true and missed with false.
		EXPECT_NE(ct->Symbols.FindSymbol("basefield", true), nullptr);
		EXPECT_EQ(ct->Symbols.FindSymbol("basefield", false), nullptr);

		PField *native = ct->AddNativeField("nativefield", BuiltinSInt32, 40);
		ASSERT_NE(native, nullptr);
		// No flags were passed, so both come from AddNativeField itself: a native field is also
		// transient and thus stays out of savegames.
		EXPECT_EQ(native->Flags & (VARF_Native | VARF_Transient), uint32_t(VARF_Native | VARF_Transient));
		EXPECT_EQ(child->Fields.Last(), native);
	}

	TEST_F(CompoundTypeTest, ClassPointers)
	{
		PClassInfo *base = Derive(Root, "CompoundTestCBase");
		PClassInfo *child = Derive(base, "CompoundTestCChild");
		PClassPointer *cp = NewClassPointer(base);
		EXPECT_EQ(NewClassPointer(base), cp);
		EXPECT_STREQ(cp->DescriptiveName(), "ClassPointer<CompoundTestCBase>");
		EXPECT_EQ(cp->Kind, NAME_Class);
		// Compatibility runs one way: a pointer to the base class accepts one to the child, but
		// not the reverse. A class pointer also rejects a plain pointer.
		EXPECT_TRUE(cp->IsCompatible(NewClassPointer(child)));
		EXPECT_TRUE(cp->IsCompatible(cp));
		EXPECT_FALSE(NewClassPointer(child)->IsCompatible(cp));
		EXPECT_FALSE(cp->IsCompatible(NewPointer(BuiltinSInt32)));

		// Reading a class pointer stores the class but reports false.
		PClassInfo *value = nullptr;
		JsonReader r("{\"v\":\"CompoundTestCChild\"}");
		EXPECT_FALSE(cp->ReadValue(r.ar, "v", &value));
		EXPECT_EQ(value, child);
	}

	TEST_F(CompoundTypeTest, ArrayLayouts)
	{
		PArray *bytes = NewArray(BuiltinSInt8, 3);
		EXPECT_EQ(bytes->Size, 3u);
		EXPECT_EQ(bytes->Align, 1u);
		EXPECT_EQ(bytes->ElementSize, 1u);
		EXPECT_EQ(NewArray(BuiltinSInt8, 3), bytes);
		EXPECT_NE(NewArray(BuiltinSInt8, 4), bytes);
		EXPECT_STREQ(bytes->DescriptiveName(), "Array<SInt1>[3]");

		PArray *vecs = NewArray(BuiltinVector3, 2);
		// Three 8-byte doubles make 24 bytes, already a multiple of the alignment of 8, so two
		// elements take 48 without padding.
		EXPECT_EQ(vecs->ElementSize, 24u);
		EXPECT_EQ(vecs->Size, 48u);
		EXPECT_EQ(vecs->Align, 8u);
		EXPECT_TRUE(vecs->isArray());

		// Elements are padded to their alignment.
		PStruct *odd = NewStruct("CompoundOddStruct", FreshScope());
		odd->AddField("i", BuiltinSInt32);
		odd->AddField("b", BuiltinUInt8);
		// The struct's own Size stops after its last field: 4 + 1 = 5. Only the array rounds this
		// up to the alignment of 4, giving a stride of 8.
		EXPECT_EQ(odd->Size, 5u);
		EXPECT_EQ(NewArray(odd, 2)->ElementSize, 8u);

		PStaticArray *sa = NewStaticArray(BuiltinString);
		EXPECT_EQ(NewStaticArray(BuiltinString), sa);
		EXPECT_EQ(sa->Size, 0u);
		EXPECT_EQ(sa->Kind, NAME_StaticArray);
		EXPECT_STREQ(sa->DescriptiveName(), "ResizableArray<String>");
	}

	TEST_F(CompoundTypeTest, ArraySavegameFormAndOversizedInput)
	{
		PArray *arr = NewArray(BuiltinSInt32, 3);
		int32_t values[3] = {1, -2, 3};
		JsonWriter w;
		arr->WriteValue(w.ar, "v", values);
		// Signed values are written in their unsigned 32-bit form: -2 becomes 4294967296 - 2 =
		// 4294967294.
		EXPECT_EQ(w.Finish(), "{\"v\":[1,4294967294,3]}");

		int32_t in[3] = {0, 0, 0};
		{
			// Declared before the reader, so it is destroyed after it and still catches what the
			// reader prints while reading or closing.
			CaptureOutput capture(2);
			JsonReader r("{\"v\":[9,8,7,6,5]}");
			EXPECT_TRUE(arr->ReadValue(r.ar, "v", in));
			EXPECT_NE(ObjTest::Printed.find("Array on disk (5) is bigger than in memory (3)\n"),
			          std::string::npos)
			    << ObjTest::Printed;
		}
		// The first three of the five saved values are kept and 6 and 5 are dropped. The read
		// still counts as a success.
		EXPECT_EQ(in[0], 9);
		EXPECT_EQ(in[2], 7);

		// A shorter saved array leaves the remaining elements alone.
		{
			JsonReader r("{\"v\":[4]}");
			EXPECT_TRUE(arr->ReadValue(r.ar, "v", in));
		}
		// The array held 9, 8, 7 from the read above. One saved element changes only the first,
		// leaving 4, 8, 7.
		EXPECT_EQ(in[0], 4);
		EXPECT_EQ(in[1], 8);
		{
			JsonReader r("{\"v\":[]}");
			// An empty saved array reports false, just like a missing key, so the result alone
			// does not tell the two apart.
			EXPECT_FALSE(arr->ReadValue(r.ar, "v", in));
		}
		{
			JsonReader r("{}");
			EXPECT_FALSE(arr->ReadValue(r.ar, "v", in));
		}
	}

	TEST_F(CompoundTypeTest, StructsAndTheirSavegameForm)
	{
		// A null scope means the global namespace. The scope is part of a struct's identity, so
		// one name can stand for different structs.
		EXPECT_EQ(NewStruct("CompoundGlobalStruct", nullptr)->Outer,
		          &NamespaceManager.GlobalNamespace->Symbols);
		PSymbolTable *scope = FreshScope();
		PStruct *s = NewStruct("CompoundSaveStruct", scope);
		EXPECT_EQ(NewStruct("CompoundSaveStruct", scope), s);
		EXPECT_NE(NewStruct("CompoundSaveStruct", nullptr), s);
		EXPECT_STREQ(s->DescriptiveName(), "Struct<CompoundSaveStruct>");
		EXPECT_STREQ(NewStruct("CompoundNative", nullptr, true)->DescriptiveName(),
		             "NativeStruct<CompoundNative>");
		PField *a = s->AddField("a", BuiltinSInt32);
		PField *str = s->AddField("s", BuiltinString);
		s->AddField("t", BuiltinSInt32, VARF_Transient);
		ASSERT_NE(a, nullptr);
		// The int fills bytes 0 to 3 and the string needs 8-byte alignment, so it starts at 8 and
		// ends at 16. The last int brings Size to 20, with no padding at the end.
		EXPECT_EQ(str->Offset, 8u);
		EXPECT_EQ(s->Size, 20u);
		EXPECT_EQ(s->Align, 8u);
		// A second field of the same name is refused with null, and the first one stays.
		EXPECT_EQ(s->AddField("a", BuiltinSInt32), nullptr);

		// Native mirror of the script struct, with its members at 0, 8 and 16. WriteValue and
		// ReadValue address it by the script offsets, so order and member sizes must match.
		struct Layout
		{
			int32_t a;
			FString s;
			int32_t t;
		} value{5, "txt", 9};
		// The compiler pads the 20 bytes to 24. A string that no longer takes 8 bytes would change
		// this sum and stop the build before the offsets drift apart.
		static_assert(sizeof(Layout) == 24);
		JsonWriter w;
		s->WriteValue(w.ar, "v", &value);
		std::string out = w.Finish();
		EXPECT_NE(out.find("\"a\":5"), std::string::npos) << out;
		EXPECT_NE(out.find("\"s\":\"txt\""), std::string::npos) << out;
		EXPECT_EQ(out.find("\"t\""), std::string::npos) << out;

		// The member t starts at 1 while the input offers 4, so an unchanged 1 proves that the
		// transient field was skipped.
		Layout back{0, "", 1};
		{
			CaptureOutput capture(1);
			// The unknown key stands first to show that it is reported and passed over without
			// stopping the fields after it.
			JsonReader r("{\"v\":{\"gone\":3,\"a\":12,\"s\":\"back\",\"t\":4}}");
			EXPECT_TRUE(s->ReadValue(r.ar, "v", &back));
			EXPECT_NE(ObjTest::Printed.find("Cannot find field gone in Struct<CompoundSaveStruct>\n"),
			          std::string::npos)
			    << ObjTest::Printed;
			EXPECT_NE(
			    ObjTest::Printed.find("Symbol t in Struct<CompoundSaveStruct> is not a serializable field\n"),
			    std::string::npos)
			    << ObjTest::Printed;
		}
		EXPECT_EQ(back.a, 12);
		EXPECT_STREQ(back.s.GetText(), "back");
		EXPECT_EQ(back.t, 1);
	}

	TEST_F(CompoundTypeTest, ObjectPointerSavegameForm)
	{
		PObjectPointer *op = NewObjectPointer(Derive(Root, "CompoundSavedThing"));
		DObject *obj = nullptr;
		JsonWriter w;
		op->WriteValue(w.ar, "v", &obj); // a null reference is left out of an object
		obj = SampleObject;
		op->WriteValue(w.ar, "s", &obj);
		// SampleObject is written as the fixed number -1 and not as an index. Only the key "s"
		// appears, since the null under "v" left nothing behind.
		EXPECT_EQ(w.Finish(), "{\"s\":-1}");

		JsonReader r("{\"s\":-1}");
		// Object references are resolved against what ReadObjects sets up, so it comes before the
		// first ReadValue.
		r.ar.ReadObjects(false);
		obj = nullptr;
		EXPECT_TRUE(op->ReadValue(r.ar, "s", &obj));
		EXPECT_EQ(obj, SampleObject);
		// The key is absent: the call reports false and leaves the earlier value in place instead
		// of clearing it.
		EXPECT_FALSE(op->ReadValue(r.ar, "v", &obj));
		EXPECT_EQ(obj, SampleObject);
	}

	TEST_F(CompoundTypeTest, PlainPointerWithoutHandlerIsSavedOnlyWhenNull)
	{
		// A pointee of its own: the handlers installed below stay with the type.
		PPointer *p = NewPointer(NewStruct("Unhandled", FreshScope()));
		int pointee = 0;
		void *value = &pointee;
		JsonWriter w;
		try
		{
			// The refusal has to come before anything reaches the output, because the same writer
			// is used again below and must then contain only the "handled" entry.
			p->WriteValue(w.ar, "v", &value);
			ADD_FAILURE() << "no error";
		}
		catch (const CRecoverableError &err)
		{
			EXPECT_STREQ(err.what(), "Attempt to save pointer to unhandled type Struct<Unhandled>");
		}
		// A null one names nothing and is saved as null.
		void *none = nullptr;
		JsonWriter nulls;
		p->WriteValue(nulls.ar, "n", &none);
		EXPECT_EQ(nulls.Finish(), "{\"n\":null}");
		JsonReader r("{\"v\":1}");
		EXPECT_FALSE(p->ReadValue(r.ar, "v", &value));

		// Once set, the handlers replace the default refusal. The reader stores the address it was
		// given, so the final comparison shows that it receives the pointer's own slot and not the
		// pointee.
		p->SetHandlers([](FSerializer &ar, const char *key, const void *) { ar.WriteString(key, "handled"); },
		               [](FSerializer &, const char *, void *addr)
		               {
			               *static_cast<void **>(addr) = addr;
			               return true;
		               });
		p->WriteValue(w.ar, "v", &value);
		EXPECT_EQ(w.Finish(), "{\"v\":\"handled\"}");
		EXPECT_TRUE(p->ReadValue(r.ar, "v", &value));
		EXPECT_EQ(value, &value);
	}

	TEST_F(CompoundTypeTest, DefaultConstructionAndPointerCollection)
	{
		PClassInfo *thing = Derive(Root, "CompoundCollectThing");
		PObjectPointer *op = NewObjectPointer(thing);
		PStruct *s = NewStruct("CompoundCollectStruct", nullptr);
		s->AddField("name", BuiltinString);     // 0
		s->AddField("target", op);              // 8
		s->AddField("others", NewArray(op, 2)); // 16, 24
		// Transient keeps a field out of savegames only: the collector still sees its object.
		s->AddField("unsaved", op, VARF_Transient); // 32
		// A native field is native code's to mark.
		s->AddNativeField("nativeheld", op, 40);

		FClassPointerList list;
		// The base offset of 100 is added to each field's offset: 8, 16, 24 and 32 give 108, 116,
		// 124 and 132. The native field would have given 140.
		s->CollectObjectPointers(nullptr, 100, &list);
		ASSERT_EQ(list.Size(), 4u);
		size_t offsets[4] = {list[0].first, list[1].first, list[2].first, list[3].first};
		// Sorted first, so the test does not depend on the order in which the fields are visited.
		std::sort(offsets, offsets + 4);
		EXPECT_EQ(offsets[0], 108u);
		EXPECT_EQ(offsets[1], 116u);
		EXPECT_EQ(offsets[2], 124u);
		EXPECT_EQ(offsets[3], 132u);
		EXPECT_EQ(list[0].second, op);

		// Plain pointers and scalars collect nothing.
		FClassPointerList none;
		NewPointer(BuiltinSInt32)->CollectObjectPointers(nullptr, 0, &none);
		BuiltinString->CollectObjectPointers(nullptr, 0, &none);
		EXPECT_EQ(none.Size(), 0u);

		// Raw storage for one struct at offset 8. Even with the native field at 40 counted, the
		// struct ends at 8 + 48 = 56, within the 64 bytes. The alignment keeps strings and
		// pointers on 8-byte addresses.
		alignas(8) uint8_t block[64];
		memset(block, 0, sizeof(block));
		FSpecialInitList special;
		NewArray(s, 1)->SetDefaultValue(block, 8, &special);
		ASSERT_EQ(special.Size(), 1u);
		EXPECT_EQ(special[0].first, BuiltinString);
		// The string is the struct's first field, so its offset is 8 + 0. Of all the fields, it
		// alone is listed for special initialization.
		EXPECT_EQ(special[0].second, 8);
		// A byte array runs no destructors, so the string built inside it has to be destroyed by
		// hand.
		BuiltinString->DestroyValue(block + 8);
	}

	TEST_F(CompoundTypeTest, PrototypesSwapFloatVectorsAndAreFoundByTheirStoredArrays)
	{
		TDynArray<PType *> rets = {BuiltinSInt32};
		TDynArray<PType *> args = {BuiltinFVector2, BuiltinFVector3, BuiltinFVector4};
		PPrototype *proto = NewPrototype(rets, args);
		ASSERT_EQ(proto->ArgumentTypes.Size(), 3u);
		// The float vectors of two and three components are stored as their double forms, while
		// the one of four is kept as passed.
		EXPECT_EQ(proto->ArgumentTypes[0], BuiltinVector2);
		EXPECT_EQ(proto->ArgumentTypes[1], BuiltinVector3);
		EXPECT_EQ(proto->ArgumentTypes[2], BuiltinFVector4);
		EXPECT_EQ(proto->Kind, NAME_Prototype);
		// The look-up compares the passed arrays with the stored ones. These arguments were
		// swapped on storing, so the same call does not match and makes another prototype. The
		// plain arguments below are stored unchanged and are found again.
		EXPECT_NE(NewPrototype(rets, args), proto);

		TDynArray<PType *> plain = {BuiltinFloat64, BuiltinString};
		PPrototype *p2 = NewPrototype(rets, plain);
		EXPECT_EQ(NewPrototype(rets, plain), p2);
		EXPECT_NE(NewPrototype(TDynArray<PType *>(), plain), p2);
	}

	TEST_F(CompoundTypeTest, FunctionPointerNamesAndIdentity)
	{
		PPrototype *empty = NewPrototype(TDynArray<PType *>(), TDynArray<PType *>());
		PFunctionPointer *fp = NewFunctionPointer(empty, TDynArray<uint32_t>(), Side_PlainData);
		EXPECT_STREQ(fp->DescriptiveName(), "Function<clearscope void (void)>");
		EXPECT_EQ(NewFunctionPointer(empty, TDynArray<uint32_t>(), Side_PlainData), fp);
		// The side is part of the identity, so the same prototype gives different types for
		// Side_PlainData and Side_Play.
		EXPECT_NE(NewFunctionPointer(empty, TDynArray<uint32_t>(), Side_Play), fp);
		EXPECT_TRUE(fp->isFunctionPointer());

		TDynArray<PType *> rets = {BuiltinSInt32};
		TDynArray<PType *> args = {BuiltinFloat64, BuiltinSInt32};
		PPrototype *proto = NewPrototype(rets, args);
		// The flags run parallel to the prototype's arguments: 0 belongs to the float and VARF_Out
		// to the int, which the name shows as "out". Different flags make a different type.
		PFunctionPointer *play = NewFunctionPointer(proto, TDynArray<uint32_t>{0, VARF_Out}, Side_Play);
		EXPECT_STREQ(play->DescriptiveName(), "Function<play SInt4 (Float8, out SInt4)>");
		EXPECT_EQ(NewFunctionPointer(proto, TDynArray<uint32_t>{0, VARF_Out}, Side_Play), play);
		EXPECT_NE(NewFunctionPointer(proto, TDynArray<uint32_t>{0, 0}, Side_Play), play);
		ASSERT_NE(play->SignatureFunction, nullptr);
		ASSERT_EQ(play->SignatureFunction->Variants.Size(), 1u);
		// The pointer type brings a signature function with one variant, in which the side has
		// become a function flag and the argument flags are repeated.
		EXPECT_EQ(play->SignatureFunction->Variants[0].Flags, uint32_t(VARF_Play));
		EXPECT_EQ(play->SignatureFunction->Variants[0].ArgNames.Size(), 2u);
		EXPECT_EQ(play->SignatureFunction->Variants[0].ArgFlags[1], uint32_t(VARF_Out));

		// Without a prototype the type stands for an unspecified function: it points to void and
		// has no signature function, so code using SignatureFunction must allow for null.
		PFunctionPointer *raw = NewFunctionPointer(nullptr, TDynArray<uint32_t>(), Side_Undetermined);
		EXPECT_STREQ(raw->DescriptiveName(), "Function<void>");
		EXPECT_EQ(raw->PointedType, BuiltinVoid);
		EXPECT_EQ(raw->SignatureFunction, nullptr);
		EXPECT_EQ(NewFunctionPointer(nullptr, TDynArray<uint32_t>(), Side_Undetermined), raw);
	}

	// Adds a class with one function, DoIt, and one variable, avariable, as targets for saved
	// function pointers. The names are fixed because the expected JSON and messages contain them.
	class FunctionPointerSaveTest : public CompoundTypeTest
	{
	protected:
		void SetUp() override
		{
			CompoundTypeTest::SetUp();
			Owner = Derive(Root, "FPOwner");
			PPrototype *empty = NewPrototype(TDynArray<PType *>(), TDynArray<PType *>());
			Pointer = NewFunctionPointer(empty, TDynArray<uint32_t>(), Side_PlainData);
			// The class outlives the test, so a function added earlier is reused. It is searched
			// for in this class only, without parents.
			Func = dynamic_cast<PFunction *>(Owner->VMType->Symbols.FindSymbol("DoIt", false));
			if (Func == nullptr)
			{
				Func = new PFunction(Owner->VMType, "DoIt");
				TDynArray<uint32_t> flags;
				TDynArray<FName> names;
				// The prototype takes no arguments, so the flag and name lists stay empty. The
				// variant must exist before Variants[0] is touched below.
				Func->AddVariant(empty, flags, names, nullptr, 0, 0);
				Owner->VMType->Symbols.AddSymbol(Func);
				Owner->VMType->AddField("avariable", BuiltinSInt32);
			}
			// The last test marks this shared function as virtual, so the flags are reset for each
			// test. Zero is also what makes its type print as "clearscope" in the expected
			// message.
			Func->Variants[0].Flags = 0;
		}

		// Reads {"v": json}; returns the result, the stored pointer and the error count.
		bool Read(const char *json, PFunction *&out, int &errors)
		{
			std::string doc = std::string("{\"v\":") + json + "}";
			JsonReader r(doc.c_str());
			bool res = Pointer->ReadValue(r.ar, "v", &out);
			// Taken here because the reader's destructor sets the count back to zero on return.
			errors = r.ar.ErrorCount;
			return res;
		}

		PClassInfo *Owner = nullptr;
		PFunctionPointer *Pointer = nullptr;
		PFunction *Func = nullptr;
	};

	TEST_F(FunctionPointerSaveTest, WritesClassAndFunctionNames)
	{
		PFunction *value = Func;
		JsonWriter w;
		Pointer->WriteValue(w.ar, "v", &value);
		value = nullptr;
		Pointer->WriteValue(w.ar, "n", &value);
		// A null function pointer is written as an explicit null, whereas a null object pointer is
		// left out of the object.
		EXPECT_EQ(w.Finish(), "{\"v\":{\"Class\":\"FPOwner\",\"Function\":\"DoIt\"},\"n\":null}");
	}

	TEST_F(FunctionPointerSaveTest, ResolvesThroughTheCompilersCast)
	{
		// Accepts any cast by returning the function unchanged. It is static because the service
		// stays installed until TearDown, after the test body's locals are gone.
		static struct FCastingCompiler : FNullScriptCompilerService
		{
			PFunction *CheckFunctionPointerCast(PFunction *f, PFunctionPointer *) override { return f; }
		} compiler;
		ScriptCompilerService.Install(&compiler);
		PFunction *out = nullptr;
		// Starts at -1 so that the later 0 must have come from the read.
		int errors = -1;
		EXPECT_TRUE(Read("{\"Class\":\"FPOwner\",\"Function\":\"DoIt\"}", out, errors));
		EXPECT_EQ(out, Func);
		EXPECT_EQ(errors, 0);

		// Preset to a real function to show that null is stored. A saved null is a valid value, so
		// the read succeeds.
		out = Func;
		EXPECT_TRUE(Read("null", out, errors));
		EXPECT_EQ(out, nullptr);
	}

	TEST_F(FunctionPointerSaveTest, UnresolvableRecordsReadAsNullAndCountOneError)
	{
		struct Case
		{
			const char *json;
			const char *message;
		};
		// Each record gets one step further than the one before: unknown class, unknown symbol,
		// symbol that is not a function, and last a function whose cast is refused. No casting
		// service is installed here, so the last one fails even though both types print alike.
		const Case cases[] = {
		    {"{\"Class\":\"FPNoSuchClass\",\"Function\":\"DoIt\"}",
		     "\x1cGFunction Pointer ('FPNoSuchClass::DoIt'): 'FPNoSuchClass' is not a valid class\n"},
		    {"{\"Class\":\"FPOwner\",\"Function\":\"Missing\"}",
		     "\x1cGFunction Pointer ('FPOwner::Missing'): symbol 'Missing' does not exist in class "
		     "'FPOwner'\n"},
		    {"{\"Class\":\"FPOwner\",\"Function\":\"avariable\"}",
		     "\x1cGFunction Pointer (FPOwner::avariable): 'avariable' in class 'FPOwner' is a variable, not "
		     "a function\n"},
		    {"{\"Class\":\"FPOwner\",\"Function\":\"DoIt\"}",
		     "\x1cGFunction Pointer (FPOwner::DoIt) has incompatible type (Pointer is 'Function<clearscope "
		     "void "
		     "(void)>', Function is 'Function<clearscope void (void)>')\n"},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.json);
			CaptureOutput capture;
			// Preset to a real function, so the null checked below shows that a failed read clears
			// the target instead of leaving it alone.
			PFunction *out = Func;
			int errors = 0;
			EXPECT_FALSE(Read(c.json, out, errors));
			EXPECT_EQ(out, nullptr);
			EXPECT_EQ(errors, 1);
			EXPECT_NE(ObjTest::Printed.find(c.message), std::string::npos) << ObjTest::Printed;
		}

		// Virtual and action functions are named as such.
		Func->Variants[0].Flags = VARF_Method | VARF_Virtual;
		// The same record as the last case above now gives a different message, because the flags
		// just set are tested for the kind of function.
		CaptureOutput capture;
		PFunction *out = nullptr;
		int errors = 0;
		EXPECT_FALSE(Read("{\"Class\":\"FPOwner\",\"Function\":\"DoIt\"}", out, errors));
		EXPECT_NE(ObjTest::Printed.find("is a virtual function, not a static function"), std::string::npos)
		    << ObjTest::Printed;
	}

} // namespace
