// Doom's status bar on freedoom2 drawn into the draw list without a device: the pictures of the
// bar at the places of Doom's layout, read back from the list's quads and compared with places
// the test works out from the lumps' own patch headers; the notify lines and the chat line drawn
// over it.
#include <gtest/gtest.h>

#include "framework/console/enginehooks.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/actors/playerclasses.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/drawing2d/services2d.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/console/bindings.h"
#include "framework/console/cvars.h"
#include "framework/platform/input.h"
#include "framework/filesystem/filesystem.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/services/statusbarservice.h"
#include "game/sessionanswers.h"
#include "game/gamefonts.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "presentation/hud/automap.h"
#include "presentation/hud/chatline.h"
#include "presentation/hud/mugshot.h"
#include "presentation/hud/notifylines.h"
#include "presentation/hud/sbarinfo.h"
#include "presentation/hud/sbarinfoscript.h"
#include "presentation/hud/statusbar.h"
#include "presentation/hud/statusbarcore.h"
#include "presentation/hud/statuspopups.h"
#include "simulation/scriptbindings/eventhandlers.h"
#include "presentation/hud/viewborder.h"
#include "framework/statusbar/viewwindow.h"
#include "maptest_helpers.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/althudconfig.h"
#include "simulation/records/player.h"
#include "spawntest.h"
#include "../modscripts.h"

namespace
{
	// One picture drawn: its lump's name and its top-left corner on the screen.
	struct FPlaced
	{
		std::string name;
		int x, y;
		bool operator==(const FPlaced &o) const { return name == o.name && x == o.x && y == o.y; }
	};

	std::ostream &operator<<(std::ostream &out, const FPlaced &p)
	{
		return out << p.name << "@" << p.x << "," << p.y;
	}

	// The offsets of a Doom patch from its own header: width, height, left and top offset.
	void PatchHeader(const char *lump, int &left, int &top)
	{
		const int num = fileSystem.CheckNumForName(lump);
		ASSERT_GE(num, 0) << lump;
		std::vector<uint8_t> data(size_t(fileSystem.GetLumpLength(num)));
		fileSystem.W_ReadFile(num, data.data());
		ASSERT_GE(data.size(), 8u);
		left = int16_t(data[4] | (data[5] << 8));
		top = int16_t(data[6] | (data[7] << 8));
	}

	class DoomBar : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			spawntest::EnsureGame();
			const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
			if (!std::filesystem::exists(wad)) GTEST_SKIP() << wad << " is required";
			maptest::Mount({std::string(TARVEX_SOURCE_DIR) + "/resources/tarvex", wad});
			fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 1;
			V_InitPalette();
			R_InitTextureSystem();
			V_InitFontColors(fileSystem);
			V_InitFonts();
			D_InitGameFonts();
			V_ReloadFontTranslations();
			OldGameType = gameinfo.gametype;
			gameinfo.gametype = 1;
			// The alternative HUD's health and berserk icons, as the actor load sets them.
			LoadAltHUDIcons();
			ParseSBarInfo();

			static spawntest::FCapturingSpawner none;
			MapThingService.Install(&none);
			Level.MapName = "MAP01";
			Level.SetupLevel(0, true);
			OldLevel = CurrentLevel;
			CurrentLevel = &Level;
			players[0] = player_t();
			Body = AActor::Spawn(&Level, PClassInfo::FindClass("DoomPlayer"),
			                     DVector3(Level.sectors[0].centerspot.X, Level.sectors[0].centerspot.Y, 0),
			                     false);
			ASSERT_NE(Body, nullptr);
			Body->player = &players[0];
			players[0].mo = Body;
			players[0].health = Body->health = 100;
			consoleplayer = 0;
			players[0].ReadyWeapon = Give("Pistol", 1);
			Give("Clip", 50);

