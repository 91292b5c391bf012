// libFuzzer harness for the widget toolkit's SVG reader: the input is an SVG text, read and, when
// it is taken, filled at scale 1 into a picture of its size held to 256 x 256. Nothing may crash,
// hang or leak, and a document taken must have a size and a view box above zero.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "widgets/core/svgreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	SvgDocument document;
	if (!ReadSvg(reinterpret_cast<const char *>(data), size, document)) return 0;
	if (!(document.width > 0.0 && document.height > 0.0 && document.viewWidth > 0.0 &&
	      document.viewHeight > 0.0))
		__builtin_trap();
	const int width = int(std::min(document.width, 256.0)), height = int(std::min(document.height, 256.0));
	std::vector<uint8_t> pixels(size_t(std::max(width, 1)) * size_t(std::max(height, 1)) * 4);
	RenderSvg(document, 1.0, pixels.data(), width, height);
	return 0;
}
