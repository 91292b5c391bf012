// The statistics screen's start: the class chosen by the kind of game and its fallbacks with their
// message, the classic classes' fixed text layout by the screen's shape, and the sorted players.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/platform/eventqueue.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "presentation/menus/statusscreen.h"
#include "menutest.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"

namespace
{
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return 0;
	}

	class StatusScreenStart : public MenuTest::FMenuFixture
	{
	protected:
		FDrawList2D List;
		FDrawList2D *SavedList = nullptr;
		PrintStringFunc OldHook = nullptr;

		void SetUp() override
		{
			FMenuFixture::SetUp();
			MenuTest::ReadMenuDef("");
			SavedList = Screen2D;
			Screen2D = &List;
			Printed.clear();
			OldHook = SetPrintStringHook(Capture);
			gameinfo.statusscreen_single = FName("DoomStatusScreen");
			gameinfo.statusscreen_coop = NAME_None;
			multiplayer = false;
			C_SetCVarFromString("wi_cleantextscale", "false");
		}
		void TearDown() override
		{
			SetPrintStringHook(OldHook);
			Screen2D = SavedList;
			multiplayer = false;
			C_SetCVarFromString("wi_cleantextscale", "false");
			FMenuFixture::TearDown();
		}

		DStatusScreen *Start(int width, int height)
		{
			List.Begin(width, height);
			WBStartStruct wbs;
			wbs.current = "MAP01";
			wbs.next = "MAP02";
			DStatusScreen *screen = StartStatusScreen(wbs);
			List.End();
			return screen;
		}

		static int IntField(DObject *object, const char *name)
		{
			PSymbol *sym = object->GetClass()->FindSymbol(FName(name), true);
			if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return -1000;
			return *reinterpret_cast<const int32_t *>(reinterpret_cast<const uint8_t *>(object) +
			                                          static_cast<PField *>(sym)->Offset);
		}
	};
} // namespace

TEST_F(StatusScreenStart, TheClassicLayoutsWrapWidthFollowsTheScreensShape)
{
	const struct
	{
		int Width, Height, Wrap;
	} cases[] = {{1920, 1080, 410}, {640, 480, 320}, {1280, 1024, 300}};
	for (const auto &c : cases)
	{
		DStatusScreen *screen = Start(c.Width, c.Height);
		ASSERT_NE(screen, nullptr);
		EXPECT_EQ(screen->GetClass()->TypeName, FName("DoomStatusScreen"));
		EXPECT_EQ(IntField(screen, "wrapwidth"), c.Wrap) << c.Width << "x" << c.Height;
		EXPECT_EQ(IntField(screen, "cwidth"), 320);
		EXPECT_EQ(IntField(screen, "cheight"), 200);
		EXPECT_EQ(IntField(screen, "scalemode"), 3);
		screen->Destroy();
	}
	EXPECT_EQ(Printed.find("not found"), std::string::npos) << Printed;
}

TEST_F(StatusScreenStart, CleanTextScaleAndOtherClassesKeepTheirOwnLayout)
{
	C_SetCVarFromString("wi_cleantextscale", "true");
	DStatusScreen *screen = Start(1920, 1080);
	EXPECT_EQ(IntField(screen, "scalemode"), 0);
	EXPECT_EQ(IntField(screen, "wrapwidth"), 320);
	screen->Destroy();
	C_SetCVarFromString("wi_cleantextscale", "false");
	// A class of the game's own, derived from the classic one, is not the classic one.
	gameinfo.statusscreen_single = FName("TestStatusScreen");
	screen = Start(1920, 1080);
	EXPECT_EQ(screen->GetClass()->TypeName, FName("TestStatusScreen"));
	EXPECT_EQ(IntField(screen, "scalemode"), 0);
	EXPECT_EQ(IntField(screen, "wrapwidth"), 320);
	screen->Destroy();
}

