// Script-handled CVars with handlers written in KScript: the base archive and a mod's handler lump
// are mounted and compiled as the start-up compiles them, so these live with the compiler's tests.
// Values reach the handlers from the console, the command line and the per-player copy path.
#include "simulation/gamedata/actors/loadactors.h"
#include "kcc_base_archive.h"
#include "kcc_test_tree.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>
#include <fstream>
#include <unistd.h>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/configfile.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/programargs.h"
#include "framework/scriptruntime/vm/scriptcvars.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

using namespace KccTest;

// Creates CVars that name a KScript class as their handler and checks which value they hold once
// the handler's ModifyValue has answered. The fixture compiles the handler classes once for the
// whole suite; a test then creates a variable with C_CreateCustomCVar, calls
// C_InitScriptCVarHandlers to instantiate its handler, sets values and reads them back. Before
// that init call, and again after C_ReleaseScriptCVarHandlers, a variable stores what it is given
// unchanged. The variables live in the console's global registry, so the tests delete theirs
// before they end.
extern VMFunction *_CVar_SetString_VMPtr;

namespace
{
	// The mod's handlers: every one derives from a base archive class except the last.
	const char HandlerSource[] = R"(version "4.13"
class KscClamp : CustomIntCVar
{
	override int ModifyValue(Name cvarName, int value)
	{
		return value < 0 ? 0 : (value > 10 ? 10 : value);
	}
}
class KscNot : CustomBoolCVar
{
	override bool ModifyValue(Name cvarName, bool value) { return !value; }
}
class KscHalf : CustomFloatCVar
{
	override double ModifyValue(Name cvarName, double value) { return value / 2; }
}
class KscShout : CustomStringCVar
{
	override String ModifyValue(Name cvarName, String value) { return value .. "!"; }
}
class KscUpper : CustomStringCVar
{
	override String ModifyValue(Name cvarName, String value) { return value.MakeUpper(); }
}
class KscRed : CustomColorCVar
{
	override Color ModifyValue(Name cvarName, Color value) { return 0xff0000; }
}
class KscNamed : CustomIntCVar
{
	override int ModifyValue(Name cvarName, int value) { return cvarName == 'ksc_named' ? value + 1 : -1; }
}
class KscPlain
{
}
)";

	// Returns the text of the CRecoverableError that `run` throws, or an empty string when it
	// finishes normally. Exceptions of other types pass through and fail the test.
	std::string ErrorOf(const std::function<void()> &run)
	{
		try
		{
			run();
		}
		catch (const CRecoverableError &e)
		{
			return e.what();
		}
		return "";
	}

	// The "+command" arguments of a command line, collected as the start-up collects them.
	std::unique_ptr<FDeferredCommandList> CommandLine(std::vector<const char *> args)
	{
		// ProgramArgs is global, so the test's arguments replace it just for the parse and the old
		// ones are put back afterwards.
		const FProgramArgs saved = ProgramArgs;
		// Slot 0 of an argument list holds the program name; the "+" arguments have to start at
		// slot 1.
		args.insert(args.begin(), "tarvex");
		ProgramArgs.SetArgs(int(args.size()), const_cast<char **>(args.data()));
		std::unique_ptr<FDeferredCommandList> list(C_ParseCommandLineCommands(nullptr));
		ProgramArgs = saved;
		return list;
	}

	class ScriptCVars : public ::testing::Test
	{
	protected:
		// Set in SetUpTestSuite, mounted as the mod's directory and removed again in
		// TearDownTestSuite.
		static inline std::filesystem::path ModDir;

		// Runs once before the first test. The handler lump must be on disk before the file system
		// is initialized, and the native tables must be filled before ParseScripts and Build.
		static void SetUpTestSuite()
		{
			// The base archive defines classes of its own: a registry that earlier tests filled
			// goes down first, as at a restart.
			ShutDownScriptRegistry();
			// The process id in the name keeps test programs running at the same time out of each
			// other's directory.
			ModDir =
			    std::filesystem::temp_directory_path() / ("tarvex_scriptcvars_" + std::to_string(getpid()));
			std::filesystem::create_directories(ModDir);
			// The stream is a temporary: it is flushed and closed at the end of this statement, so
			// the lump is complete when the directory is mounted.
			std::ofstream(ModDir / "KSCRIPT") << HandlerSource;

			std::filesystem::path root = std::filesystem::path(TARVEX_SOURCE_DIR);
			TDynArray<FString> files;
			files.Push(FString((root / "resources" / "tarvex").string().c_str()));
			files.Push(FString(ModDir.string().c_str()));
			ASSERT_TRUE(fileSystem.Initialize(files));

			BeginBaseArchiveCompile();
			EnsureObjectModel();
			InitNativeTables();
			Printed.clear();
			PrintStringFunc old = SetPrintStringHook(Capture);
			// ErrorOf turns a thrown compile error into text, so the print hook is still restored
			// below. The ASSERTs come after that because a failing one returns at once.
			std::string failure = ErrorOf([] { ParseScripts(); });
			FunctionBuildList.Build();
			SetPrintStringHook(old);
			ASSERT_EQ(failure, "") << Printed;
			// Errors can also be counted without anything being thrown, hence a second check
			// beside the one on `failure`.
			ASSERT_EQ(ScriptErrorCount, 0) << Printed;
		}

		static void TearDownTestSuite()
		{
			std::filesystem::remove_all(ModDir);
			// The later suites compile the archive without this suite's file.
			ShutDownScriptRegistry();
		}

		void SetUp() override { C_RunCVarCallbacks(); }
	};
} // namespace

