/*
 * Keeps the stack of open menus and links the engine to the script classes that implement them.
 * CurrentMenu is the top of the stack, and mParentMenu leads to the menus below it.
 * M_ActivateMenus switches the menu system on, M_OpenMenu creates a menu and runs its script Init,
 * and ActivateMenu puts it on top; Close goes back one level, and M_ClearMenus takes everything
 * down. Each tick and frame is passed to the current menu through cached script virtuals, unless a
 * slide between two menus is being drawn. Menus are collected objects, so stores into the globals
 * go with write barriers and a marker function keeps them alive.
 */
#include "framework/menu/menu.h"

#include <cmath>
#include <cstdlib>

#include "framework/console/enginehooks.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/console/buttons.h"
#include "framework/console/bindings.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/output.h"
#include "framework/menu/menudescriptor.h"
#include "framework/menu/menuhooks.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/input.h"
#include "framework/platform/screengeometry.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/printf.h"

IMPLEMENT_CLASS(DMenu, false, true)
IMPLEMENT_POINTERS_START(DMenu)
IMPLEMENT_POINTER(mParentMenu)
IMPLEMENT_POINTERS_END
IMPLEMENT_CLASS(DMessageBoxMenu, false, false)

bool (*ChatTakesInputHook)() = nullptr;

// Can be null while menuactive is already on: M_ActivateMenus switches the system on before
// M_OpenMenu has put a menu here.
DMenu *CurrentMenu = nullptr;
int menuactive = MENU_Off;
int MenuTime = 0;
DObject *menuDelegate = nullptr;
int BackbuttonTime = 0;
float BackbuttonAlpha = 0;
bool MenuEnabled = true;
int MenuCallDepth = 0;
// Names the class to use for message boxes. M_CreateMessageBox falls back to "MessageBoxMenu" if
// this one is missing or does not derive from it.
FName MessageBoxClassName = FName("MessageBoxMenu");
float MenuBlurAmount = 0;
FMenuSlideTransition MenuTransition;
// Time source of the slides, in nanoseconds; being a pointer, it can be replaced.
uint64_t (*MenuFrameClock)() = I_FrameNanoseconds;

CVAR(Int, m_use_mouse, 1, CVF_Archive | CVF_GlobalConfig, "mouse use in menus: 0 off, 1 on");
CVAR(Bool, m_blockcontrollers, false, CVF_Archive | CVF_GlobalConfig, "controllers do nothing in menus");
CVAR(Int, m_show_backbutton, 0, CVF_Archive | CVF_GlobalConfig, "where the menus' back button shows");
CVAR(Bool, m_cleanscale, false, CVF_Archive | CVF_GlobalConfig, "menus scale by whole factors");
CVAR(Int, m_showinputgrid, 0, CVF_Archive | CVF_GlobalConfig, "text entry shows a character grid");
CVAR(Bool, os_isanyof, true, CVF_Archive | CVF_GlobalConfig, "option search matches any word");
CVAR(Float, snd_menuvolume, 0.8f, CVF_Archive, "volume of the menu sounds");
CVAR(Bool, m_quickexit, false, CVF_Archive, "quit without asking");
// This pair carries the size from menu_resolution_set_custom to menu_resolution_commit_changes.
// Unlike the settings above, it has no archive flag.
CVAR(Int, menu_resolution_custom_width, 640, 0, "custom width the resolution menu commits");
CVAR(Int, menu_resolution_custom_height, 480, 0, "custom height the resolution menu commits");

EXTERN_CVAR(Bool, vid_fullscreen);
EXTERN_CVAR(Int, vid_scalemode);
EXTERN_CVAR(Float, vid_scalefactor);
EXTERN_CVAR(Int, vid_scale_customwidth);
EXTERN_CVAR(Int, vid_scale_customheight);
EXTERN_CVAR(Float, vid_scale_custompixelaspect);

namespace
{
	struct FMenuScaleBackup
	{
		int CleanXfac, CleanYfac, CleanWidth, CleanHeight;
	};
	// Holds the scale from before the classic layout. It is set while that layout is in force and
	// null otherwise.
	FMenuScaleBackup *ScaleBackup = nullptr;

