// Tests of the engine-library natives, called through VMCall as scripts call them: the menu-code
// guards of CVar setters, key bindings and menu commands, the unsafe state of menu commands, path
// CVars, lump natives on mounted lumps, console printing, translations, FindFunction and the
// service-class registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/engineerrors.h"
#include "framework/scriptruntime/vm/enginenatives.h"
#include "framework/console/bindings.h"
#include "framework/scriptruntime/objects/compilerservice.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/services/menuservice.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/translationservice.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "testscope.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "vmtest_abort.h"
#include "framework/utility/services/musicservice.h"

// Pastes class and name into the variable that holds the native: _Wads and GetNumLumps give
// _Wads_GetNumLumps_VMPtr. The list has to stay outside the unnamed namespace, where the
// declarations would no longer refer to the variables the natives define.
#define ENGINE_NATIVE(cls, name) extern VMFunction *cls##_##name##_VMPtr;
ENGINE_NATIVE(_Wads, GetNumLumps)
ENGINE_NATIVE(_Wads, CheckNumForName)
ENGINE_NATIVE(_Wads, CheckNumForFullName)
ENGINE_NATIVE(_Wads, FindLump)
ENGINE_NATIVE(_Wads, FindLumpFullName)
ENGINE_NATIVE(_Wads, GetLumpName)
ENGINE_NATIVE(_Wads, GetLumpFullName)
ENGINE_NATIVE(_Wads, ReadLump)
ENGINE_NATIVE(_Wads, GetLumpLength)
ENGINE_NATIVE(_CVar, FindCVar)
ENGINE_NATIVE(_CVar, GetInt)
ENGINE_NATIVE(_CVar, GetFloat)
ENGINE_NATIVE(_CVar, GetString)
ENGINE_NATIVE(_CVar, GetRealType)
ENGINE_NATIVE(_CVar, SetInt)
ENGINE_NATIVE(_CVar, SetFloat)
ENGINE_NATIVE(_CVar, SetString)
ENGINE_NATIVE(_CVar, ResetToDefault)
ENGINE_NATIVE(FKeyBindings, SetBind)
ENGINE_NATIVE(FKeyBindings, GetBinding)
ENGINE_NATIVE(FKeyBindings, UnbindACommand)
ENGINE_NATIVE(FKeyBindings, GetKeysForCommand)
ENGINE_NATIVE(FKeyBindings, GetAllKeysForCommand)
ENGINE_NATIVE(DOptionMenuItemCommand, DoCommand)
ENGINE_NATIVE(_Console, Printf)
ENGINE_NATIVE(_Console, PrintfEx)
ENGINE_NATIVE(_Console, DebugPrintf)
ENGINE_NATIVE(_System, PlayMusic)
ENGINE_NATIVE(_System, SoundEnabled)
ENGINE_NATIVE(_System, GetTimeFrac)
ENGINE_NATIVE(_Translation, MakeID)
ENGINE_NATIVE(_Translation, GetID)
ENGINE_NATIVE(DObject, BuiltinFindTranslation)
ENGINE_NATIVE(DObject, FindFunction)
#undef ENGINE_NATIVE

namespace
{
	// Menu code runs while Depth is above 0.
	struct FTestMenus : FNullMenuService
	{
		// Depth is set directly by the tests: 0 stands for code outside menus, anything above for
		// menu code, so no real menu is needed.
		int MenuCallDepth() override { return Depth; }
		int Depth = 0;
	} TestMenus;

	int UnsafeRuns;
	bool WasUnsafeWhenRun;
} // namespace

// Notes that it ran and in which state. The menu-command tests use the count to tell a command
// that ran from one that was refused, because a refusal raises no error in the calling native.
UNSAFE_CCMD(natengine_unsafe)
{
	UnsafeRuns++;
	WasUnsafeWhenRun = UnsafeContext;
}

namespace
{
	std::string Printed;
	std::vector<int> PrintLevels;

	// Takes the place of console output: collects the text and, in step with it, the level of each
	// print, so a test can check both.
	int Capture(int level, const char *text)
	{
		Printed += text;
		PrintLevels.push_back(level);
		return int(strlen(text));
	}

