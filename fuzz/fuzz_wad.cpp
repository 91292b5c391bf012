// libFuzzer harness for WAD files (IWAD and PWAD directories, compressed lumps,
// markers and skins): the bytes are opened through the probing factory from memory and every
// entry is read (fuzzharness.h). fuzz/make-seeds.sh makes its seeds; tools/run-fuzz.sh runs it.
#include "fuzzharness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	FuzzHarness::OpenAndRead("fuzz.wad", data, size, 0);
	return 0;
}
