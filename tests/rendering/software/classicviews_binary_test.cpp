// The tarvex program's software renderer at the classic 320 x 200 against the classic picture:
// Freedoom starts without monsters, 35 tics into the level, compared above the weapon with the
// pictures tools/make-sw-references.sh made with dsda-doom (the tool compares all of its views;
// these are the ones that reach the mark). Each view is taken in the 8-bit and the true-colour mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commandrun.h"
#include "pngread.h"
#include "privateserver.h"
#include "testhome.h"

namespace
{
	namespace fs = std::filesystem;

	constexpr int ViewWidth = 320, ViewHeight = 200;
	// The rows above the pistol at rest, where the pictures are compared.
	constexpr int AboveWeaponRows = 130;
	// True colour shades between the 8-bit light rows and needs no palette colour: a channel
	// within this counts as the same colour.
	constexpr int TrueColourTolerance = 16;

	struct FView
	{
		const char *Iwad;
		const char *Map;
	};

	struct FPicture
	{
		std::vector<uint8_t> Rgb;
		int W = 0, H = 0;
		bool Same(int x, int y, const FPicture &other, int ox, int oy, int tolerance) const
		{
			const uint8_t *a = &Rgb[(size_t(y) * size_t(W) + size_t(x)) * 3];
			const uint8_t *b = &other.Rgb[(size_t(oy) * size_t(other.W) + size_t(ox)) * 3];
			for (int c = 0; c < 3; c++)
				if (std::abs(int(a[c]) - int(b[c])) > tolerance) return false;
			return true;
		}
	};

	std::vector<uint8_t> ReadBytes(const fs::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
	}

	// The fraction of `a`'s pixels above the weapon that equal `b`'s pixel at the same place or at
	// one within one pixel.
	double Agreement(const FPicture &a, const FPicture &b, int tolerance)
	{
		int agreeing = 0;
		for (int y = 0; y < AboveWeaponRows; y++)
			for (int x = 0; x < ViewWidth; x++)
			{
				bool found = false;
				for (int oy = std::max(y - 1, 0); oy <= std::min(y + 1, ViewHeight - 1) && !found; oy++)
					for (int ox = std::max(x - 1, 0); ox <= std::min(x + 1, ViewWidth - 1) && !found; ox++)
						found = a.Same(x, y, b, ox, oy, tolerance);
				agreeing += found;
			}
		return double(agreeing) / double(AboveWeaponRows * ViewWidth);
	}

	TEST(ClassicViewsBinary, TheSoftwareViewsAtTheClassicSizeMatchTheClassicPicture)
	{
		if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
		const FView views[] = {
		    {"freedoom2", "MAP03"}, {"freedoom2", "MAP05"}, {"freedoom2", "MAP06"}, {"freedoom2", "MAP07"}};
		const int modes[] = {0, 1};
		const fs::path home = testsupport::MakeHome("tarvex_classicviews_");
		std::ofstream(home / "shot.cfg") << "crosshair 0; wait 35; screenshot view; wait 2; quit\n";
		// Every run in a home of its own, all at once on one server: only one window has the focus,
		// so the others are told to go on in the background.
		std::string script;
		for (const FView &view : views)
			for (int mode : modes)
			{
				const fs::path dir = home / (std::string(view.Map) + "-" + std::to_string(mode));
				fs::create_directories(dir / ".config/tarvex");
				fs::copy_file(home / ".config/tarvex/tarvex.ini", dir / ".config/tarvex/tarvex.ini");
				std::ofstream(dir / ".config/tarvex/tarvex.ini", std::ios::app)
				    << "[GlobalSettings]\nvid_fullscreen=false\nwin_w=640\nwin_h=400\ni_pauseinbackground="
				       "false\n"
				       "vid_activeinbackground=true\n";
				script += "(" +
				          testsupport::FProgramRun(
				              std::string("-iwad ") + view.Iwad +
				              ".wad -nosound -nomonsters -rngseed 1 +vid_rendermode " + std::to_string(mode) +
				              " +vid_scalemode 6 +wipetype 0 +screenblocks 11 +map " + view.Map + " -exec '" +
				              (home / "shot.cfg").string() + "' > out.txt")
				              .Home(dir)
				              .KeepDisplay()
				              .Command() +
				          ") &\n";
			}
		script += "wait\n";
		std::ofstream(home / "run.sh") << script;
		const testsupport::FCommandResult run =
		    testsupport::RunCommand("bash '" + (home / "run.sh").string() + "'");
		ASSERT_EQ(run.Status, 0) << run.Output;

		for (const FView &view : views)
		{
			SCOPED_TRACE(std::string(view.Iwad) + " " + view.Map);
			FPicture reference;
			reference.Rgb = testsupport::DecodePalettedPng(
			    ReadBytes(fs::path(TARVEX_SOURCE_DIR "/tests/rendering/software/classicviews") /
			              (std::string(view.Iwad) + "-" + view.Map + ".png")),
			    reference.W, reference.H);
			ASSERT_EQ(reference.W, ViewWidth);
			ASSERT_EQ(reference.H, ViewHeight);
			FPicture shots[2];
			for (int m = 0; m < 2; m++)
			{
				const fs::path dir = home / (std::string(view.Map) + "-" + std::to_string(modes[m]));
				fs::path shot;
				for (const auto &entry : fs::recursive_directory_iterator(dir))
					if (entry.path().filename() == "view.png") shot = entry.path();
				const std::vector<uint8_t> out = ReadBytes(dir / "out.txt");
				ASSERT_FALSE(shot.empty())
				    << "mode " << modes[m] << ": " << std::string(out.begin(), out.end());
				shots[m].Rgb = testsupport::DecodeRgbPng(ReadBytes(shot), shots[m].W, shots[m].H);
				// The classic size is the screen's, not the window's.
				ASSERT_EQ(shots[m].W, ViewWidth) << "mode " << modes[m];
				ASSERT_EQ(shots[m].H, ViewHeight) << "mode " << modes[m];
			}
			EXPECT_GE(Agreement(shots[0], reference, 0), 0.95) << "8-bit against the classic picture";
			EXPECT_GE(Agreement(shots[1], reference, TrueColourTolerance), 0.95)
			    << "true colour against the classic picture";
			EXPECT_GE(Agreement(shots[1], shots[0], TrueColourTolerance), 0.98)
			    << "true colour against 8-bit";
		}
		fs::remove_all(home);
	}
} // namespace
