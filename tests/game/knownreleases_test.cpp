// Known outside releases recognised by size and digest while the lump directory is built: the
// add-on whose maps and intermission names are moved aside, and the IWAD whose block is hidden.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "pathlist.h"
#include "testfiles.h"
#include "framework/filesystem/filesystem.h"
#include "game/enginemain.h"
#include "game/lumpfixups.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"

namespace
{
	// Builds small WADs in a temporary directory, describes one of them as a release by its byte
	// size and MD5, and checks what the renaming and hiding steps do to the lump directory. A test
	// mounts its files through Mount, which passes the step on as the filter's PostProcess hook,
	// then looks at the lumps and ends with Unmount. The release tables keep bare pointers into
	// digest strings, so those strings are locals that outlive the mount. The file system is one
	// global, so a mount left standing would reach the next case.
	std::string LowerMD5(const testsupport::TempDir &dir, const std::string &path)
	{
		std::string digest = testsupport::PythonMD5(dir, {path}).at(0);
		// The lambda takes an unsigned char because tolower is undefined for a negative char.
		std::transform(digest.begin(), digest.end(), digest.begin(),
		               [](unsigned char c) { return char(tolower(c)); });
		return digest;
	}

	int64_t FileSize(const std::string &path)
	{
		return int64_t(std::filesystem::file_size(path));
	}

	// Mounts the paths with the first as the IWAD and runs `hook` as the directory's last step.
	void Mount(const std::vector<std::string> &paths, std::function<void()> hook)
	{
		FileSys::ResourceFilter filter;
		filter.PostProcess = hook;
		// The IWAD range is set before Initialize because the hook runs inside that call, and
		// whatever it reads of the range must already be there.
		fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 0;
		ASSERT_TRUE(fileSystem.Initialize(testsupport::PathList(paths), &filter, nullptr, true));
	}

	void Unmount()
	{
		fileSystem.Clear();
		fileSystem.IwadFirstFile = fileSystem.IwadLastFile = -1;
	}

	// Negative when the name is not in that one file. MAP01 is expected to be gone from file 1
	// while file 0 still has it, so the lookup must not fall back to another file.
	int LumpIn(const char *name, int file)
	{
		return fileSystem.CheckNumForNameInFile(name, FileSys::Global, file, true);
	}

	TEST(KnownReleases, OnlyTheFirstMatchingAddonHasItsMapsAndIntermissionNamesMoved)
	{
		testsupport::TempDir dir;
		const std::string iwad = dir.File("doom2.wad", testsupport::SimpleWad({"MAP01", "CWILV00"}, "IWAD"));
		// Both add-ons get these same bytes, so both match the size and digest below. MAP10 and
		// PLAYPAL are there to keep their names while MAP01, MAP09 and the CWIL names change.
		const auto addon = testsupport::SimpleWad({"MAP01", "MAP09", "MAP10", "CWILV08", "CWIL", "PLAYPAL"});
		const std::string first = dir.File("first.wad", addon);
		const std::string second = dir.File("second.wad", addon);
		const std::string digest = LowerMD5(dir, first);
		const FKnownRelease releases[] = {{FileSize(first), digest.c_str(), 0}};
		Mount({iwad, first, second}, [&] { D_RenameKnownAddonLumps(fileSystem, GAME_Doom, releases); });
		struct
		{
			const char *Name;
			int File;
			bool Present;
		} cases[] = {
		    {"LEVEL01", 1, true}, {"LEVEL09", 1, true}, {"MAP10", 1, true},    {"NWILV08", 1, true},
		    {"NWIL", 1, true},    {"PLAYPAL", 1, true}, {"MAP01", 1, false},   {"CWILV08", 1, false},
		    {"MAP01", 2, true},   {"CWILV08", 2, true}, {"LEVEL01", 2, false}, {"MAP01", 0, true},
		    {"CWILV00", 0, true},
		};
		for (const auto &c : cases)
			EXPECT_EQ(LumpIn(c.Name, c.File) >= 0, c.Present) << c.Name << " in file " << c.File;
		Unmount();
	}

