// Weapon slots: the slot lists and their messages, the standard set-up from the player class,
// the weapons' own choices and the GAMEINFO defaults, the user's saved slots, the weapon index
// table with its byte forms, the net commands with their checks and the console commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objtest_env.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/configfile.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "gamedatatest.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/actors/propertyhelpers.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/netcommandservice.h"
#include "simulation/gamedata/weaponslots.h"
#include "declaredcvars.h"

using namespace GameDataTest;

// Runs the weapon slot code on a small set of script classes and compares slot contents as text,
// net data as exact bytes and messages as exact strings. WeaponSlotFixture puts in a net service
// that records and a session service whose players and configuration a test can set, then builds
// the index table afresh for each test. Written commands do not loop back, so the console tests
// inspect the recorded bytes while the net tests hand their own bytes to WeaponSlots_NetCommand.
// Printed text gathers in Capture until Take fetches it, so leftovers must be drained before the
// next exact comparison.
EXTERN_CVAR(Bool, setslotstrict);

namespace
{
	// A stand-in for the weapon base class with the virtual the set-up calls, and a player
	// class with the slot array the weapon-slot property fills.
	const char *const FixtureSource =
	    "class SlotTestWeapon : Actor { virtual int, int CheckAddToSlots() { return -1, 0; } }\n"
	    "class SlotTestPistol : SlotTestWeapon {}\n"
	    "class SlotTestShotgun : SlotTestWeapon { override int, int CheckAddToSlots() { return 3, 500; } }\n"
	    "class SlotTestRifle : SlotTestWeapon { override int, int CheckAddToSlots() { return 3, 100; } }\n"
	    "class SlotTestChaingun : SlotTestWeapon { override int, int CheckAddToSlots() { return 4, 7; } }\n"
	    "class SlotTestFarOff : SlotTestWeapon { override int, int CheckAddToSlots() { return 10, 0; } }\n"
	    "class SlotTestRock : Actor {}\n"
	    "class SlotTestMarine : Actor { Name Slot[10]; }\n"
	    "class SlotTestEmptyHanded : Actor { Name Slot[10]; }\n";

	PClassInfo *Class(const char *name)
	{
		return FixtureClass(FixtureSource, name);
	}

	// Joins the type names with single spaces in list order, so an expected string checks both
	// membership and order. An empty slot gives an empty string.
	std::string SlotText(const FWeaponSlotList &slot)
	{
		std::string out;
		for (const auto &entry : slot.Weapons)
			out += std::string(out.empty() ? "" : " ") + entry.Type->GetTypeName();
		return out;
	}

	// "slot:weapons;" for every non-empty slot.
	std::string SlotsText(const FWeaponSlots &slots)
	{
		std::string out;
		for (int i = 0; i < NUM_WEAPON_SLOTS; i++)
		{
			// Slots come out in index order with slot 0 first, unlike PrintSettings, which lists
			// slot 0 last.
			if (slots.Slots[i].Size() > 0) out += std::to_string(i) + ":" + SlotText(slots.Slots[i]) + ";";
		}
		return out;
	}

	// The commands written to the net command stream, and the players the game has.
	struct FakeNet : FNullNetCommandService
	{
		// Each WriteCommand call becomes its own vector, so comparisons cover where one command
		// ends as well as its bytes.
		std::vector<std::vector<uint8_t>> Written;
		void WriteCommand(const uint8_t *bytes, size_t length) override
		{
			Written.emplace_back(bytes, bytes + length);
		}
	};
	struct FakeSession : FNullGameSessionService
	{
		std::vector<int> InGame = {0};
		// Borrowed from the test that sets it; null means that there is no user configuration.
		FConfigFile *Config = nullptr;
		bool PlayerInGame(int player) override
		{
			for (int p : InGame)
				if (p == player) return true;
			return false;
		}
		FConfigFile *GameConfig() override { return Config; }
	};

