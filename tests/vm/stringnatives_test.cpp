// Tests of the String natives and the VM formatter, called through VMCall as compiled script
// code would call them: byte and character access, searching, editing in place, case mapping,
// splitting, number conversion, Format/AppendFormat with their aborts, and ThrowAbortException.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/utility/stringtable.h"
#include "framework/utility/dynarray.h"
#include "testscope.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "vmtest_abort.h"

// Calls the string natives with argument slots built by hand and checks the bytes, numbers and
// abort texts that result. Natives with fixed arguments mostly go through CallInt, CallString and
// CallVoid, which differ in the result slot they offer. Variadic ones go through CallVariadic,
// which adds the type list at the end; Format and FormatAbort put the format string in front
// first. Strings travel as addresses of FString objects, so those must outlive the call, and the
// natives that edit in place change them there.
#define STRING_NATIVE(name) extern VMFunction *FStringStruct_##name##_VMPtr;
STRING_NATIVE(ByteAt)
STRING_NATIVE(CharCodeAt)
STRING_NATIVE(CharAt)
STRING_NATIVE(CodePointCount)
STRING_NATIVE(GetNextCodePoint)
STRING_NATIVE(CharUpper)
STRING_NATIVE(CharLower)
STRING_NATIVE(ToUpper)
STRING_NATIVE(ToLower)
STRING_NATIVE(MakeUpper)
STRING_NATIVE(MakeLower)
STRING_NATIVE(Left)
STRING_NATIVE(Mid)
STRING_NATIVE(Truncate)
STRING_NATIVE(Remove)
STRING_NATIVE(DeleteLastCharacter)
STRING_NATIVE(AppendCharacter)
STRING_NATIVE(IndexOf)
STRING_NATIVE(LastIndexOf)
STRING_NATIVE(RightIndexOf)
STRING_NATIVE(Replace)
STRING_NATIVE(Substitute)
STRING_NATIVE(StripLeft)
STRING_NATIVE(StripRight)
STRING_NATIVE(StripLeftRight)
STRING_NATIVE(Filter)
STRING_NATIVE(Split)
STRING_NATIVE(ToInt)
STRING_NATIVE(ToDouble)
STRING_NATIVE(Format)
STRING_NATIVE(AppendFormat)
#undef STRING_NATIVE
extern VMFunction *FStringTable_Localize_VMPtr;
extern VMFunction *DObject_ThrowAbortException_VMPtr;

namespace
{
	class StringNatives : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }
	};

	// One variadic argument: its slot and its register type.
	struct VArg
	{
		VMValue Value;
		uint8_t Type;

		VArg(int i) : Value(i), Type(REGT_INT) {}
		VArg(double f) : Value(f), Type(REGT_FLOAT) {}
		// The address of an FString picks this constructor even without const, so a string that is
		// passed as self has to be cast to void * to get the pointer type.
		VArg(const FString *s) : Value(s), Type(REGT_STRING) {}
		VArg(void *p) : Value(p), Type(REGT_POINTER) {}
	};

	// Calls a variadic native with the slots the call emitter would build: the values, then the
	// type list of all of them.
	int CallVariadic(VMFunction *func, std::vector<VArg> args, VMReturn *ret, int numret)
	{
		std::vector<VMValue> params;
		std::vector<uint8_t> types;
		for (const VArg &a : args)
		{
			params.push_back(a.Value);
			types.push_back(a.Type);
		}
		// The list describes the slots before it, not its own. Format("%d", {5}) passes three
		// slots, the format, 5 and the list, whose types are string and int. `types` must outlive
		// the call, since the slot holds only its address.
		params.push_back(VMValue(static_cast<const void *>(types.data())));
		return VMCall(func, params.data(), int(params.size()), ret, numret);
	}

	FString Format(const char *format, std::vector<VArg> values)
	{
		FString fmt = format;
		values.insert(values.begin(), VArg(&fmt));
		FString result;
		VMReturn ret(&result);
		CallVariadic(FStringStruct_Format_VMPtr, values, &ret, 1);
		return result;
	}

	std::string FormatAbort(const char *format, std::vector<VArg> values)
	{
		return AbortOf([&] { Format(format, values); });
	}

	const std::string FormatFailed = "VM execution aborted: string format failed. ";

	int CallInt(VMFunction *func, std::vector<VMValue> params)
	{
		// A native that writes nothing leaves -12345, which the tests never expect, unlike 0 or
		// -1.
		int result = -12345;
		VMReturn ret(&result);
		VMCall(func, params.data(), int(params.size()), &ret, 1);
		return result;
	}

	FString CallString(VMFunction *func, std::vector<VMValue> params)
	{
		FString result = "unset";
		VMReturn ret(&result);
		VMCall(func, params.data(), int(params.size()), &ret, 1);
		return result;
	}

	void CallVoid(VMFunction *func, std::vector<VMValue> params)
	{
		VMCall(func, params.data(), int(params.size()), nullptr, 0);
	}

	std::string Bytes(const FString &s)
	{
		// Uses the stored length, so bytes after an embedded NUL are compared as well.
		return std::string(s.GetText(), s.Length());
	}
} // namespace

