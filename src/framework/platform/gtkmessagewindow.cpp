// The GTK fatal-error window (gtkmessagewindow.h). Nothing here is compiled against GTK's
// headers: the entry points are declared by hand with the C types GTK 2 and 3 share, and the ones
// only one of the two versions has are optional. The whole table must resolve for a library to be
// taken, so a damaged or foreign library with a GTK name is passed over.
#include "framework/platform/gtkmessagewindow.h"

#include <cstdint>
#include <dlfcn.h>

#include "framework/utility/modulelib.h"

namespace
{
	// GLib's GType: an integer the size of a pointer.
	using GtkTypeId = unsigned long;
	using GtkCallback = void (*)();

	FModule GtkModule{"GTK"};

	// What of a GTypeInstance and a GdkEventKey is read here; both are the same in GTK 2 and 3.
	struct GtkTypeClassHead
	{
		GtkTypeId Type;
	};
	struct GtkTypeInstanceHead
	{
		GtkTypeClassHead *Class;
	};
	struct GtkKeyEventHead
	{
		int Type;
		void *Window;
		int8_t SendEvent;
		uint32_t Time;
		uint32_t State;
		uint32_t KeyValue;
	};
	constexpr int GtkKeyPressEvent = 8;
	constexpr uint32_t GtkEscapeKey = 0xFF1B;

#define GTK_ENTRY(name, proto)                                                                               \
	TModuleProc<proto> p_##name                                                                              \
	{                                                                                                        \
		GtkModule, #name                                                                                     \
	}
#define GTK_OPTIONAL(name, proto)                                                                            \
	TModuleProc<proto> p_##name                                                                              \
	{                                                                                                        \
		GtkModule, #name, true                                                                               \
	}
#define GTK_UNUSED(name)                                                                                     \
	FModuleSymbol p_##name                                                                                   \
	{                                                                                                        \
		GtkModule, #name                                                                                     \
	}

	// Only in one of GTK 2 and GTK 3.
	GTK_OPTIONAL(gtk_box_new, void *(*)(int orientation, int spacing));
	GTK_OPTIONAL(gtk_button_box_new, void *(*)(int orientation));
	GTK_OPTIONAL(gtk_widget_set_halign, void (*)(void *widget, int align));
	GTK_OPTIONAL(gtk_widget_set_valign, void (*)(void *widget, int align));
	GTK_OPTIONAL(gtk_message_dialog_new, void *(*)());
	GTK_OPTIONAL(gtk_scrolled_window_set_min_content_height, void (*)());
	GTK_OPTIONAL(gtk_misc_get_type, GtkTypeId (*)());
	GTK_OPTIONAL(gtk_hbox_new, void *(*)(int homogeneous, int spacing));
	GTK_OPTIONAL(gtk_hbutton_box_new, void *(*)());
	GTK_OPTIONAL(gtk_misc_set_alignment, void (*)(void *misc, float x, float y));
	GTK_OPTIONAL(gtk_vbox_new, void *(*)(int homogeneous, int spacing));