	struct WeaponSlotFixture : ::testing::Test
	{
		FakeNet Net;
		FakeSession Session;
		ObjTest::FCapture *Capture = nullptr;
		FGameBaseClasses SavedClasses;
		int SavedGameState = 0;

		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			// Taken before Weapon is replaced, so that TearDown can put the earlier classes back.
			SavedClasses = GameBaseClasses;
			// A class counts as a weapon when it descends from this one, which is why
			// SlotTestRock, a plain Actor, is refused throughout.
			GameBaseClasses.Weapon = Class("SlotTestWeapon");
			gameinfo.gametype = GAMETYPE_DOOM;
			NetCommandService.Install(&Net);
			GameSessionService.Install(&Session);
			for (player_t &player : players)
				player.weapons.Clear();
			StoredKeyConfWeaponCommands.Clear();
			WeaponSectionName = "";
			// Has to follow the two assignments above, since the table holds weapons and its order
			// depends on the current game.
			BuildWeaponIndexTable();
			Capture = new ObjTest::FCapture;
			SavedGameState = gamestate;
			gamestate = GameState_FullConsole;
		}
		void TearDown() override
		{
			delete Capture;
			gamestate = SavedGameState;
			// SetPlayerSlot writes into class defaults, which outlive a test. Without this, a
			// later StandardSetup would find slot names left by an earlier one.
			for (const char *cls : {"SlotTestMarine", "SlotTestEmptyHanded"})
			{
				for (int i = 0; i < NUM_WEAPON_SLOTS; i++)
					SetPlayerSlot(cls, i, nullptr);
			}
			// Both fakes are members of the fixture, so the services must let go of them before it
			// is destroyed.
			NetCommandService.Install(nullptr);
			GameSessionService.Install(nullptr);
			GameBaseClasses = SavedClasses;
			StoredKeyConfWeaponCommands.Clear();
			*setslotstrict = true;
			for (player_t &player : players)
				player.weapons.Clear();
		}
		std::string Take() { return Capture->Take(); }

		// Stores the whole space-separated list as a single name in one element of the class's
		// Slot array, where StandardSetup reads it. Null names clear the element.
		void SetPlayerSlot(const char *cls, int slot, const char *names)
		{
			PClassInfo *type = Class(cls);
			SetScriptName(reinterpret_cast<AActor *>(type->Defaults), type, "Slot", names, slot);
		}
		// Encodes the weapons back to back with WriteWeapon and puts no count in front, so the
		// result is just the index bytes.
		std::vector<uint8_t> Bytes(std::initializer_list<PClassInfo *> weapons)
		{
			TDynArray<uint8_t> out;
			for (PClassInfo *w : weapons)
				WriteWeapon(out, w);
			return std::vector<uint8_t>(out.begin(), out.end());
		}
	};
} // namespace

TEST_F(WeaponSlotFixture, SlotListsTakeEachWeaponOnceAndSayWhatTheyRefuse)
{
	FWeaponSlots slots;
	EXPECT_TRUE(slots.Slots[1].AddWeapon("SlotTestPistol"));
	// Adding a weapon that the slot already holds reports true but leaves a single entry, as the
	// SlotText check below shows.
	EXPECT_TRUE(slots.Slots[1].AddWeapon(Class("SlotTestPistol")));
	EXPECT_FALSE(slots.Slots[1].AddWeapon("SlotTestRock"));
	// An unknown name and a null class are refused silently. Only the rock, which exists but is no
	// weapon, prints a message.
	EXPECT_FALSE(slots.Slots[1].AddWeapon("NoSuchClassAnywhere"));
	EXPECT_FALSE(slots.Slots[1].AddWeapon(static_cast<PClassInfo *>(nullptr)));
	EXPECT_EQ(Take(), "Can't add non-weapon SlotTestRock to weapon slots\n");
	EXPECT_EQ(SlotText(slots.Slots[1]), "SlotTestPistol");

	struct Case
	{
		int Slot;
		const char *Weapon;
		int Result;
	};
	// AddSlot returns 0 when some slot already holds the weapon, 1 when it was added and 2 when it
	// was refused. The pistol sits in slot 1, so offering it to slot 3 gives 0; slots 10 and -1
	// are out of range and give 2.
	const Case adds[] = {
	    {1, "SlotTestPistol", 0}, {3, "SlotTestPistol", 0}, {3, "SlotTestShotgun", 1},
	    {10, "SlotTestRifle", 2}, {-1, "SlotTestRifle", 2}, {0, "SlotTestRock", 2},
	};
	for (const Case &c : adds)
		EXPECT_EQ(slots.AddSlot(c.Slot, Class(c.Weapon)), c.Result) << c.Slot << c.Weapon;
	// Throws away what the refused adds printed, so the next exact comparison starts from nothing.
	Take();
	int slot = -1, index = -1;
	EXPECT_TRUE(slots.LocateWeapon(Class("SlotTestShotgun"), &slot, &index));
	// Folds both results into one number: slot 3, index 0 gives 3 * 10 + 0 = 30.
	EXPECT_EQ(slot * 10 + index, 30);
	EXPECT_FALSE(slots.LocateWeapon(Class("SlotTestRifle"), &slot, &index));

	// The last argument asks for the extra "Could not add" line. The message about a non-weapon is
	// printed either way, as the call with false shows, while a slot out of range or a null weapon
	// prints nothing even with true.
	slots.NetAddToSlot(0, Class("SlotTestRock"), true);
	EXPECT_EQ(Take(),
	          "Can't add non-weapon SlotTestRock to weapon slots\nCould not add SlotTestRock to slot 0\n");
	slots.NetAddToSlot(0, Class("SlotTestRock"), false);
	slots.NetAddToSlot(12, Class("SlotTestRifle"), true);
	slots.NetAddToSlot(0, nullptr, true);
	EXPECT_EQ(Take(), "Can't add non-weapon SlotTestRock to weapon slots\n");
	// Here a slot out of range is reported, but a non-weapon returns 2 without any message.
	EXPECT_EQ(slots.AddSlotDefault(11, Class("SlotTestRifle"), true), 2);
	EXPECT_EQ(slots.AddSlotDefault(0, Class("SlotTestRock"), true), 2);
	EXPECT_EQ(Take(), "Could not add SlotTestRifle to slot 11\n");
	EXPECT_EQ(slots.AddSlotDefault(0, Class("SlotTestRifle"), true), 1);

	slots.PrintSettings();
	EXPECT_EQ(Take(), "Slot[1]=SlotTestPistol \nSlot[3]=SlotTestShotgun \nSlot[0]=SlotTestRifle \n");
	// True empties the slot first, so the shotgun goes. Runs of spaces and tabs separate names,
	// and blanks at either end are skipped. Other slots are not consulted: the pistol stays in
	// slot 1 and the rifle in slot 0 as well.
	slots.Slots[3].AddWeaponList("  SlotTestChaingun\tSlotTestPistol  SlotTestRifle ", true);
	EXPECT_EQ(SlotText(slots.Slots[3]), "SlotTestChaingun SlotTestPistol SlotTestRifle");
}