			HUD_InstallStatusBarService();
			V_Install2DServices();
			hud_oldscale->SetValue(UCVarValue{.Bool = true}, CVAR_Bool);
			st_scale->SetValue(UCVarValue{.Int = 2}, CVAR_Int);
			hud_aspectscale->SetValue(UCVarValue{.Bool = false}, CVAR_Bool);
			Screen2D->ClearCommands();
			Screen2D->Begin(640, 400);
			ST_CreateStatusBar(false);
			ASSERT_NE(StatusBar, nullptr);
		}
		void TearDown() override
		{
			ST_ClearStatusBar();
			Screen2D->End();
			Screen2D->ClearCommands();
			st_scale->ResetToDefault();
			hud_aspectscale->ResetToDefault();
			StatusBarService.Install(nullptr);
			Drawer2DService.Install(nullptr);
			FontService.Install(nullptr);
			players[0] = player_t();
			if (Body != nullptr) Level.FreeLevel(true);
			CurrentLevel = OldLevel;
			gameinfo.gametype = OldGameType;
			SBarInfo_Unload();
			V_ClearFonts();
			TexMan.DeleteAll();
			R_UninstallTextureServices();
			spawntest::ReleaseGame();
		}

		AActor *Give(const char *cls, int amount)
		{
			PClassInfo *type = PClassInfo::FindClass(cls);
			EXPECT_NE(type, nullptr) << cls;
			Body->GiveInventoryType(type);
			// What the body carries now, whatever the gift merged into.
			AActor *item = Body->FindInventory(type, false);
			EXPECT_NE(item, nullptr) << cls;
			if (item != nullptr) SetInt(item, "Amount", amount);
			return item;
		}
		static int FieldOf(AActor *actor, const char *field)
		{
			PSymbol *sym = actor->GetClass()->FindSymbol(FName(field), true);
			if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return 0;
			return *reinterpret_cast<int *>(reinterpret_cast<uint8_t *>(actor) +
			                                static_cast<PField *>(sym)->Offset);
		}
		static AActor *&PointerSlot(AActor *actor, const char *field)
		{
			PSymbol *sym = actor->GetClass()->FindSymbol(FName(field), true);
			EXPECT_TRUE(sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField))) << field;
			return *reinterpret_cast<AActor **>(reinterpret_cast<uint8_t *>(actor) +
			                                    static_cast<PField *>(sym)->Offset);
		}
		static void SetPointer(AActor *actor, const char *field, AActor *value)
		{
			PointerSlot(actor, field) = value;
		}
		static AActor *PointerOf(AActor *actor, const char *field) { return PointerSlot(actor, field); }
		static void SetInt(AActor *actor, const char *field, int value)
		{
			PSymbol *sym = actor->GetClass()->FindSymbol(FName(field), true);
			ASSERT_TRUE(sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField))) << field;
			*reinterpret_cast<int *>(reinterpret_cast<uint8_t *>(actor) +
			                         static_cast<PField *>(sym)->Offset) = value;
		}

		// Every quad of the list: its texture's name and its top-left corner.
		std::vector<FPlaced> Drawn()
		{
			std::vector<FPlaced> out;
			for (const F2DCommand &cmd : Screen2D->Commands)
			{
				if (cmd.Texture == nullptr) continue;
				for (int v = cmd.VertIndex; v + 3 < cmd.VertIndex + cmd.VertCount; v += 4)
				{
					const F2DVertex &a = Screen2D->Vertices[v];
					out.push_back(
					    {cmd.Texture->Name.GetText(), int(std::lround(a.x)), int(std::lround(a.y))});
				}
			}
			return out;
		}
		// Where the bar puts a patch drawn at (x, y) of the 320 x 200 bar by its offsets.
		static FPlaced At(const char *lump, int x, int y)
		{
			int left = 0, top = 0;
			PatchHeader(lump, left, top);
			return {lump, (x - left) * 2, (y - top) * 2};
		}
		bool Has(const std::vector<FPlaced> &drawn, const FPlaced &want)
		{
			return std::find(drawn.begin(), drawn.end(), want) != drawn.end();
		}
		// The digit lumps of a number's glyphs, left to right, from the quads in a row band.
		std::string DigitsIn(const std::vector<FPlaced> &drawn, const char *prefix, int y0, int y1, int x0,
		                     int x1)
		{
			std::vector<FPlaced> row;
			for (const FPlaced &p : drawn)
				if (p.name.rfind(prefix, 0) == 0 && p.y >= y0 && p.y < y1 && p.x >= x0 && p.x < x1)
					row.push_back(p);
			std::sort(row.begin(), row.end(), [](const FPlaced &a, const FPlaced &b) { return a.x < b.x; });
			// A glyph's drop shadow lies a pixel or two off the glyph: one digit.
			std::string digits;
			int last = -100;
			for (const FPlaced &p : row)
			{
				if (p.x - last > 3) digits += p.name.substr(strlen(prefix));
				last = p.x;
			}
			return digits;
		}

		// A tic of the bar, then a frame, as the game runs them.
		void Draw(int state = HUD_StatusBar)
		{
			ST_Tick();
			Screen2D->ClearCommands();
			ST_DrawStatusBarIn(state, 1.0);
		}

		FLevelLocals Level;
		FLevelLocals *OldLevel = nullptr;
		AActor *Body = nullptr;
		int OldGameType = 0;
	};

	TEST_F(DoomBar, TheStartShowsTheBarArmsFaceAndFullHealth)
	{
		Draw();
		const std::vector<FPlaced> drawn = Drawn();
		EXPECT_TRUE(Has(drawn, At("STBAR", 0, 168))) << ::testing::PrintToString(drawn);
		EXPECT_TRUE(Has(drawn, At("STARMS", 104, 168)));
		EXPECT_TRUE(Has(drawn, At("STTPRCNT", 90, 171)));
		EXPECT_TRUE(Has(drawn, At("STTPRCNT", 221, 171)));
		// The pistol's slot lit, the others grey, 12 apart in two rows of three.
		EXPECT_TRUE(Has(drawn, At("STYSNUM2", 111, 172)));
		for (int slot = 3; slot <= 7; slot++)
		{
			const std::string name = "STGNUM" + std::to_string(slot);
			const int col = (slot - 2) % 3, row = (slot - 2) / 3;
			EXPECT_TRUE(Has(drawn, At(name.c_str(), 111 + 12 * col, 172 + 10 * row))) << name;
		}
		// The face looks one of its three ways at full health.
		const bool face = Has(drawn, At("STFST00", 143, 168)) || Has(drawn, At("STFST01", 143, 168)) ||
		                  Has(drawn, At("STFST02", 143, 168));
		EXPECT_TRUE(face) << ::testing::PrintToString(drawn);
		// The big numbers: 50 bullets ending at 44, 100 % ending at 90, no armour (0) at 221.
		EXPECT_EQ(DigitsIn(drawn, "STTNUM", 340, 370, 0, 90), "50");
		EXPECT_EQ(DigitsIn(drawn, "STTNUM", 340, 370, 90, 182), "100");
		EXPECT_EQ(DigitsIn(drawn, "STTNUM", 340, 370, 300, 442), "0");
		// The ammunition table: carried and maximum of bullets, shells, rockets and cells.
		const char *carried[] = {"50", "0", "0", "0"};
		const char *maxima[] = {"200", "50", "50", "300"};
		for (int i = 0; i < 4; i++)
		{
			const int y = (173 + 6 * i) * 2;
			EXPECT_EQ(DigitsIn(drawn, "STYSNUM", y - 4, y + 8, 540, 578), carried[i]) << i;
			EXPECT_EQ(DigitsIn(drawn, "STYSNUM", y - 4, y + 8, 590, 630), maxima[i]) << i;
		}
		// No keys yet.
		for (const FPlaced &p : drawn)
			EXPECT_NE(p.name.rfind("STKEYS", 0), 0u) << p;
	}

	TEST_F(DoomBar, AddOnsDrawUnderTheBarAndOverIt)
	{
		PClassInfo *probe = PClassInfo::FindClass("BarLayerProbe");
		ASSERT_NE(probe, nullptr);
		ASSERT_TRUE(Level.localEventManager.RegisterHandlerClass(probe));
		Draw();
		// The first vertex of each fill and of the bar's picture, in the order they were drawn.
		const auto firstVertex = [](auto &&match)
		{
			for (unsigned v = 0; v < Screen2D->Vertices.Size(); v++)
				if (match(v)) return int(v);
			return -1;
		};
		const auto ofColour = [](uint32_t rgb)
		{ return [rgb](unsigned v) { return (Screen2D->Vertices[v].color0 & 0xffffffu) == rgb; }; };
		const int under = firstVertex(ofColour(0x010203));
		const int over = firstVertex(ofColour(0x040506));
		int bar = -1;
		for (const F2DCommand &cmd : Screen2D->Commands)
			if (bar < 0 && cmd.Texture != nullptr && cmd.Texture->Name.CompareNoCase("STBAR") == 0)
				bar = cmd.VertIndex;
		Level.localEventManager.Shutdown();
		ASSERT_GE(under, 0);
		ASSERT_GE(bar, 0);
		ASSERT_GE(over, 0);
		EXPECT_LT(under, bar);
		EXPECT_LT(bar, over);
	}

	TEST_F(DoomBar, ABlueCardThenItsSkullShowInTheFirstKeyRow)
	{
		Give("BlueCard", 1);
		Draw();
		EXPECT_TRUE(Has(Drawn(), At("STKEYS0", 239, 171)));
		Give("BlueSkull", 1);
		Draw();
		const std::vector<FPlaced> drawn = Drawn();
		EXPECT_TRUE(Has(drawn, At("STKEYS3", 239, 171))) << "the skull over its card";
	}

	TEST_F(DoomBar, HealthThirtySevenAndArmourShowTheirNumbersAndAHurtFace)
	{
		players[0].health = Body->health = 37;
		// Green armour becomes the basic armour it grants.
		Body->GiveInventoryType(PClassInfo::FindClass("GreenArmor"));
		AActor *armor = Body->FindInventory(PClassInfo::FindClass("BasicArmor"), false);
		if (armor == nullptr) armor = Give("BasicArmor", 100);
		SetInt(armor, "Amount", 100);
		ST_Tick();
		Draw();
		const std::vector<FPlaced> drawn = Drawn();
		EXPECT_EQ(DigitsIn(drawn, "STTNUM", 340, 370, 90, 182), "37");
		EXPECT_EQ(DigitsIn(drawn, "STTNUM", 340, 370, 300, 442), "100");
		// 37 of 100 is the fourth level of five: STFST3x.
		const bool face = Has(drawn, At("STFST30", 143, 168)) || Has(drawn, At("STFST31", 143, 168)) ||
		                  Has(drawn, At("STFST32", 143, 168));
		EXPECT_TRUE(face) << ::testing::PrintToString(drawn);
	}

	TEST_F(DoomBar, GodModeShowsTheGodFace)
	{
		players[0].cheats |= 0x2;
		Draw();
		EXPECT_TRUE(Has(Drawn(), At("STFGOD0", 143, 168)));
	}

	// A weapon newly carried while a pick-up's bonus count runs brings the grin; a bonus alone, or
	// the weapons carried before the bar's first tic, do not.
	TEST_F(DoomBar, ANewlyCarriedWeaponBringsTheGrin)
	{
		Draw();
		players[0].bonuscount = 6;
		Draw();
		EXPECT_FALSE(Has(Drawn(), At("STFEVL0", 143, 168))) << "a bonus without a new weapon";
		Give("Shotgun", 1);
		Draw();
		EXPECT_TRUE(Has(Drawn(), At("STFEVL0", 143, 168))) << ::testing::PrintToString(Drawn());
		players[0].bonuscount = 0;
	}

	TEST_F(DoomBar, DeathShowsTheDeadFace)
	{
		players[0].health = Body->health = 0;
		ST_Tick();
		Draw();
		EXPECT_TRUE(Has(Drawn(), At("STFDEAD0", 143, 168)));
	}

	TEST_F(DoomBar, TheFullScreenHudPutsHealthAndAmmunitionInTheBottomCorners)
	{
		Draw(HUD_Fullscreen);
		const std::vector<FPlaced> drawn = Drawn();
		// The HUD scale at 640 x 400 without aspect correction: hud_scale 0 is the UI scale, 1.
		for (const FPlaced &p : drawn)
			EXPECT_NE(p.name, "STBAR") << "no bar in the full-screen HUD";
		EXPECT_EQ(DigitsIn(drawn, "STTNUM", 360, 400, 0, 200), "100") << ::testing::PrintToString(drawn);
		EXPECT_EQ(DigitsIn(drawn, "STTNUM", 360, 400, 400, 640), "50");
		bool medikit = false;
		for (const FPlaced &p : drawn)
			medikit |= p.name == "MEDIA0" && p.x < 40 && p.y > 350;
		EXPECT_TRUE(medikit) << ::testing::PrintToString(drawn);
	}

	TEST_F(DoomBar, NoHudDrawsNothingOfTheBar)
	{
		Draw(HUD_None);
		EXPECT_TRUE(Drawn().empty()) << ::testing::PrintToString(Drawn());
	}

	TEST_F(DoomBar, TheCrosshairSitsAtTheViewsCentreInTheHealthColour)
	{
		players[0].camera = Body;
		crosshairhealth->SetValue(UCVarValue{.Int = 1}, CVAR_Int);
		Draw();
		crosshairhealth->ResetToDefault();
		const F2DCommand *cross = nullptr;
		for (const F2DCommand &cmd : Screen2D->Commands)
			if (cmd.Texture != nullptr && cmd.Texture->Name.CompareNoCase("XHAIRB1") == 0) cross = &cmd;
		ASSERT_NE(cross, nullptr) << ::testing::PrintToString(Drawn());
		// Centred on the view above the bar (336 rows at this scale), in full health's green.
		const F2DVertex *v = &Screen2D->Vertices[cross->VertIndex];
		EXPECT_NEAR((v[0].x + v[3].x) / 2, 320, 1.5);
		EXPECT_NEAR((v[0].y + v[3].y) / 2, 168, 1.5);
		EXPECT_EQ(v[0].color0 & 0xFFFFFF, 0x00FF00u);
		players[0].camera = nullptr;
	}

	// A skin with a face of its own shows it in place of the bar's: with the default prefix naming
	// no pictures, the face found is the skin's.
	TEST_F(DoomBar, TheSkinsFacePrefixReplacesTheDefaultFace)
	{
		ST_Tick();
		EXPECT_EQ(StatusBarService->GetMugShot(StatusBar, 5, 0, "QQQ"), -1);
		FBaseCVar *setting = GetCVar(0, "Skin");
		ASSERT_NE(setting, nullptr);
		const unsigned oldCount = PlayerSkins.Size();
		FSkinRecord skin;
		skin.Label = "FaceTest";
		skin.FacePrefix = "STF";
		PlayerSkins.Push(skin);
		setting->SetValue(UCVarValue{.Int = int(oldCount)}, CVAR_Int);
		const int index = StatusBarService->GetMugShot(StatusBar, 5, 0, "QQQ");
		setting->SetValue(UCVarValue{.Int = 0}, CVAR_Int);
		PlayerSkins.Resize(oldCount);
		ASSERT_NE(index, -1);
		FGameTexture *face = TexMan.GetGameTexture(index);
		ASSERT_NE(face, nullptr);
		EXPECT_EQ(std::string(face->Name.GetText()).rfind("STFST", 0), 0u) << face->Name.GetText();
	}

	TEST_F(DoomBar, AFacePrefixShorterThanThreeLettersTakesTheDefaultFace)
	{
		ST_Tick();
		ASSERT_NE(StatusBarService->GetMugShot(StatusBar, 5, 0, "ST"), -1);
		const int shortDefault = StatusBarService->GetMugShot(StatusBar, 5, 0, "ST");
		FGameTexture *face = TexMan.GetGameTexture(shortDefault);
		ASSERT_NE(face, nullptr);
		EXPECT_EQ(std::string(face->Name.GetText()).rfind("STFST0", 0), 0u) << face->Name.GetText();
	}
} // namespace