	void RestoreScale()
	{
		if (ScaleBackup == nullptr) return;
		CleanXfac = ScaleBackup->CleanXfac;
		CleanYfac = ScaleBackup->CleanYfac;
		CleanWidth = ScaleBackup->CleanWidth;
		CleanHeight = ScaleBackup->CleanHeight;
		delete ScaleBackup;
		ScaleBackup = nullptr;
	}

	double MenuNow()
	{
		// Converts nanoseconds to units of 1/120 second: 1,000,000,000 times 1.2e-7 is 120. A
		// slide of length 30 thus takes a quarter of a second.
		return double(MenuFrameClock()) * 1.2e-7;
	}

	void StoreCurrent(DMenu *menu)
	{
		CurrentMenu = menu;
		GC::WriteBarrier(menu);
	}

	// One shared cache per script method, holding the slot found for the base class; the function
	// itself is looked up for the object at each call.
	FMenuVirtual TickerVirtual{"Menu", "Ticker"};
	FMenuVirtual DrawerVirtual{"Menu", "Drawer"};
	FMenuVirtual MenuEventVirtual{"Menu", "MenuEvent"};
	FMenuVirtual UIEventVirtual{"Menu", "OnUIEvent"};
	FMenuVirtual InputEventVirtual{"Menu", "OnInputEvent"};
	FMenuVirtual TranslateVirtual{"Menu", "TranslateKeyboardEvents"};
	FMenuVirtual ReturnVirtual{"Menu", "OnReturn"};
	FMenuVirtual ResetColorVirtual{"Menu", "ResetColor"};
	FMenuVirtual ListInitVirtual{"ListMenu", "Init"};
	FMenuVirtual OptionInitVirtual{"OptionMenu", "Init"};
	FMenuVirtual ScrollerInitVirtual{"ImageScrollerMenu", "Init"};
	FMenuVirtual GenericInitVirtual{"GenericMenu", "Init"};
	FMenuVirtual MessageInitVirtual{"MessageBoxMenu", "Init"};

	void CallVoid(FMenuVirtual &virt, DMenu *menu)
	{
		if (VMFunction *func = virt.Find(menu))
		{
			VMValue params[1] = {VMValue(static_cast<const void *>(menu))};
			VMCall(func, params, 1, nullptr, 0);
		}
	}

	// The collector cannot see plain globals, so they are marked here. The transition counts too:
	// a menu sliding out after Close is no longer reachable from CurrentMenu.
	void MarkMenuRoots()
	{
		TMapIterator<FName, DMenuDescriptor *> it(MenuDescriptors);
		TMapIterator<FName, DMenuDescriptor *>::Pair *pair;
		while (it.Next(pair))
			GC::Mark(pair->Value);
		GC::Mark(CurrentMenu);
		GC::Mark(menuDelegate);
		GC::Mark(MenuTransition.previous);
		GC::Mark(MenuTransition.current);
	}
} // namespace

// ---- script virtuals ----

VMFunction *FMenuVirtual::Find(DObject *object)
{
	if (object == nullptr) return nullptr;
	// The cached slot holds until the virtual tables change generation. A failed lookup is tried
	// again at every call, so a class defined later is still found.
	if (Generation != PClassInfo::VirtualsGeneration || Index < 0)
	{
		PClassInfo *base = PClassInfo::FindClass(BaseClass);
		Index = base != nullptr ? GetVirtualIndex(base, Name) : -1;
		Generation = PClassInfo::VirtualsGeneration;
		if (Index < 0) return nullptr;
	}
	PClassInfo *cls = object->GetClass();
	if (cls == nullptr || unsigned(Index) >= cls->Virtuals.Size()) return nullptr;
	// The slot number comes from the base class but is read from the object's own table, which is
	// how a script override gets called.
	return cls->Virtuals[unsigned(Index)];
}

DMenu::DMenu(DMenu *parent) : mParentMenu(parent)
{
	GC::WriteBarrier(this, parent);
}

