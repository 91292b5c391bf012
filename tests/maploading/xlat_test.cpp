// Line translators: the language (kinds of arguments, folding, symbols, includes, the error
// messages and the recovery after them), the translation of lines and sector types, the base
// archive's Doom translator, and the real lines of a Freedoom map.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/linespecialnames.h"
#include "objtest_env.h"
#include "framework/utility/programargs.h"
#include "testfiles.h"
#include "scalingtest.h"
#include "simulation/maploading/xlat.h"

namespace
{
	std::filesystem::path SourceRoot()
	{
		return std::filesystem::path(TARVEX_SOURCE_DIR);
	}

	// Mounts the base archive's folder and a folder of the test's own lumps (name -> text).
	class Xlat : public ::testing::Test
	{
	protected:
		testsupport::TempDir dir;

		void Mount(const std::map<std::string, std::string> &lumps)
		{
			for (const auto &[name, text] : lumps)
				dir.File("mod/" + name, testsupport::Bytes(text));
			dir.Folder("mod");
			TDynArray<FString> files;
			files.Push(FString((SourceRoot() / "resources" / "tarvex").string().c_str()));
			files.Push(FString((dir.Path / "mod").string().c_str()));
			ASSERT_TRUE(fileSystem.Initialize(files));
			ClearLineTranslators();
		}

		// Loads one lump as a translator and returns what the load printed.
		std::string Load(const std::string &text, FLineTranslator **out = nullptr)
		{
			Mount({{"xlat/test.txt", text}});
			ObjTest::FCapture capture;
			FLineTranslator *xlat = LoadLineTranslator("xlat/test.txt");
			if (out != nullptr) *out = xlat;
			return capture.Take();
		}

		FLevelLocals level;

		Line Translate(const FLineTranslator *xlat, uint16_t type, int16_t tag, uint16_t flags = 0)
		{
			level.translator = xlat;
			DoomLineRecord record;
			record.special = type;
			record.tag = tag;
			record.flags = flags;
			Line line;
			line.activation = 0x5555; // shows whether the translation set it
			level.TranslateLineDef(&line, &record, -1);
			return line;
		}
	};

	int Kind(const FLineTypeEntry &entry, int arg)
	{
		return (entry.flags >> (20 + 2 * arg)) & 3;
	}
} // namespace

TEST_F(Xlat, ArgumentsAreTagsFoldedConstantsOrExpressions)
{
	FLineTranslator *xlat;
	EXPECT_EQ(Load("define TWO (2)\n"
	               "#define THREE (3)\n"
	               "10 = 1, Door_Open (tag, lineid + 0, TWO * THREE, (tag), -(4 - tag))\n",
	               &xlat),
	          "");
	ASSERT_GT(xlat->lineTypes.Size(), 10u);
	const FLineTypeEntry &entry = xlat->lineTypes[10];
	EXPECT_EQ(entry.newspecial, 11);
	EXPECT_EQ(Kind(entry, 0), XLATARG_TAG);
	EXPECT_EQ(Kind(entry, 1), XLATARG_EXPRESSION);
	EXPECT_EQ(Kind(entry, 2), XLATARG_CONSTANT);
	EXPECT_EQ(entry.args[2], 6);
	EXPECT_EQ(Kind(entry, 3), XLATARG_TAG);
	EXPECT_EQ(Kind(entry, 4), XLATARG_EXPRESSION);
	EXPECT_EQ(entry.flags & 0xfffff, 1);
	// The folded constant left no code: the pool holds "tag 0 +" and "4 tag - neg" only.
	EXPECT_EQ(xlat->expressionPool.Size(), 4u + 5u);

	// Expressions are computed per line, with that line's tag as a signed 16-bit value.
	const Line line = Translate(xlat, 10, -7);
	EXPECT_EQ(line.special, 11);
	EXPECT_EQ(line.activation, 1u);
	EXPECT_EQ(line.flags, 0x200u);
	const int expected[5] = {-7, -7, 6, -7, -11};
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(line.args[i], expected[i]) << i;
}

