// Tests of the serializer core: document conventions, levels and look-up, text conversion,
// closing errors, compressed output and the object table of a savegame (golden round trip of a
// graph with a cycle, unknown and forbidden classes, bad references).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "framework/scriptruntime/objects/dobject.h"
#include "objtest_env.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/serializer.h"

namespace
{
	// Kept at namespace scope because the print hook is a plain function and cannot carry state of
	// its own. SetUp empties both strings, so each test sees just its own output.
	std::string CapturedText;
	std::string CapturedLevels;

	// Levels are joined with semicolons, so a single print at level 1224 leaves "1224;", while the
	// texts run together in the order they were printed.
	int CapturePrint(int level, const char *text)
	{
		CapturedText += text;
		CapturedLevels += std::to_string(level) + ";";
		return int(strlen(text));
	}

	// Copies by the reported length, so the result does not depend on the serializer's buffer
	// afterwards. It needs a writer, since GetOutput gives null on a reader.
	std::string Output(FSerializer &arc)
	{
		unsigned length = 0;
		const char *text = arc.GetOutput(&length);
		return std::string(text, length);
	}

	// False means that nothing was thrown. A wrong message is recorded as a failure of its own but
	// still returns true, and exceptions of other types pass through to the test framework.
	bool Throws(const std::function<void()> &call, const char *message)
	{
		try
		{
			call();
		}
		catch (CRecoverableError &err)
		{
			EXPECT_STREQ(message, err.what());
			return true;
		}
		return false;
	}
} // namespace

// A native class whose objects point at each other, for the object table.
class DSerNode : public DObject
{
	// Documents name this class "SerNode", without the leading D, so the texts in the tests below
	// must spell it that way.
	DECLARE_CLASS(DSerNode, DObject)
public:
	int32_t Value = 0;
	DObject *Next = nullptr;
	DObject *Other = nullptr;
	bool FailOnRead = false;

	void Serialize(FSerializer &arc) override
	{
		// The base call is required: DSerBadNode leaves it out, and GetOutput then throws.
		Super::Serialize(arc);
		// Value, next and other are written in this order, and the golden texts depend on it.
		arc("value", Value);
		Serialize_(arc);
		// The document itself sets off the failure by storing 666. The throw comes after all
		// fields have been read, and writing such a node is unaffected.
		if (arc.isReading() && Value == 666)
		{
			arc.BeginObject("deep"); // left open: the reader must cut the levels back
			ThrowRecoverableError("node refuses");
		}
	}

private:
	// The calls need the leading :: because the member function Serialize hides the free functions
	// of that name inside the class.
	void Serialize_(FSerializer &arc)
	{
		::Serialize(arc, "next", Next, nullptr);
		::Serialize(arc, "other", Other, nullptr);
	}
};
IMPLEMENT_CLASS(DSerNode, false, false)

// Forgets to call its base: writing it must fail.
class DSerBadNode : public DObject
{
	DECLARE_CLASS(DSerBadNode, DObject)
public:
	void Serialize(FSerializer &) override {}
};
IMPLEMENT_CLASS(DSerBadNode, false, false)

class DSerAbstract : public DObject
{
	DECLARE_CLASS(DSerAbstract, DObject)
};
// The first flag is true here and false for the two classes above; the reader refuses to create
// this class when a document names it.
IMPLEMENT_CLASS(DSerAbstract, true, false)

class SerializerTest : public ::testing::Test
{
protected:
	// Runs once, ahead of the tests that create objects or look classes up by name.
	static void SetUpTestSuite() { ObjTest::EnsureObjectModel(); }
	void SetUp() override
	{
		CapturedText.clear();
		CapturedLevels.clear();
		// Setting a hook returns the one before it, which TearDown puts back so that later tests
		// in the same program do not print into these strings.
		OldHook = SetPrintStringHook(CapturePrint);
	}
	void TearDown() override { SetPrintStringHook(OldHook); }

	PrintStringFunc OldHook = nullptr;
};

// ---- document conventions ----

TEST_F(SerializerTest, EmptyDocumentIsBracesInBothForms)
{
	// OpenWriter already starts the root object and GetOutput closes it, so the braces appear
	// without any call in between. Pretty form adds no line break inside an empty object.
	for (bool pretty : {false, true})
	{
		FSerializer arc;
		ASSERT_TRUE(arc.OpenWriter(pretty));
		EXPECT_EQ("{}", Output(arc));
	}
}

TEST_F(SerializerTest, SecondOpenFailsAndChangesNothing)
{
	// Both kinds of open are refused while a document is open. The string added afterwards proves
	// that the first writer still works.
	FSerializer arc;
	ASSERT_TRUE(arc.OpenWriter(false));
	EXPECT_FALSE(arc.OpenWriter(false));
	EXPECT_FALSE(arc.OpenReader("{}", 2));
	arc.AddString("a", "b");
	EXPECT_EQ("{\"a\":\"b\"}", Output(arc));
	arc.Close();
	EXPECT_TRUE(arc.OpenReader("{\"a\":1}", 7)); // reusable once closed
	EXPECT_TRUE(arc.HasKey("a"));
}

TEST_F(SerializerTest, PrettyOutputIndentsByFourSpaces)
{
	FSerializer arc;
	arc.OpenWriter(true);
	int32_t v = 1;
	arc.BeginArray("list");
	// An array element has no key, so the name is dropped. The root is left open on purpose, as
	// GetOutput ends it.
	Serialize(arc, "ignored", v, nullptr);
	arc.EndArray();
	EXPECT_EQ("{\n    \"list\": [\n        1\n    ]\n}", Output(arc));
}

