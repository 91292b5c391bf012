// The level, cluster and episode lists with their look-ups. Map names are found through a name
// index beside LevelInfos, since a MAPINFO of thousands of maps looks every header up.
#include "simulation/gamedata/mapinfo/levelinfo.h"

#include <cstdlib>
#include <cstring>

#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/listindex.h"
#include "framework/utility/services/menuservice.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "framework/utility/stringtable.h"
#include "simulation/gamedata/mapinfo/umapinfo.h"
#include "simulation/gamedata/thingnumbers.h"
#include "simulation/records/levellocals.h"

TDynArray<LevelInfo> LevelInfos;
LevelInfo DefaultLevelInfo;
TDynArray<ClusterInfo> ClusterInfos;
ClusterInfo DefaultClusterInfo;
TDynArray<EpisodeInfo> EpisodeInfos;
TDynArray<int32_t> ProcessedMapInfoLumps;
TMap<int32_t, FString> HexenMusic;

namespace
{
	// FName index of a map name to its LevelInfos index. Entries are checked against the record
	// on use, and the index is rebuilt whenever the list was changed behind its back.
	TMap<int32_t, unsigned> LevelNameIndex;
	unsigned IndexedCount = 0;
	TListIndex<int32_t> ClusterIndex;
	// Episodes by their first map's name in upper case, since episodes match it ignoring case.
	TListIndex<FString> EpisodeIndex;

	FString EpisodeKey(const char *mapname)
	{
		FString key(mapname);
		key.ToUpper();
		return key;
	}

	void RebuildLevelNameIndex()
	{
		LevelNameIndex.Clear();
		for (unsigned i = LevelInfos.Size(); i-- > 0;)
		{
			LevelNameIndex[FName(LevelInfos[i].MapName.GetText()).GetIndex()] = i;
		}
		IndexedCount = LevelInfos.Size();
	}
} // namespace

LevelSnapshot::LevelSnapshot(const LevelSnapshot &other)
{
	*this = other;
}

LevelSnapshot &LevelSnapshot::operator=(const LevelSnapshot &other)
{
	if (&other == this) return *this;
	Clear();
	Data = other.Data;
	if (other.Data.Buffer != nullptr)
	{
		Data.Buffer = new char[other.Data.CompressedSize];
		memcpy(Data.Buffer, other.Data.Buffer, other.Data.CompressedSize);
	}
	return *this;
}

void LevelSnapshot::Clear()
{
	delete[] Data.Buffer;
	Data = FCompressedBuffer{};
}

void LevelInfo::Reset()
{
	levelnum = 0;
	MapName = "";
	NextMap = "";
	NextSecretMap = "";
	TitlePatch = "";
	SkyPic1 = SkyPic2 = "-NOFLAT-";
	FadeTable = "COLORMAP";
	ColorMap = "COLORMAP";
	F1Pic = "";
	BorderTexture = "";
	MapBackground = "";
	cluster = 0;
	partime = 0;
	sucktime = 0;
	flags = 0;
	// Hexen's maps wake monsters strictly; every other game's are lax unless a map says so.
	flags2 = gameinfo.gametype == GAMETYPE_HEXEN ? 0u : uint32_t(LEVEL2_LAXMONSTERACTIVATION);
	flags3 = 0;
	tvxflags = 0;
	LightningSound = "world/thunder";
	Music = "";
	LevelName = "";
	MapLabel = "";
	AuthorName = "";
	vertwallshade = 8;
	horizwallshade = -8;
	musicorder = 0;
	Snapshot.Clear();
	DeferredScripts.Clear();
	skyspeed1 = skyspeed2 = 0;
	fadecolor = 0;
	outsidefog = 0xFF000000;
	cdtrack = 0;
	cdid = 0;
	gravity = 0;
	aircontrol = 0;
	warptrans = 0;
	airsupply = 20;
	compatflags = compatflags2 = 0;
	compatmask = compatmask2 = 0;
	Translator = "";
	defaultenvironment = 0;
	deathsequence = NAME_None;
	slideshow = NAME_None;
	hazardcolor = 0xFF004200;
	hazardflash = 0xFF00FF00;
	fogdensity = 0;
	outsidefogdensity = 0;
	skyfog = 0;
	pixelstretch = 1.2f;
	RedirectType = NAME_None;
	RedirectMapName = "";
	RedirectCVar = NAME_None;
	RedirectCVarMapName = "";
	EnterPic = "";
	ExitPic = "";
	EnterAnim = "";
	ExitAnim = "";
	InterMusic = "";
	intermusicorder = 0;
	SoundInfo = "";
	SndSeq = "";
	teamdamage = 0;
	SpecialActions.Clear();
	PrecacheSounds.Clear();
	lightmode = -1;
	brightfog = -1;
	lightadditivesurfaces = -1;
	notexturefill = -1;
	skyrotatevector[0] = skyrotatevector[1] = 0;
	skyrotatevector[2] = 1;
	skyrotatevector2[0] = skyrotatevector2[1] = 0;
	skyrotatevector2[2] = 1;
	lightblendmode = 0;
	lightattenuationmode = 0;
	tonemap = 0;
}

