// Folder scanning must end even when symbolic links lead back into the folders being scanned.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "dirscan.h"

TEST(DirScan, LinksBackToScannedFoldersAreNotFollowed)
{
	namespace fs = std::filesystem;
	fs::path root = fs::temp_directory_path() / ("tarvex_dirscan_" + std::to_string(getpid()));
	fs::remove_all(root);
	fs::create_directories(root / "sub");
	std::ofstream(root / "a.txt") << "a";
	std::ofstream(root / "sub/b.txt") << "b";
	// Two links to the root and one from the sub-folder back up: followed blindly, the scan
	// would visit 2^40 paths.
	fs::create_directory_symlink(".", root / "s1");
	fs::create_directory_symlink(".", root / "s2");
	fs::create_directory_symlink("..", root / "sub/up");

	std::vector<FileSys::DirectoryEntry> list;
	ASSERT_TRUE(FileSys::ScanDirectory(list, root.c_str(), "*"));
	int files = 0;
	for (auto &e : list)
	{
		if (!e.IsDirectory) files++;
	}
	// a.txt and sub/b.txt, each once; the links are listed as folders but not entered.
	EXPECT_EQ(files, 2);
	EXPECT_EQ(list.size(), 6u);
	fs::remove_all(root);
}
