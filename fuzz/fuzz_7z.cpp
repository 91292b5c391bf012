// libFuzzer harness for 7z archives (solid blocks, the test extraction at open): the bytes
// are opened through the probing factory from memory and every entry is read (fuzzharness.h).
// fuzz/make-seeds.sh makes its seeds; tools/run-fuzz.sh runs it.
#include "fuzzharness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	FuzzHarness::OpenAndRead("fuzz.7z", data, size, 0);
	return 0;
}