	// Stand-in binding table for the hooks.
	class EngineNatives : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }

		void SetUp() override
		{
			OldHook = SetPrintStringHook(Capture);
			Printed.clear();
			PrintLevels.clear();
			TestMenus.Depth = 0;
			MenuService.Install(&TestMenus);
			OldState = gamestate;
			gamestate = GameState_Level;
			UnsafeContext = false;
		}
		// Undoes whatever a test may have installed. Some of the services are locals of a test
		// body, so a pointer left in place would outlive its object. Bindings and queued commands
		// are cleared as well, so that none carries over into the next test.
		void TearDown() override
		{
			SetPrintStringHook(OldHook);
			MenuService.Install(nullptr);
			UnbindAllTables();
			SoundService.Install(nullptr);
			MusicService.Install(nullptr);
			TranslationService.Install(nullptr);
			ScriptCompilerService.Install(nullptr);
			gamestate = OldState;
			UnsafeContext = false;
			C_ClearDelayedCommands();
		}

		// Copies the list into an array, as VMCall takes a pointer and a count. Integers, strings
		// and object addresses become VMValues on the way in. Strings are passed by address and
		// must outlive the call.
		static int CallInt(VMFunction *func, std::initializer_list<VMValue> args)
		{
			TDynArray<VMValue> params;
			for (const VMValue &v : args)
				params.Push(v);
			// A value that no test expects, so a native that writes no result is noticed.
			int result = -12345;
			VMReturn ret(&result);
			VMCall(func, params.Data(), int(params.Size()), &ret, 1);
			return result;
		}

		static std::string CallString(VMFunction *func, std::initializer_list<VMValue> args)
		{
			TDynArray<VMValue> params;
			for (const VMValue &v : args)
				params.Push(v);
			FString result = "unset";
			VMReturn ret(&result);
			VMCall(func, params.Data(), int(params.Size()), &ret, 1);
			// Built with the length, not up to the first zero byte, because lump contents may hold
			// zeros.
			return std::string(result.GetText(), result.Length());
		}

		static void CallVoid(VMFunction *func, std::initializer_list<VMValue> args)
		{
			TDynArray<VMValue> params;
			for (const VMValue &v : args)
				params.Push(v);
			VMCall(func, params.Data(), int(params.Size()), nullptr, 0);
		}

		// The message of the script abort the call raises, "" when none.
		static std::string AbortOf(VMFunction *func, std::initializer_list<VMValue> args)
		{
			// The leading :: is needed: inside the class the plain name finds this method and
			// hides the shared helper, which takes a callable.
			return ::AbortOf([&] { CallVoid(func, args); });
		}

		// The message of the fatal error the call raises; the fatal-error state is cleared
		// again, as a test program does not end here.
		static std::string FatalOf(VMFunction *func, std::initializer_list<VMValue> args)
		{
			std::string text;
			try
			{
				CallVoid(func, args);
			}
			catch (const CFatalError &err)
			{
				text = err.what();
			}
			// Runs whether or not an error was raised, so the flags are down again for the next
			// call.
			InFatalError = false;
			HasFatalError = false;
			return text;
		}

		PrintStringFunc OldHook = nullptr;
		int OldState = 0;
	};

	// Gives the address of an object as an untyped pointer, the form in which self is passed in
	// the argument lists.
	void *P(const void *p)
	{
		return const_cast<void *>(p);
	}
} // namespace

// ---- CVars ----

TEST_F(EngineNatives, CVarGettersConvertTheValue)
{
	FFloatCVar var("natengine_float", 0, nullptr, nullptr, 2.75f);
	FString name = "natengine_float";
	// CVars are looked up by name index, not by text, so the name is made into an FName first.
	VMValue n(FName(name.GetText()).GetIndex());
	void *found = nullptr;
	VMReturn ret(&found);
	VMCall(_CVar_FindCVar_VMPtr, &n, 1, &ret, 1);
	EXPECT_EQ(found, &var);
	VMValue none(FName("natengine_nosuchcvar").GetIndex());
	// The same result variable is used again: it still holds the first CVar, so null can only come
	// from this call.
	VMCall(_CVar_FindCVar_VMPtr, &none, 1, &ret, 1);
	EXPECT_EQ(found, nullptr);

	// The integer form drops the fraction of 2.75, while the type reported is still that of the
	// CVar and not of the getter.
	EXPECT_EQ(CallInt(_CVar_GetInt_VMPtr, {P(&var)}), 2);
	EXPECT_EQ(CallInt(_CVar_GetRealType_VMPtr, {P(&var)}), int(CVAR_Float));
	EXPECT_EQ(CallString(_CVar_GetString_VMPtr, {P(&var)}), "2.75");
	double f = 0;
	VMValue self(P(&var));
	VMReturn fret(&f);
	VMCall(_CVar_GetFloat_VMPtr, &self, 1, &fret, 1);
	EXPECT_EQ(f, 2.75);

	EXPECT_NE(AbortOf(_CVar_GetInt_VMPtr, {VMValue(nullptr)}).find("\"self\""), std::string::npos);
}

