// The sound sequence nodes on text maps: the movers' sequences heard through a recording sound
// service (the door's open and close sounds, the lift's start and stop), the script commands
// that wait, repeat and choose, the corrupt ends, and a node saved mid-sequence.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/utility/services/soundservice.h"
#include "simulation/records/levelserializer.h"
#include "simulation/world/sndseqdefs.h"
#include "simulation/world/sndseqnodes.h"
#include "worldtest_helpers.h"

using worldtest::LoadedMap;
using worldtest::RowMap;
using worldtest::Special;

namespace
{
	constexpr int Door_Raise = 12, Plat_DownWaitUpStay = 62, Floor_LowerByValue = 20;

	const char *const SoundNames[] = {"doors/dr1_open", "doors/dr1_clos", "doors/dr2_open", "doors/dr2_clos",
	                                  "plats/pt1_strt", "plats/pt1_stop", "plats/pt1_mid",  "test/a",
	                                  "test/b",         "test/c"};

	// A sound service with the names above as ids 1 to 10; every sound lasts `Length` tics
	// (loops for ever) and the log lists the starts as "tic name channel".
	class FRecordingSounds : public FNullSoundService
	{
	public:
		struct Playing
		{
			const void *source;
			int channel, id, left;
		};
		int FindSound(const char *name) override
		{
			for (int i = 0; i < int(std::size(SoundNames)); i++)
				if (name != nullptr && strcasecmp(name, SoundNames[i]) == 0) return i + 1;
			return 0;
		}
		const char *SoundName(int id) override
		{
			return id >= 1 && id <= int(std::size(SoundNames)) ? SoundNames[id - 1] : nullptr;
		}
		void StartSectorSound(Sector *sector, int channel, int flags, int id, double volume, double) override
		{
			Log.push_back(std::to_string(Tic) + " " + (SoundName(id) ? SoundName(id) : "?") + " " +
			              std::to_string(channel));
			Flags.push_back(flags);
			Volumes.push_back(volume);
			Live.push_back({sector, channel, id, (flags & 0x100) ? 1 << 30 : Length});
		}
		void StopSectorSound(Sector *sector, int channel) override
		{
			Stops++;
			std::erase_if(Live, [&](const Playing &p) { return p.source == sector && p.channel == channel; });
		}
		bool IsSectorPlayingSomething(Sector *sector, int id) override
		{
			for (const Playing &p : Live)
				if (p.source == sector && (id < 1 || p.id == id)) return true;
			return false;
		}
		void Advance()
		{
			Tic++;
			for (Playing &p : Live)
				p.left--;
			std::erase_if(Live, [](const Playing &p) { return p.left <= 0; });
		}

		int Tic = 0, Length = 10, Stops = 0;
		std::vector<std::string> Log;
		std::vector<int> Flags;
		std::vector<double> Volumes;
		std::vector<Playing> Live;
	};

	const char *const Definitions = R"(
:DoorOpenNormal
	playuntildone doors/dr1_open
	nostopcutoff
end
:DoorCloseNormal
	playuntildone doors/dr1_clos
	nostopcutoff
end
:DoorOpenBlazing
	playuntildone doors/dr2_open
	nostopcutoff
end
:DoorCloseBlazing
	playuntildone doors/dr2_clos
	nostopcutoff
end
[DoorNormal
	0 DoorOpenNormal
	1 DoorCloseNormal
	2 DoorOpenBlazing
	3 DoorCloseBlazing
]
:Platform
	playuntildone plats/pt1_strt
	stopsound plats/pt1_stop
end
:Floor
	playloop plats/pt1_mid 8
	stopsound plats/pt1_stop
end
:Once
	delayonce 5
	play test/a
end
:Spin
	play test/a
	restart
end
:Choose
	volume 50
	randomsequence
	play test/c
end
:Loud
	playrepeat test/b
end
:NoRange
	volumerand 40 40
	play test/a
end
)";

	class SndSeqNodes : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			SoundService.Install(&Sounds);
			S_ClearSndSeq();
			S_ParseSndSeqText("SNDSEQ", Definitions, strlen(Definitions));
		}
		void TearDown() override
		{
			S_ClearSndSeq();
			SoundService.Install(nullptr);
		}
		// One game tic: the movers, then the nodes, then the sounds' clock.
		void Tick(LoadedMap &map, int tics = 1)
		{
			for (int i = 0; i < tics; i++)
			{
				map.Tick();
				S_UpdateActiveSequences(map.get());
				Sounds.Advance();
			}
		}
		int Nodes(LoadedMap &map)
		{
			int n = 0;
			for (DSeqNode *node = S_FirstSequenceNode(map.get()); node != nullptr; node = node->Next)
				n++;
			return n;
		}
		FRecordingSounds Sounds;
	};
} // namespace

