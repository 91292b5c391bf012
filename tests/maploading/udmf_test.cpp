// The text-map reader: the grammar and its messages, the keys of each block, custom keys, and
// every Freedoom map read back from a TEXTMAP written from its binary lumps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "simulation/records/customkeys.h"
#include "framework/utility/engineerrors.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"
#include "simulation/maploading/udmfscanner.h"

namespace
{
	// The print hook is a plain function with no room for a context pointer, so it collects into
	// this shared string. Only one load can capture at a time.
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	// One load of a text map into a fresh level; `error` holds a recoverable error's message.
	struct TextMapLoad
	{
		// Declared before the loader, which keeps a pointer to it: members are destroyed in
		// reverse order, so the loader goes first.
		FLevelLocals level;
		std::unique_ptr<MapLoader> loader;
		std::string printed;
		std::string error;

		// A recoverable error does not leave the constructor, so a test has to look at `error`
		// before trusting the level. It is empty when no such error was thrown.
		explicit TextMapLoad(const std::string &text)
		{
			loader = std::make_unique<MapLoader>(&level);
			MissingTextureTracker missing;
			// Removes what an earlier load printed, which would otherwise satisfy this test's
			// search for a message.
			Printed.clear();
			PrintStringFunc old = SetPrintStringHook(Capture);
			try
			{
				loader->ParseTextMap(text.data(), text.size(), "MAP01:TEXTMAP", missing);
			}
			catch (const CRecoverableError &e)
			{
				error = e.what();
			}
			// Reached after a normal parse and after a caught error alike, so the previous hook
			// comes back in both cases before the text is copied.
			SetPrintStringHook(old);
			printed = Printed;
		}
	};

	// A one-sector square room around (0,0) with four lines, in the given namespace, plus `extra`.
	std::string Room(const std::string &ns, const std::string &extra = "")
	{
		std::string text = ns.empty() ? "" : "namespace = \"" + ns + "\";\n";
		text += "vertex { x = 0; y = 0; } vertex { x = 64; y = 0; } vertex { x = 64; y = 64; } vertex { x = "
		        "0; y = 64; }\n"
		        "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR\"; textureceiling = "
		        "\"CEIL\"; }\n"
		        "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n"
		        "linedef { v1 = 0; v2 = 1; sidefront = 0; }\n"
		        "linedef { v1 = 1; v2 = 2; sidefront = 0; }\n"
		        "linedef { v1 = 2; v2 = 3; sidefront = 0; }\n"
		        "linedef { v1 = 3; v2 = 0; sidefront = 0; }\n";
		return text + extra;
	}
} // namespace

TEST(TextMapScanner, WordHashesFoldCaseAtEveryLengthAndPlace)
{
	// Lengths around the eight-byte chunks, each word alone (gathered byte by byte at the end of
	// the text) and followed by more text (read as whole chunks and masked).
	const char *const words[] = {"x",
	                             "Id",
	                             "v1",
	                             "Sector",
	                             "Sidedef",
	                             "SideBack",
	                             "sidefront",
	                             "Arg0Str",
	                             "heightceiling",
	                             "TextureMiddle",
	                             "USER_ABCD",
	                             "user_abcdefghi",
	                             "Lm_SampleDist_Bot",
	                             "a_1_B_2_c_3_D_4_e"};
	for (const char *word : words)
	{
		// The folded copy gives the expected hash independently of the scanner.
		std::string lower(word);
		for (char &c : lower)
			c = char(tolower(uint8_t(c)));
		// The second ending is longer than eight bytes, so a chunk that begins inside the word can
		// run past its end and still lie within the text.
		for (const std::string &after : {std::string(), std::string(" = 1;\nzzzzzzzzzzzz")})
		{
			std::string text = std::string(word) + after;
			TextMapScanner sc;
			sc.Open(text.data(), text.size(), "test");
			ASSERT_TRUE(sc.Next()) << word;
			EXPECT_EQ(sc.kind, TMTOK_WORD) << word;
			// Folding applies to the hash alone; the token's text keeps the case it was written
			// in.
			EXPECT_EQ(sc.Text(), std::string_view(word)) << word;
			EXPECT_EQ(sc.hash, TextMapKeyHash(lower)) << word << " followed by " << after.size();
			EXPECT_EQ(sc.hash, TextMapKeyHash(word)) << word;
		}
	}
	// Bytes beyond the word never reach its hash.
	std::string a = "sector=", b = "sector{";
	// The two texts differ only in the byte right after the word, so equal hashes mean that byte
	// was masked away.
	TextMapScanner sa, sb;
	sa.Open(a.data(), a.size(), "a");
	sb.Open(b.data(), b.size(), "b");
	sa.Next();
	sb.Next();
	EXPECT_EQ(sa.hash, sb.hash);
	// Masking must not go too far either: one more letter has to change the hash.
	EXPECT_NE(TextMapKeyHash("sector"), TextMapKeyHash("sectors"));
}