TEST_F(WeaponSlotFixture, StandardSetupOrdersThePlayerClassSlotsAndTheWeaponsOwnChoices)
{
	SetPlayerSlot("SlotTestMarine", 2, " SlotTestPistol SlotTestRifle");
	SetPlayerSlot("SlotTestMarine", 3, " SlotTestShotgun");
	FWeaponSlots slots;
	slots.StandardSetup(Class("SlotTestMarine"));
	// The rifle is already held, so it is not offered its own slot 3; the chaingun takes 4 and
	// the weapon asking for slot 10 is left out.
	EXPECT_EQ(SlotsText(slots), "2:SlotTestPistol SlotTestRifle;3:SlotTestShotgun;4:SlotTestChaingun;");
	// The class's own entries are spread evenly from 128 to 65408. Two take the ends; with three
	// the step is 65280 / 2 = 32640, which puts the middle one at 32768; a single entry gets the
	// midpoint 0x8000. The gaps leave room for weapons that bring a position of their own.
	EXPECT_EQ(slots.Slots[2].Weapons[0].Position, 128);
	EXPECT_EQ(slots.Slots[2].Weapons[1].Position, 65408);
	EXPECT_EQ(slots.Slots[3].Weapons[0].Position, 0x8000);

	// With no slot of its own, the weapons sort themselves in by position.
	FWeaponSlots chosen;
	SetPlayerSlot("SlotTestEmptyHanded", 3, " SlotTestPistol SlotTestChaingun SlotTestFarOff");
	// Sorted by position the slot reads 100 rifle, 128 pistol, 500 shotgun, 32768 chaingun and
	// 65408 for the last. The chaingun would choose slot 4, but it is already held and so is not
	// asked.
	chosen.StandardSetup(Class("SlotTestEmptyHanded"));
	// Positions 128 and 32768 and 65408 for the class's own, then the rifle at 100 and the
	// shotgun at 500 go in front of the first.
	EXPECT_EQ(SlotsText(chosen),
	          "3:SlotTestRifle SlotTestPistol SlotTestShotgun SlotTestChaingun SlotTestFarOff;");
	// Covers both set-ups: leaving out the weapon that asks for slot 10 is not worth a message.
	EXPECT_EQ(Take(), "");
}