TEST_F(SndSeqNodes, ARaisedDoorSoundsItsOpeningAndItsClosingAtTheDoor)
{
	// Speed 16: open in 54 tics, wait 150, close in 54 (doors_test's numbers).
	LoadedMap map(RowMap({{128, 0, 128}, {16, 0, 0}, {128, 0, 112}}));
	ASSERT_EQ(Special(map, Door_Raise, 0, 16, 150), 1);
	Tick(map, 54 + 150 + 54 + 2);
	EXPECT_EQ(Sounds.Log, (std::vector<std::string>{"0 doors/dr1_open 2", "203 doors/dr1_clos 2"}));
	// Heard from the door sector's edge nearest the listener.
	for (int flags : Sounds.Flags)
		EXPECT_EQ(flags & 0x80, 0x80);
	EXPECT_EQ(Nodes(map), 0);
	EXPECT_EQ(map.Movers(), 0);
}

TEST_F(SndSeqNodes, AFastDoorTakesTheBlazingModes)
{
	LoadedMap map(RowMap({{128, 0, 128}, {16, 0, 0}, {128, 0, 112}}));
	ASSERT_EQ(Special(map, Door_Raise, 0, 64, 4), 1);
	Tick(map, 40);
	ASSERT_GE(Sounds.Log.size(), 2u);
	EXPECT_EQ(Sounds.Log[0], "0 doors/dr2_open 2");
	EXPECT_NE(Sounds.Log[1].find("doors/dr2_clos"), std::string::npos);
}

TEST_F(SndSeqNodes, ALiftSoundsItsStartAndItsStopAtEachEnd)
{
	// Down 56 units at 4 a tic to 8 above the lowest floor, a wait of 35, back up (plats_test's
	// numbers).
	LoadedMap map(RowMap({{128, 0, 128}, {64, 64, 128, 1}, {128, 32, 100}}));
	ASSERT_EQ(Special(map, Plat_DownWaitUpStay, 1, 32, 35, 8), 1);
	Tick(map, 14 + 35 + 14 + 2);
	EXPECT_EQ(Sounds.Log, (std::vector<std::string>{"0 plats/pt1_strt 1", "13 plats/pt1_stop 1",
	                                                "48 plats/pt1_strt 1", "62 plats/pt1_stop 1"}));
	EXPECT_EQ(Nodes(map), 0);
}

TEST_F(SndSeqNodes, AFloorGrindsEveryEightTicsUntilItStops)
{
	LoadedMap map(RowMap({{128, 0, 128}, {64, 64, 128, 1}, {128, 0, 100}}));
	// 64 down at 2 a tic: 32 tics.
	ASSERT_EQ(Special(map, Floor_LowerByValue, 1, 16, 64), 1);
	Tick(map, 40);
	EXPECT_EQ(Sounds.Log,
	          (std::vector<std::string>{"0 plats/pt1_mid 1", "8 plats/pt1_mid 1", "16 plats/pt1_mid 1",
	                                    "24 plats/pt1_mid 1", "31 plats/pt1_stop 1"}));
}

TEST_F(SndSeqNodes, DelayOnceDelaysOnlyTheFirstNodeToRunIt)
{
	LoadedMap map(RowMap({{128, 0, 128}, {128, 0, 128}}));
	ASSERT_NE(S_StartSectorSequenceByName(&map.sector(0), 1, "Once", 0), nullptr);
	Tick(map, 8);
	ASSERT_NE(S_StartSectorSequenceByName(&map.sector(1), 1, "Once", 0), nullptr);
	Tick(map, 2);
	EXPECT_EQ(Sounds.Log, (std::vector<std::string>{"5 test/a 1", "8 test/a 1"}));
}

TEST_F(SndSeqNodes, RestartingTheSameSourceAndChannelReplacesTheNode)
{
	LoadedMap map(RowMap({{128, 0, 128}}));
	Sector *sector = &map.sector(0);
	DSeqNode *first = S_StartSectorSequenceByName(sector, 1, "Platform", 0);
	Tick(map, 2);
	DSeqNode *second = S_StartSectorSequenceByName(sector, 1, "Platform", 0);
	EXPECT_TRUE(first->IsDestroyed());
	EXPECT_EQ(S_GetSectorSequence(sector, 1), second);
	// The first one's stop sound, then the second one's start.
	EXPECT_EQ(Sounds.Log, (std::vector<std::string>{"0 plats/pt1_strt 1", "2 plats/pt1_stop 1"}));
	// Another channel is another node.
	EXPECT_NE(S_StartSectorSequenceByName(sector, 2, "Loud", 0), nullptr);
	EXPECT_EQ(Nodes(map), 2);
	EXPECT_EQ(S_StartSectorSequenceByName(sector, 2, "NoSuchSequence", 0), nullptr);
	EXPECT_EQ(Nodes(map), 1) << "the old node stops even when the new name names nothing";
}

TEST_F(SndSeqNodes, ARestartWithoutAWaitEndsAsCorrupt)
{
	LoadedMap map(RowMap({{128, 0, 128}}));
	S_StartSectorSequenceByName(&map.sector(0), 1, "Spin", 0);
	maptest::PrintCapture capture;
	Tick(map);
	EXPECT_NE(capture.Output().find("Corrupted sound sequence: Spin"), std::string::npos) << capture.Output();
	EXPECT_EQ(Nodes(map), 0);
}

