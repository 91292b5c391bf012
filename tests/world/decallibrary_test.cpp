// The decal library: DECALDEF templates, groups, generators, animators and colour ramps, the
// errors of each statement, redefinitions and numbers, and reading every lump of the directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/world/decallibrary.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "objtest_env.h"
#include "framework/utility/printf.h"
#include "testfiles.h"

namespace
{
	// Gathers the text the library prints during a test. It sits at namespace scope because the
	// hook is a plain function, with no fixture to reach.
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return 0;
	}

	PClassInfo *ShooterClass()
	{
		// Built on the first call and kept for the whole run, so whatever a test writes into the
		// class's defaults is still there for the next one.
		static PClassInfo *cls = []
		{
			// The object model has to be up before a class can be derived from AActor.
			ObjTest::EnsureObjectModel();
			// The size is AActor's own, as the class adds no fields; that lets its defaults be
			// read as a plain AActor.
			PClassInfo *c = RUNTIME_CLASS(AActor)->CreateDerivedClass(FName("DecalTestShooter"),
			                                                          RUNTIME_CLASS(AActor)->Size);
			InitializeActorDefaults(c);
			return c;
		}();
		return cls;
	}

	AActor *ShooterDefaults()
	{
		return reinterpret_cast<AActor *>(ShooterClass()->Defaults);
	}

	// Gives each test a library of its own, while the print hook and the shooter class are shared
	// by the whole program and so have to be put back by hand.
	class DecalLib : public ::testing::Test
	{
	protected:
		FDecalLibrary Lib;
		PrintStringFunc OldHook = nullptr;

		void SetUp() override
		{
			Printed.clear();
			OldHook = SetPrintStringHook(Capture);
			// Cleared before and after each test: a generator left in the shared defaults would
			// point into the library of a finished test.
			ShooterDefaults()->DecalGenerator = nullptr;
		}
		void TearDown() override
		{
			SetPrintStringHook(OldHook);
			ShooterDefaults()->DecalGenerator = nullptr;
		}
		// The message of the error reading raises, "" when none.
		std::string Read(const std::string &text)
		{
			// Only recoverable errors become text, so comparing the result with "" proves that the
			// whole script was accepted. Statements read before an error are not undone here.
			try
			{
				Lib.ReadDecals("DECALDEF", FString(text.c_str()));
			}
			catch (const CRecoverableError &error)
			{
				return error.what();
			}
			return "";
		}
		const FDecalTemplate *Template(const char *name)
		{
			// Null both for a name nobody defined and for a name that belongs to a group, since
			// the cast accepts nothing but templates.
			return dynamic_cast<const FDecalTemplate *>(Lib.FindNode(FName(name)));
		}
	};
} // namespace

TEST_F(DecalLib, APicOnlyDecalTakesTheDefaultsAndScalesAreClamped)
{
	ASSERT_EQ(Read("decal Plain { pic NOPIC }\n"
	               "decal Tiny 12 { x-scale 0 y-scale 1000 translucent 0.5 flipx fullbright randomflipy }\n"),
	          "");
	const FDecalTemplate *plain = Template("Plain");
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(plain->ScaleX, 1.0);
	EXPECT_EQ(plain->ScaleY, 1.0);
	EXPECT_EQ(plain->Alpha, 1.0);
	// The two decals' styles differ in the last member alone: 2 here, 0 for the translucent one
	// below.
	EXPECT_EQ(plain->RenderStyle, (FBlendStyle{1, 2, 3, 2}));
	EXPECT_EQ(plain->RenderFlags, 0x1000);
	EXPECT_EQ(plain->ID, 0);
	EXPECT_EQ(plain->PicNum, -1); // no texture service: the picture stays invalid

	const FDecalTemplate *tiny = Template("tiny"); // names ignore case
	ASSERT_NE(tiny, nullptr);
	// Scales are held between 1/256 and 256, so the 0 in the script becomes 1/256 and the 1000
	// becomes 256.
	EXPECT_EQ(tiny->ScaleX, 1.0 / 256);
	EXPECT_EQ(tiny->ScaleY, 256.0);
	EXPECT_EQ(tiny->Alpha, 0.5);
	EXPECT_EQ(tiny->RenderStyle, (FBlendStyle{1, 2, 3, 0}));
	// 0x1000 is set on the plain decal as well; the other three bits come from flipx, fullbright
	// and randomflipy.
	EXPECT_EQ(tiny->RenderFlags, 0x1000 | 0x0001 | 0x0010 | 0x0200);
	EXPECT_EQ(Lib.GetDecalByNum(12), tiny);
	EXPECT_EQ(Lib.GetDecalByName("TINY"), tiny);
	EXPECT_EQ(Lib.GetDecalByName(nullptr), nullptr);
	EXPECT_EQ(Lib.GetDecalByName("Absent"), nullptr);
	// An ID of 0 means "no number", so asking for 0 must not return Plain, whose ID is 0.
	EXPECT_EQ(Lib.GetDecalByNum(0), nullptr);
	EXPECT_EQ(Lib.GetDecalByNum(13), nullptr);
}