TEST_F(WeaponSlotFixture, GameDefaultsFillSlotsOnlyWhenNothingElseDid)
{
	GameBaseClasses.Weapon = Class("SlotTestPistol"); // no weapon chooses a slot of its own now
	gameinfo.DefaultWeaponSlots[1].Push(FName("SlotTestPistol"));
	gameinfo.DefaultWeaponSlots[1].Push(FName("SlotTestMissingGun"));
	// A class that exists but is no weapon passes the name look-up and is refused by the slot
	// itself, so it gets a different message from the missing gun and slot 5 stays empty.
	gameinfo.DefaultWeaponSlots[5].Push(FName("SlotTestRock"));
	FWeaponSlots slots;
	slots.StandardSetup(Class("SlotTestEmptyHanded"));
	EXPECT_EQ(SlotsText(slots), "1:SlotTestPistol;");
	EXPECT_EQ(Take(), "Unknown weapon class 'SlotTestMissingGun' found in default weapon slot assignments\n"
	                  "Can't add non-weapon SlotTestRock to weapon slots\n");

	SetPlayerSlot("SlotTestMarine", 7, " SlotTestPistol");
	// Reuses the filled slots on purpose. The pistol is no longer in slot 1 afterwards, so
	// StandardSetup starts by emptying what was there.
	slots.StandardSetup(Class("SlotTestMarine"));
	EXPECT_EQ(SlotsText(slots), "7:SlotTestPistol;");
	// gameinfo is shared by all tests, so these defaults would otherwise fill slots elsewhere.
	for (auto &list : gameinfo.DefaultWeaponSlots)
		list.Clear();
}

TEST_F(WeaponSlotFixture, WeaponIndexTableSortsByGameThenNameAndEncodesInOneOrTwoBytes)
{
	// Enough weapons for two-byte indices, sorting after the named ones.
	static bool made = false;
	// Classes stay registered for the life of the process, so a repeated run must not create the
	// same names again.
	if (!made)
	{
		made = true;
		for (int i = 0; i < 210; i++)
		{
			char name[32];
			// Padding to three digits makes name order agree with numeric order, which the check
			// on 000 and 001 relies on.
			snprintf(name, sizeof(name), "SlotTestZBulk%03d", i);
			PClassInfo *cls =
			    Class("SlotTestWeapon")->CreateDerivedClass(FName(name), Class("SlotTestWeapon")->Size);
			ASSERT_NE(cls, nullptr);
		}
	}
	ActorInfo *heretic = Class("SlotTestShotgun")->GetActorInfo();
	ActorInfo *doom = Class("SlotTestRifle")->GetActorInfo();
	ASSERT_NE(heretic, nullptr);
	ASSERT_NE(doom, nullptr);
	// The masks matter only while the table is built, so they are set just before and zeroed right
	// after. A mask that includes the current game sorts first, zero comes next and another game's
	// mask goes last, which puts the rifle at 1 and the shotgun at the end.
	heretic->GameMask = GAMETYPE_HERETIC;
	doom->GameMask = GAMETYPE_DOOM | GAMETYPE_CHEX;
	BuildWeaponIndexTable();
	heretic->GameMask = doom->GameMask = 0;
	// 210 bulk classes, the six weapon classes in the fixture source and the reserved entry 0 make
	// 217.
	ASSERT_GE(WeaponIndexCount(), 217);
	const int last = WeaponIndexCount() - 1;
	EXPECT_EQ(WeaponIndex(Class("SlotTestRifle")), 1);
	EXPECT_EQ(WeaponIndex(Class("SlotTestShotgun")), last);
	EXPECT_LT(WeaponIndex(Class("SlotTestZBulk000")), WeaponIndex(Class("SlotTestZBulk001")));
	// Index 0 means no weapon, so anything that is not in the table maps to it.
	EXPECT_EQ(WeaponIndex(Class("SlotTestRock")), 0);

	// Seven bits per byte, low part first, with the high bit set when another byte follows. 0xC8
	// holds 72 and the flag, 0x01 adds 128, and 72 + 128 = 200.
	const uint8_t at200[] = {0xC8, 0x01};
	const uint8_t *stream = at200;
	PClassInfo *twoHundred = Net_ReadWeapon(stream, at200 + 2);
	ASSERT_NE(twoHundred, nullptr);
	EXPECT_EQ(stream, at200 + 2);
	EXPECT_EQ(WeaponIndex(twoHundred), 200);
	EXPECT_EQ(Bytes({twoHundred}), (std::vector<uint8_t>{0xC8, 0x01}));

	struct Case
	{
		std::vector<uint8_t> Data;
		bool Found;
		size_t Used;
	};
	// 0x7F is the largest index that fits in one byte, and 128 is the first that needs two. Used
	// matters as much as Found: an index past the table still consumes both its bytes, so the
	// reader stays in step with the stream.
	const Case reads[] = {
	    {{0x01}, true, 1},        {{0x00}, false, 1}, {{0x7F}, true, 1}, {{0x80, 0x01}, true, 2}, // 128
	    {{0xFF, 0x7F}, false, 2}, // 16383: past the table
	    {{0xC8}, false, 1},       // the second byte is missing
	    {{}, false, 0},
	};
	for (const Case &c : reads)
	{
		const uint8_t *p = c.Data.data();
		EXPECT_EQ(Net_ReadWeapon(p, c.Data.data() + c.Data.size()) != nullptr, c.Found) << int(c.Data.size());
		EXPECT_EQ(size_t(p - c.Data.data()), c.Used);
	}
	// A non-weapon and a null both encode as a single 0, so a list keeps its length and positions.
	EXPECT_EQ(Bytes({Class("SlotTestRifle"), Class("SlotTestRock"), nullptr}),
	          (std::vector<uint8_t>{1, 0, 0}));

	// The demo chunk gives the same table back; a truncated one changes nothing.
	TDynArray<uint8_t> chunk;
	WriteWeaponIndexTable(chunk);
	// The chunk starts with the entry count in two bytes, high byte first.
	EXPECT_EQ(chunk[0] * 256 + chunk[1], WeaponIndexCount());
	const int count = WeaponIndexCount();
	const uint8_t *begin = chunk.Data();
	// One byte short removes the zero that ends the last name. The read must then fail and leave
	// the pointer where it was.
	const uint8_t *short_end = begin + chunk.Size() - 1;
	EXPECT_FALSE(ReadWeaponIndexTable(begin, short_end));
	EXPECT_EQ(begin, chunk.Data());
	BuildWeaponIndexTable(); // a different game order, undone by the chunk
	EXPECT_TRUE(ReadWeaponIndexTable(begin, chunk.Data() + chunk.Size()));
	EXPECT_EQ(begin, chunk.Data() + chunk.Size());
	EXPECT_EQ(WeaponIndexCount(), count);
	EXPECT_EQ(WeaponIndex(Class("SlotTestRifle")), 1);
	EXPECT_EQ(WeaponIndex(Class("SlotTestShotgun")), last);

	// A table from a demo or another node that names an actor of another kind reads it as none.
	const uint8_t named[] = "\x00\x03SlotTestRock\x00SlotTestRifle";
	// The count of 3 includes entry 0, which is not written out, so two names follow. The
	// literal's own closing zero ends the second name and is why sizeof is passed whole.
	const uint8_t *at = named;
	EXPECT_TRUE(ReadWeaponIndexTable(at, named + sizeof(named)));
	const uint8_t picks[] = {1, 2};
	const uint8_t *pick = picks;
	// The rock still occupies index 1, so the rifle keeps index 2. Dropping the entry instead
	// would shift every later weapon.
	EXPECT_EQ(Net_ReadWeapon(pick, picks + 2), nullptr);
	EXPECT_EQ(Net_ReadWeapon(pick, picks + 2), Class("SlotTestRifle"));
}