TEST_F(StringNatives, RegisteredWithTheirDirectForms)
{
	int methods = 0;
	for (const AFuncDesc &d : NativeFunctionTable)
	{
		if (strcmp(d.ClassName, "FStringStruct") != 0) continue;
		++methods;
		// These four must have no direct form and can be reached only through the VM wrapper; the
		// other FStringStruct entries must have one. The comparison below checks both ways.
		const bool wrapperOnly = !strcmp(d.FuncName, "Format") || !strcmp(d.FuncName, "AppendFormat") ||
		                         !strcmp(d.FuncName, "AppendCharacter") ||
		                         !strcmp(d.FuncName, "DeleteLastCharacter");
		EXPECT_EQ(d.DirectNative == nullptr, wrapperOnly) << d.FuncName;
	}
	EXPECT_EQ(methods, 31);
	EXPECT_NE(FStringTable_Localize_VMPtr, nullptr);
	EXPECT_NE(DObject_ThrowAbortException_VMPtr, nullptr);
	EXPECT_STREQ(DObject_ThrowAbortException_VMPtr->QualifiedName, "Object.ThrowAbortException");
}

TEST_F(StringNatives, ByteAndCharacterAccess)
{
	FString s = "a\xE9";
	// ByteAt reads the byte as unsigned, CharCodeAt as signed: 0xE9 is 233, or 233 - 256 = -23.
	EXPECT_EQ(CallInt(FStringStruct_ByteAt_VMPtr, {&s, 1}), 233);
	EXPECT_EQ(CallInt(FStringStruct_CharCodeAt_VMPtr, {&s, 1}), -23);
	EXPECT_EQ(CallInt(FStringStruct_ByteAt_VMPtr, {&s, 0}), 'a');
	for (int index : {-1, 2})
	{
		EXPECT_EQ(CallInt(FStringStruct_ByteAt_VMPtr, {&s, index}), 0) << index;
		EXPECT_EQ(CallInt(FStringStruct_CharCodeAt_VMPtr, {&s, index}), 0) << index;
	}
	EXPECT_EQ(Bytes(CallString(FStringStruct_CharAt_VMPtr, {&s, 1})), "\xE9");
	EXPECT_EQ(Bytes(CallString(FStringStruct_CharAt_VMPtr, {&s, -1})), "");
	EXPECT_EQ(Bytes(CallString(FStringStruct_CharAt_VMPtr, {&s, 2})), "");
}

TEST_F(StringNatives, CodePoints)
{
	FString e = "\xC3\xA9"; // é
	int results[2] = {-1, -1};
	VMReturn ret[2] = {VMReturn(&results[0]), VMReturn(&results[1])};
	std::vector<VMValue> params = {&e, 0};
	EXPECT_EQ(VMCall(FStringStruct_GetNextCodePoint_VMPtr, params.data(), 2, ret, 2), 2);
	EXPECT_EQ(results[0], 233);
	EXPECT_EQ(results[1], 2);
	// At the end of the text the code point is 0, but the position still moves on to 3; a loop has
	// to stop on the code point or the length, not on a position that stays put.
	params[1] = VMValue(2);
	VMCall(FStringStruct_GetNextCodePoint_VMPtr, params.data(), 2, ret, 2);
	EXPECT_EQ(results[0], 0);
	EXPECT_EQ(results[1], 3);
	// Positions outside the text read nothing.
	EXPECT_EQ(CallInt(FStringStruct_GetNextCodePoint_VMPtr, {&e, -7}), 0);
	EXPECT_EQ(CallInt(FStringStruct_GetNextCodePoint_VMPtr, {&e, 1000}), 0);

	FString mixed = "a\xC3\xA9\xE9z"; // a, é (UTF-8), é (Latin-1), z
	EXPECT_EQ(CallInt(FStringStruct_CodePointCount_VMPtr, {&mixed}), 4);
	FString withnul("ab\0cd", 5);
	EXPECT_EQ(CallInt(FStringStruct_CodePointCount_VMPtr, {&withnul}), 2);
}