TEST(TextMapScanner, StringsAreCopiesThatOutliveLaterTokens)
{
	// More string text than one block of copies holds, so later strings start new blocks; the
	// text itself is never written.
	std::string text = "a = \"say \\\"hi\\\"\";\n";
	// 3000 strings of 40 characters come to 120,000 bytes, with the letter changing each time so
	// that an overwritten copy can be told from its neighbours.
	for (int i = 0; i < 3000; i++)
		text += "t = \"" + std::string(40, char('a' + i % 26)) + "\";\n";
	text += "z = \"\";";
	const std::string original = text;
	TextMapScanner sc;
	sc.Open(text.data(), text.size(), "test");
	// Keeps the scanner's pointer beside a copy of what it held at that moment. Comparing them
	// after the scan shows whether a later token moved into or over an earlier string.
	std::vector<std::pair<const char *, std::string>> seen;
	while (sc.Next())
		if (sc.kind == TMTOK_STRING) seen.push_back({sc.text, std::string(sc.text, sc.length)});
	// Escapes are resolved in the copy and not in place, so the source must be unchanged even
	// though the first string holds two of them.
	EXPECT_EQ(text, original);
	// The 3000 strings of the loop plus the escaped first one and the empty last one.
	ASSERT_EQ(seen.size(), 3002u);
	EXPECT_EQ(seen[0].second, "say \"hi\"");
	EXPECT_EQ(seen.back().second, "");
	// ASSERT_STREQ reads up to a zero byte, so this also requires each copy to be terminated, the
	// empty one included.
	for (const auto &[copy, value] : seen)
		ASSERT_STREQ(copy, value.c_str());
}

