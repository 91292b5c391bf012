// Play-time sector specials on loaded rooms: a player standing in a secret sector finds it once,
// damage sectors hurt at their interval through the play-simulation seam, exit sectors end the
// level, scripted sector damage picks its victims, and the exit check and time limit rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "framework/console/cvars.h"
#include "simulation/records/levelflowservice.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/world/mapstartspecials.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/sectorspecials.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/statusbarservice.h"
#include "framework/utility/stringtable.h"
#include "simulation/gamedata/terrain.h"
#include "worldtest_helpers.h"

namespace
{
	using worldtest::Room;

	// The rooms' sector specials are set up by the map-start pass.
	class SectorSpecials : public ::testing::Test
	{
	protected:
		// GoogleTest runs this before the test body, so the service is in place when the body
		// builds its map. A map loaded earlier would miss the pass that gives its sectors their
		// flags and damage.
		void SetUp() override { World_InstallMapStartService(); }
		void TearDown() override { MapStartService.Install(nullptr); }
	};

	// What reached the play-simulation seam.
	struct RecordingPlaySim : FNullPlaySimService
	{
		// One call of DamageMobj. The second actor it was given is not kept; Tic is the recorder's
		// own counter at the time of the call.
		struct Hit
		{
			AActor *Target;
			AActor *Source;
			int Amount;
			FName Type;
			int Flags;
			int Tic;
		};
		std::vector<Hit> Hits;
		std::vector<int> Heals;
		// Set by hand in the test that steps through time; elsewhere it stays 0.
		int Tic = 0;
		// Member initialisers run before the constructor's body, so this holds the service that
		// was installed before the recorder replaced it. The destructor puts that one back, which
		// means nested recorders must end in reverse order, as locals do.
		FPlaySimService *Previous = &*PlaySimService;

		RecordingPlaySim() { PlaySimService.Install(this); }
		~RecordingPlaySim() { PlaySimService.Install(Previous); }
		// Returning the full amount tells the caller that all the damage was done. Nobody's health
		// is lowered, so a test can hurt the same body again and again.
		int DamageMobj(AActor *target, AActor *, AActor *source, int damage, FName mod, int flags) override
		{
			Hits.push_back({target, source, damage, mod, flags, Tic});
			return damage;
		}
		bool GiveBody(AActor *, int amount, int max) override
		{
			EXPECT_EQ(max, 100);
			Heals.push_back(amount);
			return true;
		}
	};

	// Counts the requests to leave and does nothing else. The map stays loaded, so a test can go
	// on calling into it after an exit.
	struct RecordingFlow : FNullLevelFlowService
	{
		int Exits = 0, SecretExits = 0;
		RecordingFlow() { LevelFlowService.Install(this); }
		~RecordingFlow() { LevelFlowService.Install(nullptr); }
		void ExitLevel(FLevelLocals *, int, bool) override { Exits++; }
		void SecretExitLevel(FLevelLocals *, int) override { SecretExits++; }
	};

	// Stands in for two services at once, so one object shows whether a message and its sound came
	// together.
	struct RecordingMessages : FNullStatusBarService, FNullSoundService
	{
		std::vector<std::string> Texts, Sounds;
		RecordingMessages()
		{
			StatusBarService.Install(this);
			SoundService.Install(this);
		}
		~RecordingMessages()
		{
			StatusBarService.Install(nullptr);
			SoundService.Install(nullptr);
		}
		void MidPrint(const char *text) override { Texts.push_back(text); }
		// The channel, flags, volume and attenuation are checked on every call, which leaves the
		// tests only the names to compare.
		void StartUnattachedSound(const char *sound, int channel, int flags, double volume,
		                          double attenuation) override
		{
			EXPECT_EQ(channel, 0);
			EXPECT_EQ(flags, 32);
			EXPECT_EQ(volume, 1);
			EXPECT_EQ(attenuation, 1);
			Sounds.push_back(sound);
		}
	};

