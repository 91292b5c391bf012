// The pipeline cache file's checks without a device: which bytes may reach the driver, and the
// files written beside each other through temporary names. Also the file of the pipelines a run
// made: which of its bytes the next start takes.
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
#include "framework/vulkanbackend/renderstate.h"

namespace
{
	// Builds pipeline cache files and kept pipeline records in memory, damages them one way at a
	// time and checks what the loaders take. The cache tests share a fixture that gives each test
	// its own folder; they save or write the bytes and a sum file beside them, then load both
	// against the identity made here, where an empty result means refused. The kept pipeline tests
	// need no disk: they pass a vector from the writer straight to the reader. In both halves an
	// intact input is read back as well, so a loader that refused everything would fail.
	FPipelineCacheIdentity Identity()
	{
		FPipelineCacheIdentity id;
		id.VendorID = 0x10005;
		id.DeviceID = 0;
		for (int i = 0; i < 16; i++)
			id.UUID[i] = uint8_t(i * 7 + 1);
		return id;
	}

	// Stores the lowest byte first whatever the host's byte order, so 0x10DE becomes DE 10 00 00.
	// The vector must already reach at + 4 bytes, since nothing here grows it.
	void PutLE32(std::vector<uint8_t> &out, size_t at, uint32_t v)
	{
		for (int i = 0; i < 4; i++)
			out[at + size_t(i)] = uint8_t(v >> (8 * i));
	}

	// A header for the identity and a body of `body` bytes.
	std::vector<uint8_t> GoodBytes(size_t body = 100)
	{
		// The header takes 32 bytes: length at 0, version at 4, vendor at 8, device at 12 and the
		// UUID from 16 to 31. With the default body the whole is 132 bytes, and repeated calls
		// give equal contents, which the tests rely on when they call this more than once.
		std::vector<uint8_t> data(32 + body);
		const FPipelineCacheIdentity id = Identity();
		PutLE32(data, 0, 32);
		PutLE32(data, 4, 1);
		PutLE32(data, 8, id.VendorID);
		PutLE32(data, 12, id.DeviceID);
		memcpy(data.data() + 16, id.UUID, 16);
		// The body follows its offset, cut to a byte, so offset 32 holds 416 - 256 = 160;
		// neighbouring bytes differ.
		for (size_t i = 32; i < data.size(); i++)
			data[i] = uint8_t(i * 13);
		return data;
	}

	class PipelineCacheFile : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The test's name and the process id keep tests that run at the same time in separate
			// folders.
			Dir = std::filesystem::temp_directory_path() /
			      ("tarvex_pcache_" +
			       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
			       std::to_string(getpid()));
			// A process id can come round again, so whatever an earlier run left under this name
			// goes first.
			std::filesystem::remove_all(Dir);
			std::filesystem::create_directories(Dir);
			Path = (Dir / "pipelinecache.kdpc").string();
		}
		void TearDown() override
		{
			// A folder left at 0555 would not let its entries be deleted, so write permission
			// comes back before the removal.
			chmod(Dir.c_str(), 0755);
			std::filesystem::remove_all(Dir);
		}
		void Write(const std::string &path, const std::vector<uint8_t> &bytes)
		{
			// The temporary stream replaces any older contents and closes at the end of the
			// statement, so a load right after it sees every byte.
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
	// The two entries are the cache file and its sum file.
	EXPECT_EQ(entries, 2);
}

TEST_F(PipelineCacheFile, EveryBadFileStartsEmpty)
{
	struct Case
	{
		const char *Name;
		std::function<void(std::vector<uint8_t> &, std::string &)> Damage; // bytes and sum text
		// True leaves the sum of the undamaged bytes, or the damaged sum text, in place, so the
		// sum check has to refuse; false has the sum made again for the damaged bytes.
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
		// Bytes and sum start afresh for each case, so one case's damage never reaches the next.
		std::vector<uint8_t> bytes = GoodBytes();
		std::string sum = goodSum.GetText();
		c.Damage(bytes, sum);
		// A sum that agrees with the damaged bytes, unless the case keeps the good one: the header
		// checks must refuse on their own.
		if (!c.KeepSum && !sum.empty()) sum = PipelineCacheSumText(bytes.data(), bytes.size()).GetText();
		Write(Path, bytes);
		// An empty text stands for no sum file; the one written by the case before has to be
		// deleted, or it would still be found.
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
		// Writing one byte at offset 314572799 gives the file its full length without filling 300
		// MiB from memory.
		out.seekp(std::streamoff(300) * 1024 * 1024 - 1);
		out.put(0);
	}
	EXPECT_TRUE(LoadPipelineCacheFile(Path.c_str(), Identity()).empty());
	// The buffer holds only 132 bytes while the size passed claims the maximum, so the refusal has
	// to come before anything reads that far.
	EXPECT_FALSE(
	    IsPipelineCacheDataUsable(GoodBytes().data(), size_t(MaxPipelineCacheFileSize), "", 0, Identity()));
}