TEST(TextMapReader, GrammarAndValueMessages)
{
	// `printed` and `error` are separate demands. A message without an error means the load went
	// on after complaining, and a case may require both.
	struct Case
	{
		const char *what;
		std::string text;
		const char *printed; // a text the load must print, or null
		const char *error;   // a text the load's error must hold, or null for none
	};
	// Both limits are tried from each side: -32768 and 32768 pass while 32768.5 fails, and the
	// largest 64-bit integer is refused by its key while one more is refused as a constant. The
	// searches are case-sensitive, so key names must match the message's spelling, such as
	// 'Blocking' for a key written as blocking.
	const Case cases[] = {
	    {"no namespace", Room(""), "Map does not define a namespace.\n", nullptr},
	    {"unknown namespace", Room("selkan"), "Unknown namespace selkan. Using defaults for Doom\n", nullptr},
	    {"coordinate out of range", Room("Doom", "vertex { x = 32768.5; y = 0; }"),
	     "Value 32768.500000 out of range for a coordinate 'X'. Valid range is [-32768 .. 32768]",
	     "Map has out of range coordinates"},
	    {"coordinate at the limit", Room("Doom", "vertex { x = -32768.0; y = 32768; }"), nullptr, nullptr},
	    {"huge exponent is out of range, not infinite", Room("Doom", "vertex { x = 1e999; y = 0; }"),
	     "out of range", "Map has out of range coordinates"},
	    {"side reference beyond the sidedefs",
	     Room("Doom", "linedef { v1 = 0; v2 = 2; sidefront = 0; sideback = 7; }"),
	     "Map had 1 invalid side references\n", nullptr},
	    {"sidedef naming a missing sector",
	     Room("Doom", "sidedef { sector = 9; } linedef { v1 = 0; v2 = 2; sidefront = 1; }"),
	     "Sidedef 1 has a bad sector\n", nullptr},
	    {"key of the wrong type", Room("Doom", "vertex { x = \"a\"; y = 0; }"),
	     "Floating point value expected for key 'X'", nullptr},
	    {"boolean expected", Room("Doom", "linedef { v1 = 0; v2 = 2; sidefront = 0; blocking = 1; }"),
	     "Boolean value expected for key 'Blocking'", nullptr},
	    {"minus before a string", Room("Doom", "sidedef { sector = 0; texturetop = -\"X\"; }"),
	     "Numeric constant expected", nullptr},
	    {"integer too large for its key",
	     Room("Doom", "linedef { v1 = 0; v2 = 2; sidefront = 0; special = 99999999999; }"),
	     "Integer value 99999999999 out of range for key 'Special'", nullptr},
	    {"the largest 64-bit constant is only too large for its key",
	     Room("Doom", "linedef { v1 = 0; v2 = 2; sidefront = 0; special = 9223372036854775807; }"),
	     "Integer value 9223372036854775807 out of range for key 'Special'", nullptr},
	    {"one more does not fit a constant at all",
	     Room("Doom", "linedef { v1 = 0; v2 = 2; sidefront = 0; special = 9223372036854775808; }"),
	     "Numeric constant 9223372036854775808 out of range for key 'special'", nullptr},
	    {"line without a first side", Room("Doom", "linedef { v1 = 0; v2 = 2; }"),
	     "Line 4 has no first side.\n", nullptr},
	    {"zero-length line",
	     Room("Doom", "vertex { x = 64; y = 0; } linedef { v1 = 1; v2 = 4; sidefront = 0; }"),
	     "Removing 0-length line 4\n", nullptr},
	    {"invalid vertex", Room("Doom", "linedef { v1 = -1; v2 = 1; sidefront = 0; }"), nullptr,
	     "Line 4 has invalid vertices: -1 and/or 1.\nThe map only contains 4 vertices."},
	    {"unknown blocks and assignments are skipped",
	     Room("Doom", "frobnicate = 5; widget { a = 1; inner { b = 2; } } vertex { x = 1; y = 1; }"), nullptr,
	     nullptr},
	    {"no vertices", "namespace = \"Doom\"; sector { }", nullptr, "Map has no vertices."},
	    {"no sectors", "namespace = \"Doom\"; vertex { x = 0; y = 0; }", nullptr, "Map has no sectors. "},
	    {"no linedefs", "namespace = \"Doom\"; vertex { x = 0; y = 0; } sector { } sidedef { sector = 0; }",
	     nullptr, "Map has no linedefs."},
	    {"no sidedefs",
	     "namespace = \"Doom\"; vertex { x = 0; y = 0; } vertex { x = 1; y = 0; } sector { } linedef { v1 = "
	     "0; v2 = 1; }",
	     nullptr, "Map has no sidedefs."},
	    {"missing equals sign", Room("Doom", "vertex { x 5; }"), nullptr, "Expected '='"},
	    {"missing semicolon", Room("Doom", "vertex { x = 5 }"), nullptr, "Expected ';'"},
	    {"unterminated string", Room("Doom", "sidedef { texturetop = \"abc"), nullptr,
	     "Unterminated string constant"},
	    {"block cut off at the end", Room("Doom", "vertex { x = 5;"), nullptr, "unexpected end of file"},
	    {"unclosed comment ends the lump", Room("Doom", "/* vertex { x = 5; }"), nullptr, nullptr},
	};
	for (const Case &c : cases)
	{
		// Each case gets its own level and loader, so one that fails halfway leaves nothing for
		// the next.
		TextMapLoad load(c.text);
		if (c.printed != nullptr)
		{
			EXPECT_NE(load.printed.find(c.printed), std::string::npos) << c.what << "\n" << load.printed;
		}
		if (c.error != nullptr)
		{
			EXPECT_NE(load.error.find(c.error), std::string::npos) << c.what << ": " << load.error;
		}
		else
		{
			// A null `error` requires the load to succeed, whereas a null `printed` checks nothing
			// about the output.
			EXPECT_EQ(load.error, "") << c.what;
		}
	}
}

