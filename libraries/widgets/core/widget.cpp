// The widget tree: construction of windows with their canvas, tree edits that never leave the
// window pointing at a widget that has left it, geometry and the pixel grid, painting in child
// order, and the routing of the native window's input.
#include "widgets/core/widget.h"
#include "widgets/core/canvas.h"
#include "widgets/core/timer.h"

#include <cmath>
#include <stdexcept>

// Builds and runs a tree of widgets in which the non-child kinds each own a native window and a
// canvas. Children hang on doubly linked sibling lists, and a widget finds its window by climbing
// the parent links. That window widget holds the focus, capture and hover pointers for its
// subtree, so every tree edit has to keep them in step. Native events enter through the OnWindow
// methods, are mapped into each widget's content coordinates and handed to its handlers. Painting
// takes the opposite way, from the window's canvas down through the children. A child's frame and
// content rectangles are both relative to its parent's content origin.
Widget::Widget(Widget *parentWidget, WidgetKind widgetKind) : kind(widgetKind)
{
	if (kind != WidgetKind::Child)
	{
		DisplayWindow *owner = nullptr;
		// The nearest ancestor with a native window becomes the owner. The parent itself may be a
		// plain child widget without one.
		for (Widget *w = parentWidget; w && !owner; w = w->parent)
			owner = w->displayWindow.get();
		displayWindow = DisplayWindow::Create(this, kind == WidgetKind::Popup, owner);
		canvas = Canvas::Create(displayWindow.get());
		// The state has to be set before the colours are read, because GetStyle passes styleState
		// to the theme.
		SetStyleState("root");
		SetWindowBackground(GetStyleColor("window-background"));
		const Colorf border = GetStyleColor("window-border");
		// GetStyleColor gives zero alpha when there is no theme style, and the native colour is
		// then left alone.
		if (border.a > 0.0f)
			SetWindowBorderColor(border);
		const Colorf caption = GetStyleColor("window-caption-color");
		if (caption.a > 0.0f)
			SetWindowCaptionColor(caption);
		const Colorf captionText = GetStyleColor("window-caption-text-color");
		if (captionText.a > 0.0f)
			SetWindowCaptionTextColor(captionText);
	}
	if (parentWidget)
		SetParent(parentWidget);
}

Widget::~Widget()
{
	// Each child's destructor unlinks it through DetachFromParent, which moves lastChild back by
	// one until the list is empty. This happens while the window still exists, so its focus,
	// capture and hover pointers can still be cleared.
	while (lastChild)
		delete lastChild;
	// This loop ends only because a timer's destructor is relied on to take it off the list.
	while (firstTimer)
		delete firstTimer;
	DetachFromParent();
	// The canvas was created from the display window, so it goes first.
	canvas.reset();
	displayWindow.reset();
}

// Climbs from the descendant, so the cost is its depth and not the size of the subtree. A widget
// contains itself, and null is contained in nothing.
bool Widget::Contains(const Widget *descendant) const
{
	for (const Widget *w = descendant; w; w = w->parent)
	{
		if (w == this)
			return true;
	}
	return false;
}

// The window this widget's subtree is leaving forgets every widget of it: a focused editor
// inside a moved page must not stay the old window's focus.
void Widget::ForgetSubtree(Widget *window)
{
	if (!window)
		return;
	if (window->focusWidget && Contains(window->focusWidget))
		window->focusWidget = nullptr;
	if (window->captureWidget && Contains(window->captureWidget))
		window->captureWidget = nullptr;
	if (window->hoverWidget && Contains(window->hoverWidget))
		window->hoverWidget = nullptr;
}

void Widget::DetachFromParent()
{
	if (!parent)
		return;
	// Must run before the links are cut. Each ancestor is cleared up to and including the first
	// one with a native window, since that one holds the pointers input is routed by.
	for (Widget *w = parent; w; w = w->parent)
	{
		ForgetSubtree(w);
		if (w->displayWindow)
			break;
	}
	if (prevSibling)
		prevSibling->nextSibling = nextSibling;
	if (nextSibling)
		nextSibling->prevSibling = prevSibling;
	if (parent->firstChild == this)
		parent->firstChild = nextSibling;
	if (parent->lastChild == this)
		parent->lastChild = prevSibling;
	parent = prevSibling = nextSibling = nullptr;
}