bool LevelInfo::isValid() const
{
	return !MapName.IsEmpty() || this == &DefaultLevelInfo;
}

FString LevelInfo::LookupLevelName(uint32_t *langtable) const
{
	if (langtable != nullptr) *langtable = 0;
	if (!(flags & LEVEL_LOOKUPLEVELNAME)) return LevelName;

	const char *text = GStringTable.FindString(LevelName.GetText(), langtable);
	if (text == nullptr) return LevelName;

	FString prefix;
	const char *name = MapName.GetText();
	if (MapName.Length() > 3)
	{
		if (strncasecmp(name, "MAP", 3) == 0)
		{
			prefix.Format("%d: ", atoi(name + 3));
		}
		else if (MapName.Length() > 5 && strncasecmp(name, "LEVEL", 5) == 0)
		{
			prefix.Format("%d: ", atoi(name + 5));
		}
		else if ((name[0] == 'E' || name[0] == 'e') && (name[2] == 'M' || name[2] == 'm'))
		{
			prefix.Format("%s: ", name);
		}
	}
	if (!prefix.IsEmpty())
	{
		if (const char *found = strstr(text, prefix.GetText())) return FString(found + prefix.Length());
	}
	return FString(text);
}

void ClusterInfo::Reset()
{
	clusternum = 0;
	Backdrop = "";
	ExitText = "";
	EnterText = "";
	Music = "";
	ClusterName = "";
	musicorder = 0;
	flags = 0;
	cdtrack = 0;
	cdid = 0;
}

namespace
{
	// The index's answer, or -1; the entries pushed without AddLevelInfo are indexed first.
	int FindIndexedLevel(const char *mapname)
	{
		if (IndexedCount > LevelInfos.Size()) RebuildLevelNameIndex();
		while (IndexedCount < LevelInfos.Size())
		{
			int32_t key = FName(LevelInfos[IndexedCount].MapName.GetText()).GetIndex();
			if (LevelNameIndex.CheckKey(key) == nullptr) LevelNameIndex[key] = IndexedCount;
			IndexedCount++;
		}
		// Null only brings the index up to date. An empty map name is a name like any other.
		if (mapname == nullptr) return -1;
		FName name(mapname, true);
		if (name == NAME_None) return -1;
		const unsigned *at = LevelNameIndex.CheckKey(name.GetIndex());
		if (at == nullptr || LevelInfos[*at].MapName.CompareNoCase(mapname) != 0) return -1;
		return int(*at);
	}
} // namespace

LevelInfo *FindLevelIndexed(const char *mapname)
{
	const int at = FindIndexedLevel(mapname);
	return at >= 0 ? &LevelInfos[at] : nullptr;
}

LevelInfo *FindLevelInfo(const char *mapname, bool allowdefault)
{
	if (LevelInfo *info = FindLevelIndexed(mapname)) return info;
	if (mapname != nullptr)
	{
		// An entry renamed behind the index's back: found by a walk, and the index mended.
		for (unsigned i = 0; i < LevelInfos.Size(); i++)
		{
			if (LevelInfos[i].MapName.CompareNoCase(mapname) == 0)
			{
				RebuildLevelNameIndex();
				return &LevelInfos[i];
			}
		}
	}
	if (!allowdefault) return nullptr;
	if (DefaultLevelInfo.LevelName.IsEmpty())
	{
		DefaultLevelInfo.SkyPic1 = DefaultLevelInfo.SkyPic2 = "SKY1";
		DefaultLevelInfo.LevelName = "Unnamed";
	}
	return &DefaultLevelInfo;
}

