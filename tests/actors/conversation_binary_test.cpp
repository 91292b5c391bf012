// Dialogue lumps in the running program: a map's own DIALOGUE lump is loaded with the level, the
// page-name linker reports at developer level 3, a binary lump of a broken size is refused, a
// talk open in a saved game opens again when it is loaded, and a reply's answer fades on the bar.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"
#include "roommap.h"
#include "savedlevel.h"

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

// A conversation open when the game is saved opens again when that game is loaded: the talk
// starts from a script, and a watcher prints the menu on the screen whenever another is shown.
TEST(ConversationBinary, ATalkOpenWhenSavedOpensAgainAfterTheLoad)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_dialogue_resume_");
	testsupport::WriteWad(home / "talk.wad",
	                      {{"MAP01", ""},
	                       {"TEXTMAP", testsupport::RoomTextMap(512, {{1, 64, 64}})},
	                       {"DIALOGUE", "namespace = \"Selkan\";\nconversation { actor = \"Talker\"; page { "
	                                    "dialog = \"Hello.\"; choice { text = \"Bye\"; } } }\n"},
	                       {"ENDMAP", ""}});
	std::filesystem::create_directories(home / "mod");
	std::ofstream(home / "mod" / "MAPINFO")
	    << "gameinfo { AddEventHandlers = \"TalkStarter\", \"MenuWatch\" }\n";
	std::ofstream(home / "mod" / "KSCRIPT")
	    << "version \"4.13\"\n"
	       "class Talker : Actor { Default { Radius 16; Height 56; +SOLID; } States { Spawn: TNT1 A -1; "
	       "Stop; } }\n"
	       "class TalkStarter : EventHandler { override void WorldTick() { if (level.maptime != 3) return; "
	       "let t = Actor.Spawn(\"Talker\", (160, 64, 0)); t.ChangeTid(5); "
	       "level.ExecuteSpecial(18, players[consoleplayer].mo, null, false, 5, 0); } }\n"
	       "class MenuWatch : StaticEventHandler { ui Menu Shown; ui bool Printed; override void UiTick() { "
	       "let current = Menu.GetCurrentMenu(); if (Printed && current == Shown) return; Shown = current; "
	       "Printed = true; Console.Printf(\"menu %s\", current != null ? current.GetClassName() : 'none'); "
	       "} }\n";
	std::ofstream(home / "run.cfg") << "wait 10; save t; wait 5; load t; wait 60; quit\n";
	const auto r = testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file talk.wad mod -savedir S "
	                                        "+map MAP01 -exec run.cfg")
	                   .Home(home)
	                   .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	const size_t saved = r.Output.find("Game saved.");
	ASSERT_NE(saved, std::string::npos) << r.Output;
	// The loaded level's banner, then the talk's menu made anew.
	const size_t loaded = r.Output.find("MAP01 - ", saved);
	ASSERT_NE(loaded, std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("menu ConversationMenu", loaded), std::string::npos) << r.Output;
}

// The answer to a chosen reply fades on the status bar under its own id, above the menu, in the
// untranslated colour; the save keeps the bar's messages, so it is read back from there.
TEST(ConversationBinary, AReplysAnswerFadesOnTheStatusBar)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_dialogue_answer_");
	testsupport::WriteWad(home / "talk.wad",
	                      {{"MAP01", ""},
	                       {"TEXTMAP", testsupport::RoomTextMap(512, {{1, 64, 64}})},
	                       {"DIALOGUE", "namespace = \"Selkan\";\nconversation { actor = \"Talker\"; page { "
	                                    "dialog = \"Hello.\"; choice { text = \"Buy\"; yesmessage = "
	                                    "\"Pleasure doing business.\"; } } }\n"},
	                       {"ENDMAP", ""}});
	std::filesystem::create_directories(home / "mod");
	std::ofstream(home / "mod" / "MAPINFO")
	    << "gameinfo { AddEventHandlers = \"TalkStarter\", \"ReplyPicker\" }\n";
	std::ofstream(home / "mod" / "KSCRIPT")
	    << "version \"4.13\"\n"
	       "class Talker : Actor { Default { Radius 16; Height 56; +SOLID; } States { Spawn: TNT1 A -1; "
	       "Stop; } }\n"
	       "class TalkStarter : EventHandler { override void WorldTick() { if (level.maptime != 3) return; "
	       "let t = Actor.Spawn(\"Talker\", (160, 64, 0)); t.ChangeTid(5); "
	       "level.ExecuteSpecial(18, players[consoleplayer].mo, null, false, 5, 0); } }\n"
	       "class ReplyPicker : StaticEventHandler { ui bool Picked; override void UiTick() { "
	       "let m = ConversationMenu(Menu.GetCurrentMenu()); if (m == null || Picked) return; "
	       "Picked = true; m.MenuEvent(MKEY_Enter, false); } }\n";
	std::ofstream(home / "run.cfg") << "wait 20; save t; wait 80; quit\n";
	const auto r = testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file talk.wad mod -savedir S "
	                                        "+map MAP01 -exec run.cfg")
	                   .Home(home)
	                   .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Pleasure doing business."), std::string::npos) << r.Output;
	const std::string shown =
	    testsupport::SavedLevelObjects(home / "S/t.kds", "map01", "HUDMessageFadeOut",
	                                   "\"%x %s %d\" % (o[\"sbarid\"], o[\"sourcetext\"], o[\"textcolor\"])");
	EXPECT_EQ(shown, "4b4c4154 Pleasure doing business. 11\n");
	std::filesystem::remove_all(home);
}
