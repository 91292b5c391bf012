// Switches and buttons on text maps whose switch textures and definitions come from a WAD built
// in the test, started by the real texture manager.
#include "worldtest_helpers.h"

#include "simulation/records/actor.h"
#include "framework/textures/animations.h"
#include "simulation/gamedata/definitionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/world/lineactivation.h"
#include "simulation/actors/lineopening.h"
#include "simulation/world/linespecials.h"
#include "simulation/world/playsimservice.h"
#include "framework/textures/palette.h"
#include "framework/utility/services/soundservice.h"
#include "simulation/world/switches.h"
#include "simulation/records/levelmeshservice.h"
#include "framework/textures/texturemanager.h"
#include <set>
#include <utility>
#include <vector>
#include "framework/textures/textureservices.h"

namespace
{
	using namespace worldtest;

	// SWA1 and SWB1 are one-frame switches (to SWA2, SWB2); SWC1 animates over SWC2 and SWC3, 4
	// tics each, and returns to SWC1; SWD1 waits 4 to 6 tics on its first frame.
	const char *const SwitchDefs = "switch doom 1 SWA1 on pic SWA2 tics 0\n"
	                               "switch doom 1 SWB1 on pic SWB2 tics 0\n"
	                               "switch doom 1 SWC1 on pic SWC2 tics 4 pic SWC3 tics 4\n"
	                               "switch doom 1 SWD1 on pic SWD2 rand 4 6 pic SWD3 tics 1\n";

	// The smallest set of lumps the texture manager can start from: 14 palettes of 256 RGB
	// colours, and flats of 64 by 64 bytes between the F_START and F_END markers. The switch
	// definitions name these flats, so a new switch needs its frames in both places.
	std::vector<testsupport::WadLump> TextureLumps()
	{
		std::vector<testsupport::WadLump> lumps = {{"PLAYPAL", std::vector<uint8_t>(768 * 14, 0)},
		                                           {"F_START", {}}};
		for (const char *name :
		     {"FLAT", "WALL", "SWA1", "SWA2", "SWB1", "SWB2", "SWC1", "SWC2", "SWC3", "SWD1", "SWD2", "SWD3"})
			lumps.push_back({name, std::vector<uint8_t>(4096, 1)});
		lumps.push_back({"F_END", {}});
		lumps.push_back({"ANIMDEFS", testsupport::Bytes(SwitchDefs)});
		return lumps;
	}

	// Passed to LoadedMap as a callback. The managers are global, so whatever an earlier load left
	// is dropped first; the game type is set before the texture system starts because the
	// definitions are written for doom.
	void StartTextures()
	{
		TexAnim.DeleteAll();
		TexMan.DeleteAll();
		gameinfo.gametype = GAMETYPE_DOOM;
		GameData_InstallDefinitionService();
		V_InitPalette();
		R_InitTextureSystem();
	}

	// Two rooms; the wall between them (line 0) shows `top`, `middle` and `bottom` on its front,
	// and room 1 is tagged 1 with `special` on the wall.
	std::string SwitchMap(const std::string &top, const std::string &middle, const std::string &bottom)
	{
		std::string text = RowMap({{}, {.floor = 16, .ceiling = 96, .tag = 1}});
		const std::string first = "texturemiddle = \"WALL\";";
		text.replace(text.find(first), first.size(),
		             "texturetop = \"" + top + "\"; texturemiddle = \"" + middle + "\"; texturebottom = \"" +
		                 bottom + "\";");
		return text;
	}

	class Switches : public ::testing::Test
	{
	protected:
		void TearDown() override
		{
			R_UninstallTextureServices();
			TexAnim.DeleteAll();
			TexMan.DeleteAll();
		}
		// A part given as "-" has no texture.
		std::unique_ptr<LoadedMap> Load(const std::string &top, const std::string &middle = "-",
		                                const std::string &bottom = "-")
		{
			return std::make_unique<LoadedMap>(SwitchMap(top, middle, bottom),
			                                   worldtest::MapFiles{{}, TextureLumps(), StartTextures});
		}
		static int Tex(const char *name) { return TexMan.CheckForTexture(name, ETextureUse::Wall, 3); }
		static int Part(LoadedMap &map, int part)
		{
			return map->lines[0].sidedef[0]->GetTexture(part).GetIndex();
		}
		// A snapshot of the running buttons. Ticking may end a button, so the list has to be
		// fetched again after a tic rather than kept.
		static std::vector<DActiveButton *> Buttons(LoadedMap &map)
		{
			std::vector<DActiveButton *> out;
			TThinkerIterator<DActiveButton> it(map.get());
			while (DActiveButton *b = it.Next())
				out.push_back(b);
			return out;
		}
	};
} // namespace