	GTK_ENTRY(g_main_context_iteration, int (*)(void *context, int mayBlock));
	GTK_ENTRY(g_signal_connect_data,
	          unsigned long (*)(void *instance, const char *signal, GtkCallback handler, void *data,
	                            void (*destroy)(void *, void *), int flags));
	GTK_ENTRY(g_type_check_instance_cast, void *(*)(void *instance, GtkTypeId type));
	GTK_ENTRY(g_type_check_instance_is_a, int (*)(void *instance, GtkTypeId type));
	GTK_UNUSED(g_value_get_int);
	GTK_UNUSED(g_value_unset);
	GTK_ENTRY(gtk_box_get_type, GtkTypeId (*)());
	GTK_ENTRY(gtk_box_pack_end, void (*)(void *box, void *child, int expand, int fill, unsigned padding));
	GTK_ENTRY(gtk_box_pack_start, void (*)(void *box, void *child, int expand, int fill, unsigned padding));
	GTK_ENTRY(gtk_box_set_spacing, void (*)(void *box, int spacing));
	GTK_ENTRY(gtk_button_box_get_type, GtkTypeId (*)());
	GTK_ENTRY(gtk_button_box_set_layout, void (*)(void *box, int layout));
	GTK_ENTRY(gtk_button_new_with_label, void *(*)(const char *label));
	GTK_UNUSED(gtk_cell_renderer_text_new);
	GTK_UNUSED(gtk_check_button_new_with_label);
	GTK_UNUSED(gtk_radio_button_new_with_label);
	GTK_UNUSED(gtk_radio_button_new_with_label_from_widget);
	GTK_UNUSED(gtk_radio_button_get_type);
	GTK_ENTRY(gtk_container_add, void (*)(void *container, void *widget));
	GTK_ENTRY(gtk_container_get_type, GtkTypeId (*)());
	GTK_ENTRY(gtk_container_set_border_width, void (*)(void *container, unsigned width));
	GTK_ENTRY(gtk_init_check, int (*)(int *argc, char ***argv));
	GTK_ENTRY(gtk_label_new, void *(*)(const char *text));
	GTK_UNUSED(gtk_list_store_append);
	GTK_UNUSED(gtk_list_store_new);
	GTK_UNUSED(gtk_list_store_set);
	GTK_UNUSED(gtk_scrolled_window_new);
	GTK_UNUSED(gtk_toggle_button_get_type);
	GTK_UNUSED(gtk_toggle_button_set_active);
	GTK_UNUSED(gtk_tree_model_get_type);
	GTK_UNUSED(gtk_tree_model_get_value);
	GTK_UNUSED(gtk_tree_selection_get_selected);
	GTK_UNUSED(gtk_tree_selection_select_iter);
	GTK_UNUSED(gtk_tree_view_append_column);
	GTK_UNUSED(gtk_tree_view_column_new_with_attributes);
	GTK_UNUSED(gtk_toggle_button_get_active);
	GTK_UNUSED(gtk_tree_view_get_selection);
	GTK_UNUSED(gtk_tree_view_get_type);
	GTK_UNUSED(gtk_tree_view_new_with_model);
	GTK_ENTRY(gtk_main, void (*)());
	GTK_ENTRY(gtk_main_quit, void (*)());
	GTK_ENTRY(gtk_widget_destroy, void (*)(void *widget));
	GTK_ENTRY(gtk_widget_grab_default, void (*)(void *widget));
	GTK_ENTRY(gtk_widget_get_type, GtkTypeId (*)());
	GTK_ENTRY(gtk_widget_set_can_default, void (*)(void *widget, int canDefault));
	GTK_ENTRY(gtk_widget_show_all, void (*)(void *widget));
	GTK_UNUSED(gtk_window_activate_default);
	GTK_ENTRY(gtk_window_get_type, GtkTypeId (*)());
	GTK_ENTRY(gtk_window_new, void *(*)(int type));
	GTK_ENTRY(gtk_window_set_gravity, void (*)(void *window, int gravity));
	GTK_ENTRY(gtk_window_set_position, void (*)(void *window, int position));
	GTK_ENTRY(gtk_window_set_title, void (*)(void *window, const char *title));
	GTK_UNUSED(gtk_window_set_resizable);
	GTK_UNUSED(gtk_dialog_run);
	GTK_UNUSED(gtk_dialog_get_type);

#undef GTK_ENTRY
#undef GTK_OPTIONAL
#undef GTK_UNUSED

	// -1 not tried yet, else whether GTK loaded and initialised.
	int GtkLoadState = -1;

	void *AsWindow(void *widget)
	{
		return p_g_type_check_instance_cast(widget, p_gtk_window_get_type());
	}
	void *AsContainer(void *widget)
	{
		return p_g_type_check_instance_cast(widget, p_gtk_container_get_type());
	}
	void *AsBox(void *widget)
	{
		return p_g_type_check_instance_cast(widget, p_gtk_box_get_type());
	}
	void *AsButtonBox(void *widget)
	{
		return p_g_type_check_instance_cast(widget, p_gtk_button_box_get_type());
	}
	void *AsWidget(void *widget)
	{
		return p_g_type_check_instance_cast(widget, p_gtk_widget_get_type());
	}

	void Connect(void *instance, const char *signal, GtkCallback handler)
	{
		p_g_signal_connect_data(instance, signal, handler, nullptr, nullptr, 0);
	}

	// Closing the window only ends the main loop: the window itself stays until the KUIWindow that
	// owns it destroys it (GTK's own handling would destroy it under the object's feet).
	int OnDeleteEvent(void *, void *, void *)
	{
		p_gtk_main_quit();
		return 1;
	}