	// The console player's body standing on the floor of `sector`; unlinked again on the way out.
	struct FakePlayer
	{
		AActor *Body;
		// Set by a test that has put the body in this sector's thing list by hand; null means
		// there is nothing to unlink.
		Sector *Linked = nullptr;
		// Uses the global slot players[0], so only one may live at a time. The counters are reset
		// here because they would otherwise carry over from the test or case before.
		explicit FakePlayer(FLevelLocals *level, Sector *sector, uint32_t flags = AF1_SHOOTABLE)
		{
			ObjTest::EnsureObjectModel();
			Body = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
			Body->Release();
			// The body is not entered in the sector or blockmap lists, and these two flags say so.
			Body->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP | flags;
			Body->Level = level;
			Body->CurSector = sector;
			// Exactly on the floor plane at that point: sector effects look at the height, and a
			// body one unit higher counts as being off the floor.
			Body->pos = DVector3(64, 64, sector->floorplane.ZatPoint(64.0, 64.0));
			Body->health = 100;
			players[0].mo = Body;
			players[0].camera = Body;
			// Health is held twice, here and on the body. The end-level rule reads this one and
			// the hub rule the body's, so a test must change the right copy.
			players[0].health = 100;
			players[0].cheats = 0;
			players[0].secretcount = 0;
			players[0].hazardcount = 0;
			Body->player = &players[0];
		}
		~FakePlayer()
		{
			// The map is declared before the player and so outlives it; its sector would be left
			// pointing at a deleted body.
			if (Linked != nullptr) Linked->thinglist = nullptr;
			players[0].mo = nullptr;
			players[0].camera = nullptr;
			delete Body;
		}
	};

	// The value outlives the test, so each test that changes a variable writes it back before it
	// ends. A failed ASSERT in here leaves only this helper, not the calling test.
	void SetCVar(const char *name, const char *value)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		ASSERT_NE(var, nullptr) << name;
		UCVarValue v;
		v.String = value;
		var->ForceSet(v, CVAR_String);
	}

	// A one-room map whose sector carries `keys` (UDMF sector keys) besides the row's own.
	std::string RoomWith(int special, const std::string &keys = "")
	{
		std::string text = worldtest::RowMap({{128, 0, 128, 1, 160, special}, {128, 0, 128, 0, 160}});
		// The search text is 8 characters long, so `at` lies just behind the first sector's
		// opening brace: found at 300, the keys go in at 308. The first sector is the one the
		// tests read as sector(0).
		const size_t at = text.find("sector {") + 8;
		return text.insert(at, " " + keys);
	}
} // namespace

TEST_F(SectorSpecials, StandingInASecretSectorFindsItOnce)
{
	worldtest::LoadedMap map(RoomWith(1024));
	ASSERT_EQ(map->total_secrets, 1);
	RecordingMessages messages;
	FakePlayer player(map.get(), &map.sector(0));
	ASSERT_TRUE(map.sector(0).Flags & SECF_SECRET);

	// The first call clears SECF_SECRET, so the second and third find nothing left to count.
	for (int i = 0; i < 3; i++)
		PlayerInSpecialSector(&players[0]);

	EXPECT_EQ(map->found_secrets, 1);
	EXPECT_EQ(players[0].secretcount, 1);
	EXPECT_FALSE(map.sector(0).Flags & SECF_SECRET);
	// The mark that the sector was a secret stays for the automap.
	EXPECT_TRUE(map.sector(0).Flags & 0x40000000u);
	ASSERT_EQ(messages.Texts.size(), 1u);
	EXPECT_EQ(messages.Texts[0], GStringTable.GetString("SECRETMESSAGE"));
	EXPECT_EQ(messages.Sounds, std::vector<std::string>{"misc/secret"});
}

TEST_F(SectorSpecials, APlayerAboveTheFloorFindsNoSecret)
{
	worldtest::LoadedMap map(RoomWith(1024));
	FakePlayer player(map.get(), &map.sector(0));
	player.Body->pos.Z += 1;
	PlayerInSpecialSector(&players[0]);
	EXPECT_EQ(map->found_secrets, 0);
	// In water the floor does not matter.
	player.Body->waterlevel = 1;
	// Finding it from the same height shows that the secret was still there and that only the
	// height had kept it back.
	PlayerInSpecialSector(&players[0]);
	EXPECT_EQ(map->found_secrets, 1);
}

