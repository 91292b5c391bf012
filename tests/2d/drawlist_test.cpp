// The draw list without a device: merging, the primitives and the frame cycle, the tag lists of
// both forms giving equal parameters, and the screen geometry's numbers.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/textures/gametexture.h"
#include "declaredcvars.h"

namespace
{

	// Runs from the fixture's SetUp before each test, so a test also works when it is run alone;
	// CVarScope below looks its variables up by name and needs them registered.
	void EnsureCVars()
	{
		testsupport::RegisterDeclaredCVarsOnce();
	}

	// Gives each test a fresh list of 640 by 400 and two graphics of 32 by 16. The expected
	// numbers in the tests rest on these sizes, so a change here moves them all.
	struct DrawListTest : ::testing::Test
	{
		FGameTexture tex{nullptr, "TESTPIC"};
		FGameTexture other{nullptr, "OTHERPIC"};
		FDrawList2D list;

		void SetUp() override
		{
			EnsureCVars();
			for (FGameTexture *t : {&tex, &other})
			{
				t->DisplayWidth = 32;
				t->DisplayHeight = 16;
				t->UseType = ETextureUse::Graphic;
			}
			// Just this texture gets a hot spot, so a draw at (10, 10) puts its top left corner at
			// (6, 8); draws of the other one show positions without that shift.
			tex.LeftOffset[0] = 4;
			tex.TopOffset[0] = 2;
			list.Begin(640, 400);
		}

		// Takes the same two steps as native drawing: parse the tags into a record, then add the
		// texture with it. With the default tag the list ends at once and the value has no effect.
		// The value is an int, so a tag that takes a double cannot go through here.
		void Draw(FGameTexture *t, double x, double y, int tag = TAG_DONE, int value = 0)
		{
			FDrawParams parms;
			// A failed ASSERT leaves just this helper, not the test that called it; the command
			// counts checked afterwards then fail as well.
			ASSERT_TRUE(ParseDrawTags(list, t, parms, DrawKindTexture, x, y, tag, value, TAG_DONE));
			list.AddTexture(t, parms);
		}
	};

