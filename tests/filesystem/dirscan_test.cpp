// Folder scanning must end even when symbolic links lead back into the folders being scanned.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/filesystem/dirscan.h"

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

TEST(DirScan, FoldersLinkedToEachOtherAreListedOnce)
{
	// Nine folders that each link to the other eight: without a visited set the paths multiply
	// (8^9 of them) and the scan runs for minutes; with one, each folder is entered once.
	namespace fs = std::filesystem;
	fs::path root = fs::temp_directory_path() / ("tarvex_dirmesh_" + std::to_string(getpid()));
	fs::remove_all(root);
	constexpr int Folders = 9;
	for (int i = 0; i < Folders; i++)
	{
		fs::create_directories(root / ("d" + std::to_string(i)));
		std::ofstream(root / ("d" + std::to_string(i)) / "f.txt") << i;
	}
	for (int i = 0; i < Folders; i++)
	{
		for (int j = 0; j < Folders; j++)
		{
			if (i == j) continue;
			fs::create_directory_symlink("../d" + std::to_string(j),
			                             root / ("d" + std::to_string(i)) / ("l" + std::to_string(j)));
		}
	}
	std::vector<FileSys::DirectoryEntry> list;
	ASSERT_TRUE(FileSys::ScanDirectory(list, root.c_str(), "*"));
	int files = 0;
	for (auto &e : list)
	{
		if (!e.IsDirectory) files++;
	}
	EXPECT_EQ(files, Folders);
	// Scanning again starts afresh.
	list.clear();
	ASSERT_TRUE(FileSys::ScanDirectory(list, root.c_str(), "*"));
	files = 0;
	for (auto &e : list)
	{
		if (!e.IsDirectory) files++;
	}
	EXPECT_EQ(files, Folders);
	fs::remove_all(root);
}

TEST(DirScan, EntriesThatAreNotFilesOrTooLongAreMarked)
{
	namespace fs = std::filesystem;
	fs::path root = fs::temp_directory_path() / ("tarvex_dirodd_" + std::to_string(getpid()));
	fs::remove_all(root);
	fs::create_directories(root);
	ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
	std::ofstream(root / "file") << "x";
	std::vector<FileSys::DirectoryEntry> list;
	ASSERT_TRUE(FileSys::ScanDirectory(list, root.c_str(), "*", true));
	ASSERT_EQ(list.size(), 2u);
	EXPECT_FALSE(list[0].IsSpecial);
	EXPECT_TRUE(list[1].IsSpecial);

	// A path longer than the system takes: the entry carries the error, and the folder's own
	// "." and ".." never appear as entries.
	std::string longname(4000, 'n');
	std::string deep = (root / "deep").string();
	fs::create_directories(deep);
	int fd = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
	ASSERT_GE(fd, 0);
	for (int i = 0; i < 6; i++)
	{
		std::string part(200, char('a' + i));
		ASSERT_EQ(mkdirat(fd, part.c_str(), 0700), 0);
		int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
		close(fd);
		ASSERT_GE(next, 0);
		fd = next;
	}
	// From here on each level adds 250 bytes; past 4096 stat gives ENAMETOOLONG.
	for (int i = 0; i < 14; i++)
	{
		std::string part(250, char('m' + i % 10));
		ASSERT_EQ(mkdirat(fd, part.c_str(), 0700), 0);
		int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
		close(fd);
		ASSERT_GE(next, 0);
		fd = next;
	}
	close(fd);
	list.clear();
	FileSys::ScanDirectory(list, deep.c_str(), "*");
	bool toolong = false;
	for (auto &e : list)
	{
		EXPECT_NE(e.EntryName, ".");
		EXPECT_NE(e.EntryName, "..");
		if (e.Error == ENAMETOOLONG) toolong = true;
	}
	EXPECT_TRUE(toolong);
	fs::remove_all(root);
}