TEST_F(StatusScreenStart, UnknownOrUnnamedClassesFallBackByTheKindOfGame)
{
	gameinfo.statusscreen_single = FName("Nope");
	DStatusScreen *screen = Start(640, 480);
	EXPECT_EQ(screen->GetClass()->TypeName, FName("RavenStatusScreen"));
	EXPECT_NE(Printed.find("Status screen class Nope not found - reverting to default\n"), std::string::npos)
	    << Printed;
	screen->Destroy();
	// Not a status screen at all: the same fallback.
	Printed.clear();
	gameinfo.statusscreen_single = FName("Object");
	screen = Start(640, 480);
	EXPECT_EQ(screen->GetClass()->TypeName, FName("RavenStatusScreen"));
	EXPECT_NE(Printed.find("Status screen class Object not found"), std::string::npos) << Printed;
	screen->Destroy();
	// A cooperative game whose game information names no class.
	Printed.clear();
	multiplayer = true;
	screen = Start(640, 480);
	EXPECT_EQ(screen->GetClass()->TypeName, FName("CoopStatusScreen"));
	EXPECT_NE(Printed.find("Status screen class  not found - reverting to default\n"), std::string::npos)
	    << Printed;
	screen->Destroy();
}

TEST_F(StatusScreenStart, SortedPlayersAreAlwaysAllEightSlots)
{
	VMFunction *sort = PClassInfo::FindFunction(FName("StatusScreen"), FName("GetSortedPlayers"));
	ASSERT_NE(sort, nullptr);
	for (int teamplay = 0; teamplay < 2; teamplay++)
	{
		TDynArray<int> sorted;
		sorted.Push(42);
		VMValue params[2] = {VMValue(static_cast<void *>(&sorted)), VMValue(teamplay)};
		VMCall(sort, params, 2, nullptr, 0);
		ASSERT_EQ(sorted.Size(), 8u);
		int seen = 0;
		for (unsigned i = 0; i < sorted.Size(); i++)
			seen |= 1 << sorted[i];
		EXPECT_EQ(seen, 0xff);
	}
}

namespace
{
	// The net screens over stand-in pictures of Doom's: every texture named here, 8 wide and
	// 10 high (the faces 20 wide), so their places in the draw list tell the layout.
	class NetStatusScreen : public StatusScreenStart
	{
	protected:
		void SetUp() override
		{
			StatusScreenStart::SetUp();
			// Made where missing: another fixture of the program may have emptied the list.
			std::vector<std::string> names = {"WIPCNT",  "WIMINUS", "WIF",     "WIOSTK",   "WIOSTI",
			                                  "WIOSTS",  "WIFRGS",  "STFST01", "STFDEAD0", "WIKILRS",
			                                  "WIVCTMS", "WIMSTT",  "CWILV00"};
			for (int i = 0; i < 10; i++)
				names.push_back("WINUM" + std::to_string(i));
			for (int i = 0; i < 4; i++)
				names.push_back("STPB" + std::to_string(i));
			for (const std::string &name : names)
			{
				const int width = name.compare(0, 4, "STPB") == 0 ? 20 : 8;
				const int known = TexMan.CheckForTexture(name.c_str(), ETextureUse::Graphic);
				const FGameTexture *found = known > 0 ? TexMan.GetGameTexture(known) : nullptr;
				if (found != nullptr && found->DisplayWidth == width && found->DisplayHeight == 10) continue;
				auto *texture = new FGameTexture(nullptr, name.c_str());
				texture->UseType = ETextureUse::Graphic;
				texture->DisplayWidth = width;
				texture->DisplayHeight = 10;
				TexMan.AddGameTexture(texture);
			}
			// The scripts look their pictures up through the texture service.
			R_InstallTextureServices();
			multiplayer = true;
			for (int i = 0; i < MAXPLAYERS; i++)
				playeringame[i] = i < 2;
		}
		void TearDown() override
		{
			// A script's abort is printed, not carried by the exception.
			if (HasFailure()) ADD_FAILURE() << Printed;
			for (int i = 0; i < MAXPLAYERS; i++)
				playeringame[i] = i == 0;
			C_SetCVarFromString("deathmatch", "0");
			R_UninstallTextureServices();
			StatusScreenStart::TearDown();
		}

