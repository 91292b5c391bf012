// Running scripts in the level document: a script saved mid-delay and one mid-wait come back in
// the same state with their locals and carry on alike; named scripts keep their names; a
// document of other modules is refused; values a hostile document carries refuse it too. The
// state digest's share of the scripts is the same after a load.
#include <gtest/gtest.h>

#include <string>

#include "acstest_helpers.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/name.h"
#include "game/gameserializer.h"
#include "game/levelsnapshot.h"
#include "simulation/levelscripts/acsplanewatcher.h"

namespace
{
	using acstest::FAcsMap;

	const char *const Source =
	    "mapvar 0 = 0\n"
	    "script 1 open\n PushWord 7\n StoreLocal 3\n SleepImm 4\n LoadLocal 3\n StoreMapVar 0\n "
	    "EndScript\n"
	    "script \"Korva\" open\n WaitForScriptImm 2\n PushWord 9\n StoreMapVar 1\n EndScript\n"
	    "script 2 closed\n SleepImm 1\n EndScript\n";

	std::string SavedLevel(FAcsMap &map)
	{
		FDoomSerializer arc(map.get());
		EXPECT_TRUE(arc.OpenWriter(false));
		G_SerializeLevel(arc, map.get(), false);
		return arc.GetOutput();
	}

	std::string ReadInto(FAcsMap &map, const std::string &text)
	{
		maptest::PrintCapture capture;
		FDoomSerializer arc(map.get());
		EXPECT_TRUE(arc.OpenReader(text.c_str(), text.size()));
		try
		{
			G_SerializeLevel(arc, map.get(), false);
		}
		catch (const CRecoverableError &error)
		{
			return std::string(error.what()) + "\n" + capture.Output();
		}
		return "";
	}

	std::string Replaced(std::string text, const std::string &from, const std::string &to)
	{
		const size_t at = text.find(from);
		EXPECT_NE(at, std::string::npos) << from;
		if (at != std::string::npos) text.replace(at, from.size(), to);
		return text;
	}
} // namespace

TEST(AcsSave, ScriptsSavedMidDelayAndMidWaitCarryOnAlike)
{
	FAcsMap map(Source);
	map.Tick(2);
	const std::string text = SavedLevel(map);
	EXPECT_NE(text.find("\"scriptnum\":\"Korva\""), std::string::npos) << text;

	FAcsMap loaded(Source);
	ASSERT_EQ(ReadInto(loaded, text), "");
	ASSERT_EQ(loaded.Running(), 2u);
	DLevelScript *first = loaded.Thinker()->Scripts;
	bool sawDelay = false, sawWait = false;
	for (DLevelScript *s = first; s != nullptr; s = s->next)
	{
		if (s->scriptnum == 1)
		{
			sawDelay = true;
			EXPECT_EQ(s->state, uint32_t(ACSState_Delayed));
			EXPECT_EQ(s->localvars[3], 7);
		}
		else
		{
			sawWait = true;
			EXPECT_EQ(s->scriptnum, -FName("Korva").GetIndex());
			EXPECT_EQ(s->state, uint32_t(ACSState_ScriptWaitPre));
		}
	}
	EXPECT_TRUE(sawDelay && sawWait);
	// The state digest's share of the scripts comes back too, and stays alike tic by tic.
	EXPECT_NE(ACS_StateDigest(map.get()), 0u);
	EXPECT_EQ(ACS_StateDigest(loaded.get()), ACS_StateDigest(map.get()));
	for (FAcsMap *m : {&map, &loaded})
		m->Start(2);
	for (int tic = 0; tic < 4; tic++)
	{
		const uint32_t before = ACS_StateDigest(map.get());
		map.Tick();
		loaded.Tick();
		EXPECT_EQ(ACS_StateDigest(loaded.get()), ACS_StateDigest(map.get())) << tic;
		if (tic == 0)
		{
			EXPECT_NE(ACS_StateDigest(map.get()), before);
		}
	}
	for (FAcsMap *m : {&map, &loaded})
	{
		FACSModule *module = m->Modules()->GetModule(0);
		EXPECT_EQ(module->MapVarValues[0], 7);
		EXPECT_EQ(module->MapVarValues[1], 9);
		EXPECT_EQ(m->Running(), 0u);
	}
}

// A plane watcher armed to run a named script keeps the script's name in the document, as lines
// and things do: the name table's numbers are the session's own.
TEST(AcsSave, APlaneWatcherForANamedScriptKeepsItsName)
{
	const char *const watcher =
	    "string \"Korva\"\n"
	    "script \"Korva\" closed\n EndScript\n"
	    "script 5 open\n PushWord 0\n PushWord 64\n PushWord 80\n PushWord \"Korva\"\n "
	    "InvokeBuiltin 1 206\n PushWord 0\n PushWord 0\n PushWord 0\n PushWord 0\n "
	    "SetFloorWatcher\n EndScript\n";
	FAcsMap map(watcher);
	map.Tick();
	const std::string text = SavedLevel(map);
	EXPECT_NE(text.find("\"args\":[\"Korva\",0,0,0,0]"), std::string::npos) << text;

	FAcsMap loaded(watcher);
	ASSERT_EQ(ReadInto(loaded, text), "");
	TThinkerIterator<DPlaneWatcher> it(loaded.get(), MAX_STATNUM + 1);
	DPlaneWatcher *read = it.Next();
	ASSERT_NE(read, nullptr);
	EXPECT_EQ(read->special, 80);
	EXPECT_EQ(read->args[0], -FName("Korva").GetIndex());
}

TEST(AcsSave, ALevelWithoutModulesAddsNothingToTheDigest)
{
	FAcsMap map("");
	EXPECT_EQ(ACS_StateDigest(map.get()), 0u);
}

TEST(AcsSave, ADocumentOfOtherModulesOrHostileValuesIsRefused)
{
	FAcsMap map(Source);
	map.Tick(2);
	const std::string text = SavedLevel(map);
	{
		FAcsMap other("script 1 open\n EndScript\n");
		EXPECT_NE(ReadInto(other, text), "");
	}
	const std::pair<const char *, const char *> hostile[] = {
	    {"\"lib\":0", "\"lib\":4"},
	    {"\"state\":2", "\"state\":12"},
	    {"\"modname\":\"BEHAVIOR\"", "\"modname\":\"OTHER\""},
	};
	for (auto [from, to] : hostile)
	{
		FAcsMap target(Source);
		EXPECT_NE(ReadInto(target, Replaced(text, from, to)), "") << to;
	}
}