TEST_F(WeaponSlotFixture, NetCommandsChangeOnlySlotsAndPlayersInRange)
{
	Session.InGame = {0, 2};
	const int pistol = WeaponIndex(Class("SlotTestPistol"));
	const int rifle = WeaponIndex(Class("SlotTestRifle"));
	ASSERT_GT(pistol, 0);
	// The cases below write each index as one byte, which is a valid encoding only under 128.
	ASSERT_LT(pistol, 128);
	ASSERT_LT(rifle, 128);
	// Gives both players a known slot, so a command that should be ignored leaves something
	// visible behind.
	players[2].weapons.Slots[4].AddWeapon("SlotTestChaingun");
	players[0].weapons.Slots[1].AddWeapon("SlotTestChaingun");
	struct Case
	{
		int Command, Sender;
		std::vector<uint8_t> Bytes;
		// An empty Player0 or Player2 means that player's slots are not compared in that case.
		// Printed is compared every time.
		const char *Player0, *Player2, *Printed;
		bool Bot2 = false; // player 2 is a bot
	};
	const auto P = uint8_t(pistol), R = uint8_t(rifle);
	// NetSlotSet carries slot, count and that many weapons, and NetSlotSetForPlayer puts the
	// player number in front. The two add commands carry one slot and one weapon. So {1, 2, P, R}
	// fills the sender's slot 1 with two weapons, and {2, 4, 1, R} gives player 2 a single rifle
	// in slot 4.
	const Case cases[] = {
	    {NetSlotSet, 0, {1, 2, P, R}, "1:SlotTestPistol SlotTestRifle;", "4:SlotTestChaingun;", ""},
	    // The arbitrator sets up a bot's slots; a player's own are its own machine's.
	    {NetSlotSetForPlayer, 0, {2, 4, 1, R}, "", "4:SlotTestRifle;", "", true},
	    {NetSlotSetForPlayer, 0, {2, 4, 1, R}, "", "4:SlotTestChaingun;", ""},
	    {NetSlotSetForPlayer, 2, {0, 1, 1, R}, "1:SlotTestChaingun;", "", ""},
	    {NetSlotSetForPlayer, 2, {2, 4, 1, R}, "", "4:SlotTestRifle;", ""},
	    // A player not in the game, one past the eight and a slot out of range change nothing.
	    {NetSlotSetForPlayer, 0, {5, 4, 1, R}, "", "4:SlotTestChaingun;", ""},
	    {NetSlotSetForPlayer, 0, {200, 4, 1, R}, "", "4:SlotTestChaingun;", ""},
	    {NetSlotSetForPlayer, 0, {2, 10, 1, R}, "", "4:SlotTestChaingun;", ""},
	    {NetSlotSet, 0, {12, 1, P}, "1:SlotTestChaingun;", "", ""},
	    {NetSlotSet, 0, {1, 0}, "", "", ""},
	    {NetSlotAdd, 0, {1, P}, "1:SlotTestChaingun SlotTestPistol;", "", ""},
	    {NetSlotAdd, 2, {4, P}, "1:SlotTestChaingun;", "4:SlotTestChaingun SlotTestPistol;", ""},
	    {NetSlotAddIfAbsent, 0, {1, P}, "1:SlotTestChaingun SlotTestPistol;", "", ""},
	    {NetSlotAddIfAbsent, 0, {3, 0}, "1:SlotTestChaingun;", "", ""},
	    {NetSlotAddIfAbsent,
	     0,
	     {4, uint8_t(WeaponIndex(Class("SlotTestChaingun")))},
	     "1:SlotTestChaingun;",
	     "",
	     ""},
	    // Truncated: the weapons that are there are read, nothing past the end.
	    {NetSlotSet, 0, {3, 5, P}, "1:SlotTestChaingun;3:SlotTestPistol;", "", ""},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Command * 1000 + c.Bytes[0]);
		// Both players are put back after each case, so the cases do not depend on their order.
		FWeaponSlots saved0 = players[0].weapons, saved2 = players[2].weapons;
		const uint8_t *stream = c.Bytes.data();
		const uint8_t *end = stream + c.Bytes.size();
		// Any object will do, because here only whether Bot is set decides if player 0 may change
		// player 2's slots.
		DObject *bot = c.Bot2 ? new DObject : nullptr;
		players[2].Bot = bot;
		WeaponSlots_NetCommand(c.Command, c.Sender, stream, end);
		// Cleared before the object is destroyed, so the player never points at a dead bot.
		players[2].Bot = nullptr;
		if (bot != nullptr) bot->Destroy();
		// A refused command must still consume all its bytes, or whatever follows in the stream
		// would be read from the wrong place.
		EXPECT_EQ(stream, end);
		if (*c.Player0)
		{
			EXPECT_EQ(SlotsText(players[0].weapons), c.Player0);
		}
		if (*c.Player2)
		{
			EXPECT_EQ(SlotsText(players[2].weapons), c.Player2);
		}
		EXPECT_EQ(Take(), c.Printed);
		players[0].weapons = saved0;
		players[2].weapons = saved2;
	}
	EXPECT_EQ(SlotsText(players[5].weapons), "");
}

