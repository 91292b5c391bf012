// The list view: rows painted from the scroll position down, hits taken 5 units below the rows
// they paint (so a press just under the last row still takes it).
#include "widgets/controls/listview.h"
#include "widgets/controls/scrollbar.h"
#include "widgets/core/canvas.h"

#include <algorithm>

namespace
{
	constexpr double RowHeight = 20.0;
	constexpr double ScrollbarWidth = 16.0;
} // namespace

ListView::ListView(Widget *parent) : Widget(parent)
{
	SetStyleClass("listview");
	scrollbar = new Scrollbar(this);
	// OnPaint() reads the scroll position afresh each time, so a scroll needs a repaint but no new
	// layout.
	scrollbar->OnScroll = [this] { Update(); };
}

void ListView::AddItem(const std::string &text)
{
	items.push_back(text);
	Update();
}

void ListView::SetSelectedItem(int index)
{
	// Row 0 counts as selected from the start, so choosing it in a fresh list returns here and
	// OnChanged does not run.
	if (index == selected || index < 0 || index >= int(items.size())) return;
	selected = index;
	// The new index is stored first, so a handler that calls GetSelectedItem() gets the new row.
	if (OnChanged) OnChanged(index);
	Update();
}

// Moves the view no further than needed. With a height of 100 and position 0, row 7 spans 140 to
// 160, so the position becomes 60 and the row sits at the bottom edge; a row already in full view
// moves nothing.
void ListView::ScrollToItem(int index)
{
	const double top = index * RowHeight;
	const double pos = scrollbar->GetPosition();
	const double h = GetHeight();
	if (pos > top)
		scrollbar->SetPosition(top);
	else if (top + RowHeight > h + pos)
		scrollbar->SetPosition(std::max(0.0, top + RowHeight - h));
}

void ListView::Activate()
{
	if (OnActivated) OnActivated();
}

void ListView::OnGeometryChanged()
{
	const double w = GetWidth(), h = GetHeight();
	scrollbar->SetFrameGeometry(w - ScrollbarWidth, 0, ScrollbarWidth, h);
	scrollbar->SetRanges(h, double(items.size()) * RowHeight);
}

void ListView::OnPaint(Canvas *canvas)
{
	const double y0 = -scrollbar->GetPosition();
	const double w = GetWidth(), h = GetHeight();
	const Colorf text = GetStyleColor("color");
	const Colorf band = GetStyleColor("selection-color");
	for (size_t i = 0; i < items.size(); i++)
	{
		const double top = y0 + RowHeight * double(i);
		if (top + RowHeight < 0.0) continue;
		if (top >= h) break;
		if (int(i) == selected) canvas->FillRect({0, top, w - ScrollbarWidth - 2.0, RowHeight}, band);
		canvas->DrawText({2, top + 15.0}, text, items[i]);
	}
}

bool ListView::OnMouseDown(const Point &pos, KeyCode key)
{
	SetFocus();
	if (key == KeyLeftMouse)
	{
		// Scrolled to 40, a press at y = 30 gives 65 / 20 = 3.25, so row 3, painted from 20 to 40.
		// The cast cuts toward zero, so a press in the top 5 units of an unscrolled list gives row
		// 0, not -1.
		const int index = int((pos.y - 5.0 + scrollbar->GetPosition()) / RowHeight);
		if (index >= 0 && index < int(items.size()))
		{
			SetSelectedItem(index);
			ScrollToItem(selected);
		}
	}
	return true;
}

bool ListView::OnMouseDoubleClick(const Point &, KeyCode key)
{
	if (key == KeyLeftMouse) Activate();
	return true;
}

// Scrolls by one row and leaves the selection alone, so the selected row can go out of sight.
bool ListView::OnMouseWheel(const Point &, KeyCode key)
{
	const double p = scrollbar->GetPosition();
	if (key == KeyWheelUp)
		scrollbar->SetPosition(std::max(0.0, p - RowHeight));
	else if (key == KeyWheelDown)
		scrollbar->SetPosition(std::min(scrollbar->GetMax(), p + RowHeight));
	return true;
}

void ListView::OnKeyDown(KeyCode key)
{
	if (key == 40)
	{
		if (selected + 1 < int(items.size())) SetSelectedItem(selected + 1);
		// Runs even when the selection is already on the last row, which brings that row back
		// after the wheel has scrolled it away.
		ScrollToItem(selected);
	}
	else if (key == 38)
	{
		if (selected > 0) SetSelectedItem(selected - 1);
		ScrollToItem(selected);
	}
	else if (key == 13)
	{
		Activate();
	}
}
