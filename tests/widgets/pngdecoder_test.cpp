// The toolkit's PNG decoder against libpng: files libpng writes in every colour type, depth and
// interlace, with and without transparency, decode to the RGBA bytes libpng reads from them; and
// the decoder's result codes on files taken apart and put together again.
#include "widgets/core/pngdecoder.h"

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace
{
	// The colour type is PNG's own number: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
	// Any interlace value but zero means Adam7.
	struct PNGSpec
	{
		int colorType;
		int depth;
		int interlace;
		bool transparency;
	};

	// libpng hands over the file in many pieces, so each one is appended. The pointer is the
	// vector given to png_set_write_fn.
	void WriteToVector(png_structp png, png_bytep data, png_size_t length)
	{
		auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
		out->insert(out->end(), data, data + length);
	}

	// Grey and palette pictures both fall through to one channel, as a palette pixel is a single
	// index.
	int Channels(int colorType)
	{
		return colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
	}

	// A deterministic picture of 13 x 11 pixels, odd on both sides so that every Adam7 pass is
	// partly filled. 16-bit samples have a low byte fixed by the high one, so that a colour key
	// matches the same pixels whether it is compared in 16 or 8 bits.
	std::vector<uint8_t> WritePNG(const PNGSpec &spec, int width = 13, int height = 11)
	{
		const int channels = Channels(spec.colorType);
		// Rows are rounded up to whole bytes: 13 one-bit pixels need (13 + 7) / 8 = 2.
		const int rowBytes = (width * channels * spec.depth + 7) / 8;
		std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(rowBytes, 0));
		uint32_t seed = 12345;
		for (int y = 0; y < height; y++)
		{
			for (int x = 0; x < width * channels; x++)
			{
				// The seed is the same on each call and the unsigned arithmetic wraps, so equal
				// specs give equal pictures. The samples come from bit 16 upwards, as the low bits
				// of such a generator repeat quickly.
				seed = seed * 1103515245u + 12345u;
				const uint32_t value = (seed >> 16) & ((1u << std::min(spec.depth, 8)) - 1);
				if (spec.depth == 16)
				{
					rows[y][2 * x] = uint8_t(value);
					rows[y][2 * x + 1] = uint8_t(value ^ 0x5A);
				}
				else if (spec.depth == 8)
				{
					rows[y][x] = uint8_t(value);
				}
				else
				{
					const int bit = x * spec.depth;
					// Samples below 8 bits are packed from the high end of the byte. At depth 2,
					// sample 0 is shifted by 6 and sample 3, at bit 6, by 0. The rows start out
					// zeroed because the samples are merged in with an or.
					rows[y][bit / 8] |= uint8_t(value << (8 - spec.depth - bit % 8));
				}
			}
		}

		std::vector<uint8_t> file;
		png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
		png_infop info = png_create_info_struct(png);
		// With no error handler given, libpng reports a failure by jumping back here. The result
		// is then an empty file, which the callers can tell from a real one.
		if (setjmp(png_jmpbuf(png)))
		{
			png_destroy_write_struct(&png, &info);
			return {};
		}
		png_set_write_fn(png, &file, WriteToVector, nullptr);
		png_set_IHDR(png, info, width, height, spec.depth, spec.colorType,
		             spec.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
		             PNG_FILTER_TYPE_DEFAULT);
		if (spec.colorType == 3)
		{
			// The palette has an entry for every value that the depth can hold, so no random index
			// points past its end.
			std::vector<png_color> palette(1 << spec.depth);
			for (size_t i = 0; i < palette.size(); i++)
				palette[i] = {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3 + 1)};
			png_set_PLTE(png, info, palette.data(), int(palette.size()));
			if (spec.transparency)
			{
				// The table is shorter than most of the palettes: entry 0 is clear, entry 1 about
				// half clear, and PNG takes the entries without a value as opaque. Two is also all
				// that a 1-bit palette has room for.
				png_byte alpha[2] = {0, 128};
				png_set_tRNS(png, info, alpha, 2, nullptr);
			}
		}
		else if (spec.transparency)
		{
			// The key is the first pixel's colour.
			png_color_16 key = {};
			auto sample = [&](int k)
			{
				if (spec.depth == 16) return png_uint_16((rows[0][2 * k] << 8) | rows[0][2 * k + 1]);
				if (spec.depth == 8) return png_uint_16(rows[0][k]);
				// Below 8 bits a picture with a key is grey, so k is 0 and the first sample sits
				// in the top bits of the first byte.
				return png_uint_16(rows[0][0] >> (8 - spec.depth));
			};
			key.gray = sample(0);
			// RGB keys are read from red, green and blue, grey ones from the gray field, so
			// setting gray for both types does no harm.
			if (spec.colorType == 2) key.red = sample(0), key.green = sample(1), key.blue = sample(2);
			png_set_tRNS(png, info, nullptr, 0, &key);
		}
		png_write_info(png, info);
		std::vector<png_bytep> pointers;
		for (auto &row : rows)
			pointers.push_back(row.data());
		// png_write_image goes through the Adam7 passes itself, so full rows are handed over once,
		// interlaced or not.
		png_write_image(png, pointers.data());
		png_write_end(png, info);
		png_destroy_write_struct(&png, &info);
		return file;
	}

	// Holds a pointer to the file and not a copy, so the file must outlive the reading. The offset
	// moves on with each callback.
	struct Reader
	{
		const std::vector<uint8_t> *file;
		size_t at;
	};

	void ReadFromVector(png_structp png, png_bytep data, png_size_t length)
	{
		auto *reader = static_cast<Reader *>(png_get_io_ptr(png));
		// png_error does not return but jumps to the setjmp of the caller, so the copy below runs
		// only when enough bytes are left.
		if (reader->at + length > reader->file->size()) png_error(png, "read past the end");
		std::memcpy(data, reader->file->data() + reader->at, length);
		reader->at += length;
	}

	// libpng's own reading of a file as 8-bit RGBA.
	std::vector<uint8_t> LibpngRGBA(const std::vector<uint8_t> &file)
	{
		Reader reader{&file, 0};
		png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
		png_infop info = png_create_info_struct(png);
		std::vector<uint8_t> pixels;
		if (setjmp(png_jmpbuf(png)))
		{
			png_destroy_read_struct(&png, &info, nullptr);
			return {};
		}
		png_set_read_fn(png, &reader, ReadFromVector);
		png_read_info(png, info);
		// Expanding turns palette entries into RGB, small grey samples into 8 bits and tRNS into
		// alpha. The calls after it keep the high byte of 16-bit samples, spread grey over three
		// channels and add an opaque alpha where there is none.
		png_set_expand(png);
		png_set_strip_16(png);
		png_set_gray_to_rgb(png);
		png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
		png_set_interlace_handling(png);
		// This has to come after the transformations are set and before the rows are read: from
		// here on a row holds four bytes per pixel, which is what the buffer is sized for.
		png_read_update_info(png, info);
		const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
		pixels.resize(size_t(width) * height * 4);
		std::vector<png_bytep> rows;
		// The row pointers point into the pixel buffer, so it must not be resized until the image
		// has been read.
		for (png_uint_32 y = 0; y < height; y++)
			rows.push_back(pixels.data() + y * width * 4);
		png_read_image(png, rows.data());
		png_destroy_read_struct(&png, &info, nullptr);
		return pixels;
	}

	TEST(DecodePNG, EveryColourTypeDepthAndInterlaceGivesLibpngsRGBA)
	{
		// The depths that the PNG standard allows for each colour type.
		const std::pair<int, std::vector<int>> depths[] = {
		    {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
		int files = 0;
		for (const auto &[colorType, list] : depths)
		{
			for (int depth : list)
			{
				for (int interlace : {0, 1})
				{
					for (bool transparency : {false, true})
					{
						// PNG forbids tRNS in the types that already carry an alpha channel.
						if (transparency && (colorType == 4 || colorType == 6)) continue;
						const PNGSpec spec{colorType, depth, interlace, transparency};
						std::vector<uint8_t> file = WritePNG(spec);
						ASSERT_FALSE(file.empty());
						std::vector<uint8_t> expected = LibpngRGBA(file);
						std::vector<uint8_t> pixels;
						uint64_t width = 0, height = 0;
						const std::string what =
						    "type " + std::to_string(colorType) + " depth " + std::to_string(depth) +
						    " interlace " + std::to_string(interlace) + (transparency ? " with tRNS" : "");
						ASSERT_EQ(DecodePNG(pixels, width, height, file.data(), file.size()), 0) << what;
						EXPECT_EQ(width, 13u);
						EXPECT_EQ(height, 11u);
						EXPECT_EQ(pixels, expected) << what;
						if (transparency && colorType != 3)
						{
							EXPECT_EQ(pixels[3], 0) << what << ": the first pixel is the key";
						}
						files++;
					}
				}
			}
		}
		// Guards against a loop that skips cases unnoticed: 20 grey, 8 RGB, 16 palette, 4 grey
		// with alpha and 4 RGBA files.
		EXPECT_EQ(files, 52);
	}

	struct Chunk
	{
		std::string type;
		std::vector<uint8_t> data;
	};

	std::vector<Chunk> Chunks(const std::vector<uint8_t> &file)
	{
		std::vector<Chunk> chunks;
		// Starts after the 8-byte signature. Around its data each chunk has 12 bytes: length, type
		// and CRC of four each. The file must be a complete PNG, as the lengths are followed as
		// they stand.
		for (size_t p = 8; p + 12 <= file.size();)
		{
			const uint32_t length = (file[p] << 24) | (file[p + 1] << 16) | (file[p + 2] << 8) | file[p + 3];
			chunks.push_back({std::string(file.begin() + p + 4, file.begin() + p + 8),
			                  std::vector<uint8_t>(file.begin() + p + 8, file.begin() + p + 8 + length)});
			p += 12 + length;
		}
		return chunks;
	}

	// Chunks put back together, every CRC left zero: the decoder does not check them.
	std::vector<uint8_t> Assemble(const std::vector<Chunk> &chunks)
	{
		std::vector<uint8_t> file = {137, 80, 78, 71, 13, 10, 26, 10};
		for (const Chunk &chunk : chunks)
		{
			const uint32_t length = uint32_t(chunk.data.size());
			// PNG lengths are stored with the highest byte first.
			for (int shift : {24, 16, 8, 0})
				file.push_back(uint8_t(length >> shift));
			file.insert(file.end(), chunk.type.begin(), chunk.type.end());
			file.insert(file.end(), chunk.data.begin(), chunk.data.end());
			file.insert(file.end(), 4, 0);
		}
		return file;
	}

	int Decode(const std::vector<uint8_t> &file, std::vector<uint8_t> *pixels = nullptr)
	{
		std::vector<uint8_t> out;
		uint64_t width, height;
		int result = DecodePNG(out, width, height, file.data(), file.size());
		if (pixels) *pixels = out;
		return result;
	}

	TEST(DecodePNG, SplitDataAndWrongChecksumsStillDecode)
	{
		const std::vector<uint8_t> file = WritePNG({2, 8, 0, false});
		std::vector<Chunk> split;
		for (const Chunk &chunk : Chunks(file))
		{
			if (chunk.type != "IDAT")
			{
				split.push_back(chunk);
				continue;
			}
			// The compressed stream is cut without regard to its content, 20 bytes becoming pieces
			// of 7, 7 and 6, so the decoder has to join the IDAT chunks before it inflates them.
			for (size_t at = 0; at < chunk.data.size(); at += 7)
				split.push_back(
				    {"IDAT", std::vector<uint8_t>(chunk.data.begin() + at,
				                                  chunk.data.begin() + std::min(at + 7, chunk.data.size()))});
		}
		std::vector<uint8_t> pixels;
		ASSERT_EQ(Decode(Assemble(split), &pixels), 0);
		EXPECT_EQ(pixels, LibpngRGBA(file));
	}

	TEST(DecodePNG, BrokenFilesGiveTheirCodes)
	{
		const std::vector<uint8_t> file = WritePNG({6, 8, 0, false});
		ASSERT_EQ(Decode(file), 0);

		std::vector<uint8_t> signature = file;
		signature[1] = 'Q';
		EXPECT_EQ(Decode(signature), 28);

		std::vector<Chunk> chunks = Chunks(file);
		// The last chunk libpng writes is IEND, so this file has all its image data but no end
		// mark.
		std::vector<Chunk> noEnd(chunks.begin(), chunks.end() - 1);
		EXPECT_EQ(Decode(Assemble(noEnd)), 30);

		std::vector<Chunk> keyed = chunks;
		// Inserted right behind IHDR. The six bytes are a well-formed RGB key of three 16-bit
		// values, so it is the colour type that makes the chunk wrong.
		keyed.insert(keyed.begin() + 1, Chunk{"tRNS", {0, 1, 0, 2, 0, 3}});
		EXPECT_EQ(Decode(Assemble(keyed)), 42) << "a colour key for a picture with alpha";

		std::vector<Chunk> unknown = chunks;
		unknown.insert(unknown.begin() + 1, Chunk{"abCD", {1, 2, 3}});
		EXPECT_EQ(Decode(Assemble(unknown)), 0) << "an ancillary chunk is skipped";
		// PNG marks a chunk as critical by a capital first letter. Changing that one letter turns
		// the skipped chunk into an error.
		unknown[1].type = "AbCD";
		EXPECT_EQ(Decode(Assemble(unknown)), 69) << "a critical chunk nobody knows";

		std::vector<Chunk> huge = chunks;
		// The IHDR data begins with the width, highest byte first, so this byte alone makes 13
		// enormous.
		huge[0].data[0] = 0x40; // width 2^30
		EXPECT_EQ(Decode(Assemble(huge)), PNGImageTooLarge);

		std::vector<Chunk> cut = chunks;
		for (Chunk &chunk : cut)
			if (chunk.type == "IDAT") chunk.data.resize(chunk.data.size() / 2);
		EXPECT_NE(Decode(Assemble(cut)), 0) << "half the image data";

		// Twenty bytes hold the signature and only the first 12 of the 25 bytes of the IHDR chunk.
		EXPECT_EQ(Decode(std::vector<uint8_t>(file.begin(), file.begin() + 20)), 27);
		std::vector<uint8_t> out;
		// Set to 1 beforehand, so that the zero below shows that the decoder resets the size even
		// when it fails.
		uint64_t width = 1, height = 1;
		EXPECT_EQ(DecodePNG(out, width, height, nullptr, 0), 48);
		EXPECT_EQ(width, 0u);
	}

	TEST(DecodePNG, EightBitRGBAComesBackAsStoredAndRawDataIsPacked)
	{
		std::vector<uint8_t> file = WritePNG({6, 8, 0, false}, 1, 1);
		std::vector<uint8_t> pixels;
		ASSERT_EQ(Decode(file, &pixels), 0);
		EXPECT_EQ(pixels, LibpngRGBA(file));
		EXPECT_EQ(pixels.size(), 4u);

		// Without conversion a 1-bit grey picture of 13 x 11 comes back as 143 bits, no row gaps.
		file = WritePNG({0, 1, 1, false});
		uint64_t width, height;
		ASSERT_EQ(DecodePNG(pixels, width, height, file.data(), file.size(), false), 0);
		// 143 bits fit in 18 bytes. Rows padded to whole bytes would take 2 bytes each, 22 in all.
		EXPECT_EQ(pixels.size(), (13u * 11u + 7) / 8);
		std::vector<uint8_t> rgba = LibpngRGBA(file);
		// Pixel i is bit 7 - i % 8 of byte i / 8, counted through the whole picture and not per
		// row. A set bit is white, so times 255 it must equal libpng's red value.
		for (size_t i = 0; i < 13 * 11; i++)
			EXPECT_EQ(((pixels[i / 8] >> (7 - i % 8)) & 1) * 255, rgba[4 * i]) << i;
	}
} // namespace