namespace
{
	// An add-on's SBARINFO bar without a base game: Doom's bar, face, health and a key.
	const char *const SBarInfoDoomBar = R"(
		statusbar normal
		{
			drawimage "STBAR", 0, 168;
			drawmugshot 5, 143, 168;
			drawnumber 3, HUDFont_Doom, untranslated, health, 90, 171;
			drawimage "STTPRCNT", 90, 171;
			ininventory BlueCard
				drawimage "STKEYS0", 239, 171;
		}
		statusbar fullscreen
		{
			drawnumber 3, HUDFont_Doom, untranslated, health, 90, 171;
		}
	)";

	TEST_F(DoomBar, AnSBarInfoBarDrawsItsPicturesAtTheBarsPlaces)
	{
		ST_ClearStatusBar();
		ParseSBarInfoText("SBARINFO", SBarInfoDoomBar, int(strlen(SBarInfoDoomBar)));
		ST_CreateStatusBar(false);
		ASSERT_NE(StatusBar, nullptr);
		EXPECT_STREQ(StatusBar->GetClass()->TypeName.GetChars(), "SBarInfoWrapper");
		Draw();
		std::vector<FPlaced> drawn = Drawn();
		EXPECT_TRUE(Has(drawn, At("STBAR", 0, 168))) << ::testing::PrintToString(drawn);
		EXPECT_TRUE(Has(drawn, At("STTPRCNT", 90, 171)));
		const bool face = Has(drawn, At("STFST00", 143, 168)) || Has(drawn, At("STFST01", 143, 168)) ||
		                  Has(drawn, At("STFST02", 143, 168));
		EXPECT_TRUE(face) << ::testing::PrintToString(drawn);
		EXPECT_EQ(DigitsIn(drawn, "STTNUM", 340, 370, 90, 182), "100");
		for (const FPlaced &p : drawn)
			EXPECT_NE(p.name.rfind("STKEYS", 0), 0u) << p;

		Give("BlueCard", 1);
		Draw();
		EXPECT_TRUE(Has(Drawn(), At("STKEYS0", 239, 171))) << "the condition is tested every tic";

		Draw(HUD_Fullscreen);
		drawn = Drawn();
		EXPECT_FALSE(Has(drawn, At("STBAR", 0, 168))) << "the full-screen block has no bar";
		EXPECT_EQ(DigitsIn(drawn, "STTNUM", 340, 370, 90, 182), "100");
	}

	// The script's height and virtual resolution survive the bar's initialisation: the view
	// shrinks by the height and the commands' coordinates are in the script's resolution. A bar
	// built on Doom's standard one is as high as Doom's bar.
	TEST_F(DoomBar, AnSBarInfoBarKeepsTheScriptsHeightAndResolution)
	{
		struct FCase
		{
			const char *script;
			int height, width, tall;
		};
		const FCase cases[] = {
		    {"height 20;\nresolution 640, 400;\nstatusbar normal { drawimage \"STBAR\", 0, 368; }\n", 20, 640,
		     400},
		    {"base Doom;\nstatusbar fullscreen { drawimage \"MEDIA0\", 20, 20; }\n", 32, 320, 200},
		};
		for (const FCase &c : cases)
		{
			ST_ClearStatusBar();
			SBarInfo_Unload();
			ParseSBarInfo();
			ParseSBarInfoText("SBARINFO", c.script, int(strlen(c.script)));
			ST_CreateStatusBar(false);
			ASSERT_NE(StatusBar, nullptr) << c.script;
			ASSERT_STREQ(StatusBar->GetClass()->TypeName.GetChars(), "SBarInfoWrapper") << c.script;
			EXPECT_EQ(StatusBar->RelTop, c.height) << c.script;
			EXPECT_EQ(StatusBar->HorizontalResolution, c.width) << c.script;
			EXPECT_EQ(StatusBar->VerticalResolution, c.tall) << c.script;
		}
	}

	// With full-screen offsets a negative coordinate counts from the right or bottom edge of the
	// screen and a positive one from the left or top, in the HUD's scale.
	TEST_F(DoomBar, FullScreenOffsetsCountNegativeCoordinatesFromTheFarEdges)
	{
		ST_ClearStatusBar();
		const char *const bar = "statusbar fullscreen, fullscreenoffsets\n{\n"
		                        "\tdrawimage \"MEDIA0\", 20, -40;\n\tdrawimage \"MEDIA0\", 60, -80;\n"
		                        "\tdrawimage \"MEDIA0\", 20, 20;\n\tdrawimage \"MEDIA0\", -20, 20;\n}\n";
		ParseSBarInfoText("SBARINFO", bar, int(strlen(bar)));
		ST_CreateStatusBar(false);
		ASSERT_NE(StatusBar, nullptr);
		Draw(HUD_Fullscreen);
		std::vector<FPlaced> kits;
		for (const FPlaced &p : Drawn())
			if (p.name == "MEDIA0") kits.push_back(p);
		ASSERT_EQ(kits.size(), 4u) << ::testing::PrintToString(Drawn());
		const FPlaced &low = kits[0], &high = kits[1], &top = kits[2], &right = kits[3];
		// 40 units up from the first is the second, 40 units right of it.
		const double sy = (low.y - high.y) / 40.0, sx = (high.x - low.x) / 40.0;
		EXPECT_GT(sy, 0);
		EXPECT_GT(sx, 0);
		EXPECT_EQ(top.x, low.x);
		// The first stands 40 units above the bottom edge where the third stands 20 below the top.
		EXPECT_NEAR(low.y - top.y, 400 - 60 * sy, 1);
		// And 20 units from the right edge is 20 from the left seen from the other side.
		EXPECT_NEAR(right.x - top.x, 640 - 40 * sx, 1);
	}

	// Two key slots, each way round, god mode and an armour type, each picking its picture.
	const char *const SBarInfoSwitches = R"(
		statusbar normal
		{
			drawswitchableimage keyslot 1 && 2, "STKEYS3", "STKEYS0", "STKEYS1", "STKEYS2", 10, 20;
			drawswitchableimage keyslot 2 && 1, "STKEYS3", "STKEYS0", "STKEYS1", "STKEYS2", 40, 20;
			drawswitchableimage invulnerable, "STFGOD0", "STFST00", 70, 20;
			drawswitchableimage armortype GreenArmor > 10, "STKEYS4", "STKEYS5", 100, 20;
		}
	)";

	TEST_F(DoomBar, ASwitchableImageShowsOneOfItsPicturesByItsConditions)
	{
		// The key numbers the lock definitions would hand out.
		AActor *blue = reinterpret_cast<AActor *>(PClassInfo::FindClass("BlueCard")->Defaults);
		AActor *yellow = reinterpret_cast<AActor *>(PClassInfo::FindClass("YellowCard")->Defaults);
		const int oldBlue = blue->special1, oldYellow = yellow->special1;
		blue->special1 = 1;
		yellow->special1 = 2;
		ST_ClearStatusBar();
		ParseSBarInfoText("SBARINFO", SBarInfoSwitches, int(strlen(SBarInfoSwitches)));
		ST_CreateStatusBar(false);
		ASSERT_NE(StatusBar, nullptr);
		auto shows = [&](const char *a, const char *b, const char *face, const char *armor)
		{
			Draw();
			const std::vector<FPlaced> drawn = Drawn();
			EXPECT_TRUE(Has(drawn, At(a, 10, 20))) << ::testing::PrintToString(drawn);
			EXPECT_TRUE(Has(drawn, At(b, 40, 20))) << ::testing::PrintToString(drawn);
			EXPECT_TRUE(Has(drawn, At(face, 70, 20))) << ::testing::PrintToString(drawn);
			EXPECT_TRUE(Has(drawn, At(armor, 100, 20))) << ::testing::PrintToString(drawn);
		};
		// No keys: the first; no armour at all: the main picture.
		shows("STKEYS3", "STKEYS3", "STFST00", "STKEYS5");
		// Only key 2: the third picture where it is the second condition, the second where first.
		Give("YellowCard", 1);
		players[0].cheats |= 0x2;
		shows("STKEYS1", "STKEYS0", "STFGOD0", "STKEYS5");
		Give("BlueCard", 1);
		players[0].cheats &= ~0x2;
		shows("STKEYS2", "STKEYS2", "STFST00", "STKEYS5");
		// Armour of another type, then green armour of 10 and of 11.
		Body->GiveInventoryType(PClassInfo::FindClass("GreenArmor"));
		AActor *armor = Body->FindInventory(PClassInfo::FindClass("BasicArmor"), false);
		ASSERT_NE(armor, nullptr);
		PSymbol *type = armor->GetClass()->FindSymbol(FName("ArmorType"), true);
		ASSERT_TRUE(type != nullptr && type->IsKindOf(RUNTIME_CLASS(PField)));
		FName &armorType = *reinterpret_cast<FName *>(reinterpret_cast<uint8_t *>(armor) +
		                                              static_cast<PField *>(type)->Offset);
		armorType = FName("BlueArmor");
		shows("STKEYS2", "STKEYS2", "STFST00", "STKEYS4");
		armorType = FName("GreenArmor");
		SetInt(armor, "Amount", 10);
		shows("STKEYS2", "STKEYS2", "STFST00", "STKEYS4");
		SetInt(armor, "Amount", 11);
		shows("STKEYS2", "STKEYS2", "STFST00", "STKEYS5");
		blue->special1 = oldBlue;
		yellow->special1 = oldYellow;
	}

	// playerclass names the class as the player picks it, playertype the class itself: a pawn
	// shown as "Marine" matches the first by that name and the second by its class.
	TEST_F(DoomBar, PlayerClassMatchesTheDisplayNameAndPlayerTypeTheClass)
	{
		const TDynArray<FName> oldClasses = gameinfo.PlayerClasses;
		gameinfo.PlayerClasses.Clear();
		gameinfo.PlayerClasses.Push(FName("DoomPlayer"));
		SetupPlayerClasses();
		PClassInfo *doomPlayer = PClassInfo::FindClass("DoomPlayer");
		ASSERT_NE(doomPlayer, nullptr);
		ASSERT_STREQ(GetPrintableDisplayName(doomPlayer).GetText(), "Marine");
		players[0].cls = doomPlayer;
		ST_ClearStatusBar();
		const char *const bar = R"(
			statusbar normal
			{
				playerclass marine { drawimage "STKEYS0", 10, 20; } else { drawimage "STKEYS1", 10, 20; }
				playerclass DoomPlayer { drawimage "STKEYS0", 40, 20; } else { drawimage "STKEYS1", 40, 20; }
				playertype DoomPlayer { drawimage "STKEYS0", 70, 20; } else { drawimage "STKEYS1", 70, 20; }
				playertype Marine { drawimage "STKEYS0", 100, 20; } else { drawimage "STKEYS1", 100, 20; }
			}
		)";
		ParseSBarInfoText("SBARINFO", bar, int(strlen(bar)));
		ST_CreateStatusBar(false);
		ASSERT_NE(StatusBar, nullptr);
		Draw();
		const std::vector<FPlaced> drawn = Drawn();
		EXPECT_TRUE(Has(drawn, At("STKEYS0", 10, 20))) << ::testing::PrintToString(drawn);
		EXPECT_TRUE(Has(drawn, At("STKEYS1", 40, 20))) << ::testing::PrintToString(drawn);
		EXPECT_TRUE(Has(drawn, At("STKEYS0", 70, 20))) << ::testing::PrintToString(drawn);
		EXPECT_TRUE(Has(drawn, At("STKEYS1", 100, 20))) << ::testing::PrintToString(drawn);
		gameinfo.PlayerClasses = oldClasses;
		SetupPlayerClasses();
	}

	// The four Hexen armour pieces, the last with a picture for when it fails.
	const char *const SBarInfoHexenArmor = R"(
		statusbar normal
		{
			drawimage hexenarmor armor, "STKEYS0", 10, 20;
			drawimage hexenarmor(shield, "STKEYS1"), 40, 20;
			drawimage hexenarmor helm, "STKEYS2", 70, 20;
			drawimage hexenarmor amulet, "STKEYS3", 100, 20, none, 0, 0, alternateonfail
			{
				drawimage "STKEYS4", 130, 20;
			}
		}
	)";

	TEST_F(DoomBar, HexenArmourPiecesShowAsSolidAsTheirSlotsAreFull)
	{
		ST_ClearStatusBar();
		ParseSBarInfoText("SBARINFO", SBarInfoHexenArmor, int(strlen(SBarInfoHexenArmor)));
		ST_CreateStatusBar(false);
		ASSERT_NE(StatusBar, nullptr);
		// The alpha each picture is drawn with, -1 for a picture not drawn at its place.
		auto alphaOf = [&](const char *lump, int x, int y)
		{
			const FPlaced want = At(lump, x, y);
			for (const F2DCommand &cmd : Screen2D->Commands)
				for (int v = cmd.VertIndex; cmd.Texture != nullptr && v + 3 < cmd.VertIndex + cmd.VertCount;
				     v += 4)
				{
					const F2DVertex &a = Screen2D->Vertices[v];
					if (FPlaced{cmd.Texture->Name.GetText(), int(std::lround(a.x)), int(std::lround(a.y))} ==
					    want)
						return int(std::lround((a.color0 >> 24) * 100.0 / 255));
				}
			return -1;
		};
		// No armour record: no piece, and the amulet's failure picture.
		Draw();
		EXPECT_EQ(alphaOf("STKEYS0", 10, 20), -1);
		EXPECT_EQ(alphaOf("STKEYS4", 130, 20), 100);

		Body->GiveInventoryType(PClassInfo::FindClass("HexenArmor"));
		AActor *armor = Body->FindInventory(PClassInfo::FindClass("HexenArmor"), false);
		ASSERT_NE(armor, nullptr);
		auto field = [&](const char *name)
		{
			PSymbol *sym = armor->GetClass()->FindSymbol(FName(name), true);
			EXPECT_TRUE(sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField))) << name;
			return reinterpret_cast<double *>(reinterpret_cast<uint8_t *>(armor) +
			                                  static_cast<PField *>(sym)->Offset);
		};
		double *slots = field("Slots"), *increments = field("SlotsIncrement");
		const double slotValues[] = {5, 0, 30, 0}, incrementValues[] = {20, 20, 20, 15};
		for (int i = 0; i < 4; i++)
			slots[i] = slotValues[i], increments[i] = incrementValues[i];
		Draw();
		EXPECT_EQ(alphaOf("STKEYS0", 10, 20), 25) << "a quarter of the increment";
		EXPECT_EQ(alphaOf("STKEYS1", 40, 20), -1) << "an empty slot";
		EXPECT_EQ(alphaOf("STKEYS2", 70, 20), 100) << "more than the increment is solid";
		// An empty slot leaves the failure picture as the last tic chose it.
		EXPECT_EQ(alphaOf("STKEYS3", 100, 20), -1);
		EXPECT_EQ(alphaOf("STKEYS4", 130, 20), 100);
		slots[3] = 9;
		Draw();
		EXPECT_EQ(alphaOf("STKEYS3", 100, 20), 60);
		EXPECT_EQ(alphaOf("STKEYS4", 130, 20), -1);
	}

	// The width and height of a Doom patch from its own header.
	void PatchSize(const char *lump, int &width, int &height)
	{
		const int num = fileSystem.CheckNumForName(lump);
		ASSERT_GE(num, 0) << lump;
		std::vector<uint8_t> data(size_t(fileSystem.GetLumpLength(num)));
		fileSystem.W_ReadFile(num, data.data());
		ASSERT_GE(data.size(), 8u);
		width = int16_t(data[0] | (data[1] << 8));
		height = int16_t(data[2] | (data[3] << 8));
	}

	// Three keys: a bar of two that skips the first, and one of rows of two at automatic steps.
	const char *const SBarInfoKeyBars = R"(
		statusbar normal
		{
			drawkeybar 2, horizontal, 10, 20, 30, 1;
			drawkeybar 3, horizontal, auto, 100, 30, 0, 2, auto;
		}
	)";

	TEST_F(DoomBar, KeyBarsSkipTheOffsetAndBreakTheirRows)
	{
		ST_ClearStatusBar();
		ParseSBarInfoText("SBARINFO", SBarInfoKeyBars, int(strlen(SBarInfoKeyBars)));
		ST_CreateStatusBar(false);
		ASSERT_NE(StatusBar, nullptr);
		Draw();
		for (const FPlaced &p : Drawn())
			EXPECT_NE(p.name.rfind("STKEYS", 0), 0u) << "no keys, no icons: " << p;
		// The keys' icons (the classes were defined before the test's pictures were loaded).
		const std::map<std::string, std::string> icons = {
		    {"BlueCard", "STKEYS0"}, {"YellowCard", "STKEYS1"}, {"RedCard", "STKEYS2"}};
		for (const auto &[cls, icon] : icons)
			SetInt(Give(cls.c_str(), 1), "Icon", TexMan.CheckForTexture(icon.c_str(), ETextureUse::Any));
		// Their order in the body's inventory chain.
		std::vector<std::string> order;
		for (AActor *item = Body->Inv; item != nullptr; item = item->Inv)
		{
			auto found = icons.find(item->GetClass()->TypeName.GetChars());
			if (found != icons.end()) order.push_back(found->second);
		}
		ASSERT_EQ(order.size(), 3u);
		Draw();
		const std::vector<FPlaced> drawn = Drawn();
		// The first bar: keys 1 and 2, ten apart.
		EXPECT_TRUE(Has(drawn, At(order[1].c_str(), 20, 30))) << ::testing::PrintToString(drawn);
		EXPECT_TRUE(Has(drawn, At(order[2].c_str(), 30, 30))) << ::testing::PrintToString(drawn);
		EXPECT_FALSE(Has(drawn, At(order[0].c_str(), 20, 30)));
		// The second: keys 0 and 1 side by side, key 2 on the next row, each step the icon's
		// size and 2.
		int w0 = 0, h0 = 0, w1 = 0, h1 = 0;
		PatchSize(order[0].c_str(), w0, h0);
		PatchSize(order[1].c_str(), w1, h1);
		EXPECT_TRUE(Has(drawn, At(order[0].c_str(), 100, 30))) << ::testing::PrintToString(drawn);
		EXPECT_TRUE(Has(drawn, At(order[1].c_str(), 100 + w0 + 2, 30))) << ::testing::PrintToString(drawn);
		EXPECT_TRUE(Has(drawn, At(order[2].c_str(), 100, 30 + h1 + 2))) << ::testing::PrintToString(drawn);
	}

	// The pawn's own numbers and the weapon's tag, each in its own row.
	const char *const SBarInfoValues = R"(
		statusbar normal
		{
			drawnumber 5, HUDFont_Doom, untranslated, score, 100, 10;
			drawnumber 3, HUDFont_Doom, untranslated, savepercent, 100, 40;
			drawnumber 3, HUDFont_Doom, untranslated, armorclass, 200, 40;
			drawnumber 3, HUDFont_Doom, untranslated, airtime, 100, 70;
			drawnumber 3, HUDFont_Doom, untranslated, stamina, 200, 70;
			drawnumber 3, HUDFont_Doom, untranslated, accuracy, 300, 70;
			drawstring SmallFont, untranslated, weapontag, 10, 100, 0, alignment(left);
			drawnumber 3, HUDFont_Doom, untranslated, globalvar 3, 100, 130;
			drawstring SmallFont, untranslated, globalarray(2), 10, 160, 0, alignment(left);
		}
	)";

	TEST_F(DoomBar, SBarInfoValuesReadScoreArmourAirAcsGlobalsAndTheWeaponsTag)
	{
		ST_ClearStatusBar();
		ParseSBarInfoText("SBARINFO", SBarInfoValues, int(strlen(SBarInfoValues)));
		ST_CreateStatusBar(false);
		ASSERT_NE(StatusBar, nullptr);
		Body->Score = 1234;
		Body->stamina = 7;
		Body->accuracy = 12;
		Level.airsupply = 20 * 35;
		// Green armour saves a third: 33 %, an armour class of 6.
		Body->GiveInventoryType(PClassInfo::FindClass("GreenArmor"));
		Draw();
		std::vector<FPlaced> drawn = Drawn();
		EXPECT_EQ(DigitsIn(drawn, "STTNUM", 10, 50, 0, 210), "1234");
		EXPECT_EQ(DigitsIn(drawn, "STTNUM", 70, 110, 0, 210), "33");
		EXPECT_EQ(DigitsIn(drawn, "STTNUM", 70, 110, 210, 410), "6");
		// Out of the water the level's whole supply in seconds, under water what is left.
		EXPECT_EQ(DigitsIn(drawn, "STTNUM", 130, 170, 0, 210), "20");
		EXPECT_EQ(DigitsIn(drawn, "STTNUM", 130, 170, 210, 410), "7");
		EXPECT_EQ(DigitsIn(drawn, "STTNUM", 130, 170, 410, 610), "12");
		Body->waterlevel = 3;
		players[0].air_finished = Level.maptime + 5 * 35;
		Draw();
		drawn = Drawn();
		EXPECT_EQ(DigitsIn(drawn, "STTNUM", 130, 170, 0, 210), "5");
		// The pistol's tag through the string table, in the small font's letters.
		GStringTable.InsertString(0, LANGID_Default, FName("TAG_PISTOL"), FString("SIDEARM"));
		GStringTable.UpdateLanguage("enu");
		Draw();
		std::string tag;
		for (const FPlaced &p : Drawn())
			if (p.name.rfind("STCFN", 0) == 0 && p.y >= 180 && p.y < 230)
				tag += char(std::stoi(p.name.substr(5)));
		GStringTable.DeleteString(LANGID_Default, FName("TAG_PISTOL"));
		EXPECT_EQ(tag, "SIDEARM");
		// ACS globals as the level scripts hand them over: variable 3 as a number, the console
		// player's element of array 2 as its string.
		auto *oldReader = ACSGlobalReader;
		ACSGlobalReader = [](int array, int index, FString *text)
		{
			if (text != nullptr) *text = array == 2 && index == 0 ? "ACS" : "";
			return array < 0 && index == 3 ? 45 : 0;
		};
		Draw();
		drawn = Drawn();
		ACSGlobalReader = oldReader;
		EXPECT_EQ(DigitsIn(drawn, "STTNUM", 250, 290, 0, 210), "45");
		std::string acs;
		for (const FPlaced &p : drawn)
			if (p.name.rfind("STCFN", 0) == 0 && p.y >= 300 && p.y < 350)
				acs += char(std::stoi(p.name.substr(5)));
		EXPECT_EQ(acs, "ACS");
	}

	TEST_F(DoomBar, TheAlternativeHudPutsHealthAmmoAndKeysInTheCorners)
	{
		ASSERT_NE(StatusBar->AltHudObject, nullptr);
		EXPECT_STREQ(StatusBar->AltHudObject->GetClass()->TypeName.GetChars(), "AltHud");
		// The icons the item classes name (defined before the test's pictures were loaded).
		SetInt(Give("BlueCard", 1), "Icon", TexMan.CheckForTexture("STKEYS0", ETextureUse::Any));
		SetInt(Body->FindInventory(PClassInfo::FindClass("Clip"), false), "Icon",
		       TexMan.CheckForTexture("CLIPA0", ETextureUse::Any));
		Draw(HUD_AltHud);
		const std::vector<FPlaced> drawn = Drawn();
		// At 640 x 400 the HUD's screen is the real one: 20-unit icon boxes 4 from the edges, the
		// numbers 4 beyond them.
		auto find = [&](const char *name) -> const FPlaced *
		{
			for (const FPlaced &p : drawn)
				if (p.name == name) return &p;
			return nullptr;
		};
		auto glyphsBetween = [&](int x0, int x1, int y0, int y1)
		{
			int n = 0;
			for (const FPlaced &p : drawn)
				if (p.name.empty() && p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1) n++;
			return n;
		};
		const FPlaced *health = find("MEDIA0");
		ASSERT_NE(health, nullptr) << ::testing::PrintToString(drawn);
		EXPECT_EQ(health->x, 4);
		EXPECT_GE(health->y, 376);
		EXPECT_LT(health->y, 396);
		EXPECT_EQ(glyphsBetween(28, 200, 370, 400), 3) << "100 " << ::testing::PrintToString(drawn);
		const FPlaced *ammo = find("CLIPA0");
		ASSERT_NE(ammo, nullptr) << ::testing::PrintToString(drawn);
		EXPECT_GE(ammo->x, 616);
		EXPECT_GE(ammo->y, 376);
		EXPECT_EQ(glyphsBetween(440, 612, 370, 400), 2) << "50 " << ::testing::PrintToString(drawn);
		const FPlaced *key = find("STKEYS0");
		ASSERT_NE(key, nullptr) << ::testing::PrintToString(drawn);
		EXPECT_GE(key->x, 616);
		EXPECT_LT(key->y, 24);
		// No armour, no armour line; the full-screen HUD's own pictures are not drawn.
		EXPECT_EQ(glyphsBetween(0, 200, 300, 370), 0);
		EXPECT_EQ(find("STTPRCNT"), nullptr);
	}

	// On the automap the alternative HUD gives the position under the title: the map's centre
	// point with map_point_coordinates (the default), the player's with it off.
	TEST_F(DoomBar, TheAlternativeHudOnTheAutomapGivesTheMapsCentreOrThePlayersPosition)
	{
		AM_InstallHooks();
		DAutomap *map = AM_Create(&Level);
		ASSERT_NE(map, nullptr);
		map->win_x = 1000, map->win_y = -600, map->win_w = 468, map->win_h = 66; // centre (1234, -567)
		FindConsoleVariable("hud_showangles")->SetValue("1");
		const bool wasVisible = automapVisible;
		automapVisible = true;
		// The small font's glyph text of the rows at the top left, below the title's row.
		const auto topLeft = [&]()
		{
			Draw(HUD_AltHud);
			std::map<int, std::vector<std::pair<int, char>>> rows;
			for (const FPlaced &p : Drawn())
				if (p.name.rfind("STCFN", 0) == 0 && p.x < 320 && p.y > 12 && p.y < 60)
					rows[p.y].push_back({p.x, char(std::stoi(p.name.substr(5)))});
			std::string text;
			for (auto &[y, glyphs] : rows)
			{
				std::sort(glyphs.begin(), glyphs.end());
				for (const auto &[x, c] : glyphs)
					text += c;
				text += '|';
			}
			return text;
		};
		const std::string centre = topLeft();
		FindConsoleVariable("map_point_coordinates")->SetValue("0");
		const std::string player = topLeft();
		FindConsoleVariable("map_point_coordinates")->ResetToDefault();
		FindConsoleVariable("hud_showangles")->ResetToDefault();
		automapVisible = wasVisible;
		AM_Destroy(&Level);
		EXPECT_EQ(centre.substr(0, centre.find('|')), "X:1234Y:-567") << centre;
		const std::string own =
		    "X:" + std::to_string(int(Body->pos.X)) + "Y:" + std::to_string(int(Body->pos.Y)) + "Z:0";
		EXPECT_EQ(player.substr(0, player.find('|')), own) << player;
	}

	// A pickup grows the crosshair by its bar's GrowCrosshair, and three steps a tic bring it back.
	TEST_F(DoomBar, APickupsGrownCrosshairShrinksBackInSevenTics)
	{
		StatusBarService->FlashCrosshair();
		EXPECT_DOUBLE_EQ(StatusBar->CrosshairSize, 37. / 18);
		StatusBar->CrosshairSize = 1;
		StatusBar->GrowCrosshair();
		EXPECT_DOUBLE_EQ(StatusBar->CrosshairSize, 37. / 18);
		for (int tic = 0; tic < 6; tic++)
			ST_Tick();
		EXPECT_GT(StatusBar->CrosshairSize, 1);
		ST_Tick();
		EXPECT_EQ(StatusBar->CrosshairSize, 1);
	}

	// The player's hud_ choices reach the alternative HUD by name: the level's counts at the top
	// left, one line for each count asked for, and health and armour trading rows.
	TEST_F(DoomBar, TheAlternativeHudShowsTheCountsAndRowsThePlayerChose)
	{
		struct FSetting
		{
			const char *name;
			const char *value;
		};
		const auto set = [](std::initializer_list<FSetting> settings)
		{
			for (const FSetting &s : settings)
			{
				FBaseCVar *var = FindConsoleVariable(s.name);
				ASSERT_NE(var, nullptr) << s.name;
				var->SetValue(s.value);
			}
		};
		const auto countLines = [&]()
		{
			Draw(HUD_AltHud);
			std::set<int> rows;
			for (const FPlaced &p : Drawn())
				if ((p.name.empty() || p.name.rfind("STCFN", 0) == 0) && p.x < 200 && p.y < 100)
					rows.insert(p.y);
			return rows.size();
		};
		const auto healthTop = [&]()
		{
			Draw(HUD_AltHud);
			for (const FPlaced &p : Drawn())
				if (p.name == "MEDIA0") return p.y;
			return -1;
		};
		EXPECT_EQ(countLines(), 0u);
		const int lowRow = healthTop();
		set({{"hud_showstats", "true"}, {"hud_showitems", "true"}});
		EXPECT_EQ(countLines(), 3u) << "monsters, items and secrets";
		set({{"hud_showmonsters", "false"}, {"hud_showsecrets", "false"}});
		EXPECT_EQ(countLines(), 1u) << "items alone";
		set({{"hud_showscore", "true"}});
		EXPECT_EQ(countLines(), 2u) << "and the score";
		set({{"hud_swaphealtharmor", "true"}});
		EXPECT_LT(healthTop(), lowRow) << "health above armour";
		for (const char *name : {"hud_showstats", "hud_showitems", "hud_showmonsters", "hud_showsecrets",
		                         "hud_showscore", "hud_swaphealtharmor"})
			FindConsoleVariable(name)->ResetToDefault();
	}

	// The rectangles the list fills with a texture of that name: left, top, right, bottom.
	std::vector<std::tuple<int, int, int, int>> FilledWith(const char *name)
	{
		std::vector<std::tuple<int, int, int, int>> out;
		for (const F2DCommand &cmd : Screen2D->Commands)
		{
			if (cmd.Texture == nullptr || cmd.Texture->Name.CompareNoCase(name) != 0) continue;
			for (int v = cmd.VertIndex; v + 3 < cmd.VertIndex + cmd.VertCount; v += 4)
			{
				float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
				for (int k = 0; k < 4; k++)
				{
					const F2DVertex &p = Screen2D->Vertices[v + k];
					x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x),
					y1 = std::max(y1, p.y);
				}
				out.emplace_back(int(std::lround(x0)), int(std::lround(y0)), int(std::lround(x1)),
				                 int(std::lround(y1)));
			}
		}
		std::sort(out.begin(), out.end());
		return out;
	}

	TEST_F(DoomBar, TheBorderFlatFillsAroundAReducedViewAndBesideANarrowBar)
	{
		FBaseCVar *blocks = FindConsoleVariable("screenblocks");
		ASSERT_NE(blocks, nullptr);
		const FString oldFlat = gameinfo.borderFlat;
		gameinfo.borderFlat = "FLOOR7_2";
		blocks->SetValue(UCVarValue{.Int = 9}, CVAR_Int);
		ViewWindowLeft = 64, ViewWindowTop = 32, ViewWindowWidth = 512, ViewWindowHeight = 272;
		Screen2D->ClearCommands();
		ST_DrawViewBorder();
		using R = std::tuple<int, int, int, int>;
		// Above, left, right of the view and below it down to the bar's top.
		const std::vector<R> around = {
		    {0, 0, 640, 32}, {0, 32, 64, 304}, {0, 304, 640, 336}, {576, 32, 640, 304}};
		EXPECT_EQ(FilledWith("FLOOR7_2"), around);
		EXPECT_TRUE(FilledWith("BRDR_T").empty()) << "a game without border pictures has no frame";
		// Doom's frame: the edges tiled at the pictures' own sizes just outside the view.
		const GameBorder oldBorder = gameinfo.Border;
		gameinfo.Border = {8,        8,        "brdr_tl", "brdr_t", "brdr_tr",
		                   "brdr_l", "brdr_r", "brdr_bl", "brdr_b", "brdr_br"};
		int tw = 0, th = 0, bw = 0, bh = 0, lw = 0, lh = 0;
		PatchSize("BRDR_T", tw, th);
		PatchSize("BRDR_B", bw, bh);
		PatchSize("BRDR_L", lw, lh);
		Screen2D->ClearCommands();
		ST_DrawFrame(*Screen2D, 64, 32, 512, 272, false);
		EXPECT_EQ(FilledWith("BRDR_T"), std::vector<R>({{64, 32 - th, 576, 32}}));
		EXPECT_EQ(FilledWith("BRDR_B"), std::vector<R>({{64, 304, 576, 304 + bh}}));
		EXPECT_EQ(FilledWith("BRDR_L"), std::vector<R>({{64 - lw, 32, 64, 304}}));
		gameinfo.Border = oldBorder;
		// A bar 100 pixels in from each side: the one-pixel rows, then the strips beside it.
		StatusBar->StatusBarX = 100;
		Screen2D->ClearCommands();
		ST_RefreshBackground(StatusBar);
		const std::vector<R> beside = {
		    {0, 336, 101, 400}, {101, 336, 640, 337}, {101, 399, 640, 400}, {539, 336, 640, 400}};
		EXPECT_EQ(FilledWith("FLOOR7_2"), beside);
		// A full-width view draws no border; an empty view window (nothing laid out yet) neither.
		blocks->SetValue(UCVarValue{.Int = 10}, CVAR_Int);
		Screen2D->ClearCommands();
		ST_DrawViewBorder();
		EXPECT_TRUE(FilledWith("FLOOR7_2").empty());
		blocks->SetValue(UCVarValue{.Int = 9}, CVAR_Int);
		ViewWindowWidth = ViewWindowHeight = 0;
		Screen2D->ClearCommands();
		ST_DrawViewBorder();
		EXPECT_TRUE(FilledWith("FLOOR7_2").empty());
		blocks->ResetToDefault();
		ViewWindowLeft = ViewWindowTop = 0;
		gameinfo.borderFlat = oldFlat;
	}

	TEST_F(DoomBar, AShaderLaysItsGradientOverExactlyItsArea)
	{
		ST_ClearStatusBar();
		const char *text = "statusbar normal { drawshader 30, 10, vertical, reverse, 50, 100; "
		                   "drawshader 16, 8, horizontal, 0, 0; }";
		ParseSBarInfoText("SBARINFO", text, int(strlen(text)));
		ST_CreateStatusBar(false);
		Draw();
		using R = std::tuple<int, int, int, int>;
		// At the bar's scale of 2.
		EXPECT_EQ(FilledWith("BarShaderVR"), std::vector<R>({{100, 200, 160, 220}}));
		EXPECT_EQ(FilledWith("BarShaderHF"), std::vector<R>({{0, 0, 32, 16}}));
	}

	TEST_F(DoomBar, TheSelectedItemShowsItsIconAndAmountOrTheEmptyBlock)
	{
		ST_ClearStatusBar();
		const char *text = "statusbar normal { drawselectedinventory alternateonempty, HUDFont_Doom, 20, 20 "
		                   "{ drawimage \"STKEYS3\", 200, 20; } }";
		ParseSBarInfoText("SBARINFO", text, int(strlen(text)));
		ST_CreateStatusBar(false);
		// Nothing selected: the block for that.
		Draw();
		EXPECT_TRUE(Has(Drawn(), At("STKEYS3", 200, 20))) << ::testing::PrintToString(Drawn());
		AActor *clip = Body->FindInventory(PClassInfo::FindClass("Clip"), false);
		ASSERT_NE(clip, nullptr);
		SetInt(clip, "Icon", TexMan.CheckForTexture("CLIPA0", ETextureUse::Any));
		PSymbol *sel = Body->GetClass()->FindSymbol(FName("InvSel"), true);
		ASSERT_TRUE(sel != nullptr && sel->IsKindOf(RUNTIME_CLASS(PField)));
		*reinterpret_cast<AActor **>(reinterpret_cast<uint8_t *>(Body) + static_cast<PField *>(sel)->Offset) =
		    clip;
		Draw();
		std::vector<FPlaced> drawn = Drawn();
		EXPECT_FALSE(Has(drawn, At("STKEYS3", 200, 20)));
		bool icon = false;
		for (const FPlaced &p : drawn)
			icon |= p.name == "CLIPA0";
		EXPECT_TRUE(icon) << ::testing::PrintToString(drawn);
		// The amount ends 30 right of the icon, 24 below it.
		EXPECT_EQ(DigitsIn(drawn, "STTNUM", 80, 120, 0, 100), "50") << ::testing::PrintToString(drawn);
		// An amount of one shows no counter.
		SetInt(clip, "Amount", 1);
		Draw();
		EXPECT_EQ(DigitsIn(Drawn(), "STTNUM", 80, 120, 0, 100), "");
		*reinterpret_cast<AActor **>(reinterpret_cast<uint8_t *>(Body) + static_cast<PField *>(sel)->Offset) =
		    nullptr;
	}

	TEST_F(DoomBar, TheFullScreenMapShowsTheTimeTheCountsAndTheMapsName)
	{
		const bool oldMap = automapVisible, oldView = viewVisible;
		automapVisible = true;
		viewVisible = false;
		Level.time = 35 * 65 + 12;
		Level.killed_monsters = 3, Level.total_monsters = 10;
		Level.found_secrets = 1, Level.total_secrets = 2;
		Level.LevelName = "ENTRYWAY";
		GStringTable.InsertString(0, LANGID_Default, FName("AM_MONSTERS"), FString("MONSTERS:"));
		GStringTable.UpdateLanguage("enu");
		Draw();
		automapVisible = oldMap;
		viewVisible = oldView;
		GStringTable.DeleteString(LANGID_Default, FName("AM_MONSTERS"));
		// The small font's letters by rows, left to right, in a band of the screen.
		auto textIn = [&](int x0, int x1, int y0, int y1)
		{
			std::vector<FPlaced> row;
			for (const FPlaced &p : Drawn())
				if (p.name.rfind("STCFN", 0) == 0 && p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1)
					row.push_back(p);
			std::sort(row.begin(), row.end(), [](const FPlaced &a, const FPlaced &b) { return a.x < b.x; });
			std::string out;
			for (const FPlaced &p : row)
				out += char(std::stoi(p.name.substr(5)));
			return out;
		};
		// Lines a font's height apart at the HUD's scale.
		double sx = 1, sy = 1;
		SBarCore::GetHUDScale(StatusBar, sx, sy);
		const int fh = int(SmallFont->GetHeight() * sy);
		EXPECT_EQ(textIn(320, 640, 0, fh), "00:01:05");
		// Monsters, then secrets (then items).
		EXPECT_EQ(textIn(0, 320, 0, fh), "MONSTERS:3/10");
		const std::string secrets = textIn(0, 320, fh, 2 * fh);
		ASSERT_GE(secrets.size(), 3u);
		EXPECT_EQ(secrets.substr(secrets.size() - 3), "1/2");
		// The name's line ends at the bar's top.
		const std::string name = textIn(0, 640, 336 - fh, 336);
		EXPECT_NE(name.find("ENTRYWAY"), std::string::npos) << name;
	}

	// An SBARINFO bar's protrusion lifts the automap's level name clear of what sticks up above
	// the bar: by the value of the last factor not above the name's share of the bar's width.
	TEST_F(DoomBar, AnSBarInfoProtrusionLiftsTheAutomapsLevelName)
	{
		const bool oldMap = automapVisible, oldView = viewVisible;
		automapVisible = true;
		viewVisible = false;
		Level.LevelName = "ENTRYWAY";
		// The top of the name's lowest glyph row on the screen.
		const auto nameTop = [&](const char *protrusion)
		{
			ST_ClearStatusBar();
			SBarInfo_Unload();
			const std::string bar = std::string("height 32;\n") + protrusion +
			                        "statusbar normal { drawimage \"STBAR\", 0, 168; }\n";
			ParseSBarInfoText("SBARINFO", bar.c_str(), int(bar.size()));
			ST_CreateStatusBar(false);
			EXPECT_NE(StatusBar, nullptr);
			Draw();
			int top = -1;
			for (const FPlaced &p : Drawn())
				if (p.name.rfind("STCFN", 0) == 0 && p.y > 200) top = std::max(top, p.y);
			return top;
		};
		const int plain = nameTop("");
		const int lifted = nameTop("protrusion 0.0, 20, 100.0, 40;\n");
		const int wide = nameTop("protrusion 100.0, 40;\n");
		automapVisible = oldMap;
		viewVisible = oldView;
		ASSERT_GT(plain, 0);
		// The bar's virtual pixels are two of the screen's.
		EXPECT_EQ(plain - lifted, 40);
		EXPECT_EQ(wide, plain) << "a factor above the name's share does not count";
	}

	TEST_F(DoomBar, AnSBarInfoWithoutBarsRunsTheStandardSBarInfoBar)
	{
		ST_ClearStatusBar();
		const char *faces = "height 40; mugshot \"extra\" { ST00 -1; }";
		ParseSBarInfoText("SBARINFO", faces, int(strlen(faces)));
		ASSERT_NE(SBarInfoScript[0], nullptr);
		EXPECT_EQ(SBarInfoScript[0]->gameType, 1) << "no bars: the game's own type stands";
		ST_CreateStatusBar(false);
		ASSERT_NE(StatusBar, nullptr);
		EXPECT_STREQ(StatusBar->GetClass()->TypeName.GetChars(), "SBarInfoWrapper");
		Draw();
		EXPECT_TRUE(Has(Drawn(), At("STBAR", 0, 168))) << "the standard script's bar";
	}

	// The right edge and the clip of the last quad of a picture, in screen pixels.
	struct FQuadSpan
	{
		int left = 0, right = 0, clipRight = 0, clipLeft = 0;
		bool found = false;
	};
	FQuadSpan LastQuadOf(const char *name)
	{
		FQuadSpan span;
		for (const F2DCommand &cmd : Screen2D->Commands)
		{
			if (cmd.Texture == nullptr || cmd.Texture->Name.CompareNoCase(name) != 0) continue;
			for (int v = cmd.VertIndex; v + 3 < cmd.VertIndex + cmd.VertCount; v += 4)
			{
				float lo = Screen2D->Vertices[v].x, hi = lo;
				for (int k = 1; k < 4; k++)
				{
					lo = std::min(lo, Screen2D->Vertices[v + k].x);
					hi = std::max(hi, Screen2D->Vertices[v + k].x);
				}
				span = {int(std::lround(lo)), int(std::lround(hi)), cmd.Scissor[2], cmd.Scissor[0], true};
			}
		}
		return span;
	}

	TEST_F(DoomBar, AnSBarInfoBarAtThirtyPercentShowsItsLeftOrRightThirty)
	{
		struct FCase
		{
			const char *flags;
			int left, right;
		};
		const FCase cases[] = {{"", 0, 192}, {"reverse, ", 448, 640}};
		for (const FCase &c : cases)
		{
			ST_ClearStatusBar();
			SBarInfo_Unload();
			ParseSBarInfo();
			const std::string text =
			    std::string("statusbar normal { drawbar \"STBAR\", \"\", health, horizontal, ") + c.flags +
			    "0, 168; }";
			ParseSBarInfoText("SBARINFO", text.c_str(), int(text.size()));
			ST_CreateStatusBar(false);
			players[0].health = Body->health = 30;
			Draw();
			const FQuadSpan span = LastQuadOf("STBAR");
			ASSERT_TRUE(span.found) << c.flags;
			const int visibleLeft = std::max(span.left, span.clipLeft),
			          visibleRight = std::min(span.right, span.clipRight);
			EXPECT_EQ(visibleLeft, c.left) << c.flags;
			EXPECT_EQ(visibleRight, c.right) << c.flags;
			int blackFills = 0;
			for (const F2DCommand &cmd : Screen2D->Commands)
				if (cmd.Texture == nullptr) blackFills++;
			EXPECT_GE(blackFills, 1) << "no background: the bar's area is cleared first";
		}
	}

	TEST_F(DoomBar, SBarInfoBarsOfAirAndTheArmoursSaveFillTheirShare)
	{
		Body->GiveInventoryType(PClassInfo::FindClass("GreenArmor"));
		Level.airsupply = 20 * 35;
		players[0].air_finished = Level.maptime + 10 * 35;
		struct FCase
		{
			const char *value;
			int right;
		};
		// Green armour saves 33 of 100; half the level's air is left.
		const FCase cases[] = {{"savepercent", 211}, {"airtime", 320}};
		for (const FCase &c : cases)
		{
			ST_ClearStatusBar();
			SBarInfo_Unload();
			ParseSBarInfo();
			const std::string text = std::string("statusbar normal { drawbar \"STBAR\", \"\", ") + c.value +
			                         ", horizontal, 0, 168; }";
			ParseSBarInfoText("SBARINFO", text.c_str(), int(text.size()));
			ST_CreateStatusBar(false);
			Draw();
			const FQuadSpan span = LastQuadOf("STBAR");
			ASSERT_TRUE(span.found) << c.value;
			EXPECT_EQ(std::max(span.left, span.clipLeft), 0) << c.value;
			EXPECT_NEAR(std::min(span.right, span.clipRight), c.right, 1) << c.value;
		}
	}

	// Powerup time in seconds (rounded up) and as a bar's share of the whole time, as the body's
	// class counts it: the base count from the carried powerup, then a class's own count.
	TEST_F(DoomBar, PowerupTimeIsCountedByTheBodysClass)
	{
		ST_ClearStatusBar();
		const char *text = R"(
			statusbar normal
			{
				drawnumber 3, HUDFont_Doom, untranslated, poweruptime InvulnerabilitySphere, 100, 10;
				drawbar "STBAR", "", poweruptime InvulnerabilitySphere, horizontal, 0, 168;
			}
		)";
		ParseSBarInfoText("SBARINFO", text, int(strlen(text)));
		ST_CreateStatusBar(false);
		Draw();
		EXPECT_EQ(DigitsIn(Drawn(), "STTNUM", 10, 50, 0, 210), "0");
		EXPECT_FALSE(LastQuadOf("STBAR").found);

		Body->GiveInventoryType(PClassInfo::FindClass("InvulnerabilitySphere"));
		AActor *power = Body->FindInventory(PClassInfo::FindClass("PowerInvulnerable"), true);
		ASSERT_NE(power, nullptr);
		const int whole = FieldOf(power, "EffectTics");
		SetInt(power, "EffectTics", 4 * 35);
		Draw();
		EXPECT_EQ(DigitsIn(Drawn(), "STTNUM", 10, 50, 0, 210), "5");
		FQuadSpan span = LastQuadOf("STBAR");
		ASSERT_TRUE(span.found);
		EXPECT_NEAR(std::min(span.right, span.clipRight), 640.0 * (4 * 35 + 1) / (whole + 1), 2);

		AActor *own = AActor::Spawn(&Level, PClassInfo::FindClass("SpawnOwnCountPawn"), Body->pos, false);
		ASSERT_NE(own, nullptr);
		own->player = &players[0];
		players[0].mo = own;
		own->GiveInventoryType(PClassInfo::FindClass("InvulnerabilitySphere"));
		Draw();
		players[0].mo = Body;
		EXPECT_EQ(DigitsIn(Drawn(), "STTNUM", 10, 50, 0, 210), "10");
		span = LastQuadOf("STBAR");
		ASSERT_TRUE(span.found);
		EXPECT_NEAR(std::min(span.right, span.clipRight), 640.0 * (9 * 35 + 1) / (19 * 35 + 1), 2);
	}

	std::vector<FPlaced> SortedDrawn(const std::vector<FPlaced> &drawn)
	{
		std::vector<FPlaced> out = drawn;
		std::sort(out.begin(), out.end(),
		          [](const FPlaced &a, const FPlaced &b)
		          { return std::tie(a.name, a.x, a.y) < std::tie(b.name, b.x, b.y); });
		return out;
	}

	TEST_F(DoomBar, TheStandardSBarInfoBarDrawsWhatTheScriptBarDraws)
	{
		auto both = [&](const char *when)
		{
			ST_ClearStatusBar();
			SBarInfo_Unload();
			ParseSBarInfo();
			ST_CreateStatusBar(false);
			ASSERT_STREQ(StatusBar->GetClass()->TypeName.GetChars(), "DoomStatusBar");
			// The face looks around at random: both bars look ahead.
			StatusBar->MugShot.Reset();
			Draw();
			std::vector<FPlaced> script = Drawn();
			ST_ClearStatusBar();
			const char *addon = "base Doom;";
			ParseSBarInfoText("SBARINFO", addon, int(strlen(addon)));
			ST_CreateStatusBar(false);
			ASSERT_STREQ(StatusBar->GetClass()->TypeName.GetChars(), "SBarInfoWrapper");
			StatusBar->MugShot.Reset();
			Draw();
			std::vector<FPlaced> sbarinfo = Drawn();
			// Faces aside (each bar's random look), the same pictures at the same places.
			auto noFaces = [](std::vector<FPlaced> v)
			{
				v.erase(std::remove_if(v.begin(), v.end(),
				                       [](const FPlaced &p) { return p.name.rfind("STF", 0) == 0; }),
				        v.end());
				return v;
			};
			EXPECT_EQ(SortedDrawn(noFaces(script)), SortedDrawn(noFaces(sbarinfo))) << when;
		};
		both("at the start");
		Give("Shotgun", 1);
		Give("Shell", 8);
		Give("BlueCard", 1);
		Give("BlueSkull", 1);
		Give("RedCard", 1);
		players[0].health = Body->health = 37;
		both("hurt, with a shotgun and keys");
	}

	// The glyph quads of a text: their lump names and corners, left to right.
	std::vector<FPlaced> GlyphsOf(const std::vector<FPlaced> &drawn, const char *prefix)
	{
		std::vector<FPlaced> out;
		for (const FPlaced &p : drawn)
			if (p.name.rfind(prefix, 0) == 0) out.push_back(p);
		return out;
	}

	// The alpha byte of the first quad drawn with a texture.
	int FirstQuadAlpha()
	{
		for (const F2DCommand &cmd : Screen2D->Commands)
			if (cmd.Texture != nullptr) return int(Screen2D->Vertices[cmd.VertIndex].color0 >> 24);
		return -1;
	}

	TEST_F(DoomBar, NotifyLinesDrawAtTheTopInTheSmallFontAndFadeInTheirLastTics)
	{
		FBaseCVar *scale = FindConsoleVariable("con_scaletext");
		ASSERT_NE(scale, nullptr);
		scale->SetValue(UCVarValue{.Int = 1}, CVAR_Int);
		const int oldState = gamestate;
		gamestate = GameState_Level;
		NotifyLines.Lines.Clear();
		NotifyLines.Print(2, "AB\n");
		ASSERT_EQ(NotifyLines.Lines.Size(), 1u);
		// "A" at the left edge and "B" after its width, both by their own patch offsets.
		int leftA = 0, topA = 0, leftB = 0, topB = 0;
		PatchHeader("STCFN065", leftA, topA);
		PatchHeader("STCFN066", leftB, topB);
		const int widthA = SmallFont->GetCharWidth('A');
		const int y = int(SmallFont->GetDisplacement());
		Screen2D->ClearCommands();
		NotifyLines.DrawLines();
		std::vector<FPlaced> glyphs = GlyphsOf(Drawn(), "STCFN");
		const std::vector<FPlaced> want = {{"STCFN065", -leftA, y - topA},
		                                   {"STCFN066", widthA - leftB, y - topB}};
		EXPECT_EQ(glyphs, want) << ::testing::PrintToString(Drawn());
		EXPECT_EQ(FirstQuadAlpha(), 255);
		// Three tics before its end the line is at half alpha; at its end it is gone.
		FNotifyLine &line = NotifyLines.Lines[0];
		line.Age = line.Lifetime - 3;
		Screen2D->ClearCommands();
		NotifyLines.DrawLines();
		EXPECT_NEAR(FirstQuadAlpha(), 128, 1);
		line.Age = line.Lifetime;
		Screen2D->ClearCommands();
		NotifyLines.DrawLines();
		EXPECT_TRUE(GlyphsOf(Drawn(), "STCFN").empty());
		EXPECT_EQ(NotifyLines.Lines[0].Lifetime, 0);
		NotifyLines.Lines.Clear();
		gamestate = oldState;
		scale->ResetToDefault();
	}

	TEST_F(DoomBar, AStatusBarScaleChangeRefitsTheBarAtOnceAndSetsTheViewUpAgain)
	{
		const FEngineHooks saved = EngineHooks;
		D_InstallEngineHooks();
		if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
		ASSERT_EQ(StatusBar->StatusBarTop, 400 - 32 * 2);
		ViewSizeChanged = false;
		// No frame drawn between: the view window set up next already leaves the new bar's height.
		st_scale->SetValue(UCVarValue{.Int = 1}, CVAR_Int);
		EXPECT_EQ(StatusBar->StatusBarTop, 400 - 32);
		EXPECT_TRUE(ViewSizeChanged);
		ViewSizeChanged = false;
		hud_aspectscale->SetValue(UCVarValue{.Bool = true}, CVAR_Bool);
		EXPECT_TRUE(ViewSizeChanged);
		EngineHooks = saved;
	}

	// The engine hook the input layer asks before it captures the mouse.
	TEST_F(DoomBar, AUiHandlerOfTheLevelThatRequiresTheMouseKeepsItFree)
	{
		const FEngineHooks saved = EngineHooks;
		D_InstallEngineHooks();
		ASSERT_NE(EngineHooks.HandlersRequireMouse, nullptr);
		PClassInfo *probe = PClassInfo::FindClass("BarLayerProbe");
		ASSERT_NE(probe, nullptr);
		ASSERT_TRUE(Level.localEventManager.RegisterHandlerClass(probe));
		auto *handler = static_cast<DStaticEventHandler *>(Level.localEventManager.FirstHandler);
		ASSERT_NE(handler, nullptr);
		EXPECT_FALSE(EngineHooks.HandlersRequireMouse());
		handler->RequireMouse = true;
		EXPECT_FALSE(EngineHooks.HandlersRequireMouse()) << "only a UI processor may ask for the mouse";
		handler->IsUiProcessor = true;
		EXPECT_TRUE(EngineHooks.HandlersRequireMouse());
		Level.localEventManager.Shutdown();
		EXPECT_FALSE(EngineHooks.HandlersRequireMouse());
		EngineHooks = saved;
	}

	TEST_F(DoomBar, TheChatLineSitsJustAboveTheBarWithItsPromptTextAndCursor)
	{
		FBaseCVar *scale = FindConsoleVariable("con_scale");
		ASSERT_NE(scale, nullptr);
		scale->SetValue(UCVarValue{.Int = 1}, CVAR_Int);
		const int oldState = gamestate;
		gamestate = GameState_Level;
		Draw();
		ASSERT_EQ(StatusBar->StatusBarTop, 400 - 32 * 2);
		OpenChatLine(1);
		InputEventData ev;
		ev.type = EV_GUI;
		ev.subtype = GUI_Char;
		ev.data1 = 'h';
		ChatResponder(&ev);
		Screen2D->ClearCommands();
		DrawChatInput();
		// The prompt "Say: " and "h_" in the console font: five visible glyphs, each on the
		// line whose baseline row is the bar's top less the font's height and 2.
		ASSERT_NE(NewConsoleFont, nullptr);
		const int top = StatusBar->StatusBarTop - NewConsoleFont->GetHeight() - 2;
		int quads = 0, minX = 1 << 30, minY = 1 << 30, maxY = -1;
		for (const F2DCommand &cmd : Screen2D->Commands)
		{
			if (cmd.Texture == nullptr) continue;
			for (int v = cmd.VertIndex; v + 3 < cmd.VertIndex + cmd.VertCount; v += 4)
			{
				quads++;
				for (int k = 0; k < 4; k++)
				{
					const F2DVertex &vert = Screen2D->Vertices[v + k];
					minX = std::min(minX, int(std::lround(vert.x)));
					minY = std::min(minY, int(std::lround(vert.y)));
					maxY = std::max(maxY, int(std::lround(vert.y)));
				}
			}
		}
		EXPECT_GE(quads, 5);
		EXPECT_GE(minX, 0);
		EXPECT_LE(minX, 2);
		EXPECT_GE(minY, top);
		EXPECT_LE(maxY, StatusBar->StatusBarTop);
		// Closed, the line draws nothing.
		ResetChatState();
		Screen2D->ClearCommands();
		DrawChatInput();
		EXPECT_EQ(Screen2D->Commands.Size(), 0u);
		gamestate = oldState;
		scale->ResetToDefault();
	}
} // namespace

