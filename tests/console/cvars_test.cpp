// Console variables: the conversion table, flag and mask aliases, callbacks and their start-up
// phase, latching, the no-set lock and the unsafe-set rule, archiving, info strings, backups,
// declared CVars from the registration section and the console commands on CVars.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "declaredcvars.h"
#include "fatalerror_check.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/configfile.h"
#include "framework/console/output.h"
#include "framework/utility/printf.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/services/gamesessionservice.h"

// Declared the way engine code declares its CVars; RegisterDeclaredCVars turns them into objects.
CVAR(Int, cvt_declint, 7, CVF_Archive, "a declared int");
CVAR(String, cvt_declstr, "hello", 0, nullptr);
CVAR(Color, cvt_declcolor, 0x102030, 0, nullptr);
CVAR(Float, cvt_declfloat, 0.25, 0, "$CVT_KEY");
// Counts over the whole process and is never reset, so a test takes the count before its change
// and compares the difference.
static int DeclCallbackRuns;
CUSTOM_CVAR(Bool, cvt_declbool, true, CVF_NoInitCall, nullptr)
{
	DeclCallbackRuns++;
}
// 0x41 has bits 0 and 6 set, so the flag on 0x40 below starts true and the mask on 0x30000 starts
// at 0.
CVAR(Int, cvt_dmflags, 0x41, 0, nullptr);
FLAG_CVAR(cvt_flag40, cvt_dmflags, 0x40, nullptr);
MASK_CVAR(cvt_mask3, cvt_dmflags, 0x30000, nullptr);

EXTERN_CVAR(Int, developer);
EXTERN_CVAR(Int, msg);
EXTERN_CVAR(Int, msg2color);

namespace
{
	// Gathers text until it is cleared. A test that compares the whole output of one command
	// clears it just before that command, otherwise earlier messages would be part of the
	// comparison.
	std::string Printed;

	// Stands in for the print path while a test runs. The first argument is ignored, so text of
	// every kind lands in the one string in the order it was printed.
	int CapturePrint(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	// Hook answers the tests steer.
	bool LatchAnswer = true;
	// True holds the change of a latched CVar back until C_ApplyLatchedCVars; false lets it
	// through at once.
	bool LatchWait(FBaseCVar *, UCVarValue, ECVarType)
	{
		return LatchAnswer;
	}
	std::vector<std::string> UserInfoSent;
	// Names are copied into strings, so the list can still be read after the CVar itself is gone.
	void UserInfoChanged(FBaseCVar *var)
	{
		UserInfoSent.push_back(var->GetName());
	}
	// True means the network took the change over and the CVar keeps its old value; false means
	// the CVar changes here.
	bool ServerTakes = false;
	std::vector<std::string> ServerSets;
	// Records the offer before answering, so refused offers are counted as well. The value arrives
	// with its own type and is kept as text, for example "cvt_server=5".
	bool ServerInfoSet(FBaseCVar *var, UCVarValue value, ECVarType type)
	{
		ServerSets.push_back(std::string(var->GetName()) + "=" + CVar_ToString(value, type));
		return ServerTakes;
	}
	struct FBitQuestion
	{
		int Bit;
		bool Value;
		bool Quiet;
	};
	std::vector<FBitQuestion> BitQuestions;
	std::vector<bool> BitAnswers; // consumed front first; empty: answer true
	// Answers per bit, from the front of BitAnswers. With {true, false} queued, the first question
	// is taken and the second refused; once the queue is empty every further question is taken.
	// The question is recorded in either case, so BitQuestions also shows where the asking
	// stopped.
	bool ServerBitSet(FIntCVar *, int32_t bit, bool value, bool quiet)
	{
		BitQuestions.push_back({bit, value, quiet});
		if (BitAnswers.empty()) return true;
		bool answer = BitAnswers.front();
		BitAnswers.erase(BitAnswers.begin());
		return answer;
	}
	// Not owned: it points at a CVar held by the test that sets it. SetUp clears it so that no
	// later test is routed to a CVar that has been destroyed.
	FBaseCVar *PlayerCopy;
	FBaseCVar *GetUserCVar(int32_t, const char *)
	{
		return PlayerCopy;
	}
	// Designated initializers have to follow the order in which FCVarHooks declares its members.
	// SetUp installs no table, so a test that wants these answers installs it itself.
	const FCVarHooks TestHooks = {.UserInfoChanged = UserInfoChanged,
	                              .ServerInfoSet = ServerInfoSet,
	                              .ServerBitSet = ServerBitSet,
	                              .GetUserCVar = GetUserCVar,
	                              .LatchWait = LatchWait};

	bool CheatsBlocked;
	struct FCheatGateSession : FNullGameSessionService
	{
		// Prints only when the caller asks for a message. The output therefore shows both that the
		// gate was asked and that the command wanted the refusal reported.
		bool CheckCheatmode(bool printmsg, bool) override
		{
			if (CheatsBlocked && printmsg) Printf("cheats blocked\n");
			return CheatsBlocked;
		}
	} CheatGateSession;

	// The returned pointer owns the CVar, and destroying it takes the name out of the registry
	// again. Tests use a null name when the CVar need not be found by name.
	std::unique_ptr<FBaseCVar> Make(const char *name, ECVarType type, uint32_t flags = 0)
	{
		return std::unique_ptr<FBaseCVar>(C_CreateCVar(name, type, flags));
	}

	// Returns a copy, so a value read earlier can still be compared after the CVar has changed.
	std::string Text(const FBaseCVar &var)
	{
		return var.GetValueAs(CVAR_String).String;
	}

	// Goes through SetValue with text, so the text is converted to the CVar's own type and the
	// setting rules apply: on a latched CVar with the hooks installed this only queues the change.
	void SetText(FBaseCVar &var, const char *text)
	{
		var.SetValue(text);
	}

	// CVars, hooks and locks are global to the process. SetUp puts all of them into one known
	// state, so a test may depend on it and must itself install whatever differs; TearDown undoes
	// what a test may have left.
	class CVarTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			// Once per process, whichever suite ran first: registering again would make a second
			// CVar of each name, which takes the first one's value over.
			testsupport::RegisterDeclaredCVarsOnce();
			OldHook = SetPrintStringHook(CapturePrint);
			Printed.clear();
			C_InstallCVarHooks(nullptr);
			GameSessionService.Install(nullptr);
			// Turns callbacks on. A test that needs the start-up phase switches them off itself,
			// and the tests that count callback runs depend on them being on.
			C_RunCVarCallbacks();
			// Undoes a C_ForbidNoSetCVars from an earlier test; without it CVars marked CVF_NoSet
			// could not be set by the commands here.
			C_AllowNoSetCVars();
			UnsafeContext = false;
			gamestate = GameState_Level;
			LatchAnswer = true;
			ServerTakes = false;
			UserInfoSent.clear();
			ServerSets.clear();
			BitQuestions.clear();
			BitAnswers.clear();
			CheatsBlocked = false;
			PlayerCopy = nullptr;
		}
		void TearDown() override
		{
			// Empties the latch queue so that no pending change reaches the next test. The test's
			// local CVars are already destroyed by now, and their entries went with them.
			C_ApplyLatchedCVars();
			C_InstallCVarHooks(nullptr);
			GameSessionService.Install(nullptr);
			C_AllowNoSetCVars();
			UnsafeContext = false;
			SetPrintStringHook(OldHook);
		}
		PrintStringFunc OldHook = nullptr;
	};
} // namespace

// ---- conversions ----

