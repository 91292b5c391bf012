// The level's script natives on a loaded text map: KScript compiled after the base archive reads
// the custom keys of lines, sides and sectors through the `level` global, as a map's scripts will.
// Here because only the game's program links both the map loader and every native the base
// archive declares.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "framework/utility/engineerrors.h"
#include "framework/compiler/expression.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/maploading/maploader.h"
#include "modscripts.h"
#include "framework/scriptruntime/vm/vmbuilder.h"

namespace
{
	const char *const ProbeScript = R"(version "4.13"
class UserKeyProbe
{
	static int Int(int type, int index, Name key) { return level.GetUDMFInt(type, index, key); }
	static double Float(int type, int index, Name key) { return level.GetUDMFFloat(type, index, key); }
	static String Str(int type, int index, Name key) { return level.GetUDMFString(type, index, key); }
}
)";

	// Two vertices short of a room is enough: the keys are what matters. Line 1 is the second
	// linedef block, side 1 the second sidedef block, sector 1 the second sector block.
	const char *const KeyedMap = R"(namespace = "Korva";
vertex { x = 0; y = 0; } vertex { x = 64; y = 0; } vertex { x = 64; y = 64; }
sector { heightceiling = 128; texturefloor = "F"; textureceiling = "C"; }
sector { heightceiling = 128; texturefloor = "F"; textureceiling = "C"; user_speed = 2.75; user_label = "fast"; }
sidedef { sector = 0; }
sidedef { sector = 1; user_tag = "0x10"; user_on = true; }
linedef { v1 = 0; v2 = 1; sidefront = 0; }
linedef { v1 = 1; v2 = 2; sidefront = 1; user_count = 7; user_ratio = -0.5; }
thing { x = 32; y = 32; type = 1; user_hp = 5; }
)";

	struct Call
	{
		int type, index;
		const char *key;
		int asInt;
		double asFloat;
		const char *asString;
	};
} // namespace

TEST(LevelNatives, ScriptsReadTheCustomKeysOfALoadedTextMap)
{
	ASSERT_EQ(modscripts::CompileWithMod("tarvex_home_level_natives", ProbeScript), "") << KccTest::Printed;

	PClassInfo *probe = PClassInfo::FindClass(FName("UserKeyProbe"));
	ASSERT_NE(probe, nullptr) << KccTest::Printed;
	auto function = [&](const char *name) -> VMFunction *
	{
		PSymbol *sym = probe->VMType->Symbols.FindSymbol(FName(name), false);
		return sym != nullptr ? static_cast<PFunction *>(sym)->Variants[0].Implementation : nullptr;
	};
	VMFunction *asInt = function("Int"), *asFloat = function("Float"), *asString = function("Str");
	ASSERT_TRUE(asInt != nullptr && asFloat != nullptr && asString != nullptr);

	FLevelLocals level;
	{
		MapLoader loader(&level);
		MissingTextureTracker missing;
		const std::string text = KeyedMap;
		PrintStringFunc quiet = SetPrintStringHook([](int, const char *) { return 0; });
		loader.ParseTextMap(text.data(), text.size(), "MAP01:TEXTMAP", missing);
		SetPrintStringHook(quiet);
	}
	const modscripts::FCurrentLevelScope current(&level);
	const Call calls[] = {
	    {0, 1, "user_count", 7, 7.0, ""},
	    {0, 1, "USER_RATIO", 0, -0.5, ""},
	    {1, 1, "user_tag", 16, 16.0, "0x10"},
	    {1, 1, "user_on", 1, 1.0, ""},
	    {2, 1, "user_speed", 2, 2.75, ""},
	    {2, 1, "user_label", 0, 0.0, "fast"},
	    // Absent keys, elements and kinds are neutral; thing keys belong to the spawned actors.
	    {0, 0, "user_count", 0, 0.0, ""},
	    {2, 1, "user_none", 0, 0.0, ""},
	    {3, 0, "user_hp", 0, 0.0, ""},
	    {-1, 1, "user_count", 0, 0.0, ""},
	};
	for (const Call &c : calls)
	{
		VMValue params[3] = {VMValue(c.type), VMValue(c.index), VMValue(int(FName(c.key).GetIndex()))};
		int i = -1;
		double d = -1;
		FString s = "unset";
		VMReturn ri(&i), rd(&d), rs(&s);
		VMCall(asInt, params, 3, &ri, 1);
		VMCall(asFloat, params, 3, &rd, 1);
		VMCall(asString, params, 3, &rs, 1);
		EXPECT_EQ(i, c.asInt) << c.type << " " << c.index << " " << c.key;
		EXPECT_EQ(d, c.asFloat) << c.type << " " << c.index << " " << c.key;
		EXPECT_EQ(s, FString(c.asString)) << c.type << " " << c.index << " " << c.key;
	}
}
