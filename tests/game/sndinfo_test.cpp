// The SNDINFO language on a mounted folder of lumps: a table of definitions and what each leaves
// in the sound table, the loop check's messages, and the player-sound fall-backs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/sound/soundrenderer.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "game/gameflow.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamesound/doomsoundengine.h"
#include "simulation/gamesound/sndinfo.h"
#include "commandrun.h"
#include "declaredcvars.h"

namespace
{
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	class SndInfoTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			Root = std::filesystem::temp_directory_path() / ("tarvex_sndinfo_" + std::to_string(getpid()));
			OldPrint = SetPrintStringHook(Capture);
			Printed.clear();
			OldGame = gameinfo.gametype;
			gameinfo.gametype = GAMETYPE_DOOM;
			TheSoundEngine = new DoomSoundEngine;
			// The tests mount no IWAD: where an earlier start-up left its place, the add-ons'
			// files would count as the IWAD's.
			fileSystem.IwadFirstFile = fileSystem.IwadLastFile = -1;
		}
		void TearDown() override
		{
			delete TheSoundEngine;
			TheSoundEngine = nullptr;
			SetPrintStringHook(OldPrint);
			gameinfo.gametype = OldGame;
			fileSystem.Clear();
			std::filesystem::remove_all(Root);
		}
		// Mounts SNDINFO with three Doom sounds (dsone, dstwo, dsthree) and loads it; the error
		// text when loading failed.
		std::string Load(const std::string &sndinfo)
		{
			std::filesystem::remove_all(Root);
			std::filesystem::create_directories(Root / "sounds");
			std::ofstream(Root / "SNDINFO") << sndinfo;
			for (const char *name : {"dsone", "dstwo", "dsthree", "dsempty"})
			{
				std::ofstream(Root / "sounds" / (std::string(name) + ".lmp"), std::ios::binary)
				    << std::string("\x03\x00\x11\x2b\x02\x00\x00\x00\x90\x90", 10);
			}
			TDynArray<FString> files;
			files.Push(FString(Root.string().c_str()));
			EXPECT_TRUE(fileSystem.Initialize(files));
			try
			{
				S_LoadSndInfo(false);
			}
			catch (const CEngineError &err)
			{
				return err.what();
			}
			return "";
		}
		FSoundInfo *Sfx(const char *name)
		{
			int id = TheSoundEngine->FindSound(name);
			return id > 0 ? TheSoundEngine->GetSfx(id) : nullptr;
		}
		int Lump(const char *name) { return fileSystem.CheckNumForName(name, FileSys::Sounds); }

		std::filesystem::path Root;
		PrintStringFunc OldPrint = nullptr;
		int OldGame = 0;
	};

	TEST_F(SndInfoTest, DefinitionsLeaveWhatEachCommandSays)
	{
		ASSERT_EQ(Load("a dsone\n"
		               "$limit a 300\n"
		               "b dstwo\n"
		               "$limit b -1\n"
		               "$pitchshift a 9\n"
		               "$random single { b }\n"
		               "$random pair { a b }\n"
		               "$alias forward later\n"
		               "later dsthree\n"
		               "$singular b\n"
		               "$volume a 0.25\n"
		               "$attenuation a 2\n"
		               "$pitchset b 0.5 1.5\n"
		               "$rolloff * linear 200 1200\n"
		               "$rolloff a log 10 0.5\n"
		               "a dstwo\n"),
		          "");
		FSoundInfo *a = Sfx("a");
		ASSERT_NE(a, nullptr);
		EXPECT_EQ(a->NearLimit, 255);
		EXPECT_EQ(a->PitchMask, 127);
		EXPECT_FLOAT_EQ(a->Volume, 0.25f);
		EXPECT_FLOAT_EQ(a->Attenuation, 2.f);
		EXPECT_EQ(a->Rolloff.RolloffType, ROLLOFF_Log);
		// Defined twice: the first id, the second lump.
		EXPECT_EQ(TheSoundEngine->FindSound("a"), 1);
		EXPECT_EQ(a->LumpNum, Lump("dstwo"));
		FSoundInfo *b = Sfx("b");
		EXPECT_EQ(b->NearLimit, 0);
		EXPECT_TRUE(b->Singular);
		EXPECT_FLOAT_EQ(b->PitchMin, 0.5f);
		EXPECT_FLOAT_EQ(b->PitchMax, 1.5f);
		FSoundInfo *single = Sfx("single");
		EXPECT_FALSE(single->IsChoiceHeader);
		EXPECT_EQ(single->Link, TheSoundEngine->FindSound("b"));
		EXPECT_TRUE(Sfx("pair")->IsChoiceHeader);
		FSoundInfo *forward = Sfx("forward");
		EXPECT_EQ(forward->Link, TheSoundEngine->FindSound("later"));
		EXPECT_FALSE(Sfx("later")->Tentative);
		EXPECT_EQ(Sfx("later")->LumpNum, Lump("dsthree"));
		FRolloffSettings &def = TheSoundEngine->GetDefaultRolloff();
		EXPECT_EQ(def.RolloffType, ROLLOFF_Linear);
		EXPECT_FLOAT_EQ(def.MinDistance, 200.f);
		EXPECT_FLOAT_EQ(def.MaxDistance, 1200.f);
		EXPECT_EQ(Printed, "");
	}

	TEST_F(SndInfoTest, ACutscenesSoundNumberIsAResourceIdNotAPlaceInTheTable)
	{
		ASSERT_EQ(Load("a dsone\nb dstwo\n"), "");
		// SNDINFO gives no sound a resource id: a MAPINFO cutscene's number finds none, however
		// many sounds the table holds, while a name finds its sound.
		FCutsceneDef def;
		def.soundid = TheSoundEngine->FindSound("b");
		ASSERT_GT(def.soundid, 0);
		EXPECT_EQ(G_CutsceneSound(def), 0);
		def.sound = "b";
		EXPECT_EQ(G_CutsceneSound(def), TheSoundEngine->FindSound("b"));
	}

	TEST_F(SndInfoTest, TheFirstDefinitionDecidesAboutTheEqualsSign)
	{
		ASSERT_EQ(Load("a dsone\nb = c dstwo\n"), "");
		// Without "=" in the first line a later "=" is the lump name, which does not exist.
		EXPECT_EQ(Sfx("b")->LumpNum, -1);
		EXPECT_EQ(Sfx("c")->LumpNum, Lump("dstwo"));
		EXPECT_NE(Load("a = dsone\nb dstwo\n"), "");
		ASSERT_EQ(Load("a = dsone\nb = dstwo\n"), "");
		EXPECT_EQ(Sfx("b")->LumpNum, Lump("dstwo"));
	}

	// A definition that lost its lump name is named at its own line, not where the shifted pairs
	// first clash.
	TEST_F(SndInfoTest, ADefinitionWithoutItsLumpIsNamedAtItsOwnLine)
	{
		Load("a dsone\nlost\nb dstwo\nc dsthree\n");
		const size_t at =
		    Printed.find("Sound 'lost' has no lump name on its line; 'b' of line 3 is taken as its lump");
		ASSERT_NE(at, std::string::npos) << Printed;
		EXPECT_NE(Printed.rfind("line 2:", at), std::string::npos) << Printed;
		EXPECT_EQ(testsupport::CountInOutput(Printed, "has no lump name"), 1u) << Printed;
		Printed.clear();
		ASSERT_EQ(Load("a dsone\nb dstwo\n"), "");
		EXPECT_EQ(Printed.find("has no lump name"), std::string::npos) << Printed;
	}

	TEST_F(SndInfoTest, AliasLoopsAreDisabledWithTheirMessages)
	{
		ASSERT_EQ(Load("$alias a b\n$alias b a\nc dsone\n"), "");
		EXPECT_NE(Printed.find("\x1cGrecursive sound $alias found for a:\n\x1cI    -> b\n"),
		          std::string::npos)
		    << Printed;
		EXPECT_NE(Printed.find("\x1cGSound a has been disabled\n"), std::string::npos);
		EXPECT_NE(Printed.find("\x1cGSound b has been disabled\n"), std::string::npos);
		EXPECT_EQ(Sfx("a")->Link, 0);
		EXPECT_EQ(Sfx("c")->Link, -1);
		// A disabled sound starts nothing and the walk ends.
		EXPECT_EQ(TheSoundEngine->StartSound(SOURCE_None, nullptr, nullptr, 0, 0,
		                                     TheSoundEngine->FindSound("a"), 1.f, 0.f),
		          nullptr);
	}

	// $musicalias replaces a song's name when the game asks for it; None silences it. An alias to a
	// song that does not exist is dropped, and so is one whose song an add-on loaded after the
	// definitions brings itself.
	TEST_F(SndInfoTest, MusicAliasesReplaceSongsUnlessAnAddOnBringsItsOwn)
	{
		std::filesystem::remove_all(Root);
		std::filesystem::path base = Root / "base", addon = Root / "addon";
		std::filesystem::create_directories(base / "music");
		std::filesystem::create_directories(addon / "music");
		std::ofstream(base / "SNDINFO") << "$musicalias d_one d_two\n"
		                                   "$musicalias d_gone None\n"
		                                   "$musicalias d_bad d_missing\n"
		                                   "$musicalias d_late d_two\n";
		for (auto path :
		     {base / "music" / "d_one.mid", base / "music" / "d_two.mid", addon / "music" / "d_late.mid"})
			std::ofstream(path, std::ios::binary) << "MThd";
		TDynArray<FString> files;
		files.Push(FString(base.string().c_str()));
		files.Push(FString(addon.string().c_str()));
		ASSERT_TRUE(fileSystem.Initialize(files));
		S_LoadSndInfo(false);
		int order = 3;
		EXPECT_STREQ(S_LookupMusicName("d_one", order).GetText(), "d_two");
		EXPECT_STREQ(S_LookupMusicName("/D_ONE", order).GetText(), "d_two");
		EXPECT_EQ(order, 3);
		EXPECT_STREQ(S_LookupMusicName("d_gone", order).GetText(), "");
		EXPECT_EQ(order, -1);
		EXPECT_STREQ(S_LookupMusicName("d_bad", order).GetText(), "d_bad");
		EXPECT_STREQ(S_LookupMusicName("d_late", order).GetText(), "d_late");
		EXPECT_STREQ(S_LookupMusicName("d_two", order).GetText(), "d_two");
		// A reload starts from no aliases.
		std::ofstream(base / "SNDINFO", std::ios::trunc) << "\n";
		files.Clear();
		files.Push(FString(base.string().c_str()));
		ASSERT_TRUE(fileSystem.Initialize(files));
		S_LoadSndInfo(false);
		EXPECT_STREQ(S_LookupMusicName("d_one", order).GetText(), "d_one");
	}

	TEST_F(SndInfoTest, OnlyTheRunningGamesBlocksAreRead)
	{
		ASSERT_EQ(Load("$ifheretic\nh dsone\n$endif\n$ifdoom\nd dsone\n$endif\n$ifhexen\nx dsone\n$endif\n"),
		          "");
		EXPECT_EQ(Sfx("h"), nullptr);
		EXPECT_EQ(Sfx("x"), nullptr);
		EXPECT_NE(Sfx("d"), nullptr);
	}

	TEST_F(SndInfoTest, PlayerSoundsFallBackToTheMaleListThenTheDefaultClass)
	{
		ASSERT_EQ(Load("$playersound player male *pain dsone\n"
		               "$playersound player male *death dstwo\n"
		               "$playersound other male *pain dsthree\n"
		               "$playersound other female *grunt dsthree\n"
		               "$playersound player male *gasp dsempty\n"),
		          "");
		int pain = TheSoundEngine->FindSound("*pain");
		int death = TheSoundEngine->FindSound("*death");
		ASSERT_GT(pain, 0);
		auto lumpOf = [](int id) { return TheSoundEngine->GetSfx(id)->LumpNum; };
		EXPECT_EQ(lumpOf(S_LookupPlayerSound("player", 1, pain)), Lump("dsone"));
		EXPECT_EQ(lumpOf(S_LookupPlayerSound("other", 1, pain)), Lump("dsthree"));
		EXPECT_EQ(lumpOf(S_LookupPlayerSound("other", 1, death)), Lump("dstwo"));
		EXPECT_EQ(lumpOf(S_LookupPlayerSound("nosuchclass", 0, pain)), Lump("dsone"));
		int gasp = S_LookupPlayerSound("player", 0, TheSoundEngine->FindSound("*gasp"));
		EXPECT_TRUE(S_SoundFlags(gasp) & SND_PlayerSilent);
		// A player-sound name cannot become a plain sound.
		EXPECT_NE(Load("$playersound player male *pain dsone\n*pain dstwo\n")
		              .find("Sounds that are reserved for players cannot be reassigned"),
		          std::string::npos);
		EXPECT_NE(Load("plain dsone\n$playersound player male plain dstwo\n")
		              .find("plain has already been used for a non-player sound."),
		          std::string::npos);
	}
	// A list number is 16 bits: 65,535 class lists are kept, and one more is an error naming the
	// limit, where it silently gave the Doom player another class's sounds.
	TEST_F(SndInfoTest, PlayerSoundListsPastTheirNumbersAreAnError)
	{
		std::string lists = "$playersound player male *hostile dsone\n";
		for (int i = 1; i < 65535; i++)
			lists += "$playersound c" + std::to_string(i) + " male *hostile dstwo\n";
		ASSERT_EQ(Load(lists), "");
		const int hostile = TheSoundEngine->FindSound("*hostile");
		EXPECT_EQ(TheSoundEngine->GetSfx(S_LookupPlayerSound("player", 0, hostile))->LumpNum, Lump("dsone"));
		const std::string error = Load(lists + "$playersound c65535 male *hostile dstwo\n");
		EXPECT_NE(error.find("More than 65535 player sound lists"), std::string::npos) << error;
		EXPECT_NE(error.find("line 65536"), std::string::npos) << error;
	}
} // namespace
