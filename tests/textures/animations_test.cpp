// Texture animations, switches, doors and sprite-frame errors on WADs built in the test.
#include "texturetest.h"
#include "includefanout.h"

#include "framework/utility/engineerrors.h"
#include "fakegamedefinitions.h"
#include "framework/textures/firetexture.h"
#include "framework/textures/multipatchtexturebuilder.h"
#include "framework/utility/services/textureservice.h"
#include "framework/textures/spriteframes.h"
#include "fakegamedefinitions.h"

using namespace textest;

namespace
{
	std::vector<uint8_t> AnimatedRecord(int type, const std::string &last, const std::string &first,
	                                    int32_t speed)
	{
		std::vector<uint8_t> out;
		out.push_back(uint8_t(type));
		PutName(out, last, 9);
		PutName(out, first, 9);
		Put32(out, uint32_t(speed));
		return out;
	}

	class Animations : public TextureEnv
	{
	protected:
		// A WAD with the flats FLAT1..FLAT4 and the given extra lumps, started.
		std::string Start(const std::vector<testsupport::WadLump> &extra)
		{
			std::vector<testsupport::WadLump> lumps = {{"F_START", {}}};
			for (int i = 1; i <= 4; i++)
				lumps.push_back({"FLAT" + std::to_string(i), std::vector<uint8_t>(4096, uint8_t(i))});
			lumps.push_back({"F_END", {}});
			lumps.insert(lumps.end(), extra.begin(), extra.end());
			EXPECT_TRUE(Mount(DataWad("freedoom2.wad"),
			                  {Wad(lumps, ("anim" + std::to_string(Serial++) + ".wad").c_str())}));
			TexAnim.DeleteAll();
			FakeGameDefinitions.Type = GAMETYPE_DOOM;
			return Capture(
			    []
			    {
				    V_InitPalette();
				    R_InitTextureSystem();
			    });
		}
		const FTexAnimEntry *AnimationOf(const char *flat)
		{
			const int id = TexMan.CheckForTexture(flat, ETextureUse::Flat);
			for (const FTexAnimEntry &anim : TexAnim.Animations)
				if (anim.Target == id) return &anim;
			return nullptr;
		}
		int Serial = 0;
	};
} // namespace

TEST_F(Animations, AnimatedRecordsRunBothWaysAndHugeSpeedsWarp)
{
	std::vector<uint8_t> lump = AnimatedRecord(0, "FLAT1", "FLAT3", 8);
	const std::vector<uint8_t> forward = AnimatedRecord(0, "FLAT4", "FLAT4", 8);
	const std::vector<uint8_t> warp = AnimatedRecord(0, "FLAT4", "FLAT2", 70000);
	lump.insert(lump.end(), forward.begin(), forward.end());
	lump.insert(lump.end(), warp.begin(), warp.end());
	lump.push_back(255);
	EXPECT_EQ(Start({{"ANIMATED", lump}}), "");
	// Names given last to first run backward over the same range.
	const FTexAnimEntry *backward = AnimationOf("FLAT1");
	ASSERT_NE(backward, nullptr);
	EXPECT_EQ(backward->Order, ANIM_Descend);
	EXPECT_EQ(backward->FrameCount, 3);
	EXPECT_EQ(backward->Timing[0].MinMs, 228u);
	EXPECT_NE(Captured().find("Animation FLAT4 in ANIMATED has only one frame\n"), std::string::npos)
	    << Captured();
	// A speed above 65535 makes the first texture warp instead of animating.
	EXPECT_EQ(TexMan.GetGameTexture(TexMan.CheckForTexture("FLAT2", ETextureUse::Flat))->WarpEffect, 2);
	EXPECT_EQ(AnimationOf("FLAT2"), nullptr);
}

