// libFuzzer harness for the ACS loader: the input is a module (the map's BEHAVIOR) and, after a
// 16-bit length of the module, a library LIBA it may load; both go through the level's module
// loading and import check, then every script runs for 35 tics on a room map. Crashes, hangs,
// overreads and runaway allocations are findings.
#include "acsfuzz.h"

extern "C" const char *__lsan_default_suppressions()
{
	// The class registry's namespace levels live for the process.
	return "leak:FNamespaceManager::NewNamespace\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2) return 0;
	const size_t first = std::min<size_t>(size - 2, size_t(data[0] | data[1] << 8));
	std::vector<uint8_t> behavior(data + 2, data + 2 + first), library(data + 2 + first, data + size);
	acsfuzz::Run(behavior, library);
	return 0;
}