TEST_F(SerializerTest, NestingAndKeysInArraysIgnored)
{
	FSerializer arc;
	arc.OpenWriter(false);
	arc.BeginObject("o");
	EXPECT_TRUE(arc.InObjectScope());
	arc.BeginArray("a");
	EXPECT_FALSE(arc.InObjectScope());
	arc.AddString("dropped-key", "x");
	// A null name is accepted because the current level is an array; in an object, WriteKey throws
	// for it.
	arc.BeginObject(nullptr);
	arc.EndObject();
	arc.EndArray();
	arc.EndObject();
	EXPECT_EQ("{\"o\":{\"a\":[\"x\",{}]}}", Output(arc));
}

TEST_F(SerializerTest, WriterMisuseThrows)
{
	FSerializer arc;
	arc.OpenWriter(false);
	// A refused call must leave the levels as they were, or the BeginArray further down would not
	// work.
	EXPECT_TRUE(Throws([&] { arc.EndArray(); }, "EndArray call not inside an array"));
	EXPECT_TRUE(Throws([&] { arc.WriteKey(nullptr); }, "missing element name"));
	arc.BeginArray("a");
	EXPECT_TRUE(Throws([&] { arc.EndObject(); }, "EndObject call not inside an object"));
	arc.EndArray();
	// This closes the root, so the next EndObject meets no open level at all, unlike the one above
	// that met an array.
	arc.EndObject(); // the root
	EXPECT_TRUE(Throws([&] { arc.EndObject(); }, "EndObject call not inside an object"));
}

TEST_F(SerializerTest, GetOutputTwiceGivesTheSameText)
{
	// The first call finishes the document, so the second must not close the root again. Taking
	// the plain text and then the compressed form of one writer relies on this too.
	FSerializer arc;
	arc.OpenWriter(false);
	arc.AddString("k", "v");
	std::string first = Output(arc);
	EXPECT_EQ(first, Output(arc));
	FSerializer reader;
	reader.OpenReader("{}", 2);
	EXPECT_EQ(nullptr, reader.GetOutput());
}

// ---- reading: look-up ----

TEST_F(SerializerTest, InvalidJsonOpensAndReadsNothing)
{
	// The doubled comma makes the text invalid, yet OpenReader returns true. Afterwards look-ups
	// find nothing, variables keep their values and no error is counted, so Close does not throw.
	const char *bad = "{\"a\": 1,,}";
	FSerializer arc;
	ASSERT_TRUE(arc.OpenReader(bad, strlen(bad)));
	int32_t v = 7;
	Serialize(arc, "a", v, nullptr);
	EXPECT_EQ(7, v);
	EXPECT_FALSE(arc.HasKey("a"));
	EXPECT_FALSE(arc.BeginObject("a"));
	EXPECT_EQ(0, arc.ErrorCount);
	EXPECT_NO_THROW(arc.Close());
}

TEST_F(SerializerTest, GetKeyWalksMembersInOrder)
{
	const char *doc = "{\"a\":1,\"b\":2}";
	FSerializer arc;
	arc.OpenReader(doc, strlen(doc));
	int32_t v = 0;
	// GetKey makes the member it names pending, and the next read with a null name takes that
	// member's value. Each GetKey moves on by one, and after the last member it returns null and
	// leaves nothing pending.
	EXPECT_STREQ("a", arc.GetKey());
	Serialize(arc, nullptr, v, nullptr);
	EXPECT_EQ(1, v);
	EXPECT_STREQ("b", arc.GetKey());
	Serialize(arc, nullptr, v, nullptr);
	EXPECT_EQ(2, v);
	EXPECT_EQ(nullptr, arc.GetKey());
	v = 9;
	Serialize(arc, nullptr, v, nullptr); // nothing pending any more
	EXPECT_EQ(9, v);
}

TEST_F(SerializerTest, ArrayLookUpsConsumeElements)
{
	const char *doc = "{\"a\":[10,null,[1,2,3]],\"n\":5}";
	FSerializer arc;
	arc.OpenReader(doc, strlen(doc));
	// The three results differ: the element count for an array, -1 for a member of another type
	// and 0 for a missing one. Asking by name in an object uses nothing up.
	EXPECT_EQ(3, arc.GetSize("a"));
	EXPECT_EQ(-1, arc.GetSize("n"));
	EXPECT_EQ(0, arc.GetSize("missing"));
	ASSERT_TRUE(arc.BeginArray("a"));
	EXPECT_EQ(3u, arc.ArraySize());
	int32_t v = 0;
	// Inside an array names are ignored and each query takes the next element: GetInt takes 10,
	// IsNullKey takes null and GetSize takes [1,2,3]. That uses up all three, so HasKey finds
	// none.
	EXPECT_TRUE(arc.GetInt("whatever", v));
	EXPECT_EQ(10, v);
	EXPECT_TRUE(arc.IsNullKey(nullptr));
	EXPECT_EQ(3, arc.GetSize(nullptr));
	EXPECT_FALSE(arc.HasKey(nullptr)); // past the end
	arc.EndArray();
	// Back in the root: the lookup by name works again.
	EXPECT_TRUE(arc.GetInt("n", v));
	EXPECT_EQ(5, v);
}

