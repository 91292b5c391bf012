// The localized string table: LANGUAGE texts in their text and spreadsheet forms, LMACROS
// macros, the language fall-back order, gender variants, "$$" references and the escapes.
// Lump texts are built in the test; reading them from a lump directory is tested with it.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "scanner_helpers.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/services/gamesessionservice.h"

using namespace sctest;

namespace
{
	// Codes shorter than three characters are padded with zeros, and no index past the terminating
	// null is read: "de" gives 'd', 'e', 0 and "" gives three zeros. A fourth character would be
	// dropped.
	constexpr uint32_t Id(const char *code)
	{
		return MakeLanguageId(code[0], code[0] ? code[1] : 0, code[0] && code[1] ? code[2] : 0);
	}

	// The running game is "doom".
	struct FDoomSession : FNullGameSessionService
	{
		// strcmp compares case, so a lump has to spell the game "doom" in lower case to match
		// here.
		bool CheckGame(const char *game) override { return strcmp(game, "doom") == 0; }
	} DoomSession;

	class StringTableTest : public testing::Test
	{
	protected:
		// gtest builds a new fixture for each TEST_F, so the tables, macros and look-up order
		// start afresh in every test.
		FStringTable Table;
		// The session service is global and outlives the fixture. Without this reset, a test that
		// starts by expecting no running game could find DoomSession still installed.
		~StringTableTest() override { GameSessionService.Install(nullptr); }

		// The file number ranks texts by age: a default section removes texts with a lower number,
		// so tests use rising numbers to imitate lumps loaded later.
		void Parse(int file, const std::string &text) { Table.ParseLanguage(file, text.data(), text.size()); }
		bool ParseCSV(int file, const std::string &text)
		{
			return Table.ParseLanguageCSV(file, text.data(), text.size());
		}
		void Macros(const std::string &text) { Table.ReadMacros(text.data(), text.size()); }

		// The text of a name in one table, or null.
		const char *In(const char *lang, const char *name, int variant = 0)
		{
			// No fall-back takes place here, so a null proves that this one table lacks the text.
			// Variant 0 is asked for explicitly, which keeps the result independent of
			// DefaultVariant.
			return Table.FindLanguageString(name, Id(lang), variant);
		}
		// Goes through the look-up order that UpdateLanguage sets up. Variant -1 stands for
		// Table.DefaultVariant, and "<null>" keeps a missing text distinct from an empty one.
		std::string Find(const char *name, int variant = -1)
		{
			const char *text = Table.FindString(name, nullptr, variant);
			return text != nullptr ? text : "<null>";
		}
	};

	// ---- the text form ----

	TEST_F(StringTableTest, SectionsFeedTheirLanguages)
	{
		// A "default" or "*" in the header takes the whole section: its texts go to the "**" or
		// "*" table, and the codes beside it receive nothing, which the two null checks below
		// confirm.
		Parse(1, "[enu default]\nA = \"a-default\";\n"
		         "[de fr]\nB = \"b-defr\";\n"
		         "[de *]\nC = \"c-star\";\n"
		         "[DE]\nD = \"d-de\";\n");
		EXPECT_STREQ(In("**", "A"), "a-default");
		EXPECT_EQ(In("enu", "A"), nullptr);
		EXPECT_STREQ(In("de", "B"), "b-defr");
		EXPECT_STREQ(In("fr", "B"), "b-defr");
		EXPECT_STREQ(In("*", "C"), "c-star");
		EXPECT_EQ(In("de", "C"), nullptr);
		EXPECT_STREQ(In("de", "D"), "d-de"); // codes are lower-cased
	}

	TEST_F(StringTableTest, EntryTextsJoinPartsAndResolveEscapes)
	{
		// The doubled backslashes leave the escapes for the parser to resolve. Parts are joined
		// with nothing between them, so the unquoted word gives "secondthird", and \c becomes the
		// byte 0x1c while the letter after it stays.
		Parse(1, "[enu]\n"
		         "X = \"first \" \"second\"\n  third ;\n"
		         "Y = \"a\\nb\\tc\\\\d\\x41\\cG\" ;\n"
		         "Z = \"say \\\"hi\\\"\";\n");
		EXPECT_STREQ(In("enu", "X"), "first secondthird");
		EXPECT_STREQ(In("enu", "Y"), "a\nb\tc\\dA\x1cG");
		EXPECT_STREQ(In("enu", "Z"), "say \"hi\"");
	}