TEST_F(StringNatives, CaseMapping)
{
	EXPECT_EQ(CallInt(FStringStruct_CharUpper_VMPtr, {'a'}), 'A');
	EXPECT_EQ(CallInt(FStringStruct_CharUpper_VMPtr, {0xE9}), 0xC9);
	EXPECT_EQ(CallInt(FStringStruct_CharLower_VMPtr, {0x0416}), 0x0436); // Cyrillic Zhe
	EXPECT_EQ(CallInt(FStringStruct_CharUpper_VMPtr, {-5}), -5);
	EXPECT_EQ(CallInt(FStringStruct_CharUpper_VMPtr, {0x10000}), 0x10000);

	FString latin = "\xE9";
	// MakeUpper reads the lone byte as é and writes É in UTF-8, two bytes; ToUpper, working in
	// place, leaves such a byte as it is.
	EXPECT_EQ(Bytes(CallString(FStringStruct_MakeUpper_VMPtr, {&latin})), "\xC3\x89");
	CallVoid(FStringStruct_ToUpper_VMPtr, {&latin});
	EXPECT_EQ(Bytes(latin), "\xE9");

	// The literal is split because the e after \x9F would be read as another hex digit. The letter
	// ß has no capital here and keeps its two bytes through the upper-case mapping.
	FString word = "Stra\xC3\x9F"
	               "e AbC";
	EXPECT_EQ(Bytes(CallString(FStringStruct_MakeLower_VMPtr, {&word})), "stra\xC3\x9F"
	                                                                     "e abc");
	FString shared = word; // in-place mapping must not reach the copy
	CallVoid(FStringStruct_ToUpper_VMPtr, {&word});
	EXPECT_EQ(Bytes(word), "STRA\xC3\x9F"
	                       "E ABC");
	CallVoid(FStringStruct_ToLower_VMPtr, {&word});
	EXPECT_EQ(Bytes(word), "stra\xC3\x9F"
	                       "e abc");
	EXPECT_EQ(Bytes(shared), "Stra\xC3\x9F"
	                         "e AbC");
}

TEST_F(StringNatives, SubstringsTakeUnsignedLengths)
{
	FString s = "abcdef";
	// A length of -1 becomes 4294967295 and so means the rest of the text. A position of -1 is
	// likewise far behind the end and gives nothing, as does position 6, the length itself.
	struct Case
	{
		int Position, Length;
		const char *Mid;
	} mids[] = {{-1, 2, ""}, {6, 2, ""}, {1, -1, "bcdef"}, {2, 2, "cd"}, {4, 100, "ef"}};
	for (const Case &c : mids)
	{
		EXPECT_EQ(Bytes(CallString(FStringStruct_Mid_VMPtr, {&s, c.Position, c.Length})), c.Mid)
		    << c.Position;
	}
	EXPECT_EQ(Bytes(CallString(FStringStruct_Left_VMPtr, {&s, -1})), "abcdef");
	EXPECT_EQ(Bytes(CallString(FStringStruct_Left_VMPtr, {&s, 2})), "ab");

	struct Edit
	{
		VMFunction **Func;
		// Remove takes a position and a count: {1, 2} drops bc and leaves adef, {2, -1} drops
		// everything from c on, and {6, 1} starts at the end and drops nothing.
		std::vector<int> Args;
		const char *Result;
	} edits[] = {
	    {&FStringStruct_Truncate_VMPtr, {-1}, "abcdef"}, {&FStringStruct_Truncate_VMPtr, {3}, "abc"},
	    {&FStringStruct_Truncate_VMPtr, {0}, ""},        {&FStringStruct_Remove_VMPtr, {2, -1}, "ab"},
	    {&FStringStruct_Remove_VMPtr, {1, 2}, "adef"},   {&FStringStruct_Remove_VMPtr, {6, 1}, "abcdef"},
	    {&FStringStruct_Remove_VMPtr, {3, 3}, "abc"},
	};
	for (const Edit &e : edits)
	{
		FString t = s;
		std::vector<VMValue> params = {&t};
		for (int a : e.Args)
			params.push_back(a);
		CallVoid(*e.Func, params);
		EXPECT_EQ(Bytes(t), e.Result);
		EXPECT_EQ(Bytes(s), "abcdef"); // the shared original is untouched
	}
}