bool DMenu::CallMenuEvent(int key, bool fromController)
{
	VMFunction *func = MenuEventVirtual.Find(this);
	// A class without the method counts as not having handled the event.
	if (func == nullptr) return false;
	FMenuCallGuard depth;
	VMValue params[3] = {VMValue(static_cast<const void *>(this)), VMValue(key),
	                     VMValue(fromController ? 1 : 0)};
	int result = 0;
	VMReturn ret(&result);
	VMCall(func, params, 3, &ret, 1);
	return result != 0;
}

bool DMenu::CallInputHandler(const InputEventData *event)
{
	const bool gui = event->type == EV_GUI;
	VMFunction *func = (gui ? UIEventVirtual : InputEventVirtual).Find(this);
	if (func == nullptr) return false;
	// Both records live on this stack frame and the script receives a pointer to one of them, so
	// that pointer is good for the duration of the call.
	const FUiEvent ui(*event);
	const FInputEvent input(*event);
	const void *record = gui ? static_cast<const void *>(&ui) : static_cast<const void *>(&input);
	FMenuCallGuard depth;
	VMValue params[2] = {VMValue(static_cast<const void *>(this)), VMValue(record)};
	int result = 0;
	VMReturn ret(&result);
	VMCall(func, params, 2, &ret, 1);
	return result != 0;
}

bool DMenu::CallTranslateKeyboardEvents()
{
	VMFunction *func = TranslateVirtual.Find(this);
	// The default is the opposite of the other handlers': without the script method, keyboard
	// events are translated.
	if (func == nullptr) return true;
	VMValue params[1] = {VMValue(static_cast<const void *>(this))};
	int result = 1;
	VMReturn ret(&result);
	VMCall(func, params, 1, &ret, 1);
	return result != 0;
}

void DMenu::CallTicker()
{
	CallVoid(TickerVirtual, this);
}

void DMenu::CallDrawer()
{
	if (VMFunction *func = DrawerVirtual.Find(this))
	{
		{
			// The inner block ends the guard's lifetime before the clip rectangle is reset.
			FMenuCallGuard depth;
			VMValue params[1] = {VMValue(static_cast<const void *>(this))};
			VMCall(func, params, 1, nullptr, 0);
		}
		// A script must not leave its clip rectangle behind.
		if (Screen2D != nullptr) ClearClipRect(*Screen2D);
	}
}

// ---- the stack ----

void M_ReleaseMenuKeys();

void M_ActivateMenus(bool makeSound, bool classicLayout)
{
	// The hook runs even when a menu is already open; the rest of the function is for the first
	// menu alone.
	if (EngineHooks.NotifyMenusActivated != nullptr) EngineHooks.NotifyMenusActivated(makeSound);
	if (CurrentMenu != nullptr) return;
	// Buttons held at this moment would otherwise stay pressed, since their release may go to the
	// menu instead of the game.
	ButtonTable.ResetButtonStates();
	M_ReleaseMenuKeys();
	C_HideConsole();
	menuactive = MENU_On;
	BackbuttonTime = 0;
	BackbuttonAlpha = 0;
	if (classicLayout)
	{
		// Saved once only: a second classic activation would store the classic factors as if they
		// were the normal ones.
		if (ScaleBackup == nullptr)
		{
			ScaleBackup = new FMenuScaleBackup{CleanXfac, CleanYfac, CleanWidth, CleanHeight};
			if (Screen2D != nullptr && Screen2D->GetWidth() > 0 && Screen2D->GetHeight() > 0)
			{
				// Scales for a virtual 320 by 200 screen. If both factors come out as 5 on a 1920
				// by 1080 screen, the clean size becomes 384 by 216.
				V_CalcCleanScale(320, 200, Screen2D->GetWidth(), Screen2D->GetHeight(), &CleanXfac,
				                 &CleanYfac);
				if (CleanXfac > 0) CleanWidth = Screen2D->GetWidth() / CleanXfac;
				if (CleanYfac > 0) CleanHeight = Screen2D->GetHeight() / CleanYfac;
			}
		}
	}
	else
	{
		RestoreScale();
	}
}

