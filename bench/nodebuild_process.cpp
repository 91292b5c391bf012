// The node builder as a whole process, for timing against a stand-alone node builder: reads
// a WAD, builds GL nodes and the blockmap for each of its maps (or the one named), keeps them,
// and prints the figures of each build. Usage: nodebuild_process FILE.wad [MAPNAME]
#include <chrono>
#include <cstdio>

#include "framework/utility/engineerrors.h"
#include "simulation/maploading/maploader.h"
#include "nodebuildtestutil.h"
#include "stocknodes.h"

using namespace nodebuildtest;

int main(int argc, char **argv)
{
	if (argc < 2)
	{
		fprintf(stderr, "usage: %s FILE.wad [MAPNAME]\n", argv[0]);
		return 2;
	}
	sectiontest::WadMaps wad(argv[1]);
	const std::vector<std::string> &names = wad.MapNames();
	if (names.empty())
	{
		fprintf(stderr, "%s: no maps\n", argv[1]);
		return 1;
	}
	for (const std::string &name : names)
	{
		if (argc > 2 && name != argv[2]) continue;
		FLevelLocals level;
		wad.Load(name, level);
		auto start = std::chrono::steady_clock::now();
		try
		{
			BuildFigures f = BuildNodes(level);
			MapLoader loader(&level);
			loader.CreateBlockMap();
			double ms =
			    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
			printf("%s: %u segs, %u subsectors, %u nodes, depth %u, %.2f ms\n", name.c_str(), f.segs,
			       f.leaves, f.nodes, f.depth, ms);
		}
		catch (const CRecoverableError &e)
		{
			fprintf(stderr, "%s: %s", name.c_str(), e.what());
			return 1;
		}
	}
	return 0;
}
