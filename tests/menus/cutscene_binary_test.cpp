// Cutscenes through the tarvex program, headless: testcutscene's usage and error lines, a
// sequence started from a level that plays to its end while the level waits and then lets the
// level go on, and MAPINFO outros, one built with its map's record and ANM, Smacker and IVF
// movies, that play before the next map; and the sound of a Smacker movie and of an IVF movie's
// sound file heard through OpenAL Soft's wave writer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../2d/movies/ivfwriter.h"
#include "../2d/movies/lpfwriter.h"
#include "../2d/movies/smkwriter.h"
#include "modrun.h"
#include "wavefile.h"

namespace
{
	// A cutscene of a 10-tic black pause and a job of 15 tics that says when it ends, and a
	// handler that says when the level has run 40 tics of its own.
	const char *const CutsceneScript = R"(version "4.13"
class SayingJob : ScreenJob
{
	String what;
	override void OnTick()
	{
		if (ticks >= 15)
		{
			Console.Printf("%s over", what);
			Finish();
		}
	}
}

class CutTest ui
{
	static void Run(ScreenJobRunner runner)
	{
		runner.Append(BlackScreen.Create(10));
		let job = new("SayingJob");
		job.what = "cutscene";
		runner.Append(job);
	}
	static void MapScene(ScreenJobRunner runner, LevelInfo map)
	{
		let job = new("SayingJob");
		job.what = "scene of " .. map.MapName;
		runner.Append(job);
	}
}

class LevelClock : StaticEventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		Console.Printf("%s at gametic %d", level.MapName, gametic);
	}
	override void WorldTick()
	{
		if (level.maptime == 40) Console.Printf("level at tic 40");
	}
}
)";

	class CutsceneBinary : public FModRunTest
	{
	protected:
		void SetUp() override
		{
			FModRunTest::SetUp();
			Write("KSCRIPT", CutsceneScript);
		}
	};
} // namespace

TEST_F(CutsceneBinary, TestcutsceneNamesItsUsageAndTheFunctionItCannotCall)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	const testsupport::FCommandResult r = Run("-nosound +testcutscene +\"testcutscene Nowhere.Run\" "
	                                          "+\"testcutscene CutTest.MapScene\" +\"exec run.cfg\"");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Usage: testcutscene <buildfunction>\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Unable to play cutscene: Call to undefined function Nowhere.Run\n"),
	          std::string::npos)
	    << r.Output;
	EXPECT_NE(r.Output.find(
	              "Unable to play cutscene: Bad cutscene function CutTest.MapScene. Must receive precisely "
	              "one argument.\n"),
	          std::string::npos)
	    << r.Output;
}

TEST_F(CutsceneBinary, ACutsceneFromALevelPlaysToItsEndAndTheLevelGoesOnAfterIt)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	Write("MAPINFO", "gameinfo { AddEventHandlers = \"LevelClock\" }\n");
	std::ofstream(Home / "run.cfg") << "wait 5; testcutscene CutTest.Run; wait 80; quit\n";
	const testsupport::FCommandResult r = Run("-nosound +map MAP01 +\"exec run.cfg\"");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const size_t over = r.Output.find("cutscene over");
	const size_t level = r.Output.find("level at tic 40");
	ASSERT_NE(over, std::string::npos) << r.Output;
	// The level waited through the cutscene's 25 tics, and ran again after it.
	ASSERT_NE(level, std::string::npos) << r.Output;
	EXPECT_LT(over, level) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "cutscene over"), 1u) << r.Output;
}

TEST_F(CutsceneBinary, AMapsOutroBuiltWithItsMapRecordPlaysBeforeTheNextMapStarts)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	Write(
	    "MAPINFO",
	    "gameinfo { AddEventHandlers = \"LevelClock\" }\n"
	    "map MAP01 \"First\" { next = \"MAP02\" nointermission outro { function = \"CutTest.MapScene\" } }\n"
	    "map MAP02 \"Second\" { next = \"MAP03\" }\n");
	std::ofstream(Home / "run.cfg") << "wait 5; changemap MAP02; wait 80; quit\n";
	const testsupport::FCommandResult r = Run("-nosound +map MAP01 +\"exec run.cfg\"");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const size_t intro = r.Output.find("scene of MAP01 over");
	const size_t banner = r.Output.find("MAP02 - Second");
	ASSERT_NE(intro, std::string::npos) << r.Output;
	ASSERT_NE(banner, std::string::npos) << r.Output;
	EXPECT_LT(intro, banner) << r.Output;
}

