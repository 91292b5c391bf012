// The PNG image source: the chunk layout read once (offsets from grAb, transparency from tRNS,
// where the palette and the image data start), the image data decoded on every request.
#include <cstring>

#include "framework/filesystem/filesystem.h"
#include "framework/textures/colorutils.h"
#include "framework/textures/palette.h"
#include "framework/textures/formats/internal/pngdecode.h"
#include "framework/textures/formats/imageformats.h"
#include "framework/utility/printf.h"

#include "framework/textures/imagesource.h"

namespace
{
	const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

	// The offsets of a grAb chunk's data; one that does not fit a picture offset is reported and
	// left at 0.
	void ApplyGrabOffsets(FImageSource &image, const uint8_t *grab, int lump)
	{
		// Callers make sure that 8 bytes are there. The values are signed: 0xFFFFFFF8 becomes -8.
		// Each axis is tested by itself, so a bad X still lets a good Y through.
		const int32_t x = int32_t(PNGRead32(grab)), y = int32_t(PNGRead32(grab + 4));
		const FString path = fileSystem.GetLumpFullPath(lump);
		if (x < -32768 || x > 32767)
			Printf("X-Offset for PNG texture %s is bad: %d (0x%08x)\n", path.GetText(), x, unsigned(x));
		else
			image.LeftOffset = x;
		if (y < -32768 || y > 32767)
			Printf("Y-Offset for PNG texture %s is bad: %d (0x%08x)\n", path.GetText(), y, unsigned(y));
		else
			image.TopOffset = y;
	}

	// The constructor keeps numbers from the chunk walk but no pointer to the lump's bytes, so
	// CreatePalettedPixels and CopyPixels load the lump again through ReadImageLump and decode it.
	// The map to the game palette is the one result kept between requests.
	class FPNGTexture : public FImageSource
	{
	public:
		uint8_t BitDepth, ColorType, Interlace;
		bool HaveTrans = false;
		// Three 16-bit values as tRNS stores them for RGB; grey pictures use the first.
		uint16_t TransColor[3] = {};
		// Game palette index per sample value. Points to the shared grey table or to
		// OwnPaletteMap; null for grey and paletted pictures means that BuildPaletteMap has yet to
		// run.
		const uint8_t *PaletteMap = nullptr;
		uint8_t OwnPaletteMap[256];
		int PaletteSize = 0;
		// Where the constructor's walk stopped; 0 stands for no image data, which is unambiguous
		// because the signature occupies the start of the file.
		uint32_t StartOfIDAT = 0;

		FPNGTexture(const uint8_t *data, size_t size, int lump, int w, int h, int depth, int colortype,
		            int interlace)
		    : FImageSource(lump), BitDepth(uint8_t(depth)), ColorType(uint8_t(colortype)),
		      Interlace(uint8_t(interlace))
		{
			Width = w;
			Height = h;
			uint8_t trans[256];
			// A tRNS chunk may be shorter than the palette; the entries it leaves out are opaque.
			memset(trans, 0xFF, sizeof(trans));
			FPNGChunkWalk walk{data, size};
			walk.Read();
			while (walk.Valid() && !walk.Is("IDAT") && !walk.Is("IEND"))
			{
				// The declared length or what the lump still holds behind the 8 byte chunk header,
				// whichever is less, so that a cut chunk is not read past the end.
				const size_t avail = std::min<size_t>(walk.Length, size - walk.At - 8);
				if (walk.Is("tRNS"))
				{
					memcpy(trans, walk.Data(), std::min<size_t>(avail, 256));
					HaveTrans = true;
					// A value counts only when both its bytes are present: a grey picture's 2 byte
					// tRNS sets the first and leaves the other two 0.
					for (int k = 0; k < 3; k++)
						TransColor[k] = avail >= size_t(2 * k + 2)
						                    ? uint16_t((walk.Data()[2 * k] << 8) | walk.Data()[2 * k + 1])
						                    : 0;
				}
				else if (walk.Is("grAb") && avail >= 8)
				{
					ApplyGrabOffsets(*this, walk.Data(), lump);
				}
				else if (walk.Is("PLTE"))
				{
					// Lengths of 768 to 770 still divide to 256; from 771 on the result would
					// exceed the 256 entry tables.
					PaletteSize = walk.Length > 770 ? 256 : int(walk.Length / 3);
				}
				walk.Next();
			}
			StartOfIDAT = walk.Valid() ? uint32_t(walk.At) : 0;
			// Brings the key to the 0-255 scale of the grey palette in CopyPixels: the highest
			// values 1, 3 and 15 become 1 * 255, 3 * 85 and 15 * 17, each 255.
			if (HaveTrans && ColorType == 0 && BitDepth < 8)
				TransColor[0] = uint16_t(TransColor[0] * (BitDepth == 1 ? 255 : BitDepth == 2 ? 85 : 17));

			switch (ColorType)
			{
			case 0:
				// A key within 0-255 needs a map with that level cleared, so PaletteMap stays null
				// for BuildPaletteMap to fill. Without such a key the shared grey table serves
				// unchanged.
				if (HaveTrans && TransColor[0] <= 255)
				{
					Masked = true;
					PaletteSize = 256;
				}
				else
				{
					Masked = false;
					PaletteMap = GamePalette.GrayToIndex;
				}
				break;
			case 2:
				Masked = HaveTrans;
				break;
			case 3:
				Masked = false;
				// Just alpha 0 makes a paletted picture masked; partly transparent entries do not.
				for (int i = 0; i < PaletteSize; i++)
					if (trans[i] == 0) Masked = true;
				break;
			case 4:
				PaletteMap = GamePalette.GrayToIndex;
				break;
			default:
				break;
			}
		}

