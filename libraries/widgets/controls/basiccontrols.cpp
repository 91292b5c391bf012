// The four small controls: image box, text label, push button and check box with its caption.
// Colours and insets come from the theme; each paints its content in content coordinates.
#include "widgets/controls/checkboxlabel.h"
#include "widgets/controls/imagebox.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/canvas.h"
#include "widgets/core/image.h"

// Implements four leaf widgets that hold a little state and redraw when it changes. Setters
// compare first and call Update only on a real change; OnPaint then lays the content out from the
// current size and the style colours. The button and the check box turn input into callbacks on
// release, not on press, and leaving the widget with the mouse in between cancels the action.
ImageBox::ImageBox(Widget *parent) : Widget(parent)
{
}

// Compares pointers, not pixels: setting the same Image again after altering its contents triggers
// no redraw.
void ImageBox::SetImage(std::shared_ptr<Image> newImage)
{
	if (newImage == image)
		return;
	image = std::move(newImage);
	Update();
}

double ImageBox::GetPreferredWidth() const
{
	return image ? image->GetWidth() : 0.0;
}

double ImageBox::GetPreferredHeight() const
{
	return image ? image->GetHeight() : 0.0;
}

// Half the spare room goes on each side. An image larger than the box gets a negative offset and
// overhangs evenly: 140 wide in a box of 100 starts at -20.
void ImageBox::OnPaint(Canvas *canvas)
{
	if (image)
		canvas->DrawImage(image, {(GetWidth() - image->GetWidth()) * 0.5, (GetHeight() - image->GetHeight()) * 0.5});
}

TextLabel::TextLabel(Widget *parent) : Widget(parent)
{
}

void TextLabel::SetText(const std::string &value)
{
	if (value != text)
	{
		text = value;
		Update();
	}
}

void TextLabel::SetTextAlignment(TextLabelAlignment value)
{
	if (value != alignment)
	{
		alignment = value;
		Update();
	}
}

// Text can be measured only through a canvas, so the width is 0 as long as GetCanvas gives none.
double TextLabel::GetPreferredWidth()
{
	Canvas *canvas = GetCanvas();
	return canvas ? canvas->MeasureText(text).width : 0.0;
}

void TextLabel::OnPaint(Canvas *canvas)
{
	double x = 0.0;
	if (alignment == TextLabelAlignment::Center)
		x = (GetWidth() - canvas->MeasureText(text).width) * 0.5;
	else if (alignment == TextLabelAlignment::Right)
		x = GetWidth() - canvas->MeasureText(text).width;
	canvas->DrawText({x, GetHeight() - 5.0}, GetStyleColor("color"), text);
}

PushButton::PushButton(Widget *parent) : Widget(parent)
{
	SetStyleClass("pushbutton");
}

void PushButton::SetText(const std::string &value)
{
	if (value != text)
	{
		text = value;
		Update();
	}
}

void PushButton::Click()
{
	if (OnClick)
		OnClick();
}

void PushButton::OnPaint(Canvas *canvas)
{
	const double width = canvas->MeasureText(text).width;
	canvas->DrawText({(GetWidth() - width) * 0.5, GetHeight() - 5.0}, GetStyleColor("color"), text);
}

bool PushButton::OnMouseDown(const Point &, KeyCode)
{
	SetFocus();
	SetStyleState("down");
	return true;
}

// Clicks only if the state is still "down"; OnMouseLeave clears it, so a release after dragging
// out and back does nothing. The state is reset before Click, so the handler already finds the
// button up.
bool PushButton::OnMouseUp(const Point &, KeyCode)
{
	if (GetStyleState() == "down")
	{
		SetStyleState("");
		Repaint();
		Click();
	}
	return true;
}

// Hover replaces only the empty state, so moving the mouse over a pressed button does not release
// it.
void PushButton::OnMouseMove(const Point &)
{
	if (GetStyleState().empty())
		SetStyleState("hover");
}

void PushButton::OnMouseLeave()
{
	SetStyleState("");
}

// Space and Enter only show the button pressed here. The click comes from OnKeyUp, so key repeat
// does not click repeatedly.
void PushButton::OnKeyDown(KeyCode key)
{
	if (key == 32 || key == 13)
	{
		SetStyleState("down");
		Update();
	}
}

void PushButton::OnKeyUp(KeyCode key)
{
	if (key == 32 || key == 13)
	{
		SetStyleState("");
		Repaint();
		Click();
	}
}

CheckboxLabel::CheckboxLabel(Widget *parent) : Widget(parent)
{
	SetStyleClass("checkbox-label");
}

void CheckboxLabel::SetText(const std::string &value)
{
	if (value != text)
	{
		text = value;
		Update();
	}
}

void CheckboxLabel::SetChecked(bool value)
{
	if (value != checked)
	{
		checked = value;
		Update();
	}
}

// The new value is stored before OnChanged runs, so GetChecked agrees with the argument inside the
// handler.
void CheckboxLabel::Toggle()
{
	checked = !checked;
	Update();
	if (OnChanged)
		OnChanged(checked);
}

// The box is made of nested filled squares, each one pixel further in, so the borders are what the
// next square leaves uncovered. With p = 1 and a height of 20, cy is 10 and the outer square spans
// y 4 to 14; the caption at x 14 leaves a gap of 4. Aligning to pixels keeps the thin borders
// sharp.
void CheckboxLabel::OnPaint(Canvas *canvas)
{
	const double cy = AlignToPixels(GetHeight() * 0.5);
	const double p = AlignSizeToPixels(1.0);
	const double s = AlignSizeToPixels(10.0);
	if (checked)
	{
		canvas->FillRect({0, cy - 6 * p, s, s}, GetStyleColor("checked-outer-border-color"));
		canvas->FillRect({p, cy - 5 * p, s - 2 * p, s - 2 * p}, GetStyleColor("checked-inner-border-color"));
		canvas->FillRect({2 * p, cy - 4 * p, s - 4 * p, s - 4 * p}, GetStyleColor("checked-color"));
	}
	else
	{
		canvas->FillRect({0, cy - 6 * p, s, s}, GetStyleColor("unchecked-outer-border-color"));
		canvas->FillRect({p, cy - 5 * p, s - 2 * p, s - 2 * p}, GetStyleColor("unchecked-inner-border-color"));
	}
	canvas->DrawText({14, GetHeight() - 5.0}, GetStyleColor("color"), text);
}

bool CheckboxLabel::OnMouseDown(const Point &, KeyCode)
{
	pressed = true;
	SetFocus();
	return true;
}

bool CheckboxLabel::OnMouseUp(const Point &, KeyCode)
{
	if (pressed)
		Toggle();
	pressed = false;
	return true;
}

// Forgets the press, so a release after coming back does not toggle.
void CheckboxLabel::OnMouseLeave()
{
	pressed = false;
}

void CheckboxLabel::OnKeyUp(KeyCode key)
{
	if (key == 32)
		Toggle();
}