	TEST(KnownReleases, AddonsOfAnotherDigestSizeOrGameStayAsTheyAre)
	{
		testsupport::TempDir dir;
		const std::string iwad = dir.File("doom2.wad", testsupport::SimpleWad({"MAP01"}, "IWAD"));
		const std::string addon = dir.File("addon.wad", testsupport::SimpleWad({"MAP01", "CWILV00"}));
		const std::string digest = LowerMD5(dir, addon);
		// 32 hex digits like a real MD5, so the row fails on the digest's value and not on its
		// length.
		const std::string other = std::string(31, '0') + "1";
		struct
		{
			int64_t Size;
			const char *Digest;
			int Game;
		} cases[] = {
		    {FileSize(addon), other.c_str(), GAME_Doom},      // same size, another digest
		    {FileSize(addon) + 1, digest.c_str(), GAME_Doom}, // the digest of another size
		    {FileSize(addon), nullptr, GAME_Doom},            // a release with no digest on record
		    {FileSize(addon), digest.c_str(), GAME_Heretic},  // the right file in another game
		};
		for (const auto &c : cases)
		{
			const FKnownRelease releases[] = {{c.Size, c.Digest, 0}};
			Mount({iwad, addon}, [&] { D_RenameKnownAddonLumps(fileSystem, c.Game, releases); });
			EXPECT_GE(LumpIn("MAP01", 1), 0);
			EXPECT_GE(LumpIn("CWILV00", 1), 0);
			EXPECT_LT(LumpIn("LEVEL01", 1), 0);
			Unmount();
		}
		// The releases the engine ships with never take a file made here.
		FileReader reader;
		ASSERT_TRUE(reader.OpenFile(addon.c_str()));
		EXPECT_EQ(D_IdentifyRelease(reader, KnownAddonReleases), -1);
		EXPECT_EQ(D_IdentifyRelease(reader, KnownHexenIwadReleases), -1);
	}

	TEST(KnownReleases, AKnownHexenIwadHidesTheBlockEndingAtItsReleasesLastLump)
	{
		testsupport::TempDir dir;
		std::vector<std::string> names;
		// 320 lumps leave room on both sides of the hidden block of 299. With offset 12 the block
		// runs from 319 - 12 - 298 = 9 to 307, so lumps 0 to 8 and 308 to 319 must keep their
		// names.
		for (int i = 0; i < 320; i++)
			names.push_back("L" + std::to_string(i));
		std::vector<testsupport::WadLump> lumps;
		for (const std::string &name : names)
			lumps.push_back({name, testsupport::Bytes(name)});
		const std::string iwad = dir.File("hexen.wad", testsupport::BuildWad(lumps, "IWAD"));
		// L100 lies inside the hidden block in both Hexen rows and L5 outside it.
		const std::string addon = dir.File("addon.wad", testsupport::SimpleWad({"L5", "L100"}));
		const std::string digest = LowerMD5(dir, iwad);
		struct
		{
			int Offset, Game;
			int FirstHidden, LastHidden; // -1: nothing hidden
		} cases[] = {
		    {12, GAME_Hexen, 319 - 12 - 298, 319 - 12},
		    {0, GAME_Hexen, 319 - 298, 319},
		    {0, GAME_Doom, -1, -1},
		};
		for (const auto &c : cases)
		{
			// The first entry has no size and no digest, so the match must come from the second
			// entry and bring that entry's offset.
			const FKnownRelease releases[] = {{int64_t(0), nullptr, 0},
			                                  {FileSize(iwad), digest.c_str(), c.Offset}};
			Mount({iwad, addon}, [&] { D_HideKnownIWADLumps(fileSystem, c.Game, releases); });
			for (int i = 0; i < 320; i++)
			{
				const bool hidden = i >= c.FirstHidden && i <= c.LastHidden && c.FirstHidden >= 0;
				// The IWAD is mounted first, so directory lump i is names[i]. A hidden lump keeps
				// its number and reads as an empty name.
				EXPECT_EQ(std::string(fileSystem.GetLumpName(i)), hidden ? std::string() : names[i])
				    << "lump " << i << " offset " << c.Offset;
			}
			// The add-on's lumps of the same names stay.
			EXPECT_GE(LumpIn("L5", 1), 0);
			EXPECT_GE(LumpIn("L100", 1), 0);
			Unmount();
		}
	}
} // namespace
