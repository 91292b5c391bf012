// The base archive's DeHackEd support data over the real Doom classes: every frame, thing, sprite
// and sound number of Doom II lands where the facts table says, and Freedoom's own lumps apply.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/dehacked/dehacked.h"
#include "simulation/gamedata/dehacked/dehinternal.h"
#include "dehsnapshot.h"
#include "gamedatatest.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/utility/services/soundservice.h"

namespace
{
	// Holds one "state" row of the facts table. The frame is kept as its letter, so the tests
	// subtract 'A' to compare it with the engine's index: 'F' becomes 5.
	struct FStateFact
	{
		std::string sprite;
		char frame;
		bool bright;
		int tics;
		// The text "NULL" stands for a frame without an action.
		std::string pointer;
		// A frame number counted from 1. A 0 resolves to nullptr through Deh_FindState, which is
		// how a frame without a successor is written.
		int next;
	};
	struct FThingFact
	{
		std::string cls;
		// A negative ednum means the thing has no editor number, and that check is then skipped.
		int ednum, health, radius, height;
	};
	struct FFacts
	{
		// Unlike the three lists below, this one is indexed by the sprite number itself, counted
		// from 0.
		std::vector<std::string> sprites;
		std::vector<std::string> sounds; // by number - 1
		std::vector<FThingFact> things;  // by number - 1
		std::vector<FStateFact> states;  // by frame - 1
	};

