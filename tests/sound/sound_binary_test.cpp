// The sound system as the tarvex program runs it: the back end chosen at start-up and its
// messages, and Freedoom's pistol heard through OpenAL Soft's wave writer on time and sample for
// sample. The test reads DSPISTOL from the IWAD itself and computes what the mix must hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commandrun.h"
#include "dmxsound.h"
#include "testfiles.h"
#include "testhome.h"
#include "textmapwriter.h"
#include "wavefile.h"

namespace
{
	// A lump of a WAD file read without the engine: the directory at the offset of the header.
	std::vector<uint8_t> ReadWadLump(const std::string &wad, const char *name)
	{
		std::ifstream in(wad, std::ios::binary);
		std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		auto u32 = [&](size_t at)
		{ return uint32_t(d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (d[at + 3] << 24)); };
		if (d.size() < 12) return {};
		uint32_t count = u32(4), dir = u32(8);
		for (uint32_t i = 0; i < count && dir + 16 * (i + 1) <= d.size(); i++)
		{
			size_t e = dir + 16 * i;
			char lname[9] = {};
			memcpy(lname, &d[e + 8], 8);
			if (strcasecmp(lname, name) != 0) continue;
			uint32_t pos = u32(e), size = u32(e + 4);
			if (pos + size > d.size()) return {};
			return std::vector<uint8_t>(d.begin() + pos, d.begin() + pos + size);
		}
		return {};
	}

	class SoundBinary : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
			ASSERT_TRUE(std::filesystem::exists(Wad)) << Wad << " is missing";
			Home = testsupport::MakeHome("tarvex_sound_");
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		// `environment` goes before the program: the sound back end's variables. The level's music
		// stays off, so that the mix holds the effects alone.
		testsupport::FCommandResult Run(const std::string &environment, const std::string &arguments,
		                                const std::string &script)
		{
			std::ofstream(Home / "t.cfg") << script;
			const std::string cmd =
			    testsupport::FProgramRun("-iwad freedoom2.wad -nomusic " + arguments + " -exec t.cfg")
			        .TimeLimit(120)
			        .Home(Home)
			        .Environment(environment)
			        .Command();
			return testsupport::RunCommand(cmd);
		}
		std::string WaveEnvironment(bool stereo, int frequency, int sources)
		{
			auto conf = testsupport::WriteWaveConfig(Home, stereo, frequency, sources, Home / "out.wav");
			return "ALSOFT_DRIVERS=wave ALSOFT_CONF='" + conf.string() + "'";
		}

		// A mod with a looping 441 Hz tone (a whole number of periods in its second) and a
		// handler that hangs it on a speaker and runs `body` every tic with `speaker` and `pawn`.
		// `body` runs in the handler's WorldTick, `members` are more members of the handler.
		void WriteToneFixture(const std::string &body, const std::string &members = "")
		{
			std::filesystem::create_directories(Home / "fixture/sounds");
			std::vector<char> tone(8 + 22050);
			const uint8_t header[8] = {3, 0, 0x22, 0x56, 0x22, 0x56, 0, 0};
			for (int i = 0; i < 8; i++)
				tone[size_t(i)] = char(header[i]);
			for (int i = 0; i < 22050; i++)
				tone[size_t(8 + i)] =
				    char(uint8_t(128 + std::lround(100 * std::sin(2 * M_PI * 441 * i / 22050.0))));
			std::ofstream(Home / "fixture/sounds/dstone.lmp", std::ios::binary)
			    .write(tone.data(), long(tone.size()));
			std::ofstream(Home / "fixture/SNDINFO") << "fixture/tone dstone\n";
			std::ofstream(Home / "fixture/MAPINFO") << "gameinfo { AddEventHandlers = \"ToneFixture\" }\n";
			std::ofstream(Home / "fixture/KSCRIPT")
			    << "version \"4.13\"\n"
			       "class ToneFixture : EventHandler\n{\n"
			       "\tActor speaker;\n"
			       "\toverride void WorldTick()\n\t{\n"
			       "\t\tActor pawn = players[0].mo;\n"
			       "\t\tif (pawn == null) return;\n"
			       "\t\tif (speaker == null)\n\t\t{\n"
			       "\t\t\tspeaker = Actor.Spawn(\"SpeakerIcon\", pawn.pos);\n"
			       "\t\t\tspeaker.A_StartSound(\"fixture/tone\", CHAN_BODY, CHANF_LOOP);\n"
			       "\t\t}\n"
			    << body << "\t}\n"
			    << members << "}\n";
		}

		std::string Wad;
		std::filesystem::path Home;
	};
} // namespace

TEST_F(SoundBinary, TheBackEndChosenAtStartUpSaysWhatItIs)
{
	struct Case
	{
		const char *what;
		bool wave;
		std::string environment, arguments;
		std::vector<std::string> present, absent;
	};
	const std::vector<Case> cases = {
	    {"OpenAL through the wave writer",
	     true,
	     "",
	     "",
	     {"I_InitSound: Initializing OpenAL\n", "  EFX enabled\n", "Available sources: 8 (7 mono, 1 stereo)"},
	     {"Null sound module active."}},
	    {"snd_backend NULL",
	     false,
	     "",
	     "",
	     {"Null sound module active.\n"},
	     {"I_InitSound: Initializing OpenAL", "Sound init failed"}},
	    {"-nosound",
	     true,
	     "",
	     "-nosound",
	     {"Null sound module active.\n"},
	     {"I_InitSound: Initializing OpenAL"}},
	    {"a back end OpenAL does not know",
	     false,
	     "ALSOFT_DRIVERS=nosuchdriver",
	     "",
	     {"I_InitSound: Initializing OpenAL\n", "Sound init failed. Using nosound.\n",
	      "Null sound module active.\n"},
	     {}},
	};
	for (const Case &c : cases)
	{
		// The back end is chosen before the command line's settings run: the configuration file
		// carries snd_backend.
		std::ofstream ini(Home / ".config/tarvex/tarvex.ini", std::ios::app);
		ini << "[GlobalSettings]\nsnd_backend="
		    << (strcmp(c.what, "snd_backend NULL") == 0 ? "NULL" : "openal") << "\n";
		ini.close();
		std::string env = c.wave ? WaveEnvironment(false, 22050, 8) : c.environment;
		auto r = Run(env, c.arguments,
		             "snd_channels 10\nwait 2; snd_status; snd_channels; playsound nosuch/sound; quit\n");
		EXPECT_EQ(r.Status, 0) << c.what << "\n" << r.Output;
		for (const auto &text : c.present)
			EXPECT_NE(r.Output.find(text), std::string::npos) << c.what << ": " << text << "\n" << r.Output;
		for (const auto &text : c.absent)
			EXPECT_EQ(r.Output.find(text), std::string::npos) << c.what << ": " << text;
		EXPECT_LE(testsupport::CountInOutput(r.Output, "Sound init failed"), 1u) << c.what;
		EXPECT_NE(r.Output.find("\"snd_channels\" is \"64\""), std::string::npos) << c.what << "\n"
		                                                                          << r.Output;
		EXPECT_NE(r.Output.find("'nosuch/sound' is not a sound\n"), std::string::npos) << c.what;
	}
}

TEST_F(SoundBinary, ThePistolIsHeardSeventyTicsAfterTheMarkerSampleForSample)
{
	std::vector<uint8_t> pistol = ReadWadLump(Wad, "DSPISTOL");
	std::vector<uint8_t> marker = ReadWadLump(Wad, "DSITEMUP");
	ASSERT_GT(pistol.size(), 8u);
	ASSERT_GT(marker.size(), 8u);
	const int pistolRate = pistol[2] | (pistol[3] << 8);
	ASSERT_EQ(pistolRate, 22050);
	const size_t pistolCount = size_t(pistol[4] | (pistol[5] << 8) | (pistol[6] << 16));
	const int markerRate = marker[2] | (marker[3] << 8);
	const size_t markerCount = size_t(marker[4] | (marker[5] << 8) | (marker[6] << 16));
	const size_t markerFrames = markerCount * 22050 / size_t(markerRate);

	// The marker at tic 35; the attack pressed at tic 100 reaches the game a tic later and the
	// pistol's first firing frame lasts 4 tics: the shot comes at tic 105. Seventy tics are 630
	// samples each. The writer paces in real time and the game's tics start on the program's
	// clock, so a machine busy with other work can start either sound a little late: four of the
	// writer's 64-sample periods are allowed, and a run late past that is tried again, up to three
	// runs (a fault in the tics between the sounds is off in every run, by a tic or more).
	const long expected = 70L * 22050 / 35;
	const long periods = 4 * 64;
	testsupport::WaveData wave;
	size_t onset = 0;
	size_t shot = 0;
	for (int attempt = 0; attempt < 3; attempt++)
	{
		auto r =
		    Run(WaveEnvironment(false, 22050, 8), "+map MAP01",
		        "wait 35; playsound misc/i_pkup\nwait 100; +attack\nwait 101; -attack\nwait 170; quit\n");
		ASSERT_EQ(r.Status, 0) << r.Output;
		wave = testsupport::ReadWave((Home / "out.wav").string());
		ASSERT_TRUE(wave.Valid);
		ASSERT_EQ(wave.Channels, 1);
		ASSERT_EQ(wave.Rate, 22050);

		onset = 0;
		while (onset < wave.Frames() && wave.At(onset, 0) == 0)
			onset++;
		ASSERT_LT(onset, wave.Frames()) << "nothing was heard";
		shot = onset + markerFrames;
		while (shot < wave.Frames() && wave.At(shot, 0) == 0)
			shot++;
		ASSERT_LT(shot + pistolCount, wave.Frames()) << "the shot was not heard to its end";
		if (std::abs(long(shot - onset) - expected) <= periods) break;
	}
	// The pistol's first sample is not the middle value, so the first non-zero one is its onset.
	ASSERT_NE(pistol[8], 128);
	EXPECT_NEAR(long(shot - onset), expected, periods);
	int mismatches = 0;
	for (size_t i = 0; i < pistolCount; i++)
	{
		int want = (int(pistol[8 + i]) - 128) * 128;
		if (std::abs(wave.At(shot + i, 0) - want) > 1 && mismatches++ < 5)
			ADD_FAILURE() << "sample " << i << ": " << wave.At(shot + i, 0) << " != " << want;
	}
	EXPECT_EQ(mismatches, 0);
}