TEST_F(ScriptCVars, CreatedVariablesAreScriptHandledOfTheirType)
{
	// Types up to CVAR_Color can be script handled; for the ones above it creation gives null.
	for (uint32_t type = CVAR_Bool; type <= CVAR_Mask; type++)
	{
		// KscClamp is an int handler, yet it is named for each type here: creation does not check
		// the class, C_InitScriptCVarHandlers does.
		FBaseCVar *var = C_CreateCustomCVar("ksc_made", ECVarType(type), CVF_Mod, FName("KscClamp"));
		if (type > CVAR_Color)
		{
			EXPECT_EQ(var, nullptr) << type;
			continue;
		}
		ASSERT_NE(var, nullptr) << type;
		EXPECT_EQ(var->GetRealType(), type);
		// Masking first lets other flags be present, while all three bits of the mask have to be
		// set.
		EXPECT_EQ(var->GetFlags() & 0x82100u, 0x82100u) << type;
		EXPECT_EQ(FindConsoleVariable("ksc_made"), var);
		EXPECT_EQ(var->GetCallback(), nullptr);
		// Indexed by the type's value, from CVAR_Bool at 0 to CVAR_Color at 4.
		const char *const defaults[] = {"false", "0", "0", "", "00 00 00"};
		EXPECT_STREQ(var->GetDefaultText(-1), defaults[type]);
		// The next pass creates a variable of the same name and expects the lookup to find that
		// one.
		delete var;
	}
}

TEST_F(ScriptCVars, BeforeTheHandlersAreMadeValuesAreStoredUnchanged)
{
	// No init call follows in this test, so 15 stays 15 although KscClamp would limit it to 10.
	FBaseCVar *var = C_CreateCustomCVar("ksc_early", CVAR_Int, CVF_Mod, FName("KscClamp"));
	ExecuteCommandText("set ksc_early 15");
	EXPECT_EQ(var->GetValueAs(CVAR_Int).Int, 15);
	// The cast relies on the variable having been created as CVAR_Int.
	EXPECT_EQ(static_cast<FKSIntCVar *>(var)->GetHandler(), nullptr);
	// A per-player copy has nothing to filter through yet.
	EXPECT_EQ(ErrorOf([&] { var->FilterNewValue(UCVarValue{.Int = 3}, CVAR_Int); }),
	          "Handler for CustomIntCVar 'ksc_early' of class 'KscClamp' was Destroyed");
	delete var;
}