TEST_F(StringNatives, LastCharacterAndAppendCharacter)
{
	// A whole UTF-8 sequence goes at once: aé loses two bytes, and an empty text stays empty.
	struct Case
	{
		const char *Text, *After;
	} cases[] = {{"a\xC3\xA9", "a"}, {"\xC3\xA9", ""}, {"a", ""}, {"", ""}, {"ab", "a"}};
	for (const Case &c : cases)
	{
		FString s = c.Text;
		CallVoid(FStringStruct_DeleteLastCharacter_VMPtr, {&s});
		EXPECT_EQ(Bytes(s), c.After) << c.Text;
	}

	FString s = "x";
	// -5, 0 and 0x110000 append nothing, while 0xD800 is written as three bytes although it is a
	// surrogate; 0x20AC gives E2 82 AC.
	for (int cp : {0x20AC, -5, 0, 0x110000, int('y'), 0xD800})
	{
		CallVoid(FStringStruct_AppendCharacter_VMPtr, {&s, cp});
	}
	EXPECT_EQ(Bytes(s), "x\xE2\x82\xACy\xED\xA0\x80");
}

TEST_F(StringNatives, Searches)
{
	FString abc = "abc", abcabc = "abcabc", b = "b", bc = "bc", empty = "", missing = "zz";
	EXPECT_EQ(CallInt(FStringStruct_IndexOf_VMPtr, {&abc, &b, 10}), -1);
	EXPECT_EQ(CallInt(FStringStruct_IndexOf_VMPtr, {&abc, &empty, 1}), 1);
	EXPECT_EQ(CallInt(FStringStruct_IndexOf_VMPtr, {&abcabc, &bc, 2}), 4);
	EXPECT_EQ(CallInt(FStringStruct_IndexOf_VMPtr, {&abcabc, &missing, 0}), -1);
	// A negative start must not read before the text.
	EXPECT_EQ(CallInt(FStringStruct_IndexOf_VMPtr, {&abc, &b, -100}), 1);

	// LastIndexOf returns the index of the match's last character, 5 for the bc at 4. The bound is
	// exclusive: with 5 that match no longer fits and the one ending at 2 is found. A bound of -1
	// means the end of the text.
	EXPECT_EQ(CallInt(FStringStruct_LastIndexOf_VMPtr, {&abcabc, &bc, 0x7FFFFFFF}), 5);
	EXPECT_EQ(CallInt(FStringStruct_LastIndexOf_VMPtr, {&abcabc, &bc, -1}), 5);
	EXPECT_EQ(CallInt(FStringStruct_LastIndexOf_VMPtr, {&abcabc, &bc, 5}), 2);
	EXPECT_EQ(CallInt(FStringStruct_LastIndexOf_VMPtr, {&abcabc, &missing, 100}), -1);
	EXPECT_EQ(CallInt(FStringStruct_LastIndexOf_VMPtr, {&abc, &empty, 100}), 2);

	// RightIndexOf returns the index of the match's first character, and its bound limits where a
	// match may start: with 3 the bc at 4 is out and the one at 1 is found. Here -1 finds nothing.
	EXPECT_EQ(CallInt(FStringStruct_RightIndexOf_VMPtr, {&abcabc, &bc, 0x7FFFFFFF}), 4);
	EXPECT_EQ(CallInt(FStringStruct_RightIndexOf_VMPtr, {&abcabc, &bc, 3}), 1);
	EXPECT_EQ(CallInt(FStringStruct_RightIndexOf_VMPtr, {&abcabc, &bc, -1}), -1);
	EXPECT_EQ(CallInt(FStringStruct_RightIndexOf_VMPtr, {&abc, &abcabc, 0}), -1);
}