TEST(TextMapReader, NamespaceWordsSelectTheirClass)
{
	// Korva in any case reads Korva-only keys; Doom ignores them.
	for (const char *ns : {"korva", "KORVA", "Eternity", "dsda"})
	{
		TextMapLoad load(
		    Room(ns, "linedef { v1 = 0; v2 = 2; sidefront = 0; blockeverything = true; playeruse = true; }"));
		ASSERT_EQ(load.error, "") << ns;
		EXPECT_EQ(load.level.lines[4].flags & ML_BLOCKEVERYTHING, ML_BLOCKEVERYTHING) << ns;
		// The value 2 is the playeruse bit alone.
		EXPECT_EQ(load.level.lines[4].activation, 2u) << ns;
	}
	TextMapLoad doom(
	    Room("Doom", "linedef { v1 = 0; v2 = 2; sidefront = 0; blockeverything = true; playeruse = true; }"));
	ASSERT_EQ(doom.error, "");
	// The keys are dropped without an error, so the same text loads in Doom but leaves both fields
	// clear.
	EXPECT_EQ(doom.level.lines[4].flags & ML_BLOCKEVERYTHING, 0u);
	EXPECT_EQ(doom.level.lines[4].activation, 0u);
	// Doom maps drop actors with the floor; an unknown namespace does not.
	EXPECT_EQ(doom.level.sectors[0].Flags & SECF_FLOORDROP, SECF_FLOORDROP);
	TextMapLoad unknown(Room("selkan"));
	EXPECT_EQ(unknown.level.sectors[0].Flags & SECF_FLOORDROP, 0u);
}

TEST(TextMapReader, GeometryIsAssembled)
{
	// The new line runs from (0,0) to (64,64) and names the new sidedef 1 on both sides. The four
	// lines of the room add a side each and this one adds two, which gives six sides from two
	// sidedefs.
	TextMapLoad load(Room("Doom", "sidedef { sector = 0; offsetx = 8; } linedef { v1 = 0; v2 = 2; sidefront "
	                              "= 1; sideback = 1; twosided = true; }"));
	ASSERT_EQ(load.error, "") << load.printed;
	ASSERT_EQ(load.level.vertexes.Size(), 4u);
	ASSERT_EQ(load.level.lines.Size(), 5u);
	ASSERT_EQ(load.level.sides.Size(), 6u);
	const Line &diag = load.level.lines[4];
	EXPECT_EQ(diag.v1, &load.level.vertexes[0]);
	EXPECT_EQ(diag.v2, &load.level.vertexes[2]);
	EXPECT_EQ(diag.delta.X, 64);
	EXPECT_EQ(diag.bbox[BOXTOP], 64);
	// Two lines naming one sidedef get separate copies.
	ASSERT_NE(diag.sidedef[0], nullptr);
	ASSERT_NE(diag.sidedef[1], nullptr);
	EXPECT_NE(diag.sidedef[0], diag.sidedef[1]);
	EXPECT_EQ(diag.sidedef[0]->linedef, &diag);
	EXPECT_EQ(diag.sidedef[0]->textures[SIDE_MID].xOffset, 8);
	// Both copies come from sidedef 1 of the text, whatever place they take in level.sides.
	EXPECT_EQ(diag.sidedef[0]->UDMFIndex, 1);
	EXPECT_EQ(diag.frontsector, &load.level.sectors[0]);
	EXPECT_EQ(load.level.sectors[0].e, &load.level.sectorExtras[0]);
	EXPECT_EQ(load.level.sectors[0].ceilingplane.ZatPoint(0.0, 0.0), 128);
	// The room writes no lightlevel, so this is the default.
	EXPECT_EQ(load.level.sectors[0].lightlevel, 160);
	EXPECT_EQ(load.loader->lineMap.Size(), 5u);
	EXPECT_EQ(load.loader->vertexData.Size(), 4u);
}

TEST(TextMapReader, ZeroLengthLinesKeepTheirNumbers)
{
	TextMapLoad load(Room("Korva", "vertex { x = 64; y = 0; } linedef { v1 = 1; v2 = 4; sidefront = 0; }"
	                               "linedef { v1 = 0; v2 = 2; sidefront = 0; user_mark = 5; }"));
	ASSERT_EQ(load.error, "");
	// Dropping a line renumbers those after it, so nodes stored with the map could name the wrong
	// lines and have to be built again.
	EXPECT_TRUE(load.loader->ForceNodeBuild);
	ASSERT_EQ(load.level.lines.Size(), 5u);
	EXPECT_EQ(load.loader->lineMap[4], 5);
	// Custom keys are looked up by the line's number in the text, which is 5, and not by its place
	// in level.lines, which is 4.
	EXPECT_EQ(GetUDMFInt(&load.level, USERKEYS_LINES, 5, FName("user_mark")), 5);
}

