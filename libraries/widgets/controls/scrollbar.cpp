// The scroll bar: its three parts from the range and the track length, track presses that
// repeat on a timer, and thumb drags that snap back when the pointer strays far from the bar.
#include "widgets/controls/scrollbar.h"
#include "widgets/core/canvas.h"
#include "widgets/core/timer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

// Turns a range and a position into three rectangles along the track, and turns presses and drags
// on those back into positions. Painting and hit tests both read the rectangles that
// UpdateGeometry() stores, so it has to run after a change of range, position, size or direction.
// Changes made by the user go through NotifyScroll(), which runs the callables; the setters bypass
// it. A press records which part was hit, and timer ticks, moves and the release act on that
// record until the release clears it.
Scrollbar::Scrollbar(Widget *parent) : Widget(parent)
{
	SetStyleClass("scrollbar");
	UpdateGeometry();
	repeatTimer = new Timer(this);
	repeatTimer->OnTimeout = [this] {
		if (pressedPart == ScrollbarPart::TrackBefore || pressedPart == ScrollbarPart::TrackAfter)
			RepeatScroll();
	};
}

void Scrollbar::SetVertical()
{
	vertical = true;
	if (UpdateGeometry())
		Update();
}

void Scrollbar::SetHorizontal()
{
	vertical = false;
	if (UpdateGeometry())
		Update();
}

void Scrollbar::SetRanges(double min, double max, double newLineStep, double newPageStep)
{
	// A NaN makes every comparison below false and would pass them, hence the separate test.
	const bool finite = std::isfinite(min) && std::isfinite(max) && std::isfinite(newLineStep) && std::isfinite(newPageStep);
	if (!finite || min >= max || newLineStep <= 0.0 || newPageStep <= 0.0)
		throw std::runtime_error("Scrollbar ranges out of bounds!");
	minimum = min;
	maximum = max;
	lineStep = newLineStep;
	pageStep = newPageStep;
	// The lower limit is applied second because maximum - 1 can fall below the minimum in a range
	// shorter than 1: with 0 to 0.5 the first step gives -0.5 and the second brings it back to 0.
	if (position >= maximum)
		position = maximum - 1.0;
	if (position < minimum)
		position = minimum;
	if (UpdateGeometry())
		Update();
}

void Scrollbar::SetRanges(double viewSize, double totalSize)
{
	if (viewSize > 0.0 && totalSize > 0.0 && std::isfinite(viewSize) && std::isfinite(totalSize))
	{
		// The extra 1 makes the last position, maximum - 1, equal to totalSize - viewSize: a view
		// of 100 into 400 gets a maximum of 301 and ends at 300. Content shorter than the view
		// gets a maximum of 1, which leaves nothing to scroll.
		SetRanges(0.0, std::max(1.0, totalSize - viewSize + 1.0), 10.0, std::max(1.0, viewSize));
		return;
	}
	// Sizes that are zero, negative or not finite end up here instead of reaching the overload
	// that throws.
	minimum = 0.0;
	maximum = 1.0;
	lineStep = 1.0;
	pageStep = 1.0;
	if (position >= 1.0 || position < 0.0)
		position = 0.0;
	if (UpdateGeometry())
		Update();
}

void Scrollbar::SetPosition(double pos)
{
	if (std::isnan(pos))
		return;
	position = pos;
	if (pos >= maximum)
		position = maximum - 1.0;
	if (pos < minimum)
		position = minimum;
	if (UpdateGeometry())
		Update();
}

bool Scrollbar::UpdateGeometry()
{
	const Size size = GetSize();
	const double length = vertical ? size.height : size.width;
	const double track = length > 0.0 ? length : 0.0;
	// The thumb takes the page's share of the content, at least 20 units but no more than the
	// track. For a range of 0 to 301, a page of 100 and a track of 100 it is 100 * 100 / 400 = 25,
	// which leaves 75 free; position 150 then starts it at 150 * 75 / 300 = 37.5.
	const double thumb = std::min(track, std::max(20.0, pageStep * track / (maximum - minimum + pageStep - 1.0)));
	const double free = track - thumb > 0.0 ? track - thumb : 0.0;
	const double span = maximum - minimum - 1.0;
	const double start = span == 0.0 ? 0.0 : (position - minimum) * free / span;

	auto part = [&](double a, double b) {
		return vertical ? Rect{0, a, size.width, b - a} : Rect{a, 0, b - a, size.height};
	};
	const Rect old = thumbRect;
	trackBeforeRect = part(0.0, start);
	thumbRect = part(start, start + thumb);
	trackAfterRect = part(start + thumb, track);
	// True when the thumb moved or changed size, which lets callers skip a needless repaint.
	return old.x != thumbRect.x || old.y != thumbRect.y || old.width != thumbRect.width || old.height != thumbRect.height;
}

