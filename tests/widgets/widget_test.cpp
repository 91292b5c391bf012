// The widget tree, its input routing, themes and timers, on windows under SDL's dummy video
// driver with the dark theme; pictures are read back from the window's renderer.
#include "widgets/core/timer.h"
#include "widgets/core/widget.h"
#include "widgets/core/widgetresources.h"
#include "widgets/core/widgetstyle.h"

#include <gtest/gtest.h>

#include "widgetfixture.h"

#include <SDL.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	// A widget that logs what reaches it and answers button presses as told.
	class Probe : public Widget
	{
	public:
		// Probes of one test share a log, so it shows the order of events across widgets. The log
		// is borrowed and must outlive the probe.
		Probe(Widget *parent, std::string name, std::vector<std::string> *log, bool handles = false)
		    : Widget(parent), name(std::move(name)), log(log), handles(handles)
		{
		}
		std::string name;
		std::vector<std::string> *log;
		bool handles;

		using Widget::OnWindowKeyDown;
		using Widget::OnWindowMouseDown;
		using Widget::OnWindowMouseMove;

	protected:
		// Logs the position relative to this widget, cut to whole units, before it answers. The
		// answer decides whether the parent is offered the press too.
		bool OnMouseDown(const Point &pos, KeyCode) override
		{
			log->push_back(name + " down " + std::to_string(int(pos.x)) + "," + std::to_string(int(pos.y)));
			return handles;
		}
		void OnMouseMove(const Point &) override { log->push_back(name + " move"); }
		void OnMouseLeave() override { log->push_back(name + " leave"); }
		void OnKeyDown(KeyCode key) override { log->push_back(name + " key " + std::to_string(key)); }
		void OnSetFocus() override { log->push_back(name + " focus"); }
		void OnLostFocus() override { log->push_back(name + " lost"); }
	};

	// Makes the window's event handlers public, so tests can feed input and paints in directly
	// instead of going through SDL's event queue.
	class TopWindow : public Widget
	{
	public:
		TopWindow() : Widget(nullptr, WidgetKind::Window) {}
		using Widget::OnWindowGeometryChanged;
		using Widget::OnWindowKeyDown;
		using Widget::OnWindowMouseDown;
		using Widget::OnWindowMouseMove;
		using Widget::OnWindowPaint;
	};

	class WidgetTree : public widgettest::WidgetFixture
	{
	protected:
		void SetUp() override
		{
			WidgetFixture::SetUp();
			window = new TopWindow();
			// The size the native window would report once shown: the dummy driver's 320 x 200.
			window->OnWindowGeometryChanged();
		}
		// Runs after the test body, so widgets that a test keeps as locals are destroyed before
		// the window they hang in. The base is torn down last, as it was set up first.
		void TearDown() override
		{
			delete window;
			WidgetFixture::TearDown();
		}

		uint32_t PixelAt(int x, int y) { return widgettest::PixelAt(window, x, y); }

		TopWindow *window = nullptr;
		std::vector<std::string> log;
	};

	// An empty string means that nothing was thrown; exceptions other than runtime_error pass
	// through and fail the test.
	template <typename F> std::string ErrorOf(F f)
	{
		try
		{
			f();
		}
		catch (const std::runtime_error &error)
		{
			return error.what();
		}
		return "";
	}

	TEST_F(WidgetTree, TreeErrorsLeaveTheTreeAlone)
	{
		Widget a(window), b(window), other(nullptr), orphan(nullptr);
		Widget elsewhere(&other);
		// The sibling does have a parent, but a different one from a's.
		EXPECT_EQ(ErrorOf([&] { a.MoveBefore(&elsewhere); }), "Invalid sibling passed to Widget.MoveBefore");
		EXPECT_EQ(ErrorOf([&] { orphan.MoveBefore(nullptr); }),
		          "Widget must have a parent before it can be moved");
		EXPECT_EQ(ErrorOf([&] { a.MapFrom(&other, {0, 0}); }), "MapFrom: not a parent of widget");
		EXPECT_EQ(ErrorOf([&] { a.MapTo(&other, {0, 0}); }), "MapTo: not a parent of widget");
		EXPECT_EQ(ErrorOf([&] { orphan.MapFromGlobal({0, 0}); }), "MapFromGlobal: no window widget found");
		EXPECT_EQ(window->FirstChild(), &a);
		EXPECT_EQ(a.NextSibling(), &b);

		// Three moves that must leave the order as it is: before the sibling that already follows,
		// before itself, and to the end, which null stands for, when already last.
		a.MoveBefore(&b);
		a.MoveBefore(&a);
		b.MoveBefore(nullptr);
		EXPECT_EQ(window->FirstChild(), &a);
		EXPECT_EQ(window->LastChild(), &b);
		// A real move, checked from both ends and through both sibling links, since a list can
		// read correctly forwards and still be broken backwards.
		b.MoveBefore(&a);
		EXPECT_EQ(window->FirstChild(), &b);
		EXPECT_EQ(b.NextSibling(), &a);
		EXPECT_EQ(a.PrevSibling(), &b);
		EXPECT_EQ(window->LastChild(), &a);
	}

	TEST_F(WidgetTree, PressesBubbleUpUntilHandled)
	{
		Probe outer(window, "outer", &log, true), inner(&outer, "inner", &log);
		outer.SetFrameGeometry(10, 10, 100, 100);
		inner.SetFrameGeometry(5, 5, 20, 20);
		// The inner probe's corner is at 10 + 5 = 15 in the window, so (20, 21) is (5, 6) to it
		// and (10, 11) to the outer one. It declines, and the outer probe gets the same press in
		// its own coordinates.
		window->OnWindowMouseDown({20, 21}, KeyLeftMouse);
		EXPECT_EQ(log, (std::vector<std::string>{"inner down 5,6", "outer down 10,11"}));
		log.clear();
		window->OnWindowMouseDown({200, 150}, KeyLeftMouse);
		EXPECT_TRUE(log.empty()) << "outside every child only the window is offered the press";
	}

	TEST_F(WidgetTree, CaptureTakesEveryPointerEvent)
	{
		Probe a(window, "a", &log), b(window, "b", &log);
		a.SetFrameGeometry(0, 0, 10, 10);
		b.SetFrameGeometry(50, 50, 10, 10);
		a.SetPointerCapture();
		// The point lies inside b and far outside a's frame, yet a receives it, measured from its
		// own corner.
		window->OnWindowMouseDown({55, 55}, KeyLeftMouse);
		window->OnWindowMouseMove({55, 55});
		EXPECT_EQ(log, (std::vector<std::string>{"a down 55,55", "a move"}));
		a.ReleasePointerCapture();
		log.clear();
		window->OnWindowMouseMove({55, 55});
		EXPECT_EQ(log, (std::vector<std::string>{"b move"}));
	}

	TEST_F(WidgetTree, LeavingTheWindowsTreeForgetsFocusInTheWholeSubtree)
	{
		auto *page = new Widget(window);
		Probe editor(page, "editor", &log);
		editor.SetFocus();
		// Focusing the focused widget isn't skipped: it loses the focus and gets it back, as the
		// log shows.
		editor.SetFocus();
		EXPECT_EQ(log, (std::vector<std::string>{"editor focus", "editor lost", "editor focus"}));
		window->OnWindowKeyDown(65);
		page->SetParent(nullptr);
		window->OnWindowKeyDown(66);
		// Key 66 must not be logged. The last entry also shows that moving the page away reported
		// no loss of focus to the editor.
		EXPECT_EQ(log.back(), "editor key 65") << "the moved page's editor no longer has the window's focus";
		EXPECT_FALSE(editor.HasFocus());
		// The editor is a local of the test, so it is taken out of the page before the page is
		// deleted.
		editor.SetParent(nullptr);
		delete page;
	}

	class StyledChild : public Widget
	{
	public:
		using Widget::Widget;
	};

	TEST_F(WidgetTree, DownButtonPaintsItsThemeColours)
	{
		StyledChild button(window);
		button.SetStyleClass("pushbutton");
		button.SetStyleState("down");
		button.SetFrameGeometry(10, 10, 40, 20);
		EXPECT_EQ(button.GetWidth(), 20) << "push buttons have 10 units of insets left and right";
		window->OnWindowPaint();
		// With the insets the content starts at x = 20, so this pixel is fill. The next two lie on
		// the frame's edge: its left column, and its last pixel at 10 + 40 - 1 and 10 + 20 - 1.
		EXPECT_EQ(PixelAt(20, 20), 0xFF585858u);
		EXPECT_EQ(PixelAt(10, 20), 0xFF646464u);
		EXPECT_EQ(PixelAt(49, 29), 0xFF646464u);
		EXPECT_EQ(PixelAt(5, 5), 0xFF333333u) << "the dark window background";
		// Back to the plain state. The pixels come from the last paint, so the window has to be
		// painted again before the colour is read.
		button.SetStyleState("");
		window->OnWindowPaint();
		EXPECT_EQ(PixelAt(20, 20), 0xFF444444u);
	}

	TEST_F(WidgetTree, StyleReadsOwnValuesThenTheThemeAndNeverConvert)
	{
		StyledChild label(window);
		const Colorf text = label.GetStyleColor("color");
		EXPECT_EQ(text.ToBgra8(), 0xFFE2DFDBu);
		// A name that nobody defines gives a fully transparent colour and no exception.
		EXPECT_EQ(label.GetStyleColor("nothing").a, 0.0f);
		label.SetStyleInt("count", 3);
		EXPECT_EQ(label.GetStyleInt("count"), 3);
		// Asking for another type throws, both for a value set on the widget and for one found in
		// the theme.
		EXPECT_THROW(label.GetStyleDouble("count"), std::runtime_error);
		EXPECT_THROW(label.GetStyleDouble("color"), std::runtime_error);

		// A replaced style that another names as its parent stays alive for them.
		WidgetTheme *theme = WidgetTheme::GetTheme();
		theme->RegisterStyle(std::make_unique<BasicWidgetStyle>(), "widget");
		// The button still answers with the old text colour, though the name "widget" now belongs
		// to an empty style.
		EXPECT_EQ(theme->GetStyle("pushbutton")->GetColor("", "color").ToBgra8(), 0xFFE2DFDBu);
	}

	TEST_F(WidgetTree, TimersStopBeforeAOneShotRunsAndGoWithTheirOwner)
	{
		auto *owner = new Widget(window);
		auto *once = new Timer(owner);
		int onceRuns = 0, repeatRuns = 0;
		once->OnTimeout = [&]
		{
			// Restarts the timer from within its own callback, on the first run alone. Were the
			// timer stopped after the callback, this start would be undone and the count would
			// stay at 1.
			if (++onceRuns == 1) once->Start(1, false);
		};
		once->Start(1, false);
		auto *repeating = new Timer(owner);
		// The loop ends once both have run their share, whatever order a loaded machine's timer
		// thread posts them in; a thousand repeats without the second one-shot is a failure.
		repeating->OnTimeout = [&]
		{
			if ((++repeatRuns >= 5 && onceRuns >= 2) || repeatRuns == 1000) DisplayWindow::ExitLoop();
		};
		repeating->Start(2, true);
		DisplayWindow::RunLoop();
		EXPECT_EQ(onceRuns, 2) << "the one-shot timer started itself once more";
		EXPECT_GE(repeatRuns, 5);
		EXPECT_LT(repeatRuns, 1000);
		const int ranBeforeDelete = repeatRuns;
		// The callbacks refer to locals of the test, so the timers have to go before it returns.
		delete owner;
		// Five periods of the repeating timer, time enough for a leftover tick to be posted;
		// processing the events would then deliver it and raise the count.
		SDL_Delay(10);
		DisplayWindow::ProcessEvents();
		EXPECT_EQ(repeatRuns, ranBeforeDelete) << "deleting the owner stopped its timers";
	}
} // namespace
