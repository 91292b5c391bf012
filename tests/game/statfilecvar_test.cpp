// The statistics file is rewritten whole when an episode ends, so the CVar naming it is the
// user's alone: neither a mod's CVARINFO nor the game's DEFCVARS may set it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "c_cvars.h"
#include "engineerrors.h"
#include "filesystem.h"
#include "modcvars.h"
#include "printf.h"
#include "resourcetest_helpers.h"

EXTERN_CVAR(String, statfile);

namespace
{
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	class StatFileCVar : public ::testing::Test
	{
	protected:
		fstest::TempDir Dir;
		PrintStringFunc OldPrint = nullptr;

		void SetUp() override
		{
			if (FindConsoleVariable("statfile") == nullptr) RegisterDeclaredCVars();
			OldPrint = SetPrintStringHook(Capture);
			Printed.clear();
		}
		void TearDown() override
		{
			C_DeleteCVars(CVF_Mod);
			fileSystem.Clear();
			fileSystem.IwadLastFile = -1;
			SetPrintStringHook(OldPrint);
		}
		// One WAD holding the lump, counted among the game's base files.
		void Mount(const char *lump, const std::string &text)
		{
			TDynArray<FString> files;
			files.Push(
			    FString(Dir.File("base.wad", fstest::BuildWad({{lump, fstest::Bytes(text)}})).c_str()));
			ASSERT_TRUE(fileSystem.Initialize(files));
			fileSystem.IwadLastFile = 0;
		}
	};
} // namespace

TEST_F(StatFileCVar, OnlyTheUserMaySetIt)
{
	EXPECT_TRUE(statfile->GetFlags() & CVF_UserOnly);
	EXPECT_TRUE(C_CVarIsUserOnly(statfile));
}

TEST_F(StatFileCVar, DefCVarsCannotChangeItsDefault)
{
	Mount("DEFCVARS", "version 225\nset statfile \"/tmp/elsewhere.txt\"\n");
	ReadDefCVars();
	EXPECT_NE(Printed.find("Cannot set cvar default for cvar 'statfile', which names a file or path"),
	          std::string::npos)
	    << Printed;
	EXPECT_STREQ(statfile->GetDefault().GetText(), "korvastat.txt");
}

TEST_F(StatFileCVar, CvarInfoCannotRedeclareIt)
{
	Mount("CVARINFO", "user string statfile = \"/tmp/elsewhere.txt\";\n");
	std::string error;
	try
	{
		D_ReadCVarInfoLumps();
	}
	catch (const CRecoverableError &e)
	{
		error = e.what();
	}
	EXPECT_NE(error.find("cvar 'statfile' already exists"), std::string::npos) << error;
	EXPECT_STREQ(statfile->GetDefault().GetText(), "korvastat.txt");
}