// A warp for a flat the game lacks (another game's liquid) is dropped with its speed and
// "allowdecals", and the statements after it are read as before.
TEST_F(Animations, AWarpOfAMissingTextureIsDroppedWithItsOptions)
{
	for (const char *missing : {"warp flat NOSUCH 4.0", "warp2 texture NOSUCH allowdecals",
	                            "warp flat NOSUCH 2 allowdecals", "warp flat NOSUCH"})
	{
		SCOPED_TRACE(missing);
		TexMan.DeleteAll();
		const std::string defs =
		    std::string(missing) + "\nwarp flat FLAT2 3.5\nwarp2 flat FLAT3 allowdecals\n";
		ASSERT_EQ(Start({{"ANIMDEFS", testsupport::Bytes(defs)}}), "");
		const FGameTexture *two = TexMan.GetGameTexture(TexMan.CheckForTexture("FLAT2", ETextureUse::Flat));
		const FGameTexture *three = TexMan.GetGameTexture(TexMan.CheckForTexture("FLAT3", ETextureUse::Flat));
		ASSERT_NE(two, nullptr);
		ASSERT_NE(three, nullptr);
		EXPECT_EQ(two->WarpEffect, 1);
		EXPECT_FLOAT_EQ(two->ShaderSpeed, 3.5f);
		EXPECT_TRUE(two->NoDecals);
		EXPECT_EQ(three->WarpEffect, 2);
		EXPECT_FLOAT_EQ(three->ShaderSpeed, 1.0f);
		EXPECT_FALSE(three->NoDecals);
	}
}

TEST_F(Animations, AShortAnimatedLumpIsAnError)
{
	EXPECT_EQ(Start({{"ANIMATED", std::vector<uint8_t>(22, 0)}}), "Tried to read past end of ANIMATED lump.");
	TexMan.DeleteAll();
	std::vector<uint8_t> cut = AnimatedRecord(0, "FLAT2", "FLAT1", 8);
	cut.resize(30);
	EXPECT_EQ(Start({{"ANIMATED", cut}}), "Tried to read past end of ANIMATED lump.");
	TexMan.DeleteAll();
	// An end marker first defines nothing and is not size-checked.
	EXPECT_EQ(Start({{"ANIMATED", {255}}}), "");
}

TEST_F(Animations, FrameOrdersStayInsideTheRange)
{
	FTexAnimEntry anim;
	anim.FrameCount = 4;
	uint16_t frame = 0;
	uint8_t kind = ANIM_BounceUp;
	std::vector<int> shown = {frame};
	for (int i = 0; i < 8; i++)
	{
		TexAnim.StepFrame(frame, kind, anim);
		shown.push_back(frame);
	}
	EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 2, 1, 0, 1, 2}));
	// A bounce starting downward at 0 turns up instead of leaving the range.
	frame = 0;
	kind = ANIM_BounceDown;
	TexAnim.StepFrame(frame, kind, anim);
	EXPECT_EQ(frame, 1);
	EXPECT_EQ(kind, ANIM_BounceUp);
	// Descend wraps; shuffle never shows the same frame twice in a row; one frame never moves.
	frame = 0;
	kind = ANIM_Descend;
	TexAnim.StepFrame(frame, kind, anim);
	EXPECT_EQ(frame, 3);
	kind = ANIM_Shuffle;
	for (int i = 0; i < 100; i++)
	{
		const uint16_t before = frame;
		TexAnim.StepFrame(frame, kind, anim);
		ASSERT_NE(frame, before);
		ASSERT_LT(frame, 4);
	}
	anim.FrameCount = 1;
	for (uint8_t k : {ANIM_Ascend, ANIM_Descend, ANIM_BounceUp, ANIM_BounceDown, ANIM_Shuffle})
	{
		frame = 0;
		kind = k;
		TexAnim.StepFrame(frame, kind, anim);
		EXPECT_EQ(frame, 0);
	}
}