TEST_F(CVarTest, ConversionTable)
{
	// A row gives Value, typed as From, to a CVar of type Target and compares the result as text,
	// so one string column serves every target type.
	struct Case
	{
		ECVarType Target;
		UCVarValue Value;
		ECVarType From;
		const char *Expected; // the target's value as text
	};
	auto s = [](const char *t)
	{
		UCVarValue v;
		v.String = t;
		return v;
	};
	auto i = [](int n)
	{
		UCVarValue v;
		// Clears the whole union first, since the member written next may be narrower than the
		// pointer and would leave the remaining bytes undefined.
		v.Pointer = nullptr;
		v.Int = n;
		return v;
	};
	auto f = [](float x)
	{
		UCVarValue v;
		v.Pointer = nullptr;
		v.Float = x;
		return v;
	};
	auto b = [](uint8_t x)
	{
		UCVarValue v;
		v.Pointer = nullptr;
		v.Bool = x;
		return v;
	};
	// The words true and false count for int and bool targets but give 0 for a float. 4294967297
	// is 2^32 + 1 and wraps to 1, while the float 1e30 is held at the largest int. A colour turned
	// into a string is its decimal number, 0xFF8000 being 16744448, whereas a colour CVar shows
	// its own value as "ff 80 00". In "#f80" each digit is doubled to give ff 88 00.
	const Case cases[] = {
	    {CVAR_String, f(0.5f), CVAR_Float, "0.5"},
	    {CVAR_String, i(-12), CVAR_Int, "-12"},
	    {CVAR_String, b(1), CVAR_Bool, "true"},
	    {CVAR_String, i(0xFF8000), CVAR_Color, "16744448"},
	    {CVAR_String, i(1), ECVarType(9), "<huh?>"},
	    {CVAR_Int, s("0x10"), CVAR_String, "16"},
	    {CVAR_Int, s("010"), CVAR_String, "8"},
	    {CVAR_Int, s("true"), CVAR_String, "1"},
	    {CVAR_Int, s("FALSE"), CVAR_String, "0"},
	    {CVAR_Int, s("abc"), CVAR_String, "0"},
	    {CVAR_Int, s("12abc"), CVAR_String, "12"},
	    {CVAR_Int, s("4294967297"), CVAR_String, "1"},
	    {CVAR_Int, f(-2.7f), CVAR_Float, "-2"},
	    {CVAR_Int, f(1e30f), CVAR_Float, "2147483647"},
	    {CVAR_Int, b(200), CVAR_Bool, "200"},
	    {CVAR_Float, s("true"), CVAR_String, "0"},
	    {CVAR_Float, s("1.5e2"), CVAR_String, "150"},
	    {CVAR_Float, i(3), CVAR_Int, "3"},
	    {CVAR_Float, b(1), CVAR_Bool, "1"},
	    {CVAR_Bool, s("2"), CVAR_String, "true"},
	    {CVAR_Bool, s("0"), CVAR_String, "false"},
	    {CVAR_Bool, s("True"), CVAR_String, "true"},
	    {CVAR_Bool, s("false"), CVAR_String, "false"},
	    {CVAR_Bool, s("yes"), CVAR_String, "false"},
	    {CVAR_Bool, f(0.1f), CVAR_Float, "true"},
	    {CVAR_Bool, i(0), CVAR_Int, "false"},
	    {CVAR_Color, s("ff 80 00"), CVAR_String, "ff 80 00"},
	    {CVAR_Color, s("#f80"), CVAR_String, "ff 88 00"},
	    {CVAR_Color, s("#102030"), CVAR_String, "10 20 30"},
	    {CVAR_Color, s("a0b0c0"), CVAR_String, "a0 b0 c0"},
	    {CVAR_Color, i(0x00FF00), CVAR_Int, "00 ff 00"},
	    {CVAR_Color, s("nonsense"), CVAR_String, "00 00 00"},
	};
	for (const Case &c : cases)
	{
		// A new nameless CVar for each row, so no row starts from the value of the one before.
		auto var = Make(nullptr, c.Target);
		var->SetValue(c.Value, c.From);
		EXPECT_EQ(Text(*var), c.Expected) << "target " << c.Target << " from type " << c.From;
	}
}

TEST_F(CVarTest, NativeValuesAndRequestsOutsideTheBasicTypes)
{
	auto color = Make(nullptr, CVAR_Color);
	SetText(*color, "ff 80 00");
	ECVarType type;
	UCVarValue native = color->GetValueNative(&type);
	EXPECT_EQ(type, CVAR_Int); // a colour reports its native type as int
	EXPECT_EQ(native.Int, 0xFF8000);
	EXPECT_EQ(color->GetValueAs(CVAR_Int).Int, 0xFF8000);
	// A colour can be read as an int or as text, but a request for the colour type itself yields
	// an empty value.
	EXPECT_EQ(color->GetValueAs(CVAR_Color).Pointer, nullptr);

	auto boolean = Make(nullptr, CVAR_Bool);
	UCVarValue two;
	two.Pointer = nullptr;
	// Any nonzero byte is true. The byte is stored unchanged, so the native value stays 2 although
	// the text reads "true".
	two.Bool = 2;
	boolean->SetValue(two, CVAR_Bool);
	EXPECT_EQ(boolean->GetValueNative(&type).Bool, 2); // the byte as given
	EXPECT_EQ(type, CVAR_Bool);
	EXPECT_STREQ(boolean->GetValueText(-1), "true");
}

TEST_F(CVarTest, FloatTextHonoursPrecision)
{
	// The precision counts significant digits, not decimals: 3.14159 at 2 is "3.1" and at 3 is
	// "3.14". A precision of -1 gives the full text.
	FFloatCVar var(nullptr, 0, nullptr, nullptr, 3.14159f);
	EXPECT_STREQ(var.GetValueText(2), "3.1");
	EXPECT_STREQ(var.GetValueText(-1), "3.14159");
	EXPECT_STREQ(var.GetDefaultText(3), "3.14");
	EXPECT_EQ(Text(var), "3.14159");
}

TEST_F(CVarTest, ColorNamesComeFromTheInstalledLookup)
{
	// Knows a single name and returns an empty string for everything else, which leaves "#000080"
	// to be parsed as hexadecimal digits.
	struct FOrangeNamed : FNullTextureService
	{
		FString LookupColorName(const char *name) override
		{
			return strcasecmp(name, "orange") == 0 ? FString("ff a5 00") : FString();
		}
	} named;
	TextureService.Install(&named);
	FColorCVar var(nullptr, 0, 0);
	SetText(var, "Orange");
	EXPECT_EQ(var.GetColor(), 0xFFA500u);
	SetText(var, "#000080");
	EXPECT_EQ(var.GetColor(), 0x000080u);
	// The installed service is a local object, and the fixture does not reset this one, so it has
	// to be taken out before the function returns.
	TextureService.Install(nullptr);
}

TEST_F(CVarTest, DefaultsConvertAndFollowIntoTheValue)
{
	auto var = Make(nullptr, CVAR_Int);
	UCVarValue v;
	v.String = "42";
	var->SetDefaultFrom(v, CVAR_String);
	EXPECT_EQ(Text(*var), "42"); // held its default, so the value follows
	EXPECT_TRUE(var->IsDefault());
	EXPECT_STREQ(var->GetDefaultText(-1), "42");
	// Once set to 5 the CVar no longer holds its default. The new default of 43 then leaves the
	// value alone and shows only after ResetToDefault.
	SetText(*var, "5");
	v.String = "43";
	var->SetDefaultFrom(v, CVAR_String);
	EXPECT_EQ(Text(*var), "5");
	EXPECT_FALSE(var->IsDefault());
	var->ResetToDefault();
	EXPECT_EQ(Text(*var), "43");
	EXPECT_TRUE(var->IsDefault());
}