		// Runs on the first request that needs the map and walks the lump again, since the
		// constructor kept the palette's size but not its colours. Setting PaletteMap at the end
		// keeps later requests from repeating the work.
		void BuildPaletteMap(const uint8_t *data, size_t size)
		{
			uint8_t trans[256];
			memset(trans, 0xFF, sizeof(trans));
			uint8_t colors[768] = {};
			FPNGChunkWalk walk{data, size};
			walk.Read();
			while (walk.Valid() && !walk.Is("IDAT") && !walk.Is("IEND"))
			{
				const size_t avail = std::min<size_t>(walk.Length, size - walk.At - 8);
				// PaletteSize is at most 256, so the copy fits the 768 bytes; colours missing from
				// a cut chunk stay black.
				if (walk.Is("PLTE"))
					memcpy(colors, walk.Data(), std::min<size_t>(avail, size_t(PaletteSize) * 3));
				if (walk.Is("tRNS")) memcpy(trans, walk.Data(), std::min<size_t>(avail, 256));
				walk.Next();
			}
			// Samples beyond the picture's palette find index 0 here, the transparent one.
			memset(OwnPaletteMap, 0, sizeof(OwnPaletteMap));
			if (ColorType == 3)
			{
				// A colour the game palette holds keeps its entry, 255 included, which the nearest
				// match never picks; a fully transparent one is index 0.
				uint32_t own[256];
				bool opaque[256];
				for (int i = 0; i < PaletteSize; i++)
				{
					own[i] =
					    uint32_t(colors[3 * i]) << 16 | uint32_t(colors[3 * i + 1]) << 8 | colors[3 * i + 2];
					opaque[i] = trans[i] != 0;
				}
				MatchColorsToPalette(GamePalette.BaseColors, own, OwnPaletteMap, opaque, PaletteSize);
			}
			else
			{
				// A private copy, because clearing the key's level in the shared grey table would
				// change other pictures too.
				memcpy(OwnPaletteMap, GamePalette.GrayToIndex, 256);
				if (TransColor[0] <= 255) OwnPaletteMap[TransColor[0]] = 0;
			}
			PaletteMap = OwnPaletteMap;
		}

		static int SamplesPerPixel(int colortype)
		{
			// Indexed by colour type: RGB (2) has 3 samples, grey with alpha (4) has 2, RGB with
			// alpha (6) has 4. Types 1 and 5 do not exist in PNG and just fill the gaps.
			static const int table[7] = {1, 1, 3, 1, 2, 1, 4};
			return colortype >= 0 && colortype <= 6 ? table[colortype] : 1;
		}

		// The decoded samples, rows of width x samples bytes (zero where the stream ended).
		std::vector<uint8_t> Decode(const uint8_t *data, size_t size)
		{
			const int spp = SamplesPerPixel(ColorType);
			std::vector<uint8_t> samples(size_t(Width) * size_t(Height) * size_t(spp), 0);
			if (StartOfIDAT != 0)
				M_DecodePNGImageData(data, size, StartOfIDAT, samples.data(), Width, Height, Width * spp,
				                     BitDepth, ColorType, Interlace);
			return samples;
		}

