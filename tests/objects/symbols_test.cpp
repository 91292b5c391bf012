// Tests of symbols and symbol tables: look-up through parent chains, adding, replacing and
// deleting, field placement and bit fields, effective versions, function variants, namespace
// levels, field saving and loading by name, and the release of compile-time symbols.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/scriptruntime/objects/dobject.h"
#include "objtest_env.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"

namespace
{
	// Filled by the print hook below and shared by the tests that install it. It is not emptied
	// between tests, so a test must clear it before hooking, or text from an earlier test could
	// satisfy its searches.
	std::string Captured;

	// Appends instead of overwriting, so a message that is printed in several pieces can still be
	// found as one string. The return value is the byte length of the text passed in.
	int CaptureText(int, const char *text)
	{
		Captured += text;
		return int(strlen(text));
	}

	class SymbolTest : public ::testing::Test
	{
	protected:
		// The registry and the built-in types are set up once for the whole test program.
		void SetUp() override
		{
			// GoogleTest calls SetUp before each test, so both steps must tolerate repeats: a
			// non-null BuiltinSInt32 shows that the basic types already exist. The object model
			// comes first because the types are built on it.
			ObjTest::EnsureObjectModel();
			if (BuiltinSInt32 == nullptr) InitBasicTypes();
		}
	};

	TEST_F(SymbolTest, LookupWalksParentsAndAddingShadows)
	{
		// The outer table is declared first because the inner one keeps a pointer to it. Locals
		// are destroyed in reverse order, so the inner table goes while its parent still exists.
		PSymbolTable outer;
		PSymbolTable inner(&outer);
		PSymbol *a = outer.AddSymbol(new PSymbolType("Alpha", BuiltinSInt32));
		ASSERT_NE(a, nullptr);
		// OF_Released marks that the table has taken ownership of the symbol. The refused
		// duplicate further down lacks the flag, which is how a caller can tell that it still has
		// to dispose of it.
		EXPECT_TRUE(a->ObjectFlags & OF_Released);

		EXPECT_EQ(inner.FindSymbol("Alpha", true), a);
		EXPECT_EQ(inner.FindSymbol("alpha", true), a); // names ignore case
		EXPECT_EQ(inner.FindSymbol("Alpha", false), nullptr);
		PSymbolTable *holder = nullptr;
		EXPECT_EQ(inner.FindSymbolInTable("Alpha", holder), a);
		EXPECT_EQ(holder, &outer);
		EXPECT_EQ(inner.FindSymbolInTable("Nowhere", holder), nullptr);

		// A name taken only outside may be added here and hides the outer one.
		PSymbol *shadow = inner.AddSymbol(new PSymbolType("Alpha", BuiltinFloat64));
		ASSERT_NE(shadow, nullptr);
		EXPECT_EQ(inner.FindSymbol("Alpha", true), shadow);
		EXPECT_EQ(inner.FindSymbolInTable("Alpha", holder), shadow);
		EXPECT_EQ(holder, &inner);

		// The same name twice in one table is refused; the caller keeps the refused symbol.
		PSymbolType *dup = new PSymbolType("Alpha", BuiltinString);
		EXPECT_EQ(inner.AddSymbol(dup), nullptr);
		EXPECT_FALSE(dup->ObjectFlags & OF_Released);
		// No table took this symbol, so it is disposed of through Destroy. A symbol on which
		// Release has been called is deleted directly instead, as the next test does with its
		// stranger.
		dup->Destroy();

		// Cutting the parent link affects only names that the inner table does not hold itself.
		// The shadowing symbol is stored in the inner table, so it is still found, even though the
		// search flag asks for parents.
		inner.SetParent(nullptr);
		EXPECT_EQ(inner.FindSymbol("Alpha", true), shadow);
		outer.DestroyAll();
		EXPECT_EQ(outer.FindSymbol("Alpha", false), nullptr);
	}

