// The tab widget and its parts: the bar lays its tabs out left to right at their preferred
// widths (never shrunk to the bar), the stack gives its current page the whole content box.
#include "widgets/controls/tabwidget.h"
#include "widgets/controls/imagebox.h"
#include "widgets/controls/textlabel.h"

#include <algorithm>

// Joins a bar of tabs to a stack of pages by index: tab i belongs to Pages[i], which holds because
// AddTab() appends to both lists together. A press on a tab goes from the tab to the bar, which
// moves its current index and calls back here to swap the page and then run OnCurrentChanged. A
// change made by the program takes the other way, setting the bar and the stack directly, and runs
// no callable. Tab widths follow their icon and label, so the bar lays its tabs out again whenever
// one of these is set through it.
TabWidget::TabWidget(Widget *parent) : Widget(parent)
{
	Bar = new TabBar(this);
	PageStack = new TabWidgetStack(this);
	Bar->OnCurrentChanged = [this] { OnBarCurrentChanged(); };
}

int TabWidget::AddTab(Widget *page, const std::string &label)
{
	return AddTab(page, nullptr, label);
}

int TabWidget::AddTab(Widget *page, const std::shared_ptr<Image> &icon, const std::string &label)
{
	const int index = Bar->AddTab(icon, label);
	page->SetParent(PageStack);
	// Hidden on arrival, as the stack shows a page only when it becomes the current one.
	page->Hide();
	Pages.push_back(page);
	// The bar makes its first tab current without running its callable, so the first page has to
	// be handed to the stack here.
	if (Pages.size() == 1) PageStack->SetCurrentWidget(page);
	return index;
}

void TabWidget::SetTabText(int index, const std::string &text)
{
	Bar->SetTabText(index, text);
}

void TabWidget::SetTabText(Widget *page, const std::string &text)
{
	const int index = GetPageIndex(page);
	// A page that was never added is ignored, whereas the overload taking an index expects one
	// that exists.
	if (index != -1) SetTabText(index, text);
}

void TabWidget::SetTabIcon(int index, const std::shared_ptr<Image> &icon)
{
	Bar->SetTabIcon(index, icon);
}

void TabWidget::SetTabIcon(Widget *page, const std::shared_ptr<Image> &icon)
{
	const int index = GetPageIndex(page);
	if (index != -1) SetTabIcon(index, icon);
}

int TabWidget::GetCurrentIndex() const
{
	return Bar->GetCurrentIndex();
}

Widget *TabWidget::GetCurrentWidget() const
{
	const int index = Bar->GetCurrentIndex();
	return index >= 0 && index < int(Pages.size()) ? Pages[size_t(index)] : nullptr;
}

int TabWidget::GetPageIndex(Widget *page) const
{
	auto it = std::find(Pages.begin(), Pages.end(), page);
	return it != Pages.end() ? int(it - Pages.begin()) : -1;
}

void TabWidget::SetCurrentIndex(int index)
{
	if (index == Bar->GetCurrentIndex()) return;
	Bar->SetCurrentIndex(index);
	// An index of -1 leaves no tab current, and the null passed here then hides the old page
	// without showing another.
	PageStack->SetCurrentWidget(index >= 0 && index < int(Pages.size()) ? Pages[size_t(index)] : nullptr);
}

void TabWidget::SetCurrentWidget(Widget *page)
{
	const int index = GetPageIndex(page);
	if (index != -1) SetCurrentIndex(index);
}

void TabWidget::OnBarCurrentChanged()
{
	const int index = Bar->GetCurrentIndex();
	// The page is swapped before the callable runs, so a handler already finds the new page shown.
	PageStack->SetCurrentWidget(index >= 0 && index < int(Pages.size()) ? Pages[size_t(index)] : nullptr);
	if (OnCurrentChanged) OnCurrentChanged();
}

void TabWidget::OnGeometryChanged()
{
	const double w = GetWidth(), h = GetHeight();
	Bar->SetFrameGeometry(0, 0, w, 30);
	// The bar keeps 30 units whatever the height; a widget only 20 high gives the stack 0, not
	// -10.
	PageStack->SetFrameGeometry(0, 30, w, std::max(h - 30.0, 0.0));
}

TabBar::TabBar(Widget *parent) : Widget(parent)
{
	SetStyleClass("tabbar");
}

int TabBar::AddTab(const std::string &label)
{
	return AddTab(nullptr, label);
}

int TabBar::AddTab(const std::shared_ptr<Image> &icon, const std::string &label)
{
	auto *tab = new TabBarTab(this);
	tab->SetIcon(icon);
	tab->SetText(label);
	// Captures the tab, not its index; OnTabClicked() looks the index up at the time of the press.
	tab->OnClick = [this, tab] { OnTabClicked(tab); };
	const int index = int(Tabs.size());
	Tabs.push_back(tab);
	if (CurrentIndex == -1) SetCurrentIndex(index);
	// Comes after the icon and the text are set, since the width of the tab is computed from them.
	OnGeometryChanged();
	return index;
}

void TabBar::SetTabText(int index, const std::string &text)
{
	Tabs[size_t(index)]->SetText(text);
	OnGeometryChanged();
}

void TabBar::SetTabIcon(int index, const std::shared_ptr<Image> &icon)
{
	Tabs[size_t(index)]->SetIcon(icon);
	OnGeometryChanged();
}