// Appends the widget as the last child, which is painted last and hit first. Passing the current
// parent changes nothing, not even the order, and passing null only detaches.
void Widget::SetParent(Widget *newParent)
{
	if (parent == newParent)
		return;
	DetachFromParent();
	if (!newParent)
		return;
	prevSibling = newParent->lastChild;
	if (prevSibling)
		prevSibling->nextSibling = this;
	newParent->lastChild = this;
	if (!newParent->firstChild)
		newParent->firstChild = this;
	parent = newParent;
}

// Reorders within one parent, where a null sibling means the end of the list. With children A, B,
// C, moving C before A first leaves A, B with B as lastChild, then links C ahead of A and makes it
// firstChild.
void Widget::MoveBefore(Widget *sibling)
{
	if (sibling && sibling->parent != parent)
		throw std::runtime_error("Invalid sibling passed to Widget.MoveBefore");
	if (!parent)
		throw std::runtime_error("Widget must have a parent before it can be moved");
	// Before itself or before its own next sibling, it is already in place.
	if (sibling == this || nextSibling == sibling)
		return;
	// DetachFromParent nulls the parent link, so it is kept here for relinking.
	Widget *p = parent;
	DetachFromParent();
	if (!sibling)
	{
		SetParent(p);
		return;
	}
	parent = p;
	prevSibling = sibling->prevSibling;
	nextSibling = sibling;
	if (prevSibling)
		prevSibling->nextSibling = this;
	sibling->prevSibling = this;
	// Only firstChild can need a change, because the sibling still follows this widget and so
	// lastChild stays right.
	if (p->firstChild == sibling)
		p->firstChild = this;
}

// The search starts at the widget itself, so a window widget returns itself. A subtree not
// attached to any window gives null, which callers have to expect.
Widget *Widget::Window()
{
	for (Widget *w = this; w; w = w->parent)
	{
		if (w->displayWindow)
			return w;
	}
	return nullptr;
}

const Widget *Widget::WindowConst() const
{
	for (const Widget *w = this; w; w = w->parent)
	{
		if (w->displayWindow)
			return w;
	}
	return nullptr;
}

// Derives the content rectangle from the frame and the four noncontent style values. A frame at x
// 10 with width 100, left inset 4 and right inset 6 gives edges 14 and 104, so the content is 90
// wide.
void Widget::ApplyInsets(double x, double y, double w, double h, bool align)
{
	const double left = AlignSizeToPixels(GetStyleDouble("noncontent-left"));
	const double top = AlignSizeToPixels(GetStyleDouble("noncontent-top"));
	const double right = AlignSizeToPixels(GetStyleDouble("noncontent-right"));
	const double bottom = AlignSizeToPixels(GetStyleDouble("noncontent-bottom"));
	double x0 = std::min(x + w, x + left), y0 = std::min(y + h, y + top);
	double x1 = std::max(x, x + w - right), y1 = std::max(y, y + h - bottom);
	if (align)
	{
		// Edges are rounded rather than the width, so the content begins and ends on whole device
		// pixels.
		x0 = AlignToPixels(x0);
		y0 = AlignToPixels(y0);
		x1 = AlignToPixels(x1);
		y1 = AlignToPixels(y1);
	}
	contentGeometry = {x0, y0, x1 - x0, y1 - y0};
}

// For a window kind only the native frame is changed here, and the rectangles of the widget are
// set in OnWindowGeometryChanged. For a child the frame is stored as given and only the content
// edges are snapped to pixels.
void Widget::SetFrameGeometry(const Rect &geometry)
{
	if (kind != WidgetKind::Child)
	{
		displayWindow->SetWindowFrame(geometry);
		return;
	}
	frameGeometry = geometry;
	ApplyInsets(geometry.x, geometry.y, geometry.width, geometry.height, true);
	OnGeometryChanged();
}

Rect Widget::GetFrameGeometry() const
{
	return kind != WidgetKind::Child ? displayWindow->GetWindowFrame() : frameGeometry;
}

// The sizes live as style properties under the same keys ApplyInsets reads, so they override the
// theme's values when the geometry is next applied.
void Widget::SetNoncontentSizes(double left, double top, double right, double bottom)
{
	SetStyleDouble("noncontent-left", left);
	SetStyleDouble("noncontent-top", top);
	SetStyleDouble("noncontent-right", right);
	SetStyleDouble("noncontent-bottom", bottom);
}

