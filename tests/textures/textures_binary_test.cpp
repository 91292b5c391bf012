// The picture formats and TRNSLATE lumps in the built program: a -file pk3 with a picture in every
// format the engine reads, made by ImageMagick at test time, Build ART tiles and a TRNSLATE lump
// starts under -norun without an unreadable picture; a broken TRNSLATE stops start-up with lump and line.
#include <gtest/gtest.h>

#include "bandcolour.h"
#include "commandrun.h"
#include "programshots.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "solidpng.h"
#include "testfiles.h"
#include "thingpictures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
	// The stream is read to its end through its buffer, so zero bytes and line ends arrive
	// unchanged in binary mode. A file that cannot be opened gives an empty vector, not an error.
	std::vector<uint8_t> ReadAll(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	// GoogleTest builds a new fixture object for each test, so no home folder, configuration or
	// built WAD passes from one test to the next.
	class TexturesBinary : public ::testing::Test
	{
	protected:
		testsupport::TempDir Dir;

		// Starts the program with one mod file and returns its status and output. The path stands
		// in single quotes to stay one argument even with a space in it. The configuration is
		// written first because the IWAD is given by bare name and has to be found through the
		// search path.
		testsupport::FCommandResult Run(const std::string &file)
		{
			const std::string home = Dir.Folder("home");
			// An ofstream creates a file but not its folders, so the directories have to exist
			// before the next statement.
			std::filesystem::create_directories(std::filesystem::path(home) / ".config/tarvex");
			// The stream is a temporary: it is flushed and closed at the end of this statement, so
			// the file is complete before the program starts. $DOOMWADDIR is written literally,
			// for the program to resolve.
			std::ofstream(std::filesystem::path(home) / ".config/tarvex/tarvex.ini")
			    << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n";
			return testsupport::FProgramRun("-iwad freedoom2.wad -file '" + file + "' -nosound -norun")
			    .Home(home)
			    .Run();
		}

		// The program under -norun with `args`, its configuration holding `settings` after the
		// IWAD search path.
		testsupport::FCommandResult RunWith(const std::string &args, const std::string &settings = "")
		{
			// The settings land directly after the search path's section, so a caller has to open
			// a section of its own, as "[GlobalSettings]\n..." does. Bare keys would become part
			// of IWADSearch.Directories.
			const std::string home = Dir.Folder("home");
			std::filesystem::create_directories(std::filesystem::path(home) / ".config/tarvex");
			std::ofstream(std::filesystem::path(home) / ".config/tarvex/tarvex.ini")
			    << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n"
			    << settings;
			return testsupport::FProgramRun("-iwad freedoom2.wad -nosound -norun " + args).Home(home).Run();
		}
	};
} // namespace

