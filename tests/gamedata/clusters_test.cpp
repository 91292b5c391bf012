// Cluster and episode blocks.
#include "mapinfotest.h"
#include "scalingtest.h"

using MapInfoTest::Files;
using MapInfoTest::MapInfoFixture;
using MapInfoTest::MinimalBase;
using MapInfoTest::Printed;

namespace
{
	// Feeds short MAPINFO texts to the parser and checks the entries they leave in ClusterInfos
	// and EpisodeInfos. A cluster is found by its number and an episode by its map name in either
	// case, and defining one again rewrites the entry where it stands. Both lists build up over
	// successive Parse and Load calls, so a test that needs a fresh start midway calls
	// ClearMapInfo first.
	class ClustersTest : public MapInfoFixture
	{
	};
} // namespace

TEST_F(ClustersTest, AClusterDefinedAgainStartsFromScratchButKeepsItsCutscenes)
{
	Parse("clusterdef 5 { hub exittext = \"Old\" music = \"D_READ\" outro { video = \"V\" } }\n"
	      "clusterdef 5 { flat = \"FLAT5\" }\n");
	ASSERT_EQ(ClusterInfos.Size(), 1u);
	const ClusterInfo &cluster = ClusterInfos[0];
	EXPECT_EQ(cluster.flags, 0u);
	EXPECT_EQ(cluster.ExitText, "");
	EXPECT_EQ(cluster.Music, "");
	// flat fills Backdrop without raising a flag, whereas pic in the next test also sets
	// CLUSTER_FINALEPIC.
	EXPECT_EQ(cluster.Backdrop, "FLAT5");
	EXPECT_EQ(cluster.Outro.video, "V");
}

TEST_F(ClustersTest, TextsAndTheirKeys)
{
	// Must be in the string table before parsing. A plain text equal to the table's entry for this
	// cluster number is stored as the key, with the lookup flag set, so it can still be
	// translated.
	GStringTable.InsertString(0, LANGID_Default, FName("CLUSTERENTER5"), FString("Welcome back"));
	GStringTable.UpdateLanguage("enu");
	Parse("cluster 5 { entertext = \"Welcome back\" exittext = \"one\", \"two\", \"three\" name = \"$CNAME\" "
	      "}\n"
	      "cluster 6 { entertext = lookup, \"KEY6\" exittext = \"$KEY7\" pic = \"PIC\" allowintermission }\n"
	      "cluster 7 { exittext = \"EXITLUMP\" exittextislump entertextislump cdtrack = 3 cdid = \"1f\" }\n");
	const ClusterInfo *five = FindClusterInfo(5);
	EXPECT_EQ(five->EnterText, "CLUSTERENTER5");
	// Strings separated by commas become lines of one text. No matching table entry exists for it,
	// so it stays literal and gets no lookup flag.
	EXPECT_EQ(five->ExitText, "one\ntwo\nthree");
	EXPECT_EQ(five->ClusterName, "CNAME");
	EXPECT_EQ(five->flags, CLUSTER_LOOKUPENTERTEXT | CLUSTER_LOOKUPCLUSTERNAME);
	const ClusterInfo *six = FindClusterInfo(6);
	// The lookup keyword and a leading dollar sign both mark a key, and the dollar sign is not
	// stored.
	EXPECT_EQ(six->EnterText, "KEY6");
	EXPECT_EQ(six->ExitText, "KEY7");
	EXPECT_EQ(six->flags, CLUSTER_LOOKUPENTERTEXT | CLUSTER_LOOKUPEXITTEXT | CLUSTER_FINALEPIC |
	                          CLUSTER_ALLOWINTERMISSION);
	const ClusterInfo *seven = FindClusterInfo(7);
	EXPECT_EQ(seven->flags, CLUSTER_EXITTEXTINLUMP | CLUSTER_ENTERTEXTINLUMP);
	EXPECT_EQ(seven->cdtrack, 3);
	// cdid is read as hexadecimal, so "1f" is 31, while cdtrack is decimal.
	EXPECT_EQ(seven->cdid, 0x1Fu);
}

TEST_F(ClustersTest, OldStyleClustersEndAtTheNextKeyword)
{
	// Without braces the cluster ends at the map keyword. The last line is then a property of that
	// map, not a second definition, so one cluster remains and MAP01 belongs to it.
	Parse("clusterdef 1\nhub\nexittext \"bye\"\nmap 1 \"x\"\ncluster 1\n");
	ASSERT_EQ(ClusterInfos.Size(), 1u);
	EXPECT_EQ(ClusterInfos[0].flags, CLUSTER_HUB);
	EXPECT_EQ(ClusterInfos[0].ExitText, "bye");
	EXPECT_EQ(FindLevelInfo("MAP01", false)->cluster, 1);

	std::string error = ErrorOf([&] { Parse("cluster 2 { hub\n"); });
	EXPECT_NE(error.find("Unexpected end of file in cluster definition"), std::string::npos) << error;
}