// Makes this menu the current one. It does not set mParentMenu; that has to be done by the
// script's Init or by the caller, as M_StartMessage does.
void DMenu::ActivateMenu()
{
	if (menuactive == MENU_Off) menuactive = MENU_On;
	if (CurrentMenu != nullptr)
	{
		// The outgoing menu gives up the mouse, or it would keep receiving a drag that belongs to
		// a covered menu.
		if (CurrentMenu->mMouseCapture)
		{
			CurrentMenu->mMouseCapture = false;
			I_ReleaseMouse();
		}
		// A slide needs the consent of both menus.
		if (CurrentMenu->AnimatedTransition && AnimatedTransition)
		{
			MenuTransition.previous = CurrentMenu;
			MenuTransition.current = this;
			MenuTransition.start = MenuNow();
			MenuTransition.length = 30;
			MenuTransition.dir = 1;
			// The outgoing menu stays alive below the new one, so the end of the slide must not
			// destroy it.
			MenuTransition.destroyPrev = false;
			GC::WriteBarrier(CurrentMenu);
			GC::WriteBarrier(this);
		}
	}
	StoreCurrent(this);
}

// Goes back to the parent and destroys this menu, at once or, if both menus animate, when the
// slide has ended.
void DMenu::Close()
{
	if (CurrentMenu == nullptr) return;
	if (mParentMenu == nullptr)
	{
		StoreCurrent(nullptr);
	}
	else if (mParentMenu->IsDestroyed())
	{
		// A parent that was destroyed in the meantime cannot be returned to; the link is cut and
		// the stack counts as empty.
		mParentMenu = nullptr;
		StoreCurrent(nullptr);
	}
	else
	{
		DMenu *parent = mParentMenu;
		// The parent becomes current before its OnReturn runs, so the script already sees itself
		// as the current menu.
		StoreCurrent(parent);
		CallVoid(ReturnVirtual, parent);
		if (AnimatedTransition && parent->AnimatedTransition)
		{
			MenuTransition.previous = this;
			MenuTransition.current = parent;
			MenuTransition.start = MenuNow();
			MenuTransition.length = 30;
			MenuTransition.dir = -1;
			// This menu is still drawn while it slides out, so its destruction is left to the end
			// of the slide; hence the return before Destroy.
			MenuTransition.destroyPrev = true;
			GC::WriteBarrier(this);
			return;
		}
	}
	Destroy();
	// Closing the last menu also shuts the menu system down, which restores the scale and notifies
	// the engine. From Destroy on, just globals are used here, no members.
	if (CurrentMenu == nullptr && menuactive != MENU_Off) M_ClearMenus();
}

void M_ClearMenus()
{
	if (menuactive == MENU_Off) return;
	// A menu sliding out after its close is off the stack; it goes with the rest.
	if (MenuTransition.destroyPrev && MenuTransition.previous != nullptr &&
	    !MenuTransition.previous->IsDestroyed())
		MenuTransition.previous->Destroy();
	// Done before the walk, so that the transition keeps no pointers to menus destroyed below.
	MenuTransition.Clear();
	DMenu *menu = CurrentMenu;
	while (menu != nullptr)
	{
		// The parent is read before the menu is destroyed, since the link is needed to go on. The
		// bottom menu leaves the loop undestroyed and is handled after it.
		DMenu *parent = menu->mParentMenu;
		if (parent != nullptr && parent->IsDestroyed())
		{
			menu->mParentMenu = nullptr;
			break;
		}
		if (parent == nullptr) break;
		menu->Destroy();
		menu = parent;
	}
	if (menu != nullptr && !menu->IsDestroyed()) menu->Destroy();
	CurrentMenu = nullptr;
	menuactive = MENU_Off;
	RestoreScale();
	// Comes last, so the hook finds no current menu, menuactive off and the normal scale restored.
	if (EngineHooks.NotifyMenusClosed != nullptr) EngineHooks.NotifyMenusClosed();
}