// Takes -1 for no current tab or the index of an existing one. It runs no callable; OnTabClicked()
// does that for the user's presses.
void TabBar::SetCurrentIndex(int index)
{
	if (index == CurrentIndex) return;
	if (CurrentIndex != -1) Tabs[size_t(CurrentIndex)]->SetCurrent(false);
	CurrentIndex = index;
	if (CurrentIndex != -1) Tabs[size_t(CurrentIndex)]->SetCurrent(true);
}

int TabBar::GetTabIndex(TabBarTab *tab) const
{
	auto it = std::find(Tabs.begin(), Tabs.end(), tab);
	return it != Tabs.end() ? int(it - Tabs.begin()) : -1;
}

void TabBar::OnTabClicked(TabBarTab *tab)
{
	const int index = GetTabIndex(tab);
	if (index == CurrentIndex) return;
	SetCurrentIndex(index);
	if (OnCurrentChanged) OnCurrentChanged();
}

void TabBar::OnGeometryChanged()
{
	const double h = GetHeight();
	double x = 0.0;
	for (TabBarTab *tab : Tabs)
	{
		// Each tab gets its preferred content width plus the left and right style space, each
		// rounded by AlignSizeToPixels(), and the next starts where it ends: widths of 80 and 60
		// put the third tab at 140.
		const double width = tab->AlignSizeToPixels(tab->GetStyleDouble("noncontent-left")) +
		                     tab->GetPreferredWidth() +
		                     tab->AlignSizeToPixels(tab->GetStyleDouble("noncontent-right"));
		tab->SetFrameGeometry(x, 0, width, h);
		x += width;
	}
}

TabBarTab::TabBarTab(Widget *parent) : Widget(parent)
{
	SetStyleClass("tabbar-tab");
}

// The label exists only while there is text, so an empty string deletes it and GetPreferredWidth()
// no longer counts it. The tab does not resize itself; the bar has to run its layout afterwards,
// as TabBar::SetTabText() does.
void TabBarTab::SetText(const std::string &text)
{
	if (!text.empty())
	{
		if (!Label)
		{
			Label = new TextLabel(this);
			OnGeometryChanged();
		}
		Label->SetText(text);
	}
	else if (Label)
	{
		delete Label;
		// Must be null before the layout below, which would otherwise use the deleted label.
		Label = nullptr;
		OnGeometryChanged();
	}
}

void TabBarTab::SetIcon(const std::shared_ptr<Image> &icon)
{
	if (!icon)
	{
		if (Icon)
		{
			delete Icon;
			Icon = nullptr;
			OnGeometryChanged();
		}
		return;
	}
	if (!Icon)
	{
		Icon = new ImageBox(this);
		OnGeometryChanged();
	}
	Icon->SetImage(icon);
}

void TabBarTab::SetCurrent(bool value)
{
	if (IsCurrent == value) return;
	IsCurrent = value;
	SetStyleState(value ? "active" : "");
}

double TabBarTab::GetPreferredWidth()
{
	// The icon's share is its 32 units plus a gap of 5, the same 37 at which OnGeometryChanged()
	// starts the label.
	return (Icon ? 37.0 : 0.0) + (Label ? Label->GetPreferredWidth() : 0.0);
}

// Acts on the press, with any button, and does not wait for the release.
bool TabBarTab::OnMouseDown(const Point &, KeyCode)
{
	if (OnClick) OnClick();
	return true;
}

bool TabBarTab::OnMouseUp(const Point &, KeyCode)
{
	return true;
}

void TabBarTab::OnMouseMove(const Point &)
{
	// Only a tab with no state takes the hover look, so the current tab keeps "active" under the
	// pointer.
	if (GetStyleState().empty()) SetStyleState("hover");
}

void TabBarTab::OnMouseLeave()
{
	if (GetStyleState() == "hover") SetStyleState("");
	Update();
}

void TabBarTab::OnGeometryChanged()
{
	const double w = GetWidth(), h = GetHeight();
	double x = 0.0;
	if (Icon)
	{
		Icon->SetFrameGeometry(0, (h - 32.0) / 2.0, 32, 32);
		x = 37.0;
	}
	if (Label)
	{
		const double lh = Label->GetPreferredHeight();
		// Centres the label vertically; in a tab narrower than the icon's share the width stops at
		// 0.
		Label->SetFrameGeometry(x, (h - lh) / 2.0, std::max(w - x, 0.0), lh);
	}
}

TabWidgetStack::TabWidgetStack(Widget *parent) : Widget(parent)
{
	SetStyleClass("tabwidget-stack");
}

void TabWidgetStack::SetCurrentWidget(Widget *widget)
{
	if (widget == CurrentWidget) return;
	if (CurrentWidget) CurrentWidget->Hide();
	CurrentWidget = widget;
	if (CurrentWidget)
	{
		CurrentWidget->Show();
		// Only the current page follows the size of the stack, so one that was hidden during a
		// resize gets its new size here.
		OnGeometryChanged();
	}
}

void TabWidgetStack::OnGeometryChanged()
{
	if (CurrentWidget) CurrentWidget->SetFrameGeometry(0, 0, GetWidth(), GetHeight());
}
