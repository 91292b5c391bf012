// Dialogue lumps in the running program: a map's own DIALOGUE lump is loaded with the level, the
// page-name linker reports at developer level 3, and a binary lump of a broken size is refused.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"
#include "roommap.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
	std::string RunWithDialogue(const char *prefix, const std::string &dialogue)
	{
		const std::filesystem::path home = testsupport::MakeHome(prefix);
		testsupport::WriteWad(home / "talk.wad", {{"MAP01", ""},
		                                          {"TEXTMAP", testsupport::RoomTextMap(512, {{1, 64, 64}})},
		                                          {"DIALOGUE", dialogue},
		                                          {"ENDMAP", ""}});
		std::ofstream(home / "run.cfg") << "wait 2; quit\n";
		const auto r =
		    testsupport::FProgramRun(
		        "-nosound -iwad freedoom2.wad -file talk.wad +developer 3 +map MAP01 -exec run.cfg")
		        .Home(home)
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		return r.Output;
	}
} // namespace

TEST(ConversationBinary, AMapsOwnSelkanLumpIsLinkedAndABadBinaryOneRefused)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");

	const std::string linked = RunWithDialogue("tarvex_dialogue_text_", R"(namespace = "Selkan";
conversation
{
	actor = "ZombieMan";
	page { pagename = "Hello"; choice { text = "Shop"; nextpage = "shop"; } }
	page { pagename = "Shop"; }
}
)");
	EXPECT_NE(linked.find("SKSDF linker: Assigning pagename 'hello' to node 0"), std::string::npos) << linked;
	EXPECT_NE(linked.find("SKSDF linker: Nextpage Link 'shop' in node 0 was index 1"), std::string::npos)
	    << linked;

	const std::string refused = RunWithDialogue("tarvex_dialogue_binary_", std::string(3000, '\0'));
	EXPECT_NE(refused.find("Incorrect data format for conversation script in DIALOGUE."), std::string::npos)
	    << refused;
}