// Removes the top menu directly: unlike Close, it calls no OnReturn and starts no slide.
void M_PopMenu()
{
	if (CurrentMenu == nullptr) return;
	DMenu *parent = CurrentMenu->mParentMenu;
	if (parent != nullptr && parent->IsDestroyed()) parent = nullptr;
	CurrentMenu->Destroy();
	StoreCurrent(parent);
}

void M_OpenMenu(FName name, int param)
{
	// The hook gets the name's address, so it can redirect to another menu as well as refuse to
	// open one.
	if (EngineHooks.PrepareMenuOpen != nullptr && !EngineHooks.PrepareMenuOpen(&name, param)) return;
	if (DMenuDescriptor *desc = M_GetDescriptor(name))
	{
		PClassInfo *cls = nullptr;
		FMenuVirtual *init = nullptr;
		if (auto *list = dynamic_cast<DListMenuDescriptor *>(desc))
		{
			// A valid autoselect index activates that item instead of showing the list, so a menu
			// with one sensible choice can be skipped; a negative or too large index shows the
			// list.
			if (list->mAutoselect >= 0 && unsigned(list->mAutoselect) < list->mItems.Size())
			{
				if (DMenuItemBase *item = list->mItems[unsigned(list->mAutoselect)]) item->InvokeActivate();
				return;
			}
			// The descriptor's own class goes first, then the configured default, then the
			// built-in "ListMenu"; option menus follow the same order.
			cls = list->mClass != nullptr ? list->mClass : DefaultListMenuClass;
			if (cls == nullptr) cls = PClassInfo::FindClass("ListMenu");
			init = &ListInitVirtual;
		}
		else if (auto *option = dynamic_cast<DOptionMenuDescriptor *>(desc))
		{
			cls = option->mClass != nullptr ? option->mClass : DefaultOptionMenuClass;
			if (cls == nullptr) cls = PClassInfo::FindClass("OptionMenu");
			init = &OptionInitVirtual;
		}
		else if (auto *scroller = dynamic_cast<DImageScrollerDescriptor *>(desc))
		{
			cls = scroller->mClass != nullptr ? scroller->mClass : PClassInfo::FindClass("ImageScrollerMenu");
			init = &ScrollerInitVirtual;
		}
		// A descriptor of any other type leaves both cls and init null, so this check also
		// protects the use of init below.
		if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(DMenu))) return;
		auto *menu = static_cast<DMenu *>(cls->CreateNew());
		// Init runs before ActivateMenu, while CurrentMenu is still the menu being covered, and
		// receives that one as the parent.
		if (VMFunction *func = init->Find(menu))
		{
			VMValue params[3] = {VMValue(static_cast<const void *>(menu)),
			                     VMValue(static_cast<const void *>(CurrentMenu)),
			                     VMValue(static_cast<const void *>(desc))};
			VMCall(func, params, 3, nullptr, 0);
		}
		menu->ActivateMenu();
		return;
	}
	// Without a descriptor, the name may be that of a script class derived from GenericMenu; its
	// Init takes the parent but no descriptor.
	PClassInfo *generic = PClassInfo::FindClass("GenericMenu");
	PClassInfo *cls = PClassInfo::FindClass(name);
	if (cls != nullptr && generic != nullptr && cls->IsDescendantOf(generic))
	{
		auto *menu = static_cast<DMenu *>(cls->CreateNew());
		if (VMFunction *func = GenericInitVirtual.Find(menu))
		{
			VMValue params[2] = {VMValue(static_cast<const void *>(menu)),
			                     VMValue(static_cast<const void *>(CurrentMenu))};
			VMCall(func, params, 2, nullptr, 0);
		}
		menu->ActivateMenu();
		return;
	}
	Printf("Attempting to open menu of unknown type '%s'\n", name.GetChars());
	// Shuts down a menu system that was activated for this request, along with any menus already
	// open.
	if (menuactive != MENU_Off) M_ClearMenus();
}

// ---- ticking and drawing ----

