// The SBARINFO bar's cache and its two drawing primitives: a texture or a text at an SBARINFO
// position, through the bar's virtual resolution or, in full-screen-offsets blocks, the HUD scale
// with edge anchoring. Also the popups' transitions.
#include "hud/sbarinfobar.h"

#include <algorithm>
#include <climits>

#include "common/2d/drawlist2d.h"
#include "common/2d/drawparams.h"
#include "common/2d/drawtext.h"
#include "common/2d/fonts/font.h"
#include "common/scriptruntime/objects/dobjtype.h"
#include "common/scriptruntime/objects/symbols.h"
#include "common/statusbar/statusbarcore.h"
#include "common/textures/gametexture.h"
#include "common/utility/services/fontservice.h"
#include "common/utility/utf8.h"
#include "gamedata/mapinfo/gameinfo.h"
#include "hud/sbarinfo.h"
#include "hud/sbarinfoscript.h"
#include "hud/statusbarcore.h"
#include "records/actor.h"
#include "records/player.h"

namespace
{
	// Finds a field by name in the object's class and reads the pointer at the field's offset. A
	// null object, an unknown name or a symbol that is not a field gives null. The field's
	// declared type is not compared with T, so the caller must name a field that really holds such
	// a pointer.
	template <class T> T *PointerField(const DObject *obj, const char *name)
	{
		if (obj == nullptr) return nullptr;
		PSymbol *sym = obj->GetClass()->FindSymbol(FName(name), true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		return *reinterpret_cast<T *const *>(reinterpret_cast<const uint8_t *>(obj) +
		                                     static_cast<PField *>(sym)->Offset);
	}

	// Reads the item's Amount field the same way, as a 32-bit integer; a missing item or field
	// counts as 0.
	int AmountOf(const AActor *item)
	{
		if (item == nullptr) return 0;
		PSymbol *sym = item->GetClass()->FindSymbol(FName("Amount"), true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return 0;
		return *reinterpret_cast<const int32_t *>(reinterpret_cast<const uint8_t *>(item) +
		                                          static_cast<PField *>(sym)->Offset);
	}
} // namespace

void DSBarInfo::RefreshCache()
{
	AActor *weapon = CPlayer != nullptr ? AActor::Checked(CPlayer->ReadyWeapon) : nullptr;
	if (weapon != nullptr)
	{
		AActor *first = PointerField<AActor>(weapon, "Ammo1"),
		       *second = PointerField<AActor>(weapon, "Ammo2");
		ammo1 = AActor::Checked(first);
		ammo2 = AActor::Checked(second);
		// A weapon with only a second ammo type shows it as the first, so ammo1 is null only when
		// both are.
		if (ammo1 == nullptr)
		{
			ammo1 = ammo2;
			ammo2 = nullptr;
		}
	}
	else
	{
		ammo1 = ammo2 = nullptr;
	}
	// Read after the swap above, so that each count belongs to the item now in its slot.
	ammocount1 = AmountOf(ammo1);
	ammocount2 = AmountOf(ammo2);
	PClassInfo *basic = PClassInfo::FindClass("BasicArmor");
	armor = CPlayer != nullptr && CPlayer->mo != nullptr && basic != nullptr
	            ? CPlayer->mo->FindInventory(basic, true)
	            : nullptr;
}

void DSBarInfo::ClearCache()
{
	// Drops the item pointers only; the two counts keep their values until the next RefreshCache.
	ammo1 = ammo2 = armor = nullptr;
}

void DSBarInfo::DrawGraphic(FGameTexture *texture, SBarCoordinate x, SBarCoordinate y, int xOffset,
                            int yOffset, double alpha, bool fullScreenOffsets, bool translate, bool dim,
                            int offsetFlags, bool alphaMap, int forceWidth, int forceHeight,
                            const double clip[4], bool clearDontDraw) const
{
	if (texture == nullptr) return;
	const double dw = texture->DisplayWidth, dh = texture->DisplayHeight;
	// Texture offsets are stored in texels; dividing by the scale brings them to display units, so
	// an offset of 8 at scale 2 becomes 4.
	const double lo = texture->LeftOffset[0] / texture->ScaleX, to = texture->TopOffset[0] / texture->ScaleY;
	double dx = x.Value(), dy = y.Value();
	// Centring needs both bits, 0x40 and 0x02. A 32 wide texture with left offset 8 moves by 16 -
	// 8 = 8; forced to width 64 it moves by 64 * (0.5 - 0.25) = 16. The inner tests avoid dividing
	// by a zero size.
	if ((offsetFlags & 0x42) == 0x42)
	{
		dx -= forceWidth < 0 ? dw * 0.5 - lo : forceWidth * (0.5 - (dw > 0 ? lo / dw : 0));
		dy -= forceHeight < 0 ? dh * 0.5 - to : forceHeight * (0.5 - (dh > 0 ? to / dh : 0));
	}
	dx += xOffset;
	dy += yOffset;
	double w, h, cl, ct, cr, cb;
	if (!fullScreenOffsets)
	{
		w = forceWidth < 0 ? dw : double(float(forceWidth));
		h = forceHeight < 0 ? dh : double(float(forceHeight));
		// A clip of 0 means no limit on that side: 0 for left and top, the largest int for right
		// and bottom.
		cl = clip[0] == 0 ? 0 : dx + clip[0] - lo;
		ct = clip[1] == 0 ? 0 : dy + clip[1] - to;
		cr = clip[2] == 0 ? 2147483647.0 : dx + w - clip[2] - lo;
		cb = clip[3] == 0 ? 2147483647.0 : dy + h - clip[3] - to;
		if (clip[0] != 0 || clip[1] != 0)
		{
			// The conversion takes a size along with the point; a clip edge has none, so zeros go
			// in and are discarded. Left and top are converted as a pair, hence the reset of an
			// unclipped side afterwards.
			double zw = 0, zh = 0;
			SBarCore::StatusbarToRealCoords(wrapper, cl, ct, zw, zh);
			if (clip[0] == 0) cl = 0;
			if (clip[1] == 0) ct = 0;
		}
		if (clip[2] != 0 || clip[3] != 0 || clearDontDraw)
		{
			double zw = 0, zh = 0;
			SBarCore::StatusbarToRealCoords(wrapper, cr, cb, zw, zh);
		}
		// Converted last, since the clip edges above are worked out from the position and size in
		// virtual units.
		SBarCore::StatusbarToRealCoords(wrapper, dx, dy, w, h);
	}
	else
	{
		double sx = 1, sy = 1;
		SBarCore::GetHUDScale(wrapper, sx, sy);
		const double W = Screen2D->GetWidth(), H = Screen2D->GetHeight();
		// Half the screen is added in HUD units, before scaling: at width 1920 and scale 2 this
		// adds 480, which becomes 960 pixels.
		if (x.Relative()) dx += W / (2 * sx);
		if (y.Relative()) dy += H / (2 * sy);
		w = (forceWidth < 0 ? dw : forceWidth) * sx;
		h = (forceHeight < 0 ? dh : forceHeight) * sy;
		dx *= sx;
		dy *= sy;
		// A negative coordinate counts from the right or bottom edge: -50 at scale 2 on a 1920
		// wide screen gives 1820. The test uses the original coordinate, so xOffset and yOffset
		// cannot change which edge is meant.
		if (x.Value() < 0 && !x.Relative()) dx += W;
		if (y.Value() < 0 && !y.Relative()) dy += H;
		// Clip edges are built on the final pixel position, so they must follow the edge shift
		// above.
		cl = clip[0] == 0 ? 0 : (clip[0] - lo) * sx + dx;
		ct = clip[1] == 0 ? 0 : (clip[1] - to) * sy + dy;
		cr = clip[2] == 0 ? 2147483647.0 : dx + w - (lo + clip[2]) * sx;
		cb = clip[3] == 0 ? 2147483647.0 : dy + h - (to + clip[3]) * sy;
	}
	// Converting a double outside the int range is undefined, so values are clamped first.
	auto toInt = [](double v) { return int(std::clamp(v, -2147483647.0, 2147483647.0)); };
	// Paints opaque black over the area, cut to the clip edges, in place of the texture.
	if (clearDontDraw)
	{
		const double left = std::max(dx, cl), top = std::max(dy, ct);
		const double right = std::min(cr, left + w), bottom = std::min(cb, top + h);
		FillRect(*Screen2D, toInt(left), toInt(top), toInt(right), toInt(bottom), -1, 0xFF000000u);
		return;
	}
	int translation = 0;
	if (translate && CPlayer != nullptr)
	{
		// The table number goes in the upper 16 bits and the player index in the lower: table 2
		// for Heretic and Hexen, 1 otherwise. Player index 3 in Doom gives 0x10003.
		const int table = (gameinfo.gametype & (2 | 4)) != 0 ? 2 : 1;
		translation = (table << 16) | int(CPlayer - players);
	}
	DrawTexture(Screen2D, texture, dx, dy, DTAG_DestWidthF, w, DTAG_DestHeightF, h, DTAG_ClipLeft, toInt(cl),
	            DTAG_ClipTop, toInt(ct), DTAG_ClipRight, toInt(std::min(2147483647.0, cr)), DTAG_ClipBottom,
	            toInt(std::min(2147483647.0, cb)), DTAG_Translation, translation, DTAG_ColorOverlay,
	            dim ? int(0xAA000000u) : 0, DTAG_CenterBottomOffset, (offsetFlags & 0x44) == 0x44 ? 1 : 0,
	            DTAG_Alpha, alpha, DTAG_AlphaChannel, alphaMap ? 1 : 0, DTAG_FillColor, alphaMap ? 0 : -1,
	            TAG_DONE);
}

// Walks the text with a pen, ax, kept in unscaled units; each glyph's position and size are
// converted to pixels separately, so scaling never feeds back into the advance.
void DSBarInfo::DrawString(FFont *font, const char *text, SBarCoordinate x, SBarCoordinate y, int xOffset,
                           double alpha, int yOffset, bool fullScreenOffsets, int translation, int spacing,
                           bool drawShadow, int shadowX, int shadowY) const
{
	if (font == nullptr || text == nullptr) return;
	double ax = x.Value() + spacing, ay = y.Value();
	double sx = 1, sy = 1;
	const double W = Screen2D->GetWidth(), H = Screen2D->GetHeight();
	if (fullScreenOffsets)
	{
		SBarCore::GetHUDScale(wrapper, sx, sy);
		if (x.Relative()) ax += W / (2 * sx);
		if (y.Relative()) ay += H / (2 * sy);
	}
	int fontColor = translation;
	// A non-zero spacing character switches to fixed-width cells as wide as that character.
	// Alignment 1 centres a glyph in its cell, 2 sets it to the right, and other values leave it
	// at the left: a 5 wide glyph in a cell of 8 shifts by 1.5, 3 or 0.
	const char spacingChar = script != nullptr ? script->spacingCharacter : 0;
	const int alignment = script != nullptr ? script->spacingAlignment : 1;
	const char *p = text;
	while (*p != 0)
	{
		const int c = DecodeNextChar(&p);
		if (c == 0) break;
		if (c == ' ')
		{
			// A space moves the pen by its width alone, without the extra spacing that glyphs get.
			ax += spacingChar != 0 ? font->GetCharWidth(uint8_t(spacingChar)) : font->GetSpaceWidth();
			continue;
		}
		// 0x1C starts a colour escape. The parser moves q past it, and p must follow or the
		// escape's letters would be drawn; -1 leaves the colour as it is.
		if (c == 0x1C)
		{
			const uint8_t *q = reinterpret_cast<const uint8_t *>(p);
			const int range = FontService->ParseColorEscape(q);
			p = reinterpret_cast<const char *>(q);
			if (range != -1) fontColor = range;
			continue;
		}
		int width = spacingChar != 0 ? font->GetCharWidth(uint8_t(spacingChar)) : font->GetCharWidth(c);
		FGameTexture *glyph = font->GetChar(c, fontColor, &width);
		// A character without a glyph is skipped and does not move the pen.
		if (glyph == nullptr) continue;
		const double glo = glyph->LeftOffset[0] / glyph->ScaleX;
		const double cellWidth = spacingChar != 0 ? font->GetCharWidth(uint8_t(spacingChar)) : 0;
		double rx;
		if (spacingChar == 0)
		{
			// This shift is taken back after drawing, so the net advance is width plus spacing:
			// with glo 2, width 8 and spacing 1 the pen moves 3, then 6, 9 in all.
			ax += glo + 1;
			rx = ax + xOffset;
		}
		else
		{
			rx = ax + xOffset;
			if (alignment == 1)
				rx += cellWidth * 0.5 - glyph->DisplayWidth * 0.5;
			else if (alignment == 2)
				rx += cellWidth - glyph->DisplayWidth;
		}
		double ry = ay + yOffset, rw = glyph->DisplayWidth, rh = glyph->DisplayHeight;
		if (fullScreenOffsets)
		{
			rx *= sx;
			ry *= sy;
			rw *= sx;
			rh *= sy;
			if (rx < 0) rx += W;
			if (ry < 0) ry += H;
		}
		else
		{
			SBarCore::StatusbarToRealCoords(wrapper, rx, ry, rw, rh);
		}
		// The shadow is drawn first so that the glyph covers it.
		if (drawShadow)
			DrawChar(Screen2D, font, 11, rx + shadowX * sx, ry + shadowY * sy, c, DTAG_DestWidthF, rw,
			         DTAG_DestHeightF, rh, DTAG_Alpha, alpha * 0.40625, DTAG_FillColor, 0, TAG_DONE);
		DrawChar(Screen2D, font, fontColor, rx, ry, c, DTAG_DestWidthF, rw, DTAG_DestHeightF, rh, DTAG_Alpha,
		         alpha, TAG_DONE);
		if (spacingChar != 0)
			ax += cellWidth + spacing;
		else
			ax += spacing + width - (glo + 1);
	}
}

// Advances the transition by one tick. For the sliding kinds y runs from height, fully closed, to
// 0, fully open; fading moves alpha between 0 and 1 instead.
void SBarInfoPopup::Tick()
{
	switch (transition)
	{
	case TRANSITION_SLIDEINBOTTOM:
	case TRANSITION_PUSHUP:
		if (moving)
		{
			const int old = y;
			// The step is cut to the distance left, so y lands exactly on its end: with y at 5 and
			// ispeed at 8 it moves 5. The equality tests below depend on that.
			if (opened)
				y -= std::min(ispeed, std::max(y, 1));
			else
				y += std::min(ispeed, std::max(height - y, 1));
			// Adds up the signed movement, so opening drives displacementY negative and closing
			// brings it back.
			if (transition == TRANSITION_PUSHUP) displacementY += y - old;
		}
		moving = y != 0 && y != height;
		break;
	case TRANSITION_FADE:
		if (moving)
		{
			// Opening and closing have separate speeds. Overshoot is clamped below, which lets the
			// idle branch compare alpha with exactly 0 and 1.
			alpha += opened ? speed : -speed2;
			if (alpha <= 0 || alpha >= 1)
			{
				alpha = std::clamp(alpha, 0.0, 1.0);
				moving = false;
			}
		}
		else
			moving = alpha != 0 && alpha != 1;
		break;
	// Without a transition the popup jumps: to the origin when open, or a full width and height
	// away when closed.
	default:
		if (opened)
			x = y = 0;
		else
		{
			x = width;
			y = height;
		}
		moving = false;
		break;
	}
}

bool SBarInfo_HasCustomScript()
{
	return false;
}

DBaseStatusBar *SBarInfo_CreateCustomStatusBar()
{
	return nullptr;
}
