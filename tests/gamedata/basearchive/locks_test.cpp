// Lock definitions: LOCKDEFS texts read into records and key numbers, their errors, the lock
// check over an actor's own class, species and inventory chain, and what a shut lock tells the
// local player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/actorlinkservice.h"
#include "framework/utility/engineerrors.h"
#include "gamedatatest.h"
#include "simulation/gamedata/locks.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/statusbarservice.h"

using namespace GameDataTest;

namespace
{
	// Stand-ins for the item and key classes, under names of their own.
	const char *const FixtureSource = "class LockTestItem : Actor {}\n"
	                                  "class LockTestKey : LockTestItem {}\n"
	                                  "class LockTestRedA : LockTestKey {}\n"
	                                  "class LockTestRedB : LockTestKey {}\n"
	                                  "class LockTestBlue : LockTestKey {}\n"
	                                  "class LockTestSpare : LockTestKey {}\n"
	                                  "class LockTestPlain : LockTestItem {}\n"
	                                  "class LockTestMonster : Actor {}\n";

	PClassInfo *Class(const char *name)
	{
		return FixtureClass(FixtureSource, name);
	}

	std::string Names(const TDynArray<PClassInfo *> &classes, const char *separator)
	{
		std::string out;
		for (PClassInfo *cls : classes)
		{
			if (!out.empty()) out += separator;
			out += cls->GetTypeName();
		}
		return out;
	}

	// "N:[A|B][C] m=.. r=.. c=RRGGBB s=a,b" for one lock.
	std::string Describe(const FLockTable &table, int number)
	{
		const FLock *lock = table.Find(number);
		if (lock == nullptr) return std::to_string(number) + ":none";
		std::string out = std::to_string(number) + ":";
		for (const auto &group : lock->KeyGroups)
			out += "[" + Names(group, "|") + "]";
		char color[16];
		snprintf(color, sizeof(color), "%06X", lock->MapColor);
		out += std::string(" m=") + lock->Message.GetText() + " r=" + lock->RemoteMessage.GetText() +
		       " c=" + color + " s=";
		for (unsigned i = 0; i < lock->LockedSounds.Size(); i++)
			out += std::string(i > 0 ? "," : "") + lock->LockedSounds[i].GetText();
		return out;
	}

	struct LockFixture : ::testing::Test
	{
		FLockTable Table;

		void SetUp() override
		{
			gameinfo.gametype = GAMETYPE_DOOM;
			Table.SetKeyClasses(Class("LockTestItem"), Class("LockTestKey"));
			Table.Clear();
		}
		void TearDown() override { Table.Clear(); }

		// Reads a text; the error it raised, empty when none.
		std::string Read(const std::string &text)
		{
			FScriptScanner sc;
			sc.OpenMem("LOCKDEFS", text.data(), text.size());
			try
			{
				Table.Parse(sc);
				Table.Finish();
			}
			catch (const CRecoverableError &err)
			{
				return err.what();
			}
			return "";
		}

		std::string KeyNumbers()
		{
			std::string out;
			for (const char *name : {"LockTestRedA", "LockTestRedB", "LockTestBlue", "LockTestSpare"})
				out += std::to_string(FLockTable::KeyNumber(Class(name)));
			return out;
		}
	};

	// An actor of the class carrying items of the given classes, in chain order.
	struct Carrier
	{
		std::vector<AActor *> Objects;

		AActor *Make(const char *cls)
		{
			auto *actor = static_cast<AActor *>(Class(cls)->CreateNew());
			actor->Release();
			Objects.push_back(actor);
			return actor;
		}
		AActor *Holding(const char *cls, std::initializer_list<const char *> items)
		{
			AActor *owner = Make(cls);
			AActor *last = owner;
			for (const char *item : items)
			{
				AActor *next = Make(item);
				last->Inv = next;
				last = next;
			}
			return owner;
		}
		~Carrier()
		{
			// Released from the collector, so the test frees them.
			for (AActor *actor : Objects)
				delete actor;
		}
	};
} // namespace

