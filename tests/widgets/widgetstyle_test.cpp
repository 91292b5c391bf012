// The two built-in themes: every class's values as a widget in a state finds them, through its
// class's state, the class's default state and then the "widget" class.
#include "widgets/core/widgetstyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{
	// Rounds each channel to 0..255 and packs red, green and blue from the top byte down. Alpha
	// shrinks to one bit, bit 24, set unless alpha is exactly 1: the all-zero colour packs to
	// 0x1000000, opaque black to 0. A partly transparent colour sets the bit too, so it can't pass
	// for an opaque entry in the table.
	uint32_t Packed(const Colorf &c)
	{
		// Rounds instead of truncating: 68/255 held as a float and scaled back may land just under
		// 68, which a plain cast would turn into 67.
		auto byte = [](float v) { return uint32_t(std::lround(v * 255.0f)); };
		return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b) | (c.a == 1.0f ? 0 : 0x1000000u);
	}

	TEST(WidgetThemes, ColoursFollowTheClassStateThenDefaultThenWidgetChain)
	{
		struct Case
		{
			// An empty state asks for the class's default state directly, skipping the first step
			// of the chain.
			const char *widgetClass, *state, *key;
			uint32_t dark, light; // 0x00RRGGBB, opaque; 0x1000000 is the transparent zero value
		};
		// Rows with the same value can take different ways to it: "pushbutton" in "hover" and
		// "textlabel" with no state both end at 0xe2dfdb for "color" in the dark theme. A new row
		// needs the value the lookup ends at, wherever along the chain it is set.
		const Case cases[] = {
		    {"pushbutton", "", "background-color", 0x444444, 0xd2d2d2},
		    {"pushbutton", "hover", "background-color", 0x4e4e4e, 0xc8c8c8},
		    {"pushbutton", "down", "background-color", 0x585858, 0xbebebe},
		    // A state the class sets nothing for in that key takes the class's default.
		    {"pushbutton", "down", "border-left-color", 0x646464, 0x9b9b9b},
		    {"pushbutton", "hover", "color", 0xe2dfdb, 0x000000},
		    {"textlabel", "", "color", 0xe2dfdb, 0x000000},
		    {"widget", "root", "window-background", 0x333333, 0xf0f0f0},
		    {"widget", "", "window-border", 0x333333, 0x646464},
		    {"widget", "", "window-caption-color", 0x212121, 0x464646},
		    {"widget", "", "window-caption-text-color", 0xe2dfdb, 0xe2dfdb},
		    {"lineedit", "", "background-color", 0x262626, 0xffffff},
		    {"lineedit", "", "border-bottom-color", 0x646464, 0x9b9b9b},
		    {"lineedit", "", "selection-color", 0x646464, 0xd2d2ff},
		    {"lineedit", "", "no-focus-selection-color", 0x444444, 0xf0f0ff},
		    {"textedit", "", "background-color", 0x262626, 0xffffff},
		    {"listview", "", "background-color", 0x262626, 0xe6e6e6},
		    {"listview", "", "selection-color", 0x646464, 0xc8c8c8},
		    {"scrollbar", "", "track-color", 0x212121, 0xd2d2dc},
		    {"scrollbar", "", "thumb-color", 0x3a3a3a, 0xb4b4b4},
		    {"tabbar", "", "background-color", 0x262626, 0xdcdcdc},
		    {"tabbar-tab", "hover", "background-color", 0x2d2d2d, 0xd2d2d2},
		    {"tabbar-tab", "active", "background-color", 0x333333, 0xf0f0f0},
		    {"checkbox-label", "", "checked-outer-border-color", 0x646464, 0x9b9b9b},
		    {"checkbox-label", "", "checked-inner-border-color", 0x333333, 0xc8c8c8},
		    {"checkbox-label", "", "checked-color", 0xe2dfdb, 0x323232},
		    {"checkbox-label", "", "unchecked-outer-border-color", 0x636363, 0x9c9c9c},
		    {"checkbox-label", "", "unchecked-inner-border-color", 0x333333, 0xc8c8c8},
		    {"menubaritem", "hover", "background-color", 0x4e4e4e, 0xc8c8c8},
		    {"menuitem", "down", "background-color", 0x585858, 0xbebebe},
		    {"menu", "", "border-top-color", 0x646464, 0x9b9b9b},
		    // Nothing sets these: the zero value, so the frame paints no background.
		    {"tabbar-tab", "", "background-color", 0x1000000, 0x1000000},
		    {"menu", "", "background-color", 0x1000000, 0x1000000},
		    {"widget", "", "background-color", 0x1000000, 0x1000000},
		    {"scrollbar", "hover", "background-color", 0x1000000, 0x1000000},
		};
		const DarkWidgetTheme dark;
		const LightWidgetTheme light;
		for (const Case &c : cases)
		{
			// Names the failing row, for example: pushbutton 'down' border-left-color.
			SCOPED_TRACE(std::string(c.widgetClass) + " '" + c.state + "' " + c.key);
			const WidgetStyle *darkStyle = dark.GetStyle(c.widgetClass),
			                  *lightStyle = light.GetStyle(c.widgetClass);
			// A missing class ends the test here, because the colour checks below dereference both
			// styles. A wrong colour only fails its own row and the loop goes on.
			ASSERT_NE(darkStyle, nullptr);
			ASSERT_NE(lightStyle, nullptr);
			EXPECT_EQ(Packed(darkStyle->GetColor(c.state, c.key)), c.dark);
			EXPECT_EQ(Packed(lightStyle->GetColor(c.state, c.key)), c.light);
		}
	}

	TEST(WidgetThemes, InsetsAndTheFontFamilyAreTheSameInBothThemes)
	{
		struct Case
		{
			const char *widgetClass;
			// The order is left, top, right, bottom, so the list view's 10, 10, 3, 10 means a
			// narrow right side.
			double left, top, right, bottom;
		};
		const Case cases[] = {
		    {"pushbutton", 10, 5, 10, 5},      {"lineedit", 5, 3, 5, 3}, {"textedit", 8, 8, 8, 8},
		    {"listview", 10, 10, 3, 10},       {"tabbar", 20, 0, 20, 0}, {"tabbar-tab", 15, 0, 15, 0},
		    {"tabwidget-stack", 20, 5, 20, 5}, {"menu", 5, 5, 5, 5},     {"widget", 0, 0, 0, 0},
		    {"checkbox-label", 0, 0, 0, 0},
		};
		const DarkWidgetTheme dark;
		const LightWidgetTheme light;
		// The casts give both list elements one type. &dark and &light are pointers to different
		// classes, and a braced list of them would leave the range-for no common type to deduce.
		for (const WidgetTheme *theme :
		     {static_cast<const WidgetTheme *>(&dark), static_cast<const WidgetTheme *>(&light)})
		{
			for (const Case &c : cases)
			{
				SCOPED_TRACE(c.widgetClass);
				const WidgetStyle *style = theme->GetStyle(c.widgetClass);
				ASSERT_NE(style, nullptr);
				// Left is asked for in "hover" and bottom in "down", the other two in the default
				// state, so the table also checks that an inset doesn't change with the state: a
				// push button in "hover" still has 10 on the left. The values are small whole
				// numbers, which a double holds exactly, so EXPECT_EQ needs no tolerance.
				EXPECT_EQ(style->GetDouble("hover", "noncontent-left"), c.left);
				EXPECT_EQ(style->GetDouble("", "noncontent-top"), c.top);
				EXPECT_EQ(style->GetDouble("", "noncontent-right"), c.right);
				EXPECT_EQ(style->GetDouble("down", "noncontent-bottom"), c.bottom);
			}
			// Every class reads the family through "widget".
			EXPECT_EQ(theme->GetStyle("listview")->GetString("", "font-family"), "NotoSans");
			// "widget" is the end of the chain and must find the family in its own values.
			EXPECT_EQ(theme->GetStyle("widget")->GetString("", "font-family"), "NotoSans");
			// A colour is not a double: there is no conversion between kinds.
			EXPECT_THROW(theme->GetStyle("pushbutton")->GetDouble("", "background-color"), std::exception);
			// The fall-back to "widget" works for keys and not for class names: an unknown class
			// gives null instead of the "widget" style, so a caller has to check the pointer.
			EXPECT_EQ(theme->GetStyle("no-such-class"), nullptr);
		}
	}
} // namespace