	TEST_F(SymbolTest, ReplaceAndDelete)
	{
		PSymbolTable table;
		PSymbol *first = table.AddSymbol(new PSymbolType("Beta", BuiltinSInt32));
		PSymbolType *second = new PSymbolType("Beta", BuiltinFloat64);
		// The old entry is found by name and deleted, so the pointer in first dangles from here on
		// and must not be followed. The new symbol is released to the table just as AddSymbol
		// would do it.
		table.ReplaceSymbol(second);
		EXPECT_EQ(table.FindSymbol("Beta", false), second);
		EXPECT_TRUE(second->ObjectFlags & OF_Released);
		(void)first; // deleted by the replacement; the sanitizer build catches a leak or double free

		// Deleting a symbol that is not the stored one leaves the table alone.
		PSymbolType *stranger = new PSymbolType("Beta", BuiltinString);
		// Release takes the symbol out of the normal Destroy path, so the plain delete below is
		// the matching clean-up. It shares the stored symbol's name, which shows that DeleteSymbol
		// also compares the pointer.
		stranger->Release();
		table.DeleteSymbol(stranger);
		EXPECT_EQ(table.FindSymbol("Beta", false), second);
		delete stranger;

		table.DeleteSymbol(second);
		EXPECT_EQ(table.FindSymbol("Beta", false), nullptr);
	}

	TEST_F(SymbolTest, FieldPlacementFollowsAlignment)
	{
		PSymbolTable table;
		// Starting at size 1 forces padding. The 4-byte int is moved from offset 1 up to 4 and
		// ends at 8; the double then fits at 8 without padding and ends at 16. The alignment rises
		// from 1 to 4 and then to 8, the largest of the members.
		unsigned size = 1, align = 1;
		PField *i = table.AddFieldSymbol("i", BuiltinSInt32, 0, size, &align, 3);
		ASSERT_NE(i, nullptr);
		EXPECT_EQ(i->Offset, 4u);
		EXPECT_EQ(size, 8u);
		EXPECT_EQ(align, 4u);
		EXPECT_EQ(i->BitValue, -1);
		EXPECT_EQ(i->mDefFileNo, 3);
		PField *d = table.AddFieldSymbol("d", BuiltinFloat64, VARF_ReadOnly, size, &align);
		EXPECT_EQ(d->Offset, 8u);
		EXPECT_EQ(d->Flags, uint32_t(VARF_ReadOnly));
		EXPECT_EQ(size, 16u);
		EXPECT_EQ(align, 8u);

		// A taken name gives null, though the size has grown.
		EXPECT_EQ(table.AddFieldSymbol("i", BuiltinSInt16, 0, size, nullptr), nullptr);
		// The 2-byte field would have gone at offset 16, so the size becomes 18. Placement is done
		// before the name is tested, so a caller that gets null must not treat the size as
		// unchanged. The null alignment pointer is accepted.
		EXPECT_EQ(size, 18u);
		EXPECT_EQ(table.FindSymbol("i", false), i);

		PField *native = table.AddNativeFieldSymbol("n", BuiltinSInt32, 200, VARF_ReadOnly, 0, 2);
		ASSERT_NE(native, nullptr);
		EXPECT_EQ(native->Offset, 200u);
		// A native field keeps the offset the caller gives, with no size to update. VARF_Native
		// and VARF_Transient are added to the caller's flags, and the transient bit is what makes
		// WriteFieldValues skip a field.
		EXPECT_EQ(native->Flags, uint32_t(VARF_ReadOnly | VARF_Native | VARF_Transient));
		EXPECT_EQ(native->mDefFileNo, 2);
		EXPECT_EQ(table.AddNativeFieldSymbol("n", BuiltinSInt32, 204, 0, 0), nullptr);
	}