		// The grey level of each palette entry; an entry the palette map makes transparent stays 0.
		void ReadLuminancePalette(const uint8_t *data, size_t size, uint8_t lumpal[256])
		{
			// The map has to exist first, as its zeros decide below which entries count as
			// transparent.
			if (PaletteMap == nullptr) BuildPaletteMap(data, size);
			uint8_t colors[768] = {};
			FPNGChunkWalk walk{data, size};
			walk.Read();
			while (walk.Valid() && !walk.Is("IDAT") && !walk.Is("IEND"))
			{
				if (walk.Is("PLTE"))
					memcpy(colors, walk.Data(),
					       std::min<size_t>(std::min<size_t>(walk.Length, size - walk.At - 8),
					                        size_t(PaletteSize) * 3));
				walk.Next();
			}
			// The weights add up to 257, so white gives 255 * 257 = 65535, shifted to 255, and no
			// colour overflows the byte.
			for (int i = 0; i < PaletteSize; i++)
				lumpal[i] =
				    PaletteMap[i] == 0
				        ? 0
				        : uint8_t((colors[3 * i] * 77 + colors[3 * i + 1] * 143 + colors[3 * i + 2] * 37) >>
				                  8);
		}

		// Turns the samples into one byte per pixel, stored column by column. Luminance requests
		// get grey levels, others get game palette indices, with 0 for transparent pixels in both
		// cases.
		std::vector<uint8_t> CreatePalettedPixels(int conversion) override
		{
			const size_t count = size_t(Width) * size_t(Height);
			// Without image data the lump is not even loaded; the picture is one uniform value.
			if (StartOfIDAT == 0) return std::vector<uint8_t>(count, 0x99);
			FileData lump = ReadImageLump(Lump);
			const uint8_t *data = lump.bytes();
			const size_t size = lump.size();
			std::vector<uint8_t> samples = Decode(data, size);
			std::vector<uint8_t> out(count);
			// Grey with alpha had its map set by the constructor, RGB goes through the colour
			// cube, and paletted luminance builds the map in ReadLuminancePalette.
			if ((ColorType == 0 || ColorType == 3) && conversion != ConvertLuminance && PaletteMap == nullptr)
				BuildPaletteMap(data, size);
			uint8_t lumpal[256] = {};
			if (ColorType == 3 && conversion == ConvertLuminance) ReadLuminancePalette(data, size, lumpal);
			const uint8_t *cube = (ColorType == 2 || ColorType == 6) && conversion != ConvertLuminance
			                          ? GamePalette.ColorCube64()
			                          : nullptr;
			for (int y = 0; y < Height; y++)
				for (int x = 0; x < Width; x++)
				{
					const size_t i = size_t(y) * Width + x;
					uint8_t v = 0;
					switch (ColorType)
					{
					case 0:
						v = conversion == ConvertLuminance ? samples[i] : PaletteMap[samples[i]];
						break;
					case 3:
						v = conversion == ConvertLuminance ? lumpal[samples[i]] : PaletteMap[samples[i]];
						break;
					case 2:
					{
						const uint8_t *s = &samples[3 * i];
						if (HaveTrans && s[0] == TransColor[0] && s[1] == TransColor[1] &&
						    s[2] == TransColor[2])
							v = 0;
						else if (conversion == ConvertLuminance)
							v = uint8_t((s[0] * 77 + s[1] * 143 + s[2] * 37) >> 8);
						else
							v = cube[(s[0] >> 2) * 4096 + (s[1] >> 2) * 64 + (s[2] >> 2)];
						break;
					}
					// Luminance is scaled by alpha: grey 200 at alpha 128 gives 25600 / 255 = 100.
					// A palette index cannot be partly transparent, so there alpha is cut at 128.
					case 4:
					{
						const uint8_t *s = &samples[2 * i];
						if (conversion == ConvertLuminance)
							v = uint8_t(s[0] * s[1] / 255);
						else
							v = s[1] >= 128 ? PaletteMap[s[0]] : 0;
						break;
					}
					case 6:
					{
						const uint8_t *s = &samples[4 * i];
						if (conversion == ConvertLuminance)
							v = uint8_t(((s[0] * 77 + s[1] * 143 + s[2] * 37) >> 8) * s[3] / 255);
						else
							v = s[3] >= 128 ? cube[(s[0] >> 2) * 4096 + (s[1] >> 2) * 64 + (s[2] >> 2)] : 0;
						break;
					}
					default:
						break;
					}
					// Source rows become columns: in a 64 x 32 picture the pixel at x 2, y 5 is
					// read from 5 * 64 + 2 = 322 and stored at 2 * 32 + 5 = 69.
					out[size_t(x) * Height + y] = v;
				}
			return out;
		}