TEST_F(PipelineCacheFile, ADirectoryInItsPlaceOrAnUnwritableFolderWritesNothing)
{
	// With a directory under the cache file's own name the save must report failure and leave that
	// directory standing.
	std::filesystem::create_directories(Path);
	EXPECT_FALSE(SavePipelineCacheFile(Path.c_str(), GoodBytes()));
	EXPECT_TRUE(std::filesystem::is_directory(Path));
	std::filesystem::remove_all(Path);

	// Root may write in spite of the permission bits, so this part would fail for it and is left
	// out.
	if (geteuid() != 0)
	{
		chmod(Dir.c_str(), 0555);
		EXPECT_FALSE(SavePipelineCacheFile(Path.c_str(), GoodBytes()));
		EXPECT_FALSE(std::filesystem::exists(Path));
		chmod(Dir.c_str(), 0755);
	}
	// The save is expected to fail when the parent folder does not exist.
	const std::string missing = (Dir / "nowhere" / "pipelinecache.kdpc").string();
	EXPECT_FALSE(SavePipelineCacheFile(missing.c_str(), GoodBytes()));
}

namespace
{
	// A wall's pipeline on the multisampled scene: a fan of the default material, with the flat
	// buffer's layout of position, texture coordinates and colour.
	VkKeptPipeline WallPipeline()
	{
		VkKeptPipeline p;
		p.Target.DepthStencil = 1;
		p.Target.Samples = 4;
		p.Key.State = 0xfe3;
		p.Key.VertexFormat = 7;
		p.Key.ShaderKey.Flags = 0xc0028400;
		p.Key.ShaderKey.SpecialEffect = -1;
		p.Key.ShaderKey.EffectState = 0;
		p.Key.RenderStyle = 257;
		p.Strides = {24};
		// One vertex is 24 bytes: position from 0, texture coordinates from 12 and colour from 20,
		// the last four bytes. The refusal tests change single fields of this pipeline.
		p.Attrs = {{0, 0, 1, 0}, {0, 1, 2, 12}, {0, 2, 4, 20}};
		return p;
	}
} // namespace

TEST(KeptPipelines, ComeBackAsTheyWereWrittenWithoutTheRunsFormatIndex)
{
	// Differs from the wall in state, shader flags, style and number of strides, so values swapped
	// between the two records would show.
	VkKeptPipeline strip = WallPipeline();
	strip.Key.State = 0xfe4;
	strip.Key.ShaderKey.Flags |= VkShaderKey::AlphaTest;
	strip.Key.RenderStyle = 0x02000101;
	strip.Strides = {24, 24};
	const std::vector<uint8_t> bytes = VkWriteKeptPipelines({WallPipeline(), strip});
	std::vector<VkKeptPipeline> back;
	ASSERT_TRUE(VkReadKeptPipelines(bytes.data(), bytes.size(), back));
	ASSERT_EQ(back.size(), 2u);
	// The index went in as 7 and comes back as 0, because it is not kept in the file.
	EXPECT_EQ(back[0].Key.VertexFormat, 0);
	EXPECT_EQ(back[1].Key.State, 0xfe4u);
	EXPECT_EQ(back[1].Key.ShaderKey.Flags, strip.Key.ShaderKey.Flags);
	EXPECT_EQ(back[1].Key.RenderStyle, 0x02000101u);
	EXPECT_EQ(back[1].Strides, strip.Strides);
	ASSERT_EQ(back[0].Attrs.size(), 3u);
	EXPECT_EQ(back[0].Attrs[2].format, 4);
	EXPECT_EQ(back[0].Attrs[2].offset, 20);

	// No more than the limit are written.
	const std::vector<uint8_t> many = VkWriteKeptPipelines(std::vector<VkKeptPipeline>(100, WallPipeline()));
	// The 100 pipelines are all equal, so reaching the limit also shows that equal ones are not
	// merged. The two entries from the read before are replaced, not added to.
	ASSERT_TRUE(VkReadKeptPipelines(many.data(), many.size(), back));
	EXPECT_EQ(back.size(), MaxKeptPipelines);
}