		// The level's name picture: the unit's programs have no big font to spell it out in.
		DStatusScreen *StartWith(WBStartStruct &wbs)
		{
			wbs.LName0 = TexMan.CheckForTexture("CWILV00", ETextureUse::Graphic, 1);
			List.Begin(320, 200);
			DStatusScreen *screen = StartStatusScreen(wbs);
			List.End();
			return screen;
		}

		static int ArrayField(DObject *object, const char *name, int index)
		{
			PSymbol *sym = object->GetClass()->FindSymbol(FName(name), true);
			if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return -1000;
			return reinterpret_cast<const int32_t *>(reinterpret_cast<const uint8_t *>(object) +
			                                         static_cast<PField *>(sym)->Offset)[index];
		}

		// The left edges of one picture's quads in a drawn frame, with their tops.
		std::vector<std::pair<int, int>> Drawn(DStatusScreen *screen, const char *name)
		{
			// A 4:3 screen of 320x240, where the classic 320x200 layout keeps its x coordinates.
			List.ClearCommands();
			List.Begin(320, 240);
			StatusScreen_Drawer(screen);
			List.End();
			std::vector<std::pair<int, int>> places;
			for (unsigned c = 0; c < List.Commands.Size(); c++)
			{
				const F2DCommand &cmd = List.Commands[c];
				if (cmd.Texture == nullptr || cmd.Texture->Name.CompareNoCase(name) != 0) continue;
				for (int q = 0; q + 3 < cmd.VertCount; q += 4)
				{
					float left = 1e9f, top = 1e9f;
					for (int v = 0; v < 4; v++)
					{
						left = std::min(left, List.Vertices[unsigned(cmd.VertIndex + q + v)].x);
						top = std::min(top, List.Vertices[unsigned(cmd.VertIndex + q + v)].y);
					}
					places.push_back({int(std::lround(left)), int(std::lround(top / 1.2f))});
				}
			}
			List.ClearCommands();
			return places;
		}
	};
} // namespace

TEST_F(NetStatusScreen, CoopCountsRiseTogetherOneColumnAfterTheOther)
{
	WBStartStruct wbs;
	wbs.current = "MAP01";
	wbs.next = "MAP02";
	wbs.maxkills = 10;
	wbs.maxitems = 4;
	wbs.maxsecret = 2;
	wbs.plyr[0].skills = 5;
	wbs.plyr[0].sitems = 4;
	wbs.plyr[0].ssecret = 1;
	wbs.plyr[1].skills = 3;
	wbs.plyr[1].ssecret = 2;
	gameinfo.statusscreen_coop = FName("CoopStatusScreen");
	DStatusScreen *screen = StartWith(wbs);
	ASSERT_EQ(screen->GetClass()->TypeName, FName("CoopStatusScreen"));
	EXPECT_EQ(Printed.find("not found"), std::string::npos) << Printed;
	// A second's pause, then the kills of both players rise two a tic; the items wait for them.
	int tics = 0;
	while (IntField(screen, "sp_state") != 2 && tics < 100)
		StatusScreen_Ticker(screen), tics++;
	EXPECT_EQ(tics, 35);
	for (int i = 0; i < 10; i++)
		StatusScreen_Ticker(screen);
	EXPECT_EQ(ArrayField(screen, "cnt_pkills", 0), 20);
	EXPECT_EQ(ArrayField(screen, "cnt_pkills", 1), 20);
	EXPECT_EQ(ArrayField(screen, "cnt_pitems", 0), 0);
	while (IntField(screen, "sp_state") == 2)
		StatusScreen_Ticker(screen);
	EXPECT_EQ(ArrayField(screen, "cnt_pkills", 0), 50);
	EXPECT_EQ(ArrayField(screen, "cnt_pkills", 1), 30);
	while (IntField(screen, "sp_state") != 10 && tics < 1000)
		StatusScreen_Ticker(screen), tics++;
	EXPECT_EQ(ArrayField(screen, "cnt_pitems", 0), 100);
	EXPECT_EQ(ArrayField(screen, "cnt_pitems", 1), 0);
	EXPECT_EQ(ArrayField(screen, "cnt_psecret", 0), 50);
	EXPECT_EQ(ArrayField(screen, "cnt_psecret", 1), 100);

	// Doom's table: a face per player, the star on the player's own; no frags column without
	// frags, so the table stands 32 further right (32 + the star's half width + 32 = 68).
	const auto faces0 = Drawn(screen, "STPB0"), faces1 = Drawn(screen, "STPB1");
	ASSERT_EQ(faces0.size(), 1u);
	ASSERT_EQ(faces1.size(), 1u);
	EXPECT_EQ(faces0[0].first, 68 - 20);
	EXPECT_EQ(faces1[0].second - faces0[0].second, 33);
	EXPECT_EQ(Drawn(screen, "STFST01"), faces0);
	EXPECT_TRUE(Drawn(screen, "WIFRGS").empty());
	// The kills' percent signs at 68 + 64 - 8 on each row.
	const auto percents = Drawn(screen, "WIPCNT");
	ASSERT_EQ(percents.size(), 6u);
	EXPECT_EQ(percents[0].first, 68 + 64 - 8);
	screen->Destroy();
}