TEST_F(SoundBinary, ALoopingActorSoundIsSavedAndPlaysOnFromItsSavedSample)
{
	std::vector<uint8_t> saw = ReadWadLump(Wad, "DSSAWIDL");
	ASSERT_GT(saw.size(), 8u);
	ASSERT_EQ(saw[2] | (saw[3] << 8), 22050);
	const size_t sawCount = size_t(saw[4] | (saw[5] << 8) | (saw[6] << 16));

	// The loop hangs on a speaker above the player; the marker is an interface sound and stays
	// out of the savegame.
	auto first =
	    Run(WaveEnvironment(false, 22050, 8), "+map MAP01 -savedir S",
	        "wait 10; loopsound weapons/sawidle; playsound misc/i_pkup\nwait 40; save s1\nwait 100; quit\n");
	ASSERT_NE(first.Output.find("Game saved."), std::string::npos) << first.Output;
	// The level's channels as the savegame holds them: the "sounds" array of map01.map.json.
	std::ofstream(Home / "sounds.py")
	    << "import json, sys, zipfile\n"
	       "z = zipfile.ZipFile('S/s1.kds')\n"
	       "level = json.loads(z.read('map01.map.json'))\n"
	       "sounds = level['sounds']\n"
	       "print(len(sounds))\n"
	       "print(' '.join(sounds[0].keys()))\n"
	       "print(sounds[0]['soundid'], sounds[0]['starttime'])\n"
	       // A savegame of an older version, which kept the normal pitch as 128.
	       "def write(path, level, info):\n"
	       "    out = zipfile.ZipFile(path, 'w')\n"
	       "    for name in z.namelist():\n"
	       "        data = z.read(name)\n"
	       "        if name == 'map01.map.json': data = json.dumps(level)\n"
	       "        if name == 'info.json': data = json.dumps(info)\n"
	       "        out.writestr(name, data)\n"
	       "    out.close()\n"
	       "info = json.loads(z.read('info.json'))\n"
	       "old = json.loads(json.dumps(level))\n"
	       "old['saveversion'] = 4559\n"
	       "old['sounds'][0]['pitch'] = old['sounds'][0]['pitch'] * 128\n"
	       "oldinfo = dict(info)\n"
	       "oldinfo['Save Version'] = 4559\n"
	       "write('S/old.kds', old, oldinfo)\n"
	       "sounds[0]['sourcetype'] = 7\n"
	       "write('S/bad.kds', level, info)\n";
	auto listed = testsupport::RunCommand("cd '" + Home.string() + "' && python3 sounds.py");
	ASSERT_EQ(listed.Status, 0) << listed.Output;
	std::istringstream lines(listed.Output);
	std::string count, keys, id;
	uint64_t starttime = 0;
	std::getline(lines, count);
	std::getline(lines, keys);
	lines >> id >> starttime;
	EXPECT_EQ(count, "1");
	EXPECT_EQ(keys,
	          "sourcetype soundid orgid volume distancescale pitch chanflags entchannel priority nearlimit "
	          "starttime rolloftype rolloffmin rolloffmax limitrange actor");
	EXPECT_EQ(id, "weapons/sawidle");

	// The loop heard after loading `save`, from its saved sample on.
	auto heardFromItsSavedSample = [&](const char *save)
	{
		SCOPED_TRACE(save);
		std::filesystem::remove(Home / "out.wav");
		auto second = Run(WaveEnvironment(false, 22050, 8), std::string("-savedir S -loadgame ") + save,
		                  "wait 30; quit\n");
		ASSERT_EQ(second.Status, 0) << second.Output;
		testsupport::WaveData wave = testsupport::ReadWave((Home / "out.wav").string());
		ASSERT_TRUE(wave.Valid);
		size_t onset = 0;
		while (onset < wave.Frames() && wave.At(onset, 0) == 0)
			onset++;
		ASSERT_GT(onset, 0u) << "nothing was heard";
		// The restarted voice fades in over its first 64 samples, starting from silence; after
		// that it is the saved loop sample for sample. Where the fade's first samples are heard
		// depends on the loop's sample at the saved position (one that is the wave's middle is
		// silent even at full gain), so the voice's start is the one of the first samples before
		// and after the first one heard that the loop then follows.
		ASSERT_LT(onset + 2000, wave.Frames());
		auto mismatchesFrom = [&](size_t start)
		{
			int mismatches = 0;
			for (size_t i = 64; i < 2000; i++)
				mismatches += std::abs(wave.At(start + i, 0) -
				                       (int(saw[8 + (starttime + i) % sawCount]) - 128) * 128) > 1;
			return mismatches;
		};
		size_t start = onset - 1;
		for (size_t candidate = onset > 4 ? onset - 4 : 0; candidate <= onset + 1; candidate++)
			if (mismatchesFrom(candidate) < mismatchesFrom(start)) start = candidate;
		for (size_t i = 64, shown = 0; i < 2000 && shown < 5; i++)
		{
			const int want = (int(saw[8 + (starttime + i) % sawCount]) - 128) * 128;
			if (std::abs(wave.At(start + i, 0) - want) > 1 && shown++ < 5)
				ADD_FAILURE() << "sample " << i << ": " << wave.At(start + i, 0) << " != " << want;
		}
		EXPECT_EQ(mismatchesFrom(start), 0);
	};
	heardFromItsSavedSample("s1");
	heardFromItsSavedSample("old");

	auto bad = Run("", "-savedir S -loadgame bad", "wait 5; quit\n");
	EXPECT_NE(bad.Output.find("Unknown sound source type 7"), std::string::npos) << bad.Output;
}