TEST_F(TexturesBinary, EveryPictureFormatAndTrnslateStartWithoutInvalidData)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::string pictures = Dir.Folder("pictures");
	const std::string source = pictures + "/source.png";
	// The alpha expression i/w makes a ramp across the 8 columns: column 0 gets 0, column 4 gets
	// 0.5, column 7 gets 0.875. Formats with alpha therefore carry partly transparent texels.
	// Plasma is random, so the colours differ between runs; no check below depends on a pixel
	// value.
	ASSERT_EQ(system(("/usr/bin/convert -size 8x6 plasma:red-blue -alpha set -channel A -fx 'i/w' " + source +
	                  " >/dev/null 2>&1")
	                     .c_str()),
	          0);
	std::vector<testsupport::ZipMember> members;
	// The extension of each name selects the format convert writes, and the options select the
	// variant within it. At 6 rows the height is no multiple of 4, so the second row of 4 x 4
	// blocks in the DXT pictures is only half covered by the image.
	const std::pair<const char *, const char *> formats[] = {
	    {"dxt1.dds", "-define dds:compression=dxt1 -define dds:mipmaps=0"},
	    {"dxt5.dds", "-define dds:compression=dxt5 -define dds:mipmaps=0"},
	    {"plain.dds", "-define dds:compression=none -define dds:mipmaps=0"},
	    {"true.pcx", "-alpha off -type TrueColor"},
	    {"index.pcx", "-alpha off -colors 50 -type Palette"},
	    {"plain.tga", ""},
	    {"runs.tga", "-compress RLE"},
	    {"deep.png", "-depth 16"},
	    {"flat.jpg", "-alpha off"},
	    {"flat.bmp", ""},
	    {"flat.gif", ""},
	    {"lossy.webp", "-quality 80"},
	    {"exact.webp", "-define webp:lossless=true"},
	};
	for (const auto &[name, options] : formats)
	{
		// A conversion that fails stops the test here under the name of its format, before an
		// incomplete pk3 could be built.
		const std::string out = pictures + "/" + name;
		ASSERT_EQ(
		    system(("/usr/bin/convert " + source + " " + options + " " + out + " >/dev/null 2>&1").c_str()),
		    0)
		    << name;
		members.push_back({std::string("graphics/") + name, ReadAll(out), "stored"});
	}
	// A QOI picture of one run: the tag 0xFE with a colour, then 0xC0 | 3, then the end marker.
	std::vector<uint8_t> qoi = {'q', 'o', 'i', 'f', 0, 0, 0, 2, 0, 0, 0, 2, 4, 0, 0xFE, 10, 20, 30, 0xC2};
	// The pixels above have to fill 2 x 2 exactly. The 0xFE tag gives one, and the low six bits of
	// 0xC2 hold 2, which stands for a run of 3, so 1 + 3 = 4. The marker that closes the stream is
	// seven zero bytes and a one.
	for (uint8_t b : {0, 0, 0, 0, 0, 0, 0, 1})
		qoi.push_back(b);
	members.push_back({"graphics/run.qoi", qoi, "stored"});
	// A Build palette and one ART file of two tiles, the second animated.
	std::vector<uint8_t> palette(768);
	// 768 bytes are 256 colours of three components. The remainder keeps each component within 0
	// to 63, the six-bit range of a VGA palette: bytes 63, 64 and 65, which are colour 21, become
	// 63, 0 and 1.
	for (size_t i = 0; i < palette.size(); i++)
		palette[i] = uint8_t(i % 64);
	members.push_back({"art/palette.dat", palette, "stored"});
	// All numbers are little-endian. Four 32-bit words give version 1, a tile count of 2, first
	// tile 0 and last tile 1. Then come the widths 2 and 3, the heights 2 and 1, and one 32-bit
	// animation word per tile. 0x43 holds 3 in its low six bits and 1 in the two bits above, the
	// kind of animation.
	std::vector<uint8_t> art = {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1,    0, 0, 0,
	                            2, 0, 3, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0x43, 0, 0, 0};
	// The pixels follow the 32-byte header without padding, so their number has to match the sizes
	// in it: 2 * 2 for the first tile and 3 * 1 for the second, 7 bytes with the values 10 to 16.
	for (int i = 0; i < 2 * 2 + 3; i++)
		art.push_back(uint8_t(10 + i));
	members.push_back({"art/tiles000.art", art, "stored"});
	const std::string trnslate = "Reddish = \"112:127=176:191\"\nBlued : 0 = \"0:255=%[0,0,0]:[0,0,1]\"\n";
	members.push_back({"trnslate.txt", std::vector<uint8_t>(trnslate.begin(), trnslate.end()), "stored"});
	const std::string pk3 = (Dir.Path / "formats.pk3").string();
	ASSERT_TRUE(testsupport::MakeZip(Dir, pk3, members));

	const testsupport::FCommandResult r = Run(pk3);
	// -norun stops a start-up that went through with 57.
	EXPECT_EQ(r.Status, 57) << r.Output;
	// The absence of a message means something only together with the status above: a program that
	// ended early would print neither of these.
	EXPECT_EQ(r.Output.find("Invalid data encountered"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
}

TEST_F(TexturesBinary, ABrokenTrnslateStopsStartUpWithLumpAndLine)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::string wad = (Dir.Path / "broken.wad").string();
	ASSERT_TRUE(
	    testsupport::WriteWad(wad, {{"TRNSLATE", "Fine = \"1:1=2:2\"\n\nWrong : Nowhere = \"1:1=2:2\"\n"}}));
	const testsupport::FCommandResult r = Run(wad);
	EXPECT_NE(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("TRNSLATE"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("line 3"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Base translation 'Nowhere' not found in 'Wrong'"), std::string::npos)
	    << r.Output;
}

TEST_F(TexturesBinary, ATrnslateDefinitionStartsFromAnEarlierNamedOne)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::string wad = (Dir.Path / "based.wad").string();
	ASSERT_TRUE(testsupport::WriteWad(
	    wad, {{"TRNSLATE", "Green = \"112:127=176:191\"\nDarker : Green = \"176:191=32:47\"\n"}}));
	const testsupport::FCommandResult r = Run(wad);
	EXPECT_EQ(r.Output.find("Base translation 'Green' not found"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
	// The two checks above would also hold for a program that printed nothing. P_Init in the
	// output shows that start-up ran on.
	EXPECT_NE(r.Output.find("P_Init"), std::string::npos) << r.Output;
}

TEST_F(TexturesBinary, TheHqModesHoldTheFactorAtFour)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::string home = Dir.Folder("home");
	std::filesystem::create_directories(std::filesystem::path(home) / ".config/tarvex");
	std::ofstream(std::filesystem::path(home) / ".config/tarvex/tarvex.ini")
	    << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n";
	// The order of the console commands matters: the mode and the factor are set first, and +get
	// comes last to print what is left of the 6.
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad freedoom2.wad -nosound -norun +gl_texture_hqresizemode 3 "
	                             "+gl_texture_hqresizemult 6 +get gl_texture_hqresizemult")
	        .Home(home)
	        .Run();
	EXPECT_NE(r.Output.find("\"gl_texture_hqresizemult\" is \"4\""), std::string::npos) << r.Output;
}

TEST_F(TexturesBinary, TheSpriteOffsetAndVanillaTranslucencySettingsTakeTheirValues)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::string home = Dir.Folder("home");
	std::filesystem::create_directories(std::filesystem::path(home) / ".config/tarvex");
	std::ofstream(std::filesystem::path(home) / ".config/tarvex/tarvex.ini")
	    << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n";
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad freedoom2.wad -nosound -norun +r_spriteadjust 1 +r_vanillatrans 3 "
	                             "+get r_spriteadjust +get r_vanillatrans")
	        .Home(home)
	        .Run();
	EXPECT_NE(r.Output.find("\"r_spriteadjust\" is \"1\""), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("\"r_vanillatrans\" is \"3\""), std::string::npos) << r.Output;
	// A name the console does not know would be reported as unknown, so this covers both the
	// settings and the +get commands.
	EXPECT_EQ(r.Output.find("Unknown"), std::string::npos) << r.Output;
}

