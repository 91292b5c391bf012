// The DeHackEd loader against fixture classes: a small DEHSUPP in a test archive mounted as file
// 0 numbers them, and patch snippets written here change them. Hostile patches must end in
// messages, never in a crash or a read outside the patch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "framework/console/cvars.h"
#include "simulation/gamedata/dehacked/dehacked.h"
#include "dehsnapshot.h"
#include "gamedatatest.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/services/soundservice.h"
#include "declaredcvars.h"

// LoosePatchLumpsFollowDehload sets this variable for its cases and puts it back to 0 at the end.
EXTERN_CVAR(Int, dehload);

namespace
{
	using GameDataTest::FixtureClass;

	// The number and order of states here must match the StateMap in Support. DTZombie has 2 for
	// Spawn, 4 for See, 3 for Missile and 2 for Death, 11 in all, so its own index 0 is Spawn, 2
	// is See, 6 is Missile and 9 is Death. One more letter in a frame line would shift the later
	// frame numbers in the tests.
	const char *const Classes = R"(
class DTMarine : Actor
{
	States { Spawn: PLAY A -1; Stop; }
}
class DTZombie : Actor
{
	Default { Health 20; Radius 20; Height 56; Speed 8; +SOLID +SHOOTABLE +COUNTKILL }
	States
	{
	Spawn: POSS AB 10 A_Look; Loop;
	See: POSS AABB 4 A_Chase; Loop;
	Missile: POSS E 10 A_FaceTarget; POSS F 8; POSS E 8; Goto See;
	Death: POSS H 5; POSS I -1; Stop;
	}
}
class DTMedikit : Inventory
{
	Default { +SPECIAL }
	States { Spawn: MEDI A -1; Stop; }
}
class DTHanger : Actor
{
	Default { Height 10; +NOGRAVITY }
	States { Spawn: HANG A -1; Stop; }
}
class DTGun : Weapon
{
	Default { Weapon.AmmoType "DTMedikit"; }
	States
	{
	Ready: PISG A 1; Loop;
	Deselect: PISG A 1; Loop;
	Select: PISG A 1; Loop;
	Fire: PISG A 4; PISG B 6; Goto Ready;
	}
}
)";

	// The ammunition classes; the base class is declared here while the base archive has none.
	const char *const AmmoBase = R"(
class Ammo : Inventory
{
	int BackpackAmount;
	int BackpackMaxAmount;
}
)";
	// The amounts are multiples of the clip's 10: the box holds 5 clips and the rifle gives 2.
	// AmmoChangesScaleWeaponsAndSubclasses works out its expected numbers from these ratios.
	const char *const AmmoClasses = R"(
class DTClip : Ammo
{
	Default { Inventory.Amount 10; Inventory.MaxAmount 200; }
	States { Spawn: CLIP A -1; Stop; }
}
class DTClipBox : DTClip
{
	Default { Inventory.Amount 50; }
}
class DTRifle : Weapon
{
	Default { Weapon.AmmoType "DTClip"; Weapon.AmmoGive 20; }
	States { Ready: PISG A 1; Loop; Deselect: PISG A 1; Loop; Select: PISG A 1; Loop; Fire: PISG A 4; Goto Ready; }
}
)";

	// Frames: DTMarine 1, DTZombie 2-12, DTMedikit 13, DTHanger 14, DTGun 15-19.
	const char *const Support = R"(
ActionList { NULL, Look, Chase, FaceTarget };
OrgHeights { 56, 56, 16, 77 };
CodePConv { 1, 3, 8 };
OrgSprNames { TNT1, PLAY, POSS, MEDI, HANG, PISG };
StateMap { DTMarine, Spawn, 1, DTZombie, Spawn, 11, DTMedikit, Spawn, 1, DTHanger, Spawn, 1, DTGun, Ready, 5 };
SoundMap { "dt/alert", "dt/pain" };
InfoNames { DTMarine, DTZombie, DTMedikit, DTHanger };
ThingBits { 0, 0, SPECIAL, 1, 0, SOLID, 2, 0, SHOOTABLE, 8, 0, SPAWNCEILING, 16, 0, MISSILE, 18, 0, SHADOW,
	22, 0, COUNTKILL, 30, 0, FRIEND, 2, 1, TRANSLUCENT };
