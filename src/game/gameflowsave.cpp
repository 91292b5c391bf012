// What the game flow keeps in a savegame beside the current level: the hub statistics
// ("hubinfo"), the visited levels with the players' classes ("visited", "randomclasses",
// "playerclasses"), the deferred level scripts ("deferred") and the snapshots of the hub's other
// levels as members of their own. Reading takes what a savegame has and leaves the rest.
#include "game/gameflow.h"

#include <algorithm>
#include <cstring>

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/resourcefile.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "framework/scriptruntime/objects/serializer.h"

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
		// One record per level of the hub: the count in the file must not size memory beyond that.
		if (arc.ArraySize() > LevelInfos.Size() + 1)
		{
			const unsigned count = arc.ArraySize();
			arc.EndArray();
			ThrowRecoverableError("Savegame has %u hub records; at most %u fit", count,
			                      LevelInfos.Size() + 1);
		}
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
			if (!arc.HasKey(key.GetText())) continue;
			PClassInfo *cls = nullptr;
			arc(key.GetText(), cls);
			// The class is spawned as the player's body, which every user takes for a pawn.
			if (cls != nullptr && !cls->IsDescendantOf(PlayerClassBase()))
			{
				arc.ReportError("Class '%s' for player %d does not descend from %s", cls->TypeName.GetChars(),
				                i, PlayerClassBase()->TypeName.GetChars());
				continue;
			}
			players[i].cls = cls;
		}
		arc.EndObject();
	}
}

// ---- the hub's level snapshots and the deferred level scripts ----

void G_CollectLevelSnapshots(TDynArray<FString> &names, TDynArray<FCompressedBuffer> &buffers)
{
	auto add = [&](const LevelInfo &info, const FString &map, const char *format)
	{
		FString name;
		name.Format(format, map.GetText());
		name.ToLower();
		names.Push(name);
		buffers.Push(info.Snapshot.Data);
	};
	for (const LevelInfo &info : LevelInfos)
	{
		if (!info.Snapshot.IsEmpty()) add(info, info.MapName, "%s.map.json");
	}
	if (!DefaultLevelInfo.Snapshot.IsEmpty())
	{
		// The default entry stands for every map without one of its own and has no name: its
		// snapshot is named after the map being played, which it holds, so that the load of
		// that map finds its level.
		const FLevelLocals *level = G_PrimaryLevel();
		const bool served = level != nullptr && level->info == &DefaultLevelInfo;
		add(DefaultLevelInfo,
		    DefaultLevelInfo.MapName.IsEmpty() && served ? level->MapName : DefaultLevelInfo.MapName,
		    "%s.mapd.json");
	}
}

void G_LoadLevelSnapshots(FileSys::FResourceFile *archive)
{
	ClearLevelSnapshots();
	if (archive == nullptr) return;
	for (uint32_t i = 0; i < archive->EntryCount; i++)
	{
		const char *name = archive->Entries[i].FileName;
		if (name == nullptr) continue;
		LevelInfo *info = nullptr;
		if (strstr(name, ".mapd.json") != nullptr)
		{
			info = &DefaultLevelInfo;
		}
		else if (const char *suffix = strstr(name, ".map.json"))
		{
			info = FindLevelInfo(FString(name, size_t(suffix - name)).GetText());
		}
		if (info == nullptr) continue;
		// A member named twice keeps the last; the one before is freed, not leaked.
		info->Snapshot.Clear();
		info->Snapshot.Data = archive->GetRawData(i);
	}
}

void G_WriteDeferredScripts(FSerializer &arc)
{
	const bool any = std::any_of(LevelInfos.begin(), LevelInfos.end(),
	                             [](const LevelInfo &info) { return info.DeferredScripts.Size() > 0; });
	if (!any || !arc.BeginObject("deferred")) return;
	for (LevelInfo &info : LevelInfos)
	{
		if (info.DeferredScripts.Size() == 0 || !arc.BeginArray(info.MapName.GetText())) continue;
		for (DeferredScriptRecord &record : info.DeferredScripts)
		{
			if (!arc.BeginObject(nullptr)) continue;
			// A named script goes by its name: the name table's numbers are this session's own.
			FScriptNumber script{record.Script};
			arc("type", record.Type)("script", script)("player", record.PlayerNum);
			SerializeIntArray(arc, "args", record.Args, 3);
			arc.EndObject();
		}
		arc.EndArray();
	}
	arc.EndObject();
}

void G_ReadDeferredScripts(FSerializer &arc)
{
	ClearDeferredScripts();
	if (!arc.BeginObject("deferred")) return;
	while (const char *key = arc.GetKey())
	{
		const FString name = key;
		LevelInfo *info = FindLevelInfo(name.GetText(), false);
		if (info == nullptr)
		{
			arc.EndObject();
			I_Error("Unknown map '%s' in savegame", name.GetText());
		}
		if (!arc.BeginArray(nullptr)) continue;
		const unsigned count = arc.ArraySize();
		for (unsigned i = 0; i < count; i++)
		{
			DeferredScriptRecord record;
			if (arc.BeginObject(nullptr))
			{
				FScriptNumber script{record.Script};
				arc("type", record.Type)("script", script)("player", record.PlayerNum);
				record.Script = script.Number;
				// Earlier saves kept a fourth argument, always 0 as no start passes more than
				// three; it is read past.
				SerializeIntArray(arc, "args", record.Args, 3);
				arc.EndObject();
			}
			info->DeferredScripts.Push(record);
		}
		arc.EndArray();
	}
	arc.EndObject();
}
