// The `clusterdef` and `episode` blocks of MAPINFO and KMAPINFO.
#include <cctype>
#include <cstring>

#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "simulation/gamedata/mapinfo/maploaderservice.h"
#include "framework/utility/stringtable.h"

// Looks maps up in the file system and turns cluster and episode blocks into records that the rest
// of the game reads. Both parsers loop over the properties until the closing brace, report unknown
// ones and skip them, and then check for a premature end of the file. A cluster is written
// straight into its record while it is read. An episode is gathered in local variables first,
// because conditions known only after the block decide whether it is stored, removed or ignored.
bool FNullMapLoaderService::MapExists(const char *mapname)
{
	return fileSystem.CheckNumForName(mapname) >= 0;
}

namespace
{
	// A text that is not a key but equals, in the default language, the text of the key a
	// cluster's text is known by becomes that key, so that translations reach it.
	void MatchClusterKey(FString &text, uint32_t &flags, uint32_t keyflag, const char *format, int cluster)
	{
		// For cluster 3 the enter text is compared with the default text of "CLUSTERENTER3".
		// Without a match the text and the flags stay as they are.
		FString key;
		key.Format(format, cluster);
		if (GStringTable.MatchDefaultString(key.GetText(), text.GetText()))
		{
			text = key;
			flags |= keyflag;
		}
	}
} // namespace

void FMapInfoParser::ParseCluster()
{
	sc.MustGetNumber();
	const int number = sc.Number;
	ClusterInfo *found = FindClusterInfo(number);
	// FindClusterInfo answers with DefaultClusterInfo when the number is unknown. Writing into
	// that shared record would change the fallback, so a new entry is reserved instead.
	ClusterInfo &clusterinfo = found != &DefaultClusterInfo ? *found : ClusterInfos[ClusterInfos.Reserve(1)];
	// A second definition of a cluster starts from a blank record; nothing of the first is merged
	// in. The number is set after the reset, which would otherwise lose it.
	clusterinfo.Reset();
	clusterinfo.clusternum = number;

	ParseOpenBrace();
	while (sc.GetString())
	{
		if (sc.CurrentEquals("name"))
		{
			ParseAssign();
			if (ParseLookupName(clusterinfo.ClusterName)) clusterinfo.flags |= CLUSTER_LOOKUPCLUSTERNAME;
		}
		else if (sc.CurrentEquals("entertext"))
		{
			ParseAssign();
			// ParseLookupName reports whether the text was given as a string-table key. Only
			// literal text goes on to the comparison with the default language.
			if (ParseLookupName(clusterinfo.EnterText))
				clusterinfo.flags |= CLUSTER_LOOKUPENTERTEXT;
			else
				MatchClusterKey(clusterinfo.EnterText, clusterinfo.flags, CLUSTER_LOOKUPENTERTEXT,
				                "CLUSTERENTER%d", number);
		}
		else if (sc.CurrentEquals("exittext"))
		{
			ParseAssign();
			if (ParseLookupName(clusterinfo.ExitText))
				clusterinfo.flags |= CLUSTER_LOOKUPEXITTEXT;
			else
				MatchClusterKey(clusterinfo.ExitText, clusterinfo.flags, CLUSTER_LOOKUPEXITTEXT,
				                "CLUSTEREXIT%d", number);
		}
		else if (sc.CurrentEquals("music"))
		{
			ParseAssign();
			ParseMusic(clusterinfo.Music, clusterinfo.musicorder);
		}
		else if (sc.CurrentEquals("flat"))
		{
			ParseAssign();
			ParseLumpOrTextureName(clusterinfo.Backdrop);
		}
		else if (sc.CurrentEquals("pic"))
		{
			ParseAssign();
			ParseLumpOrTextureName(clusterinfo.Backdrop);
			// Both flat and pic fill Backdrop; this flag alone tells them apart.
			clusterinfo.flags |= CLUSTER_FINALEPIC;
		}
		else if (sc.CurrentEquals("hub"))
		{
			clusterinfo.flags |= CLUSTER_HUB;
		}
		else if (sc.CurrentEquals("allowintermission"))
		{
			clusterinfo.flags |= CLUSTER_ALLOWINTERMISSION;
		}
		else if (sc.CurrentEquals("cdtrack"))
		{
			ParseAssign();
			sc.MustGetNumber();
			clusterinfo.cdtrack = sc.Number;
		}
		else if (sc.CurrentEquals("cdid"))
		{
			ParseAssign();
			sc.MustGetString();
			// The text is read as hexadecimal, so "1F" gives 31; text without leading hex digits
			// gives 0.
			clusterinfo.cdid = uint32_t(strtoul(sc.TokenText, nullptr, 16));
		}
		else if (sc.CurrentEquals("entertextislump"))
		{
			clusterinfo.flags |= CLUSTER_ENTERTEXTINLUMP;
		}
		else if (sc.CurrentEquals("exittextislump"))
		{
			clusterinfo.flags |= CLUSTER_EXITTEXTINLUMP;
		}
		else if (sc.CurrentEquals("intro"))
		{
			ParseCutscene(clusterinfo.Intro);
		}
		else if (sc.CurrentEquals("outro"))
		{
			ParseCutscene(clusterinfo.Outro);
		}
		else if (sc.CurrentEquals("gameover"))
		{
			ParseCutscene(clusterinfo.GameOver);
		}
		else if (ParseCloseBrace())
		{
			break;
		}
		else
		{
			sc.ScriptMessage("Unknown property '%s' found in cluster definition\n", sc.TokenText);
			SkipToNext();
		}
	}
	CheckEndOfFile("cluster");

	// Hexen's own cluster texts are lumps whose translations the string table holds.
	if (clusterinfo.flags & CLUSTER_EXITTEXTINLUMP)
	{
		// This waits until the block is closed because exittext and exittextislump may come in
		// either order.
		int lump = fileSystem.CheckNumForFullName(clusterinfo.ExitText.GetText(), true);
		if (lump > 0)
		{
			const char *file = fileSystem.GetResourceFileName(fileSystem.GetLumpFileIndex(lump));
			if (file != nullptr && (strcasecmp(file, "HEXEN.WAD") == 0 || strcasecmp(file, "HEXDD.WAD") == 0))
			{
				FString key;
				// The precision keeps the first five characters of the file name: HEXEN.WAD with
				// the text CLUS1MSG gives "TXT_HEXEN_CLUS1MSG".
				key.Format("TXT_%.5s_%s", file, clusterinfo.ExitText.GetText());
				if (GStringTable.Exists(key.GetText()))
				{
					clusterinfo.ExitText = key;
					// The text is now a key, so the lump flag has to go when the lookup flag is
					// set; otherwise the key would still be marked as a lump name.
					clusterinfo.flags &= ~CLUSTER_EXITTEXTINLUMP;
					clusterinfo.flags |= CLUSTER_LOOKUPEXITTEXT;
				}
			}
		}
	}
}