// Engine CVars change only inside menu code; a mod's own CVars from any script code.
TEST_F(EngineNatives, CVarSettersObeyTheMenuGuard)
{
	FIntCVar engine("natengine_engine", 5, 0);
	// Differs from the engine CVar only in CVF_Mod, so the flag alone explains why one is refused
	// and the other accepted.
	FIntCVar mod("natengine_mod", 5, CVF_Mod);
	FString text = "9";

	struct Case
	{
		VMFunction *func;
		VMValue value;
	};
	// 9, 9.4 and "9" all end as 9 in an integer CVar, so one expected value does for all three
	// setters.
	const Case setters[] = {
	    {_CVar_SetInt_VMPtr, VMValue(9)},
	    {_CVar_SetFloat_VMPtr, VMValue(9.4)},
	    {_CVar_SetString_VMPtr, VMValue(&text)},
	};
	for (const Case &c : setters)
	{
		// SetValue from C++ is not under the guard. It puts 5 back, so a 9 further down can only
		// come from the setter under test.
		engine.SetValue("5");
		EXPECT_EQ(AbortOf(c.func, {P(&engine), c.value}),
		          "VM execution aborted: Attempt to change CVAR 'natengine_engine' outside of menu code");
		// The abort has to come before the change, not after it.
		EXPECT_EQ(engine.GetValue(), 5);

		mod.SetValue("5");
		EXPECT_EQ(AbortOf(c.func, {P(&mod), c.value}), "");
		EXPECT_EQ(mod.GetValue(), 9);

		TestMenus.Depth = 1;
		EXPECT_EQ(AbortOf(c.func, {P(&engine), c.value}), "");
		EXPECT_EQ(engine.GetValue(), 9);
		TestMenus.Depth = 0;
	}
	// The loop left the depth at 0 and the value at 9, so a reset that was wrongly let through
	// would show as 5.
	EXPECT_EQ(AbortOf(_CVar_ResetToDefault_VMPtr, {P(&engine)}),
	          "VM execution aborted: Attempt to change CVAR 'natengine_engine' outside of menu code");
	EXPECT_EQ(engine.GetValue(), 9);
	// A depth of 2, one menu call inside another, counts as menu code just like 1.
	TestMenus.Depth = 2;
	CallVoid(_CVar_ResetToDefault_VMPtr, {P(&engine)});
	EXPECT_EQ(engine.GetValue(), 5);
}

// Script code never points the engine at a file or folder, menu code included.
TEST_F(EngineNatives, PathCVarsCannotBeSetFromScripts)
{
	FStringCVar savedir("natengine_save_dir", "", CVF_Archive);
	// Has the same flags as `plain` below, so only its name can be the reason it is refused.
	FStringCVar config("natengine_midi_config", "", 0);
	FStringCVar plain("natengine_playername", "", 0);
	// Has a path-like name too, but it belongs to a mod, and the setter accepts it.
	FStringCVar modpath("natengine_mod_path", "", CVF_Mod);
	// Nothing in this name suggests a path; here it is CVF_UserOnly that makes the setter refuse.
	FStringCVar marked("natengine_stats", "", CVF_UserOnly);
	FString value = "/etc";
	// Puts the calls inside menu code, so that the menu guard cannot be what refuses them.
	TestMenus.Depth = 1;
	for (FStringCVar *var : {&savedir, &config, &marked})
	{
		const std::string abort = AbortOf(_CVar_SetString_VMPtr, {P(var), &value});
		EXPECT_NE(abort.find("names a file or path"), std::string::npos) << abort;
		EXPECT_STREQ(var->GetText(), "");
		// The other ways of changing the value, through a number or a reset, are closed as well.
		EXPECT_NE(AbortOf(_CVar_SetInt_VMPtr, {P(var), 3}), "");
		EXPECT_NE(AbortOf(_CVar_ResetToDefault_VMPtr, {P(var)}), "");
	}
	EXPECT_EQ(AbortOf(_CVar_SetString_VMPtr, {P(&plain), &value}), "");
	EXPECT_STREQ(plain.GetText(), "/etc");
	EXPECT_EQ(AbortOf(_CVar_SetString_VMPtr, {P(&modpath), &value}), "");
	EXPECT_STREQ(modpath.GetText(), "/etc");
}

namespace
{
	// A global CVar whose handler doubles every value set through one of its copies.
	class FDoublingCVar : public FIntCVar
	{
	public:
		using FIntCVar::FIntCVar;
		// Converts the incoming value from whatever type the setter used before doubling it: the
		// text "21" becomes 21 and then 42.
		UCVarValue FilterNewValue(UCVarValue value, ECVarType type) override
		{
			UCVarValue out;
			out.Int = CVar_ToInt(value, type) * 2;
			return out;
		}
	};
} // namespace

TEST_F(EngineNatives, ScriptHandledCopiesFilterThroughTheirGlobalCVar)
{
	FDoublingCVar global("natengine_handled", 0, CVF_Mod | CVF_ScriptHandled);
	// The copy has no name of its own; SetExtraData below ties it to the global CVar whose filter
	// it uses.
	FIntCVar copy(nullptr, 0, CVF_Mod | CVF_ScriptHandledCopy);
	copy.SetExtraData(&global);
	FString text = "21";
	CallVoid(_CVar_SetString_VMPtr, {P(&copy), &text});
	EXPECT_EQ(copy.GetValue(), 42);
	// The global CVar lends only its filter; its own value stays as it was.
	EXPECT_EQ(global.GetValue(), 0);
	CallVoid(_CVar_SetInt_VMPtr, {P(&copy), 4});
	// The filter works on the new value and not on the one stored: 4 gives 8, whatever the 42
	// before it.
	EXPECT_EQ(copy.GetValue(), 8);
}

// ---- lumps ----