TEST_F(SerializerTest, LookUpIsExactAndTakesTheFirstDuplicate)
{
	// Over the linear limit, so the hashed index is used as well as the plain scan.
	for (int members : {3, 40})
	{
		// "Key" differs from "key" in case only, "key" occurs twice, and "ke" is a prefix of it
		// that stands later. A look-up that ignored case, compared prefixes or let the last
		// duplicate win would return a wrong number. With these four the documents have 7 and 44
		// members.
		std::string doc = "{\"Key\":1,\"key\":2,\"key\":3,\"ke\":4";
		for (int i = 0; i < members; i++)
		{
			doc += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
		}
		doc += "}";
		FSerializer arc;
		arc.OpenReader(doc.data(), doc.size());
		int32_t v = 0;
		EXPECT_TRUE(arc.GetInt("key", v));
		EXPECT_EQ(2, v);
		EXPECT_TRUE(arc.GetInt("Key", v));
		EXPECT_EQ(1, v);
		EXPECT_TRUE(arc.GetInt("ke", v));
		EXPECT_EQ(4, v);
		EXPECT_FALSE(arc.HasKey("k"));
		EXPECT_FALSE(arc.HasKey("KEY"));
		// The last member, m2 or m39, shows that the search covers the whole object.
		EXPECT_TRUE(arc.GetInt(("m" + std::to_string(members - 1)).c_str(), v));
		EXPECT_EQ(members - 1, v);
	}
}

TEST_F(SerializerTest, WrongLevelTypesAreCountedAndThrownAtClose)
{
	const char *doc = "{\"o\":1,\"a\":{}}";
	FSerializer arc;
	arc.OpenReader(doc, strlen(doc));
	// A member of the wrong type is counted and printed at once, but an absent one is just
	// reported as false. That is why three failed calls give two errors.
	EXPECT_FALSE(arc.BeginObject("o"));
	EXPECT_FALSE(arc.BeginArray("a"));
	EXPECT_FALSE(arc.BeginObject("absent"));
	EXPECT_EQ(2, arc.ErrorCount);
	EXPECT_EQ("\x1cGObject expected for 'o'\n\x1cG"
	          "Array expected for 'a'\n",
	          CapturedText);
	EXPECT_TRUE(Throws([&] { arc.Close(); }, "2 errors parsing JSON"));
	// Close releases the document even though it throws, so the same serializer can be opened
	// again below.
	EXPECT_EQ(nullptr, arc.Reader);

	arc.OpenReader(doc, strlen(doc));
	// The name is only used in the text of the closing error.
	arc.LumpName = "SNDINFO.json";
	arc.BeginObject("o");
	EXPECT_TRUE(Throws([&] { arc.Close(); }, "1 errors parsing JSON lump SNDINFO.json"));
}

TEST_F(SerializerTest, DestructorSwallowsCountedErrors)
{
	const char *doc = "{\"o\":1}";
	// The serializer lives inside the lambda so that its destructor runs under EXPECT_NO_THROW. An
	// exception leaving a destructor would normally end the program, so counted errors surface
	// only through an explicit Close.
	auto scope = [&]
	{
		FSerializer arc;
		arc.OpenReader(doc, strlen(doc));
		arc.BeginObject("o");
		EXPECT_EQ(1, arc.ErrorCount);
	};
	EXPECT_NO_THROW(scope());
}

TEST_F(SerializerTest, ByteOrderMarkAndRootArray)
{
	// The three leading bytes are the UTF-8 byte order mark and must be skipped before parsing. A
	// root array is entered on opening, so its elements are read without BeginArray and the names
	// x and y do not matter.
	const char *doc = "\xEF\xBB\xBF[4,5]";
	FSerializer arc;
	arc.OpenReader(doc, strlen(doc));
	int32_t a = 0, b = 0;
	Serialize(arc, "x", a, nullptr);
	Serialize(arc, "y", b, nullptr);
	EXPECT_EQ(4, a);
	EXPECT_EQ(5, b);
	arc.EndObject(); // nothing open: the document stays
	arc.EndArray();
	// Still two elements, so neither call above has dropped the root level.
	EXPECT_EQ(0u + 2, arc.ArraySize());
}

TEST_F(SerializerTest, NulEndsTheInputAndLengthIsHonoured)
{
	const char doc[] = "{\"a\":1}\0garbage";
	FSerializer arc;
	// Subtracting one removes the literal's own terminator only; the inner NUL and the text after
	// it are handed over, and parsing has to stop at that NUL.
	arc.OpenReader(doc, sizeof(doc) - 1);
	int32_t v = 0;
	EXPECT_TRUE(arc.GetInt("a", v));
	// A text cut short by its length does not parse.
	FSerializer cut;
	// Five bytes leave {"a": without a value.
	cut.OpenReader(doc, 5);
	EXPECT_FALSE(cut.HasKey("a"));
}

// ---- strings ----