// ---- flag and mask CVars ----

TEST_F(CVarTest, FlagAliasesOneBitAndRunsTheIntCallback)
{
	// Static because a lambda without captures can reach only such variables, and set to 0 by hand
	// because a static keeps its count when the test is repeated in one process.
	static int runs;
	runs = 0;
	FIntCVar word(nullptr, 0x41, 0, [](FBaseCVar &) { runs++; });
	FFlagCVar flag(nullptr, word, 0x40);
	EXPECT_TRUE(flag.GetValue());
	// 0x40 is 1 << 6, hence bit 6. IsDefault on the alias is false even here, where the word still
	// holds the value it was built with.
	EXPECT_EQ(flag.GetBitNumber(), 6);
	EXPECT_FALSE(flag.IsDefault());
	// The flag has no value of its own. Clearing it turns the word from 0x41 into 0x01, and the
	// callback that runs is the word's.
	flag = false;
	EXPECT_EQ(word.GetValue(), 0x01);
	EXPECT_EQ(runs, 1);
	EXPECT_EQ(Text(flag), "false");
	UCVarValue v;
	v.String = "1";
	flag.SetValue(v, CVAR_String);
	EXPECT_EQ(word.GetValue(), 0x41);

	v.Pointer = nullptr;
	v.Bool = 0;
	// Changes bit 6 in the word's default only: 0x41 becomes 0x01 there, while the current value
	// stays 0x41.
	flag.SetDefaultFrom(v, CVAR_Bool);
	EXPECT_EQ(word.GetDefault(), 0x01);
	EXPECT_FALSE(flag.GetDefaultAs(CVAR_Bool).Bool);
}

TEST_F(CVarTest, MaskChangesOnlyItsField)
{
	// Bits 31 and 0 lie outside the mask and must survive every write. The word is compared as
	// unsigned because bit 31 makes the int negative.
	FIntCVar word(nullptr, int(0x80010001), 0);
	FMaskCVar mask(nullptr, word, 0x30000);
	EXPECT_EQ(mask.GetValue(), 1);
	mask = 5; // 0b101 shifted to bit 16, cut to the two mask bits
	EXPECT_EQ(uint32_t(word.GetValue()), 0x80010001u);
	// 2 << 16 is 0x20000 and replaces the old field of 0x10000 rather than being added to it,
	// giving 0x80020001.
	mask = 2;
	EXPECT_EQ(uint32_t(word.GetValue()), 0x80020001u);
	EXPECT_EQ(Text(mask), "2");

	UCVarValue v;
	v.Pointer = nullptr;
	v.Int = 3;
	mask.SetDefaultFrom(v, CVAR_Int);
	EXPECT_EQ(uint32_t(word.GetDefault()), 0x80030001u);
	EXPECT_EQ(mask.GetDefaultAs(CVAR_Int).Int, 3);
}

TEST_F(CVarTest, ServerFlagWordsAskTheNetworkPerBit)
{
	C_InstallCVarHooks(&TestHooks);
	FIntCVar word(nullptr, 0, CVF_ServerInfo);
	FFlagCVar flag(nullptr, word, 0x8);
	// 0x8 is bit 3. The change goes out as a question about that one bit, not as a new value for
	// the whole word, and ServerSets is not involved.
	flag = true;
	ASSERT_EQ(BitQuestions.size(), 1u);
	EXPECT_EQ(BitQuestions[0].Bit, 3);
	EXPECT_TRUE(BitQuestions[0].Value);
	EXPECT_FALSE(BitQuestions[0].Quiet);
	EXPECT_EQ(word.GetValue(), 0); // the network took it over

	// The mask covers bits 4 to 6, and each of them is asked about, including those that do not
	// change. The first question is loud and the next one quiet.
	FMaskCVar mask(nullptr, word, 0x70);
	BitQuestions.clear();
	mask = 5; // bits 4 and 6 set, bit 5 clear
	ASSERT_EQ(BitQuestions.size(), 3u);
	EXPECT_EQ(BitQuestions[0].Bit, 4);
	EXPECT_TRUE(BitQuestions[0].Value);
	EXPECT_FALSE(BitQuestions[0].Quiet);
	EXPECT_EQ(BitQuestions[1].Bit, 5);
	EXPECT_FALSE(BitQuestions[1].Value);
	EXPECT_TRUE(BitQuestions[1].Quiet);
	EXPECT_EQ(word.GetValue(), 0);

	// A refusal stops the questions and the change goes through the int CVar's own rules.
	BitQuestions.clear();
	// Bit 4 is taken and bit 5 refused, so bit 6 is never asked about. The whole word is then
	// offered once as an ordinary int change: 7 << 4 is 112.
	BitAnswers = {true, false};
	mask = 7;
	EXPECT_EQ(BitQuestions.size(), 2u);
	ASSERT_EQ(ServerSets.size(), 1u);
	EXPECT_EQ(ServerSets[0], std::string(word.GetName()) + "=112");
}

// ---- callbacks ----

TEST_F(CVarTest, CallbacksWaitForTheStartUpRun)
{
	static int runsA, runsB;
	runsA = runsB = 0;
	// Has to come before the CVars are made and set, because SetUp has already turned callbacks
	// on.
	C_DisableCVarCallbacks();
	FIntCVar a("cvt_cb_a", 0, 0, [](FBaseCVar &) { runsA++; });
	FIntCVar b("cvt_cb_b", 0, CVF_NoInitCall, [](FBaseCVar &) { runsB++; });
	a = 3;
	b = 3;
	EXPECT_EQ(runsA, 0);
	EXPECT_EQ(runsB, 0);
	EXPECT_EQ(a.GetValue(), 3);
	// The callback of a runs once, with the value 3 already in place. CVF_NoInitCall leaves b out
	// of this run only; its next change calls back as usual.
	C_RunCVarCallbacks();
	EXPECT_EQ(runsA, 1);
	EXPECT_EQ(runsB, 0);
	b = 4;
	EXPECT_EQ(runsB, 1);
}

TEST_F(CVarTest, CallbackReentryFollowsTheFlag)
{
	static int depth, maxDepth;
	// Raises its own CVar until it reaches 5. Without the flag each assignment calls back inside
	// the last, through 1, 2, 3, 4 and 5, so the depth reaches 5. With CVF_NoReentrantCallback the
	// assignment of 2 is stored but does not call back, and the climb ends there.
	auto body = [](FBaseCVar &var)
	{
		depth++;
		if (depth > maxDepth) maxDepth = depth;
		FIntCVar &self = static_cast<FIntCVar &>(var);
		if (self.GetValue() < 5) self = self.GetValue() + 1;
		depth--;
	};
	depth = maxDepth = 0;
	FIntCVar plain(nullptr, 0, 0, body);
	plain = 1;
	EXPECT_EQ(plain.GetValue(), 5);
	EXPECT_EQ(maxDepth, 5);

	depth = maxDepth = 0;
	FIntCVar guarded(nullptr, 0, CVF_NoReentrantCallback, body);
	guarded = 1;
	EXPECT_EQ(guarded.GetValue(), 2);
	EXPECT_EQ(maxDepth, 1);
}

TEST_F(CVarTest, ThrowingCallbackDoesNotSilenceTheCVar)
{
	static int runs;
	runs = 0;
	FIntCVar var(nullptr, 0, CVF_NoReentrantCallback,
	             [](FBaseCVar &v)
	             {
		             runs++;
		             if (static_cast<FIntCVar &>(v).GetValue() == 1) throw CRecoverableError("no");
	             });
	// The mark that stops reentry must be cleared even when the callback leaves by an exception.
	// If it stayed set, the change to 2 would run nothing and the count would remain 1.
	EXPECT_THROW(var = 1, CRecoverableError);
	var = 2;
	EXPECT_EQ(runs, 2);
}