TEST_F(TexturesBinary, ATexturesPatchTranslationRecoloursTheWallItBuilds)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = Dir.Folder("home");
	std::filesystem::create_directories(home / ".config/tarvex");
	std::ofstream(home / ".config/tarvex/tarvex.ini") << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n";
	// The room's walls are a red patch (index 176) that the definition turns blue (index 200).
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "room.wad",
	    {{"MAP01", ""},
	     {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 128, 128, 0}})},
	     {"ENDMAP", ""},
	     {"WALLP", testsupport::SolidPatch(64, 176)},
	     {"TEXTURES",
	      "walltexture STARTAN2, 64, 64\n{\n\tpatch WALLP, 0, 0 { translation \"176:176=200:200\" }\n}\n"
	      "walltexture SPARE, 64, 64\n{\n\tpatch WALLP, 0, 0 { translation \"0:255=nonsense\" }\n}\n"}}));
	testsupport::FCommandResult run;
	// The program is given the WAD by bare name, so the file has to lie in the home folder. The
	// shot is left there as shot.png, which the colour measurement reads, so this call has to come
	// first.
	const std::vector<uint8_t> shot = testsupport::SoftwareShot(home, "room.wad", "+vid_rendermode 0", run);
	ASSERT_FALSE(shot.empty()) << run.Output;
	// The wall ahead, above the horizon.
	const testsupport::FMeanColour wall = testsupport::MeanBandColour(home, "shot.png", 0.2, 0.4, 0.4, 0.6);
	// Comparing channels instead of exact values leaves room for the room's light, which darkens
	// the palette colour. An untranslated wall would have more red than blue and fail.
	EXPECT_GT(wall.b, 2 * wall.r) << run.Output;
	// A translation string that does not parse is reported at its lump and line.
	EXPECT_NE(run.Output.find("Error in translation '0:255=nonsense'"), std::string::npos) << run.Output;
	EXPECT_NE(run.Output.find("room.wad:TEXTURES\" line 7"), std::string::npos) << run.Output;
}

