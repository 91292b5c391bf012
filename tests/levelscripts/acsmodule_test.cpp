// ACS object modules: the header forms and the wrapper, the script directory (duplicates, named
// scripts, flags and locals), string tables plain and encrypted, string numbers across modules
// and the pool, libraries and their links, malformed modules, and the modules in a snapshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "acstest_helpers.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/stringtable.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/records/levelflags.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/name.h"

namespace
{
	using acstest::Count;
	using acstest::FAcsMap;

	// A module read from bytes alone, as a map's BEHAVIOR is, in a level of its own.
	struct FLoose
	{
		FLevelLocals Level;
		FACSModuleSet Set{&Level};
		std::string Output;
		FACSModule *Load(const std::vector<uint8_t> &bytes)
		{
			maptest::PrintCapture capture;
			FACSModule *m = Set.LoadModule(-1, bytes.data(), bytes.size(), -1);
			Output += capture.Output();
			return m;
		}
		FACSModule *Load(const std::string &source) { return Load(acsasm::Assemble(source)); }
	};

	// A header of four bytes and a directory offset of 8, zero-filled to `size` bytes.
	std::vector<uint8_t> Padded(const char *header, size_t size)
	{
		std::vector<uint8_t> bytes(size, 0);
		memcpy(bytes.data(), header, 4);
		bytes[4] = 8;
		return bytes;
	}
} // namespace

TEST(AcsModule, ThirtyOneBytesAreNoModuleAndThirtyTwoZeroScriptsLoad)
{
	FLoose loose;
	EXPECT_EQ(loose.Load(Padded("ACS", 31)), nullptr);
	EXPECT_NE(loose.Output.find("BEHAVIOR: invalid ACS module"), std::string::npos) << loose.Output;
	EXPECT_EQ(loose.Set.ModuleCount(), 0u);

	DeveloperLevel = 3;
	FACSModule *m = loose.Load(Padded("ACS", 32));
	DeveloperLevel = 0;
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m->Format, ACSFormat_Plain);
	EXPECT_EQ(m->Scripts.size(), 0u);
	EXPECT_NE(loose.Output.find("Loaded 0 scripts, 0 functions"), std::string::npos) << loose.Output;
}

TEST(AcsModule, UnknownHeadersAreRefused)
{
	for (const char *header : {"ACSX", "ACTE", "XCSE"})
	{
		FLoose loose;
		EXPECT_EQ(loose.Load(Padded(header, 64)), nullptr) << header;
	}
}

TEST(AcsModule, EveryFormReadsTheSameDirectory)
{
	for (const char *form : {"plain", "chunked", "compact", "wrapped", "wrappedcompact"})
	{
		FLoose loose;
		FACSModule *m = loose.Load(std::string("module ") + form +
		                           "\nscript 7 open args 2\n EndScript\nscript 3 closed\n EndScript\n");
		ASSERT_NE(m, nullptr) << form;
		ASSERT_EQ(m->Scripts.size(), 2u) << form;
		EXPECT_EQ(m->Scripts[0].Number, 3) << form;
		EXPECT_EQ(m->Scripts[1].Number, 7) << form;
		EXPECT_EQ(m->Scripts[1].Type, ACSScript_Open) << form;
		EXPECT_EQ(m->Scripts[1].ArgCount, 2) << form;
	}
}

TEST(AcsModule, AWrappedModuleEndsWhereItsDirectoryBegins)
{
	FLoose loose;
	const std::vector<uint8_t> bytes = acsasm::Assemble("module wrappedcompact\nscript 1 open\n EndScript\n");
	FACSModule *m = loose.Load(bytes);
	ASSERT_NE(m, nullptr);
	const uint32_t directory = uint32_t(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24);
	EXPECT_EQ(m->Format, ACSFormat_ChunkedCompact);
	EXPECT_EQ(m->DataSize, directory - 8);
}

TEST(AcsModule, ADuplicateInAPlainModuleIsReportedOnceAndTheClosedOneIsFound)
{
	FLoose loose;
	FACSModule *m = loose.Load("module plain\nscript 5 open\n EndScript\nscript 5 closed\n EndScript\n");
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(Count(loose.Output, "script 5 appears more than once."), 1u) << loose.Output;
	const ACSScriptEntry *found = m->FindScript(5);
	ASSERT_NE(found, nullptr);
	EXPECT_EQ(found->Type, ACSScript_Closed);
	EXPECT_EQ(std::count_if(m->Scripts.begin(), m->Scripts.end(),
	                        [](const ACSScriptEntry &e) { return e.Type == ACSScript_Open; }),
	          1);
}

