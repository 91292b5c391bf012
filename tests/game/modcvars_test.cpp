// CVARINFO declarations and DEFCVARS default overrides, read from WADs made in the test and
// mounted as the lump directory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "game/modcvars.h"
#include "framework/utility/printf.h"
#include "testfiles.h"
#include "framework/scriptruntime/vm/scriptcvars.h"
#include "declaredcvars.h"

namespace
{
	// Mounts small WADs whose lumps declare console variables or preset their defaults, runs
	// D_ReadCVarInfoLumps or ReadDefCVars over them, and compares the variables, the printed text
	// and the raised error. Variables made by CVARINFO outlive the lumps, so they are deleted by
	// their CVF_Mod flag between cases and in TearDown. Most DEFCVARS cases work on variables that
	// are locals of the test. Printed gathers all output since it was last cleared, by SetUp or by
	// the test itself.
	std::string Printed;
	// Print hook for the length of a test. It appends, so several messages run together, and it
	// answers with the length of the text it took.
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	class ModCVars : public ::testing::Test
	{
	protected:
		testsupport::TempDir Dir;
		// Counts the WADs over the whole test, so no mount reuses a file name and the last WAD's
		// name can be worked out from it.
		int Serial = 0;
		PrintStringFunc OldPrint = nullptr;

		void SetUp() override
		{
			// The declared variables have to exist before a test looks up statfile or collides
			// with developer.
			testsupport::RegisterDeclaredCVarsOnce();
			OldPrint = SetPrintStringHook(Capture);
			Printed.clear();
		}
		void TearDown() override
		{
			// Also catches variables left by a test that stopped at a failed assertion before its
			// own clean-up.
			C_DeleteCVars(CVF_Mod);
			fileSystem.Clear();
			fileSystem.IwadLastFile = -1;
			SetPrintStringHook(OldPrint);
		}

		// One WAD per entry, each holding one lump of the given name and text; the first
		// `baseFiles` of them form the game's base file group.
		void Mount(const char *lump, const std::vector<std::string> &texts, int baseFiles)
		{
			TDynArray<FString> files;
			for (const std::string &text : texts)
			{
				std::string path = Dir.File("w" + std::to_string(++Serial) + ".wad",
				                            testsupport::BuildWad({{lump, testsupport::Bytes(text)}}));
				files.Push(FString(path.c_str()));
			}
			ASSERT_TRUE(fileSystem.Initialize(files));
			// Turns a count into the index of the last base file: 1 gives 0, and 0 gives -1, which
			// makes every mounted WAD an add-on.
			fileSystem.IwadLastFile = baseFiles - 1;
		}

		// The message of the error the call raises, "" when none.
		template <class F> static std::string ErrorOf(F &&f)
		{
			try
			{
				// An exception of another type is not caught here and fails the test.
				f();
			}
			catch (const CRecoverableError &error)
			{
				return error.what();
			}
			return "";
		}
	};
} // namespace