TEST_F(CutsceneBinary, AMapsOutroMoviePlaysToItsEndBeforeTheNextMapStarts)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	// Each movie runs a second at 10 frames a second: the ANM's twelve records are eleven frames
	// of a tenth of a second (38 tics); the Smacker and IVF movies' eleven frames end as the last
	// shows (35 tics).
	std::vector<uint8_t> palette(768, 0);
	std::vector<LpfWriter::FRecord> records;
	for (int f = 0; f < 12; f++)
		records.push_back({{0, 100, uint8_t(f), 0x80, 0, 0}, {}});
	SmkWriter::FMovie smk;
	smk.Rate = 100;
	for (int f = 0; f < 11; f++)
	{
		SmkWriter::FFrame frame;
		frame.Video = {{SmkWriter::TYPE, uint32_t(3 | (63 << 2) | (f << 8))}};
		smk.Frames.push_back(frame);
	}
	const struct
	{
		const char *Name;
		std::vector<uint8_t> File;
		int Tics;
	} movies[] = {
	    {"movie.anm", LpfWriter::Build(palette, records, 256, 10), 36},
	    {"movie.smk", smk.Build(), 33},
	    {"movie.ivf", IvfWriter::Write(true, 64, 48, 11, 10, 1, IvfWriter::Paint), 33},
	};
	for (const auto &movie : movies)
	{
		SCOPED_TRACE(movie.Name);
		Write(movie.Name, std::string(movie.File.begin(), movie.File.end()));
		Write("MAPINFO",
		      std::string("gameinfo { AddEventHandlers = \"LevelClock\" }\n"
		                  "map MAP01 \"First\" { next = \"MAP02\" nointermission outro { video = \"") +
		          movie.Name +
		          "\" } }\n"
		          "map MAP02 \"Second\" { next = \"MAP03\" }\n");
		std::ofstream(Home / "run.cfg") << "wait 5; changemap MAP02; wait 120; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 +\"exec run.cfg\"");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const size_t at1 = r.Output.find("MAP01 at gametic ");
		const size_t at2 = r.Output.find("MAP02 at gametic ");
		ASSERT_NE(at1, std::string::npos) << r.Output;
		ASSERT_NE(at2, std::string::npos) << r.Output;
		const int first = atoi(r.Output.c_str() + at1 + 17);
		const int second = atoi(r.Output.c_str() + at2 + 17);
		// The level ran its 5 tics, then the movie its own (a frame shows at most once a drawn
		// frame, so a slow machine only makes it longer).
		EXPECT_GE(second - first, 5 + movie.Tics) << r.Output;
		EXPECT_EQ(r.Output.find("Unable to open video"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("Unknown video format"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("Failed reading"), std::string::npos) << r.Output;
	}
}

namespace
{
	// The power of one frequency in the first channel, by a Goertzel filter over the whole file.
	double PowerAt(const testsupport::WaveData &wave, double frequency)
	{
		const double w = 2 * M_PI * frequency / wave.Rate;
		double s1 = 0, s2 = 0;
		for (size_t i = 0; i < wave.Frames(); i++)
		{
			const double s = wave.At(i, 0) + 2 * std::cos(w) * s1 - s2;
			s2 = s1;
			s1 = s;
		}
		return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
	}

	// A square wave of the frequency, 16-bit mono at 22050 samples a second.
	std::vector<int> Tone(int frequency, int samples, int phase)
	{
		std::vector<int> out;
		for (int i = 0; i < samples; i++)
			out.push_back(((i + phase) * frequency * 2 / 22050) % 2 ? 8000 : -8000);
		return out;
	}

	std::string WaveFile(const std::vector<int> &samples)
	{
		std::string out = "RIFF____WAVEfmt ";
		auto put = [&](uint32_t v, int bytes)
		{
			for (int b = 0; b < bytes; b++)
				out.push_back(char(v >> (8 * b)));
		};
		put(16, 4), put(1, 2), put(1, 2), put(22050, 4), put(44100, 4), put(2, 2), put(16, 2);
		out += "data";
		put(uint32_t(samples.size() * 2), 4);
		for (int s : samples)
			put(uint32_t(s) & 0xFFFF, 2);
		const uint32_t riff = uint32_t(out.size() - 8);
		for (int b = 0; b < 4; b++)
			out[size_t(4 + b)] = char(riff >> (8 * b));
		return out;
	}