TEST(AcsModule, NamedScriptsAreFoundByTheirNamesIndexAndKeepFlagsAndLocals)
{
	FLoose loose;
	FACSModule *m = loose.Load("script \"Korva\" enter net vars 40\n EndScript\nscript 2 open\n EndScript\n");
	ASSERT_NE(m, nullptr);
	const int index = FName("Korva").GetIndex();
	const ACSScriptEntry *named = m->FindScript(-index);
	ASSERT_NE(named, nullptr);
	EXPECT_EQ(named->Flags & 1, 1);
	EXPECT_EQ(named->VarCount, 40);
	EXPECT_EQ(ScriptDisplayName(-index), "\"Korva\"");
	EXPECT_EQ(ScriptDisplayName(5), "script 5");
}

TEST(AcsModule, StringTablesPlainEncryptedAndEscaped)
{
	for (const char *form : {"module plain\n", "module chunked\n", "module chunked\nencrypt\n"})
	{
		FLoose loose;
		FACSModule *m =
		    loose.Load(std::string(form) + "string \"Korva\"\nstring \"a\\tb\"\nscript 1 open\n EndScript\n");
		ASSERT_NE(m, nullptr) << form;
		ASSERT_EQ(m->StringCount(), 2u) << form;
		EXPECT_STREQ(m->LookupString(0), "Korva") << form;
		EXPECT_STREQ(m->LookupString(1), "a\tb") << form;
		EXPECT_EQ(m->LookupString(2), nullptr) << form;
	}
}

// The texts of a map's own old module from Hexen's IWADs print through the LANGUAGE entry named
// after the map, the string's number and its first five letters; nothing else is translated.
TEST(AcsModule, OldHexenIwadModulesPrintTheirTextsThroughLanguageEntries)
{
	struct FCase
	{
		const char *file;
		bool hexenLevel;
		int gametype;
		const char *form;
		bool translated;
	} cases[] = {
	    {"HEXEN.WAD", true, 4, "module plain\n", true},  {"hexdd.wad", true, 4, "module plain\n", true},
	    {"OTHER.WAD", true, 4, "module plain\n", false}, {"HEXEN.WAD", false, 4, "module plain\n", false},
	    {"HEXEN.WAD", true, 1, "module plain\n", false}, {"HEXEN.WAD", true, 4, "module chunked\n", false},
	};
	const int savedType = gameinfo.gametype;
	GStringTable.InsertString(0, LANGID_Default, FName("TXT_ACS_MAP01_1_HELLO"), FString("Salve, munde!"));
	GStringTable.UpdateLanguage("enu");
	for (const FCase &c : cases)
	{
		SCOPED_TRACE(std::string(c.file) + (c.hexenLevel ? " hexen level " : " ") + c.form);
		testsupport::TempDir dir;
		const std::string wad =
		    dir.File(c.file, testsupport::BuildWad({{"FIRST", testsupport::Bytes("x")}, {"MAP01", {}}}));
		maptest::Mount({wad});
		gameinfo.gametype = c.gametype;
		FLoose loose;
		loose.Level.MapName = "MAP01";
		if (c.hexenLevel) loose.Level.flags2 |= LEVEL2_HEXENHACK;
		const std::vector<uint8_t> bytes = acsasm::Assemble(
		    std::string(c.form) + "string \"first\"\nstring \"Hel-lo, world!\"\nscript 1 open\n EndScript\n");
		FACSModule *m =
		    loose.Set.LoadModule(-1, bytes.data(), bytes.size(), fileSystem.CheckNumForName("MAP01"));
		ASSERT_NE(m, nullptr);
		EXPECT_STREQ(loose.Set.LookupString(1, true), c.translated ? "Salve, munde!" : "Hel-lo, world!");
		// Only a text about to be printed is translated, and one without an entry stays itself.
		EXPECT_STREQ(loose.Set.LookupString(1), "Hel-lo, world!");
		EXPECT_STREQ(loose.Set.LookupString(0, true), "first");
	}
	gameinfo.gametype = savedType;
	GStringTable.DeleteString(LANGID_Default, FName("TXT_ACS_MAP01_1_HELLO"));
}

TEST(AcsModule, StringNumbersNameTheModuleAndThePool)
{
	FLoose loose;
	GlobalACSStrings.Clear();
	loose.Load("string \"zero\"\n");
	loose.Load("string \"a\"\nstring \"b\"\nstring \"c\"\nstring \"three\"\n");
	EXPECT_STREQ(loose.Set.LookupString(0), "zero");
	EXPECT_STREQ(loose.Set.LookupString((1 << 20) + 3), "three");
	EXPECT_EQ(loose.Set.LookupString((2 << 20) + 3), nullptr);
	EXPECT_EQ(loose.Set.LookupString(0x7FF00000), nullptr);
	const int32_t pooled = GlobalACSStrings.AddString("pooled");
	EXPECT_STREQ(loose.Set.LookupString(uint32_t(pooled)), "pooled");
	GlobalACSStrings.Clear();
}

