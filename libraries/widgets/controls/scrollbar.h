// A scroll bar without arrow buttons: a thumb on a track, moved by pressing the track on either
// side (one page step, repeated every 100 ms while held) or by dragging the thumb. Positions run
// from the minimum to maximum - 1 and are not rounded to steps. The callables run only for
// changes the user makes.
#pragma once

#include "widgets/core/widget.h"

#include <functional>

class Timer;

class Scrollbar : public Widget
{
public:
	explicit Scrollbar(Widget *parent);

	bool IsVertical() const { return vertical; }
	bool IsHorizontal() const { return !vertical; }
	void SetVertical();
	void SetHorizontal();

	double GetMin() const { return minimum; }
	double GetMax() const { return maximum; }
	double GetLineStep() const { return lineStep; }
	double GetPageStep() const { return pageStep; }
	double GetPosition() const { return position; }

	// Error: "Scrollbar ranges out of bounds!" when min >= max, a step is not above 0 or a value
	// is not finite; nothing changes then.
	void SetRanges(double min, double max, double lineStep, double pageStep);
	// A view of viewSize units into content totalSize long; never fails.
	void SetRanges(double viewSize, double totalSize);
	void SetMin(double value) { SetRanges(value, maximum, lineStep, pageStep); }
	void SetMax(double value) { SetRanges(minimum, value, lineStep, pageStep); }
	void SetLineStep(double value) { SetRanges(minimum, maximum, value, pageStep); }
	void SetPageStep(double value) { SetRanges(minimum, maximum, lineStep, value); }
	// Clamped into the range; a NaN leaves the position as it is.
	void SetPosition(double pos);

	std::function<void()> OnScroll;
	std::function<void()> OnScrollToMin;
	std::function<void()> OnScrollToMax;
	std::function<void()> OnPageDecrement;
	std::function<void()> OnPageIncrement;
	std::function<void()> OnThumbRelease;
	std::function<void()> OnThumbTrack;

protected:
	void OnPaint(Canvas *canvas) override;
	bool OnMouseDown(const Point &pos, KeyCode key) override;
	bool OnMouseUp(const Point &pos, KeyCode key) override;
	void OnMouseMove(const Point &pos) override;
	void OnMouseLeave() override;
	void OnGeometryChanged() override;
	void OnEnableChanged() override;

private:
	enum class ScrollbarPart
	{
		None,
		TrackBefore,
		TrackAfter,
		Thumb,
	};

	bool UpdateGeometry();
	void NotifyScroll(std::function<void()> *action);
	void Step();
	void RepeatScroll();

	bool vertical = true;
	double minimum = 0.0;
	double maximum = 1.0;
	double lineStep = 1.0;
	double pageStep = 10.0;
	double position = 0.0;
	ScrollbarPart pressedPart = ScrollbarPart::None;
	double dragStartPosition = 0.0;
	Point pressPoint;
	double grabOffset = 0.0;
	Timer *repeatTimer = nullptr;
	double repeatStep = 0.0;
	Rect trackBeforeRect, thumbRect, trackAfterRect;
	std::function<void()> *repeatAction = nullptr;
};