TEST_F(SoundBinary, AToneEastOfThePawnPansAsItTurnsAndFadesWithDistance)
{
	// Stereo: the tone 512 east; the pawn faces east, north, west and south for a second each.
	WriteToneFixture("\t\tspeaker.SetOrigin(pawn.pos + (512, 0, 0), false);\n"
	                 "\t\tpawn.angle = ((level.maptime / 35) % 4) * 90;\n");
	auto r = Run(WaveEnvironment(true, 22050, 8), "-file fixture +map MAP01", "wait 175; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	testsupport::WaveData wave = testsupport::ReadWave((Home / "out.wav").string());
	ASSERT_TRUE(wave.Valid);
	ASSERT_EQ(wave.Channels, 2);
	size_t onset = 0;
	while (onset < wave.Frames() && wave.At(onset, 0) == 0 && wave.At(onset, 1) == 0)
		onset++;
	ASSERT_LT(onset + 4 * 22050, wave.Frames()) << "the tone was not heard for four seconds";
	auto db = [](double a, double b) { return 20 * std::log10(a / b); };
	// The middle half second of each second, clear of the turns.
	for (int second = 0; second < 4; second++)
	{
		size_t from = onset + size_t(second) * 22050 + 5512;
		double left = testsupport::Rms(wave, 0, from, 11025), right = testsupport::Rms(wave, 1, from, 11025);
		ASSERT_GT(left + right, 0) << second;
		// The pawn's facing: 0 east (at the tone), 90 north, 180 west (away), 270 south.
		if (second == 0 || second == 2)
		{
			EXPECT_NEAR(db(left, right), 0, 1) << second;
		}
		else if (second == 1)
		{
			EXPECT_GE(db(right, left), 6) << "facing north the tone is on the right";
		}
		else
		{
			EXPECT_GE(db(left, right), 6) << "facing south the tone is on the left";
		}
	}

	// Mono: the tone within 200 units, then at 700, then beyond 1200.
	WriteToneFixture("\t\tint d = level.maptime < 70 ? 100 : level.maptime < 140 ? 700 : 1300;\n"
	                 "\t\tspeaker.SetOrigin(pawn.pos + (d, 0, 0), false);\n");
	std::filesystem::remove(Home / "out.wav");
	r = Run(WaveEnvironment(false, 22050, 8), "-file fixture +map MAP01", "wait 210; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	wave = testsupport::ReadWave((Home / "out.wav").string());
	ASSERT_TRUE(wave.Valid);
	onset = 0;
	while (onset < wave.Frames() && wave.At(onset, 0) == 0)
		onset++;
	ASSERT_LT(onset + 6 * 11025, wave.Frames());
	double near = testsupport::Rms(wave, 0, onset + 5512, 11025);
	double mid = testsupport::Rms(wave, 0, onset + 2 * 22050 + 5512, 11025);
	double far = testsupport::Rms(wave, 0, onset + 4 * 22050 + 5512, 11025);
	ASSERT_GT(near, 0);
	EXPECT_NEAR(db(mid, near), db(0.5, 1), 1);
	EXPECT_EQ(far, 0);
}

TEST_F(SoundBinary, TheEightNearestLoopsPlayAndTheOthersComeBackWhenThePawnWalksUp)
{
	// Ten loops east of the pawn at 100 to 1000 units, no near limit; eight sources. At tic 70 the
	// pawn is moved 1000 units east, beside the farthest ones. The pawn's own sound in between is
	// a loop too: a shot's sound could end before the listing on a busy machine, whose mixer
	// runs on while the game's tics wait.
	WriteToneFixture(
	    "\t\tif (level.maptime == 1)\n\t\t{\n"
	    "\t\t\tspeaker.SetOrigin(pawn.pos + (100, 0, 0), false);\n"
	    "\t\t\tfor (int i = 2; i <= 10; i++)\n\t\t\t{\n"
	    "\t\t\t\tActor s = Actor.Spawn(\"SpeakerIcon\", pawn.pos + (i * 100, 0, 0));\n"
	    "\t\t\t\ts.A_StartSound(\"fixture/tone\", CHAN_BODY, CHANF_LOOP);\n"
	    "\t\t\t}\n\t\t}\n"
	    "\t\tif (level.maptime == 70) pawn.SetOrigin(pawn.pos + (1000, 0, 0), false);\n",
	    "\toverride void NetworkProcess(ConsoleEvent e)\n\t{\n"
	    "\t\tActor pawn = players[0].mo;\n"
	    "\t\tif (e.Name == \"shot\") pawn.A_StartSound(\"fixture/shot\", CHAN_WEAPON, CHANF_LOOP);\n"
	    "\t\tif (e.Name == \"shotend\") pawn.A_StopSound(CHAN_WEAPON);\n\t}\n");
	std::ofstream(Home / "fixture/SNDINFO", std::ios::app) << "$limit fixture/tone 0\nfixture/shot dstone\n";
	auto r =
	    Run(WaveEnvironment(false, 22050, 8), "-file fixture +map MAP01",
	        "wait 35; currentpos; listsoundchannels\nwait 50; netevent shot\n"
	        "wait 56; listsoundchannels\nwait 60; netevent shotend\nwait 100; listsoundchannels; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	// Each listing: the tones' distances east of the pawn's start, the other sounds' names.
	std::istringstream lines(r.Output);
	std::string line;
	double startX = 0;
	std::vector<std::vector<int>> tones;
	std::vector<std::vector<std::string>> others;
	std::vector<std::string> counts;
	std::vector<int> current;
	std::vector<std::string> currentOthers;
	while (std::getline(lines, line))
	{
		double x, y, z;
		char name[64];
		if (sscanf(line.c_str(), "%63s at (%lf, %lf, %lf)", name, &x, &y, &z) == 4)
		{
			if (strcmp(name, "fixture/tone") == 0)
				current.push_back(int(std::lround(x - startX)));
			else
				currentOthers.push_back(name);
		}
		else if (line.find(" sounds playing") != std::string::npos)
		{
			tones.push_back(current);
			others.push_back(currentOthers);
			counts.push_back(line);
			current.clear();
			currentOthers.clear();
		}
		else if (sscanf(line.c_str(), "Current player position: (%lf,%lf,%lf)", &x, &y, &z) == 3)
		{
			startX = x;
		}
	}
	ASSERT_EQ(tones.size(), 3u) << r.Output;
	std::sort(tones[0].begin(), tones[0].end());
	EXPECT_EQ(tones[0], (std::vector<int>{100, 200, 300, 400, 500, 600, 700, 800})) << r.Output;
	EXPECT_EQ(counts[0], "8 sounds playing");
	// The player's own sound takes a source from the farthest loop.
	EXPECT_EQ(others[1], std::vector<std::string>{"fixture/shot"}) << r.Output;
	EXPECT_EQ(tones[1].size(), 7u);
	// Beside the far end the two that waited play, the farthest from the pawn now wait.
	std::sort(tones[2].begin(), tones[2].end());
	EXPECT_EQ(tones[2], (std::vector<int>{300, 400, 500, 600, 700, 800, 900, 1000})) << r.Output;
}

TEST_F(SoundBinary, SoundsEndWithTheirActorAndTheirLevel)
{
	// A looping speaker destroyed at tic 12 stops; a one-shot of a destroyed actor plays on where it
	// was; a level change ends every channel of the old level.
	WriteToneFixture("\t\tif (level.maptime == 10) speaker.A_StartSound(\"weapons/pistol\", CHAN_WEAPON);\n"
	                 "\t\tif (level.maptime == 12) speaker.Destroy();\n");
	auto r = Run(WaveEnvironment(false, 22050, 8), "-file fixture +map MAP01",
	             "wait 5; listsoundchannels\nwait 14; listsoundchannels\nwait 20; loopsound weapons/sawidle; "
	             "map MAP02\nwait 60; listsoundchannels; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	std::vector<std::string> counts;
	std::istringstream lines(r.Output);
	std::string line;
	while (std::getline(lines, line))
	{
		if (line.find(" sounds playing") != std::string::npos) counts.push_back(line);
	}
	ASSERT_EQ(counts.size(), 3u) << r.Output;
	EXPECT_EQ(counts[0], "1 sounds playing");
	// The loop went with the speaker; its pistol shot plays on from where the speaker was.
	EXPECT_EQ(counts[1], "1 sounds playing");
	EXPECT_NE(r.Output.find("weapons/pistol at"), std::string::npos) << r.Output;
	// In the new level only the handler's new speaker sounds: the old level's loop is gone.
	EXPECT_EQ(counts[2], "1 sounds playing") << r.Output;
	const size_t changed = r.Output.find("MAP02");
	ASSERT_NE(changed, std::string::npos);
	EXPECT_EQ(r.Output.find("weapons/sawidle at", changed), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("fixture/tone at", changed), std::string::npos) << r.Output;
}

namespace
{
	// A mod whose handler, at tic 35, opens MAP01's door of tag 1 and lowers its lift of tag 18
	// through their own lines' specials, with every sound in range wherever the pawn stands.
	void WriteMoverFixture(const std::filesystem::path &home)
	{
		std::filesystem::create_directories(home / "movers");
		std::ofstream(home / "movers/SNDINFO") << "$rolloff * linear 200 100000\n";
		std::ofstream(home / "movers/MAPINFO") << "gameinfo { AddEventHandlers = \"MoverFixture\" }\n";
		std::ofstream(home / "movers/KSCRIPT")
		    << "version \"4.13\"\n"
		       "class MoverFixture : EventHandler\n{\n"
		       "\toverride void WorldTick()\n\t{\n"
		       "\t\tActor pawn = players[0].mo;\n"
		       "\t\tif (pawn == null || level.maptime != 35) return;\n"
		       "\t\tbool door = false, lift = false;\n"
		       "\t\tfor (uint i = 0; i < level.lines.Size(); i++)\n\t\t{\n"
		       "\t\t\tLine l = level.lines[i];\n"
		       "\t\t\tbool isdoor = l.special == 12 && l.args[0] == 1;\n"
		       "\t\t\tbool islift = l.special != 0 && l.special != 12 && l.args[0] == 18;\n"
		       "\t\t\tif ((isdoor && !door) || (islift && !lift))\n"
		       "\t\t\t\tlevel.ExecuteSpecial(l.special, pawn, null, false, l.args[0], l.args[1], l.args[2], "
		       "l.args[3], l.args[4]);\n"
		       "\t\t\tdoor = door || isdoor;\n"
		       "\t\t\tlift = lift || islift;\n"
		       "\t\t}\n\t}\n}\n";
	}

	// The sound names `listsoundchannels` printed, in the order they first appear.
	std::vector<std::string> ListedSounds(const std::string &output)
	{
		std::vector<std::string> names;
		std::istringstream lines(output);
		std::string line;
		while (std::getline(lines, line))
		{
			size_t at = line.find(" at (");
			if (at == std::string::npos || line.find('/') > at) continue;
			std::string name = line.substr(0, at);
			if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
		}
		return names;
	}

	std::string EveryFourTicsListChannels(int from, int to)
	{
		std::string script;
		for (int t = from; t < to; t += 4)
			script += "wait " + std::to_string(t) + "; listsoundchannels\n";
		return script;
	}
} // namespace

TEST_F(SoundBinary, MAP01sDoorAndLiftSoundTheirSequences)
{
	WriteMoverFixture(Home);
	auto r = Run(WaveEnvironment(false, 22050, 16), "-file movers +map MAP01",
	             EveryFourTicsListChannels(36, 420) + "wait 421; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	std::vector<std::string> heard = ListedSounds(r.Output);
	auto position = [&](const char *name)
	{ return std::find(heard.begin(), heard.end(), name) - heard.begin(); };
	for (const char *name : {"doors/dr1_open", "doors/dr1_clos", "plats/pt1_strt", "plats/pt1_stop"})
		EXPECT_LT(size_t(position(name)), heard.size()) << name << " was not heard:\n" << r.Output;
	EXPECT_LT(position("doors/dr1_open"), position("doors/dr1_clos"));
	EXPECT_LT(position("plats/pt1_strt"), position("plats/pt1_stop"));
}

TEST_F(SoundBinary, ALiftSavedWhileStartingStopsWithItsSoundAfterTheLoad)
{
	WriteMoverFixture(Home);
	// Saved two tics into the lift's start sound; the lift is at the bottom 7 tics later.
	auto first = Run(WaveEnvironment(false, 22050, 16), "-file movers +map MAP01 -savedir S",
	                 "wait 37; save s1\nwait 100; quit\n");
	ASSERT_NE(first.Output.find("Game saved."), std::string::npos) << first.Output;
	std::ofstream(Home / "nodes.py")
	    << "import json, zipfile\n"
	       "level = json.loads(zipfile.ZipFile('S/s1.kds').read('map01.map.json'))\n"
	       "names = [o.get('seqname') for o in level['objects'] if 'seqname' in o]\n"
	       "print(level['sndseqlisthead'] != 0, ' '.join(sorted(names)))\n"
	       "for o in level['objects']:\n"
	       "    if o.get('seqname') == 'Platform': o['seqname'] = 'Gone'\n"
	       "z = zipfile.ZipFile('S/s1.kds')\n"
	       "out = zipfile.ZipFile('S/bad.kds', 'w')\n"
	       "for name in z.namelist():\n"
	       "    out.writestr(name, json.dumps(level) if name == 'map01.map.json' "
	       "else z.read(name))\n"
	       "out.close()\n";
	auto nodes = testsupport::RunCommand("cd '" + Home.string() + "' && python3 nodes.py");
	ASSERT_EQ(nodes.Status, 0) << nodes.Output;
	EXPECT_EQ(nodes.Output, "True DoorOpenNormal Platform\n");

	auto second = Run(WaveEnvironment(false, 22050, 16), "-file movers -savedir S -loadgame s1",
	                  EveryFourTicsListChannels(2, 40) + "wait 41; quit\n");
	ASSERT_EQ(second.Status, 0) << second.Output;
	std::vector<std::string> heard = ListedSounds(second.Output);
	EXPECT_NE(std::find(heard.begin(), heard.end(), "plats/pt1_stop"), heard.end()) << second.Output;

	auto bad = Run("", "-file movers -savedir S -loadgame bad", "wait 5; quit\n");
	EXPECT_NE(bad.Output.find("Unknown sound sequence 'Gone'"), std::string::npos) << bad.Output;
}

namespace
{
	// MAP01 of `iwad` with one more thing of editor number `ednum` in the middle of the sector of
	// tag 1 (the door the mover fixture opens), written as a WAD of that map alone.
	void WriteMap01WithThingInDoor(const std::string &iwad, const std::filesystem::path &out, int ednum)
	{
		std::vector<textmaptest::WadLump> lumps = textmaptest::ReadWad(iwad);
		std::vector<textmaptest::BinMap> maps = textmaptest::DoomMaps(lumps);
		auto map = std::find_if(maps.begin(), maps.end(), [](const auto &m) { return m.name == "MAP01"; });
		ASSERT_NE(map, maps.end());
		int lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {INT32_MIN, INT32_MIN};
		for (const auto &line : map->lines)
		{
			bool inDoor = false;
			for (int side : line.side)
				inDoor =
				    inDoor || (side >= 0 && map->sectors[size_t(map->sides[size_t(side)].sector)].tag == 1);
			if (!inDoor) continue;
			for (int v : {line.v1, line.v2})
			{
				const int xy[2] = {map->vertices[size_t(v)].x, map->vertices[size_t(v)].y};
				for (int k = 0; k < 2; k++)
				{
					lo[k] = std::min(lo[k], xy[k]);
					hi[k] = std::max(hi[k], xy[k]);
				}
			}
		}
		ASSERT_LT(lo[0], hi[0]);
		auto at = std::find_if(lumps.begin(), lumps.end(), [](const auto &l) { return l.name == "MAP01"; });
		std::vector<testsupport::WadLump> own;
		for (auto l = at; l != at + 11; ++l)
			own.push_back({l->name, l->data});
		for (int v : {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, 0, ednum, 7})
			testsupport::AppendShort(own[1].Data, v);
		const std::vector<uint8_t> file = testsupport::BuildWad(own);
		std::ofstream(out, std::ios::binary)
		    .write(reinterpret_cast<const char *>(file.data()), long(file.size()));
	}
} // namespace

TEST_F(SoundBinary, ASoundSequenceThingGivesItsSectorsDoorThatSequence)
{
	// 1403 numbers the door's sector 3: the door then sounds the door sequence of that number
	// instead of the one its special names.
	WriteMoverFixture(Home);
	std::ofstream(Home / "movers/SNDSEQ") << ":DoorThree\ndoor 3\nplayuntildone misc/i_pkup\nend\n";
	WriteMap01WithThingInDoor(Wad, Home / "seqmap.wad", 1403);
	auto r = Run(WaveEnvironment(false, 22050, 16), "-file movers seqmap.wad +map MAP01",
	             EveryFourTicsListChannels(36, 60) + "wait 61; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("Unknown type 1403"), std::string::npos) << r.Output;
	std::vector<std::string> heard = ListedSounds(r.Output);
	EXPECT_NE(std::find(heard.begin(), heard.end(), "misc/i_pkup"), heard.end()) << r.Output;
	EXPECT_EQ(std::find(heard.begin(), heard.end(), "doors/dr1_open"), heard.end()) << r.Output;
}

TEST_F(SoundBinary, ASoundSequenceThingPlaysTheEnvironmentSequenceOfItsNumber)
{
	// The thing's first argument, 0 in a Doom-format map, is the environment number; it plays
	// from the start.
	std::filesystem::create_directories(Home / "seq");
	std::ofstream(Home / "seq/SNDINFO") << "$rolloff * linear 200 100000\n";
	std::ofstream(Home / "seq/SNDSEQ") << ":Hum\nenvironment 0\nplayrepeat misc/i_pkup\nend\n";
	WriteMap01WithThingInDoor(Wad, Home / "seqmap.wad", 14066);
	auto r = Run(WaveEnvironment(false, 22050, 16), "-file seq seqmap.wad +map MAP01",
	             "wait 5; listsoundchannels\nwait 6; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("Unknown type 14066"), std::string::npos) << r.Output;
	std::vector<std::string> heard = ListedSounds(r.Output);
	EXPECT_NE(std::find(heard.begin(), heard.end(), "misc/i_pkup"), heard.end()) << r.Output;
}

// Sound sequence things whose sequences name a slot leave and hand them to the slot's player,
// whose own sequence plays one of them at each "randomsequence"; a slot with no sequence of its
// name plays nothing.
TEST_F(SoundBinary, SoundSequenceThingsOfASlotArePlayedInTurnByTheSlotsSequence)
{
	std::filesystem::create_directories(Home / "slot");
	std::ofstream(Home / "slot/SNDSEQ")
	    << ":Pool\nrandomsequence\ndelay 5\nrestart\nend\n"
	       ":PoolA\nslot Pool\nenvironment 101\nplayuntildone weapons/pistol\nend\n"
	       ":PoolB\nslot Pool\nenvironment 102\nplayuntildone weapons/shotgf\nend\n"
	       ":Lone\nslot Nowhere\nenvironment 103\nplayrepeat misc/i_pkup\nend\n";
	std::ofstream(Home / "slot/MAPINFO") << "gameinfo { AddEventHandlers = \"SlotProbe\" }\n";
	std::ofstream(Home / "slot/KSCRIPT") << R"(version "4.13"
class SlotProbe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime == 1)
		{
			for (int i = 101; i <= 103; i++)
				Actor.Spawn("SoundSequence", players[0].mo.pos).args[0] = i;
		}
		if (level.maptime == 3)
		{
			int left = 0;
			let it = ThinkerIterator.Create("SoundSequence");
			while (it.Next() != null) left++;
			Console.Printf("sequence things left %d", left);
		}
	}
}
)";
	auto r = Run(WaveEnvironment(false, 22050, 16), "-file slot +map MAP01",
	             "wait 6; listsoundchannels; wait 20; listsoundchannels; wait 20; listsoundchannels; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("sequence things left 0\n"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("misc/i_pkup"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("2 sounds playing"), std::string::npos) << r.Output;
	std::vector<std::string> heard = ListedSounds(r.Output);
	EXPECT_FALSE(heard.empty()) << r.Output;
	for (const std::string &name : heard)
		EXPECT_TRUE(name == "weapons/pistol" || name == "weapons/shotgf") << name;
}

// A dormant sound sequence thing plays nothing, yet the level start loads the sounds of its
// sequence (its stop sound too) beforehand, and no other sequence's.
TEST_F(SoundBinary, ASoundSequenceThingPrecachesItsSequencesSounds)
{
	std::filesystem::create_directories(Home / "seq/sounds");
	// Three short silent sounds in the DMX format no other part of the game names.
	std::string lump = std::string("\x03\x00\x11\x2b\x40\x00\x00\x00", 8) + std::string(64, '\x80');
	for (const char *name : {"dshum", "dsstop", "dsother"})
		std::ofstream(Home / "seq/sounds" / (std::string(name) + ".lmp"), std::ios::binary) << lump;
	std::ofstream(Home / "seq/SNDINFO") << "seq/hum dshum\nseq/stop dsstop\nseq/other dsother\n";
	std::ofstream(Home / "seq/SNDSEQ") << ":Hum\nenvironment 5\nplayrepeat seq/hum\nstopsound seq/stop\nend\n"
	                                      ":Other\nenvironment 6\nplayrepeat seq/other\nend\n";
	std::string map = "namespace = \"Korva\";\n";
	const int corners[4][2] = {{0, 0}, {0, 256}, {256, 256}, {256, 0}};
	for (const auto &c : corners)
		map += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
	for (int i = 0; i < 4; i++)
		map += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
		       "; sidefront = " + std::to_string(i) +
		       "; blocking = true; }\n"
		       "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\n";
	map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
	       "textureceiling = \"CEIL1_1\"; lightlevel = 255; }\n";
	const std::string everywhere =
	    "skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; ";
	map += "thing { x = 64.0; y = 128.0; type = 1; " + everywhere + "}\n";
	map += "thing { x = 192.0; y = 128.0; type = 14066; arg0 = 5; dormant = true; " + everywhere + "}\n";
	ASSERT_TRUE(
	    testsupport::WriteWad(Home / "seqmap.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}}));
	auto r = Run("", "-file seq seqmap.wad +developer 3 +map MAP01", "wait 5; listsoundchannels; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	ASSERT_NE(r.Output.find(" sounds playing"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("seq/hum at"), std::string::npos) << "the dormant thing plays nothing";
	EXPECT_NE(r.Output.find("Loading sound \"seq/hum\""), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Loading sound \"seq/stop\""), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Loading sound \"seq/other\""), std::string::npos) << r.Output;
}

// The player's body marks the sounds of its sound class as the level starts, so that they are
// loaded before the first of them is cried, not while the game runs.
TEST_F(SoundBinary, ThePlayersSoundsAreLoadedAsTheLevelStarts)
{
	auto r = Run("", "+developer 3 +map MAP01", "wait 5; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	for (const char *sound : {"*death", "*pain100", "*usefail"})
	{
		EXPECT_NE(r.Output.find(std::string("Loading sound \"player\"0\"") + sound + "\""), std::string::npos)
		    << sound << "\n"
		    << r.Output;
	}
}

// A sequence on an actor plays its next sound after a delay even while the one before still
// sounds: the delay ends the wait for that sound, and the new one takes the channel over.
TEST_F(SoundBinary, AnActorsSequencePlaysItsNextSoundAfterADelay)
{
	std::filesystem::create_directories(Home / "seq/sounds");
	// Ten seconds of a square wave in the DMX format, under two names.
	const int samples = 110250;
	const std::string lump = testsupport::DmxSquareWave(samples);
	std::ofstream(Home / "seq/sounds/dslong.lmp", std::ios::binary) << lump;
	std::ofstream(Home / "seq/SNDINFO") << "seq/first dslong\nseq/second dslong\n";
	std::ofstream(Home / "seq/SNDSEQ")
	    << ":Twice\nplay seq/first\ndelay 10\nplay seq/second\nnostopcutoff\nend\n";
	auto r = Run("", "-file seq +i_timescale 100000 +map MAP01",
	             "wait 5; playsequence Twice\nwait 60; listsoundchannels\nwait 61; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	ASSERT_NE(r.Output.find(" sounds playing"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("seq/second at"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("seq/first at"), std::string::npos) << r.Output;
}

// Room A (x 0 to 128) and room B (x 1000 to 1128) joined by a linked portal: A's east wall looks
// into B 872 units east. B's east wall is a switch that lowers nothing (sector tag 5 is B itself),
// a camera (tid 7) stands in A at (32, 64) and the player in B at (1100, 64). `polyobject` adds a
// 32-square polyobject 1 whose outline lies in the void and whose start spot is (1064, 64) in B.
static std::string TwoRoomsThroughAPortal(bool polyobject)
{
	struct FWall
	{
		int v1, v2, front, back;
		const char *keys, *texture;
	};
	const int verts[][2] = {{0, 0},       {0, 128},     {128, 128},   {128, 0},    {192, 128}, {192, 0},
	                        {1000, 0},    {1000, 128},  {1128, 128},  {1128, 0},   {936, 0},   {936, 128},
	                        {2000, 2000}, {2032, 2000}, {2032, 2032}, {2000, 2032}};
	// Sectors: 0 room A, 1 behind A's portal, 2 room B (tag 5), 3 behind B's portal.
	const FWall walls[] = {
	    {0, 1, 0, -1, "", "STARTAN2"},
	    {1, 2, 0, -1, "", "STARTAN2"},
	    {2, 3, 0, 1, "id = 1; special = 156; arg0 = 2; arg2 = 3;", "STARTAN2"},
	    {3, 0, 0, -1, "", "STARTAN2"},
	    {2, 4, 1, -1, "", "STARTAN2"},
	    {4, 5, 1, -1, "", "STARTAN2"},
	    {5, 3, 1, -1, "", "STARTAN2"},
	    {6, 7, 2, 3, "id = 2; special = 156; arg0 = 1; arg2 = 3;", "STARTAN2"},
	    {7, 8, 2, -1, "", "STARTAN2"},
	    {8, 9, 2, -1, "special = 112; arg0 = 5; arg1 = 200; playeruse = true; repeatspecial = true;",
	     "SW1STRTN"},
	    {9, 6, 2, -1, "", "STARTAN2"},
	    {10, 11, 3, -1, "", "STARTAN2"},
	    {11, 7, 3, -1, "", "STARTAN2"},
	    {6, 10, 3, -1, "", "STARTAN2"},
	    {12, 13, 2, -1, "special = 1; arg0 = 1;", "STARTAN2"},
	    {13, 14, 2, -1, "", "STARTAN2"},
	    {14, 15, 2, -1, "", "STARTAN2"},
	    {15, 12, 2, -1, "", "STARTAN2"},
	};
	const size_t wallCount = polyobject ? std::size(walls) : std::size(walls) - 4;
	std::string map = "namespace = \"Korva\";\n";
	for (const auto &v : verts)
		map += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
	for (int s = 0; s < 4; s++)
		map += std::string("sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		                   "textureceiling = \"CEIL1_1\"; lightlevel = 160;") +
		       (s == 2 ? " id = 5;" : "") + " }\n";
	int sides = 0;
	std::string sidedefs, linedefs;
	for (size_t i = 0; i < wallCount; i++)
	{
		const FWall &w = walls[i];
		sidedefs +=
		    "sidedef { sector = " + std::to_string(w.front) + "; texturemiddle = \"" + w.texture + "\"; }\n";
		std::string def = "linedef { v1 = " + std::to_string(w.v1) + "; v2 = " + std::to_string(w.v2) +
		                  "; sidefront = " + std::to_string(sides++) + ";";
		if (w.back >= 0)
		{
			sidedefs += "sidedef { sector = " + std::to_string(w.back) + "; }\n";
			def += " sideback = " + std::to_string(sides++) + "; twosided = true;";
		}
		else
			def += " blocking = true;";
		linedefs += def + " " + w.keys + " }\n";
	}
	const std::string everywhere =
	    " skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true;";
	map += sidedefs + linedefs;
	map += "thing { x = 1100.0; y = 64.0; angle = 0; type = 1;" + everywhere + " }\n";
	map += "thing { x = 32.0; y = 64.0; type = 9001; id = 7;" + everywhere + " }\n";
	if (polyobject)
	{
		map += "thing { x = 2016.0; y = 2016.0; type = 9300; angle = 1;" + everywhere + " }\n";
		map += "thing { x = 1064.0; y = 64.0; type = 9301; angle = 1;" + everywhere + " }\n";
	}
	return map;
}

// A switch beyond a linked portal clicks where the portal shows it: the player presses B's east
// wall (x 1128) while watching through the camera in A, so the click is heard 872 units west of
// the switch, at x 256.
TEST_F(SoundBinary, ASwitchBeyondAPortalIsHeardWhereThePortalShowsIt)
{
	ASSERT_TRUE(testsupport::WriteWad(
	    Home / "portal.wad", {{"MAP01", ""}, {"TEXTMAP", TwoRoomsThroughAPortal(false)}, {"ENDMAP", ""}}));
	auto r = Run("", "-file portal.wad +map MAP01",
	             "wait 3; special ChangeCamera 7 0 0\nwait 5; +use\nwait 8; -use\n"
	             "wait 12; listsoundchannels\nwait 13; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("switches/normbutn at (256.00000, 0.00000, 64.00000)\n"), std::string::npos)
	    << r.Output;
}

// A polyobject beyond the portal is heard at its edge nearest the listener as the portal shows
// it: seen from the camera at (32, 64), the polyobject's west edge at x 1048 is 872 units nearer,
// at x 176, where its opening door sound plays.
TEST_F(SoundBinary, APolyobjectBeyondAPortalIsHeardWhereThePortalShowsIt)
{
	ASSERT_TRUE(testsupport::WriteWad(
	    Home / "polyportal.wad", {{"MAP01", ""}, {"TEXTMAP", TwoRoomsThroughAPortal(true)}, {"ENDMAP", ""}}));
	auto r = Run("", "-file polyportal.wad +map MAP01",
	             "wait 3; special ChangeCamera 7 0 0\nwait 5; special Polyobj_Move 1 8 64 8\n"
	             "wait 10; listsoundchannels\nwait 11; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find(" at (176.00000, 0.00000, 64.00000)\n"), std::string::npos) << r.Output;
}

TEST_F(SoundBinary, AnAddOnsReverbNamedByTheMapIsTheOneTheListenerHears)
{
	// The map's zones take the add-on's environment, and the back end switches to it for the
	// listener standing in one of them.
	std::filesystem::create_directories(Home / "reverb");
	std::ofstream(Home / "reverb/REVERBS") << "Cellar 40 1\n{\n\tEnvironment 5\n\tDecayTime 30\n}\n";
	std::ofstream(Home / "reverb/MAPINFO") << "map MAP01 \"x\"\n{\n\tdefaultenvironment = \"Cellar\"\n}\n";
	auto r = Run("", "-file reverb +map MAP01", "developer 3\nwait 5; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Reverb Environment Cellar\n"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("not found"), std::string::npos) << r.Output;
}

TEST_F(SoundBinary, AnAmbientSoundLoopsWhereItStandsUntilDeactivated)
{
	// A thing spawned by a script is activated as it begins to play, with its arguments still 0:
	// the fixture's ambient is number 0. Deactivated at tic 30, its loop stops.
	WriteToneFixture(
	    "\t\tif (level.maptime == 5) amb = Actor.Spawn(\"AmbientSound\", pawn.pos + (64, 0, 0));\n"
	    "\t\tif (level.maptime == 30 && amb != null) amb.Deactivate(null);\n");
	std::string script;
	{
		std::ifstream in(Home / "fixture/KSCRIPT");
		std::stringstream text;
		text << in.rdbuf();
		script = text.str();
	}
	// The tone fixture's own speaker stays silent: only the ambient plays the tone.
	size_t at = script.find("\tActor speaker;\n");
	ASSERT_NE(at, std::string::npos);
	script.insert(at, "\tActor amb;\n");
	at = script.find("\t\t\tspeaker.A_StartSound");
	ASSERT_NE(at, std::string::npos);
	script.erase(at, script.find('\n', at) + 1 - at);
	std::ofstream(Home / "fixture/KSCRIPT") << script;
	std::ofstream(Home / "fixture/SNDINFO", std::ios::app)
	    << "$ambient 0 fixture/tone point continuous 0.8\n";

	auto r = Run(WaveEnvironment(false, 22050, 8), "-file fixture +map MAP01",
	             "wait 3; listsoundchannels\nwait 15; listsoundchannels\nwait 40; listsoundchannels; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	std::vector<std::string> counts;
	std::istringstream lines(r.Output);
	std::string line;
	while (std::getline(lines, line))
	{
		if (line.find(" sounds playing") != std::string::npos) counts.push_back(line);
	}
	ASSERT_EQ(counts.size(), 3u) << r.Output;
	EXPECT_EQ(counts[0], "0 sounds playing");
	EXPECT_EQ(counts[1], "1 sounds playing");
	EXPECT_NE(r.Output.find("fixture/tone at"), std::string::npos) << r.Output;
	EXPECT_EQ(counts[2], "0 sounds playing") << r.Output;
}

TEST_F(SoundBinary, MusInfoNamesTheMapsItDoesNotKnow)
{
	std::filesystem::create_directories(Home / "musinfo");
	std::ofstream(Home / "musinfo/MUSINFO")
	    << "MAP01\n1 D_RUNNIN\n2 D_STALKS\nNOSUCHMAP\n1 D_RUNNIN\nMAP02 3 D_COUNTD\n";
	auto r = Run("", "-nosound -file musinfo +map MAP01", "wait 2; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Unknown map 'NOSUCHMAP'"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Unknown map 'MAP02'"), std::string::npos) << r.Output;
}

// A player walking from the west room into the east one, where a music changer stands, hears
// the MUSINFO song of its number; without one the level's own song plays on.
TEST_F(SoundBinary, AMusicChangerPlaysItsMusInfoSongWhenThePlayerEntersItsSector)
{
	std::filesystem::create_directories(Home / "musinfo");
	std::ofstream(Home / "musinfo/MUSINFO") << "MAP01\n1 D_STALKS\n";
	// Two rooms side by side, 256 units square each, open to each other along x = 256.
	std::string map = "namespace = \"doom\";\n";
	const int corners[6][2] = {{0, 0}, {0, 256}, {256, 256}, {512, 256}, {512, 0}, {256, 0}};
	for (const auto &c : corners)
		map += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
	const int walls[6][3] = {{0, 1, 0}, {1, 2, 0}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1}, {5, 0, 0}};
	for (int i = 0; i < 6; i++)
		map += "linedef { v1 = " + std::to_string(walls[i][0]) + "; v2 = " + std::to_string(walls[i][1]) +
		       "; sidefront = " + std::to_string(i) +
		       "; blocking = true; }\nsidedef { sector = " + std::to_string(walls[i][2]) +
		       "; texturemiddle = \"STARTAN2\"; }\n";
	map += "linedef { v1 = 5; v2 = 2; sidefront = 6; sideback = 7; twosided = true; }\n"
	       "sidedef { sector = 1; }\nsidedef { sector = 0; }\n";
	for (int i = 0; i < 2; i++)
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
	const std::string everywhere =
	    "skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
	const std::string start = "thing { x = 64.0; y = 128.0; type = 1; angle = 0; " + everywhere;
	for (const bool changer : {false, true})
	{
		SCOPED_TRACE(changer);
		ASSERT_TRUE(testsupport::WriteWad(
		    Home / "rooms.wad",
		    {{"MAP01", ""},
		     {"TEXTMAP",
		      map + start + (changer ? "thing { x = 448.0; y = 128.0; type = 14101; " + everywhere : "")},
		     {"ENDMAP", ""}}));
		std::ofstream(Home / "t.cfg")
		    << "wait 5; +forward\nwait 60; -forward\nwait 120; currentmusic\nwait 125; quit\n";
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file musinfo rooms.wad +map MAP01 -exec t.cfg")
		        .TimeLimit(120)
		        .Home(Home)
		        .Run();
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Unknown type"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find(changer ? "Currently playing music 'D_STALKS'"
		                                : "Currently playing music 'D_RUNNIN'"),
		          std::string::npos)
		    << r.Output;
	}
}

// A MIDI device with its arguments is written with or without a space after the comma, and one
// without arguments is followed by the next command: all three load, and only a device the
// engine does not have stops the start-up.
TEST_F(SoundBinary, AMidiDeviceTakesItsArgumentsAfterAComma)
{
	std::filesystem::create_directories(Home / "midi");
	std::ofstream(Home / "midi/SNDINFO") << "$mididevice D_RUNNIN opl, 2\n"
	                                        "$mididevice D_STALKS fluidsynth,fixture.sf2\n"
	                                        "$mididevice D_COUNTD timidity\n"
	                                        "$volume misc/chat 0.5\n";
	auto r = Run("", "-nosound -file midi", "quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("Unknown MIDI device"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;

	std::ofstream(Home / "midi/SNDINFO") << "$mididevice D_RUNNIN kazoo, 2\n";
	r = Run("", "-nosound -file midi", "quit\n");
	EXPECT_NE(r.Output.find("Unknown MIDI device kazoo"), std::string::npos) << r.Output;
}

TEST_F(SoundBinary, SelectingHangarProposesACopysIdAndName)
{
	auto r = Run("", "-nosound +map MAP01",
	             "wait 2; selectenvironment Hangar; reverbedit_id1; reverbedit_id2; reverbedit_name; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("\"reverbedit_id1\" is \"30\""), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("\"reverbedit_id2\" is \"0\""), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("\"reverbedit_name\" is \"Hangar 1\""), std::string::npos) << r.Output;
}

TEST_F(SoundBinary, MonstersAndThePlayerCryOutAsTheGameHasThem)
{
	// Each row's cries start at its tic and are listed two tics later: the names playing then
	// must include the row's.
	struct Row
	{
		int tic;
		const char *script;
		std::vector<std::string> heard;
	};
	const std::vector<Row> rows = {
	    {3,
	     "Actor z = Actor.Spawn(\"ZombieMan\", pawn.pos + (200, 0, 0)); z.A_Pain();\n"
	     "Actor i = Actor.Spawn(\"DoomImp\", pawn.pos + (0, 200, 0)); i.A_XScream();\n"
	     "Actor c = Actor.Spawn(\"Cyberdemon\", pawn.pos + (-400, 0, 0)); c.A_Scream();\n"
	     "Actor s = Actor.Spawn(\"SpiderMastermind\", pawn.pos + (0, -600, 0)); s.A_Metal();\n",
	     {"grunt/pain", "misc/gibbed", "cyber/death", "spider/walk"}},
	    // Doom's player has one pain sound for every health: "*pain75" is "*pain100".
	    {20, "pawn.health = 60; pawn.A_Pain();\n", {"*pain100"}},
	    {40, "pawn.health = -60; pawn.special1 = 20; pawn.A_PlayerScream();\n", {"*xdeath"}},
	    {60, "pawn.health = 0; pawn.special1 = 20; pawn.A_PlayerScream();\n", {"*death"}},
	    {80, "pawn.health = 100; pawn.CheckKeys(2, false);\n", {"misc/keytry"}},
	};
	std::string body, script = "wait 1; god\n";
	for (const Row &row : rows)
	{
		body += "\t\tif (level.maptime == " + std::to_string(row.tic) + ")\n\t\t{\n" + row.script + "\t\t}\n";
		script += "wait " + std::to_string(row.tic + 2) + "; listsoundchannels\n";
	}
	WriteToneFixture(body);
	auto r = Run(WaveEnvironment(false, 22050, 16), "-file fixture +map MAP01", script + "wait 90; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	std::vector<std::vector<std::string>> listings(1);
	std::istringstream lines(r.Output);
	std::string line;
	while (std::getline(lines, line))
	{
		char name[64];
		double x, y, z;
		if (sscanf(line.c_str(), "%63s at (%lf, %lf, %lf)", name, &x, &y, &z) == 4)
			listings.back().push_back(name);
		else if (line.find(" sounds playing") != std::string::npos)
			listings.emplace_back();
	}
	ASSERT_EQ(listings.size(), rows.size() + 1) << r.Output;
	for (size_t i = 0; i < rows.size(); i++)
		for (const std::string &want : rows[i].heard)
			// A player sound is listed under its class's own name, which ends in the one asked for.
			EXPECT_TRUE(std::any_of(listings[i].begin(), listings[i].end(),
			                        [&](const std::string &name)
			                        {
				                        return name == want || (want[0] == '*' && name.size() > want.size() &&
				                                                name.ends_with(want) &&
				                                                name[name.size() - want.size() - 1] == '"');
			                        }))
			    << "tic " << rows[i].tic << ": " << want << "\n"
			    << r.Output;
	// The shut lock tells the one who tried it, in the middle of the screen (Freedoom's own text).
	const size_t lock = r.Output.find("\n----------------------------------------\nThis door");
	ASSERT_NE(lock, std::string::npos) << r.Output;
	EXPECT_NE(r.Output.substr(lock, 100).find("blue"), std::string::npos) << r.Output;
}

// Under the silent-pickup option an item's pickup sound is heard only when the listener took it:
// a clip "picked up" by a candle near the pawn is silent, one picked up by the pawn is heard.
TEST_F(SoundBinary, TheSilentPickupOptionKeepsOthersPickupsQuiet)
{
	std::filesystem::create_directories(Home / "pickup");
	std::ofstream(Home / "pickup/MAPINFO") << "gameinfo { AddEventHandlers = \"PickupProbe\" }\n";
	std::ofstream(Home / "pickup/KSCRIPT") << R"(version "4.13"
class PickupProbe : EventHandler
{
	override void WorldTick()
	{
		let pawn = players[0].mo;
		if (level.maptime != 5) return;
		let candle = Actor.Spawn("Candlestick", pawn.pos + (32, 0, 0));
		let clip = Inventory(Actor.Spawn("Clip", pawn.pos + (64, 0, 0)));
		clip.PlayPickupSound(candle);
		clip.PlayPickupSound(pawn);
		Console.Printf("other %d own %d", candle.IsActorPlayingSound(CHAN_ITEM), pawn.IsActorPlayingSound(CHAN_ITEM));
	}
}
)";
	struct FCase
	{
		const char *Option;
		const char *Printed;
	};
	const FCase cases[] = {{"0", "other 1 own 1\n"}, {"1", "other 0 own 1\n"}};
	for (const FCase &c : cases)
	{
		auto r = Run(WaveEnvironment(false, 22050, 8),
		             std::string("-file pickup +compat_silentpickup ") + c.Option + " +map MAP01",
		             "wait 8; quit\n");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find(c.Printed), std::string::npos) << "compat_silentpickup " << c.Option << "\n"
		                                                       << r.Output;
	}
}

// While the player looks through a monster's eyes, the monster is the local view and the one
// listener: the body's own local sound and, under compat_silentpickup, its pickup sound are not
// heard; the monster's are.
TEST_F(SoundBinary, ThroughAMonstersEyesTheMonstersLocalAndPickupSoundsAreHeardNotTheBodys)
{
	std::filesystem::create_directories(Home / "watch");
	std::ofstream(Home / "watch/MAPINFO") << "gameinfo { AddEventHandlers = \"WatchProbe\" }\n";
	std::ofstream(Home / "watch/KSCRIPT") << R"(version "4.13"
class WatchProbe : EventHandler
{
	Actor watcher;
	override void WorldTick()
	{
		let pawn = players[0].mo;
		if (level.maptime == 2)
		{
			watcher = Actor.Spawn("ZombieMan", pawn.pos + (128, 0, 0));
			players[0].camera = watcher;
		}
		if (level.maptime != 6) return;
		let clip = Inventory(Actor.Spawn("Clip", pawn.pos + (64, 0, 0)));
		clip.PlayPickupSound(pawn);
		clip.PlayPickupSound(watcher);
		pawn.A_StartSound("doors/dr1_open", CHAN_VOICE, CHANF_LOCAL);
		watcher.A_StartSound("doors/dr1_clos", CHAN_VOICE, CHANF_LOCAL);
		Console.Printf("watcher %d own %d", watcher.IsActorPlayingSound(CHAN_ITEM), pawn.IsActorPlayingSound(CHAN_ITEM));
	}
}
)";
	auto r = Run(WaveEnvironment(false, 22050, 8), "-file watch +compat_silentpickup 1 +map MAP01",
	             "wait 10; listsoundchannels\nwait 12; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("watcher 1 own 0\n"), std::string::npos) << r.Output;
	ASSERT_NE(r.Output.find(" sounds playing"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("doors/dr1_clos at"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("doors/dr1_open at"), std::string::npos) << r.Output;
}

// A chat message beeps with the game's chat sound, which Doom II's definitions name and the base
// sound definitions give Doom II's radio.
TEST_F(SoundBinary, VolumesGivenAtStartUpHoldFromTheFirstSound)
{
	// The loudest sample of the pickup sound started from the console, with no configuration
	// file and the volumes of the arguments or of the exec file's first line (both run while the
	// start-up holds the callbacks back, after the back end was made); then the effects volume
	// the console reports.
	auto loudest = [&](const std::string &arguments, const std::string &first, std::string &reported)
	{
		std::filesystem::remove_all(Home / ".config");
		auto r = Run(WaveEnvironment(false, 22050, 8), arguments,
		             first + "\nwait 20; snd_sfxvolume; playsound misc/i_pkup\nwait 40; quit\n");
		EXPECT_EQ(r.Status, 0) << arguments << first << "\n" << r.Output;
		const std::string query = "\"snd_sfxvolume\" is \"";
		const size_t at = r.Output.rfind(query);
		reported = at == std::string::npos
		               ? ""
		               : r.Output.substr(at + query.size(),
		                                 r.Output.find('"', at + query.size()) - at - query.size());
		testsupport::WaveData wave = testsupport::ReadWave((Home / "out.wav").string());
		int peak = 0;
		for (size_t i = 0; wave.Valid && i < wave.Frames(); i++)
			peak = std::max(peak, std::abs(int(wave.At(i, 0))));
		return peak;
	};
	std::string reported;
	const int full = loudest("", "", reported);
	ASSERT_GT(full, 1000) << "the pickup sound was not heard";
	EXPECT_EQ(reported, "1");
	struct Case
	{
		const char *arguments, *first, *reported;
		double share;
	};
	const Case cases[] = {
	    {"+snd_sfxvolume 0.25", "", "0.25", 0.25}, {"+snd_mastervolume 0.5", "", "1", 0.5},
	    {"+snd_sfxvolume 1.5", "", "1", 1.0},      {"", "snd_sfxvolume 0.5", "0.5", 0.5},
	    {"", "snd_sfxvolume -0.2", "0", 0.0},
	};
	for (const Case &c : cases)
	{
		const int peak = loudest(c.arguments, c.first, reported);
		EXPECT_EQ(reported, c.reported) << c.arguments << c.first;
		EXPECT_NEAR(peak, full * c.share, full * 0.02 + 2) << c.arguments << c.first;
	}
}

TEST_F(SoundBinary, ASingularLoopComesBackAfterASoundReset)
{
	// A singular loop is evicted by the reset like any other and restarted on the new back end;
	// its own record does not count as the instance that keeps it from playing.
	std::filesystem::create_directories(Home / "fixture");
	std::ofstream(Home / "fixture/SNDINFO") << "fixture/hum dssawidl\n$singular fixture/hum\n";
	auto r =
	    Run(WaveEnvironment(false, 22050, 8), "-file fixture +map MAP01",
	        "wait 10; loopsound fixture/hum; wait 5; snd_reset; wait 5; listsoundchannels; wait 2; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	// The second back end is the one the reset made.
	const char *const opened = "I_InitSound: Initializing OpenAL";
	const size_t reset = r.Output.find(opened, r.Output.find(opened) + 1);
	ASSERT_NE(reset, std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("fixture/hum at (", reset), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("1 sounds playing\n", reset), std::string::npos) << r.Output;
	testsupport::WaveData wave = testsupport::ReadWave((Home / "out.wav").string());
	ASSERT_TRUE(wave.Valid);
	size_t heard = 0;
	for (size_t i = 0; i < wave.Frames(); i++)
		heard += wave.At(i, 0) != 0;
	EXPECT_GT(heard, 22050u / 10) << "the loop was not heard after the reset";
}

// A sound reset while the game is paused: the new back end holds what it restarts, a loop on the
// map or the map's song, until the pause ends. The mix file is the new back end's from the reset.
TEST_F(SoundBinary, WhatThePauseHoldsStaysHeldThroughASoundReset)
{
	struct Case
	{
		const char *what, *options, *start;
	};
	const Case cases[] = {{"a loop", "-nomusic", "loopsound fixture/hum; "}, {"the song", "-nosfx", ""}};
	std::filesystem::create_directories(Home / "fixture");
	std::ofstream(Home / "fixture/SNDINFO") << "fixture/hum dssawidl\n";
	std::ofstream(Home / "fixture/MAPINFO") << "map MAP01 \"Hum\" { music = \"D_RUNNIN\" }\n";
	for (const Case &c : cases)
	{
		std::filesystem::remove(Home / "out.wav");
		std::ofstream(Home / "t.cfg")
		    << "wait 10; " << c.start << "wait 5; pause; wait 5; snd_reset; wait 35; pause; wait 35; quit\n";
		const std::string cmd = testsupport::FProgramRun("-iwad freedoom2.wad " + std::string(c.options) +
		                                                 " -file fixture +map MAP01 -exec t.cfg")
		                            .TimeLimit(120)
		                            .Home(Home)
		                            .Environment(WaveEnvironment(false, 22050, 8))
		                            .Command();
		const testsupport::FCommandResult r = testsupport::RunCommand(cmd);
		ASSERT_EQ(r.Status, 0) << c.what << "\n" << r.Output;
		const testsupport::WaveData wave = testsupport::ReadWave((Home / "out.wav").string());
		ASSERT_TRUE(wave.Valid) << c.what;
		size_t silent = 0;
		while (silent < wave.Frames() && wave.At(silent, 0) == 0)
			silent++;
		// A second of pause after the reset; at least half of it is silent, and then it is heard.
		EXPECT_GT(silent, size_t(wave.Rate / 2)) << c.what << " is heard while the game is paused";
		EXPECT_LT(silent, wave.Frames()) << c.what << " is not heard after the pause";
	}
}

TEST_F(SoundBinary, AChatMessageBeepsWithTheGamesChatSound)
{
	auto r = Run(WaveEnvironment(false, 22050, 8), "+map MAP01",
	             "wait 2; say hello; wait 2; listsoundchannels; wait 2; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("hello"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("misc/chat"), std::string::npos) << r.Output;
}

TEST_F(SoundBinary, AnAddOnsFlacSoundIsHeardSampleForSample)
{
	// DSPISTOL widened to 16 bits by sox and packed by flac; at gain 0.5 the mix holds each
	// 16-bit sample halved, the Doom sample's (u - 128) * 128.
	std::vector<uint8_t> pistol = ReadWadLump(Wad, "DSPISTOL");
	ASSERT_GT(pistol.size(), 8u);
	const size_t count = size_t(pistol[4] | (pistol[5] << 8) | (pistol[6] << 16));
	std::filesystem::create_directories(Home / "flac/sounds");
	std::ofstream(Home / "pistol.u8", std::ios::binary)
	    .write(reinterpret_cast<const char *>(pistol.data() + 8), long(count));
	ASSERT_EQ(std::system(("cd '" + Home.string() +
	                       "' && sox -t u8 -r 22050 -c 1 pistol.u8 -b 16 pistol.wav && "
	                       "flac -s -o flac/sounds/dsflacpi.flac pistol.wav")
	                          .c_str()),
	          0);
	std::ofstream(Home / "flac/SNDINFO") << "fixture/flac dsflacpi\n";
	auto r = Run(WaveEnvironment(false, 22050, 8), "-file flac +map MAP01",
	             "wait 35; playsound fixture/flac\nwait 80; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	testsupport::WaveData wave = testsupport::ReadWave((Home / "out.wav").string());
	ASSERT_TRUE(wave.Valid);
	size_t onset = 0;
	while (onset < wave.Frames() && wave.At(onset, 0) == 0)
		onset++;
	ASSERT_LT(onset + count, wave.Frames()) << "the sound was not heard to its end";
	int mismatches = 0;
	for (size_t i = 0; i < count; i++)
	{
		int want = (int(pistol[8 + i]) - 128) * 128;
		if (std::abs(wave.At(onset + i, 0) - want) > 1 && mismatches++ < 5)
			ADD_FAILURE() << "sample " << i << ": " << wave.At(onset + i, 0) << " != " << want;
	}
	EXPECT_EQ(mismatches, 0);
}

// A sound loud for its first half second and silent for the next, started by the player's body
// half a second in: a sound on the body starts there and is never heard; one for the local view
// alone starts from its beginning whatever offset it was given.
TEST_F(SoundBinary, ALocalSoundStartsFromItsBeginningWhateverOffsetItIsGiven)
{
	std::vector<char> lump(8 + 22050, char(128));
	const uint8_t header[8] = {3, 0, 0x22, 0x56, 0x22, 0x56, 0, 0};
	for (int i = 0; i < 8; i++)
		lump[size_t(i)] = char(header[i]);
	for (int i = 0; i < 11025; i++)
		lump[size_t(8 + i)] = char((i / 25) % 2 != 0 ? 228 : 28);
	struct Case
	{
		const char *flags;
		bool heard;
	};
	const Case cases[] = {{"0", false}, {"CHANF_LOCAL", true}};
	for (const Case &c : cases)
	{
		std::filesystem::remove_all(Home / "offset");
		std::filesystem::create_directories(Home / "offset/sounds");
		std::ofstream(Home / "offset/sounds/dshalf.lmp", std::ios::binary)
		    .write(lump.data(), long(lump.size()));
		std::ofstream(Home / "offset/SNDINFO") << "fixture/half dshalf\n";
		std::ofstream(Home / "offset/MAPINFO") << "gameinfo { AddEventHandlers = \"OffsetFixture\" }\n";
		std::ofstream(Home / "offset/KSCRIPT") << "version \"4.13\"\n"
		                                          "class OffsetFixture : EventHandler\n{\n"
		                                          "\toverride void WorldTick()\n\t{\n"
		                                          "\t\tActor pawn = players[0].mo;\n"
		                                          "\t\tif (pawn == null || level.maptime != 10) return;\n"
		                                          "\t\tpawn.A_StartSound(\"fixture/half\", CHAN_WEAPON, "
		                                       << c.flags << ", 1.0, ATTN_NORM, 0, 0.5);\n\t}\n}\n";
		auto r = Run(WaveEnvironment(false, 22050, 8), "-file offset +map MAP01", "wait 80; quit\n");
		ASSERT_EQ(r.Status, 0) << c.flags << "\n" << r.Output;
		testsupport::WaveData wave = testsupport::ReadWave((Home / "out.wav").string());
		ASSERT_TRUE(wave.Valid) << c.flags;
		size_t loud = 0;
		for (size_t i = 0; i < wave.Frames(); i++)
			loud += std::abs(int(wave.At(i, 0))) > 2000 ? 1 : 0;
		if (c.heard)
			EXPECT_GT(loud, 8000u) << c.flags << ": the sound's first half was not heard";
		else
			EXPECT_LT(loud, 500u) << c.flags << ": the sound was heard before its offset";
	}
}

TEST_F(SoundBinary, TheSimulationsOwnSoundsAreHeard)
{
	// A summoned imp woken by the shot calls out; a pawn dropping at 36 units a tic screams
	// (Doom has no scream: the fixture gives one).
	std::filesystem::create_directories(Home / "falling/sounds");
	// A second of silence in the DMX format, a lump of its own: a lump another loaded sound
	// shares would be played as that sound's entry.
	std::ofstream(Home / "falling/sounds/dsscream.lmp", std::ios::binary)
	    << std::string("\x03\x00\x11\x2b\x11\x2b\x00\x00", 8) << std::string(11025, '\x80');
	std::ofstream(Home / "falling/SNDINFO") << "$playersound player male *falling dsscream\n";
	std::ofstream(Home / "falling/MAPINFO") << "gameinfo { AddEventHandlers = \"DropFixture\" }\n";
	std::ofstream(Home / "falling/KSCRIPT")
	    << "version \"4.13\"\n"
	       "class DropFixture : EventHandler\n{\n"
	       "\toverride void WorldTick()\n\t{\n"
	       "\t\tActor pawn = players[0].mo;\n"
	       "\t\tif (pawn == null || level.maptime != 60) return;\n"
	       "\t\tpawn.SetOrigin((pawn.pos.x, pawn.pos.y, pawn.floorz + 300), false);\n"
	       "\t\tpawn.vel.z = -36;\n"
	       "\t}\n}\n";
	auto r = Run("", "-file falling +map MAP01",
	             "wait 2; summon DoomImp\nwait 20; +attack\nwait 21; -attack\n"
	             "wait 30; listsoundchannels\nwait 63; listsoundchannels\nwait 64; listsoundchannels\nwait "
	             "66; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	std::vector<std::string> heard = ListedSounds(r.Output);
	// Its sight call, or its pain cry when the shot hit it, which takes the same voice channel.
	EXPECT_TRUE(std::find(heard.begin(), heard.end(), "imp/sight1") != heard.end() ||
	            std::find(heard.begin(), heard.end(), "imp/sight2") != heard.end() ||
	            std::find(heard.begin(), heard.end(), "imp/pain") != heard.end())
	    << r.Output;
	// The player's own sounds are named after the player, without a folder.
	EXPECT_NE(r.Output.find("*falling at ("), std::string::npos) << r.Output;
}

// A line spoken with a ten-second sound stays on screen for ten seconds; a short one for seven.
TEST_F(SoundBinary, ASpokenSubtitleStaysAsLongAsItsSound)
{
	std::filesystem::create_directories(Home / "speech/sounds");
	// 11025 Hz, unsigned 8-bit: ten seconds of silence and a three-second one.
	for (const auto &[name, samples] : {std::pair{"dslongln", 110250u}, std::pair{"dsshrtln", 33075u}})
	{
		std::vector<char> lump(8 + samples, char(128));
		const uint8_t header[8] = {3,
		                           0,
		                           0x11,
		                           0x2B,
		                           uint8_t(samples),
		                           uint8_t(samples >> 8),
		                           uint8_t(samples >> 16),
		                           uint8_t(samples >> 24)};
		for (int i = 0; i < 8; i++)
			lump[size_t(i)] = char(header[i]);
		std::ofstream(Home / "speech/sounds" / (std::string(name) + ".lmp"), std::ios::binary)
		    .write(lump.data(), long(lump.size()));
	}
	std::ofstream(Home / "speech/SNDINFO") << "speech/long dslongln\nspeech/short dsshrtln\n";
	std::ofstream(Home / "speech/LANGUAGE") << "[enu default]\nTXT_SUB_LOG5 = \"Hold the line.\";\n";
	std::ofstream(Home / "speech/MAPINFO") << "gameinfo { AddEventHandlers = \"SpeechFixture\" }\n";
	std::ofstream(Home / "speech/KSCRIPT")
	    << "version \"4.13\"\n"
	       "class SpeechFixture : EventHandler\n{\n"
	       "\toverride void WorldTick()\n\t{\n"
	       "\t\tif (players[0].mo == null || level.maptime != 5) return;\n"
	       "\t\tplayers[0].SetSubtitleNumber(5, \"speech/long\");\n"
	       "\t\tConsole.Printf(\"long line %d tics\", players[0].SubtitleCounter);\n"
	       "\t\tplayers[0].SetSubtitleNumber(5, \"speech/short\");\n"
	       "\t\tConsole.Printf(\"short line %d tics\", players[0].SubtitleCounter);\n"
	       "\t}\n}\n";
	auto r = Run("", "-file speech +map MAP01", "wait 10; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("long line 350 tics"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("short line 245 tics"), std::string::npos) << r.Output;
}

TEST_F(SoundBinary, TheReverbEditorsMenusTheOutputMenuAndTheDebugPageOpen)
{
	auto r =
	    Run("", "+map MAP01",
	        "wait 2; reverbedit\nwait 4; openmenu ReverbSelect\nwait 6; openmenu ReverbSettings\n"
	        "wait 8; openmenu ReverbNew\nwait 10; openmenu ReverbSave\nwait 12; openmenu OpenALSoundOptions\n"
	        "wait 14; closemenu; stat sounddebug; playsound misc/i_pkup\nwait 16; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	for (const char *error : {"unknown type", "not found", "Script error", "abort"})
		EXPECT_EQ(r.Output.find(error), std::string::npos) << error << ":\n" << r.Output;
}

// A player wearing a skin of its own cries with the skin's sounds: its "*usefail" is the one the
// skin's S_SKIN lump gave, listed under the skin's name and gender.
// A WAD with the female skin Tester, whose use-fail cry is its own lump DSTSTNO.
static bool WriteTesterSkin(const std::filesystem::path &path)
{
	std::string tone(8 + 2205, char(128));
	const uint8_t header[8] = {3, 0, 0x22, 0x56, 0x9d, 0x08, 0, 0};
	for (int i = 0; i < 8; i++)
		tone[size_t(i)] = char(header[i]);
	const uint8_t patch[] = {1, 0, 1, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 1, 0, 112, 0, 0xFF};
	std::vector<std::pair<std::string, std::string>> lumps = {
	    {"S_SKIN", "name = Tester\nsprite = TSKN\ngender = female\ndsnoway = DSTSTNO\n"},
	    {"TSKNA0", std::string(reinterpret_cast<const char *>(patch), sizeof(patch))},
	    {"TSKNB0", std::string(reinterpret_cast<const char *>(patch), sizeof(patch))},
	    {"DSTSTNO", tone},
	};
	for (int i = 0; i < 24; i++)
		lumps.push_back({"PAD" + std::to_string(i), "x"});
	return testsupport::WriteWad(path, lumps);
}

TEST_F(SoundBinary, APlayerInASkinCriesWithTheSkinsSounds)
{
	ASSERT_TRUE(WriteTesterSkin(Home / "skins.wad"));
	WriteToneFixture("\t\tif (level.maptime == 3) pawn.A_StartSound(\"*usefail\", CHAN_VOICE);\n");
	for (const char *skin : {"tester", "base"})
	{
		SCOPED_TRACE(skin);
		auto r = Run(WaveEnvironment(false, 22050, 16),
		             std::string("-file fixture skins.wad +skin ") + skin + " +map MAP01",
		             "wait 5; listsoundchannels\nwait 8; quit\n");
		ASSERT_EQ(r.Status, 0) << r.Output;
		const std::string heard =
		    std::string(skin) == "tester" ? "Tester\"1\"*usefail at" : "player\"0\"*usefail at";
		EXPECT_NE(r.Output.find(heard), std::string::npos) << r.Output;
	}
}

// A restart forgets the song of the game it ends: the add-on's MAP01 song is not sought again
// while the restarted engine sets its sound up, when the add-on is gone. The second pass runs
// the same commands on the IWAD's own MAP01, whose song has another name.
TEST_F(SoundBinary, ARestartDoesNotStartTheEndedGamesSongAgain)
{
	const std::vector<uint8_t> song = ReadWadLump(Wad, "D_RUNNIN");
	ASSERT_FALSE(song.empty());
	ASSERT_TRUE(testsupport::WriteWad(Home / "song.wad",
	                                  {{"D_GONE", std::string(song.begin(), song.end())},
	                                   {"MAPINFO", "map MAP01 \"Song\" { music = \"D_GONE\" }\n"}}));
	std::ofstream(Home / "t.cfg") << "wait 1; map MAP01\nwait 30; currentmusic\n"
	                                 "wait 31; debug_restart -iwad freedoom2.wad\nwait 120; quit\n";
	const std::string cmd = testsupport::FProgramRun("-iwad freedoom2.wad -file song.wad -exec t.cfg")
	                            .TimeLimit(120)
	                            .Home(Home)
	                            .Environment(WaveEnvironment(false, 22050, 8))
	                            .Command();
	const testsupport::FCommandResult r = testsupport::RunCommand(cmd);
	ASSERT_EQ(r.Status, 0) << r.Output;
	const size_t playing = r.Output.find("Currently playing music 'D_GONE'");
	ASSERT_NE(playing, std::string::npos) << r.Output;
	const size_t restarted = r.Output.find("S_Init: Setting up sound.", playing);
	ASSERT_NE(restarted, std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("D_GONE", restarted), std::string::npos) << r.Output;
}

// A map with sound definitions of its own reloads them all; the skins' sounds come back with them,
// there and on the next map, which reloads them again.
TEST_F(SoundBinary, ASkinsSoundsOutlastTheMapsThatReloadTheSoundDefinitions)
{
	ASSERT_TRUE(WriteTesterSkin(Home / "skins.wad"));
	std::filesystem::create_directories(Home / "local");
	std::ofstream(Home / "local/MAPINFO")
	    << "map MAP01 \"Local\" { next = \"MAP02\" sndinfo = \"LEVELSND\" }\n";
	std::ofstream(Home / "local/LEVELSND") << "local/only dspistol\n";
	auto r =
	    Run("", "-file skins.wad local +skin tester +map MAP01",
	        "wait 5; soundlist; playersounds\nwait 6; map MAP02\nwait 12; playersounds\nwait 13; quit\n");
	ASSERT_EQ(r.Status, 0) << r.Output;
	ASSERT_NE(r.Output.find(". local/only (DSPISTOL)"), std::string::npos) << "the map's own definitions\n"
	                                                                       << r.Output;
	const std::string cry = " *usefail        Tester\"1\"*usefail\n";
	const size_t first = r.Output.find(cry);
	ASSERT_NE(first, std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find(cry, first + 1), std::string::npos) << "on MAP02\n" << r.Output;
}

// A script error in a map's own sound definitions or sequences ends the game once: the console
// comes back, tells the error a single time and runs the commands that follow.
TEST_F(SoundBinary, AMapsBrokenSoundLumpEndsTheGameOnceAndTheConsoleGoesOn)
{
	struct Case
	{
		const char *what, *mapinfo, *lump;
	};
	const Case cases[] = {{"sound definitions", "sndinfo = \"LEVELSND\"", "$limit\n"},
	                      {"sound sequences", "sndseq = \"LEVELSND\"", ":Door\n play\n"}};
	for (const Case &c : cases)
	{
		std::filesystem::remove_all(Home / "local");
		std::filesystem::create_directories(Home / "local");
		std::ofstream(Home / "local/MAPINFO") << "map MAP01 \"Local\" { " << c.mapinfo << " }\n";
		std::ofstream(Home / "local/LEVELSND") << c.lump;
		auto r = Run("", "-file local", "wait 2; map MAP01; wait 5; echo still here; quit\n");
		EXPECT_EQ(r.Status, 0) << c.what << "\n" << r.Output.substr(0, 4000);
		EXPECT_EQ(testsupport::CountInOutput(r.Output, "Script error, \"local:levelsnd\""), 1u)
		    << c.what << "\n"
		    << r.Output.substr(0, 4000);
		EXPECT_NE(r.Output.find("still here\n"), std::string::npos) << c.what;
	}
}

// Loudness of the last two seconds of the mix: how many frames of the left channel are loud.
static size_t LoudFramesAtTheEnd(const testsupport::WaveData &wave)
{
	size_t loud = 0;
	const size_t from = wave.Frames() > size_t(2 * wave.Rate) ? wave.Frames() - size_t(2 * wave.Rate) : 0;
	for (size_t f = from; f < wave.Frames(); f++)
		loud += std::abs(int(wave.At(f, 0))) > 200;
	return loud;
}

namespace
{
	// Starts MAP01 of a folder add-on holding `mapinfo` and its sound definitions QUIETSND, runs
	// the console script `script`, and returns the song heard over the last two seconds, after
	// checking that `song` was the one playing.
	size_t LoudFramesOfAQuietMapRun(const std::filesystem::path &home, const std::string &environment,
	                                const std::string &mapinfo, const std::string &sndinfo,
	                                const std::string &script, const char *song)
	{
		std::filesystem::create_directories(home / "quiet");
		std::ofstream(home / "quiet/MAPINFO") << mapinfo;
		std::ofstream(home / "quiet/QUIETSND") << sndinfo;
		std::ofstream(home / "t.cfg") << script;
		const std::string cmd =
		    testsupport::FProgramRun("-iwad freedoom2.wad -nosfx -file quiet +map MAP01 -exec t.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .Environment(environment)
		        .Command();
		const testsupport::FCommandResult r = testsupport::RunCommand(cmd);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find(std::string("Currently playing music '") + song + "'"), std::string::npos)
		    << r.Output;
		const testsupport::WaveData wave = testsupport::ReadWave((home / "out.wav").string());
		EXPECT_TRUE(wave.Valid);
		if (!wave.Valid || wave.Frames() <= size_t(2 * wave.Rate))
		{
			ADD_FAILURE() << "no two seconds of sound";
			return 0;
		}
		return LoudFramesAtTheEnd(wave);
	}
} // namespace

// A map's own sound definitions are read before its song starts, so what they say of the song
// holds for it: a music volume of 0 leaves MAP01 silent (the effects are off).
TEST_F(SoundBinary, AMapsOwnMusicVolumeHoldsForItsOwnSong)
{
	const size_t loud = LoudFramesOfAQuietMapRun(
	    Home, WaveEnvironment(false, 22050, 8),
	    "map MAP01 \"Quiet\" { next = \"MAP02\" music = \"D_RUNNIN\" sndinfo = \"QUIETSND\" }\n",
	    "$musicvolume D_RUNNIN 0\n", "wait 10; currentmusic\nwait 120; quit\n", "D_RUNNIN");
	EXPECT_EQ(loud, 0u) << "MAP01's song is heard";
}

// The music tables of a map's own sound definitions go with them: the next map reloads the
// definitions without them and plays its song at its own volume, not at the factor 0 the map
// before gave that song.
TEST_F(SoundBinary, AMapsOwnMusicVolumeEndsWithTheMap)
{
	const size_t loud = LoudFramesOfAQuietMapRun(
	    Home, WaveEnvironment(false, 22050, 8),
	    "map MAP01 \"Quiet\" { next = \"MAP02\" sndinfo = \"QUIETSND\" }\n", "$musicvolume D_STALKS 0\n",
	    "wait 5; map MAP02\nwait 10; currentmusic\nwait 150; quit\n", "D_STALKS");
	EXPECT_GT(loud, size_t(22050 / 2)) << "MAP02's song is silent";
}

// The title page's music is in the mix unless -nomusic or -nosound switches it off; -nomusic
// leaves the sound effects playing (the marker at tic 20 is heard), -nosound takes the null back
// end, which writes no mix at all.
TEST_F(SoundBinary, TheTitleMusicIsHeardUnlessNoMusicOrNoSoundSwitchItOff)
{
	struct Case
	{
		const char *option;
		bool mix, music;
	};
	const Case cases[] = {{"", true, true}, {"-nomusic", true, false}, {"-nosound", false, false}};
	for (const Case &c : cases)
	{
		std::filesystem::remove(Home / "out.wav");
		std::ofstream(Home / "t.cfg") << "wait 20; playsound misc/i_pkup; snd_status\nwait 90; quit\n";
		const std::string cmd = testsupport::FProgramRun("-iwad '" + Wad + "' " + c.option + " -exec t.cfg")
		                            .TimeLimit(120)
		                            .Home(Home)
		                            .WadDir({})
		                            .Environment(WaveEnvironment(false, 22050, 8))
		                            .Command();
		const testsupport::FCommandResult r = testsupport::RunCommand(cmd);
		ASSERT_EQ(r.Status, 0) << c.option << "\n" << r.Output;
		if (!c.mix)
		{
			EXPECT_FALSE(std::filesystem::exists(Home / "out.wav")) << c.option;
			EXPECT_NE(r.Output.find("Null sound module active."), std::string::npos) << r.Output;
			continue;
		}
		const testsupport::WaveData wave = testsupport::ReadWave((Home / "out.wav").string());
		ASSERT_TRUE(wave.Valid) << c.option;
		// The marker comes at tic 20, well over half a second into the mix: anything before
		// it is the music. The pick-up sound alone is a short burst after it.
		const size_t marker = 20 * 22050 / 35;
		ASSERT_GT(wave.Frames(), marker + 22050) << c.option;
		size_t loudBefore = 0, loudAfter = 0;
		for (size_t f = 0; f < wave.Frames(); f++)
			(f < marker ? loudBefore : loudAfter) += std::abs(int(wave.At(f, 0))) > 200;
		// A slow start (the Debug build on a loaded machine) may begin the music later than the
		// marker's place in the mix, and the pick-up burst alone is a fifth of a second: half a
		// second of loud samples anywhere is the music's.
		if (c.music)
			EXPECT_GT(loudBefore + loudAfter, size_t(22050 / 2)) << "no music in the mix";
		else
			EXPECT_EQ(loudBefore, 0u) << c.option << ": music with it switched off";
		EXPECT_GT(loudAfter, 200u) << c.option << ": the marker was not heard";
	}
}

// The super shotgun's reload is heard (open, load, close) and the flashes light the view: the
// extra light rises with the shot's flash and is back at 0 once the flash is over.
TEST_F(SoundBinary, TheSuperShotgunsReloadIsHeardAndItsFlashLightsTheView)
{
	std::filesystem::create_directories(Home / "fixture");
	std::ofstream(Home / "fixture/MAPINFO") << "gameinfo { AddEventHandlers = \"LightWatch\" }\n";
	std::ofstream(Home / "fixture/KSCRIPT")
	    << "version \"4.13\"\n"
	       "class LightWatch : EventHandler\n{\n"
	       "\tint last;\n"
	       "\toverride void WorldTick()\n\t{\n"
	       "\t\tint now = players[0].extralight;\n"
	       "\t\tif (now != last) Console.Printf(\"extralight %d\", now);\n"
	       "\t\tlast = now;\n"
	       "\t}\n}\n";
	std::string script = "wait 5; give supershotgun; give shells\nwait 60; +attack\nwait 61; -attack\n";
	for (int tic = 62; tic < 160; tic++)
		script += "wait " + std::to_string(tic) + "; listsoundchannels\n";
	script += "wait 160; quit\n";
	auto r = Run(WaveEnvironment(false, 22050, 8), "-file fixture +map MAP01", script);
	ASSERT_EQ(r.Status, 0) << r.Output;
	for (const char *sound : {"weapons/sshotf", "weapons/sshoto", "weapons/sshotl", "weapons/sshotc"})
		EXPECT_NE(r.Output.find(std::string(sound) + " at ("), std::string::npos) << sound << "\n"
		                                                                          << r.Output;
	const size_t lit = r.Output.find("extralight 1");
	ASSERT_NE(lit, std::string::npos) << r.Output;
	const size_t brighter = r.Output.find("extralight 2", lit);
	ASSERT_NE(brighter, std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("extralight 0", brighter), std::string::npos) << r.Output;
}

// A playlist names its songs relative to its own folder, so a list given by its full path holds
// full paths: each opens from disk, and the first one plays.
TEST_F(SoundBinary, APlaylistGivenByItsFullPathPlaysTheSongsBesideIt)
{
	const std::vector<uint8_t> song = ReadWadLump(Wad, "D_RUNNIN");
	ASSERT_FALSE(song.empty());
	std::filesystem::create_directories(Home / "songs");
	std::ofstream(Home / "songs/runnin.mus", std::ios::binary)
	    .write(reinterpret_cast<const char *>(song.data()), std::streamsize(song.size()));
	std::ofstream(Home / "songs/list.m3u") << "runnin.mus\n";
	const std::string list = std::filesystem::absolute(Home / "songs/list.m3u").string();
	std::ofstream(Home / "t.cfg") << "wait 5; playlist \"" << list << "\"\nwait 10; currentmusic; quit\n";
	const std::string cmd = testsupport::FProgramRun("-iwad freedoom2.wad -exec t.cfg")
	                            .TimeLimit(120)
	                            .Home(Home)
	                            .Environment("ALSOFT_DRIVERS=null")
	                            .Command();
	const testsupport::FCommandResult r = testsupport::RunCommand(cmd);
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("not found"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Cannot play anything in the playlist."), std::string::npos) << r.Output;
	const std::string song_path = std::filesystem::absolute(Home / "songs/runnin.mus").string();
	EXPECT_NE(r.Output.find("Currently playing music '" + song_path + "'"), std::string::npos) << r.Output;
}
