// Finishing archives with folders: the blocked-pattern wildcards, sorting, the wrapper folder,
// the game filter folders and the marking of nested archives, on small hand-made entry tables.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "resourcetest_helpers.h"

using namespace FileSys;

namespace
{
	// An archive named `path` whose entries carry the given names; each entry's Length is its
	// original index, so that moves can be followed.
	std::unique_ptr<FResourceFile> Archive(const std::vector<std::string> &names,
	                                       const char *path = "mods/mymod.pk3",
	                                       uint16_t flags = EntryFlagFullPath)
	{
		auto file = std::make_unique<FResourceFile>(path, nullptr);
		FResourceEntry *entries = file->AllocateEntries(uint32_t(names.size()));
		for (size_t i = 0; i < names.size(); i++)
		{
			entries[i].FileName = file->MakeEntryName(names[i].c_str());
			entries[i].Length = int64_t(i);
			// The full-path flag is what lets FinishDirectory work on a table; a test that passes
			// EntryFlagShortName instead gets its table back unsorted and unfiltered.
			entries[i].Flags = flags;
		}
		return file;
	}

	// Names in table order, so a comparison checks the sorting as well as the names. Dropped
	// entries show up as empty strings.
	std::vector<std::string> Names(const FResourceFile *file)
	{
		std::vector<std::string> names;
		for (uint32_t i = 0; i < file->EntryCount; i++)
			names.push_back(file->Entries[i].FileName);
		return names;
	}

	// Reads back the indices that Archive stored as lengths, which tells entries apart when their
	// names have become equal.
	std::vector<int64_t> Origins(const FResourceFile *file)
	{
		std::vector<int64_t> origins;
		for (uint32_t i = 0; i < file->EntryCount; i++)
			origins.push_back(file->Entries[i].Length);
		return origins;
	}

	// The message of the invalid_argument that PatternMatch throws, or an empty string when it
	// returns normally, whatever the match result. Other exception types pass through and fail the
	// test.
	std::string ThrownBy(const char *name, const char *pattern)
	{
		try
		{
			PatternMatch(name, pattern);
		}
		catch (const std::invalid_argument &error)
		{
			return error.what();
		}
		return "";
	}
} // namespace

TEST(PatternMatch, Cards)
{
	struct Case
	{
		const char *Name;
		const char *Pattern;
		bool Matches;
	};
	// Matching is case-sensitive, and '*' also runs across '/'. A ']' directly after the opening
	// bracket is a member, so "[]a]" accepts ']' and 'a'. Groups nest: for "((a|b)c|d)e" the name
	// "ace" takes a, c and e, "de" takes the other branch, and "ce" fails because c needs an a or
	// b before it.
	const Case cases[] = {
	    {"ab", "a*b", true},
	    {"axyzb", "a*b", true},
	    {"Ab", "a*b", false},
	    {"abc", "a?c", true},
	    {"ac", "a?c", false},
	    {"ay", "[!x]y", true},
	    {"xy", "[!x]y", false},
	    {"by", "[xb]y", true},
	    {"]", "[]a]", true},
	    {"a", "[]a]", true},
	    {"-", "[a-c]", true}, // no ranges: '-' is a member
	    {"b", "[a-c]", false},
	    {"foo.txt", "(foo|bar).txt", true},
	    {"bar.txt", "(foo|bar).txt", true},
	    {"baz.txt", "(foo|bar).txt", false},
	    {"ace", "((a|b)c|d)e", true},
	    {"de", "((a|b)c|d)e", true},
	    {"ce", "((a|b)c|d)e", false},
	    {"sprites/x.png", "*.(png|jpg)", true},
	    {"sprites/x.gif", "*.(png|jpg)", false},
	    {"*", "\\*", true},
	    {"a", "\\*", false},
	    {"a|b", "a|b", true}, // outside a group the bar is an ordinary character
	    {"x)", "x)", true},
	    {"(", "(\\(|x)", true},
	    {"", "*", true},
	    {"", "?", false},
	    {"__macosx/._a.txt", "__macosx/*", true},
	    {"readme.txt", "__macosx/*", false},
	    {"abc", "ab", false}, // the whole name must match
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(PatternMatch(c.Name, c.Pattern), c.Matches) << c.Name << " against " << c.Pattern;
	}
}

TEST(PatternMatch, MalformedPatternsThrow)
{
	EXPECT_EQ(ThrownBy("x", "[ab"), "The given pattern is not a valid set");
	EXPECT_EQ(ThrownBy("x", "a["), "The given pattern is not a valid set");
	// The name already differs at the first character, yet the unclosed set further on must still
	// be reported. A bad pattern therefore fails for every name, not just for those that get as
	// far as the mistake.
	EXPECT_EQ(ThrownBy("zzz", "a[b"), "The given pattern is not a valid set"); // whatever it meets
	EXPECT_EQ(ThrownBy("x", "(a|b"), "The given pattern is not a valid alternative");
	EXPECT_EQ(ThrownBy("x", "(a\\"), "The given pattern is not a valid alternative");
	// The inner group is closed, the outer one is not.
	EXPECT_EQ(ThrownBy("x", "((a|b)"), "The given pattern is not a valid alternative");
	// The set swallows the closing parenthesis, so both the set and the group are unfinished; the
	// set is the one reported.
	EXPECT_EQ(ThrownBy("x", "*.(png|[jp)"), "The given pattern is not a valid set");
}