TEST_F(SerializerTest, SavedTextDoubleEncodesAndComesBackByteForByte)
{
	EXPECT_STREQ("plain", EncodeSavedText("plain"));
	// Each byte is encoded as a character of its own: C3 becomes C3 83 and A9 becomes C2 A9.
	// Decoding turns each character up to 255 back into one byte, so text that is already UTF-8
	// grows when saved and shrinks back when loaded.
	EXPECT_STREQ("\xC3\x83\xC2\xA9", EncodeSavedText("\xC3\xA9"));
	EXPECT_STREQ("ab", EncodeSavedText("abc", 2));
	EXPECT_STREQ("\xC3\xA9", DecodeSavedText("\xC3\x83\xC2\xA9"));
	// Beyond 255, and invalid sequences, become '?'; an invalid lead uses up one byte only.
	EXPECT_STREQ("a?b", DecodeSavedText("a\xE2\x82\xAC"
	                                    "b"));
	// C3 announces a second byte, but A cannot be one, so only C3 turns into '?' and A is kept.
	// The literal is split because A would otherwise be read as part of the hex escape.
	EXPECT_STREQ("?A", DecodeSavedText("\xC3"
	                                   "A"));
	// The result of one conversion can be fed to the next.
	const char *once = EncodeSavedText("\xFF\xFE");
	// FF FE is not valid UTF-8, but encoding byte by byte does not care, so arbitrary bytes
	// survive.
	EXPECT_STREQ("\xFF\xFE", DecodeSavedText(once));

	FSerializer arc;
	arc.OpenWriter(false);
	// Strings passed through Serialize take the same double encoding, which the literal output
	// below shows.
	FString s = "\xC3\xA9";
	Serialize(arc, "s", s, nullptr);
	std::string text = Output(arc);
	EXPECT_EQ("{\"s\":\"\xC3\x83\xC2\xA9\"}", text);
	FSerializer rd;
	rd.OpenReader(text.data(), text.size());
	FString back;
	Serialize(rd, "s", back, nullptr);
	EXPECT_STREQ("\xC3\xA9", back.GetText());
}

TEST_F(SerializerTest, StringEscapesAreTheLibrarys)
{
	FSerializer arc;
	arc.OpenWriter(false);
	arc.WriteString("k", "q\"b\\/\b\t\n\f\r\x01");
	EXPECT_EQ("{\"k\":\"q\\\"b\\\\/\\b\\t\\n\\f\\r\\u0001\"}", Output(arc));
}

TEST_F(SerializerTest, Base64RoundTrip)
{
	// 254 and 255 are placed so that the digits 62 and 63, '+' and '/', both occur. Five bytes are
	// one short of two groups of three, which gives the single '='.
	uint8_t data[5] = {0, 1, 254, 255, 7};
	FSerializer arc;
	arc.OpenWriter(false);
	arc.AddBase64("b", data, sizeof(data));
	std::string text = Output(arc);
	EXPECT_EQ("{\"b\":\"AAH+/wc=\"}", text);
	FSerializer rd;
	rd.OpenReader(text.data(), text.size());
	uint8_t back[5] = {};
	// The same call writes or reads depending on how the serializer was opened; here it fills the
	// buffer.
	rd.AddBase64("b", back, sizeof(back));
	EXPECT_EQ(0, memcmp(data, back, 5));
}

// ---- numbers ----

TEST_F(SerializerTest, NonFiniteDoublesAreWrittenAsZero)
{
	FSerializer arc;
	arc.OpenWriter(false);
	// JSON has no spelling for NaN or infinity, so both are saved as 0.0. Minus zero keeps its
	// sign, and sixteen digits are enough to bring this third back exactly.
	double nan = std::nan(""), inf = INFINITY, nz = -0.0, third = 1.0 / 3.0;
	Serialize(arc, "nan", nan, nullptr);
	Serialize(arc, "inf", inf, nullptr);
	Serialize(arc, "nz", nz, nullptr);
	Serialize(arc, "t", third, nullptr);
	std::string text = Output(arc);
	EXPECT_EQ("{\"nan\":0.0,\"inf\":0.0,\"nz\":-0.0,\"t\":0.3333333333333333}", text);
	FSerializer rd;
	rd.OpenReader(text.data(), text.size());
	// Starts at 5 so that reading the zero is visible.
	double back = 5;
	Serialize(rd, "nan", back, nullptr);
	EXPECT_EQ(0.0, back);
	Serialize(rd, "t", back, nullptr);
	EXPECT_EQ(third, back);
}

// Saved games must load into the very same numbers: every finite double comes back bit for bit,
// the float maximum and near-subnormal values included, as well as seeded random bit patterns.
TEST_F(SerializerTest, EveryFiniteDoubleComesBackBitForBit)
{
	std::vector<double> values = {3.4028234663852886e+38,
	                              1.7976931348623157e+308,
	                              2.2250738585072014e-308,
	                              4.9406564584124654e-324,
	                              0.1,
	                              1.0 / 3.0,
	                              123456.789,
	                              -65536.000015258789};
	// A xorshift generator with a fixed nonzero start: the same values come up in each run, so a
	// failure can be repeated. Zero would be a bad start, since the shifts and xors would never
	// leave it.
	uint64_t x = 88172645463325252ull;
	while (values.size() < 20000)
	{
		x ^= x << 13;
		x ^= x >> 7;
		x ^= x << 17;
		double d;
		memcpy(&d, &x, sizeof d);
		// Random patterns include NaN and infinities, which are saved as zero and could not come
		// back, so only finite ones count towards the 20000.
		if (std::isfinite(d)) values.push_back(d);
	}
	FSerializer arc;
	arc.OpenWriter(false);
	arc.BeginArray("v");
	for (double &d : values)
		Serialize(arc, nullptr, d, nullptr);
	arc.EndArray();
	const std::string text = Output(arc);
	FSerializer rd;
	rd.OpenReader(text.data(), text.size());
	ASSERT_TRUE(rd.BeginArray("v"));
	ASSERT_EQ(rd.ArraySize(), values.size());
	int wrong = 0;
	for (double expected : values)
	{
		double back = 0;
		Serialize(rd, nullptr, back, nullptr);
		// memcmp also tells -0.0 from 0.0. The counter goes up for each mismatch, but just the
		// first five are printed, to keep a broad failure readable.
		if (memcmp(&back, &expected, sizeof back) != 0 && wrong++ < 5)
			ADD_FAILURE() << "saved " << std::hexfloat << expected << ", read " << back;
	}
	rd.EndArray();
	EXPECT_EQ(wrong, 0);
}