TEST_F(Xlat, ParseErrorsAreReportedAndTheRestStillLoads)
{
	struct Case
	{
		const char *text;
		const char *message;
		int storedType; // a line type that must still be there, or -1
	} cases[] = {
	    {"1 = 0, No_Such_Special (tag)\n2 = 0, Door_Close (tag)\n",
	     "xlat/test.txt, line 0: No_Such_Special is undefined\n", 2},
	    {"1 = 0 0, Door_Open (tag)\n\n2 = 0, Door_Close (tag)\n", "xlat/test.txt, line 0: syntax error\n", 2},
	    // A table-driven parser waits for the name: everything up to the end is dropped.
	    {"define Door_Open (3)\n2 = 0, Door_Close (tag)\n", "xlat/test.txt, line 0: syntax error\n", -1},
	    {"1 = 0, Door_Open (1, 2, 3, 4, 5, 6, 7)\n",
	     "xlat/test.txt, line 0: Line special has too many arguments\n\n", 1},
	    {"\n1 = 1 / 0, Door_Open (tag)\n", "xlat/test.txt, line 1: Division by zero\n", 1},
	    {"7 = 0, Door_Open (tag, 1 / 0)\n", "Xlat: Division by 0 for line type 7\n", 7},
	    {"sector 3 = Bogus;\n2 = 0, Door_Close (tag)\n", "Unknown constant 'Bogus'\n", 2},
	    {"include \"xlat/missing.txt\"\n2 = 0, Door_Close (tag)\n",
	     "xlat/test.txt, line 0: Lump 'xlat/missing.txt' not found\n", 2},
	    {"2 = 0, Door_Close (tag)\ninclude 5\n3 = 0, Door_Close (tag)\n",
	     "xlat/test.txt, line 1: Include: String parameter expected\n", 2},
	    {"[Generic_Door] (1, 2) { arg2 = 1 [1:1, 2:2, 3:3, 4:4, 5:5, 6:6, 7:7, 8:8, 9:9, 10:10, 11:11, "
	     "12:12, 13:13, "
	     "14:14, 15:15, 16:16, 17:17] }\n2 = 0, Door_Close (tag)\n",
	     "xlat/test.txt, line 0: Lists can only have 15 elements\n", 2},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.text);
		FLineTranslator *xlat;
		EXPECT_EQ(Load(c.text, &xlat), c.message);
		EXPECT_TRUE(xlat->loaded);
		if (c.storedType >= 0)
		{
			ASSERT_GT(xlat->lineTypes.Size(), unsigned(c.storedType));
			EXPECT_NE(xlat->lineTypes[c.storedType].newspecial, 0);
		}
	}
}

TEST_F(Xlat, UnknownCharactersEndTheLumpSilently)
{
	FLineTranslator *xlat;
	EXPECT_EQ(Load("1 = 0, Door_Open (tag)\n_2 = 0, Door_Close (tag)\n", &xlat), "");
	EXPECT_EQ(xlat->lineTypes.Size(), 2u);
	EXPECT_EQ(Load("1 = 0, Door_Open (tag) /* open comment\n2 = 0, Door_Close (tag)\n", &xlat), "");
	EXPECT_EQ(xlat->lineTypes.Size(), 2u);
}

TEST_F(Xlat, ArithmeticWrapsAndTablesAreBounded)
{
	FLineTranslator *xlat;
	// The smallest integer divided by -1 wraps instead of trapping, at parse time and per line.
	EXPECT_EQ(Load("define MIN (0x80000000)\n"
	               "1 = 0, Door_Open (MIN / -1, MIN % -1, 0x7fffffff + 1, tag / -1 + MIN / -1)\n"
	               "-5 = 0, Door_Open (1)\n"
	               "70000 = 0, Door_Open (1)\n"
	               "sector 70000 = 1;\n",
	               &xlat),
	          "");
	ASSERT_EQ(xlat->lineTypes.Size(), 2u); // neither -5 nor 70000 was stored
	EXPECT_EQ(xlat->lineTypes[1].args[0], INT32_MIN);
	EXPECT_EQ(xlat->lineTypes[1].args[1], 0);
	EXPECT_EQ(xlat->lineTypes[1].args[2], INT32_MIN);
	EXPECT_EQ(Translate(xlat, 1, -32768).args[3], 32768 + INT32_MIN);
	EXPECT_EQ(xlat->sectorTypes.Size(), 0u);

	EXPECT_EQ(Load("maxlinespecial = 0x7fffffff;\n", &xlat), "");
	EXPECT_EQ(xlat->lineTypes.Size(), unsigned(FLineTranslator::MAX_TABLE_SIZE));
}

