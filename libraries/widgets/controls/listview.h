// A vertical list of one-line rows, all 20 units high, with one selected row and a scroll bar
// along its right edge. The mouse, the wheel and the Up and Down keys move the selection; a
// double click or Enter activates the list. The scroll range follows the row count at each
// geometry change.
#pragma once

#include "widgets/core/widget.h"

#include <functional>
#include <string>
#include <vector>

class Scrollbar;

class ListView : public Widget
{
public:
	explicit ListView(Widget *parent);

	void AddItem(const std::string &text);
	int GetItemCount() const { return int(items.size()); }
	const std::string &GetItem(int index) const { return items[size_t(index)]; }
	int GetSelectedItem() const { return selected; }
	// Ignored when the index is the selected one or names no row.
	void SetSelectedItem(int index);
	void ScrollToItem(int index);
	void Activate();
	Scrollbar *GetScrollbar() const { return scrollbar; }

	std::function<void(int)> OnChanged;
	std::function<void()> OnActivated;

protected:
	void OnPaint(Canvas *canvas) override;
	bool OnMouseDown(const Point &pos, KeyCode key) override;
	bool OnMouseDoubleClick(const Point &pos, KeyCode key) override;
	bool OnMouseWheel(const Point &pos, KeyCode key) override;
	void OnKeyDown(KeyCode key) override;
	void OnGeometryChanged() override;

private:
	Scrollbar *scrollbar = nullptr;
	std::vector<std::string> items;
	int selected = 0;
};