	TEST_F(StringTableTest, IfGameConditions)
	{
		const std::string text =
		    "[enu]\n$ifgame(doom) X = \"doom text\";\n$ifgame(heretic) Y = \"heretic text\";\n";
		// The first pass runs with no session installed, where both conditions fail. As it stores
		// nothing, the X found after the second pass must come from that pass.
		Parse(1, text);
		EXPECT_EQ(In("enu", "X"), nullptr); // no game: skipped
		EXPECT_EQ(In("enu", "Y"), nullptr);
		GameSessionService.Install(&DoomSession);
		Parse(1, text);
		EXPECT_STREQ(In("enu", "X"), "doom text");
		EXPECT_EQ(In("enu", "Y"), nullptr);
	}

	TEST_F(StringTableTest, DefaultSectionOfALaterFileRemovesOlderTexts)
	{
		Parse(1, "[enu default]\nX = \"old\";\n[de]\nX = \"alt\";\nKEEP = \"k\";\n");
		// The texts are stored under "de", yet "deu" finds them, because a three-letter code is
		// also searched by its first two letters.
		Table.UpdateLanguage("deu");
		EXPECT_EQ(Find("X"), "alt");
		// X in "de" came from file 1, which is older than file 2, so the new default removes it;
		// otherwise the outdated translation would hide the new text. KEEP is not named in the
		// default section and survives.
		Parse(2, "[default]\nX = \"new\";\n");
		// Null keeps the language chosen before: the "neu" found further down lies in the "de"
		// table, which is searched because "deu" is still selected.
		Table.UpdateLanguage(nullptr);
		EXPECT_EQ(Find("X"), "new");
		EXPECT_EQ(In("de", "X"), nullptr);
		EXPECT_STREQ(In("de", "KEEP"), "k");
		// A translation from the same or a later file wins again.
		Parse(2, "[de]\nX = \"neu\";\n");
		EXPECT_EQ(Find("X"), "neu");
		// Texts of the same file as the default section stay.
		Parse(3, "[de]\nY = \"y-de\";\n[default]\nY = \"y-def\";\n");
		// Both sections belong to file 3, and an equal number does not count as older, so the
		// order of sections within one file does no harm.
		EXPECT_STREQ(In("de", "Y"), "y-de");
	}

	struct LanguageErrorCase
	{
		// A whole lump that must fail. Its line breaks matter, because the expected message names
		// the line where the parser stopped.
		const char *Text;
		const char *Message;
	};

	TEST_F(StringTableTest, TextFormErrors)
	{
		const LanguageErrorCase cases[] = {
		    {"[english]\nX = \"x\";\n", "Script error, \"LANGUAGE\" line 1:\nThe language code must be 2 or "
		                                "3 characters long.\n'english' is 7 characters long.\n"},
		    {"[x]\n", "Script error, \"LANGUAGE\" line 1:\nThe language code must be 2 or 3 characters "
		              "long.\n'x' is 1 characters long.\n"},
		    {"X = \"x\";\n",
		     "Script error, \"LANGUAGE\" line 1:\nFound a string without a language specified.\n"},
		    {"[enu]\nX \"x\";\n", "Script error, \"LANGUAGE\" line 2:\nExpected '=', got 'x'.\n"},
		    {"[enu]\nX = \"x\"\n",
		     "Script error, \"LANGUAGE\" line 3:\nMissing string (unexpected end of file).\n"},
		    {"[enu]\n$iffame(doom) X = \"x\";\n",
		     "Script error, \"LANGUAGE\" line 2:\nExpected 'ifgame', got 'iffame'.\n"},
		    {"[enu\n", "Script error, \"LANGUAGE\" line 2:\nMissing string (unexpected end of file).\n"},
		};
		for (const LanguageErrorCase &c : cases)
		{
			// Each case gets its own table, so that a language section opened by one failed parse
			// cannot influence the next.
			FStringTable table;
			std::string text = c.Text;
			EXPECT_EQ(ErrorOf([&] { table.ParseLanguage(1, text.data(), text.size()); }), c.Message)
			    << c.Text;
		}
	}

