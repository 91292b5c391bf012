// The cutscene runner's engine side over the base archive's ScreenJobRunner: a definition's build
// function and its errors, a sequence played tic by tic to its end, the keys the runner never
// sees, the wipe question, the clean scale around a frame (also when the frame aborts), the
// completion of a sequence ended by its network command, the game's tic reporting each
// sequence's end once, and a movie's subtitle under inter_subtitles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../2d/movies/lpfwriter.h"

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/drawing2d/screenjobrunner.h"
#include "framework/console/bindings.h"
#include "framework/console/console.h"
#include "framework/console/enginehooks.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/console/cvars.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/stringtable.h"
#include "presentation/menus/screenjobs.h"
#include "blockfont.h"
#include "menutest.h"

EXTERN_CVAR(Bool, inter_subtitles);

namespace
{
	template <class T> T *FieldOf(DObject *object, const char *name)
	{
		if (object == nullptr) return nullptr;
		PSymbol *sym = object->GetClass()->FindSymbol(FName(name), true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		return reinterpret_cast<T *>(reinterpret_cast<uint8_t *>(object) +
		                             static_cast<PField *>(sym)->Offset);
	}

	int IntOf(DObject *object, const char *name)
	{
		const int32_t *value = FieldOf<int32_t>(object, name);
		return value != nullptr ? *value : -1000;
	}

	TDynArray<DObject *> &JobsOf(DObject *runner)
	{
		static TDynArray<DObject *> none;
		TDynArray<DObject *> *jobs = FieldOf<TDynArray<DObject *>>(runner, "jobs");
		return jobs != nullptr ? *jobs : none;
	}

	std::vector<int> Started;
	void RecordStart(bool locked)
	{
		Started.push_back(locked ? 1 : 0);
	}

	class ScreenJobRunnerTest : public MenuTest::FMenuFixture
	{
	protected:
		void SetUp() override
		{
			FMenuFixture::SetUp();
			ScreenJob_Init();
			ScreenJob_Delete();
			Started.clear();
			EngineHooks.StartCutscene = RecordStart;
		}
		void TearDown() override
		{
			ScreenJob_Delete();
			EngineHooks.StartCutscene = nullptr;
			FMenuFixture::TearDown();
		}

		static bool Play(const char *function, const char *video = "", int flags = 0)
		{
			return ScreenJob_CreateCutscene(FString(video), FString(function), -1, 0, flags, [](bool) {});
		}

		// The probe job of CutsceneProbe.Build, second in its sequence.
		static DObject *Probe()
		{
			TDynArray<DObject *> &jobs = JobsOf(ScreenJob_Runner());
			return jobs.Size() >= 2 ? jobs[1] : nullptr;
		}
	};
} // namespace

TEST_F(ScreenJobRunnerTest, BadBuildFunctionsAreRecoverableErrorsAndLeaveNoRunner)
{
	const struct
	{
		const char *Function;
		const char *Message;
	} cases[] = {
	    {"Nowhere.Build", "Call to undefined function Nowhere.Build"},
	    {"CutsceneProbe", "Call to undefined function CutsceneProbe"},
	    {".Build", "Call to undefined function .Build"},
	    {"CutsceneProbe.Nothing", "Call to undefined function CutsceneProbe.Nothing"},
	    // A return value is reported before the missing static.
	    {"CutsceneProbe.NotStatic",
	     "Bad cutscene function CutsceneProbe.NotStatic. Return value not allowed"},
	    {"CutsceneProbe.Method", "Bad cutscene function CutsceneProbe.Method. Must be static"},
	    {"CutsceneProbe.TwoArgs",
	     "Bad cutscene function CutsceneProbe.TwoArgs. Must receive precisely one argument."},
	    {"CutsceneProbe.WrongType",
	     "Bad cutscene function CutsceneProbe.WrongType. Must receive ScreenJobRunner reference."},
	};
	for (const auto &c : cases)
	{
		std::string message;
		try
		{
			Play(c.Function);
		}
		catch (const CRecoverableError &err)
		{
			message = err.what();
		}
		EXPECT_EQ(message, c.Message);
		EXPECT_EQ(ScreenJob_Runner(), nullptr) << c.Function;
	}
	EXPECT_TRUE(Started.empty());
}

TEST_F(ScreenJobRunnerTest, NoneOrNothingPlaysNothingAndAFunctionWinsOverAVideo)
{
	EXPECT_FALSE(Play("none", "INTRO.ANM"));
	EXPECT_FALSE(Play("NONE"));
	EXPECT_FALSE(Play(""));
	// A function that adds no job leaves nothing to play.
	EXPECT_FALSE(Play("CutsceneProbe.Empty"));
	EXPECT_EQ(ScreenJob_Runner(), nullptr);
	EXPECT_TRUE(Started.empty());

	// The video is never asked for: the sequence is the function's two jobs.
	ASSERT_TRUE(Play("CutsceneProbe.Build", "INTRO.ANM", 1));
	EXPECT_EQ(JobsOf(ScreenJob_Runner()).Size(), 2u);
	EXPECT_EQ(Started, std::vector<int>{1});
}

TEST_F(ScreenJobRunnerTest, ASequencePlaysEachJobToItsEndAndReportsTheEndAtTheLastTic)
{
	ASSERT_TRUE(Play("CutsceneProbe.Build"));
	EXPECT_EQ(Started, std::vector<int>{0});
	DObject *probe = Probe();
	ASSERT_NE(probe, nullptr);
	// Three tics of black; the probe starts at the tic after and ends at its second.
	std::vector<bool> ends;
	for (int tic = 0; tic < 6; tic++)
		ends.push_back(ScreenJob_OnTick());
	EXPECT_EQ(ends, (std::vector<bool>{false, false, false, false, true, true}));
	EXPECT_EQ(IntOf(probe, "Tics"), 2);
	ScreenJob_Delete();
	EXPECT_FALSE(ScreenJob_OnTick());
}

TEST_F(ScreenJobRunnerTest, TheConsoleKeyNeverReachesTheRunnerAndOtherKeysDo)
{
	ASSERT_TRUE(Play("CutsceneProbe.Build"));
	for (int tic = 0; tic < 4; tic++)
		ScreenJob_OnTick();
	DObject *probe = Probe();
	ASSERT_EQ(IntOf(probe, "jobstate"), 1);

	const FString saved = Bindings.GetBinding(0x29);
	Bindings.SetBind(0x29, "toggleconsole");
	const EConsoleState before = ConsoleState;
	InputEventData event;
	event.type = EV_KeyDown;
	event.data1 = 0x29;
	EXPECT_TRUE(ScreenJob_OnEvent(&event));
	EXPECT_NE(ConsoleState, before);
	EXPECT_TRUE(ScreenJob_OnEvent(&event));
	EXPECT_EQ(IntOf(probe, "Events"), 0);

	event.data1 = 0x39;
	EXPECT_TRUE(ScreenJob_OnEvent(&event));
	EXPECT_EQ(IntOf(probe, "Events"), 1);
	EXPECT_EQ(IntOf(probe, "LastKey"), 0x39);
	Bindings.SetBind(0x29, saved.GetText());
	ConsoleState = before;
}

TEST_F(ScreenJobRunnerTest, AWipeIsAllowedWithoutARunnerAndAJobMayRefuseIt)
{
	EXPECT_TRUE(ScreenJob_CanWipe());
	ASSERT_TRUE(Play("CutsceneProbe.Build"));
	for (int tic = 0; tic < 4; tic++)
		ScreenJob_OnTick();
	EXPECT_TRUE(ScreenJob_CanWipe());
	*FieldOf<bool>(Probe(), "RefuseWipe") = true;
	EXPECT_FALSE(ScreenJob_CanWipe());
}

TEST_F(ScreenJobRunnerTest, AFrameRunsUnderThe320x200CleanScaleAndRestoresTheScreensAlsoWhenItAborts)
{
	ASSERT_TRUE(Play("CutsceneProbe.Build"));
	for (int tic = 0; tic < 4; tic++)
		ScreenJob_OnTick();
	DObject *probe = Probe();
	MenuTest::FOpenFrame frame;
	const int saved[4] = {CleanXfac, CleanYfac, CleanWidth, CleanHeight};
	CleanXfac = 5, CleanYfac = 6, CleanWidth = 7, CleanHeight = 8;

	ScreenJob_RunFrame();
	EXPECT_EQ(IntOf(probe, "Draws"), 1);
	EXPECT_EQ(IntOf(probe, "SeenXfac"), 2);
	EXPECT_EQ(IntOf(probe, "SeenWidth"), 320);
	// The frame starts from black over the whole screen.
	ASSERT_GT(frame.List.Commands.Size(), 0u);
	EXPECT_EQ((std::vector<int>{CleanXfac, CleanYfac, CleanWidth, CleanHeight}),
	          (std::vector<int>{5, 6, 7, 8}));

	*FieldOf<bool>(probe, "Throwing") = true;
	EXPECT_ANY_THROW(ScreenJob_RunFrame());
	EXPECT_EQ(IntOf(probe, "Draws"), 2);
	EXPECT_EQ((std::vector<int>{CleanXfac, CleanYfac, CleanWidth, CleanHeight}),
	          (std::vector<int>{5, 6, 7, 8}));
	CleanXfac = saved[0], CleanYfac = saved[1], CleanWidth = saved[2], CleanHeight = saved[3];
}

TEST_F(ScreenJobRunnerTest, FinishEndsTheSequenceAndCallsItsCompletionOnceWithFalse)
{
	std::vector<int> heard;
	ASSERT_TRUE(ScreenJob_CreateCutscene(FString(), FString("CutsceneProbe.Build"), -1, 0, 0,
	                                     [&heard](bool done) { heard.push_back(done ? 1 : 0); }));
	DObject *runner = ScreenJob_Runner();
	ScreenJob_Finish();
	EXPECT_EQ(heard, std::vector<int>{0});
	EXPECT_EQ(ScreenJob_Runner(), nullptr);
	EXPECT_TRUE(runner->IsDestroyed());
	ScreenJob_Finish();
	EXPECT_EQ(heard, std::vector<int>{0});
}

TEST_F(ScreenJobRunnerTest, TheGamesTickReportsTheEndOfEverySequenceOnceEvenOfOneMadeFromItsDefinition)
{
	// A cutscene made from its definition sets its runner apart from the game flow's sequences: a
	// second one, after the first had ended, was never ticked and stayed black.
	for (int sequence = 0; sequence < 2; sequence++)
	{
		ASSERT_TRUE(Play("CutsceneProbe.Build"));
		DObject *probe = Probe();
		std::vector<bool> ends;
		for (int tic = 0; tic < 7; tic++)
			ends.push_back(ScreenJob_TickSequence());
		EXPECT_EQ(ends, (std::vector<bool>{false, false, false, false, true, false, false})) << sequence;
		EXPECT_EQ(IntOf(probe, "Tics"), 2) << sequence;
		// The end's net command arrives.
		ScreenJob_Finish();
		EXPECT_FALSE(ScreenJob_TickSequence());
	}
}

TEST_F(ScreenJobRunnerTest, AMoviesSubtitleIsItsLocalisedTextCentredNearTheFootWhileInterSubtitlesIsOn)
{
	// A one-frame movie beside the base archive, and the subtitle's text in the string table.
	const std::filesystem::path folder = MenuTest::Home() / "subtitled";
	std::filesystem::remove_all(folder);
	std::filesystem::create_directories(folder);
	const std::vector<uint8_t> movie = LpfWriter::Build(std::vector<uint8_t>(768, 0), {{{0x80, 0, 0}, {}}});
	std::ofstream(folder / "subtitled.anm", std::ios::binary)
	    .write(reinterpret_cast<const char *>(movie.data()), long(movie.size()));
	TDynArray<FString> files;
	files.Push(FString((std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
	files.Push(FString(folder.string().c_str()));
	ASSERT_TRUE(fileSystem.Initialize(files));
	GStringTable.InsertString(0, LANGID_Default, FName("MOVIE_SUBTITLE"), FString("MOVIE TEXT"));
	GStringTable.UpdateLanguage("enu");
	testsupport::FBlockFont font{"SUBTITLETEST"};
	FFont *const oldFont = SmallFont;
	SmallFont = &font;

	// The job's player goes with the job's script OnDestroy, which runs as it does in the game.
	const bool operational = PClassInfo::bVMOperational;
	PClassInfo::bVMOperational = true;
	ASSERT_TRUE(Play("CutsceneProbe.Subtitled"));
	ScreenJob_OnTick();
	for (const bool on : {true, false})
	{
		*inter_subtitles = on;
		MenuTest::FOpenFrame frame;
		ScreenJob_RunFrame();
		// The glyphs' top-left corners on the 640 x 400 list.
		std::vector<std::pair<int, int>> glyphs;
		for (const F2DCommand &cmd : frame.List.Commands)
		{
			if (!font.Owns(cmd.Texture)) continue;
			for (int v = cmd.VertIndex; v + 3 < cmd.VertIndex + cmd.VertCount; v += 4)
				glyphs.push_back({int(std::lround(frame.List.Vertices[unsigned(v)].x)),
				                  int(std::lround(frame.List.Vertices[unsigned(v)].y))});
		}
		std::sort(glyphs.begin(), glyphs.end());
		if (!on)
		{
			EXPECT_TRUE(glyphs.empty());
			continue;
		}
		// "MOVIE TEXT" is 80 clean units wide: it starts at (320 - 80) / 2 = 120 and 190 down,
		// twice that on a list of twice the clean size, with a space's gap after the fifth glyph.
		std::vector<std::pair<int, int>> want;
		for (int i = 0; i < 10; i++)
			if (i != 5) want.push_back({2 * (120 + 8 * i), 380});
		EXPECT_EQ(glyphs, want);
	}
	*inter_subtitles = true;
	ScreenJob_Delete();
	PClassInfo::bVMOperational = operational;
	SmallFont = oldFont;
	std::filesystem::remove_all(folder);
}