TEST_F(ScriptCVars, AClampingHandlerRewritesConsoleAndCommandLineValues)
{
	FBaseCVar *var = C_CreateCustomCVar("ksc_clamp", CVAR_Int, CVF_Mod | CVF_Archive, FName("KscClamp"));
	// The list is kept and run twice: once before the handler exists and once after.
	std::unique_ptr<FDeferredCommandList> commands = CommandLine({"+set", "ksc_clamp", "15"});
	ASSERT_NE(commands, nullptr);

	// The start-up's order: the command line runs before the scripts are compiled, and the value
	// goes through the handler once it exists.
	commands->ExecCommands();
	EXPECT_EQ(var->GetValueAs(CVAR_Int).Int, 15);
	// Making the handler also filters the value already stored: 15 becomes 10, in the archived
	// text as well.
	C_InitScriptCVarHandlers();
	EXPECT_EQ(var->GetValueAs(CVAR_Int).Int, 10);
	EXPECT_STREQ(var->GetArchivedText(), "10");

	// Every later change, whichever way it comes.
	ExecuteCommandText("ksc_clamp -3");
	// -3 is below the range and becomes 0; the 15 that follows is above it and becomes 10.
	EXPECT_EQ(var->GetValueAs(CVAR_Int).Int, 0);
	ExecuteCommandText("set ksc_clamp 15");
	EXPECT_EQ(var->GetValueAs(CVAR_Int).Int, 10);
	EXPECT_STREQ(var->GetArchivedText(), "10");
	var->SetValue("7");
	// 7 lies within 0 to 10 and passes unchanged. It also moves the value away from 10, so the 10
	// checked next must come from the replayed command.
	EXPECT_EQ(var->GetValueAs(CVAR_Int).Int, 7);
	commands->ExecCommands();
	EXPECT_EQ(var->GetValueAs(CVAR_Int).Int, 10);

	FConfigFile config;
	config.SelectSection("Mod", true);
	// Writes into the section selected above, from which GetValue then reads. The file gets the
	// clamped 10, not the 15 that was asked for.
	C_ArchiveCVars(&config, CVF_Archive | CVF_Mod | CVF_Created);
	EXPECT_STREQ(config.GetValue("ksc_clamp"), "10");
	delete var;
}

TEST_F(ScriptCVars, AnUpperCasingHandlerRewritesConsoleAndCommandLineText)
{
	FBaseCVar *var = C_CreateCustomCVar("ksc_upper", CVAR_String, CVF_Mod | CVF_Archive, FName("KscUpper"));
	std::unique_ptr<FDeferredCommandList> commands =
	    CommandLine({"+set", "ksc_upper", "from the command line"});
	ASSERT_NE(commands, nullptr);
	commands->ExecCommands();
	EXPECT_STREQ(var->GetValueText(-1), "from the command line");
	C_InitScriptCVarHandlers();
	EXPECT_STREQ(var->GetValueText(-1), "FROM THE COMMAND LINE");

	// The quotes keep both words together as one value.
	ExecuteCommandText("set ksc_upper \"Mixed Case\"");
	EXPECT_STREQ(var->GetValueText(-1), "MIXED CASE");
	EXPECT_STREQ(var->GetArchivedText(), "MIXED CASE");
	ExecuteCommandText("ksc_upper again");
	EXPECT_STREQ(var->GetValueText(-1), "AGAIN");
	commands->ExecCommands();
	EXPECT_STREQ(var->GetValueText(-1), "FROM THE COMMAND LINE");
	delete var;
}

