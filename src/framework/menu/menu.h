// The menu core: the global menu state, the stack of open menus linked through their parents,
// opening a menu by name from its descriptor, the per-tic ticker, the frame's drawing with dimming,
// blur and the slide between two menus, and message boxes. Every menu on screen is a DMenu whose
// layout and behaviour are script code; the core calls the script virtuals by name.
#pragma once

#include <cstdint>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/fstring.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/name.h"

struct InputEventData;
class PClassInfo;
class VMFunction;
class DMenuDescriptor;

enum EMenuState : int
{
	MENU_Off = 0,
	MENU_On = 1,
	MENU_WaitKey = 2,
	MENU_OnNoPause = 3,
};

enum EMenuKey : int
{
	MKEY_Up,
	MKEY_Down,
	MKEY_Left,
	MKEY_Right,
	MKEY_PageUp,
	MKEY_PageDown,
	MKEY_Enter,
	MKEY_Back,
	MKEY_Clear,
	NUM_MKEYS
};

class DMenu : public DObject
{
	DECLARE_CLASS(DMenu, DObject)
	DECLARE_POINTERS

public:
	DMenu() = default;
	explicit DMenu(DMenu *parent);

	virtual void Close();
	void ActivateMenu();

	// The script handlers of input, with the depth of menu code raised around the call.
	bool CallMenuEvent(int key, bool fromController);
	bool CallInputHandler(const InputEventData *event);
	bool CallTranslateKeyboardEvents();
	void CallTicker();
	void CallDrawer();

	DMenu *mParentMenu = nullptr;
	bool mMouseCapture = false;
	bool mBackbuttonSelected = false;
	bool DontDim = false;
	bool DontBlur = false;
	bool Animated = false;
	bool AnimatedTransition = false;
};

// A message box keeps, beside its script state, the one native handler it was made with.
class DMessageBoxMenu : public DMenu
{
	DECLARE_CLASS(DMessageBoxMenu, DMenu)

public:
	void (*NativeHandler)() = nullptr;
};

// The running slide between two menus; times in 1/120 s.
struct FMenuSlideTransition
{
	DMenu *previous = nullptr;
	DMenu *current = nullptr;
	double start = 0;
	int32_t length = 30;
	int8_t dir = 0;
	bool destroyPrev = false;

	// False when the slide has ended (and was cleared).
	bool Draw();
	void Clear();
};

extern DMenu *CurrentMenu;
extern int menuactive;
extern int MenuTime;
extern DObject *menuDelegate;
extern int BackbuttonTime;
extern float BackbuttonAlpha;
extern bool MenuEnabled;
extern int MenuCallDepth;
extern FName MessageBoxClassName;
extern float MenuBlurAmount;
extern FMenuSlideTransition MenuTransition;

// The frame clock the slides measure by; tests replace it.
extern uint64_t (*MenuFrameClock)();

// Raises the depth of menu code for the life of the guard.
struct FMenuCallGuard
{
	FMenuCallGuard() { MenuCallDepth++; }
	~FMenuCallGuard() { MenuCallDepth--; }
	FMenuCallGuard(const FMenuCallGuard &) = delete;
	FMenuCallGuard &operator=(const FMenuCallGuard &) = delete;
};

// A script virtual looked up once by name in a base class and cached; null when the object's
// class has no function at that index.
struct FMenuVirtual
{
	const char *BaseClass;
	const char *Name;
	int Index = -1;
	unsigned Generation = ~0u;

	VMFunction *Find(DObject *object);
};

void M_ActivateMenus(bool makeSound, bool classicLayout);
void M_OpenMenu(FName name, int param);
void M_ClearMenus();
void M_PopMenu();
bool M_Responder(const InputEventData *event);
void M_Ticker();
void M_Drawer();
bool M_MenuWantsAnimation();
void M_StartMessage(const char *text, int mode, FName action);
DMenu *M_CreateMessageBox(DMenu *parent, const char *text, int mode, bool playSound, FName action,
                          void (*handler)());
void M_EnableMenu(bool on);
void M_ShutdownMenus();
// Registers the collector's root marker of the menu state (once).
void M_RegisterMenuRoots();
// The key repeat of the held menu keys, once per tic after the current menu's Ticker.
void M_RepeatMenuKeys();
// Releases every menu key (entering menu mode).
void M_ReleaseMenuKeys();
void M_MenuSound(const char *name);
