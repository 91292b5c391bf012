// What the game flow keeps in a savegame's globals beside the level snapshots: the hub
// statistics ("hubinfo") and the visited levels with the players' classes ("visited",
// "randomclasses", "playerclasses"). Reading takes what a savegame has and leaves the rest.
#include "gameflow.h"

#include <algorithm>

#include "dobjtype.h"
#include "mapinfo/levelinfo.h"
#include "player.h"
#include "serializer.h"

namespace
{
	// Up to `count` values of an array: a shorter array leaves the values past its end alone, a
	// longer one is read only as far as there is room.
	void SerializeIntArray(FSerializer &arc, const char *key, int32_t *values, unsigned count)
	{
		if (!arc.BeginArray(key)) return;
		const unsigned n = arc.isReading() ? std::min(arc.ArraySize(), count) : count;
		for (unsigned i = 0; i < n; i++)
			arc(nullptr, values[i]);
		arc.EndArray();
	}

	void SerializePlayerRecord(FSerializer &arc, WBPlayerStruct &p)
	{
		arc("kills", p.skills)("items", p.sitems)("secrets", p.ssecret)("time", p.stime)("fragcount",
		                                                                                 p.fragcount);
		SerializeIntArray(arc, "frags", p.frags, 8);
	}
} // namespace

void SerializeHubInfo(FSerializer &arc)
{
	TDynArray<FHubRecord> &records = G_HubRecords();
	if (arc.isWriting() && records.Size() == 0) return;
	if (!arc.BeginArray("hubinfo"))
	{
		// A savegame without hub statistics starts with none.
		if (arc.isReading()) records.Clear();
		return;
	}
	if (arc.isReading())
	{
		records.Clear();
		records.Resize(arc.ArraySize());
	}
	for (FHubRecord &r : records)
	{
		if (!arc.BeginObject(nullptr)) continue;
		arc("levelnum", r.levelnum)("totalkills", r.totalkills)("maxkills", r.maxkills)("maxitems",
		                                                                                r.maxitems);
		arc("maxsecret", r.maxsecret)("maxfrags", r.maxfrags);
		if (arc.BeginArray("players"))
		{
			const unsigned n = arc.isReading() ? std::min(arc.ArraySize(), 8u) : 8u;
			for (unsigned i = 0; i < n; i++)
			{
				if (!arc.BeginObject(nullptr)) continue;
				SerializePlayerRecord(arc, r.plyr[i]);
				arc.EndObject();
			}
			arc.EndArray();
		}
		arc.EndObject();
	}
	arc.EndArray();
}

void G_WriteVisitedLevels(FSerializer &arc)
{
	if (arc.BeginArray("visited"))
	{
		for (LevelInfo &info : LevelInfos)
		{
			if (info.flags & LEVEL_VISITED) arc(nullptr, info.MapName);
		}
		arc.EndArray();
	}
	if (multiplayer) SerializeIntArray(arc, "randomclasses", G_RandomPlayerClasses(), 8);
	if (arc.BeginObject("playerclasses"))
	{
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			if (!playeringame[i]) continue;
			FString key;
			key.Format("%d", i);
			arc(key.GetText(), players[i].cls);
		}
		arc.EndObject();
	}
}

void G_ReadVisitedLevels(FSerializer &arc)
{
	if (arc.BeginArray("visited"))
	{
		const unsigned n = arc.ArraySize();
		for (unsigned i = 0; i < n; i++)
		{
			FString name;
			arc(nullptr, name);
			if (LevelInfo *info = FindLevelInfo(name.GetText())) info->flags |= LEVEL_VISITED;
		}
		arc.EndArray();
	}
	SerializeIntArray(arc, "randomclasses", G_RandomPlayerClasses(), 8);
	if (arc.BeginObject("playerclasses"))
	{
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			FString key;
			key.Format("%d", i);
			if (arc.HasKey(key.GetText())) arc(key.GetText(), players[i].cls);
		}
		arc.EndObject();
	}
}
