// The font base class on glyph tables the test builds: resolution with its fall-backs, measuring,
// printability, translations, and the line breaker's table.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "framework/drawing2d/drawtext.h"
#include "framework/drawing2d/fonts/breaklines.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/utf8.h"
#include "declaredcvars.h"

namespace
{

	// A font whose glyphs are made-up textures: every glyph of `codes` is `width` wide, except
	// where `widths` says otherwise.
	class TestFont : public FFont
	{
	public:
		// Owns the textures that Glyphs refers to by raw pointer. Each sits in its own allocation,
		// so growing the vector does not move it.
		std::vector<std::unique_ptr<FGameTexture>> Pictures;

		// Pass fill as false when glyphs are still to be added with Set, and call
		// FillMissingAdvances after the last one, as MixedFont does.
		TestFont(const char *name, int first, int last, std::initializer_list<int> codes, int width = 8,
		         bool fill = true)
		    : FFont(-1, FName(name))
		{
			FirstCode = first;
			LastCode = last;
			// One slot per code, both ends included: 32 to 0x4FF gives 1248 slots, and code c lies
			// at c - first.
			Glyphs.Resize(unsigned(last - first + 1));
			SpaceWidth = 4;
			FontHeight = 10;
			for (int c : codes)
				Set(c, width);
			if (fill) FillMissingAdvances();
		}
		// The code must lie between FirstCode and LastCode, as the index is not checked. Setting a
		// code again replaces its glyph, while the earlier texture stays in Pictures until the
		// font goes.
		void Set(int code, int width, int top = 0)
		{
			Pictures.push_back(std::make_unique<FGameTexture>(nullptr, "glyph"));
			FGameTexture *t = Pictures.back().get();
			t->DisplayWidth = float(width);
			t->DisplayHeight = 10;
			t->TopOffset[0] = int16_t(top);
			Glyphs[unsigned(code - FirstCode)] = {t, width};
		}
	};

	std::vector<int> Range(int a, int b)
	{
		std::vector<int> v;
		for (int c = a; c <= b; c++)
			v.push_back(c);
		return v;
	}

	// Gives each group its own width, so a measured sum tells which glyphs were used: capitals 8,
	// small letters 6, digits 7, É 9. There is no é and no punctuation, and the range reaches
	// 0x4FF so that Cyrillic codes can be set later.
	std::unique_ptr<TestFont> MixedFont()
	{
		auto f = std::make_unique<TestFont>("Mixed", 32, 0x4FF, std::initializer_list<int>{}, 8, false);
		for (int c : Range('A', 'Z'))
			f->Set(c, 8);
		for (int c : Range('a', 'z'))
			f->Set(c, 6);
		for (int c : Range('0', '9'))
			f->Set(c, 7);
		f->Set(0xC9, 9); // É
		f->FillMissingAdvances();
		return f;
	}

	TEST(Fonts, ResolutionFallsBackByCaseAndAccent)
	{
		auto mixed = MixedFont();
		EXPECT_TRUE(mixed->MixedCase());
		EXPECT_EQ(mixed->ResolveCharCode(0xE9), 'e') << "é in a mixed-case font without é";
		// 0xE9 is 233, and 233 - 256 = -23 is what a signed char holding that byte gives.
		EXPECT_EQ(mixed->ResolveCharCode(-23), 'e') << "a signed byte 0xE9";

		auto caps = std::make_unique<TestFont>("Caps", 32, 0xFF, std::initializer_list<int>{});
		for (int c : Range('A', 'Z'))
			caps->Set(c, 8);
		caps->Set(0xC9, 9);
		caps->FillMissingAdvances();
		EXPECT_FALSE(caps->MixedCase());
		EXPECT_EQ(caps->ResolveCharCode(0xE9), 0xC9) << "upper case before the accent is stripped";
		EXPECT_EQ(caps->ResolveCharCode('q'), 'Q');
		auto plain = std::make_unique<TestFont>("Plain", 32, 0xFF, std::initializer_list<int>{});
		for (int c : Range('A', 'Z'))
			plain->Set(c, 8);
		// Without É the fall-back goes one step further than in the font above, to the plain
		// capital.
		EXPECT_EQ(plain->ResolveCharCode(0xE9), 'E');
		EXPECT_EQ(plain->ResolveCharCode('#'), -1);
		EXPECT_EQ(plain->GetCharWidth('#'), 4) << "no glyph measures as the space width";

		// A Cyrillic small letter in a Latin-only lower-case font goes through its capital first.
		mixed->LowerCaseLatinOnly = true;
		mixed->Set(0x414, 9); // Д
		EXPECT_EQ(mixed->ResolveCharCode(0x434), 0x414);
	}

