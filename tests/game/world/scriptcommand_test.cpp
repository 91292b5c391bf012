// The console's `puke` and `pukename` as net commands: the dispatcher starts the script through
// the level-script seam on the sender's body in the current map, with at most four arguments
// and the net and always flags, and reads the whole command in every case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/dispatch.h"
#include "simulation/records/levelscriptservice.h"
#include "maptest_helpers.h"
#include "framework/utility/name.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "simulation/records/player.h"
#include "game/ticrunner.h"
#include "worldtest_helpers.h"

using worldtest::LoadedMap;
using worldtest::RowMap;

namespace
{
	struct FStart
	{
		int Script;
		std::string Map;
		AActor *Activator;
		std::vector<int32_t> Args;
		int Flags;
		bool operator==(const FStart &) const = default;
	};

	class FHeardStarts : public FLevelScriptService
	{
	public:
		void StartScript(FLevelLocals *, int script, const char *map, AActor *activator, const int32_t *args,
		                 int argc, int flags) override
		{
			Starts.push_back({script, map, activator, std::vector<int32_t>(args, args + argc), flags});
		}
		std::vector<FStart> Starts;
	};

	std::vector<uint8_t> Queued(const char *command)
	{
		const int oldDup = dupfactor;
		const int oldState = gamestate;
		gamestate = GameState_Level;
		dupfactor = 1;
		Net_ResetOutgoing();
		Net_NewOutTic();
		C_DoCommand(command);
		int length = 0;
		const uint8_t *bytes = Net_OutgoingBytes(0, &length);
		std::vector<uint8_t> out(bytes, bytes + length);
		Net_ResetOutgoing();
		dupfactor = oldDup;
		gamestate = oldState;
		return out;
	}

	// Runs one command for player 0; it must read exactly its own bytes.
	void Execute(const std::vector<uint8_t> &bytes)
	{
		ASSERT_FALSE(bytes.empty());
		const uint8_t *stream = bytes.data() + 1;
		Net_ExecuteCommand(bytes[0], &stream, bytes.data() + bytes.size(), 0);
		EXPECT_EQ(stream, bytes.data() + bytes.size());
	}

	class ScriptCommand : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			maptest::EnsureCVars();
			LevelScriptService.Install(&Heard);
			OldLevel = CurrentLevel;
			CurrentLevel = Map.get();
			Map->MapName = "SCRMAP";
			OldPawn = players[0].mo;
			Pawn = worldtest::LinkedThing(Map.get(), 64, 64);
			players[0].mo = Pawn;
		}
		void TearDown() override
		{
			players[0].mo = OldPawn;
			CurrentLevel = OldLevel;
			LevelScriptService.Install(nullptr);
		}
		LoadedMap Map{RowMap({{}})};
		FHeardStarts Heard;
		FLevelLocals *OldLevel = nullptr;
		AActor *OldPawn = nullptr;
		AActor *Pawn = nullptr;
	};

	TEST_F(ScriptCommand, PukeStartsTheNumberedScriptOnTheSendersBody)
	{
		Execute(Queued("puke 12 1 -2 3 4"));
		Execute(Queued("puke -5 7"));
		Execute(Queued("puke 3"));
		EXPECT_EQ(Heard.Starts, (std::vector<FStart>{{12, "SCRMAP", Pawn, {1, -2, 3, 4}, 8},
		                                             {5, "SCRMAP", Pawn, {7}, 8 | 2},
		                                             {3, "SCRMAP", Pawn, {}, 8}}));
	}

	TEST_F(ScriptCommand, PukenameStartsTheScriptNamedByItsNameIndex)
	{
		const FName name("ScriptCommandDoor");
		Execute(Queued("pukename ScriptCommandDoor always 6 7"));
		Execute(Queued("pukename scriptcommanddoor 1"));
		EXPECT_EQ(Heard.Starts, (std::vector<FStart>{{-name.GetIndex(), "SCRMAP", Pawn, {6, 7}, 8 | 2},
		                                             {-name.GetIndex(), "SCRMAP", Pawn, {1}, 8}}));
		// A name this program never saw names no script; it is not added to the name table.
		Heard.Starts.clear();
		Execute(Queued("pukename ScriptCommandNeverNamedAnywhere"));
		EXPECT_TRUE(Heard.Starts.empty());
		EXPECT_EQ(FName("ScriptCommandNeverNamedAnywhere", true).GetIndex(), 0);
	}

	TEST_F(ScriptCommand, ExtraArgumentsAndAMissingBodyAreReadPast)
	{
		// Six arguments from another node: all are read, the first four kept.
		Execute(
		    {NetRunScript, 0, 9, 6, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6});
		EXPECT_EQ(Heard.Starts, (std::vector<FStart>{{9, "SCRMAP", Pawn, {1, 2, 3, 4}, 8}}));
		Heard.Starts.clear();
		players[0].mo = nullptr;
		Execute(Queued("puke 12 1 2"));
		Execute(Queued("pukename ScriptCommandDoor 1"));
		EXPECT_TRUE(Heard.Starts.empty());
	}

	TEST_F(ScriptCommand, ACommandCutShortStartsNothing)
	{
		const std::vector<uint8_t> bytes = {NetRunScriptAlways, 0, 9, 2, 0, 0, 0, 1, 0, 0};
		const uint8_t *stream = bytes.data() + 1;
		Net_ExecuteCommand(bytes[0], &stream, bytes.data() + bytes.size(), 0);
		EXPECT_LE(stream, bytes.data() + bytes.size());
		EXPECT_TRUE(Heard.Starts.empty());
	}
} // namespace