// ---- compressed form ----

TEST_F(SerializerTest, ShortDocumentIsStored)
{
	FSerializer arc;
	arc.OpenWriter(false);
	FCompressedBuffer buf = arc.GetCompressedOutput();
	// Method 0 means the bytes are stored as they are. Deflating two bytes would only make them
	// longer, so both sizes stay 2.
	EXPECT_EQ(0, buf.Method);
	EXPECT_EQ(2u, buf.Size);
	EXPECT_EQ(2u, buf.CompressedSize);
	// Comparing as a C string needs a terminator after the two bytes, although CompressedSize does
	// not count it.
	EXPECT_STREQ("{}", buf.Buffer);
	EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef *>("{}"), 2), buf.CRC32);
	EXPECT_EQ(nullptr, buf.FileName);
	FSerializer rd;
	EXPECT_TRUE(rd.OpenCompressedReader(buf));
	// The caller owns the buffer of a compressed output and frees it with delete[].
	delete[] buf.Buffer;

	// A reader has no output, so it gives an empty buffer and there is nothing to free.
	FSerializer reading;
	reading.OpenReader("{}", 2);
	FCompressedBuffer none = reading.GetCompressedOutput();
	EXPECT_EQ(nullptr, none.Buffer);
	EXPECT_EQ(0u, none.Size);
}

TEST_F(SerializerTest, CompressedRoundTripAndDamagedInput)
{
	FSerializer arc;
	arc.OpenWriter(true);
	arc.BeginArray("values");
	for (int32_t i = 0; i < 2000; i++)
	{
		// The values repeat from 0 to 6, which makes the text long and regular enough to be
		// deflated, shown as method 8.
		int32_t v = i % 7;
		Serialize(arc, nullptr, v, nullptr);
	}
	arc.EndArray();
	unsigned n = 0;
	std::string plain = arc.GetOutput(&n);
	FCompressedBuffer buf = arc.GetCompressedOutput();
	ASSERT_EQ(8, buf.Method);
	EXPECT_EQ(plain.size(), buf.Size);
	EXPECT_LT(buf.CompressedSize, buf.Size);
	EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef *>(plain.data()), uInt(plain.size())), buf.CRC32);

	FSerializer rd;
	ASSERT_TRUE(rd.OpenCompressedReader(buf));
	EXPECT_EQ(2000, rd.GetSize("values"));
	rd.Close();

	// Damaged stream: refused instead of parsing a half-filled block.
	FCompressedBuffer bad = buf;
	// The copies of the buffer record share one block, so the damage is done to a separate string.
	// Flipping bits in every third byte, the first included, leaves the original intact for the
	// checks after it.
	std::string damaged(buf.Buffer, buf.CompressedSize);
	for (size_t i = 0; i < damaged.size(); i += 3)
	{
		damaged[i] = char(damaged[i] ^ 0x5A);
	}
	bad.Buffer = damaged.data();
	EXPECT_FALSE(rd.OpenCompressedReader(bad));
	// A forged size far beyond what the stream can hold is refused before allocating.
	FCompressedBuffer huge = buf;
	huge.Size = size_t(1) << 40;
	EXPECT_FALSE(rd.OpenCompressedReader(huge));
	// Deflate can expand by about 1032 to 1 at most, so 2000 times the compressed size is
	// impossible. This size is small enough that a plain upper limit would not catch it; the ratio
	// itself has to be checked.
	huge.Size = buf.CompressedSize * 2000;
	EXPECT_FALSE(rd.OpenCompressedReader(huge));
	FCompressedBuffer empty = buf;
	empty.Size = 0;
	EXPECT_FALSE(rd.OpenCompressedReader(empty));
	// None of the refused buffers may leave a half-opened document behind.
	EXPECT_EQ(nullptr, rd.Reader);
	delete[] buf.Buffer;
}

TEST_F(SerializerTest, StoredBufferIsReadWithinItsBytes)
{
	char text[] = {'{', '"', 'a', '"', ':', '1', '}'}; // no terminator
	FCompressedBuffer buf = {};
	// The stored text is 7 bytes long. For method 0 the reader has to go by CompressedSize,
	// because trusting Size would run 993 bytes past the array, and there is no NUL to stop it
	// earlier.
	buf.Size = 1000; // claims more than there is
	buf.CompressedSize = sizeof(text);
	buf.Method = 0;
	buf.Buffer = text;
	FSerializer rd;
	ASSERT_TRUE(rd.OpenCompressedReader(buf));
	EXPECT_TRUE(rd.HasKey("a"));
}

// ---- object table ----

