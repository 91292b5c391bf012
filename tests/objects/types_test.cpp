// Tests of the type system's core: interning in the type table, the built-in types and their
// layout, value storage and loading per scalar type, savegame forms, and the "typetable" listing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "objtest_env.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/utility/services/soundservice.h"

namespace
{
	// Types that a test creates stay in the type table for the tests after it. Expectations about
	// the table as a whole must therefore be computed from its current contents, and new types
	// need an identity of their own.
	class TypeCoreTest : public ::testing::Test
	{
	protected:
		// The registry and the built-in types are set up once for the whole test program.
		void SetUp() override
		{
			ObjTest::EnsureObjectModel();
			if (BuiltinSInt32 == nullptr) InitBasicTypes();
		}
	};

	// The JSON text of one value written under the key "v".
	std::string WriteOne(PType *type, const void *addr)
	{
		FSerializer ar;
		EXPECT_TRUE(ar.OpenWriter(false));
		type->WriteValue(ar, "v", addr);
		// The text is copied into a string before Close, because the pointer from GetOutput refers
		// to the writer's own buffer.
		std::string out = ar.GetOutput();
		ar.Close();
		return out;
	}

	// Hands back what ReadValue returned, so a caller can tell a value that was read from one that
	// was missing or of the wrong kind. The JSON must be an object holding the value under the key
	// "v".
	bool ReadOne(PType *type, const char *json, void *addr)
	{
		FSerializer ar;
		EXPECT_TRUE(ar.OpenReader(json, strlen(json)));
		bool res = type->ReadValue(ar, "v", addr);
		// Some callers pass bad values on purpose. The count is cleared so that Close does not
		// meet errors that the test expected.
		ar.ErrorCount = 0;
		ar.Close();
		return res;
	}