TEST_F(DecalLib, ScriptErrorsNameTheirCause)
{
	const struct
	{
		const char *text;
		const char *message;
	} cases[] = {
	    {"decal A 0 { }", "Decal ID must be between 1 and 65535"},
	    {"decal A 70000 { }", "Decal ID must be between 1 and 65535"},
	    {"decal A -1 { }", "Decal ID must be between 1 and 65535"},
	    {"splat A { }", "Unknown decaldef keyword 'splat'"},
	    {"decal A { sparkle }", "sparkle"},
	    {"decalgroup G { Missing 1 }", "Missing has not been defined"},
	    {"generator NoSuchClassHere A", "NoSuchClassHere is not an actor."},
	    {"generator DecalTestShooter NoSuchDecal", "NoSuchDecal has not been defined."},
	    {"fader F { DecayRate 1 }", "Unknown fader parameter 'DecayRate'"},
	    {"stretcher S { GoalZ 1 }", "Unknown stretcher parameter 'GoalZ'"},
	    {"slider S { DistZ 1 }", "Unknown slider parameter 'DistZ'"},
	    {"colorchanger C { Tint red }", "Unknown color changer parameter 'Tint'"},
	    {"combiner C { Nothing }", "Undefined animator Nothing"},
	    {"decal A", "unexpected end of file"},
	};
	for (const auto &c : cases)
	{
		// A fresh library for each case, as most of them reuse the name A and a definition left
		// behind could change which error comes up.
		FDecalLibrary lib;
		std::string error;
		try
		{
			lib.ReadDecals("DECALDEF", FString(c.text));
		}
		catch (const CRecoverableError &e)
		{
			error = e.what();
		}
		// Searched for as a part of the text, because the full message may also carry the lump and
		// line.
		EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
	}
}

TEST_F(DecalLib, GroupThresholdsFollowTheWeightsAndEmptyGroupsPickNothing)
{
	// G lists B first, yet A heads its chain below. A weight of 65536 leaves Empty without a
	// single choice, and Outer has only Empty to offer.
	ASSERT_EQ(Read("decal A { } decal B { }\n"
	               "decalgroup G { B 3 A 1 }\n"
	               "decalgroup Empty { A 65536 }\n"
	               "decalgroup Outer { Empty 1 }\n"),
	          "");
	auto *group = dynamic_cast<FDecalGroup *>(Lib.FindNode(FName("G")));
	ASSERT_NE(group, nullptr);
	const FDecalChoice *first = group->Choices;
	ASSERT_NE(first, nullptr);
	ASSERT_NE(first->Next, nullptr);
	EXPECT_EQ(first->Member, Lib.FindNode(FName("A")));
	// Thresholds spread the running sum of the weights over 256 values, less one. A has 1 of 4, so
	// 256 * 1 / 4 - 1 = 63; B brings the sum to 4 of 4, which gives 255.
	EXPECT_EQ(first->Threshold, 63);
	EXPECT_EQ(first->Next->Member, Lib.FindNode(FName("B")));
	EXPECT_EQ(first->Next->Threshold, 255);
	EXPECT_EQ(group->ChoiceFor(0), first);
	// The threshold itself still belongs to its choice: 0 to 63 pick A, 64 to 255 pick B, a
	// quarter against three quarters.
	EXPECT_EQ(group->ChoiceFor(63), first);
	EXPECT_EQ(group->ChoiceFor(64), first->Next);
	EXPECT_EQ(group->ChoiceFor(255), first->Next);

	EXPECT_EQ(dynamic_cast<FDecalGroup *>(Lib.FindNode(FName("Empty")))->Choices, nullptr);
	EXPECT_EQ(Lib.GetDecalByName("Empty"), nullptr);
	// The lookup follows a group inside a group, and an empty one at the end gives null instead of
	// a decal.
	EXPECT_EQ(Lib.GetDecalByName("Outer"), nullptr);
	const FDecalTemplate *picked = Lib.GetDecalByName("G");
	// The pick is random, so either member is right.
	EXPECT_TRUE(picked == Template("A") || picked == Template("B"));
}

