// Text lumps read through the lump directory: the script scanner opening lumps by name and
// number, and the string table loading every LMACROS and LANGUAGE lump of small WADs made here.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "resourcetest_helpers.h"
#include "framework/utility/scanner.h"
#include "framework/utility/stringtable.h"

namespace
{
	using testsupport::Bytes;
	using testsupport::WadLump;

	TDynArray<FString> Paths(const std::vector<std::string> &paths)
	{
		TDynArray<FString> list;
		for (const std::string &p : paths)
			list.Push(FString(p.c_str()));
		return list;
	}

	// Gives the message of a CRecoverableError, or an empty string when the action finishes.
	// Exceptions of other types pass through, so a FileSystemException needs EXPECT_THROW instead.
	std::string Error(const std::function<void()> &action)
	{
		try
		{
			action();
		}
		catch (const CRecoverableError &err)
		{
			return err.what();
		}
		return "";
	}

	// The folder lives as long as the test object, so the WADs stay on disk while a test has them
	// open.
	class TextLumpsTest : public testing::Test
	{
	protected:
		testsupport::TempDir Dir;

		std::string Wad(const std::string &name, const std::vector<WadLump> &lumps)
		{
			return Dir.File(name, testsupport::BuildWad(lumps));
		}
	};

	TEST_F(TextLumpsTest, ScannerOpensLumpsByNameAndNumber)
	{
		std::string wad = Wad("scripts.wad", {{"DECORATE", Bytes("actor Foo\n{\n}\n")}, {"EMPTY", {}}});
		// OpenScannerLump takes no file system argument and reads from the global one, so this
		// test has to fill that one.
		ASSERT_TRUE(fileSystem.Initialize(Paths({wad})));

		FScriptScanner sc;
		OpenScannerLump(sc, "decorate");
		EXPECT_EQ(sc.LumpIndex, fileSystem.CheckNumForName("DECORATE"));
		// The lump was asked for in lower case. The source name used in script messages is the
		// container and the lump's own name.
		EXPECT_EQ(sc.SourceName, "scripts.wad:DECORATE");
		sc.MustGetStringName("actor");
		sc.MustGetString();
		sc.MustGetString();
		EXPECT_STREQ(sc.TokenText, "{");
		// The tokens are actor, Foo and the brace, and the brace stands on the second line.
		EXPECT_EQ(sc.Line, 2);

		FScriptScanner byNumber;
		const int empty = fileSystem.CheckNumForName("EMPTY");
		OpenScannerLumpNum(byNumber, empty);
		EXPECT_TRUE(byNumber.IsOpen);
		EXPECT_EQ(byNumber.LumpIndex, empty);
		// A lump of no bytes opens normally and is at its end at once.
		EXPECT_FALSE(byNumber.GetString());

		EXPECT_EQ(Error([&] { OpenScannerLump(sc, "NOPE"); }), "Could not find script lump 'NOPE'\n");
		// An unknown name is a script error with a message, while a number outside the directory
		// throws the file system's own exception.
		EXPECT_THROW(OpenScannerLumpNum(sc, 12345), FileSys::FileSystemException);
		// The global outlives this test, so it is emptied before the temporary folder goes away.
		fileSystem.Clear();
	}

	TEST_F(TextLumpsTest, LoadStringsReadsEveryLumpInOrder)
	{
		std::string first =
		    Wad("first.wad",
		        {
		            {"LMACROS", Bytes("name,x,m,f,n,o\nM,x,he,she,it,they\n")},
		            {"LANGUAGE", Bytes("[enu default]\nSAID = \"@[M]@[N] said\";\nOLD = \"old default\";\n"
		                               "[de]\nOLD = \"alt\";\nGERMAN = \"deutsch\";\n")},
		        });
		std::string second =
		    Wad("second.wad", {
		                          {"LMACROS", Bytes("name,x,m,f,n,o\nN,x,1,2,3,4\n")},
		                          {"LANGUAGE", Bytes("identifier,default\nOLD,new default\n")},
		                      });
		FileSystem fs;
		ASSERT_TRUE(fs.Initialize(Paths({first, second})));

		FStringTable table;
		LoadStrings(table, fs, "deu");
		// Only the later LMACROS lump is in force, for every LANGUAGE lump.
		EXPECT_STREQ(table.FindString("SAID", nullptr, 1), "2 said");
		// The macro table is empty again, yet SAID came out as "2 said", so macros are put in
		// during the load. The argument 1 picked the second value of N's row 1,2,3,4, and @[M],
		// known only to the first file's lump, gave nothing.
		EXPECT_EQ(table.Macros.CountUsed(), 0u);
		// The default column of the later file removed the older translation too.
		EXPECT_STREQ(table.FindString("OLD"), "new default");
		// The section is tagged "de" while the language asked for is "deu", and its texts are
		// still found.
		EXPECT_STREQ(table.FindString("GERMAN"), "deutsch");
		EXPECT_EQ(table.LanguageCode, "deu");

		// A second load replaces every table.
		FileSystem other;
		ASSERT_TRUE(other.Initialize(Paths({second})));
		LoadStrings(table, other, "enu");
		// A text that is in no table gives null.
		EXPECT_EQ(table.FindString("GERMAN"), nullptr);
		EXPECT_STREQ(table.FindString("OLD"), "new default");
	}

	TEST_F(TextLumpsTest, LoadStringsErrorKeepsEarlierTextsFindable)
	{
		std::string good = Wad("good.wad", {{"LANGUAGE", Bytes("[enu]\nKEPT = \"kept\";\n")}});
		std::string bad = Wad("bad.wad", {{"LANGUAGE", Bytes("[enu]\nBROKEN \"x\";\n")}});
		FileSystem fs;
		ASSERT_TRUE(fs.Initialize(Paths({good, bad})));

		FStringTable table;
		EXPECT_EQ(Error([&] { LoadStrings(table, fs, "enu"); }),
		          "Script error, \"LANGUAGE\" line 2:\nExpected '=', got 'x'.\n");
		EXPECT_STREQ(table.FindString("KEPT"), "kept");
	}
} // namespace