	TEST_F(TypeCoreTest, BuiltinScalarsHaveTheirLayoutNamesAndOpcodes)
	{
		struct Case
		{
			PType *type;
			const char *name;
			unsigned size, align;
			uint32_t flags;
			int load, store, move, regtype;
			bool memberonly;
		};
		// Signed and unsigned narrow integers share a store opcode but load differently, because
		// the sign matters only when a small value is widened to a register. The 32-bit pair
		// shares both. Types marked as member-only are narrower than their register, though the
		// one-byte Bool is not marked. The 8-byte strings and pointers assume a 64-bit build.
		const Case cases[] = {
		    {BuiltinSInt8, "SInt1", 1, 1, TypeFlag_Scalar | TypeFlag_Int, OP_LB, OP_SB, OP_MOVE, REGT_INT,
		     true},
		    {BuiltinUInt8, "UInt1", 1, 1, TypeFlag_Scalar | TypeFlag_Int, OP_LBU, OP_SB, OP_MOVE, REGT_INT,
		     true},
		    {BuiltinSInt16, "SInt2", 2, 2, TypeFlag_Scalar | TypeFlag_Int, OP_LH, OP_SH, OP_MOVE, REGT_INT,
		     true},
		    {BuiltinUInt16, "UInt2", 2, 2, TypeFlag_Scalar | TypeFlag_Int, OP_LHU, OP_SH, OP_MOVE, REGT_INT,
		     true},
		    {BuiltinSInt32, "SInt4", 4, 4, TypeFlag_Scalar | TypeFlag_Int, OP_LW, OP_SW, OP_MOVE, REGT_INT,
		     false},
		    {BuiltinUInt32, "UInt4", 4, 4, TypeFlag_Scalar | TypeFlag_Int, OP_LW, OP_SW, OP_MOVE, REGT_INT,
		     false},
		    {BuiltinBool, "Bool", 1, 1, TypeFlag_Scalar | TypeFlag_Int | TypeFlag_IntLike, OP_LBU, OP_SB,
		     OP_MOVE, REGT_INT, false},
		    {BuiltinName, "Name", 4, 4, TypeFlag_Scalar | TypeFlag_Int | TypeFlag_IntLike, OP_LW, OP_SW,
		     OP_MOVE, REGT_INT, false},
		    {BuiltinFloat32, "Float4", 4, 4, TypeFlag_Scalar | TypeFlag_Float, OP_LSP, OP_SSP, OP_MOVEF,
		     REGT_FLOAT, true},
		    {BuiltinFloat64, "Float8", 8, 8, TypeFlag_Scalar | TypeFlag_Float, OP_LDP, OP_SDP, OP_MOVEF,
		     REGT_FLOAT, false},
		    {BuiltinString, "String", 8, 8, TypeFlag_Scalar, OP_LS, OP_SS, OP_MOVES, REGT_STRING, false},
		    {BuiltinNullPtr, "NullPointer", 8, 8, TypeFlag_Scalar | TypeFlag_Pointer, OP_LP, OP_SP, OP_MOVEA,
		     REGT_POINTER, false},
		    {BuiltinState, "Pointer<State>", 8, 8, TypeFlag_Scalar | TypeFlag_Pointer, OP_LP, OP_SP, OP_MOVEA,
		     REGT_POINTER, false},
		    {BuiltinVoid, "Type", 0, 1, 0, 0, 0, 0, REGT_NIL, false},
		    {BuiltinError, "Type", 0, 1, 0, 0, 0, 0, REGT_NIL, false},
		    {BuiltinAuto, "Type", 0, 2, 0, 0, 0, 0, REGT_NIL, false},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			ASSERT_NE(c.type, nullptr);
			EXPECT_STREQ(c.type->DescriptiveName(), c.name);
			EXPECT_EQ(c.type->Size, c.size);
			EXPECT_EQ(c.type->Align, c.align);
			// The flags are compared as a whole, so an extra flag fails the test just as a missing
			// one does.
			EXPECT_EQ(c.type->Flags, c.flags);
			EXPECT_EQ(c.type->LoadOp, c.load);
			EXPECT_EQ(c.type->StoreOp, c.store);
			EXPECT_EQ(c.type->MoveOp, c.move);
			EXPECT_EQ(c.type->RegType, c.regtype);
			EXPECT_EQ(c.type->MemberOnly, c.memberonly);
		}
		EXPECT_STREQ(BuiltinRawFunction->DescriptiveName(), "Raw Function Pointer");
		EXPECT_STREQ(BuiltinVoidPtr->DescriptiveName(), "Pointer<Type>");
		EXPECT_STREQ(BuiltinVMFunctionPtr->DescriptiveName(), "Pointer<NativeStruct<VMFunction>>");
		EXPECT_STREQ(BuiltinFontPtr->DescriptiveName(), "Pointer<NativeStruct<Font>>");
		EXPECT_STREQ(BuiltinColorStruct->DescriptiveName(), "Struct<@ColorStruct>");
		EXPECT_STREQ(BuiltinStringStruct->DescriptiveName(), "NativeStruct<Stringstruct>");
		EXPECT_TRUE(BuiltinSInt32->IsNumeric());
		// Name carries TypeFlag_Int like the real integers, so that flag alone does not make a
		// type numeric. Code that wants arithmetic types must ask IsNumeric.
		EXPECT_FALSE(BuiltinName->IsNumeric());
		EXPECT_TRUE(BuiltinFloat64->IsNumeric());
		EXPECT_FALSE(BuiltinString->IsNumeric());
	}