TEST_F(DecalLib, ARedefinitionKeepsGroupsLowerDecalsAndGeneratorsPointingAtIt)
{
	// A is referred to in three ways, as a lower decal, a group member and a generator, before the
	// last statement defines it again.
	ASSERT_EQ(Read("decal A 7 { x-scale 2 }\n"
	               "decal Top { lowerdecal A }\n"
	               "decalgroup G { A 1 }\n"
	               "generator DecalTestShooter A\n"
	               "decal A { x-scale 3 }\n"),
	          "");
	const FDecalTemplate *a = Template("A");
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a->ScaleX, 3.0);
	EXPECT_EQ(a->ID, 0); // redefined without a number: the name has none any more
	EXPECT_EQ(Lib.GetDecalByNum(7), nullptr);
	EXPECT_EQ(Template("Top")->LowerDecal, a);
	EXPECT_EQ(dynamic_cast<FDecalGroup *>(Lib.FindNode(FName("G")))->Choices->Member, a);
	EXPECT_EQ(ShooterDefaults()->DecalGenerator, a);
	// The template's list of classes using it has to move along with the generator, with the
	// shooter in it exactly once.
	ASSERT_EQ(a->UserClasses.Size(), 1u);
	EXPECT_EQ(a->UserClasses[0], ShooterClass());

	// A number claimed again belongs to the newest claimant.
	ASSERT_EQ(Read("decal First 9 { } decal Second 9 { }"), "");
	EXPECT_EQ(Lib.GetDecalByNum(9), Template("Second"));
	// The older claimant loses its ID too, so a template's ID and the lookup by number never
	// disagree.
	EXPECT_EQ(Template("First")->ID, 0);
}

TEST_F(DecalLib, AGroupRedefinedToContainItselfResolvesToNothing)
{
	// The first definition gives the second one an existing G to name; a group naming an unknown
	// decal is an error.
	ASSERT_EQ(Read("decal A { } decalgroup G { A 1 } decalgroup G { G 1 }"), "");
	auto *group = dynamic_cast<FDecalGroup *>(Lib.FindNode(FName("G")));
	ASSERT_NE(group, nullptr);
	// The group really holds itself, so a lookup that simply followed members would never end. It
	// has to give up and return null.
	EXPECT_EQ(group->Choices->Member, group);
	EXPECT_EQ(Lib.GetDecalByName("G"), nullptr);
}

TEST_F(DecalLib, GeneratorsOptionalAndNone)
{
	// With "optional" an unknown class is passed over without an error, and the statement after it
	// still takes effect.
	ASSERT_EQ(Read("decal A { }\n"
	               "generator optional NoSuchClassHere A\n"
	               "generator DecalTestShooter A\n"),
	          "");
	EXPECT_EQ(ShooterDefaults()->DecalGenerator, Lib.FindNode(FName("A")));
	ASSERT_EQ(Read("generator DecalTestShooter none"), "");
	EXPECT_EQ(ShooterDefaults()->DecalGenerator, nullptr);
	// Set by hand so that the null below can only come from the statement. With "optional" an
	// unknown decal acts like "none".
	ShooterDefaults()->DecalGenerator = Lib.FindNode(FName("A"));
	ASSERT_EQ(Read("generator optional DecalTestShooter Unknown"), "");
	EXPECT_EQ(ShooterDefaults()->DecalGenerator, nullptr);
}