TEST_F(EngineNatives, LumpNativesOnMountedLumps)
{
	// The zero byte in the middle shows whether a native goes by length or stops at the first
	// zero.
	const char data[] = {'a', 'b', 0, 'c', 'd'};
	const int lump = fileSystem.AddFromBuffer("natenglmp.txt", data, int(sizeof(data)));
	ASSERT_GE(lump, 0);
	const int count = CallInt(_Wads_GetNumLumps_VMPtr, {});
	EXPECT_EQ(count, int(fileSystem.NumEntries));
	// Lump numbers run from 0 to one below the count.
	EXPECT_GT(count, lump);

	// The short name is taken from the file system and not spelled out, so the test does not
	// depend on how it is derived from the full name.
	FString full = "natenglmp.txt", missing = "natengine/none.txt", shortname = fileSystem.GetLumpName(lump);
	EXPECT_EQ(CallInt(_Wads_CheckNumForFullName_VMPtr, {&full}), lump);
	EXPECT_EQ(CallInt(_Wads_CheckNumForFullName_VMPtr, {&missing}), -1);
	EXPECT_EQ(CallInt(_Wads_CheckNumForName_VMPtr, {&shortname, 0, -1, 0}), lump);

	const std::string contents = CallString(_Wads_ReadLump_VMPtr, {lump});
	EXPECT_EQ(contents, std::string(data, sizeof(data)));
	EXPECT_EQ(CallInt(_Wads_GetLumpLength_VMPtr, {lump}), 5);
	EXPECT_EQ(CallString(_Wads_GetLumpName_VMPtr, {lump}), shortname.GetText());
	EXPECT_EQ(CallString(_Wads_GetLumpFullName_VMPtr, {lump}), "natenglmp.txt");

	// FindLump from a start at or before the lump finds it; a start at the end or below 0 finds
	// nothing without searching.
	EXPECT_EQ(CallInt(_Wads_FindLump_VMPtr, {&shortname, 0, 0}), lump);
	// A start one past the lump skips the only match, so the search runs to the end and finds
	// nothing.
	EXPECT_EQ(CallInt(_Wads_FindLump_VMPtr, {&shortname, lump + 1, 0}), -1);
	EXPECT_EQ(CallInt(_Wads_FindLump_VMPtr, {&shortname, count, 0}), -1);
	EXPECT_EQ(CallInt(_Wads_FindLump_VMPtr, {&shortname, -1, 0}), -1);
	EXPECT_EQ(CallInt(_Wads_FindLumpFullName_VMPtr, {&full, 0, 0}), lump);
	EXPECT_EQ(CallInt(_Wads_FindLumpFullName_VMPtr, {&full, count, 0}), -1);

	// One below the range, the first number above it, and one far beyond. Text natives answer ""
	// and the length native -1; an abort would escape these helpers and fail the test.
	for (int bad : {-1, count, 1 << 30})
	{
		EXPECT_EQ(CallString(_Wads_ReadLump_VMPtr, {bad}), "");
		EXPECT_EQ(CallString(_Wads_GetLumpName_VMPtr, {bad}), "");
		EXPECT_EQ(CallString(_Wads_GetLumpFullName_VMPtr, {bad}), "");
		EXPECT_EQ(CallInt(_Wads_GetLumpLength_VMPtr, {bad}), -1);
	}
}

// ---- console ----

TEST_F(EngineNatives, ConsolePrintingFormatsAndAddsANewline)
{
	FString format = "%s has %d%%";
	FString who = "Imp";
	// One type for each argument before the list, the format string included. The list itself is
	// passed last and has no entry.
	const uint8_t types[] = {REGT_STRING, REGT_STRING, REGT_INT};
	VMValue args[] = {&format, &who, 60, VMValue(static_cast<const void *>(types))};
	VMCall(_Console_Printf_VMPtr, args, 4, nullptr, 0);
	// The doubled percent sign prints as one, and the native adds the line break itself.
	EXPECT_EQ(Printed, "Imp has 60%\n");
	EXPECT_EQ(PrintLevels, std::vector<int>{PRINT_DEFAULT});

	Printed.clear();
	PrintLevels.clear();
	FString plain = "loud";
	// The print level comes before the format, so the list starts with an integer.
	const uint8_t extypes[] = {REGT_INT, REGT_STRING};
	VMValue exargs[] = {PRINT_HIGHLIGHT, &plain, VMValue(static_cast<const void *>(extypes))};
	VMCall(_Console_PrintfEx_VMPtr, exargs, 3, nullptr, 0);
	EXPECT_EQ(Printed, "loud\n");
	EXPECT_EQ(PrintLevels, std::vector<int>{PRINT_HIGHLIGHT});
}

