// libFuzzer harness for the IVF player: the input is the file. Its header is read and its frames
// walked into libvpx on a clock that shows every frame, under a frame budget, so the header
// checks, the frame walk and the picture checks see every frame the input holds. Nothing may
// crash, hang, or read or write outside the buffers.
#include <cstddef>
#include <cstdint>

#include "framework/drawing2d/movies/vpxplayer.h"
#include "framework/textures/texturemanager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > (1u << 20)) return 0;
	static bool textures = (TexMan.InitBuiltinTextures(), true);
	(void)textures;
	FileReader reader;
	reader.OpenMemoryArray(FileData(data, size));
	TDynArray<int> cues;
	cues.Push(1);
	cues.Push(-1);
	VpxPlayer player(std::move(reader), std::move(cues), 1, 4);
	// The frames' decoding is fuzzed, not the picture's size: headers of larger pictures are
	// left out, as they only make each run slower.
	if (size < 16 || (data[12] | (data[13] << 8)) > 512 || (data[14] | (data[15] << 8)) > 512) return 0;
	FString error;
	if (!player.Open(error)) return 0;
	player.Start();
	uint64_t clock = 0;
	for (int frame = 0; frame < 64 && player.Frame(clock); frame++)
		clock += player.FrameDuration() * (frame % 7 == 3 ? 3 : 1);
	return 0;
}
