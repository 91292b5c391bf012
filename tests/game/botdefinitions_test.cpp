// The bot definitions of bots.cfg: the user-info text each block becomes, the team rules, the
// list order, and the script errors of a broken file.
#include <gtest/gtest.h>

#include "game/bots.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/teaminfo.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
	// Each test runs with HOME moved to a fresh directory of its own, so that ReadBotDefinitions
	// finds the bots.cfg that Write puts under .config/tarvex. The environment and the global
	// Teams list outlive a test, so SetUp saves both and TearDown puts them back.
	class BotDefinitions : public ::testing::Test
	{
	protected:
		std::string Dir;
		FBotManager Manager;

		void SetUp() override
		{
			// The test's name and the process id keep tests that run at the same time out of each
			// other's directories.
			Dir = (std::filesystem::temp_directory_path() /
			       ("tarvex_botdefs_" +
			        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
			        std::to_string(getpid())))
			          .string();
			std::filesystem::remove_all(Dir);
			std::filesystem::create_directories(Dir + "/.config/tarvex");
			// The text is copied before setenv, which may invalidate the pointer from getenv.
			// HadHome tells an unset HOME from an empty one, so that TearDown can unset it again.
			const char *home = getenv("HOME");
			HadHome = home != nullptr;
			SavedHome = HadHome ? home : "";
			setenv("HOME", Dir.c_str(), 1);
			SavedTeams = Teams;
			Teams.Clear();
		}
		void TearDown() override
		{
			Manager.ClearBotInfo();
			Teams = SavedTeams;
			if (HadHome)
				setenv("HOME", SavedHome.c_str(), 1);
			else
				unsetenv("HOME");
			std::filesystem::remove_all(Dir);
		}
		// The temporary stream replaces the old file and closes at the end of the statement, so
		// the whole text is on disk before the manager reads it.
		void Write(const std::string &text) { std::ofstream(Dir + "/.config/tarvex/bots.cfg") << text; }
		// Follows the next links from the head. The pointers lead into Manager's own list, so they
		// must not be used after it is cleared.
		std::vector<const FBotDefinition *> List() const
		{
			std::vector<const FBotDefinition *> list;
			for (const FBotDefinition *d = Manager.definitions; d != nullptr; d = d->next)
				list.push_back(d);
			return list;
		}

	private:
		bool HadHome = false;
		std::string SavedHome;
		TDynArray<FTeam> SavedTeams;
	};

	TEST_F(BotDefinitions, BlocksBecomeUserInfoInReverseFileOrderWithTheClassAndTeamRules)
	{
		FTeam red;
		red.mName = "Red";
		FTeam blue;
		blue.mName = "Blue";
		// The order of the pushes gives the numbers: Red is team 0 and Blue team 1, so "team blue"
		// must come out as \team\1 although its case differs.
		Teams.Push(red);
		Teams.Push(blue);
		Write("{ name \"First\" aiming 70 perfection 20 reaction 90 isp 40 color \"ff 00 00\" }\n"
		      "{ name Second team blue playerclass Marine }\n"
		      "{ name Third }\n"
		      "{ name Fourth team 7 }\n"
		      "{ name Fifth team 256 }\n"
		      "{ name Sixth team green }\n");
		ASSERT_TRUE(Manager.ReadBotDefinitions());
		const auto list = List();
		ASSERT_EQ(list.size(), 6u);
		// The last block of the file is at the head, so First is list[5] and Sixth is list[0].
		const char *const names[] = {"Sixth", "Fifth", "Fourth", "Third", "Second", "First"};
		for (size_t i = 0; i < 6; i++)
		{
			EXPECT_STREQ(list[i]->name.GetText(), names[i]);
			EXPECT_EQ(list[i]->state, 0);
			EXPECT_EQ(list[i]->lastTeam, 255);
		}
		// Before any team key the file gives team 255; after one, later blocks get no team key.
		EXPECT_STREQ(
		    list[5]->info.GetText(),
		    "\\autoaim\\0\\movebob\\.25\\name\\First\\color\\ff 00 00\\playerclass\\random\\team\\255");
		// The four skill keys fill the skill fields and leave no trace in the info text above.
		EXPECT_EQ(list[5]->skill.aiming, 70);
		EXPECT_EQ(list[5]->skill.perfection, 20);
		EXPECT_EQ(list[5]->skill.reaction, 90);
		EXPECT_EQ(list[5]->skill.isp, 40);
		EXPECT_STREQ(list[4]->info.GetText(),
		             "\\autoaim\\0\\movebob\\.25\\name\\Second\\team\\1\\playerclass\\Marine");
		EXPECT_STREQ(list[3]->info.GetText(), "\\autoaim\\0\\movebob\\.25\\name\\Third\\playerclass\\random");
		EXPECT_EQ(list[3]->skill.aiming, 0);
		// A team number no team has, and a name no team has, give 255; 256 wraps to team 0.
		EXPECT_STREQ(list[2]->info.GetText(),
		             "\\autoaim\\0\\movebob\\.25\\name\\Fourth\\team\\255\\playerclass\\random");
		EXPECT_STREQ(list[1]->info.GetText(),
		             "\\autoaim\\0\\movebob\\.25\\name\\Fifth\\team\\0\\playerclass\\random");
		EXPECT_STREQ(list[0]->info.GetText(),
		             "\\autoaim\\0\\movebob\\.25\\name\\Sixth\\team\\255\\playerclass\\random");
	}

	TEST_F(BotDefinitions, NoFileGivesNoBotsAndBrokenFilesAreScriptErrors)
	{
		EXPECT_FALSE(Manager.ReadBotDefinitions());
		EXPECT_EQ(Manager.definitions, nullptr);

		struct Case
		{
			const char *text, *error;
		};
		// Text outside a block, a block cut off before its closing brace, a word where a number
		// belongs, and a key without its value.
		const Case cases[] = {
		    {"name Loose", "Unexpected token 'name'"},
		    {"{ name Open", ""},
		    {"{ aiming lots }", ""},
		    {"{ name", ""},
		};
		for (const Case &c : cases)
		{
			Write(c.text);
			try
			{
				// A return without a throw reaches ADD_FAILURE, which lets the remaining cases
				// run.
				Manager.ReadBotDefinitions();
				ADD_FAILURE() << c.text << " was read without an error";
			}
			catch (const CRecoverableError &e)
			{
				EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
				    << c.text << ": " << e.what();
				EXPECT_NE(std::string(e.what()).find("bots.cfg"), std::string::npos) << e.what();
			}
		}
	}
} // namespace