TEST_F(EngineNatives, DebugPrintfHonoursTheDeveloperLevelButAlwaysFormats)
{
	// The level is a global of the program, so it is put back at the end.
	const int saved = DeveloperLevel;
	DeveloperLevel = 1;
	FString text = "debug";
	const uint8_t types[] = {REGT_INT, REGT_STRING};
	// Level 2 is above the current 1, so nothing is printed; the equal level in the next call is.
	VMValue high[] = {2, &text, VMValue(static_cast<const void *>(types))};
	VMCall(_Console_DebugPrintf_VMPtr, high, 3, nullptr, 0);
	EXPECT_EQ(Printed, "");
	VMValue low[] = {1, &text, VMValue(static_cast<const void *>(types))};
	VMCall(_Console_DebugPrintf_VMPtr, low, 3, nullptr, 0);
	EXPECT_EQ(Printed, "debug\n");

	// The format asks for an argument that was not passed. Level 5 would never be printed, yet the
	// abort still comes, because the text is formatted before the level is looked at.
	FString bad = "%d";
	VMValue badargs[] = {5, &bad, VMValue(static_cast<const void *>(types))};
	EXPECT_THROW(VMCall(_Console_DebugPrintf_VMPtr, badargs, 3, nullptr, 0), CVMAbortException);
	EXPECT_EQ(Printed, "debug\n");
	DeveloperLevel = saved;
}

// ---- key bindings ----

TEST_F(EngineNatives, KeyBindingsChangeOnlyInMenuCodeAndAlwaysUnsafely)
{
	FString cmd = "+attack";

	// Unlike the CVar setters, the binding natives raise a fatal error and not a script abort,
	// hence the other helper.
	EXPECT_EQ(FatalOf(FKeyBindings_SetBind_VMPtr, {P(&AutomapBindings), 5, &cmd}),
	          "Attempt to change key bindings outside of menu code to '+attack'");
	// Bound from C++, which is not under the guard, so there is something the refused unbind has
	// to leave in place.
	AutomapBindings.SetBind(6, "+attack");
	EXPECT_EQ(FatalOf(FKeyBindings_UnbindACommand_VMPtr, {P(&AutomapBindings), &cmd}),
	          "Attempt to unbind key bindings for '+attack' outside of menu code");
	EXPECT_STREQ(AutomapBindings.GetBinding(5).GetText(), "");
	EXPECT_STREQ(AutomapBindings.GetBinding(6).GetText(), "+attack");

	TestMenus.Depth = 1;
	// 452 is past the table; key 0 is its first slot.
	for (int key : {452, -1})
	{
		CallVoid(FKeyBindings_SetBind_VMPtr, {P(&AutomapBindings), key, &cmd});
	}
	// A key number out of range is ignored: neither end of the table has taken the command.
	EXPECT_STREQ(AutomapBindings.GetBinding(0).GetText(), "");
	EXPECT_STREQ(AutomapBindings.GetBinding(451).GetText(), "");
	CallVoid(FKeyBindings_SetBind_VMPtr, {P(&AutomapBindings), 0, &cmd});
	EXPECT_STREQ(AutomapBindings.GetBinding(0).GetText(), "+attack");
	CallVoid(FKeyBindings_SetBind_VMPtr, {P(&AutomapBindings), 5, &cmd});
	EXPECT_STREQ(AutomapBindings.GetBinding(5).GetText(), "+attack");
	// What a script binds is marked unsafe even when it is bound from menu code.
	EXPECT_TRUE(AutomapBindings.IsUnsafe(5));
	EXPECT_STREQ(Bindings.GetBinding(5).GetText(), "") << "the script's table is the one bound";
	EXPECT_EQ(CallString(FKeyBindings_GetBinding_VMPtr, {P(&AutomapBindings), 5}), "+attack");
	// Reading out of range gives "" and no error, on either side of the table.
	EXPECT_EQ(CallString(FKeyBindings_GetBinding_VMPtr, {P(&AutomapBindings), 452}), "");
	EXPECT_EQ(CallString(FKeyBindings_GetBinding_VMPtr, {P(&AutomapBindings), -7}), "");
	CallVoid(FKeyBindings_UnbindACommand_VMPtr, {P(&AutomapBindings), &cmd});
	// Unbinding goes by the command and takes every key that has it, the one bound from C++ too.
	EXPECT_STREQ(AutomapBindings.GetBinding(5).GetText(), "");
	EXPECT_STREQ(AutomapBindings.GetBinding(6).GetText(), "");

	EXPECT_NE(AbortOf(FKeyBindings_SetBind_VMPtr, {VMValue(nullptr), 0, &cmd}).find("\"self\""),
	          std::string::npos);
}

