// The world and actor natives that read textures, players and the screen, as a script calls
// them on a text map of a room with a raised inner sector: the shortest texture around a
// sector (and the movers that use it), texture-id arithmetic against the live texture count,
// the sky change, the player's command values and skin, the centred message, and a script
// writing a flag field on another actor.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "actionfixture.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/records/colorization.h"
#include "simulation/records/compatflags.h"
#include "simulation/world/floors.h"
#include "simulation/world/linespecials.h"
#include "simulation/world/levelsky.h"
#include "simulation/records/player.h"
#include "framework/utility/services/statusbarservice.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "framework/scriptruntime/vm/vmerrors.h"

namespace
{
	using namespace actiontest;

	// Six textures with heights of their own; T2 is the shortest real one, texture 0 is shorter.
	class FSizedTextures : public FNullTextureService
	{
	public:
		int32_t TextureCount = 6;
		std::map<std::string, int> Ids = {{"T8", 1},  {"T16", 2}, {"T32", 3},
		                                  {"T64", 4}, {"T2", 5},  {"SKYA", 4}};
		std::map<int, double> Heights = {{0, 1}, {1, 8}, {2, 16}, {3, 32}, {4, 64}, {5, 2}};
		const int32_t *CountAddress() override { return &TextureCount; }
		int CheckForTexture(const char *name, int, int) override
		{
			auto it = Ids.find(name);
			return it != Ids.end() ? it->second : std::string(name) == "-" ? 0 : -1;
		}
		int GetTextureID(const char *name, int usetype) override
		{
			const int id = CheckForTexture(name, usetype, 0);
			return id < 0 ? 0 : id;
		}
		bool GetInfo(int texnum, FNativeTextureInfo *info) override
		{
			auto it = Heights.find(texnum);
			if (it == Heights.end()) return false;
			info->DisplayHeight = it->second;
			return true;
		}
	};
	// Installed before the fixture's scripts compile: the compiled texture-id arithmetic checks
	// against the count of the service it was compiled with.
	FSizedTextures SizedTextures;

	struct FMidPrints : FNullStatusBarService
	{
		std::vector<std::string> Texts;
		void MidPrintFont(const char *text, const char *font, bool bold) override
		{
			Texts.push_back(std::string(text) + "|" + (font != nullptr ? font : "-") + "|" +
			                (bold ? "bold" : "plain"));
		}
	};