TEST(ArchiveFilter, WithoutFilterOnlySorts)
{
	auto file = Archive({"b.txt", "extra.wad", "a/c.txt"});
	file->FinishDirectory(nullptr);
	EXPECT_EQ(Names(file.get()), (std::vector<std::string>{"a/c.txt", "b.txt", "extra.wad"}));
	EXPECT_FALSE(file->Entries[2].Flags & EntryFlagEmbedded);
}

TEST(ArchiveFilter, TablesWithoutFullPathsAreLeftAlone)
{
	ResourceFilter filter;
	// This pattern would drop every entry, so names that survive show that the filter was not
	// applied.
	filter.BlockedPatterns = {"*"};
	auto wadlike = Archive({"b", "a"}, "x.wad", EntryFlagShortName);
	wadlike->FinishDirectory(&filter);
	EXPECT_EQ(Names(wadlike.get()), (std::vector<std::string>{"b", "a"}));

	auto empty = Archive({});
	empty->FinishDirectory(&filter);
	EXPECT_EQ(empty->EntryCount, 0u);
}

TEST(ArchiveFilter, BlockedPatternsDropEntries)
{
	ResourceFilter filter;
	filter.BlockedPatterns = {"__macosx/*", "*.(db|ds_store)"};
	// The patterns are lower case and matching respects case, so the mixed-case names must be
	// folded before they are compared.
	auto file = Archive({"textures/a.png", "__MACOSX/textures/._a.png", "thumbs.db", "z.txt", ".DS_Store"});
	file->FinishDirectory(&filter);
	// Dropped entries keep their records, with empty names sorted first.
	EXPECT_EQ(Names(file.get()), (std::vector<std::string>{"", "", "", "textures/a.png", "z.txt"}));
	// Length 0 is the original index of textures/a.png: the record moved along with its name.
	EXPECT_EQ(file->Entries[3].Length, 0);

	// A malformed pattern is not swallowed; the exception from the matcher reaches the caller of
	// FinishDirectory.
	filter.BlockedPatterns = {"[oops"};
	auto bad = Archive({"a.txt"});
	EXPECT_THROW(bad->FinishDirectory(&filter), std::invalid_argument);
}

TEST(ArchiveFilter, WrapperFolder)
{
	struct Case
	{
		const char *Label;
		std::vector<std::string> Entries;
		std::vector<std::string> Required;
		std::vector<std::string> Reserved;
		std::vector<std::string> Result;
	};
	// The folder is removed only if it encloses all entries, is not reserved, and a required name
	// follows it, where a prefix is enough. In the narrowing case the first two entries share
	// "pack/sub/", but "pack/z.txt" shares only "pack/", so just that part goes and "sub/" stays.
	const std::vector<Case> cases = {
	    {"one folder around everything",
	     {"top/a.txt", "top/sub/b.txt"},
	     {"a.txt"},
	     {},
	     {"a.txt", "sub/b.txt"}},
	    {"two top folders", {"top/a.txt", "other/b.txt"}, {"a.txt"}, {}, {"other/b.txt", "top/a.txt"}},
	    {"no required file", {"textures/x.png"}, {}, {}, {"textures/x.png"}},
	    {"required name as prefix",
	     {"mymod/maps/map01.wad", "mymod/mapinfo.txt"},
	     {"mapinfo"},
	     {},
	     {"mapinfo.txt", "maps/map01.wad"}},
	    {"full folder narrows to the top folder",
	     {"pack/sub/a.txt", "pack/sub/b.txt", "pack/z.txt"},
	     {"z.txt"},
	     {},
	     {"sub/a.txt", "sub/b.txt", "z.txt"}},
	    {"a root file stops it", {"a.txt", "top/b.txt"}, {"b.txt"}, {}, {"a.txt", "top/b.txt"}},
	    // (the filter folder of a game not asked for is dropped afterwards)
	    {"filter folders stop it",
	     {"filter/doom/a.txt", "mod/mapinfo.txt"},
	     {"mapinfo"},
	     {},
	     {"", "mod/mapinfo.txt"}},
	    {"reserved top folder",
	     {"sprites/a.png", "sprites/b.png"},
	     {"a.png"},
	     {"sprites/"},
	     {"sprites/a.png", "sprites/b.png"}},
	    {"other reserved folders",
	     {"sprites/a.png", "sprites/b.png"},
	     {"a.png"},
	     {"maps/"},
	     {"a.png", "b.png"}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Label);
		ResourceFilter filter;
		filter.RequiredFiles = c.Required;
		filter.ReservedFolders = c.Reserved;
		auto file = Archive(c.Entries);
		file->FinishDirectory(&filter);
		EXPECT_EQ(Names(file.get()), c.Result);
	}

	// Dropped entries are passed over and keep their empty names.
	ResourceFilter filter;
	filter.RequiredFiles = {"a.txt"};
	filter.BlockedPatterns = {"junk"};
	// Once blocked, "junk" has an empty name. Counted as a root file it would stop the removal, as
	// "a.txt" does in the table above.
	auto file = Archive({"junk", "top/a.txt"});
	file->FinishDirectory(&filter);
	EXPECT_EQ(Names(file.get()), (std::vector<std::string>{"", "a.txt"}));
	// Without a filter nothing is removed at all.
	auto plain = Archive({"top/a.txt"});
	plain->RemoveWrapperFolder(nullptr);
	EXPECT_EQ(Names(plain.get()), (std::vector<std::string>{"top/a.txt"}));
}