TEST_F(TexturesBinary, AJascPalPlaypalColoursTheWorld)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = Dir.Folder("home");
	std::filesystem::create_directories(home / ".config/tarvex");
	std::ofstream(home / ".config/tarvex/tarvex.ini") << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n";
	// Every colour but black is blue, written as a JASC-PAL text instead of raw triples.
	std::string pal = "JASC-PAL\r\n0100\r\n256\r\n0 0 0\r\n";
	// The loop starts at 1 because the header string already ends with colour 0, black: 1 + 255
	// gives the 256 colours the header announces. Read as raw triples, the text would instead
	// begin with the letters J, A, S as the colour (74, 65, 83).
	for (int i = 1; i < 256; i++)
		pal += "0 0 200\r\n";
	ASSERT_TRUE(testsupport::WriteWad(home / "blue.wad",
	                                  {{"MAP01", ""},
	                                   {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 128, 128, 0}})},
	                                   {"ENDMAP", ""},
	                                   {"PLAYPAL", pal}}));
	testsupport::FCommandResult run;
	const std::vector<uint8_t> shot = testsupport::SoftwareShot(home, "blue.wad", "+vid_rendermode 0", run);
	ASSERT_FALSE(shot.empty()) << run.Output;
	const testsupport::FMeanColour wall = testsupport::MeanBandColour(home, "shot.png", 0.2, 0.4, 0.4, 0.6);
	// The added 1 keeps a nearly black picture from passing: with red at 0, blue still has to
	// exceed 4.
	EXPECT_GT(wall.b, 4 * (wall.r + 1)) << run.Output;
	EXPECT_GT(wall.b, 4 * (wall.g + 1)) << run.Output;
}

TEST_F(TexturesBinary, ASixteenBitPngReportsAnOffsetPastAPictureOffset)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	// 2 x 2 RGB pixels of 16 bits a channel, which the library decoder reads; the grAb x of 40000
	// is no picture offset, the y of 3 is.
	std::string header, grab;
	testsupport::PngBe32(header, 2), testsupport::PngBe32(header, 2);
	// Bit depth 16, colour type 2 for RGB, then compression, filter and interlace 0. The explicit
	// length is needed because a string made from the bare literal would end at the first zero
	// byte. With the two sizes this makes the 13 bytes of an IHDR.
	header += std::string("\x10\x02\0\0\0", 5);
	testsupport::PngBe32(grab, 40000), testsupport::PngBe32(grab, 3);
	// Each row is a filter byte of 0 and 2 pixels * 3 channels * 2 bytes = 12 bytes of samples, 26
	// bytes for both rows.
	const std::string rows =
	    std::string(1, '\0') + std::string(12, '\x7f') + std::string(1, '\0') + std::string(12, '\x7f');
	// compressBound gives the worst-case size for the buffer. compress then overwrites size with
	// the length it really used, and the string is cut to that, so no unused bytes get into the
	// IDAT chunk.
	uLongf size = compressBound(uLong(rows.size()));
	std::string packed(size, '\0');
	compress(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(rows.data()),
	         uLong(rows.size()));
	packed.resize(size);
	std::string png = "\x89PNG\r\n\x1a\n";
	testsupport::PngChunk(png, "IHDR", header);
	testsupport::PngChunk(png, "grAb", grab);
	testsupport::PngChunk(png, "IDAT", packed);
	testsupport::PngChunk(png, "IEND", "");
	const std::string wad = (Dir.Path / "deep.wad").string();
	ASSERT_TRUE(testsupport::WriteWad(wad, {{"P_START", ""}, {"DEEPPNG", png}, {"P_END", ""}}));
	const testsupport::FCommandResult r = Run(wad);
	// The message names the WAD without its folder, so the path is cut after its last slash,
	// leaving deep.wad:DEEPPNG.
	EXPECT_NE(r.Output.find("X-Offset for PNG texture " + wad.substr(wad.rfind('/') + 1) +
	                        ":DEEPPNG is bad: 40000 (0x00009c40)"),
	          std::string::npos)
	    << r.Output;
	EXPECT_EQ(r.Output.find("Y-Offset for PNG texture"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("bit-depth"), std::string::npos) << r.Output;
}

