// The statistics screen's start: the class chosen by the kind of game and its fallbacks with their
// message, the classic classes' fixed text layout by the screen's shape, and the sorted players.
#include <gtest/gtest.h>

#include <string>

#include "common/2d/drawlist2d.h"
#include "common/console/c_cvars.h"
#include "common/scriptruntime/objects/dobjtype.h"
#include "common/scriptruntime/objects/symbols.h"
#include "common/scriptruntime/vm/vm.h"
#include "common/utility/printf.h"
#include "gamedata/mapinfo/gameinfo.h"
#include "menus/statusscreen.h"
#include "menutest.h"
#include "records/gameglobals.h"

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
