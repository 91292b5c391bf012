// The GTK fatal-error window in-process under a private X server (run-with-display.sh): the test
// links GTK 3 itself, which the engine's run-time loading then finds, and from inside the window's
// own main loop reads the widgets back and closes the window by Escape, by Exit and by the window
// manager's close. Without that server the tests are skipped.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/platform/gtkmessagewindow.h"
#include "framework/platform/window.h"

namespace
{
	bool PrivateServer()
	{
		const char *driver = getenv("SDL_VIDEODRIVER");
		return driver != nullptr && strcmp(driver, "x11") == 0 && I_DisplayAvailable();
	}

	enum class ECloseBy
	{
		Escape,
		ExitButton,
		WindowClose,
	};

	struct FSeenWindow
	{
		ECloseBy CloseBy = ECloseBy::Escape;
		bool Found = false;
		bool OtherKeySent = false;
		bool AliveAfterOtherKey = false;
		std::string Title, Label, Button;
		guint Border = 0;
		int Spacing = -1, ButtonSpacing = -1;
		GtkOrientation Orientation = GTK_ORIENTATION_HORIZONTAL;
		GtkAlign HAlign = GTK_ALIGN_FILL, VAlign = GTK_ALIGN_FILL;
		GtkButtonBoxStyle Layout = GTK_BUTTONBOX_SPREAD;
		bool ButtonIsDefault = false;
	};

	GtkWidget *FatalErrorWindow()
	{
		GtkWidget *found = nullptr;
		GList *all = gtk_window_list_toplevels();
		for (GList *at = all; at != nullptr; at = at->next)
		{
			const char *title = gtk_window_get_title(GTK_WINDOW(at->data));
			if (title != nullptr && strcmp(title, "Fatal error") == 0) found = GTK_WIDGET(at->data);
		}
		g_list_free(all);
		return found;
	}

	GtkWidget *Child(GtkWidget *container, guint index)
	{
		GList *children = gtk_container_get_children(GTK_CONTAINER(container));
		auto *child = static_cast<GtkWidget *>(g_list_nth_data(children, index));
		g_list_free(children);
		return child;
	}

	void SendKey(GtkWidget *window, guint keyval)
	{
		GdkEvent *event = gdk_event_new(GDK_KEY_PRESS);
		event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
		event->key.send_event = TRUE;
		event->key.time = GDK_CURRENT_TIME;
		event->key.keyval = keyval;
		gdk_event_set_device(event,
		                     gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
		gtk_widget_event(window, event);
		gdk_event_free(event);
	}

	// Ends a window that did not close the test's way, so the test fails rather than hangs.
	gboolean GiveUp(gpointer data)
	{
		*static_cast<bool *>(data) = true;
		gtk_main_quit();
		return G_SOURCE_REMOVE;
	}

	// Runs inside the window's main loop until the window is on the server, then reads it and
	// closes it the test's way.
	gboolean Inspect(gpointer data)
	{
		auto *seen = static_cast<FSeenWindow *>(data);
		GtkWidget *window = FatalErrorWindow();
		if (window == nullptr || !gtk_widget_get_mapped(window)) return G_SOURCE_CONTINUE;
		if (seen->OtherKeySent)
		{
			// The loop ran on after the other key.
			seen->AliveAfterOtherKey = true;
			SendKey(window, GDK_KEY_Escape);
			return G_SOURCE_REMOVE;
		}
		seen->Found = true;
		seen->Title = gtk_window_get_title(GTK_WINDOW(window));
		seen->Border = gtk_container_get_border_width(GTK_CONTAINER(window));
		GtkWidget *box = gtk_bin_get_child(GTK_BIN(window));
		seen->Orientation = gtk_orientable_get_orientation(GTK_ORIENTABLE(box));
		seen->Spacing = gtk_box_get_spacing(GTK_BOX(box));
		GtkWidget *label = Child(box, 0);
		seen->Label = gtk_label_get_text(GTK_LABEL(label));
		seen->HAlign = gtk_widget_get_halign(label);
		seen->VAlign = gtk_widget_get_valign(label);
		GtkWidget *buttons = Child(box, 1);
		seen->Layout = gtk_button_box_get_layout(GTK_BUTTON_BOX(buttons));
		seen->ButtonSpacing = gtk_box_get_spacing(GTK_BOX(buttons));
		GtkWidget *exitButton = Child(buttons, 0);
		seen->Button = gtk_button_get_label(GTK_BUTTON(exitButton));
		seen->ButtonIsDefault = gtk_widget_has_default(exitButton);
		switch (seen->CloseBy)
		{
		case ECloseBy::Escape:
			SendKey(window, GDK_KEY_a);
			seen->OtherKeySent = true;
			return G_SOURCE_CONTINUE;
		case ECloseBy::ExitButton:
			gtk_button_clicked(GTK_BUTTON(exitButton));
			break;
		case ECloseBy::WindowClose:
			gtk_window_close(GTK_WINDOW(window));
			break;
		}
		return G_SOURCE_REMOVE;
	}
} // namespace

TEST(GtkMessageWindow, ShowsTheMessageAndClosesByEscapeExitOrTheWindowsClose)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	ASSERT_TRUE(I_LoadGtk());
	// Loaded once: the second answer is the first one's.
	ASSERT_TRUE(I_LoadGtk());
	const char *message = "Cannot find game data 'nosuch.wad'.\nA second line & <no markup>";
	for (ECloseBy closeBy : {ECloseBy::Escape, ECloseBy::ExitButton, ECloseBy::WindowClose})
	{
		SCOPED_TRACE(int(closeBy));
		FSeenWindow seen;
		seen.CloseBy = closeBy;
		bool gaveUp = false;
		const guint inspect = g_timeout_add(20, Inspect, &seen);
		const guint giveUp = g_timeout_add(20000, GiveUp, &gaveUp);
		I_ShowGtkFatalError(message);
		for (guint source : {inspect, giveUp})
			if (GSource *pending = g_main_context_find_source_by_id(nullptr, source))
				g_source_destroy(pending);
		ASSERT_FALSE(gaveUp) << "the window did not close";
		ASSERT_TRUE(seen.Found);
		EXPECT_EQ(seen.Title, "Fatal error");
		EXPECT_EQ(seen.Label, message);
		EXPECT_EQ(seen.Border, 15u);
		EXPECT_EQ(seen.Orientation, GTK_ORIENTATION_VERTICAL);
		EXPECT_EQ(seen.Spacing, 10);
		EXPECT_EQ(seen.HAlign, GTK_ALIGN_START);
		EXPECT_EQ(seen.VAlign, GTK_ALIGN_START);
		EXPECT_EQ(seen.Layout, GTK_BUTTONBOX_END);
		EXPECT_EQ(seen.ButtonSpacing, 10);
		EXPECT_EQ(seen.Button, "Exit");
		EXPECT_TRUE(seen.ButtonIsDefault);
		if (closeBy == ECloseBy::Escape)
		{
			EXPECT_TRUE(seen.AliveAfterOtherKey) << "only Escape closes it";
		}
		// The window is gone once the call returns.
		EXPECT_EQ(FatalErrorWindow(), nullptr);
	}
}