		// Writes BGRA pixels and reports their transparency: -1 for the colour types with an alpha
		// channel, whatever it holds, 1 for a colour key or partly transparent palette entries,
		// otherwise 0.
		int CopyPixels(FPixelBuffer &out, int) override
		{
			FileData lump = ReadImageLump(Lump);
			const uint8_t *data = lump.bytes();
			const size_t size = lump.size();
			uint32_t palette[256];
			// Starts as a grey ramp, so that grey and paletted pictures can share one lookup loop;
			// PLTE replaces the leading entries.
			for (int i = 0; i < 256; i++)
				palette[i] = 0xFF000000u | (uint32_t(i) << 16) | (uint32_t(i) << 8) | uint32_t(i);
			int result = 0;
			FPNGChunkWalk walk{data, size};
			walk.Read();
			while (walk.Valid() && !walk.Is("IDAT") && !walk.Is("IEND"))
			{
				const size_t avail = std::min<size_t>(walk.Length, size - walk.At - 8);
				if (walk.Is("PLTE"))
				{
					const int n = std::min<int>(PaletteSize, int(avail / 3));
					for (int i = 0; i < n; i++)
						palette[i] = 0xFF000000u | (uint32_t(walk.Data()[3 * i]) << 16) |
						             (uint32_t(walk.Data()[3 * i + 1]) << 8) | walk.Data()[3 * i + 2];
				}
				else if (walk.Is("tRNS") && ColorType == 3)
				{
					for (size_t i = 0; i < std::min<size_t>(avail, 256); i++)
					{
						const uint8_t a = walk.Data()[i];
						// Replaces the alpha and keeps the colour. This relies on PLTE coming
						// before tRNS, as PNG demands, because the PLTE branch sets alpha back to
						// 255.
						palette[i] = (palette[i] & 0xFFFFFF) | (uint32_t(a) << 24);
						if (a != 0 && a != 255) result = 1;
					}
				}
				walk.Next();
			}
			if (ColorType == 0 && HaveTrans && TransColor[0] <= 255)
			{
				// The keyed grey level keeps its colour and loses its alpha.
				palette[TransColor[0]] &= 0xFFFFFF;
				result = 1;
			}
			std::vector<uint8_t> samples = Decode(data, size);
			// One loop per colour type, row by row, so that each inner loop is a plain conversion.
			const int rows = std::min(Height, out.Height), cols = std::min(Width, out.Width);
			for (int y = 0; y < rows; y++)
			{
				// Source rows advance by the picture's width and target rows by the buffer's, so a
				// smaller buffer gets the top left part and a larger one keeps its remaining
				// pixels.
				const uint8_t *s = samples.data() + size_t(y) * Width * size_t(SamplesPerPixel(ColorType));
				uint32_t *d = out.Pixels.data() + size_t(y) * out.Width;
				switch (ColorType)
				{
				case 0:
				case 3:
					for (int x = 0; x < cols; x++)
						d[x] = palette[s[x]];
					break;
				case 2:
					for (int x = 0; x < cols; x++, s += 3)
					{
						const uint32_t c =
						    0xFF000000u | (uint32_t(s[0]) << 16) | (uint32_t(s[1]) << 8) | s[2];
						const bool clear = HaveTrans && s[0] == (TransColor[0] & 255) &&
						                   s[1] == (TransColor[1] & 255) && s[2] == (TransColor[2] & 255);
						d[x] = clear ? 0 : c;
					}
					break;
				case 4:
					for (int x = 0; x < cols; x++, s += 2)
						d[x] = (uint32_t(s[1]) << 24) | (uint32_t(s[0]) << 16) | (uint32_t(s[0]) << 8) | s[0];
					break;
				case 6:
					for (int x = 0; x < cols; x++, s += 4)
						d[x] = (uint32_t(s[3]) << 24) | (uint32_t(s[0]) << 16) | (uint32_t(s[1]) << 8) | s[2];
					break;
				default:
					for (int x = 0; x < cols; x++)
						d[x] = 0;
					break;
				}
			}
			if (ColorType == 2 && HaveTrans) result = 1;
			if (ColorType == 4 || ColorType == 6) result = -1;
			return result;
		}
	};