TEST_F(Switches, TopAndBottomSwitchesFlipOnlyTheTop)
{
	auto map = Load("SWA1", "-", "SWB1");
	ASSERT_GT(Tex("SWA1"), 0);
	ASSERT_EQ(Part(*map, SIDE_TOP), Tex("SWA1"));
	// Starts true so that the check below proves the call wrote false.
	bool quest = true;
	// The flipped part reaches the level mesh.
	struct FSideNotices : UpdateLevelMesh
	{
		std::vector<std::pair<Side *, int>> Sides;
		void SideTextureChanged(Side *side, int part) override { Sides.emplace_back(side, part); }
	} notices;
	// The listener is a local, so it is installed just around the call and removed before any
	// assertion can leave the test.
	LevelMeshUpdates.Install(&notices);
	EXPECT_TRUE(ChangeSwitchTexture((*map)->lines[0].sidedef[0], false, 62, &quest));
	LevelMeshUpdates.Install(nullptr);
	// Exactly one notice: the bottom switch was neither flipped nor reported.
	EXPECT_EQ(notices.Sides, (std::vector<std::pair<Side *, int>>{{(*map)->lines[0].sidedef[0], SIDE_TOP}}));
	EXPECT_FALSE(quest);
	EXPECT_EQ(Part(*map, SIDE_TOP), Tex("SWA2"));
	EXPECT_EQ(Part(*map, SIDE_BOTTOM), Tex("SWB1"));
	// One frame, used once: nothing to animate.
	EXPECT_TRUE(Buttons(*map).empty());
}

TEST_F(Switches, ASideWithoutSwitchesChangesNothing)
{
	auto map = Load("WALL", "WALL", "WALL");
	bool quest = true;
	EXPECT_FALSE(ChangeSwitchTexture((*map)->lines[0].sidedef[0], true, 62, &quest));
	EXPECT_FALSE(quest);
	EXPECT_EQ(Part(*map, SIDE_TOP), Tex("WALL"));
	EXPECT_TRUE(Buttons(*map).empty());
}

TEST_F(Switches, UseAgainWaitsThirtyFiveTicsAndReturns)
{
	auto map = Load("-", "SWA1");
	// With use-again true the flip leaves a button behind, which counts the tics until the old
	// texture returns.
	EXPECT_TRUE(ChangeSwitchTexture((*map)->lines[0].sidedef[0], true, 62));
	EXPECT_EQ(Part(*map, SIDE_MID), Tex("SWA2"));
	ASSERT_EQ(Buttons(*map).size(), 1u);
	// One tic short of the 35, to pin the exact tic of the return.
	map->Tick(34);
	EXPECT_EQ(Part(*map, SIDE_MID), Tex("SWA2"));
	map->Tick();
	EXPECT_EQ(Part(*map, SIDE_MID), Tex("SWA1"));
	EXPECT_TRUE(Buttons(*map).empty());
}

TEST_F(Switches, AQuickSecondUseCutsTheWaitToOneTic)
{
	auto map = Load("SWA1");
	Side *side = (*map)->lines[0].sidedef[0];
	EXPECT_TRUE(ChangeSwitchTexture(side, true, 62));
	map->Tick(5);
	// The first button still has 30 of its 35 tics to go. The second use starts no other one but
	// sets that timer to 1, so the next tic flips the texture back.
	EXPECT_TRUE(ChangeSwitchTexture(side, true, 62));
	auto buttons = Buttons(*map);
	ASSERT_EQ(buttons.size(), 1u);
	EXPECT_EQ(buttons[0]->m_Timer, 1u);
	map->Tick();
	EXPECT_EQ(Part(*map, SIDE_TOP), Tex("SWA1"));
	EXPECT_TRUE(Buttons(*map).empty());
}

