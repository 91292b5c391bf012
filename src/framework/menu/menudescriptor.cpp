/*
 * Holds the tables of menu descriptors and option value lists, and carries calls between native
 * code and the script classes behind menu items. Lookups go by name through the M_Get functions,
 * and M_ClearMenuTables empties both tables. Calls into an item go through the Invoke methods,
 * which find the script function for that item and run it in the VM. Native code builds items
 * through the M_New functions, which pack their arguments and hand them to NewItem to create the
 * object and run its script initialiser. The last part binds fields and functions so that scripts
 * can read the same descriptors and lists.
 */
#include "framework/menu/menudescriptor.h"

#include <cstring>

#include "framework/drawing2d/fonts/font.h"
#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/console/cvars.h"
#include "framework/menu/menu.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vm.h"

IMPLEMENT_CLASS(DMenuItemBase, false, false)
IMPLEMENT_CLASS(DMenuDescriptor, false, false)
IMPLEMENT_CLASS(DListMenuDescriptor, false, false)
IMPLEMENT_CLASS(DOptionMenuDescriptor, false, false)
IMPLEMENT_CLASS(DImageScrollerDescriptor, false, false)

TMap<FName, DMenuDescriptor *> MenuDescriptors;
// The values are raw pointers that FreeOptionValues deletes, so code that replaces or removes an
// entry must delete the old list itself.
TMap<FName, FOptionValues *> OptionValues;
FOptionMenuSettings OptionMenuSettings;
PClassInfo *DefaultListMenuClass = nullptr;
PClassInfo *DefaultOptionMenuClass = nullptr;

namespace
{
	// The option value lists are the table's own.
	void FreeOptionValues()
	{
		// The lists are deleted before Clear, because clearing a map of raw pointers drops them
		// without freeing what they point to. On an empty table the loop does nothing, so a second
		// call is harmless.
		TMapIterator<FName, FOptionValues *> it(OptionValues);
		TMapIterator<FName, FOptionValues *>::Pair *pair;
		while (it.Next(pair))
			delete pair->Value;
		OptionValues.Clear();
	}

	// A program that ends without shutting the menus down frees the lists here, before the table
	// itself goes.
	struct FOptionValuesCleanup
	{
		// Relies on declaration order: objects with static lifetime in one source file are
		// destroyed in reverse order, so this struct must stay below OptionValues. Moved above it,
		// the destructor would walk a table that is already gone.
		~FOptionValuesCleanup() { FreeOptionValues(); }
	} OptionValuesCleanup;
} // namespace

size_t DMenuDescriptor::PropagateMark()
{
	// The loop takes each slot by reference, so GC::Mark works on the array element itself and not
	// on a copy of the pointer.
	for (DMenuItemBase *&item : mItems)
		GC::Mark(item);
	// Adds the bytes of the item array to what the parent class reports: with 8-byte pointers, ten
	// items add 80.
	return mItems.Size() * sizeof(void *) + Super::PropagateMark();
}

// Puts layout, font and selector back to their starting values. The item list and the selected
// item are not touched, so a descriptor that already has items keeps them. Scripts can call this
// too, through the binding near the end.
void DListMenuDescriptor::Reset()
{
	mSelectOfsX = mSelectOfsY = 0;
	mNetgameMessage = "";
	mSelector = -1;
	mDisplayTop = 0;
	mLinespacing = 0;
	mXpos = mYpos = 0;
	mFont = nullptr;
	mFromEngineFile = false;
	mFontColor = mFontColor2 = 11;
	mVirtWidth = mVirtHeight = -1;
}

// Leaves the items, the title and the selection as they are. The font is looked up by name on each
// call, so fonts must be available before this runs.
void DOptionMenuDescriptor::Reset()
{
	mScrollTop = 0;
	mIndent = mPosition = 0;
	mDontDim = false;
	mFont = V_GetFont("BigUpper");
}