TEST_F(Animations, AnimdefsRangesPicsSwitchesAndDoors)
{
	const std::string defs = "flat FLAT1 range FLAT3 tics 0\n"
	                         "flat FLAT4 pic 1 tics 2 pic FLAT2 rand 1 3 oscillate\n"
	                         "switch doom 1 FLAT1 on pic FLAT2 rand 8 4\n"
	                         "animatedDoor MISSING opensound x pic 2\n"
	                         "animatedDoor FLAT3 pic 2 pic FLAT4\n";
	EXPECT_EQ(Start({{"ANIMDEFS", testsupport::Bytes(defs)}}), "");
	const FTexAnimEntry *range = AnimationOf("FLAT1");
	ASSERT_NE(range, nullptr);
	EXPECT_EQ(range->FrameCount, 3);
	// Time moves the shown frame on; a duration of 0 still lasts a millisecond.
	TexAnim.UpdateAnimations(1000);
	TexAnim.UpdateAnimations(1001);
	const int flat1 = TexMan.CheckForTexture("FLAT1", ETextureUse::Flat);
	EXPECT_EQ(TexMan.ShownTexture(flat1), flat1 + 1);
	const FTexAnimEntry *list = AnimationOf("FLAT4");
	ASSERT_NE(list, nullptr);
	EXPECT_TRUE(list->IsList);
	EXPECT_EQ(list->Order, ANIM_BounceUp);
	EXPECT_EQ(list->Timing[1].RandMs, 85u - 28u);
	// The Doom switch: rand 8 4 gives 4 tics and 5 more at random; its off side flips back.
	FSwitchSide *on = TexAnim.FindSwitch(flat1);
	ASSERT_NE(on, nullptr);
	EXPECT_EQ(on->Steps[0].Tics, 4);
	EXPECT_EQ(on->Steps[0].ExtraTics, 5);
	ASSERT_NE(on->Partner, nullptr);
	EXPECT_EQ(on->Partner->Steps.Last().Picture, flat1);
	EXPECT_EQ(TexAnim.FindSwitch(TexMan.CheckForTexture("FLAT3", ETextureUse::Flat)), nullptr);
	// The door of a missing texture is read and dropped; the other keeps its two frames.
	ASSERT_EQ(TexAnim.Doors.Size(), 1u);
	EXPECT_EQ(TexAnim.Doors[0].Pictures.Size(), 2u);
}

// A fire burns from its bottom row, the hottest colour, upward one step per period of the
// animation clock; a spark never moves more than one column and cools by at most one colour.
TEST_F(Animations, AFireTextureBurnsUpwardFromItsHottestRow)
{
	EXPECT_EQ(
	    Start({{"ANIMDEFS", testsupport::Bytes("firetexture BURN tics 2 color 0 0 0 0 color 255 0 0 255 "
	                                           "color 255 255 0 255\n")}}),
	    "");
	FGameTexture *burn = TexMan.GetGameTexture(TexMan.CheckForTexture("BURN", ETextureUse::Wall));
	ASSERT_NE(burn, nullptr);
	FTexture *fire = burn->GetTexture();
	ASSERT_EQ(fire->Width, 64);
	ASSERT_EQ(fire->Height, 128);
	auto rows = [&]
	{
		const FPixelBuffer bitmap = fire->GetBgraBitmap(nullptr, nullptr);
		return std::vector<uint32_t>(bitmap.Data(), bitmap.Data() + 64 * 128);
	};
	std::vector<uint32_t> before = rows();
	for (int x = 0; x < 64; x++)
	{
		EXPECT_EQ(before[127 * 64 + x], 0xFFFFFF00u);
		EXPECT_EQ(before[126 * 64 + x], 0u);
	}
	// The first call starts the clock; the burn comes once its period (57 ms) has passed.
	TexAnim.UpdateAnimations(1000);
	EXPECT_EQ(rows(), before);
	TexAnim.UpdateAnimations(1057);
	const std::vector<uint32_t> after = rows();
	int lit = 0;
	for (int x = 0; x < 64; x++)
	{
		const uint32_t c = after[126 * 64 + x];
		EXPECT_TRUE(c == 0 || c == 0xFFFF0000u || c == 0xFFFFFF00u) << std::hex << c;
		lit += c != 0;
		EXPECT_EQ(after[125 * 64 + x], 0u); // nothing burned below it yet
		EXPECT_EQ(after[127 * 64 + x], 0xFFFFFF00u);
	}
	EXPECT_GT(lit, 0);
	// The renderers' indexed pixels, column by column, see the same flame.
	const std::vector<uint8_t> indexed = fire->GetPalettedPixels(false);
	EXPECT_NE(indexed[127], 0);
	EXPECT_EQ(indexed[0], 0);
}

