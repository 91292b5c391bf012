// Text colours: the TEXTCOLO reader's numbering and messages, the ramps checked against the
// test's own computation from its own parse of the base archive's lump, the escapes and the
// luminosity mapping.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/utility/engineerrors.h"

namespace
{

	// The expectations after a Parse count that text's colours alone (3 here, 26 for the base
	// lump), so the tests can share the reader's global tables as long as each parses its own text
	// first.
	void Parse(const std::string &text)
	{
		V_ParseTextColors("TEXTCOLO", text.data(), text.size());
	}

	// An accepted text gives an empty string, in which no expected message can be found, so a
	// missing error fails the check. An exception of another type passes through to the test.
	std::string ErrorOf(const std::string &text)
	{
		try
		{
			Parse(text);
		}
		catch (CRecoverableError &e)
		{
			return e.what();
		}
		return "";
	}

	std::string BaseTextColo()
	{
		std::ifstream in(std::string(TARVEX_SOURCE_DIR) + "/resources/tarvex/textcolo.txt");
		std::stringstream ss;
		ss << in.rdbuf();
		return ss.str();
	}

	TEST(TextColors, NamesShareOrGetTheirOwnIndexInOrderOfTheWalk)
	{
		// Crimson starts as a second name of Red and is then defined again, which gives it a
		// number of its own. The numbers follow where a name first stands, not its last
		// definition: Crimson is 1 although Untranslated is defined before its second entry.
		Parse("Red Crimson { #000000 #FF0000 }\n"
		      "Untranslated { }\n"
		      "Crimson { #000000 #800000 Flat: #800000 }\n");
		EXPECT_EQ(TextColorCount, 3);
		EXPECT_EQ(V_FindFontColor(FName("Red")), 0);
		EXPECT_EQ(V_FindFontColor(FName("Crimson")), 1);
		EXPECT_EQ(V_FindFontColor(FName("untranslated")), 2);
		EXPECT_EQ(V_FindFontColor(FName("NoSuchColour")), CR_UNTRANSLATED);
		// Red has no "Flat:" colour, so it reads back the same grey as the index -1, which belongs
		// to no colour.
		EXPECT_EQ(V_GetFontColorRGB(0), 0xDFDFDFu);
		EXPECT_EQ(V_GetFontColorRGB(1), 0x800000u);
		EXPECT_EQ(V_GetFontColorRGB(-1), 0xDFDFDFu);
		// Without "Console:" a colour gets black to white for the console.
		ASSERT_EQ(TextColorRanges[1].Size(), 3u);
		EXPECT_EQ(TextColorRanges[1][0].First, 0);
		EXPECT_EQ(TextColorRanges[1][0].Last, 256);
		EXPECT_EQ(TextColorRanges[1][0].To[0], 255);
		// An entry whose First is -1 closes the list.
		EXPECT_EQ(TextColorRanges[1].Last().First, -1);
	}

	TEST(TextColors, EveryMessageNamesTheLumpAndLine)
	{
		const struct
		{
			const char *text, *message;
			// Lines count from 1 at the "A {". What can be judged on a range is reported at that
			// range's line; what needs the whole definition, such as a missing normal range, is
			// reported at the closing brace, hence 3 for the last two.
			int line;
		} cases[] = {
		    {"Untranslated Plain\n{ }", "The \"untranslated\" color may not have any other names", 1},
		    {"A {\n#000000 #FFFFFF\nConsole:\n#000000 #FFFFFF\nConsole:\n}",
		     "Each color may only have one set of console ranges", 5},
		    {"A {\n#000000 #FFFFFF\n#FFFFFF #000000\n}", "The color has too many ranges", 3},
		    {"A {\n#000000 #FFFFFF 1 256\n}", "The first color range must start at position 0", 2},
		    {"A {\n#000000 #FFFFFF 0 300\n}", "The color range must be within positions [0,256]", 2},
		    {"A {\n#000000 #FFFFFF 0 100\n#000000 #FFFFFF 100 256\n}",
		     "The color range must not start before the previous one ends", 3},
		    {"A {\n#000000 #FFFFFF 0 0\n}",
		     "The color range end position must be larger than the start position", 2},
		    {"Untranslated {\n#000000 #FFFFFF\n}", "The \"untranslated\" color must be left undefined", 3},
		    {"A {\nFlat: #FFFFFF\n}", "There must be at least one normal range for a color", 3},
		};
		for (const auto &c : cases)
		{
			const std::string error = ErrorOf(c.text);
			EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\n" << error;
			EXPECT_NE(error.find("\"TEXTCOLO\" line " + std::to_string(c.line)), std::string::npos) << error;
		}
	}

