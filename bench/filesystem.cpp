// Benchmarks of the resource file system: mounting freedoom2.wad and a generated pk3 of 100,000
// members, lump look-ups by name (hits and misses), and reading every member of a large deflate
// pk3 against `unzip -p` of the same file. The pk3 files are written by Python's zipfile into a
// temporary folder at start and removed at exit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "benchcheck.h"
#include "framework/filesystem/filesystem.h"

namespace
{
	// The Freedoom WADs sit in data/ beside this folder.
	const std::string Freedoom2Path =
	    (std::filesystem::path(TARVEX_SOURCE_DIR) / "data" / "freedoom2.wad").string();
	const char *const Freedoom2 = Freedoom2Path.c_str();

	class BenchFiles
	{
	public:
		std::string Dir;
		std::string ManyMembers;  // 100,000 small stored members in 100 folders (zip64)
		std::string LargeDeflate; // 1,000 deflated members of 128 KiB text each

		BenchFiles()
		{
			char pattern[] = "/tmp/tarvex-bench-XXXXXX";
			Dir = mkdtemp(pattern);
			ManyMembers = Dir + "/many.pk3";
			LargeDeflate = Dir + "/large.pk3";
			const std::string script = Dir + "/make.py";
			FILE *f = fopen(script.c_str(), "w");
			if (f == nullptr) return;
			fputs("import sys, zipfile, random\n"
			      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
			      "    for i in range(100000):\n"
			      "        z.writestr('textures/set%02d/tex%05d.png' % (i % 100, i), b'data%05d' % i)\n"
			      "rng = random.Random(42)\n"
			      "words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, "
			      "9)))\n"
			      "         for _ in range(4000)]\n"
			      "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
			      "    for i in range(1000):\n"
			      "        text = []\n"
			      "        size = 0\n"
			      "        while size < 131072:\n"
			      "            w = rng.choice(words)\n"
			      "            text.append(w)\n"
			      "            size += len(w) + 1\n"
			      "        z.writestr('scripts/part%04d.txt' % i, ' '.join(text)[:131072])\n",
			      f);
			fclose(f);
			const std::string command =
			    "python3 '" + script + "' '" + ManyMembers + "' '" + LargeDeflate + "'";
			if (std::system(command.c_str()) != 0)
			{
				fprintf(stderr, "could not generate the benchmark archives\n");
			}
		}
		~BenchFiles()
		{
			std::error_code ignored;
			std::filesystem::remove_all(Dir, ignored);
		}
	};

	BenchFiles &Files()
	{
		static BenchFiles files;
		return files;
	}

	int Silent(FileSys::FSMessageLevel, const char *, ...)
	{
		return 0;
	}
} // namespace

// ---- mounting ----

static void BM_MountFreedoom2(benchmark::State &state)
{
	FileSystem fs;
	for (auto _ : state)
	{
		if (!fs.InitializeSingleFile(Freedoom2, Silent)) state.SkipWithError("freedoom2.wad did not mount");
		benchmark::DoNotOptimize(fs.NumEntries);
	}
	CheckResult(state, fs.NumEntries, 3649u, "lumps of freedoom2.wad");
}
BENCHMARK(BM_MountFreedoom2)->Unit(benchmark::kMillisecond);

static void BM_MountPk3With100000Members(benchmark::State &state)
{
	const std::string &path = Files().ManyMembers;
	FileSys::ResourceFilter filter; // as start-up mounts: sorted, filtered, embedded WADs looked for
	FileSystem fs;
	TDynArray<FString> list;
	list.Push(FString(path.c_str()));
	for (auto _ : state)
	{
		if (!fs.Initialize(list, &filter, Silent) || fs.NumEntries != 100000)
		{
			state.SkipWithError("the generated pk3 did not mount");
		}
		benchmark::DoNotOptimize(fs.NumEntries);
	}
}
BENCHMARK(BM_MountPk3With100000Members)->Unit(benchmark::kMillisecond);

// ---- look-ups: 10^6 per iteration, half hits and half misses ----

namespace
{
	struct LookupSet
	{
		std::vector<std::string> Names;
		std::vector<int> Namespaces;
	};

