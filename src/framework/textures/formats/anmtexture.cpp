// Large-page animations as pictures: a lump of "LPF " pages shows its first frame, 320 x 200,
// wherever a picture of that name is asked for (a title page or a patch drawn by name).
#include <cstdint>
#include <cstring>
#include <memory>

#include "framework/filesystem/filesystem.h"
#include "framework/textures/anmfile.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/palette.h"

namespace
{
	// The first frame of the lump and its palette; both zero when the lump no longer opens.
	struct FAnmFrame
	{
		uint8_t Palette[768] = {};
		uint8_t Pixels[FAnmFile::Width * FAnmFile::Height] = {};

		explicit FAnmFrame(int lump)
		{
			const FileData data = ReadImageLump(lump);
			auto anm = std::make_unique<FAnmFile>();
			if (anm->Open(data.bytes(), int(data.size())) != 0) return;
			memcpy(Palette, anm->Palette(), sizeof(Palette));
			memcpy(Pixels, anm->DecodeFrame(1), sizeof(Pixels));
		}
	};

	class FAnmTexture : public FImageSource
	{
	public:
		explicit FAnmTexture(int lump) : FImageSource(lump)
		{
			Width = FAnmFile::Width;
			Height = FAnmFile::Height;
		}

		// Always palette indices, whatever the conversion: the frame's colours matched to the game's.
		std::vector<uint8_t> CreatePalettedPixels(int) override
		{
			const auto frame = std::make_unique<FAnmFrame>(Lump);
			uint8_t map[256];
			for (int i = 0; i < 256; i++)
				map[i] = uint8_t(GamePalette.BestColor(frame->Palette[3 * i], frame->Palette[3 * i + 1],
				                                       frame->Palette[3 * i + 2]));
			std::vector<uint8_t> out(size_t(Width) * Height);
			for (int x = 0; x < Width; x++)
				for (int y = 0; y < Height; y++)
					out[size_t(x) * Height + size_t(y)] = map[frame->Pixels[size_t(y) * Width + size_t(x)]];
			return out;
		}

		int CopyPixels(FPixelBuffer &out, int) override
		{
			if (!out.OwnsPixels() || out.Width != Width || out.Height != Height) return -1;
			const auto frame = std::make_unique<FAnmFrame>(Lump);
			for (size_t i = 0; i < size_t(Width) * Height; i++)
			{
				const uint8_t *c = frame->Palette + 3 * frame->Pixels[i];
				out.Pixels[i] = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
			}
			return -1;
		}
	};
} // namespace

FImageSource *AnmImage_TryCreate(const uint8_t *data, size_t size, int lump)
{
	if (size <= 3 || memcmp(data, "LPF ", 4) != 0) return nullptr;
	auto anm = std::make_unique<FAnmFile>();
	if (size > size_t(INT32_MAX) || anm->Open(data, int(size)) != 0 || anm->RecordCount() <= 0)
		return nullptr;
	return new FAnmTexture(lump);
}