	TEST_F(StringTableTest, ErrorLeavesTheTextsBeforeIt)
	{
		// Entries are stored one by one as they are completed. A is in the table before B fails,
		// and the error does not roll it back.
		EXPECT_NE(ErrorOf([&] { Parse(1, "[enu]\nA = \"a\";\nB = ;\n"); }), "");
		EXPECT_STREQ(In("enu", "A"), "a");
	}

	TEST_F(StringTableTest, DeprecatedTildeAndBinaryLumps)
	{
		PrintCapture capture;
		// The deprecated option costs a message but not the section: "enu" still receives its
		// text.
		Parse(1, "[enu ~]\nA = \"a\";\n");
		EXPECT_STREQ(In("enu", "A"), "a");
		EXPECT_EQ(capture.All(), "\x1cGScript error, \"LANGUAGE\"\x1cG line 1:\n\x1cGDeprecated option '~' "
		                         "found in language list\n");

		// The capture gathers output until it is cleared; the message about '~' would otherwise
		// show up in the next comparison.
		Printed().clear();
		const std::string binary = "BIN\x01\x02 = junk;";
		Parse(1, binary);
		EXPECT_EQ(capture.All(), "Skipping binary 'LANGUAGE' lump.\n");
	}

	// ---- the spreadsheet form ----

	TEST_F(StringTableTest, SpreadsheetColumnsFeedTheirLanguages)
	{
		// The result tells whether the text was taken as a spreadsheet, so false for the bracketed
		// form lets a caller try ParseLanguage instead. The identifier heading is accepted in
		// either case.
		EXPECT_FALSE(ParseCSV(1, "[enu]\nA = \"a\";\n"));
		EXPECT_FALSE(ParseCSV(1, "default,x"));
		EXPECT_TRUE(ParseCSV(1, "Identifier,default,de fr"));

		Parse(1, "[de]\nB = \"b-old\";\n");
		// One column can feed several tables: "de fr" puts "hallo" in both. The blanks around A
		// are trimmed from the name, and the column with an unusable code is passed over without
		// failing the sheet.
		EXPECT_TRUE(ParseCSV(2, "identifier,default,de fr,ignoredcode,*\n"
		                        " A ,hello,hallo,x,star\n"
		                        "B,bye,,,\n"));
		EXPECT_STREQ(In("**", "A"), "hello");
		EXPECT_STREQ(In("de", "A"), "hallo");
		EXPECT_STREQ(In("fr", "A"), "hallo");
		EXPECT_STREQ(In("*", "A"), "star");
		EXPECT_STREQ(In("**", "B"), "bye");
		EXPECT_EQ(In("de", "B"), nullptr); // an empty cell removes the text
		EXPECT_EQ(In("fr", "B"), nullptr);
	}

	TEST_F(StringTableTest, SpreadsheetShortRowsAndMissingIdentifierColumn)
	{
		// A row may end early. B has no cells beyond its name and stores nothing, while C stops
		// after the default column and so leaves "de" without a text.
		EXPECT_TRUE(ParseCSV(1, "identifier,default,de\nA,a,ade\nB\nC,c\n"));
		EXPECT_STREQ(In("**", "A"), "a");
		EXPECT_EQ(In("**", "B"), nullptr);
		EXPECT_STREQ(In("**", "C"), "c");
		EXPECT_EQ(In("de", "C"), nullptr);
		FStringTable other;
		const std::string noIds = "default,de\nx,y\n";
		EXPECT_TRUE(other.ParseLanguageCSV(1, noIds.data(), noIds.size()));
		// The sheet is accepted, but without an identifier column no cell has a name to be stored
		// under, so not even an empty table is created.
		EXPECT_EQ(other.Tables.CountUsed(), 0u);
	}

	TEST_F(StringTableTest, SpreadsheetFilterColumn)
	{
		// An empty filter cell lets a row through for any game. Otherwise the cell is a list
		// separated by blanks in which one match is enough, and the double blank in Z checks that
		// extra spacing does not break the list.
		const std::string text =
		    "identifier,filter,default\nX,doom,xd\nY,,yd\nZ,heretic  doom,zd\nW,hexen,wd\n";
		EXPECT_TRUE(ParseCSV(1, text));
		// With no session installed no game name matches, so a row with a filter is dropped and Y
		// alone is stored.
		EXPECT_EQ(In("**", "X"), nullptr);
		EXPECT_STREQ(In("**", "Y"), "yd");
		GameSessionService.Install(&DoomSession);
		EXPECT_TRUE(ParseCSV(1, text));
		EXPECT_STREQ(In("**", "X"), "xd");
		EXPECT_STREQ(In("**", "Z"), "zd");
		EXPECT_EQ(In("**", "W"), nullptr);
	}