	TEST(Fonts, MeasuringSkipsEscapesAndTakesTheWidestLine)
	{
		auto f = MixedFont();
		// The lines measure 6 + 6 = 12 and 3 * 6 = 18; the wider one counts.
		EXPECT_EQ(f->StringWidth("ab\ncde"), 18);
		// Four characters at 8 each, where their own widths would add up to 24.
		EXPECT_EQ(f->StringWidth("abcd", -8), 32) << "negative spacing is a monospaced measure";
		EXPECT_EQ(f->StringWidth("\x1cR"
		                         "ab"),
		          12);
		EXPECT_EQ(f->StringWidth("\x1c[Gold]ab"), 12);
		EXPECT_EQ(f->StringWidth(""), 0);
		// An escape character that ends the text has no colour after it and adds no width.
		EXPECT_EQ(f->StringWidth("ab\x1c"), 12);
		f->Kerning = 1;
		// Kerning and spacing are both added after each character, the last one too: 2 * (6 + 1 +
		// 2) = 18.
		EXPECT_EQ(f->StringWidth("ab", 2), 18);
		f->Kerning = 0;

		EXPECT_TRUE(f->CanPrint("abc 123"));
		// The font has neither character, nor a letter to stand in for them, and the text still
		// counts as printable.
		EXPECT_TRUE(f->CanPrint("!?"));
		auto nodigits = std::make_unique<TestFont>("NoDigits", 32, 0xFF, std::initializer_list<int>{});
		for (int c : Range('A', 'Z'))
			nodigits->Set(c, 8);
		EXPECT_TRUE(nodigits->CanPrint("A1")) << "a missing digit does not matter";
		EXPECT_FALSE(nodigits->CanPrint("\xc3\xa9")) << "é would fall back to a plain letter";

		f->Set('T', 8, 5);
		// The largest top offset of the whole text, not of the first line alone; x has an offset
		// of 0.
		EXPECT_EQ(f->GetMaxAscender("xT\nT"), 5);
		EXPECT_EQ(f->GetMaxAscender("x"), 0);
		// The glyph's top offset of 5 plus its texture's height of 10.
		EXPECT_DOUBLE_EQ(f->GetBottomAlignOffset('T'), 5 + 10);
	}

	TEST(Fonts, ColourTranslationsAndTheirSafeForms)
	{
		// Three colours, numbered from 0 in the order given, so C is colour 2 and the one with a
		// flat colour of its own.
		const std::string colo =
		    "A { #000000 #FFFFFF }\nB { #000000 #FFFFFF }\nC { #000000 #FFFFFF Flat: #102030 }\n";
		V_ParseTextColors("TEXTCOLO", colo.data(), colo.size());
		auto f = MixedFont();
		EXPECT_EQ(f->GetColorTranslation(0), 0) << "no translations yet";
		f->Translations().Clear();
		// Colour i gets luminosity translation 2 * i, which is why colour 3 is expected to give 6
		// below.
		for (int i = 0; i < 26; i++)
			f->Translations().Push(i == CR_UNTRANSLATED ? 0 : MakeLuminosityTranslation(2 * i, 0, 255));
		EXPECT_EQ(f->GetColorTranslation(-1), -1);
		EXPECT_EQ(f->GetColorTranslation(40), 0) << "beyond the colours is untranslated";
		EXPECT_EQ(f->GetColorTranslation(-5), 0) << "below -1 is untranslated";
		EXPECT_EQ(f->GetColorTranslation(3), MakeLuminosityTranslation(6, 0, 255));
		f->DontTranslate = true;
		uint32_t color = 0;
		// With DontTranslate set, the colour comes back through the pointer: C's flat #102030 with
		// full alpha.
		f->GetColorTranslation(2, &color);
		EXPECT_EQ(color, 0xFF102030u);
		f->GetColorTranslation(CR_UNTRANSLATED, &color);
		EXPECT_EQ(color, 0xFFFFFFFFu);
	}