TEST_F(SectorSpecials, SecretsWithoutAnActorOrOffTheLocalViewCountQuietly)
{
	worldtest::LoadedMap map(RoomWith(0));
	RecordingMessages messages;
	// With no actor the level's count still rises, but there is no player to credit and nobody to
	// tell.
	GiveSecret(map.get(), nullptr, true, true, -1);
	FakePlayer player(map.get(), &map.sector(0));
	// The body is now credited to its player, but the camera is not on it, so nothing is printed
	// or played. Together the two calls give 2 found for the level and 1 for the player.
	players[0].camera = nullptr;
	GiveSecret(map.get(), player.Body, true, true, 0);
	EXPECT_EQ(map->found_secrets, 2);
	EXPECT_EQ(players[0].secretcount, 1);
	EXPECT_TRUE(messages.Texts.empty());
	EXPECT_TRUE(messages.Sounds.empty());
}

TEST_F(SectorSpecials, DamageSectorsHurtAtTheirInterval)
{
	struct Case
	{
		const char *What;
		int Special;
		const char *Keys;
		int Amount;
		FName Type;
		// The tics from 0 to 70 at which a hit must come. With interval 25 these are 0, 25 and 50,
		// as 75 lies past the end of the loop.
		std::vector<int> Tics;
	} cases[] = {
	    {"slime 10 every 32 tics", 69, "", 10, NAME_Slime, {0, 32, 64}},
	    {"the map's own damage and interval",
	     0,
	     "damageamount = 7; damageinterval = 25;",
	     7,
	     NAME_None,
	     {0, 25, 50}},
	    {"an interval below 1 reads 32", 0, "damageamount = 3;", 3, NAME_None, {0, 32, 64}},
	};
	for (const Case &c : cases)
	{
		worldtest::LoadedMap map(RoomWith(c.Special, c.Keys));
		RecordingPlaySim sim;
		FakePlayer player(map.get(), &map.sector(0));
		// Only the last case gets here. Its interval is forced to 0 after loading, so the result
		// does not hang on what the loader fills in for a missing key.
		if (c.Special == 0 && std::string(c.Keys).find("interval") == std::string::npos)
			map.sector(0).damageinterval = 0;
		for (int tic = 0; tic <= 70; tic++)
		{
			// No ticker runs; the level time is moved by hand, and the recorder gets the same
			// number so that each hit carries its tic.
			map->maptime = tic;
			sim.Tic = tic;
			PlayerInSpecialSector(&players[0]);
		}
		std::vector<int> tics;
		for (const RecordingPlaySim::Hit &hit : sim.Hits)
		{
			tics.push_back(hit.Tic);
			EXPECT_EQ(hit.Target, player.Body) << c.What;
			EXPECT_EQ(hit.Amount, c.Amount) << c.What;
			EXPECT_EQ(hit.Type, c.Type) << c.What;
		}
		EXPECT_EQ(tics, c.Tics) << c.What;
	}
}