	TEST_F(DrawListTest, TwoEqualTextureDrawsMergeIntoOneCommand)
	{
		Draw(&tex, 10, 10);
		Draw(&tex, 50, 10);
		ASSERT_EQ(list.Commands.Size(), 1u);
		// Each quad has four vertices and two triangles, so two merged quads make 8 vertices and
		// 12 indices.
		EXPECT_EQ(list.Commands[0].VertCount, 8);
		EXPECT_EQ(list.Commands[0].IndexCount, 12);
		EXPECT_EQ(list.Vertices.Size(), 8u);
		// The second quad's indices start at its own first vertex.
		const uint32_t want[] = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6};
		ASSERT_EQ(list.Indices.Size(), 12u);
		for (unsigned i = 0; i < 12; i++)
			EXPECT_EQ(list.Indices[i], want[i]) << i;
		// The hot spot (4, 2) sits on the position; the quad is the display size.
		EXPECT_FLOAT_EQ(list.Vertices[0].x, 6);
		// Top edge 10 - 2 = 8. The far corner, vertex 3, is the near one plus the display size: 6
		// + 32 = 38 and 8 + 16 = 24.
		EXPECT_FLOAT_EQ(list.Vertices[0].y, 8);
		EXPECT_FLOAT_EQ(list.Vertices[3].x, 38);
		EXPECT_FLOAT_EQ(list.Vertices[3].y, 24);
		EXPECT_EQ(list.Commands[0].Style, LegacyRenderStyle(1));
		// Both quads lie wholly inside the 640 by 400 clip rectangle, so no scissor is needed; a
		// quad that crossed the edge would set one.
		EXPECT_EQ(list.Commands[0].Flags & CMDF_Scissor, 0);
	}

	TEST_F(DrawListTest, AChangedSetUpBetweenTwoDrawsSplitsThem)
	{
		// A case changes one thing between two otherwise equal draws: either `between` alters the
		// list, or the tag and value alter the second draw alone. The tag -1 is the test's own
		// mark for drawing the other texture instead.
		struct Case
		{
			const char *what;
			std::function<void(DrawListTest &)> between;
			int tag, value;
		};
		// The scissor case works because the second quad spans x from 6 to 38: a right clip of 20
		// cuts through it, while the first draw needs no scissor.
		const std::vector<Case> cases = {
		    {"stencil", [](DrawListTest &t) { t.list.AddEnableStencil(true); }, TAG_DONE, 0},
		    {"translation", nullptr, DTAG_Translation, 0x10005},
		    {"scissor", nullptr, DTAG_ClipRight, 20},
		    {"style", nullptr, DTAG_LegacyRenderStyle, 7},
		    {"screen fade", [](DrawListTest &t) { t.list.ScreenFade = 0.5f; }, TAG_DONE, 0},
		    {"transform", [](DrawListTest &t) { t.list.Transform.Cells[0][2] = 3; }, TAG_DONE, 0},
		    {"offset", [](DrawListTest &t) { t.list.OffsetX = 2; }, TAG_DONE, 0},
		    {"texture", nullptr, -1, 0},
		};
		for (const Case &c : cases)
		{
			list.ClearCommands();
			// The transform and offset go back by hand so that one case does not leak into the
			// next; the screen fade needs no line of its own, as the clear above sets it to 1.
			list.Transform = FMatrix3x3();
			list.OffsetX = 0;
			Draw(&tex, 10, 10);
			if (c.between) c.between(*this);
			if (c.tag == -1)
				Draw(&other, 10, 10);
			else
				Draw(&tex, 10, 10, c.tag, c.value);
			// The stencil change is a command itself and stands between the two draws, which makes
			// three. Building a std::string makes this a comparison of text and not of pointers.
			const unsigned draws = c.what == std::string("stencil") ? 3u : 2u;
			ASSERT_EQ(list.Commands.Size(), draws) << c.what;
			// Four vertices in the last command show that the second quad stands alone there and
			// was not added to an earlier command.
			EXPECT_EQ(list.Commands.Last().VertCount, 4) << c.what;
		}
		// The fade is stamped into each command; after a clear new commands get 1.
		list.ClearCommands();
		list.ScreenFade = 0.25f;
		Draw(&tex, 0, 0);
		EXPECT_FLOAT_EQ(list.Commands[0].ScreenFade, 0.25f);
		list.ClearCommands();
		Draw(&tex, 0, 0);
		EXPECT_FLOAT_EQ(list.Commands[0].ScreenFade, 1.f);
	}

	TEST_F(DrawListTest, ALockedListKeepsItsCommandsButResetsTheFade)
	{
		Draw(&tex, 0, 0);
		list.ScreenFade = 0.5f;
		list.Locked = true;
		// False is the opposite of what a full clear leaves behind, so the checks can tell a
		// skipped reset from one that was done.
		list.ColorsInEngineOrder = false;
		list.ClearCommands();
		EXPECT_EQ(list.Commands.Size(), 1u);
		EXPECT_EQ(list.Vertices.Size(), 4u);
		EXPECT_FLOAT_EQ(list.ScreenFade, 1.f);
		EXPECT_FALSE(list.ColorsInEngineOrder);
		// Once unlocked, the same call empties the list and restores the colour order flag, so the
		// lock postpones the clear without disabling it for good.
		list.Locked = false;
		list.ClearCommands();
		EXPECT_EQ(list.Commands.Size(), 0u);
		EXPECT_TRUE(list.ColorsInEngineOrder);
	}

	// Vertices are numbered over the whole list in order of the calls: 0 to 3 are the quad, 4 to 7
	// the thick line, 8 and 9 the thin line, 10 the pixel. The checks below index by that order.
	TEST_F(DrawListTest, UntexturedPrimitivesStoreTheirValues)
	{
		list.OffsetX = 5;
		list.OffsetY = 7;
		list.AddColorOnlyQuad(1, 2, 3, 4, 0x80FF0000, nullptr);
		// Equal end points leave the line without a direction. Its corners must then fall together
		// on (10, 10) and not turn into NaN.
		const double a[2] = {10, 10}, b[2] = {10, 10};
		list.AddThickLine(a, b, 4, 0x123456, 200);
		// This rectangle is left, top, width and height, whereas a command's scissor holds left,
		// top, right and bottom.
		const IntRect clip{1, 2, 30, 40};
		list.AddLine(a, b, &clip, 0xABCDEF, 128);
		list.AddPixel(3, 4, 0x010203);
		list.AddSetStencil(1, 2, 3);
		list.AddClearStencil();
		ASSERT_EQ(list.Commands.Size(), 5u); // quad and the degenerate thick line merge
		EXPECT_EQ(list.Commands[0].VertCount, 8);
		EXPECT_EQ(list.Commands[0].Style, LegacyRenderStyle(6));
		// The list's offset goes into the command's transform and not into the vertices, which
		// keep the coordinates of the call.
		EXPECT_DOUBLE_EQ(list.Commands[0].Transform.Cells[0][2], 5);
		EXPECT_DOUBLE_EQ(list.Commands[0].Transform.Cells[1][2], 7);
		for (int i = 4; i < 8; i++)
		{
			EXPECT_FLOAT_EQ(list.Vertices[unsigned(i)].x, 10) << "a zero-length line has coincident corners";
			// The alpha argument 200 is 0xC8 and becomes the top byte over the colour 0x123456.
			EXPECT_EQ(list.Vertices[unsigned(i)].color0, 0xC8123456u);
		}
		// The quad starts at (1, 2) and is 3 wide and 4 high, so its far corner is (4, 6), without
		// the offset of (5, 7).
		EXPECT_FLOAT_EQ(list.Vertices[3].x, 4);
		EXPECT_FLOAT_EQ(list.Vertices[3].y, 6);
		const F2DCommand &line = list.Commands[1];
		EXPECT_EQ(line.DrawType, F2DCommand::DrawTypeLines);
		EXPECT_EQ(line.Flags, CMDF_Scissor);
		// The scissor does include the offset: left 1 + 5 = 6, top 2 + 7 = 9, right 6 + 30 = 36,
		// bottom 9 + 40 = 49.
		EXPECT_EQ(line.Scissor[0], 6);
		EXPECT_EQ(line.Scissor[1], 9);
		EXPECT_EQ(line.Scissor[2], 36);
		EXPECT_EQ(line.Scissor[3], 49);
		EXPECT_EQ(list.Vertices[8].color0, 0x80ABCDEFu);
		EXPECT_EQ(list.Commands[2].DrawType, F2DCommand::DrawTypePoints);
		// AddPixel takes no alpha, and the pixel is stored fully opaque.
		EXPECT_EQ(list.Vertices[10].color0, 0xFF010203u);
		EXPECT_EQ(list.Commands[3].Kind, 2);
		EXPECT_EQ(list.Commands[3].StencilOp, 2);
		// Stencil commands place no vertices, so the list's transform does not apply to them.
		EXPECT_FALSE(list.Commands[3].UseTransform);
		EXPECT_EQ(list.Commands[4].Kind, 3);
	}

	// Lines extend the last command only when it was drawn with the same set-up: each change of
	// one setting between two lines must start a new command.
	TEST_F(DrawListTest, ALineExtendsTheLastCommandOnlyWhenItsSetUpIsTheSame)
	{
		const double a[2] = {1, 2}, b[2] = {30, 40};
		const IntRect clip{1, 2, 30, 40}, otherClip{1, 2, 31, 40};
		// `commands` is the count expected when both lines have the same clip rectangle; the loop
		// below works out the count for a different one.
		struct Case
		{
			const char *change;
			std::function<void(FDrawList2D &)> between;
			unsigned commands;
		};
		// A changed setting gives 2 commands, one per line. Something drawn in between gives 3,
		// because the second line can extend just the last command and that one no longer holds
		// lines.
		const std::vector<Case> cases = {
		    {"nothing", [](FDrawList2D &) {}, 1},
		    {"the offset", [](FDrawList2D &l) { l.OffsetX = 3; }, 2},
		    {"the transform", [](FDrawList2D &l) { l.Transform.Cells[0][0] = 2; }, 2},
		    {"the screen fade", [](FDrawList2D &l) { l.ScreenFade = 0.5f; }, 2},
		    {"a pixel", [](FDrawList2D &l) { l.AddPixel(1, 1, 0); }, 3},
		    {"a stencil command", [](FDrawList2D &l) { l.AddClearStencil(); }, 3},
		    {"a coloured quad", [](FDrawList2D &l) { l.AddColorOnlyQuad(0, 0, 4, 4, 0xFF00FF00, nullptr); },
		     3},
		};
		for (const Case &c : cases)
		{
			// The second rectangle is one unit wider than the first, enough to make the scissors
			// differ.
			for (const IntRect *second : {&clip, &otherClip})
			{
				FDrawList2D l;
				l.AddLine(a, b, &clip, 0x112233, 255);
				c.between(l);
				// Colour and alpha differ from the first line on purpose: both are stored in the
				// vertices, so they must not split the command.
				l.AddLine(a, b, second, 0x445566, 128);
				// Another clip adds a command just where the change has not split the lines
				// already: with nothing changed 1 becomes 2, while with a new offset it stays 2.
				const unsigned expected = c.commands + (second != &clip && c.commands == 1 ? 1 : 0);
				EXPECT_EQ(l.Commands.Size(), expected) << "change: " << c.change;
				// The sum catches a line whose vertices were stored without raising a command's
				// count, or were counted twice.
				unsigned vertices = 0;
				for (const F2DCommand &cmd : l.Commands)
					vertices += unsigned(cmd.VertCount);
				EXPECT_EQ(vertices, l.Vertices.Size()) << "every vertex belongs to one command";
			}
		}
		// A run of lines gives the list the same commands and vertices as one call per line.
		const double ends[6][2] = {{0, 0}, {5, 5}, {1, 0}, {6, 5}, {2, 0}, {7, 5}};
		// The six points are taken in pairs, so they are three lines with two vertices each, 6 in
		// all. The pairs must stay together for both ways of adding them.
		FDrawList2D one, run;
		for (int i = 0; i < 3; i++)
			one.AddLine(ends[2 * i], ends[2 * i + 1], nullptr, 0x0A0B0C, 85);
		run.AddLines(ends, 3, nullptr, 0x0A0B0C, 85);
		ASSERT_EQ(one.Commands.Size(), 1u);
		ASSERT_EQ(run.Commands.Size(), 1u);
		EXPECT_EQ(run.Commands[0].VertCount, 6);
		ASSERT_EQ(one.Vertices.Size(), run.Vertices.Size());
		for (unsigned i = 0; i < one.Vertices.Size(); i++)
		{
			EXPECT_EQ(one.Vertices[i].x, run.Vertices[i].x);
			EXPECT_EQ(one.Vertices[i].y, run.Vertices[i].y);
			EXPECT_EQ(one.Vertices[i].color0, run.Vertices[i].color0);
		}
		// Thick lines are quads: they extend a plain coloured quad.
		FDrawList2D quads;
		quads.AddColorOnlyQuad(0, 0, 4, 4, 0xFF00FF00, nullptr);
		quads.AddThickLine(a, b, 3, 0x112233, 255);
		ASSERT_EQ(quads.Commands.Size(), 1u);
		// Six indices come from the quad and six from the thick line. Both are opaque and
		// untextured, so nothing in their set-up keeps them apart.
		EXPECT_EQ(quads.Commands[0].IndexCount, 12);
	}

	TEST_F(DrawListTest, TexturedDrawsPlaceScissorRotationAndFills)
	{
		// One corner beyond the clip rectangle sets the scissor, shifted by the truncated offset.
		list.OffsetX = 2.7;
		FDrawParams parms;
		ASSERT_TRUE(ParseDrawTags(list, &tex, parms, DrawKindTexture, 630, 10, TAG_DONE));
		list.AddTexture(&tex, parms);
		// The hot spot puts the left edge at 630 - 4 = 626, so the right edge is 626 + 32 = 658,
		// past the clip's 640.
		EXPECT_EQ(list.Commands[0].Flags & CMDF_Scissor, CMDF_Scissor);
		// The clip runs from 0 to 640 and 2.7 is cut to 2, which gives a scissor from 2 to 642.
		EXPECT_EQ(list.Commands[0].Scissor[0], 2);
		EXPECT_EQ(list.Commands[0].Scissor[2], 642);
		// NoOffset keeps the offset out of the command and leaves the list's alone.
		ASSERT_TRUE(ParseDrawTags(list, &tex, parms, DrawKindTexture, 10, 10, DTAG_NoOffset, 1, TAG_DONE));
		list.AddTexture(&tex, parms);
		EXPECT_DOUBLE_EQ(list.Commands.Last().Transform.Cells[0][2], 0);
		EXPECT_DOUBLE_EQ(list.OffsetX, 2.7);
		// A rotated draw always carries a scissor.
		ASSERT_TRUE(ParseDrawTags(list, &tex, parms, DrawKindTexture, 100, 100, DTAG_Rotate, 90.0, TAG_DONE));
		list.AddTexture(&tex, parms);
		// Turned about (100, 100), this small quad stays well inside the clip rectangle, so the
		// scissor here comes from the rotation and not from an edge that was crossed.
		EXPECT_EQ(list.Commands.Last().Flags & CMDF_Scissor, CMDF_Scissor);
		// Indexed draws: white vertices and the luminance as light level.
		ASSERT_TRUE(ParseDrawTags(list, &tex, parms, DrawKindTexture, 10, 10, DTAG_Indexed, 1, DTAG_Color,
		                          int(0xFF808080), TAG_DONE));
		list.AddTexture(&tex, parms);
		EXPECT_EQ(list.Vertices.Last().color0, 0xFFFFFFFFu);
		// The weights add up to 257, so a grey of 128 gives 128 * 257 = 32896, and shifted right
		// by 8 that is 128 again.
		EXPECT_EQ(list.Commands.Last().LightLevel, (128 * 143 + 128 * 77 + 128 * 37) >> 8);
		// A fuzz style draws as a black stencil at 0.3 and keeps the caller's style.
		ASSERT_TRUE(
		    ParseDrawTags(list, &tex, parms, DrawKindTexture, 10, 10, DTAG_LegacyRenderStyle, 2, TAG_DONE));
		list.AddTexture(&tex, parms);
		EXPECT_EQ(list.Commands.Last().DrawMode, TM_STENCIL);
		EXPECT_EQ(list.Commands.Last().Style, LegacyRenderStyle(2));
		// The alpha byte is 0.3 * 255 = 76.5, truncated to 76. The style checked above stays the
		// fuzz style; the draw mode and the vertex colour carry the change.
		EXPECT_EQ(list.Vertices.Last().color0, MakePal(int(0.3f * 255), 0, 0, 0));

		// Fill modes 4 and above exchange the second and third vertex's coordinates.
		list.ClearCommands();
		list.OffsetX = 0;
		list.AddFlatFill(0, 0, 64, 32, &tex, 1, 1, 0xFFFFFFFF, 1);
		list.AddFlatFill(0, 0, 64, 32, &tex, 4, 1, 0xFFFFFFFF, 1);
		// A fill of 64 by 32 with a texture of 32 by 16 repeats it twice each way, hence
		// coordinates of 0 and 2. Vertices 5 and 6 are the second and third of the second fill.
		EXPECT_FLOAT_EQ(list.Vertices[1].u, 0);
		EXPECT_FLOAT_EQ(list.Vertices[1].v, 2);
		EXPECT_FLOAT_EQ(list.Vertices[5].u, 0);
		EXPECT_FLOAT_EQ(list.Vertices[5].v, 2);
		EXPECT_FLOAT_EQ(list.Vertices[6].u, 2);
		EXPECT_FLOAT_EQ(list.Vertices[6].v, 0);
		// A polygon fan: three points one triangle, two points none.
		const float tri[3][2] = {{0, 0}, {10, 0}, {0, 10}};
		// The list still holds the fills, so the test measures how far the index count grows and
		// not the count itself.
		unsigned before = list.Indices.Size();
		list.AddPoly(&tex, tri, 3, 0, 0, 1, 1, 0, 0xFFFFFFFF, 0, 0, 0, nullptr, 0);
		EXPECT_EQ(list.Indices.Size() - before, 3u);
		before = list.Indices.Size();
		list.AddPoly(&tex, tri, 2, 0, 0, 1, 1, 0, 0xFFFFFFFF, 0, 0, 0, nullptr, 0);
		EXPECT_EQ(list.Indices.Size(), before) << "a two-point polygon has no triangle";
	}

	TEST_F(DrawListTest, SetColorOverlayPremultipliesAndDimsTheVertex)
	{
		// The overlay starts at 1 so that the 0 expected below must have been written by the call.
		uint32_t vertex = 0, overlay = 1;
		list.SetColorOverlay(0x00FF0000, 1.f, vertex, overlay);
		EXPECT_EQ(overlay, 0u);
		EXPECT_EQ(vertex, 0xFFFFFFFFu);
		// Black at half alpha has nothing to add, so the overlay is 0 again; such a colour can
		// work just by dimming the vertex.
		list.SetColorOverlay(0x80000000, 0.5f, vertex, overlay);
		EXPECT_EQ(overlay, 0u);
		list.SetColorOverlay(0x80FF8000, 1.f, vertex, overlay);
		// The alpha 128 is rescaled to parts of 256: 32768 / 255 truncates to 128. Red becomes 255
		// * 128 >> 8 = 127 and green 128 * 128 >> 8 = 64, which is the premultiplied overlay.
		const int k = 128 * 256 / 255;
		EXPECT_EQ(overlay, MakePal(0, (255 * k) >> 8, (128 * k) >> 8, 0));
		// The vertex keeps the rest, 256 - 128 = 128 parts of 256, so white at full light falls to
		// 127 in each colour while its alpha stays 255.
		EXPECT_EQ(vertex, MakePal(255, 127, 127, 127));
	}

	// One tag row in both forms: the native call and the script slots must fill equal records.
	struct TagRow
	{
		const char *what;
		int kind;
		std::function<bool(FDrawList2D &, FGameTexture *, FDrawParams &)> native;
		// The slots hold tags and values in one flat row. `types` runs parallel to them, one entry
		// per slot, tags included: 0 for an integer and 1 for a double.
		std::vector<VMValue> slots;
		std::vector<uint8_t> types;
	};

	// Runs the script form on a row of slots. The vectors are copies that live until the call
	// returns, so the pointers in `args` stay good throughout. A row needs no closing TAG_DONE, as
	// running out of slots ends the list.
	bool Script(FDrawList2D &list, FGameTexture *tex, FDrawParams &parms, int kind,
	            std::vector<VMValue> slots, std::vector<uint8_t> types, bool localize = false)
	{
		FDrawTagArgs args{slots.data(), 0, int(slots.size()), types.data()};
		// The first tag is fetched before the parser is called and passed to it; the parser reads
		// on from the slot after it. The position 10, 20 must match the one in the native rows.
		const int first = args.GetTag();
		return ParseDrawTagListScript(list, tex, parms, kind, 10, 20, 1.0, 0xFFFFFFFF, localize, first, args);
	}

	// Compares exactly, even the floating-point fields, since both forms should do the same
	// arithmetic. A row whose tag sets a field not listed here proves nothing about it until that
	// field is added.
	void ExpectSameParams(const FDrawParams &a, const FDrawParams &b, const char *what)
	{
		SCOPED_TRACE(what);
		EXPECT_EQ(a.Style, b.Style);
		EXPECT_EQ(a.Alpha, b.Alpha);
		EXPECT_EQ(a.FillColor, b.FillColor);
		EXPECT_EQ(a.FsScaleMode, b.FsScaleMode);
		EXPECT_EQ(a.VirtWidth, b.VirtWidth);
		EXPECT_EQ(a.VirtHeight, b.VirtHeight);
		EXPECT_EQ(a.X, b.X);
		EXPECT_EQ(a.Y, b.Y);
		EXPECT_EQ(a.DestWidth, b.DestWidth);
		EXPECT_EQ(a.DestHeight, b.DestHeight);
		EXPECT_EQ(a.CleanMode, b.CleanMode);
		EXPECT_EQ(a.ShadowColor, b.ShadowColor);
		EXPECT_EQ(a.AlphaChannel, b.AlphaChannel);
		EXPECT_EQ(a.ClipRight, b.ClipRight);
	}

	TEST_F(DrawListTest, TagRowsGiveEqualParametersInBothForms)
	{
		const VMValue half(0.5);
		// The checks after the loop pick rows by index, 0 to 8 in this order, so new rows belong
		// at the end.
		const std::vector<TagRow> rows = {
		    {"alpha 0.5",
		     DrawKindTexture,
		     [](FDrawList2D &l, FGameTexture *t, FDrawParams &p)
		     { return ParseDrawTags(l, t, p, DrawKindTexture, 10, 20, DTAG_Alpha, 0.5, TAG_DONE); },
		     {VMValue(int(DTAG_Alpha)), half},
		     {0, 1}},
		    {"alpha 0.5 fill colour",
		     DrawKindTexture,
		     [](FDrawList2D &l, FGameTexture *t, FDrawParams &p)
		     {
			     return ParseDrawTags(l, t, p, DrawKindTexture, 10, 20, DTAG_Alpha, 0.5, DTAG_FillColor,
			                          0x123456, TAG_DONE);
		     },
		     {VMValue(int(DTAG_Alpha)), half, VMValue(int(DTAG_FillColor)), VMValue(0x123456)},
		     {0, 1, 0, 0}},
		    {"alpha channel",
		     DrawKindTexture,
		     [](FDrawList2D &l, FGameTexture *t, FDrawParams &p)
		     {
			     return ParseDrawTags(l, t, p, DrawKindTexture, 10, 20, DTAG_Alpha, 0.5, DTAG_FillColor,
			                          0x123456, DTAG_AlphaChannel, 1, TAG_DONE);
		     },
		     {VMValue(int(DTAG_Alpha)), half, VMValue(int(DTAG_FillColor)), VMValue(0x123456),
		      VMValue(int(DTAG_AlphaChannel)), VMValue(1)},
		     {0, 1, 0, 0, 0, 0}},
		    {"fill colour -1",
		     DrawKindTexture,
		     [](FDrawList2D &l, FGameTexture *t, FDrawParams &p)
		     { return ParseDrawTags(l, t, p, DrawKindTexture, 10, 20, DTAG_FillColor, -1, TAG_DONE); },
		     {VMValue(int(DTAG_FillColor)), VMValue(-1)},
		     {0, 0}},
		    {"shadow alpha",
		     DrawKindTexture,
		     [](FDrawList2D &l, FGameTexture *t, FDrawParams &p) {
			     // The shadow alpha tag takes no value: the next argument is already another tag.
			     // Were a value read here, the shadow colour tag would be swallowed and 7 taken
			     // for a tag.
			     return ParseDrawTags(l, t, p, DrawKindTexture, 10, 20, DTAG_ShadowAlpha, DTAG_ShadowColor, 7,
			                          TAG_DONE);
		     },
		     {VMValue(int(DTAG_ShadowAlpha)), VMValue(int(DTAG_ShadowColor)), VMValue(7)},
		     {0, 0, 0}},
		    {"fullscreen scale 1002",
		     DrawKindTexture,
		     [](FDrawList2D &l, FGameTexture *t, FDrawParams &p) {
			     return ParseDrawTags(l, t, p, DrawKindTexture, 10, 20, DTAG_FullscreenScale, 1002, TAG_DONE);
		     },
		     {VMValue(int(DTAG_FullscreenScale)), VMValue(1002)},
		     {0, 0}},
		    {"fullscreen scale 9",
		     DrawKindTexture,
		     [](FDrawList2D &l, FGameTexture *t, FDrawParams &p)
		     { return ParseDrawTags(l, t, p, DrawKindTexture, 10, 20, DTAG_FullscreenScale, 9, TAG_DONE); },
		     {VMValue(int(DTAG_FullscreenScale)), VMValue(9)},
		     {0, 0}},
		    {"fullscreen scale 5",
		     DrawKindTexture,
		     [](FDrawList2D &l, FGameTexture *t, FDrawParams &p)
		     { return ParseDrawTags(l, t, p, DrawKindTexture, 10, 20, DTAG_FullscreenScale, 5, TAG_DONE); },
		     {VMValue(int(DTAG_FullscreenScale)), VMValue(5)},
		     {0, 0}},
		    {"clip right beyond the list",
		     DrawKindTexture,
		     [](FDrawList2D &l, FGameTexture *t, FDrawParams &p)
		     { return ParseDrawTags(l, t, p, DrawKindTexture, 10, 20, DTAG_ClipRight, 5000, TAG_DONE); },
		     {VMValue(int(DTAG_ClipRight)), VMValue(5000)},
		     {0, 0}},
		};
		for (const TagRow &row : rows)
		{
			FDrawParams native, script;
			ASSERT_TRUE(row.native(list, &tex, native)) << row.what;
			ASSERT_TRUE(Script(list, &tex, script, row.kind, row.slots, row.types)) << row.what;
			ExpectSameParams(native, script, row.what);
		}

		// One record serves all the rows below, so these checks also need each parse to start it
		// afresh: the alpha of 0.5 from row 2 must not reach the style of row 3.
		FDrawParams p;
		ASSERT_TRUE(rows[0].native(list, &tex, p));
		// The style follows from the tags taken together: alpha alone gives 6, alpha with a fill
		// colour 9, and the alpha channel on top of both 8.
		EXPECT_EQ(p.Style, LegacyRenderStyle(6)) << "Translucent";
		ASSERT_TRUE(rows[1].native(list, &tex, p));
		EXPECT_EQ(p.Style, LegacyRenderStyle(9)) << "TranslucentStencil";
		ASSERT_TRUE(rows[2].native(list, &tex, p));
		EXPECT_EQ(p.Style, LegacyRenderStyle(8)) << "Shaded";
		ASSERT_TRUE(rows[3].native(list, &tex, p));
		EXPECT_EQ(p.Style, LegacyRenderStyle(1)) << "-1 is no fill colour";
		EXPECT_EQ(p.FillColor & 0xFFFFFF, 0xFFFFFFu);
		ASSERT_TRUE(rows[4].native(list, &tex, p));
		EXPECT_EQ(p.ShadowColor, 7);
		ASSERT_TRUE(rows[5].native(list, &tex, p));
		// Of the three scale values, 1002 turns into mode 3, 9 into -1 and 5 stays as it is. In
		// each case the virtual width is the list's own 640.
		EXPECT_EQ(p.FsScaleMode, 3);
		EXPECT_EQ(p.VirtWidth, 640);
		EXPECT_EQ(p.VirtHeight, 400);
		ASSERT_TRUE(rows[6].native(list, &tex, p));
		EXPECT_EQ(p.FsScaleMode, -1);
		EXPECT_EQ(p.VirtWidth, 640) << "the viewport's width";
		ASSERT_TRUE(rows[7].native(list, &tex, p));
		EXPECT_EQ(p.FsScaleMode, 5);
		EXPECT_EQ(p.VirtWidth, 640);
		ASSERT_TRUE(rows[8].native(list, &tex, p));
		// The requested edge of 5000 is cut back to the width of the list.
		EXPECT_EQ(p.ClipRight, 640);
	}

	TEST_F(DrawListTest, HudRulesPutANegativeXFromTheRightEdge)
	{
		FDrawParams p;
		ASSERT_TRUE(ParseDrawTags(list, &other, p, DrawKindTexture, -10, 20, DTAG_HUDRules, 0, TAG_DONE));
		// With the value 0 a negative x counts back from the right edge: 640 - 10 = 630.
		EXPECT_DOUBLE_EQ(p.X, 630);
		ASSERT_TRUE(ParseDrawTags(list, &other, p, DrawKindTexture, -10, -20, DTAG_HUDRules, 1, TAG_DONE));
		// With the value 1 x counts from the middle, 320 - 10 = 310, while a negative y counts
		// from the bottom, 400 - 20 = 380.
		EXPECT_DOUBLE_EQ(p.X, 310);
		EXPECT_DOUBLE_EQ(p.Y, 380);
	}

	TEST_F(DrawListTest, CancelledAndRefusedDraws)
	{
		FDrawParams p;
		// Text takes none of the texture-only tags.
		EXPECT_FALSE(ParseDrawTags(list, nullptr, p, DrawKindText, 0, 0, DTAG_DestWidth, 10, TAG_DONE));
		EXPECT_FALSE(ParseDrawTags(list, nullptr, p, DrawKindText, 0, 0, DTAG_LeftOffset, 1, TAG_DONE));
		EXPECT_FALSE(ParseDrawTags(list, nullptr, p, DrawKindText, 0, 0, DTAG_Rotate, 5.0, TAG_DONE));
		// The texture kind needs a texture, whereas the text calls above pass null by design and
		// are refused for their tags.
		EXPECT_FALSE(ParseDrawTags(list, nullptr, p, DrawKindTexture, 0, 0, TAG_DONE));
		// A position far beyond the list cancels the draw while parsing, so false can also mean
		// that there is nothing to show.
		EXPECT_FALSE(ParseDrawTags(list, &tex, p, DrawKindTexture, 20000, 0, TAG_DONE));
		// Left and right clip at the same 50 leave an empty rectangle, which cancels the draw too.
		EXPECT_FALSE(ParseDrawTags(list, &tex, p, DrawKindTexture, 0, 0, DTAG_ClipLeft, 50, DTAG_ClipRight,
		                           50, TAG_DONE));
		EXPECT_FALSE(ParseDrawTags(list, nullptr, p, DrawKindFill, 0, 0, DTAG_Fullscreen, 1, TAG_DONE));
		// An unknown tag skips one value.
		EXPECT_TRUE(
		    ParseDrawTags(list, &tex, p, DrawKindTexture, 0, 0, 12345, 99, DTAG_Alpha, 0.25, TAG_DONE));
		EXPECT_FLOAT_EQ(p.Alpha, 0.25f);
		// The list's own clip rectangle narrows every draw.
		list.ClipLeft = 100;
		list.ClipTop = 0;
		list.ClipWidth = 50;
		list.ClipHeight = 50;
		// The quad spans x from -4 to 28, left of this clip, and the parse succeeds all the same:
		// true does not promise visible pixels. The right edge below is 100 + 50 = 150.
		EXPECT_TRUE(ParseDrawTags(list, &tex, p, DrawKindTexture, 0, 0, TAG_DONE));
		EXPECT_EQ(p.ClipLeft, 100);
		EXPECT_EQ(p.ClipRight, 150);
		// Bottom320x200 with 0 still sets the bottom flag.
		list.ClipWidth = -1;
		// A clip width of -1 switches the list's own rectangle off again, so just the tag is
		// tested here.
		EXPECT_TRUE(ParseDrawTags(list, &tex, p, DrawKindTexture, 0, 0, DTAG_Bottom320x200, 0, TAG_DONE));
		EXPECT_TRUE(p.VirtBottom);
		EXPECT_EQ(p.VirtWidth, 640);
	}

	TEST_F(DrawListTest, ScriptListsWithWrongValuesAbort)
	{
		FDrawParams p;
		const VMValue f(1.5);
		try
		{
			// The colour tag wants an integer and its slot is marked as a double. There is no
			// conversion in this direction, unlike the integer for a scale at the end of the test.
			Script(list, &tex, p, DrawKindTexture, {VMValue(int(DTAG_Color)), f}, {0, 1});
			FAIL() << "no abort";
		}
		catch (CVMAbortException &e)
		{
			// The text is searched for inside the message, so whatever else the exception reports
			// does not matter.
			EXPECT_NE(std::string(e.what()).find("Invalid parameter in draw function, int expected"),
			          std::string::npos)
			    << e.what();
		}
		try
		{
			// Here the tag itself is refused, although its value has the integer type.
			Script(list, &tex, p, DrawKindTexture, {VMValue(int(DTAG_SpecialColormap)), VMValue(0)}, {0, 0});
			FAIL() << "no abort";
		}
		catch (CVMAbortException &e)
		{
			EXPECT_NE(std::string(e.what()).find("Invalid tag in draw function"), std::string::npos)
			    << e.what();
		}
		// A missing value reads as 0 and ends the list; the localize default is the caller's.
		ASSERT_TRUE(Script(list, &tex, p, DrawKindTexture, {VMValue(int(DTAG_Alpha))}, {0}, true));
		EXPECT_FLOAT_EQ(p.Alpha, 0.f);
		EXPECT_TRUE(p.Localize);
		// An integer where a double is wanted is converted.
		ASSERT_TRUE(Script(list, &tex, p, DrawKindTexture, {VMValue(int(DTAG_ScaleX)), VMValue(2)}, {0, 0}));
		EXPECT_DOUBLE_EQ(p.PatchScaleX, 2);
	}

	// Sets a console variable for the length of a block and puts the old text back at its end,
	// also when a failed ASSERT leaves the test early. The name must be a registered variable,
	// because the pointer is used without a check.
	struct CVarScope
	{
		// Must be declared before `saved`: members are initialised in this order, and the old text
		// is read through this pointer.
		FBaseCVar *var;
		FString saved;
		CVarScope(const char *name, const char *value)
		    : var(FindConsoleVariable(name)), saved(var->GetValueText(0))
		{
			var->SetValue(value);
		}
		~CVarScope() { var->SetValue(saved.GetText()); }
	};

	TEST_F(DrawListTest, ScreenGeometryNumbers)
	{
		{
			// The inner block ends before the checks below, so they run with the variable's former
			// value. The forced ratio is 4:3, while `truer` still reports the real 1920 / 1080.
			CVarScope aspect("vid_aspect", "3");
			float truer = 0;
			EXPECT_FLOAT_EQ(V_GetActiveAspectRatio(1920, 1080, &truer), 1.3333334f);
			EXPECT_FLOAT_EQ(truer, 1.7777778f);
		}
		FDrawList2D d;
		d.Begin(1280, 720);
		// A request of 0 leaves the choice to the screen size: 1 here, 3 at 2560 by 1440. The
		// request of 10 further down is limited to 6.
		EXPECT_EQ(V_GetUIScale(d, 0), 1);
		d.Begin(2560, 1440);
		EXPECT_EQ(V_GetUIScale(d, 0), 3);
		d.Begin(1920, 1080);
		EXPECT_EQ(V_GetUIScale(d, 10), 6);
		EXPECT_EQ(V_GetConsoleScale(d, 3), 2);
		d.Begin(3840, 2160);
		EXPECT_EQ(V_GetConsoleScale(d, 0), 3);

		d.Begin(1920, 1080);
		double x = 0, y = 0, w = 320, h = 200;
		// The four coordinates are changed in place, so they have to be set anew before each call.
		// A 4:3 picture 1080 high is 1440 wide, and centring it leaves (1920 - 1440) / 2 = 240 on
		// the left.
		d.VirtualToRealCoords(x, y, w, h, 320, 200, false, true);
		EXPECT_NEAR(x, 240, 1e-9);
		EXPECT_NEAR(w, 1440, 1e-9);
		EXPECT_NEAR(y, 0, 1e-9);
		EXPECT_NEAR(h, 1080, 1e-9);

		DoubleRect r;
		d.Begin(1024, 1024);
		// The scale is set by a 320-wide picture filling the screen: 1024 / 320 = 3.2, so 426
		// becomes 1363.2. Centred, it starts at (1024 - 1363.2) / 2 = -169.6 and overhangs both
		// sides; the height of 768 leaves 128 above.
		GetFullscreenRect(d, 426, 200, 3, &r);
		EXPECT_NEAR(r.width, 1363.2, 1e-9);
		EXPECT_NEAR(r.height, 768, 1e-9);
		EXPECT_NEAR(r.left, -169.6, 1e-9);
		EXPECT_NEAR(r.top, 128, 1e-9);
		GetFullscreenRect(d, 320, 200, 3, &r);
		EXPECT_NEAR(r.width, 1024, 1e-9) << "below 1.4 the 4:3 mode fits";
		d.Begin(1920, 1080);
		GetFullscreenRect(d, 320, 200, 0, &r);
		EXPECT_NEAR(r.width, 1440, 1e-4) << "the screen ratio is single precision";
		EXPECT_NEAR(r.left, 240, 1e-4);

		int cx = 0, cy = 0;
		V_CalcCleanScale(320, 200, 1920, 1080, &cx, &cy);
		// Both factors are equal and smaller than the plain quotients 1920 / 320 = 6 and 1080 /
		// 200 = 5.4 would allow.
		EXPECT_EQ(cx, 4);
		EXPECT_EQ(cy, 4);
		EXPECT_EQ(V_AspectBaseHeight(1.3333334f), 600);
		// From 4:3 to 16:9 the ratio grows by 4/3, so both numbers shrink to three quarters: 600
		// to 450 and 48 to 36.
		EXPECT_EQ(V_AspectBaseHeight(1.7777778f), 450);
		EXPECT_EQ(V_AspectMultiplier(1.3333334f), 48);
		EXPECT_EQ(V_AspectMultiplier(1.7777778f), 36);

		// No virtual size: the input comes back, never a NaN.
		x = 5, y = 6, w = 7, h = 8;
		d.VirtualToRealCoords(x, y, w, h, 0, 200, false, true);
		EXPECT_EQ(x, 5);
		EXPECT_EQ(w, 7);
		{
			CVarScope wide("vid_allowtrueultrawide", "0");
			d.Begin(3440, 1440);
			x = 0, y = 0, w = 320, h = 200;
			d.VirtualToRealCoords(x, y, w, h, 320, 200, false, true);
			// The screen's own ratio is about 2.39. With the variable at 0 the expected width is
			// worked out from the base width for 16:9 instead.
			EXPECT_NEAR(w, 3440.0 * 960 / (320 * V_AspectBaseWidth(1.7777778f)) * 320, 1e-6);
		}
	}

} // namespace