// Returns the first item with this action. When several share one action, the later ones cannot be
// reached this way. Empty slots in the list are skipped.
DMenuItemBase *DOptionMenuDescriptor::GetItem(FName action)
{
	for (DMenuItemBase *item : mItems)
		if (item != nullptr && item->mAction == action) return item;
	return nullptr;
}

DMenuDescriptor *M_GetDescriptor(FName name)
{
	// CheckKey gives the address of the stored pointer, or null for an unknown name, hence the
	// second dereference. Looking up a missing name adds no entry.
	DMenuDescriptor **found = MenuDescriptors.CheckKey(name);
	return found != nullptr ? *found : nullptr;
}

// The list still belongs to the table: the caller must not delete it, nor keep the pointer past
// M_ClearMenuTables. Null means there is no list of that name.
FOptionValues *M_GetOptionValues(FName name)
{
	FOptionValues **found = OptionValues.CheckKey(name);
	return found != nullptr ? *found : nullptr;
}

// Option lists are deleted here, while descriptors are only dropped from their table. The default
// classes go back to null with them, so none of this state carries over into the next load.
void M_ClearMenuTables()
{
	FreeOptionValues();
	MenuDescriptors.Clear();
	DefaultListMenuClass = DefaultOptionMenuClass = nullptr;
}

// ---- script calls on items ----

namespace
{
	// Each entry pairs a script class with a method name and is shared by all items; Find then
	// picks the function for the item it is given. The strings must match the script declarations.
	FMenuVirtual ActivateVirtual{"MenuItemBase", "Activate"};
	FMenuVirtual SetStringVirtual{"MenuItemBase", "SetString"};
	FMenuVirtual GetStringVirtual{"MenuItemBase", "GetString"};
	FMenuVirtual SetValueVirtual{"MenuItemBase", "SetValue"};
	FMenuVirtual GetValueVirtual{"MenuItemBase", "GetValue"};
} // namespace

// False means either that no function was found or that the script returned zero; the caller
// cannot tell the two apart. The other Invoke methods answer the same way.
bool DMenuItemBase::InvokeActivate()
{
	VMFunction *func = ActivateVirtual.Find(this);
	if (func == nullptr) return false;
	VMValue params[1] = {VMValue(static_cast<const void *>(this))};
	int result = 0;
	VMReturn ret(&result);
	VMCall(func, params, 1, &ret, 1);
	return result != 0;
}

bool DMenuItemBase::InvokeSetString(int index, const char *text)
{
	VMFunction *func = SetStringVirtual.Find(this);
	if (func == nullptr) return false;
	// The parameter holds the address of this string, not its text, so the local has to live until
	// VMCall returns.
	FString value = text;
	VMValue params[3] = {VMValue(static_cast<const void *>(this)), VMValue(index), VMValue(&value)};
	int result = 0;
	VMReturn ret(&result);
	VMCall(func, params, 3, &ret, 1);
	return result != 0;
}

// Copies the script's text into the caller's buffer, cutting it to fit. If no function is found,
// the buffer is left untouched, so callers should check the result before reading it.
bool DMenuItemBase::InvokeGetString(int index, char *buffer, int bufferLength)
{
	VMFunction *func = GetStringVirtual.Find(this);
	if (func == nullptr) return false;
	VMValue params[2] = {VMValue(static_cast<const void *>(this)), VMValue(index)};
	int result = 0;
	FString text;
	// The slots are filled in the order of the script's return values: the success flag first,
	// then the text.
	VMReturn ret[2] = {VMReturn(&result), VMReturn(&text)};
	VMCall(func, params, 2, ret, 2);
	if (buffer != nullptr && bufferLength > 0)
	{
		// strncpy adds no terminator when the text fills the space, so the last byte is set by
		// hand. With a buffer of 4, "Hello" becomes "Hel" and a zero. The length test above keeps
		// the subtraction from wrapping at 0.
		strncpy(buffer, text.GetText(), size_t(bufferLength) - 1);
		buffer[bufferLength - 1] = 0;
	}
	return result != 0;
}