	TEST_F(TypeCoreTest, IntegerAndFloatConstants)
	{
		auto intconst = [](PType *type, FName name)
		{
			// EXPECT is used because GoogleTest's ASSERT macros need a function that returns void.
			// A missing constant therefore gives 0, which could equal an expected minimum, but the
			// failure has already been recorded by then.
			auto *sym = dynamic_cast<PSymbolConstNumeric *>(type->Symbols.FindSymbol(name, false));
			EXPECT_NE(sym, nullptr);
			return sym != nullptr ? sym->Value : 0;
		};
		EXPECT_EQ(intconst(BuiltinSInt8, NAME_Min), -128);
		EXPECT_EQ(intconst(BuiltinSInt8, NAME_Max), 127);
		EXPECT_EQ(intconst(BuiltinUInt16, NAME_Max), 65535);
		EXPECT_EQ(intconst(BuiltinSInt32, NAME_Min), INT32_MIN);
		// The maximum is held in a signed value with all bits set, which reads as -1. The cast
		// turns it back into 4294967295 for the comparison.
		EXPECT_EQ(uint32_t(intconst(BuiltinUInt32, NAME_Max)), 0xFFFFFFFFu);
		EXPECT_EQ(intconst(BuiltinUInt32, NAME_Min), 0);

		auto *fmax = dynamic_cast<PSymbolConstNumeric *>(BuiltinFloat32->Symbols.FindSymbol(NAME_Max, false));
		ASSERT_NE(fmax, nullptr);
		EXPECT_EQ(fmax->ValueType, BuiltinFloat32);
		// This is the largest float widened to double. Widening is exact, so the two can be
		// compared without a tolerance.
		EXPECT_EQ(fmax->Float, 3.4028234663852886e+38);
		auto *nan = dynamic_cast<PSymbolConstNumeric *>(BuiltinFloat64->Symbols.FindSymbol(NAME_NaN, false));
		ASSERT_NE(nan, nullptr);
		EXPECT_TRUE(std::isnan(nan->Float));
		auto *dig = dynamic_cast<PSymbolConstNumeric *>(BuiltinFloat64->Symbols.FindSymbol(NAME_Dig, false));
		ASSERT_NE(dig, nullptr);
		// Constants that count digits or exponents are integers even when they belong to a
		// floating-point type, so the value must be read from Value and not from Float.
		EXPECT_EQ(dig->ValueType, BuiltinSInt32);
		EXPECT_EQ(dig->Value, 15);
		EXPECT_EQ(intconst(BuiltinFloat32, NAME_Min_Exp), -125);
		EXPECT_EQ(intconst(BuiltinFloat64, NAME_Max_10_Exp), 308);
	}

	TEST_F(TypeCoreTest, VectorStructsLayoutAndAliases)
	{
		struct Case
		{
			PStruct *type;
			unsigned size, align;
			int regcount, load, store, move;
		};
		// Each size is the register count times the component size, such as 3 * 8 = 24 for Vector3
		// and 3 * 4 = 12 for FVector3, and the alignment is that of one component. Float and
		// double forms share a move opcode because they look the same once in registers; only
		// loading and storing differ.
		const Case cases[] = {
		    {BuiltinVector2, 16, 8, 2, OP_LV2, OP_SV2, OP_MOVEV2},
		    {BuiltinVector3, 24, 8, 3, OP_LV3, OP_SV3, OP_MOVEV3},
		    {BuiltinVector4, 32, 8, 4, OP_LV4, OP_SV4, OP_MOVEV4},
		    {BuiltinFVector2, 8, 4, 2, OP_LFV2, OP_SFV2, OP_MOVEV2},
		    {BuiltinFVector3, 12, 4, 3, OP_LFV3, OP_SFV3, OP_MOVEV3},
		    {BuiltinFVector4, 16, 4, 4, OP_LFV4, OP_SFV4, OP_MOVEV4},
		    {BuiltinQuat, 32, 8, 4, OP_LV4, OP_SV4, OP_MOVEV4},
		    {BuiltinFQuat, 16, 4, 4, OP_LFV4, OP_SFV4, OP_MOVEV4},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.type->DescriptiveName());
			EXPECT_EQ(c.type->Size, c.size);
			EXPECT_EQ(c.type->Align, c.align);
			EXPECT_EQ(c.type->RegCount, c.regcount);
			EXPECT_EQ(c.type->RegType, REGT_FLOAT);
			EXPECT_EQ(c.type->LoadOp, c.load);
			EXPECT_EQ(c.type->StoreOp, c.store);
			EXPECT_EQ(c.type->MoveOp, c.move);
			EXPECT_TRUE(c.type->IsOrdered);
			EXPECT_EQ(c.type->Kind, NAME_Struct);
		}
		auto *z = dynamic_cast<PField *>(BuiltinVector3->Symbols.FindSymbol(NAME_Z, false));
		ASSERT_NE(z, nullptr);
		EXPECT_EQ(z->Offset, 16u);
		auto *xyz = dynamic_cast<PField *>(BuiltinQuat->Symbols.FindSymbol(NAME_XYZ, false));
		ASSERT_NE(xyz, nullptr);
		// XYZ covers the same memory as the first three components of the quaternion. It is
		// transient so that savegames do not hold those numbers twice.
		EXPECT_EQ(xyz->Offset, 0u);
		EXPECT_EQ(xyz->Type, BuiltinVector3);
		EXPECT_TRUE(xyz->Flags & VARF_Transient);

