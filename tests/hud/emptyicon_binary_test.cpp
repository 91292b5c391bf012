// The base archive's invisible picture TNT1A0 in the tarvex program: an item that names it as its
// icon, as released weapon add-ons do to show none, loads without a warning, and the status bar's
// icon look-up takes that empty picture instead of falling back to the item's pickup sprite.
#include <gtest/gtest.h>

#include <string>

#include "modrun.h"

namespace
{
	class EmptyIconBinary : public FModRunTest
	{
	};

	TEST_F(EmptyIconBinary, AnItemNamingTnt1a0AsItsIconShowsThatEmptyPicture)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class FixtureHiddenCounter : Inventory
{
	Default
	{
		Inventory.Icon "TNT1A0";
		Inventory.MaxAmount 5;
	}
	States
	{
	Spawn:
		CLIP A -1;
		Stop;
	}
}
class FixtureIconProbe : EventHandler
{
	Inventory item;
	ui bool told;
	override void WorldLoaded(WorldEvent e)
	{
		item = Inventory(Actor.Spawn("FixtureHiddenCounter", (0, 0, 0)));
	}
	override void UiTick()
	{
		if (told || item == null) return;
		told = true;
		TextureID icon;
		bool scaled;
		[icon, scaled] = BaseStatusBar.GetInventoryIcon(item, 0);
		Console.Printf("fixture icon %s %d", TexMan.GetName(icon), scaled);
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\taddeventhandlers = \"FixtureIconProbe\"\n}\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Icon 'TNT1A0'"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("fixture icon TNT1A0 0\n"), std::string::npos) << r.Output;
	}
} // namespace
