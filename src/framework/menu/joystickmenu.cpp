// The joystick options list one entry per connected controller; the list is rebuilt from its
// template whenever a device comes or goes, and the configuration menu of a device that left
// closes itself.
#include "framework/menu/joystickmenu.h"

#include "framework/console/cvars.h"
#include "framework/menu/menu.h"
#include "framework/menu/menudescriptor.h"
#include "framework/scriptruntime/vm/nativebinder.h"

EXTERN_CVAR(Bool, use_joystick);

TDynArray<IJoystickConfig *> Joysticks;
// Asks the platform by default. A null pointer is allowed and leaves the list empty.
void (*MenuJoystickSource)(TDynArray<IJoystickConfig *> &out) = I_ListJoysticks;

// Copies the template's items, adds one entry per device and then sets the selection. Nothing
// happens when either menu is missing or is not an option menu.
void M_UpdateJoystickMenu(IJoystickConfig *selected)
{
	auto *menu = dynamic_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName("JoystickOptions")));
	auto *templ = dynamic_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName("JoystickOptionsDefaults")));
	if (templ == nullptr || menu == nullptr) return;
	Joysticks.Clear();
	if (MenuJoystickSource != nullptr) MenuJoystickSource(Joysticks);
	// The last device is the default, and -1 stands for no device. With three devices, choosing
	// the second gives 1, while a null or unlisted one leaves 2.
	int select = int(Joysticks.Size()) - 1;
	for (unsigned i = 0; i < Joysticks.Size(); i++)
		if (Joysticks[i] == selected) select = int(i);
	// Overwriting the whole list drops the device entries of the previous rebuild, which would
	// otherwise pile up. The pointers are copied, so the template's item objects are shared by
	// both menus.
	if (menu != templ) menu->mItems = templ->mItems;
	if (DMenuItemBase *item = menu->GetItem(FName("ConfigureMessage")))
		item->InvokeSetValue(0, Joysticks.Size() > 0 ? 1 : 0);
	// These two messages get 1 while joystick use is switched off and 0 while it is on.
	for (const char *name : {"ConnectMessage1", "ConnectMessage2"})
		if (DMenuItemBase *item = menu->GetItem(FName(name))) item->InvokeSetValue(0, *use_joystick ? 0 : 1);
	// A position in the menu's items, not in Joysticks: behind five template items, the second
	// device's entry is item 6. It stays -1 if the chosen device got no item.
	int selectedIndex = -1;
	for (unsigned i = 0; i < Joysticks.Size(); i++)
	{
		DMenuItemBase *item = M_NewJoyConfigItem(Joysticks[i]->GetName().GetText(), Joysticks[i]);
		if (item == nullptr) continue;
		menu->mItems.Push(item);
		GC::WriteBarrier(menu, item);
		if (int(i) == select) selectedIndex = int(menu->mItems.Size()) - 1;
	}
	if (Joysticks.Size() > 0 && selectedIndex >= 0) menu->mSelectedItem = selectedIndex;
	// The list may have become shorter than the old selection, for instance after the last device
	// left. An empty list gives -1.
	if (menu->mSelectedItem >= int(menu->mItems.Size())) menu->mSelectedItem = int(menu->mItems.Size()) - 1;

	// The configuration menu is a script class, so it is recognised by its class name and its
	// device is read from the script variable mJoy.
	PClassInfo *configMenu = PClassInfo::FindClass("JoystickConfigMenu");
	if (CurrentMenu != nullptr && configMenu != nullptr &&
	    CurrentMenu->GetClass()->IsDescendantOf(configMenu))
	{
		auto *joy = static_cast<IJoystickConfig **>(CurrentMenu->GetScriptVariable(FName("mJoy"), nullptr));
		// The stored pointer is compared but not followed, because its device may be gone already.
		// Find answers with the list's size or more when the device is not listed.
		if (joy != nullptr && *joy != nullptr && Joysticks.Find(*joy) >= Joysticks.Size())
			CurrentMenu->Close();
	}
}

// ---- what scripts see of a device ----