	TEST(Fonts, FontListFindsTheNewestOfAName)
	{
		auto a = MixedFont();
		EXPECT_EQ(FFont::FindFont(FName("Mixed")), a.get());
		{
			auto b = MixedFont();
			// The newer font of the same name hides the older one until it is destroyed at the end
			// of this block, after which the older is found again.
			EXPECT_EQ(FFont::FindFont(FName("Mixed")), b.get());
		}
		EXPECT_EQ(FFont::FindFont(FName("Mixed")), a.get());
		EXPECT_EQ(FFont::FindFont(NAME_None), nullptr);
	}

	TEST(Fonts, TemplatesTakeOneIntegerConversion)
	{
		FString out;
		EXPECT_TRUE(FormatFontTemplate("STCFN%.3d", 65, out));
		EXPECT_STREQ(out.GetText(), "STCFN065");
		// 255 is ff in hexadecimal, padded on the right to four places, and the doubled percent
		// sign prints as one.
		EXPECT_TRUE(FormatFontTemplate("F%-4x%%", 255, out));
		EXPECT_STREQ(out.GetText(), "Fff  %");
		// Refused in turn: a string conversion, two conversions, a conversion that writes to
		// memory, and a percent sign with nothing after it.
		EXPECT_FALSE(FormatFontTemplate("F%s", 1, out));
		EXPECT_FALSE(FormatFontTemplate("F%d%d", 1, out));
		EXPECT_FALSE(FormatFontTemplate("F%n", 1, out));
		EXPECT_FALSE(FormatFontTemplate("F%", 1, out));
	}

	// Keeps just the text of each broken line, so a result can be compared with a plain list of
	// strings.
	std::vector<std::string> Break(FFont *f, int width, const char *text, bool preserve = false)
	{
		std::vector<std::string> out;
		for (const FBrokenLines &l : V_BreakTextLines(f, width, text, preserve))
			out.emplace_back(l.Text.GetText());
		return out;
	}