// The clicks as the sound engine hears them: at the line's middle, on channel 2 at the
// listener's height, full volume, attenuation 3; the quick second use makes none.
TEST_F(Switches, ClicksAreHeardAtTheLinesMiddleAndTheQuickSecondUseIsSilent)
{
	struct FClick
	{
		FLevelLocals *Level;
		DVector3 Pos;
		int Channel, Flags, Sound;
		double Volume, Attenuation;
	};
	class FHeardClicks : public FNullSoundService
	{
	public:
		// Distinct numbers for the two clicks, and 0 for other names, let the test tell from the
		// number which sound was asked for.
		int FindSound(const char *name) override
		{
			const std::string text = name != nullptr ? name : "";
			return text == "switches/normbutn" ? 1 : text == "switches/exitbutn" ? 2 : 0;
		}
		void StartSoundAtPoint(FLevelLocals *level, const DVector3 &pos, int channel, int flags, int soundid,
		                       double volume, double attenuation) override
		{
			Clicks.push_back({level, pos, channel, flags, soundid, volume, attenuation});
		}
		std::vector<FClick> Clicks;
	} heard;
	auto map = Load("SWA1");
	// Installed after the load, so that only the clicks of the uses below are recorded.
	SoundService.Install(&heard);
	Side *side = (*map)->lines[0].sidedef[0];
	const Line &line = (*map)->lines[0];
	const DVector2 middle = line.v1->p + line.delta * 0.5;
	// Special 243 is one of the exit specials, so this first click is the exit button's.
	EXPECT_TRUE(ChangeSwitchTexture(side, true, 243));
	map->Tick(5);
	EXPECT_TRUE(ChangeSwitchTexture(side, true, 243));
	map->Tick();
	SoundService.Install(nullptr);
	// Three events but two clicks: the first use, then the return on the tic after the silent
	// second use.
	ASSERT_EQ(heard.Clicks.size(), 2u);
	EXPECT_EQ(heard.Clicks[0].Sound, 2);
	EXPECT_EQ(heard.Clicks[1].Sound, 1) << "the return clicks the normal button";
	for (const FClick &click : heard.Clicks)
	{
		EXPECT_EQ(click.Level, map->get());
		EXPECT_EQ(click.Pos.X, middle.X);
		EXPECT_EQ(click.Pos.Y, middle.Y);
		EXPECT_EQ(click.Channel, 2);
		EXPECT_EQ(click.Flags, 8);
		EXPECT_EQ(click.Volume, 1.0);
		EXPECT_EQ(click.Attenuation, 3.0);
	}
}

TEST_F(Switches, AnAnimatedSwitchPlaysItsFramesOnce)
{
	auto map = Load("SWC1");
	EXPECT_TRUE(ChangeSwitchTexture((*map)->lines[0].sidedef[0], false, 62));
	EXPECT_EQ(Part(*map, SIDE_TOP), Tex("SWC2"));
	// The flip itself shows SWC2, which lasts 4 tics: still there after 3, replaced by SWC3 on the
	// fourth.
	map->Tick(3);
	EXPECT_EQ(Part(*map, SIDE_TOP), Tex("SWC2"));
	map->Tick();
	EXPECT_EQ(Part(*map, SIDE_TOP), Tex("SWC3"));
	// The last frame of a switch that does not repeat ends the button there.
	EXPECT_TRUE(Buttons(*map).empty());
}

TEST_F(Switches, ARandomFrameWaitsItsMinimumPlusLessThanTheRange)
{
	std::set<uint32_t> waits;
	auto map = Load("SWD1");
	// The definition "rand 4 6" must yield 4, 5 and 6 and nothing else. With 40 even draws, one of
	// the three values would be missed less than once in a million runs.
	for (int i = 0; i < 40; i++)
	{
		(*map)->lines[0].sidedef[0]->SetTexture(SIDE_TOP, FTexHandle(Tex("SWD1")));
		ASSERT_TRUE(ChangeSwitchTexture((*map)->lines[0].sidedef[0], false, 62));
		auto buttons = Buttons(*map);
		ASSERT_EQ(buttons.size(), 1u);
		waits.insert(buttons[0]->m_Timer);
		// Removes the button before the next round, which expects to find only its own. The
		// texture is put back for the same reason: the flip has to start from SWD1.
		buttons[0]->Destroy();
	}
	EXPECT_EQ(waits, (std::set<uint32_t>{4, 5, 6}));
}

TEST_F(Switches, ExitSpecialsClickTheExitButton)
{
	auto map = Load("SWA1");
	const FSwitchSide *def = TexAnim.FindSwitch(Tex("SWA1"));
	ASSERT_NE(def, nullptr);
	for (int special : {74, 75, 243, 244})
		EXPECT_STREQ(SwitchSoundName(def, special), "switches/exitbutn") << special;
	// Zero is a line without a special, and 242 sits just below the exit special 243.
	for (int special : {0, 62, 242})
		EXPECT_STREQ(SwitchSoundName(def, special), "switches/normbutn") << special;
}

