// The base of every element of the toolkit: a tree of widgets, of which a Window or Popup owns a
// native window and a canvas and paints its whole visible subtree into it, and routes the native
// window's input to the widget under the pointer, the one holding the capture, or the one with
// keyboard focus. Appearance comes from the current theme through the widget's style class and
// state, unless the widget carries its own value for a key.
#pragma once

#include "widgets/core/geometry.h"
#include "widgets/core/widgetstyle.h"
#include "widgets/window/displaywindow.h"

#include <memory>
#include <string>
#include <unordered_map>

class Canvas;
class Timer;

enum class WidgetKind : int
{
	Child = 0,
	Window = 1,
	Popup = 2,
};

class Widget : public DisplayWindowHost
{
public:
	explicit Widget(Widget *parent = nullptr, WidgetKind kind = WidgetKind::Child);
	virtual ~Widget();
	Widget(const Widget &) = delete;
	Widget &operator=(const Widget &) = delete;

	// Tree
	void SetParent(Widget *newParent);
	// Errors: "Invalid sibling passed to Widget.MoveBefore", "Widget must have a parent before it
	// can be moved"; the tree is then unchanged.
	void MoveBefore(Widget *sibling);
	Widget *Window();
	Widget *Parent() const { return parent; }
	Widget *PrevSibling() const { return prevSibling; }
	Widget *NextSibling() const { return nextSibling; }
	Widget *FirstChild() const { return firstChild; }
	Widget *LastChild() const { return lastChild; }

	// Geometry, in the parent's content coordinates
	void SetFrameGeometry(const Rect &geometry);
	void SetFrameGeometry(double x, double y, double width, double height) { SetFrameGeometry({x, y, width, height}); }
	Rect GetFrameGeometry() const;
	Size GetSize() const { return {contentGeometry.width, contentGeometry.height}; }
	double GetWidth() const { return contentGeometry.width; }
	double GetHeight() const { return contentGeometry.height; }
	void SetNoncontentSizes(double left, double top, double right, double bottom);
	Widget *ChildAt(const Point &pos);
	Point MapFrom(const Widget *parent, const Point &pos) const;
	Point MapTo(const Widget *parent, const Point &pos) const;
	Point MapFromGlobal(const Point &pos) const;
	Point MapToGlobal(const Point &pos) const;
	double GetDpiScale() const;
	double AlignToPixels(double value) const;
	double AlignSizeToPixels(double value) const;
	static Size GetScreenSize();

	// The native window
	void SetWindowTitle(const std::string &text);
	std::string GetWindowTitle() const { return windowTitle; }
	void SetWindowBackground(const Colorf &color);
	void SetWindowBorderColor(const Colorf &color);
	void SetWindowCaptionColor(const Colorf &color);
	void SetWindowCaptionTextColor(const Colorf &color);
	void Show();
	void ShowFullscreen();
	void ShowMaximized();
	void ShowMinimized();
	void ShowNormal();
	void Hide();
	void ActivateWindow();
	void Close();
	void *GetNativeHandle();

	// State, focus, pointer and keyboard
	bool IsHidden() const { return kind == WidgetKind::Child && hidden; }
	bool IsVisible() const { return kind != WidgetKind::Child || !hidden; }
	bool IsEnabled() const { return true; }
	bool HasFocus();
	void SetFocus();
	void SetCursor(CursorShape shape);
	void SetPointerCapture();
	void ReleasePointerCapture();
	void LockCursor();
	void UnlockCursor();
	bool GetKeyState(KeyCode key);

	// Painting
	void Update();
	void Repaint();
	void Paint(Canvas *canvas);
	Canvas *GetCanvas();

	std::string GetClipboardText();
	void SetClipboardText(const std::string &text);