namespace
{
	// Next and Other stay null until the test links the nodes.
	DSerNode *NewNode(int32_t value)
	{
		auto *node = static_cast<DSerNode *>(RUNTIME_CLASS(DSerNode)->CreateNew());
		node->Value = value;
		return node;
	}
} // namespace

// The golden document: a ring a -> b -> c -> a, b referenced from everywhere, and d first
// reached while "objects" is being written (through c).
static const char *const GoldenCompact = "{\"root\":0,\"refs\":[1,1,null,-1],"
                                         "\"objects\":["
                                         "{\"classtype\":\"SerNode\",\"value\":1,\"next\":1,\"other\":1},"
                                         "{\"classtype\":\"SerNode\",\"value\":2,\"next\":2,\"other\":1},"
                                         "{\"classtype\":\"SerNode\",\"value\":3,\"next\":0,\"other\":3},"
                                         "{\"classtype\":\"SerNode\",\"value\":4,\"other\":1}"
                                         "]}";

// The same document as the compact one. Objects are numbered in the order they are first met: a is
// 0 through "root", b is 1 through "refs", c is 2 while b is written and d is 3 while c is
// written. A null pointer inside an object leaves no member, so d has no "next", and -1 stands for
// SampleObject.
static const char *const GoldenPretty = "{\n"
                                        "    \"root\": 0,\n"
                                        "    \"refs\": [\n"
                                        "        1,\n"
                                        "        1,\n"
                                        "        null,\n"
                                        "        -1\n"
                                        "    ],\n"
                                        "    \"objects\": [\n"
                                        "        {\n"
                                        "            \"classtype\": \"SerNode\",\n"
                                        "            \"value\": 1,\n"
                                        "            \"next\": 1,\n"
                                        "            \"other\": 1\n"
                                        "        },\n"
                                        "        {\n"
                                        "            \"classtype\": \"SerNode\",\n"
                                        "            \"value\": 2,\n"
                                        "            \"next\": 2,\n"
                                        "            \"other\": 1\n"
                                        "        },\n"
                                        "        {\n"
                                        "            \"classtype\": \"SerNode\",\n"
                                        "            \"value\": 3,\n"
                                        "            \"next\": 0,\n"
                                        "            \"other\": 3\n"
                                        "        },\n"
                                        "        {\n"
                                        "            \"classtype\": \"SerNode\",\n"
                                        "            \"value\": 4,\n"
                                        "            \"other\": 1\n"
                                        "        }\n"
                                        "    ]\n"
                                        "}";

TEST_F(SerializerTest, ObjectGraphGoldenRoundTrip)
{
	DSerNode *a = NewNode(1), *b = NewNode(2), *c = NewNode(3), *d = NewNode(4);
	a->Next = b;
	b->Next = c;
	c->Next = a;
	a->Other = b;
	b->Other = b;
	c->Other = d; // first seen while the objects are written
	d->Other = b;
	// A copy, because Serialize takes the pointer by reference and a read would change it.
	DObject *sample = SampleObject;

	// The order of these calls decides the object numbers, so changing it changes both golden
	// texts.
	auto write = [&](FSerializer &arc)
	{
		DObject *root = a;
		Serialize(arc, "root", root, nullptr);
		arc.BeginArray("refs");
		DObject *null = nullptr;
		DObject *refb = b;
		for (int i = 0; i < 2; i++)
		{
			Serialize(arc, nullptr, refb, nullptr);
		}
		// In an array a null must be written out to hold its position, whereas in an object it can
		// be left away, as "absentnull" below.
		Serialize(arc, nullptr, null, nullptr);
		Serialize(arc, nullptr, sample, nullptr);
		arc.EndArray();
		Serialize(arc, "absentnull", null, nullptr); // leaves no member
	};

	for (bool pretty : {false, true})
	{
		for (bool compressed : {false, true})
		{
			FSerializer arc;
			arc.OpenWriter(pretty);
			write(arc);
			FSerializer rd;
			FCompressedBuffer buf = {};
			if (compressed)
			{
				buf = arc.GetCompressedOutput();
				ASSERT_TRUE(rd.OpenCompressedReader(buf));
			}
			else
			{
				std::string text = Output(arc);
				if (!pretty)
				{
					EXPECT_EQ(GoldenCompact, text);
				}
				else
				{
					EXPECT_EQ(GoldenPretty, text);
				}
				// The text goes out of scope at the end of this branch, before the objects are
				// read, so the reader must not depend on the caller's bytes after opening.
				ASSERT_TRUE(rd.OpenReader(text.data(), text.size()));
			}
			// This has to come before any reference is read, because it creates the objects that
			// the numbers refer to.
			rd.ReadObjects(false);
			EXPECT_EQ(0, rd.ErrorCount);
			DObject *back = nullptr;
			Serialize(rd, "root", back, nullptr);
			ASSERT_NE(nullptr, back);
			ASSERT_TRUE(back->IsKindOf(RUNTIME_CLASS(DSerNode)));
			auto *na = static_cast<DSerNode *>(back);
			auto *nb = static_cast<DSerNode *>(na->Next);
			ASSERT_NE(nullptr, nb);
			auto *nc = static_cast<DSerNode *>(nb->Next);
			ASSERT_NE(nullptr, nc);
			// Only possible if all objects exist before their fields are read: c refers back to
			// number 0 while b refers forward to number 2.
			EXPECT_EQ(na, nc->Next); // the cycle closes
			EXPECT_EQ(1, na->Value);
			EXPECT_EQ(2, nb->Value);
			EXPECT_EQ(3, nc->Value);
			EXPECT_EQ(nb, na->Other);
			EXPECT_EQ(nb, nb->Other);
			auto *nd = static_cast<DSerNode *>(nc->Other);
			ASSERT_NE(nullptr, nd);
			EXPECT_EQ(4, nd->Value);
			EXPECT_EQ(nb, nd->Other);
			EXPECT_EQ(nullptr, nd->Next);
			EXPECT_NE(a, na); // new objects, not the written ones

			ASSERT_TRUE(rd.BeginArray("refs"));
			// r3 starts out non-null to show that a null element overwrites the pointer.
			DObject *r1 = nullptr, *r2 = nullptr, *r3 = a, *r4 = nullptr;
			Serialize(rd, nullptr, r1, nullptr);
			Serialize(rd, nullptr, r2, nullptr);
			Serialize(rd, nullptr, r3, nullptr);
			Serialize(rd, nullptr, r4, nullptr);
			rd.EndArray();
			EXPECT_EQ(nb, r1);
			EXPECT_EQ(nb, r2);
			EXPECT_EQ(nullptr, r3);
			EXPECT_EQ(SampleObject, r4);
			// Without a success flag a missing member sets the pointer to null, which matches the
			// writer leaving nulls out.
			DObject *absent = a;
			Serialize(rd, "absentnull", absent, nullptr);
			EXPECT_EQ(nullptr, absent);
			// For the uncompressed runs the pointer is null, and delete[] on null does nothing.
			delete[] buf.Buffer;
		}
	}
}