void M_Ticker()
{
	// Counts on even while no menu is open.
	MenuTime++;
	if (CurrentMenu == nullptr || menuactive == MENU_Off) return;
	CurrentMenu->CallTicker();
	// The script's Ticker may have closed the menu, so the state is tested again before keys are
	// repeated.
	if (CurrentMenu == nullptr || menuactive == MENU_Off) return;
	M_RepeatMenuKeys();
	// The back button fades in by a tenth per tick while its time runs and fades out the same way
	// afterwards, about ten ticks each way. The clamps absorb float rounding.
	if (BackbuttonTime > 0)
	{
		if (BackbuttonAlpha < 1) BackbuttonAlpha += 0.1f;
		if (BackbuttonAlpha > 1) BackbuttonAlpha = 1;
		BackbuttonTime--;
	}
	else
	{
		if (BackbuttonAlpha > 0) BackbuttonAlpha -= 0.1f;
		if (BackbuttonAlpha < 0) BackbuttonAlpha = 0;
	}
}

// Forgets both menus without destroying either; a caller that wants the closing menu gone has to
// destroy it first.
void FMenuSlideTransition::Clear()
{
	previous = current = nullptr;
	dir = 0;
	destroyPrev = false;
}

bool FMenuSlideTransition::Draw()
{
	const double now = MenuNow();
	// The slide is over: a closed menu is destroyed now, and false tells M_Drawer to draw the
	// current menu normally in the same frame.
	if (start + length <= now)
	{
		if (destroyPrev && previous != nullptr) previous->Destroy();
		previous = current = nullptr;
		return false;
	}
	// The phase runs from pi/2 to 3pi/2, so s falls smoothly from 1 to -1. At a width of 1920 and
	// dir 1, the old menu moves from 0 through -960 to -1920, and the new one from 1920 through
	// 960 to 0. With dir -1 the movement is mirrored.
	const double phase = (now - start) / length * M_PI + M_PI / 2;
	const int half = Screen2D != nullptr ? Screen2D->GetWidth() / 2 : 0;
	const double s = sin(phase);
	// Copied first, because the drawers run scripts and the second call should not depend on what
	// the first did to the transition.
	DMenu *from = previous, *to = current;
	if (Screen2D != nullptr)
	{
		Screen2D->OffsetX = dir * half * (s - 1);
		Screen2D->OffsetY = 0;
	}
	if (from != nullptr) from->CallDrawer();
	if (Screen2D != nullptr) Screen2D->OffsetX = dir * half * (s + 1);
	if (to != nullptr) to->CallDrawer();
	// Whatever is drawn after the menus must not inherit the shift.
	if (Screen2D != nullptr) Screen2D->OffsetX = Screen2D->OffsetY = 0;
	return true;
}

void M_Drawer()
{
	if (CurrentMenu == nullptr || menuactive == MENU_Off) return;
	// Blur and dimming come before the menu and go by the current menu's flags, also while two
	// menus are sliding.
	if (!CurrentMenu->DontBlur && RenderDevice != nullptr) RenderDevice->BlurScene(MenuBlurAmount);
	if (!CurrentMenu->DontDim && EngineHooks.DimScreenForMenu != nullptr) EngineHooks.DimScreenForMenu();
	if (MenuTransition.previous != nullptr)
	{
		if (MenuTransition.Draw()) return;
		MenuTransition.Clear();
	}
	// Tested again, as the script code run by the slide may have changed the current menu.
	if (CurrentMenu != nullptr) CurrentMenu->CallDrawer();
}

bool M_MenuWantsAnimation()
{
	// With the console fully down, menu animation does not ask for frames.
	if (ConsoleState == ConsoleDown) return false;
	if (CurrentMenu == nullptr) return false;
	return CurrentMenu->Animated || MenuTransition.previous != nullptr;
}

// ---- message boxes ----