static double Joy_GetSensitivity(IJoystickConfig *self)
{
	return self->GetSensitivity();
}
// Scripts work with doubles and the device with floats, so this and the other setters for scales
// and zones narrow the value; a later read may differ slightly from what was set.
static void Joy_SetSensitivity(IJoystickConfig *self, double scale)
{
	self->SetSensitivity(float(scale));
}
static double Joy_GetAxisScale(IJoystickConfig *self, int axis)
{
	return self->GetAxisScale(axis);
}
static void Joy_SetAxisScale(IJoystickConfig *self, int axis, double scale)
{
	self->SetAxisScale(axis, float(scale));
}
static double Joy_GetAxisDeadZone(IJoystickConfig *self, int axis)
{
	return self->GetAxisDeadZone(axis);
}
static void Joy_SetAxisDeadZone(IJoystickConfig *self, int axis, double zone)
{
	self->SetAxisDeadZone(axis, float(zone));
}
// Returns the number of the game axis that the device's axis drives; Joy_SetAxisMap takes the same
// two numbers.
static int Joy_GetAxisMap(IJoystickConfig *self, int axis)
{
	return self->GetAxisMap(axis);
}
static void Joy_SetAxisMap(IJoystickConfig *self, int axis, int gameAxis)
{
	self->SetAxisMap(axis, gameAxis);
}
// The string goes back through a result slot instead of a return value, as in Joy_GetAxisName.
static void Joy_GetName(IJoystickConfig *self, TNativeResult<FString> result)
{
	*result = self->GetName();
}
static void Joy_GetAxisName(IJoystickConfig *self, int axis, TNativeResult<FString> result)
{
	// A device may have no name for an axis; scripts then receive an empty string, not a null
	// pointer.
	const char *name = self->GetAxisName(axis);
	*result = name != nullptr ? name : "";
}
static int Joy_GetNumAxes(IJoystickConfig *self)
{
	return self->GetNumAxes();
}
static bool Joy_GetEnabled(IJoystickConfig *self)
{
	return self->GetEnabled();
}
static void Joy_SetEnabled(IJoystickConfig *self, bool on)
{
	self->SetEnabled(on);
}
// Tells whether the device supports the background setting at all; the two functions after it read
// and change the setting itself.
static bool Joy_AllowsEnabledInBackground(IJoystickConfig *self)
{
	return self->AllowsEnabledInBackground();
}
static bool Joy_GetEnabledInBackground(IJoystickConfig *self)
{
	return self->GetEnabledInBackground();
}
static void Joy_SetEnabledInBackground(IJoystickConfig *self, bool on)
{
	self->SetEnabledInBackground(on);
}
// Each line ties a script-visible method name to its wrapper above, which takes the device as its
// first parameter. A wrapper's signature has to agree with the script's declaration of the method.
DEFINE_NATIVE_METHOD(IJoystickConfig, GetSensitivity, Joy_GetSensitivity);
DEFINE_NATIVE_METHOD(IJoystickConfig, SetSensitivity, Joy_SetSensitivity);
DEFINE_NATIVE_METHOD(IJoystickConfig, GetAxisScale, Joy_GetAxisScale);
DEFINE_NATIVE_METHOD(IJoystickConfig, SetAxisScale, Joy_SetAxisScale);
DEFINE_NATIVE_METHOD(IJoystickConfig, GetAxisDeadZone, Joy_GetAxisDeadZone);
DEFINE_NATIVE_METHOD(IJoystickConfig, SetAxisDeadZone, Joy_SetAxisDeadZone);
DEFINE_NATIVE_METHOD(IJoystickConfig, GetAxisMap, Joy_GetAxisMap);
DEFINE_NATIVE_METHOD(IJoystickConfig, SetAxisMap, Joy_SetAxisMap);
DEFINE_NATIVE_METHOD(IJoystickConfig, GetName, Joy_GetName);
DEFINE_NATIVE_METHOD(IJoystickConfig, GetAxisName, Joy_GetAxisName);
DEFINE_NATIVE_METHOD(IJoystickConfig, GetNumAxes, Joy_GetNumAxes);
DEFINE_NATIVE_METHOD(IJoystickConfig, GetEnabled, Joy_GetEnabled);
DEFINE_NATIVE_METHOD(IJoystickConfig, SetEnabled, Joy_SetEnabled);
DEFINE_NATIVE_METHOD(IJoystickConfig, AllowsEnabledInBackground, Joy_AllowsEnabledInBackground);
DEFINE_NATIVE_METHOD(IJoystickConfig, GetEnabledInBackground, Joy_GetEnabledInBackground);
DEFINE_NATIVE_METHOD(IJoystickConfig, SetEnabledInBackground, Joy_SetEnabledInBackground);