void Scrollbar::NotifyScroll(std::function<void()> *action)
{
	if (position == maximum - 1.0 && OnScrollToMax)
		OnScrollToMax();
	if (position == minimum && OnScrollToMin)
		OnScrollToMin();
	if (OnScroll)
		OnScroll();
	if (action && *action)
		(*action)();
}

void Scrollbar::Step()
{
	const double old = position;
	double next = position + repeatStep;
	if (next >= maximum)
		next = maximum - 1.0;
	position = std::max(minimum, next);
	// Once the position stops at an end, further repeats run no callables.
	if (position != old)
		NotifyScroll(repeatAction);
}

void Scrollbar::RepeatScroll()
{
	repeatTimer->Start(100, false);
	const double old = position;
	Step();
	if (position != old && UpdateGeometry())
		Update();
}

bool Scrollbar::OnMouseDown(const Point &pos, KeyCode)
{
	pressPoint = pos;
	if (thumbRect.contains(pos))
	{
		pressedPart = ScrollbarPart::Thumb;
		dragStartPosition = position;
		grabOffset = vertical ? thumbRect.y - trackBeforeRect.y : thumbRect.x - trackBeforeRect.x;
	}
	else if (trackBeforeRect.contains(pos) || trackAfterRect.contains(pos))
	{
		const bool before = trackBeforeRect.contains(pos);
		pressedPart = before ? ScrollbarPart::TrackBefore : ScrollbarPart::TrackAfter;
		// Points at the member itself, so a handler assigned while the button is held is the one
		// the next repeat runs.
		repeatAction = before ? &OnPageDecrement : &OnPageIncrement;
		repeatStep = before ? -pageStep : pageStep;
		Step();
	}
	// Started for a thumb press too, where the timeout handler sees the pressed part and does
	// nothing.
	repeatTimer->Start(100, false);
	UpdateGeometry();
	Update();
	// The drag needs moves from outside the bar as well, both to follow the pointer and to notice
	// that it has strayed too far.
	SetPointerCapture();
	return true;
}

void Scrollbar::OnMouseMove(const Point &pos)
{
	if (pressedPart == ScrollbarPart::Thumb)
	{
		const double old = position;
		const Size size = GetSize();
		double next;
		if (pos.x < -100.0 || pos.x > size.width + 100.0 || pos.y < -100.0 || pos.y > size.height + 100.0)
		{
			next = dragStartPosition;
		}
		else
		{
			// Measured from the press point, not from the last move, so rounding does not build up
			// and returning from far outside resumes the drag at the pointer.
			const double d = vertical ? pos.y - pressPoint.y + grabOffset : pos.x - pressPoint.x + grabOffset;
			const double free = vertical ? trackBeforeRect.height + trackAfterRect.height : trackBeforeRect.width + trackAfterRect.width;
			// With a range of 0 to 301 and 75 units free, an offset of 15 gives 301 * 15 / 75 =
			// 60.2. A thumb that fills the track leaves nothing to divide by, so 0 is taken and
			// then limited to the range.
			next = free != 0.0 ? minimum + (maximum - minimum) * d / free : 0.0;
			if (next >= maximum)
				next = maximum - 1.0;
			if (next < minimum)
				next = minimum;
		}
		position = next;
		if (position != old)
		{
			NotifyScroll(&OnThumbTrack);
			UpdateGeometry();
		}
	}
	Update();
}

bool Scrollbar::OnMouseUp(const Point &, KeyCode)
{
	// Runs before the pressed part is cleared, and also when the thumb was pressed but not moved.
	if (pressedPart == ScrollbarPart::Thumb && OnThumbRelease)
		OnThumbRelease();
	pressedPart = ScrollbarPart::None;
	repeatTimer->Stop();
	Update();
	ReleasePointerCapture();
	return true;
}

void Scrollbar::OnMouseLeave()
{
	Update();
}

void Scrollbar::OnEnableChanged()
{
	Update();
}

void Scrollbar::OnGeometryChanged()
{
	UpdateGeometry();
}

void Scrollbar::OnPaint(Canvas *canvas)
{
	const Size size = GetSize();
	canvas->FillRect({4, 0, std::max(0.0, size.width - 8), std::max(0.0, size.height)}, GetStyleColor("track-color"));
	canvas->FillRect({thumbRect.x + 4, thumbRect.y, std::max(0.0, thumbRect.width - 8), std::max(0.0, thumbRect.height)},
		GetStyleColor("thumb-color"));
}
