// libFuzzer harness for the widget toolkit's PNG decoder: the input is a PNG file, decoded with
// and without the conversion to RGBA. Nothing may crash, hang or leak, and a success must give
// as many bytes as the size it reports.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "widgets/core/pngdecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::vector<uint8_t> pixels;
	uint64_t width = 0, height = 0;
	if (DecodePNG(pixels, width, height, data, size) == 0 && pixels.size() != width * height * 4)
		__builtin_trap();
	DecodePNG(pixels, width, height, data, size, false);
	return 0;
}