TEST_F(Xlat, IncludesNestAtMostAFixedDepth)
{
	Mount({{"xlat/self.txt", "1 = 0, Door_Open (tag)\ninclude \"xlat/self.txt\"\n"}});
	ObjTest::FCapture capture;
	FLineTranslator *xlat = LoadLineTranslator("xlat/self.txt");
	const std::string printed = capture.Take();
	EXPECT_NE(printed.find("Includes nested too deeply"), std::string::npos) << printed;
	EXPECT_EQ(xlat->lineTypes[1].newspecial, 11);
	// Cached: the second load parses nothing.
	EXPECT_EQ(LoadLineTranslator("xlat/self.txt"), xlat);
	EXPECT_EQ(capture.Take(), "");
}

TEST_F(Xlat, DeeplyNestedExpressionsDoNotExhaustTheStack)
{
	std::string text =
	    "1 = 0, Door_Open (" + std::string(100000, '(') + "1" + std::string(100000, ')') + ")\n";
	text += "2 = 0, Door_Close (tag)\n";
	FLineTranslator *xlat;
	Load(text, &xlat);
	// The overflow drops what was on the stack; the recovery then joins the line type read
	// after the parentheses to the next line's rule, as a table-driven parser would.
	ASSERT_EQ(xlat->lineTypes.Size(), 2u);
	EXPECT_EQ(xlat->lineTypes[1].newspecial, 10);
}

TEST_F(Xlat, LongOperatorChainsFoldWithoutExhaustingTheStack)
{
	// A chain of terms is a tree one node deeper per term; folding it, writing its code and
	// evaluating that code per line each walked it recursively.
	auto run = [&](int n)
	{
		std::string plus = "1", ors = "1", tagged = "tag";
		for (int i = 1; i < n; i++)
		{
			plus += "+1";
			ors += "|1";
			tagged += "+1";
		}
		const std::string text = "define LONG (" + plus + ")\n1 = " + ors +
		                         ", Door_Open (LONG)\n2 = 0, Door_Close (" + tagged + ")\n";
		FLineTranslator *xlat = nullptr;
		std::string printed;
		Line line;
		const double seconds = scalingtest::SecondsOf(
		    [&]
		    {
			    printed = Load(text, &xlat);
			    line = Translate(xlat, 2, 5);
		    });
		EXPECT_EQ(printed, "");
		EXPECT_EQ(xlat->lineTypes[1].args[0], n);
		EXPECT_EQ(xlat->lineTypes[1].flags & 0xfffff, 1);
		EXPECT_EQ(Kind(xlat->lineTypes[2], 0), XLATARG_EXPRESSION);
		EXPECT_EQ(line.args[0], 5 + n - 1);
		return seconds;
	};
	scalingtest::ExpectLinear(100000, run, "translator chains");
}