TEST_F(ModCVars, CvarInfoDeclarationsMakeModCVars)
{
	struct Case
	{
		const char *Source;
		const char *Name;
		ECVarType Type;
		uint32_t Flags; // without the run-time creation bit
		const char *Value;
	};
	// The rows can be read against each other: noarchive turns server's 0x2005 into 0x2004, cheat
	// and latch together add 0x8010, and nosave with user gives 0x42001 whether or not server
	// stands beside it.
	const Case cases[] = {
	    {"user nosave int cvi_x = 3;", "cvi_x", CVAR_Int, 0x42001, "3"},
	    {"noarchive server float cvi_f = 0.5;", "cvi_f", CVAR_Float, 0x2004, "0.5"},
	    {"user string cvi_s = \"hi there\";", "cvi_s", CVAR_String, 0x2003, "hi there"},
	    {"server cheat latch int cvi_neg = -2;", "cvi_neg", CVAR_Int, 0xA015, "-2"},
	    {"server bool cvi_b = true;", "cvi_b", CVAR_Bool, 0x2005, "true"},
	    {"server bool cvi_one = 1;", "cvi_one", CVAR_Bool, 0x2005, "true"},
	    {"server bool cvi_zero = 0;", "cvi_zero", CVAR_Bool, 0x2005, "false"},
	    {"server color cvi_c = \"ff 80 00\";", "cvi_c", CVAR_Color, 0x2005, "ff 80 00"},
	    {"user int cvi_plain;", "cvi_plain", CVAR_Int, 0x2003, "0"},
	    {"// a comment\nserver nosave user int cvi_ns = 1;", "cvi_ns", CVAR_Int, 0x42001, "1"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Source);
		Mount("CVARINFO", {c.Source}, 1);
		EXPECT_EQ(ErrorOf([] { D_ReadCVarInfoLumps(); }), "");
		FBaseCVar *var = FindConsoleVariable(c.Name);
		ASSERT_NE(var, nullptr);
		EXPECT_EQ(var->GetRealType(), c.Type);
		// The default bit is masked too, since these variables still hold their defaults and the
		// table is about the declared attributes.
		EXPECT_EQ(var->GetFlags() & ~(CVF_Created | CVF_IsDefault), c.Flags);
		EXPECT_STREQ(var->GetValueText(-1), c.Value);
		// A declared value becomes both the value and the default; cvi_plain declares none and
		// gets 0.
		EXPECT_STREQ(var->GetDefaultText(-1), c.Value);
		C_DeleteCVars(CVF_Mod);
		fileSystem.Clear();
	}
}

TEST_F(ModCVars, CvarInfoErrorsNameTheLumpAndLine)
{
	struct Case
	{
		std::vector<std::string> Lumps;
		const char *Error;
	};
	const Case cases[] = {
	    {{"server user int y;"}, "One of 'server', 'user', or 'nosave' must be specified"},
	    {{"int y;"}, "One of 'server', 'user', or 'nosave' must be specified"},
	    {{"server wibble int y;"}, "Unknown cvar attribute 'wibble'"},
	    {{"server 5 y;"}, "Bad cvar type '5'"},
	    {{"server bool y = 2;"}, "Expected true or false"},
	    {{"server bool y = yes;"}, "Expected true or false"},
	    {{"server int developer;"}, "cvar 'developer' already exists"},
	    {{"server int cvi_dup;", "user int cvi_dup;"}, "cvar 'cvi_dup' already exists"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Error);
		Mount("CVARINFO", c.Lumps, 1);
		const std::string error = ErrorOf([] { D_ReadCVarInfoLumps(); });
		EXPECT_NE(error.find(c.Error), std::string::npos) << error;
		// The error must name the WAD mounted last. The first seven rows use w1 to w7; the
		// duplicate row mounts w8 and w9, and the second declaration, in w9, is the one refused.
		const std::string where = "w" + std::to_string(Serial) + ".wad:CVARINFO\" line 1:";
		EXPECT_NE(error.find(where), std::string::npos) << error;
		// A row that fails can still leave a variable behind, as the first cvi_dup does.
		C_DeleteCVars(CVF_Mod);
		fileSystem.Clear();
	}
	// The extra 3 on the second line raises the error there, and cvi_a from the first line stays
	// declared.
	Mount("CVARINFO", {"server int cvi_a = 1;\nserver int cvi_b = 2 3;\n"}, 1);
	EXPECT_NE(ErrorOf([] { D_ReadCVarInfoLumps(); }).find("CVARINFO\" line 2:"), std::string::npos);
	EXPECT_NE(FindConsoleVariable("cvi_a"), nullptr);
}

