// The fatal-error window over GTK, for desktops without kdialog. GTK is never linked: GTK 3 (or
// else GTK 2) is loaded at run time through FModule, once per process and only when a fatal error
// needs it, and every call goes through the resolved entry points.
#pragma once

// True when a GTK library loaded and initialised (it needs a display); tried once per process,
// later calls answer the first result. A GTK that loaded stays mapped until the process ends.
bool I_LoadGtk();

// Shows "Fatal error" with the message and an Exit button, and returns when the window is closed,
// Escape is pressed or Exit is clicked. Only after I_LoadGtk answered true.
void I_ShowGtkFatalError(const char *message);

namespace Gtk
{
	class KUIWidget
	{
	public:
		virtual ~KUIWidget() = default;
	};

	// A centred top-level window with a 15-pixel border that ends the GTK main loop when it is
	// closed or Escape is pressed; destroyed with the object.
	class KUIWindow : public KUIWidget
	{
	public:
		explicit KUIWindow(const char *title);
		~KUIWindow() override;

		KUIWindow(const KUIWindow &) = delete;
		KUIWindow &operator=(const KUIWindow &) = delete;

		// The GtkWindow.
		void *Widget = nullptr;
	};
} // namespace Gtk