namespace
{
	// The untextured quads of the list: their first corner, size and colour.
	struct FFill
	{
		int x, y, w, h;
		uint32_t color;
	};
	std::vector<FFill> Fills()
	{
		std::vector<FFill> out;
		for (const F2DCommand &cmd : Screen2D->Commands)
		{
			if (cmd.Texture != nullptr) continue;
			for (int v = cmd.VertIndex; v + 3 < cmd.VertIndex + cmd.VertCount; v += 4)
			{
				const F2DVertex &a = Screen2D->Vertices[v], &d = Screen2D->Vertices[v + 3];
				out.push_back({int(std::lround(a.x)), int(std::lround(a.y)), int(std::lround(d.x - a.x)),
				               int(std::lround(d.y - a.y)), a.color0});
			}
		}
		return out;
	}

	// The log popup at 640 x 400 and text scale 1: a box 600 wide from x 20, half dimmed, centred
	// on the eighth of the height, with the text 20 in and 10 down; a subtitle shows without
	// the bar asking; nothing without either.
	TEST_F(DoomBar, TheLogPopupDimsItsBoxAndShowsTheLogTextInIt)
	{
		FBaseCVar *scale = FindConsoleVariable("con_scaletext");
		ASSERT_NE(scale, nullptr);
		scale->SetValue(UCVarValue{.Int = 1}, CVAR_Int);
		players[0].LogText = "FIND";
		Draw();
		EXPECT_TRUE(GlyphsOf(Drawn(), "STCFN070").empty()) << "the bar did not ask for the log";
		StatusBar->ShowLog = true;
		Draw();
		const int fh = SmallFont->GetHeight();
		const int box = fh + 20, top = 50 - box / 2;
		bool dimmed = false;
		for (const FFill &f : Fills())
			dimmed = dimmed || (f.x == 20 && f.y == top && f.w == 600 && f.h == box && f.color >> 24 == 127);
		EXPECT_TRUE(dimmed) << "box " << top << " " << box;
		const std::vector<FPlaced> f = GlyphsOf(Drawn(), "STCFN070");
		ASSERT_EQ(f.size(), 1u);
		int left = 0, topOffset = 0;
		PatchHeader("STCFN070", left, topOffset);
		EXPECT_EQ(f[0].x, 40 - left);
		EXPECT_GE(f[0].y, top + 10 - topOffset);
		EXPECT_LT(f[0].y, top + 10 + fh);
		// A subtitle takes the box's place on its own.
		StatusBar->ShowLog = false;
		players[0].SubtitleText = "DONE";
		players[0].SubtitleCounter = 20;
		Draw();
		EXPECT_EQ(GlyphsOf(Drawn(), "STCFN070").size(), 0u);
		EXPECT_EQ(GlyphsOf(Drawn(), "STCFN068").size(), 1u) << ::testing::PrintToString(Drawn());
		players[0].SubtitleCounter = 0;
		scale->ResetToDefault();
	}