// A file that is not exactly what a run writes, or that names a pipeline the start could not make
// without more than the frame's buffers, is taken as no file at all.
TEST(KeptPipelines, AnyFaultRefusesTheWholeFile)
{
	const std::vector<uint8_t> good = VkWriteKeptPipelines({WallPipeline(), WallPipeline()});
	// After the 12 bytes of magic, version and count come two records of equal length, as both
	// hold the same pipeline; half the rest is therefore one record.
	const size_t record = (good.size() - 12) / 2;
	// The changed pipeline comes second, behind a good one, so a reader that kept the records
	// before the fault would be caught.
	const auto with = [](std::function<void(VkKeptPipeline &)> change)
	{
		VkKeptPipeline p = WallPipeline();
		change(p);
		return VkWriteKeptPipelines({WallPipeline(), p});
	};
	const struct
	{
		const char *Name;
		std::vector<uint8_t> Bytes;
	} cases[] = {
	    {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
	    {"one byte more",
	     [&]
	     {
		     auto b = good;
		     b.push_back(0);
		     return b;
	     }()},
	    {"another magic",
	     [&]
	     {
		     auto b = good;
		     b[0] = 'X';
		     return b;
	     }()},
	    {"version 2",
	     [&]
	     {
		     auto b = good;
		     b[4] = 2;
		     return b;
	     }()},
	    {"a count above the limit",
	     [&]
	     {
		     auto b = good;
		     b[8] = uint8_t(MaxKeptPipelines + 1);
		     // The file grows to the length its new count calls for, so a mismatch of length and
		     // count cannot be what refuses it.
		     b.resize(12 + record * (MaxKeptPipelines + 1));
		     return b;
	     }()},
	    {"a format index",
	     [&]
	     {
		     auto b = good;
		     // Skips the 12 bytes at the front and the whole first record, then 24 bytes into the
		     // second, to the format index that the writer leaves at 0.
		     b[12 + record + 16 + 8] = 3;
		     return b;
	     }()},
	    {"points", with([](VkKeptPipeline &p) { p.Key.State = 0xfe0; })},
	    {"a special effect", with([](VkKeptPipeline &p) { p.Key.ShaderKey.SpecialEffect = 1; })},
	    {"a user shader",
	     with([](VkKeptPipeline &p) { p.Key.ShaderKey.EffectState = VkShaderText::NumMaterialShaders; })},
	    {"the level mesh",
	     with([](VkKeptPipeline &p) { p.Key.ShaderKey.Flags |= VkShaderKey::UseLevelMesh; })},
	    {"a style with its flags", with([](VkKeptPipeline &p) { p.Key.RenderStyle = 0x02030201; })},
	    {"three samples", with([](VkKeptPipeline &p) { p.Target.Samples = 3; })},
	    {"four draw buffers", with([](VkKeptPipeline &p) { p.Target.DrawBuffers = 4; })},
	    {"an attribute beyond its stride", with([](VkKeptPipeline &p) { p.Attrs[2].offset = 24; })},
	    {"an attribute on a third binding", with([](VkKeptPipeline &p) { p.Attrs[0].binding = 1; })},
	    {"location 10", with([](VkKeptPipeline &p) { p.Attrs[1].location = 10; })},
	    {"no attributes", with([](VkKeptPipeline &p) { p.Attrs.clear(); })},
	};
	std::vector<VkKeptPipeline> back;
	ASSERT_TRUE(VkReadKeptPipelines(good.data(), good.size(), back));
	for (const auto &c : cases)
	{
		// One entry is put in beforehand, so finding the vector empty afterwards proves that a
		// refusal clears it.
		back = {WallPipeline()};
		EXPECT_FALSE(VkReadKeptPipelines(c.Bytes.data(), c.Bytes.size(), back)) << c.Name;
		EXPECT_TRUE(back.empty()) << c.Name;
	}
	// No bytes at all, with a null pointer, must be refused as well.
	EXPECT_FALSE(VkReadKeptPipelines(nullptr, 0, back));
}