// The definitions stop at 256 colours; a fire handed more still keeps them all and says so, and
// its source row takes the last index as a byte.
TEST_F(Animations, AFirePaletteOver256ColoursIsReportedAndWraps)
{
	FireTexture fire;
	TDynArray<uint32_t> colors;
	for (uint32_t i = 0; i < 257; i++)
		colors.Push(0xFF000000u | i);
	Capture([&] { fire.SetPalette(colors); });
	const std::string printed = Captured();
	EXPECT_NE(printed.find("Fire palette too big!"), std::string::npos) << printed;
	EXPECT_EQ(fire.Palette.Size(), 257u);
	EXPECT_EQ(fire.Image[127 * 64], 0);
	EXPECT_EQ(fire.Image[127 * 64 - 1], 0);
}

TEST_F(Animations, AnimdefsErrorsNameTheProblem)
{
	const std::pair<const char *, const char *> cases[] = {
	    {"flat FLAT1 range FLAT3 tics 1 oscillate random",
	     "You cannot use \"random\" and \"oscillate\" together"},
	    {"flat FLAT1 pic 1", "Must specify a duration for animation frame"},
	    {"flat FLAT1 pic 1 tics 1", "Animation needs at least 2 frames"},
	    {"switch FLAT1 on pic FLAT1 tics 0",
	     "The on state for switch FLAT1 must end with a texture other than FLAT1"},
	    {"bogus", "Bad syntax."},
	    {"#include ANIMDEFS", "Too many nested includes"},
	};
	for (const auto &[text, message] : cases)
	{
		SCOPED_TRACE(text);
		TexMan.DeleteAll();
		const std::string error = Start({{"ANIMDEFS", testsupport::Bytes(text)}});
		EXPECT_NE(error.find(message), std::string::npos) << error;
	}
}

TEST_F(Animations, AnIncludeFanOutStopsAtTheTotalOfIncludes)
{
	std::vector<testsupport::WadLump> lumps;
	for (const auto &[name, text] : testsupport::IncludeFanOut("#include", "FAN", "", false))
		lumps.push_back({name.empty() ? "ANIMDEFS" : name, testsupport::Bytes(text)});
	const std::string error = Start(lumps);
	EXPECT_NE(error.find(testsupport::IncludeLimitMessage), std::string::npos) << error;
}