	// In a network game the players out of step are named at the top, a long name cut to ten
	// characters; outside one, or with nobody to name, nothing is drawn there.
	TEST_F(DoomBar, TheNetworkLinesNameThePlayersOutOfStepAtTheTop)
	{
		const bool savedNet = netgame;
		playeringame[0] = true;
		players[0].UserName = "Abcdefghijklmno";
		players[0].inconsistent = 1;
		const auto topGlyphs = [&]()
		{
			Draw();
			size_t n = 0;
			// Every glyph, whichever font file gave it.
			for (const FPlaced &p : Drawn())
				n += p.y < SmallFont->GetHeight() * std::max(1, CleanYfac);
			return n;
		};
		netgame = false;
		EXPECT_EQ(topGlyphs(), 0u);
		netgame = true;
		// "Out of sync with: Abcdefghij... (1)" without its spaces.
		EXPECT_EQ(topGlyphs(), std::string("OutofsyncwithAbcdefghij...(1)").size() + 1);
		players[0].inconsistent = 0;
		EXPECT_EQ(topGlyphs(), 0u);
		netgame = savedNet;
		players[0].UserName = "Player";
	}

	// Over a demo of another version, the warning sits 40 clean units above the bar; over one of
	// this build's, nothing.
	TEST_F(DoomBar, ADemoOfAnotherVersionIsWarnedOfAboveTheBar)
	{
		const bool saved = demoplayback;
		demoplayback = true;
		const int row = StatusBar->StatusBarTop - 40 * std::max(1, CleanYfac);
		const auto glyphsFrom = [&](int version)
		{
			ST_PlayingDemoVersion = version;
			Draw();
			size_t n = 0;
			for (const FPlaced &p : Drawn())
				n += p.y >= row - 8 && p.y < StatusBar->StatusBarTop;
			return n;
		};
		EXPECT_EQ(glyphsFrom(545), 0u);
		EXPECT_GT(glyphsFrom(544), 20u);
		ST_PlayingDemoVersion = 0;
		demoplayback = saved;
	}
} // namespace