	TEST(TextColors, EscapesNameColoursByLetterCodeOrName)
	{
		Parse(BaseTextColo());
		// Gives the colour and the number of bytes the reader moved the pointer. The defaults 100
		// and 101 lie outside the 26 colours, so a result of either can have come from the normal
		// or bold argument alone.
		const auto parse = [](const char *s, int normal = 100, int bold = 101)
		{
			const uint8_t *p = reinterpret_cast<const uint8_t *>(s);
			const int c = V_ParseFontColorEscape(p, normal, bold);
			return std::make_pair(c, int(p - reinterpret_cast<const uint8_t *>(s)));
		};
		EXPECT_EQ(parse("z"), std::make_pair(25, 1));
		EXPECT_EQ(parse("A"), std::make_pair(0, 1));
		EXPECT_EQ(parse("-"), std::make_pair(100, 1));
		EXPECT_EQ(parse("+"), std::make_pair(101, 1));
		EXPECT_EQ(parse("[gold]x").first, CR_GOLD);
		EXPECT_EQ(parse("[Gold]x"), std::make_pair(int(CR_GOLD), 6));
		// A name without its bracket is read up to the terminator: the bracket and seven letters
		// make 8 bytes.
		EXPECT_EQ(parse("[nothing"), std::make_pair(int(CR_UNTRANSLATED), 8));
		EXPECT_EQ(parse("[]"), std::make_pair(int(CR_UNTRANSLATED), 2));
		// On empty text the pointer must stay on the terminator, while an unknown code below is
		// passed over.
		EXPECT_EQ(parse(""), std::make_pair(-1, 0));
		EXPECT_EQ(parse("?"), std::make_pair(-1, 1));

		// Writable arrays, as the call takes text it can cut. An escape broken off after its lead
		// byte or inside its name goes; a finished one stays.
		char a[] = "abc\x1c", b[] = "abc\x1c[red", c[] = "abc\x1c[red]";
		EXPECT_STREQ(V_StripTrailingColorEscape(a), "abc");
		EXPECT_STREQ(V_StripTrailingColorEscape(b), "abc");
		EXPECT_STREQ(V_StripTrailingColorEscape(c), "abc\x1c[red]");
	}

	// The test's own reading of a TEXTCOLO text: each definition's names and its two gradients.
	struct RefColor
	{
		std::vector<std::string> names;
		// Index 0 holds the normal ranges, index 1 those after "Console:".
		std::vector<std::array<int, 8>> ranges[2]; // first, last, from rgb, to rgb
	};

	// Relies on the lump's layout: names up to an opening brace that ends its line, then one range
	// or keyword a line, and the closing brace first on its own.
	std::vector<RefColor> ReadRef(const std::string &text)
	{
		std::vector<RefColor> out;
		// The match stops before the newline, so removing comments keeps the line structure the
		// reading depends on.
		std::istringstream in(std::regex_replace(text, std::regex("//[^\n]*"), ""));
		std::string tok;
		// Component i of "#RRGGBB": for "#DF8040" and i = 1 the two digits at 3 are "80", so 128.
		auto hex = [](const std::string &s, int i) { return std::stoi(s.substr(1 + 2 * i, 2), nullptr, 16); };
		while (in >> tok)
		{
			RefColor c;
			while (tok != "{")
			{
				c.names.push_back(tok);
				in >> tok;
			}
			int set = 0;
			std::string line;
			std::getline(in, line);
			while (std::getline(in, line))
			{
				std::istringstream ls(line);
				std::vector<std::string> w;
				for (std::string s; ls >> s;)
					w.push_back(s);
				if (w.empty()) continue;
				if (w[0] == "}") break;
				if (w[0] == "Console:")
				{
					set = 1;
					continue;
				}
				if (w[0] == "Flat:") continue;
				std::array<int, 8> r{};
				auto &list = c.ranges[set];
				// A range without positions follows on from the one before: after 0 to 127 it
				// starts at 128.
				r[0] = w.size() > 2 ? std::stoi(w[2]) : list.empty() ? 0 : list.back()[1] + 1;
				r[1] = w.size() > 3 ? std::stoi(w[3]) : 256;
				for (int i = 0; i < 3; i++)
				{
					r[2 + i] = hex(w[0], i);
					r[5 + i] = hex(w[1], i);
				}
				list.push_back(r);
			}
			// Untranslated has no normal ranges and so gets no console default either.
			if (!c.ranges[0].empty() && c.ranges[1].empty())
				c.ranges[1].push_back({0, 256, 0, 0, 0, 255, 255, 255});
			out.push_back(c);
		}
		return out;
	}