	TEST_F(StringTableTest, CSVRows)
	{
		// Converts the rows to standard containers so that whole results can be compared at once.
		// Cells are copied by length, which would also reveal a wrong length.
		auto rows = [](const std::string &text)
		{
			std::vector<std::vector<std::string>> out;
			for (const TDynArray<FString> &row : FStringTable::ReadCSVRows(text.data(), text.size()))
			{
				out.emplace_back();
				for (const FString &cell : row)
					out.back().push_back(std::string(cell.GetText(), cell.Length()));
			}
			return out;
		};
		using Rows = std::vector<std::vector<std::string>>;
		// A carriage return and line feed end one row together, and the final line break does not
		// open another row.
		EXPECT_EQ(rows("a,b\r\nc\n"), (Rows{{"a", "b"}, {"c"}}));
		// Inside quotes, commas and line breaks belong to the cell, and a doubled quote stands for
		// one.
		EXPECT_EQ(rows("\"x, \"\"y\"\"\nz\",2\n"), (Rows{{"x, \"y\"\nz", "2"}}));
		// A blank line is kept as a row with one empty cell, and the last row needs no line break.
		EXPECT_EQ(rows("a\n\nb"), (Rows{{"a"}, {""}, {"b"}}));
		// A quote in the middle of a cell is dropped and does not open a quoted part; if it did,
		// the comma after c would have been swallowed.
		EXPECT_EQ(rows("ab\"c,\"\"\n"), (Rows{{"abc", ""}}));
		EXPECT_EQ(rows("a,\n"), (Rows{{"a", ""}}));
		// Backslash escapes are resolved in plain and quoted cells alike.
		EXPECT_EQ(rows("line\\nbreak,\"q\\x41\"\n"), (Rows{{"line\nbreak", "qA"}}));
		EXPECT_EQ(rows(""), Rows{});
	}

	// ---- macros and variants ----

	TEST_F(StringTableTest, MacrosMakeGenderVariants)
	{
		// The first row is skipped as a heading and the columns count by position: name, one
		// ignored cell, then the texts for variants 0 to 3.
		Macros("name,unused,male,female,neutral,other\nM,x,he,she,it,they\n");
		// Q is not defined and expands to nothing, which is why "@[Q]to" ends up as plain "to".
		Table.InsertString(1, Id("enu"), "SAID", "@[M] said @[Q]to @[M]");
		EXPECT_STREQ(In("enu", "SAID", 0), "he said to he");
		EXPECT_STREQ(In("enu", "SAID", 1), "she said to she");
		EXPECT_STREQ(In("enu", "SAID", 2), "it said to it");
		EXPECT_STREQ(In("enu", "SAID", 3), "they said to they");

		// A later LMACROS replaces all macros before it.
		Macros("h\nN,x,a,b,c,d\n");
		// M went away with the first set, so its pattern now expands to nothing and the
		// exclamation mark alone remains.
		Table.InsertString(1, Id("enu"), "OLD", "@[M]!");
		EXPECT_STREQ(In("enu", "OLD", 1), "!");
	}

	TEST_F(StringTableTest, BadAndRunawayMacros)
	{
		PrintCapture capture;
		// The loops sit in the first text column, so variant 0 runs into them while the other
		// three variants expand to plain words.
		Macros("h\nM,x,he,she,it,they\nSELF,x,@[SELF]x,y,z,w\nA,x,@[B],1,1,1\nB,x,@[A],2,2,2\n");
		// Expansion happens during the insertion, so the message is there before any look-up. The
		// unclosed "@[M" is reported once, not once per variant, and stays in the text as written.
		Table.InsertString(1, Id("enu"), "BAD", "@[M] and @[M");
		EXPECT_EQ(capture.All(), "Bad macro in enu : BAD\n");
		EXPECT_STREQ(In("enu", "BAD", 1), "she and @[M");

		// A macro whose expansion brings its own pattern back is named and expansion stops.
		for (auto [text, named] : {std::pair{"@[SELF]", "SELF"}, std::pair{"@[A]", "A"}})
		{
			Printed().clear();
			Table.InsertString(1, Id("enu"), "LOOP", text);
			// Stops the test if nothing was printed, since Printed()[0] is read next.
			ASSERT_EQ(Printed().size(), 1u) << text;
			EXPECT_EQ(Printed()[0], std::string("Macro ") + named +
			                            " in enu : LOOP reaches itself; the rest is left unexpanded\n");
			// Giving up on the expansion must not lose the entry: a text is still stored under the
			// name.
			EXPECT_NE(In("enu", "LOOP"), nullptr);
		}
	}