TEST(AcsModule, MapVariablesAndArraysTakeTheirInitialValues)
{
	FLoose loose;
	FACSModule *m = loose.Load("mapvar 3 = 7 8\nmapvar 200 = 9\narray 10 size 4 = 1 2 3 4 5\n");
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m->MapVarValues[3], 7);
	EXPECT_EQ(m->MapVarValues[4], 8);
	EXPECT_EQ(m->MapVarValues[10], 0); // the array's number
	EXPECT_EQ(m->GetArrayValue(0, 3), 4);
	EXPECT_EQ(m->GetArrayValue(0, 4), 0);
	EXPECT_EQ(m->GetArrayValue(1, 0), 0);
	m->SetArrayValue(0, 4, 99);
	EXPECT_EQ(m->GetArrayValue(0, 4), 0);
}

// Every count, offset and index of a module comes from its file: each of these lies and the
// module still loads without reading or writing outside its tables.
TEST(AcsModule, LyingCountsAndOffsetsLoadWithoutTouchingOutsideTheModule)
{
	const char *const cases[] = {
	    "chunk SPTR 1 0 0 0 255 255 255 255 9 0 0 0\n",           // script address past the end
	    "chunk STRL 0 0 0 0 255 255 255 255 0 0 0 0 200 0 0 0\n", // a huge string count
	    "chunk STRE 0 0 0 0 1 0 0 0 0 0 0 0 16 0 0 0 65\n",       // a string its chunk does not end
	    "chunk ARAY 3 0 0 0 255 255 255 127\n",                   // an array past the level's budget
	    "chunk AINI 200 0 0 0 1 0 0 0\n",                         // a variable past 127
	    "chunk AIMP 255 255 255 255 1 0 0 0 2 0 0 0 65\n",        // more imports than entries
	    "chunk FUNC 0 0 0 7 0 0 0 0\n",                           // an import number of no library
	    "chunk SARY 1 0 255 255 255 255 255 255 255 255\n",       // local arrays of a missing script
	    "chunk MIMP 1 0 0 0 88 88\n",                             // an import name without an end
	    "chunk MSTR 255 0 0 0\nchunk ATAG 1 0 0 0 0 1 1\n",       // strings of no variable or array
	    "chunk SNAM 255 255 0 0\n",                               // a name list that lies
	    "chunk LOAD 78 79 78 69\n",                               // a library name without an end
	};
	for (const char *source : cases)
	{
		FLoose loose;
		FACSModule *m = loose.Load(source);
		ASSERT_NE(m, nullptr) << source;
		EXPECT_EQ(m->LookupString(0), m->StringCount() > 0 ? m->LookupString(0) : nullptr) << source;
		FACSModule *target = nullptr;
		EXPECT_EQ(m->GetFunction(0, target) == nullptr || target != nullptr, true) << source;
	}
	// A chunk that claims more bytes than the module holds ends the chunk list.
	FLoose loose;
	std::vector<uint8_t> bytes = acsasm::Assemble("module chunked\nscript 1 open\n EndScript\n");
	bytes[12] = 0xFF, bytes[13] = 0xFF, bytes[14] = 0xFF, bytes[15] = 0x7F;
	FACSModule *m = loose.Load(bytes);
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m->Scripts.size(), 0u);
}

// The array count comes from the chunk size's low 16 bits, so sizes of 65,536 and 65,537 hold
// no arrays; before, the subtraction wrapped and asked for 2^30 of them.
TEST(AcsModule, ALocalArrayChunkWhoseLowSizeBitsAreBelowTwoHoldsNoArrays)
{
	for (const char *id : {"SARY", "FARY"})
		for (size_t size : {size_t(65536), size_t(65537), size_t(65542)})
		{
			std::string source =
			    std::string("function Fn args 0\n EndScript\nscript 1 open\n EndScript\nchunk ") + id;
			for (size_t i = 0; i < size; i++)
				source += i == 0 && id[0] == 'S' ? " 1" : " 0";
			FLoose loose;
			FACSModule *m = loose.Load(source + "\n");
			ASSERT_NE(m, nullptr) << id << size;
			const ACSLocalArrayList &arrays =
			    id[0] == 'S' ? m->Scripts.at(0).LocalArrays : m->Functions.at(0).LocalArrays;
			EXPECT_EQ(arrays.Arrays.size(), size == 65542 ? 1u : 0u) << id << size;
		}
}

