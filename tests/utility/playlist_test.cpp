// The music playlist: plain and "[playlist]" files, relative and absolute songs and URLs, line
// clean-up, failed loads, and the position's wrap-around and shuffle.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "framework/utility/playlist.h"

namespace
{
	// Shared set-up for the tests below. GoogleTest builds a new object for each test, so Dir and
	// Files start empty and no test sees another's playlists.
	class PlaylistTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// mkdtemp replaces the X's in place, so this has to be a writable array and not a
			// pointer to a literal.
			char pattern[] = "/tmp/test_playlistXXXXXX";
			ASSERT_NE(mkdtemp(pattern), nullptr);
			Dir = pattern;
		}
		void TearDown() override
		{
			// The files go first because rmdir removes only an empty directory. A name written
			// repeatedly is listed repeatedly; the extra remove calls fail without effect.
			for (const std::string &f : Files)
				remove(f.c_str());
			rmdir(Dir.c_str());
		}
		std::string Write(const char *name, const std::string &text)
		{
			const std::string path = Dir + "/" + name;
			FILE *f = fopen(path.c_str(), "wb");
			fwrite(text.data(), 1, text.size(), f);
			fclose(f);
			Files.push_back(path);
			return path;
		}
		// Copies the list's current order. The index has to stay below GetNumSongs, since GetSong
		// returns null past the end and a std::string can't be built from null.
		std::vector<std::string> Songs(const FMusicPlaylist &list)
		{
			std::vector<std::string> out;
			for (unsigned i = 0; i < list.GetNumSongs(); i++)
				out.push_back(list.GetSong(i));
			return out;
		}
		std::string Dir;
		std::vector<std::string> Files;
	};
} // namespace

TEST_F(PlaylistTest, ReadsSongs)
{
	struct Case
	{
		const char *what;
		std::string text;
		std::vector<std::string> songs; // "@" stands for the playlist's directory
	};
	// The cases pin these rules: "[playlist]" switches the format only ahead of the first song; a
	// pls key is "File" plus optional digits, case-sensitive, with a non-empty value; a URL counts
	// only at the line's start; leading blanks go, trailing ones stay.
	const Case cases[] = {
	    {"plain list", "a.mid\n# comment\n\n", {"@/a.mid"}},
	    {"pls file",
	     "[playlist]\nNumberOfEntries=2\nFile1=x.ogg\nFile2=/abs/y.ogg\nTitle1=Song\n",
	     {"@/x.ogg", "/abs/y.ogg"}},
	    {"pls entries",
	     "[playlist]\nFile=a.ogg\nFile12=b.ogg\nfile3=c.ogg\nFile4x=d.ogg\nFile5=\n",
	     {"@/a.ogg", "@/b.ogg"}},
	    {"late [playlist]",
	     "one.mp3\n[playlist]\nFile1=x.ogg\n",
	     {"@/one.mp3", "@/[playlist]", "@/File1=x.ogg"}},
	    {"urls and backslashes",
	     "http://radio.example/stream\nsub\\q.mp3\nsub/http://x\n",
	     {"http://radio.example/stream", "@/sub/q.mp3", "@/sub/http://x"}},
	    {"blanks and line ends",
	     " \t  lead.ogg  \r\n\r\n\t# tab comment\r\nlast.ogg",
	     {"@/lead.ogg  ", "@/last.ogg"}},
	};
	for (const Case &c : cases)
	{
		const std::string path = Write("list.m3u", c.text);
		FMusicPlaylist list;
		EXPECT_TRUE(list.ChangeList(path.c_str())) << c.what;
		std::vector<std::string> expected;
		for (std::string s : c.songs)
		{
			// Dropping just the "@" keeps the slash: "@/a.mid" becomes Dir + "/a.mid". Absolute
			// paths and URLs are compared as written.
			if (s[0] == '@') s = Dir + s.substr(1);
			expected.push_back(s);
		}
		EXPECT_EQ(Songs(list), expected) << c.what;
		EXPECT_EQ(list.GetPosition(), 0u);
	}
}

