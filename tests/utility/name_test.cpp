// The name table and the string hashes: fixed predefined indices, case folding, the no-create
// look-up, length-limited look-ups, text-block packing and many names. Most tests use a table
// of their own, so that they see it fresh whatever the global table holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "framework/utility/memory.h"
#include "framework/utility/name.h"
#include "framework/utility/superfasthash.h"

namespace
{
	// A zero-filled table like the global one, released when the test ends.
	struct LocalTable
	{
		FNameTable T{};
		~LocalTable() { T.Release(); }
		FNameTable *operator->() { return &T; }
	};

	int BlockCount(const FNameTable &t)
	{
		int n = 0;
		for (auto b = t.TextBlocks; b != nullptr; b = b->NextBlock)
			n++;
		return n;
	}
} // namespace

TEST(NameTable, FirstLookupOfAnyKindSetsUpThePredefinedNames)
{
	LocalTable t;
	EXPECT_FALSE(t->TableReady);
	EXPECT_EQ(t->Lookup("NoSuchNameAnywhere", true), 0);
	EXPECT_TRUE(t->TableReady);
	EXPECT_EQ(t->EntryCount, 1035);
	EXPECT_STREQ(t->GetText(0), "None");
	EXPECT_STREQ(t->GetText(1), "Null");
	EXPECT_STREQ(t->GetText(1034), "Fogball");

	LocalTable viaText;
	EXPECT_STREQ(viaText->GetText(NAME_Actor), "Actor");
	EXPECT_EQ(viaText->EntryCount, 1035);
}

TEST(NameTable, PredefinedNamesSitAtTheirFixedIndices)
{
	// Indices other subsystems rely on as constants, and the names with unusual spellings.
	static const struct
	{
		int Index;
		const char *Text;
	} cases[] = {
	    {0, "None"},
	    {1, "Null"},
	    {2, "_"},
	    {3, "Super"},
	    {4, "Object"},
	    {6, "Class"},
	    {7, "Thinker"},
	    {25, "Name"},
	    {60, "Static"},
	    {61, "Staticconst"},
	    {63, "__decorate_internal_int__"},
	    {69, "Item"},
	    {76, "menu/cursor"},
	    {82, "menu/advance"},
	    {83, "Default"},
	    {88, "Int"},
	    {90, "Bool"},
	    {95, "Float"},
	    {99, "String"},
	    {101, "Map"},
	    {104, "Function"},
	    {106, "Sound"},
	    {107, "State"},
	    {122, "Min"},
	    {123, "Max"},
	    {136, "self"},
	    {148, "Push"},
	    {159, "Value"},
	    {164, "SpriteID"},
	    {173, "Key"},
	    {177, "a"},
	    {186, "XYZ"},
	    {187, "Prototype"},
	    {194, "Struct"},
	    {231, "Color"},
	    {246, "Action"},
	    {509, "_a_chase_default"},
	    {1033, "Corona"},
	    {1034, "Fogball"},
	};
	LocalTable t;
	for (auto &c : cases)
	{
		EXPECT_EQ(t->Lookup(c.Text, true), c.Index) << c.Text;
		EXPECT_STREQ(t->GetText(c.Index), c.Text) << c.Index;
	}
	EXPECT_EQ(NAME_Object, 4);
	EXPECT_EQ(NAME_self, 136);
	EXPECT_EQ(NAME_Underscore, 2);
	EXPECT_EQ(NAME_menu_cursor, 76);
	EXPECT_EQ(NAME_a_chase_default, 509);
	EXPECT_EQ(NAME_Fogball, 1034);
}