TEST(TextMapReader, LineIdsStayOnTheirLinesWhenAZeroLengthLineIsRemoved)
{
	// Line 4 is removed; the IDs of line 5 belong to what is now level line 4, and the removed
	// line's own ID names no line.
	TextMapLoad load(Room("Korva",
	                      "vertex { x = 64; y = 0; } linedef { v1 = 1; v2 = 4; sidefront = 0; id = 9; }"
	                      "linedef { v1 = 0; v2 = 2; sidefront = 0; id = 10; moreids = \"11\"; }"));
	ASSERT_EQ(load.error, "") << load.printed;
	ASSERT_EQ(load.level.lines.Size(), 5u);
	// The tags are hashed before the iterators look anything up in them.
	load.level.tags.HashTags();
	for (int id : {10, 11})
	{
		SCOPED_TRACE(id);
		FLineIdIterator it(load.level.tags, id);
		// Line IDs use the level index, unlike custom keys. The -1 that follows shows that no
		// second line carries the same ID.
		EXPECT_EQ(it.Next(), 4);
		EXPECT_EQ(it.Next(), -1);
	}
	FLineIdIterator removed(load.level.tags, 9);
	EXPECT_EQ(removed.Next(), -1);
}

TEST(TextMapReader, ThingKeys)
{
	TextMapLoad load(
	    Room("Korva", "thing { x = 16; y = -8.5; height = 4; angle = 90; type = 70000; skill3 = true; skill3 "
	                  "= false; skill1 = true;"
	                  " special = 80; arg0str = \"myscript\"; renderstyle = \"add\"; scale = 0.5; scaley = "
	                  "2; countsecret = true; }"
	                  "thing { type = 1; special = 1; arg0str = \"other\"; renderstyle = \"fillcolor\"; }"));
	ASSERT_EQ(load.error, "") << load.printed;
	ASSERT_EQ(load.loader->mapThings.Size(), 2u);
	const MapThing &t = load.loader->mapThings[0];
	EXPECT_EQ(t.pos.X, 16);
	EXPECT_EQ(t.pos.Y, -8.5);
	EXPECT_EQ(t.pos.Z, 4);
	EXPECT_EQ(t.angle, 90);
	// The type is cut to 16 bits: 70000 - 65536 = 4464.
	EXPECT_EQ(uint16_t(t.EdNum), 4464);
	// Only bit 0 for skill1 remains, because the later skill3 = false takes back the earlier true.
	EXPECT_EQ(t.SkillFilter, 1);
	EXPECT_EQ(t.special, 80);
	// With special 80 the name goes into the first argument as its negated index, which keeps it
	// apart from an ordinary number.
	EXPECT_EQ(t.args[0], -FName("myscript").GetIndex());
	EXPECT_EQ(t.RenderStyle, 7u);
	// `scale` sets both axes and scaley then replaces the vertical one, so x stays at 0.5 and y
	// ends at 2.
	EXPECT_EQ(t.ScaleX, 0.5f);
	EXPECT_EQ(t.ScaleY, 2.0f);
	EXPECT_EQ(t.flags & 0x80000, 0x80000u);
	const MapThing &u = load.loader->mapThings[1];
	// With special 1 the name is kept only in arg0str and the numeric argument stays 0.
	EXPECT_EQ(u.args[0], 0);
	EXPECT_EQ(u.arg0str, FName("other"));
	EXPECT_EQ(u.RenderStyle, 19u);

	// In Doom maps specials are not thing keys, and translated specials are cleared.
	TextMapLoad doom(Room("Doom", "thing { type = 1; special = 80; friend = true; dormant = true; }"));
	ASSERT_EQ(doom.error, "");
	EXPECT_EQ(doom.loader->mapThings[0].special, 0);
	// The whole field is compared, so this also shows that dormant was ignored and that no mode
	// bits are set by default.
	EXPECT_EQ(doom.loader->mapThings[0].flags, uint32_t(MTF_FRIENDLY));
}