	// Style: the widget's own values first, then the theme's style of its class and state. A key
	// read as another kind than it holds is an error.
	void SetStyleClass(const std::string &styleClass);
	void SetStyleState(const std::string &state);
	const std::string &GetStyleClass() const { return styleClass; }
	const std::string &GetStyleState() const { return styleState; }
	bool GetStyleBool(const std::string &key) const;
	int GetStyleInt(const std::string &key) const;
	double GetStyleDouble(const std::string &key) const;
	std::string GetStyleString(const std::string &key) const;
	Colorf GetStyleColor(const std::string &key) const;
	void SetStyleBool(const std::string &key, bool value) { styleProperties[key] = value; }
	void SetStyleInt(const std::string &key, int value) { styleProperties[key] = value; }
	void SetStyleDouble(const std::string &key, double value) { styleProperties[key] = value; }
	void SetStyleString(const std::string &key, const std::string &value) { styleProperties[key] = value; }
	void SetStyleColor(const std::string &key, const Colorf &value) { styleProperties[key] = value; }

protected:
	virtual void OnPaintFrame(Canvas *canvas);
	virtual void OnPaint(Canvas *) {}
	virtual bool OnMouseDown(const Point &, KeyCode) { return false; }
	virtual bool OnMouseDoubleClick(const Point &, KeyCode) { return false; }
	virtual bool OnMouseUp(const Point &, KeyCode) { return false; }
	virtual bool OnMouseWheel(const Point &, KeyCode) { return false; }
	virtual void OnMouseMove(const Point &) {}
	virtual void OnMouseLeave() {}
	virtual void OnRawMouseMove(int, int) {}
	virtual void OnKeyChar(std::string) {}
	virtual void OnKeyDown(KeyCode) {}
	virtual void OnKeyUp(KeyCode) {}
	virtual void OnGeometryChanged() {}
	// Deletes the widget, so a window closed by the user goes with its subtree; the modal windows
	// end their loop instead.
	virtual void OnClose();
	virtual void OnSetFocus() {}
	virtual void OnLostFocus() {}
	virtual void OnEnableChanged() {}

	// The native window's reports.
	void OnWindowPaint() override;
	void OnWindowMouseMove(const Point &pos) override;
	void OnWindowMouseLeave() override;
	void OnWindowMouseDown(const Point &pos, KeyCode key) override;
	void OnWindowMouseDoubleClick(const Point &pos, KeyCode key) override;
	void OnWindowMouseUp(const Point &pos, KeyCode key) override;
	void OnWindowMouseWheel(const Point &pos, KeyCode key) override;
	void OnWindowRawMouseMove(int dx, int dy) override;
	void OnWindowKeyChar(std::string chars) override;
	void OnWindowKeyDown(KeyCode key) override;
	void OnWindowKeyUp(KeyCode key) override;
	void OnWindowGeometryChanged() override;
	void OnWindowClose() override;
	void OnWindowActivated() override {}
	void OnWindowDeactivated() override {}
	void OnWindowDpiScaleChanged() override {}

private:
	friend class Timer;

	void DetachFromParent();
	void ForgetSubtree(Widget *window);
	bool Contains(const Widget *descendant) const;
	void RouteButton(const Point &pos, KeyCode key, bool (Widget::*handler)(const Point &, KeyCode));
	template <typename T>
	T GetStyle(const std::string &key, T zero, T (WidgetStyle::*getter)(const std::string &, const std::string &) const) const;
	const Widget *WindowConst() const;
	void ApplyInsets(double x, double y, double w, double h, bool align);

	WidgetKind kind;
	Widget *parent = nullptr;
	Widget *prevSibling = nullptr;
	Widget *nextSibling = nullptr;
	Widget *firstChild = nullptr;
	Widget *lastChild = nullptr;
	Timer *firstTimer = nullptr;
	Rect frameGeometry;
	Rect contentGeometry;
	Colorf windowBackground{240 / 255.0f, 240 / 255.0f, 240 / 255.0f, 1.0f};
	std::string windowTitle;
	std::unique_ptr<DisplayWindow> displayWindow;
	std::unique_ptr<Canvas> canvas;
	Widget *focusWidget = nullptr;
	Widget *captureWidget = nullptr;
	Widget *hoverWidget = nullptr;
	bool hidden = false;
	CursorShape cursor = 0;
	std::string styleClass = "widget";
	std::string styleState;
	std::unordered_map<std::string, WidgetStyleProperty> styleProperties;
};