// The handler class makes the script-handled kind of the declared type; its handler is made once
// the scripts are compiled.
TEST_F(ModCVars, HandlerClassMakesAScriptHandledCVar)
{
	// The handler's class name is given once in quotes and once bare; both spellings must work.
	Mount("CVARINFO",
	      {"server handlerClass(\"cvi_Doubler\") int cvi_h = 4;\nuser handlerClass(cvi_Upper) string cvi_t;"},
	      1);
	D_ReadCVarInfoLumps();
	// The cast gives null for a plain integer variable, so it proves the script-handled class was
	// made.
	auto *handled = dynamic_cast<FKSIntCVar *>(FindConsoleVariable("cvi_h"));
	ASSERT_NE(handled, nullptr);
	EXPECT_EQ(handled->GetHandlerClassName(), FName("cvi_Doubler"));
	// The declared value can be read although no handler object exists yet.
	EXPECT_EQ(handled->GetValue(), 4);
	EXPECT_NE(handled->GetFlags() & CVF_ScriptHandled, 0u);
	EXPECT_NE(handled->GetFlags() & CVF_Mod, 0u);
	auto *text = dynamic_cast<FKSStringCVar *>(FindConsoleVariable("cvi_t"));
	ASSERT_NE(text, nullptr);
	EXPECT_EQ(text->GetHandlerClassName(), FName("cvi_Upper"));
}

TEST_F(ModCVars, DefCVarsSetTheDefaultsOfConfigurationCVars)
{
	// Each variable stands for one rule: number may be preset, session is not archived, folder has
	// a name that tells of a directory, and log is marked CVF_UserOnly.
	FIntCVar number("dcv_number", 1, CVF_Archive);
	FFloatCVar gamma("vid_gamma", CVF_Archive, nullptr, nullptr, 1.f);
	FIntCVar session("dcv_session", 1, 0);
	FStringCVar folder("dcv_screenshot_dir", "", CVF_Archive);
	FStringCVar log("dcv_log", "", CVF_Archive | CVF_UserOnly);
	struct Case
	{
		const char *Text;
		int Number;
		float Gamma;
		const char *Message; // "" for none
	};
	// The dcv_number line at the end of a row shows whether reading went on. A refused vid_adapter
	// still lets 9 through, while m_noprescale under version 220 leaves the 1 and under 225 is
	// merely unknown, so 3 arrives. The short name gamma works under 219 and is unknown under 221.
	const Case cases[] = {
	    {"version 225\nset dcv_number 5", 5, 1.f, ""},
	    {"version 225\ndcv_number 6", 6, 1.f, ""},
	    {"version 219\nGamma 1.2\nDCV_NUMBER 7", 7, 1.2f, ""},
	    {"version 221\ngamma 1.2\ndcv_number 8", 8, 1.f, "Unknown cvar 'gamma' in defcvars"},
	    {"version 225\nset vid_adapter 1\nset dcv_number 9", 9, 1.f,
	     "Cannot set cvar default for blacklisted cvar 'vid_adapter'"},
	    {"version 225\ndcv_session 4\ndcv_number 2", 2, 1.f,
	     "Cannot set cvar default for non-config cvar 'dcv_session'"},
	    {"version 219\ncd_drive d\ndcv_number 3", 1, 1.f, ""},
	    {"version 220\nm_noprescale 1\ndcv_number 3", 1, 1.f, ""},
	    {"version 225\nm_noprescale 1\ndcv_number 3", 3, 1.f, "Unknown cvar 'm_noprescale' in defcvars"},
	    {"version 225\ndcv_screenshot_dir /etc\ndcv_log /etc/passwd\ndcv_number 4", 4, 1.f,
	     "Cannot set cvar default for cvar 'dcv_screenshot_dir', which names a file or path"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Text);
		// The default is set first because the reset takes the value from it. Without this the
		// cd_drive row, which expects 1, would find the 2 of the row before.
		number.SetDefaultFrom(UCVarValue{.Int = 1}, CVAR_Int);
		number.ResetToDefault();
		gamma.SetDefaultFrom(UCVarValue{.Float = 1.f}, CVAR_Float);
		gamma.ResetToDefault();
		Printed.clear();
		Mount("DEFCVARS", {c.Text}, 1);
		EXPECT_EQ(ErrorOf([] { ReadDefCVars(); }), "");
		EXPECT_EQ(number.GetDefault(), c.Number);
		EXPECT_EQ(number.GetValue(), c.Number); // a CVar holding its default follows it
		EXPECT_FLOAT_EQ(gamma.GetDefault(), c.Gamma);
		// An empty Message is found in any text, so those rows check the values alone.
		EXPECT_NE(Printed.find(c.Message), std::string::npos) << Printed;
		EXPECT_EQ(session.GetDefault(), 1);
		fileSystem.Clear();
	}
	// The last row tried to set both; the table checks the message for folder, and these lines
	// check that neither default moved.
	EXPECT_STREQ(folder.GetDefault().GetText(), "");
	EXPECT_STREQ(log.GetDefault().GetText(), "");

	// The statistics file is rewritten whole: a game's defaults never name it.
	FBaseCVar *statfile = FindConsoleVariable("statfile");
	ASSERT_NE(statfile, nullptr);
	// Copied into a string, so the comparison does not depend on text the variable itself may
	// hold.
	const std::string before = statfile->GetDefaultText(-1);
	Printed.clear();
	Mount("DEFCVARS", {"version 225\nstatfile /home/user/.bashrc"}, 1);
	ReadDefCVars();
	EXPECT_EQ(statfile->GetDefaultText(-1), before);
	EXPECT_NE(Printed.find("'statfile', which names a file or path"), std::string::npos) << Printed;
}

