// The list view and the tab widget through their window's input, under SDL's dummy video driver.
#include "widgets/controls/listview.h"
#include "widgets/controls/scrollbar.h"
#include "widgets/controls/tabwidget.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/image.h"

#include <gtest/gtest.h>

#include "widgetfixture.h"

#include <vector>

namespace
{
	// A top-level widget with its handlers made public. The geometry handler is among them because
	// the fixture changes the window's size after construction.
	class ListWindow : public Widget
	{
	public:
		ListWindow() : Widget(nullptr, WidgetKind::Window) { OnWindowGeometryChanged(); }
		using Widget::OnWindowGeometryChanged;
		using Widget::OnWindowKeyDown;
		using Widget::OnWindowMouseDoubleClick;
		using Widget::OnWindowMouseDown;
		using Widget::OnWindowMouseMove;
		using Widget::OnWindowMouseUp;
		using Widget::OnWindowMouseWheel;
		using Widget::OnWindowPaint;
	};

	class ListAndTabs : public widgettest::WidgetFixture
	{
	protected:
		void SetUp() override
		{
			WidgetFixture::SetUp();
			window = new ListWindow();
			window->SetFrameGeometry(0, 0, 400, 300);
			// The new frame is reported by hand, as a native window would do after a resize.
			window->OnWindowGeometryChanged();
		}
		void TearDown() override
		{
			delete window;
			WidgetFixture::TearDown();
		}
		// A list whose content box starts at (x0, y0) of the window: the theme's list insets are
		// 10 left and top.
		ListView *MakeList(int rows, double contentHeight)
		{
			auto *list = new ListView(window);
			for (int i = 0; i < rows; i++)
				list->AddItem("row " + std::to_string(i));
			// Adds the insets of 10 above and 10 below, so a content height of 100 needs a frame
			// of 120.
			list->SetFrameGeometry(0, 0, 200, contentHeight + 20);
			return list;
		}
		ListWindow *window = nullptr;
	};

	TEST_F(ListAndTabs, ANewListShowsItsFirstRowSelectedWithoutReportingIt)
	{
		int changes = 0;
		auto *list = new ListView(window);
		// Set before the first row is added, so a report of the automatic selection would be
		// counted.
		list->OnChanged = [&](int) { changes++; };
		list->AddItem("a");
		list->AddItem("b");
		list->AddItem("c");
		list->SetFrameGeometry(0, 0, 200, 80);
		EXPECT_EQ(list->GetSelectedItem(), 0);
		window->OnWindowPaint();
		// The band fills the content box's left part (from x 10, y 10) in the selection colour.
		const uint32_t band = widgettest::PixelAt(window, 20, 15);
		// ToBgra8 gives the same word layout as the frame's pixels, so the test follows the
		// theme's colour without naming it.
		EXPECT_EQ(band, list->GetStyleColor("selection-color").ToBgra8());
		EXPECT_NE(widgettest::PixelAt(window, 20, 35), band) << "the second row is not selected";
		EXPECT_EQ(changes, 0);
		list->SetSelectedItem(5);
		list->SetSelectedItem(-1);
		list->SetSelectedItem(0);
		EXPECT_EQ(changes, 0) << "out of range or the selected row: nothing";
	}

	TEST_F(ListAndTabs, ClicksTakeTheRowFiveUnitsAbove)
	{
		ListView *list = MakeList(3, 100);
		std::vector<int> changed;
		list->OnChanged = [&](int row) { changed.push_back(row); };
		// Content y 22 and 26 are window y 32 and 36.
		window->OnWindowMouseDown({30, 32}, KeyLeftMouse);
		EXPECT_EQ(list->GetSelectedItem(), 0);
		// Rows are 20 high and the click is shifted up by 5: 22 gives 17 / 20, row 0, and 26 gives
		// 21 / 20, row 1. At 64 it is 59 / 20, still row 2.
		window->OnWindowMouseDown({30, 36}, KeyLeftMouse);
		EXPECT_EQ(list->GetSelectedItem(), 1);
		window->OnWindowMouseDown({30, 10 + 64}, KeyLeftMouse);
		EXPECT_EQ(list->GetSelectedItem(), 2) << "up to 5 units below the last row";
		window->OnWindowMouseDown({30, 10 + 66}, KeyRightMouse);
		EXPECT_EQ(list->GetSelectedItem(), 2) << "only the left button selects";
		EXPECT_TRUE(list->HasFocus());
		// The first click hit row 0, which was already selected, so it isn't reported.
		EXPECT_EQ(changed, (std::vector<int>{1, 2}));
	}