bool DMenuItemBase::InvokeSetValue(int index, int value)
{
	VMFunction *func = SetValueVirtual.Find(this);
	if (func == nullptr) return false;
	VMValue params[3] = {VMValue(static_cast<const void *>(this)), VMValue(index), VMValue(value)};
	int result = 0;
	VMReturn ret(&result);
	VMCall(func, params, 3, &ret, 1);
	return result != 0;
}

bool DMenuItemBase::InvokeGetValue(int index, int *value)
{
	VMFunction *func = GetValueVirtual.Find(this);
	if (func == nullptr) return false;
	VMValue params[2] = {VMValue(static_cast<const void *>(this)), VMValue(index)};
	int result = 0, out = 0;
	VMReturn ret[2] = {VMReturn(&result), VMReturn(&out)};
	VMCall(func, params, 2, ret, 2);
	// Written even when the script reports failure, in which case it holds whatever came back as
	// the second value. It stays unchanged only when no function was found or the pointer is null.
	if (value != nullptr) *value = out;
	return result != 0;
}

// ---- items made by native code ----

namespace
{
	// An instance of the named item class with its initialiser run on the arguments after the
	// item; null when the class or its initialiser is missing.
	DMenuItemBase *NewItem(const char *className, const char *initName, TDynArray<VMValue> &args)
	{
		// All checks come before CreateNew, so a missing class or initialiser leaves no half-built
		// item behind.
		PClassInfo *cls = PClassInfo::FindClass(className);
		if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(DMenuItemBase))) return nullptr;
		// dynamic_cast yields null both for a missing symbol and for one that is not a function,
		// so the single test below covers the two cases.
		PFunction *init = dynamic_cast<PFunction *>(cls->FindSymbol(FName(initName, true), true));
		if (init == nullptr || init->Variants.Size() == 0 || init->Variants[0].Implementation == nullptr)
			return nullptr;
		auto *item = static_cast<DMenuItemBase *>(cls->CreateNew());
		// The item becomes the first argument, as self, which shifts the others up by one. This
		// changes the caller's array, so it must not be reused for a second item.
		args.Insert(0, VMValue(static_cast<const void *>(item)));
		VMCallWithDefaultArgs(init->Variants[0].Implementation, args, nullptr, 0);
		return item;
	}

	VMValue NameArg(FName name)
	{
		// Names travel to the VM as their integer index, not as text.
		return VMValue(name.GetIndex());
	}
} // namespace

// Accepts only classes derived from OptionMenuItem, a narrower test than the one in NewItem, so a
// list menu item is refused with null. The caller supplies the arguments in the order Init
// expects, without the item itself.
DMenuItemBase *M_NewOptionItem(const char *className, TDynArray<VMValue> &args)
{
	PClassInfo *cls = PClassInfo::FindClass(className);
	PClassInfo *base = PClassInfo::FindClass("OptionMenuItem");
	if (cls == nullptr || base == nullptr || !cls->IsDescendantOf(base)) return nullptr;
	return NewItem(className, "Init", args);
}

DMenuItemBase *M_NewOptionStaticText(const char *label, int color)
{
	// As in the other creators below, the argument refers to this local string, which must outlive
	// the NewItem call.
	FString text = label;
	TDynArray<VMValue> args;
	args.Push(VMValue(&text));
	args.Push(VMValue(color));
	return NewItem("OptionMenuItemStaticText", "Init", args);
}

DMenuItemBase *M_NewSubmenuItem(const char *label, FName menu, int param)
{
	FString text = label;
	TDynArray<VMValue> args;
	args.Push(VMValue(&text));
	args.Push(NameArg(menu));
	args.Push(VMValue(param));
	args.Push(VMValue(0));
	return NewItem("OptionMenuItemSubmenu", "Init", args);
}