TEST_F(ModCVars, CvarInfoCannotRedeclareTheStatisticsFile)
{
	FBaseCVar *statfile = FindConsoleVariable("statfile");
	ASSERT_NE(statfile, nullptr);
	EXPECT_TRUE(C_CVarIsUserOnly(statfile));
	const std::string before = statfile->GetDefaultText(-1);
	// No base files here, so the declaration comes from an add-on.
	Mount("CVARINFO", {"user string statfile = \"/tmp/elsewhere.txt\";\n"}, 0);
	EXPECT_NE(ErrorOf([] { D_ReadCVarInfoLumps(); }).find("cvar 'statfile' already exists"),
	          std::string::npos);
	EXPECT_EQ(statfile->GetDefaultText(-1), before);
}

TEST_F(ModCVars, DefCVarsVersionErrors)
{
	// Versions 219 to 225 are accepted; 218 and 226 lie one step outside. An empty lump fails like
	// one that starts with a setting.
	const std::pair<const char *, const char *> cases[] = {
	    {"set dcv_x 1", "Must declare version for defcvars! (currently: 225)"},
	    {"", "Must declare version for defcvars! (currently: 225)"},
	    {"version 226", "Unsupported version 226 (225 supported)"},
	    {"version 218", "Version must be at least 219 (current version 225)"},
	};
	for (const auto &[text, error] : cases)
	{
		SCOPED_TRACE(text);
		Mount("DEFCVARS", {text}, 1);
		const std::string message = ErrorOf([] { ReadDefCVars(); });
		EXPECT_NE(message.find(error), std::string::npos) << message;
		fileSystem.Clear();
	}
}

// Only the game's own files set defaults: the first add-on lump stops the reading, and no lump
// after it is read either.
TEST_F(ModCVars, DefCVarsOutsideTheBaseFilesStopTheReading)
{
	FIntCVar number("dcv_group", 1, CVF_Archive);
	// File 0 is the only base file, so its 2 is set; file 1 stops the reading and file 2 is not
	// reached.
	Mount("DEFCVARS", {"version 225\ndcv_group 2", "version 225\ndcv_group 3", "version 225\ndcv_group 4"},
	      1);
	ReadDefCVars();
	EXPECT_EQ(number.GetDefault(), 2);
	// The whole text is compared, which proves one message for two add-on lumps. The hex escape
	// ends before G, as G is no hex digit.
	EXPECT_EQ(Printed, "\x1cGCannot load DEFCVARS from a wadfile!\n");
	fileSystem.Clear();

	// With both files in the base group they are read in order, and the later 6 replaces the 5.
	Mount("DEFCVARS", {"version 225\ndcv_group 5", "version 225\ndcv_group 6"}, 2);
	Printed.clear();
	ReadDefCVars();
	EXPECT_EQ(number.GetDefault(), 6);
	EXPECT_EQ(Printed, "");
}