TEST(TextMapReader, LineKeys)
{
	TextMapLoad korva(Room(
	    "Korva",
	    "linedef { v1 = 0; v2 = 2; sidefront = 0; playeruse = true; passuse = true; translucent = true; }"
	    "linedef { v1 = 0; v2 = 2; sidefront = 0; translucent = true; alpha = 0.5; renderstyle = "
	    "\"stencil\"; }"
	    "linedef { v1 = 0; v2 = 2; sidefront = 0; transparent = true; lm_sampledist_top = 8; lm_sampledist = "
	    "16; }"
	    "linedef { v1 = 0; v2 = 2; sidefront = 0; midtex3dimpassible = true; special = 80; arg0str = \"go\"; "
	    "}"));
	ASSERT_EQ(korva.error, "") << korva.printed;
	const Line *l = &korva.level.lines[4];
	// passuse does not add to playeruse but replaces it: the bit of value 2 is gone and only 0x40
	// is left.
	EXPECT_EQ(l[0].activation, 0x40u);
	EXPECT_EQ(l[0].alpha, 0.75);
	// An explicit alpha wins over the 0.75 that the translucent key before it would give.
	EXPECT_EQ(l[1].alpha, 0.5);
	EXPECT_EQ(l[2].alpha, 0.25);
	// lm_sampledist fills only the parts without a distance of their own. The top keeps its 8
	// although the general key is written after it.
	EXPECT_EQ(l[2].LightmapSampleDistance[0], 8);
	EXPECT_EQ(l[2].LightmapSampleDistance[1], 16);
	EXPECT_EQ(l[2].LightmapSampleDistance[2], 16);
	EXPECT_EQ(l[3].args[0], -FName("go").GetIndex());
	// A style the line key does not accept is reported and passed over; the load still succeeds,
	// as the empty error above shows.
	EXPECT_NE(korva.printed.find("Unknown value \"stencil\" for 'renderstyle'"), std::string::npos);
	EXPECT_NE(korva.printed.find("Line 7 has midtex3dimpassible without midtex3d.\n"), std::string::npos);

	TextMapLoad hexen(
	    Room("Hexen", "linedef { v1 = 0; v2 = 2; sidefront = 0; special = 9; }"
	                  "linedef { v1 = 0; v2 = 2; sidefront = 0; special = 121; }"
	                  "linedef { v1 = 0; v2 = 2; sidefront = 0; special = 120; repeatspecial = true; }"));
	ASSERT_EQ(hexen.error, "");
	// In the Hexen namespace specials 9 and 121 are cleared, while 120 on the next line is kept
	// along with its repeat flag.
	EXPECT_EQ(hexen.level.lines[4].special, 0);
	EXPECT_EQ(hexen.level.lines[5].special, 0);
	EXPECT_EQ(hexen.level.lines[6].special, 120);
	EXPECT_EQ(hexen.level.lines[6].flags & ML_REPEAT_SPECIAL, ML_REPEAT_SPECIAL);
}

TEST(TextMapReader, SideKeys)
{
	TextMapLoad load(Room("Korva", "sidedef { sector = 0; offsetx = 8; offsetx_mid = 2.5; scalex_top = 0; "
	                               "uppercolor_mid = 0x102030; light = 16; }"
	                               "linedef { v1 = 0; v2 = 2; sidefront = 1; }"));
	ASSERT_EQ(load.error, "");
	const Side *s = load.level.lines[4].sidedef[0];
	ASSERT_NE(s, nullptr);
	// The part's offset is added to that of the whole side: 8 + 2.5 = 10.5 for the middle, while
	// the top has only the common 8.
	EXPECT_EQ(s->textures[SIDE_MID].xOffset, 10.5);
	EXPECT_EQ(s->textures[SIDE_TOP].xOffset, 8);
	// A scale of 0 is replaced by 1.
	EXPECT_EQ(s->textures[SIDE_TOP].xScale, 1.0);
	// The key gives only red, green and blue; the top byte is filled in as fully opaque.
	EXPECT_EQ(s->textures[SIDE_MID].upperColor, 0xFF102030u);
	EXPECT_EQ(s->textures[SIDE_MID].flags & 8, 8);
	EXPECT_EQ(s->Flags & WALLF_EXTCOLOR, WALLF_EXTCOLOR);
	EXPECT_EQ(s->Light, 16);

	TextMapLoad hexen(
	    Room("Hexen", "sidedef { sector = 0; light = 16; } linedef { v1 = 0; v2 = 2; sidefront = 1; }"));
	ASSERT_EQ(hexen.error, "");
	// The same light key has no effect in the Hexen namespace.
	EXPECT_EQ(hexen.level.lines[4].sidedef[0]->Light, 0);
}