TEST_F(SndSeqNodes, ARandomSequenceRunsAChildAndGoesOnWhenItEnds)
{
	LoadedMap map(RowMap({{128, 0, 128}}));
	DSeqNode *parent = S_StartSectorSequenceByName(&map.sector(0), 1, "Choose", 0);
	parent->AddChoice(S_FindSequence(FName("Once")), SEQ_NOTRANS);
	Tick(map, 8);
	// The child starts on the next tic, waits its 5 tics, plays at the parent's volume and ends;
	// the parent then goes on in the same tic.
	EXPECT_EQ(Sounds.Log, (std::vector<std::string>{"6 test/a 1", "6 test/c 1"}));
	ASSERT_EQ(Sounds.Volumes.size(), 2u);
	EXPECT_DOUBLE_EQ(Sounds.Volumes[0], 0.5);
}

TEST_F(SndSeqNodes, AVolumeRangeOfNothingAddsNothing)
{
	LoadedMap map(RowMap({{128, 0, 128}}));
	S_StartSectorSequenceByName(&map.sector(0), 1, "NoRange", 0);
	Tick(map);
	ASSERT_EQ(Sounds.Volumes.size(), 1u);
	EXPECT_NEAR(Sounds.Volumes[0], 26214 / 65536.0, 1e-6);
}

TEST_F(SndSeqNodes, ModesAreSameWhenTheirChoicesMeet)
{
	EXPECT_TRUE(S_AreModesSame(FName("DoorNormal"), 0, 0));
	EXPECT_FALSE(S_AreModesSame(FName("DoorNormal"), 0, 1));
	EXPECT_TRUE(S_AreModesSame(FName("Platform"), 0, 5)) << "no choice block: one sequence";
	EXPECT_TRUE(S_AreModesSame(FName("NoSuchSequence"), 0, 1));
	// A choice leading to itself ends the walk.
	const char *ring = "[Ring\n 0 Ring\n 1 Ring\n]\n";
	S_ParseSndSeqText("SNDSEQ2", ring, strlen(ring));
	EXPECT_TRUE(S_AreModesSame(FName("Ring"), 0, 1));
}

TEST_F(SndSeqNodes, TheLevelsNodesEndWithItWithoutTheirStopSounds)
{
	{
		LoadedMap map(RowMap({{128, 0, 128}}));
		S_StartSectorSequenceByName(&map.sector(0), 1, "Platform", 0);
		Tick(map);
	}
	EXPECT_EQ(Sounds.Log, (std::vector<std::string>{"0 plats/pt1_strt 1"}));
}

TEST_F(SndSeqNodes, ANodeSavedMidSequenceResumesWhereItWas)
{
	auto keepNodes = [](FSerializer &arc, FLevelLocals &level)
	{
		if (arc.isReading()) S_ClearLevelSequences(&level);
		arc("sndseqlisthead", level.SequenceListHead);
	};
	LoadedMap saved(RowMap({{128, 0, 128}})), loaded(RowMap({{128, 0, 128}}));
	S_StartSectorSequenceByName(&saved.sector(0), 1, "Once", 0);
	Tick(saved, 2);
	worldtest::SaveAndLoadThinkers(saved, loaded, keepNodes);
	DSeqNode *node = S_FirstSequenceNode(loaded.get());
	ASSERT_NE(node, nullptr);
	EXPECT_EQ(node->GetSequenceName(), FName("Once"));
	EXPECT_EQ(node->Source(), &loaded.sector(0));
	EXPECT_EQ(node->Level, loaded.get());
	Sounds.Log.clear();
	Tick(loaded, 4);
	EXPECT_EQ(Sounds.Log, (std::vector<std::string>{"5 test/a 1"}));

	// A save whose sequence is gone, or whose cursor points past its script, does not load.
	struct Case
	{
		const char *from, *to, *message;
	} cases[] = {
	    {"\"Once\"", "\"Gone\"", "Unknown sound sequence 'Gone'"},
	    {"\"seqoffset\":1", "\"seqoffset\":99", "has no word 99"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.message);
		std::string text;
		{
			FLevelSerializer arc(saved.get());
			arc.SoundsByName = true;
			ASSERT_TRUE(arc.OpenWriter(false));
			keepNodes(arc, *saved);
			text = arc.GetOutput();
			arc.Close();
		}
		size_t at = text.find(c.from);
		ASSERT_NE(at, std::string::npos) << text;
		text.replace(at, strlen(c.from), c.to);
		LoadedMap other(RowMap({{128, 0, 128}}));
		FLevelSerializer arc(other.get());
		arc.SoundsByName = true;
		ASSERT_TRUE(arc.OpenReader(text.c_str(), text.size()));
		maptest::PrintCapture capture;
		arc.ReadObjects(false);
		keepNodes(arc, *other);
		// The load counts the error and fails as a whole.
		EXPECT_GT(arc.ErrorCount, 0);
		EXPECT_NE(capture.Output().find(c.message), std::string::npos) << capture.Output();
	}
}
