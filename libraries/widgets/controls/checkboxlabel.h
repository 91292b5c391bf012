// A check box followed by its caption; a mouse release over it after a press, or Space, toggles
// it and reports the new value through OnChanged. SetChecked never reports.
#pragma once

#include "widgets/core/widget.h"

#include <functional>
#include <string>

class CheckboxLabel : public Widget
{
public:
	explicit CheckboxLabel(Widget *parent);

	void SetText(const std::string &value);
	const std::string &GetText() const { return text; }
	void SetChecked(bool value);
	bool GetChecked() const { return checked; }
	void Toggle();
	double GetPreferredHeight() const { return 20.0; }

	std::function<void(bool)> OnChanged;

protected:
	void OnPaint(Canvas *canvas) override;
	bool OnMouseDown(const Point &pos, KeyCode key) override;
	bool OnMouseUp(const Point &pos, KeyCode key) override;
	void OnMouseLeave() override;
	void OnKeyUp(KeyCode key) override;

private:
	std::string text;
	bool checked = false;
	bool pressed = false;
};