TEST_F(Xlat, ManyDefinesAreFoundInLinearTime)
{
	// Every word of a lump was looked up by walking the symbols defined before it.
	auto run = [&](int n)
	{
		std::string text;
		for (int i = 0; i < n; i++)
			text += "define FLAT" + std::to_string(i) + " (" + std::to_string(i) + ")\n";
		text += "define CHAIN0 (1)\n";
		for (int i = 1; i < n; i++)
			text += "define CHAIN" + std::to_string(i) + " (CHAIN" + std::to_string(i - 1) + " + 1)\n";
		text += "1 = 0, Door_Open (FLAT" + std::to_string(n - 1) + ", CHAIN" + std::to_string(n - 1) + ")\n";
		FLineTranslator *xlat = nullptr;
		std::string printed;
		const double seconds = scalingtest::SecondsOf([&] { printed = Load(text, &xlat); });
		EXPECT_EQ(printed, "");
		EXPECT_EQ(xlat->lineTypes[1].args[0], n - 1);
		EXPECT_EQ(xlat->lineTypes[1].args[1], n);
		return seconds;
	};
	// Sizes whose symbol tables stay near the caches: 400,000 symbols ran ten times 100,000 on a
	// loaded machine with no quadratic step in it, and quadratic work is still sixteen times.
	scalingtest::ExpectLinear(50000, run, "translator defines");

	// Names differing in case are different symbols; a word is cut to 79 characters.
	FLineTranslator *xlat = nullptr;
	const std::string longName(79, 'L');
	EXPECT_EQ(Load("define abc (1)\ndefine ABC (2)\ndefine " + longName +
	                   "XYZ (3)\n1 = 0, Door_Open (abc, ABC, " + longName + ")\n",
	               &xlat),
	          "");
	EXPECT_EQ(xlat->lineTypes[1].args[0], 1);
	EXPECT_EQ(xlat->lineTypes[1].args[1], 2);
	EXPECT_EQ(xlat->lineTypes[1].args[2], 3);
}

TEST_F(Xlat, TableSizeDropsEntriesWhichThenFallToTheRanges)
{
	FLineTranslator *xlat;
	EXPECT_EQ(Load("200 = 0, Door_Open (tag)\n"
	               "150 = 0, 0 ()\n"
	               "maxlinespecial = 100;\n"
	               "[Generic_Floor] (150, 210) { arg2 = 9 }\n",
	               &xlat),
	          "");
	EXPECT_EQ(xlat->lineTypes.Size(), 101u);
	Line line = Translate(xlat, 200, 4);
	EXPECT_EQ(line.special, 200);
	EXPECT_EQ(line.args[0], 4);
	EXPECT_EQ(line.args[1], 9);
	// Trigger 0 of a range: walked over once.
	EXPECT_EQ(line.activation, 1u);
	EXPECT_EQ(line.flags, 0u);
}

TEST_F(Xlat, LinesTranslateByEntryByRangeOrToNothing)
{
	FLineTranslator *xlat;
	ASSERT_EQ(Load("lineflag 0 = 0x0001;\n"
	               "lineflag 5 = 0x0020;\n"
	               "lineflag 9 = -1;\n"
	               "lineflag 10 = -3;\n"
	               "lineflag 11 = 0x80000001;\n"
	               "lineflag 14 & 0x3fff;\n"
	               "1 = 2 | 16, Door_Open (tag)\n"
	               "2 = 6, Door_Open (tag)\n"
	               "[Generic_Door] (0x3c00, 0x3fff) { arg3 = 0x60 [0x20:65] flags |= 0x80 [0x80:16] }\n"
	               "[Generic_Floor] (0x6000, 0x7fff) { arg2 |= 3 }\n",
	               &xlat),
	          "");
	struct Case
	{
		uint16_t type;
		uint16_t flags;
		int special;
		uint32_t activation, lineflags;
		int args[5];
	} cases[] = {
	    // Type 0 keeps its tag in argument 1 and leaves the activation alone.
	    {0, 0x0001, 0, 0x5555, 0x0001, {-3, 0, 0, 0, 0}},
	    // Use activation becomes the pass-through use; a secret use line loses its monsters.
	    {1, 0x0200, 11, 64, 0x2000, {-3, 0, 0, 0, 0}},
	    {1, 0x0020, 11, 2, 0x0020, {-3, 0, 0, 0, 0}},
	    // Impact is not a use: the pass-use rule does not change it.
	    {2, 0x0200, 11, 40, 0, {-3, 0, 0, 0, 0}},
	    // A masking flag rule clears the bits outside its mask from the Doom flags first.
	    {1, 0x4001, 11, 2, 0x2001, {-3, 0, 0, 0, 0}},
	    // No entry, no range.
	    {77, 0x0001, 0, 0x5555, 0x0001, {0, 0, 0, 0, 0}},
	    // Generalised door, trigger 1 (walk, repeat), kind 1, monsters.
	    {0x3c00 | 0x20 | 0x80 | 1, 0, 202, 1 * 128, 0x2200, {-3, 0, 65, 0, 0}},
	    // Manual triggers: the door marks its third argument, every other range drops the tag.
	    {0x3c00 | 0x20 | 6, 0, 202, 2, 0, {-3, 0, 65 | 0x80, 0, 0}},
	    {0x6000 | 7, 0x0200, 200, 64, 0x200, {0, 3, 0, 0, 0}},
	    {0x6000 | 4, 0, 200, 8, 0, {-3, 3, 0, 0, 0}},
	    {0x6000 | 5, 0, 200, 8, 0x200, {-3, 3, 0, 0, 0}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.type);
		const Line line = Translate(xlat, c.type, -3, c.flags);
		EXPECT_EQ(line.special, c.special);
		EXPECT_EQ(line.activation, c.activation);
		EXPECT_EQ(line.flags, c.lineflags);
		for (int i = 0; i < 5; i++)
			EXPECT_EQ(line.args[i], c.args[i]) << i;
	}
	// Flag values -3 and above 0x80000000 go to the alpha and the second flags word.
	const Line faded = Translate(xlat, 0, 0, 0x0c00);
	EXPECT_EQ(faded.alpha, 0.25);
	EXPECT_EQ(faded.flags2, 0x80000001u);

	// With a line index the tag becomes the line's ID, also for a type without translation.
	level.lines.Resize(1);
	DoomLineRecord record;
	record.special = 77;
	record.tag = 12;
	level.TranslateLineDef(&level.lines[0], &record, 0);
	EXPECT_TRUE(level.tags.LineHasID(0, 12));
}

