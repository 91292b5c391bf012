// Pushers on text maps: the map-start wind and current lines, the wind and current specials
// retuning and creating pushers, a pusher saved into a fresh load, and a saved sector index the
// level does not have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/maploading/mapstartservice.h"
#include "simulation/world/mapstartspecials.h"
#include "simulation/world/pushers.h"
#include "worldtest_helpers.h"

using worldtest::LoadedMap;
using worldtest::Room;
using worldtest::RowMap;
using worldtest::Special;

namespace
{
	constexpr int Sector_SetWind = 218, Sector_SetCurrent = 220;

	class Pushers : public ::testing::Test
	{
	protected:
		void SetUp() override { World_InstallMapStartService(); }
		void TearDown() override { MapStartService.Install(nullptr); }
	};

	Room Tagged(int tag)
	{
		Room room;
		room.tag = tag;
		return room;
	}

	std::vector<DPusher *> All(FLevelLocals *level)
	{
		std::vector<DPusher *> found;
		TThinkerIterator<DPusher> it(level, STAT_DEFAULT);
		while (DPusher *p = it.Next())
			found.push_back(p);
		return found;
	}

	std::string Save(LoadedMap &saved)
	{
		FLevelSerializer arc(saved.get());
		arc.SoundsByName = true;
		EXPECT_TRUE(arc.OpenWriter(false));
		saved->Thinkers.SerializeThinkers(arc, false);
		std::string text = arc.GetOutput();
		arc.Close();
		return text;
	}

	void Load(LoadedMap &loaded, const std::string &text)
	{
		FLevelSerializer arc(loaded.get());
		arc.SoundsByName = true;
		ASSERT_TRUE(arc.OpenReader(text.c_str(), text.size()));
		arc.ReadObjects(false);
		loaded->Thinkers.SerializeThinkers(arc, false);
		EXPECT_EQ(arc.ErrorCount, 0);
		arc.Close();
	}
} // namespace

TEST_F(Pushers, MapStartWindAlongTheLineAndCurrentByAngle)
{
	// Wall 0 (128 long, pointing -y) winds tag 4 by its own direction; wall 1 sets a current of
	// 10 towards angle 64 (a quarter turn) on tag 5.
	LoadedMap map(RowMap({Room(), Tagged(4), Tagged(5)},
	                     {{0, Sector_SetWind, {4, 50, 0, 1}}, {1, Sector_SetCurrent, {5, 10, 64, 0}}}));
	EXPECT_EQ(map->lines[0].special, 0);
	EXPECT_EQ(map->lines[1].special, 0);
	auto pushers = All(map.get());
	ASSERT_EQ(pushers.size(), 2u);
	EXPECT_EQ(pushers[0]->m_Type, DPusher::p_wind);
	EXPECT_EQ(pushers[0]->m_Affectee, 1);
	EXPECT_EQ(pushers[0]->m_Magnitude, 128);
	EXPECT_EQ(pushers[0]->m_PushVec[0], 0);
	EXPECT_EQ(pushers[0]->m_PushVec[1], -128);
	EXPECT_EQ(pushers[1]->m_Type, DPusher::p_current);
	EXPECT_EQ(pushers[1]->m_Affectee, 2);
	EXPECT_EQ(pushers[1]->m_Magnitude, 10);
	EXPECT_EQ(pushers[1]->m_PushVec[0], 0);
	EXPECT_EQ(pushers[1]->m_PushVec[1], 10);
	EXPECT_EQ(pushers[1]->m_Radius, 0);
}

TEST_F(Pushers, WindSpecialRetunesTheTagsPushersAndAddsTheMissingOnes)
{
	LoadedMap map(RowMap({Room(), Tagged(4), Tagged(4)}, {{0, Sector_SetWind, {4, 50, 0, 0}}}));
	ASSERT_EQ(All(map.get()).size(), 2u);
	CreatePusher(map.get(), DPusher::p_current, nullptr, 5, 0, nullptr, 1);
	// The line-direction form is refused at run time.
	EXPECT_EQ(Special(map, Sector_SetWind, 4, 20, 128, 1), 0);
	EXPECT_EQ(Special(map, Sector_SetWind, 4, 20, 128, 0), 1);
	auto pushers = All(map.get());
	ASSERT_EQ(pushers.size(), 3u);
	for (int i : {0, 1})
	{
		EXPECT_EQ(pushers[i]->m_Magnitude, 20);
		EXPECT_EQ(pushers[i]->m_PushVec[0], -20);
	}
	// The current is retuned by its own special, and a sector without one gets one.
	EXPECT_EQ(pushers[2]->m_Magnitude, 5);
	EXPECT_EQ(Special(map, Sector_SetCurrent, 4, 7, 0, 0), 1);
	pushers = All(map.get());
	ASSERT_EQ(pushers.size(), 4u);
	EXPECT_EQ(pushers[2]->m_Magnitude, 7);
	EXPECT_EQ(pushers[3]->m_Affectee, 2);
	EXPECT_EQ(pushers[3]->m_Type, DPusher::p_current);
}

TEST_F(Pushers, PusherSavedIntoAFreshLoadKeepsItsForceAndABadSectorIndexDestroysIt)
{
	const std::string text = RowMap({Room(), Tagged(4)});
	LoadedMap saved(text);
	CreatePusher(saved.get(), DPusher::p_wind, nullptr, 30, 32, nullptr, 1);
	const std::string json = Save(saved);
	{
		LoadedMap loaded(text);
		Load(loaded, json);
		auto pushers = All(loaded.get());
		ASSERT_EQ(pushers.size(), 1u);
		EXPECT_EQ(pushers[0]->m_PushVec[0], All(saved.get())[0]->m_PushVec[0]);
		EXPECT_EQ(pushers[0]->m_PushVec[1], All(saved.get())[0]->m_PushVec[1]);
		EXPECT_EQ(pushers[0]->m_Magnitude, 30);
		EXPECT_EQ(pushers[0]->m_Affectee, 1);
	}
	std::string hostile = json;
	const size_t at = hostile.find("\"affectee\":1");
	ASSERT_NE(at, std::string::npos) << hostile;
	hostile.replace(at, 12, "\"affectee\":99");
	LoadedMap loaded(text);
	Load(loaded, hostile);
	loaded.Tick();
	EXPECT_TRUE(All(loaded.get()).empty());
}