TEST_F(SerializerTest, DestroyedAndTransientObjectsAreNotReferenced)
{
	DSerNode *gone = NewNode(1);
	gone->Destroy();
	DSerNode *transient = NewNode(2);
	transient->ObjectFlags |= OF_Transient;
	FSerializer arc;
	arc.OpenWriter(false);
	// Both are treated as null: no member in an object, a null element in an array. Neither gets a
	// number, so the output has no "objects" array.
	DObject *p = gone, *q = transient;
	Serialize(arc, "gone", p, nullptr);
	arc.BeginArray("list");
	Serialize(arc, nullptr, p, nullptr);
	Serialize(arc, nullptr, q, nullptr);
	arc.EndArray();
	EXPECT_EQ("{\"list\":[null,null]}", Output(arc));
}

TEST_F(SerializerTest, ObjectWithoutBaseSerializeFailsToWrite)
{
	DObject *bad = RUNTIME_CLASS(DSerBadNode)->CreateNew();
	FSerializer arc;
	arc.OpenWriter(false);
	// This only writes the reference. The object's own fields are written when the output is asked
	// for, and so the exception comes from GetOutput.
	Serialize(arc, "bad", bad, nullptr);
	EXPECT_THROW(arc.GetOutput(), CRecoverableError);
}

TEST_F(SerializerTest, ReferenceBeforeReadObjectsThrows)
{
	// The document does hold an "objects" array, but nothing has been created from it yet, so
	// number 0 cannot be resolved and the reader throws.
	const char *doc = "{\"p\":0,\"objects\":[{\"classtype\":\"SerNode\"}]}";
	FSerializer rd;
	rd.OpenReader(doc, strlen(doc));
	DObject *p = nullptr;
	EXPECT_TRUE(Throws([&] { Serialize(rd, "p", p, nullptr); },
	                   "Attempt to read object reference without calling ReadObjects first"));
}

TEST_F(SerializerTest, UnknownOrForbiddenClassStopsTheRestoration)
{
	for (const char *cls : {"NoSuchClassAnywhere", "SerAbstract", "Field", ""})
	{
		// A valid node comes first, so the test can see what happens to objects that were created
		// before the refused one.
		std::string doc = std::string("{\"p\":0,\"objects\":[{\"classtype\":\"SerNode\",\"value\":5},") +
		                  "{\"classtype\":\"" + cls + "\"}]}";
		// SetUp runs once per test and not per loop pass, so the text has to be cleared here.
		CapturedText.clear();
		FSerializer rd;
		rd.OpenReader(doc.data(), doc.size());
		// Creation and reading of fields are separate passes. One refused class in the first pass
		// cancels the second, and although two lines are printed, one error is counted.
		rd.ReadObjects(false);
		EXPECT_EQ(1, rd.ObjectErrorCount) << cls;
		EXPECT_EQ(1, rd.ErrorCount) << cls;
		EXPECT_EQ(std::string("\x1cGUnknown object class '") + cls + "' in savegame\n" +
		              "\x1cG"
		              "Failed to restore all objects in savegame\n",
		          CapturedText);
		// References can be read now; the fields were not.
		DObject *p = nullptr;
		Serialize(rd, "p", p, nullptr);
		ASSERT_NE(nullptr, p);
		// The saved 5 was not loaded; 0 is the member's initial value.
		EXPECT_EQ(0, static_cast<DSerNode *>(p)->Value);
		EXPECT_TRUE(Throws([&] { rd.Close(); }, "1 errors parsing JSON"));
	}
}