TEST_F(StringNatives, ReplaceDoesNotRescan)
{
	FString a = "a", aa = "aa", empty = "", x = "x";
	for (VMFunction *func : {FStringStruct_Replace_VMPtr, FStringStruct_Substitute_VMPtr})
	{
		FString s = "aaa";
		FString shared = s;
		// Each a is replaced once, 3 characters becoming 6; searching the inserted text again
		// would never end.
		CallVoid(func, {&s, &a, &aa});
		EXPECT_EQ(Bytes(s), "aaaaaa");
		EXPECT_EQ(Bytes(shared), "aaa");
		CallVoid(func, {&s, &empty, &x});
		EXPECT_EQ(Bytes(s), "aaaaaa");
		CallVoid(func, {&s, &aa, &empty});
		EXPECT_EQ(Bytes(s), "");
	}
}

TEST_F(StringNatives, Strip)
{
	// An empty set stands for white space, a non-empty one replaces it: with a comma only commas
	// go. A text made up entirely of such characters ends empty.
	FString none = "", comma = ",";
	struct Case
	{
		VMFunction **Func;
		const char *Text;
		FString *Set;
		const char *Result;
	} cases[] = {
	    {&FStringStruct_StripRight_VMPtr, "   ", &none, ""},
	    {&FStringStruct_StripRight_VMPtr, " ", &none, ""},
	    {&FStringStruct_StripRight_VMPtr, "a \t\n\v\f\r", &none, "a"},
	    {&FStringStruct_StripLeft_VMPtr, ",,a,", &comma, "a,"},
	    {&FStringStruct_StripLeft_VMPtr, "\t a ", &none, "a "},
	    {&FStringStruct_StripLeftRight_VMPtr, " a b ", &none, "a b"},
	    {&FStringStruct_StripLeftRight_VMPtr, ",,,", &comma, ""},
	};
	for (const Case &c : cases)
	{
		FString s = c.Text;
		CallVoid(*c.Func, {&s, c.Set});
		EXPECT_EQ(Bytes(s), c.Result) << '"' << c.Text << '"';
	}
}

TEST_F(StringNatives, FilterResolvesEscapes)
{
	// An octal escape ends at a character that is no octal digit: \0619 is 061, the character 1,
	// and then a 9. \777 keeps its low eight bits, 255. \x without digits gives a NUL. An unknown
	// escape such as \q gives the bare character, a backslash before a line break removes both,
	// and a single one at the end is dropped.
	struct Case
	{
		const char *Text;
		std::string Result;
	} cases[] = {
	    {"a\\nb", "a\nb"},
	    {"\\t\\a\\b\\f\\r\\v", "\t\a\b\f\r\v"},
	    {"\\cGred", "\034Gred"},
	    {"\\101\\0619", "A19"},
	    {"\\777", std::string(1, char(0777 & 255))},
	    {"\\x41\\x4a\\XfF", "AJ\xFF"},
	    {"\\x", std::string(1, '\0')},
	    {"\\xg", std::string("\0g", 2)},
	    {"\\\"\\\\\\?\\q", "\"\\?q"},
	    {"line\\\nnext", "linenext"},
	    {"end\\", "end"},
	};
	for (const Case &c : cases)
	{
		FString s = c.Text;
		EXPECT_EQ(Bytes(CallString(FStringStruct_Filter_VMPtr, {&s})), c.Result) << c.Text;
	}
}

TEST_F(StringNatives, Split)
{
	// Mode 0 skips empty pieces and mode 1 keeps them: a,,b, gives 2 pieces or 4. An empty text
	// gives none, even in mode 1.
	struct Case
	{
		const char *Text, *Delimiter;
		int Mode;
		std::vector<std::string> Pieces;
	} cases[] = {
	    {"a,,b,", ",", 0, {"a", "b"}},
	    {"a,,b,", ",", 1, {"a", "", "b", ""}},
	    {",a", ",", 0, {"a"}},
	    {",a", ",", 1, {"", "a"}},
	    {"", ",", 1, {}},
	    {"abc", ",", 0, {"abc"}},
	    {"a::b", "::", 0, {"a", "b"}},
	    // An empty delimiter ends: the text is one piece.
	    {"abc", "", 1, {"abc"}},
	};
	for (const Case &c : cases)
	{
		FString s = c.Text, delimiter = c.Delimiter;
		TDynArray<FString> tokens = {FString("kept")}; // not cleared first
		CallVoid(FStringStruct_Split_VMPtr, {&s, &tokens, &delimiter, c.Mode});
		ASSERT_EQ(tokens.Size(), c.Pieces.size() + 1) << c.Text << " mode " << c.Mode;
		EXPECT_EQ(Bytes(tokens[0]), "kept");
		for (size_t i = 0; i < c.Pieces.size(); ++i)
			EXPECT_EQ(Bytes(tokens[i + 1]), c.Pieces[i]) << c.Text;
	}
}