TEST_F(TexturesBinary, AColourSettingOnTheCommandLineTakesAColourName)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	// The inner quotes keep the three words of the name together as one value. The colour is 250,
	// 250, 210, shown by the console in hexadecimal as fa fa d2.
	const testsupport::FCommandResult r =
	    RunWith("+cl_custominvulmapcolor1 \"light goldenrod yellow\" +get cl_custominvulmapcolor1");
	EXPECT_NE(r.Output.find("\"cl_custominvulmapcolor1\" is \"fa fa d2\""), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Bad hex number"), std::string::npos) << r.Output;
}

TEST_F(TexturesBinary, TheUpscalingSettingsComeFromTheGlobalSection)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	// Settings every game shares; a thread-slice height of 1 is raised to the smallest slice.
	const testsupport::FCommandResult r =
	    RunWith("+get gl_texture_hqresizemode +get gl_texture_hqresizemult +get gl_texture_hqresize_targets "
	            "+get xbrz_colorformat +get gl_texture_hqresize_mt_height",
	            "[GlobalSettings]\ngl_texture_hqresizemode=6\ngl_texture_hqresizemult=3\n"
	            "gl_texture_hqresize_targets=5\nxbrz_colorformat=1\ngl_texture_hqresize_mt_height=1\n");
	// Four values come back as the configuration gave them; the fifth, the slice height, was
	// written as 1 and comes back as 2.
	for (const char *shown : {"\"gl_texture_hqresizemode\" is \"6\"", "\"gl_texture_hqresizemult\" is \"3\"",
	                          "\"gl_texture_hqresize_targets\" is \"5\"", "\"xbrz_colorformat\" is \"1\"",
	                          "\"gl_texture_hqresize_mt_height\" is \"2\""})
		EXPECT_NE(r.Output.find(shown), std::string::npos) << shown << "\n" << r.Output;
}

TEST_F(TexturesBinary, TheUpscalingSettingsAreClampedWhenSetInPlay)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = Dir.Folder("home");
	std::filesystem::create_directories(home / ".config/tarvex");
	std::ofstream(home / ".config/tarvex/tarvex.ini") << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n";
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	// Set once a frame is drawn, so that the settings' callbacks run.
	std::ofstream(home / "s.cfg") << testsupport::GatedShots(
	    "wait 2", {{"", "gl_texture_hqresize_mt_height 8; gl_texture_hqresize_maxinputsize 3000"}},
	    "get gl_texture_hqresize_mt_height; get gl_texture_hqresize_maxinputsize; quit");
	// There is no -norun here: the program enters the map, runs the script and leaves through its
	// quit, which is why the status expected below is 0 and not 57.
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad freedoom2.wad -file gate.wad -nosound -width 320 -height 200 "
	                             "+vid_rendermode 0 +map MAP01 -exec s.cfg")
	        .Home(home)
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	// A height of 8 is within the limits and stays, while the input size of 3000 is lowered to
	// 1024, so one run shows both a kept and a clamped value.
	EXPECT_NE(r.Output.find("\"gl_texture_hqresize_mt_height\" is \"8\""), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("\"gl_texture_hqresize_maxinputsize\" is \"1024\""), std::string::npos)
	    << r.Output;
}