TEST_F(Animations, SpriteFramesWithMissingRotationsAreFatal)
{
	std::vector<testsupport::WadLump> lumps = {{"S_START", {}}};
	const std::vector<uint8_t> pic = MakePatch(1, 1, {{{0, {1}}}});
	for (int r = 1; r <= 7; r++)
		lumps.push_back({"XMPLA" + std::to_string(r), pic});
	lumps.push_back({"GOODA1", pic});
	lumps.push_back({"GOODA2A8", pic});
	lumps.push_back({"GOODA3A7", pic});
	lumps.push_back({"GOODA4A6", pic});
	lumps.push_back({"GOODA5", pic});
	lumps.push_back({"GOODC0", pic});
	lumps.push_back({"S_END", {}});
	EXPECT_EQ(Start(lumps), "");
	FakeGameDefinitions.ResetSprites();
	const int good = FakeGameDefinitions.FindOrAddSprite("GOOD");
	R_BuildSpriteFrames();
	// Frames A and C: B stays empty; rotation 8 is rotation 2 mirrored.
	EXPECT_EQ(FakeGameDefinitions.Sprites[good].NumFrames, 3);
	const FFakeSpriteFrame &a = FakeGameDefinitions.Frames[FakeGameDefinitions.Sprites[good].FirstFrame];
	EXPECT_TRUE(a.Flip & (1 << 14));
	EXPECT_FALSE(a.Flip & (1 << 2));
	EXPECT_EQ(FakeGameDefinitions.Frames[FakeGameDefinitions.Sprites[good].FirstFrame + 1].Texture[0], 0);
	EXPECT_GT(FakeGameDefinitions.Frames[FakeGameDefinitions.Sprites[good].FirstFrame + 2].Texture[9], 0);

	FakeGameDefinitions.FindOrAddSprite("XMPL");
	std::string error;
	try
	{
		R_BuildSpriteFrames();
	}
	catch (const CFatalError &err)
	{
		error = err.what();
	}
	HasFatalError = InFatalError = false;
	EXPECT_EQ(error, "R_InstallSprite: Sprite XMPL frame A is missing rotations");
}

TEST_F(Animations, PatchRotationsAndFlips)
{
	const std::string defs = "walltexture TURNED, 1, 1 { Patch FLAT1, 0, 0 { rotate -90 } }\n"
	                         "walltexture HALF, 1, 1 { Patch FLAT1, 0, 0 { flipx flipy } }\n"
	                         "walltexture FLIPX, 1, 1 { Patch FLAT1, 0, 0 { flipx } }\n";
	EXPECT_EQ(Start({{"TEXTURES", testsupport::Bytes(defs)}}), "");
	for (const auto &[name, rotate] : {std::pair{"TURNED", 3}, std::pair{"HALF", 2}, std::pair{"FLIPX", 4}})
	{
		FGameTexture *tex = TexMan.GetGameTexture(TexMan.CheckForTexture(name, ETextureUse::Wall));
		ASSERT_NE(tex, nullptr) << name;
		auto *image = dynamic_cast<FMultiPatchTexture *>(tex->GetImageSource());
		ASSERT_NE(image, nullptr) << name;
		ASSERT_EQ(image->Parts.Size(), 1u);
		EXPECT_EQ(image->Parts[0].Rotate, rotate) << name;
	}
}

TEST_F(Animations, ADoomSwitchIsDroppedInOtherGames)
{
	const char *defs = "switch doom 1 FLAT1 on pic FLAT2 tics 0\n";
	for (const auto &[game, kept] : {std::pair{GAMETYPE_CHEX, true}, std::pair{GAMETYPE_HERETIC, false},
	                                 std::pair{GAMETYPE_HEXEN, false}, std::pair{GAMETYPE_STRIFE, false}})
	{
		SCOPED_TRACE(game);
		TexMan.DeleteAll();
		std::vector<testsupport::WadLump> lumps = {{"F_START", {}}};
		for (int i = 1; i <= 2; i++)
			lumps.push_back({"FLAT" + std::to_string(i), std::vector<uint8_t>(4096, uint8_t(i))});
		lumps.push_back({"F_END", {}});
		lumps.push_back({"ANIMDEFS", testsupport::Bytes(defs)});
		ASSERT_TRUE(
		    Mount(DataWad("freedoom2.wad"), {Wad(lumps, ("game" + std::to_string(game) + ".wad").c_str())}));
		TexAnim.DeleteAll();
		FakeGameDefinitions.Type = game;
		EXPECT_EQ(Capture(
		              []
		              {
			              V_InitPalette();
			              R_InitTextureSystem();
		              }),
		          "");
		EXPECT_EQ(TexAnim.FindSwitch(TexMan.CheckForTexture("FLAT1", ETextureUse::Flat)) != nullptr, kept);
	}
	FakeGameDefinitions.Type = GAMETYPE_DOOM;
}