TEST_F(WeaponSlotFixture, ConsoleCommandsSendTheirNetCommands)
{
	const auto P = uint8_t(WeaponIndex(Class("SlotTestPistol")));
	const auto R = uint8_t(WeaponIndex(Class("SlotTestRifle")));
	struct Case
	{
		const char *Command;
		const char *Printed;
		std::vector<uint8_t> Sent; // empty: nothing sent
	};
	// setslot sends an unknown name as index 0 in its place and counts it, hence 3, P, 0, R.
	// addslot and addslotdefault look the name up first and send nothing when it is no weapon. A
	// setslot without weapons sends a count of 0, which clears the slot.
	const Case cases[] = {
	    {"setslot 3", "Slot 3 cleared\n", {NetSlotSet, 3, 0}},
	    {"setslot 0 SlotTestPistol NoSuchGun SlotTestRifle", "", {NetSlotSet, 0, 3, P, 0, R}},
	    {"setslot 10 SlotTestPistol", "Usage: setslot [slot] [weapons]\nCurrent slot assignments:\n", {}},
	    {"setslot", "Usage: setslot [slot] [weapons]\nCurrent slot assignments:\n", {}},
	    {"addslot 4 SlotTestRifle", "", {NetSlotAdd, 4, R}},
	    {"addslot 4", "Usage: addslot <slot> <weapon>\n", {}},
	    {"addslot 4 SlotTestRifle extra", "Usage: addslot <slot> <weapon>\n", {}},
	    {"addslot -1 SlotTestRifle", "Usage: addslot <slot> <weapon>\n", {}},
	    {"addslot 4 NoSuchGun", "NoSuchGun is not a weapon\n", {}},
	    {"addslotdefault 2 SlotTestPistol", "", {NetSlotAddIfAbsent, 2, P}},
	    {"addslotdefault 2", "Usage: addslotdefault <slot> <weapon>\n", {}},
	    {"addslotdefault 2 NoSuchGun", "NoSuchGun is not a weapon\n", {}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Command);
		Net.Written.clear();
		Take();
		ExecuteCommandText(c.Command);
		EXPECT_EQ(Take(), c.Printed);
		if (c.Sent.empty())
		{
			EXPECT_TRUE(Net.Written.empty());
		}
		else
		{
			// Exactly one command per console line, with nothing before or after it.
			EXPECT_EQ(Net.Written, std::vector<std::vector<uint8_t>>{c.Sent});
		}
	}
	// The commands above were only recorded and never applied, so the listing stayed empty. A
	// weapon added directly gives it something to show.
	players[0].weapons.Slots[2].AddWeapon("SlotTestPistol");
	ExecuteCommandText("setslot");
	EXPECT_EQ(Take(),
	          "Usage: setslot [slot] [weapons]\nCurrent slot assignments:\nSlot[2]=SlotTestPistol \n");
	ExecuteCommandText("weaponsection");
	EXPECT_EQ(WeaponSectionName, FString(""));
	ExecuteCommandText("weaponsection MyMod");
	EXPECT_EQ(WeaponSectionName, FString("MyMod"));
}