	// A Smacker movie with a 441 Hz track of its own at 10 frames a second.
	std::string ToneMovie(int frames)
	{
		SmkWriter::FMovie smk;
		smk.Rate = 100;
		smk.RateWords[0] = SmkWriter::RateWord(22050, false, true);
		for (int f = 0; f < frames; f++)
		{
			SmkWriter::FFrame frame;
			frame.Audio[0] = SmkWriter::AudioPacket(Tone(441, 2205, f * 2205), false, true);
			frame.Video = {{SmkWriter::TYPE, uint32_t(3 | (63 << 2) | (f << 8))}};
			smk.Frames.push_back(frame);
		}
		const std::vector<uint8_t> file = smk.Build();
		return std::string(file.begin(), file.end());
	}

	// The add-on folder's MAP01 and then run.cfg, heard through the wave writer into out.wav.
	testsupport::FCommandResult RunHeard(const std::filesystem::path &home)
	{
		const std::filesystem::path conf =
		    testsupport::WriteWaveConfig(home, false, 44100, 32, home / "out.wav");
		return testsupport::FProgramRun("-iwad freedoom2.wad -file '" + (home / "mod").string() +
		                                "' +map MAP01 +\"exec run.cfg\"")
		    .Home(home)
		    .SoundDrivers("wave")
		    .Environment("ALSOFT_CONF='" + conf.string() + "'")
		    .Run();
	}
} // namespace

TEST_F(CutsceneBinary, AMoviesOwnSoundIsHeardWhileItPlays)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	// A Smacker movie with a 441 Hz track of its own, then an IVF movie whose sound file beside
	// it holds a 1,225 Hz tone: each a second at 10 frames a second.
	Write("movie.smk", ToneMovie(11));
	const std::vector<uint8_t> ivf = IvfWriter::Write(false, 64, 48, 11, 10, 1, IvfWriter::Paint);
	Write("clip.ivf", std::string(ivf.begin(), ivf.end()));
	Write("clip.wav", WaveFile(Tone(1225, 22050, 0)));
	Write("MAPINFO", "gameinfo { AddEventHandlers = \"LevelClock\" }\n"
	                 "map MAP01 \"First\" { next = \"MAP02\" nointermission music = \"\" outro { video = "
	                 "\"movie.smk\" } }\n"
	                 "map MAP02 \"Second\" { next = \"MAP03\" nointermission music = \"\" outro { video = "
	                 "\"clip.ivf\" } }\n"
	                 "map MAP03 \"Third\" { music = \"\" }\n");
	std::ofstream(Home / "run.cfg") << "wait 5; changemap MAP02; wait 70; changemap MAP03; wait 70; quit\n";
	const testsupport::FCommandResult r = RunHeard(Home);
	EXPECT_EQ(r.Status, 0) << r.Output;
	ASSERT_NE(r.Output.find("MAP03 at gametic "), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Failed"), std::string::npos) << r.Output;
	const testsupport::WaveData heard = testsupport::ReadWave((Home / "out.wav").string());
	ASSERT_TRUE(heard.Valid);
	// Both tones stand far above a frequency neither movie plays.
	const double quiet = PowerAt(heard, 700);
	EXPECT_GT(PowerAt(heard, 441), 100 * quiet) << quiet;
	EXPECT_GT(PowerAt(heard, 1225), 100 * quiet) << quiet;
}

// A sound reset (snd_reset, or a lost device) while a movie plays its own sound: the back end and
// its streams are made anew, and the movie's tone goes on through the new one to the movie's end.
TEST_F(CutsceneBinary, AMoviesSoundGoesOnAfterASoundReset)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	// Three seconds of the tone.
	Write("movie.smk", ToneMovie(30));
	Write("MAPINFO", "gameinfo { AddEventHandlers = \"LevelClock\" }\n"
	                 "map MAP01 \"First\" { next = \"MAP02\" nointermission music = \"\" outro { video = "
	                 "\"movie.smk\" } }\n"
	                 "map MAP02 \"Second\" { music = \"\" }\n");
	// The reset comes a second into the movie; the new back end's output is the file from then on.
	std::ofstream(Home / "run.cfg") << "wait 5; changemap MAP02; wait 35; snd_reset; wait 120; quit\n";
	const testsupport::FCommandResult r = RunHeard(Home);
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("MAP02 at gametic "), std::string::npos) << r.Output;
	const testsupport::WaveData heard = testsupport::ReadWave((Home / "out.wav").string());
	ASSERT_TRUE(heard.Valid);
	EXPECT_GT(PowerAt(heard, 441), 100 * PowerAt(heard, 700));
}
