// Style lookups, the frame painter every class shares, and the two built-in themes, which
// register the same classes and differ in colours only.
#include "widgets/core/widgetstyle.h"
#include "widgets/core/canvas.h"
#include "widgets/core/widget.h"

#include <stdexcept>

namespace
{
	// Owns the current theme and, through it, its registered styles. It is null until SetTheme is
	// first given a theme, and GetTheme then returns null.
	std::unique_ptr<WidgetTheme> currentTheme;

	// Takes 0xRRGGBB and always returns an opaque colour: 0x333333 becomes 51 / 255 = 0.2 in each
	// channel with alpha 1. A transparent colour cannot be expressed this way; leaving the key
	// unset gives one.
	Colorf Rgb(uint32_t rgb)
	{
		return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, 1.0f};
	}

	// The colours that tell the two themes apart, in the order the tables below use them.
	struct ThemeColors
	{
		// The theme constructors fill these fields by position, so inserting or moving one shifts
		// the later colours in both tables. A table that is too short still compiles, and its
		// missing entries become zero, which Rgb turns into opaque black.
		uint32_t text, windowBackground, windowBorder, caption, captionText;
		uint32_t button, buttonBorder, buttonHover, buttonDown;
		uint32_t editBackground, editSelection, editNoFocusSelection;
		uint32_t listBackground, listSelection;
		uint32_t track, thumb;
		uint32_t tabBar, tabHover, tabActive;
		uint32_t checkedOuter, checkedInner, checked, uncheckedOuter, uncheckedInner;
	};

	// Writes the default state only. A lookup in "hover" or "down" falls back to it, so the border
	// stays the same while the background changes.
	void SetBorders(WidgetStyle *style, uint32_t rgb)
	{
		for (const char *key : {"border-left-color", "border-top-color", "border-right-color", "border-bottom-color"})
			style->SetColor("", key, Rgb(rgb));
	}

	void SetInsets(WidgetStyle *style, double left, double top, double right, double bottom)
	{
		// A zero is left unstored, so the lookup goes on to the parent style. The result is still
		// 0 because "widget" sets no insets; if it did, a zero passed here would inherit that
		// value.
		if (left != 0.0)
			style->SetDouble("noncontent-left", left);
		if (top != 0.0)
			style->SetDouble("noncontent-top", top);
		if (right != 0.0)
			style->SetDouble("noncontent-right", right);
		if (bottom != 0.0)
			style->SetDouble("noncontent-bottom", bottom);
	}

	void BuildTheme(WidgetTheme &theme, const ThemeColors &c)
	{
		// Must be registered before the others, since make hands this pointer to each of them as
		// their parent. Keys set on it, such as the font and text colour, therefore reach every
		// class below.
		WidgetStyle *widget = theme.RegisterStyle(std::make_unique<BasicWidgetStyle>(), "widget");
		auto make = [&](const char *name) { return theme.RegisterStyle(std::make_unique<BasicWidgetStyle>(widget), name); };
		WidgetStyle *textlabel = make("textlabel");
		WidgetStyle *pushbutton = make("pushbutton");
		WidgetStyle *lineedit = make("lineedit");
		WidgetStyle *textedit = make("textedit");
		WidgetStyle *listview = make("listview");
		WidgetStyle *scrollbar = make("scrollbar");
		WidgetStyle *tabbar = make("tabbar");
		WidgetStyle *tab = make("tabbar-tab");
		WidgetStyle *tabstack = make("tabwidget-stack");
		WidgetStyle *checkbox = make("checkbox-label");
		WidgetStyle *menubaritem = make("menubaritem");
		WidgetStyle *menu = make("menu");
		WidgetStyle *menuitem = make("menuitem");
		(void)textlabel;

		widget->SetString("", "font-family", "NotoSans");
		widget->SetString("", "font-family", "NotoSans");
		widget->SetColor("", "color", Rgb(c.text));
		widget->SetColor("", "window-background", Rgb(c.windowBackground));
		widget->SetColor("", "window-border", Rgb(c.windowBorder));
		widget->SetColor("", "window-caption-color", Rgb(c.caption));
		widget->SetColor("", "window-caption-text-color", Rgb(c.captionText));

		SetInsets(pushbutton, 10, 5, 10, 5);
		pushbutton->SetColor("", "background-color", Rgb(c.button));
		SetBorders(pushbutton, c.buttonBorder);
		pushbutton->SetColor("hover", "background-color", Rgb(c.buttonHover));
		pushbutton->SetColor("down", "background-color", Rgb(c.buttonDown));

		SetInsets(lineedit, 5, 3, 5, 3);
		lineedit->SetColor("", "background-color", Rgb(c.editBackground));
		SetBorders(lineedit, c.buttonBorder);
		lineedit->SetColor("", "selection-color", Rgb(c.editSelection));
		lineedit->SetColor("", "no-focus-selection-color", Rgb(c.editNoFocusSelection));

		SetInsets(textedit, 8, 8, 8, 8);
		textedit->SetColor("", "background-color", Rgb(c.editBackground));
		SetBorders(textedit, c.buttonBorder);

		SetInsets(listview, 10, 10, 3, 10);
		listview->SetColor("", "background-color", Rgb(c.listBackground));
		SetBorders(listview, c.buttonBorder);
		listview->SetColor("", "selection-color", Rgb(c.listSelection));

		scrollbar->SetColor("", "track-color", Rgb(c.track));
		scrollbar->SetColor("", "thumb-color", Rgb(c.thumb));

		SetInsets(tabbar, 20, 0, 20, 0);
		tabbar->SetColor("", "background-color", Rgb(c.tabBar));

		SetInsets(tab, 15, 0, 15, 0);
		// No default background is set here or on "widget", so a tab in neither state reads a
		// colour with alpha 0 and its frame fills nothing.
		tab->SetColor("hover", "background-color", Rgb(c.tabHover));
		tab->SetColor("active", "background-color", Rgb(c.tabActive));

		SetInsets(tabstack, 20, 5, 20, 5);

		checkbox->SetColor("", "checked-outer-border-color", Rgb(c.checkedOuter));
		checkbox->SetColor("", "checked-inner-border-color", Rgb(c.checkedInner));
		checkbox->SetColor("", "checked-color", Rgb(c.checked));
		checkbox->SetColor("", "unchecked-outer-border-color", Rgb(c.uncheckedOuter));
		checkbox->SetColor("", "unchecked-inner-border-color", Rgb(c.uncheckedInner));

		for (WidgetStyle *item : {menubaritem, menuitem})
		{
			item->SetColor("hover", "background-color", Rgb(c.buttonHover));
			item->SetColor("down", "background-color", Rgb(c.buttonDown));
		}
		SetInsets(menu, 5, 5, 5, 5);
		SetBorders(menu, c.buttonBorder);
	}
}