LevelInfo &AddLevelInfo(const char *mapname, const LevelInfo *from)
{
	FindIndexedLevel(nullptr); // brings the index up to date first
	// A copy made in place: a default record overwritten at once would cost twice as much.
	LevelInfo &info =
	    from != nullptr ? LevelInfos[LevelInfos.Push(*from)] : LevelInfos[LevelInfos.Reserve(1)];
	info.MapName = mapname;
	int32_t key = FName(mapname).GetIndex();
	if (LevelNameIndex.CheckKey(key) == nullptr) LevelNameIndex[key] = LevelInfos.Size() - 1;
	IndexedCount = LevelInfos.Size();
	return info;
}

LevelInfo *FindLevelByNum(int num)
{
	for (LevelInfo &info : LevelInfos)
	{
		if (info.levelnum == num) return &info;
	}
	return nullptr;
}

ClusterInfo *FindClusterInfo(int cluster)
{
	const int at =
	    ClusterIndex.Find(ClusterInfos, cluster, [](const ClusterInfo &info) { return info.clusternum; });
	return at >= 0 ? &ClusterInfos[unsigned(at)] : &DefaultClusterInfo;
}

int FindEpisodeIndex(const char *mapname)
{
	return EpisodeIndex.Find(EpisodeInfos, EpisodeKey(mapname),
	                         [](const EpisodeInfo &info) { return EpisodeKey(info.MapName.GetText()); });
}

void DeleteEpisode(unsigned index)
{
	EpisodeInfos.Delete(index);
	EpisodeIndex.Reset();
}

bool ResolveWarpTransMapName(FString &mapname, bool substitute)
{
	const char *name = mapname.GetText();
	if (mapname.Length() < 4 || name[0] != '&' || (name[1] != 'w' && name[1] != 'W') ||
	    (name[2] != 't' && name[2] != 'T') || name[3] != '@')
	{
		return false;
	}
	int number = atoi(name + 4);
	for (unsigned i = LevelInfos.Size(); i-- > 0;)
	{
		if (LevelInfos[i].warptrans == number)
		{
			mapname = LevelInfos[i].MapName;
			return true;
		}
	}
	if (substitute) mapname = FString("MAP") + mapname.Mid(4, 2);
	return false;
}

bool AnyVisitedSecretLevel()
{
	for (const LevelInfo &info : LevelInfos)
	{
		if ((info.flags3 & LEVEL3_SECRET) && (info.flags & LEVEL_VISITED)) return true;
	}
	return false;
}

void ClearLevelSnapshots()
{
	for (LevelInfo &info : LevelInfos)
		info.Snapshot.Clear();
	DefaultLevelInfo.Snapshot.Clear();
}

void ClearDeferredScripts()
{
	for (LevelInfo &info : LevelInfos)
		info.DeferredScripts.Clear();
}

void ClearMapInfo()
{
	ClusterInfos.Clear();
	LevelInfos.Clear();
	EpisodeInfos.Clear();
	SkillInfos.Clear();
	DefaultSkillIndex = -1;
	ProcessedMapInfoLumps.Clear();
	UMapInfoEntries.Clear();
	LevelNameIndex.Clear();
	IndexedCount = 0;
	ClusterIndex.Reset();
	EpisodeIndex.Reset();
	ResetSkillIndex();
	MenuService->ClearIntermissionDescriptors();
	// The level object outlives the records: left pointing into the emptied list, it would read
	// freed records, or the next start-up's maps, as its own until a map is entered again.
	if (CurrentLevel != nullptr)
	{
		CurrentLevel->info = nullptr;
		CurrentLevel->MapName = "";
	}
	// What the number sections recorded goes with the definitions that recorded it.
	ClearPendingNumbers();
}
