// Include directives through a real lump directory (a mounted folder): path resolution, missing
// lumps, lumps included twice or in a cycle, and the whole-directory parse at start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/compiler/kcccompiler.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "kscripttestutil.h"
#include "framework/filesystem/textlumps.h"

namespace
{
	class KScriptIncludes : public ::testing::Test
	{
	protected:
		std::filesystem::path Root;

		void SetUp() override
		{
			kscripttest::EnsureTypes();
			Root = std::filesystem::temp_directory_path() /
			       ("tarvex_kscript_" +
			        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
			std::filesystem::remove_all(Root);
			std::filesystem::create_directories(Root);
		}
		void TearDown() override { std::filesystem::remove_all(Root); }

		void Write(const std::string &name, const std::string &text)
		{
			std::filesystem::create_directories((Root / name).parent_path());
			std::ofstream(Root / name) << text;
		}

		void Mount()
		{
			TDynArray<FString> files;
			files.Push(FString(Root.string().c_str()));
			ASSERT_TRUE(fileSystem.Initialize(files));
		}

		// Parses the folder's KSCRIPT lump as the start-up does.
		kscripttest::ParseResult ParseBase(SyntaxTree &tree)
		{
			int lump = fileSystem.CheckNumForFullName("KSCRIPT");
			EXPECT_GE(lump, 0);
			FScriptScanner sc;
			OpenScannerLumpNum(sc, lump);
			tree.BaseFileIndex = fileSystem.GetLumpFileIndex(lump);
			return kscripttest::ParseScanner(tree, sc);
		}
	};
} // namespace

TEST_F(KScriptIncludes, RelativeNamesResolveAgainstTheIncludingLump)
{
	Write("KSCRIPT", "version \"4.13\"\n#include \"scripts/actors/a.txt\"\nconst Base = 1;\n");
	Write("scripts/actors/a.txt",
	      "#include \"./b.txt\"\n#include \"../c.txt\"\n#include \"../../d.txt\"\nconst Ayy = 1;\n");
	Write("scripts/actors/b.txt", "const Bee = 1;\n");
	Write("scripts/c.txt", "const Cee = 1;\n");
	Write("d.txt", "const Dee = 1;\n");
	Mount();
	SyntaxTree tree;
	auto r = ParseBase(tree);
	EXPECT_EQ(r.Errors, 0) << r.Output;
	// The base lump first, then the included lumps in order of first mention.
	EXPECT_EQ(r.Dump, "((constant-def 'Base' (expr-const 1))\n (constant-def 'Ayy' (expr-const 1))\n"
	                  " (constant-def 'Bee' (expr-const 1))\n (constant-def 'Cee' (expr-const 1))\n"
	                  " (constant-def 'Dee' (expr-const 1)))");
	EXPECT_EQ(tree.LanguageVersion.minor, 13);
}

TEST_F(KScriptIncludes, AMissingIncludeIsACountedError)
{
	Write("KSCRIPT", "#include \"nothere.txt\"\nconst Base = 1;\n");
	Mount();
	SyntaxTree tree;
	auto r = ParseBase(tree);
	EXPECT_EQ(r.Errors, 1);
	EXPECT_NE(r.Output.find("Include script lump nothere.txt not found"), std::string::npos) << r.Output;
}

TEST_F(KScriptIncludes, SelfAndMutualIncludesEndInsteadOfRecursing)
{
	Write("KSCRIPT", "#include \"one.txt\"\n#include \"KSCRIPT\"\nconst Base = 1;\n");
	Write("one.txt", "#include \"two.txt\"\n#include \"one.txt\"\nconst One = 1;\n");
	Write("two.txt", "#include \"one.txt\"\n#include \"KSCRIPT\"\nconst Two = 1;\n");
	Mount();
	SyntaxTree tree;
	auto r = ParseBase(tree);
	EXPECT_EQ(r.Errors, 0) << r.Output;
	// The base lump's own name is not in the list, so it is parsed once more, and no lump a third
	// time.
	EXPECT_EQ(r.Dump, "((constant-def 'Base' (expr-const 1))\n (constant-def 'One' (expr-const 1))\n"
	                  " (constant-def 'Base' (expr-const 1))\n (constant-def 'Two' (expr-const 1)))");
}

TEST_F(KScriptIncludes, AnEndlessChainOfDistinctIncludesStopsAtTheLimit)
{
	// Every lump names a new one, so the flat list alone would never end.
	Write("KSCRIPT", "#include \"inc0.txt\"\n");
	for (int i = 0; i < 4200; i++)
	{
		Write("inc" + std::to_string(i) + ".txt", "#include \"inc" + std::to_string(i + 1) + ".txt\"\n");
	}
	Mount();
	SyntaxTree tree;
	auto r = ParseBase(tree);
	EXPECT_GE(r.Errors, 1);
	EXPECT_NE(r.Output.find("Too many included script lumps"), std::string::npos) << r.Output.substr(0, 400);
}

TEST_F(KScriptIncludes, ParsingEveryLumpCountsErrorsAndStopsWithTheMessage)
{
	Write("KSCRIPT", "class A {");
	Mount();
	kscripttest::Printed.clear();
	PrintStringFunc old = SetPrintStringHook(kscripttest::CapturePrint);
	try
	{
		KScript_CompileAllLumps();
		ADD_FAILURE() << "the broken lump was accepted";
	}
	catch (const CRecoverableError &e)
	{
		EXPECT_NE(std::string(e.what()).find("1 errors while parsing "), std::string::npos) << e.what();
	}
	SetPrintStringHook(old);
	ScriptErrorCount = 0;
}