// A library string array named again and again in ASTR is converted once: 65,536 names of one
// 4M-element array cost its size once, not 2^38 lookups.
TEST(AcsModule, AStringArrayNamedManyTimesIsConvertedOnce)
{
	std::string lib = "string \"zero\"\nstring \"one\"\narray 1 size 4194304 = 1 0\nexport names\n";
	for (int i = 0; i < 65536; i++)
		lib += "astr 1\n";
	const auto start = std::chrono::steady_clock::now();
	FAcsMap map("load LIBA\nimport array 1 4194304 names\nscript 1 open\n EndScript\n", {{"LIBA", lib}});
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	FACSModuleSet *set = map.Modules();
	ASSERT_NE(set, nullptr) << map.LoadOutput;
	ASSERT_EQ(set->ModuleCount(), 2u) << map.LoadOutput;
	FACSModule *library = set->GetModule(1);
	EXPECT_STREQ(set->LookupString(uint32_t(library->GetArrayValue(0, 0))), "one");
	EXPECT_STREQ(set->LookupString(uint32_t(library->GetArrayValue(0, 1))), "zero");
	EXPECT_LT(seconds, 30.0);
}

// A library the LOAD chunk names 255 times is linked once.
TEST(AcsModule, ALibraryNamedManyTimesIsLinkedOnce)
{
	std::string behavior;
	for (int i = 0; i < 255; i++)
		behavior += "load LIBA\n";
	behavior += "import function Twice args 1 return\nscript 1 open\n EndScript\n";
	FAcsMap map(behavior, {{"LIBA", "function Twice args 1 return\n PushWord 2\n ReturnWithValue\n"}});
	FACSModuleSet *set = map.Modules();
	ASSERT_NE(set, nullptr) << map.LoadOutput;
	ASSERT_EQ(set->ModuleCount(), 2u) << map.LoadOutput;
	EXPECT_EQ(set->GetModule(0)->Imports.size(), 1u);
	FACSModule *where = nullptr;
	ASSERT_NE(set->GetModule(0)->GetFunction(0, where), nullptr);
	EXPECT_EQ(where, set->GetModule(1));
}

TEST(AcsModule, TheLevelsArrayBudgetLeavesLaterArraysEmptyWithALine)
{
	FLoose loose;
	FACSModule *m = loose.Load("array 0 size 4194304\narray 1 size 8\n");
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(m->OwnArrays.size(), 2u);
	EXPECT_EQ(m->OwnArrays[0]->Count(), 4194304u);
	EXPECT_EQ(m->OwnArrays[1]->Count(), 0u);
	EXPECT_EQ(Count(loose.Output, "pass the level's limit"), 1u) << loose.Output;
}

TEST(AcsModule, LibrariesLinkFunctionsVariablesAndArrays)
{
	FAcsMap map(
	    "load LIBA\nload LIBB\nload NOSUCH\nimport function Twice args 1 return\nimport var 0 shared\n"
	    "import array 1 4 table\narray 5 size 2\nscript 1 open\n EndScript\n",
	    {{"LIBA", "function Twice args 1 return\n PushWord 2\n ReturnWithValue\nmapvar 0 = 5\nexport shared\n"
	              "array 1 size 4\nexport table\n"},
	     {"LIBB", "mapvar 0 = 9\nexport shared\n"}});
	FACSModuleSet *set = map.Modules();
	ASSERT_NE(set, nullptr) << map.LoadOutput;
	ASSERT_EQ(set->ModuleCount(), 3u) << map.LoadOutput;
	EXPECT_NE(map.LoadOutput.find("Could not find ACS library NOSUCH."), std::string::npos) << map.LoadOutput;
	FACSModule *behavior = set->GetModule(0);
	EXPECT_EQ(behavior->Imports.size(), 2u);
	FACSModule *where = nullptr;
	const ACSFunctionEntry *f = behavior->GetFunction(0, where);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(where, set->GetModule(1));
	// The later library that exports a name is the one used.
	EXPECT_EQ(*behavior->MapVarSlots[0], 9);
	EXPECT_EQ(behavior->GetArray(1), set->GetModule(1)->GetArray(0));
	EXPECT_EQ(behavior->MapVarValues[1], 1);
}