	const char *const Scripts = R"(version "4.13"
class SceneProbe : Actor
{
	Default { Radius 16; Height 56; +SOLID }
	States { Spawn: UNKN A -1; Stop; }
	double Lower(int sec) { return level.Sectors[sec].FindShortestTextureAround(); }
	double Upper(int sec) { return level.Sectors[sec].FindShortestUpperAround(); }
	bool NextTexture(int sec) { TextureID t = level.Sectors[sec].GetTexture(0); TextureID u = t + 1; return u.IsValid(); }
	void Sky(int a, int b)
	{
		TextureID s1 = level.Sectors[0].GetTexture(a);
		TextureID s2 = level.Sectors[0].GetTexture(b);
		level.ChangeSky(s1, s2);
	}
	bool SkyIsFloor() { return level.skytexture1 == level.Sectors[0].GetTexture(0); }
	int Input(Actor who, int num) { return who.GetPlayerInput(num, AAPTR_DEFAULT); }
	bool SkinCheck(Actor who) { return who.PlayerSkinCheck(); }
	void Shout(String text, bool bold) { Console.MidPrint(null, text, bold); }
	void Befriend(Actor mo) { mo.bFriendly = true; }
	bool IsFriend(Actor mo) { return mo.bFriendly; }
	void Colorize(int plane, int part, Name cname) { level.Sectors[1].SetColorization(plane, cname); level.Sides[4].SetColorization(part, cname); }
	void Zone(String env) { CurSector.SetEnvironment(env); CurSector.SetEnvironmentID(7); }
	bool Pick(Actor who, Class<Inventory> cls) { let item = Inventory(Spawn(cls, who.pos)); return item.TryPickup(who); }
}
)";

	// Sector 0 is the room (floor T8, ceiling T16), sector 1 a raised square inside it (tag 5).
	// The inner lines' front sides (facing the room) carry the lower and upper textures of the
	// table; their back sides none.
	std::string SceneMap(const char *const lower[4], const char *const upper[4])
	{
		std::string map = "namespace = \"Korva\";\n"
		                  "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; }\n"
		                  "vertex { x = 512.0; y = 512.0; } vertex { x = 512.0; y = 0.0; }\n"
		                  "vertex { x = 128.0; y = 128.0; } vertex { x = 128.0; y = 256.0; }\n"
		                  "vertex { x = 256.0; y = 256.0; } vertex { x = 256.0; y = 128.0; }\n"
		                  "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"T8\"; "
		                  "textureceiling = \"T16\"; lightlevel = 160; }\n"
		                  "sector { heightfloor = 32; heightceiling = 200; texturefloor = \"T8\"; "
		                  "textureceiling = \"T16\"; lightlevel = 200; id = 5; }\n";
		for (int i = 0; i < 4; i++)
			map += "sidedef { sector = 0; texturemiddle = \"T64\"; }\n";
		for (int i = 0; i < 4; i++)
			map += std::string("sidedef { sector = 0; texturebottom = \"") + lower[i] +
			       "\"; texturetop = \"" + upper[i] + "\"; } sidedef { sector = 1; }\n";
		const int outer[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
		for (int i = 0; i < 4; i++)
			map += "linedef { v1 = " + std::to_string(outer[i][0]) + "; v2 = " + std::to_string(outer[i][1]) +
			       "; sidefront = " + std::to_string(i) + "; blocking = true; }\n";
		const int inner[4][2] = {{5, 4}, {4, 7}, {7, 6}, {6, 5}};
		for (int i = 0; i < 4; i++)
			map += "linedef { v1 = " + std::to_string(inner[i][0]) + "; v2 = " + std::to_string(inner[i][1]) +
			       "; sidefront = " + std::to_string(4 + 2 * i) +
			       "; sideback = " + std::to_string(5 + 2 * i) + "; twosided = true; }\n";
		return map;
	}

	class SceneNatives : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			TextureService.Install(&SizedTextures);
			UseFixture(Scripts);
			GameCompiler_InstallService();
			spawntest::EnsureGame();
		}
		void TearDown() override
		{
			Probe = nullptr;
			Map.reset();
			spawntest::ReleaseGame();
			TextureService.Install(nullptr);
		}
		void Load(const char *const lower[4], const char *const upper[4])
		{
			Map = std::make_unique<FActionMap>(SceneMap(lower, upper));
			Probe = Map->Spawn("SceneProbe", 64, 64);
			ASSERT_NE(Probe, nullptr);
		}
		void LoadPlain()
		{
			const char *lower[4] = {"T32", "T16", "-", "T64"};
			const char *upper[4] = {"T64", "T32", "T8", "-"};
			Load(lower, upper);
		}
		static VMValue Ptr(const void *p) { return VMValue(p); }

		std::unique_ptr<FActionMap> Map;
		AActor *Probe = nullptr;
	};

	TEST_F(SceneNatives, ShortestTextureAroundCountsTwoSidedLinesAndTextureZeroOnlyUnderTheCompatFlag)
	{
		struct Case
		{
			const char *lower[4];
			const char *upper[4];
			bool shorttex;
			double room, inner, roomUpper;
		};
		const Case cases[] = {
		    // The null texture "-" is skipped; the one-sided outer walls' T64 never counts.
		    {{"T32", "T16", "-", "T64"}, {"T64", "T32", "T8", "-"}, false, 16, 16, 8},
		    // Vanilla's short-texture rule: texture 0 (height 1) is the shortest.
		    {{"T32", "T16", "-", "T64"}, {"T64", "T32", "T8", "-"}, true, 1, 1, 1},
		    // Nothing counts: the height of texture 0.
		    {{"-", "-", "-", "-"}, {"-", "-", "-", "-"}, false, 1, 1, 1},
		    {{"T2", "T64", "T64", "T64"}, {"T64", "T64", "T64", "T2"}, false, 2, 2, 2},
		};
		for (const Case &c : cases)
		{
			Load(c.lower, c.upper);
			(*Map)->compatflags = c.shorttex ? uint32_t(COMPATF_SHORTTEX) : 0u;
			EXPECT_EQ(Call<double>(Probe, "Lower", {VMValue(0)}), c.room) << c.lower[0];
			EXPECT_EQ(Call<double>(Probe, "Lower", {VMValue(1)}), c.inner) << c.lower[0];
			EXPECT_EQ(Call<double>(Probe, "Upper", {VMValue(0)}), c.roomUpper) << c.upper[0];
			Probe = nullptr;
			Map.reset();
		}
	}

	TEST_F(SceneNatives, FloorsAndCeilingsByTextureMoveByTheShortestTexture)
	{
		LoadPlain();
		Sector &inner = (*Map)->sectors[1];
		// Floor_RaiseByTexture and Ceiling_LowerByTexture on tag 5, fast enough to arrive.
		ASSERT_TRUE(ExecuteSpecial(Map->Get(), 240, nullptr, nullptr, false, 5, 64, 0, 0, 0));
		ASSERT_TRUE(ExecuteSpecial(Map->Get(), 269, nullptr, nullptr, false, 5, 64, 0, 0, 0));
		for (int tic = 0; tic < 20; tic++)
			(*Map)->Thinkers.RunThinkers(Map->Get());
		EXPECT_EQ(inner.floorplane.ZatPoint(inner.centerspot), 32 + 16);
		EXPECT_EQ(inner.ceilingplane.ZatPoint(inner.centerspot), 200 - 8);
	}

	TEST_F(SceneNatives, TextureIdArithmeticIsCheckedAgainstTheTextureCount)
	{
		LoadPlain();
		// The room's floor is T8 (id 1): one more is texture 2.
		EXPECT_EQ(Call<int>(Probe, "NextTexture", {VMValue(0)}), 1);
		// With two textures left, id 2 is past the end: the script aborts, the test goes on.
		SizedTextures.TextureCount = 2;
		EXPECT_THROW(Call<int>(Probe, "NextTexture", {VMValue(0)}), CVMAbortException);
		SizedTextures.TextureCount = 6;
	}

	TEST_F(SceneNatives, ChangeSkyStoresBothTexturesAndTheLevelStartTakesMapinfoSkies)
	{
		LoadPlain();
		CallVoid(Probe, "Sky", {VMValue(0), VMValue(1)});
		EXPECT_EQ((*Map)->skytexture1.GetIndex(), 1);
		EXPECT_EQ((*Map)->skytexture2.GetIndex(), 2);
		EXPECT_EQ(Call<int>(Probe, "SkyIsFloor"), 1);
		int hooked = 0;
		static int *count = nullptr;
		count = &hooked;
		SkyMapHook = [](FLevelLocals *) { ++*count; };
		ChangeSky(Map->Get(), FTexHandle(4), FTexHandle(3));
		SkyMapHook = nullptr;
		EXPECT_EQ(hooked, 1);
		EXPECT_EQ((*Map)->skytexture1.GetIndex(), 4);
		EXPECT_EQ(LookupSkyTexture("SKYA").GetIndex(), 4);
		EXPECT_EQ(LookupSkyTexture("NOSUCHSKY").GetIndex(), 0);
	}

	TEST_F(SceneNatives, PlayerInputAndSkinReadThePlayersCommandAndSkin)
	{
		LoadPlain();
		AActor *body = Map->Spawn("SceneProbe", 300, 300);
		ASSERT_NE(body, nullptr);
		player_t &p = players[1];
		const player_t saved = p;
		p.mo = body;
		body->player = &p;
		p.original_oldbuttons = 3;
		p.original_cmd.buttons = 5;
		p.original_cmd.yaw = -7;
		p.oldbuttons = 9;
		p.cmd.ucmd.buttons = 17;
		p.cmd.ucmd.yaw = -300;
		p.cmd.ucmd.upmove = 12;
		const struct
		{
			int num, value;
		} cases[] = {{0, 3}, {1, 5}, {3, -7}, {8, 9}, {9, 17}, {11, -300}, {15, 12}, {16, 0}, {-1, 0}};
		for (const auto &c : cases)
			EXPECT_EQ(Call<int>(Probe, "Input", {Ptr(body), VMValue(c.num)}), c.value) << c.num;
		EXPECT_EQ(Call<int>(Probe, "Input", {Ptr(Probe), VMValue(9)}), 0);

		EXPECT_EQ(Call<int>(Probe, "SkinCheck", {Ptr(Probe)}), 0);
		const TDynArray<FSkinRecord> skins = PlayerSkins;
		PlayerSkins.Clear();
		EXPECT_EQ(Call<int>(Probe, "SkinCheck", {Ptr(body)}), 0);
		FSkinRecord other{};
		other.ForeignPalette = true;
		PlayerSkins.Push(other);
		EXPECT_EQ(Call<int>(Probe, "SkinCheck", {Ptr(body)}), 1);
		PlayerSkins = skins;
		body->player = nullptr;
		p = saved;
	}

	TEST_F(SceneNatives, MidPrintLooksUpDollarTextsAndPassesBold)
	{
		LoadPlain();
		FMidPrints prints;
		StatusBarService.Install(&prints);
		const FString hello = "Hello", missing = "$NO_SUCH_ENTRY_HERE";
		CallVoid(Probe, "Shout", {VMValue(&hello), VMValue(0)});
		CallVoid(Probe, "Shout", {VMValue(&missing), VMValue(1)});
		StatusBarService.Install(nullptr);
		ASSERT_EQ(prints.Texts.size(), 2u);
		EXPECT_EQ(prints.Texts[0], "Hello|-|plain");
		EXPECT_EQ(prints.Texts[1], "NO_SUCH_ENTRY_HERE|-|bold");
	}

	// The fixture once built its bodies before the actor's flag fields existed, so a body
	// writing another actor's flag field never built.
	TEST_F(SceneNatives, AScriptSetsAFlagFieldOnAnotherActor)
	{
		LoadPlain();
		AActor *other = Map->Spawn("SceneProbe", 300, 300);
		ASSERT_NE(other, nullptr);
		EXPECT_EQ(Call<int>(Probe, "IsFriend", {Ptr(other)}), 0);
		CallVoid(Probe, "Befriend", {Ptr(other)});
		EXPECT_NE(other->flags & AF1_FRIENDLY, 0u);
		EXPECT_EQ(Probe->flags & AF1_FRIENDLY, 0u);
		EXPECT_EQ(Call<int>(Probe, "IsFriend", {Ptr(other)}), 1);
	}

	// The rewards of a quest window raise accuracy and stamina to their limits; a shard's health
	// is the number of spawn frames it may start at.
	TEST_F(SceneNatives, QuestUpgradesRaiseAccuracyAndStaminaToTheirLimits)
	{
		LoadPlain();
		AActor *body = Map->Spawn("SceneProbe", 300, 300);
		ASSERT_NE(body, nullptr);
		player_t &p = players[1];
		const player_t saved = p;
		p.mo = body;
		body->player = &p;
		body->accuracy = 85;
		body->stamina = 95;
		EXPECT_EQ(Call<int>(Probe, "Pick", {Ptr(body), Ptr(PClassInfo::FindClass("UpgradeAccuracy"))}), 1);
		EXPECT_EQ(body->accuracy, 95);
		EXPECT_EQ(Call<int>(Probe, "Pick", {Ptr(body), Ptr(PClassInfo::FindClass("UpgradeAccuracy"))}), 1);
		EXPECT_EQ(body->accuracy, 100);
		EXPECT_EQ(Call<int>(Probe, "Pick", {Ptr(body), Ptr(PClassInfo::FindClass("UpgradeStamina"))}), 1);
		EXPECT_EQ(body->stamina, 100);
		// Only players train.
		EXPECT_EQ(Call<int>(Probe, "Pick", {Ptr(Probe), Ptr(PClassInfo::FindClass("UpgradeAccuracy"))}), 0);
		body->player = nullptr;
		p = saved;

		PClassInfo *quest = PClassInfo::FindClass("QuestItem29");
		ASSERT_NE(quest, nullptr);
		EXPECT_TRUE(quest->IsDescendantOf(PClassInfo::FindClass("QuestItem")));
		AActor *shard = Map->Spawn("GlassJunk", 100, 100);
		ASSERT_NE(shard, nullptr);
		EXPECT_EQ(shard->health, 3);
		const ActorInfo *info = PClassInfo::FindClass("GlassJunk")->GetActorInfo();
		ASSERT_NE(info, nullptr);
		EXPECT_EQ(info->NumOwnedStates, 3);
	}

	// A defined name copies its record (a side with a colour mode also uses extended colours); an
	// undefined one clears it; planes other than 0 and 1 and parts other than 0 to 2 are left alone.
	TEST_F(SceneNatives, ColorizationCopiesANamedRecordOrClearsIt)
	{
		LoadPlain();
		TextureColorization sepia;
		sepia.AddColor = 0x01402010;
		sepia.Desaturation = 0.5f;
		TextureColorization plain;
		plain.ModulateColor = 0x808080;
		TexMan.TextureManipulations.Insert(FName("SceneSepia"), sepia);
		TexMan.TextureManipulations.Insert(FName("ScenePlain"), plain);
		Sector &inner = (*Map)->sectors[1];
		Side &side = (*Map)->sides[4];
		side.Flags = 0;
		const VMValue sepiaName = Name("SceneSepia"), plainName = Name("ScenePlain"),
		              noName = Name("SceneNothing");
		CallVoid(Probe, "Colorize", {VMValue(1), VMValue(2), plainName});
		EXPECT_EQ(inner.planes[1].Colorization, plain);
		EXPECT_EQ(side.textures[2].Colorization, plain);
		EXPECT_EQ(side.Flags & WALLF_EXTCOLOR, 0);
		CallVoid(Probe, "Colorize", {VMValue(1), VMValue(2), sepiaName});
		EXPECT_EQ(inner.planes[1].Colorization, sepia);
		EXPECT_NE(side.Flags & WALLF_EXTCOLOR, 0);
		for (int bad : {-1, 2, 1 << 30})
		{
			CallVoid(Probe, "Colorize", {VMValue(bad), VMValue(bad == 2 ? 3 : bad), noName});
			EXPECT_EQ(inner.planes[1].Colorization, sepia) << bad;
			EXPECT_EQ(side.textures[2].Colorization, sepia) << bad;
		}
		CallVoid(Probe, "Colorize", {VMValue(1), VMValue(2), noName});
		EXPECT_EQ(inner.planes[1].Colorization, TextureColorization{});
		EXPECT_EQ(side.textures[2].Colorization, TextureColorization{});
		TexMan.TextureManipulations.Clear();
	}

	TEST_F(SceneNatives, AnUnknownEnvironmentLeavesTheZoneWithout)
	{
		LoadPlain();
		FLevelLocals *level = Map->Get();
		ASSERT_LT(Probe->CurSector->ZoneNumber, level->zones.Size());
		level->zones[Probe->CurSector->ZoneNumber] = reinterpret_cast<FReverbEnvironment *>(&SizedTextures);
		const FString nowhere = "Nowhere";
		CallVoid(Probe, "Zone", {VMValue(&nowhere)});
		EXPECT_EQ(level->zones[Probe->CurSector->ZoneNumber], nullptr);
	}
} // namespace