	TEST_F(ListAndTabs, KeysMoveAndScrollTheSelectionAndEnterActivates)
	{
		ListView *list = MakeList(10, 100);
		int activations = 0;
		list->OnActivated = [&] { activations++; };
		list->SetFocus();
		EXPECT_EQ(list->GetScrollbar()->GetMax(), 101.0) << "200 rows of content in a view of 100";
		// Row 9 spans 180 to 200 of the content. Bringing its lower edge to the bottom of a view
		// of 100 needs position 200 - 100 = 100.
		list->ScrollToItem(9);
		EXPECT_EQ(list->GetScrollbar()->GetPosition(), 100.0) << "row 9 ends at the bottom edge";
		list->ScrollToItem(0);
		// Nine presses reach the last row. The other three must neither wrap round to the top nor
		// scroll further.
		for (int i = 0; i < 12; i++)
			window->OnWindowKeyDown(40);
		EXPECT_EQ(list->GetSelectedItem(), 9);
		EXPECT_EQ(list->GetScrollbar()->GetPosition(), 100.0);
		for (int i = 0; i < 12; i++)
			window->OnWindowKeyDown(38);
		EXPECT_EQ(list->GetSelectedItem(), 0);
		EXPECT_EQ(list->GetScrollbar()->GetPosition(), 0.0);
		window->OnWindowMouseWheel({30, 30}, KeyWheelUp);
		EXPECT_EQ(list->GetScrollbar()->GetPosition(), 0.0) << "the wheel stops at the top";
		for (int i = 0; i < 8; i++)
			window->OnWindowMouseWheel({30, 30}, KeyWheelDown);
		EXPECT_EQ(list->GetScrollbar()->GetPosition(), 100.0) << "and at the range's end";
		window->OnWindowKeyDown(13);
		window->OnWindowMouseDoubleClick({30, 30}, KeyLeftMouse);
		window->OnWindowMouseDoubleClick({30, 30}, KeyRightMouse);
		// Enter and the left double click count; the right one doesn't.
		EXPECT_EQ(activations, 2);

		// Placed over the first list at the same corner. The keys reach it by focus and not by
		// position.
		auto *empty = MakeList(0, 50);
		int emptyActivations = 0;
		empty->OnActivated = [&] { emptyActivations++; };
		empty->SetFocus();
		// With no rows there is nothing to move to, so Down has to leave the empty list as it is.
		window->OnWindowKeyDown(40);
		window->OnWindowKeyDown(13);
		EXPECT_EQ(emptyActivations, 1) << "Enter activates an empty list too";
	}

