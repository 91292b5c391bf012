// Tests of the value overloads of Serialize: JSON forms, the default rule per type, accepted
// JSON types and the messages for the others, and the seams to textures, sounds, fonts and
// dictionaries (exercised through fake hooks).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "framework/scriptruntime/objects/dobject.h"
#include "objtest_env.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/cycler.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/memarena.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/services/translationservice.h"
#include "framework/scriptruntime/vm/dictionary.h"

namespace
{
	// Collects what the print hook received since the last clear. Tests compare it as a whole, so
	// a second or unexpected message makes them fail as well as a wrong one.
	std::string Printed;

	// Stands in for the print function while a test runs. The first argument is ignored, the text
	// is appended to Printed and its length is returned as the number of characters printed.
	int CapturePrint(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	// Writes with `body` into a compact document and returns its text.
	std::string Write(const std::function<void(FSerializer &)> &body)
	{
		FSerializer arc;
		arc.OpenWriter(false);
		body(arc);
		unsigned n = 0;
		// The text is taken by its length and copied into a std::string before arc goes out of
		// scope, so the result does not depend on the serializer's lifetime.
		const char *text = arc.GetOutput(&n);
		return std::string(text, n);
	}

	// Reads `doc` with `body` and returns the error count (closing without throwing).
	int Read(const std::string &doc, const std::function<void(FSerializer &)> &body)
	{
		FSerializer arc;
		arc.OpenReader(doc.data(), doc.size());
		body(arc);
		// Close turns a non-zero ErrorCount into a CRecoverableError, so the count is saved for
		// the caller and set to zero before arc is destroyed. Callers may pass a temporary as doc,
		// since it lives until Read returns.
		int errors = arc.ErrorCount;
		arc.ErrorCount = 0;
		return errors;
	}

	// Gives the tests a clean Printed and the capturing print hook, and undoes afterwards what a
	// test installed. A test that needs a fake service installs it itself, at the point where it
	// is needed.
	class ValuesTest : public ::testing::Test
	{
	protected:
		// Runs once before the first test of the suite. The tests look up classes by name and use
		// SampleObject, so the object model has to exist by then.
		static void SetUpTestSuite() { ObjTest::EnsureObjectModel(); }
		void SetUp() override
		{
			Printed.clear();
			OldHook = SetPrintStringHook(CapturePrint);
		}
		// Runs after a failed ASSERT too, so a fake installed by one test does not reach the next.
		// Installing nullptr takes out the fake. A test that installs a fake in another service
		// needs a matching line here.
		void TearDown() override
		{
			SetPrintStringHook(OldHook);
			TextureService.Install(nullptr);
			SoundService.Install(nullptr);
			TranslationService.Install(nullptr);
			FontService.Install(nullptr);
		}

		// The hook found by SetUp, kept so that TearDown can put it back.
		PrintStringFunc OldHook = nullptr;
	};
} // namespace

// ---- wrong JSON types ----

// Reads "k" into a function pointer that is set before: "rec" while it stays set, else "null".
static std::string ReadFunctionPointer(FSerializer &a)
{
	// The pointer starts at a real record, because reading fills the record it points at. A "null"
	// result therefore shows that Serialize itself cleared the pointer.
	FunctionPointerValue rec;
	FunctionPointerValue *v = &rec;
	Serialize(a, "k", v);
	return std::string(v ? "rec" : "null");
}

// One row of the mismatch table. The value expected after the read is not part of the row: it
// stands in a separate array at the same position.
struct MismatchCase
{
	// Added to each failed check, since all rows run in one loop.
	const char *name;
	const char *json;                               // the member's value
	const char *message;                            // printed after the colour escape, "%s" = the key "k"
	std::function<std::string(FSerializer &)> read; // reads "k" and describes the value after
};

// Each row must count exactly one error, print exactly its message and leave the value in the
// state listed in expected. The start values differ from the reset values, so a kept value and a
// cleared one can be told apart.
TEST_F(ValuesTest, WrongTypesPrintTheirMessageAndCountOnce)
{
	const MismatchCase cases[] = {
	    {"bool", "1", "boolean type expected for 'k'",
	     [](FSerializer &a)
	     {
		     bool v = true;
		     Serialize(a, "k", v, nullptr);
		     return std::to_string(v);
	     }},
	    {"int32 from float", "3.5", "integer type expected for 'k'",
	     [](FSerializer &a)
	     {
		     int32_t v = 9;
		     Serialize(a, "k", v, nullptr);
		     return std::to_string(v);
	     }},
	    {"int32 out of range", "4294967296", "integer type expected for 'k'",
	     [](FSerializer &a)
	     {
		     // 4294967296 is 2^32, one more than 32 bits can hold. Cutting it to its low 32 bits
		     // would give 0, so the expected 9 shows that the number is refused and not wrapped.
		     int32_t v = 9;
		     Serialize(a, "k", v, nullptr);
		     return std::to_string(v);
	     }},
	    {"uint32 negative", "-1", "integer type expected for 'k'",
	     [](FSerializer &a)
	     {
		     // A plain conversion of -1 would give 4294967295. The 9 must survive instead.
		     uint32_t v = 9;
		     Serialize(a, "k", v, nullptr);
		     return std::to_string(v);
	     }},
	    {"int64 string", "\"5\"", "integer type expected for 'k'",
	     [](FSerializer &a)
	     {
		     int64_t v = 9;
		     Serialize(a, "k", v, nullptr);
		     return std::to_string(v);
	     }},
	    {"uint64 negative", "-5", "integer type expected for 'k'",
	     [](FSerializer &a)
	     {
		     uint64_t v = 9;
		     Serialize(a, "k", v, nullptr);
		     return std::to_string(v);
	     }},
	    {"int8 object", "{}", "integer type expected for 'k'",
	     [](FSerializer &a)
	     {
		     // std::to_string has no overload for int8_t, so the value is promoted to int and
		     // prints as "9", not as the character with code 9.
		     int8_t v = 9;
		     Serialize(a, "k", v, nullptr);
		     return std::to_string(v);
	     }},
	    {"double string", "\"1.5\"", "float type expected for 'k'",
	     [](FSerializer &a)
	     {
		     double v = 9;
		     Serialize(a, "k", v, nullptr);
		     // The cast gives "9"; std::to_string of the double itself would give "9.000000".
		     return std::to_string(int(v));
	     }},
	    {"float bool", "true", "float type expected for 'k'",
	     [](FSerializer &a)
	     {
		     float v = 9;
		     Serialize(a, "k", v, nullptr);
		     return std::to_string(int(v));
	     }},
	    {"name", "5", "String expected for 'k'",
	     [](FSerializer &a)
	     {
		     // Unlike a number, a name does not keep its old value: it starts as NAME_Object and
		     // must end as "None".
		     FName v = NAME_Object;
		     Serialize(a, "k", v, nullptr);
		     return std::string(v.GetChars());
	     }},
	    {"string", "[]", "string expected for 'k'",
	     [](FSerializer &a)
	     {
		     FString v = "old";
		     Serialize(a, "k", v, nullptr);
		     return std::string(v.GetText());
	     }},
	    {"owned string", "7", "string expected for 'k'",
	     [](FSerializer &a)
	     {
		     char *v = nullptr;
		     Serialize(a, "k", v, nullptr);
		     return std::string(v ? v : "null");
	     }},
	    {"class", "1", "string type expected for 'k'",
	     [](FSerializer &a)
	     {
		     PClassInfo *v = PClassInfo::FindClass(NAME_Object);
		     Serialize(a, "k", v, nullptr);
		     return std::string(v ? "class" : "null");
	     }},
	    {"texture", "5", "object does not represent a texture for 'k'",
	     [](FSerializer &a)
	     {
		     // A wrong type sets the handle to index 0; the 3 is not kept.
		     FTexHandle v(3);
		     Serialize(a, "k", v, nullptr);
		     return std::to_string(v.GetIndex());
	     }},
	    {"texture short array", "[\"A\"]", "object does not represent a texture for 'k'",
	     [](FSerializer &a)
	     {
		     // The array form holds a name and a use type, as TextureForms shows. One element is
		     // not enough, and the result is the same as for a plain number.
		     FTexHandle v(3);
		     Serialize(a, "k", v, nullptr);
		     return std::to_string(v.GetIndex());
	     }},
	    {"script number", "1.5", "Integer expected for 'k'",
	     [](FSerializer &a)
	     {
		     FScriptNumber v{4};
		     Serialize(a, "k", v);
		     return std::to_string(v.Number);
	     }},
	    {"object", "4", "Invalid object reference for 'k'",
	     [](FSerializer &a)
	     {
		     // ReadObjects comes before any object reference is read. It works on the "objects"
		     // member, which is why the loop below puts an empty one into every document. With no
		     // objects in it, the reference 4 cannot be resolved and the pointer becomes null.
		     a.ReadObjects(false);
		     DObject *v = SampleObject;
		     Serialize(a, "k", v, nullptr);
		     return std::string(v ? "obj" : "null");
	     }},
	    {"function pointer", "3", "Function Pointer is not an Object", ReadFunctionPointer},
	    {"function pointer members", "{\"Class\":\"A\"}", "Function Pointer missing Function Field in Object",
	     [](FSerializer &a)
	     {
		     std::string value = ReadFunctionPointer(a);
		     // If "k" were still open, "after" would be looked up inside it and stay 0. The
		     // expected "null1" is "null" for the pointer followed by the 1 found in the outer
		     // object.
		     int32_t after = 0;
		     Serialize(a, "after", after, nullptr); // the object was closed again
		     return value + std::to_string(after);
	     }},
	    {"function pointer no class", "{\"Function\":\"f\"}",
	     "Function Pointer missing Class Field in Object", ReadFunctionPointer},
	    {"function pointer empty", "{}", "Function Pointer missing Class and Function Fields in Object",
	     ReadFunctionPointer},
	};
	// Matched to cases by position, so a new row needs its entry at the same place. Numbers and
	// the bool keep their start value, the script number its 4. A name falls back to "None", a
	// string to "", textures to 0 and pointers to null.
	const char *expected[] = {"1",    "9",    "9", "9", "9", "9",    "9",    "9",     "9",    "None", "",
	                          "null", "null", "0", "0", "4", "null", "null", "null1", "null", "null"};
	// Catches a row added to one array but not the other. It compares lengths only, so two entries
	// in the wrong order still compile.
	static_assert(std::size(expected) == std::size(cases));
	for (size_t i = 0; i < std::size(cases); i++)
	{
		const MismatchCase &c = cases[i];
		// Must be cleared for each row, because the message is compared with the whole captured
		// text.
		Printed.clear();
		// The first row gives {"k":1,"after":1,"objects":[]}. The two extra members serve the rows
		// that read on after "k" or resolve object references; the other rows ignore them.
		std::string doc = std::string("{\"k\":") + c.json + ",\"after\":1,\"objects\":[]}";
		std::string after;
		int errors = Read(doc, [&](FSerializer &a) { after = c.read(a); });
		EXPECT_EQ(1, errors) << c.name;
		// The hex escape ends before the G, because G is not a hex digit. A message put directly
		// into this literal after \x1c could be swallowed if it began with a to f.
		EXPECT_EQ(std::string("\x1cG") + c.message + "\n", Printed) << c.name;
		EXPECT_EQ(expected[i], after) << c.name;
	}
}

// Wrong types do not stop the reading: both members are tried, each adds one to the count, and
// Close reports the total in a single exception.
TEST_F(ValuesTest, CountedErrorsTurnIntoOneErrorAtClose)
{
	const char *doc = "{\"a\":\"x\",\"b\":true}";
	FSerializer arc;
	arc.OpenReader(doc, strlen(doc));
	int32_t a = 0;
	double b = 0;
	Serialize(arc, "a", a, nullptr);
	Serialize(arc, "b", b, nullptr);
	try
	{
		// Reaching the line after this means that no exception came, which is a failure in itself.
		arc.Close();
		FAIL() << "no error";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_STREQ("2 errors parsing JSON", err.what());
	}
}

// ---- numbers ----

TEST_F(ValuesTest, NumbersRoundTripAndConvert)
{
	// Uses the ends of the 64-bit ranges, where a detour through double would lose digits. A char
	// is written as its number, so 'x' becomes 120. The float is widened to double first, which is
	// why 0.1f appears as 0.10000000149011612.
	std::string doc = Write(
	    [](FSerializer &a)
	    {
		    int64_t i64 = INT64_MIN;
		    uint64_t u64 = UINT64_MAX;
		    int32_t i32 = -7;
		    uint32_t u32 = 4000000000u;
		    int16_t i16 = -300;
		    uint16_t u16 = 65535;
		    char ch = 'x';
		    float f = 0.1f;
		    Serialize(a, "i64", i64, nullptr);
		    Serialize(a, "u64", u64, nullptr);
		    Serialize(a, "i32", i32, nullptr);
		    Serialize(a, "u32", u32, nullptr);
		    Serialize(a, "i16", i16, nullptr);
		    Serialize(a, "u16", u16, nullptr);
		    Serialize(a, "ch", ch, nullptr);
		    Serialize(a, "f", f, nullptr);
	    });
	EXPECT_EQ("{\"i64\":-9223372036854775808,\"u64\":18446744073709551615,\"i32\":-7,\"u32\":4000000000,"
	          "\"i16\":-300,\"u16\":65535,\"ch\":120,\"f\":0.10000000149011612}",
	          doc);
	// Members are found by key, so the ones not read here (i32, u16, ch) are simply passed over
	// and count no error. Narrowing the long decimal to float must give exactly 0.1f again.
	int errors = Read(doc,
	                  [](FSerializer &a)
	                  {
		                  int64_t i64 = 0;
		                  uint64_t u64 = 0;
		                  uint32_t u32 = 0;
		                  int16_t i16 = 0;
		                  float f = 0;
		                  Serialize(a, "i64", i64, nullptr);
		                  Serialize(a, "u64", u64, nullptr);
		                  Serialize(a, "u32", u32, nullptr);
		                  Serialize(a, "i16", i16, nullptr);
		                  Serialize(a, "f", f, nullptr);
		                  EXPECT_EQ(INT64_MIN, i64);
		                  EXPECT_EQ(UINT64_MAX, u64);
		                  EXPECT_EQ(4000000000u, u32);
		                  EXPECT_EQ(-300, i16);
		                  EXPECT_EQ(0.1f, f);
	                  });
	EXPECT_EQ(0, errors);

	// A double read from an integer; a uint8 cut to its width.
	Read("{\"d\":3,\"u8\":300,\"i8\":-129}",
	     [](FSerializer &a)
	     {
		     double d = 0;
		     uint8_t u8 = 0;
		     int8_t i8 = 0;
		     Serialize(a, "d", d, nullptr);
		     Serialize(a, "u8", u8, nullptr);
		     Serialize(a, "i8", i8, nullptr);
		     EXPECT_EQ(3.0, d);
		     EXPECT_EQ(44, u8);
		     EXPECT_EQ(127, i8);
	     });
}

// Inside an object a value equal to its default is left out, since the missing key tells the
// reader to keep what it has. An array element has no key, and leaving one out would shift those
// after it, so the default is ignored there.
TEST_F(ValuesTest, DefaultRuleInObjectsNotInArrays)
{
	std::string doc = Write(
	    [](FSerializer &a)
	    {
		    bool f = false, deff = false;
		    int8_t zero = 0;
		    double nz = -0.0, defz = 0.0;
		    // JSON has no form for NaN. It passes the comparison with its default as different,
		    // and what ends up in the document is 0.0.
		    double nan = std::nan(""), defnan = std::nan("");
		    // At this size neighbouring floats lie far more than 1 apart, so subtracting 1 changes
		    // nothing. The nearest float to 1e20 is slightly larger, hence the digits
		    // 100000002004087730000.0 in the result.
		    float big = 1e20f;
		    FString s = "same", defs = "same";
		    Serialize(a, "skipped", f, &deff);
		    Serialize(a, "int8", zero, nullptr); // no default: always written
		    Serialize(a, "negzero", nz, &defz);  // numerically equal: left out
		    Serialize(a, "nan", nan, &defnan);   // NaN never equals
		    Serialize(a, "big", big, nullptr);   // no default for a float whose value - 1 is itself
		    Serialize(a, "str", s, &defs);
		    // Elements are written with a null key between BeginArray and EndArray. Both values
		    // equal their defaults and still appear, as [false,"same"].
		    a.BeginArray("arr");
		    Serialize(a, nullptr, f, &deff);
		    Serialize(a, nullptr, s, &defs);
		    a.EndArray();
	    });
	EXPECT_EQ("{\"int8\":0,\"nan\":0.0,\"big\":100000002004087730000.0,\"arr\":[false,\"same\"]}", doc);
}

// A missing member is not an error for these types. Other overloads differ: a const char pointer,
// a font or a function pointer becomes null when its key is missing.
TEST_F(ValuesTest, AbsentMembersLeaveValuesUnchanged)
{
	int errors = Read("{}",
	                  [](FSerializer &a)
	                  {
		                  int32_t i = 5;
		                  FString s = "keep";
		                  FName n = NAME_Object;
		                  FTexHandle t(12);
		                  Serialize(a, "i", i, nullptr);
		                  Serialize(a, "s", s, nullptr);
		                  Serialize(a, "n", n, nullptr);
		                  Serialize(a, "t", t, nullptr);
		                  EXPECT_EQ(5, i);
		                  EXPECT_STREQ("keep", s.GetText());
		                  EXPECT_EQ(NAME_Object, n);
		                  EXPECT_EQ(12, t.GetIndex());
	                  });
	EXPECT_EQ(0, errors);
}

TEST_F(ValuesTest, NumericValueTags)
{
	// A whole number without a sign is tagged unsigned even if it would fit a signed type. The
	// largest uint64 must stay an integer and not turn into a float.
	struct
	{
		const char *json;
		int type;
	} cases[] = {{"5", NumericValue::NM_unsigned},
	             {"-5", NumericValue::NM_signed},
	             {"5.5", NumericValue::NM_float},
	             {"\"x\"", NumericValue::NM_invalid},
	             {"18446744073709551615", NumericValue::NM_unsigned},
	             {"1e300", NumericValue::NM_float}};
	for (auto &c : cases)
	{
		Read(std::string("{\"k\":") + c.json + "}",
		     [&](FSerializer &a)
		     {
			     // Starts as a valid float 1, so that an invalid tag afterwards can only come from
			     // Serialize.
			     NumericValue v;
			     v.type = NumericValue::NM_float;
			     v.floatval = 1;
			     Serialize(a, "k", v, nullptr);
			     EXPECT_EQ(c.type, v.type) << c.json;
			     // A missing key does not leave this type unchanged, as it does for plain numbers:
			     // the tag becomes invalid and the value 0.
			     Serialize(a, "absent", v, nullptr);
			     EXPECT_EQ(NumericValue::NM_invalid, v.type);
			     EXPECT_EQ(0, v.signedval);
		     });
	}
	std::string doc = Write(
	    [](FSerializer &a)
	    {
		    // none keeps its default state and is written as null. s equals its default and is
		    // left out of the document.
		    NumericValue u, s, f, none;
		    u.type = NumericValue::NM_unsigned;
		    u.unsignedval = UINT64_MAX;
		    s.type = NumericValue::NM_signed;
		    s.signedval = -3;
		    f.type = NumericValue::NM_float;
		    f.floatval = 2.5;
		    NumericValue defs = s;
		    Serialize(a, "u", u, nullptr);
		    Serialize(a, "s", s, &defs);
		    Serialize(a, "f", f, nullptr);
		    Serialize(a, "n", none, nullptr);
	    });
	EXPECT_EQ("{\"u\":18446744073709551615,\"f\":2.5,\"n\":null}", doc);
}

// ---- texts ----

TEST_F(ValuesTest, TextsRoundTripWithConversion)
{
	FString shared = "unused";
	std::string doc = Write(
	    [](FSerializer &a)
	    {
		    // Text is held with one byte per character and written as UTF-8, so each byte above
		    // 0x7F becomes two: E9 turns into C3 A9 and 80 into C2 80. Reading reverses this.
		    FName n("Zorch\xE9");
		    FString s = "a\x80z";
		    const char *cp = "const";
		    const char *cnull = nullptr;
		    // Writing only reads the characters, so the literal can be passed with its const cast
		    // away. Reading into a char pointer is different: it yields an allocated string that
		    // the caller owns.
		    char *owned = const_cast<char *>("owned");
		    Serialize(a, "n", n, nullptr);
		    Serialize(a, "s", s, nullptr);
		    Serialize(a, "cp", cp);
		    Serialize(a, "cnull", cnull);
		    Serialize(a, "owned", owned, nullptr);
	    });
	EXPECT_EQ(
	    "{\"n\":\"Zorch\xC3\xA9\",\"s\":\"a\xC2\x80z\",\"cp\":\"const\",\"cnull\":null,\"owned\":\"owned\"}",
	    doc);
	// Drops the closing brace and adds one more member, a null for an FString. That reads as the
	// empty text and counts no error.
	std::string withnull = doc.substr(0, doc.size() - 1) + ",\"snull\":null}";
	int errors = Read(withnull,
	                  [](FSerializer &a)
	                  {
		                  FName n;
		                  FString s, snull = "x";
		                  // cnull and absent start non-null to show that a JSON null and a missing
		                  // key both clear the pointer.
		                  const char *cp = nullptr, *cnull = "x", *absent = "x";
		                  char *owned = nullptr;
		                  Serialize(a, "n", n, nullptr);
		                  Serialize(a, "s", s, nullptr);
		                  Serialize(a, "snull", snull, nullptr);
		                  Serialize(a, "owned", owned, nullptr);
		                  Serialize(a, "cnull", cnull);
		                  Serialize(a, "missing", absent);
		                  Serialize(a, "cp", cp);
		                  EXPECT_STREQ("Zorch\xE9", n.GetChars());
		                  EXPECT_STREQ("a\x80z", s.GetText());
		                  EXPECT_STREQ("", snull.GetText());
		                  // A failed ASSERT leaves only this lambda. It keeps the comparison and
		                  // the delete[] below from running on a null pointer.
		                  ASSERT_NE(nullptr, owned);
		                  EXPECT_STREQ("owned", owned);
		                  // The string read into a char pointer belongs to the caller and is
		                  // released with delete[].
		                  delete[] owned;
		                  EXPECT_EQ(nullptr, cnull);
		                  EXPECT_EQ(nullptr, absent);
		                  EXPECT_STREQ("const", cp);
	                  });
	EXPECT_EQ(0, errors);
}

TEST_F(ValuesTest, SharedStringsComeBackFromTheStore)
{
	FStringArena store;
	// The overload for FString pointers takes its strings from this global store, so it has to be
	// set before reading.
	SerializerSharedStrings = &store;
	FString *p = store.Intern("shared");
	FString *none = nullptr;
	std::string doc = Write(
	    [&](FSerializer &a)
	    {
		    Serialize(a, "p", p, nullptr);
		    Serialize(a, "none", none, nullptr);
		    // The pointer equals its default, so the member is left out.
		    Serialize(a, "skipped", p, &p);
	    });
	EXPECT_EQ("{\"p\":\"shared\",\"none\":null}", doc);
	Read(doc,
	     [&](FSerializer &a)
	     {
		     // back must come out as the very same pointer as p, because the store gives one
		     // address per text. nullback starts at p to show that a JSON null clears it.
		     FString *back = nullptr, *nullback = p;
		     Serialize(a, "p", back, nullptr);
		     Serialize(a, "none", nullback, nullptr);
		     EXPECT_EQ(p, back);
		     EXPECT_EQ(nullptr, nullback);
	     });
	// store is a local variable and TearDown does not touch this pointer, so it must be cleared
	// here before store is destroyed.
	SerializerSharedStrings = nullptr;
}

// ---- handles and seams ----

namespace
{
	// Gives the valid index range 0 to 9, so that index 99 in the test lies beyond it.
	int FakeTextureCount()
	{
		return 10;
	}
	// Index 6 has no name, index 5 has the name the test looks for, and others get "FLAT1".
	const char *FakeTextureName(int id, int *usetype)
	{
		*usetype = 0x102; // the manager's use-type number; only its low byte is read back
		return id == 5 ? "textures/wall.png" : id == 6 ? nullptr : "FLAT1";
	}
	// Records the last look-up as "name/usetype", so the test can check both arguments at once.
	std::string LastTextureLookup;
	int FakeGetTextureID(const char *name, int usetype)
	{
		LastTextureLookup = std::string(name) + "/" + std::to_string(usetype);
		return 5;
	}
	// Overrides what saving and loading a handle needs and inherits the rest from the null
	// service. CountAddress hands out the address of a member, so the object must live as long as
	// it is installed; it is therefore at namespace scope.
	struct FFakeTextures : FNullTextureService
	{
		const int32_t *CountAddress() override { return &count; }
		const char *SaveName(int id, int *usetype) override { return FakeTextureName(id, usetype); }
		int GetTextureID(const char *name, int usetype) override { return FakeGetTextureID(name, usetype); }
		int32_t count = FakeTextureCount();
	} FakeTextures;
} // namespace

TEST_F(ValuesTest, TextureForms)
{
	TextureService.Install(&FakeTextures);
	std::string doc = Write(
	    [](FSerializer &a)
	    {
		    // One handle per form: -1 becomes null, 0 stays 0, and 5 becomes its name with use
		    // type 258 (0x102). Index 6 has no name and 99 is past the count of 10, so both are
		    // written as 0.
		    FTexHandle invalid(-1), null(0), lump(5), empty(6), beyond(99);
		    Serialize(a, "invalid", invalid, nullptr);
		    Serialize(a, "null", null, nullptr);
		    Serialize(a, "lump", lump, nullptr);
		    Serialize(a, "empty", empty, nullptr);
		    Serialize(a, "beyond", beyond, nullptr);
	    });
	EXPECT_EQ("{\"invalid\":null,\"null\":0,\"lump\":[\"textures/wall.png\",258],\"empty\":0,\"beyond\":0}",
	          doc);
	int errors = Read(doc,
	                  [](FSerializer &a)
	                  {
		                  // All start at 3, which none of the expected results equals.
		                  FTexHandle invalid(3), null(3), lump(3);
		                  Serialize(a, "invalid", invalid, nullptr);
		                  Serialize(a, "null", null, nullptr);
		                  Serialize(a, "lump", lump, nullptr);
		                  EXPECT_EQ(-1, invalid.GetIndex());
		                  EXPECT_EQ(0, null.GetIndex());
		                  EXPECT_EQ(5, lump.GetIndex());
	                  });
	EXPECT_EQ(0, errors);
	// The document holds 258, but the look-up gets 2: 258 & 0xFF = 2.
	EXPECT_EQ("textures/wall.png/2", LastTextureLookup);
}

namespace
{
	const char *FakeSoundName(int id)
	{
		return id == 3 ? "weapons/pistol" : nullptr;
	}
	// Returns 0 for an unknown name, the same ID the test uses for no sound.
	int FakeFindSound(const char *name)
	{
		return strcmp(name, "weapons/pistol") == 0 ? 3 : 0;
	}
	struct FFakeSounds : FNullSoundService
	{
		const char *SoundName(int id) override { return FakeSoundName(id); }
		int FindSound(const char *name) override { return FakeFindSound(name); }
	} FakeSounds;
} // namespace

TEST_F(ValuesTest, SoundsByNumberOrByName)
{
	SoundService.Install(&FakeSounds);
	FSoundIndex pistol(3), none(0), nameless(4);
	std::string plain = Write([&](FSerializer &a) { Serialize(a, "s", pistol, &pistol); });
	EXPECT_EQ("{\"s\":3}", plain); // the number form uses no default

	// SoundsByName must be set before the first sound and is not stored in the document, so the
	// reader below has to set it too. In this form the default does count, and "skipped" is left
	// out.
	auto byName = [&](FSerializer &a)
	{
		a.SoundsByName = true;
		Serialize(a, "s", pistol, nullptr);
		Serialize(a, "none", none, nullptr);
		Serialize(a, "nameless", nameless, nullptr);
		Serialize(a, "skipped", pistol, &pistol);
	};
	std::string named = Write(byName);
	// ID 0 is written as "" and ID 4, which has no name, as null. Both come back as 0, so the 4 is
	// lost in the name form.
	EXPECT_EQ("{\"s\":\"weapons/pistol\",\"none\":\"\",\"nameless\":null}", named);
	int errors = Read(named.substr(0, named.size() - 1) + ",\"bad\":5}",
	                  [](FSerializer &a)
	                  {
		                  a.SoundsByName = true;
		                  // The 9s show that each of these members is set to 0, including "bad",
		                  // where the number 5 is refused with an error.
		                  FSoundIndex s, none(9), nameless(9), bad(9);
		                  Serialize(a, "s", s, nullptr);
		                  Serialize(a, "none", none, nullptr);
		                  Serialize(a, "nameless", nameless, nullptr);
		                  Serialize(a, "bad", bad, nullptr);
		                  EXPECT_EQ(3, s.ID);
		                  EXPECT_EQ(0, none.ID);
		                  EXPECT_EQ(0, nameless.ID);
		                  EXPECT_EQ(0, bad.ID);
	                  });
	EXPECT_EQ(1, errors);
	EXPECT_EQ("\x1cGstring type expected for 'bad'\n", Printed);
}

namespace
{
	int32_t AddHundred(int32_t id)
	{
		return id + 100;
	}
	// Adds 100 to every ID, so a remapped value cannot be mistaken for the stored one.
	struct FAddHundred : FNullTranslationService
	{
		int32_t RemapSavedTranslation(int32_t id) override { return AddHundred(id); }
	} AddHundredTranslations;
} // namespace

TEST_F(ValuesTest, TranslationsAreRemappedWhenRead)
{
	FTranslationHandle t(7), def(7);
	EXPECT_EQ("{}", Write([&](FSerializer &a) { Serialize(a, "t", t, &def); }));
	std::string doc = Write([&](FSerializer &a) { Serialize(a, "t", t, nullptr); });
	EXPECT_EQ("{\"t\":7}", doc);
	// Installed after writing, so the document holds the plain 7. The remap then happens once, on
	// reading: 7 + 100 = 107.
	TranslationService.Install(&AddHundredTranslations);
	Read(doc,
	     [](FSerializer &a)
	     {
		     FTranslationHandle back, absent(1);
		     Serialize(a, "t", back, nullptr);
		     Serialize(a, "absent", absent, nullptr); // the unchanged value is remapped too
		     EXPECT_EQ(107, back.ID);
		     EXPECT_EQ(101, absent.ID);
	     });
}

TEST_F(ValuesTest, RenderStyleIsFourBytes)
{
	// The style is its own default here and is written all the same: this type does not use the
	// default. The 250 shows that the bytes are treated as unsigned.
	FBlendStyle style{1, 2, 3, 250};
	std::string doc = Write([&](FSerializer &a) { Serialize(a, "r", style, &style); });
	EXPECT_EQ("{\"r\":[1,2,3,250]}", doc);
	// A short array replaces just the leading bytes: [9,8] over {1,2,3,4} gives {9,8,3,4}, and an
	// empty one changes nothing. Elements past the fourth are ignored without harm to the result.
	Read("{\"r\":[9,8],\"e\":[],\"long\":[1,1,1,1,1,1]}",
	     [](FSerializer &a)
	     {
		     FBlendStyle r{1, 2, 3, 4}, e{5, 6, 7, 8}, l{};
		     Serialize(a, "r", r, nullptr);
		     Serialize(a, "e", e, nullptr);
		     Serialize(a, "long", l, nullptr);
		     // The extra parentheses are needed because the macro would otherwise split its
		     // arguments at the commas inside the braces.
		     EXPECT_EQ((FBlendStyle{9, 8, 3, 4}), r);
		     EXPECT_EQ((FBlendStyle{5, 6, 7, 8}), e);
		     EXPECT_EQ((FBlendStyle{1, 1, 1, 1}), l);
	     });
}

// A cycler is an object: fields equal to the default's are left out, "type" never; an absent
// object leaves the cycler as it was, a present one gives back what was written.
TEST_F(ValuesTest, ValueCyclerWritesAnObjectWithoutTheDefaultsFieldsAndReadsBack)
{
	FValueCycler def;
	def.Start = 2;
	FValueCycler c;
	// Start is 2, the same as in def, so "start" must be missing from the document, while End is 8
	// and must be there.
	c.SetParams(false, 2, 8, 1.5);
	c.ShouldCycle = true;
	c.Type = CYCLE_Sin;
	// Runs the cycler once, so that the document is taken from a cycler in use and not from one
	// just set up.
	c.Update(0.5);
	const std::string doc = Write([&](FSerializer &a) { SerializeValueCycler(a, "pulse", c, &def); });
	EXPECT_EQ(doc.find("\"start\""), std::string::npos) << "equal to the default's: " << doc;
	EXPECT_NE(doc.find("\"end\":8"), std::string::npos) << doc;
	// Comparing def with itself leaves every field out except "type", and the object is still
	// written.
	EXPECT_EQ(Write([&](FSerializer &a) { SerializeValueCycler(a, "pulse", def, &def); }),
	          "{\"pulse\":{\"type\":0}}");
	// With no default, fields are written regardless of their value. CYCLE_Sin appears as its
	// number, 1.
	const std::string full = Write([&](FSerializer &a) { SerializeValueCycler(a, "pulse", c, nullptr); });
	EXPECT_NE(full.find("\"increment\":true"), std::string::npos) << full;
	EXPECT_NE(full.find("\"type\":1"), std::string::npos) << full;

	EXPECT_EQ(Read(doc,
	               [&](FSerializer &a)
	               {
		               // A field left out is the default's, as the reader's object starts.
		               FValueCycler back = def, untouched;
		               untouched.Start = 7;
		               SerializeValueCycler(a, "pulse", back, nullptr);
		               SerializeValueCycler(a, "absent", untouched, nullptr);
		               EXPECT_EQ(back.Start, c.Start);
		               EXPECT_EQ(back.End, c.End);
		               EXPECT_EQ(back.Current, c.Current);
		               EXPECT_EQ(back.Time, c.Time);
		               EXPECT_EQ(back.Cycle, c.Cycle);
		               EXPECT_EQ(back.Increment, c.Increment);
		               EXPECT_EQ(back.ShouldCycle, c.ShouldCycle);
		               EXPECT_EQ(back.Type, CYCLE_Sin);
		               EXPECT_EQ(untouched.Start, 7);
	               }),
	          0);
}

namespace
{
	// Serves as an identity to compare and is not a real font. Nothing in the fakes dereferences
	// it, and a new override must not do so either.
	FFont *const FakeFont = reinterpret_cast<FFont *>(0x1000);
	FFont *FakeGetFont(const char *name)
	{
		return strcmp(name, "SmallFont") == 0 ? FakeFont : nullptr;
	}
	// Answers "SmallFont" for any pointer, null included. The "None" expected for the null font
	// therefore cannot come from this service.
	FName FakeFontName(FFont *)
	{
		return FName("SmallFont");
	}
	struct FFakeFonts : FNullFontService
	{
		FFont *GetFont(const char *name) override { return FakeGetFont(name); }
		FName FontName(FFont *font) override { return FakeFontName(font); }
	} FakeFonts;
} // namespace

TEST_F(ValuesTest, FontsByName)
{
	FontService.Install(&FakeFonts);
	FFont *font = FakeFont, *none = nullptr;
	std::string doc = Write(
	    [&](FSerializer &a)
	    {
		    Serialize(a, "f", font, &font); // the default is not used
		    Serialize(a, "none", none, nullptr);
	    });
	EXPECT_EQ("{\"f\":\"SmallFont\",\"none\":\"None\"}", doc);
	Read(doc,
	     [](FSerializer &a)
	     {
		     // f starts null and the other two start set, so each result is a change. "None" and a
		     // missing key both give null.
		     FFont *f = nullptr, *none = FakeFont, *absent = FakeFont;
		     Serialize(a, "f", f, nullptr);
		     Serialize(a, "none", none, nullptr);
		     Serialize(a, "absent", absent, nullptr);
		     EXPECT_EQ(FakeFont, f);
		     EXPECT_EQ(nullptr, none);
		     EXPECT_EQ(nullptr, absent);
	     });
}

TEST_F(ValuesTest, NamedScriptNumbers)
{
	FName scriptname("MyOpenScript");
	// A negative number stands for a script name, the value being minus the name's index. Such a
	// script is written as its text and others as their number, so 12 stays 12.
	FScriptNumber named{-scriptname.GetIndex()}, numbered{12};
	std::string doc = Write(
	    [&](FSerializer &a)
	    {
		    Serialize(a, "named", named);
		    Serialize(a, "numbered", numbered);
	    });
	EXPECT_EQ("{\"named\":\"MyOpenScript\",\"numbered\":12}", doc);
	Read(doc,
	     [&](FSerializer &a)
	     {
		     FScriptNumber n, m;
		     Serialize(a, "named", n);
		     Serialize(a, "numbered", m);
		     // The text is turned back into the negated index, which matches because the name is
		     // still in the same table.
		     EXPECT_EQ(-scriptname.GetIndex(), n.Number);
		     EXPECT_EQ(12, m.Number);
	     });
}

TEST_F(ValuesTest, FunctionPointerRecords)
{
	// The record's two members are written as "Class" and "Function". A null pointer becomes null,
	// and inside an array the record is written without a key.
	FunctionPointerValue rec{"Actor", "A_Look"};
	FunctionPointerValue *p = &rec, *none = nullptr;
	std::string doc = Write(
	    [&](FSerializer &a)
	    {
		    Serialize(a, "p", p);
		    Serialize(a, "none", none);
		    a.BeginArray("arr");
		    Serialize(a, nullptr, p);
		    a.EndArray();
	    });
	EXPECT_EQ("{\"p\":{\"Class\":\"Actor\",\"Function\":\"A_Look\"},\"none\":null,"
	          "\"arr\":[{\"Class\":\"Actor\",\"Function\":\"A_Look\"}]}",
	          doc);
	int errors = Read(doc,
	                  [](FSerializer &a)
	                  {
		                  FunctionPointerValue back, inarray, other;
		                  // Each pointer needs a record to start with: reading fills that record
		                  // and leaves the pointer where it was. For a JSON null or a missing key
		                  // the pointer itself is set to null.
		                  FunctionPointerValue *p = &back, *none = &other, *absent = &other, *q = &inarray;
		                  Serialize(a, "p", p);
		                  Serialize(a, "none", none);
		                  Serialize(a, "absent", absent);
		                  // When reading, BeginArray tells whether the array was found. Only then
		                  // may elements be read and EndArray be called.
		                  ASSERT_TRUE(a.BeginArray("arr"));
		                  Serialize(a, nullptr, q);
		                  a.EndArray();
		                  EXPECT_EQ(&back, p);
		                  EXPECT_STREQ("Actor", back.ClassName.GetText());
		                  EXPECT_STREQ("A_Look", back.FunctionName.GetText());
		                  EXPECT_EQ(nullptr, none);
		                  EXPECT_EQ(nullptr, absent);
		                  EXPECT_STREQ("A_Look", inarray.FunctionName.GetText());
	                  });
	EXPECT_EQ(0, errors);
}

TEST_F(ValuesTest, ClassAndFunctionReferences)
{
	PClassInfo *object = PClassInfo::FindClass(NAME_Object);
	ASSERT_NE(nullptr, object);
	PClassInfo *none = nullptr;
	VMFunction *func = nullptr;
	std::string doc = Write(
	    [&](FSerializer &a)
	    {
		    Serialize(a, "cls", object, nullptr);
		    // The class equals its default, so "same" does not appear in the document.
		    Serialize(a, "same", object, &object);
		    Serialize(a, "nocls", none, nullptr);
		    Serialize(a, "func", func);
	    });
	EXPECT_EQ("{\"cls\":\"Object\",\"nocls\":null,\"func\":null}", doc);
	// Counted before the read, so that the check at the end covers every unknown class and
	// function name in the document.
	int names = GNameTable.NumNames();
	// Each function text fails in its own way: no such function in a known class, nothing before
	// the point, no point at all, and a number. All give null and count no error, as does the
	// unknown class name.
	int errors = Read("{\"cls\":\"Object\",\"unknown\":\"NoClassOfThisName\",\"f1\":\"Object.NoSuchFunc\","
	                  "\"f2\":\".x\",\"f3\":\"nopoint\",\"f4\":5}",
	                  [&](FSerializer &a)
	                  {
		                  PClassInfo *c = nullptr, *u = object;
		                  Serialize(a, "cls", c, nullptr);
		                  Serialize(a, "unknown", u, nullptr);
		                  EXPECT_EQ(object, c);
		                  EXPECT_EQ(nullptr, u);
		                  for (const char *key : {"f1", "f2", "f3", "f4"})
		                  {
			                  // A made-up address that is not dereferenced here. It makes sure
			                  // that null is the result of the read and not the start value.
			                  VMFunction *f = reinterpret_cast<VMFunction *>(0x10);
			                  Serialize(a, key, f);
			                  EXPECT_EQ(nullptr, f) << key;
		                  }
	                  });
	EXPECT_EQ(0, errors);
	EXPECT_EQ(names, GNameTable.NumNames()); // look-ups never add names
}

// Without the flag a missing reference sets the pointer to null. With it, the pointer keeps its
// value and the flag turns false, so the caller can tell a missing key from a stored null.
TEST_F(ValuesTest, ObjectPointerAbsentOrWithFlag)
{
	Read("{\"objects\":[]}",
	     [](FSerializer &a)
	     {
		     // Has to come before any object pointer is read, even when the key turns out to be
		     // missing.
		     a.ReadObjects(false);
		     DObject *p = SampleObject;
		     Serialize(a, "absent", p, nullptr);
		     EXPECT_EQ(nullptr, p);
		     p = SampleObject;
		     bool ok = true;
		     Serialize(a, "absent", p, nullptr, &ok);
		     EXPECT_EQ(SampleObject, p);
		     EXPECT_FALSE(ok);
	     });
}

TEST_F(ValuesTest, DictionariesAsText)
{
	Dictionary *d = DictionaryFromString("{\"a\":\"b\"}"), *none = nullptr;
	std::string doc = Write(
	    [&](FSerializer &a)
	    {
		    Serialize(a, "d", d);
		    Serialize(a, "none", none);
	    });
	// A dictionary is stored as JSON text inside a string, so its quotes are escaped. For a null
	// dictionary that string is "null", which is not the same as a JSON null.
	EXPECT_EQ(R"({"d":"{\"a\":\"b\"}","none":"null"})", doc);
	Read(doc,
	     [](FSerializer &a)
	     {
		     // none starts as a real dictionary and d and missing start null, so each result
		     // differs from its start value.
		     Dictionary *d = nullptr, *none = Dictionary_Create(), *missing = nullptr;
		     Serialize(a, "d", d);
		     ASSERT_NE(nullptr, d);
		     EXPECT_STREQ("{\"a\":\"b\"}", DictionaryToString(*d).GetText());
		     Serialize(a, "none", none);
		     EXPECT_EQ(nullptr, none);
		     // A missing key reads as the empty text: an empty dictionary.
		     Serialize(a, "missing", missing);
		     ASSERT_NE(nullptr, missing);
		     EXPECT_STREQ("{}", DictionaryToString(*missing).GetText());
	     });
}

TEST_F(ValuesTest, ChainingOperator)
{
	int32_t a = 1, defa = 1, b = 2;
	FString s = "t";
	// Each call returns something that can be called again, so members follow one another in
	// order. The third argument is the default: a equals it and is left out, while b and s have
	// none and are written.
	std::string doc = Write([&](FSerializer &arc) { arc("a", a, defa)("b", b)("s", s); });
	EXPECT_EQ("{\"b\":2,\"s\":\"t\"}", doc);
}