TEST_F(DecalLib, AnimatorsStoreTicsAndTheLatestOfANameWins)
{
	ASSERT_EQ(Read("fader Fade { DecayStart 0.5 DecayTime 1e30 }\n"
	               "fader Fade { decaytime 2 }\n"
	               "stretcher Flat { StretchTime 1 }\n"
	               "stretcher Grow { GoalX 0 }\n"
	               "slider Slide { DistX 4 DistY 0 }\n"
	               "colorchanger Tint { Color \"ff 00 00\" FadeTime 1 }\n"
	               "combiner Both { Fade Grow }\n"
	               "decal D { animator Flat }\n"
	               "decal E { animator Both }\n"),
	          "");
	// Flat sets a time but no goal and Slide has no usable distance, so neither is stored.
	ASSERT_EQ(Lib.Animators.Size(), 5u); // two faders, Grow, Tint, Both
	auto *first = dynamic_cast<FDecalFaderAnim *>(Lib.Animators[0]);
	ASSERT_NE(first, nullptr);
	// Times are given in seconds and kept as whole tics, 35 to the second: 0.5 * 35 = 17.5 is cut
	// to 17, and the 2 seconds below become 70.
	EXPECT_EQ(first->DecayStart, 17);
	EXPECT_EQ(first->DecayTime, INT32_MAX); // huge seconds saturate
	auto *latest = dynamic_cast<FDecalFaderAnim *>(Lib.FindAnimator(FName("fade")));
	ASSERT_NE(latest, nullptr);
	// The older fader stays in the array, so a pointer to it remains good, while lookup by name
	// finds the newer one.
	EXPECT_NE(latest, first);
	EXPECT_EQ(latest->DecayTime, 70);
	auto *grow = dynamic_cast<FDecalStretcherAnim *>(Lib.FindAnimator(FName("Grow")));
	ASSERT_NE(grow, nullptr);
	EXPECT_EQ(grow->GoalX, 1.0 / 256);
	// -1 marks a goal the script did not set. It has to differ from a goal of 0, which is raised
	// to 1/256 as above.
	EXPECT_EQ(grow->GoalY, -1.0);
	EXPECT_EQ(Lib.FindAnimator(FName("Slide")), nullptr);
	auto *tint = dynamic_cast<FDecalColorerAnim *>(Lib.FindAnimator(FName("Tint")));
	ASSERT_NE(tint, nullptr);
	EXPECT_EQ(tint->GoalColor, 0xff0000u);
	EXPECT_EQ(tint->FadeTime, 35);
	auto *both = dynamic_cast<FDecalCombinerAnim *>(Lib.FindAnimator(FName("Both")));
	ASSERT_NE(both, nullptr);
	ASSERT_EQ(both->NumAnimators, 2u);
	// A combiner keeps only a start index and a count into one array shared by all combiners; its
	// members lie there in script order.
	EXPECT_EQ(Lib.CombinerMembers[both->FirstAnimator], latest);
	EXPECT_EQ(Lib.CombinerMembers[both->FirstAnimator + 1], grow);

	EXPECT_NE(Printed.find("DistX in slider decal Slide is unsupported\n"), std::string::npos);
	EXPECT_NE(Printed.find("Unable to find animator Flat"), std::string::npos) << Printed;
	// A missing animator is only reported: the decal is still defined, just without one.
	EXPECT_EQ(Template("D")->Animator, nullptr);
	EXPECT_EQ(Template("E")->Animator, both);
}

