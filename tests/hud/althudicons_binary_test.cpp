// The alternative HUD of the tarvex program draws the pictures ALTHUDCF gives: the health icon
// in place of the game's own, an item class's icon in place of the item's, and none for an item
// whose entry names none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"
#include "thingpictures.h"

namespace
{
	// A HUD of the base archive's kind that reports, on its second frame, the pictures the base
	// HUD chose for the health and for three of the player's starting items.
	const char *const ProbeHud = R"(version "4.13"
class ProbeHud : AltHud
{
	int frames;
	override void Draw(PlayerInfo CPlayer, int w, int h)
	{
		Super.Draw(CPlayer, w, h);
		if (++frames != 2) return;
		Console.Printf("hud health [%s]", TexMan.GetName(HealthIcon));
		static const Name items[] = { 'Clip', 'Pistol', 'Fist' };
		for (int i = 0; i < 3; i++)
		{
			TextureID icon = ItemIcon(CPlayer.mo.FindInventory(items[i]));
			Console.Printf("hud %s [%s] exists %d", items[i], TexMan.GetName(icon), icon.Exists());
		}
	}
}
)";

	TEST(AltHudIconsBinary, TheHudDrawsThePicturesAltHudCfGives)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_althudicons_");
		std::filesystem::create_directories(home / "hud/graphics");
		std::ofstream(home / "hud/KSCRIPT") << ProbeHud;
		std::ofstream(home / "hud/MAPINFO") << "gameinfo\n{\n\talthudclass = \"ProbeHud\"\n}\n";
		std::ofstream(home / "hud/graphics/ALTHP.lmp", std::ios::binary) << testsupport::SolidPatch(16, 176);
		std::ofstream(home / "hud/graphics/ALTHQ.lmp", std::ios::binary) << testsupport::SolidPatch(16, 200);
		// The HUD draws when a frame is; the screenshot asks the software renderer for one.
		std::ofstream(home / "run.cfg")
		    << "hud_althud 1\nscreenblocks 11\nwait 5; screenshot shot; wait 3; quit\n";
		auto run = [&]
		{
			const auto r =
			    testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file hud -width 320 -height 200 "
			                             "+vid_rendermode 0 "
			                             "+map MAP01 -exec run.cfg")
			        .Home(home)
			        .Run();
			EXPECT_EQ(r.Status, 0) << r.Output;
			return r.Output;
		};
		const std::string plain = run();
		EXPECT_NE(plain.find("hud health [MEDIA0]"), std::string::npos) << plain;
		EXPECT_NE(plain.find("hud Clip [CLIPA0] exists 1"), std::string::npos) << plain;
		EXPECT_NE(plain.find("hud Fist [] exists 1"), std::string::npos) << plain;

		std::ofstream(home / "hud/ALTHUDCF") << "Health ALTHP\nClip ALTHQ\nFist NULL\n";
		const std::string configured = run();
		EXPECT_NE(configured.find("hud health [ALTHP]"), std::string::npos) << configured;
		EXPECT_NE(configured.find("hud Clip [ALTHQ] exists 1"), std::string::npos) << configured;
		// No entry: the item keeps its own icon (the pistol has none).
		EXPECT_NE(configured.find("hud Pistol [] exists 1"), std::string::npos) << configured;
		EXPECT_NE(configured.find("hud Fist [] exists 0"), std::string::npos) << configured;
		if (!HasFailure()) std::filesystem::remove_all(home);
	}
} // namespace