TEST(TextMapReader, SectorKeys)
{
	TextMapLoad load(Room("Korva", "sector { floorplane_a = 0; floorplane_b = 0; floorplane_c = 2; "
	                               "floorplane_d = -64; damageinterval = 0; damageamount = 5; }"
	                               "sector { floorplane_a = 1; floorplane_b = 0; floorplane_c = 0; "
	                               "floorplane_d = 0; heightfloor = 8; damagehazard = true; }"
	                               "sector { frictionfactor = 1.5; lightcolor = 0xFF0000; fogdensity = 600; "
	                               "desaturation = 0.5; rotationfloor = -90; }"
	                               "sector { movefactor = 0; special = 65541; lightlevel = 99999; }"));
	ASSERT_EQ(load.error, "") << load.printed;
	const Sector *s = &load.level.sectors[1];
	// The normal (0, 0, 2) is brought to unit length, but D keeps the written -64 and is not
	// halved with it. negiC follows from the new normal: -1 / 1 = -1.
	EXPECT_EQ(s[0].floorplane.normal.Z, 1);
	EXPECT_EQ(s[0].floorplane.D, -64);
	EXPECT_EQ(s[0].floorplane.negiC, -1);
	// An interval of 0 is raised to 1.
	EXPECT_EQ(s[0].damageinterval, 1);
	// A vertical plane cannot give heights: it stays flat at the floor height, with a message.
	EXPECT_EQ(s[1].floorplane.normal.Z, 1);
	EXPECT_EQ(s[1].floorplane.ZatPoint(5.0, 5.0), 8);
	EXPECT_NE(load.printed.find("Sector 2 has a vertical floor plane"), std::string::npos);
	EXPECT_EQ(s[1].Flags & 0x400, 0u);
	// Friction has an upper limit of 1, so the 1.5 is cut back.
	EXPECT_EQ(s[2].friction, 1.0);
	EXPECT_EQ(s[2].Flags & 0x10, 0x10u);
	EXPECT_EQ(s[2].Colormap.LightColor, 0xFF0000u);
	EXPECT_EQ(s[2].Colormap.FogDensity, 256);
	// Half of 255 is 127.5, and the fraction is dropped.
	EXPECT_EQ(s[2].Colormap.Desaturation, 127);
	// Angles are brought into one positive turn, so -90 becomes 270.
	EXPECT_EQ(s[2].planes[SECTOR_FLOOR].angle, 270);
	// A move factor of 0 is raised to the smallest allowed value, 1/2048.
	EXPECT_EQ(s[3].movefactor, 1.0 / 2048);
	// The special keeps 16 bits: 65541 - 65536 = 5.
	EXPECT_EQ(s[3].special, 5);
	// The light level is clamped, not cut. Keeping the low 16 bits of 99999 would give -31073 as a
	// signed value.
	EXPECT_EQ(s[3].lightlevel, 32767);
}

TEST(TextMapReader, ColourMapAndFrictionKeysTakeTheValuesWritten)
{
	// A colour written as -1 is no colour: the sector fades to the level's colour. A friction or
	// move factor of -1 is a value like any other, clamped as every friction is.
	TextMapLoad load(Room("Korva", "sector { fadecolor = -1; lightcolor = -1; }"
	                               "sector { fadecolor = 0x404040; lightcolor = 0x102030; }"
	                               "sector { frictionfactor = -1; movefactor = -1; }"));
	ASSERT_EQ(load.error, "") << load.printed;
	const Sector *s = &load.level.sectors[1];
	// Compared without the top byte, since the sector's fade colour holds only 24 bits here.
	EXPECT_EQ(s[0].Colormap.FadeColor, load.level.fadeto & 0xFFFFFFu);
	// Masking -1 to 24 bits would give 0xFFFFFF, a white fade, so this rules out that -1 was
	// stored as a colour.
	EXPECT_NE(s[0].Colormap.FadeColor, 0xFFFFFFu);
	EXPECT_EQ(s[0].Colormap.LightColor, 0xFFFFFFu);
	EXPECT_EQ(s[1].Colormap.FadeColor, 0x404040u);
	EXPECT_EQ(s[1].Colormap.LightColor, 0x102030u);
	// The lower end of the same clamp that turns 1.5 into 1 in the test above.
	EXPECT_EQ(s[2].friction, 0.0);
	EXPECT_EQ(s[2].Flags & 0x10, 0x10u);
	EXPECT_EQ(s[2].movefactor, 1.0 / 2048);
}