TEST_F(LockFixture, DefinitionsBecomeRecordsAndNumberTheirKeys)
{
	struct Case
	{
		const char *Text;
		std::vector<std::string> Locks; // Describe of locks 1 to 5, in order, "" to skip one
		const char *Numbers;            // key numbers of RedA, RedB, Blue, Spare
	};
	const Case cases[] = {
	    {"lock 1 { LockTestBlue message \"$PD_BLUE\" mapcolor 0 0 255 }",
	     {"1:[LockTestBlue] m=$PD_BLUE r=$PD_BLUE c=0000FF s=*keytry,misc/keytry"},
	     "0010"},
	    // One group of either red key, the blue one alone; a remote message stands for both.
	    {"Lock 2 Doom { Any { LockTestRedA LockTestRedB } LockTestBlue remotemessage \"far\" "
	     "lockedsound \"door/locked\", \"misc/keytry\" }",
	     {"", "2:[LockTestRedA|LockTestRedB][LockTestBlue] m=far r=far c=000000 s=door/locked,misc/keytry"},
	     "1230"},
	    // Another game's lock and lock -1 are read and kept nowhere, and number no key.
	    {"lock 5 Heretic { LockTestRedA }\nlock -1 { LockTestBlue }\nlock 3 { LockTestSpare }",
	     {"", "", "3:[LockTestSpare] m= r= c=000000 s=*keytry,misc/keytry", "", "5:none"},
	     "0001"},
	    // A later lock of the same number replaces the earlier one whole; empty groups and words
	    // that name no class are dropped.
	    {"lock 1 { LockTestRedA message \"old\" mapcolor 1 2 3 }\n"
	     "lock 1 { any { } nonsenseword LockTestBlue }",
	     {"1:[LockTestBlue] m= r= c=000000 s=*keytry,misc/keytry"},
	     "1020"},
	    // CLEARLOCKS drops everything and numbering starts again from 1.
	    {"lock 1 { LockTestRedA LockTestRedB }\nclearlocks\nlock 4 { LockTestBlue }",
	     {"1:none", "", "", "4:[LockTestBlue] m= r= c=000000 s=*keytry,misc/keytry"},
	     "0010"},
	    // A lock with no keys at all.
	    {"lock 2 { message \"any key\" }",
	     {"", "2: m=any key r=any key c=000000 s=*keytry,misc/keytry"},
	     "0000"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Text);
		Table.Clear();
		EXPECT_EQ(Read(c.Text), "");
		for (unsigned i = 0; i < c.Locks.size(); i++)
		{
			if (!c.Locks[i].empty())
			{
				EXPECT_EQ(Describe(Table, int(i) + 1), c.Locks[i]);
			}
		}
		EXPECT_EQ(KeyNumbers(), c.Numbers);
	}
}

TEST_F(LockFixture, BadDefinitionsStopWithAPositionedError)
{
	const std::pair<const char *, const char *> cases[] = {
	    {"lock 1 { LockTestBlue }\nunlock 2 { }", "line 2:\nUnknown command unlock in LockDef"},
	    {"lock 0 { }", "line 1:\nLock index 0 out of range"},
	    {"lock -2 { }", "Lock index -2 out of range"},
	    {"lock 2147483648 { }", "Lock index -2147483648 out of range"},
	    {"lock 1 {\n any { LockTestBlue NoSuchKeyAnywhere } }", "line 2:\nUnknown item 'NoSuchKeyAnywhere'"},
	    {"lock 1 { LockTestMonster }", "'LockTestMonster' is not an inventory item"},
	    {"lock 1 { any { LockTestMonster } }", "'LockTestMonster' is not an inventory item"},
	    {"lock 1 LockTestBlue", "Missing string"},
	};
	for (const auto &[text, message] : cases)
	{
		SCOPED_TRACE(text);
		Table.Clear();
		const std::string error = Read(text);
		EXPECT_NE(error.find(message), std::string::npos) << error;
	}
}

TEST_F(LockFixture, AnActorOpensALockWithItsClassSpeciesOrCarriedKeys)
{
	ASSERT_EQ(Read("lock 1 { any { LockTestRedA LockTestRedB } LockTestBlue }\n"
	               "lock 2 { message \"any\" }\nlock 3 { LockTestPlain }"),
	          "");
	const FLock &both = *Table.Find(1);
	const FLock &anykey = *Table.Find(2);
	Carrier c;
	struct Case
	{
		AActor *Actor;
		bool OpensBoth, OpensAnyKey;
	};
	AActor *species = c.Holding("LockTestMonster", {"LockTestRedA"});
	species->Species = FName("LockTestBlue");
	AActor *destroyedBlue = c.Holding("LockTestMonster", {"LockTestRedB", "LockTestPlain", "LockTestBlue"});
	destroyedBlue->Inv->Inv->Destroy();
	const Case cases[] = {
	    {c.Holding("LockTestMonster", {"LockTestRedA", "LockTestBlue"}), true, true},
	    {c.Holding("LockTestMonster", {"LockTestPlain", "LockTestBlue", "LockTestRedB"}), true, true},
	    {c.Holding("LockTestMonster", {"LockTestRedA", "LockTestRedB"}), false, true},
	    {c.Holding("LockTestMonster", {"LockTestBlue"}), false, true},
	    {c.Holding("LockTestMonster", {"LockTestPlain"}), false, false},
	    {c.Holding("LockTestBlue", {"LockTestRedA"}), true, true},
	    {species, true, true},
	    // The walk ends at a destroyed item, so the blue key behind it is not seen.
	    {destroyedBlue, false, true},
	};
	for (const Case &t : cases)
	{
		EXPECT_EQ(Table.Opens(both, t.Actor), t.OpensBoth);
		EXPECT_EQ(Table.Opens(anykey, t.Actor), t.OpensAnyKey);
	}
	EXPECT_EQ(destroyedBlue->Inv->Inv, nullptr);
	EXPECT_TRUE(Table.Opens(*Table.Find(3), c.Holding("LockTestMonster", {"LockTestPlain"})));
}