TEST_F(ClustersTest, EpisodesAreDefinedReplacedAndRemovedByTheirMap)
{
	// E3M1 is optional and has no map lump, and E4M1 needs the extended game, so both are left
	// out. Removing an episode that was never defined, such as MAP77, is no error.
	Load(MinimalBase, {{{"MAPINFO", "episode E1M1 { picname = \"M_EPI1\" key = \"K\" noskillmenu }\n"
	                                "episode E2M1 { name = \"Second\\nline\" }\n"
	                                "episode e2m1 { name = \"Replaced\" }\n"
	                                "episode MAP01 { remove }\n"
	                                "episode MAP77 { remove }\n"
	                                "episode E3M1 { name = \"Missing\" optional }\n"
	                                "episode E4M1 { name = \"Ultimate only\" extended }\n"
	                                "episode E5M1 teaser E6M1 { name = \"Teaser\" }\n"},
	                    {"E1M1", ""}}});
	ASSERT_EQ(EpisodeInfos.Size(), 3u);
	EXPECT_EQ(EpisodeInfos[0].MapName, "E1M1");
	// Without a name the picture's name serves as a string table key. The shortcut key is stored
	// in lower case.
	EXPECT_EQ(EpisodeInfos[0].Name, "$M_EPI1");
	EXPECT_EQ(EpisodeInfos[0].PicName, "M_EPI1");
	EXPECT_EQ(EpisodeInfos[0].Key, 'k');
	EXPECT_TRUE(EpisodeInfos[0].NoSkillMenu);
	// The second definition keeps the position of the first but takes over its own spelling of the
	// map name.
	EXPECT_EQ(EpisodeInfos[1].MapName, "e2m1");
	EXPECT_EQ(EpisodeInfos[1].Name, "Replaced");
	EXPECT_EQ(EpisodeInfos[2].MapName, "E5M1");

	ClearMapInfo();
	// Set before loading, because the flags decide while parsing: extended lets E4M1 in, and
	// shareware picks the teaser map E6M1 over E5M1.
	gameinfo.flags = GAMEFLAG_SHAREWARE | GAMEFLAG_EXTENDED;
	Load(MinimalBase, {{{"MAPINFO", "episode E4M1 { name = \"Ultimate only\" extended }\n"
	                                "episode E5M1 teaser E6M1 { name = \"Teaser\\tx\" }\n"}}});
	// The text defines two episodes; the first of the three comes from MinimalBase.
	ASSERT_EQ(EpisodeInfos.Size(), 3u);
	EXPECT_EQ(EpisodeInfos[1].MapName, "E4M1");
	EXPECT_EQ(EpisodeInfos[2].MapName, "E6M1");
	EXPECT_EQ(EpisodeInfos[2].Name, "Teaser\tx");
}

TEST_F(ClustersTest, ManyClustersAndEpisodesReadInLinearTime)
{
	// Each definition used to walk the list before it to find its own number or map.
	auto read = [&](const char *what, int n)
	{
		// Each measurement starts with empty lists, so the time depends on n alone.
		ClearMapInfo();
		std::string text;
		for (int i = 0; i < n; i++)
		{
			if (what[0] == 'c')
				text += "clusterdef " + std::to_string(i + 1) + " { exittext = \"T" + std::to_string(i) +
				        "\" }\n";
			else
				text += "episode m" + std::to_string(i) + " { name = \"E" + std::to_string(i) + "\" }\n";
		}
		// A repeated number or map redefines the first entry in its place.
		text +=
		    what[0] == 'c' ? "clusterdef 1 { exittext = \"Again\" }\n" : "episode M0 { name = \"Again\" }\n";
		// Only the parsing is timed, not the building of the text.
		const double seconds = scalingtest::SecondsOf([&] { Parse(text); });
		if (what[0] == 'c')
		{
			EXPECT_EQ(ClusterInfos.Size(), unsigned(n));
			EXPECT_EQ(ClusterInfos[0].ExitText, "Again");
			EXPECT_EQ(FindClusterInfo(n)->ExitText, ("T" + std::to_string(n - 1)).c_str());
			// An unknown cluster number yields the shared default entry, never null.
			EXPECT_EQ(FindClusterInfo(n + 1), &DefaultClusterInfo);
		}
		else
		{
			EXPECT_EQ(EpisodeInfos.Size(), unsigned(n));
			EXPECT_EQ(EpisodeInfos[0].Name, "Again");
			// The last entry was found or added after all the others, so its place shows that no
			// definition was lost or moved.
			EXPECT_EQ(EpisodeInfos[unsigned(n - 1)].MapName, ("m" + std::to_string(n - 1)).c_str());
		}
		return seconds;
	};
	scalingtest::ExpectLinear(
	    100000, [&](int n) { return read("clusters", n); }, "clusters");
	scalingtest::ExpectLinear(
	    20000, [&](int n) { return read("episodes", n); }, "episodes");

	// A removed episode takes its place with it, and the look-ups still find the others.
	ClearMapInfo();
	// Removing a1 moves B to 0 and C to 1, so the new c1 has to be found at its shifted place. The
	// final a1 no longer exists by then and goes to the end.
	Parse("episode a1 { name = \"A\" }\nepisode b1 { name = \"B\" }\nepisode c1 { name = \"C\" }\n"
	      "episode A1 { remove }\nepisode C1 { name = \"C2\" }\nepisode a1 { name = \"A2\" }\n");
	ASSERT_EQ(EpisodeInfos.Size(), 3u);
	EXPECT_EQ(EpisodeInfos[0].Name, "B");
	EXPECT_EQ(EpisodeInfos[1].Name, "C2");
	EXPECT_EQ(EpisodeInfos[2].Name, "A2");
}
