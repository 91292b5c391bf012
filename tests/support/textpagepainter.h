// The tests' own painting of a text-mode page (ENDOOM, LOADING) as a start screen shows it: code
// page 437 through the C library's iconv (its graphic symbols for the control bytes from the
// test's table), the glyphs read from the hex font file by the test, the 16 colours of the text
// modes. Shared by the unit tests and the binary test that reads the window back.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testfiles.h"

namespace testsupport
{
	class FTextPagePainter
	{
	public:
		explicit FTextPagePainter(const std::string &hexFontPath)
		{
			const std::string text = ReadText(hexFontPath);
			size_t at = 0;
			while (at < text.size())
			{
				size_t end = text.find('\n', at);
				if (end == std::string::npos) end = text.size();
				const std::string line = text.substr(at, end - at);
				at = end + 1;
				const size_t colon = line.find(':');
				if (line.empty() || line[0] == '#' || colon == std::string::npos) continue;
				std::vector<uint8_t> bits;
				for (size_t i = colon + 1; i + 1 < line.size(); i += 2)
					bits.push_back(uint8_t(std::stoi(line.substr(i, 2), nullptr, 16)));
				Glyphs[std::stoi(line.substr(0, colon), nullptr, 16)] = bits;
			}
			Converter = iconv_open("UTF-32LE", "CP437");
		}
		~FTextPagePainter()
		{
			if (Converter != iconv_t(-1)) iconv_close(Converter);
		}

		static constexpr uint32_t Colours[16] = {
		    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
		    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
		};

		int CodePoint(uint8_t byte)
		{
			static const int low[32] = {0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
			                            0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
			                            0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
			                            0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
			if (byte < 32) return low[byte];
			if (byte == 0x7F) return 0x2302;
			char in = char(byte);
			uint32_t out = 0;
			char *inp = &in, *outp = reinterpret_cast<char *>(&out);
			size_t inLeft = 1, outLeft = 4;
			if (iconv(Converter, &inp, &inLeft, &outp, &outLeft) == size_t(-1)) return '?';
			return int(out);
		}

		// One cell of 8 x 16 pixels at column x, row y of a picture `width` wide; a glyph the
		// font lacks is blank.
		void Cell(std::vector<uint32_t> &picture, int width, int x, int y, int code, uint32_t fg, uint32_t bg)
		{
			const auto found = Glyphs.find(code);
			for (int row = 0; row < 16; row++)
			{
				const uint8_t bits =
				    found != Glyphs.end() && found->second.size() >= 16 ? found->second[size_t(row)] : 0;
				for (int bit = 0; bit < 8; bit++)
					picture[size_t(y * 16 + row) * size_t(width) + size_t(x * 8 + bit)] =
					    (bits >> (7 - bit)) & 1 ? fg : bg;
			}
		}

		// The 640 x 416 exit page: the text's 25 rows, then `quitLine` in grey on black. With
		// `blinkHidden` the cells with attribute bit 7 show spaces.
		std::vector<uint32_t> ExitPage(const std::vector<uint8_t> &text, const std::string &quitLine,
		                               bool blinkHidden = false)
		{
			std::vector<uint32_t> picture(640 * 416, 0xFF000000);
			for (int i = 0; i < 2000; i++)
			{
				const uint8_t attribute = text[size_t(2 * i + 1)];
				const int code = blinkHidden && (attribute & 0x80) ? ' ' : CodePoint(text[size_t(2 * i)]);
				Cell(picture, 640, i % 80, i / 80, code, Colours[attribute & 15],
				     Colours[(attribute >> 4) & 7]);
			}
			for (size_t i = 0; i < quitLine.size() && i < 80; i++)
				Cell(picture, 640, int(i), 25, uint8_t(quitLine[i]), 0xFF808080, 0xFF000000);
			return picture;
		}

		std::map<int, std::vector<uint8_t>> Glyphs;
		iconv_t Converter;
	};
} // namespace testsupport