TEST_F(SectorSpecials, AHurtingLiquidIsHeardSplashingOnlyWhenItHurts)
{
	// A liquid terrain of 5 damage a tic with a splash whose sound is 17, and one without.
	const TDynArray<FSplashRecord> oldSplashes = Splashes;
	const TDynArray<FTerrainDef> oldTerrains = Terrains;
	FSplashRecord splash;
	splash.NormalSplashSound = 17;
	splash.SmallSplashSound = 18;
	Splashes.Clear();
	Splashes.Push(splash);
	FTerrainDef wet;
	wet.DamageAmount = 5;
	// With no bits in the mask no tic is left out, so both calls below hurt whatever the level
	// time is.
	wet.DamageTimeMask = 0;
	// An index into Splashes: 0 is the one record pushed above, and -1 means no splash.
	wet.Splash = 0;
	FTerrainDef dry = wet;
	dry.Splash = -1;
	Terrains.Clear();
	// A filler at index 0, which makes `wet` terrain 1 and `dry` terrain 2, the numbers passed to
	// PlayerOnSpecialFlat.
	Terrains.Push(FTerrainDef());
	Terrains.Push(wet);
	Terrains.Push(dry);

	struct FSplashSounds : FNullSoundService
	{
		std::vector<int> Played;
		FSplashSounds() { SoundService.Install(this); }
		~FSplashSounds() { SoundService.Install(nullptr); }
		void StartActorSound(AActor *, int channel, int flags, int soundid, double volume, double attenuation,
		                     double, double) override
		{
			EXPECT_EQ(channel, 0);
			EXPECT_EQ(flags, 0);
			EXPECT_EQ(volume, 1);
			EXPECT_EQ(attenuation, 1.001);
			Played.push_back(soundid);
		}
	};
	// Installed by the constructor it inherits, but reports 0 damage done, as when a hit is fully
	// absorbed.
	struct FNoHarm : RecordingPlaySim
	{
		int DamageMobj(AActor *, AActor *, AActor *, int, FName, int) override { return 0; }
	};

	worldtest::LoadedMap map(RoomWith(0));
	FakePlayer player(map.get(), &map.sector(0));
	{
		// The block ends the recorders' lives, so the next pair is installed in their place.
		RecordingPlaySim sim;
		FSplashSounds sounds;
		PlayerOnSpecialFlat(&players[0], 1);
		EXPECT_EQ(sounds.Played, std::vector<int>{17}) << "hurt: the splash's sound";
		PlayerOnSpecialFlat(&players[0], 2);
		EXPECT_EQ(sounds.Played.size(), 1u) << "no splash, no sound";
		// The terrain without a splash hurt as well; only its sound was missing.
		EXPECT_EQ(sim.Hits.size(), 2u);
	}
	{
		FNoHarm sim;
		FSplashSounds sounds;
		PlayerOnSpecialFlat(&players[0], 1);
		EXPECT_TRUE(sounds.Played.empty()) << "no damage done, no sound";
	}
	Splashes = oldSplashes;
	Terrains = oldTerrains;
}

TEST_F(SectorSpecials, GodModeHazardsAndHealing)
{
	worldtest::LoadedMap map(RoomWith(69));
	RecordingPlaySim sim;
	FakePlayer player(map.get(), &map.sector(0));
	Sector &sector = map.sector(0);

	players[0].cheats = 0x2;
	PlayerInSpecialSector(&players[0]);
	EXPECT_TRUE(sim.Hits.empty());
	// A sector that ends god mode hurts at once.
	sector.Flags |= SECF_ENDGODMODE;
	// One call does both: it takes the cheat away and then deals the damage the cheat had blocked.
	PlayerInSpecialSector(&players[0]);
	EXPECT_EQ(players[0].cheats, 0u);
	EXPECT_EQ(sim.Hits.size(), 1u);

	sim.Hits.clear();
	sector.Flags = (sector.Flags & ~SECF_ENDGODMODE) | SECF_HAZARD;
	map->maptime = 5; // off the interval: hazards store up every tic
	PlayerInSpecialSector(&players[0]);
	PlayerInSpecialSector(&players[0]);
	EXPECT_TRUE(sim.Hits.empty());
	// Two calls of 10 each, the sector's damage amount. Level time 5 is no multiple of 32, yet
	// both counted, and no direct hit was made.
	EXPECT_EQ(players[0].hazardcount, 20);
	EXPECT_EQ(players[0].hazardtype, NAME_Slime);
	EXPECT_EQ(players[0].hazardinterval, 32);

	sector.Flags &= ~SECF_HAZARD;
	// A negative amount heals by its size: 5 points at tic 64, a multiple of 32, and nothing at
	// 65.
	sector.damageamount = -5;
	map->maptime = 64;
	PlayerInSpecialSector(&players[0]);
	map->maptime = 65;
	PlayerInSpecialSector(&players[0]);
	EXPECT_EQ(sim.Heals, std::vector<int>{5});
}

TEST_F(SectorSpecials, ExitSectorsKillThePlayersAndEndTheLevel)
{
	// Death bits with the damage field 2 (normal exit) and 3 (secret exit).
	for (int special : {0x8200, 0x8300})
	{
		worldtest::LoadedMap map(RoomWith(special));
		RecordingPlaySim sim;
		RecordingFlow flow;
		FakePlayer player(map.get(), &map.sector(0));
		PlayerInSpecialSector(&players[0]);
		ASSERT_EQ(sim.Hits.size(), 1u) << special;
		EXPECT_EQ(sim.Hits[0].Target, player.Body);
		EXPECT_EQ(sim.Hits[0].Amount, 1000000);
		EXPECT_EQ(sim.Hits[0].Type, NAME_InstantDeath);
		EXPECT_EQ(flow.Exits, special == 0x8200 ? 1 : 0);
		EXPECT_EQ(flow.SecretExits, special == 0x8300 ? 1 : 0);
	}
}