void WidgetStyle::SetBool(const std::string &state, const std::string &key, bool value)
{
	styleProperties[state][key] = value;
}

void WidgetStyle::SetInt(const std::string &state, const std::string &key, int value)
{
	// The variant remembers the kind as well as the value: a key stored here can be read with
	// GetInt but makes GetDouble throw. Setting the key again through another setter replaces the
	// kind too.
	styleProperties[state][key] = value;
}

void WidgetStyle::SetDouble(const std::string &state, const std::string &key, double value)
{
	styleProperties[state][key] = value;
}

void WidgetStyle::SetString(const std::string &state, const std::string &key, const std::string &value)
{
	styleProperties[state][key] = value;
}

void WidgetStyle::SetColor(const std::string &state, const std::string &key, const Colorf &value)
{
	styleProperties[state][key] = value;
}

// Searches one style completely, the state first and then its default, before moving to the
// parent. A class's default value therefore beats its parent's value for the exact state. For a
// pushbutton in "hover", "background-color" is found under "hover", "border-top-color" under the
// pushbutton's default, and "color" only in the default of "widget".
const WidgetStyleProperty *WidgetStyle::FindProperty(const std::string &state, const std::string &key) const
{
	for (const WidgetStyle *style = this; style; style = style->parentStyle)
	{
		auto stateIt = style->styleProperties.find(state);
		if (stateIt != style->styleProperties.end())
		{
			auto it = stateIt->second.find(key);
			if (it != stateIt->second.end())
				return &it->second;
		}
		// With an empty state the search above has already covered the defaults.
		if (!state.empty())
		{
			auto defaults = style->styleProperties.find(std::string());
			if (defaults != style->styleProperties.end())
			{
				auto it = defaults->second.find(key);
				if (it != defaults->second.end())
					return &it->second;
			}
		}
	}
	return nullptr;
}

// Keeps a missing key apart from a mistyped one: the first yields the caller's zero, the second
// throws. The kind must match exactly, as get_if makes no conversion from int to double.
template <typename T>
T WidgetStyle::Get(const std::string &state, const std::string &key, T zero) const
{
	const WidgetStyleProperty *property = FindProperty(state, key);
	if (!property)
		return zero;
	if (const T *value = std::get_if<T>(property))
		return *value;
	throw std::runtime_error("Style property '" + key + "' is stored as another kind");
}

bool WidgetStyle::GetBool(const std::string &state, const std::string &key) const
{
	return Get<bool>(state, key, false);
}

int WidgetStyle::GetInt(const std::string &state, const std::string &key) const
{
	return Get<int>(state, key, 0);
}