// Map variables are numbered 0 to 127; an import naming a higher one is malformed code and ends
// the game rather than pointing outside the module's slots.
TEST(AcsModule, AnImportedMapVariableAbove127IsAnError)
{
	for (int var : {127, 128, 200})
	{
		SCOPED_TRACE("variable " + std::to_string(var));
		FAcsMap map("load LIBA\nimport var " + std::to_string(var) + " shared\nscript 1 open\n EndScript\n",
		            {{"LIBA", "mapvar 0 = 5\nexport shared\n"}});
		EXPECT_EQ(map.LoadError, var < 128 ? "" : "Out of bounds memory access in ACS VM");
		if (var < 128)
		{
			EXPECT_EQ(*map.Modules()->GetModule(0)->MapVarSlots[var], 5);
		}
	}
}

TEST(AcsModule, AMismatchedImportUnloadsTheLevelsModules)
{
	FAcsMap map("load LIBA\nimport function Twice args 2 return\nscript 1 open\n EndScript\n",
	            {{"LIBA", "function Twice args 1 return\n PushWord 2\n ReturnWithValue\n"}});
	EXPECT_NE(map.LoadOutput.find("Function Twice in LIBA has 1 arguments. BEHAVIOR expects it to have 2."),
	          std::string::npos)
	    << map.LoadOutput;
	EXPECT_NE(map.LoadOutput.find("ACS scripts unloaded."), std::string::npos) << map.LoadOutput;
	EXPECT_EQ(map.Modules()->ModuleCount(), 0u);
}

TEST(AcsModule, AMissingFunctionUnloadsTheLevelsModules)
{
	FAcsMap map("import function Gone args 0\nscript 1 open\n EndScript\n");
	EXPECT_NE(map.LoadOutput.find("Could not find ACS function Gone for use in BEHAVIOR."), std::string::npos)
	    << map.LoadOutput;
	EXPECT_EQ(map.Modules()->ModuleCount(), 0u);
}

TEST(AcsModule, LoadAcsListsLibrariesForEveryMapAndReportsMissingOnes)
{
	FAcsMap map("script 1 open\n EndScript\n", {{"AUTOLIB", "script 9 open\n EndScript\n"}},
	            {{"LOADACS", testsupport::Bytes("AUTOLIB\nMISSING\n")}});
	EXPECT_NE(map.LoadOutput.find("Could not find autoloaded ACS library MISSING"), std::string::npos)
	    << map.LoadOutput;
	ASSERT_EQ(map.Modules()->ModuleCount(), 2u);
	FACSModule *where = nullptr;
	EXPECT_NE(map.Modules()->FindScript(9, where), nullptr);
	EXPECT_EQ(where, map.Modules()->GetModule(1));
}

TEST(AcsModule, ModulesRoundTripThroughASnapshotAndRefuseAnotherOrder)
{
	FLoose first;
	first.Load("mapvar 2 = 0\narray 0 size 6\n");
	first.Load("mapvar 1 = 4\n");
	first.Set.GetModule(0)->MapVarValues[5] = -3;
	first.Set.GetModule(0)->SetArrayValue(0, 4, 11);
	FSerializer out;
	ASSERT_TRUE(out.OpenWriter(false));
	first.Set.SerializeModules(out);
	unsigned length = 0;
	const std::string text(out.GetOutput(&length));

	FLoose second;
	second.Load("mapvar 2 = 0\narray 0 size 6\n");
	second.Load("mapvar 1 = 4\n");
	second.Set.GetModule(1)->MapVarValues[1] = 0;
	FSerializer in;
	ASSERT_TRUE(in.OpenReader(text.data(), text.size()));
	second.Set.SerializeModules(in);
	EXPECT_EQ(second.Set.GetModule(0)->MapVarValues[5], -3);
	EXPECT_EQ(second.Set.GetModule(0)->GetArrayValue(0, 4), 11);
	EXPECT_EQ(second.Set.GetModule(1)->MapVarValues[1], 4);

	FLoose fewer;
	fewer.Load("mapvar 1 = 4\n");
	FSerializer in2;
	ASSERT_TRUE(in2.OpenReader(text.data(), text.size()));
	EXPECT_THROW(fewer.Set.SerializeModules(in2), CRecoverableError);
}

TEST(AcsModule, TheServiceLooksUpTheLevelsStringsForScripts)
{
	FAcsMap map("string \"Korva\"\nscript 1 open\n EndScript\n");
	EXPECT_STREQ(LevelScriptService->LookupString(map.get(), 0), "Korva");
	EXPECT_EQ(LevelScriptService->LookupString(map.get(), 1), nullptr);
	EXPECT_EQ(LevelScriptService->LookupString(map.get(), 0x7FFFFFFF), nullptr);
}
