// Text flow layout over a canvas whose every byte is 10 units wide and whose font is 8 up and 2
// down, so that the expected lines and positions can be worked out by hand.
#include "widgets/core/textflowlayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	// Stands in for a real canvas: it records the text and the filled boxes in the order they are
	// drawn, and ignores colours, fonts, clips and the origin.
	class GridCanvas final : public Canvas
	{
	public:
		struct Call
		{
			std::string text;
			double x, y;
		};
		std::vector<Call> drawn;
		std::vector<Rect> fills;

		void Begin(const Colorf &) override {}
		void End() override {}
		Point GetOrigin() override { return {}; }
		void SetOrigin(const Point &) override {}
		void PushClip(const Rect &) override {}
		void PopClip() override {}
		void FillRect(const Rect &box, const Colorf &) override { fills.push_back(box); }
		void DrawLine(const Point &, const Point &, const Colorf &) override {}
		// The overloads that take a font end up here, so one list holds all the text whichever of
		// them the layout calls.
		void DrawText(const Point &pos, const Colorf &, const std::string &text) override
		{
			drawn.push_back({text, pos.x, pos.y});
		}
		// Counts bytes and not characters, so the expected numbers hold for ASCII text only.
		Rect MeasureText(const std::string &text) override { return {0, 0, 10.0 * text.size(), 10}; }
		VerticalTextPosition VerticalTextAlign() override { return {0, 8, 10}; }
		void DrawText(const std::shared_ptr<Font> &, const Point &pos, const std::string &text,
		              const Colorf &color) override
		{
			DrawText(pos, color, text);
		}
		void DrawTextWithBox(const std::shared_ptr<Font> &, const Point &pos, const Rect &,
		                     const std::string &text, const Colorf &color) override
		{
			DrawText(pos, color, text);
		}
		Rect MeasureText(const std::shared_ptr<Font> &, const std::string &text) override
		{
			return MeasureText(text);
		}
		// With 8 above the baseline and a line height of 10, the baselines of full lines fall at
		// 8, 18 and 28, the y values in the cases below.
		FontMetrics GetFontMetrics(const std::shared_ptr<Font> &) override { return {8, 2, 0, 10}; }
		int GetCharacterIndex(const std::shared_ptr<Font> &, const std::string &, const Point &) override
		{
			return 0;
		}
		void DrawImage(const std::shared_ptr<Image> &, const Point &) override {}
	};

	struct LayoutCase
	{
		std::string text;
		double width;
		TextFlowAlignment alignment;
		std::vector<std::string> drawn; // "text@x,y" per piece, in order
	};

	TEST(TextFlowLayout, LinesBreakAtWordsAndAlignWithoutTrailingBlanks)
	{
		// Blanks at the end of a line may hang over its edge: in 55 units "ab cd " takes 60, yet
		// its last space stays at 50 and "ef" moves down. Right alignment leaves them out as well,
		// so "a" ends at 100 and its blanks follow. A word wider than the line is not split, a tab
		// does wrap, and the empty line between two line feeds takes no height.
		const LayoutCase cases[] = {
		    {"a\n\nb", 100, TextFlowAlignment::Left, {"a@0,8", "b@0,18"}},
		    {"ab cd ef", 55, TextFlowAlignment::Left, {"ab@0,8", " @20,8", "cd@30,8", " @50,8", "ef@0,18"}},
		    {"a  ", 100, TextFlowAlignment::Right, {"a@90,8", "  @100,8"}},
		    {"ab", 100, TextFlowAlignment::Center, {"ab@40,8"}},
		    {"abcdefgh ij", 50, TextFlowAlignment::Left, {"abcdefgh@0,8", " @80,8", "ij@0,18"}},
		    {"a\tb", 15, TextFlowAlignment::Left, {"a@0,8", "\t@0,18", "b@0,28"}},
		    // Six items on the first line, 5 units to spare: item j moves j units; the last line stays.
		    {"a b c d",
		     55,
		     TextFlowAlignment::Justify,
		     {"a@0,8", " @11,8", "b@22,8", " @33,8", "c@44,8", " @55,8", "d@0,18"}},
		};
		for (const LayoutCase &c : cases)
		{
			GridCanvas canvas;
			TextFlowLayout layout;
			// A null font will do, since the grid canvas measures every font alike.
			layout.AddText(c.text, nullptr);
			layout.SetAlignment(c.alignment);
			// Layout fixes the positions that Draw uses, so it comes after the text and the
			// alignment are set.
			layout.Layout(&canvas, c.width);
			layout.Draw(&canvas);
			std::vector<std::string> drawn;
			for (const auto &call : canvas.drawn)
				drawn.push_back(call.text + "@" + std::to_string(int(call.x)) + "," +
				                std::to_string(int(call.y)));
			EXPECT_EQ(drawn, c.drawn) << c.text;
		}
	}

	TEST(TextFlowLayout, SizesBaselinesAndHits)
	{
		GridCanvas canvas;
		TextFlowLayout empty;
		// Even without text the position shows in the bounding box, while a hit test finds no item
		// and gives the id -1.
		empty.SetPosition({3, 4});
		empty.Layout(&canvas, 100);
		const Rect none = empty.GetBoundingBox();
		EXPECT_EQ(none.x, 3);
		EXPECT_EQ(none.width, 0);
		EXPECT_EQ(empty.HitTest(&canvas, {5, 5}).kind, TextFlowHitKind::None);
		EXPECT_EQ(empty.HitTest(&canvas, {5, 5}).id, -1);

		TextFlowLayout layout;
		// The two runs have different ids but share a line, 20 + 10 + 20 = 50 wide, so the hits
		// below show which run a point belongs to.
		layout.AddText("ab ", nullptr, {1, 1, 1, 1}, 7);
		layout.AddText("cd\n", nullptr, {1, 1, 1, 1}, 9);
		layout.Layout(&canvas, 100);
		EXPECT_EQ(layout.GetSize().width, 50) << "the second run continues the first line";
		EXPECT_EQ(layout.GetSize().height, 10) << "the final empty line has height 0";
		EXPECT_EQ(layout.GetFirstBaseline(), 8);
		EXPECT_EQ(layout.GetLastBaseline(), 10) << "the last line is the empty one after the line feed";
		// x 35 falls in "cd", which spans 30 to 50. 60 is past the end of the line, and y 50 is
		// below all the lines.
		EXPECT_EQ(layout.HitTest(&canvas, {35, 5}).id, 9);
		EXPECT_EQ(layout.HitTest(&canvas, {35, 5}).kind, TextFlowHitKind::Inside);
		EXPECT_EQ(layout.HitTest(&canvas, {60, 5}).kind, TextFlowHitKind::Right);
		EXPECT_EQ(layout.HitTest(&canvas, {5, 50}).kind, TextFlowHitKind::Below);
		EXPECT_EQ(layout.GetRectsForId(7).size(), 2u) << "a word and its space";

		// Covers bytes 1, 2 and 3: the b, the space and the c. The end, 4, is not included. Each
		// byte is 10 wide, so the fills start at 10, 20 and 30.
		layout.SetSelection(1, 4);
		canvas.drawn.clear();
		layout.Draw(&canvas);
		ASSERT_EQ(canvas.fills.size(), 3u) << "one selection fill in each of the three pieces it covers";
		EXPECT_EQ(canvas.fills[0].x, 10);
		EXPECT_EQ(canvas.fills[2].x, 30);
		EXPECT_EQ(canvas.fills[2].width, 10);
		// A word that is partly selected is drawn in two parts, which turns the three items into
		// five pieces.
		EXPECT_EQ(canvas.drawn.size(), 5u) << "a, b selected, the selected space, c selected, d";

		TextFlowLayout caret;
		caret.AddText("ab", nullptr);
		caret.ShowCursor();
		// Position 2 is behind both bytes of "ab", at the very end of the text, where no item is
		// left to carry the cursor.
		caret.SetCursorPosition(2);
		caret.Layout(&canvas, 100);
		// The canvas is used again and still holds the three selection fills, so they are dropped
		// before the cursor's fill is counted.
		canvas.fills.clear();
		caret.Draw(&canvas);
		ASSERT_EQ(canvas.fills.size(), 1u);
		EXPECT_EQ(canvas.fills[0].x, 20) << "after the last text item";
		EXPECT_EQ(canvas.fills[0].width, 1);
		EXPECT_EQ(canvas.fills[0].height, 10);
	}
} // namespace