TEST_F(SerializerTest, ManyUnknownClassesAreNamedOnceAndCounted)
{
	std::string doc = "{\"objects\":[";
	// One element with an unknown name is followed by 999 without any "classtype". They are summed
	// up in one line, so a badly damaged savegame cannot flood the log.
	for (int i = 0; i < 1000; i++)
		doc += i == 0 ? "{\"classtype\":\"NoSuchClassAnywhere\"}" : ",{}";
	doc += "]}";
	CapturedText.clear();
	FSerializer rd;
	rd.OpenReader(doc.data(), doc.size());
	rd.ReadObjects(false);
	// All 1000 objects together make one error, which is also the number Close reports.
	EXPECT_EQ(1, rd.ObjectErrorCount);
	EXPECT_EQ("\x1cGUnknown object class 'NoSuchClassAnywhere' in savegame\n"
	          "\x1cG999 more objects of unknown classes in savegame\n"
	          "\x1cGFailed to restore all objects in savegame\n",
	          CapturedText);
	EXPECT_TRUE(Throws([&] { rd.Close(); }, "1 errors parsing JSON"));
}

TEST_F(SerializerTest, InvalidReferencesAreCounted)
{
	// With one object in the table only 0 is a valid number, and -1 is reserved for SampleObject.
	// So 5 and -2 are both errors, each counted while the node's fields are read.
	const char *doc =
	    "{\"objects\":[{\"classtype\":\"SerNode\",\"next\":5,\"other\":-2}],\"r\":\"x\",\"big\":99}";
	FSerializer rd;
	rd.OpenReader(doc, strlen(doc));
	rd.ReadObjects(false);
	EXPECT_EQ(2, rd.ErrorCount);
	EXPECT_NE(std::string::npos, CapturedText.find("\x1cGInvalid object reference for 'next'\n"));
	DObject *p = SampleObject;
	bool ok = true;
	Serialize(rd, "r", p, nullptr, &ok); // wrong type with a flag: unchanged, false
	EXPECT_FALSE(ok);
	EXPECT_EQ(SampleObject, p);
	// Here the value is a number but out of range, and the pointer becomes null instead of keeping
	// its old value.
	Serialize(rd, "big", p, nullptr, &ok);
	EXPECT_FALSE(ok);
	EXPECT_EQ(nullptr, p);
	// The assignment resets the pointer and yields it as an lvalue, so it can be passed by
	// reference in the same expression. With a flag given, a missing member leaves the pointer
	// alone.
	Serialize(rd, "missing", p = SampleObject, nullptr, &ok);
	EXPECT_FALSE(ok);
	EXPECT_EQ(SampleObject, p);
	rd.ErrorCount = 0;
}

TEST_F(SerializerTest, FailingObjectIsReportedAndTheOthersStillRead)
{
	// The first node reads 666, opens "deep" and throws. Unless the reader returns to the level of
	// the "objects" array, the second node would be looked up inside "deep".
	const char *doc = "{\"objects\":[{\"classtype\":\"SerNode\",\"value\":666,\"deep\":{}},"
	                  "{\"classtype\":\"SerNode\",\"value\":7,\"next\":0}]}";
	FSerializer rd;
	rd.OpenReader(doc, strlen(doc));
	rd.ReadObjects(false);
	// The exception is caught per object and counted as an ordinary error. ObjectErrorCount stays
	// 0 because both objects could be created.
	EXPECT_EQ(1, rd.ErrorCount);
	EXPECT_EQ(0, rd.ObjectErrorCount);
	EXPECT_EQ("\x1cG'node refuses'\n while restoring SerNode\n", CapturedText);
	EXPECT_EQ("1224;", CapturedLevels);
	// The second object was read at the right level, with its reference.
	bool valid = false;
	auto *second = static_cast<DSerNode *>(rd.GetReadObject(1, valid));
	ASSERT_TRUE(valid);
	EXPECT_EQ(7, second->Value);
	// The failed node remains in the table, so references to it still resolve.
	EXPECT_EQ(rd.GetReadObject(0, valid), second->Next);
	rd.ErrorCount = 0;
}

TEST_F(SerializerTest, NonObjectElementsAndMissingObjectsArray)
{
	// The number 3 in the array keeps slot 0 as an empty entry, so the node after it is still
	// number 1. If bad elements were skipped, "p" would get the node and "q" nothing.
	const char *doc = "{\"objects\":[3,{\"classtype\":\"SerNode\",\"value\":2}],\"p\":0,\"q\":1}";
	FSerializer rd;
	rd.OpenReader(doc, strlen(doc));
	rd.ReadObjects(false);
	// Each pass meets the bad element once.
	EXPECT_EQ(2, rd.ErrorCount);
	EXPECT_EQ("\x1cGObject expected for ''\n\x1cGObject expected for ''\n", CapturedText);
	rd.ErrorCount = 0;
	DObject *p = SampleObject, *q = nullptr;
	Serialize(rd, "p", p, nullptr);
	Serialize(rd, "q", q, nullptr);
	EXPECT_EQ(nullptr, p);
	ASSERT_NE(nullptr, q);
	EXPECT_EQ(2, static_cast<DSerNode *>(q)->Value);

	FSerializer none;
	none.OpenReader("{}", 2);
	// Finding no "objects" array is no error, and the call still counts as made, so reading a
	// reference afterwards does not throw.
	none.ReadObjects(false);
	EXPECT_EQ(0, none.ErrorCount);
	// A document whose pointers were all null has no "objects": its references still read.
	DObject *r = SampleObject;
	Serialize(none, "r", r, nullptr);
	EXPECT_EQ(nullptr, r);
}