TEST(NameTable, EveryConstantNamesItsOwnText)
{
	static const struct
	{
		int Index;
		const char *Text;
	} all[] = {
#define xx(n) {NAME_##n, #n},
#define xy(n, s) {NAME_##n, s},
#include "framework/utility/namedefs.h"
#undef xx
#undef xy
	};
	LocalTable t;
	ASSERT_EQ(std::size(all), 1035u);
	for (int i = 0; i < 1035; i++)
	{
		EXPECT_EQ(all[i].Index, i);
		// A look-up finding the name at its own index also proves no two predefined names fold
		// to the same text.
		EXPECT_EQ(t->Lookup(all[i].Text, true), i) << all[i].Text;
		EXPECT_STREQ(t->GetText(i), all[i].Text);
	}
	EXPECT_EQ(t->EntryCount, 1035);
}

TEST(NameTable, LookupIgnoresAsciiCaseAndKeepsTheFirstSpelling)
{
	LocalTable t;
	EXPECT_EQ(t->Lookup("PLAYERPAWN", false), NAME_PlayerPawn);
	EXPECT_EQ(t->Lookup("playerpawn", true), NAME_PlayerPawn);
	EXPECT_STREQ(t->GetText(NAME_PlayerPawn), "PlayerPawn");

	int foo = t->Lookup("Foo", false);
	EXPECT_EQ(foo, 1035);
	EXPECT_EQ(t->Lookup("FOO", false), foo);
	EXPECT_EQ(t->Lookup("fOo", true), foo);
	EXPECT_STREQ(t->GetText(foo), "Foo");
	EXPECT_EQ(t->EntryCount, 1036);

	// Only ASCII folds: bytes above 127 are compared as they are.
	int upper = t->Lookup("\xC9t\xC9", false);
	int lower = t->Lookup("\xE9t\xE9", false);
	EXPECT_NE(upper, lower);
	EXPECT_EQ(t->Lookup("\xC9T\xC9", true), upper);
}