RenderStyles { 1, Normal, 4, OptFuzzy, 6, Translucent };
WeaponNames { DTGun, DTRifle };
AmmoNames { DTClip };
Aliases { };
)";

	// Made with tools/make-dehtexts.py from "DTSENTENCE<TAB>The  purple Walrus\nsings at dawn.".
	const char *const Digests = "# name, length, digest\nDTSENTENCE\t32\td4aa3d68c6fe18df\n";

	// Gives fixed indexes to three sound names, so that a test can compare a class's sound with a
	// plain number: 1 for dt/alert and 2 for dt/pain, in the order of the SoundMap in Support.
	// Other names give 0.
	class FFakeSounds : public FNullSoundService
	{
	public:
		int FindSound(const char *name) override
		{
			// strcmp must not be given a null pointer, so this check has to stay first.
			if (name == nullptr) return 0;
			if (strcmp(name, "dt/alert") == 0) return 1;
			if (strcmp(name, "dt/pain") == 0) return 2;
			if (strcmp(name, "weapons/sawidle") == 0) return 3;
			return 0;
		}
	};
	// The service is given the address of this object, so it lives at namespace scope and outlasts
	// the single fixtures.
	FFakeSounds FakeSounds;

	// Builds a folder name from the purpose, the running test and the process id, such as
	// base_FrameKeys_4242 at its end, so test processes that run side by side do not write into
	// one another's folders. It needs a running test: outside one, current_test_info() gives null.
	std::filesystem::path TestFolder(const char *what)
	{
		return std::filesystem::temp_directory_path() /
		       ("tarvex_deh_" + std::string(what) + "_" +
		        ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
		        std::to_string(getpid()));
	}

	// Holds the state of the fixture classes from before the first patch. SetUp calls it early for
	// that reason, and TearDown restores from it after each test. The classes must exist by the
	// first call.
	std::vector<DehSnapshot::FClassSnapshot> &Snapshots()
	{
		static std::vector<DehSnapshot::FClassSnapshot> snapshots;
		// Taken again over a new compile of the classes (after a registry shutdown).
		static int takenIn = 0;
		if (takenIn != BaseArchiveInRegistry)
		{
			takenIn = BaseArchiveInRegistry;
			snapshots.clear();
			// This is an EXPECT because the ASSERT macros return without a value, which does not
			// compile in a function that returns a reference.
			EXPECT_TRUE(DehSnapshot::Take(snapshots, {"DTMarine", "DTZombie", "DTMedikit", "DTHanger",
			                                          "DTGun", "DTClip", "DTClipBox", "DTRifle"}));
		}
		return snapshots;
	}

	// The classes, the sprite list and the loader's settings are shared by the tests of one
	// process. SetUp therefore records them or resets them before a test applies patches, and
	// TearDown puts them back.
	class DehackedTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			GameDataTest::EnsureBaseArchive();
			FixtureClass(Classes, "DTMarine");
			// A second Ammo class must not be declared when one is already there. The class has to
			// exist before AmmoClasses is compiled, since DTClip derives from it.
			if (PClassInfo::FindClass("Ammo") == nullptr) FixtureClass(AmmoBase, "Ammo");
			FixtureClass(AmmoClasses, "DTClip");
			// The result is not used here; the call makes sure the snapshot is taken while the
			// classes are still unpatched.
			Snapshots();
			SoundService.Install(&FakeSounds);
			Mount({{"DEHSUPP", Support}, {"DEHTEXTS", Digests}});
			Deh_ResetForTests();
			// Sprites are recorded afresh for each test, unlike the class snapshot, which is kept
			// until the classes are compiled again.
			Sprites = DehSnapshot::TakeSprites();
		}
		void TearDown() override
		{
			Deh_ResetForTests();
			DehSnapshot::Restore(Snapshots());
			// A patch's texts rename the sprites themselves, which the later tests read by name.
			DehSnapshot::RestoreSprites(Sprites);
			SoundService.Install(nullptr);
			for (const auto &folder : Folders)
				std::filesystem::remove_all(folder);
		}

		// Mounts folders of lumps, the first as file 0.
		void Mount(const std::map<std::string, std::string> &base,
		           const std::map<std::string, std::string> &mod = {}, const std::string &wad = "")
		{
			// The order of this list sets the file numbers: the base folder is file 0, the mod
			// folder file 1, and the WAD comes last. Tests rely on these numbers when they load
			// from file 1 on.
			TDynArray<FString> files;
			for (const auto *lumps : {&base, &mod})
			{
				// An empty map gets no folder and so takes no file number. With no mod lumps the
				// WAD becomes file 1.
				if (lumps->empty()) continue;
				const auto folder = TestFolder(lumps == &base ? "base" : "mod");
				// A test can mount more than once under the same folder name. SetUp has already
				// put DEHTEXTS into the base folder, and without this removal a later Mount with
				// just DEHSUPP would still offer it.
				std::filesystem::remove_all(folder);
				std::filesystem::create_directories(folder);
				for (const auto &[name, text] : *lumps)
					std::ofstream(folder / name, std::ios::binary) << text;
				files.Push(FString(folder.string().c_str()));
				// The same folder can be listed more than once. That does no harm, because
				// remove_all on a path that is already gone is not an error.
				Folders.push_back(folder);
			}
			if (!wad.empty()) files.Push(FString(wad.c_str()));
			// A failed ASSERT leaves only Mount. The calling test is marked as failed but goes on.
			ASSERT_TRUE(fileSystem.Initialize(files));
			// Both ends at 0 make file 0 alone the game's own data, which
			// LumpsAndSupportDataPlaces depends on when it tells a DEHSUPP in file 0 from one in
			// file 1.
			fileSystem.IwadFirstFile = 0;
			fileSystem.IwadLastFile = 0;
		}

		// Applies a patch; what it printed.
		std::string Apply(const std::string &text, bool *applied = nullptr)
		{
			// The capture must be in place before the patch is processed, since the messages are
			// printed during that call. The text is passed with its size, so a patch may hold null
			// characters. The caller gets the success flag only when it gives a pointer for it.
			ObjTest::FCapture capture;
			const bool ok = Deh_ProcessText("test.deh", text.data(), text.size(), 0);
			if (applied != nullptr) *applied = ok;
			return capture.Take();
		}

		static std::string Deh(const std::string &body)
		{
			return "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\n" + body;
		}

		// Returns the live defaults and not a copy, so a check sees what the patch wrote. The
		// class must exist, as the lookup result is used without a check.
		static AActor *Defaults(const char *cls)
		{
			return reinterpret_cast<AActor *>(PClassInfo::FindClass(cls)->Defaults);
		}

		// The index counts from 0 within the class, while patches use frame numbers that run over
		// the classes. For DTZombie, whose first frame is 2, Frame 8 is index 6. The index is not
		// checked against the number of states.
		static FState *Frame(const char *cls, int index)
		{
			return PClassInfo::FindClass(cls)->GetActorInfo()->OwnedStates + index;
		}

		// Finds the function a state's ActionFunc should point to, by its name in Actor. A name
		// that is not a function there gives null, which the code pointer cases also use for a
		// state without an action, so the names have to be spelt right.
		static VMFunction *Impl(const char *func)
		{
			auto *f = dynamic_cast<PFunction *>(
			    PClassInfo::FindClass("Actor")->VMType->Symbols.FindSymbol(FName(func), true));
			return f != nullptr ? f->Variants[0].Implementation : nullptr;
		}

		// TearDown deletes these, also after a failed ASSERT, because gtest still runs it then.
		std::vector<std::filesystem::path> Folders;
		std::vector<FSpriteDef> Sprites;
	};

	// Version 2.3 is the oldest format taken and 2.2 is refused. A header needs its Doom version
	// and Patch format lines and something after them: the case that stops right after the format
	// is refused, which is why accepted cases end in a Misc line. Unknown version numbers bring a
	// warning but the patch is still applied.
	TEST_F(DehackedTest, HeaderVersionsAndSignature)
	{
		struct Case
		{
			std::string text;
			bool applied;
			// Only a part of the output has to match, so messages around it do not matter.
			const char *message;
		} cases[] = {
		    // Mods ship [STRINGS]-only lumps without any header.
		    {"[STRINGS]\nDTKEY = hello\n", true, "Patch installed"},
		    {"Patch File for DeHackEd v2.3\nDoom version = 19\nPatch format = 6\n\nMisc 0\n", true,
		     "Patch installed"},
		    {"Patch File for DeHackEd v2.2\nDoom version = 19\nPatch format = 6\n", false,
		     "\"test.deh\" is an old and unsupported DeHackEd patch"},
		    {"Patch File for DeHackEd v1.5\n", false, "is an old and unsupported"},
		    {"Patch File for DeHackEd v3.0", false, "\"test.deh\" is not a DeHackEd patch file"},
		    {"Patch File for DeHackEd v3.0\nPatch format = 6\nMisc 0\n", false,
		     "is not a DeHackEd patch file"},
		    {"Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n", false,
		     "is not a DeHackEd patch file"},
		    {"Patch File for DeHackEd v3.0\nDoom version = 99\nPatch format = 6\nMisc\n", true,
		     "Patch created with unknown DOOM version.\nAssuming version 1.9.\n"},
		    {"Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 4\nMisc\n", true,
		     "DeHackEd patch version is 4.\nUnexpected results may occur.\n"},
		    {Deh("Gizmo 4\nfoo = 1\nMisc 0\n"), true, "Unknown chunk Gizmo encountered. Skipping.\n"},
		};
		// The checks are EXPECTs, so one failing header does not hide the results of the cases
		// after it.
		for (const Case &c : cases)
		{
			bool applied = false;
			const std::string out = Apply(c.text, &applied);
			EXPECT_EQ(applied, c.applied) << c.text;
			EXPECT_NE(out.find(c.message), std::string::npos) << c.text << "\n--\n" << out;
		}
	}

	// Thing numbers count from 1 through InfoNames, so Thing 2 is DTZombie.
	TEST_F(DehackedTest, ThingKeysChangeTheClassDefaults)
	{
		// Sizes and speeds are fixed point numbers with 65536 for 1: 655360 is 10, 3670016 is 56
		// and 32768 is 0.5. A small plain speed such as 10 is taken as it is. Melee range 4259840
		// is 65, of which the class keeps 45. Bits = 67108864 is bit 26 alone; it must turn into a
		// translation and not stay in flags.
		struct Case
		{
			const char *keys;
			std::function<bool(AActor *)> check;
		} cases[] = {
		    {"Hit points = 123", [](AActor *a) { return a->health == 123; }},
		    {"Speed = 655360", [](AActor *a) { return a->Speed == 10; }},
		    {"Speed = 10", [](AActor *a) { return a->Speed == 10; }},
		    {"Width = 1310720", [](AActor *a) { return a->radius == 20; }},
		    {"Height = 3670016", [](AActor *a) { return a->Height == 56 && a->projectilepassheight == 0; }},
		    {"Bits = SOLID+SHOOTABLE", [](AActor *a) { return a->flags == (AF1_SOLID | AF1_SHOOTABLE); }},
		    {"Bits = 0", [](AActor *a) { return a->flags == 0; }},
		    {"Bits = 67108864",
		     [](AActor *a) { return a->Translation.index() == (3 << 16) && (a->flags & (1u << 26)) == 0; }},
		    {"Bits = COUNTKILL+FRIEND",
		     [](AActor *a) { return (a->flags & AF1_FRIENDLY) != 0 && (a->flags & (1u << 30)) == 0; }},
		    {"Bits = FRIEND STEALTH", [](AActor *a) { return (a->flags & AF1_FRIENDLY) == 0; }},
		    {"Bits = TRANSLUCENT", [](AActor *a) { return (a->flags2 & 4) == 0; }},
		    {"Reaction time = 4", [](AActor *a) { return a->reactiontime == 4; }},
		    {"Missile damage = 7", [](AActor *a) { return a->Damage == 7 && a->DamageFunc == nullptr; }},
		    {"Mass = 400", [](AActor *a) { return a->Mass == 400; }},
		    {"Alert sound = 1", [](AActor *a) { return a->SeeSound.index() == 1; }},
		    {"Pain sound = dt/pain", [](AActor *a) { return a->PainSound.index() == 2; }},
		    {"Translucency = 32768", [](AActor *a) { return a->Alpha == 0.5; }},
		    {"MBF21 Bits = 0", [](AActor *a) { return a->Gravity == 1 && a->MinMissileChance == 200; }},
		    {"MBF21 Bits = LOGRAV+SHORTMRANGE",
		     [](AActor *a) { return a->Gravity == 0.125 && a->maxtargetrange == 896; }},
		    {"Melee range = 4259840", [](AActor *a) { return a->meleerange == 45; }},
		};
		// The defaults are not reset between cases, so each patch meets what the earlier ones
		// left. A Bits line replaces the old flags, which is why FRIEND STEALTH must end without
		// the friendly flag that the case two lines before had set.
		for (const Case &c : cases)
		{
			const std::string out = Apply(Deh("Thing 2\n" + std::string(c.keys) + "\n"));
			EXPECT_TRUE(c.check(Defaults("DTZombie"))) << c.keys << "\n" << out;
		}
	}

	TEST_F(DehackedTest, ThingNumbersEditorNumbersAndBadValues)
	{
		// InfoNames has four entries, so 0 and 5 are the numbers just outside the range on either
		// side.
		EXPECT_NE(Apply(Deh("Thing 0\nHit points = 5\n")).find("Thing 0 out of range or invalid.\n"),
		          std::string::npos);
		EXPECT_NE(Apply(Deh("Thing 5\nHit points = 5\n")).find("Thing 5 out of range or invalid.\n"),
		          std::string::npos);
		// 99999999999 does not fit into 32 bits. The key must be reported and leave the health as
		// it was, so the value is noted before the patch.
		const int health = Defaults("DTZombie")->health;
		EXPECT_NE(Apply(Deh("Thing 2\nHit points = 99999999999\n"))
		              .find("Bad numeric constant 99999999999 for Hit points"),
		          std::string::npos);
		EXPECT_EQ(Defaults("DTZombie")->health, health);
		Apply(Deh("Thing 2\nID # = 3004\n"));
		EXPECT_EQ(PClassInfo::FindClass("DTZombie")->GetActorInfo()->DoomEdNum, 3004);
		EXPECT_NE(Apply(Deh("Thing 2\nFoo = 1\n")).find("Unknown key Foo encountered in Thing 2.\n"),
		          std::string::npos);
	}

	TEST_F(DehackedTest, ThingStatesDropsAndCeilingHeight)
	{
		// Frame 4 is index 2 of DTZombie, its first See state. Frame 13 belongs to DTMedikit, so a
		// label may lead into the states of another class. The dropped item is a thing number as
		// well: 3 is DTMedikit.
		Apply(Deh("Thing 2\nInitial frame = 4\nDeath frame = 13\ndropped item = 3\n"));
		PClassInfo *zombie = PClassInfo::FindClass("DTZombie");
		EXPECT_EQ(zombie->FindStateByString("Spawn", true), Frame("DTZombie", 2));
		EXPECT_EQ(zombie->FindStateByString("Death", true), Frame("DTMedikit", 0));
		ASSERT_NE(zombie->GetActorInfo()->DropItems, nullptr);
		EXPECT_EQ(zombie->GetActorInfo()->DropItems->Name, FName("DTMedikit"));
		// A dropped item of -1 clears the list that the patch before had made.
		Apply(Deh("Thing 2\ndropped item = -1\n"));
		EXPECT_EQ(zombie->GetActorInfo()->DropItems, nullptr);

		// A ceiling thing without a Height key takes its original height back.
		Apply(Deh("Thing 4\nBits = SPAWNCEILING\n"));
		// Thing 4 takes the fourth entry of OrgHeights, 77, in place of the class's own 10. In the
		// next patch the Height key gives 655360, which is 10, and wins over the table.
		EXPECT_EQ(Defaults("DTHanger")->Height, 77);
		Apply(Deh("Thing 4\nBits = SPAWNCEILING\nHeight = 655360\n"));
		EXPECT_EQ(Defaults("DTHanger")->Height, 10);
	}

	TEST_F(DehackedTest, FrameKeys)
	{
		// Durations are held within -1 and 32767. In 32771 the bit for 32768 means full brightness
		// and the remaining 3 is the frame letter. 64 is outside the range, so the frame goes to 0
		// and the brightness is cleared. Args9 is reported as arg 8 because the message counts
		// from 0.
		struct Case
		{
			const char *keys;
			// An empty message is found in any output, so those cases check the state alone.
			const char *message;
			std::function<bool(FState *)> check;
		} cases[] = {
		    {"Duration = 40000", "", [](FState *s) { return s->Tics == 32767; }},
		    {"Duration = -5", "", [](FState *s) { return s->Tics == -1; }},
		    {"Sprite subnumber = 32771", "",
		     [](FState *s) { return s->Frame == 3 && (s->StateFlags & STF_FULLBRIGHT) != 0; }},
		    {"Sprite subnumber = 64", "Frame 3: Subnumber must be in range [0,63]\n",
		     [](FState *s) { return s->Frame == 0 && (s->StateFlags & STF_FULLBRIGHT) == 0; }},
		    {"Args9 = 1", "Invalid frame arg 8\n", [](FState *) { return true; }},
		    {"Unknown 1 = 12\nUnknown 2 = 34", "",
		     [](FState *s) { return s->Misc1 == 12 && s->Misc2 == 34; }},
		    {"Next frame = 13", "", [](FState *s) { return s->NextState == Frame("DTMedikit", 0); }},
		    {"MBF21 Bits = SKILL5FAST", "", [](FState *s) { return (s->StateFlags & STF_FAST) != 0; }},
		    {"Wobble = 1", "Unknown key Wobble encountered in Frame 3.\n", [](FState *) { return true; }},
		};
		for (const Case &c : cases)
		{
			const std::string out = Apply(Deh("Frame 3\n" + std::string(c.keys) + "\n"));
			// Frame 3 is index 1 of DTZombie, the second Spawn state. It is not put back between
			// cases.
			FState *state = Frame("DTZombie", 1);
			EXPECT_TRUE(c.check(state)) << c.keys;
			EXPECT_TRUE((state->StateFlags & STF_DEHACKED) != 0);
			EXPECT_NE(out.find(c.message), std::string::npos) << c.keys << "\n" << out;
		}
		// The support data numbers frames 1 to 19, so 999 has no state.
		EXPECT_NE(Apply(Deh("Frame 999\nDuration = 1\n")).find("Frame 999 out of range\n"),
		          std::string::npos);
	}

	TEST_F(DehackedTest, SpriteNumbersResolveAfterTheLastPatch)
	{
		// Sprite numbers count from 0 in OrgSprNames, which makes 3 MEDI. The list has six names,
		// so 99 has none.
		Apply(Deh("Frame 2\nSprite number = 3\nFrame 3\nSprite number = 99\n"));
		// The capture starts only after Apply, so the message it holds for Frame 3 must come from
		// Deh_PostProcess. The numbers stay unresolved until then because a later patch may still
		// add sprites, as SpritesSectionGrowsTheListWithALimit does.
		ObjTest::FCapture capture;
		Deh_PostProcess();
		EXPECT_EQ(Frame("DTZombie", 0)->sprite, FindOrAddSprite("MEDI", false));
		EXPECT_NE(capture.Take().find("Frame 3: Sprite 99 out of range\n"), std::string::npos);
	}

	// In a [CODEPTR] section the name works with or without its A_ prefix. NULL takes the action
	// away, and an unknown name leaves the state with none besides printing a message. These
	// patches need no DeHackEd header.
	TEST_F(DehackedTest, CodePointersByNameAndNumber)
	{
		FState *state = Frame("DTZombie", 0);
		struct Case
		{
			const char *line;
			VMFunction *expected;
			const char *message;
		} cases[] = {
		    {"Frame 2 = Chase", Impl("A_Chase"), ""},
		    {"Frame 2 = A_FaceTarget", Impl("A_FaceTarget"), ""},
		    {"Frame 2 = NULL", nullptr, ""},
		    {"Frame 2 = Wiggle", nullptr, "\x1cGFrame 2: Unknown code pointer 'Wiggle'\n"},
		};
		for (const Case &c : cases)
		{
			const std::string out = Apply("[CODEPTR]\n" + std::string(c.line) + "\n");
			EXPECT_EQ(state->ActionFunc, c.expected) << c.line;
			EXPECT_NE(out.find(c.message), std::string::npos) << c.line << "\n" << out;
		}
		EXPECT_NE(Apply("[CODEPTR]\nFrame 999 = Look\n").find("Frame 999 out of range\n"), std::string::npos);

		// Pointer 0 (Frame 8) names the pointer whose frame is 8: index 2 of CodePConv.
		Apply(Deh("Pointer 0 (Frame 8)\nCodep Frame = 2\n"));
		// Frame 8 is index 6, the first Missile state, which had A_FaceTarget before. Codep Frame
		// 2 gives it entry 2 of ActionList, counted from 0 with NULL first: Chase.
		EXPECT_EQ(Frame("DTZombie", 6)->ActionFunc, Impl("A_Chase"));
		Apply(Deh("Pointer 1\nCodep Frame = 77\n"));
		// Pointer 1 is the second entry of CodePConv, frame 3. A Codep Frame past the end of
		// ActionList clears the action.
		EXPECT_EQ(Frame("DTZombie", 1)->ActionFunc, nullptr);
		// CodePConv has three entries, so pointers 0 to 2 exist and 3 is the first one outside.
		EXPECT_NE(Apply(Deh("Pointer 3\nCodep Frame = 1\n")).find("Pointer 3 out of range.\n"),
		          std::string::npos);
	}

	TEST_F(DehackedTest, WeaponSectionSetsLabelsAndAmmoUse)
	{
		PClassInfo *gun = PClassInfo::FindClass("DTGun");
		Apply(Deh("Weapon 0\nShooting frame = 16\nDeselect frame = 15\nAmmo use = 3\n"));
		// Frame 16 is index 1 of DTGun, whose frames start at 15.
		EXPECT_EQ(gun->FindStateByString("Fire", true), Frame("DTGun", 1));
		// The Deselect frame key of a patch sets the Select label of the class, so the names are
		// crossed here on purpose. Frame 15 is index 0.
		EXPECT_EQ(gun->FindStateByString("Select", true), Frame("DTGun", 0));
		// The ammo checks below have to come after this call, since it is the step that settles
		// the ammo use of weapons.
		Deh_PostProcess();
		// An explicit ammo use survives the post-processing.
		EXPECT_EQ(*static_cast<int *>(reinterpret_cast<DObject *>(gun->Defaults)
		                                  ->GetScriptVariable(FName("AmmoUse1"), BuiltinSInt32)),
		          3);
		// Its attacks take that use; a weapon of the tables that no patch gave a use takes what
		// each of its attacks takes.
		auto dehAmmo = [](const char *cls)
		{
			// GetScriptVariable returns an untyped pointer, so the type asked for and the cast
			// have to agree: a bool here, an int for AmmoUse1.
			return *static_cast<bool *>(reinterpret_cast<DObject *>(PClassInfo::FindClass(cls)->Defaults)
			                                ->GetScriptVariable(FName("bDehAmmo"), BuiltinBool));
		};
		EXPECT_FALSE(dehAmmo("DTGun"));
		// No patch in this test touched DTRifle, so it keeps the flag that DTGun lost through its
		// explicit ammo use.
		EXPECT_TRUE(dehAmmo("DTRifle"));
		EXPECT_NE(Apply(Deh("Weapon 9\nAmmo use = 1\n")).find("Weapon 9 out of range.\n"), std::string::npos);
	}

	TEST_F(DehackedTest, AmmoChangesScaleWeaponsAndSubclasses)
	{
		// Reads an integer field from the defaults of a class by name. The field must exist in
		// that class or a parent, because the pointer is used without a check.
		auto field = [](const char *cls, const char *name)
		{
			return *static_cast<int *>(reinterpret_cast<DObject *>(PClassInfo::FindClass(cls)->Defaults)
			                               ->GetScriptVariable(FName(name), BuiltinSInt32));
		};
		// Per ammo goes from 10 to 20, so what depends on the clip doubles too: the box from 50 to
		// 100 and the rifle's ammo from 20 to 40. The backpack maximum is twice the new maximum,
		// 600, and the box takes over the 300.
		Apply(Deh("Ammo 0\nPer ammo = 20\nMax ammo = 300\n"));
		EXPECT_EQ(field("DTClip", "Amount"), 20);
		EXPECT_EQ(field("DTClip", "BackpackAmount"), 20);
		EXPECT_EQ(field("DTClip", "BackpackMaxAmount"), 600);
		EXPECT_EQ(field("DTClipBox", "Amount"), 100);
		EXPECT_EQ(field("DTClipBox", "MaxAmount"), 300);
		EXPECT_EQ(field("DTRifle", "AmmoGive1"), 40);

		// An ammo type beyond the list is entry 5, here none: the weapon uses nothing.
		Apply(Deh("Weapon 1\nAmmo type = 12\nAmmo use = 2\n"));
		// The use of 2 in the same section does not count once the weapon has no ammo type.
		EXPECT_EQ(field("DTRifle", "AmmoUse1"), 0);
		Apply(Deh("Weapon 1\nAmmo type = 0\n"));
		// With the clip as its ammo again, the rifle gives 40, two clips of 20.
		EXPECT_EQ(field("DTRifle", "AmmoGive1"), 40);
		EXPECT_NE(Apply(Deh("Ammo 4\nPer ammo = 1\n")).find("Ammo 4 out of range.\n"), std::string::npos);
	}

	// The mod folder holds two loose patches and a text file with the same content as the first.
	// With dehload 0 neither patch is applied, with 1 both are, and with 2 only the last, b.bex. A
	// DEHACKED lump is applied in place of the loose ones, as the last case shows. The text file
	// does not count in any case.
	TEST_F(DehackedTest, LoosePatchLumpsFollowDehload)
	{
		const std::string a = Deh("Misc\nInitial Health = 101\n");
		const std::string b = Deh("Misc\nInitial Bullets = 77\n");
		struct Case
		{
			int dehload;
			bool dehacked;
			// 100 health and 50 bullets are the values after a reset, so they stand for a patch
			// that was not applied.
			int health, bullets, applied;
		} cases[] = {
		    {0, false, 100, 50, 0}, {1, false, 101, 77, 2}, {2, false, 100, 77, 1}, {2, true, 100, 50, 1}};
		// The variable has to be registered before the loop assigns to it.
		testsupport::RegisterDeclaredCVarsOnce();
		for (const Case &c : cases)
		{
			std::map<std::string, std::string> mod = {{"a.deh", a}, {"b.bex", b}, {"c.txt", a}};
			if (c.dehacked) mod["DEHACKED"] = Deh("Misc\nMax Health = 150\n");
			Mount({{"DEHSUPP", Support}}, mod);
			// Drops what the case before had set; otherwise 101 health from the second case would
			// still be there in the third.
			Deh_ResetForTests();
			*dehload = c.dehload;
			ObjTest::FCapture capture;
			EXPECT_EQ(Deh_LoadLumps(1, 0), c.applied) << c.dehload;
			EXPECT_EQ(deh.StartHealth, c.health) << c.dehload;
			EXPECT_EQ(deh.StartBullets, c.bullets) << c.dehload;
		}
		*dehload = 0;
	}

	// Freedoom's lumps end their [PARS] lines in comments, name the other game's maps and join
	// long texts with backslashes; the frames they brighten need the game's own support data.
	TEST_F(DehackedTest, FreedoomLumpsApplyTheirTextsAndPars)
	{
		struct Case
		{
			const char *wad;
			std::vector<std::pair<const char *, int>> pars;
			const char *missing;
		} cases[] = {
		    {"freedoom2.wad", {{"MAP12", 630}, {"MAP01", 30}}, "No map E1M1\n"},
		    {"freedoom1.wad", {{"E1M1", 30}, {"E3M5", 0}}, "No map MAP01\n"},
		    {"freedm.wad", {}, ""},
		};
		for (const Case &c : cases)
		{
			const std::string path = (GameDataTest::SourceRoot() / "data" / c.wad).string();
			ASSERT_TRUE(std::filesystem::exists(path)) << path << " is needed (Debian's freedoom packages)";
			// The test's own DEHSUPP stays in file 0 and the WAD follows as file 1, as there are
			// no mod lumps.
			Mount({{"DEHSUPP", Support}}, {}, path);
			Deh_ResetForTests();
			// The maps made for a case go at the end of the list, so cutting it back to this size
			// removes just those.
			const unsigned before = LevelInfos.Size();
			for (const auto &par : c.pars)
			{
				// The reference is used only until the next Reserve, which may move the list to
				// new memory.
				LevelInfo &info = LevelInfos[LevelInfos.Reserve(1)];
				info.MapName = par.first;
				// No expected par is 99, so a map that the lump leaves alone fails the check. This
				// matters for E3M5, whose expected par is 0.
				info.partime = 99;
			}
			ObjTest::FCapture capture;
			EXPECT_TRUE(Deh_LoadLump(fileSystem.CheckNumForName("DEHACKED"), 0)) << c.wad;
			Deh_PostProcess();
			const std::string out = capture.Take();
			for (const auto &par : c.pars)
				EXPECT_EQ(FindLevelInfo(par.first, false)->partime, par.second) << par.first;
			// Only maps of one game are registered, so a par for the other game's first map must
			// bring this message. The empty string for freedm.wad matches any output.
			EXPECT_NE(out.find(c.missing), std::string::npos) << c.wad;
			EXPECT_NE(out.find("Patch installed\n"), std::string::npos) << c.wad;
			EXPECT_EQ(out.find("Unknown chunk"), std::string::npos) << out;
			// The list is cut back before the ASSERT below, which could leave the test early with
			// the extra maps still in it.
			LevelInfos.Resize(before);
			if (strcmp(c.wad, "freedoom2.wad") == 0)
			{
				EXPECT_NE(GStringTable.FindString("GOTREDSKUL"), nullptr);
				const char *nightmare = GStringTable.FindString("NIGHTMARE");
				ASSERT_NE(nightmare, nullptr);
				// The text must hold a real line break at this place, and the lines joined by
				// backslashes must not leave a gap before it.
				EXPECT_NE(strstr(nightmare, "skill level.\nNot recommended"), nullptr) << nightmare;
			}
		}
	}

	// Cheat and Sound sections are read over without a message, so the Misc section after them is
	// still recognised. A bad key or colour inside Misc is reported, and the keys around it keep
	// their effect.
	TEST_F(DehackedTest, MiscSectionAndSkippedSections)
	{
		const std::string out = Apply(Deh("Misc\nInitial Health = 150\nBFG Cells/Shot = 30\nMax Armor = 300\n"
		                                  "Frobnicate = 3\nPowerup Color Invulnerability = red\n"
		                                  "Cheat 0\nChange music = idmus\nSound 3\nZero/One = 0\nMisc 0\n"));
		EXPECT_EQ(deh.StartHealth, 150);
		EXPECT_EQ(deh.BFGCells, 30);
		EXPECT_EQ(deh.MaxArmor, 300);
		EXPECT_NE(out.find("Unknown miscellaneous info Frobnicate.\n"), std::string::npos);
		EXPECT_NE(out.find("Bad powerup color description \"red\" for Powerup Color Invulnerability\n"),
		          std::string::npos);
		EXPECT_EQ(out.find("Unknown chunk"), std::string::npos) << out;
	}

	TEST_F(DehackedTest, StringSectionEscapesAndContinuations)
	{
		// In the patch, \101 is octal and \x41 hexadecimal for the letter A, and \t is a tab. A
		// backslash at the end of a line joins the next line without its leading blanks, so DTLONG
		// keeps only the one space before the backslash. An empty next line ends DTCUT at a, and
		// the key after it must still be read.
		Apply("[STRINGS]\nDTONE = \\101\\x41\\tB\nGOTREDSKULL = red\nDTLONG = first \\\n   second\n"
		      "DTCUT = a\\\n\nDTAFTER = z\n");
		Deh_PostProcess();
		EXPECT_STREQ(GStringTable.FindString("DTONE"), "AA\tB");
		// The patch writes GOTREDSKULL, but the text is stored under the name with one L.
		EXPECT_STREQ(GStringTable.FindString("GOTREDSKUL"), "red");
		EXPECT_STREQ(GStringTable.FindString("DTLONG"), "first second");
		EXPECT_STREQ(GStringTable.FindString("DTCUT"), "a");
		EXPECT_STREQ(GStringTable.FindString("DTAFTER"), "z");
	}

	TEST_F(DehackedTest, TextSectionsMatchByDigestTextOrSprite)
	{
		GStringTable.InsertString(0, LANGID_Default, FName("DTHELLO"), "Hello there");
		GStringTable.InsertString(0, LANGID_Default, FName("DTHELLO2"), "Hello there");
		// The reset comes after the two inserts, so the loader starts anew with both texts already
		// in the table.
		Deh_ResetForTests();
		// The two numbers are the lengths of the old and the new text. The second old text counts
		// 33 with its \r\n as one character: 17, 1 and 15. Case and repeated blanks do not matter
		// for the digest, so the double space comes down to one and leaves 32, the length listed
		// in Digests. A text of four letters that names a sprite renames it.
		Apply(Deh("Text 11 5\nHello thereHowdy\n"
		          "Text 33 3\nthe purple walrus\r\nsings  at dawn.Yes\n"
		          "Text 4 4\nPOSSZOMB\n"));
		const int zomb = FindOrAddSprite("ZOMB", false);
		// The sprite is renamed while the patch is read, before Deh_PostProcess; the string checks
		// wait until after that call.
		EXPECT_EQ(FindOrAddSprite("POSS", false), -1);
		Deh_PostProcess();
		// Both strings had the same text, so one Text chunk must change the two of them.
		EXPECT_STREQ(GStringTable.FindString("DTHELLO"), "Howdy");
		EXPECT_STREQ(GStringTable.FindString("DTHELLO2"), "Howdy");
		EXPECT_STREQ(GStringTable.FindString("DTSENTENCE"), "Yes");
		EXPECT_GE(zomb, 0);
		// A state holds the index of its sprite. The rename keeps the index, so the frame shows
		// ZOMB without being changed itself.
		EXPECT_EQ(Frame("DTZombie", 0)->sprite, zomb);
		RenameSprite(zomb, "POSS");
		EXPECT_NE(Apply(Deh("Text 5\nabcde\n")).find("Text chunk is missing size of new string.\n"),
		          std::string::npos);
	}

	TEST_F(DehackedTest, ParsNeedKnownMaps)
	{
		// This is the one map added for the test; the Pop at the end takes it off again.
		LevelInfo &info = LevelInfos[LevelInfos.Reserve(1)];
		info.MapName = "MAP12";
		// A par line with two numbers means MAP and seconds, with three it means episode, map and
		// seconds: par 1 3 90 is E1M3. The text after # is dropped. A line with one number has no
		// time and is reported.
		const std::string out = Apply("[PARS]\npar 12 300 # comment\npar 1 3 90\npar 7\n");
		EXPECT_EQ(FindLevelInfo("MAP12", false)->partime, 300);
		EXPECT_NE(out.find("No map E1M3\n"), std::string::npos);
		EXPECT_NE(out.find("Need data after par.\n"), std::string::npos);
		LevelInfos.Pop();
	}

	TEST_F(DehackedTest, SpritesSectionGrowsTheListWithALimit)
	{
		// 200 lies far past the six names of Support, and the list grows to take it. 70000 is over
		// the limit, and a name must have four letters. The [CODEPTR] section shows that bad
		// entries do not stop the patch.
		const std::string out = Apply("[SPRITES]\n200 = ABCD\n5 = TOOLONG\n70000 = EFGH\n-1 = IJKL\n"
		                              "[CODEPTR]\nFrame 2 = Look\n");
		EXPECT_NE(out.find("Sprite name must be 4 characters long, got 'TOOLONG'\n"), std::string::npos);
		EXPECT_NE(out.find("Sprite number 70000 is too large"), std::string::npos);
		// The name was given by the patch before, so the sprite list has to last from one patch to
		// the next.
		Apply(Deh("Frame 2\nSprite number = 200\n"));
		Deh_PostProcess();
		EXPECT_EQ(Frame("DTZombie", 0)->sprite, FindOrAddSprite("ABCD", false));
	}

	TEST_F(DehackedTest, ExtendedModeMakesStatesAndThingsAndStaysOn)
	{
		// Before a patch with Doom version 2021 turns on the extended mode, a frame beyond the
		// support data is an error.
		EXPECT_NE(Apply(Deh("Frame 5000\nDuration = 3\n")).find("Frame 5000 out of range"),
		          std::string::npos);
		Apply(
		    "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n\nFrame 5000\nArgs1 = 7\n");
		FState **extra = DehExtraStateMap.CheckKey(5000);
		ASSERT_NE(extra, nullptr);
		// A new state starts with endless duration and leads to itself, so an actor that reaches
		// it stays there until a patch sets other values.
		EXPECT_EQ((*extra)->NextState, *extra);
		EXPECT_EQ((*extra)->Tics, -1);
		EXPECT_EQ((*extra)->DehIndex, 5000);
		// A later 1.9 patch still sees the extended numbering.
		Apply(Deh("Thing 151\nHit points = 77\nPointer 0 (Frame 6000)\nCodep Frame = 1\n"));
		// Thing numbers start at 1 but the class name counts from 0, so Thing 151 is class 150.
		PClassInfo *thing = PClassInfo::FindClass("~Dsdhacked~150");
		ASSERT_NE(thing, nullptr);
		EXPECT_EQ(reinterpret_cast<AActor *>(thing->Defaults)->health, 77);
		// Naming Frame 6000 in a Pointer header does not create that state.
		EXPECT_EQ(DehExtraStateMap.CheckKey(6000), nullptr);
	}

	TEST_F(DehackedTest, ChangedPickupBecomesADehackedPickup)
	{
		// Thing 3 is DTMedikit, an Inventory class. Changing it is only noted here; the
		// replacement class is made by Deh_PostProcess, so the checks come after it.
		Apply(Deh("Thing 3\nHit points = 9\n"));
		Deh_PostProcess();
		PClassInfo *medikit = PClassInfo::FindClass("DTMedikit");
		PClassInfo *replacement = medikit->GetActorInfo()->Replacement;
		ASSERT_NE(replacement, nullptr);
		EXPECT_TRUE(replacement->IsDescendantOf(PClassInfo::FindClass("DehackedPickup")));
		// Only the first 14 characters are compared, the length of DehackedPickup, because the new
		// class's name may go on after them.
		EXPECT_EQ(strncmp(replacement->TypeName.GetChars(), "DehackedPickup", 14), 0);
		EXPECT_EQ(reinterpret_cast<AActor *>(replacement->Defaults)->health, 9);
		// The two classes must point at each other, the old one to its replacement and the new one
		// back.
		EXPECT_EQ(replacement->GetActorInfo()->Replacee, medikit);
	}

	TEST_F(DehackedTest, LineReaderEndsThePatchAtEmptyKeysOrValues)
	{
		for (const char *line : {"= 5", "Hit points =", "Hit points =   "})
		{
			bool applied = false;
			const std::string out =
			    Apply(Deh("Thing 2\n" + std::string(line) + "\nThing 2\nHit points = 1234\n"), &applied);
			EXPECT_TRUE(applied) << line;
			EXPECT_NE(Defaults("DTZombie")->health, 1234) << line;
			EXPECT_NE(out.find("Patch installed"), std::string::npos) << line;
			EXPECT_NE(out.find("Warning: test.deh, line 6: a line without a key or a value ends the patch\n"),
			          std::string::npos)
			    << out;
		}
	}

	TEST_F(DehackedTest, HostilePatchesGiveMessages)
	{
		// The length is given because the literal has a null character after Hit; built without a
		// length, the string would end there.
		const std::string nul(
		    "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\nThing 2\nHit\0points = 3\n",
		    83);
		// The cases give text sizes far beyond the patch or below zero, numbers that overflow, nan
		// and inf, unclosed brackets and quotes, sections cut off in the middle and an empty
		// patch.
		const std::string cases[] = {
		    Deh("Text 2147483647 2147483647\nabc"),
		    Deh("Text -50 -7\nabc\nThing 2\nHit points = 1\n"),
		    Deh("Text 4 2\nPOSSab"),
		    Deh("Thing 2\nBits = " + std::string(5000, '+') + "\n"),
		    Deh("Frame 2\nDuration = -99999999999999999999999\n"),
		    Deh("Misc\nRocket Explosion Alpha = nan\nPowerup Color Speed = 1 2 3 inf\n"),
		    Deh("Pointer 0 (Frame\n"),
		    // Sections for numbers that name nothing read every key against nothing.
		    Deh("Thing 99\nBits = 536870912+MISSILE+SHADOW\nMBF21 Bits = BOSS\nInitial frame = 2\ndropped "
		        "item = 2\n"
		        "splash group = -1\nAlert sound = 1\nfast speed = 300\nID # = 5\n"),
		    Deh("Frame 999\nNext frame = 2\nMBF21 Bits = 1\nSprite number = 1\nArgs1 = 5\n"),
		    Deh("Weapon 9\nShooting frame = 2\nAmmo type = 0\nMBF21 Bits = SILENT\nAmmo use = 1\nMin ammo = "
		        "2\n"),
		    Deh("Ammo 9\nPer ammo = 0\nMax ammo = 1\nPointer 77\nCodep Frame = 1\nSprite 99\nOffset = 5\n"),
		    Deh("[CODEPTR]\nFrame\n"),
		    Deh("include\ninclude notext \"\nThing 2\n"),
		    nul,
		    std::string("[STRINGS]\nA = \\"),
		    std::string(""),
		};
		for (const std::string &text : cases)
		{
			// The output is not compared: the test passes when these calls return.
			Apply(text);
		}
		SUCCEED();
	}

	TEST_F(DehackedTest, IncludesStayInThePatchFolderOrTheLumps)
	{
		const auto folder = TestFolder("disk");
		std::filesystem::create_directories(folder / "mods");
		// The folder is listed before files are written into it, so TearDown removes it whatever
		// happens in between.
		Folders.push_back(folder);
		std::ofstream(folder / "mods" / "a.deh")
		    << Deh("include notext other.deh\ninclude ../secret.deh\nMisc 0\n");
		// nested.deh does not exist, yet the message must be the one about nesting, which shows
		// that the include is refused before a file is looked for.
		std::ofstream(folder / "mods" / "other.deh")
		    << Deh("Misc\nInitial Health = 140\ninclude nested.deh\nText 11 5\nHello thereHowdy\n");
		std::ofstream(folder / "secret.deh") << Deh("Misc\nInitial Health = 666\n");
		ObjTest::FCapture capture;
		// The level is global, so it is saved and put back right after the load, before a check
		// runs.
		const int developer = DeveloperLevel;
		DeveloperLevel = 4;
		EXPECT_TRUE(Deh_LoadFile((folder / "mods" / "a.deh").string().c_str(), 0));
		DeveloperLevel = developer;
		const std::string out = capture.Take();
		// 140 shows that the neighbouring file was included. 666 would mean that the file one
		// folder up had been read.
		EXPECT_EQ(deh.StartHealth, 140);
		EXPECT_NE(out.find("Sorry, can't nest includes\n"), std::string::npos);
		// The notext in the include line of a.deh causes this, and it holds only for the included
		// file.
		EXPECT_NE(out.find("Skipping text chunk in included patch.\n"), std::string::npos);
		EXPECT_NE(out.find("Could not open DeHackEd patch \"../secret.deh\"\n"), std::string::npos);
	}

	TEST_F(DehackedTest, LumpsAndSupportDataPlaces)
	{
		// DEHACKED lumps of later files apply in stage 1; a DEHSUPP outside file 0 is refused.
		Mount({{"DEHSUPP", Support}}, {{"DEHACKED", Deh("Misc\nInitial Health = 120\n")}});
		EXPECT_EQ(Deh_LoadLumps(0, 0), 0);
		EXPECT_EQ(Deh_LoadLumps(1, 0), 1);
		EXPECT_EQ(deh.StartHealth, 120);

		// Takes StartHealth back to 100, so the last check can tell whether the second patch was
		// applied.
		Deh_ResetForTests();
		// MAPINFO is there just to fill file 0. Mount skips an empty map, and the mod folder with
		// its DEHSUPP would then become file 0 itself and be accepted.
		Mount({{"MAPINFO", "x"}}, {{"DEHSUPP", Support}, {"DEHACKED", Deh("Misc\nInitial Health = 130\n")}});
		ObjTest::FCapture capture;
		EXPECT_EQ(Deh_LoadLumps(1, 0), 0);
		const std::string out = capture.Take();
		EXPECT_NE(out.find("Warning: DEHSUPP no longer supported. DEHACKED patch disabled.\n"),
		          std::string::npos);
		EXPECT_NE(out.find("Could not load DEH support data\n"), std::string::npos);
		// Without support data the patch must have no effect at all, so the 130 does not arrive.
		EXPECT_EQ(deh.StartHealth, 100);
	}
} // namespace
