// Styles and themes: each widget's style class maps to a style of typed properties per state
// ("", "hover", "down", "active"), falling back to the class's default state and then to its
// parent style; the style also paints every widget's frame. One theme is current per process.
#pragma once

#include "widgets/core/geometry.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

class Canvas;
class Widget;

// bool, int, double, string, colour, in the order of their kind numbers.
using WidgetStyleProperty = std::variant<bool, int, double, std::string, Colorf>;

class WidgetStyle
{
public:
	explicit WidgetStyle(WidgetStyle *parentStyle = nullptr) : parentStyle(parentStyle) {}
	virtual ~WidgetStyle() = default;

	// Paints the widget's frame; the canvas origin is the frame's top-left corner.
	virtual void Paint(Widget *widget, Canvas *canvas, Size size) = 0;

	void SetBool(const std::string &state, const std::string &key, bool value);
	void SetInt(const std::string &state, const std::string &key, int value);
	void SetDouble(const std::string &state, const std::string &key, double value);
	void SetString(const std::string &state, const std::string &key, const std::string &value);
	void SetColor(const std::string &state, const std::string &key, const Colorf &value);
	void SetDouble(const std::string &key, double value) { SetDouble(std::string(), key, value); }

	const WidgetStyleProperty *FindProperty(const std::string &state, const std::string &key) const;

	// The zero value when no style along the chain has the key; an error when the stored value
	// is of another kind.
	bool GetBool(const std::string &state, const std::string &key) const;
	int GetInt(const std::string &state, const std::string &key) const;
	double GetDouble(const std::string &state, const std::string &key) const;
	std::string GetString(const std::string &state, const std::string &key) const;
	Colorf GetColor(const std::string &state, const std::string &key) const;

	WidgetStyle *GetParentStyle() const { return parentStyle; }

private:
	template <typename T>
	T Get(const std::string &state, const std::string &key, T zero) const;

	WidgetStyle *parentStyle;
	std::unordered_map<std::string, std::unordered_map<std::string, WidgetStyleProperty>> styleProperties;
};

class BasicWidgetStyle final : public WidgetStyle
{
public:
	using WidgetStyle::WidgetStyle;
	void Paint(Widget *widget, Canvas *canvas, Size size) override;
};

class WidgetTheme
{
public:
	virtual ~WidgetTheme() = default;

	// Takes the style; one already under the name is destroyed, unless another style names it as
	// its parent, in which case it is kept for as long as the theme lives.
	WidgetStyle *RegisterStyle(std::unique_ptr<WidgetStyle> widgetStyle, const std::string &widgetClass);
	WidgetStyle *GetStyle(const std::string &widgetClass) const;

	// The previous theme is destroyed after the new one is in place.
	static void SetTheme(std::unique_ptr<WidgetTheme> theme);
	static WidgetTheme *GetTheme();

private:
	std::unordered_map<std::string, std::unique_ptr<WidgetStyle>> styles;
	std::vector<std::unique_ptr<WidgetStyle>> replacedParents;
};

class DarkWidgetTheme final : public WidgetTheme
{
public:
	DarkWidgetTheme();
};

class LightWidgetTheme final : public WidgetTheme
{
public:
	LightWidgetTheme();
};