	LookupSet MakeShortNameSet(FileSystem &fs)
	{
		LookupSet set;
		std::mt19937 rng(7);
		for (int i = 0; i < 1000000; i++)
		{
			if (i & 1)
			{
				const int lump = int(rng() % fs.NumEntries);
				set.Names.push_back(fs.GetLumpName(lump));
				set.Namespaces.push_back(fs.GetLumpNamespace(lump));
			}
			else
			{
				char miss[9];
				snprintf(miss, sizeof(miss), "NO%06u", unsigned(rng() % 1000000));
				set.Names.push_back(miss);
				set.Namespaces.push_back(0);
			}
		}
		return set;
	}
} // namespace

// Argument 0: freedoom2.wad (3,649 lumps); 1: the pk3 of 100,000 members.
static void BM_CheckNumForName(benchmark::State &state)
{
	FileSystem fs;
	TDynArray<FString> list;
	list.Push(FString(state.range(0) == 0 ? Freedoom2 : Files().ManyMembers.c_str()));
	fs.Initialize(list, nullptr, Silent);
	const LookupSet set = MakeShortNameSet(fs);
	int64_t found = 0;
	for (auto _ : state)
	{
		for (size_t i = 0; i < set.Names.size(); i++)
		{
			found += fs.CheckNumForName(set.Names[i].c_str(), set.Namespaces[i]) >= 0;
		}
	}
	benchmark::DoNotOptimize(found);
	// Every other name is that of a lump, the others of none.
	CheckResult(state, found, int64_t(state.iterations()) * int64_t(set.Names.size() / 2), "names found");
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(set.Names.size()));
}
BENCHMARK(BM_CheckNumForName)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Full names in the pk3 of 100,000 members, half of them with an extension no member has.
static void BM_CheckNumForFullName(benchmark::State &state)
{
	FileSystem fs;
	TDynArray<FString> list;
	list.Push(FString(Files().ManyMembers.c_str()));
	fs.Initialize(list, nullptr, Silent);
	std::vector<std::string> names;
	std::mt19937 rng(11);
	for (int i = 0; i < 1000000; i++)
	{
		const unsigned n = rng() % 100000;
		char name[64];
		snprintf(name, sizeof(name),
		         (i & 1) ? "textures/set%02u/tex%05u.png" : "textures/set%02u/tex%05u.jpg", n % 100, n);
		names.push_back(name);
	}
	int64_t found = 0;
	for (auto _ : state)
	{
		for (const std::string &name : names)
		{
			found += fs.CheckNumForFullName(name.c_str()) >= 0;
		}
	}
	benchmark::DoNotOptimize(found);
	CheckResult(state, found, int64_t(state.iterations()) * int64_t(names.size() / 2), "names found");
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_CheckNumForFullName)->Unit(benchmark::kMillisecond);

// ---- reading a large deflate pk3 ----

static void BM_ReadEveryDeflateMember(benchmark::State &state)
{
	TDynArray<FString> list;
	list.Push(FString(Files().LargeDeflate.c_str()));
	int64_t bytes = 0;
	int64_t directoryBytes = 0;
	for (auto _ : state)
	{
		FileSystem fs;
		fs.Initialize(list, nullptr, Silent);
		directoryBytes = 0;
		for (uint32_t i = 0; i < fs.NumEntries; i++)
		{
			FileData data = fs.ReadFile(int(i));
			bytes += int64_t(data.size());
			directoryBytes += fs.GetLumpLength(int(i));
			benchmark::DoNotOptimize(data.data());
		}
	}
	// Each pass decodes every member to the size the archive's directory gives it.
	CheckResult(state, directoryBytes > 0, true, "members to read");
	CheckResult(state, bytes, int64_t(state.iterations()) * directoryBytes, "bytes read");
	state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadEveryDeflateMember)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_UnzipPipe(benchmark::State &state)
{
	const std::string command = "unzip -p '" + Files().LargeDeflate + "' > /dev/null";
	for (auto _ : state)
	{
		if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * 1000 * 131072);
}
BENCHMARK(BM_UnzipPipe)->Unit(benchmark::kMillisecond)->UseRealTime();
