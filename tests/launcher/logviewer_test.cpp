// The log view's lines and scrolling, in a window under SDL's dummy video driver.
#include "framework/launcher/logviewer.h"

#include "widgets/core/widgetresources.h"
#include "widgets/core/widgetstyle.h"

#include <gtest/gtest.h>

#include "widgetfixture.h"

#include <cstdlib>
#include <stdexcept>

namespace
{
	// Drives a log viewer inside a bare top-level window without real input events. The window
	// class makes its base's key, wheel and paint handlers public, so the tests call them on the
	// window and then read the viewer's line count and scroll position. The fixture builds both
	// widgets after the base fixture's SetUp and deletes the window before the base's TearDown. A
	// scroll position is the index, from 0, of the line shown at the bottom.
	class ViewerWindow : public Widget
	{
	public:
		ViewerWindow() : Widget(nullptr, WidgetKind::Window) { OnWindowGeometryChanged(); }
		using Widget::OnWindowKeyDown;
		using Widget::OnWindowMouseWheel;
		using Widget::OnWindowPaint;
	};

	class LogView : public widgettest::WidgetFixture
	{
	protected:
		void SetUp() override
		{
			WidgetFixture::SetUp();
			window = new ViewerWindow();
			viewer = new LogViewer(window);
			viewer->SetFrameGeometry(0, 0, 300, 150);
			viewer->SetFocus();
		}
		void TearDown() override
		{
			delete window;
			WidgetFixture::TearDown();
		}
		ViewerWindow *window = nullptr;
		LogViewer *viewer = nullptr;
	};

	TEST_F(LogView, EmptyLogGivesFourLinesWithTheMessageAtTheBottom)
	{
		viewer->SetText("boom", "");
		EXPECT_EQ(viewer->GetLineCount(), 4u)
		    << "an empty log line, the blank line, the notice and the message";
		EXPECT_EQ(viewer->GetScrollPosition(), 3.0);
		window->OnWindowPaint();

		viewer->SetText("boom", "first\n\x1c"
		                        "Dred\x1c[Gold]text\x1d\x1e\x1f\n");
		// Two log lines, the empty one after the last line feed, then the blank line, notice and
		// message: 3 + 3 = 6.
		EXPECT_EQ(viewer->GetLineCount(), 6u) << "a log ending in a line feed leaves an empty line";
		window->OnWindowPaint();
	}

	TEST_F(LogView, KeysAndWheelScrollWithinTheLines)
	{
		std::string log;
		for (int i = 0; i < 30; i++)
			log += "line " + std::to_string(i) + "\n";
		viewer->SetText("boom", log);
		// Thirty log lines, the empty one after them and the three closing lines make 34, so last
		// is 33.
		const double last = double(viewer->GetLineCount()) - 1.0;
		EXPECT_EQ(viewer->GetScrollPosition(), last);
		window->OnWindowKeyDown(36);
		EXPECT_EQ(viewer->GetScrollPosition(), 0.0) << "Home shows the first line at the bottom";
		window->OnWindowKeyDown(40);
		EXPECT_EQ(viewer->GetScrollPosition(), 4.0);
		viewer->ScrollUp(2);
		viewer->ScrollUp(4);
		EXPECT_EQ(viewer->GetScrollPosition(), 0.0) << "scrolling up from 2 by 4 stops at 0";
		window->OnWindowKeyDown(34);
		EXPECT_EQ(viewer->GetScrollPosition(), 20.0);
		window->OnWindowKeyDown(35);
		EXPECT_EQ(viewer->GetScrollPosition(), last) << "End returns to the message";
		window->OnWindowMouseWheel({10, 10}, KeyWheelUp);
		EXPECT_EQ(viewer->GetScrollPosition(), last - 4);
		window->OnWindowKeyDown(33);
		// From 33 the wheel went up 4 to 29, and Page Up takes 20 more, which gives 9.
		EXPECT_EQ(viewer->GetScrollPosition(), last - 24);
		window->OnWindowPaint();
	}
} // namespace