DMenuItemBase *M_NewCommandItem(const char *label, FName command, bool centered)
{
	FString text = label;
	TDynArray<VMValue> args;
	args.Push(VMValue(&text));
	args.Push(NameArg(command));
	args.Push(VMValue(centered ? 1 : 0));
	args.Push(VMValue(0));
	DMenuItemBase *item = NewItem("OptionMenuItemCommand", "Init", args);
	// The engine made the command itself: it may run whatever the menu code depth.
	if (item != nullptr)
	{
		// Runs after Init, so it overrides anything Init stored in the field. The pointer test
		// skips items where the lookup finds no such field.
		if (auto *unsafe = static_cast<bool *>(item->GetScriptVariable(FName("mUnsafe"), nullptr)))
			*unsafe = false;
	}
	return item;
}

DMenuItemBase *M_NewJoyConfigItem(const char *label, void *joystick)
{
	FString text = label;
	TDynArray<VMValue> args;
	args.Push(VMValue(&text));
	args.Push(VMValue(static_cast<const void *>(joystick)));
	return NewItem("OptionMenuItemJoyConfigMenu", "Init", args);
}

// The bindings pass through as a bare address, so the compiler cannot check their type; the caller
// must hand over what the script initialiser expects.
DMenuItemBase *M_NewControlItem(const char *label, FName command, void *bindings)
{
	FString text = label;
	TDynArray<VMValue> args;
	args.Push(VMValue(&text));
	args.Push(NameArg(command));
	args.Push(VMValue(static_cast<const void *>(bindings)));
	return NewItem("OptionMenuItemControlBase", "Init", args);
}

DMenuItemBase *M_NewListPatchItem(double x, double y, int height, int texture, char hotkey, FName command,
                                  int param)
{
	// Turns the single character into a string for the script: 'n' becomes "n", and a hotkey of 0
	// becomes the empty string.
	const char key[2] = {hotkey, 0};
	FString keytext = key;
	TDynArray<VMValue> args;
	args.Push(VMValue(x));
	args.Push(VMValue(y));
	args.Push(VMValue(height));
	args.Push(VMValue(texture));
	args.Push(VMValue(&keytext));
	args.Push(NameArg(command));
	args.Push(VMValue(param));
	return NewItem("ListMenuItemPatchItem", "InitDirect", args);
}

DMenuItemBase *M_NewListTextItem(double x, double y, int height, char hotkey, const char *text, FFont *font,
                                 int color, int color2, FName command, int param)
{
	const char key[2] = {hotkey, 0};
	FString keytext = key;
	FString label = text;
	// The push order is the parameter order of InitDirect. It differs from the patch item, where
	// the texture comes before the hotkey; here the hotkey comes before the label.
	TDynArray<VMValue> args;
	args.Push(VMValue(x));
	args.Push(VMValue(y));
	args.Push(VMValue(height));
	args.Push(VMValue(&keytext));
	args.Push(VMValue(&label));
	args.Push(VMValue(static_cast<const void *>(font)));
	args.Push(VMValue(color));
	args.Push(VMValue(color2));
	args.Push(NameArg(command));
	args.Push(VMValue(param));
	return NewItem("ListMenuItemTextItem", "InitDirect", args);
}

DMenuItemBase *M_NewListStaticText(double x, double y, const char *text, FFont *font, int color,
                                   bool centered)
{
	FString label = text;
	TDynArray<VMValue> args;
	args.Push(VMValue(x));
	args.Push(VMValue(y));
	args.Push(VMValue(&label));
	args.Push(VMValue(static_cast<const void *>(font)));
	args.Push(VMValue(color));
	args.Push(VMValue(centered ? 1 : 0));
	return NewItem("ListMenuItemStaticText", "InitDirect", args);
}

// ---- what scripts see ----