namespace
{

	TEST_F(DrawListTest, ClipRectFillsDimsAndFrames)
	{
		// The part left of and above the screen is taken off the size, 100 - 10 = 90, and the
		// rectangle is not pushed inwards at full size.
		SetClipRect(list, -10, -10, 100, 100);
		int x, y, w, h;
		GetClipRect(list, &x, &y, &w, &h);
		EXPECT_EQ(x, 0);
		EXPECT_EQ(y, 0);
		EXPECT_EQ(w, 90);
		EXPECT_EQ(h, 90);
		FDrawList2D big;
		big.Begin(1920, 1080);
		// A rectangle wholly off the screen is pulled to the far corner with size 0, so the size
		// does not go negative.
		SetClipRect(big, 5000, 5000, 10, 10);
		GetClipRect(big, &x, &y, &w, &h);
		EXPECT_EQ(x, 1920);
		EXPECT_EQ(y, 1080);
		EXPECT_EQ(w, 0);
		EXPECT_EQ(h, 0);

		// Under a clip of (10, 10, 20, 30) a 100 × 100 fill becomes 20 × 30 at (10, 10).
		SetClipRect(list, 10, 10, 20, 30);
		FillRect(list, 0, 0, 100, 100, -1, 0x123456);
		ASSERT_EQ(list.Vertices.Size(), 4u);
		EXPECT_FLOAT_EQ(list.Vertices[0].x, 10);
		EXPECT_FLOAT_EQ(list.Vertices[3].x, 30);
		EXPECT_FLOAT_EQ(list.Vertices[3].y, 40);
		// The colour is given without alpha and is drawn opaque.
		EXPECT_EQ(list.Vertices[0].color0, 0xFF123456u);
		ClearClipRect(list);
		EXPECT_EQ(list.ClipWidth, -1);

		// Dim: nothing for 0, opaque above 1, 127 for a half; styles outside the table draw nothing.
		list.ClearCommands();
		Dim(list, 0xFF0000, 0, 0, 10, 10, 0.f, 6);
		EXPECT_EQ(list.Vertices.Size(), 0u);
		Dim(list, 0xFF0000, 0, 0, 10, 10, 2.f, 6);
		EXPECT_EQ(list.Vertices.Last().color0, 0xFFFF0000u);
		Dim(list, 0xFF0000, 0, 0, 10, 10, 0.5f, 7);
		// Half of 255 is 127.5, truncated to 127, or 0x7F; the amount of 2 above was held at 0xFF.
		EXPECT_EQ(list.Vertices.Last().color0, 0x7FFF0000u);
		EXPECT_EQ(list.Commands.Last().Style, LegacyRenderStyle(7));
		// The amount is a visible 0.5 in both calls, so just the style number can be what stops
		// them.
		const unsigned before = list.Vertices.Size();
		Dim(list, 0xFF0000, 0, 0, 10, 10, 0.5f, 19);
		Dim(list, 0xFF0000, 0, 0, 10, 10, 0.5f, -1);
		EXPECT_EQ(list.Vertices.Size(), before);

		// A frame of thickness -1 on a 1080-high screen is 2 thick; on a 300-high one 0.
		big.ClearCommands();
		DrawLineFrame(big, 0xFFFFFFFF, 100, 100, 50, 20, -1);
		// Four sides of one quad each make 16 vertices. The frame lies outside its rectangle: with
		// a thickness of 2, the edges at 100 move out to 98.
		ASSERT_EQ(big.Vertices.Size(), 16u);
		EXPECT_FLOAT_EQ(big.Vertices[0].y, 98);
		EXPECT_FLOAT_EQ(big.Vertices[4].x, 98);
		FDrawList2D small;
		small.Begin(400, 300);
		DrawLineFrame(small, 0xFFFFFFFF, 100, 100, 50, 20, -1);
		EXPECT_FLOAT_EQ(small.Vertices[0].y, small.Vertices[1].y) << "thickness 0";
	}

} // namespace