TEST_F(WeaponSlotFixture, KeyConfCommandsAreStoredAndReplayedIntoTheTarget)
{
	// While this is set the commands are kept as text instead of going to the net stream.
	ReadingKeyConf = true;
	ExecuteCommandText("setslot 3 SlotTestPistol SlotTestRifle");
	ExecuteCommandText("addslotdefault 4 SlotTestChaingun");
	ExecuteCommandText("setslot 5");
	ReadingKeyConf = false;
	ASSERT_EQ(StoredKeyConfWeaponCommands.Size(), 3u);
	EXPECT_EQ(StoredKeyConfWeaponCommands[0], FString("setslot 3 SlotTestPistol SlotTestRifle"));
	EXPECT_TRUE(Net.Written.empty());

	struct Case
	{
		bool Strict;
		const char *After;
	};
	// Strict: setslot replaces the slot, so an empty one empties it; otherwise it adds. The
	// shotgun held in slot 1 already would keep addslotdefault from adding it anywhere.
	const Case cases[] = {
	    {true, "1:SlotTestShotgun;3:SlotTestPistol SlotTestRifle;4:SlotTestChaingun;"},
	    {false, "1:SlotTestShotgun;3:SlotTestShotgun SlotTestPistol SlotTestRifle;4:SlotTestChaingun;"
	            "5:SlotTestShotgun;"},
	};
	for (const Case &c : cases)
	{
		*setslotstrict = c.Strict;
		FWeaponSlots slots;
		// Adding to each list directly skips the check across slots, so one weapon can sit in
		// three slots and show what setslot does to each.
		for (int slot : {1, 3, 5})
			slots.Slots[slot].AddWeapon("SlotTestShotgun");
		// The same stored commands are played in both rounds, so playing them does not use them
		// up.
		PlayKeyConfWeapons(slots);
		EXPECT_EQ(SlotsText(slots), c.After) << c.Strict;
	}
	EXPECT_TRUE(Net.Written.empty());
	EXPECT_EQ(Take(), "");
}