TEST_F(CVarTest, CallbackRunsBeforeTheArchiveTextIsRecorded)
{
	// Holds what the callback sees. In the first run the archived text is still empty and the CVar
	// still counts as default; in the second the text is the 2 of the change before, not the new
	// 3.
	static std::string seen;
	FIntCVar var(nullptr, 1, CVF_Archive,
	             [](FBaseCVar &v)
	             { seen = std::string(v.GetArchivedText()) + (v.IsDefault() ? "/default" : "/changed"); });
	var = 2;
	EXPECT_EQ(seen, "/default");
	var = 3;
	EXPECT_EQ(seen, "2/changed");
	EXPECT_STREQ(var.GetArchivedText(), "3");
}

TEST_F(CVarTest, UserInfoChangesAreBroadcastUnlessHidden)
{
	C_InstallCVarHooks(&TestHooks);
	FIntCVar user("cvt_user", 0, CVF_UserInfo);
	FIntCVar hidden("cvt_hiddenuser", 0, CVF_UserInfo | CVF_Hidden);
	user = 1;
	hidden = 1;
	UCVarValue v;
	v.Pointer = nullptr;
	v.Int = 2;
	// The last argument suppresses the broadcast, so of the three changes only the plain
	// assignment to the visible CVar is sent.
	user.ForceSet(v, CVAR_Int, true);
	ASSERT_EQ(UserInfoSent.size(), 1u);
	EXPECT_EQ(UserInfoSent[0], "cvt_user");
}

// ---- setting rules ----

TEST_F(CVarTest, LatchedChangesWaitForTheNextGame)
{
	C_InstallCVarHooks(&TestHooks);
	FStringCVar var("cvt_latched", "old", CVF_Latch);
	Printed.clear();
	ExecuteCommandText("set cvt_latched new");
	EXPECT_EQ(Printed, "cvt_latched will be changed for next game.\n");
	EXPECT_EQ(Text(var), "old");
	EXPECT_EQ(C_CountLatchedCVars(), 1);
	Printed.clear();
	ExecuteCommandText("get cvt_latched");
	EXPECT_EQ(Printed, "\"cvt_latched\" is \"old\"\n");
	C_ApplyLatchedCVars();
	EXPECT_EQ(Text(var), "new");
	EXPECT_EQ(C_CountLatchedCVars(), 0);
	// The flag must outlast the applied change, or the next change would take effect at once
	// instead of waiting.
	EXPECT_EQ(var.GetFlags() & CVF_Latch, CVF_Latch);
	// Applied, the CVar no longer holds its default, so it can be reset.
	EXPECT_FALSE(var.IsDefault());
	// A reset is a change like any other and is latched too, which is why the old value appears
	// only after the next apply.
	var.ResetToDefault();
	C_ApplyLatchedCVars();
	EXPECT_EQ(Text(var), "old");

	// The latch hook lets changes through (start-up), and so does a missing hook table.
	LatchAnswer = false;
	var.SetValue("direct");
	EXPECT_EQ(Text(var), "direct");
	C_InstallCVarHooks(nullptr);
	var.SetValue("nohooks");
	EXPECT_EQ(Text(var), "nohooks");
}

TEST_F(CVarTest, LatchedEntryOfADeletedCVarIsDropped)
{
	C_InstallCVarHooks(&TestHooks);
	// Held by a pointer so that it can be destroyed while its change is still queued. The apply at
	// the end would otherwise write to a CVar that no longer exists.
	auto var = Make("cvt_latchgone", CVAR_Int, CVF_Latch);
	SetText(*var, "3");
	EXPECT_EQ(C_CountLatchedCVars(), 1);
	var.reset();
	EXPECT_EQ(C_CountLatchedCVars(), 0);
	C_ApplyLatchedCVars();
}

TEST_F(CVarTest, ServerCVarsOfferTheirChangesToTheNetwork)
{
	C_InstallCVarHooks(&TestHooks);
	FIntCVar var("cvt_server", 1, CVF_ServerInfo);
	// The value stays 1 because the network took the 5. The second offer is refused and 6 is
	// stored here; both offers were recorded.
	ServerTakes = true;
	var = 5;
	EXPECT_EQ(var.GetValue(), 1);
	ServerTakes = false;
	var = 6;
	EXPECT_EQ(var.GetValue(), 6);
	EXPECT_EQ(ServerSets.size(), 2u);
}

TEST_F(CVarTest, NoSetCVarsAreLockedAfterStartUp)
{
	FIntCVar var("cvt_noset", 1, CVF_NoSet | CVF_Archive);
	ExecuteCommandText("cvt_noset 2");
	EXPECT_EQ(var.GetValue(), 2);
	C_ForbidNoSetCVars();
	Printed.clear();
	ExecuteCommandText("set cvt_noset 3");
	EXPECT_EQ(var.GetValue(), 2);
	EXPECT_EQ(Printed, "cvt_noset is write protected.\n");
	// An ignored unsafe change leaves no mark that would keep later safe changes unrecorded.
	UnsafeContext = true;
	ExecuteCommandText("set cvt_noset 4");
	UnsafeContext = false;
	EXPECT_EQ(var.GetFlags() & CVF_UnsafeSet, 0u);
	C_AllowNoSetCVars();
	var = 9;
	EXPECT_STREQ(var.GetArchivedText(), "9");
}

TEST_F(CVarTest, UnsafeChangesKeepTheConfigurationValue)
{
	FIntCVar var("cvt_unsafe", 0, CVF_Archive);
	// With CVF_Mod the unsafe change is archived, so this one records "2". The plain CVar goes
	// from 2 to 0 by the toggle, yet its archived text stays at the 1 that was set before the
	// guard.
	FIntCVar modvar("cvt_unsafemod", 0, CVF_Archive | CVF_Mod);
	ExecuteCommandText("set cvt_unsafe 1");
	{
		FUnsafeContextGuard guard(true);
		ExecuteCommandText("set cvt_unsafe 2");
		ExecuteCommandText("set cvt_unsafemod 2");
		ExecuteCommandText("toggle cvt_unsafe");
	}
	EXPECT_EQ(var.GetValue(), 0); // toggled from 2
	EXPECT_STREQ(var.GetArchivedText(), "1");
	EXPECT_STREQ(modvar.GetArchivedText(), "2");

	FConfigFile config;
	config.SelectSection("Test", true);
	// Writes the archived text rather than the current value, so the file gets 1 although the CVar
	// now holds 0.
	C_ArchiveCVars(&config, CVF_Archive);
	EXPECT_STREQ(config.GetValue("cvt_unsafe"), "1");
}