	TEST_F(SymbolTest, BitFieldsNarrowToTheirByte)
	{
		struct Case
		{
			PType *type;
			int bitvalue;
			size_t offset;
			int bit;
		};
		// With the highest set bit n, the field moves to byte 8 + n / 8 and bit n % 8. For 0x100,
		// n is 8, giving byte 9 and bit 0; for 0x80000000, n is 31, giving byte 11 and bit 7. This
		// matches little-endian storage, where the low byte comes first.
		const Case cases[] = {
		    {BuiltinSInt32, 1, 8, 0},      {BuiltinSInt32, 0x80, 8, 7},
		    {BuiltinSInt32, 0x100, 9, 0},  {BuiltinUInt32, int(0x80000000u), 11, 7},
		    {BuiltinSInt16, 0x8000, 9, 7}, {BuiltinSInt32, 0x6, 8, 2}, // the highest set bit counts
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.bitvalue);
			PField *f = new PField("flag", c.type, 0, 8, c.bitvalue);
			EXPECT_EQ(f->Offset, c.offset);
			EXPECT_EQ(f->BitValue, c.bit);
			// The declared integer type serves to check the range of the bit; afterwards the field
			// is a bool, so it is accessed as the single byte that holds the bit.
			EXPECT_EQ(f->Type, BuiltinBool);
			f->Destroy();
		}
		// A bit value of 0 means an ordinary field: the type and offset stay as given, and
		// BitValue is -1 because 0 would be a valid bit number.
		PField *whole = new PField("whole", BuiltinSInt16, 0, 8, 0);
		EXPECT_EQ(whole->BitValue, -1);
		EXPECT_EQ(whole->Offset, 8u);
		EXPECT_EQ(whole->Type, BuiltinSInt16);
		whole->Destroy();