TEST_F(StringNatives, NumberConversion)
{
	// Base 0 takes the base from the prefix: 0x1F is 31 and 010 is octal 8. Reading stops at the
	// first character that is no digit of the base. zz in base 36 is 35 * 36 + 35 = 1295, and
	// 4294967297, 2^32 + 1, keeps its low 32 bits, 1.
	struct IntCase
	{
		const char *Text;
		int Base, Result;
	} ints[] = {
	    {"0x1F", 0, 31}, {"010", 0, 8},    {"010", 10, 10}, {" 12abc", 10, 12}, {"4294967297", 10, 1},
	    {"-42", 0, -42}, {"zz", 36, 1295}, {"abc", 10, 0},  {"", 0, 0},
	};
	for (const IntCase &c : ints)
	{
		FString s = c.Text;
		EXPECT_EQ(CallInt(FStringStruct_ToInt_VMPtr, {&s, c.Base}), c.Result) << c.Text;
	}

	struct FloatCase
	{
		const char *Text;
		double Result;
	} floats[] = {{"1.5", 1.5}, {" -2e3x", -2000.0}, {"0x10", 16.0}, {"INF", HUGE_VAL}, {"nope", 0.0}};
	for (const FloatCase &c : floats)
	{
		FString s = c.Text;
		double result = -1;
		VMReturn ret(&result);
		VMValue param(&s);
		VMCall(FStringStruct_ToDouble_VMPtr, &param, 1, &ret, 1);
		EXPECT_EQ(result, c.Result) << c.Text;
	}
	FString nan = "nan";
	double result = 0;
	VMReturn ret(&result);
	VMValue param(&nan);
	VMCall(FStringStruct_ToDouble_VMPtr, &param, 1, &ret, 1);
	EXPECT_TRUE(std::isnan(result));
}

TEST_F(StringNatives, ResultsOnlyWhenAsked)
{
	FString s = "abc";
	std::vector<VMValue> params = {&s, 1};
	EXPECT_EQ(VMCall(FStringStruct_ByteAt_VMPtr, params.data(), 2, nullptr, 0), 0);
	EXPECT_EQ(VMCall(FStringStruct_Left_VMPtr, params.data(), 2, nullptr, 0), 0);
	int cp = 0;
	VMReturn one(&cp);
	// Of its two results the native writes as many as are asked for; here the code point, and not
	// the next position.
	EXPECT_EQ(VMCall(FStringStruct_GetNextCodePoint_VMPtr, params.data(), 2, &one, 1), 1);
	EXPECT_EQ(cp, 'b');
}

TEST_F(StringNatives, NullSelfAborts)
{
	const std::string message =
	    "VM execution aborted: tried to read from address zero. In function parameter \"self\"";
	FString other = "x";
	for (VMFunction *func :
	     {FStringStruct_ByteAt_VMPtr, FStringStruct_MakeUpper_VMPtr, FStringStruct_Truncate_VMPtr,
	      FStringStruct_Replace_VMPtr, FStringStruct_Split_VMPtr, FStringStruct_ToInt_VMPtr,
	      FStringStruct_DeleteLastCharacter_VMPtr, FStringStruct_AppendCharacter_VMPtr})
	{
		// One argument list serves all eight natives, though it does not fit each signature; the
		// null self has to end the call before the other slots are used.
		std::vector<VMValue> params = {nullptr, &other, &other, 0};
		EXPECT_EQ(AbortOf([&] { VMCall(func, params.data(), 4, nullptr, 0); }), message)
		    << func->PrintableName;
	}
	EXPECT_EQ(AbortOf(
	              [&] {
		              CallVariadic(FStringStruct_AppendFormat_VMPtr, {VArg((void *)nullptr), VArg(&other)},
		                           nullptr, 0);
	              }),
	          message);
}