// Finds the deepest visible child under a point given in this widget's content coordinates. It
// searches from the last child back because later siblings are painted over earlier ones.
Widget *Widget::ChildAt(const Point &pos)
{
	for (Widget *child = lastChild; child; child = child->prevSibling)
	{
		if (child->kind != WidgetKind::Child || child->hidden || !child->frameGeometry.contains(pos))
			continue;
		// The point is made relative to the child's content before descending. On the child's
		// border nothing deeper need match, and the child itself is then the hit.
		Widget *deeper = child->ChildAt({pos.x - child->contentGeometry.x, pos.y - child->contentGeometry.y});
		return deeper ? deeper : child;
	}
	return nullptr;
}

// Subtracts each content origin from this widget up to, but not including, the ancestor. With
// content at (12, 12) inside a panel whose content is at (100, 50) in the window, window point
// (115, 65) becomes (3, 3).
Point Widget::MapFrom(const Widget *ancestor, const Point &pos) const
{
	Point p = pos;
	for (const Widget *w = this; w != ancestor; w = w->parent)
	{
		// Reaching the root without meeting the ancestor means it was not one. A null ancestor
		// ends the loop first and maps through the root as well.
		if (!w)
			throw std::runtime_error("MapFrom: not a parent of widget");
		p.x -= w->contentGeometry.x;
		p.y -= w->contentGeometry.y;
	}
	return p;
}

Point Widget::MapTo(const Widget *ancestor, const Point &pos) const
{
	Point p = pos;
	for (const Widget *w = this; w != ancestor; w = w->parent)
	{
		if (!w)
			throw std::runtime_error("MapTo: not a parent of widget");
		p.x += w->contentGeometry.x;
		p.y += w->contentGeometry.y;
	}
	return p;
}

Point Widget::MapFromGlobal(const Point &pos) const
{
	const Widget *window = WindowConst();
	if (!window)
		throw std::runtime_error("MapFromGlobal: no window widget found");
	Point p = window->displayWindow->MapFromGlobal(pos);
	for (const Widget *w = this; w != window; w = w->parent)
	{
		p.x -= w->contentGeometry.x;
		p.y -= w->contentGeometry.y;
	}
	return p;
}

Point Widget::MapToGlobal(const Point &pos) const
{
	const Widget *window = WindowConst();
	if (!window)
		throw std::runtime_error("MapFromGlobal: no window widget found");
	Point p = pos;
	for (const Widget *w = this; w != window; w = w->parent)
	{
		p.x += w->contentGeometry.x;
		p.y += w->contentGeometry.y;
	}
	return window->displayWindow->MapToGlobal(p);
}

double Widget::GetDpiScale() const
{
	const Widget *window = WindowConst();
	return window ? window->displayWindow->GetDpiScale() : 1.0;
}

// Rounds a position to the nearest device pixel and returns it in logical units: at scale 1.5,
// 10.3 is 15.45 pixels, becomes 15 and returns as 10.
double Widget::AlignToPixels(double value) const
{
	const double s = GetDpiScale();
	return std::round(value * s) / s;
}

double Widget::AlignSizeToPixels(double value) const
{
	// Written as a negated comparison so that NaN also ends up as 0.
	if (!(value > 0.0))
		return 0.0;
	const double s = GetDpiScale();
	return std::max(1.0, std::floor(value * s + 0.25)) / s;
}

Size Widget::GetScreenSize()
{
	return DisplayWindow::GetScreenSize();
}

void Widget::SetWindowTitle(const std::string &text)
{
	if (text == windowTitle)
		return;
	windowTitle = text;
	if (displayWindow)
		displayWindow->SetWindowTitle(text);
}

// Works from any widget of the window, as the colour is stored on the window widget. Repaint
// clears the canvas with it, so an equal colour needs no update.
void Widget::SetWindowBackground(const Colorf &color)
{
	Widget *window = Window();
	if (!window)
		return;
	const Colorf &old = window->windowBackground;
	if (old.r != color.r || old.g != color.g || old.b != color.b || old.a != color.a)
	{
		window->windowBackground = color;
		window->Update();
	}
}