TEST_F(SectorSpecials, AnEndLevelSectorLeavesOnceThePlayerIsLow)
{
	worldtest::LoadedMap map(RoomWith(69));
	RecordingPlaySim sim;
	RecordingFlow flow;
	FakePlayer player(map.get(), &map.sector(0));
	map.sector(0).Flags |= SECF_ENDLEVEL;
	// The limit is 10 inclusive, so 11 is just too healthy. The recorder lowers no health, which
	// leaves this number as the only difference between the two calls.
	players[0].health = 11;
	PlayerInSpecialSector(&players[0]);
	EXPECT_EQ(flow.Exits, 0);
	players[0].health = 10;
	PlayerInSpecialSector(&players[0]);
	EXPECT_EQ(flow.Exits, 1);
}

TEST_F(SectorSpecials, ScriptedSectorDamagePicksItsVictims)
{
	struct Case
	{
		const char *What;
		bool Player;
		bool Shootable;
		double Above;
		// Bits that add up: 1 takes players, 2 takes others, 4 reaches bodies off the floor. So 6
		// hurts a non-player in the air.
		int Flags;
		bool Hurt;
	} cases[] = {
	    {"players with flag 1", true, true, 0, 1, true},
	    {"no players without flag 1", true, true, 0, 0, false},
	    {"non-players need flag 2", false, true, 0, 1, false},
	    {"non-players with flag 2", false, true, 0, 2, true},
	    {"flag 2 alone spares players", true, true, 0, 2, false},
	    {"flags 1 and 2 hurt players", true, true, 0, 3, true},
	    {"only shootable actors", false, false, 0, 2, false},
	    {"not above the floor", false, true, 8, 2, false},
	    {"flag 4 reaches the air", false, true, 8, 6, true},
	};
	for (const Case &c : cases)
	{
		worldtest::LoadedMap map(RoomWith(0));
		RecordingPlaySim sim;
		FakePlayer body(map.get(), &map.sector(0), c.Shootable ? uint32_t(AF1_SHOOTABLE) : 0u);
		if (!c.Player) body.Body->player = nullptr;
		body.Body->pos.Z += c.Above;
		// SectorDamage finds its victims through the sector's thing list, so the body is linked by
		// hand as its only entry, with a null `snext` to end it.
		map.sector(0).thinglist = body.Body;
		body.Body->snext = nullptr;
		body.Linked = &map.sector(0);
		SectorDamage(map.get(), 1, 12, NAME_Fire, nullptr, c.Flags | int(SectorDamage_NoArmor));
		ASSERT_EQ(sim.Hits.size(), c.Hurt ? 1u : 0u) << c.What;
		if (c.Hurt)
		{
			EXPECT_EQ(sim.Hits[0].Amount, 12) << c.What;
			EXPECT_EQ(sim.Hits[0].Type, NAME_Fire) << c.What;
			// An exact match: the no-armor flag is passed on in the seam's own terms, and the bits
			// that choose victims are not.
			EXPECT_EQ(sim.Hits[0].Flags, PlaySimDamage_NoArmor) << c.What;
		}
	}
}

