// WebP pictures through libwebp, with the offsets of an optional grAb chunk found by libwebp's
// demuxer.
#include <cstring>

#include <webp/decode.h>
#include <webp/demux.h>

#include "framework/filesystem/filesystem.h"
#include "framework/textures/formats/imageformats.h"
#include "framework/textures/imagesource.h"

using namespace imageformat;

namespace
{
	// Checks a lump for WebP, takes its size and optional offsets once, and decodes it on demand.
	// WebPImage_TryCreate does the checking and constructs the source; CopyPixels has libwebp
	// write directly into the caller's buffer, and CreatePalettedPixels decodes through it into a
	// temporary bitmap before reducing the colours.
	class FWebPTexture : public FImageSource
	{
	public:
		FWebPTexture(int lump, int w, int h, int left, int top) : FImageSource(lump)
		{
			Width = w;
			Height = h;
			LeftOffset = left;
			TopOffset = top;
		}

		int CopyPixels(FPixelBuffer &out, int) override
		{
			FileData data = ReadImageLump(Lump);
			// libwebp writes whole rows into the buffer's own memory, so a buffer of another size,
			// or one that does not own its pixels, is left alone.
			if (data.size() == 0 || !out.OwnsPixels() || out.Width != Width || out.Height != Height) return 0;
			WebPDecoderConfig config;
			if (!WebPInitDecoderConfig(&config)) return 0;
			config.output.colorspace = MODE_BGRA;
			// With external memory libwebp neither allocates nor frees the pixels;
			// WebPFreeDecBuffer below leaves them with `out`.
			config.output.is_external_memory = 1;
			config.output.u.RGBA.rgba = reinterpret_cast<uint8_t *>(out.Pixels.data());
			config.output.u.RGBA.stride = out.Pitch();
			config.output.u.RGBA.size = size_t(out.Pitch()) * size_t(Height);
			WebPDecode(data.bytes(), data.size(), &config);
			WebPFreeDecBuffer(&config.output);
			return 0;
		}

		std::vector<uint8_t> CreatePalettedPixels(int conversion) override
		{
			FPixelBuffer bitmap(Width, Height);
			CopyPixels(bitmap, conversion);
			return ColorsToPaletted(bitmap.Pixels.data(), Width, Height, conversion);
		}
	};
} // namespace

FImageSource *WebPImage_TryCreate(const uint8_t *data, size_t size, int lump)
{
	// Bytes 4 to 7 between the two tags hold the RIFF size and are not compared.
	if (size < 12 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WEBP", 4) != 0) return nullptr;
	int w = 0, h = 0;
	if (!WebPGetInfo(data, size, &w, &h)) return nullptr;
	if (!SizeIsSane(w, h)) return nullptr;
	int left = 0, top = 0;
	// Refers to the caller's bytes without copying them, so they must outlive the demuxer.
	WebPData whole = {data, size};
	// The offsets are optional: if the demuxer cannot be made, the picture is still accepted with
	// both at 0.
	if (WebPDemuxer *demux = WebPDemux(&whole))
	{
		WebPChunkIterator chunk;
		if (WebPDemuxGetChunk(demux, "grAb", 1, &chunk))
		{
			// Kept as unsigned 16-bit values; the game texture's 16-bit offsets make 65531 act as -5.
			if (chunk.chunk.size >= 4)
			{
				left = Get16(chunk.chunk.bytes);
				top = Get16(chunk.chunk.bytes + 2);
			}
			// The iterator refers to the demuxer, so it is released first.
			WebPDemuxReleaseChunkIterator(&chunk);
		}
		WebPDemuxDelete(demux);
	}
	return new FWebPTexture(lump, w, h, left, top);
}