	TEST_F(StringTableTest, LongMacroChainsStopAtTheDepthAndDoublingOnesAtTheLength)
	{
		PrintCapture capture;
		// 101 macros, each naming the next once: the depth limit.
		std::string chain = "h\n";
		// The loop runs to 100 inclusive because 100 levels are allowed and the 101st macro is the
		// first to go too deep. The other columns are plain, so one variant reports.
		for (int i = 0; i <= 100; i++)
			chain += "C" + std::to_string(i) + ",x,@[C" + std::to_string(i + 1) + "],b,c,d\n";
		Macros(chain);
		Table.InsertString(1, Id("enu"), "DEEP", "@[C0]");
		ASSERT_EQ(Printed().size(), 1u);
		EXPECT_EQ(Printed()[0],
		          "Macros in enu : DEEP expand more than 100 levels deep; the rest is left unexpanded\n");

		// 60 macros, each naming the next twice, would double the text 60 times.
		std::string doubling = "h\n";
		// Sixty levels stay below the depth limit, so it is the length limit that has to stop this
		// one; unchecked, it would grow to 2^60 copies.
		for (int i = 0; i < 60; i++)
			doubling += "D" + std::to_string(i) + ",x,@[D" + std::to_string(i + 1) + "]@[D" +
			            std::to_string(i + 1) + "],b,c,d\n";
		Macros(doubling);
		Printed().clear();
		Table.InsertString(1, Id("enu"), "WIDE", "@[D0]");
		ASSERT_EQ(Printed().size(), 1u);
		EXPECT_EQ(Printed()[0],
		          "Macros in enu : WIDE expand past 1048576 characters; the text is left as it stands\n");
		ASSERT_NE(In("enu", "WIDE"), nullptr);
		// The bound is 4194304, four times the limit in the message, so the stored text may
		// overshoot the limit somewhat but not run away.
		EXPECT_LE(strlen(In("enu", "WIDE")), size_t(4) << 20);
	}

	// ---- look-ups ----

	TEST_F(StringTableTest, FallBackOrder)
	{
		// C is given in three tables and B in two, so each look-up below shows which table is
		// searched first.
		Parse(1, "[enu default]\nA = \"a-def\";\nB = \"b-def\";\nC = \"c-def\";\n"
		         "[de]\nB = \"b-de\";\n"
		         "[deu]\nC = \"c-deu\";\n"
		         "[*]\nD = \"d-star\";\nC = \"c-star\";\n");
		Table.InsertString(1, LANGID_Override, "E", "e-override");
		Table.UpdateLanguage("deu");
		// An assertion rather than an expectation, because the loop below indexes five entries.
		ASSERT_EQ(Table.LookupOrder.Size(), 5u);
		const uint32_t order[] = {LANGID_Override, LANGID_Global, Id("deu"), Id("de"), LANGID_Default};
		for (unsigned i = 0; i < 5; i++)
			EXPECT_EQ(Table.LookupOrder[i].Id, order[i]);

		// Receives the id of the table that supplied the text, here "de", although the selected
		// language is "deu".
		uint32_t from = 0;
		EXPECT_STREQ(Table.FindString("B", &from), "b-de");
		EXPECT_EQ(from, Id("de"));
		EXPECT_EQ(Find("A"), "a-def");
		EXPECT_EQ(Find("C"), "c-star"); // "*" comes before the language
		EXPECT_EQ(Find("E"), "e-override");

		// Codes of other lengths select "enu"; the code is used as given.
		for (const char *code : {"auto", "e", "english"})
		{
			// The "enu" table has no texts in this test, since the "[enu default]" section fed
			// "**" alone. B therefore falls through to the default text.
			Table.UpdateLanguage(code);
			EXPECT_EQ(Table.LanguageCode, code);
			EXPECT_EQ(Find("B"), "b-def") << code;
		}
		Table.UpdateLanguage("DE");
		EXPECT_EQ(Find("B"), "b-def"); // ids in lumps are lower case
		Table.UpdateLanguage("de");
		EXPECT_EQ(Find("B"), "b-de");
		// The full code and its two-letter form give the same id here, so the order is override,
		// "*", "de" and default.
		EXPECT_EQ(Table.LookupOrder.Size(), 4u); // "de" only once
	}