TEST_F(ScriptCVars, HandlersOfEveryTypeRewriteTheirValue)
{
	struct Case
	{
		// `Set` is the text given to SetValue, `Stored` the text expected back after the handler
		// has changed it.
		ECVarType Type;
		const char *Handler;
		const char *Set;
		const char *Stored;
	};
	const Case cases[] = {
	    {CVAR_Bool, "KscNot", "true", "false"},         {CVAR_Float, "KscHalf", "5", "2.5"},
	    {CVAR_String, "KscShout", "hey", "hey!"},       {CVAR_String, "KscUpper", "hey", "HEY"},
	    {CVAR_Color, "KscRed", "00 ff 00", "ff 00 00"}, {CVAR_Int, "KscNamed", "4", "5"},
	};
	for (const Case &c : cases)
	{
		// KscNamed answers value + 1 just for the name 'ksc_named' and -1 for others, so the int
		// case needs that name: 4 gives 5. This shows that the handler receives the variable's own
		// name.
		FBaseCVar *var = C_CreateCustomCVar(c.Type == CVAR_Int ? "ksc_named" : "ksc_typed", c.Type, CVF_Mod,
		                                    FName(c.Handler));
		// The default goes through the handler here too, but SetValue replaces it: "hey" is stored
		// as "hey!", with nothing left of the earlier "!".
		C_InitScriptCVarHandlers();
		var->SetValue(c.Set);
		EXPECT_STREQ(var->GetValueText(-1), c.Stored) << c.Handler;
		delete var;
	}
}

TEST_F(ScriptCVars, PerPlayerCopiesTakeTheGlobalHandlersAnswer)
{
	FBaseCVar *global = C_CreateCustomCVar("ksc_shared", CVAR_String, CVF_Mod, FName("KscShout"));
	C_InitScriptCVarHandlers();
	// The copy is made after the init call and has no name; its extra data points to the global,
	// whose handler answers for it.
	FBaseCVar *copy = C_CreateCVar(nullptr, CVAR_String, CVF_Mod | CVF_ScriptHandledCopy);
	copy->SetExtraData(global);

	FString text = "mine";
	// The string parameter is passed by address, so `text` has to outlive the call.
	VMValue params[2] = {VMValue(static_cast<const void *>(copy)), VMValue(&text)};
	VMCall(_CVar_SetString_VMPtr, params, 2, nullptr, 0);
	EXPECT_STREQ(copy->GetValueText(-1), "mine!");
	// The "!" is the global's empty default, filtered once by the init call. Setting the copy
	// leaves it alone.
	EXPECT_STREQ(global->GetValueText(-1), "!");

	// The filter converts first and hands back a text of its own.
	UCVarValue filtered = global->FilterNewValue(UCVarValue{.Int = 12}, CVAR_Int);
	// The int 12 is converted to "12" for the string handler, which appends the "!".
	EXPECT_STREQ(filtered.String, "12!");
	// The caller owns the returned text and must free it.
	delete[] filtered.String;
	// The copy refers to the global, so it goes first.
	delete copy;
	delete global;
}

TEST_F(ScriptCVars, AHandlerClassOfTheWrongKindStopsInstantiation)
{
	struct Case
	{
		const char *Handler;
		const char *Message;
	};
	// In order: a class with no CVar base, a handler for another type, a name that was never
	// defined, and the right base class itself, which passes the descent check but is abstract.
	const Case cases[] = {
	    {"KscPlain", "Instantiating CVar 'ksc_wrong': Class 'KscPlain' is not a descendant of CustomIntCVar"},
	    {"KscNot", "Instantiating CVar 'ksc_wrong': Class 'KscNot' is not a descendant of CustomIntCVar"},
	    {"KscNowhere", "Instantiating CVar 'ksc_wrong': Class 'KscNowhere' does not exist"},
	    {"CustomIntCVar", "Attempt to instantiate abstract class CustomIntCVar."},
	};
	for (const Case &c : cases)
	{
		FBaseCVar *var = C_CreateCustomCVar("ksc_wrong", CVAR_Int, CVF_Mod, FName(c.Handler));
		EXPECT_EQ(ErrorOf(C_InitScriptCVarHandlers), c.Message);
		EXPECT_EQ(static_cast<FKSIntCVar *>(var)->GetHandler(), nullptr);
		// After the failed init the variable still works as a plain one and keeps 15.
		var->SetValue("15");
		EXPECT_EQ(var->GetValueAs(CVAR_Int).Int, 15) << c.Handler;
		delete var;
	}
}

