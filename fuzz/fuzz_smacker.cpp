// libFuzzer harness for the Smacker decoder: the input is the file. It is opened through the
// handle layer, every frame is decoded and every track's packets taken, each under a budget, so
// every tree, block run, palette record and audio packet the input holds is walked. Nothing may
// crash, hang, or read or write outside the buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/drawing2d/movies/smackerdecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > (1u << 22)) return 0;
	// The frames' decoding is fuzzed, not the picture's size: pictures over a million pixels are
	// left out, as they only make each run slower.
	if (size >= 12 &&
	    uint64_t(data[4] | (data[5] << 8) | (data[6] << 16)) * (data[8] | (data[9] << 8) | (data[10] << 16)) >
	        (1u << 20))
		return 0;
	FileReader reader;
	reader.OpenMemoryArray(FileData(data, size));
	SmkRef smk = SmkOpenReader(std::move(reader));
	if (!smk.valid) return 0;
	std::vector<uint8_t> pixels, palette(768);
	uint32_t width, height;
	SmkFrameSize(smk, width, height);
	pixels.resize(size_t(width) * height);
	for (int frame = 0; frame < 256 && frame < SmkFrameCount(smk); frame++)
	{
		SmkNextFrame(smk);
		SmkFramePixels(smk, pixels.data());
		SmkPalette(smk, palette.data());
	}
	for (int track = 0; track < SmkTrackCount(smk); track++)
	{
		uint32_t rate, bufferSize;
		uint8_t channels;
		SmkTrackInfo(smk, track, rate, channels, bufferSize);
		std::vector<uint8_t> samples(bufferSize);
		for (int packet = 0; packet < 64 && SmkAudio(smk, track, samples.data()) > 0; packet++)
		{
		}
	}
	SmkGotoFrame(smk, 1);
	SmkClose(smk);
	return 0;
}