	TEST(LineBreaking, BreaksAtSpacesCarriesColoursAndSplitsLongWords)
	{
		// Every glyph 8 wide.
		auto f = std::make_unique<TestFont>("Breaker", 32, 126, std::initializer_list<int>{});
		for (int c : Range(33, 126))
			f->Set(c, 8);
		// Makes a space as wide as a glyph, so a width of 48 holds six characters.
		f->SpaceWidth = 8;
		using V = std::vector<std::string>;
		// "hello" and the space fill 48 and the w overflows, so the line breaks at the space,
		// which neither line keeps.
		EXPECT_EQ(Break(f.get(), 48, "hello world"), (V{"hello", "world"}));
		EXPECT_EQ(Break(f.get(), 24, "abcdefgh"), (V{"abc", "def", "gh"})) << "a long word is split";
		EXPECT_EQ(Break(f.get(), 0, "ab"), (V{"a", "b"})) << "each character on its own";
		EXPECT_EQ(Break(f.get(), 200, "one\n\ntwo"), (V{"one", "", "two"}));
		EXPECT_EQ(Break(f.get(), 200, "end   \n"), (V{"end"})) << "no empty final line";
		EXPECT_EQ(Break(f.get(), 200, "   "), (V{}));
		EXPECT_EQ(Break(f.get(), 200, ""), (V{}));
		EXPECT_EQ(Break(f.get(), 48, "\x1cGhello world"), (V{"\x1cGhello", "\x1cGworld"}));
		EXPECT_EQ(Break(f.get(), 48, "\x1c[Gold]hello world"), (V{"\x1c[Gold]hello", "\x1c[Gold]world"}));
		// The literals are split because A and B are hexadecimal digits and would be read as part
		// of the \x1c escape. Of two colours in a row, the later one is carried to the next line.
		EXPECT_EQ(Break(f.get(), 48,
		                "\x1c"
		                "A\x1c"
		                "Bhello world"),
		          (V{"\x1c"
		             "A\x1c"
		             "Bhello",
		             "\x1c"
		             "Bworld"}));
		// A newline in the text drops the colour unless preserve is set; a break made for width
		// carries it either way.
		EXPECT_EQ(Break(f.get(), 200, "\x1cGred\nnext"), (V{"\x1cGred", "next"}));
		EXPECT_EQ(Break(f.get(), 200, "\x1cGred\nnext", true), (V{"\x1cGred", "\x1cGnext"}));
		// A newline's continuation keeps its leading white space.
		EXPECT_EQ(Break(f.get(), 200, "a\n  b"), (V{"a", "  b"}));
		// A two-byte character that overflows starts the next line whole.
		EXPECT_EQ(Break(f.get(), 16, "ab\xc3\xa9"), (V{"ab", "\xc3\xa9"}));

		const TDynArray<FBrokenLines> lines = V_BreakTextLines(f.get(), 48, "\x1cGhello world", false);
		ASSERT_EQ(lines.Size(), 2u);
		// Five glyphs of 8: neither the colour escape nor the space at the break is measured.
		EXPECT_EQ(lines[0].Width, 40);
		EXPECT_GE(lines.Max(), 128u);
	}

	TEST(LineBreaking, ScriptLinesAnswerOutsideTheirRangeAndSurviveASave)
	{
		auto f = std::make_unique<TestFont>("ScriptBreaker", 32, 126, std::initializer_list<int>{});
		for (int c : Range(33, 126))
			f->Set(c, 8);
		f->SpaceWidth = 8;
		// The script form keeps the colour across a newline.
		DBrokenLines *lines = Font_BreakLines(f.get(), "\x1cGhello world\nnext", 48);
		ASSERT_EQ(BrokenLines_Count(lines), 3);
		EXPECT_STREQ(BrokenLines_Text(lines, 2).GetText(), "\x1cGnext");
		EXPECT_EQ(BrokenLines_StringWidth(lines, 0), 40);
		// The nearest indices on either side of the valid 0 to 2.
		for (int outside : {-1, 3})
		{
			EXPECT_EQ(BrokenLines_StringWidth(lines, outside), -1);
			EXPECT_STREQ(BrokenLines_Text(lines, outside).GetText(), "");
		}

		FSerializer writer;
		ASSERT_TRUE(writer.OpenWriter(false));
		lines->Serialize(writer);
		const std::string text = writer.GetOutput();
		writer.Close();
		EXPECT_NE(text.find("\"lines\""), std::string::npos) << text;
		DBrokenLines copy;
		FSerializer reader;
		ASSERT_TRUE(reader.OpenReader(text.c_str(), text.size()));
		copy.Serialize(reader);
		reader.Close();
		ASSERT_EQ(BrokenLines_Count(&copy), 3);
		for (int i = 0; i < 3; i++)
		{
			// Both the texts and the widths must come through the save, since the copy has no font
			// to measure with.
			EXPECT_STREQ(BrokenLines_Text(&copy, i).GetText(), BrokenLines_Text(lines, i).GetText());
			EXPECT_EQ(BrokenLines_StringWidth(&copy, i), BrokenLines_StringWidth(lines, i));
		}
		// Nothing is written for no lines, and reading that gives none.
		DBrokenLines empty;
		FSerializer none;
		ASSERT_TRUE(none.OpenWriter(false));
		empty.Serialize(none);
		const std::string nothing = none.GetOutput();
		none.Close();
		EXPECT_EQ(nothing.find("lines"), std::string::npos) << nothing;
		FSerializer back;
		ASSERT_TRUE(back.OpenReader(nothing.c_str(), nothing.size()));
		// The copy still holds three lines here, so a count of 0 afterwards shows that reading
		// replaces them.
		copy.Serialize(back);
		back.Close();
		EXPECT_EQ(BrokenLines_Count(&copy), 0);
		lines->Destroy();
	}

} // namespace