TEST(TextMapReader, CustomKeysOfEveryElement)
{
	TextMapLoad load(
	    Room("Korva",
	         "sector { user_speed = 2.75; }"
	         "sidedef { sector = 0; user_tag = \"0x10\"; }"
	         "linedef { v1 = 0; v2 = 2; sidefront = 1; user_count = 3; user_count = \"7\"; user_on = true; }"
	         "thing { type = 1; user_hp = 5; user_hp = 6.5; }"
	         "thing { type = 2; }"
	         "thing { type = 3; user_name = \"imp\"; }"));
	ASSERT_EQ(load.error, "") << load.printed;
	FLevelLocals *level = &load.level;
	// Reading a float key as an integer drops the fraction, so 2.75 gives 2.
	EXPECT_EQ(GetUDMFInt(level, USERKEYS_SECTORS, 1, FName("user_speed")), 2);
	// Names ignore case, so the upper-case spelling finds the same key.
	EXPECT_EQ(GetUDMFFloat(level, USERKEYS_SECTORS, 1, FName("USER_SPEED")), 2.75);
	// A number is not turned into text: asking for it as a string gives the empty one.
	EXPECT_EQ(GetUDMFString(level, USERKEYS_SECTORS, 1, FName("user_speed")), FString(""));
	// The other direction does convert: the string 0x10 is parsed as hexadecimal and gives 16,
	// while the text itself is kept for string reads.
	EXPECT_EQ(GetUDMFInt(level, USERKEYS_SIDES, 1, FName("user_tag")), 16);
	EXPECT_EQ(GetUDMFString(level, USERKEYS_SIDES, 1, FName("user_tag")), FString("0x10"));
	// The second user_count replaces the first, type included, so the integer 3 is gone and the
	// string 7 answers all three kinds of read.
	EXPECT_EQ(GetUDMFInt(level, USERKEYS_LINES, 4, FName("user_count")), 7);
	EXPECT_EQ(GetUDMFFloat(level, USERKEYS_LINES, 4, FName("user_count")), 7.0);
	EXPECT_EQ(GetUDMFString(level, USERKEYS_LINES, 4, FName("user_count")), FString("7"));
	// Three statements leave two keys, user_count and user_on.
	EXPECT_EQ(level->userKeyTables[USERKEYS_LINES].CheckKey(4)->keys.Size(), 2u);
	EXPECT_EQ(GetUDMFInt(level, USERKEYS_LINES, 4, FName("user_on")), 1);
	// Absent keys, elements and kinds are neutral.
	EXPECT_EQ(GetUDMFInt(level, USERKEYS_LINES, 4, FName("user_none")), 0);
	EXPECT_EQ(GetUDMFFloat(level, USERKEYS_LINES, 0, FName("user_count")), 0.0);
	// 7 is not the number of any element kind, and the lookup must still answer with an empty
	// string.
	EXPECT_EQ(GetUDMFString(level, 7, 0, FName("user_count")), FString(""));

	// Things: every statement a record, each thing's run closed by a terminator.
	const auto &data = load.loader->thingUserData;
	// Thing 0 has two records and a terminator, thing 2 has one and a terminator: 3 + 2 = 5.
	// Unlike on lines, a repeated key does not replace the earlier record.
	ASSERT_EQ(data.Size(), 5u);
	ASSERT_NE(load.loader->thingUserDataIndex.CheckKey(0), nullptr);
	EXPECT_EQ(*load.loader->thingUserDataIndex.CheckKey(0), 0);
	// A thing without custom keys gets no index entry and no terminator, so thing 2's run begins
	// directly at record 3.
	EXPECT_EQ(load.loader->thingUserDataIndex.CheckKey(1), nullptr);
	EXPECT_EQ(*load.loader->thingUserDataIndex.CheckKey(2), 3);
	EXPECT_EQ(data[0].intValue, 5);
	EXPECT_EQ(data[1].type, USERKEY_FLOAT);
	EXPECT_EQ(data[1].floatValue, 6.5);
	// A key of NAME_None ends the run; a reader starting at a thing's index stops there.
	EXPECT_EQ(data[2].key, NAME_None);
	EXPECT_EQ(data[3].stringValue, FString("imp"));

	// Hexen and Vavoom maps keep no custom keys.
	for (const char *ns : {"Hexen", "Vavoom"})
	{
		// Only the namespace differs from the Korva map, which does keep user_speed, so a neutral
		// 0 here means the key was never stored.
		TextMapLoad other(Room(ns, "sector { user_speed = 2; }"));
		ASSERT_EQ(other.error, "");
		EXPECT_EQ(GetUDMFInt(&other.level, USERKEYS_SECTORS, 1, FName("user_speed")), 0) << ns;
	}
}