namespace
{
	const char *const SBarInfoInventoryBar = R"(
		statusbar normal
		{
			drawinventorybar Doom, 7, SmallFont, 10, 20;
		}
	)";

	// The inventory bar of seven boxes, which (without Heretic's box pictures here) lie 32 apart:
	// the shown items' icons in carrying order from the window's first item; with more items
	// than boxes the window follows the selection and is kept in the body's InvFirst; an amount
	// other than 1 is counted below its box, a stack of 1 is not.
	TEST_F(DoomBar, TheInventoryBarShowsTheItemsFromItsFirstBoxAndFollowsTheSelection)
	{
		ST_ClearStatusBar();
		ParseSBarInfoText("SBARINFO", SBarInfoInventoryBar, int(strlen(SBarInfoInventoryBar)));
		ST_CreateStatusBar(false);
		ASSERT_NE(StatusBar, nullptr);
		Draw();
		for (const FPlaced &p : Drawn())
			EXPECT_NE(p.name.rfind("STKEYS", 0), 0u) << "nothing carried for the bar: " << p;

		// Ten items marked for the bar, each with its own icon; the Pistol stays off it.
		const char *const classes[10] = {"Clip",    "Shell",      "RocketAmmo", "Cell",        "BlueCard",
		                                 "RedCard", "YellowCard", "BlueSkull",  "YellowSkull", "RedSkull"};
		const char *const icons[10] = {"STKEYS0", "STKEYS1", "STKEYS2", "STKEYS3", "STKEYS4",
		                               "STKEYS5", "STTNUM0", "STTNUM1", "STTNUM2", "STTNUM3"};
		std::map<const AActor *, std::string> iconOf;
		for (int i = 0; i < 3; i++)
		{
			AActor *item = Give(classes[i], i == 1 ? 1 : 5);
			SetInt(item, "Icon", TexMan.CheckForTexture(icons[i], ETextureUse::Any));
			SetInt(item, "ItemRuleFlags", FieldOf(item, "ItemRuleFlags") | 16);
			iconOf[item] = icons[i];
		}
		// The icons of the bar's items in carrying order.
		const auto chain = [&]()
		{
			std::vector<std::string> order;
			for (AActor *item = Body->Inv; item != nullptr; item = item->Inv)
				if (iconOf.count(item)) order.push_back(iconOf[item]);
			return order;
		};
		Draw();
		Draw();
		std::vector<FPlaced> drawn = Drawn();
		std::vector<std::string> order = chain();
		for (size_t i = 0; i < order.size(); i++)
			EXPECT_TRUE(Has(drawn, At(order[i].c_str(), 10 + 32 * int(i), 20)))
			    << ::testing::PrintToString(drawn);
		// Amounts of 5 are counted, the stack of one Shell is not.
		size_t fives = 0;
		for (const FPlaced &p : drawn)
			fives += p.name == "STCFN053";
		EXPECT_EQ(fives, 2u) << ::testing::PrintToString(drawn);

		for (int i = 3; i < 10; i++)
		{
			AActor *item = Give(classes[i], 1);
			SetInt(item, "Icon", TexMan.CheckForTexture(icons[i], ETextureUse::Any));
			SetInt(item, "ItemRuleFlags", FieldOf(item, "ItemRuleFlags") | 16);
			iconOf[item] = icons[i];
		}
		order = chain();
		ASSERT_EQ(order.size(), 10u);
		// With the window at the first item, the ninth item selected: the window moves so that
		// it is the last of the seven boxes.
		AActor *first = nullptr, *ninth = nullptr;
		int index = 0;
		for (AActor *item = Body->Inv; item != nullptr; item = item->Inv)
			if (iconOf.count(item))
			{
				if (index == 0) first = item;
				if (index++ == 8) ninth = item;
			}
		SetPointer(Body, "InvFirst", first);
		SetPointer(Body, "InvSel", ninth);
		Draw();
		drawn = Drawn();
		for (int box = 0; box < 7; box++)
			EXPECT_TRUE(Has(drawn, At(order[size_t(box + 2)].c_str(), 10 + 32 * box, 20)))
			    << box << ::testing::PrintToString(drawn);
		EXPECT_FALSE(Has(drawn, At(order[1].c_str(), 10, 20)));
		EXPECT_EQ(iconOf[PointerOf(Body, "InvFirst")], order[2]);
		// While the selection stays among the boxes the window stays; selecting the first item
		// brings it back to the start.
		Draw();
		EXPECT_EQ(iconOf[PointerOf(Body, "InvFirst")], order[2]);
		SetPointer(Body, "InvSel", first);
		Draw();
		EXPECT_TRUE(Has(Drawn(), At(order[0].c_str(), 10, 20)));
		EXPECT_EQ(iconOf[PointerOf(Body, "InvFirst")], order[0]);
	}
} // namespace