TEST_F(Xlat, SectorTypesTranslateWithTheirMaskBits)
{
	FLineTranslator *xlat;
	ASSERT_EQ(Load("sector bitmask 0x60 <<= 3;\n"
	               "sector bitmask 0x100 >>= 2;\n"
	               "sector bitmask 0xf000 clear;\n"
	               "sector bitmask 0x0800;\n"
	               "sector 0 = 0 nobitmask;\n"
	               "sector 1 = 65;\n"
	               "sector 2 = 99 nobitmask;\n",
	               &xlat),
	          "");
	level.translator = xlat;
	const std::pair<int, int> cases[] = {
	    {1, 65},
	    {0x21, 65 | 0x100},
	    {0x60, 0x300},
	    {0x2002, 99},
	    {0x22, 0x100},
	    {0x100, 0x40},
	    {0x801, 0x800 | 65},
	    {5, 5},
	    {0x25, 0x105},
	    {-1, int(0xffff0e9f | 0x340 | 0x800)},
	};
	for (const auto &[doomtype, expected] : cases)
		EXPECT_EQ(level.TranslateSectorSpecial(doomtype), expected) << doomtype;
}

TEST_F(Xlat, TheBaseDoomTranslatorLoadsCleanly)
{
	Mount({});
	ObjTest::FCapture capture;
	FLineTranslator *xlat = LoadLineTranslator("xlat/doom_base.txt");
	EXPECT_EQ(capture.Take(), "");
	level.translator = xlat;
	// Every Doom and Boom line type from 1 to 272 has a translation, except the numbers Boom
	// left unused.
	for (int type = 1; type <= 272; type++)
	{
		if (type == 270) continue;
		const Line line = Translate(xlat, uint16_t(type), 5);
		EXPECT_NE(line.special, 0) << type;
	}

	struct Case
	{
		uint16_t type;
		int special;
		uint32_t activation, flags;
		int args[5];
	} cases[] = {
	    {1, 12, 2, 0x802200, {0, 16, 150, 5, 0}},
	    {26, 13, 2, 0x800200, {0, 16, 150, 130, 5}},
	    {39, 70, 1, 0x2000, {0, 5, 0, 0, 0}},
	    {46, 11, 40, 0x2200, {5, 16, 0, 0, 0}},
	    // Doom stops its lifts at the lowest neighbouring floor: the lip form with lip 0.
	    {88, 206, 1, 0x2200, {5, 32, 105, 0, 0}},
	    {125, 70, 4, 0, {0, 5, 0, 0, 0}},
	    {11, 243, 2, 0x800000, {0, 0, 0, 0, 0}},
	    // Generalised floor: SR, turbo, numeric model with texture change, up, to next
	    // floor, crushing.
	    {0x6000 | 3 | 0x18 | 0x20 | 0x40 | 0x100 | 0x400 | 0x1000,
	     200,
	     2,
	     0x200,
	     {5, 64, 0, 3, 1 | 4 | 8 | 16}},
	    // Generalised floor, W1, monsters (no change), down 24 units.
	    {0x6000 | 0x20 | 0x300, 200, 128, 0x2000, {5, 8, 24, 0, 0}},
	    // Generalised door DR (manual), open-stay, 4-second wait.
	    {0x3c00 | 7 | 0x20 | 0x100, 202, 2, 0x200, {5, 16, 65 | 0x80, 32, 0}},
	    // Locked door S1, blue skull (same as card).
	    {0x3800 | 2 | 0x140 | 0x200, 202, 2, 0, {5, 16, 64, 34, 130}},
	    // Lift WR to lowest ceiling, 3-second wait.
	    {0x3400 | 1 | 0x40 | 0x200, 203, 1, 0x200, {5, 16, 24, 3, 0}},
	    // Stairs S1 up, 16 units, ignoring textures.
	    {0x3000 | 2 | 0x80 | 0x100 | 0x200, 204, 2, 0, {5, 2, 16, 3, 0}},
	    // Crusher WR, silent, fast.
	    {0x2f80 | 1 | 0x10 | 0x40, 205, 1, 0x200, {5, 32, 32, 1, 10}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.type);
		const Line line = Translate(xlat, c.type, 5);
		EXPECT_EQ(line.special, c.special);
		EXPECT_EQ(line.activation, c.activation);
		EXPECT_EQ(line.flags, c.flags);
		for (int i = 0; i < 5; i++)
			EXPECT_EQ(line.args[i], c.args[i]) << i;
	}

	const std::pair<int, int> sectors[] = {{0, 0},          {1, 65},         {9, 1024},        {17, 81},
	                                       {0x29, 0x500},   {0x60, 0x300},   {0x80, 0x400},    {0x100, 0x800},
	                                       {0x200, 0x1000}, {0x400, 0x8000}, {0x800, 0x10000}, {0x1000, 0}};
	for (const auto &[doomtype, expected] : sectors)
		EXPECT_EQ(level.TranslateSectorSpecial(doomtype), expected) << doomtype;
}