DEFINE_NATIVE_FIELD(DMenuItemBase, mXpos);
DEFINE_NATIVE_FIELD(DMenuItemBase, mYpos);
DEFINE_NATIVE_FIELD(DMenuItemBase, mAction);
DEFINE_NATIVE_FIELD(DMenuItemBase, mEnabled);

DEFINE_NATIVE_FIELD(DMenuDescriptor, mMenuName);
DEFINE_NATIVE_FIELD(DMenuDescriptor, mNetgameMessage);
DEFINE_NATIVE_FIELD(DMenuDescriptor, mClass);

// The item array sits in the shared base class, yet it is bound once for each descriptor kind,
// here and in the two groups below.
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mItems);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mSelectedItem);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mSelectOfsX);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mSelectOfsY);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mSelector);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mDisplayTop);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mXpos);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mYpos);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mWLeft);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mWRight);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mLinespacing);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mAutoselect);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mFont);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mFontColor);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mFontColor2);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mCenter);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mCenterText);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mAnimated);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mAnimatedTransition);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mDontDim);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mDontBlur);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mVirtWidth);
DEFINE_NATIVE_FIELD(DListMenuDescriptor, mVirtHeight);

DEFINE_NATIVE_FIELD(DOptionMenuDescriptor, mItems);
DEFINE_NATIVE_FIELD(DOptionMenuDescriptor, mTitle);
DEFINE_NATIVE_FIELD(DOptionMenuDescriptor, mSelectedItem);
DEFINE_NATIVE_FIELD(DOptionMenuDescriptor, mDrawTop);
DEFINE_NATIVE_FIELD(DOptionMenuDescriptor, mScrollTop);
DEFINE_NATIVE_FIELD(DOptionMenuDescriptor, mScrollPos);
DEFINE_NATIVE_FIELD(DOptionMenuDescriptor, mIndent);
DEFINE_NATIVE_FIELD(DOptionMenuDescriptor, mPosition);
DEFINE_NATIVE_FIELD(DOptionMenuDescriptor, mDontDim);
DEFINE_NATIVE_FIELD(DOptionMenuDescriptor, mDontBlur);
DEFINE_NATIVE_FIELD(DOptionMenuDescriptor, mAnimatedTransition);
DEFINE_NATIVE_FIELD(DOptionMenuDescriptor, mAnimated);
DEFINE_NATIVE_FIELD(DOptionMenuDescriptor, mFont);

DEFINE_NATIVE_FIELD(DImageScrollerDescriptor, mItems);
DEFINE_NATIVE_FIELD(DImageScrollerDescriptor, textBackground);
DEFINE_NATIVE_FIELD(DImageScrollerDescriptor, textBackgroundBrightness);
DEFINE_NATIVE_FIELD(DImageScrollerDescriptor, textFont);
DEFINE_NATIVE_FIELD(DImageScrollerDescriptor, textScale);
DEFINE_NATIVE_FIELD(DImageScrollerDescriptor, mAnimatedTransition);
DEFINE_NATIVE_FIELD(DImageScrollerDescriptor, mAnimated);
DEFINE_NATIVE_FIELD(DImageScrollerDescriptor, mDontDim);
DEFINE_NATIVE_FIELD(DImageScrollerDescriptor, mDontBlur);
DEFINE_NATIVE_FIELD(DImageScrollerDescriptor, virtWidth);
DEFINE_NATIVE_FIELD(DImageScrollerDescriptor, virtHeight);