TEST_F(Switches, UsingTheLineFlipsItsSwitchAndRepeatsStartAButton)
{
	std::string text = SwitchMap("SWA1", "-", "-");
	// A replaced length of 0 makes this an insertion ahead of the first repeatspecial. arg0 = 1 is
	// the tag of room 1, the sector the special acts on.
	text.replace(text.find("repeatspecial = true;"), 0, "special = 20; arg0 = 1; arg1 = 8; arg2 = 8; ");
	LoadedMap map(text, worldtest::MapFiles{{}, TextureLumps(), StartTextures});
	ASSERT_EQ(map->lines[0].special, 20);
	EXPECT_TRUE(map->lines[0].Activate(nullptr, 0, SPAC_Use));
	EXPECT_EQ(Part(map, SIDE_TOP), Tex("SWA2"));
	// The line repeats, so its switch gets a button that will flip it back.
	EXPECT_EQ(Buttons(map).size(), 1u);
}

TEST_F(Switches, ReachIsFreeWithoutTheCheckFlags)
{
	auto map = Load("SWA1");
	AActor *user = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
	// Takes the actor out of the garbage collector's hands; from here on the test owns it and
	// deletes it at the end.
	user->Release();
	user->pos = DVector3(64, 64, 5000);
	user->Height = 56;
	EXPECT_TRUE(CheckSwitchRange(user, &(*map)->lines[0], 0));
	// With the flag the user far above the room is out of reach (the null line opening counts
	// every wall as one-sided).
	(*map)->lines[0].flags |= ML_CHECKSWITCHRANGE;
	EXPECT_FALSE(CheckSwitchRange(user, &(*map)->lines[0], 0));
	user->pos.Z = 0;
	EXPECT_TRUE(CheckSwitchRange(user, &(*map)->lines[0], 0));
	delete user;
}

namespace
{
	std::string ButtonDigest(LoadedMap &map)
	{
		std::string text = Digest(map);
		const Side *side = map->lines[0].sidedef[0];
		for (int part = 0; part < 3; part++)
			text += std::to_string(side->GetTexture(part).GetIndex()) + ",";
		TThinkerIterator<DActiveButton> it(map.get());
		while (DActiveButton *b = it.Next())
			text += std::to_string(b->m_Frame) + ":" + std::to_string(b->m_Timer) + ":" +
			        std::to_string(b->m_bFlippable) + std::to_string(b->m_bReturning) + " ";
		return text;
	}

	// The side textures are the level's, not the thinkers': the saved game carries them.
	void CopySides(LoadedMap &from, LoadedMap &to)
	{
		// Sides are matched by index, so both maps must come from the same text.
		for (unsigned i = 0; i < from->sides.Size(); i++)
			for (int part = 0; part < 3; part++)
				to->sides[i].SetTexture(part, from->sides[i].GetTexture(part));
	}
} // namespace

TEST_F(Switches, AButtonSavedMidRunPlaysOnTheSameInAFreshLoad)
{
	// SWA1 covers a button that just waits to return, SWC1 one that is saved inside a 4-tic frame.
	for (const char *tex : {"SWA1", "SWC1"})
	{
		SCOPED_TRACE(tex);
		auto saved = Load(tex);
		auto loaded = Load(tex);
		ASSERT_TRUE(ChangeSwitchTexture((*saved)->lines[0].sidedef[0], true, 62));
		saved->Tick(2);
		SaveAndLoad(*saved, *loaded);
		CopySides(*saved, *loaded);
		EXPECT_EQ(ButtonDigest(*loaded), ButtonDigest(*saved));
		// Equal digests would also come from two maps without buttons, so this makes sure one was
		// really loaded.
		ASSERT_EQ(Buttons(*loaded).size(), 1u);
		// 200 tics run well past the 35-tic wait, so the return of SWA1 and the end of its button
		// are compared too.
		for (int tic = 0; tic < 200; tic++)
		{
			saved->Tick();
			loaded->Tick();
			ASSERT_EQ(ButtonDigest(*loaded), ButtonDigest(*saved)) << tic;
		}
	}
}