		struct Bad
		{
			PType *type;
			int bitvalue;
		};
		// Each entry breaks one rule. Bool and Name are refused although both carry the integer
		// flag, 0x10000 is bit 16 of a 16-bit type, 0x100 is bit 8 of an 8-bit type, and a double
		// has no bits to address.
		const Bad bad[] = {
		    {BuiltinBool, 1}, {BuiltinSInt16, 0x10000}, {BuiltinSInt8, 0x100},
		    {BuiltinName, 1}, {BuiltinFloat64, 1},
		};
		for (const Bad &b : bad)
		{
			SCOPED_TRACE(b.type->DescriptiveName());
			try
			{
				// The constructor throws, so no pointer comes back and there is nothing to
				// destroy. The line after it is reached only when the error is missing.
				new PField("badbits", b.type, 0, 0, b.bitvalue);
				ADD_FAILURE() << "no error";
			}
			catch (const CRecoverableError &err)
			{
				EXPECT_STREQ(err.what(), "Trying to create an invalid bit field element: badbits");
			}
		}
	}

	TEST_F(SymbolTest, EffectiveVersion)
	{
		PStruct *st = NewStruct("VersionedStruct", nullptr);
		st->Version = {4, 2, 0};
		PField *f = new PField("v", st);
		// The effective version is the higher of the field's own and its type's: 4.1.9 yields to
		// the struct's 4.2.0, while 4.3.0 and 4.2.1 win. The last case shows that the third number
		// is compared too.
		f->mVersion = {4, 1, 9};
		EXPECT_EQ(f->EffectiveVersion(), (VersionInfo{4, 2, 0}));
		f->mVersion = {4, 3, 0};
		EXPECT_EQ(f->EffectiveVersion(), (VersionInfo{4, 3, 0}));
		f->mVersion = {4, 2, 1};
		EXPECT_EQ(f->EffectiveVersion(), (VersionInfo{4, 2, 1}));
		// For a deprecated field the own version is when it was deprecated: only the type's counts.
		f->Flags |= VARF_Deprecated;
		f->mVersion = {9, 0, 0};
		EXPECT_EQ(f->EffectiveVersion(), (VersionInfo{4, 2, 0}));
		f->Destroy();
	}

	TEST_F(SymbolTest, FunctionVariants)
	{
		PStruct *owner = NewStruct("FuncOwner", nullptr);
		TDynArray<PType *> rets;
		TDynArray<PType *> args = {NewPointer(owner), BuiltinSInt32};
		PPrototype *proto = NewPrototype(rets, args);

		PFunction *func = new PFunction(owner, "Method");
		TDynArray<uint32_t> flags = {0, VARF_Optional};
		TDynArray<FName> names = {NAME_self, "amountleft"};
		// The first variant gets 0, its index in Variants. The flag and name arrays are handed
		// over and come back empty, so a caller that adds another variant with named arguments
		// must fill them again.
		EXPECT_EQ(func->AddVariant(proto, flags, names, nullptr, VARF_Method, 0), 0u);
		EXPECT_EQ(flags.Size(), 0u);
		EXPECT_EQ(names.Size(), 0u);
		// This reference points into the Variants array, which has room for one entry. Adding a
		// second variant can move the storage, so the checks after that index the array again
		// instead of using v.
		const PFunction::Variant &v = func->Variants[0];
		EXPECT_EQ(v.Proto, proto);
		EXPECT_EQ(v.SelfClass, owner);
		ASSERT_EQ(v.ArgFlags.Size(), 2u);
		EXPECT_EQ(v.ArgFlags[1], uint32_t(VARF_Optional));
		EXPECT_STREQ(v.ArgNames[1].GetChars(), "amountleft");
		EXPECT_TRUE(v.DeprecationMessage.IsEmpty());
		EXPECT_EQ(func->GetImplicitArgs(), 1);
		// Nearly every script function has one variant: it takes room for that one alone.
		EXPECT_EQ(func->Variants.Max(), 1u);

		// Only a struct or class behind the first argument makes a self type.
		TDynArray<PType *> intargs = {NewPointer(BuiltinSInt32)};
		// VARF_Method is set here too, yet the first argument points to an int, so SelfClass stays
		// null. The array has to grow for this variant, and the checks below make sure that the
		// first one kept its self type and argument names.
		func->AddVariant(NewPrototype(rets, intargs), flags, names, nullptr, VARF_Method, 0);
		EXPECT_EQ(func->Variants[1].SelfClass, nullptr);
		EXPECT_EQ(func->Variants[0].SelfClass, owner);
		EXPECT_STREQ(func->Variants[0].ArgNames[1].GetChars(), "amountleft");
		func->Destroy();

		struct Case
		{
			int flags;
			int implicit;
		};
		for (Case c :
		     {Case{0, 0}, Case{VARF_Method, 1}, Case{VARF_Method | VARF_Action, 3}, Case{VARF_Native, 0}})
		{
			PFunction *f = new PFunction(nullptr, "Implicit");
			TDynArray<uint32_t> fl;
			TDynArray<FName> nm;
			// The implicit argument count comes from the variant's flags, so a null prototype and
			// empty arrays are enough. A method has 1, an action method 3, and a function with
			// neither flag has 0, native or not.
			f->AddVariant(nullptr, fl, nm, nullptr, c.flags, 0);
			EXPECT_EQ(f->GetImplicitArgs(), c.implicit) << c.flags;
			f->Destroy();
		}
		PFunction *novariants = new PFunction(nullptr, "Empty");
		EXPECT_EQ(novariants->GetImplicitArgs(), 0);
		novariants->Destroy();
	}

	TEST_F(SymbolTest, OtherSymbolKinds)
	{
		PSymbolConstString *str = new PSymbolConstString("Greeting", FString("hello"));
		EXPECT_EQ(str->ValueType, BuiltinString);
		EXPECT_STREQ(str->Str.GetText(), "hello");
		str->Destroy();

		PSymbolTable table;
		unsigned size = 0;
		PField *flags = table.AddFieldSymbol("flags", BuiltinSInt32, 0, size);
		TDynArray<PField *> fields = {flags};
		PProperty *prop = new PProperty("Prop", fields);
		EXPECT_EQ(fields.Size(), 0u);
		ASSERT_EQ(prop->Variables.Size(), 1u);
		EXPECT_EQ(prop->Variables[0], flags);
		PPropFlag *pf = new PPropFlag("@flagdef@shootable", flags, 4, true);
		// Despite its name, Offset holds a pointer to the field that contains the flag, not a
		// number of bytes. The 4 in bitval is kept exactly as passed.
		EXPECT_EQ(pf->Offset, flags);
		EXPECT_EQ(pf->bitval, 4);
		EXPECT_TRUE(pf->decorateOnly);
		// These two were put in no table, so the test destroys them itself. The field they refer
		// to belongs to the table and must not be destroyed here.
		prop->Destroy();
		pf->Destroy();
	}

	TEST_F(SymbolTest, NamespaceLevelsFindTheirParentByFile)
	{
		PNamespace *global = NamespaceManager.GlobalNamespace;
		ASSERT_NE(global, nullptr);
		EXPECT_EQ(global->FileNum, 0);
		EXPECT_EQ(NamespaceManager.AllNamespaces[0], global);
		unsigned before = NamespaceManager.AllNamespaces.Size();
		PNamespace *two = NamespaceManager.NewNamespace(2);
		PNamespace *five = NamespaceManager.NewNamespace(5);
		PNamespace *three = NamespaceManager.NewNamespace(3);
		// The registry lives for the whole program, so earlier levels may exist; with only the
		// global one the parent of file 2 is the global namespace.
		ASSERT_NE(two->Parent, nullptr);
		EXPECT_LE(two->Parent->FileNum, 2);
		if (before == 1)
		{
			EXPECT_EQ(two->Parent, global);
		}
		EXPECT_EQ(five->Parent, two);
		// File 3 is created after file 5 but still gets file 2 as its parent, so the parent is
		// chosen by file number and not by order of creation. The list itself keeps creation
		// order, which is why file 3 is its last entry.
		EXPECT_EQ(three->Parent, two);
		EXPECT_EQ(three->Symbols.ParentSymbolTable, &two->Symbols);

		two->Symbols.AddSymbol(new PSymbolType("NsVisible", BuiltinSInt32));
		EXPECT_NE(three->Symbols.FindSymbol("NsVisible", true), nullptr);
		EXPECT_EQ(five->Symbols.FindSymbol("NsVisible", false), nullptr);
		EXPECT_EQ(NamespaceManager.AllNamespaces.Size(), before + 3);
		EXPECT_EQ(NamespaceManager.AllNamespaces.Last(), three);
	}

	TEST_F(SymbolTest, WriteAndReadFieldValuesByName)
	{
		PSymbolTable table;
		unsigned size = 0;
		// Four ints starting from size 0 land at offsets 0, 4, 8 and 12, so they match data[0] to
		// data[3] in this order. The type symbol added afterwards takes no room.
		table.AddFieldSymbol("hp", BuiltinSInt32, 0, size);
		table.AddFieldSymbol("nosave", BuiltinSInt32, VARF_NoSave, size);
		table.AddFieldSymbol("meta", BuiltinSInt32, VARF_Meta, size);
		table.AddFieldSymbol("tmp", BuiltinSInt32, VARF_Transient, size);
		table.AddSymbol(new PSymbolType("atype", BuiltinSInt32));
		int32_t data[4] = {100, 1, 2, 3};

		FSerializer w;
		ASSERT_TRUE(w.OpenWriter(false));
		table.WriteFieldValues(w, data);
		EXPECT_STREQ(w.GetOutput(), "{\"hp\":100}");
		w.Close();

		const char *json = "{\"old\":1,\"hp\":7,\"tmp\":5,\"meta\":6,\"atype\":2,\"nosave\":9}";
		FSerializer r;
		ASSERT_TRUE(r.OpenReader(json, strlen(json)));
		Captured.clear();
		PrintStringFunc old = SetPrintStringHook(CaptureText);
		int olddev = DeveloperLevel;
		DeveloperLevel = 1;
		// The call succeeds because hp and nosave are loaded, although the other four keys are
		// refused. Each refused key is skipped with a message, and data[2] and data[3] keep their
		// old values.
		EXPECT_TRUE(table.ReadFieldValues(r, data, "TestClass"));
		// The developer level and the hook are global, so they are restored before the results are
		// checked. Between setting and restoring them no ASSERT may be used, as it would return
		// early and leave them changed.
		DeveloperLevel = olddev;
		SetPrintStringHook(old);
		r.Close();
		EXPECT_EQ(data[0], 7);
		EXPECT_EQ(data[1], 9); // not saved, but a saved value is still read
		EXPECT_EQ(data[2], 2);
		EXPECT_EQ(data[3], 3);
		EXPECT_NE(Captured.find("Cannot find field old in TestClass\n"), std::string::npos) << Captured;
		EXPECT_NE(Captured.find("Symbol tmp in TestClass is not a serializable field\n"), std::string::npos);
		EXPECT_NE(Captured.find("Symbol meta in TestClass is not a serializable field\n"), std::string::npos);
		EXPECT_NE(Captured.find("Symbol atype in TestClass is not a field\n"), std::string::npos);

		// No keys at all counts as success; only unknown keys does not.
		FSerializer e;
		ASSERT_TRUE(e.OpenReader("{}", 2));
		EXPECT_TRUE(table.ReadFieldValues(e, data, "TestClass"));
		e.Close();
		FSerializer u;
		ASSERT_TRUE(u.OpenReader("{\"zz\":1}", 8));
		EXPECT_FALSE(table.ReadFieldValues(u, data, "TestClass"));
		u.Close();
	}

	TEST_F(SymbolTest, ReleaseGlobalSymbolsKeepsWhatTheGameNeeds)
	{
		PClassInfo *root = RUNTIME_CLASS(DObject);
		NewClassType(root);
		PClassInfo *cls = PClassInfo::FindClass("ReleaseTestClass");
		// Classes stay registered for the life of the program, so a repeated run has to reuse the
		// one that FindClass returns.
		if (cls == nullptr) cls = root->CreateDerivedClass("ReleaseTestClass", root->Size);
		ASSERT_NE(cls, nullptr);
		PSymbolTable &members = cls->VMType->Symbols;
		cls->VMType->AddField("keptfield", BuiltinSInt32);
		members.AddSymbol(new PFunction(cls->VMType, "KeptFunction"));
		members.AddSymbol(new PPropFlag("@flagdef@kept", nullptr, 1, false));
		members.AddSymbol(new PSymbolConstNumeric("GoneConst", BuiltinSInt32, 5));
		members.AddSymbol(new PSymbolType("GoneType", BuiltinSInt32));
		TDynArray<PField *> none;
		members.AddSymbol(new PProperty("GoneProp", none));
		PSymbolTable &global = NamespaceManager.GlobalNamespace->Symbols;
		ASSERT_NE(global.FindSymbol("Int", false), nullptr);
		// The release empties the global namespace for the rest of the program: keep its type
		// names to put them back afterwards.
		TDynArray<std::pair<FName, PType *>> typenames;
		{
			// The release deletes the symbols themselves, so the names and type pointers are
			// copied out beforehand. Only PSymbolType entries are collected; symbols of other
			// kinds in this namespace are not restored.
			TMapIterator<FName, PSymbol *> it(global.Symbols);
			TMapIterator<FName, PSymbol *>::Pair *pair;
			while (it.Next(pair))
			{
				if (auto *st = dynamic_cast<PSymbolType *>(pair->Value))
					typenames.Push({st->SymbolName, st->Type});
			}
		}

		Captured.clear();
		PrintStringFunc old = SetPrintStringHook(CaptureText);
		int olddev = DeveloperLevel;
		DeveloperLevel = 4;
		ReleaseGlobalSymbols();
		DeveloperLevel = olddev;
		SetPrintStringHook(old);

		EXPECT_NE(cls->FindSymbol("keptfield", true), nullptr);
		EXPECT_NE(cls->FindSymbol("KeptFunction", true), nullptr);
		EXPECT_NE(members.FindSymbol("@flagdef@kept", false), nullptr);
		EXPECT_EQ(members.FindSymbol("GoneConst", false), nullptr);
		EXPECT_EQ(members.FindSymbol("GoneType", false), nullptr);
		EXPECT_EQ(members.FindSymbol("GoneProp", false), nullptr);
		EXPECT_EQ(NamespaceManager.GlobalNamespace->Symbols.FindSymbol("Int", false), nullptr);
		EXPECT_NE(NamespaceManager.GlobalNamespace, nullptr);
		// Built-in integer constants are not in a container type: they stay.
		EXPECT_NE(BuiltinSInt32->Symbols.FindSymbol(NAME_Max, false), nullptr);
		EXPECT_NE(Captured.find(" symbols removed after compilation\n"), std::string::npos) << Captured;
		// Later look-ups such as "byte" or "float" in the global namespace depend on this step.
		// The checks above use EXPECT, so the names are put back even when one of them fails.
		for (auto &entry : typenames)
			global.AddSymbol(new PSymbolType(entry.first, entry.second));
	}

} // namespace
