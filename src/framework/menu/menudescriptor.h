// Menu descriptors: what MENUDEF defines of a menu (its name, items, layout and script class),
// kept until the engine restarts and handed to every fresh menu object of that name; the item
// base class with the script calls the native side makes on items; the option-value lists.
#pragma once

#include <cstdint>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

class FFont;
class PClassInfo;
class DMenu;

class DMenuItemBase : public DObject
{
	DECLARE_CLASS(DMenuItemBase, DObject)

public:
	bool InvokeActivate();
	bool InvokeSetString(int index, const char *text);
	bool InvokeGetString(int index, char *buffer, int bufferLength);
	bool InvokeSetValue(int index, int value);
	bool InvokeGetValue(int index, int *value);

	double mXpos = 0, mYpos = 0;
	FName mAction = NAME_None;
	int32_t mEnabled = 0;
};

struct VMValue;

class DMenuDescriptor : public DObject
{
	DECLARE_CLASS(DMenuDescriptor, DObject)

public:
	size_t PropagateMark() override;

	FName mMenuName = NAME_None;
	FString mNetgameMessage;
	PClassInfo *mClass = nullptr;
	bool mProtected = false;
	TDynArray<DMenuItemBase *> mItems;
};

class DListMenuDescriptor : public DMenuDescriptor
{
	DECLARE_CLASS(DListMenuDescriptor, DMenuDescriptor)

public:
	void Reset();

	int32_t mSelectedItem = -1;
	double mSelectOfsX = 0, mSelectOfsY = 0;
	int32_t mSelector = -1;
	int32_t mDisplayTop = 0;
	double mXpos = 0, mYpos = 0;
	int32_t mWLeft = 0, mWRight = 0;
	int32_t mLinespacing = 0;
	int32_t mAutoselect = -1;
	FFont *mFont = nullptr;
	int32_t mFontColor = 11, mFontColor2 = 11;
	bool mCenter = false;
	bool mCenterText = false;
	bool mFromEngineFile = false;
	bool mAnimated = false;
	bool mAnimatedTransition = false;
	bool mDontDim = false;
	bool mDontBlur = false;
	int32_t mVirtWidth = -2, mVirtHeight = -2;
	bool mVirtSizeSet = false;
	bool mForceList = false;
};

class DOptionMenuDescriptor : public DMenuDescriptor
{
	DECLARE_CLASS(DOptionMenuDescriptor, DMenuDescriptor)

public:
	void Reset();
	DMenuItemBase *GetItem(FName action);

	FString mTitle;
	int32_t mSelectedItem = -1;
	int32_t mDrawTop = 0;
	int32_t mScrollTop = 0;
	int32_t mScrollPos = 0;
	int32_t mIndent = 0;
	int32_t mPosition = 0;
	bool mDontDim = false;
	bool mDontBlur = false;
	bool mAnimatedTransition = false;
	bool mAnimated = false;
	FFont *mFont = nullptr;
};

class DImageScrollerDescriptor : public DMenuDescriptor
{
	DECLARE_CLASS(DImageScrollerDescriptor, DMenuDescriptor)

public:
	int32_t textBackground = -1;
	uint32_t textBackgroundBrightness = 0xffffffff;
	FFont *textFont = nullptr;
	double textScale = 1.0;
	bool mAnimatedTransition = false;
	bool mAnimated = false;
	bool mDontDim = false;
	bool mDontBlur = false;
	int32_t virtWidth = 320, virtHeight = 200;
};

struct FOptionMenuSettings
{
	int32_t mTitleColor = 0;
	int32_t mFontColor = 0;
	int32_t mFontColorValue = 0;
	int32_t mFontColorMore = 0;
	int32_t mFontColorHeader = 0;
	int32_t mFontColorHighlight = 0;
	int32_t mFontColorSelection = 0;
	int32_t mLinespacing = 17;
};

struct FOptionValues
{
	struct Pair
	{
		double Value = 0;
		FString TextValue;
		FString Text;
	};
	TDynArray<Pair> mValues;
};

// The value a string entry of an option list carries.
constexpr double OptionStringValue = 1.7976931348623157e308;

extern TMap<FName, DMenuDescriptor *> MenuDescriptors;
extern TMap<FName, FOptionValues *> OptionValues;
extern FOptionMenuSettings OptionMenuSettings;
extern PClassInfo *DefaultListMenuClass;
extern PClassInfo *DefaultOptionMenuClass;

DMenuDescriptor *M_GetDescriptor(FName name);
FOptionValues *M_GetOptionValues(FName name);
// Frees every option list and empties both tables.
void M_ClearMenuTables();

// Items made by native code through their script initialisers; null when the class or its
// initialiser is missing.
DMenuItemBase *M_NewOptionStaticText(const char *label, int color);
// An item of any option-menu item class (one derived from "OptionMenuItem") through its "Init",
// with `args` after the item itself.
DMenuItemBase *M_NewOptionItem(const char *className, TDynArray<VMValue> &args);
DMenuItemBase *M_NewSubmenuItem(const char *label, FName menu, int param);
DMenuItemBase *M_NewCommandItem(const char *label, FName command, bool centered);
DMenuItemBase *M_NewJoyConfigItem(const char *label, void *joystick);
DMenuItemBase *M_NewControlItem(const char *label, FName command, void *bindings);
DMenuItemBase *M_NewListPatchItem(double x, double y, int height, int texture, char hotkey, FName command,
                                  int param);
DMenuItemBase *M_NewListTextItem(double x, double y, int height, char hotkey, const char *text, FFont *font,
                                 int color, int color2, FName command, int param);
DMenuItemBase *M_NewListStaticText(double x, double y, const char *text, FFont *font, int color,
                                   bool centered);
