// ALTHUDCF: the game's default health and berserk icons, their replacement by lumps, and the icons
// of inventory classes, with the messages for classes that cannot have one.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "actortest.h"
#include "simulation/gamedata/althudconfig.h"
#include "mapinfotest.h"
#include "framework/utility/services/textureservice.h"

namespace
{
	// Graphics and sprites by name; every look-up is recorded with its use type.
	class FakeTextures : public FNullTextureService
	{
	public:
		std::map<std::string, int> Textures = {{"MEDIA0", 12}, {"ARTIPTN2", 13}, {"I_MDKT", 14},
		                                       {"HUDHP", 20},  {"HUDBERS", 21},  {"HUDKIT", 22}};
		std::vector<std::pair<std::string, int>> Calls;
		int CheckForTexture(const char *name, int usetype, int flags) override
		{
			EXPECT_EQ(flags, 1) << name;
			Calls.push_back({name, usetype});
			auto it = Textures.find(name);
			return it != Textures.end() ? it->second : -1;
		}
	};

	class AltHUDConfig : public MapInfoTest::MapInfoFixture
	{
	protected:
		FakeTextures Textures;
		PClassInfo *Medikit = nullptr;
		PClassInfo *Stimpack = nullptr;

		void SetUp() override
		{
			MapInfoFixture::SetUp();
			TextureService.Install(&Textures);
			// The items' base class, named as the engine's, with the icon field the icons go to.
			static PClassInfo *inventory = []
			{
				PClassInfo *actor = ActorTest::EnsureActorClass();
				PClassInfo *inv = actor->CreateDerivedClass(FName("Inventory"), actor->Size);
				inv->AddField(FName("AltHUDIcon"), BuiltinSInt32, 0);
				InitializeActorDefaults(inv);
				return inv;
			}();
			static PClassInfo *medikit = ActorTest::MakeActorClass("HudTestMedikit", inventory);
			static PClassInfo *stimpack = ActorTest::MakeActorClass("HudTestStimpack", inventory);
			ActorTest::MakeActorClass(ActorTest::UniqueName("HudTestImp").c_str());
			Medikit = medikit;
			Stimpack = stimpack;
			SetIcon(Medikit, 99);
			SetIcon(Stimpack, 99);
		}
		void TearDown() override
		{
			TextureService.Install(nullptr);
			MapInfoFixture::TearDown();
		}
		static int32_t *IconOf(PClassInfo *cls)
		{
			auto *field = static_cast<PField *>(cls->FindSymbol(FName("AltHUDIcon"), true));
			return reinterpret_cast<int32_t *>(cls->Defaults + field->Offset);
		}
		static void SetIcon(PClassInfo *cls, int32_t icon) { *IconOf(cls) = icon; }
		// Loads the icons with each lump the ALTHUDCF of its own PWAD; the error raised, "" when none.
		std::string Load(const std::vector<std::string> &lumps, int gametype = GAMETYPE_DOOM)
		{
			std::vector<std::string> paths = {Folder({{"readme.txt", ""}})};
			for (const std::string &lump : lumps)
				paths.push_back(Wad({{"ALTHUDCF", lump}}));
			Mount(paths);
			gameinfo.gametype = gametype;
			MapInfoTest::Printed.clear();
			Textures.Calls.clear();
			return ErrorOf([] { LoadAltHUDIcons(); });
		}
	};
} // namespace

TEST_F(AltHUDConfig, EachGameHasItsDefaultIcons)
{
	struct Case
	{
		int gametype;
		int health;
		int berserk;
		std::vector<std::pair<std::string, int>> calls;
	};
	// PSTRA0 is not there: the look-up's answer is kept as it is.
	const Case cases[] = {
	    {GAMETYPE_DOOM, 12, -1, {{"MEDIA0", 3}, {"PSTRA0", 3}}},
	    {GAMETYPE_CHEX, 12, -1, {{"MEDIA0", 3}, {"PSTRA0", 3}}},
	    {GAMETYPE_HERETIC, 13, -1, {{"ARTIPTN2", 8}}},
	    {GAMETYPE_HEXEN, 13, -1, {{"ARTIPTN2", 8}}},
	    {GAMETYPE_STRIFE, 14, -1, {{"I_MDKT", 8}}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.gametype);
		gameinfo.berserkpic = 5;
		ASSERT_EQ(Load({}, c.gametype), "");
		EXPECT_EQ(gameinfo.healthpic, c.health);
		EXPECT_EQ(gameinfo.berserkpic, c.berserk);
		EXPECT_EQ(Textures.Calls, c.calls);
	}
}

TEST_F(AltHUDConfig, LumpsReplaceTheIconsInOrder)
{
	ASSERT_EQ(Load({"Health HUDHP\nberserk HUDBERS\nHudTestMedikit HUDKIT\nHudTestStimpack HUDKIT\n",
	                "HEALTH NOSUCHPIC\nHudTestStimpack NULL\n"}),
	          "");
	// A graphic that does not exist leaves the health icon as it was.
	EXPECT_EQ(gameinfo.healthpic, 20);
	EXPECT_EQ(gameinfo.berserkpic, 21);
	EXPECT_EQ(*IconOf(Medikit), 22);
	EXPECT_EQ(*IconOf(Stimpack), -1); // the later lump wins
	EXPECT_EQ(MapInfoTest::Printed, "");
	// The entries' graphics are looked up as graphics.
	for (size_t i = 2; i < Textures.Calls.size(); i++)
		EXPECT_EQ(Textures.Calls[i].second, 8) << Textures.Calls[i].first;

	const std::pair<const char *, int> icons[] = {
	    {"0", -1}, {"null", -1}, {"\"\"", -1}, {"NOSUCHPIC", -1}, {"HUDKIT", 22}};
	for (const auto &[icon, expected] : icons)
	{
		SetIcon(Medikit, 99);
		ASSERT_EQ(Load({std::string("HudTestMedikit ") + icon + "\n"}), "");
		EXPECT_EQ(*IconOf(Medikit), expected) << icon;
	}
}

TEST_F(AltHUDConfig, ClassesThatCannotHaveAnIconArePrintedAndSkipped)
{
	ASSERT_EQ(Load({"NoSuchItem HUDKIT\nActor HUDKIT\nHudTestMedikit HUDKIT\n"}), "");
	EXPECT_EQ(MapInfoTest::Printed,
	          "Unknown item class 'NoSuchItem' in ALTHUDCF\nInvalid item class 'Actor' in ALTHUDCF\n");
	EXPECT_EQ(*IconOf(Medikit), 22);

	// A key without its graphic is the scanner's error, with the lump.
	const std::string error = Load({"HudTestMedikit HUDKIT\nHealth\n"});
	EXPECT_NE(error.find("ALTHUDCF"), std::string::npos) << error;
	EXPECT_NE(error.find("Missing string (unexpected end of file)."), std::string::npos) << error;
}