// A CVar naming a file is the user's alone: marked so, or an engine string CVar whose name says
// so. Text from game data or scripts cannot set it; the user's own console can.
TEST_F(CVarTest, UserOnlyCVarsRefuseUnsafeSources)
{
	FStringCVar marked("cvt_logto", "", CVF_UserOnly);
	FStringCVar byname("cvt_save_dir", "", 0);
	FStringCVar plain("cvt_playername", "", 0);
	FStringCVar modpath("cvt_mod_path", "", CVF_Mod);
	FIntCVar number("cvt_filecount", 0, 0);
	struct Case
	{
		FBaseCVar *var;
		bool userOnly;
	};
	// The name alone decides only for engine string CVars: cvt_mod_path belongs to a mod and
	// cvt_filecount is an int, so both may still be set from an unsafe source.
	const Case cases[] = {
	    {&marked, true}, {&byname, true}, {&plain, false}, {&modpath, false}, {&number, false},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.var->GetName());
		EXPECT_EQ(C_CVarIsUserOnly(c.var), c.userOnly);
		Printed.clear();
		{
			FUnsafeContextGuard guard(true);
			ExecuteCommandText(FString::MakeFormatted("set %s 7", c.var->GetName()).GetText());
		}
		EXPECT_EQ(Text(*c.var), c.userOnly ? "" : "7");
		EXPECT_EQ(Printed,
		          c.userOnly ? std::string(c.var->GetName()) + " can only be set by the user.\n" : "");
		// The guard's scope has ended, so the same command now counts as the user's own and
		// succeeds for every row.
		ExecuteCommandText(FString::MakeFormatted("set %s 8", c.var->GetName()).GetText());
		EXPECT_EQ(Text(*c.var), "8");
	}
	// The toggle command must follow the same rule as set, or it would be a way around it.
	FBoolCVar flag("cvt_flagfile", false, CVF_UserOnly);
	{
		FUnsafeContextGuard guard(true);
		ExecuteCommandText("toggle cvt_flagfile");
	}
	EXPECT_FALSE(flag.GetValue());
	EXPECT_FALSE(C_CVarIsUserOnly(nullptr));
}

TEST_F(CVarTest, CheatCVarsAskTheCheatGate)
{
	GameSessionService.Install(&CheatGateSession);
	FBoolCVar var("cvt_cheat", false, CVF_Cheat);
	CheatsBlocked = true;
	ExecuteCommandText("set cvt_cheat 1");
	ExecuteCommandText("toggle cvt_cheat");
	EXPECT_FALSE(var.GetValue());
	// Two lines, since set and toggle each ask the gate and each report the refusal.
	EXPECT_EQ(Printed, "cheats blocked\ncheats blocked\n");
	CheatsBlocked = false;
	ExecuteCommandText("toggle cvt_cheat");
	EXPECT_TRUE(var.GetValue());
}

TEST_F(CVarTest, ResetToDefaultOnADefaultDoesNothing)
{
	static int runs;
	runs = 0;
	FIntCVar var("cvt_reset", 4, 0, [](FBaseCVar &) { runs++; });
	// Already at its default, so nothing is stored and the callback does not run. The two runs
	// counted later are the change to 5 and the reset from it.
	var.ResetToDefault();
	EXPECT_EQ(runs, 0);
	var = 5;
	var.ResetToDefault();
	EXPECT_EQ(runs, 2);
	EXPECT_EQ(var.GetValue(), 4);
	EXPECT_TRUE(var.IsDefault());
}

// ---- registry ----

TEST_F(CVarTest, RegistryFindsNamesIgnoringCase)
{
	auto var = Make("cvt_Registry", CVAR_Int);
	EXPECT_EQ(FindConsoleVariable("CVT_REGISTRY"), var.get());
	// 12 is the length of "cvt_registry", so the XYZ after it takes no part in the comparison.
	EXPECT_EQ(FindConsoleVariableN("cvt_registryXYZ", 12), var.get());
	EXPECT_EQ(FindConsoleVariable("cvt_never_named_anywhere"), nullptr);
	EXPECT_EQ(FindConsoleVariable("None"), nullptr);
	EXPECT_EQ(FindConsoleVariable(nullptr), nullptr);
	EXPECT_EQ(C_SetCVarFromString("cvt_registry", "12"), var.get());
	EXPECT_EQ(Text(*var), "12");
	// Setting by this function never creates a CVar, unlike the set command.
	EXPECT_EQ(C_SetCVarFromString("cvt_nothere", "1"), nullptr);
	var.reset();
	EXPECT_EQ(FindConsoleVariable("cvt_registry"), nullptr);
	EXPECT_EQ(C_CreateCVar("cvt_badtype", CVAR_Flag, 0), nullptr);
}

TEST_F(CVarTest, GetCVarHidesAndRoutesUserSettings)
{
	auto plain = Make("cvt_getplain", CVAR_Int);
	auto hidden = Make("cvt_gethidden", CVAR_Int, CVF_Hidden);
	auto user = Make("cvt_getuser", CVAR_Int, CVF_UserInfo);
	// Nameless on purpose: a CVar of the same name would replace cvt_getuser in the registry.
	auto copy = Make(nullptr, CVAR_Int, CVF_UserInfo);
	EXPECT_EQ(GetCVar(0, "cvt_getplain"), plain.get());
	EXPECT_EQ(GetCVar(0, "cvt_gethidden"), nullptr);
	// Without hooks there is no player copy to ask for, so the registered CVar is returned. With
	// them, only CVars marked CVF_UserInfo are routed to the copy.
	EXPECT_EQ(GetCVar(1, "cvt_getuser"), user.get());
	C_InstallCVarHooks(&TestHooks);
	PlayerCopy = copy.get();
	EXPECT_EQ(GetCVar(1, "cvt_getuser"), copy.get());
	EXPECT_EQ(GetCVar(1, "cvt_getplain"), plain.get());
}

TEST_F(CVarTest, ASameNamedCVarTakesTheValueOver)
{
	FBaseCVar *first = C_CreateCVar("cvt_replaced", CVAR_String, CVF_Mod);
	SetText(*first, "ff 00 80");
	// The old value crosses over as text and is converted to the new type, so "ff 00 80" becomes
	// 0xFF0080. It differs from the new CVar's default, so that CVar does not count as default.
	FBaseCVar *second = C_CreateCVar("cvt_replaced", CVAR_Color, CVF_Mod);
	EXPECT_EQ(FindConsoleVariable("cvt_replaced"), second);
	EXPECT_EQ(static_cast<FColorCVar *>(second)->GetColor(), 0xFF0080u);
	EXPECT_FALSE(second->IsDefault());
	C_DeleteCVars(CVF_Mod);
	EXPECT_EQ(FindConsoleVariable("cvt_replaced"), nullptr);
}

TEST_F(CVarTest, OverlongServerNameIsFatal)
{
	std::string name(64, 's');
	EXPECT_FATAL_ERROR(FIntCVar(name.c_str(), 0, CVF_ServerInfo),
	                   ("Name of the server console variable \"" + name +
	                    "\" is too long.\nIts length should not exceed 63 characters.\n")
	                       .c_str());
	// 63 characters is the longest name accepted for a server CVar. Without CVF_ServerInfo the
	// limit does not apply, and the 64-character name passes.
	FIntCVar ok(std::string(63, 't').c_str(), 0, CVF_ServerInfo);
	FIntCVar notServer(name.c_str(), 0, 0);
}

TEST_F(CVarTest, DeclaredCVarsComeFromTheRegistrationSection)
{
	ASSERT_NE(cvt_declint, nullptr);
	EXPECT_EQ(FindConsoleVariable("cvt_declint"), cvt_declint);
	EXPECT_EQ(cvt_declint->GetValue(), 7);
	EXPECT_STREQ(cvt_declint->GetDescription(), "a declared int");
	EXPECT_TRUE(cvt_declint->IsDefault());
	EXPECT_STREQ(cvt_declstr->GetText(), "hello");
	EXPECT_EQ(cvt_declcolor->GetColor(), 0x102030u);
	EXPECT_FLOAT_EQ(*cvt_declfloat, 0.25f);
	EXPECT_TRUE(*cvt_declbool);
	EXPECT_TRUE(*cvt_flag40);
	EXPECT_EQ(cvt_mask3->GetValue(), 0);
	*cvt_mask3 = 3;
	// 3 << 16 joined with 0x41 gives 0x30041. Declared CVars live as long as the process, so each
	// change in this test is put back afterwards.
	EXPECT_EQ(cvt_dmflags->GetValue(), 0x30041);
	*cvt_dmflags = 0x41;
	int before = DeclCallbackRuns;
	*cvt_declbool = false;
	EXPECT_EQ(DeclCallbackRuns, before + 1);
	*cvt_declbool = true;
	// Eight CVars are declared at the top of this file, the flag and the mask included. Others may
	// be linked in, so this is only a lower bound.
	EXPECT_GE(AutoSegs::CVarDecl.Count(), 8);
}