	TEST_F(StringTableTest, NewTablesKeepTheSearchOrderValid)
	{
		Parse(1, "[enu]\nA = \"a\";\n");
		Table.UpdateLanguage("enu");
		// Many new languages make the table of tables grow; the order must still find "enu".
		for (char c = 'a'; c <= 'z'; c++)
		{
			const char code[3] = {'x', c, 0};
			// The stored text is the code itself, such as "xa", so a search that landed in the
			// wrong table would return something other than "a".
			Table.InsertString(1, Id(code), "A", code);
			// Deleting from an unknown language creates its table too, so the loop adds 52 tables
			// in all.
			Table.DeleteString(MakeLanguageId('y', c), "A");
		}
		EXPECT_EQ(Find("A"), "a");
	}

	TEST_F(StringTableTest, ReferencesVariantsAndUnknownNames)
	{
		// A text that starts with "$$" is replaced by the text of the name after it. No name, an
		// unknown name and the circle of L1 and L2 all have to end in null.
		Parse(1, "[enu]\nX = \"$$Y\";\nY = \"yes\";\nEMPTY = \"$$\";\nL1 = \"$$L2\";\nL2 = \"$$L1\";\nZ = "
		         "\"$$NOSUCH\";\n");
		Macros("h\nG,x,0,1,2,3\n");
		Table.InsertString(1, Id("enu"), "V", "v@[G]");
		Table.UpdateLanguage("enu");
		EXPECT_EQ(Find("X"), "yes");
		EXPECT_EQ(Find("EMPTY"), "<null>");
		EXPECT_EQ(Find("L1"), "<null>"); // a reference loop ends
		EXPECT_EQ(Find("Z"), "<null>");
		EXPECT_EQ(Find("V", 2), "v2");
		// A variant outside 0 to 3 falls back to variant 0 instead of failing.
		EXPECT_EQ(Find("V", 7), "v0");
		// Changing the default takes effect at the next look-up with -1, without inserting the
		// text again.
		Table.DefaultVariant = 3;
		EXPECT_EQ(Find("V"), "v3");
		EXPECT_EQ(Find("V", -1), "v3");
		EXPECT_STREQ(Table.FindLanguageString("V", Id("enu"), -1), "v3");

		EXPECT_EQ(Find("NEVER_DEFINED_ANYWHERE"), "<null>");
		// GetString hands back the name itself when there is no text, so callers still have
		// something to show; a null name stays null.
		EXPECT_STREQ(Table.GetString("NEVER_DEFINED_ANYWHERE"), "NEVER_DEFINED_ANYWHERE");
		EXPECT_STREQ(Table.GetString("X"), "yes");
		EXPECT_EQ(Table.GetString(nullptr), nullptr);
		EXPECT_EQ(Table.FindString(nullptr), nullptr);
		EXPECT_EQ(Table.FindString(""), nullptr);
		EXPECT_EQ(Table.FindLanguageString("", Id("enu")), nullptr);
	}

	TEST_F(StringTableTest, ExistsLooksOnlyAtTheSpecialTables)
	{
		// A exists in "enu" but is not counted, since Exists consults the override, "*" and "**"
		// tables and passes over the ordinary languages.
		Parse(1, "[enu]\nA = \"a\";\n[default]\nB = \"b\";\n[*]\nC = \"c\";\n");
		Table.InsertString(1, LANGID_Override, "D", "d");
		EXPECT_FALSE(Table.Exists("A"));
		EXPECT_TRUE(Table.Exists("B"));
		EXPECT_TRUE(Table.Exists("C"));
		EXPECT_TRUE(Table.Exists("D"));
		EXPECT_FALSE(Table.Exists(""));
		EXPECT_FALSE(Table.Exists(nullptr));
	}