TEST_F(EngineNatives, KeyQueriesGiveTheirResults)
{
	FString cmd = "+use";
	// Starting at -1 lets the zeros below count as results that were written, 0 here meaning no
	// key.
	int first = -1, second = -1;
	VMReturn rets[2] = {VMReturn(&first), VMReturn(&second)};
	VMValue args[] = {P(&Bindings), &cmd};
	// A command bound to no key has none.
	EXPECT_EQ(VMCall(FKeyBindings_GetKeysForCommand_VMPtr, args, 2, rets, 2), 2);
	EXPECT_EQ(first, 0);
	EXPECT_EQ(second, 0);

	Bindings.SetBind(30, "+use");
	// Three keys for one command: the native with two results reports the lowest two.
	Bindings.SetBind(44, "+use");
	Bindings.SetBind(50, "+use");
	second = -1;
	// The caller has room for one result only. The native must return 1 and leave the second
	// variable alone, which is why it was set back to -1.
	EXPECT_EQ(VMCall(FKeyBindings_GetKeysForCommand_VMPtr, args, 2, rets, 1), 1);
	EXPECT_EQ(first, 30);
	EXPECT_EQ(second, -1);
	EXPECT_EQ(VMCall(FKeyBindings_GetKeysForCommand_VMPtr, args, 2, rets, 2), 2);
	EXPECT_EQ(second, 44);

	TDynArray<int> keys;
	// This old element must be gone afterwards: the native replaces the contents of the array and
	// does not add to them.
	keys.Push(1);
	CallVoid(FKeyBindings_GetAllKeysForCommand_VMPtr, {P(&Bindings), &keys, &cmd});
	ASSERT_EQ(keys.Size(), 3u);
	EXPECT_EQ(keys[0], 30);
	EXPECT_EQ(keys[1], 44);
	EXPECT_EQ(keys[2], 50);
}

// ---- menu commands ----

TEST_F(EngineNatives, DoCommandRunsOnlyInMenuCode)
{
	FString cmd = "natengine_unsafe";
	// The depth is 0 from SetUp. The message names the command text, so a script author can see
	// which item was refused.
	EXPECT_EQ(AbortOf(DOptionMenuItemCommand_DoCommand_VMPtr, {&cmd, 0}),
	          "VM execution aborted: Attempt to execute CCMD 'natengine_unsafe' outside of menu code");
	EXPECT_EQ(UnsafeRuns, 0);
}

TEST_F(EngineNatives, DoCommandRunsItsTextInTheStateItAsksFor)
{
	TestMenus.Depth = 1;
	FString cmd = "natengine_unsafe";
	// The counter is shared by all the tests, so each one that counts runs starts it at 0.
	UnsafeRuns = 0;
	CallVoid(DOptionMenuItemCommand_DoCommand_VMPtr, {&cmd, 0});
	EXPECT_EQ(UnsafeRuns, 1);
	EXPECT_FALSE(WasUnsafeWhenRun);

	// The second argument asks for the unsafe state. The command refuses to run in it, so the
	// count stays at 1, and the flag is down again after the call.
	CallVoid(DOptionMenuItemCommand_DoCommand_VMPtr, {&cmd, 1});
	EXPECT_EQ(UnsafeRuns, 1);
	EXPECT_FALSE(UnsafeContext);

	// The state was unsafe already: a safe request restores it afterwards.
	UnsafeContext = true;
	CallVoid(DOptionMenuItemCommand_DoCommand_VMPtr, {&cmd, 0});
	EXPECT_EQ(UnsafeRuns, 2);
	// The call lowers the flag for its own text only; a caller that was already in the unsafe
	// state is still in it afterwards.
	EXPECT_TRUE(UnsafeContext);
	UnsafeContext = false;
}

// What the text leaves queued (after a "wait", or held back during start-up) runs later in the
// state it was queued in, not in the state of whoever runs the queue.
TEST_F(EngineNatives, DoCommandQueuesItsTextWithItsState)
{
	TestMenus.Depth = 1;
	UnsafeRuns = 0;
	// The text after "wait" does not run within the call. It stays queued until
	// C_RunDelayedCommands has got past the wait, which is why that is called twice.
	FString waiting = "wait; natengine_unsafe";
	CallVoid(DOptionMenuItemCommand_DoCommand_VMPtr, {&waiting, 1});
	EXPECT_FALSE(UnsafeContext);
	C_RunDelayedCommands();
	C_RunDelayedCommands();
	// The flag is down while the queue runs, so only the state stored with the text can have
	// stopped the command.
	EXPECT_EQ(UnsafeRuns, 0);

	// During start-up the whole text is held back, even without a "wait".
	gamestate = GameState_Startup;
	FString held = "natengine_unsafe";
	CallVoid(DOptionMenuItemCommand_DoCommand_VMPtr, {&held, 1});
	gamestate = GameState_Level;
	C_RunDelayedCommands();
	EXPECT_EQ(UnsafeRuns, 0);
	// Nothing is left to clear, so the command was taken from the queue and refused. Without this
	// check, a count of 0 could also mean that it was still waiting.
	EXPECT_EQ(C_ClearDelayedCommands(), 0);
}