TEST_F(DecalLib, ColourRampsAreSharedAndTheTwoHundredFiftySeventhGetsNone)
{
	// Each ramp ends at a colour of its own: "00 00 01", "00 01 01" ... "01 00 01" (two hex digits
	// a component, as colour text reads only the first two).
	std::string text;
	for (int i = 0; i < 257; i++)
	{
		char end[16];
		snprintf(end, sizeof(end), "%02x %02x 01", i >> 8, i & 255);
		text += "decal R" + std::to_string(i) + " { colors \"00 00 00\" \"" + end + "\" }\n";
	}
	text += "decal Again { colors \"00 00 00\" \"0 0 01\" }\n";
	ASSERT_EQ(Read(text), "");
	EXPECT_EQ(Template("R0")->Translation, 0x50000u);
	// A translation is 0x50000 with the ramp's index in the low bits, so the 256 ramps take
	// indices 0 to 255 and R256 falls back to 0, no translation.
	EXPECT_EQ(Template("R255")->Translation, 0x50000u | 255);
	EXPECT_EQ(Template("R256")->Translation, 0u);
	// "0 0 01" is the same colour as R0's "00 00 01", so the existing ramp is found and shared
	// even though the table is already full.
	EXPECT_EQ(Template("Again")->Translation, 0x50000u);
	// 256 ramps of 256 entries each; the refused ramp adds nothing.
	EXPECT_EQ(Lib.TranslationStore.Size(), 65536u);
	EXPECT_NE(Printed.find("Too many decal translations defined\n"), std::string::npos);
}

TEST_F(DecalLib, ReadAllReadsEveryLumpInOrderAndResolvesTheClassesNames)
{
	testsupport::TempDir dir;
	const std::string base = dir.Folder("base");
	dir.File("base/readme.txt", testsupport::Bytes(""));
	const std::string one = dir.File(
	    "one.wad", testsupport::BuildWad({{"DECALDEF", testsupport::Bytes("decal Shot 3 { x-scale 2 }")}}));
	const std::string two = dir.File(
	    "two.wad", testsupport::BuildWad({{"DECALDEF", testsupport::Bytes("decal Shot { x-scale 4 }")}}));
	TDynArray<FString> files;
	// The order matters: two.wad comes after one.wad, so its Shot replaces the first, giving scale
	// 4 and dropping number 3.
	for (const std::string &path : {base, one, two})
		files.Push(FString(path.c_str()));
	ASSERT_TRUE(fileSystem.Initialize(files));

	AllActorClasses.Push(ShooterClass());
	// Until the decals are read, the generator field holds a name index in place of a pointer, and
	// must not be followed. ReadAllDecals swaps it for the decal of that name, or for null.
	ShooterDefaults()->DecalGenerator = reinterpret_cast<FDecalBase *>(intptr_t(FName("Shot").GetIndex()));
	Lib.ReadAllDecals();
	const FDecalTemplate *shot = Lib.GetDecalByName("Shot");
	ASSERT_NE(shot, nullptr);
	EXPECT_EQ(shot->ScaleX, 4.0);
	EXPECT_EQ(Lib.GetDecalByNum(3), nullptr);
	EXPECT_EQ(ShooterDefaults()->DecalGenerator, shot);

	// A name no lump defines ends as no generator.
	ShooterDefaults()->DecalGenerator =
	    reinterpret_cast<FDecalBase *>(intptr_t(FName("NeverDefined").GetIndex()));
	Lib.ReadAllDecals();
	EXPECT_EQ(ShooterDefaults()->DecalGenerator, nullptr);
	AllActorClasses.Pop();

	// An error names the lump and the line.
	const std::string bad =
	    dir.File("bad.wad", testsupport::BuildWad({{"DECALDEF", testsupport::Bytes("\n\ndecal X 0 { }")}}));
	files.Push(FString(bad.c_str()));
	ASSERT_TRUE(fileSystem.Initialize(files));
	std::string error;
	try
	{
		Lib.ReadAllDecals();
	}
	catch (const CRecoverableError &e)
	{
		error = e.what();
	}
	EXPECT_NE(error.find("DECALDEF"), std::string::npos) << error;
	EXPECT_NE(error.find("3"), std::string::npos) << error;
	EXPECT_NE(error.find("Decal ID must be between 1 and 65535"), std::string::npos) << error;
}