DMenu *M_CreateMessageBox(DMenu *parent, const char *text, int mode, bool playSound, FName action,
                          void (*handler)())
{
	PClassInfo *base = PClassInfo::FindClass("MessageBoxMenu");
	if (base == nullptr) return nullptr;
	PClassInfo *cls = PClassInfo::FindClass(MessageBoxClassName);
	if (cls == nullptr || !cls->IsDescendantOf(base)) cls = base;
	auto *box = static_cast<DMenu *>(cls->CreateNew());
	VMFunction *func = MessageInitVirtual.Find(box);
	if (func == nullptr)
	{
		// Without an Init the box could not take its text or mode, so it is discarded and the
		// caller gets null.
		box->Destroy();
		return nullptr;
	}
	// Stored before Init runs. The script also receives the handler as a plain pointer, which
	// MessageBox_CallHandler compares with this field.
	if (auto *native = dynamic_cast<DMessageBoxMenu *>(box)) native->NativeHandler = handler;
	// The script is passed the address of this local string, so it has to outlive the call.
	FString message = text;
	VMValue params[7] = {VMValue(static_cast<const void *>(box)),
	                     VMValue(static_cast<const void *>(parent)),
	                     VMValue(&message),
	                     VMValue(mode),
	                     VMValue(playSound ? 1 : 0),
	                     VMValue(action.GetIndex()),
	                     VMValue(reinterpret_cast<const void *>(handler))};
	VMCall(func, params, 7, nullptr, 0);
	return box;
}

void M_StartMessage(const char *text, int mode, FName action)
{
	// With no menu open, the system is switched on first, with sound if it was off until now.
	if (CurrentMenu == nullptr) M_ActivateMenus(menuactive == MENU_Off, false);
	DMenu *box = M_CreateMessageBox(CurrentMenu, text, mode, false, action, nullptr);
	// A message-box class without an initialiser gives no box: nothing to link.
	if (box == nullptr) return;
	// Must precede ActivateMenu, which replaces CurrentMenu; the box would otherwise become its
	// own parent.
	box->mParentMenu = CurrentMenu;
	GC::WriteBarrier(box, CurrentMenu);
	box->ActivateMenu();
}

void M_EnableMenu(bool on)
{
	MenuEnabled = on;
}

void M_ShutdownMenus()
{
	M_ClearMenus();
	// M_ClearMenus returns early when the menus are off, so the transition is cleared here as
	// well. The descriptor tables go last, after the menus that were built from them.
	MenuTransition.Clear();
	if (menuDelegate != nullptr && !menuDelegate->IsDestroyed()) menuDelegate->Destroy();
	menuDelegate = nullptr;
	M_ClearMenuTables();
}

void M_RegisterMenuRoots()
{
	static bool registered = false;
	// A second call adds no second marker, so repeated start-up code is harmless.
	if (registered) return;
	registered = true;
	GC::AddMarkerFunc(MarkMenuRoots);
}

// ---- console commands ----

CCMD(openmenu)
{
	if (argv.argc() < 2)
	{
		Printf("Usage: openmenu \"menu_name\"\n");
		return;
	}
	// Has to come first: activation resets the buttons and returns early once a menu is current.
	M_ActivateMenus(true, false);
	M_OpenMenu(FName(argv[1]), -1);
}

CCMD(closemenu)
{
	if (menuactive != MENU_Off) M_ClearMenus();
}

CCMD(prevmenu)
{
	M_PopMenu();
}

CCMD(menuconsole)
{
	if (menuactive != MENU_Off) M_ClearMenus();
	C_ToggleConsole();
}

CCMD(undocolorpic)
{
	if (CurrentMenu != nullptr) CallVoid(ResetColorVirtual, CurrentMenu);
}

CCMD(menu_resolution_set_custom)
{
	// Both sizes are limited to 1 through 16384: "0" and text that is not a number become 1, and
	// "20000" becomes 16384. The menu is popped in either case.
	if (argv.argc() < 3)
	{
		Printf("This command is not meant to be used outside the menu! But if you want to use it, please "
		       "specify <x> and <y>.\n");
	}
	else
	{
		// Sizes the device could never make are not kept.
		const auto clamp = [](long v) { return int(v < 1 ? 1 : v > 16384 ? 16384 : v); };
		*menu_resolution_custom_width = clamp(strtol(argv[1], nullptr, 10));
		*menu_resolution_custom_height = clamp(strtol(argv[2], nullptr, 10));
	}
	M_PopMenu();
}