namespace
{
	// The script inventory bar of Doom's bar state (its boxes 32 square, Doom having no box
	// pictures), left-top aligned at (10, 20) of the 320 x 200 bar: each item's icon centred in
	// its box from the window's first item, counts only for amounts other than 1, an arrow after
	// the last box once the items outnumber the boxes; nothing without a player's items.
	TEST_F(DoomBar, TheScriptInventoryBarCentresTheIconsInTheirBoxes)
	{
		PClassInfo *base = PClassInfo::FindClass("BaseStatusBar");
		ASSERT_NE(base, nullptr);
		VMFunction *bar = modscripts::FindFunction(base, "DrawInventoryBar");
		ASSERT_NE(bar, nullptr);
		PSymbol *field = StatusBar->GetClass()->FindSymbol(FName("diparms"), true);
		ASSERT_TRUE(field != nullptr && field->IsKindOf(RUNTIME_CLASS(PField)));
		DObject *parms = *reinterpret_cast<DObject **>(reinterpret_cast<uint8_t *>(StatusBar) +
		                                               static_cast<PField *>(field)->Offset);
		ASSERT_NE(parms, nullptr);
		const int leftTop = 0x80000 | 0x200000;
		const auto drawBar = [&](int boxes)
		{
			Draw();
			Screen2D->ClearCommands();
			VMValue params[7] = {VMValue(static_cast<const void *>(StatusBar)),
			                     VMValue(static_cast<const void *>(parms)),
			                     VMValue(10.0),
			                     VMValue(20.0),
			                     VMValue(boxes),
			                     VMValue(leftTop),
			                     VMValue(1.0)};
			VMCall(bar, params, 7, nullptr, 0);
			return Drawn();
		};
		EXPECT_TRUE(drawBar(7).empty()) << ::testing::PrintToString(Drawn());

		const char *const classes[3] = {"Clip", "Shell", "RocketAmmo"};
		const char *const icons[3] = {"STKEYS0", "STKEYS1", "STKEYS2"};
		std::map<const AActor *, std::string> iconOf;
		for (int i = 0; i < 3; i++)
		{
			AActor *item = Give(classes[i], i == 1 ? 1 : 5);
			SetInt(item, "Icon", TexMan.CheckForTexture(icons[i], ETextureUse::Any));
			SetInt(item, "ItemRuleFlags", FieldOf(item, "ItemRuleFlags") | 16);
			iconOf[item] = icons[i];
		}
		std::vector<std::string> order;
		for (AActor *item = Body->Inv; item != nullptr; item = item->Inv)
			if (iconOf.count(item)) order.push_back(iconOf[item]);
		ASSERT_EQ(order.size(), 3u);
		std::vector<FPlaced> drawn = drawBar(7);
		for (size_t i = 0; i < order.size(); i++)
		{
			const int num = fileSystem.CheckNumForName(order[i].c_str());
			std::vector<uint8_t> data(size_t(fileSystem.GetLumpLength(num)));
			fileSystem.W_ReadFile(num, data.data());
			const int w = data[0] | (data[1] << 8), h = data[2] | (data[3] << 8);
			const double cx = 10 + 32 * int(i) + 16, cy = 20 + 16;
			EXPECT_TRUE(Has(drawn, {order[i], int(std::lround((cx - w / 2.0) * 2)),
			                        int(std::lround((cy - h / 2.0) * 2))}))
			    << order[i] << ::testing::PrintToString(drawn);
		}
		// A counter's glyphs lie in the lower right of its box: two boxes of amount 5 have them.
		std::set<int> counted;
		for (const FPlaced &p : drawn)
			if (p.name.rfind("STKEYS", 0) != 0 && p.y >= (20 + 16) * 2 && p.y < (20 + 32) * 2)
				counted.insert((p.x / 2 - 10) / 32);
		std::set<int> want;
		for (size_t i = 0; i < order.size(); i++)
			if (order[i] != "STKEYS1") want.insert(int(i));
		EXPECT_EQ(counted, want) << ::testing::PrintToString(drawn);
		// Two boxes for three items: the arrow after the second box, if the game has its picture.
		drawn = drawBar(2);
		for (const FPlaced &p : drawn)
			EXPECT_NE(p.name, order[2]) << "the third item lies beyond the boxes";
	}
} // namespace
