// The basic controls driven through their window's input, under SDL's dummy video driver.
#include "widgets/controls/checkboxlabel.h"
#include "widgets/controls/imagebox.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/controls/scrollbar.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/image.h"
#include "widgets/core/widgetresources.h"
#include "widgets/core/widgetstyle.h"

#include <gtest/gtest.h>

#include "widgetfixture.h"

#include <SDL.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace
{
	// A top-level widget whose input and paint handlers are made public by the using declarations,
	// so a test can call them as the native window would. The constructor reports a geometry
	// change itself, before any child is added.
	class ControlWindow : public Widget
	{
	public:
		ControlWindow() : Widget(nullptr, WidgetKind::Window) { OnWindowGeometryChanged(); }
		using Widget::OnWindowKeyDown;
		using Widget::OnWindowKeyUp;
		using Widget::OnWindowMouseDown;
		using Widget::OnWindowMouseMove;
		using Widget::OnWindowMouseUp;
		using Widget::OnWindowPaint;
	};

	// Tests create their controls as children of window and never delete them; deleting the window
	// in TearDown comes before the base fixture is taken down.
	class Controls : public widgettest::WidgetFixture
	{
	protected:
		void SetUp() override
		{
			WidgetFixture::SetUp();
			window = new ControlWindow();
		}
		void TearDown() override
		{
			delete window;
			WidgetFixture::TearDown();
		}
		uint32_t PixelAt(int x, int y) { return widgettest::PixelAt(window, x, y); }
		ControlWindow *window = nullptr;
	};

	TEST_F(Controls, PushButtonClicksOnlyOnAReleaseOverItsPress)
	{
		auto *button = new PushButton(window);
		button->SetFrameGeometry(10, 10, 100, 30);
		int clicks = 0;
		button->OnClick = [&] { clicks++; };

		// (20, 20) lies inside the button, which covers 10 to 110 across and 10 to 40 down; (200,
		// 150) lies outside it.
		window->OnWindowMouseMove({20, 20});
		EXPECT_EQ(button->GetStyleState(), "hover");
		window->OnWindowMouseDown({20, 20}, KeyLeftMouse);
		EXPECT_EQ(button->GetStyleState(), "down");
		// Leaving the button drops the press for good, so coming back can't complete it.
		window->OnWindowMouseMove({200, 150});
		EXPECT_EQ(button->GetStyleState(), "");
		window->OnWindowMouseMove({20, 20});
		EXPECT_EQ(button->GetStyleState(), "hover") << "coming back shows hover, not down";
		window->OnWindowMouseUp({20, 20}, KeyLeftMouse);
		EXPECT_EQ(clicks, 0) << "press, leave, return, release: no click";

		window->OnWindowMouseDown({20, 20}, KeyRightMouse);
		window->OnWindowMouseUp({20, 20}, KeyRightMouse);
		EXPECT_EQ(clicks, 1) << "any mouse button presses it";

		// The codes are Space, Enter and A. Each of the first two adds a click to the one already
		// counted, which makes 3.
		window->OnWindowKeyDown(32);
		window->OnWindowKeyUp(32);
		window->OnWindowKeyDown(13);
		window->OnWindowKeyUp(13);
		window->OnWindowKeyDown(65);
		window->OnWindowKeyUp(65);
		EXPECT_EQ(clicks, 3) << "Space and Enter click once each, other keys not at all";
		EXPECT_EQ(button->GetPreferredHeight(), 30.0);
	}

	TEST_F(Controls, CheckboxReportsUserChangesOnlyAndPaintsItsBox)
	{
		auto *box = new CheckboxLabel(window);
		box->SetFrameGeometry(0, 0, 100, 20);
		std::vector<bool> changes;
		box->OnChanged = [&](bool value) { changes.push_back(value); };
		// Setting the state from code must not run OnChanged. It also leaves the box checked,
		// which is why the first reported change below is false.
		box->SetChecked(true);
		EXPECT_TRUE(changes.empty());
		window->OnWindowMouseDown({5, 5}, KeyLeftMouse);
		window->OnWindowMouseUp({5, 5}, KeyLeftMouse);
		window->OnWindowKeyUp(32);
		window->OnWindowKeyUp(13);
		// The inputs report two changes, false and then true, so the box ends up checked and is
		// painted that way below.
		EXPECT_EQ(changes, (std::vector<bool>{false, true}));

		window->OnWindowPaint();
		// The box takes columns 0 to 9 and rows 4 to 13. The pixels sampled are corners of its
		// nested squares: the outer border at (0, 4) and (9, 13), the check at (2, 6) and (7, 11).
		EXPECT_EQ(PixelAt(0, 4), 0xFF646464u) << "checked outer border";
		EXPECT_EQ(PixelAt(1, 5), 0xFF333333u) << "inner border";
		EXPECT_EQ(PixelAt(2, 6), 0xFFE2DFDBu) << "the check";
		EXPECT_EQ(PixelAt(7, 11), 0xFFE2DFDBu);
		EXPECT_EQ(PixelAt(9, 13), 0xFF646464u);
		EXPECT_EQ(PixelAt(10, 13), 0xFF333333u) << "the box is ten units";
	}

	TEST_F(Controls, ImageBoxCentresItsImage)
	{
		auto *box = new ImageBox(window);
		box->SetFrameGeometry(0, 0, 100, 50);
		std::vector<uint32_t> red(40 * 30, 0xFF0000FFu); // R8G8B8A8 bytes FF 00 00 FF
		box->SetImage(Image::Create(40, 30, ImageFormat::R8G8B8A8, red.data()));
		EXPECT_EQ(box->GetPreferredWidth(), 40.0);
		window->OnWindowPaint();
		// The image starts at (100 - 40) / 2 = 30 and (50 - 30) / 2 = 10, so it covers columns 30
		// to 69 and rows 10 to 39. Two opposite corners and their outside neighbours pin that
		// down.
		EXPECT_EQ(PixelAt(30, 10), 0xFFFF0000u);
		EXPECT_EQ(PixelAt(69, 39), 0xFFFF0000u);
		EXPECT_EQ(PixelAt(29, 10), 0xFF333333u);
		EXPECT_EQ(PixelAt(70, 40), 0xFF333333u);

		auto *label = new TextLabel(window);
		EXPECT_EQ(label->GetPreferredHeight(), 20.0);
		EXPECT_EQ(label->GetPreferredWidth(), 0.0) << "no fonts, no width";
	}

	TEST_F(Controls, ScrollbarRangesThumbAndDrag)
	{
		auto *bar = new Scrollbar(window);
		bar->SetFrameGeometry(0, 0, 16, 100);
		int scrolls = 0, tracks = 0, releases = 0;
		bar->OnScroll = [&] { scrolls++; };
		bar->OnThumbTrack = [&] { tracks++; };
		bar->OnThumbRelease = [&] { releases++; };
		// A view of 100 on a content of 200 gives a maximum of 200 - 100 + 1 = 101. The maximum
		// itself is never reached: the last position is one less.
		bar->SetRanges(100, 200);
		EXPECT_EQ(bar->GetMax(), 101.0);
		EXPECT_EQ(bar->GetLineStep(), 10.0);
		EXPECT_EQ(bar->GetPageStep(), 100.0);

		// The thumb is 50 long: pressed at 10 and moved 25 down, the position goes half the range.
		window->OnWindowMouseDown({8, 10}, KeyLeftMouse);
		// A thumb of 50 in a track of 100 can travel 50, so 25 down gives 25 / 50 x 101 = 50.5.
		// The full 50 would give 101, which is held at 100.
		window->OnWindowMouseMove({8, 35});
		EXPECT_DOUBLE_EQ(bar->GetPosition(), 50.5);
		window->OnWindowMouseMove({8, 60});
		EXPECT_DOUBLE_EQ(bar->GetPosition(), 100.0) << "clamped to the last position";
		// The drag isn't ended by straying: the next move inside the bar takes the position back
		// to 100.
		window->OnWindowMouseMove({-101, 60});
		EXPECT_DOUBLE_EQ(bar->GetPosition(), 0.0) << "straying far snaps back to the press";
		window->OnWindowMouseMove({8, 60});
		window->OnWindowMouseUp({8, 60}, KeyLeftMouse);
		// The positions were 50.5, 100, 0 and 100. The release changes nothing and so isn't
		// counted as a scroll.
		EXPECT_EQ(scrolls, 4) << "every move that changed the position";
		EXPECT_EQ(tracks, 4);
		EXPECT_EQ(releases, 1);

		window->OnWindowPaint();
		EXPECT_EQ(PixelAt(8, 40), 0xFF212121u) << "track above the thumb";
		EXPECT_EQ(PixelAt(8, 60), 0xFF3A3A3Au) << "at the last position the thumb covers 50 .. 100";
		EXPECT_EQ(PixelAt(2, 60), 0xFF333333u) << "four units of inset";

		// The bad sets are a range with equal ends, a zero in each of the last two arguments, and
		// an upper end that is NaN or infinite. NaN makes every ordered comparison false, so a
		// refusal written only as "upper <= lower" would let it in.
		for (auto bad : {std::array<double, 4>{5, 5, 1, 1},
		                 {0, 10, 0, 1},
		                 {0, 10, 1, 0},
		                 {0, NAN, 1, 1},
		                 {0, INFINITY, 1, 1}})
		{
			try
			{
				bar->SetRanges(bad[0], bad[1], bad[2], bad[3]);
				ADD_FAILURE() << "accepted";
			}
			catch (const std::runtime_error &error)
			{
				EXPECT_STREQ(error.what(), "Scrollbar ranges out of bounds!");
			}
		}
		EXPECT_EQ(bar->GetMax(), 101.0) << "a refused range changes nothing";
		// The drag left the position at 100, and NaN doesn't disturb it. Negative infinity is
		// clamped to the start like any number that is too low.
		bar->SetPosition(NAN);
		EXPECT_DOUBLE_EQ(bar->GetPosition(), 100.0);
		bar->SetPosition(-INFINITY);
		EXPECT_DOUBLE_EQ(bar->GetPosition(), 0.0);
		// A view of zero length gives a maximum of 1, not 201, so 0 is the only position left.
		bar->SetRanges(0, 200);
		EXPECT_EQ(bar->GetMax(), 1.0);
		EXPECT_EQ(scrolls, 4) << "setters run no callable";
	}
} // namespace
