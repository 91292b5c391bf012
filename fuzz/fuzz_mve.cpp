// libFuzzer harness for the Interplay MVE decoder: the input is the file. It is opened with
// audio on, its video advanced frame by frame and its audio pulled, each under a budget, so every
// chunk and opcode the input holds is walked. Nothing may crash, hang, or read or write outside
// the buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/drawing2d/movies/mvedecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > (1u << 22)) return 0;
	FileReader reader;
	reader.OpenMemoryArray(FileData(data, size));
	InterplayDecoder decoder(true);
	if (!decoder.Open(std::move(reader))) return 0;
	uint64_t clock = 0;
	for (int frame = 0; frame < 256 && decoder.AdvanceVideo(clock); frame++)
		clock += 1000000000;
	uint8_t buffer[4096];
	for (int pull = 0; pull < 256 && decoder.PullAudio(buffer, sizeof(buffer)); pull++)
	{
	}
	return 0;
}
