// The pipeline cache file's checks without a device: which bytes may reach the driver, and the
// files written beside each other through temporary names.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "framework/vulkanbackend/pipelinecache.h"

namespace
{
	FPipelineCacheIdentity Identity()
	{
		FPipelineCacheIdentity id;
		id.VendorID = 0x10005;
		id.DeviceID = 0;
		for (int i = 0; i < 16; i++)
			id.UUID[i] = uint8_t(i * 7 + 1);
		return id;
	}

	void PutLE32(std::vector<uint8_t> &out, size_t at, uint32_t v)
	{
		for (int i = 0; i < 4; i++)
			out[at + size_t(i)] = uint8_t(v >> (8 * i));
	}

	// A header for the identity and a body of `body` bytes.
	std::vector<uint8_t> GoodBytes(size_t body = 100)
	{
		std::vector<uint8_t> data(32 + body);
		const FPipelineCacheIdentity id = Identity();
		PutLE32(data, 0, 32);
		PutLE32(data, 4, 1);
		PutLE32(data, 8, id.VendorID);
		PutLE32(data, 12, id.DeviceID);
		memcpy(data.data() + 16, id.UUID, 16);
		for (size_t i = 32; i < data.size(); i++)
			data[i] = uint8_t(i * 13);
		return data;
	}

	class PipelineCacheFile : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Dir = std::filesystem::temp_directory_path() /
			      ("tarvex_pcache_" +
			       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
			       std::to_string(getpid()));
			std::filesystem::remove_all(Dir);
			std::filesystem::create_directories(Dir);
			Path = (Dir / "pipelinecache.kdpc").string();
		}
		void TearDown() override
		{
			chmod(Dir.c_str(), 0755);
			std::filesystem::remove_all(Dir);
		}
		void Write(const std::string &path, const std::vector<uint8_t> &bytes)
		{
			std::ofstream(path, std::ios::binary)
			    .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
		}
		std::filesystem::path Dir;
		std::string Path;
	};
} // namespace

TEST_F(PipelineCacheFile, AGoodFileWithItsSumIsHandedBackWhole)
{
	const std::vector<uint8_t> bytes = GoodBytes();
	ASSERT_TRUE(SavePipelineCacheFile(Path.c_str(), bytes));
	EXPECT_EQ(LoadPipelineCacheFile(Path.c_str(), Identity()), bytes);
	// Nothing of the temporary names is left.
	int entries = 0;
	for (const auto &entry : std::filesystem::directory_iterator(Dir))
	{
		entries++;
		EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
	}
	EXPECT_EQ(entries, 2);
}

TEST_F(PipelineCacheFile, EveryBadFileStartsEmpty)
{
	struct Case
	{
		const char *Name;
		std::function<void(std::vector<uint8_t> &, std::string &)> Damage; // bytes and sum text
		bool KeepSum;
	};
	const FString goodSum = PipelineCacheSumText(GoodBytes().data(), GoodBytes().size());
	const std::vector<Case> cases = {
	    {"empty", [](std::vector<uint8_t> &b, std::string &) { b.clear(); }, false},
	    {"31 bytes", [](std::vector<uint8_t> &b, std::string &) { b.resize(31); }, false},
	    {"header only", [](std::vector<uint8_t> &b, std::string &) { b.resize(32); }, true},
	    {"truncated body", [](std::vector<uint8_t> &b, std::string &) { b.resize(b.size() - 7); }, true},
	    {"flipped body byte", [](std::vector<uint8_t> &b, std::string &) { b[60] ^= 0x10; }, true},
	    {"header version 2", [](std::vector<uint8_t> &b, std::string &) { PutLE32(b, 4, 2); }, false},
	    {"another vendor", [](std::vector<uint8_t> &b, std::string &) { PutLE32(b, 8, 0x10DE); }, false},
	    {"another device", [](std::vector<uint8_t> &b, std::string &) { PutLE32(b, 12, 7); }, false},
	    {"another UUID", [](std::vector<uint8_t> &b, std::string &) { b[20] ^= 1; }, false},
	    {"no sum file", [](std::vector<uint8_t> &, std::string &s) { s.clear(); }, true},
	    {"a sum of other bytes", [](std::vector<uint8_t> &, std::string &s) { s[s.size() - 2] ^= 1; }, true},
	};
	for (const Case &c : cases)
	{
		std::vector<uint8_t> bytes = GoodBytes();
		std::string sum = goodSum.GetText();
		c.Damage(bytes, sum);
		// A sum that agrees with the damaged bytes, unless the case keeps the good one: the header
		// checks must refuse on their own.
		if (!c.KeepSum && !sum.empty()) sum = PipelineCacheSumText(bytes.data(), bytes.size()).GetText();
		Write(Path, bytes);
		if (sum.empty())
			std::filesystem::remove(Path + ".sum");
		else
			Write(Path + ".sum", std::vector<uint8_t>(sum.begin(), sum.end()));
		EXPECT_TRUE(LoadPipelineCacheFile(Path.c_str(), Identity()).empty()) << c.Name;
	}
	std::filesystem::remove(Path);
	EXPECT_TRUE(LoadPipelineCacheFile(Path.c_str(), Identity()).empty()) << "missing";
}

TEST_F(PipelineCacheFile, AFileOf300MiBIsNotRead)
{
	{
		std::ofstream out(Path, std::ios::binary);
		out.seekp(std::streamoff(300) * 1024 * 1024 - 1);
		out.put(0);
	}
	EXPECT_TRUE(LoadPipelineCacheFile(Path.c_str(), Identity()).empty());
	EXPECT_FALSE(
	    IsPipelineCacheDataUsable(GoodBytes().data(), size_t(MaxPipelineCacheFileSize), "", 0, Identity()));
}

TEST_F(PipelineCacheFile, ADirectoryInItsPlaceOrAnUnwritableFolderWritesNothing)
{
	std::filesystem::create_directories(Path);
	EXPECT_FALSE(SavePipelineCacheFile(Path.c_str(), GoodBytes()));
	EXPECT_TRUE(std::filesystem::is_directory(Path));
	std::filesystem::remove_all(Path);

	if (geteuid() != 0)
	{
		chmod(Dir.c_str(), 0555);
		EXPECT_FALSE(SavePipelineCacheFile(Path.c_str(), GoodBytes()));
		EXPECT_FALSE(std::filesystem::exists(Path));
		chmod(Dir.c_str(), 0755);
	}
	const std::string missing = (Dir / "nowhere" / "pipelinecache.kdpc").string();
	EXPECT_FALSE(SavePipelineCacheFile(missing.c_str(), GoodBytes()));
}