// This form names two types: the one the field is bound under and the native struct that holds it.
DEFINE_NATIVE_FIELD_X(_FOptionMenuSettings, FOptionMenuSettings, mTitleColor);
DEFINE_NATIVE_FIELD_X(_FOptionMenuSettings, FOptionMenuSettings, mFontColor);
DEFINE_NATIVE_FIELD_X(_FOptionMenuSettings, FOptionMenuSettings, mFontColorValue);
DEFINE_NATIVE_FIELD_X(_FOptionMenuSettings, FOptionMenuSettings, mFontColorMore);
DEFINE_NATIVE_FIELD_X(_FOptionMenuSettings, FOptionMenuSettings, mFontColorHeader);
DEFINE_NATIVE_FIELD_X(_FOptionMenuSettings, FOptionMenuSettings, mFontColorHighlight);
DEFINE_NATIVE_FIELD_X(_FOptionMenuSettings, FOptionMenuSettings, mFontColorSelection);
DEFINE_NATIVE_FIELD_X(_FOptionMenuSettings, FOptionMenuSettings, mLinespacing);
DEFINE_NATIVE_GLOBAL(OptionMenuSettings);

static DMenuDescriptor *MenuDescriptor_GetDescriptor(FName name)
{
	return M_GetDescriptor(name);
}
DEFINE_NATIVE_STATIC(DMenuDescriptor, GetDescriptor, MenuDescriptor_GetDescriptor);

static void ListMenuDescriptor_Reset(DListMenuDescriptor *self)
{
	self->Reset();
}
DEFINE_NATIVE_METHOD(DListMenuDescriptor, Reset, ListMenuDescriptor_Reset);

namespace
{
	// Shared range check for the getters below. The cast turns a negative index into a huge one,
	// so one comparison catches both ends: in a list of three, 2 is the last valid index, while 3
	// and -1 (4294967295) give null.
	const FOptionValues::Pair *OptionEntry(FName list, int index)
	{
		FOptionValues *values = M_GetOptionValues(list);
		if (values == nullptr || unsigned(index) >= values->mValues.Size()) return nullptr;
		return &values->mValues[unsigned(index)];
	}
} // namespace

static int OptionValues_GetCount(FName list)
{
	FOptionValues *values = M_GetOptionValues(list);
	return values != nullptr ? int(values->mValues.Size()) : 0;
}
DEFINE_NATIVE_STATIC(FOptionValues, GetCount, OptionValues_GetCount);

// An unknown list or a bad index reads as 0.0, which a real entry may hold too; scripts should
// take the bounds from GetCount.
static double OptionValues_GetValue(FName list, int index)
{
	const FOptionValues::Pair *entry = OptionEntry(list, index);
	return entry != nullptr ? entry->Value : 0.0;
}
DEFINE_NATIVE_STATIC(FOptionValues, GetValue, OptionValues_GetValue);

static void OptionValues_GetTextValue(FName list, int index, TNativeResult<FString> result)
{
	const FOptionValues::Pair *entry = OptionEntry(list, index);
	*result = entry != nullptr ? entry->TextValue : FString();
}
DEFINE_NATIVE_STATIC(FOptionValues, GetTextValue, OptionValues_GetTextValue);

static void OptionValues_GetText(FName list, int index, TNativeResult<FString> result)
{
	const FOptionValues::Pair *entry = OptionEntry(list, index);
	*result = entry != nullptr ? entry->Text : FString();
}
DEFINE_NATIVE_STATIC(FOptionValues, GetText, OptionValues_GetText);

namespace
{
	// The description is the CVar's own; the option item fills it only while it is empty.
	struct FCVarDescription : FBaseCVar
	{
		// No object of this struct is made. A derived struct may name a protected member of its
		// base, and the resulting member pointer has the base type, so it works on any FBaseCVar.
		static constexpr FString FBaseCVar::*Member = &FCVarDescription::Description;
	};
} // namespace

static void OptionItem_SetCVarDescription(FBaseCVar *cvar, const FString &label)
{
	// The first label given to a CVar stays: once the description has text, later option items for
	// the same CVar change nothing.
	if (cvar != nullptr && *cvar->GetDescription() == 0) cvar->*FCVarDescription::Member = label;
}
DEFINE_NATIVE_STATIC(_OptionMenuItemOption, SetCVarDescription, OptionItem_SetCVarDescription);
