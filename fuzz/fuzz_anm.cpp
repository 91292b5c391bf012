// libFuzzer harness for the large-page animation reader: the input is the file. It is opened,
// every frame is decoded forward (up to a budget), one frame again from the start, and each
// picture goes through the movie frame texture's paletted conversion. Nothing may crash or read
// or write outside the buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/textures/animtexture.h"
#include "framework/textures/anmfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > (1u << 22)) return 0;
	// The reader keeps a pointer to the buffer: a copy of the input's own size, so that a read
	// past it is caught.
	std::vector<uint8_t> file(data, data + size);
	static FAnmFile anm;
	if (anm.Open(file.data(), int(file.size())) != 0) return 0;
	AnimTexture texture;
	texture.SetFrameSize(AnimTexture::Paletted, FAnmFile::Width, FAnmFile::Height);
	const unsigned frames = unsigned(anm.RecordCount() < 64 ? anm.RecordCount() : 64);
	for (unsigned frame = 1; frame <= frames; frame++)
		texture.SetFrame(anm.Palette(), anm.DecodeFrame(frame));
	texture.SetFrame(anm.Palette(), anm.DecodeFrame(1));
	return 0;
}