TEST_F(ScriptCVars, ADestroyedHandlerIsAnErrorAfterTheValueIsStored)
{
	FBaseCVar *var = C_CreateCustomCVar("ksc_gone", CVAR_Int, CVF_Mod, FName("KscClamp"));
	C_InitScriptCVarHandlers();
	auto *handled = static_cast<FKSIntCVar *>(var);
	ASSERT_NE(handled->GetHandler(), nullptr);
	// Destroys the object behind the variable's back; the variable itself is not told.
	handled->GetHandler()->Destroy();

	const char *message = "Handler for CustomIntCVar 'ksc_gone' of class 'KscClamp' was Destroyed";
	EXPECT_EQ(ErrorOf([&] { var->SetValue("15"); }), message);
	// The raw 15, not a clamped 10, shows that the value was stored before the missing handler was
	// noticed.
	EXPECT_EQ(var->GetValueAs(CVAR_Int).Int, 15);
	EXPECT_EQ(handled->GetHandler(), nullptr);
	EXPECT_EQ(ErrorOf([&] { var->FilterNewValue(UCVarValue{.Int = 3}, CVAR_Int); }), message);
	delete var;
}

TEST_F(ScriptCVars, TheCollectorKeepsHandlersWhileTheirVariablesLive)
{
	FBaseCVar *var = C_CreateCustomCVar("ksc_kept", CVAR_Int, CVF_Mod, FName("KscClamp"));
	C_InitScriptCVarHandlers();
	// Nothing in the test but the variable refers to the handler, so surviving this collection
	// depends on the variable keeping it reachable.
	GC::FullGC();
	auto *handled = static_cast<FKSIntCVar *>(var);
	ASSERT_NE(handled->GetHandler(), nullptr);
	EXPECT_FALSE(handled->GetHandler()->IsDestroyed());
	// 99 coming back as 10 shows that the handler still runs, not merely that its pointer is set.
	var->SetValue("99");
	EXPECT_EQ(var->GetValueAs(CVAR_Int).Int, 10);

	// Garbage left by earlier work is collected before counting, so that the difference below
	// comes from the deleted variable alone.
	GC::FullGC();
	const int objects = GC::CountObjects();
	delete var;
	GC::FullGC();
	GC::FullGC();
	// Exactly one object less: the handler, which nothing keeps once its variable is gone.
	EXPECT_EQ(GC::CountObjects(), objects - 1);
}

TEST_F(ScriptCVars, ReleasedHandlersLeaveTheVariablePlainUntilMadeAgain)
{
	FBaseCVar *var = C_CreateCustomCVar("ksc_again", CVAR_Int, CVF_Mod, FName("KscClamp"));
	C_InitScriptCVarHandlers();
	C_ReleaseScriptCVarHandlers();
	EXPECT_EQ(static_cast<FKSIntCVar *>(var)->GetHandler(), nullptr);
	EXPECT_EQ(var->GetCallback(), nullptr);
	var->SetValue("15");
	EXPECT_EQ(var->GetValueAs(CVAR_Int).Int, 15);
	// A second init makes a new handler and filters the 15 that was stored in the meantime.
	C_InitScriptCVarHandlers();
	EXPECT_EQ(var->GetValueAs(CVAR_Int).Int, 10);
	delete var;
}