	TEST(TextColors, BaseArchiveColoursAndRampsMatchTheTestsOwnParse)
	{
		const std::string text = BaseTextColo();
		Parse(text);
		// The ramps are built from the parsed ranges, so this has to follow Parse.
		BuildLuminosityRamps();
		const std::vector<RefColor> ref = ReadRef(text);
		ASSERT_EQ(ref.size(), 26u);
		ASSERT_EQ(TextColorCount, 26);
		const char *letters[] = {"Brick",     "Tan",       "Gray",     "Green", "Brown",     "Gold",
		                         "Red",       "Blue",      "Orange",   "White", "Yellow",    "Untranslated",
		                         "Black",     "LightBlue", "Cream",    "Olive", "DarkGreen", "DarkRed",
		                         "DarkBrown", "Purple",    "DarkGray", "Cyan",  "Ice",       "Fire",
		                         "Sapphire",  "Teal"};
		for (int c = 0; c < 26; c++)
		{
			EXPECT_EQ(ref[size_t(c)].names[0], letters[c]);
			EXPECT_EQ(V_FindFontColor(FName(letters[c])), c) << letters[c];
			for (int g = 0; g < 2; g++)
			{
				for (int j = 0; j < 256; j++)
				{
					int want[3] = {j, j, j};
					const auto &ranges = ref[size_t(c)].ranges[g];
					// Untranslated keeps the grey j itself. Its range lists are empty, so the
					// size() - 1 below would wrap around.
					if (c != CR_UNTRANSLATED)
					{
						// An entry that no range covers is computed from the last one.
						size_t pick = ranges.size() - 1;
						for (size_t k = 0; k < ranges.size(); k++)
							if (ranges[k][0] <= j && j <= ranges[k][1])
							{
								pick = k;
								break;
							}
						const auto &r = ranges[pick];
						// The position in the range in 256ths. For black to white over 0 to 256,
						// entry 128 gives t = 128 and (128 * 255) >> 8 = 127. An entry below the
						// chosen range makes t negative, which the clamp catches.
						const int t = ((j - r[0]) << 8) / (r[1] - r[0]);
						for (int k = 0; k < 3; k++)
							want[k] = std::clamp((r[2 + k] * 256 + t * (r[5 + k] - r[2 + k])) >> 8, 0, 255);
					}
					// Each colour has two ramps of 256 entries, normal then console: Gold's (5)
					// console ramp is number 11 and starts at 2816.
					const uint32_t got = LuminosityRamps[unsigned(2 * c + g) * 256 + unsigned(j)];
					ASSERT_EQ(got & 0xFFFFFF, uint32_t(want[0] << 16 | want[1] << 8 | want[2]))
					    << letters[c] << " gradient " << g << " entry " << j;
				}
			}
		}
		EXPECT_EQ(V_FindFontColor(FName("Grey")), CR_GRAY);
	}

	TEST(TextColors, LuminosityMappingOverASpan)
	{
		Parse(BaseTextColo());
		BuildLuminosityRamps();
		const uint32_t *ramp = &LuminosityRamps[2 * CR_RED * 256];
		// L 255 over the span 0..255 takes entry 254, not 255.
		uint8_t px[4] = {255, 255, 255, 77};
		ApplyLuminosityTranslationToPixels({2 * CR_RED, 0, 255}, px, 1);
		// Pixels are blue, green, red, alpha in memory, and the ramp's low byte is blue.
		EXPECT_EQ(px[0], ramp[254] & 255);
		EXPECT_EQ(px[1], (ramp[254] >> 8) & 255);
		EXPECT_EQ(px[2], (ramp[254] >> 16) & 255);
		EXPECT_EQ(px[3], 77) << "alpha untouched";
		// Darker than the span's minimum: the ramp's start, darkened in proportion.
		uint8_t dark[4] = {50, 50, 50, 255};
		// The weights add up to 257, so a grey keeps its value: 50 * 257 >> 8 is 50, half of the
		// minimum 100, and the ramp's start is halved.
		const int L = (50 * 77 + 50 * 143 + 50 * 37) >> 8;
		ApplyLuminosityTranslationToPixels({2 * CR_RED, 100, 200}, dark, 1);
		EXPECT_EQ(dark[2], ((ramp[0] >> 16) & 255) * L / 100);
		// A span of nothing takes the ramp's start rather than dividing by zero.
		uint8_t none[4] = {120, 120, 120, 255};
		ApplyLuminosityTranslationToPixels({2 * CR_RED, 120, 119}, none, 1);
		EXPECT_EQ(none[2], ((ramp[0] >> 16) & 255));
		// A ramp beyond the table leaves the pixel alone.
		uint8_t same[4] = {1, 2, 3, 4};
		// The ramps run from 0 to 2 * TextColorCount - 1, so this is the first number past them.
		ApplyLuminosityTranslationToPixels({2 * TextColorCount, 0, 255}, same, 1);
		EXPECT_EQ(same[0], 1);
		EXPECT_EQ(same[2], 3);
		// Ramp, minimum and maximum must survive packing into one id; the odd ramp is Gold's
		// console gradient.
		const int id = MakeLuminosityTranslation(2 * CR_GOLD + 1, 10, 200);
		EXPECT_TRUE(IsLuminosityTranslation(id));
		EXPECT_EQ(DecodeLuminosityTranslation(id).Ramp, 2 * CR_GOLD + 1);
		EXPECT_EQ(DecodeLuminosityTranslation(id).Minimum, 10);
		EXPECT_EQ(DecodeLuminosityTranslation(id).Maximum, 200);
	}

} // namespace