		// Colour channels lie in memory byte order.
		const char *channels[] = {"b", "g", "r", "a"};
		for (int i = 0; i < 4; i++)
		{
			auto *f = dynamic_cast<PField *>(BuiltinColorStruct->Symbols.FindSymbol(channels[i], false));
			ASSERT_NE(f, nullptr);
			// Blue is at byte 0 and alpha at byte 3, so the struct read as a little-endian 32-bit
			// number has the form 0xAARRGGBB. Changing the order would swap channels wherever a
			// colour is treated as one integer.
			EXPECT_EQ(f->Offset, size_t(i));
		}
		EXPECT_EQ(BuiltinColorStruct->Size, 4u);
	}

	TEST_F(TypeCoreTest, BuiltinTypeNamesInGlobalNamespace)
	{
		PSymbolTable &global = NamespaceManager.GlobalNamespace->Symbols;
		struct Case
		{
			const char *name;
			PType *type;
		};
		// The script name "float" means the 64-bit type, the same as "double". The 32-bit type has
		// to be asked for as "float32".
		const Case cases[] = {
		    {"sbyte", BuiltinSInt8},   {"byte", BuiltinUInt8},        {"uint", BuiltinUInt32},
		    {"float", BuiltinFloat64}, {"double", BuiltinFloat64},    {"float32", BuiltinFloat32},
		    {"state", BuiltinState},   {"fvector3", BuiltinFVector3}, {"fquat", BuiltinFQuat},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			auto *sym = dynamic_cast<PSymbolType *>(global.FindSymbol(c.name, false));
			ASSERT_NE(sym, nullptr);
			EXPECT_EQ(sym->Type, c.type);
		}
	}

	TEST_F(TypeCoreTest, IntegerValueStorage)
	{
		uint8_t buf[8];
		// The fill pattern makes a write that is too wide visible: after one byte is stored,
		// buf[1] must still be 0xAA. The same stored byte 0xFF then reads as -1 when signed and
		// 255 when unsigned.
		memset(buf, 0xAA, sizeof(buf));
		BuiltinSInt8->SetValueInt(buf, -1);
		EXPECT_EQ(buf[0], 0xFF);
		EXPECT_EQ(buf[1], 0xAA);
		EXPECT_EQ(BuiltinSInt8->GetValueInt(buf), -1);
		EXPECT_EQ(BuiltinUInt8->GetValueInt(buf), 255);

		// The fraction is cut off toward zero, so -3.9 becomes -3 and not -4. As 16 bits that is
		// 0xFFFD, which the unsigned type reads as 65533.
		BuiltinSInt16->SetValueFloat(buf, -3.9);
		EXPECT_EQ(BuiltinSInt16->GetValueInt(buf), -3);
		EXPECT_EQ(BuiltinUInt16->GetValueInt(buf), 65533);
		EXPECT_EQ(BuiltinSInt16->GetValueFloat(buf), -3.0);

		// An 8-byte integer stores the value sign-extended and reads back its low 32 bits.
		PInt int64(8, false);
		int64.SetValueInt(buf, -2);
		int64_t stored;
		memcpy(&stored, buf, 8);
		EXPECT_EQ(stored, -2);
		// The value has bit 32 set and 5 in its low half. Reading drops the upper half, so the
		// result is 5 and not a clamped maximum. The bytes go through memcpy because buf has no
		// 8-byte alignment.
		stored = (int64_t(1) << 32) + 5;
		memcpy(buf, &stored, 8);
		EXPECT_EQ(int64.GetValueInt(buf), 5);

		// Sizes the VM has no registers for store and read nothing.
		PInt odd(3, false);
		// The fill differs from the 0 that is stored next, so an unchanged byte proves that
		// nothing was written. Such a type has no load opcode, yet it still gets the integer move
		// opcode.
		memset(buf, 0x11, sizeof(buf));
		odd.SetValueInt(buf, 0);
		EXPECT_EQ(buf[0], 0x11);
		EXPECT_EQ(odd.GetValueInt(buf), 0);
		EXPECT_EQ(odd.LoadOp, 0);
		EXPECT_EQ(odd.MoveOp, OP_MOVE);

		// Out-of-range doubles saturate instead of being undefined.
		BuiltinSInt32->SetValueFloat(buf, 1e20);
		EXPECT_EQ(BuiltinSInt32->GetValueInt(buf), INT32_MAX);
		BuiltinSInt32->SetValueFloat(buf, NAN);
		EXPECT_EQ(BuiltinSInt32->GetValueInt(buf), 0);
	}

	TEST_F(TypeCoreTest, BoolAndFloatValueStorage)
	{
		uint8_t b = 7;
		BuiltinBool->SetValueInt(&b, 42);
		EXPECT_EQ(b, 1);
		BuiltinBool->SetValueFloat(&b, 0.0);
		EXPECT_EQ(b, 0);
		// NaN does not equal zero, so it counts as true.
		BuiltinBool->SetValueFloat(&b, NAN);
		EXPECT_EQ(b, 1);
		b = 2;
		// Storing through the setters reduces any non-zero value to 1, but reading returns the
		// byte as it is. Code that compares a bool with 1 would go wrong on a byte of 2, which
		// loading a savegame can produce.
		EXPECT_EQ(BuiltinBool->GetValueInt(&b), 2);

		float f;
		BuiltinFloat32->SetValueFloat(&f, 0.1);
		EXPECT_EQ(f, 0.1f);
		// Precision is lost when the value is stored, so the result is 0.1f widened to double,
		// which is not equal to the double 0.1.
		EXPECT_EQ(BuiltinFloat32->GetValueFloat(&f), double(0.1f));
		double d;
		BuiltinFloat64->SetValueInt(&d, -7);
		EXPECT_EQ(d, -7.0);
		d = -2.75;
		EXPECT_EQ(BuiltinFloat64->GetValueInt(&d), -2);
	}

	TEST_F(TypeCoreTest, StringConstructionAndSpecialList)
	{
		alignas(FString) uint8_t block[32];
		FSpecialInitList special;
		// Constructs an empty string in the raw bytes at base + 8 and records the type and that
		// offset in the list. The block is aligned for FString, so offsets that are multiples of 8
		// suit it.
		BuiltinString->SetDefaultValue(block, 8, &special);
		ASSERT_EQ(special.Size(), 1u);
		EXPECT_EQ(special[0].first, BuiltinString);
		EXPECT_EQ(special[0].second, 8);
		FString *str = reinterpret_cast<FString *>(block + 8);
		EXPECT_STREQ(str->GetText(), "");
		*str = "hello";
		BuiltinString->InitializeValue(block + 16, str);
		EXPECT_STREQ(reinterpret_cast<FString *>(block + 16)->GetText(), "hello");
		// The strings live in a plain byte array that runs no destructors, so each constructed
		// value must be destroyed by hand. The copy at 16 and the original at 8 are separate
		// objects and each needs its own call.
		BuiltinString->DestroyValue(block + 16);
		BuiltinString->DestroyValue(block + 8);

		// Without a base only the list grows.
		BuiltinString->SetDefaultValue(nullptr, 24, &special);
		EXPECT_EQ(special.Size(), 2u);
	}

	TEST_F(TypeCoreTest, IntegerSavegameForms)
	{
		int32_t i32 = -1;
		// A 32-bit signed value is written in its unsigned form, while the 16-bit one below keeps
		// its minus sign. The reader must therefore turn 4294967295 back into -1; clamping it to
		// the int range would break negative values in savegames.
		EXPECT_EQ(WriteOne(BuiltinSInt32, &i32), "{\"v\":4294967295}");
		int32_t back = 0;
		EXPECT_TRUE(ReadOne(BuiltinSInt32, "{\"v\":4294967295}", &back));
		EXPECT_EQ(back, -1);

		int16_t i16 = -1;
		EXPECT_EQ(WriteOne(BuiltinSInt16, &i16), "{\"v\":-1}");
		uint8_t u8 = 255;
		EXPECT_EQ(WriteOne(BuiltinUInt8, &u8), "{\"v\":255}");
		uint8_t flag = 1;
		EXPECT_EQ(WriteOne(BuiltinBool, &flag), "{\"v\":1}");

		// Doubles are truncated toward zero; a bool takes the truncated byte as it is.
		EXPECT_TRUE(ReadOne(BuiltinSInt32, "{\"v\":3.9}", &back));
		EXPECT_EQ(back, 3);
		EXPECT_TRUE(ReadOne(BuiltinSInt32, "{\"v\":-3.9}", &back));
		EXPECT_EQ(back, -3);
		EXPECT_TRUE(ReadOne(BuiltinBool, "{\"v\":2.7}", &flag));
		EXPECT_EQ(flag, 2);

		// Absent or not a number: false, memory unchanged.
		back = 77;
		EXPECT_FALSE(ReadOne(BuiltinSInt32, "{\"w\":1}", &back));
		EXPECT_FALSE(ReadOne(BuiltinSInt32, "{\"v\":\"x\"}", &back));
		EXPECT_EQ(back, 77);

		PInt odd(3, false);
		uint8_t buf[4] = {1, 2, 3, 4};
		// An unsupported size writes no key at all instead of a placeholder. Reading such a type
		// fails even when the key is present.
		EXPECT_EQ(WriteOne(&odd, buf), "{}");
		EXPECT_FALSE(ReadOne(&odd, "{\"v\":1}", buf));

		PInt u64(8, true);
		uint64_t big = 0xFFFFFFFFFFFFFFFFull;
		// All 64 bits survive, so the number does not pass through a double on its way out; that
		// would round it up to 18446744073709551616.
		EXPECT_EQ(WriteOne(&u64, &big), "{\"v\":18446744073709551615}");
	}

	TEST_F(TypeCoreTest, FloatStringAndNameSavegameForms)
	{
		double d = 0.5;
		EXPECT_EQ(WriteOne(BuiltinFloat64, &d), "{\"v\":0.5}");
		float f = 0;
		EXPECT_TRUE(ReadOne(BuiltinFloat32, "{\"v\":16777217}", &f));
		// 16777217 is 2^24 + 1, which a float cannot hold. It lies halfway between two floats and
		// is rounded to the even one, 16777216.
		EXPECT_EQ(f, 16777216.0f);
		EXPECT_TRUE(ReadOne(BuiltinFloat64, "{\"v\":-4}", &d));
		EXPECT_EQ(d, -4.0);
		EXPECT_FALSE(ReadOne(BuiltinFloat64, "{\"v\":null}", &d));
		EXPECT_EQ(d, -4.0);

		FString s = "abc";
		EXPECT_EQ(WriteOne(BuiltinString, &s), "{\"v\":\"abc\"}");
		EXPECT_TRUE(ReadOne(BuiltinString, "{\"v\":\"xyz\"}", &s));
		EXPECT_STREQ(s.GetText(), "xyz");
		EXPECT_FALSE(ReadOne(BuiltinString, "{}", &s));
		EXPECT_STREQ(s.GetText(), "xyz");

		// The variable holds an index into the name table, but the savegame holds the text.
		// Reading looks the text up again, so a saved name does not depend on the index it had
		// when it was written.
		int name = FName("SomeTypeTestName").GetIndex();
		EXPECT_EQ(WriteOne(BuiltinName, &name), "{\"v\":\"SomeTypeTestName\"}");
		EXPECT_TRUE(ReadOne(BuiltinName, "{\"v\":\"AnotherTypeTestName\"}", &name));
		EXPECT_STREQ(GNameTable.GetText(name), "AnotherTypeTestName");
	}

	TEST_F(TypeCoreTest, SoundSavegameFormUsesTheSoundTable)
	{
		struct FChatSound : FNullSoundService
		{
			const char *SoundName(int id) override { return id == 3 ? "misc/chat" : nullptr; }
			int FindSound(const char *name) override { return *name == 0 ? 0 : 3; }
		} sounds;
		SoundService.Install(&sounds);
		int id = 0;
		EXPECT_EQ(WriteOne(BuiltinSound, &id), "{\"v\":\"\"}");
		id = 3;
		EXPECT_EQ(WriteOne(BuiltinSound, &id), "{\"v\":\"misc/chat\"}");
		id = 9;
		EXPECT_TRUE(ReadOne(BuiltinSound, "{\"v\":\"misc/chat\"}", &id));
		EXPECT_EQ(id, 3);
		EXPECT_TRUE(ReadOne(BuiltinSound, "{\"v\":\"\"}", &id));
		EXPECT_EQ(id, 0);
		// The installed service is a local object, so it must be removed before the function
		// returns or the global would point to dead memory. Only EXPECT is used above, so a failed
		// check cannot skip this line.
		SoundService.Install(nullptr);
	}

	TEST_F(TypeCoreTest, TextureAndTranslationIdsKeepTheirValueWhenAbsent)
	{
		int32_t tex = 12;
		// Unlike plain integers, which report false for a missing key, these id types report
		// success and leave the value alone. A caller cannot tell from the result whether the key
		// was there.
		EXPECT_TRUE(ReadOne(BuiltinTextureID, "{}", &tex));
		EXPECT_EQ(tex, 12);
		int32_t trans = 5;
		EXPECT_TRUE(ReadOne(BuiltinTranslationID, "{}", &trans));
		EXPECT_EQ(trans, 5);
		int32_t sprite = 8;
		EXPECT_TRUE(ReadOne(BuiltinSpriteID, "{}", &sprite));
		// The sprite type also reports success for a missing key but resets the value, so 8
		// becomes 0. It does not share the keep-the-old-value rule of the two types above.
		EXPECT_EQ(sprite, 0);
	}

	TEST_F(TypeCoreTest, EnumsAreNeverShared)
	{
		PEnum *a = NewEnum("Colours", nullptr);
		PEnum *b = NewEnum("Colours", nullptr);
		EXPECT_NE(a, b);
		EXPECT_STREQ(a->DescriptiveName(), "Enum<Colours>");
		// A null outer scope is replaced by the symbol table of the global namespace, so Outer is
		// not null afterwards.
		EXPECT_EQ(a->Outer, &NamespaceManager.GlobalNamespace->Symbols);
		EXPECT_EQ(a->Kind, NAME_Enum);
		EXPECT_EQ(a->Flags & TypeFlag_IntLike, uint32_t(TypeFlag_IntLike));
	}

	TEST_F(TypeCoreTest, FindTypeReturnsTheNewestMatchAndTheBucket)
	{
		// An element type of its own, so that the array is new on every run.
		PStruct *elem = NewStruct("FindTypeElement", &NamespaceManager.NewNamespace(1000)->Symbols);
		// The starting value lies outside the table, so the checks below prove that FindType fills
		// in the bucket even when it finds no type. An insertion can then use that bucket without
		// computing the hash again.
		size_t bucket = 9999;
		EXPECT_EQ(TypeTable.FindType(NAME_Array, reinterpret_cast<intptr_t>(elem), 7777, &bucket), nullptr);
		EXPECT_EQ(bucket, FTypeTable::Hash(NAME_Array, reinterpret_cast<intptr_t>(elem), 7777));
		EXPECT_LT(bucket, FTypeTable::HASH_SIZE);
		PArray *arr = NewArray(elem, 7777);
		// A new type becomes the head of its bucket's chain. A search from the head thus meets the
		// newest match first.
		EXPECT_EQ(TypeTable.TypeHash[bucket], arr);
		EXPECT_EQ(TypeTable.FindType(NAME_Array, reinterpret_cast<intptr_t>(elem), 7777, nullptr), arr);
		// The kind is part of the identity.
		EXPECT_EQ(TypeTable.FindType(NAME_StaticArray, reinterpret_cast<intptr_t>(elem), 7777, nullptr),
		          nullptr);
	}

	TEST_F(TypeCoreTest, HashFollowsTheKindRotation)
	{
		// Every other kind: (not (p1 xor r)) + p2 * M, modulo the bucket count.
		const uint64_t M = 961748927;
		// The kind goes into the upper 32 bits, so it does not overlap a small first parameter
		// such as 1000. The sum is made in unsigned 64-bit arithmetic, where overflow wraps; a
		// wider or signed type would give another bucket.
		uint64_t r = uint64_t(NAME_Array) << 32;
		uint64_t expect = (~(uint64_t(1000) ^ r) + 3 * M) % 1021;
		EXPECT_EQ(FTypeTable::Hash(NAME_Array, 1000, 3), expect);
	}

	TEST_F(TypeCoreTest, TypetableCommandListsEveryBucketAndTheStatistics)
	{
		// The table's contents depend on which tests ran before, so the expected figures are
		// counted here by walking each chain through HashNext.
		int total = 0, used = 0, maxlen = 0;
		for (PType *head : TypeTable.TypeHash)
		{
			int len = 0;
			for (PType *t = head; t != nullptr; t = t->HashNext)
				len++;
			total += len;
			used += len != 0;
			if (len > maxlen) maxlen = len;
		}
		const std::string out = ObjTest::RunCommand("typetable");
		// Searching backwards from position 0 can match only at the very start, so this checks
		// that the output begins with bucket 0. The index is padded to four characters, which is
		// why bucket 1020 has no leading space.
		EXPECT_EQ(out.rfind("   0:", 0), 0u);
		EXPECT_NE(out.find("\n1020:"), std::string::npos);
		char expect[200];
		snprintf(expect, sizeof(expect), "Used buckets: %d/1021 (%.2f%%) for %d entries\n", used,
		         used / 1021.0 * 100, total);
		EXPECT_NE(out.find(expect), std::string::npos) << out.substr(out.size() > 800 ? out.size() - 800 : 0);
		snprintf(expect, sizeof(expect), "Max bucket size: %d\n", maxlen);
		EXPECT_NE(out.find(expect), std::string::npos);
		snprintf(expect, sizeof(expect), "Buckets of len 0: %d (-1.00%%)\n", 1021 - used);
		EXPECT_NE(out.find(expect), std::string::npos);
		EXPECT_NE(out.find(" -> Float8"), std::string::npos);
		// 1021 bucket lines and the statistics.
		size_t lines = 0;
		for (char c : out)
			lines += c == '\n';
		// The statistics take four fixed lines plus one for each chain length from 0 to maxlen,
		// hence maxlen + 1. With a longest chain of 3 the total would be 1021 + 4 + 4 = 1029.
		EXPECT_EQ(lines, 1021u + 4u + size_t(maxlen) + 1u);
	}

} // namespace
