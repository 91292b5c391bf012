// libFuzzer harness for zip archives (zip64, every compression method, directory filtering): the bytes are opened through
// the probing factory from memory and every entry is read (fuzzharness.h). Its seed corpus comes
// from fuzz/make-seeds.sh; tools/run-fuzz.sh builds and runs it.
#include "fuzzharness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	FuzzHarness::OpenAndRead("fuzz.pk3", data, size, 0);
	return 0;
}