	TEST_F(StringTableTest, MatchDefaultString)
	{
		// The argument is compared up to its first tab or line break, ignoring case, and that part
		// has to begin the stored text. "Entryway" begins "Entryway is here", while "Entryway was"
		// differs at the w.
		Parse(
		    1,
		    "[default]\nMAP01 = \"Entryway is here\";\nMAP02 = \"Underhalls\";\nMAP02_CHECK = \"Under\";\n");
		EXPECT_TRUE(Table.MatchDefaultString("MAP01", "Entryway\nfoo"));
		EXPECT_TRUE(Table.MatchDefaultString("MAP01", "ENTRYWAY\tbar"));
		EXPECT_FALSE(Table.MatchDefaultString("MAP01", "Entryway was"));
		EXPECT_TRUE(Table.MatchDefaultString("MAP02", "Under"));
		EXPECT_FALSE(Table.MatchDefaultString("MAP02", "Underhalls")); // the _CHECK text is compared instead
		// A name without a default text matches nothing.
		EXPECT_FALSE(Table.MatchDefaultString("MAP03", "x"));
	}

	TEST_F(StringTableTest, DeleteStringAndOlderFiles)
	{
		Parse(1, "[enu]\nA = \"a1\";\n[de]\nA = \"de1\";\n");
		Parse(3, "[fr]\nA = \"fr3\";\n");
		// Looks through all languages but removes just what came from files numbered below 2: both
		// texts of file 1 go, that of file 3 stays.
		Table.DeleteFromOlderFiles(2, "A");
		EXPECT_EQ(In("enu", "A"), nullptr);
		EXPECT_EQ(In("de", "A"), nullptr);
		EXPECT_STREQ(In("fr", "A"), "fr3");
		Table.DeleteString(Id("it"), "A");
		EXPECT_NE(Table.Tables.CheckKey(Id("it")), nullptr); // an empty table for the id
	}

	// ---- escapes and helpers ----

	TEST(StringTable, ProcessEscapes)
	{
		struct Case
		{
			const char *In;
			std::string Out;
		};
		// At most two hex digits are read, so "\x00a" is a zero, which is dropped, followed by a
		// letter. An unknown escape keeps its character and a lone final backslash vanishes. The
		// expected text for "\cD" is split in two because C++ would otherwise read the D as
		// another hex digit.
		const Case cases[] = {
		    {"a\\nb", "a\nb"},
		    {"\\r\\t", "\r\t"},
		    {"\\cD", "\x1c"
		             "D"},
		    {"\\x41\\x4a\\x4A", "AJJ"},
		    {"\\x7zz", "\x07zz"},
		    {"\\x00a\\x", "a"},
		    {"line\\\nnext", "linenext"},
		    {"end\\", "end"},
		    {"\\q\\\\", "q\\"},
		    {"\\\"", "\""},
		    {"", ""},
		};
		for (const Case &c : cases)
		{
			// ProcessEscapes rewrites the text in place, so it needs a writable copy; the returned
			// length is what marks the end of the result.
			std::string buffer = c.In;
			size_t length = ProcessEscapes(buffer.data());
			EXPECT_EQ(std::string(buffer.data(), length), c.Out) << c.In;
		}
	}

	TEST(StringTable, FindKeyForText)
	{
		TMap<FName, FString> map;
		map.Insert(FName("first"), "Hello");
		map.Insert(FName("second"), "World");
		// Searches by value, ignoring case, and returns the key's text; a null text matches
		// nothing.
		EXPECT_STREQ(FindKeyForText(map, "world"), "second");
		EXPECT_EQ(FindKeyForText(map, "nothing"), nullptr);
		EXPECT_EQ(FindKeyForText(map, nullptr), nullptr);
	}

	TEST(StringTable, LanguageIds)
	{
		// The first letter is the lowest byte: 101 + 110 * 256 + 117 * 65536 = 7695973. The
		// special ids are one, two or three asterisks packed the same way, so Id("*") and Id("**")
		// reach the global and default tables.
		EXPECT_EQ(MakeLanguageId('e', 'n', 'u'), 7695973u);
		EXPECT_EQ(LANGID_Override, 2763306u);
		EXPECT_EQ(LANGID_Global, 42u);
		EXPECT_EQ(LANGID_Default, 10794u);
	}
} // namespace