TEST_F(StringNatives, Localize)
{
	GStringTable.InsertString(0, LANGID_Default, FName("TXT_NATTEST"), FString("Localized"));
	GStringTable.UpdateLanguage("enu");
	// With Prefixed set only a text starting with $ is looked up, so TXT_NATTEST comes back as it
	// is though the table has it. A name not found comes back without its $.
	struct Case
	{
		const char *Text;
		bool Prefixed;
		const char *Result;
	} cases[] = {
	    {"TXT_NATTEST", false, "Localized"},  {"TXT_NATTEST_MISSING", false, "TXT_NATTEST_MISSING"},
	    {"$TXT_NATTEST", true, "Localized"},  {"$TXT_NATTEST_MISSING", true, "TXT_NATTEST_MISSING"},
	    {"TXT_NATTEST", true, "TXT_NATTEST"}, {"", true, ""},
	};
	for (const Case &c : cases)
	{
		FString text = c.Text;
		EXPECT_EQ(Bytes(CallString(FStringTable_Localize_VMPtr, {&text, int(c.Prefixed)})), c.Result)
		    << c.Text;
	}
	// The table is global, so the entry must go before other tests run.
	GStringTable.DeleteString(LANGID_Default, FName("TXT_NATTEST"));
}

// ---- the formatter ----

TEST_F(StringNatives, FormatConversions)
{
	FString a = "a", b = "b", withnul("x\0y", 3);
	// An int goes into %f as 2.0 and a float into %d cut toward zero, so -2.9 gives -2; 1e20, out
	// of range, gives the lowest int. A width from * is cut the same way, 3.9 to 3, and a negative
	// one aligns left: -3 pads 7 on the right to three columns.
	struct Case
	{
		const char *Format;
		std::vector<VArg> Values;
		// A conversion the formatter does not accept, such as %ld or %.*f, is copied unchanged and
		// raises no abort, while a single % at the end disappears.
		const char *Result;
	} cases[] = {
	    {"%d%%", {5}, "5%"},
	    {"%5.1f", {2}, "  2.0"},
	    {"%d", {2.9}, "2"},
	    {"%d", {-2.9}, "-2"},
	    {"%d", {1e20}, "-2147483648"},
	    {"%*d", {4, 7}, "   7"},
	    {"%0*d", {4, 7}, "0007"},
	    {"%*d|", {-3, 7}, "7  |"},
	    {"%*d", {3.9, 7}, "  7"},
	    {"%2$s %1$s", {&a, &b}, "b a"},
	    {"%1$s%1$s", {&a}, "aa"},
	    {"%2$5d|", {1, 42}, "   42|"},
	    {"%ld", {1}, "%ld"},
	    {"%.*f", {1.5}, "%.*f"},
	    {"%5%", {1}, "%5%"},
	    {"x%", {}, "x"},
	    {"%  d", {1}, "%  d"},
	    {"% d", {1}, " 1"},
	    {"%+d %x %X %o %u", {5, 255, 255, 8, -1}, "+5 ff FF 10 4294967295"},
	    {"%c%c", {'o', 'k'}, "ok"},
	    {"%B", {5}, "101"},
	    {"%i", {3}, "3"},
	    {"%.2e %g %G", {1234.5, 0.5, 1e-10}, "1.23e+03 0.5 1E-10"},
	    {"%F %f", {HUGE_VAL, 1.25}, "INF 1.250000"},
	    {"%s", {&withnul}, "x"},
	    {"%-3s|%3s", {&a, &b}, "a  |  b"},
	    {"%*s|", {3, &a}, "  a|"},
	    {"%p", {(void *)nullptr}, "0000000000000000"},
	    {"plain text", {}, "plain text"},
	    {"100%% %s", {&a}, "100% a"},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(Bytes(Format(c.Format, c.Values)), c.Result) << c.Format;
	}
}

TEST_F(StringNatives, FormatLongConversion)
{
	// A conversion longer than the formatter's stack buffer.
	std::string format = "%" + std::string(80, '0') + "5d|%" + std::string(70, '-') + "3s|";
	FString a = "a";
	// Flags may repeat: 80 zeros and a width of 5 give 00005, 70 minus signs and a width of 3 put
	// a in front of two spaces.
	EXPECT_EQ(Bytes(Format(format.c_str(), {5, &a})), "00005|a  |");
}

