// A button with a caption: pressed by any mouse button or by Space or Enter, it clicks on the
// release, after the window has been repainted in its released look. A press that leaves the
// button before the release does not click.
#pragma once

#include "widgets/core/widget.h"

#include <functional>
#include <string>

class PushButton : public Widget
{
public:
	explicit PushButton(Widget *parent);

	void SetText(const std::string &value);
	const std::string &GetText() const { return text; }
	double GetPreferredHeight() const { return 30.0; }
	void Click();

	std::function<void()> OnClick;

protected:
	void OnPaint(Canvas *canvas) override;
	bool OnMouseDown(const Point &pos, KeyCode key) override;
	bool OnMouseUp(const Point &pos, KeyCode key) override;
	void OnMouseMove(const Point &pos) override;
	void OnMouseLeave() override;
	void OnKeyDown(KeyCode key) override;
	void OnKeyUp(KeyCode key) override;

private:
	std::string text;
};