TEST_F(NetStatusScreen, DeathmatchFragsCountOneATicAndOwnDeathsCountAgainst)
{
	C_SetCVarFromString("deathmatch", "1");
	WBStartStruct wbs;
	wbs.current = "MAP01";
	wbs.next = "MAP02";
	wbs.plyr[0].frags[1] = 3;
	wbs.plyr[0].frags[0] = 1; // one death by the player's own hand
	wbs.plyr[1].frags[0] = 1;
	wbs.plyr[0].fragcount = 2;
	wbs.plyr[1].fragcount = 1;
	gameinfo.statusscreen_dm = FName("DeathmatchStatusScreen");
	DStatusScreen *screen = StartWith(wbs);
	ASSERT_EQ(screen->GetClass()->TypeName, FName("DeathmatchStatusScreen"));
	for (int i = 0; i < 35 + 1; i++)
		StatusScreen_Ticker(screen);
	EXPECT_EQ(IntField(screen, "sp_state"), 2);
	EXPECT_EQ(ArrayField(screen, "cnt_totals", 0), 0); // one frag and one own death so far
	EXPECT_EQ(ArrayField(screen, "cnt_totals", 1), 1);
	for (int i = 0; i < 3; i++)
		StatusScreen_Ticker(screen);
	EXPECT_EQ(IntField(screen, "sp_state"), 10);
	EXPECT_EQ(ArrayField(screen, "cnt_totals", 0), 2);
	EXPECT_EQ(ArrayField(screen, "cnt_totals", 1), 1);
	// Victims across the top, killers down the side: each face twice, the player's own marked
	// with the dead star on top and the star at the side.
	const auto faces0 = Drawn(screen, "STPB0");
	ASSERT_EQ(faces0.size(), 2u);
	EXPECT_EQ(faces0[0], std::make_pair(42 + 40 - 10, 68 - 33));
	EXPECT_EQ(faces0[1], std::make_pair(42 - 10, 68));
	EXPECT_EQ(Drawn(screen, "STFDEAD0"), (std::vector<std::pair<int, int>>{faces0[0]}));
	EXPECT_EQ(Drawn(screen, "STFST01"), (std::vector<std::pair<int, int>>{faces0[1]}));
	// Two digits for each of the four cells and the two totals.
	int digits = 0;
	for (int d = 0; d < 10; d++)
		digits += int(Drawn(screen, ("WINUM" + std::to_string(d)).c_str()).size());
	EXPECT_EQ(digits, 2 * (4 + 2));
	// A key before the end shows every figure at once.
	screen->Destroy();
	screen = StartWith(wbs);
	InputEventData ev;
	ev.type = EV_KeyDown;
	ev.data1 = 57;
	StatusScreen_Responder(screen, &ev);
	StatusScreen_Ticker(screen);
	EXPECT_EQ(IntField(screen, "sp_state"), 10);
	EXPECT_EQ(ArrayField(screen, "cnt_totals", 0), 2);
	screen->Destroy();
}