namespace
{

	// Gives each test an empty 640 by 400 list and a font in which every glyph is its own texture,
	// so the number of commands shows how glyphs were merged and four vertices stand for one
	// glyph.
	struct TextDrawTest : ::testing::Test
	{
		FDrawList2D list;
		std::unique_ptr<TestFont> font;

		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			// Twelve colours: 11 is untranslated, 12 and above are beyond the table.
			std::string colo;
			// The colours must be parsed before the translations are pushed below, because that
			// loop runs to TextColorCount.
			for (int i = 0; i < 12; i++)
				colo += i == CR_UNTRANSLATED ? "Untranslated { }\n"
				                             : "C" + std::to_string(i) + " { #000000 #FFFFFF }\n";
			V_ParseTextColors("TEXTCOLO", colo.data(), colo.size());
			font = std::make_unique<TestFont>("Text", 32, 0xFF, std::initializer_list<int>{});
			// Starts at 33 so that the space has no glyph; 0xE9 is added for the text with a
			// two-byte character.
			for (int c : Range(33, 126))
				font->Set(c, 8);
			font->Set(0xE9, 7);
			font->FillMissingAdvances();
			for (int i = 0; i < TextColorCount; i++)
				font->Translations().Push(i == CR_UNTRANSLATED ? 0
				                                               : MakeLuminosityTranslation(2 * i, 0, 255));
			list.Begin(640, 400);
		}
	};

	TEST_F(TextDrawTest, OneFontOneColourIsOneCommand)
	{
		// Glyphs of one texture in one colour merge; each glyph of the test font is its own texture.
		DrawText(&list, font.get(), 3, 10, 20, "==== =", TAG_DONE);
		ASSERT_EQ(list.Commands.Size(), 1u);
		EXPECT_EQ(list.Commands[0].VertCount, 4 * 5) << "the space has no glyph";
		EXPECT_EQ(list.Commands[0].Translation, MakeLuminosityTranslation(6, 0, 255));
		// The last '=' sits after four advances and the space's width.
		EXPECT_FLOAT_EQ(list.Vertices[4 * 4].x, 10 + 4 * 8 + 4);
		list.ClearCommands();
		DrawText(&list, font.get(), 3, 10, 20, "Hello", TAG_DONE);
		// The runs are H, e, ll and o, four commands for five glyphs and so 20 vertices.
		EXPECT_EQ(list.Commands.Size(), 4u) << "one command per run of one glyph texture";
		EXPECT_EQ(list.Vertices.Size(), 20u);
		// A colour escape splits the run; 12 and above draw untranslated.
		list.ClearCommands();
		DrawText(&list, font.get(), 3, 0, 0,
		         "==\x1c"
		         "E==",
		         TAG_DONE);
		ASSERT_EQ(list.Commands.Size(), 2u);
		// The letter E selects colour 4, whose translation is 2 * 4 = 8.
		EXPECT_EQ(list.Commands[1].Translation, MakeLuminosityTranslation(8, 0, 255));
		list.ClearCommands();
		DrawText(&list, font.get(), 12, 0, 0, "ab", TAG_DONE);
		EXPECT_EQ(list.Commands[0].Translation, 0);
	}

	TEST_F(TextDrawTest, LineFeedsLengthsMonospaceAndLocalising)
	{
		DrawText(&list, font.get(), 0, 10, 20, "a\nb", TAG_DONE);
		ASSERT_EQ(list.Vertices.Size(), 8u);
		// Vertex 4 is the first of b, which returns to the starting x of 10, not to 0.
		EXPECT_FLOAT_EQ(list.Vertices[4].x, 10);
		EXPECT_FLOAT_EQ(list.Vertices[4].y, 20 + 11) << "the font height plus one";

		list.ClearCommands();
		DrawText(&list, font.get(), 0, 0, 0, "abcde", DTAG_TextLen, 3, TAG_DONE);
		EXPECT_EQ(list.Vertices.Size(), 12u);
		list.ClearCommands();
		// The length counts bytes: a takes one and é two, which makes 3, so two glyphs are drawn.
		DrawText(&list, font.get(), 0, 0, 0,
		         "a\xc3\xa9"
		         "cde",
		         DTAG_TextLen, 3, TAG_DONE);
		EXPECT_EQ(list.Vertices.Size(), 8u) << "stops after the two-byte character";

		list.ClearCommands();
		DrawText(&list, font.get(), 0, 0, 0, "ab", DTAG_Monospace, 2, DTAG_Spacing, 10, TAG_DONE);
		ASSERT_EQ(list.Vertices.Size(), 8u);
		// The cells are centred at 5 and 15, and half of an 8-wide glyph is taken off each: 1 and
		// 11.
		EXPECT_FLOAT_EQ(list.Vertices[0].x, 5 - 4) << "centred in a 10-pixel cell";
		EXPECT_FLOAT_EQ(list.Vertices[4].x, 15 - 4);

		// '$' looks the string table up only in the script form (or with DTAG_Localize).
		list.ClearCommands();
		DrawText(&list, font.get(), 0, 0, 0, "$NOSUCHNAME", TAG_DONE);
		// Eleven glyphs, as the dollar sign is drawn like any other character; the script form
		// below drops it and draws ten.
		EXPECT_EQ(list.Vertices.Size(), 4u * 11);
		list.ClearCommands();
		std::vector<VMValue> none;
		std::vector<uint8_t> types;
		// An argument list with a count of 0 stands for a call without tags.
		FDrawTagArgs args{none.data(), 0, 0, types.data()};
		DrawTextScript(&list, font.get(), 0, 0, 0, "$NOSUCHNAME", args);
		EXPECT_EQ(list.Vertices.Size(), 4u * 10) << "an undefined name draws as the name";

		// A text draw with a texture-only tag draws nothing.
		list.ClearCommands();
		DrawText(&list, font.get(), 0, 0, 0, "ab", DTAG_DestWidth, 10, TAG_DONE);
		EXPECT_EQ(list.Commands.Size(), 0u);
		// The alpha survives escapes.
		DrawText(&list, font.get(), 0, 0, 0,
		         "a\x1c"
		         "Bb",
		         DTAG_Alpha, 0.5, TAG_DONE);
		// The last vertex belongs to the b after the escape. Half of 255 is 127.5, which is cut to
		// 127.
		EXPECT_EQ(PalA(list.Vertices.Last().color0), 127);
		DrawChar(&list, font.get(), 40, 0, 0, 'x', TAG_DONE);
		EXPECT_EQ(list.Commands.Last().Translation, 0) << "a colour beyond the table is untranslated";
	}

} // namespace

namespace
{

	TEST(LineBreaking, MalformedUtf8StillMovesOn)
	{
		auto f = std::make_unique<TestFont>("Bytes", 32, 0xFF, std::initializer_list<int>{});
		for (int c : Range(33, 0xFF))
			f->Set(c, 8);
		// Lone continuation bytes read as single characters (the euro sign, which the font lacks and
		// measures as its space width 4); an overflowing one starts a line rather than breaking at the
		// line's start for ever.
		const TDynArray<FBrokenLines> lines = V_BreakTextLines(f.get(), 8, "a\x80\x80\x80", false);
		// At width 8 the a fills the first line, two characters of 4 fill the second, and the last
		// one overflows into a third.
		ASSERT_EQ(lines.Size(), 3u);
		EXPECT_STREQ(lines[0].Text.GetText(), "a");
		EXPECT_STREQ(lines[1].Text.GetText(), "\x80\x80");
	}

} // namespace
