// The voices of conversation pages, loaded with a map over the game's own sound engine: a text
// page names its voice under "svox/" (the extended namespaces also by the sound's own name), a
// binary record by its eight-character voice name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamesoundrecorder.h"
#include "framework/utility/services/reverbservice.h"
#include "framework/utility/services/soundservice.h"
#include "simulation/gamesound/doomsoundengine.h"
#include "simulation/gamesound/soundstarts.h"
#include "simulation/records/dialoguepages.h"
#include "skipunlessci.h"
#include "enginestart.h"
#include "roommap.h"

namespace
{
	class ConversationVoices : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			Engine.StartLevelServices();
			S_InstallSoundEngineServices();
		}
		static void TearDownTestSuite()
		{
			Engine.Stop();
			SoundService.Install(nullptr);
			ReverbService.Install(nullptr);
		}

		// The page voices of MAP01 with the dialogue lump `dialogue`, as sound names ("" for none).
		std::vector<std::string> VoicesOf(const std::string &dialogue)
		{
			const std::string wad = Engine.WriteWad(
			    "talk.wad", {{"SNDINFO", testsupport::Bytes("svox/greet dspistol\ndirect/hail dsbarexp\n")},
			                 {"MAP01", {}},
			                 {"TEXTMAP", testsupport::Bytes(testsupport::RoomTextMap(512, {{1, 64, 64}}))},
			                 {"DIALOGUE", testsupport::Bytes(dialogue)},
			                 {"ENDMAP", {}}});
			EXPECT_TRUE(Engine.MountWithFreedoom2({wad}));
			FLevelLocals *level = Engine.LoadMap("MAP01");
			std::vector<std::string> voices;
			for (const FStrifeDialogueNode *page : level->DialogueNodes)
			{
				const char *name = page->SpeakerVoice > 0 ? S_SoundName(page->SpeakerVoice) : "";
				voices.push_back(name != nullptr ? name : "?");
			}
			return voices;
		}

		static testsupport::FEngineStart Engine;
	};
	testsupport::FEngineStart ConversationVoices::Engine;

	std::string BinaryPage(const char *voice)
	{
		std::string record(1516, '\0');
		record[0] = 1; // a speaker ID
		memcpy(&record[40], voice, strlen(voice));
		memcpy(&record[56], "Hello", 5);
		return record;
	}
} // namespace

TEST_F(ConversationVoices, PagesFindTheirVoicesByName)
{
	TARVEX_REQUIRE(testsupport::HaveFreedoom2(), "freedoom2.wad is missing");
	// The game's sound engine over a silent back end; the level's load reads the SNDINFO lumps.
	FGameSoundRecorder sounds;

	struct Case
	{
		const char *what;
		std::string dialogue;
		std::vector<std::string> voices;
	};
	const Case cases[] = {
	    {"Strife's own namespace: only under svox/",
	     "namespace = \"Strife\"; conversation { actor = 1; page { voice = \"greet\"; } "
	     "page { voice = \"direct/hail\"; } page { voice = \"\"; } }",
	     {"svox/greet", "", ""}},
	    {"an extended namespace: the sound itself when svox/ has none",
	     "namespace = \"Korva\"; conversation { actor = \"ZombieMan\"; page { voice = \"greet\"; } "
	     "page { voice = \"direct/hail\"; } page { voice = \"nosuch\"; } }",
	     {"svox/greet", "direct/hail", ""}},
	    {"a binary record",
	     BinaryPage("greet") + BinaryPage("nosuch") + BinaryPage(""),
	     {"svox/greet", "", ""}},
	};
	for (const Case &c : cases)
		EXPECT_EQ(VoicesOf(c.dialogue), c.voices) << c.what;
}
