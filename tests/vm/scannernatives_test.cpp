// Tests of the ScriptScanner natives, called through VMCall as scripts call them: texts opened
// from strings and from mounted lumps, the tokenizer's errors surfacing with the script's name and
// line, the reading switches, symbols, saved positions and the native field records.
#include <gtest/gtest.h>

#include <string>

#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/scriptruntime/vm/scannernatives.h"
#include "testscope.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"

// Drives one DScriptScanner through its natives and reads the outcome from the fields of
// `wrapped`, the tokenizer inside it. SetUp makes a new object for each test and TearDown destroys
// it, so switches and symbols set in one test do not reach the next. Call puts the scanner in
// front of the arguments as self; Open and ErrorOf go through it, while Contents calls VMCall
// itself for its string result. A text has to be opened before it is read, and reading moves on
// token by token, so the order of calls within a test matters.
#define SCANNER_NATIVE(name) extern VMFunction *DScriptScanner_##name##_VMPtr;
SCANNER_NATIVE(OpenLumpNum)
SCANNER_NATIVE(OpenString)
SCANNER_NATIVE(Close)
SCANNER_NATIVE(SetEscape)
SCANNER_NATIVE(SetNoOctals)
SCANNER_NATIVE(SetNoFatalErrors)
SCANNER_NATIVE(SetPrependMessage)
SCANNER_NATIVE(SavePos)
SCANNER_NATIVE(RestorePos)
SCANNER_NATIVE(UnGet)
SCANNER_NATIVE(GetMessageLine)
SCANNER_NATIVE(GetStringContents)
SCANNER_NATIVE(AddSymbol)
SCANNER_NATIVE(AddSymbolFloat)
SCANNER_NATIVE(GetString)
SCANNER_NATIVE(GetNumber)
SCANNER_NATIVE(GetFloat)
SCANNER_NATIVE(CheckString)
SCANNER_NATIVE(CheckNumber)
SCANNER_NATIVE(MustGetString)
SCANNER_NATIVE(MustGetStringName)
SCANNER_NATIVE(MustGetNumber)
SCANNER_NATIVE(StartBraces)
SCANNER_NATIVE(FoundEndBrace)
SCANNER_NATIVE(ScriptError)
SCANNER_NATIVE(ScriptMessage)
#undef SCANNER_NATIVE

namespace
{
	class ScannerNatives : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }

		void SetUp() override
		{
			Scanner = static_cast<DScriptScanner *>(RUNTIME_CLASS(DScriptScanner)->CreateNew());
			ASSERT_NE(Scanner, nullptr);
		}
		void TearDown() override { Scanner->Destroy(); }

		// Calls a method of the scanner; returns the int result (0 when it gives none).
		int Call(VMFunction *func, std::initializer_list<VMValue> args = {})
		{
			TDynArray<VMValue> params;
			params.Push(VMValue(static_cast<void *>(Scanner)));
			for (const VMValue &v : args)
				params.Push(v);
			int result = 0;
			VMReturn ret(&result);
			VMCall(func, params.Data(), int(params.Size()), &ret, 1);
			return result;
		}

		void Open(const char *name, const char *text)
		{
			// The native takes both strings by address; they live until Call returns, and the
			// tokenizer reads its own copy of the text afterwards.
			FString n = name, t = text;
			Call(DScriptScanner_OpenString_VMPtr, {&n, &t});
		}

		std::string Contents()
		{
			// Call offers an int slot only, so the string result needs a VMReturn of its own.
			VMValue self(static_cast<void *>(Scanner));
			FString text;
			VMReturn ret(&text);
			VMCall(DScriptScanner_GetStringContents_VMPtr, &self, 1, &ret, 1);
			return text.GetText();
		}

		// The message of the recoverable error the call raises, "" when none.
		std::string ErrorOf(VMFunction *func, std::initializer_list<VMValue> args = {})
		{
			try
			{
				Call(func, args);
			}
			catch (const CRecoverableError &err)
			{
				return err.what();
			}
			return "";
		}

		DScriptScanner *Scanner = nullptr;
	};
} // namespace

