// A row of tabs above a stack of pages, one page shown at a time. The theme draws tabs, bar and
// stack through their style classes and states; none of these classes paints anything itself.
// A click on another tab runs the callables; the setters never do.
#pragma once

#include "widgets/core/widget.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Declares a tabbed control as four cooperating widgets. The outer widget keeps raw pointers to a
// bar and a page stack beside its own list of pages; the bar keeps a list of tabs and the index of
// the current one, and the stack keeps just the page on show. Selection is therefore recorded in
// several places: the bar's index, a flag in each tab and the stack's pointer. Notifications are
// plain function members with one slot each, so assigning a handler replaces the one before.
class Image;
class ImageBox;
class TextLabel;
class TabBar;
class TabBarTab;
class TabWidgetStack;

class TabWidget : public Widget
{
public:
	explicit TabWidget(Widget *parent);

	int AddTab(Widget *page, const std::string &label);
	int AddTab(Widget *page, const std::shared_ptr<Image> &icon, const std::string &label);
	void SetTabText(int index, const std::string &text);
	void SetTabText(Widget *page, const std::string &text);
	void SetTabIcon(int index, const std::shared_ptr<Image> &icon);
	void SetTabIcon(Widget *page, const std::shared_ptr<Image> &icon);
	int GetCurrentIndex() const;
	// Null while there is no current page.
	Widget *GetCurrentWidget() const;
	int GetPageIndex(Widget *page) const;
	void SetCurrentIndex(int index);
	void SetCurrentWidget(Widget *page);
	TabBar *GetBar() const { return Bar; }
	TabWidgetStack *GetPageStack() const { return PageStack; }

	std::function<void()> OnCurrentChanged;

protected:
	void OnGeometryChanged() override;

private:
	void OnBarCurrentChanged();

	TabBar *Bar = nullptr;
	TabWidgetStack *PageStack = nullptr;
	std::vector<Widget *> Pages;
};

class TabBar : public Widget
{
public:
	explicit TabBar(Widget *parent);

	int AddTab(const std::string &label);
	int AddTab(const std::shared_ptr<Image> &icon, const std::string &label);
	void SetTabText(int index, const std::string &text);
	void SetTabIcon(int index, const std::shared_ptr<Image> &icon);
	int GetCurrentIndex() const { return CurrentIndex; }
	void SetCurrentIndex(int index);
	int GetTabIndex(TabBarTab *tab) const;
	// The index is not checked: it must lie from 0 to GetTabCount() - 1. The starting current
	// index of -1 would become a huge size_t, so test for it before passing GetCurrentIndex()
	// here.
	TabBarTab *GetTab(int index) const { return Tabs[size_t(index)]; }
	int GetTabCount() const { return int(Tabs.size()); }

	std::function<void()> OnCurrentChanged;

protected:
	void OnGeometryChanged() override;

private:
	void OnTabClicked(TabBarTab *tab);

	// -1 means that no tab is current, which is the state of a new bar; 0 is already the first
	// tab.
	int CurrentIndex = -1;
	std::vector<TabBarTab *> Tabs;
};

class TabBarTab : public Widget
{
public:
	explicit TabBarTab(Widget *parent);

	void SetText(const std::string &text);
	void SetIcon(const std::shared_ptr<Image> &icon);
	void SetCurrent(bool value);
	bool GetCurrent() const { return IsCurrent; }
	double GetPreferredWidth();
	TextLabel *GetLabel() const { return Label; }
	ImageBox *GetIcon() const { return Icon; }

	std::function<void()> OnClick;

protected:
	bool OnMouseDown(const Point &pos, KeyCode key) override;
	bool OnMouseUp(const Point &pos, KeyCode key) override;
	void OnMouseMove(const Point &pos) override;
	void OnMouseLeave() override;
	void OnGeometryChanged() override;

private:
	bool IsCurrent = false;
	ImageBox *Icon = nullptr;
	TextLabel *Label = nullptr;
};

class TabWidgetStack : public Widget
{
public:
	explicit TabWidgetStack(Widget *parent);

	void SetCurrentWidget(Widget *widget);
	Widget *GetCurrentWidget() const { return CurrentWidget; }

protected:
	void OnGeometryChanged() override;

private:
	// Null until a page is set, so callers of the getter must allow for an empty stack.
	Widget *CurrentWidget = nullptr;
};