	// The text is a format string, and the value fills its %u where it has one.
	void Warn(int lump, const char *what, unsigned value = 0)
	{
		const FString path = fileSystem.GetLumpFullName(lump);
		FString text;
		text.Format(what, value);
		Printf("\x1cKWARNING: failed to load PNG %s: %s\n", path.GetText(), text.GetText());
	}
} // namespace

FImageSource *PNGImage_TryCreate(const uint8_t *data, size_t size, int lump)
{
	// 33 bytes are the signature (8), the chunk header (8), the IHDR data (13) and its CRC (4);
	// testing the size first covers the fixed offsets read below. Data that is not a PNG is
	// declined without a warning.
	if (size < 33 || memcmp(data, Signature, 8) != 0 || PNGRead32(data + 8) != 13 ||
	    memcmp(data + 12, "IHDR", 4) != 0)
		return nullptr;
	const uint32_t width = PNGRead32(data + 16), height = PNGRead32(data + 20);
	const int depth = data[24], colortype = data[25], compression = data[26], filter = data[27],
	          interlace = data[28];
	if (compression != 0 || filter != 0 || interlace > 1)
	{
		Warn(lump, "the compression, filter, or interlace is not supported!");
		return nullptr;
	}
	if (colortype != 0 && colortype != 2 && colortype != 3 && colortype != 4 && colortype != 6)
	{
		Warn(lump, "the colortype (%u) is not supported!", unsigned(colortype));
		return nullptr;
	}
	// Sizes the engine could not hold are declined before anything is allocated.
	if (!imageformat::SizeIsSane(width, height)) return nullptr;
	if (depth == 16)
	{
		// The library decoder reads what the engine's own does not, with the grAb offsets kept.
		FImageSource *image = StbImage_TryCreate(data, size, lump);
		if (image == nullptr)
		{
			Warn(lump, "the bit-depth (%u) is not supported!", unsigned(depth));
			return nullptr;
		}
		FPNGChunkWalk walk{data, size};
		walk.Read();
		while (walk.Valid() && !walk.Is("IDAT") && !walk.Is("IEND"))
		{
			// ApplyGrabOffsets reads 8 bytes unconditionally, so a shorter or cut chunk is passed
			// over.
			if (walk.Is("grAb") && std::min<size_t>(walk.Length, size - walk.At - 8) >= 8)
				ApplyGrabOffsets(*image, walk.Data(), lump);
			walk.Next();
		}
		return image;
	}
	if (depth != 1 && depth != 2 && depth != 4 && depth != 8)
	{
		Warn(lump, "the bit-depth (%u) is not supported!", unsigned(depth));
		return nullptr;
	}
	// The next chunk header would take bytes 33 to 40, so fewer than 41 bytes hold no further
	// chunk; an empty IEND there means the same.
	if (size < 41 || (PNGRead32(data + 33) == 0 && memcmp(data + 37, "IEND", 4) == 0))
	{
		Warn(lump, "the file ends immediately after the IHDR.");
		return nullptr;
	}
	// Deflate packs at most 1032 bytes into one, so a header asking for more rows than the whole
	// file could inflate to is not that picture; declining it spares decoding megapixels of
	// nothing on every request.
	const int channels = colortype == 2 ? 3 : colortype == 4 ? 2 : colortype == 6 ? 4 : 1;
	// Bits rounded up to bytes, plus the filter byte: 10 pixels of 1 bit give (10 + 7) / 8 + 1 =
	// 3. The 64-bit type keeps large headers from overflowing here and in the product with the
	// height.
	const int64_t rowBytes = (int64_t(width) * channels * depth + 7) / 8 + 1;
	if (rowBytes * int64_t(height) > MaxDeflateRatio * int64_t(size)) return nullptr;
	return new FPNGTexture(data, size, lump, int(width), int(height), depth, colortype, interlace);
}