	TEST_F(ListAndTabs, ATabClickShowsItsPageAndReportsOnce)
	{
		auto *tabs = new TabWidget(window);
		auto *first = new Widget(nullptr);
		auto *second = new Widget(nullptr);
		EXPECT_EQ(tabs->AddTab(first, "One"), 0);
		EXPECT_EQ(tabs->AddTab(second, "Two"), 1);
		tabs->SetFrameGeometry(0, 0, 615, 200);
		// The bar takes 30 of the 200 units, and the pages get the other 170 below it.
		EXPECT_EQ(tabs->GetBar()->GetFrameGeometry().height, 30.0);
		EXPECT_EQ(tabs->GetPageStack()->GetFrameGeometry().y, 30.0);
		EXPECT_EQ(tabs->GetPageStack()->GetFrameGeometry().height, 170.0);
		// The first page added becomes the current one, and later ones stay hidden until chosen.
		EXPECT_FALSE(first->IsHidden());
		EXPECT_TRUE(second->IsHidden());
		TabBarTab *tab0 = tabs->GetBar()->GetTab(0);
		TabBarTab *tab1 = tabs->GetBar()->GetTab(1);
		EXPECT_EQ(tab0->GetStyleState(), "active");
		EXPECT_EQ(tab1->GetStyleState(), "");

		int changes = 0;
		tabs->OnCurrentChanged = [&] { changes++; };
		// A tab's place depends on the width of the labels before it, so a point inside the tab is
		// mapped to the window instead of written as a number.
		const Point tab1Centre = tab1->MapTo(window, {5, 10});
		window->OnWindowMouseMove(tab1Centre);
		EXPECT_EQ(tab1->GetStyleState(), "hover");
		// Any mouse button switches tabs, not only the left one.
		window->OnWindowMouseDown(tab1Centre, KeyMiddleMouse);
		window->OnWindowMouseUp(tab1Centre, KeyMiddleMouse);
		EXPECT_EQ(changes, 1);
		EXPECT_EQ(tab1->GetStyleState(), "active");
		EXPECT_EQ(tab0->GetStyleState(), "");
		EXPECT_TRUE(first->IsHidden());
		EXPECT_FALSE(second->IsHidden());
		window->OnWindowMouseDown(tab1Centre, KeyLeftMouse);
		EXPECT_EQ(changes, 1) << "the current tab does nothing";

		tabs->SetCurrentWidget(first);
		// The window isn't one of the pages, so the call is ignored and the first page stays
		// current.
		tabs->SetCurrentWidget(window);
		EXPECT_EQ(tabs->GetCurrentIndex(), 0);
		EXPECT_EQ(changes, 1) << "the setters report nothing";
		// The frame is now lower than the bar. The page height stops at zero and doesn't become 20
		// - 30 = -10.
		tabs->SetFrameGeometry(0, 0, 615, 20);
		EXPECT_EQ(tabs->GetPageStack()->GetFrameGeometry().height, 0.0);
	}

	TEST_F(ListAndTabs, ATabIsAsWideAsItsLabelAndInsetsAndAnIconWidensItBy37)
	{
		auto *tabs = new TabWidget(window);
		tabs->AddTab(new Widget(nullptr), "Label");
		tabs->SetFrameGeometry(0, 0, 615, 200);
		TabBarTab *tab = tabs->GetBar()->GetTab(0);
		// Read from the style, so the expected widths hold whatever insets the theme sets.
		const double insets =
		    tab->GetStyleDouble("noncontent-left") + tab->GetStyleDouble("noncontent-right");
		const double label = tab->GetLabel()->GetPreferredWidth();
		EXPECT_EQ(tab->GetFrameGeometry().width, insets + label);
		tabs->SetTabIcon(0, Image::Create(32, 32, ImageFormat::R8G8B8A8, nullptr));
		// The icon's share is added to the left of the text: the tab grows by 37 and the label
		// starts at 37.
		EXPECT_EQ(tab->GetFrameGeometry().width, insets + label + 37);
		EXPECT_EQ(tab->GetLabel()->GetFrameGeometry().x, 37.0);
		// An empty text removes the label altogether, which is why GetLabel is asked again. The
		// icon's 37 units remain.
		tabs->SetTabText(0, "");
		EXPECT_EQ(tab->GetLabel(), nullptr);
		EXPECT_EQ(tab->GetFrameGeometry().width, insets + 37);
		tabs->SetTabIcon(0, nullptr);
		EXPECT_EQ(tab->GetIcon(), nullptr);
		// With neither text nor icon a tab keeps only its insets.
		EXPECT_EQ(tab->GetFrameGeometry().width, insets);
	}
} // namespace
