// libFuzzer harness for the node builder: the input is a small binary map (a vertex count, that
// many vertices, then lines naming two vertices and up to two of eight sectors), built into GL
// nodes and extracted into a level. A recoverable error may end a build; nothing may crash,
// hang or leak.
#include <cstddef>
#include <cstdint>

#include "framework/utility/engineerrors.h"
#include "nodebuildtestutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2) return 0;
	size_t pos = 0;
	unsigned numVerts = (data[0] | (data[1] << 8)) % 512 + 1;
	pos = 2;
	std::vector<std::pair<double, double>> verts;
	for (unsigned i = 0; i < numVerts && pos + 4 <= size; i++, pos += 4)
		verts.push_back({double(int16_t(data[pos] | (data[pos + 1] << 8))),
		                 double(int16_t(data[pos + 2] | (data[pos + 3] << 8)))});
	if (verts.empty()) return 0;
	std::vector<nodebuildtest::LineSpec> lines;
	for (; pos + 6 <= size && lines.size() < 2048; pos += 6)
	{
		int v1 = (data[pos] | (data[pos + 1] << 8)) % int(verts.size());
		int v2 = (data[pos + 2] | (data[pos + 3] << 8)) % int(verts.size());
		int front = data[pos + 4] < 0x80 ? data[pos + 4] % 8 : -1;
		int back = data[pos + 5] < 0x80 ? data[pos + 5] % 8 : -1;
		lines.push_back({v1, v2, front, back});
	}
	FLevelLocals level;
	nodebuildtest::MakeLevel(level, verts, lines, 8);
	try
	{
		nodebuildtest::BuildNodes(level);
	}
	catch (const CRecoverableError &)
	{
	}
	return 0;
}