// Heretic's and Strife's translators: each loads without a message, and the line types, sector
// types and line flags where the games part from Doom translate as the games have them.
TEST_F(Xlat, TheBaseHereticAndStrifeTranslatorsLoadCleanly)
{
	Mount({});
	struct LineCase
	{
		uint16_t type;
		const char *special;
		uint32_t activation;
		int args[5];
	};
	struct Game
	{
		const char *lump;
		std::vector<LineCase> lines;
		std::vector<std::pair<int, int>> sectors;
		std::pair<uint16_t, uint32_t> flag; // a Doom line flag bit and what it becomes
	};
	const Game games[] = {
	    {"xlat/heretic_base.txt",
	     {{105, "Exit_Secret", 1, {0, 0, 0, 0, 0}},
	      {106, "Stairs_BuildUpDoom", 1, {5, 8, 16, 0, 0}},
	      {7, "Stairs_BuildUpDoom", 2, {5, 8, 8, 0, 0}},
	      {36, "Floor_LowerToHighest", 1, {5, 32, 136, 1, 0}},
	      {28, "Door_LockedRaise", 2, {0, 16, 150, 129, 5}},
	      {49, "Ceiling_LowerAndCrush", 2, {5, 8, 10, 0, 0}},
	      {99, "Scroll_Texture_Right", 1, {64, 0, 0, 0, 0}}},
	     {{4, 84}, {5, 82}, {7, 85}, {15, 79}, {16, 83}, {20, 225}, {29, 234}, {39, 244}, {45, 45}},
	     {0x100, 0x100}},
	    {"xlat/strife_base.txt",
	     {{40, "Ceiling_RaiseToHighest", 1, {5, 8, 0, 0, 0}}, {1, "Door_Raise", 2, {0, 16, 150, 5, 0}}},
	     {{4, 104}, {5, 105}, {15, 115}, {16, 116}, {18, 118}},
	     {0x200, 0x20000}},
	};
	for (const Game &game : games)
	{
		SCOPED_TRACE(game.lump);
		ObjTest::FCapture capture;
		FLineTranslator *xlat = LoadLineTranslator(game.lump);
		EXPECT_EQ(capture.Take(), "");
		for (const LineCase &c : game.lines)
		{
			SCOPED_TRACE(c.type);
			const Line line = Translate(xlat, c.type, 5);
			EXPECT_EQ(line.special, FindLineSpecialByName(c.special));
			EXPECT_EQ(line.activation, c.activation);
			for (int i = 0; i < 5; i++)
				EXPECT_EQ(line.args[i], c.args[i]) << i;
		}
		for (const auto &[type, expected] : game.sectors)
			EXPECT_EQ(level.TranslateSectorSpecial(type), expected) << type;
		EXPECT_EQ(Translate(xlat, 0, 0, game.flag.first).flags & game.flag.second, game.flag.second);
	}
}