TEST_F(CVarTest, OutputCVarsFeedThePrintPath)
{
	ASSERT_NE(developer, nullptr);
	ExecuteCommandText("developer 2");
	EXPECT_EQ(DeveloperLevel, 2);
	*developer = 0;
	EXPECT_EQ(DeveloperLevel, 0);
	EXPECT_EQ(developer->GetFlags() & (CVF_Archive | CVF_GlobalConfig), CVF_Archive | CVF_GlobalConfig);
	*msg = 3;
	EXPECT_EQ(MessageLevel, 3);
	*msg = 0;
	*msg2color = 30;
	// 30 is not a usable colour, so the print path gets 0 while the CVar keeps the number it was
	// given. The reset that follows restores colour 2 for the tests after this one.
	EXPECT_EQ(PrintColors[2], 0);
	EXPECT_EQ(msg2color->GetValue(), 30);
	msg2color->ResetToDefault();
	EXPECT_EQ(PrintColors[2], 2);
	EXPECT_STREQ(msg->GetDescription(), "Filters HUD message by importance");
	// Checks that the settings table and the registered CVars agree on names and defaults.
	for (const FPrintColorSetting &setting : PrintColorSettings)
	{
		FBaseCVar *var = FindConsoleVariable(setting.Name);
		ASSERT_NE(var, nullptr) << setting.Name;
		EXPECT_EQ(var->GetDefaultAs(CVAR_Int).Int, setting.Default) << setting.Name;
		EXPECT_EQ(var->GetFlags() & CVF_Archive, CVF_Archive);
	}
}

// ---- archiving ----

TEST_F(CVarTest, ArchiveWritesOneFilterSortedByName)
{
	// Made before cvt_arch_a, so the expected order can come only from sorting by name.
	auto b = Make("cvt_arch_b", CVAR_Int, CVF_Archive);
	auto a = Make("cvt_arch_a", CVAR_String, CVF_Archive);
	auto global = Make("cvt_arch_global", CVAR_Int, CVF_Archive | CVF_GlobalConfig);
	auto user = Make("cvt_arch_user", CVAR_Int, CVF_Archive | CVF_UserInfo);
	auto plain = Make("cvt_arch_plain", CVAR_Int, 0);
	SetText(*b, "5");
	SetText(*a, "text");
	SetText(*global, "9");

	// Declared archived CVars share the 0x101-less filter 0x1; only ours are looked at.
	FConfigFile config;
	config.SelectSection("Run", true);
	// The flags named by the filter mask must match as a whole. The global and user CVars carry
	// one flag more and stay out, as does cvt_declint, which is archived but has no CVF_Created.
	C_ArchiveCVars(&config, CVF_Archive | CVF_Created);
	std::vector<std::string> keys;
	const char *key, *value;
	config.SelectSection("Run");
	while (config.NextEntry(key, value))
	{
		keys.push_back(std::string(key) + "=" + value);
	}
	EXPECT_EQ(keys, (std::vector<std::string>{"cvt_arch_a=text", "cvt_arch_b=5"}));

	config.SelectSection("Global", true);
	C_ArchiveCVars(&config, CVF_Archive | CVF_Created | CVF_GlobalConfig);
	EXPECT_STREQ(config.GetValue("cvt_arch_global"), "9");
	EXPECT_EQ(config.GetValue("cvt_arch_b"), nullptr);
}

TEST_F(CVarTest, ArchivecvarArchivesCreatedCVarsWithTheirValue)
{
	ExecuteCommandText("set cvt_made hello");
	FBaseCVar *made = FindConsoleVariable("cvt_made");
	ASSERT_NE(made, nullptr);
	Printed.clear();
	ExecuteCommandText("archivecvar");
	EXPECT_EQ(Printed, "Usage: archivecvar <cvar>\n");
	ExecuteCommandText("archivecvar cvt_made");
	// A declared CVar was not created from the console, and the command must not make it look as
	// if it were.
	ExecuteCommandText("archivecvar cvt_declint");
	EXPECT_EQ(made->GetFlags() & CVF_Archive, CVF_Archive);
	EXPECT_EQ(cvt_declint->GetFlags() & CVF_Created, 0u);

	FConfigFile config;
	config.SelectSection("Created", true);
	C_ArchiveCVars(&config, CVF_Archive | CVF_Created); // CVF_Unsettable is outside the filter mask
	EXPECT_STREQ(config.GetValue("cvt_made"), "hello");
	// Nothing in this test owns the CVar that set made, so it has to be removed by command.
	ExecuteCommandText("unset cvt_made");
}

TEST_F(CVarTest, ArchiveOfACVarChangedOnlyUnsafelyWritesItsDefault)
{
	FIntCVar untouched("cvt_unsafeonly", 3, CVF_Archive | CVF_ServerInfo);
	FIntCVar plain("cvt_unsafeonly2", 3, CVF_Archive | CVF_ServerInfo);
	{
		FUnsafeContextGuard guard(true);
		ExecuteCommandText("set cvt_unsafeonly2 8");
	}
	// The CVar is in use with the value 8, but it has no recorded text, so the archive falls back
	// on its default of 3. The untouched CVar is also written with its default.
	EXPECT_EQ(plain.GetValue(), 8);
	FConfigFile config;
	config.SelectSection("S", true);
	C_ArchiveCVars(&config, CVF_Archive | CVF_ServerInfo);
	EXPECT_STREQ(config.GetValue("cvt_unsafeonly2"), "3");
	EXPECT_STREQ(config.GetValue("cvt_unsafeonly"), "3");
	EXPECT_TRUE(untouched.IsDefault());
}

TEST_F(CVarTest, ResetArchivedCVarsSetsDefaultsWithoutMarkingThem)
{
	FIntCVar var("cvt_resetall", 2, CVF_Archive);
	var = 7;
	// Touches every archived CVar in the registry, not just the one made here. That includes
	// cvt_declint, which is reset below because another test expects it to count as default.
	C_ResetArchivedCVars();
	EXPECT_EQ(var.GetValue(), 2);
	EXPECT_FALSE(var.IsDefault());
	cvt_declint->ResetToDefault();
}

// ---- info strings ----