TEST_F(ScannerNatives, ReadsStringsAndNumbersIntoTheFields)
{
	Open("numbers", "alpha 42\n  3.5 {");
	EXPECT_TRUE(Call(DScriptScanner_GetString_VMPtr));
	EXPECT_EQ(Contents(), "alpha");
	// 42 stands on the same line as alpha, so Crossed stays false; 3.5 comes after the line break,
	// which sets it and moves Line to 2.
	EXPECT_TRUE(Call(DScriptScanner_GetNumber_VMPtr));
	EXPECT_EQ(Scanner->wrapped.Number, 42);
	EXPECT_FALSE(Scanner->wrapped.Crossed);
	// The argument 0 turns symbol evaluation off; with 1 a defined symbol would count as a number.
	EXPECT_TRUE(Call(DScriptScanner_GetFloat_VMPtr, {0}));
	EXPECT_DOUBLE_EQ(Scanner->wrapped.Float, 3.5);
	EXPECT_TRUE(Scanner->wrapped.Crossed);
	EXPECT_EQ(Scanner->wrapped.Line, 2);
	EXPECT_EQ(Call(DScriptScanner_GetMessageLine_VMPtr), 2);
	FString close = "}", open = "{";
	// A failed check must leave the token in place: the next line asks about the same brace and
	// has to find it.
	EXPECT_FALSE(Call(DScriptScanner_CheckString_VMPtr, {&close}));
	EXPECT_TRUE(Call(DScriptScanner_CheckString_VMPtr, {&open}));
	EXPECT_FALSE(Call(DScriptScanner_GetString_VMPtr));
	EXPECT_FALSE(Call(DScriptScanner_GetString_VMPtr));
	EXPECT_TRUE(Scanner->wrapped.End);
}

TEST_F(ScannerNatives, FieldRecordsAddressTheEmbeddedTokenizer)
{
	// The records say "AScriptScanner"; the look-up drops the prefix letter.
	PContainerType *type = NewStruct("ScriptScanner", nullptr, true);
	struct Expect
	{
		const char *name;
		const void *addr;
		size_t size;
	};
	const FScriptScanner &sc = Scanner->wrapped;
	const Expect fields[] = {
	    {"Number", &sc.Number, sizeof(sc.Number)},
	    {"Float", &sc.Float, sizeof(sc.Float)},
	    {"Line", &sc.Line, sizeof(sc.Line)},
	    {"End", &sc.End, sizeof(sc.End)},
	    {"ParseError", &sc.ParseError, sizeof(sc.ParseError)},
	    {"Crossed", &sc.Crossed, sizeof(sc.Crossed)},
	};
	for (const Expect &f : fields)
	{
		FieldDesc *desc = FindNativeField(type, f.name);
		ASSERT_NE(desc, nullptr) << f.name;
		// The offset counts from the start of the DScriptScanner object, not from `wrapped`,
		// because self points to the outer object.
		EXPECT_EQ(reinterpret_cast<const char *>(Scanner) + desc->FieldOffset, f.addr) << f.name;
		// A record of the wrong size would make the VM read neighbouring bytes or only part of the
		// field.
		EXPECT_EQ(desc->FieldSize, f.size) << f.name;
	}
}

// The tokenizer's error names the script and the line it stopped on, after the prepend text.
TEST_F(ScannerNatives, ErrorsNameTheLumpAndLine)
{
	const char text[] = "first\nsecond 12\n\n  notanumber\n";
	const int lump = fileSystem.AddFromBuffer("scantest.txt", text, int(sizeof(text) - 1));
	ASSERT_GE(lump, 0);
	Call(DScriptScanner_OpenLumpNum_VMPtr, {lump});
	Call(DScriptScanner_MustGetString_VMPtr);
	// The lump has this word in lower case, so the match must ignore case.
	FString second = "SECOND";
	Call(DScriptScanner_MustGetStringName_VMPtr, {&second});
	Call(DScriptScanner_MustGetNumber_VMPtr, {0});
	EXPECT_EQ(Scanner->wrapped.Number, 12);

	FString prefix = "In MYMOD: ";
	Call(DScriptScanner_SetPrependMessage_VMPtr, {&prefix});
	const std::string error = ErrorOf(DScriptScanner_MustGetNumber_VMPtr, {0});
	const std::string where = fileSystem.GetLumpFullPath(lump).GetText();
	// rfind with position 0 finds the text only at the very start, so this is a prefix test.
	EXPECT_EQ(error.rfind("In MYMOD: Script error, \"" + where + "\" line 4:\n", 0), 0u) << error;
	EXPECT_NE(error.find("notanumber"), std::string::npos) << error;

	// A wrong expected word reports its own line.
	Open("words", "one\ntwo");
	Call(DScriptScanner_MustGetString_VMPtr);
	FString three = "three";
	EXPECT_NE(ErrorOf(DScriptScanner_MustGetStringName_VMPtr, {&three}).find("\"words\" line 2:"),
	          std::string::npos);
}