CCMD(menu_resolution_commit_changes)
{
	// An argument decides, with "0" meaning windowed and other numbers fullscreen; without one,
	// the current mode is used.
	const bool fullscreen = argv.argc() > 1 ? strtol(argv[1], nullptr, 10) != 0 : bool(*vid_fullscreen);
	if (fullscreen)
	{
		*vid_fullscreen = true;
		*vid_scalemode = 5;
		*vid_scalefactor = 1.f;
		*vid_scale_customwidth = int(*menu_resolution_custom_width);
		*vid_scale_customheight = int(*menu_resolution_custom_height);
		*vid_scale_custompixelaspect = 1.f;
	}
	else
	{
		*vid_scalemode = 0;
		*vid_scalefactor = 1.f;
		if (RenderDevice != nullptr)
		{
			RenderDevice->SetWindowSize(*menu_resolution_custom_width, *menu_resolution_custom_height);
			// The window system may grant a different size than requested, so the screen takes the
			// client area the device reports after the change.
			V_UpdateScreenSize(RenderDevice->GetClientWidth(), RenderDevice->GetClientHeight());
		}
	}
}

// ---- natives ----

DEFINE_NATIVE_FIELD(DMenu, mParentMenu);
// These fields are shared with the scripts by name, so renaming or retyping one here requires the
// same change in the script's class.
DEFINE_NATIVE_FIELD(DMenu, mMouseCapture);
DEFINE_NATIVE_FIELD(DMenu, mBackbuttonSelected);
DEFINE_NATIVE_FIELD(DMenu, DontDim);
DEFINE_NATIVE_FIELD(DMenu, DontBlur);
DEFINE_NATIVE_FIELD(DMenu, Animated);
DEFINE_NATIVE_FIELD(DMenu, AnimatedTransition);
DEFINE_NATIVE_GLOBAL(menuactive);
DEFINE_NATIVE_GLOBAL(menuDelegate);
DEFINE_NATIVE_GLOBAL(BackbuttonTime);
DEFINE_NATIVE_GLOBAL(BackbuttonAlpha);
DEFINE_NATIVE_GLOBAL(GameTicRate);

static DMenu *Menu_GetCurrentMenu()
{
	return CurrentMenu;
}
DEFINE_NATIVE_STATIC(DMenu, GetCurrentMenu, Menu_GetCurrentMenu);

static int Menu_MenuTime()
{
	return MenuTime;
}
DEFINE_NATIVE_STATIC(DMenu, MenuTime, Menu_MenuTime);

static void Menu_SetMenu(FName menu, int param)
{
	M_OpenMenu(menu, param);
}
DEFINE_NATIVE_STATIC_VM_ONLY(DMenu, SetMenu, Menu_SetMenu);

static void Menu_StartMessage(const FString &text, int mode, FName action)
{
	M_StartMessage(text.GetText(), mode, action);
}
DEFINE_NATIVE_STATIC_VM_ONLY(DMenu, StartMessage, Menu_StartMessage);

static void Menu_ActivateMenu(DMenu *self)
{
	self->ActivateMenu();
}
DEFINE_NATIVE_METHOD_VM_ONLY(DMenu, ActivateMenu, Menu_ActivateMenu);

static void Menu_Close(DMenu *self)
{
	self->Close();
}
DEFINE_NATIVE_METHOD(DMenu, Close, Menu_Close);

// Switches the capture itself but leaves the menu's mMouseCapture alone. ActivateMenu goes by that
// field when it releases the mouse, so a script has to keep the two in step.
static void Menu_SetMouseCapture(bool on)
{
	if (on)
		I_CaptureMouse();
	else
		I_ReleaseMouse();
}
DEFINE_NATIVE_STATIC(DMenu, SetMouseCapture, Menu_SetMouseCapture);

static void MessageBox_CallHandler(DMessageBoxMenu *self, void *handler)
{
	// Only the handler the box was made with runs; a script cannot hand in any other address.
	if (handler != nullptr && reinterpret_cast<void *>(self->NativeHandler) == handler) self->NativeHandler();
}
DEFINE_NATIVE_METHOD_VM_ONLY(DMessageBoxMenu, CallHandler, MessageBox_CallHandler);
