// One line of text, left, centred or right in the content box, its baseline 5 units above the
// bottom. It neither wraps nor elides: the content clip cuts what does not fit.
#pragma once

#include "widgets/core/widget.h"

#include <string>

enum class TextLabelAlignment : int
{
	Left = 0,
	Center = 1,
	Right = 2,
};

class TextLabel : public Widget
{
public:
	explicit TextLabel(Widget *parent);

	void SetText(const std::string &value);
	const std::string &GetText() const { return text; }
	void SetTextAlignment(TextLabelAlignment value);
	TextLabelAlignment GetTextAlignment() const { return alignment; }
	// The text's width on the canvas of the label's window; 0 outside any window.
	double GetPreferredWidth();
	double GetPreferredHeight() const { return 20.0; }

protected:
	void OnPaint(Canvas *canvas) override;

private:
	std::string text;
	TextLabelAlignment alignment = TextLabelAlignment::Left;
};
