// The device-memory allocator against its model: the bytes choose a fake memory layout and a
// run of allocate, free, map, unmap and frame steps; any broken rule aborts with its name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "vkallocatormodel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string fault = AllocatorModel::RunBytes(data, size);
	if (!fault.empty())
	{
		fprintf(stderr, "allocator model: %s\n", fault.c_str());
		abort();
	}
	return 0;
}