// A menu item of a mod cannot ask for the safe state: script code that does not come from the
// base archive always runs its commands unsafely.
TEST_F(EngineNatives, DoCommandFromOutsideTheBaseArchiveIsUnsafe)
{
	TestMenus.Depth = 1;
	UnsafeRuns = 0;
	FunctionScope scope;
	auto func = new VMScriptFunction(FName("natengine_modmenu"));
	// The origin of a script function is judged by its source file, and this one is not from the
	// base archive.
	func->SourceFile = "natengine/menu.ks";
	VMFrameStack *stack = VMGetThreadFrameStack();
	// Puts a frame of this function on the stack by hand, so the native sees it as the script code
	// that called. Without a frame, as in the tests above, the request is granted.
	stack->AllocFrame(func);
	FString cmd = "natengine_unsafe";
	try
	{
		CallVoid(DOptionMenuItemCommand_DoCommand_VMPtr, {&cmd, 0});
	}
	catch (...)
	{
		// The frame has to go even when the call throws, or later tests would seem to be called
		// from this function.
		stack->PopFrame();
		throw;
	}
	// The argument 0 asked for the flag to be down; the origin of the caller overrode it.
	EXPECT_EQ(UnsafeRuns, 0);

	// The script compiler's record decides once the compiler is installed.
	struct FMenuFromBase : FNullScriptCompilerService
	{
		bool IsBaseArchiveFunction(VMScriptFunction *f) override
		{
			return f->SourceFile.Compare("natengine/menu.ks") == 0;
		}
	} compiler;
	ScriptCompilerService.Install(&compiler);
	CallVoid(DOptionMenuItemCommand_DoCommand_VMPtr, {&cmd, 0});
	stack->PopFrame();
	// The same call from the same frame now runs: the installed service says that the file belongs
	// to the base archive.
	EXPECT_EQ(UnsafeRuns, 1);
	EXPECT_FALSE(UnsafeContext);
}

// ---- system, translations, functions ----

namespace
{
	bool ForcedMusic;
	// Keeps the `force` argument for the test and accepts a single song, so a true result also
	// shows that the name arrived intact.
	bool FakeChangeMusic(const char *name, int, bool, bool force)
	{
		ForcedMusic = force;
		return strcmp(name, "D_RUNNIN") == 0;
	}

	// One object plays both services. Each Install below takes the base it needs.
	struct FFakeMusic : FNullSoundService, FNullMusicService
	{
		bool ChangeMusic(const char *name, int order, bool looping, bool force) override
		{
			return FakeChangeMusic(name, order, looping, force);
		}
		bool SoundEnabled() override { return true; }
	} FakeMusic;
} // namespace

TEST_F(EngineNatives, SystemSwitchesGoThroughTheSoundAndMusicServices)
{
	FString song = "D_RUNNIN";
	// With no service installed, both natives answer 0 and do not fail.
	EXPECT_EQ(CallInt(_System_PlayMusic_VMPtr, {&song, 0, 1}), 0);
	EXPECT_EQ(CallInt(_System_SoundEnabled_VMPtr, {}), 0);
	SoundService.Install(&FakeMusic);
	MusicService.Install(&FakeMusic);
	EXPECT_EQ(CallInt(_System_PlayMusic_VMPtr, {&song, 0, 1}), 1);
	// The script passes only song, order and looping, so `force` is set by the native itself.
	EXPECT_TRUE(ForcedMusic);
	EXPECT_EQ(CallInt(_System_SoundEnabled_VMPtr, {}), 1);

	// Starts outside the range checked below, so a result that was never written fails.
	double frac = -1;
	VMReturn ret(&frac);
	VMCall(_System_GetTimeFrac_VMPtr, nullptr, 0, &ret, 1);
	EXPECT_GE(frac, 0.0);
	EXPECT_LE(frac, 1.0);
}

TEST_F(EngineNatives, TranslationIds)
{
	// The type is cut to its low 8 bits: 511 becomes 255 and cannot spill past its field.
	EXPECT_EQ(CallInt(_Translation_MakeID_VMPtr, {511, 5}), 255 * 65536 + 5);
	// The two parts are joined with OR and not added. 0x12345 has the bit 0x10000 already, so it
	// comes out unchanged; a sum would be 0x22345.
	EXPECT_EQ(CallInt(_Translation_MakeID_VMPtr, {1, 0x12345}), 0x12345 | 0x10000);

	struct FRedRegistered : FNullTranslationService
	{
		int FindTranslation(FName name) override { return name == FName("NatengineRed") ? 0x40001 : -1; }
	} translations;
	TranslationService.Install(&translations);
	struct Case
	{
		const char *name;
		int id;
	};
	// Numbered names count from 1 and their ids from 0, so Player1 is 0x10000 and Player8 is
	// 0x10007. Numbers outside 1 to 8 give -1, and case does not matter. "None" is 0 even though
	// the service here answers -1 for it.
	const Case cases[] = {
	    {"None", 0},
	    {"Ice", 0x30007},
	    {"ice", 0x30007},
	    {"RainPillar1", 0x90000},
	    {"RainPillar8", 0x90007},
	    {"Player1", 0x10000},
	    {"player8", 0x10007},
	    {"Player9", -1},
	    {"Player0", -1},
	    {"Player12", -1},
	    {"NatengineRed", 0x40001},
	    {"NatengineBlue", -1},
	};
	for (const Case &c : cases)
	{
		const int name = FName(c.name).GetIndex();
		// Both natives are given each name, as they have to agree on its id.
		EXPECT_EQ(CallInt(_Translation_GetID_VMPtr, {name}), c.id) << c.name;
		EXPECT_EQ(CallInt(DObject_BuiltinFindTranslation_VMPtr, {name}), c.id) << c.name;
	}
}