void Widget::SetWindowBorderColor(const Colorf &color)
{
	if (Widget *window = Window())
	{
		window->displayWindow->SetBorderColor(color.ToBgra8());
		window->displayWindow->Update();
	}
}

void Widget::SetWindowCaptionColor(const Colorf &color)
{
	if (Widget *window = Window())
	{
		window->displayWindow->SetCaptionColor(color.ToBgra8());
		window->displayWindow->Update();
	}
}

void Widget::SetWindowCaptionTextColor(const Colorf &color)
{
	if (Widget *window = Window())
	{
		window->displayWindow->SetCaptionTextColor(color.ToBgra8());
		window->displayWindow->Update();
	}
}

// A child has no native window, so showing it only clears the flag that Paint and ChildAt test.
void Widget::Show()
{
	if (kind != WidgetKind::Child)
		displayWindow->Show();
	else if (hidden)
	{
		hidden = false;
		Update();
	}
}

void Widget::ShowFullscreen()
{
	if (kind != WidgetKind::Child)
		displayWindow->ShowFullscreen();
}

void Widget::ShowMaximized()
{
	if (kind != WidgetKind::Child)
		displayWindow->ShowMaximized();
}

void Widget::ShowMinimized()
{
	if (kind != WidgetKind::Child)
		displayWindow->ShowMinimized();
}

void Widget::ShowNormal()
{
	if (kind != WidgetKind::Child)
		displayWindow->ShowNormal();
}

void Widget::Hide()
{
	if (kind != WidgetKind::Child)
		displayWindow->Hide();
	else if (!hidden)
	{
		hidden = true;
		Update();
	}
}

void Widget::ActivateWindow()
{
	if (kind != WidgetKind::Child)
		displayWindow->Activate();
}

void Widget::Close()
{
	OnClose();
}

void Widget::OnClose()
{
	// The widget must have been allocated with new, and nothing may touch it after this returns.
	// The destructor takes its children, timers and window along.
	delete this;
}

void *Widget::GetNativeHandle()
{
	Widget *window = Window();
	return window ? window->displayWindow->GetNativeHandle() : nullptr;
}

bool Widget::HasFocus()
{
	Widget *window = Window();
	return window && window->focusWidget == this;
}

void Widget::SetFocus()
{
	Widget *window = Window();
	if (!window)
		return;
	// The old widget is told while focusWidget still points at it, so HasFocus is still true
	// inside its OnLostFocus. The new one is told after the switch.
	if (window->focusWidget)
		window->focusWidget->OnLostFocus();
	window->focusWidget = this;
	OnSetFocus();
	window->displayWindow->Activate();
}

void Widget::SetCursor(CursorShape shape)
{
	if (cursor == shape)
		return;
	cursor = shape;
	Widget *window = Window();
	// Other widgets only remember the shape. OnWindowMouseMove applies it once the pointer reaches
	// them.
	if (window && (window->hoverWidget == this || window->captureWidget == this))
		window->displayWindow->SetCursor(shape);
}

void Widget::SetPointerCapture()
{
	Widget *window = Window();
	if (window && window->captureWidget != this)
	{
		window->captureWidget = this;
		window->displayWindow->CaptureMouse();
	}
}

// Clears the capture whichever widget of the window holds it, so the caller need not be the
// holder.
void Widget::ReleasePointerCapture()
{
	Widget *window = Window();
	if (window && window->captureWidget)
	{
		window->captureWidget = nullptr;
		window->displayWindow->ReleaseMouse();
	}
}

// Shares captureWidget with pointer capture, so a widget already holding the capture returns here
// without locking.
void Widget::LockCursor()
{
	Widget *window = Window();
	if (window && window->captureWidget != this)
	{
		window->captureWidget = this;
		window->displayWindow->LockCursor();
	}
}

void Widget::UnlockCursor()
{
	Widget *window = Window();
	if (window && window->captureWidget)
	{
		window->captureWidget = nullptr;
		window->displayWindow->UnlockCursor();
	}
}

bool Widget::GetKeyState(KeyCode key)
{
	Widget *window = Window();
	return window && window->displayWindow->GetKeyState(key);
}

void Widget::Update()
{
	if (Widget *window = Window())
		window->displayWindow->Update();
}

