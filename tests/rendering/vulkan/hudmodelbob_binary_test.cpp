// The built tarvex on a private X server and lavapipe: a weapon drawn as a model bobs in three
// dimensions, as the pawn's BobWeapon3D and the weapon's ModifyBobLayer3D,
// ModifyBobPivotLayer3D and BobPivot3D move and turn it. The weapon's frames are a voxel cube.
// Without that server the tests are skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "programshots.h"
#include "kvxwriter.h"
#include "privateserver.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"
#include "thingpictures.h"

namespace
{
	// Weapons whose frames (sprite TBOB) VOXELDEF binds to a cube of colour 200, each holding it
	// 30 units ahead of the eye and 4 down through its ModifyBobLayer3D (the model's axes are
	// right, up and back towards the eye; the move is made before the turn): one as it is; one
	// moved 6 units to the right; one turned 40 degrees about the eye; and one turned as much about
	// the cube's own place, where its ModifyBobPivotLayer3D puts the pivot 20 units beyond its
	// BobPivot3D.
	std::string BobWeapons()
	{
		// A gun whose ModifyBobLayer3D returns the move and turn plus these, and whose
		// ModifyBobPivotLayer3D, when given, returns the pivot plus its own.
		auto gun = [](const char *name, const char *parent, const char *move, const char *turn,
		              const char *pivotDefault, const char *pivotMove)
		{
			std::string text = std::string("class ") + name + " : " + parent + "\n{\n";
			if (pivotDefault != nullptr)
				text += std::string("\tDefault { Weapon.BobPivot3D ") + pivotDefault + "; }\n";
			text += std::string("\toverride Vector3, Vector3 ModifyBobLayer3D(Vector3 translation, Vector3 "
			                    "rotation, int layer, double ticfrac)\n\t{\n\t\treturn translation + ") +
			        move + ", rotation + " + turn + ";\n\t}\n";
			if (pivotMove != nullptr)
				text +=
				    std::string("\toverride Vector3 ModifyBobPivotLayer3D(Vector3 pivot, int layer, double "
				                "ticfrac)\n\t{\n\t\treturn pivot + ") +
				    pivotMove + ";\n\t}\n";
			return text + "}\n";
		};
		return "version \"4.13\"\n"
		       "class TBobWeapon : Weapon\n"
		       "{\n"
		       "\tStates\n"
		       "\t{\n"
		       "\tSpawn: TBOB A -1; Stop;\n"
		       "\tSelect: TBOB A 1 A_Raise; Loop;\n"
		       "\tDeselect: TBOB A 1 A_Lower; Loop;\n"
		       "\tReady: TBOB A 1 A_WeaponReady; Loop;\n"
		       "\tFire: TBOB A 1; Goto Ready;\n"
		       "\t}\n"
		       "}\n" +
		       gun("BobTestGun", "TBobWeapon", "(0, -4, -30)", "(0, 0, 0)", nullptr, nullptr) +
		       gun("ShiftedBobTestGun", "TBobWeapon", "(6, -4, -30)", "(0, 0, 0)", nullptr, nullptr) +
		       gun("TurnedAboutTheEyeBobTestGun", "TBobWeapon", "(0, -4, -30)", "(40, 0, 0)", nullptr,
		           nullptr) +
		       gun("TurnedInPlaceBobTestGun", "TBobWeapon", "(0, -4, -30)", "(40, 0, 0)", "(0, -4, -10)",
		           "(0, 0, -20)");
	}

	struct FCube
	{
		int pixels = 0;
		double middleX = 0;
	};

	// The cube's pixels in the shot of the player holding `weapon` at rest in a closed room.
	FCube HeldCube(const std::filesystem::path &home, const std::string &weapon, const uint8_t colour[3],
	               testsupport::FCommandResult &run)
	{
		int w = 0;
		const std::vector<uint8_t> rgb = testsupport::HardwareShot(
		    home, "bob.wad", "wait 3; give " + weapon + "; wait 2; use " + weapon + "; wait 40", "", run, &w);
		FCube cube;
		if (rgb.empty()) return cube;
		double sum = 0;
		for (size_t i = 0; i < rgb.size() / 3; i++)
		{
			const uint8_t *p = &rgb[i * 3];
			if (std::abs(p[0] - colour[0]) > 40 || std::abs(p[1] - colour[1]) > 40 ||
			    std::abs(p[2] - colour[2]) > 40)
				continue;
			cube.pixels++;
			sum += double(i % size_t(w)) / w;
		}
		if (cube.pixels > 0) cube.middleX = sum / cube.pixels;
		return cube;
	}
} // namespace

TEST(VulkanDeviceBinary, AModelWeaponBobsByItsWeaponsThreeDimensionalHooks)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), "freedoom2.wad is missing");
	const std::vector<uint8_t> playpal = testsupport::ReadWadLump(wad, "PLAYPAL");
	ASSERT_GE(playpal.size(), 768u);
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hudbob_");
	ASSERT_TRUE(testsupport::WriteWad(home / "bob.wad",
	                                  {{"MAP01", ""},
	                                   {"TEXTMAP", testsupport::RoomTextMap(512, {{1, 64, 256, 0}})},
	                                   {"ENDMAP", ""},
	                                   {"KSCRIPT", BobWeapons()},
	                                   {"VOXELDEF", "TBOB = \"bobcube\" { overridepalette }\n"},
	                                   {"S_START", ""},
	                                   {"TBOBA0", testsupport::SolidPatch(8, 200)},
	                                   {"S_END", ""},
	                                   {"VX_START", ""},
	                                   {"BOBCUBE", testsupport::KvxFile({testsupport::KvxCube(8, 200)})},
	                                   {"VX_END", ""}}));
	const uint8_t *blue = &playpal[3 * 200];
	testsupport::FCommandResult run;
	const FCube plain = HeldCube(home, "BobTestGun", blue, run);
	ASSERT_EQ(run.Status, 0) << run.Output;
	const FCube shifted = HeldCube(home, "ShiftedBobTestGun", blue, run);
	ASSERT_EQ(run.Status, 0) << run.Output;
	const FCube aboutTheEye = HeldCube(home, "TurnedAboutTheEyeBobTestGun", blue, run);
	ASSERT_EQ(run.Status, 0) << run.Output;
	const FCube inPlace = HeldCube(home, "TurnedInPlaceBobTestGun", blue, run);
	ASSERT_EQ(run.Status, 0) << run.Output;
	std::filesystem::remove_all(home);
	ASSERT_GT(plain.pixels, 100) << "the held cube";
	ASSERT_GT(shifted.pixels, 100);
	ASSERT_GT(aboutTheEye.pixels, 100);
	ASSERT_GT(inPlace.pixels, 100);
	EXPECT_NEAR(plain.middleX, 0.5, 0.02) << "held ahead of the eye";
	EXPECT_GT(shifted.middleX, plain.middleX + 0.05) << "moved to the right";
	EXPECT_LT(aboutTheEye.middleX, 0.3) << "swung round the eye";
	EXPECT_NEAR(inPlace.middleX, 0.5, 0.1) << "turned where it stands";
	EXPECT_NE(inPlace.pixels, plain.pixels) << "turned, it shows another face";
}