TEST_F(EngineNatives, FindFunctionSkipsVirtualAndActionFunctions)
{
	NewClassType(RUNTIME_CLASS(DObject));
	PClassInfo *parent =
	    RUNTIME_CLASS(DObject)->CreateDerivedClass(FName("NatengineFuncs"), RUNTIME_CLASS(DObject)->Size);
	ASSERT_NE(parent, nullptr);
	// The child gets no functions of its own, so what is found through it comes from the parent.
	PClassInfo *child = parent->CreateDerivedClass(FName("NatengineFuncsChild"), parent->Size);
	ASSERT_NE(child, nullptr);
	auto add = [&](const char *name, int flags)
	{
		auto func = new PFunction(parent->VMType, FName(name));
		TDynArray<uint32_t> argflags;
		TDynArray<FName> argnames;
		// Neither a prototype nor an implementation is needed: the look-up goes by name and flags
		// and never calls the function.
		func->AddVariant(nullptr, argflags, argnames, nullptr, flags, 0);
		parent->VMType->Symbols.AddSymbol(func);
		return func;
	};
	PFunction *plain = add("Plain", VARF_Method);
	add("Virt", VARF_Method | VARF_Virtual);
	add("Act", VARF_Method | VARF_Action);

	auto find = [](PClassInfo *cls, const char *name)
	{
		// Starts as a non-null value that is no function, so a null answer must have been written
		// by the native.
		void *result = reinterpret_cast<void *>(1);
		VMValue args[] = {static_cast<void *>(cls), FName(name).GetIndex()};
		VMReturn ret(&result);
		VMCall(DObject_FindFunction_VMPtr, args, 2, &ret, 1);
		return result;
	};
	EXPECT_EQ(find(child, "Plain"), plain);
	EXPECT_EQ(find(parent, "Plain"), plain);
	EXPECT_EQ(find(child, "Virt"), nullptr);
	EXPECT_EQ(find(child, "Act"), nullptr);
	EXPECT_EQ(find(child, "NoSuchFunction"), nullptr);
	// A null class gives null and does not abort.
	EXPECT_EQ(find(nullptr, "Plain"), nullptr);
}

TEST_F(EngineNatives, ServiceClassesGetOneTransientInstanceEach)
{
	PClassInfo *service =
	    RUNTIME_CLASS(DObject)->CreateDerivedClass(FName("Service"), RUNTIME_CLASS(DObject)->Size);
	ASSERT_NE(service, nullptr);
	PClassInfo *a = service->CreateDerivedClass(FName("NatengineServiceA"), service->Size);
	// Derived from the first service and not directly from Service, so the test also covers
	// indirect descendants.
	PClassInfo *b = a->CreateDerivedClass(FName("NatengineServiceB"), a->Size);
	RUNTIME_CLASS(DObject)->CreateDerivedClass(FName("NatengineNotAService"), RUNTIME_CLASS(DObject)->Size);

	InitServiceClasses();
	// Only A and B count. Service itself and the class derived straight from DObject get no
	// instance.
	EXPECT_EQ(AllServices.CountUsed(), 2u);
	for (PClassInfo *cls : {a, b})
	{
		// The map is keyed by the index of the class name, and CheckKey gives null for a key that
		// is not there.
		DObject **obj = AllServices.CheckKey(cls->TypeName.GetIndex());
		ASSERT_NE(obj, nullptr);
		EXPECT_EQ((*obj)->GetClass(), cls);
		EXPECT_TRUE((*obj)->ObjectFlags & OF_Transient);
	}
	EXPECT_EQ(AllServices.CheckKey(service->TypeName.GetIndex()), nullptr);

	// The registry's root keeps them through a full collection.
	GC::FullGC();
	// Looked up afresh after the collection, so the entry in the map is tested and not the pointer
	// from before.
	DObject **kept = AllServices.CheckKey(a->TypeName.GetIndex());
	ASSERT_NE(kept, nullptr);
	EXPECT_FALSE((*kept)->ObjectFlags & OF_Destroyed);

	// Scripts reach the map as the global AllServices.
	FieldDesc *global = FindNativeField(nullptr, "AllServices");
	ASSERT_NE(global, nullptr);
	// A global has no object to be relative to, so its field offset is its full address.
	EXPECT_EQ(global->FieldOffset, reinterpret_cast<size_t>(&AllServices));
	EXPECT_EQ(global->FieldSize, unsigned(sizeof(AllServices)));

	ClearServiceClasses();
	EXPECT_EQ(AllServices.CountUsed(), 0u);
	// Clearing empties the map but keeps the record that scripts use to reach it, which must still
	// point back at this map.
	ASSERT_NE(AllServices.Info, nullptr);
	EXPECT_EQ(AllServices.Info->Map, &AllServices);
}