TEST_F(WeaponSlotFixture, SavedSlotsComeFromTheUsersConfiguration)
{
	FConfigFile config;
	config.SelectSection("SlotTestMarine.Weapons", true);
	config.SetValue("Slot[3]", "SlotTestRifle SlotTestPistol");
	// The key matches in either case. The four keys after it are ignored: a slot needs one digit,
	// the closing bracket and nothing more, and ':' is the character right after '9'.
	config.SetValue("slot[4]", "SlotTestChaingun");
	config.SetValue("Slot[10]", "SlotTestShotgun");
	config.SetValue("Slot[:]", "SlotTestShotgun");
	config.SetValue("Slot[5]x", "SlotTestShotgun");
	config.SetValue("Other", "SlotTestShotgun");
	config.SelectSection("MyMod.SlotTestMarine.Weapons", true);
	config.SetValue("Slot[1]", "SlotTestPistol");
	config.SelectSection("Fallback.Weapons", true);
	config.SetValue("Slot[2]", "SlotTestPistol");
	Session.Config = &config;

	FWeaponSlots slots;
	slots.Slots[3].AddWeapon("SlotTestShotgun");
	// Returns how many slots were read, here 3 and 4. The shotgun already in slot 3 is replaced
	// rather than joined.
	EXPECT_EQ(slots.RestoreSlots(&config, "SlotTestMarine"), 2);
	EXPECT_EQ(SlotsText(slots), "3:SlotTestRifle SlotTestPistol;4:SlotTestChaingun;");
	EXPECT_EQ(slots.RestoreSlots(&config, "Nobody"), 0);

	struct Case
	{
		const char *Section;
		const char *Slots;
	};
	// A section name is tried together with the class first, then alone. MyMod has an entry for
	// this class; Fallback has only the general one. The chosen section stands by itself, so the
	// class's plain section adds nothing to it.
	const Case cases[] = {
	    {"", "3:SlotTestRifle SlotTestPistol;4:SlotTestChaingun;"},
	    {"MyMod", "1:SlotTestPistol;"},
	    {"Fallback", "2:SlotTestPistol;"},
	};
	for (const Case &c : cases)
	{
		WeaponSectionName = c.Section;
		FWeaponSlots local;
		local.LocalSetup(Class("SlotTestMarine"));
		EXPECT_EQ(SlotsText(local), c.Slots) << c.Section;
	}
}

TEST_F(WeaponSlotFixture, DifferencesGoOutAsNetCommandsForTheirPlayer)
{
	const auto P = uint8_t(WeaponIndex(Class("SlotTestPistol")));
	const auto R = uint8_t(WeaponIndex(Class("SlotTestRifle")));
	// Slot 1 is equal on both sides and is not sent. Slot 2 holds the same weapons in another
	// order, which counts as a difference, and slot 9 is filled only locally.
	FWeaponSlots reference, local;
	reference.Slots[1].AddWeapon("SlotTestPistol");
	reference.Slots[2].AddWeapon("SlotTestPistol");
	reference.Slots[2].AddWeapon("SlotTestRifle");
	local.Slots[1].AddWeapon("SlotTestPistol");
	local.Slots[2].AddWeapon("SlotTestRifle");
	local.Slots[2].AddWeapon("SlotTestPistol");
	local.Slots[9].AddWeapon("SlotTestRifle");
	local.SendDifferences(0, reference);
	EXPECT_EQ(Net.Written,
	          (std::vector<std::vector<uint8_t>>{{NetSlotSet, 2, 2, R, P}, {NetSlotSet, 9, 1, R}}));
	Net.Written.clear();
	// For player 3 the longer command is used, with the player number ahead of the slot.
	local.SendDifferences(3, reference);
	EXPECT_EQ(Net.Written, (std::vector<std::vector<uint8_t>>{{NetSlotSetForPlayer, 3, 2, 2, R, P},
	                                                          {NetSlotSetForPlayer, 3, 9, 1, R}}));

	// A body's set-up keeps the player's own slots until the commands come back.
	Net.Written.clear();
	SetPlayerSlot("SlotTestMarine", 2, " SlotTestPistol SlotTestRifle");
	ReadingKeyConf = true;
	ExecuteCommandText("setslot 2 SlotTestRifle");
	ReadingKeyConf = false;
	// The class gives slot 2 both weapons and the stored command cuts it to the rifle. The player
	// keeps the class's version, and only the difference is written.
	SetupWeaponSlots(0, Class("SlotTestMarine"));
	EXPECT_EQ(SlotText(players[0].weapons.Slots[2]), "SlotTestPistol SlotTestRifle");
	EXPECT_EQ(Net.Written, (std::vector<std::vector<uint8_t>>{{NetSlotSet, 2, 1, R}}));
}