TEST_F(Switches, ASavedPartOrFrameOutOfRangeDropsTheButton)
{
	// Parts run from 0 to 2, and SWC1 has two frames after its first texture, so each edit points
	// outside what the button may index.
	for (const char *edit : {"\"part\": 3", "\"frame\": 7", "\"frame\": -2"})
	{
		SCOPED_TRACE(edit);
		auto saved = Load("SWC1");
		auto loaded = Load("SWC1");
		ASSERT_TRUE(ChangeSwitchTexture((*saved)->lines[0].sidedef[0], true, 62));
		std::string text;
		{
			FLevelSerializer arc(saved->get());
			arc.SoundsByName = true;
			ASSERT_TRUE(arc.OpenWriter(false));
			(*saved)->Thinkers.SerializeThinkers(arc, false);
			// The text is copied out while the writer is still open, and the writer is gone before
			// the reader below starts.
			text = arc.GetOutput();
			arc.Close();
		}
		// The key with its quotes and colon, such as "part":, without the value.
		const std::string key = std::string(edit).substr(0, std::string(edit).find(':') + 1);
		const size_t at = text.find(key);
		ASSERT_NE(at, std::string::npos) << text;
		// The saved value is a plain number, so it ends at the next comma or closing brace. Key
		// and value are then replaced together.
		const size_t end = text.find_first_of(",}", at);
		text.replace(at, end - at, edit);
		FLevelSerializer arc(loaded->get());
		arc.SoundsByName = true;
		ASSERT_TRUE(arc.OpenReader(text.c_str(), text.size()));
		// The objects are read before the thinkers, which may refer to them.
		arc.ReadObjects(false);
		(*loaded)->Thinkers.SerializeThinkers(arc, false);
		arc.Close();
		loaded->Tick();
		EXPECT_TRUE(Buttons(*loaded).empty());
	}
}

namespace
{
	// The play simulation's line opening, as the actors will provide it.
	class OpeningService : public FNullPlaySimService
	{
	public:
		// Hands the real opening to the switch range check: the range as the result, top and
		// bottom through the pointers.
		double LineOpening(AActor *actor, const Line *line, const DVector2 &pos, double *top,
		                   double *bottom) override
		{
			FLineOpening open;
			const double range = P_LineOpening(open, actor, line, pos);
			*top = open.top;
			*bottom = open.bottom;
			return range;
		}
	};
} // namespace

TEST_F(Switches, AnUpperSwitchLevelWithTheOpeningNeedsTheCompatOption)
{
	// Room 1's ceiling at 96 tops the opening; a user 56 high whose top is exactly there reaches
	// the upper switch only under compat_checkswitchrange.
	auto map = Load("SWA1");
	OpeningService service;
	// The service is a local declared after the map and so dies before it; it must be uninstalled
	// by hand at the end of the test.
	PlaySimService.Install(&service);
	AActor *user = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
	user->Release();
	user->Height = 56;
	user->angle = 0;
	Line *line = &(*map)->lines[0];
	line->flags |= ML_CHECKSWITCHRANGE;
	struct Case
	{
		double z;
		bool compat, reached;
	};
	// The user's top is z + 56. At z = 40 it is 96, level with the opening, and the option
	// decides; 41 gives 97 and reaches without it; 39 gives 95 and fails even with it.
	for (const Case &c :
	     {Case{40, false, false}, Case{40, true, true}, Case{41, false, true}, Case{39, true, false}})
	{
		SCOPED_TRACE(c.z);
		user->pos = DVector3(64, 64, c.z);
		(*map)->compatflags2 = c.compat ? 128 : 0;
		EXPECT_EQ(CheckSwitchRange(user, line, 0), c.reached);
	}
	// The optional position stands in for the user's.
	const DVector3 from(64, 64, 41);
	// At height 0 the user's own top is 56, far below the switch, so only the position passed in,
	// with its top at 97, can make the check succeed.
	user->pos.Z = 0;
	(*map)->compatflags2 = 0;
	EXPECT_TRUE(CheckSwitchRange(user, line, 0, &from));
	PlaySimService.Install(nullptr);
	delete user;
}

// Breaking glass always opens the pane and forgets its special; only a switch texture to break
// makes it count, and without shards asked for nothing is spawned.
TEST_F(Switches, GlassBreakOpensThePaneAndFlipsItsSwitch)
{
	for (const bool pane : {true, false})
	{
		auto map = Load("-", pane ? "SWA1" : "WALL");
		Line &line = (*map)->lines[0];
		// Both flags are set first so that the check below shows them being cleared.
		line.flags |= ML_BLOCKING | ML_BLOCKEVERYTHING;
		line.special = 49;
		EXPECT_EQ(ExecuteSpecial(map->get(), 49, &line, nullptr, false, 1, 0, 0, 0, 0), 0);
		EXPECT_EQ(line.flags & (ML_BLOCKING | ML_BLOCKEVERYTHING), 0u) << pane;
		EXPECT_EQ(line.special, 0) << pane;
		// The pane with a switch texture shows its next frame; the plain one keeps WALL although
		// it was opened as well.
		EXPECT_EQ(Part(*map, SIDE_MID), Tex(pane ? "SWA2" : "WALL")) << pane;
	}
}