// The registry holds many CVars besides ours: these tests use a mask bit no other CVar has.
TEST_F(CVarTest, InfoStringsRoundTrip)
{
	C_InstallCVarHooks(nullptr);
	auto b = Make("cvt_info_b", CVAR_Int, CVF_ServerInfo | CVF_DemoSave);
	auto a = Make("cvt_info_a", CVAR_String, CVF_ServerInfo | CVF_DemoSave);
	auto hidden = Make("cvt_info_hidden", CVAR_Int, CVF_ServerInfo | CVF_DemoSave | CVF_Hidden);
	auto notsaved = Make("cvt_info_notsaved", CVAR_Int, CVF_ServerInfo | CVF_DemoSave | CVF_NotSaved);
	// A server CVar outside the mask, between ours by name: reading the mask in another base
	// would take it in and shift every value.
	auto between = Make("cvt_info_ab", CVAR_Int, CVF_ServerInfo);
	SetText(*a, "alpha");
	SetText(*b, "2");
	SetText(*notsaved, "4");
	SetText(*between, "77");

	// Only our CVars carry CVF_DemoSave without more; restrict by building from a gathered mask.
	FString named = C_BuildCVarInfoString(CVF_DemoSave, false);
	EXPECT_NE(strstr(named.GetText(), "\\cvt_info_a\\alpha"), nullptr);
	EXPECT_NE(strstr(named.GetText(), "\\cvt_info_b\\2"), nullptr);
	EXPECT_EQ(strstr(named.GetText(), "cvt_info_hidden"), nullptr);
	EXPECT_EQ(strstr(named.GetText(), "cvt_info_notsaved"), nullptr);

	// Compact: the mask, then the values in descending name order, no names.
	TDynArray<FBaseCVar *> gathered = C_GatherCVars(CVF_DemoSave);
	// The mask is written in decimal and closed by an x. The values follow without names, so
	// reader and writer must gather the same CVars in the same order.
	FString expected = FString::MakeFormatted("\\\\%ux", unsigned(CVF_DemoSave));
	for (unsigned i = gathered.Size(); i-- > 0;)
	{
		expected += '\\';
		expected += gathered[i]->GetValueAs(CVAR_String).String;
	}
	FString compact = C_BuildCVarInfoString(CVF_DemoSave, true);
	EXPECT_EQ(compact, expected);
	EXPECT_EQ(strstr(compact.GetText(), "cvt_"), nullptr);

	// Written into a stream and read back after the values changed, both forms restore them;
	// the mask 0x40 is 64 in decimal and must not be read as hexadecimal 0x64.
	uint8_t buffer[4096];
	for (bool isCompact : {false, true})
	{
		uint8_t *w = buffer;
		C_WriteCVarValue(&w, CVF_DemoSave, isCompact);
		// One byte more than the text, for the terminating zero. The reader has to consume that
		// byte too, or whatever follows in the stream would be read from the wrong place.
		EXPECT_EQ(size_t(w - buffer), C_BuildCVarInfoString(CVF_DemoSave, isCompact).Length() + 1);
		SetText(*a, "changed");
		SetText(*b, "99");
		SetText(*notsaved, "5");
		uint8_t *r = buffer;
		C_ReadCVarInfo(&r);
		EXPECT_EQ(r, w);
		EXPECT_EQ(Text(*a), "alpha") << isCompact;
		EXPECT_EQ(Text(*b), "2") << isCompact;
		// The named form leaves this CVar out, so the changed 5 remains. The compact form depends
		// on position and must carry every gathered value, so the written 4 comes back.
		EXPECT_EQ(Text(*notsaved), isCompact ? "4" : "5") << isCompact;
		EXPECT_EQ(Text(*between), "77") << isCompact;
		SetText(*notsaved, "4");
	}
}

TEST_F(CVarTest, CompactInfoForServerMaskAppliesInDescendingOrder)
{
	auto x = Make("cvt_cmp_x", CVAR_Int, CVF_ServerInfo | CVF_NoInitCall);
	auto y = Make("cvt_cmp_y", CVAR_Int, CVF_ServerInfo | CVF_NoInitCall);
	TDynArray<FBaseCVar *> all = C_GatherCVars(CVF_ServerInfo);
	// Build the string by hand: every server CVar keeps its value except ours.
	FString text("\\\\4x");
	// Walks the gathered list from its end, which gives the descending order the reader expects.
	// Every other server CVar is sent its current value, because leaving one out would shift all
	// values after it.
	for (unsigned i = all.Size(); i-- > 0;)
	{
		text += '\\';
		if (all[i] == x.get())
			text += "11";
		else if (all[i] == y.get())
			text += "22";
		else
			text += all[i]->GetValueAs(CVAR_String).String;
	}
	TDynArray<uint8_t> bytes;
	// Runs up to and including the length, so the terminating zero is copied as well and the
	// reader is expected to end just behind it.
	for (size_t i = 0; i <= text.Length(); i++)
		bytes.Push(uint8_t(text[i]));
	uint8_t *r = bytes.Data();
	C_ReadCVarInfo(&r);
	EXPECT_EQ(Text(*x), "11");
	EXPECT_EQ(Text(*y), "22");
	EXPECT_EQ(r, bytes.Data() + bytes.Size());
}

TEST_F(CVarTest, ReadInfoTakesOnlyServerAndUserSettingsAndNeverArchivesThem)
{
	auto server = Make("cvt_rd_server", CVAR_Int, CVF_ServerInfo | CVF_Archive);
	auto user = Make("cvt_rd_user", CVAR_Int, CVF_UserInfo | CVF_Archive);
	auto plain = Make("cvt_rd_plain", CVAR_Int, CVF_Archive);
	SetText(*server, "1");
	SetText(*user, "1");
	SetText(*plain, "1");
	// The unknown name must be skipped together with its value, or the reader would take the 5 for
	// the next name. The plain CVar is known but is neither a server nor a user setting, so its 7
	// is ignored.
	char text[] = "\\cvt_rd_unknown\\5\\cvt_rd_server\\7\\cvt_rd_plain\\7\\cvt_rd_user\\7";
	uint8_t *r = reinterpret_cast<uint8_t *>(text);
	C_ReadCVarInfo(&r);
	EXPECT_EQ(Text(*server), "7");
	EXPECT_EQ(Text(*user), "7");
	EXPECT_EQ(Text(*plain), "1");
	// Values received this way are in effect but stay out of the player's configuration, whose
	// recorded text is still the 1 set earlier.
	EXPECT_STREQ(server->GetArchivedText(), "1");
	EXPECT_STREQ(user->GetArchivedText(), "1");
	EXPECT_EQ(server->GetFlags() & CVF_UnsafeSet, 0u);
	EXPECT_EQ(reinterpret_cast<char *>(r), text + sizeof(text));

	// Text that does not begin with a backslash is not info: the stream stays put.
	char other[] = "nothing";
	r = reinterpret_cast<uint8_t *>(other);
	C_ReadCVarInfo(&r);
	EXPECT_EQ(reinterpret_cast<char *>(r), other);
	// A compact string with a mask and no values changes nothing.
	char bare[] = "\\\\4x";
	r = reinterpret_cast<uint8_t *>(bare);
	C_ReadCVarInfo(&r);
	EXPECT_EQ(reinterpret_cast<char *>(r), bare + sizeof(bare));
}

// ---- backups ----

TEST_F(CVarTest, BackupsRestoreServerSettings)
{
	auto server = Make("cvt_bk_server", CVAR_Int, CVF_ServerInfo);
	auto demo = Make("cvt_bk_demo", CVAR_String, CVF_DemoSave);
	// The latch flag keeps it out of the backup although it is a server CVar. With no hooks
	// installed its changes still apply at once, so it shows 2 after the restore.
	auto latched = Make("cvt_bk_latch", CVAR_Int, CVF_ServerInfo | CVF_Latch);
	auto plain = Make("cvt_bk_plain", CVAR_Int);
	SetText(*server, "1");
	SetText(*demo, "a");
	SetText(*latched, "1");
	SetText(*plain, "1");
	C_BackupCVars();
	SetText(*server, "2");
	SetText(*demo, "b");
	SetText(*latched, "2");
	SetText(*plain, "2");
	C_RestoreCVars();
	EXPECT_EQ(Text(*server), "1");
	EXPECT_EQ(Text(*demo), "a");
	EXPECT_EQ(Text(*latched), "2");
	EXPECT_EQ(Text(*plain), "2");
	C_RestoreCVars(); // the list is empty now
	SetText(*server, "3");
	C_BackupCVars();
	// Drops the saved 3, so the following restore finds nothing to put back and the 4 stays.
	C_ForgetCVarBackup();
	SetText(*server, "4");
	C_RestoreCVars();
	EXPECT_EQ(Text(*server), "4");
}