// A canvas is drawn into every frame it is seen: one past the largest picture is skipped with a
// warning naming its line, its options read, and the lump read on.
TEST_F(Animations, CanvasesPastTheLargestPictureAreSkipped)
{
	const std::string defs = "canvastexture HUGE 32768 32768\n"
	                         "cameratexture WIDE 16385 1 hdr fit 4 4 WorldPanning\n"
	                         "canvastexture SQUARE 8193 8192\n"
	                         "canvastexture LARGEST 8192 8192\n"
	                         "canvastexture TALL 16 16384\n"
	                         "canvastexture AFTER 64 64\n";
	EXPECT_EQ(Start({{"ANIMDEFS", testsupport::Bytes(defs)}}), "");
	const struct
	{
		const char *name;
		int line, width, height; // line 0: made
	} cases[] = {{"HUGE", 1, 32768, 32768},  {"WIDE", 2, 16385, 1},  {"SQUARE", 3, 8193, 8192},
	             {"LARGEST", 0, 8192, 8192}, {"TALL", 0, 16, 16384}, {"AFTER", 0, 64, 64}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		const int id = TexMan.CheckForTexture(c.name, ETextureUse::Wall, TEXMAN_AcceptOverride);
		const std::string warning = "line " + std::to_string(c.line) + ":\n\x1cIcanvas texture '" + c.name +
		                            "' of " + std::to_string(c.width) + " x " + std::to_string(c.height) +
		                            " is past the largest picture (16384 texels a side, 256 MB of texels)";
		if (c.line == 0)
		{
			ASSERT_GT(id, 0);
			EXPECT_EQ(TexMan.GetGameTexture(id)->GetTexture()->Width, c.width);
			EXPECT_EQ(TexMan.GetGameTexture(id)->GetTexture()->Height, c.height);
		}
		else
		{
			EXPECT_LE(id, 0);
			EXPECT_NE(Captured().find(warning), std::string::npos) << Captured();
		}
	}
}

// A canvas texture keeps the aspect ratio scripts give it (times its width over its height when
// asked); any other texture refuses one.
TEST_F(Animations, OnlyACanvasTextureTakesAnAspectRatio)
{
	EXPECT_EQ(Start({{"ANIMDEFS", testsupport::Bytes("canvastexture CAMTEX 128 64\n")}}), "");
	const int cam = TexMan.CheckForTexture("CAMTEX", ETextureUse::Wall, TEXMAN_AcceptOverride);
	const int flat = TexMan.CheckForTexture("FLAT1", ETextureUse::Flat);
	ASSERT_GT(cam, 0);
	ASSERT_GT(flat, 0);
	float *ratio = TexMan.GetGameTexture(cam)->GetTexture()->CanvasAspectRatio();
	ASSERT_NE(ratio, nullptr);
	// The declaration's display size sets it: 128 over 64.
	EXPECT_EQ(*ratio, 2.0f);
	R_InstallTextureServices();
	EXPECT_TRUE(TextureService->SetCanvasAspectRatio(cam, 1.5, false));
	EXPECT_EQ(*ratio, 1.5f);
	EXPECT_TRUE(TextureService->SetCanvasAspectRatio(cam, 1.5, true));
	EXPECT_EQ(*ratio, 3.0f);
	EXPECT_FALSE(TextureService->SetCanvasAspectRatio(flat, 2, false));
	EXPECT_EQ(TexMan.GetGameTexture(flat)->GetTexture()->CanvasAspectRatio(), nullptr);
	for (int bad : {-1, 0, 1 << 30})
		EXPECT_FALSE(TextureService->SetCanvasAspectRatio(bad, 2, false)) << bad;
	R_UninstallTextureServices();
}