// Draws the whole window at once, whichever widget is asked, while Update only passes a request to
// the native window.
void Widget::Repaint()
{
	Widget *window = Window();
	if (!window)
		return;
	window->canvas->Begin(window->windowBackground);
	window->Paint(window->canvas.get());
	window->canvas->End();
}

// Paints the frame first and the content over it, each under its own clip and origin. Every origin
// and clip set here is undone before returning, because the next sibling starts from the same
// ones.
void Widget::Paint(Canvas *target)
{
	const Point o = target->GetOrigin();
	// The clip is pushed before the origin moves, since frameGeometry is expressed relative to the
	// parent's content.
	target->PushClip(frameGeometry);
	target->SetOrigin({o.x + frameGeometry.x, o.y + frameGeometry.y});
	OnPaintFrame(target);
	target->SetOrigin(o);
	target->PopClip();

	target->PushClip(contentGeometry);
	target->SetOrigin({o.x + contentGeometry.x, o.y + contentGeometry.y});
	OnPaint(target);
	// Children are painted inside this widget's content clip and origin. Those with a window of
	// their own are left out, as they paint on their own canvas.
	for (Widget *child = firstChild; child; child = child->nextSibling)
	{
		if (child->kind == WidgetKind::Child && !child->hidden)
			child->Paint(target);
	}
	target->SetOrigin(o);
	target->PopClip();
}

void Widget::OnPaintFrame(Canvas *target)
{
	WidgetTheme *theme = WidgetTheme::GetTheme();
	WidgetStyle *style = theme ? theme->GetStyle(styleClass) : nullptr;
	if (!style)
		return;
	if (kind != WidgetKind::Child)
	{
		const Rect frame = displayWindow->GetWindowFrame();
		style->Paint(this, target, {frame.width, frame.height});
	}
	else
	{
		style->Paint(this, target, {frameGeometry.width, frameGeometry.height});
	}
}

Canvas *Widget::GetCanvas()
{
	Widget *window = Window();
	return window ? window->canvas.get() : nullptr;
}

std::string Widget::GetClipboardText()
{
	Widget *window = Window();
	return window ? window->displayWindow->GetClipboardText() : std::string();
}

void Widget::SetClipboardText(const std::string &text)
{
	if (Widget *window = Window())
		window->displayWindow->SetClipboardText(text);
}

void Widget::SetStyleClass(const std::string &newClass)
{
	if (styleClass != newClass)
	{
		styleClass = newClass;
		Update();
	}
}

void Widget::SetStyleState(const std::string &state)
{
	if (styleState != state)
	{
		styleState = state;
		Update();
	}
}

// Looks in the widget's own properties first, then in the theme under the style class and current
// state. An own property therefore wins in every state, and zero is returned only when there is no
// theme or no style for the class.
template <typename T>
T Widget::GetStyle(const std::string &key, T zero, T (WidgetStyle::*getter)(const std::string &, const std::string &) const) const
{
	auto it = styleProperties.find(key);
	if (it != styleProperties.end())
	{
		// The stored type must match exactly: a value kept as int throws when read as double, with
		// no conversion.
		if (const T *value = std::get_if<T>(&it->second))
			return *value;
		throw std::runtime_error("Style property '" + key + "' is stored as another kind");
	}
	WidgetTheme *theme = WidgetTheme::GetTheme();
	WidgetStyle *style = theme ? theme->GetStyle(styleClass) : nullptr;
	return style ? (style->*getter)(styleState, key) : zero;
}

bool Widget::GetStyleBool(const std::string &key) const
{
	return GetStyle<bool>(key, false, &WidgetStyle::GetBool);
}

int Widget::GetStyleInt(const std::string &key) const
{
	return GetStyle<int>(key, 0, &WidgetStyle::GetInt);
}

double Widget::GetStyleDouble(const std::string &key) const
{
	return GetStyle<double>(key, 0.0, &WidgetStyle::GetDouble);
}

std::string Widget::GetStyleString(const std::string &key) const
{
	return GetStyle<std::string>(key, std::string(), &WidgetStyle::GetString);
}

Colorf Widget::GetStyleColor(const std::string &key) const
{
	return GetStyle<Colorf>(key, Colorf{0, 0, 0, 0}, &WidgetStyle::GetColor);
}

void Widget::OnWindowPaint()
{
	Repaint();
}