void FMapInfoParser::ParseEpisodeInfo()
{
	sc.MustGetString();
	FString map = sc.TokenText;
	if (sc.CheckString("teaser"))
	{
		// The teaser map is read in every game so that the scanner moves past it, but it replaces
		// the first name only in the shareware version.
		sc.MustGetString();
		if (gameinfo.flags & GAMEFLAG_SHAREWARE) map = sc.TokenText;
	}

	FString name, pic;
	FCutsceneDef intro;
	char key = 0;
	bool noskill = false, remove = false, optional = false, extended = false;

	ParseOpenBrace();
	while (sc.GetString())
	{
		if (sc.CurrentEquals("optional"))
		{
			optional = true;
		}
		else if (sc.CurrentEquals("extended"))
		{
			extended = true;
		}
		else if (sc.CurrentEquals("name"))
		{
			ParseAssign();
			sc.MustGetString();
			name = sc.TokenText;
			// The escapes are resolved inside the string's own buffer, and the result may be
			// shorter, so the string is cut to the returned length afterwards.
			const size_t length = ProcessEscapes(name.LockBuffer());
			name.UnlockBuffer();
			name.Truncate(length);
		}
		else if (sc.CurrentEquals("picname"))
		{
			ParseAssign();
			sc.MustGetString();
			pic = sc.TokenText;
			// With picname "M_EPI1" and no name so far, the name becomes the key "$M_EPI1". A name
			// property further down still overrides it.
			if (name.IsEmpty()) name.Format("$%s", pic.GetText());
		}
		else if (sc.CurrentEquals("remove"))
		{
			remove = true;
		}
		else if (sc.CurrentEquals("key"))
		{
			ParseAssign();
			sc.MustGetString();
			// Only the first character counts; an empty string leaves the key at 0.
			key = sc.TokenText[0];
		}
		else if (sc.CurrentEquals("noskillmenu"))
		{
			noskill = true;
		}
		else if (sc.CurrentEquals("intro"))
		{
			ParseCutscene(intro);
		}
		else if (ParseCloseBrace())
		{
			break;
		}
		else
		{
			sc.ScriptMessage("Unknown property '%s' found in episode definition\n", sc.TokenText);
			SkipToNext();
		}
	}
	CheckEndOfFile("episode");

	// This test comes before the removal, so an extended block with remove does nothing in a game
	// that is not extended.
	if (extended && !(gameinfo.flags & GAMEFLAG_EXTENDED)) return;

	const int found = FindEpisodeIndex(map.GetText());
	// An unknown map gets the index one past the end, which the code below takes as a request for
	// a new entry.
	const unsigned i = found >= 0 ? unsigned(found) : EpisodeInfos.Size();
	if (remove)
	{
		if (found >= 0) DeleteEpisode(i);
		return;
	}
	// An optional episode whose map is missing is ignored, and an entry already there for that map
	// stays unchanged.
	if (optional && !MapLoaderService->MapExists(map.GetText())) return;

	// A known map's episode is overwritten in place and so keeps its position in the list. Every
	// field below is assigned, so properties left out of the new block do not survive from the old
	// one.
	EpisodeInfo &epi = i < EpisodeInfos.Size() ? EpisodeInfos[i] : EpisodeInfos[EpisodeInfos.Reserve(1)];
	epi.Name = name;
	epi.MapName = map;
	epi.PicName = pic;
	epi.Key = char(tolower((unsigned char)key));
	epi.NoSkillMenu = noskill;
	epi.Intro = intro;
}