TEST_F(LockFixture, ColoursAndTheKeyTypeList)
{
	ASSERT_EQ(Read("lock 7 { LockTestBlue mapcolor 0 0 255 }\nlock 3 { LockTestBlue mapcolor 0 255 0 }\n"
	               "lock 5 { any { LockTestRedA LockTestBlue } mapcolor 255 0 0 }\n"
	               "lock 9 { LockTestRedB LockTestBlue mapcolor 9 9 9 }\nlock 11 { LockTestRedB }"),
	          "");
	EXPECT_EQ(Table.GetMapColorForLock(0), -1);
	EXPECT_EQ(Table.GetMapColorForLock(-3), -1);
	EXPECT_EQ(Table.GetMapColorForLock(4), -1);
	EXPECT_EQ(Table.GetMapColorForLock(7), 0x0000FF);
	EXPECT_EQ(Table.GetMapColorForLock(11), 0);
	Carrier c;
	EXPECT_EQ(Table.GetMapColorForKey(c.Make("LockTestBlue")), 0x00FF00); // lowest of 3, 5, 7
	EXPECT_EQ(Table.GetMapColorForKey(c.Make("LockTestRedA")), 0xFF0000);
	EXPECT_EQ(Table.GetMapColorForKey(c.Make("LockTestRedB")), 0); // lock 9 needs two keys
	EXPECT_EQ(Table.GetMapColorForKey(c.Make("LockTestSpare")), 0);

	// Numbered keys by number (Blue 1, RedA 2, RedB 3), then the unnumbered ones, the key class
	// itself among them, in class-list order.
	ASSERT_EQ(Table.GetKeyTypeCount(), 5);
	TDynArray<PClassInfo *> order;
	for (int i = 0; i < Table.GetKeyTypeCount(); i++)
		order.Push(Table.GetKeyType(i));
	EXPECT_EQ(Names(order, " "), "LockTestBlue LockTestRedA LockTestRedB LockTestKey LockTestSpare");
	EXPECT_EQ(Table.GetKeyType(5), nullptr);
	EXPECT_EQ(Table.GetKeyType(-1), nullptr);
}

namespace
{
	// Records what the local player is told, through the three services that tell it.
	std::string FeedbackLog;

	struct FakeView : FNullActorLinkService
	{
		AActor *View = nullptr;
		bool IsLocalView(AActor *actor) override { return actor == View; }
	};
	struct FakeMessages : FNullStatusBarService
	{
		void MidPrint(const char *text) override { FeedbackLog += std::string("print:") + text + ";"; }
	};
	struct FakeSounds : FNullSoundService
	{
		std::vector<std::string> KnownSounds;
		bool StartLockSound(AActor *, const char *sound) override
		{
			for (const std::string &known : KnownSounds)
			{
				if (known == sound)
				{
					FeedbackLog += "sound:" + known + ";";
					return true;
				}
			}
			return false;
		}
	};
} // namespace

TEST_F(LockFixture, AShutLockTellsOnlyTheLocalView)
{
	ASSERT_EQ(Read("lock 1 { LockTestBlue message \"near\" remotemessage \"far\" "
	               "lockedsound \"none\", \"door/nope\", \"misc/keytry\", \"door/also\" }"),
	          "");
	FakeView view;
	FakeMessages messages;
	FakeSounds sounds;
	sounds.KnownSounds = {"misc/keytry", "door/also"};
	ActorLinkService.Install(&view);
	StatusBarService.Install(&messages);
	SoundService.Install(&sounds);
	Carrier c;
	AActor *me = c.Holding("LockTestMonster", {"LockTestPlain"});
	AActor *other = c.Holding("LockTestMonster", {});
	AActor *keyed = c.Holding("LockTestMonster", {"LockTestBlue"});
	view.View = me;
	struct Case
	{
		AActor *Actor;
		int Lock;
		bool Remote, Quiet, Result;
		const char *Log;
	};
	const Case cases[] = {
	    {nullptr, 0, false, false, false, ""},
	    {me, 0, false, false, true, ""},
	    {me, -4, false, false, true, ""},
	    {keyed, 1, false, false, true, ""},
	    {me, 1, false, false, false, "print:near;sound:misc/keytry;"},
	    {me, 1, true, false, false, "print:far;sound:misc/keytry;"},
	    {me, 1, false, true, false, ""},
	    {other, 1, false, false, false, ""},
	    {me, 2, false, false, false, "print:TXT_DOES_NOT_WORK;sound:misc/keytry;"},
	    {me, 2, false, true, false, ""},
	    {other, 2, false, false, false, ""},
	};
	for (const Case &t : cases)
	{
		SCOPED_TRACE(t.Lock);
		FeedbackLog.clear();
		EXPECT_EQ(Table.CheckKeys(t.Actor, t.Lock, t.Remote, t.Quiet), t.Result);
		EXPECT_EQ(FeedbackLog, t.Log);
	}
	ActorLinkService.Install(nullptr);
	StatusBarService.Install(nullptr);
	SoundService.Install(nullptr);
}