// While a widget has the capture it alone gets the moves, and hoverWidget stays as it was.
// Otherwise the deepest widget under the pointer becomes the hover target, or the window itself
// when there is none.
void Widget::OnWindowMouseMove(const Point &pos)
{
	if (captureWidget)
	{
		displayWindow->SetCursor(captureWidget->cursor);
		captureWidget->OnMouseMove(captureWidget->MapFrom(this, pos));
		return;
	}
	Widget *target = ChildAt(pos);
	if (!target)
		target = this;
	if (target != hoverWidget)
	{
		if (hoverWidget && hoverWidget != this)
		{
			// Leaves are sent from the old hover widget upwards, stopping at the new target or the
			// window. Moving from a button to the panel around it notifies the button only; moving
			// from the panel onto the button notifies nobody, as the panel still contains the
			// pointer.
			for (Widget *w = hoverWidget; w && w != target && w != this; w = w->parent)
			{
				if (!w->frameGeometry.contains(w->parent->MapFrom(this, pos)))
					w->OnMouseLeave();
			}
		}
		hoverWidget = target;
	}
	displayWindow->SetCursor(target->cursor);
	// A move goes to the target and all its ancestors up to this window, with no way to stop it,
	// unlike button events.
	for (Widget *w = target; w; w = w->parent)
	{
		w->OnMouseMove(w->MapFrom(this, pos));
		if (w == this)
			break;
	}
}

// The pointer has left the window, so the hovered widget and every ancestor are told, this window
// included.
void Widget::OnWindowMouseLeave()
{
	for (Widget *w = hoverWidget; w; w = w->parent)
		w->OnMouseLeave();
	hoverWidget = nullptr;
}

// Shared path of the press, double click, release and wheel events, which differ only in the
// handler passed in. A capturing widget gets the event alone and its result is ignored.
void Widget::RouteButton(const Point &pos, KeyCode key, bool (Widget::*handler)(const Point &, KeyCode))
{
	if (captureWidget)
	{
		(captureWidget->*handler)(captureWidget->MapFrom(this, pos), key);
		return;
	}
	Widget *target = ChildAt(pos);
	if (!target)
		target = this;
	for (Widget *w = target; w; w = w->parent)
	{
		// The handler runs before the test for the window, so the window gets its turn too. A
		// handler returning true keeps the event from the ancestors.
		if ((w->*handler)(w->MapFrom(this, pos), key) || w == this)
			break;
	}
}

void Widget::OnWindowMouseDown(const Point &pos, KeyCode key)
{
	RouteButton(pos, key, &Widget::OnMouseDown);
}

void Widget::OnWindowMouseDoubleClick(const Point &pos, KeyCode key)
{
	RouteButton(pos, key, &Widget::OnMouseDoubleClick);
}

void Widget::OnWindowMouseUp(const Point &pos, KeyCode key)
{
	RouteButton(pos, key, &Widget::OnMouseUp);
}

void Widget::OnWindowMouseWheel(const Point &pos, KeyCode key)
{
	RouteButton(pos, key, &Widget::OnMouseWheel);
}

// Relative motion has no position to hit-test, so it goes to the capturing widget, or else to the
// focused one.
void Widget::OnWindowRawMouseMove(int dx, int dy)
{
	if (captureWidget)
		captureWidget->OnRawMouseMove(dx, dy);
	else if (focusWidget)
		focusWidget->OnRawMouseMove(dx, dy);
}

void Widget::OnWindowKeyChar(std::string chars)
{
	if (focusWidget)
		focusWidget->OnKeyChar(std::move(chars));
}

void Widget::OnWindowKeyDown(KeyCode key)
{
	if (focusWidget)
		focusWidget->OnKeyDown(key);
}

void Widget::OnWindowKeyUp(KeyCode key)
{
	if (focusWidget)
		focusWidget->OnKeyUp(key);
}

void Widget::OnWindowGeometryChanged()
{
	// An event arriving before the constructor has stored displayWindow has no client size to read
	// and is dropped.
	if (!displayWindow)
		return;
	const Size size = displayWindow->GetClientSize();
	frameGeometry = {0, 0, size.width, size.height};
	// The client area starts at (0, 0), and its edges are used without rounding. The insets
	// themselves are still whole device pixels.
	ApplyInsets(0, 0, size.width, size.height, false);
	OnGeometryChanged();
}

void Widget::OnWindowClose()
{
	Close();
}