	// Parses the table on the first call and hands out the same object afterwards. The number
	// column f[1] is never read, so rows must stand in number order within each kind; a row out of
	// place shifts every later entry.
	const FFacts &Facts()
	{
		static FFacts facts;
		// A filled state list doubles as the "already loaded" mark, which keeps a second call from
		// appending all rows again.
		if (!facts.states.empty()) return facts;
		std::ifstream in(GameDataTest::SourceRoot() / "tests" / "gamedata" / "data" / "doomfacts.txt");
		std::string line;
		while (std::getline(in, line))
		{
			if (line.empty() || line[0] == '#') continue;
			std::vector<std::string> f;
			std::stringstream ss(line);
			// Splitting on tabs alone keeps spaces inside a field, and an empty field between two
			// tabs still takes its place, so the column indexes below hold.
			for (std::string field; std::getline(ss, field, '\t');)
				f.push_back(field);
			if (f[0] == "sprite")
				facts.sprites.push_back(f[2]);
			else if (f[0] == "sound")
				facts.sounds.push_back(f[3]);
			else if (f[0] == "thing")
				facts.things.push_back(
				    {f[2], std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6])});
			else if (f[0] == "state")
				facts.states.push_back({f[2], f[3][0], f[4] == "1", std::stoi(f[5]), f[6], std::stoi(f[7])});
		}
		return facts;
	}

	// Sound ids by the facts table's numbers, so the map's ids can be told apart.
	class FNumberedSounds : public FNullSoundService
	{
	public:
		// Returns the position in the facts table plus one, so 0 is left free to mean "not found"
		// for a null or unlisted name. The comparison is case-sensitive and the first match wins.
		int FindSound(const char *name) override
		{
			const auto &sounds = Facts().sounds;
			for (size_t i = 0; i < sounds.size(); i++)
			{
				if (name != nullptr && sounds[i] == name) return int(i) + 1;
			}
			return 0;
		}
	};
	FNumberedSounds NumberedSounds;

	// Runs each test against the shared, real Doom classes. Patches write into those classes, so
	// the snapshots taken before the first patch are put back after every test.
	class DehackedBaseTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			GameDataTest::EnsureBaseArchive();
			// The tests index frames up to 965 without further checks. A failed assertion here
			// makes the test framework skip the test body, though TearDown still runs.
			ASSERT_EQ(Facts().states.size(), 966u);
			SoundService.Install(&NumberedSounds);
			Deh_ResetForTests();
			// Post-processing marks every numbered class and sets weapon ammunition use.
			// Taken again over a new compile of the classes (after a registry shutdown).
			if (SnapshotsTakenIn != BaseArchiveInRegistry)
			{
				SnapshotsTakenIn = BaseArchiveInRegistry;
				Snapshots.clear();
				for (const FThingFact &t : Facts().things)
					ASSERT_TRUE(DehSnapshot::Take(Snapshots, {t.cls.c_str()})) << t.cls;
				// These weapon classes are listed by hand beside the things, because patches reach
				// weapons too: one test below rewrites the Pistol's AmmoType1.
				ASSERT_TRUE(DehSnapshot::Take(Snapshots, {"Fist", "Pistol", "DoomWeapon"}));
			}
		}
		void TearDown() override
		{
			Deh_ResetForTests();
			DehSnapshot::Restore(Snapshots);
			SoundService.Install(nullptr);
		}

		// The engine's resource directory is always entry 0 and an optional game archive entry 1,
		// so the IWAD range becomes 0 to 0 or 0 to 1. A failed assertion returns from this helper
		// only, not from the calling test.
		static void Mount(const std::string &wad = "")
		{
			TDynArray<FString> files;
			files.Push(FString((GameDataTest::SourceRoot() / "resources" / "tarvex").string().c_str()));
			if (!wad.empty()) files.Push(FString(wad.c_str()));
			ASSERT_TRUE(fileSystem.Initialize(files));
			fileSystem.IwadFirstFile = 0;
			fileSystem.IwadLastFile = wad.empty() ? 0 : 1;
		}

		// Processes a patch that merely sets one Misc value, which is enough to bring in the
		// support tables without touching any frame, thing or sound. Returns the printed text so
		// that callers can search it for complaints.
		static std::string LoadSupport()
		{
			const std::string patch = "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = "
			                          "6\n\nMisc\nInitial Health = 100\n";
			ObjTest::FCapture capture;
			const bool applied = Deh_ProcessText("empty.deh", patch.data(), patch.size(), 0);
			std::string out = capture.Take();
			EXPECT_TRUE(applied) << out;
			return out;
		}

		// A state's ActionFunc holds the VM function rather than the PFunction around it, hence
		// the step to the first variant. An unknown name also gives nullptr.
		static VMFunction *Pointer(const std::string &name)
		{
			PFunction *f = Deh_FindCodePointer(FName(name.c_str()));
			return f != nullptr && f->Variants.Size() > 0 ? f->Variants[0].Implementation : nullptr;
		}

		// Static, because one set of snapshots serves all tests of the fixture; the number below
		// tells which compile of the classes it belongs to.
		static inline std::vector<DehSnapshot::FClassSnapshot> Snapshots;
		static inline int SnapshotsTakenIn = 0;
	};

	TEST_F(DehackedBaseTest, FrameNumbersAreTheOriginalStatesOfTheDoomClasses)
	{
		Mount();
		const std::string out = LoadSupport();
		// Leaving off the first letter matches the word with either a capital or a small "i".
		EXPECT_EQ(out.find("ncompatible"), std::string::npos) << out;
		const FFacts &facts = Facts();
		EXPECT_EQ(Deh_FindState(0, true), nullptr);
		EXPECT_EQ(Deh_FindState(967, true), nullptr);
		for (int n = 1; n <= 966; n++)
		{
			const FStateFact &fact = facts.states[size_t(n - 1)];
			FState *state = Deh_FindState(n, true);
			ASSERT_NE(state, nullptr) << n;
			EXPECT_EQ(state->DehIndex, n);
			EXPECT_STREQ(SpriteDefTable[state->sprite].name, fact.sprite.c_str()) << "frame " << n;
			EXPECT_EQ(state->Frame, fact.frame - 'A') << "frame " << n;
			EXPECT_EQ((state->StateFlags & STF_FULLBRIGHT) != 0, fact.bright) << "frame " << n;
			EXPECT_EQ(state->Tics, fact.tics) << "frame " << n;
			EXPECT_EQ(state->NextState, Deh_FindState(fact.next, true)) << "frame " << n;
			VMFunction *pointer = fact.pointer == "NULL" ? nullptr : Pointer(fact.pointer);
			EXPECT_EQ(state->ActionFunc, pointer) << "frame " << n << " " << fact.pointer;
		}
	}

	TEST_F(DehackedBaseTest, PointerThingSpriteAndSoundTablesFollowTheFacts)
	{
		Mount();
		LoadSupport();
		const FFacts &facts = Facts();

		// "Codep Frame" takes a frame's original pointer; "Pointer N" the Nth frame that has one.
		ASSERT_EQ(DehData.ActionList.Size(), 967u);
		// Entry 0 is a filler that lets a frame number index the list directly, which makes 966
		// frames need 967 entries.
		EXPECT_EQ(DehData.ActionList[0], nullptr);
		std::vector<int> withPointers;
		for (int n = 1; n <= 966; n++)
		{
			const std::string &p = facts.states[size_t(n - 1)].pointer;
			PFunction *entry = DehData.ActionList[unsigned(n)];
			if (p == "NULL")
			{
				EXPECT_EQ(entry, nullptr) << n;
				continue;
			}
			withPointers.push_back(n);
			ASSERT_NE(entry, nullptr) << n;
			// The frame itself runs A_CPosAttack, but a frame that borrows this pointer gets a
			// differently named function, so the list differs from the facts here alone.
			const std::string expected = p == "A_CPosAttack" ? "A_CPosAttackDehacked" : p;
			EXPECT_EQ(std::string(entry->SymbolName.GetChars()), expected) << n;
		}
		EXPECT_EQ(withPointers.size(), 448u);
		ASSERT_EQ(DehData.CodePConv.Size(), withPointers.size());
		for (size_t i = 0; i < withPointers.size(); i++)
			EXPECT_EQ(DehData.CodePConv[unsigned(i)], withPointers[i]);

		ASSERT_EQ(DehData.OrgSprNames.Size(), 245u);
		EXPECT_EQ(DehData.NumSprites, 245);
		for (size_t i = 0; i < facts.sprites.size(); i++)
			EXPECT_STREQ(DehData.OrgSprNames[unsigned(i)].c, facts.sprites[i].c_str()) << i;
		EXPECT_STREQ(DehData.OrgSprNames[138].c, "TNT1");
		// The numbered names run on without a gap: SP00 sits at 145, so SP99 must sit at 145 + 99
		// = 244.
		EXPECT_STREQ(DehData.OrgSprNames[145].c, "SP00");
		EXPECT_STREQ(DehData.OrgSprNames[244].c, "SP99");

		// The ids equal the table numbers only because SetUp installed the numbering sound service
		// before the support data was loaded.
		ASSERT_EQ(DehData.SoundMap.Size(), 108u);
		for (unsigned i = 0; i < 108; i++)
			EXPECT_EQ(DehData.SoundMap[i], int(i) + 1) << facts.sounds[i];

		// Editor numbers as the base archive's map information gives them.
		std::map<std::string, int> ednums;
		std::ifstream mapinfo(GameDataTest::SourceRoot() / "resources" / "tarvex" / "mapinfo" /
		                      "doomcommon.txt");
		bool inEdNums = false;
		for (std::string line; std::getline(mapinfo, line);)
		{
			// Only the editor-number block: the spawn numbers use the same form.
			if (line.rfind("doomednums", 0) == 0) inEdNums = true;
			// Only a brace alone at the start of a line closes the block.
			if (line == "}") inEdNums = false;
			int number = 0;
			char name[64] = {};
			// The width 63 leaves room for the terminator in the 64-byte buffer. Lines that do not
			// give both values are passed over, and a class listed twice keeps its last number.
			if (inEdNums && sscanf(line.c_str(), " %d = %63s", &number, name) == 2) ednums[name] = number;
		}
		ASSERT_EQ(DehData.InfoNames.Size(), 139u);
		ASSERT_EQ(DehData.OrgHeights.Size(), 139u);
		for (unsigned i = 0; i < 139; i++)
		{
			const FThingFact &t = facts.things[i];
			PClassInfo *cls = DehData.InfoNames[i];
			ASSERT_NE(cls, nullptr) << i + 1;
			EXPECT_STREQ(cls->TypeName.GetChars(), t.cls.c_str()) << "thing " << i + 1;
			const auto *defaults = reinterpret_cast<const AActor *>(cls->Defaults);
			EXPECT_EQ(defaults->health, t.health) << t.cls;
			EXPECT_EQ(defaults->radius, double(t.radius)) << t.cls;
			EXPECT_EQ(defaults->Height, double(t.height)) << t.cls;
			EXPECT_EQ(DehData.OrgHeights[i], t.height) << t.cls;
			if (t.ednum >= 0)
			{
				// A class missing from the map reads as 0 here, so its absence shows up as a
				// mismatch.
				EXPECT_EQ(ednums[t.cls], t.ednum) << t.cls;
			}
		}
		ASSERT_EQ(DehData.Aliases.Size(), 33u);
		EXPECT_STREQ(DehData.Aliases[26].engine.GetChars(), "MBF21_ConsumeAmmo");
	}

	// Freedoom brightens its gunners' and the cyberdemon's attack frames; its lumps name no number
	// the support data lacks.
	TEST_F(DehackedBaseTest, FreedoomLumpsBrightenTheAttackFrames)
	{
		const int frames[] = {185, 419, 685, 687, 689};
		for (const char *wad : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
		{
			const std::string path = (GameDataTest::SourceRoot() / "data" / wad).string();
			// GTEST_SKIP leaves the whole test, so an absent archive also ends the loop for the
			// names after it.
			if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent";
			Mount(path);
			Deh_ResetForTests();
			LoadSupport();
			for (int n : frames)
			{
				const FState *s = Deh_FindState(n, true);
				ASSERT_NE(s, nullptr);
				// Establishes that the frames are dark with the support data alone, so the
				// brightness seen later must come from the archive's lump.
				EXPECT_EQ(s->StateFlags & STF_FULLBRIGHT, 0u) << n;
			}
			// Drops the state of the baseline load, so that the lump is applied from a fresh
			// start.
			Deh_ResetForTests();
			ObjTest::FCapture capture;
			EXPECT_TRUE(Deh_LoadLump(fileSystem.CheckNumForName("DEHACKED"), 0)) << wad;
			for (int n : frames)
			{
				const FState *s = Deh_FindState(n, true);
				ASSERT_NE(s, nullptr);
				EXPECT_EQ(s->Frame, 'F' - 'A') << wad << " " << n;
				EXPECT_NE(s->StateFlags & STF_FULLBRIGHT, 0u) << wad << " " << n;
			}
			// Runs before the capture is taken, so messages from post-processing are searched as
			// well.
			Deh_PostProcess();
			const std::string out = capture.Take();
			EXPECT_NE(out.find("Patch installed\n"), std::string::npos) << wad << out;
			for (const char *bad : {"Unknown", "out of range", "Could not", "nvalid", "ncompatible"})
				EXPECT_EQ(out.find(bad), std::string::npos) << wad << ": " << bad << "\n" << out;
			Deh_ResetForTests();
			// TearDown runs once, after the last archive; restoring here keeps one archive's
			// changes out of the next one's baseline.
			DehSnapshot::Restore(Snapshots);
		}
	}
	// A patch in the original numbers over the real classes: a thing, a frame's pointer by name and
	// by number, a weapon's ammunition and a pickup that becomes a class of its own.
	TEST_F(DehackedBaseTest, PatchInOriginalNumbersChangesTheDoomClasses)
	{
		Mount();
		// Speed and height are 16.16 fixed-point numbers: 655360 / 65536 = 10.0 and 1310720 /
		// 65536 = 20.0, the values checked at the end. The [CODEPTR] section names the function
		// without its "A_" prefix.
		const std::string patch = "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\n"
		                          "Thing 2 (Zombieman)\nHit points = 77\nSpeed = 655360\n\n"
		                          "Thing 55 (Medikit)\nHeight = 1310720\n\n"
		                          "Weapon 1 (Pistol)\nAmmo type = 1\n\n"
		                          "Pointer 0 (Frame 14)\nCodep Frame = 185\n\n"
		                          "[CODEPTR]\nFrame 185 = SPosAttack\n";
		ObjTest::FCapture capture;
		ASSERT_TRUE(Deh_ProcessText("change.deh", patch.data(), patch.size(), 0));
		FState *pistolFire = Deh_FindState(14, true);
		ASSERT_NE(pistolFire, nullptr);
		// Frame 14 receives the pointer frame 185 had originally, although the same patch gives
		// frame 185 another one.
		EXPECT_EQ(pistolFire->ActionFunc, Pointer("A_PosAttack"));
		EXPECT_EQ(Deh_FindState(185, true)->ActionFunc, Pointer("A_SPosAttack"));
		Deh_PostProcess();
		const std::string out = capture.Take();
		EXPECT_NE(out.find("Patch installed"), std::string::npos) << out;
		const auto *zombie = reinterpret_cast<const AActor *>(PClassInfo::FindClass("ZombieMan")->Defaults);
		EXPECT_EQ(zombie->health, 77);
		EXPECT_EQ(zombie->Speed, 10.0);
		PClassInfo *shell = PClassInfo::FindClass("Shell");
		auto **ammo = Deh_Field<PClassInfo *>(PClassInfo::FindClass("Pistol"), "AmmoType1");
		ASSERT_NE(ammo, nullptr);
		EXPECT_EQ(*ammo, shell);
		PClassInfo *medikit = PClassInfo::FindClass("Medikit");
		// DehackedPickup0 when no earlier run of patches in this program took the name.
		PClassInfo *pickup = medikit->GetActorInfo()->Replacement;
		ASSERT_NE(pickup, nullptr);
		// Compares just the 14 letters of "DehackedPickup", since the number behind them depends
		// on earlier patches.
		EXPECT_EQ(strncmp(pickup->TypeName.GetChars(), "DehackedPickup", 14), 0)
		    << pickup->TypeName.GetChars();
		EXPECT_EQ(pickup->ParentClass, PClassInfo::FindClass("DehackedPickup"));
		EXPECT_EQ(reinterpret_cast<const AActor *>(pickup->Defaults)->Height, 20.0);
	}
} // namespace