	int OnKeyPress(void *, const GtkKeyEventHead *event, void *)
	{
		if (event != nullptr && event->Type == GtkKeyPressEvent && event->KeyValue == GtkEscapeKey)
			p_gtk_main_quit();
		return 0;
	}

	void OnExitClicked(void *, void *)
	{
		p_gtk_main_quit();
	}
} // namespace

bool I_LoadGtk()
{
	if (GtkLoadState >= 0) return GtkLoadState != 0;
	static const char *const candidates[] = {"libgtk-3.so.0", "libgtk-x11-2.0.so.0"};
	if (!GtkModule.Load(candidates, 2))
	{
		GtkLoadState = 0;
		return false;
	}
	// Once GTK has registered its types with GLib (which is never unloaded) its code must stay
	// mapped: GLib's threads and exit handlers may still reach it. The module's own unloading at
	// exit then only drops a reference.
	for (const char *name : candidates)
		dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
	// Both box constructors of a kind are optional; a library with neither of one kind could
	// build no window.
	if ((!p_gtk_box_new && !p_gtk_vbox_new) || (!p_gtk_button_box_new && !p_gtk_hbutton_box_new))
	{
		GtkModule.Unload();
		GtkLoadState = 0;
		return false;
	}
	int argc = 0;
	GtkLoadState = p_gtk_init_check(&argc, nullptr) ? 1 : 0;
	return GtkLoadState != 0;
}

namespace Gtk
{
	KUIWindow::KUIWindow(const char *title)
	{
		Widget = p_gtk_window_new(0);
		void *window = AsWindow(Widget);
		p_gtk_window_set_title(window, title);
		p_gtk_window_set_position(window, 1);
		p_gtk_window_set_gravity(window, 5);
		p_gtk_container_set_border_width(AsContainer(Widget), 15);
		Connect(Widget, "delete_event", reinterpret_cast<GtkCallback>(&OnDeleteEvent));
		Connect(Widget, "key_press_event", reinterpret_cast<GtkCallback>(&OnKeyPress));
	}

	KUIWindow::~KUIWindow()
	{
		if (Widget == nullptr) return;
		const GtkTypeId windowType = p_gtk_window_get_type();
		auto *instance = static_cast<GtkTypeInstanceHead *>(Widget);
		if (p_g_type_check_instance_is_a(Widget, windowType) ||
		    (instance->Class != nullptr && instance->Class->Type == windowType))
		{
			p_gtk_widget_destroy(Widget);
			while (p_g_main_context_iteration(nullptr, 0))
			{
			}
		}
		Widget = nullptr;
	}
} // namespace Gtk

void I_ShowGtkFatalError(const char *message)
{
	if (!I_LoadGtk()) return;
	Gtk::KUIWindow window("Fatal error");

	void *vbox = p_gtk_box_new ? p_gtk_box_new(1, 10) : p_gtk_vbox_new(0, 10);

	void *label = p_gtk_label_new(message != nullptr ? message : "");
	if (p_gtk_widget_set_halign && p_gtk_widget_set_valign)
	{
		p_gtk_widget_set_halign(label, 1);
		p_gtk_widget_set_valign(label, 1);
	}
	else if (p_gtk_misc_set_alignment && p_gtk_misc_get_type)
	{
		p_gtk_misc_set_alignment(p_g_type_check_instance_cast(label, p_gtk_misc_get_type()), 0, 0);
	}

	void *buttons = p_gtk_button_box_new ? p_gtk_button_box_new(0) : p_gtk_hbutton_box_new();
	p_gtk_button_box_set_layout(AsButtonBox(buttons), 4);
	p_gtk_box_set_spacing(AsBox(buttons), 10);

	void *exitButton = p_gtk_button_new_with_label("Exit");
	p_gtk_widget_set_can_default(AsWidget(exitButton), 1);

	p_gtk_container_add(AsContainer(window.Widget), vbox);
	p_gtk_box_pack_start(AsBox(vbox), label, 1, 1, 0);
	p_gtk_box_pack_end(AsBox(vbox), buttons, 0, 0, 0);
	p_gtk_box_pack_end(AsBox(buttons), exitButton, 0, 0, 0);

	Connect(exitButton, "clicked", reinterpret_cast<GtkCallback>(&OnExitClicked));
	p_gtk_widget_grab_default(AsWidget(exitButton));
	p_gtk_widget_show_all(window.Widget);
	p_gtk_main();
}
