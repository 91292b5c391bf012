// The built tarvex on a private X server and lavapipe lights the raised pistol by the light the
// eye stands in: the light a 3D floor casts down or a height transfer's water gives, the full
// light of a light amplifier's view, white light where the level asks for uncoloured sprite
// light, and full light in bright fog. Without that server the test is skipped.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "privateserver.h"
#include "programshots.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	// The room of light `light` with `keys` added to its sector, in the engine's own namespace
	// (which reads the sector colours).
	std::string LitRoom(int light, const std::string &keys = "")
	{
		std::string map = testsupport::RoomTextMap(512, {{1, 64, 64}});
		const std::string own = "lightlevel = 160;", doom = "namespace = \"doom\";";
		map.replace(map.find(own), own.size(), "lightlevel = " + std::to_string(light) + "; " + keys);
		map.replace(map.find(doom), doom.size(), "namespace = \"Korva\";");
		return map;
	}
} // namespace

TEST(VulkanDeviceBinary, TheWeaponTakesTheLightTheEyeStandsIn)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwweaponlight_");
	int width = 0;
	auto shot = [&](const std::string &map, const std::string &options, const std::string &mapinfo = "",
	                const std::string &settle = "wait 40")
	{
		std::vector<std::pair<std::string, std::string>> lumps = {
		    {"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}};
		if (!mapinfo.empty()) lumps.insert(lumps.begin(), {"MAPINFO", mapinfo});
		EXPECT_TRUE(testsupport::WriteWad(home / "room.wad", lumps));
		testsupport::FCommandResult r;
		int w = 0;
		std::vector<uint8_t> rgb = testsupport::HardwareShot(
		    home, "room.wad", settle, "+crosshair 0 +gl_enhanced_nightvision 0 " + options, r, &w);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_FALSE(rgb.empty()) << r.Output;
		width = w;
		return rgb;
	};
	// The pistol's pixels: those a shot without it lacks. The rooms light the weapon by 140, 255
	// and 64.
	const std::vector<uint8_t> bare = shot(LitRoom(140), "+r_drawplayersprites 0");
	const std::vector<uint8_t> bright = shot(LitRoom(140), "");
	const std::vector<uint8_t> full = shot(LitRoom(255), "");
	const std::vector<uint8_t> dim = shot(LitRoom(64), "");
	ASSERT_FALSE(bare.empty() || bright.empty() || full.empty() || dim.empty());
	ASSERT_TRUE(bare.size() == bright.size() && bare.size() == full.size() && bare.size() == dim.size());
	std::vector<size_t> weapon;
	for (size_t i = 0; i < bare.size(); i += 3)
		if (memcmp(&bare[i], &bright[i], 3) != 0) weapon.push_back(i);
	ASSERT_GT(weapon.size(), 500u) << "no weapon drawn";
	// Its pixels inside its outline: at the picture's soft edges the room behind shows through,
	// in each room's own colour.
	std::vector<bool> isWeapon(bare.size() / 3, false);
	for (size_t i : weapon)
		isWeapon[i / 3] = true;
	std::vector<size_t> inner;
	const size_t row = size_t(width);
	for (size_t i : weapon)
	{
		const size_t p = i / 3;
		if (p > row && p + row < isWeapon.size() && isWeapon[p - 1] && isWeapon[p + 1] && isWeapon[p - row] &&
		    isWeapon[p + row])
			inner.push_back(i);
	}
	ASSERT_GT(inner.size(), weapon.size() / 2) << "the weapon is all edge";
	int apart = 0, dimApart = 0;
	for (size_t i : weapon)
		apart += memcmp(&bright[i], &full[i], 3) != 0, dimApart += memcmp(&bright[i], &dim[i], 3) != 0;
	ASSERT_GT(apart, int(weapon.size()) / 2) << "lights 140 and 255 look alike";
	ASSERT_GT(dimApart, int(weapon.size()) / 2) << "lights 140 and 64 look alike";
	// A red light tints the weapon where the level does not ask otherwise.
	const std::vector<uint8_t> red = shot(LitRoom(140, "lightcolor = 16719904;"), "");
	ASSERT_EQ(red.size(), bare.size());
	int tinted = 0;
	for (size_t i : weapon)
		tinted += memcmp(&bright[i], &red[i], 3) != 0;
	ASSERT_GT(tinted, int(weapon.size()) / 2) << "the red light leaves the weapon white";

	// The eye, 41 over the floor of a room of light 64, stands under a solid 3D floor (64 to 80)
	// whose control sector has light 140, or under the water line (64) of a height transfer from
	// that sector.
	std::string floor = testsupport::FloorRoomTextMap();
	const std::string own = "lightlevel = 160; id = 1;";
	floor.replace(floor.find(own), own.size(), "lightlevel = 64; id = 1;");
	const std::string control = "lightlevel = 200;";
	floor.replace(floor.rfind(control), control.size(), "lightlevel = 140;");
	std::string water = floor;
	const std::string solid = "special = 160; arg0 = 1; arg1 = 1;";
	water.replace(water.find(solid), solid.size(), "special = 209; arg0 = 1; arg1 = 0;");
	struct FCase
	{
		const char *name;
		std::string map, options, mapinfo, settle;
		const std::vector<uint8_t> *like;
	};
	const FCase cases[] = {
	    {"under a 3D floor", floor, "", "", "wait 40", &bright},
	    {"under water", water, "", "", "wait 40", &bright},
	    {"with a light amplifier", LitRoom(64), "", "", "give PowerLightAmp; wait 40", &full},
	    {"in red light without coloured sprite light", LitRoom(140, "lightcolor = 16719904;"), "",
	     "map MAP01 \"Room\"\n{\n\tnocoloredspritelighting\n}\n", "wait 40", &bright},
	    {"in bright fog", LitRoom(64, "fadecolor = 4210752;"), "+gl_brightfog 1", "", "wait 40", &full},
	};
	for (const FCase &c : cases)
	{
		SCOPED_TRACE(c.name);
		const std::vector<uint8_t> seen = shot(c.map, c.options, c.mapinfo, c.settle);
		if (seen.size() != bare.size()) continue;
		int like = 0, likeDim = 0;
		for (size_t i : inner)
			like += memcmp(&seen[i], &(*c.like)[i], 3) == 0, likeDim += memcmp(&seen[i], &dim[i], 3) == 0;
		EXPECT_GE(like, int(inner.size()) * 199 / 200)
		    << likeDim << " of " << inner.size() << " pixels as in the dim room";
	}
	if (!HasFailure()) std::filesystem::remove_all(home);
}