TEST_F(StringNatives, FormatAborts)
{
	FString a = "a";
	const std::string mix = FormatFailed + "Cannot mix explicit and implicit arguments.";
	const std::string notenough = FormatFailed + "Not enough arguments for format.";
	// The total of 3 counts the format, the value and the type list. Argument 1 is the value; 0
	// would be the format's slot and 2 the list's, so both are refused.
	struct Case
	{
		const char *Format;
		std::vector<VArg> Values;
		// A negative * width means left alignment by its absolute value; that of INT32_MIN does
		// not fit an int, so it is refused as too large, like 0x7FFFFFFF.
		std::string Message;
	} cases[] = {
	    {"%d %1$d", {1}, mix},
	    {"%1$d %d", {1}, mix},
	    {"%d %d", {1}, notenough},
	    {"%*d", {4}, notenough},
	    {"%d", {}, notenough},
	    {"%s", {1}, FormatFailed + "Expected a string for format %s."},
	    {"%5d", {&a}, FormatFailed + "Expected a numeric value for format %5d."},
	    {"%*d", {&a, 1}, FormatFailed + "Expected a numeric value for format %*d."},
	    {"%p", {1}, FormatFailed + "Expected a pointer for format %p."},
	    {"%-$d", {1}, FormatFailed + "Expected a numeric value for argument number, got '-'."},
	    {"%$d", {1}, FormatFailed + "Expected a numeric value for argument number, got ''."},
	    {"%3$d",
	     {1},
	     FormatFailed + "Not enough arguments for format (tried to access argument 3, 3 total)."},
	    {"%2$d",
	     {1},
	     FormatFailed + "Not enough arguments for format (tried to access argument 2, 3 total)."},
	    {"%0$d",
	     {1},
	     FormatFailed + "Not enough arguments for format (tried to access argument 0, 3 total)."},
	    // Huge fields are a script error, not an allocation failure.
	    {"%*d", {0x7FFFFFFF, 1}, FormatFailed + "Field width or precision too large for format %*d."},
	    {"%*d", {INT32_MIN, 1}, FormatFailed + "Field width or precision too large for format %*d."},
	    {"%999999999999d",
	     {1},
	     FormatFailed + "Field width or precision too large for format %999999999999d."},
	    {"%.2000000f", {1.0}, FormatFailed + "Field width or precision too large for format %.2000000f."},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(FormatAbort(c.Format, c.Values), c.Message) << c.Format;
	}
}

TEST_F(StringNatives, AppendFormatLeavesSelfOnError)
{
	FString self = "n=";
	FString good = "%d", bad = "%d %d";
	CallVariadic(FStringStruct_AppendFormat_VMPtr, {VArg((void *)&self), VArg(&good), VArg(7)}, nullptr, 0);
	EXPECT_EQ(Bytes(self), "n=7");
	// The first %d could take the 8, but the second has no value. Nothing may reach self then, so
	// the text is appended only after the formatting has succeeded.
	EXPECT_NE(AbortOf(
	              [&] {
		              CallVariadic(FStringStruct_AppendFormat_VMPtr,
		                           {VArg((void *)&self), VArg(&bad), VArg(8)}, nullptr, 0);
	              }),
	          "");
	EXPECT_EQ(Bytes(self), "n=7");
	// Formatting into the very string that is one of the values.
	FString fmt = "%s+%s";
	CallVariadic(FStringStruct_AppendFormat_VMPtr,
	             {VArg((void *)&self), VArg(&fmt), VArg(&self), VArg(&self)}, nullptr, 0);
	// The old n=7 and then n=7+n=7: both values must be read before self changes.
	EXPECT_EQ(Bytes(self), "n=7n=7+n=7");
}

TEST_F(StringNatives, ThrowAbortExceptionFormatsTheWholeMessage)
{
	FString fmt = "bad %s: %d%%", what = "thing";
	std::string text = AbortOf(
	    [&] {
		    CallVariadic(DObject_ThrowAbortException_VMPtr, {VArg(&fmt), VArg(&what), VArg(50)}, nullptr, 0);
	    });
	// One pass turns %% into %; a second would drop that last %, as a format ending in a lone %
	// loses it.
	EXPECT_EQ(text, "VM execution aborted: bad thing: 50%");
	// A format error inside it is the formatter's abort.
	FString broken = "%d";
	EXPECT_EQ(AbortOf([&] { CallVariadic(DObject_ThrowAbortException_VMPtr, {VArg(&broken)}, nullptr, 0); }),
	          FormatFailed + "Not enough arguments for format.");
}
