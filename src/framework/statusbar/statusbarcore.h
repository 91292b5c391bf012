// DStatusBarCore: the base of every status bar and full-screen HUD, the coordinate system status
// bar scripts draw in (a virtual resolution, the clean scale and the HUD scale) and the flags word
// the drawing natives take. The algorithms that need the screen live with the status bar service
// (src/presentation/hud/statusbarcore.cpp); this class holds the state they work on.
#pragma once

#include <cstdint>

#include "framework/scriptruntime/objects/dobject.h"

// The flags word of the drawing natives and of GetInventoryIcon; scripts pass these values.
enum EStatusBarDrawFlags : uint32_t
{
	DI_SKIPICON = 0x1,
	DI_SKIPALTICON = 0x2,
	DI_SKIPSPAWN = 0x4,
	DI_SKIPREADY = 0x8,
	DI_ALTICONFIRST = 0x10,
	DI_TRANSLATABLE = 0x20,
	DI_FORCESCALE = 0x40,
	DI_DIM = 0x80,
	DI_DONTANIMATE = 0x800,
	DI_MIRROR = 0x1000,
	DI_ITEM_RELCENTER = 0x2000,
	DI_SCREEN_MANUAL_ALIGN = 0x4000,

	DI_SCREEN_TOP = 0x4000,
	DI_SCREEN_VCENTER = 0xC000,
	DI_SCREEN_BOTTOM = 0x14000,
	DI_SCREEN_VOFFSET = 0x1C000,
	DI_SCREEN_VMASK = 0x1C000,

	DI_SCREEN_LEFT = 0x4000,
	DI_SCREEN_HCENTER = 0x24000,
	DI_SCREEN_RIGHT = 0x44000,
	DI_SCREEN_HOFFSET = 0x64000,
	DI_SCREEN_HMASK = 0x64000,

	DI_ITEM_AUTO = 0x0,
	DI_ITEM_TOP = 0x80000,
	DI_ITEM_VCENTER = 0x100000,
	DI_ITEM_BOTTOM = 0x0,
	DI_ITEM_VOFFSET = 0x180000,
	DI_ITEM_VMASK = 0x180000,

	DI_ITEM_LEFT = 0x200000,
	DI_ITEM_HCENTER = 0x0,
	DI_ITEM_RIGHT = 0x400000,
	DI_ITEM_HOFFSET = 0x600000,
	DI_ITEM_HMASK = 0x600000,

	DI_ITEM_LEFT_TOP = DI_ITEM_TOP | DI_ITEM_LEFT,
	DI_ITEM_OFFSETS = DI_ITEM_HOFFSET | DI_ITEM_VOFFSET,
	DI_SCREEN_CENTER = DI_SCREEN_VCENTER | DI_SCREEN_HCENTER,

	DI_TEXT_ALIGN_LEFT = 0x0,
	DI_TEXT_ALIGN_RIGHT = 0x800000,
	DI_TEXT_ALIGN_CENTER = 0x1000000,
	DI_TEXT_ALIGN = 0x1800000,

	DI_ALPHAMAPPED = 0x2000000,
	DI_NOSHADOW = 0x4000000,
	DI_FORCEFILL = 0x20000000,
	DI_MIRRORY = 0x40000000,
};

class DStatusBarCore : public DObject
{
	DECLARE_CLASS(DStatusBarCore, DObject)

public:
	int32_t StatusBarX = 0;
	int32_t StatusBarY = 0;
	int32_t StatusBarTop = 0;
	int32_t RelTop = 0;
	int32_t HorizontalResolution = 0;
	int32_t VerticalResolution = 0;
	double Alpha = 1.0;
	double StatusBarScale[2] = {1, 1};
	double drawOffset[2] = {0, 0};
	double defaultScale[2] = {1, 1};
	double drawClip[4] = {0, 0, 0, 0};
	bool fullscreenOffsets = false;
	bool ForceScale = false;
	bool CompleteBorder = false;
	int32_t BaseRelTop = 0;
	int32_t BaseStatusBarHorizontalResolution = 320;
	int32_t BaseStatusBarVerticalResolution = 200;
	int32_t BaseHUDHorizontalResolution = 320;
	int32_t BaseHUDVerticalResolution = 200;
};