// ---- console commands ----

TEST_F(CVarTest, CommandUsageAndUnknownNames)
{
	struct Case
	{
		const char *Command;
		const char *Output;
	};
	// Too many arguments give the usage text just as too few do. unset is silent about an unknown
	// name but refuses a declared CVar, and toggle says nothing in either failing case.
	const Case cases[] = {
	    {"set", "usage: set <variable> <value>\n"},
	    {"set a", "usage: set <variable> <value>\n"},
	    {"set a b c", "usage: set <variable> <value>\n"},
	    {"unset", "usage: unset <variable>\n"},
	    {"unset a b", "usage: unset <variable>\n"},
	    {"unset cvt_nosuch", ""},
	    {"unset cvt_declint", "Cannot unset cvt_declint\n"},
	    {"resetcvar", "usage: resetcvar <variable>\n"},
	    {"resetcvar cvt_nosuch", "No such variable: cvt_nosuch\n"},
	    {"get", "get: need variable name\n"},
	    {"get cvt_nosuch", "\"cvt_nosuch\" is unset\n"},
	    {"get cvt_declstr", "\"cvt_declstr\" is \"hello\"\n"},
	    {"toggle", ""},
	    {"toggle cvt_nosuch", ""},
	};
	for (const Case &c : cases)
	{
		Printed.clear();
		ExecuteCommandText(c.Command);
		EXPECT_EQ(Printed, c.Output) << c.Command;
	}
	// None of the rows above may create the CVar as a side effect of asking for it.
	EXPECT_EQ(FindConsoleVariable("cvt_nosuch"), nullptr);
}

TEST_F(CVarTest, SetCreatesAndUnsetDeletes)
{
	ExecuteCommandText("set cvt_fresh 12");
	FBaseCVar *var = FindConsoleVariable("cvt_fresh");
	ASSERT_NE(var, nullptr);
	EXPECT_EQ(var->GetRealType(), CVAR_String);
	EXPECT_EQ(var->GetFlags() & (CVF_Created | CVF_Unsettable), CVF_Created | CVF_Unsettable);
	EXPECT_EQ(Text(*var), "12");
	Printed.clear();
	ExecuteCommandText("cvarlist cvt_fresh");
	EXPECT_EQ(Printed, " C*   cvt_fresh = 12\n1 cvars\n");
	Printed.clear();
	// The plain listing leaves out CVars created from the console and still shows the declared
	// ones, as "name : value".
	ExecuteCommandText("cvarlistplain");
	EXPECT_EQ(Printed.find("cvt_fresh"), std::string::npos);
	EXPECT_NE(Printed.find("cvt_declstr : hello\n"), std::string::npos);
	ExecuteCommandText("unset cvt_fresh");
	EXPECT_EQ(FindConsoleVariable("cvt_fresh"), nullptr);
}

TEST_F(CVarTest, ToggleStoresTheNegatedTruthValue)
{
	FIntCVar var("cvt_toggle", 5, 0);
	Printed.clear();
	// The number is not remembered: 5 becomes 0, and the second toggle gives 1, not 5. The message
	// shows the truth value instead of the stored int.
	ExecuteCommandText("toggle cvt_toggle");
	EXPECT_EQ(var.GetValue(), 0);
	EXPECT_EQ(Printed, "\"cvt_toggle\" = \"false\"\n");
	Printed.clear();
	ExecuteCommandText("toggle cvt_toggle");
	EXPECT_EQ(var.GetValue(), 1);
	EXPECT_EQ(Printed, "\"cvt_toggle\" = \"true\"\n");
}

TEST_F(CVarTest, ResetcvarRestoresTheDefault)
{
	FStringCVar var("cvt_resetcmd", "start", 0);
	ExecuteCommandText("cvt_resetcmd other");
	EXPECT_STREQ(var.GetText(), "other");
	ExecuteCommandText("resetcvar cvt_resetcmd");
	EXPECT_STREQ(var.GetText(), "start");
	EXPECT_TRUE(var.IsDefault());
}

TEST_F(CVarTest, ListingsShowFlagLettersAndDescriptions)
{
	// The listing has one column per group of letters: A for archived, U or S for user or server
	// settings, - or L for not settable or latched, M for mod and X for hidden. All five are set
	// here, giving "AU-MX".
	FIntCVar a("cvt_lst_a", 1, CVF_Archive | CVF_UserInfo | CVF_NoSet | CVF_Mod | CVF_Hidden, nullptr,
	           "cvtfirstdesc");
	FIntCVar b("cvt_lst_b", 2, CVF_ServerInfo | CVF_Latch, nullptr, "$CVT_LIST_KEY");
	FFloatCVar c("cvt_lst_c", 0, nullptr, nullptr, 0.5f);
	// A description that starts with $ is a key into the string table. The search has to look
	// through the translated words, ignoring case, and print them in place of the key.
	GStringTable.InsertString(0, LANGID_Default, FName("CVT_LIST_KEY"), FString("translated words"));
	GStringTable.UpdateLanguage(nullptr);
	Printed.clear();
	ExecuteCommandText("cvarlist cvt_lst_?");
	// Registry order is the map's: compare as a set of lines.
	EXPECT_NE(Printed.find("AU-MX cvt_lst_a = 1\n"), std::string::npos);
	EXPECT_NE(Printed.find(" SL   cvt_lst_b = 2\n"), std::string::npos);
	EXPECT_NE(Printed.find("      cvt_lst_c = 0.5\n"), std::string::npos);
	EXPECT_NE(Printed.find("3 cvars\n"), std::string::npos);

	Printed.clear();
	ExecuteCommandText("cvarsearch TRANSLATED");
	EXPECT_EQ(Printed, " SL   cvt_lst_b = 2 // \"translated words\"\n1 cvars\n");
	Printed.clear();
	ExecuteCommandText("cvarsearch firstdesc");
	EXPECT_EQ(Printed, "AU-MX cvt_lst_a = 1 // \"cvtfirstdesc\"\n1 cvars\n");
	Printed.clear();
	ExecuteCommandText("listcvarswithoutdescription");
	EXPECT_NE(Printed.find("cvt_lst_c\n"), std::string::npos);
	EXPECT_EQ(Printed.find("cvt_lst_a\n"), std::string::npos);
	GStringTable.DeleteString(LANGID_Default, FName("CVT_LIST_KEY"));
}

TEST_F(CVarTest, CommandWordNamingACVarShowsOrSetsIt)
{
	FIntCVar var("cvt_word", 3, 0);
	// A CVar's name works as a command that sets it, with the same number parsing as set: 0x20 is
	// stored as 32.
	ExecuteCommandText("cvt_word 0x20");
	EXPECT_EQ(var.GetValue(), 32);
}

TEST_F(CVarTest, DeleteByMaskRemovesOnlyThoseCVars)
{
	FBaseCVar *mod = C_CreateCVar("cvt_del_mod", CVAR_Int, CVF_Mod | CVF_Archive);
	// Shares CVF_Archive with the other CVar but lacks CVF_Mod, so it would vanish too if the
	// deletion looked at anything beyond the given mask.
	auto keep = Make("cvt_del_keep", CVAR_Int, CVF_Archive);
	ASSERT_NE(mod, nullptr);
	C_DeleteCVars(CVF_Mod);
	EXPECT_EQ(FindConsoleVariable("cvt_del_mod"), nullptr);
	EXPECT_EQ(FindConsoleVariable("cvt_del_keep"), keep.get());
}