TEST(NameTable, EveryByteValueFoldsAsTheCLocaleDoes)
{
	// Each byte value at several places of a short and a long text: two texts are one name
	// exactly when their bytes agree after tolower in the "C" locale.
	auto fold = [](int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
	for (const char *base : {"ab*d", "Prefix_a*cdefgh", "LongerPrefix*xyz", "0123456789abcde*"})
	{
		LocalTable t;
		std::string text = base;
		size_t at = text.find('*');
		int index[256] = {};
		for (int c = 1; c < 256; c++)
		{
			text[at] = (char)c;
			index[c] = t->Lookup(text.c_str(), false);
		}
		for (int c = 1; c < 256; c++)
		{
			for (int d = 1; d < 256; d++)
			{
				ASSERT_EQ(index[c] == index[d], fold(c) == fold(d)) << base << " " << c << " " << d;
			}
		}
	}
}

TEST(NameTable, NoCreateLookupOfAnAbsentTextAddsNothing)
{
	LocalTable t;
	t->Lookup("Present", false);
	int count = t->EntryCount;
	EXPECT_EQ(t->Lookup("Absent", true), 0);
	EXPECT_EQ(t->LookupN("Absent", 6, true), 0);
	EXPECT_EQ(t->EntryCount, count);
	EXPECT_EQ(t->Lookup("Absent", false), count);
}

TEST(NameTable, NullIsNoneAndTheEmptyTextIsANameOfItsOwn)
{
	LocalTable t;
	EXPECT_EQ(t->Lookup(nullptr, false), 0);
	EXPECT_EQ(t->LookupN(nullptr, 3, false), 0);
	EXPECT_EQ(t->EntryCount, 1035);

	int empty = t->Lookup("", false);
	EXPECT_EQ(empty, 1035);
	EXPECT_EQ(t->Lookup("", false), empty);
	EXPECT_EQ(t->LookupN("xyz", 0, false), empty);
	EXPECT_STREQ(t->GetText(empty), "");
	EXPECT_EQ(t->EntryCount, 1036);
}

TEST(NameTable, LookupNMatchesExactlyTheGivenLength)
{
	LocalTable t;
	int longer = t->Lookup("Abcdefgh", false);
	// Not NUL-terminated after the four characters that count.
	const char buffer[] = {'A', 'B', 'C', 'D', 'E'};
	EXPECT_EQ(t->LookupN(buffer, 4, true), 0);
	int four = t->LookupN(buffer, 4, false);
	EXPECT_NE(four, longer);
	EXPECT_STREQ(t->GetText(four), "ABCD");
	EXPECT_EQ(t->Lookup("abcd", true), four);
	EXPECT_EQ(t->LookupN("abcdefghij", 8, true), longer);
	EXPECT_EQ(t->LookupN("Doomsday", 4, true), NAME_Doom);
}

TEST(NameTable, LookupNEndsTheTextAtAnEmbeddedNul)
{
	LocalTable t;
	int ab = t->LookupN("ab\0cd", 5, false);
	EXPECT_STREQ(t->GetText(ab), "ab");
	EXPECT_EQ(t->Lookup("AB", true), ab);
	EXPECT_EQ(t->LookupN("ab\0zz", 5, true), ab);
	EXPECT_EQ(t->EntryCount, 1036);
}

TEST(NameTable, TextBlocksPackNamesUpToTheirLastByteButOne)
{
	LocalTable t;
	t->Lookup(nullptr, false);
	int blocks = BlockCount(t.T);

	// 4079 characters never fit a 4096-byte block beside the header and the spare byte: a new
	// block, filled to its end.
	std::string n4079(4079, 'a');
	t->Lookup(n4079.c_str(), false);
	EXPECT_EQ(BlockCount(t.T), blocks + 1);
	EXPECT_EQ(t->TextBlocks->NextFree, 4096u);
	EXPECT_EQ((const char *)t->GetText(t->EntryCount - 1), (const char *)t->TextBlocks + 16);

	// 4078 characters fit an empty block, leaving its last byte unused.
	std::string n4078(4078, 'b');
	t->Lookup(n4078.c_str(), false);
	EXPECT_EQ(BlockCount(t.T), blocks + 2);
	EXPECT_EQ(t->TextBlocks->NextFree, 4095u);
	t->Lookup("", false);
	EXPECT_EQ(BlockCount(t.T), blocks + 3);

	// A long name gets a block of exactly its size; the next name starts another.
	std::string n5000(5000, 'c');
	int big = t->Lookup(n5000.c_str(), false);
	EXPECT_EQ(BlockCount(t.T), blocks + 4);
	EXPECT_EQ(t->TextBlocks->NextFree, 5017u);
	t->Lookup("After", false);
	EXPECT_EQ(BlockCount(t.T), blocks + 5);
	EXPECT_EQ(t->TextBlocks->NextFree, 16u + 6u);

	EXPECT_EQ(t->GetText(big), n5000);
	EXPECT_EQ(t->Lookup(n4079.c_str(), true), big - 3);
	EXPECT_EQ(t->Lookup(std::string(4078, 'B').c_str(), true), big - 2);
}

TEST(NameTable, ManyNamesKeepTheirIndicesAndTexts)
{
	LocalTable t;
	const int count = 200000;
	std::vector<std::string> texts;
	texts.reserve(count);
	for (int i = 0; i < count; i++)
	{
		texts.push_back("Name_" + std::to_string(i * 7919) + std::string(i % 13, 'x'));
		ASSERT_EQ(t->Lookup(texts.back().c_str(), false), 1035 + i);
	}
	EXPECT_EQ(t->EntryCount, 1035 + count);
	for (int i = 0; i < count; i++)
	{
		std::string upper = texts[i];
		for (auto &c : upper)
			c = (char)toupper((unsigned char)c);
		ASSERT_EQ(t->Lookup(upper.c_str(), true), 1035 + i) << upper;
		ASSERT_STREQ(t->GetText(1035 + i), texts[i].c_str());
	}
	EXPECT_EQ(t->Lookup("Name_absent", true), 0);
	EXPECT_EQ(t->Lookup("fogball", true), NAME_Fogball);
	EXPECT_EQ(t->EntryCount, 1035 + count);
}

TEST(NameTable, AMillionNamesTakeMemoryNearTheirSize)
{
	// What the table allocates while the names come in, moved entries included: a table that
	// grows by a fixed step moves all its entries every few hundred names (gigabytes for a
	// configuration file of a million unknown keys). In a process of its own, since the big
	// blocks it frees stay with the process's record heap for the other tests to meet.
	const auto addMillion = []
	{
		LocalTable t;
		t->Lookup("First", false);
		const int count = 1000000;
		const int64_t before = HeapBytesAllocated.load();
		for (int i = 0; i < count; i++)
			t->Lookup(("key_" + std::to_string(i)).c_str(), false);
		const int64_t allocated = HeapBytesAllocated.load() - before;
		fprintf(stderr, "%lld bytes a name\n", (long long)(allocated / count));
		// The entries, the slots and the texts are about 50 bytes a name.
		exit(t->EntryCount == 1036 + count && allocated < int64_t(count) * 200 ? 0 : 1);
	};
	EXPECT_EXIT(addMillion(), ::testing::ExitedWithCode(0), "bytes a name");
}

TEST(NameTable, ReleasedTableSetsItselfUpAgain)
{
	LocalTable t;
	t->Lookup("Transient", false);
	t->Release();
	EXPECT_FALSE(t->TableReady);
	EXPECT_EQ(t->TextBlocks, nullptr);
	EXPECT_EQ(t->Entries, nullptr);
	EXPECT_EQ(t->Lookup("Transient", true), 0);
	EXPECT_EQ(t->Lookup("Actor", true), NAME_Actor);
	EXPECT_EQ(t->EntryCount, 1035);
}

TEST(NameTable, TextOfAnIndexNeverGivenOutIsEmpty)
{
	LocalTable t;
	EXPECT_STREQ(t->GetText(-1), "");
	EXPECT_STREQ(t->GetText(1035), "");
}

// Made by this unit's static initialisation, in whatever order the units are initialised.
static const FName EarlyName("h3 static-initialisation name");

TEST(FName, NamesMadeDuringStaticInitialisationStayValid)
{
	EXPECT_GE(EarlyName.GetIndex(), NUM_PREDEFINED_NAMES);
	EXPECT_EQ(FName("H3 STATIC-INITIALISATION NAME"), EarlyName);
	EXPECT_STREQ(EarlyName.GetChars(), "h3 static-initialisation name");
	EXPECT_STREQ(FName(NAME_Fogball).GetChars(), "Fogball");
}

TEST(FName, UsesTheGlobalTable)
{
	EXPECT_EQ(FName().GetIndex(), 0);
	EXPECT_EQ(FName(nullptr), NAME_None);
	EXPECT_EQ(FName("Foo"), FName("FOO"));
	EXPECT_STREQ(FName("FOO").GetChars(), FName("Foo").GetChars());
	EXPECT_EQ(FName("actor"), NAME_Actor);
	EXPECT_TRUE(NAME_Actor == FName("ACTOR"));
	EXPECT_NE(FName("Actor"), NAME_Object);
	EXPECT_STREQ(FName(NAME_menu_cursor).GetChars(), "menu/cursor");
	EXPECT_EQ(FName("h3 never added this", true), NAME_None);
	EXPECT_EQ(FName("h3 never added this", true), NAME_None);
	EXPECT_EQ(FName("ClassName", 5, false), NAME_Class);
	EXPECT_EQ(FName("h3 partial", 2, false), FName("H3"));
	EXPECT_EQ(GNameTable.Lookup("h3 never added this", true), 0);

	constexpr FName fixed = NAME_Weapon;
	static_assert(fixed.GetIndex() == NAME_Weapon);
	static_assert(sizeof(FName) == 4);
	switch (FName("weapon").GetIndex())
	{
	case NAME_Weapon:
		break;
	default:
		ADD_FAILURE();
	}
}

TEST(SuperFastHash, MatchesKnownValues)
{
	static const struct
	{
		const char *Text;
		size_t Length;
		uint32_t Hash;
	} cases[] = {
	    {"a", 1, 0x93642e87u},
	    {"ab", 2, 0x5b8c0ec3u},
	    {"abc", 3, 0xe5186b3au},
	    {"abcd", 4, 0x3ab452d8u},
	    {"Hello, world!", 13, 0xd58c10ecu},
	    {"SuperFastHash", 13, 0xc8870ba9u},
	    {"PlayerPawn", 10, 0x592d5342u},
	    {"menu/cursor", 11, 0x6ee6cfc3u},
	    // Bytes above 127: the 1- and 3-byte tails read their last byte signed, groups unsigned.
	    {"\xff", 1, 0x7ffaa939u},
	    {"x\xfe\x80", 3, 0xb1dcd085u},
	    {"\x80\x81", 2, 0x4852c5d5u},
	    {"\xe9t\xe9s", 4, 0x86a7143fu},
	};
	for (auto &c : cases)
	{
		EXPECT_EQ(SuperFastHash(c.Text, c.Length), c.Hash) << c.Text;
	}
	EXPECT_EQ(SuperFastHashNoCase("PlayerPawn", 10), 0xf116185bu);
	EXPECT_EQ(SuperFastHashNoCase("playerpawn", 10), SuperFastHash("playerpawn", 10));
}

TEST(SuperFastHash, NullAndEmptyHashToZero)
{
	EXPECT_EQ(SuperFastHash(nullptr, 5), 0u);
	EXPECT_EQ(SuperFastHash("abc", 0), 0u);
	EXPECT_EQ(SuperFastHashNoCase(nullptr, 5), 0u);
	EXPECT_EQ(SuperFastHashNoCase("abc", 0), 0u);
}

TEST(SuperFastHash, NoCaseFoldsOnlyAsciiLetters)
{
	// A text, a case variant of it, and its lower-case form.
	const char *cases[][3] = {
	    {"Hello, World!", "hELLO, wORLD!", "hello, world!"},
	    {"A", "a", "a"},
	    {"ZZ", "zZ", "zz"},
	    {"MiXeD", "mIxEd", "mixed"},
	    {"@[`{", "@[`{", "@[`{"},
	};
	for (auto &c : cases)
	{
		size_t n = strlen(c[0]);
		EXPECT_EQ(SuperFastHashNoCase(c[0], n), SuperFastHashNoCase(c[1], n)) << c[0];
		EXPECT_EQ(SuperFastHashNoCase(c[0], n), SuperFastHash(c[2], n)) << c[0];
	}
	// '@' and '[' border 'A'..'Z' and must not fold; neither do Latin-1 capitals.
	EXPECT_NE(SuperFastHashNoCase("@", 1), SuperFastHash("`", 1));
	EXPECT_NE(SuperFastHashNoCase("[", 1), SuperFastHash("{", 1));
	EXPECT_NE(SuperFastHashNoCase("\xC9", 1), SuperFastHash("\xE9", 1));
	EXPECT_NE(SuperFastHash("Abc", 3), SuperFastHash("abc", 3));

	// Every byte value, inside a 4-byte group and in each kind of tail.
	for (int c = 1; c < 256; c++)
	{
		for (std::string text : {"ab*d", "abcd*", "abcd*f", "abcd*fg"})
		{
			text[text.find('*')] = (char)c;
			std::string lower = text;
			for (auto &ch : lower)
				ch = (char)tolower((unsigned char)ch);
			uint32_t folded = SuperFastHash(lower.data(), lower.size());
			ASSERT_EQ(SuperFastHashNoCase(text.data(), text.size()), folded) << c << " in " << text.size();
		}
	}
}