// MAP01 of Freedoom: Phase 2, read straight from its LINEDEFS lump.
TEST_F(Xlat, FreedoomLinesAllTranslate)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), "no " << wad);
	TDynArray<FString> files;
	files.Push(FString((SourceRoot() / "resources" / "tarvex").string().c_str()));
	files.Push(FString(wad.c_str()));
	ASSERT_TRUE(fileSystem.Initialize(files));
	ClearLineTranslators();
	level.translator = LoadLineTranslator("xlat/doom_base.txt");

	int checked = 0;
	for (const char *map : {"MAP01", "MAP02", "MAP03", "MAP12"})
	{
		const int marker = fileSystem.CheckNumForName(map);
		ASSERT_GE(marker, 0) << map;
		ASSERT_STREQ(fileSystem.GetLumpName(marker + 2), "LINEDEFS");
		FileData data = fileSystem.ReadFile(marker + 2);
		const uint8_t *bytes = data.bytes();
		const size_t count = data.size() / 14;
		for (size_t i = 0; i < count; i++)
		{
			const uint8_t *rec = bytes + 14 * i;
			DoomLineRecord record;
			record.flags = uint16_t(rec[4] | rec[5] << 8);
			record.special = uint16_t(rec[6] | rec[7] << 8);
			record.tag = int16_t(rec[8] | rec[9] << 8);
			if (record.special == 0) continue;
			Line line;
			level.TranslateLineDef(&line, &record, -1);
			EXPECT_NE(line.special, 0) << map << " line " << i << " type " << record.special;
			EXPECT_NE(GetLineSpecialInfo(line.special), nullptr) << record.special;
			checked++;
		}
	}
	EXPECT_GT(checked, 100);
}

TEST(XlatChoice, MapInformationThenCommandLineThenGame)
{
	const FProgramArgs saved = ProgramArgs;
	const FString savedDefault = gameinfo.translator;
	gameinfo.translator = "xlat/doom_base.txt";
	LevelInfo info;

	char arg0[] = "tarvex", arg1[] = "-xlat", arg2[] = "xlat/mine.txt";
	char *withOption[] = {arg0, arg1, arg2};
	ProgramArgs.SetArgs(3, withOption);
	EXPECT_STREQ(LineTranslatorName(&info), "xlat/mine.txt");
	EXPECT_STREQ(LineTranslatorName(nullptr), "xlat/mine.txt");
	info.Translator = "xlat/map.txt";
	EXPECT_STREQ(LineTranslatorName(&info), "xlat/map.txt");

	char *without[] = {arg0};
	ProgramArgs.SetArgs(1, without);
	info.Translator = "";
	EXPECT_STREQ(LineTranslatorName(&info), "xlat/doom_base.txt");

	ProgramArgs = saved;
	gameinfo.translator = savedDefault;
}