// Lines are read 511 bytes at a time, so a longer line becomes two songs.
TEST_F(PlaylistTest, LongLinesSplit)
{
	// With the slash the line has 601 characters. The first read takes the slash and 510 letters;
	// the other 90 have no leading slash, so they count as a relative song and get the directory.
	const std::string longName(600, 'n');
	const std::string path = Write("long.m3u", "/" + longName + "\n");
	FMusicPlaylist list;
	ASSERT_TRUE(list.ChangeList(path.c_str()));
	ASSERT_EQ(list.GetNumSongs(), 2u);
	EXPECT_EQ(std::string(list.GetSong(0)), "/" + longName.substr(0, 510));
	EXPECT_EQ(std::string(list.GetSong(1)), Dir + "/" + longName.substr(510));
}

TEST_F(PlaylistTest, FailedLoads)
{
	FMusicPlaylist list;
	const std::string good = Write("good.m3u", "/a.ogg\n/b.ogg\n");
	ASSERT_TRUE(list.ChangeList(good.c_str()));
	// Position 1 differs from the reset value 0, so a failed load that reset it would show.
	list.SetPosition(1);

	// A missing file keeps the previous songs and position.
	EXPECT_FALSE(list.ChangeList((Dir + "/missing.m3u").c_str()));
	EXPECT_EQ(list.GetNumSongs(), 2u);
	EXPECT_EQ(list.GetPosition(), 1u);

	// A file without usable lines empties the list.
	const std::string empty = Write("empty.m3u", "# nothing\n\n[playlist]\n");
	// "[playlist]" is still taken as the header here, because comments and blank lines before it
	// don't count.
	EXPECT_FALSE(list.ChangeList(empty.c_str()));
	EXPECT_EQ(list.GetNumSongs(), 0u);
	EXPECT_EQ(list.GetSong(0), nullptr);
	EXPECT_EQ(list.Advance(), 0u);
	EXPECT_EQ(list.Backup(), 0u);
}

TEST_F(PlaylistTest, PositionWrapsAround)
{
	const std::string path = Write("five.m3u", "/1\n/2\n/3\n/4\n/5\n");
	FMusicPlaylist list;
	ASSERT_TRUE(list.ChangeList(path.c_str()));
	EXPECT_EQ(list.Backup(), 4u);
	EXPECT_EQ(list.GetPosition(), 4u);
	EXPECT_EQ(list.Advance(), 0u);
	EXPECT_EQ(list.Advance(), 1u);
	EXPECT_EQ(list.Backup(), 0u);
	EXPECT_EQ(list.SetPosition(3), 3u);
	// A position past the end becomes 0 and isn't reduced modulo the count: 7 of 5 songs gives 0,
	// not 2. The next check uses 5, the first invalid index.
	EXPECT_EQ(list.SetPosition(7), 0u);
	EXPECT_EQ(list.SetPosition(5), 0u);
	EXPECT_STREQ(list.GetSong(4), "/5");
	EXPECT_EQ(list.GetSong(5), nullptr);
}

TEST_F(PlaylistTest, ShuffleKeepsEverySong)
{
	std::string text;
	std::set<std::string> all;
	for (int i = 0; i < 40; i++)
	{
		text += "/song" + std::to_string(i) + "\n";
		all.insert("/song" + std::to_string(i));
	}
	const std::string path = Write("many.m3u", text);
	FMusicPlaylist list;
	ASSERT_TRUE(list.ChangeList(path.c_str()));
	const std::vector<std::string> before = Songs(list);
	// Moves off 0 so that the check after Shuffle proves a reset.
	list.SetPosition(9);
	srand(16);
	list.Shuffle();
	EXPECT_EQ(list.GetPosition(), 0u);
	const std::vector<std::string> after = Songs(list);
	EXPECT_EQ(std::set<std::string>(after.begin(), after.end()), all);
	EXPECT_NE(after, before);
}