double WidgetStyle::GetDouble(const std::string &state, const std::string &key) const
{
	return Get<double>(state, key, 0.0);
}

std::string WidgetStyle::GetString(const std::string &state, const std::string &key) const
{
	return Get<std::string>(state, key, std::string());
}

Colorf WidgetStyle::GetColor(const std::string &state, const std::string &key) const
{
	// The zero colour has alpha 0, which Paint takes as nothing to draw.
	return Get<Colorf>(state, key, Colorf{0, 0, 0, 0});
}

// Reads its colours through the widget rather than from this style, so the widget's own values and
// current state take part.
void BasicWidgetStyle::Paint(Widget *widget, Canvas *canvas, Size size)
{
	const double w = size.width, h = size.height;
	const Colorf background = widget->GetStyleColor("background-color");
	if (background.a > 0.0f)
		canvas->FillRect({0, 0, w, h}, background);
	const Colorf left = widget->GetStyleColor("border-left-color");
	const Colorf top = widget->GetStyleColor("border-top-color");
	const Colorf right = widget->GetStyleColor("border-right-color");
	const Colorf bottom = widget->GetStyleColor("border-bottom-color");
	// One unit, aligned by the widget, is the thickness of all four edges. They lie inside the
	// frame: with h = 30 and t = 1 the bottom edge covers 29 to 30. They are filled after the
	// background, or it would cover them.
	const double t = widget->AlignSizeToPixels(1.0);
	if (top.a > 0.0f)
		canvas->FillRect({0, 0, w, t}, top);
	if (bottom.a > 0.0f)
		canvas->FillRect({0, h - t, w, t}, bottom);
	if (left.a > 0.0f)
		canvas->FillRect({0, 0, t, h}, left);
	if (right.a > 0.0f)
		canvas->FillRect({w - t, 0, t, h}, right);
}

WidgetStyle *WidgetTheme::RegisterStyle(std::unique_ptr<WidgetStyle> widgetStyle, const std::string &widgetClass)
{
	// For a new name this inserts an empty slot, which skips the replacement handling below.
	std::unique_ptr<WidgetStyle> &slot = styles[widgetClass];
	if (slot)
	{
		bool named = false;
		for (const auto &entry : styles)
			named = named || (entry.second && entry.second->GetParentStyle() == slot.get());
		// The new style is not in the map yet, so the loop cannot see it; it may itself be derived
		// from the style it replaces.
		if (widgetStyle->GetParentStyle() == slot.get())
			named = true;
		// Children hold raw parent pointers, so the old style has to outlive its slot. Those
		// children keep resolving through the old style, not through the new one.
		if (named)
			replacedParents.push_back(std::move(slot));
	}
	slot = std::move(widgetStyle);
	return slot.get();
}

// Matches the exact class name and does not fall back to "widget"; an unknown class gives null.
WidgetStyle *WidgetTheme::GetStyle(const std::string &widgetClass) const
{
	auto it = styles.find(widgetClass);
	return it != styles.end() ? it->second.get() : nullptr;
}

void WidgetTheme::SetTheme(std::unique_ptr<WidgetTheme> theme)
{
	// Pointers to the old theme's styles become invalid once this local is destroyed on return.
	// Passing null leaves no current theme.
	std::unique_ptr<WidgetTheme> previous = std::move(currentTheme);
	currentTheme = std::move(theme);
}

WidgetTheme *WidgetTheme::GetTheme()
{
	return currentTheme.get();
}

DarkWidgetTheme::DarkWidgetTheme()
{
	// Values follow the field order of ThemeColors: the second row starts at editBackground and
	// the third at tabActive, which equals windowBackground in both themes.
	BuildTheme(*this, {0xe2dfdb, 0x333333, 0x333333, 0x212121, 0xe2dfdb, 0x444444, 0x646464, 0x4e4e4e, 0x585858,
						  0x262626, 0x646464, 0x444444, 0x262626, 0x646464, 0x212121, 0x3a3a3a, 0x262626, 0x2d2d2d,
						  0x333333, 0x646464, 0x333333, 0xe2dfdb, 0x636363, 0x333333});
}

LightWidgetTheme::LightWidgetTheme()
{
	BuildTheme(*this, {0x000000, 0xf0f0f0, 0x646464, 0x464646, 0xe2dfdb, 0xd2d2d2, 0x9b9b9b, 0xc8c8c8, 0xbebebe,
						  0xffffff, 0xd2d2ff, 0xf0f0ff, 0xe6e6e6, 0xc8c8c8, 0xd2d2dc, 0xb4b4b4, 0xdcdcdc, 0xd2d2d2,
						  0xf0f0f0, 0x9b9b9b, 0xc8c8c8, 0x323232, 0x9c9c9c, 0xc8c8c8});
}