TEST_F(ScannerNatives, NoFatalErrorsSetsParseErrorInstead)
{
	Open("soft", "bad");
	Call(DScriptScanner_SetNoFatalErrors_VMPtr, {1});
	// No exception is raised, so ErrorOf gives the empty string; a script that sets this switch
	// has to look at ParseError itself.
	EXPECT_EQ(ErrorOf(DScriptScanner_GetNumber_VMPtr), "");
	EXPECT_TRUE(Scanner->wrapped.ParseError);
}

TEST_F(ScannerNatives, ReadingBeforeOpeningIsAnError)
{
	EXPECT_EQ(ErrorOf(DScriptScanner_GetString_VMPtr), "SC_ call before SC_Open().");
	Open("x", "word");
	Call(DScriptScanner_Close_VMPtr);
	EXPECT_EQ(ErrorOf(DScriptScanner_GetString_VMPtr), "SC_ call before SC_Open().");
}

TEST_F(ScannerNatives, NullSelfAborts)
{
	VMValue self(nullptr);
	try
	{
		VMCall(DScriptScanner_GetString_VMPtr, &self, 1, nullptr, 0);
		ADD_FAILURE() << "no abort";
	}
	catch (const CVMAbortException &err)
	{
		EXPECT_NE(std::string(err.what()).find("\"self\""), std::string::npos) << err.what();
	}
}

TEST_F(ScannerNatives, OctalsAndEscapesAreSeparateSwitches)
{
	// Both numbers come from one opening, so the switch takes effect between tokens: octal 010 is
	// 8, decimal 010 is 10.
	Open("oct", "010 010");
	Call(DScriptScanner_GetNumber_VMPtr);
	EXPECT_EQ(Scanner->wrapped.Number, 8);
	Call(DScriptScanner_SetNoOctals_VMPtr, {1});
	Call(DScriptScanner_GetNumber_VMPtr);
	EXPECT_EQ(Scanner->wrapped.Number, 10);
	EXPECT_TRUE(Scanner->wrapped.Escape);

	// The scanner sees real backslashes here. With escapes on, \" puts a quote into the token
	// instead of ending it; with them off, \n stays as two characters.
	Open("esc", "\"a\\\"b\" \"c\\nd\"");
	Call(DScriptScanner_GetString_VMPtr);
	EXPECT_EQ(Contents(), "a\"b");
	Call(DScriptScanner_SetEscape_VMPtr, {0});
	Call(DScriptScanner_GetString_VMPtr);
	EXPECT_EQ(Contents(), "c\\nd");
	// Set before this text was opened, so the switch outlives an OpenString call.
	EXPECT_TRUE(Scanner->wrapped.NoOctals);
}

TEST_F(ScannerNatives, OnlyEvaluatingReadsSeeSymbols)
{
	FString name = "SEVEN", fname = "HALF";
	Call(DScriptScanner_AddSymbol_VMPtr, {&name, 7});
	Call(DScriptScanner_AddSymbolFloat_VMPtr, {&fname, 0.5});
	EXPECT_EQ(Scanner->wrapped.SymbolTable.CheckKey(FName("HALF"))->Float, 0.5);

	Open("sym", "SEVEN SEVEN SEVEN");
	Call(DScriptScanner_SetNoFatalErrors_VMPtr, {1});
	// GetNumber does not evaluate, so SEVEN is a plain word and sets ParseError; the switch above
	// keeps that from throwing.
	EXPECT_FALSE(Call(DScriptScanner_GetNumber_VMPtr));
	EXPECT_TRUE(Scanner->wrapped.ParseError);
	EXPECT_FALSE(Call(DScriptScanner_CheckNumber_VMPtr, {0}));
	EXPECT_TRUE(Call(DScriptScanner_CheckNumber_VMPtr, {1}));
	EXPECT_EQ(Scanner->wrapped.Number, 7);
	// An integer symbol answers a float read too: 7 becomes 7.0.
	EXPECT_TRUE(Call(DScriptScanner_GetFloat_VMPtr, {1}));
	EXPECT_DOUBLE_EQ(Scanner->wrapped.Float, 7.0);
}