TEST_F(SectorSpecials, TheExitCheck)
{
	worldtest::LoadedMap map(RoomWith(0));
	RecordingPlaySim sim;
	FakePlayer player(map.get(), &map.sector(0));
	EXPECT_TRUE(map->CheckExit(nullptr, "MAP02"));
	EXPECT_TRUE(map->CheckExit(player.Body, "MAP02"));

	SetCVar("dmflags2", "131072"); // every monster must be dead
	map->total_monsters = 2;
	map->killed_monsters = 1;
	EXPECT_FALSE(map->CheckExit(player.Body, "MAP02"));
	// The monster rule holds back only an actor who tries to leave; with none given, the exit
	// stays open.
	EXPECT_TRUE(map->CheckExit(nullptr, "MAP02"));
	map->killed_monsters = 2;
	EXPECT_TRUE(map->CheckExit(player.Body, "MAP02"));
	SetCVar("dmflags2", "0");

	// No exit in deathmatch: the one who tries dies of it.
	SetCVar("deathmatch", "1");
	SetCVar("dmflags", "1024");
	EXPECT_FALSE(map->CheckExit(player.Body, "MAP02"));
	// The only hit in the whole test so far, so the refusal over living monsters hurt nobody.
	ASSERT_EQ(sim.Hits.size(), 1u);
	EXPECT_EQ(sim.Hits[0].Target, player.Body);
	EXPECT_EQ(sim.Hits[0].Source, player.Body);
	EXPECT_EQ(sim.Hits[0].Amount, 1000000);
	EXPECT_EQ(sim.Hits[0].Type, NAME_Exit);
	SetCVar("dmflags", "0");
	// Deathmatch alone does not bar the exit; the rule word must forbid it too.
	EXPECT_TRUE(map->CheckExit(player.Body, "MAP02"));
	SetCVar("deathmatch", "0");
}

TEST_F(SectorSpecials, ADeadPlayerStaysInAHub)
{
	worldtest::LoadedMap map(RoomWith(0));
	ClearMapInfo();
	AddLevelInfo("HUB2").cluster = 5;
	AddLevelInfo("HUB3").cluster = 6;
	const unsigned first = ClusterInfos.Reserve(2);
	// Cluster 5 is marked as a hub, while 6 is left without the flag, to show that sharing a
	// cluster is not enough.
	ClusterInfos[first].clusternum = 5;
	ClusterInfos[first].flags = CLUSTER_HUB;
	ClusterInfos[first + 1].clusternum = 6;
	FakePlayer player(map.get(), &map.sector(0));

	struct Case
	{
		int Cluster;
		const char *Next;
		int Health;
		// False only when all three hold: the player is dead, the next map is in the current
		// cluster, and that cluster is a hub. The other rows each break one of these; "NONE" has
		// no level record at all.
		bool MayExit;
	} cases[] = {
	    {5, "HUB2", 0, false}, {5, "HUB2", 1, true}, {6, "HUB3", 0, true},
	    {6, "HUB2", 0, true},  {5, "NONE", 0, true},
	};
	for (const Case &c : cases)
	{
		map->cluster = c.Cluster;
		player.Body->health = c.Health;
		EXPECT_EQ(map->CheckExit(player.Body, c.Next), c.MayExit)
		    << "cluster " << c.Cluster << " to " << c.Next << " at health " << c.Health;
	}
	ClearMapInfo();
}

TEST_F(SectorSpecials, TheDeathmatchTimeLimit)
{
	worldtest::LoadedMap map(RoomWith(0));
	RecordingFlow flow;
	// Minutes: 0.5 times 60 seconds times 35 tics.
	SetCVar("timelimit", "0.5"); // 1050 tics
	map->maptime = 5000;
	map->CheckTimeLimit();
	EXPECT_EQ(flow.Exits, 0) << "not in a cooperative game";

	SetCVar("deathmatch", "1");
	// One tic short of the limit, then exactly on it: reaching 1050 is enough.
	map->maptime = 1049;
	map->CheckTimeLimit();
	EXPECT_EQ(flow.Exits, 0);
	map->maptime = 1050;
	map->CheckTimeLimit();
	EXPECT_EQ(flow.Exits, 1);

	// A limit past the tic counter's range is never reached, and no cast overflows.
	SetCVar("timelimit", "1e30");
	// The largest value a 32-bit signed counter can hold, against a limit of about 2.1e33 tics.
	map->maptime = 0x7fffffff;
	map->CheckTimeLimit();
	EXPECT_EQ(flow.Exits, 1);
	// Zero means no limit. Level time is still at its maximum, so a zero taken as a real limit
	// would end the level here.
	SetCVar("timelimit", "0");
	map->CheckTimeLimit();
	EXPECT_EQ(flow.Exits, 1);
	SetCVar("deathmatch", "0");
}