TEST(ArchiveFilter, GameFilterFoldersApplyInOrder)
{
	ResourceFilter filter;
	filter.GameFilters = {"doom.id.doom2"};
	// '.' sorts before '/', so sorting alone would put the doom.id.doom2 folder ahead of the doom
	// folder. Applying the filters has to turn that order around.
	auto file = Archive(
	    {"x.txt", "filter/doom.id.doom2/x.txt", "filter/heretic/y.txt", "a.txt", "filter/doom/x.txt"});
	file->FinishDirectory(&filter);
	// The root x.txt, then doom's, then doom.id.doom2's, so the most specific one wins.
	EXPECT_EQ(Names(file.get()), (std::vector<std::string>{"a.txt", "", "x.txt", "x.txt", "x.txt"}));
	// Three entries are now called x.txt, so only their origins show the order: 0 from the root, 4
	// from doom, 1 from doom.id.doom2. The dropped heretic entry, 2, stays behind a.txt, so the
	// table is not fully sorted again afterwards.
	EXPECT_EQ(Origins(file.get()), (std::vector<int64_t>{3, 2, 0, 4, 1}));
}

TEST(ArchiveFilter, LaterGameFiltersEndUpBehindEarlierOnes)
{
	ResourceFilter filter;
	// The capital letter must not matter: "Heretic" still selects filter/heretic/.
	filter.GameFilters = {"Heretic", "doom"};
	auto file = Archive({"filter/doom/d.txt", "filter/heretic/h.txt", "filter/strife/s.txt", "z.txt"});
	file->FinishDirectory(&filter);
	EXPECT_EQ(Names(file.get()), (std::vector<std::string>{"", "z.txt", "h.txt", "d.txt"}));
}

TEST(ArchiveFilter, FindNameRange)
{
	// The names are given already sorted, since FindNameRange is called here without
	// FinishDirectory.
	auto file = Archive({"a", "filter/doom/1", "filter/doom/2", "filter/heretic/1", "z"});
	uint32_t first = 99, end = 99;
	// The result is half-open: entries 1 and 2 match, so end is 3. The second argument limits how
	// many entries from the start of the table are searched.
	ASSERT_TRUE(file->FindNameRange("FILTER/DOOM/", 5, first, end));
	EXPECT_EQ(first, 1u);
	EXPECT_EQ(end, 3u);
	ASSERT_TRUE(file->FindNameRange("filter/", 5, first, end));
	EXPECT_EQ(first, 1u);
	EXPECT_EQ(end, 4u);
	ASSERT_TRUE(file->FindNameRange("filter/", 3, first, end)); // only the first three count
	EXPECT_EQ(end, 3u);
	EXPECT_FALSE(file->FindNameRange("filter/strife/", 5, first, end));
	// A failed search leaves an empty range.
	EXPECT_EQ(first, end);
	EXPECT_EQ(file->ApplyFilterFolder("", 5), 0u);
}

TEST(ArchiveFilter, EmbeddedArchives)
{
	ResourceFilter filter;
	filter.EmbeddedNames = {"Inner.pk3"};
	auto file = Archive({"extra.wad", "maps/extra.wad", "mymod/extra.wad", "e1m1.wad.bak", "inner.pk3",
	                     "sub/inner.pk3", "odd.wad.wad", "other/mymod/x.wad"});
	file->FinishDirectory(&filter);
	std::vector<std::string> embedded;
	for (uint32_t i = 0; i < file->EntryCount; i++)
	{
		if (file->Entries[i].Flags & EntryFlagEmbedded) embedded.push_back(file->Entries[i].FileName);
	}
	// A .wad counts in the root or in the folder named after the archive, here mymod/, and a
	// listed name counts in the root regardless of case. Deeper copies, such as other/mymod/x.wad,
	// stay unmarked, and so does odd.wad.wad.
	EXPECT_EQ(embedded, (std::vector<std::string>{"extra.wad", "inner.pk3", "mymod/extra.wad"}));

	EXPECT_TRUE(file->IsInOwnFolder("MyMod/Extra.wad"));
	EXPECT_FALSE(file->IsInOwnFolder("other/extra.wad"));
	// Backslashes separate folders too, so the archive's own folder is "pack", without drive, path
	// or extension.
	auto dos = Archive({"a"}, "C:\\games\\pack.zip");
	EXPECT_TRUE(dos->IsInOwnFolder("pack/a.wad"));
}