TEST_F(ScannerNatives, OpenStringReadsItsOwnCopy)
{
	FString name = "copy", text = "before";
	Call(DScriptScanner_OpenString_VMPtr, {&name, &text});
	// Overwrites and extends the script's string after the opening. A scanner reading that buffer
	// would return Xefore and then more; it must return before and then end.
	text.LockBuffer()[0] = 'X';
	text.UnlockBuffer();
	text += " more";
	Call(DScriptScanner_GetString_VMPtr);
	EXPECT_EQ(Contents(), "before");
	EXPECT_FALSE(Call(DScriptScanner_GetString_VMPtr));
}

TEST_F(ScannerNatives, SavedPositionsAndBraces)
{
	Open("pos", "a b\n{ x y }\nafter");
	Call(DScriptScanner_GetString_VMPtr);
	FScannerPosition saved{};
	// Saved after a, so the read that follows gives b, and restoring gives b once more.
	Call(DScriptScanner_SavePos_VMPtr, {&saved});
	Call(DScriptScanner_GetString_VMPtr);
	EXPECT_EQ(Contents(), "b");
	Call(DScriptScanner_RestorePos_VMPtr, {&saved});
	Call(DScriptScanner_GetString_VMPtr);
	EXPECT_EQ(Contents(), "b");

	FScannerPosition blockend{};
	Call(DScriptScanner_StartBraces_VMPtr, {&blockend});
	std::string inside;
	// Three rounds: x, y and the closing brace, which comes out as a token because FoundEndBrace
	// is true only once the reading has passed it.
	while (!Call(DScriptScanner_FoundEndBrace_VMPtr, {&blockend}))
	{
		Call(DScriptScanner_GetString_VMPtr);
		inside += Contents();
	}
	// The saved block end lies after the closing brace.
	EXPECT_EQ(inside, "xy}");
	Call(DScriptScanner_GetString_VMPtr);
	EXPECT_EQ(Contents(), "after");

	Call(DScriptScanner_UnGet_VMPtr);
	Call(DScriptScanner_GetString_VMPtr);
	EXPECT_EQ(Contents(), "after");

	Open("nobrace", "x");
	EXPECT_NE(ErrorOf(DScriptScanner_StartBraces_VMPtr, {&blockend}).find("\"nobrace\" line 1"),
	          std::string::npos);
}

// The script's text is formatted once, by the VM formatter, and reaches the tokenizer verbatim.
TEST_F(ScannerNatives, ScriptErrorFormatsOnceAndReportsTheLine)
{
	Open("report", "one\ntwo");
	Call(DScriptScanner_GetString_VMPtr);
	Call(DScriptScanner_GetString_VMPtr);

	FString format = "value %d is 50%";
	// The list names the types of the slots before it, self and format included, and goes last
	// itself: three types, four parameters.
	const uint8_t types[] = {REGT_POINTER, REGT_STRING, REGT_INT};
	VMValue params[] = {VMValue(static_cast<void *>(Scanner)), &format, 7,
	                    VMValue(static_cast<const void *>(types))};
	std::string error;
	try
	{
		VMCall(DScriptScanner_ScriptError_VMPtr, params, 4, nullptr, 0);
	}
	catch (const CRecoverableError &err)
	{
		error = err.what();
	}
	// %d took the 7, and a lone % at the end of a format is dropped, hence 50 without a sign.
	EXPECT_EQ(error, "Script error, \"report\" line 2:\nvalue 7 is 50\n");

	// A format error aborts before the tokenizer is reached.
	FString bad = "%d";
	// The %d has no value to take: the list holds just self and the format.
	const uint8_t onlystring[] = {REGT_POINTER, REGT_STRING};
	VMValue badparams[] = {VMValue(static_cast<void *>(Scanner)), &bad,
	                       VMValue(static_cast<const void *>(onlystring))};
	EXPECT_THROW(VMCall(DScriptScanner_ScriptError_VMPtr, badparams, 3, nullptr, 0), CVMAbortException);
	EXPECT_THROW(VMCall(DScriptScanner_ScriptMessage_VMPtr, badparams, 3, nullptr, 0), CVMAbortException);

	// A message is only printed.
	FString note = "note %s";
	FString arg = "here";
	const uint8_t msgtypes[] = {REGT_POINTER, REGT_STRING, REGT_STRING};
	VMValue msgparams[] = {VMValue(static_cast<void *>(Scanner)), &note, &arg,
	                       VMValue(static_cast<const void *>(msgtypes))};
	EXPECT_NO_THROW(VMCall(DScriptScanner_ScriptMessage_VMPtr, msgparams, 4, nullptr, 0));
}
