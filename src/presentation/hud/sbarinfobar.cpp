// The SBARINFO bar's cache and its two drawing primitives: a texture or a text at an SBARINFO
// position, through the bar's virtual resolution or, in full-screen-offsets blocks, the HUD scale
// with edge anchoring. Also the popups' transitions.
#include "presentation/hud/sbarinfobar.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/drawtext.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/statusbar/statusbarcore.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/utility/utf8.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "presentation/hud/sbarinfo.h"
#include "presentation/hud/sbarinfoscript.h"
#include "presentation/hud/automap.h"
#include "presentation/hud/internal/scriptfields.h"
#include "presentation/hud/statusbarcore.h"
#include "simulation/records/actor.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"

using hudfields::AmountOf;
using hudfields::PointerField;

// Runs at the start of both Tick and Draw, which each end with ClearCache, so the item pointers
// are held only for that one call. Without a player or a ready weapon both ammunition pointers
// become null; the armor is looked up apart from the weapon, so an unarmed player still gets it.
void DSBarInfo::RefreshCache()
{
	AActor *weapon = CPlayer != nullptr ? AActor::Checked(CPlayer->ReadyWeapon) : nullptr;
	if (weapon != nullptr)
	{
		AActor *first = PointerField<AActor>(weapon, "Ammo1"),
		       *second = PointerField<AActor>(weapon, "Ammo2");
		ammo1 = AActor::Checked(first);
		ammo2 = AActor::Checked(second);
		// A weapon given without being attached to its owner has no ammunition links yet: its
		// owner's items of its ammunition types stand in.
		if (AActor *body = CPlayer->mo)
		{
			PClassInfo *type1 = PointerField<PClassInfo>(weapon, "AmmoType1");
			PClassInfo *type2 = PointerField<PClassInfo>(weapon, "AmmoType2");
			if (ammo1 == nullptr && type1 != nullptr) ammo1 = body->FindInventory(type1, false);
			if (ammo2 == nullptr && type2 != nullptr) ammo2 = body->FindInventory(type2, false);
		}
		// A weapon with only secondary ammunition reports it as its first. After this step a null
		// ammo1 means that ammo2 is null too.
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
	ammocount1 = AmountOf(ammo1);
	ammocount2 = AmountOf(ammo2);
	PClassInfo *basic = PClassInfo::FindClass("BasicArmor");
	armor = CPlayer != nullptr && CPlayer->mo != nullptr && basic != nullptr
	            ? CPlayer->mo->FindInventory(basic, true)
	            : nullptr;
}

// Drops only the pointers; ammocount1 and ammocount2 keep their last values until the next
// RefreshCache.
void DSBarInfo::ClearCache()
{
	ammo1 = ammo2 = armor = nullptr;
}

// Works out a rectangle and four clip edges in screen pixels, by one of two routes, then fills or
// draws it. A negative forceWidth or forceHeight means the texture's own display size. The clip
// array holds insets from the left, top, right and bottom, and 0 leaves that side unclipped.
void DSBarInfo::DrawGraphic(FGameTexture *texture, SBarCoordinate x, SBarCoordinate y, int xOffset,
                            int yOffset, double alpha, bool fullScreenOffsets, bool translate, bool dim,
                            int offsetFlags, bool alphaMap, int forceWidth, int forceHeight,
                            const double clip[4], bool clearDontDraw) const
{
	if (texture == nullptr) return;
	const double dw = texture->DisplayWidth, dh = texture->DisplayHeight;
	const double lo = texture->LeftOffset[0] / texture->ScaleX, to = texture->TopOffset[0] / texture->ScaleY;
	double dx = x.Value(), dy = y.Value();
	// Both bits of 0x42 must be set for centring. The shift leaves out the texture's own offset: a
	// 32 wide texture with a left offset of 4 moves 12 units, not 16. With forceWidth 64 the
	// offset grows in proportion, giving 64 * (0.5 - 4 / 32) = 24.
	if ((offsetFlags & 0x42) == 0x42)
	{
		dx -= forceWidth < 0 ? dw * 0.5 - lo : forceWidth * (0.5 - (dw > 0 ? lo / dw : 0));
		dy -= forceHeight < 0 ? dh * 0.5 - to : forceHeight * (0.5 - (dh > 0 ? to / dh : 0));
	}
	dx += xOffset;
	dy += yOffset;
	double w, h, cl, ct, cr, cb;
	// The clip edges are derived from dx, dy, w and h while these are still in bar units, so the
	// rectangle itself has to be converted last.
	if (!fullScreenOffsets)
	{
		w = forceWidth < 0 ? dw : double(float(forceWidth));
		h = forceHeight < 0 ? dh : double(float(forceHeight));
		cl = clip[0] == 0 ? 0 : dx + clip[0] - lo;
		ct = clip[1] == 0 ? 0 : dy + clip[1] - to;
		cr = clip[2] == 0 ? 2147483647.0 : dx + w - clip[2] - lo;
		cb = clip[3] == 0 ? 2147483647.0 : dy + h - clip[3] - to;
		// The conversion takes x and y as a pair, so an unclipped side is converted along with the
		// clipped one and may no longer be 0. It is put back to 0, the value for no clipping.
		if (clip[0] != 0 || clip[1] != 0)
		{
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
		SBarCore::StatusbarToRealCoords(wrapper, dx, dy, w, h);
	}
	else
	{
		// Relative coordinates count from the screen's middle: with W 1920 and sx 3, 320 units are
		// added, which scale to pixel 960. Other negative coordinates count from the right or
		// bottom edge, so an x of -10 ends at 1920 - 30 = 1890. The sign test reads the script's
		// coordinate, not dx, so xOffset cannot switch the edge.
		double sx = 1, sy = 1;
		SBarCore::GetHUDScale(wrapper, sx, sy);
		const double W = Screen2D->GetWidth(), H = Screen2D->GetHeight();
		if (x.Relative()) dx += W / (2 * sx);
		if (y.Relative()) dy += H / (2 * sy);
		w = (forceWidth < 0 ? dw : forceWidth) * sx;
		h = (forceHeight < 0 ? dh : forceHeight) * sy;
		dx *= sx;
		dy *= sy;
		if (x.Value() < 0 && !x.Relative()) dx += W;
		if (y.Value() < 0 && !y.Relative()) dy += H;
		cl = clip[0] == 0 ? 0 : (clip[0] - lo) * sx + dx;
		ct = clip[1] == 0 ? 0 : (clip[1] - to) * sy + dy;
		cr = clip[2] == 0 ? 2147483647.0 : dx + w - (lo + clip[2]) * sx;
		cb = clip[3] == 0 ? 2147483647.0 : dy + h - (to + clip[3]) * sy;
	}
	// Converting a double outside the range of int is undefined in C++, and an unclipped right or
	// bottom edge can leave that range once it is scaled, hence the clamp before the cast.
	auto toInt = [](double v) { return int(std::clamp(v, -2147483647.0, 2147483647.0)); };
	// In this mode the texture only supplies the size: the area, cut to the clip edges, is filled
	// and nothing else is drawn.
	if (clearDontDraw)
	{
		const double left = std::max(dx, cl), top = std::max(dy, ct);
		const double right = std::min(cr, left + w), bottom = std::min(cb, top + h);
		FillRect(*Screen2D, toInt(left), toInt(top), toInt(right), toInt(bottom), -1, 0xFF000000u);
		return;
	}
	int translation = 0;
	// The table number goes in the upper 16 bits and the player's index in the lower ones: table 1
	// and player 2 give 65538. CPlayer has to point into the players array for the subtraction to
	// be valid.
	if (translate && CPlayer != nullptr)
	{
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

// Draws glyph by glyph. The pen ax advances in unscaled units and each glyph is converted to
// screen coordinates on its own, so the scale never feeds back into the advance.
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
	// The bold colour is the one before the command's own, wrapping at the start: translation 5
	// gives 4, and 0 gives TextColorCount - 1.
	const int boldTranslation = (translation != 0 ? translation : TextColorCount) - 1;
	// A non-zero spacing character switches to fixed cells as wide as that character. Without a
	// script the text is proportional.
	const char spacingChar = script != nullptr ? script->spacingCharacter : 0;
	const int alignment = script != nullptr ? script->spacingAlignment : 1;
	const char *p = text;
	while (*p != 0)
	{
		const int c = DecodeNextChar(&p);
		if (c == 0) break;
		// A space moves the pen by its width alone; the extra spacing is added only after drawn
		// glyphs.
		if (c == ' ')
		{
			ax += spacingChar != 0 ? font->GetCharWidth(uint8_t(spacingChar)) : font->GetSpaceWidth();
			continue;
		}
		if (c == 0x1C)
		{
			// The normal and bold codes go back to the command's own colour and the one below it.
			const uint8_t *q = reinterpret_cast<const uint8_t *>(p);
			// The parser advances q past the escape, and p must follow it or the colour code would
			// be drawn as text. A result of -1 leaves the current colour as it is.
			const int range = V_ParseFontColorEscape(q, translation, boldTranslation);
			p = reinterpret_cast<const char *>(q);
			if (range != -1) fontColor = range;
			continue;
		}
		int width = spacingChar != 0 ? font->GetCharWidth(uint8_t(spacingChar)) : font->GetCharWidth(c);
		FGameTexture *glyph = font->GetChar(c, fontColor, &width);
		// A character without a glyph is skipped and takes up no room.
		if (glyph == nullptr) continue;
		const double glo = glyph->LeftOffset[0] / glyph->ScaleX;
		const double cellWidth = spacingChar != 0 ? font->GetCharWidth(uint8_t(spacingChar)) : 0;
		double rx;
		// Proportional text places the glyph at its left offset plus one unit, and the advance at
		// the end of the loop takes the same amount off again, so the pen moves by width + spacing
		// in total. In a fixed cell the glyph is aligned instead: 5 wide in a cell of 8, it shifts
		// by 1.5 for alignment 1, by 3 for alignment 2 and not at all otherwise.
		if (spacingChar == 0)
		{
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
		// The shadow goes first so that the glyph covers it. Outside full-screen offsets sx and sy
		// are still 1, so there the shadow's distance is in screen pixels.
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

// Advances the opening or closing by one step. DSBarInfo::Tick waits for a closed popup to stop
// moving before it lets the next one open, so each transition has to end with moving false.
void SBarInfoPopup::Tick()
{
	switch (transition)
	{
	case TRANSITION_SLIDEINBOTTOM:
	case TRANSITION_PUSHUP:
		// Here y is 0 when fully open and height when fully closed. The step is cut to the
		// distance left, so it lands exactly on the end that the moving test looks for: opening
		// from y 25 at speed 10 gives 15, 5, 0.
		if (moving)
		{
			const int old = y;
			if (opened)
				y -= std::min(ispeed, std::max(y, 1));
			else
				y += std::min(ispeed, std::max(height - y, 1));
			// Collects the same movement for the main bar, which DSBarInfo::Draw shifts by
			// displacementY so that it travels with the popup.
			if (transition == TRANSITION_PUSHUP) displacementY += y - old;
		}
		moving = y != 0 && y != height;
		break;
	case TRANSITION_FADE:
		// Opening adds speed and closing subtracts speed2. The clamp makes alpha exactly 0 or 1 at
		// the end, which the other branch relies on to stay at rest.
		if (moving)
		{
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
	// Without a transition the popup jumps straight to its open or closed place, so a closed one
	// is finished within the same tick.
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

// ---- running a script ----

FGameTexture *DSBarInfo::Image(int index) const
{
	// An image named "-" (the null texture) draws nothing, as one not found.
	if (Images.Id(index) <= 0) return nullptr;
	FGameTexture *tex = Images.Get(index);
	return tex != nullptr && tex->Id > 0 ? tex : nullptr;
}

// Ticks the blocks that Draw last showed, between a refresh and a clearing of the cache so that
// they work with current items. Popup numbers start at 1 and 0 means none, hence the - 1 on each
// index.
void DSBarInfo::Tick()
{
	RefreshCache();
	if (currentPopup != 0)
	{
		SBarInfoPopup &popup = script->popups[currentPopup - 1];
		popup.Tick();
		// Only a popup that is closed and at rest gives way. The pending one, if there is one,
		// opens now; pendingPopup keeps its number until a later ShowPop changes it.
		if (!popup.opened && !popup.moving)
		{
			currentPopup = pendingPopup;
			if (currentPopup != 0) script->popups[currentPopup - 1].Open();
		}
		if (lastPopup != nullptr) lastPopup->Tick(nullptr, this, false);
	}
	// lastHud is -1 until the first Draw and again after NewGame, when there is no block to tick.
	if (lastHud != -1) script->huds[lastHud]->Tick(nullptr, this, false);
	if (lastInventoryBar != nullptr && CPlayer != nullptr && CPlayer->inventorytics > 0)
		lastInventoryBar->Tick(nullptr, this, false);
	ClearCache();
}

namespace
{
	// Draws a block over the main bar with its own scaling mode, then restores the previous one.
	// The alphas multiply: a popup faded to 0.5 with a block alpha of 0.5 is drawn at 0.25.
	void DrawAux(SBarInfoMainBlock *block, const DSBarInfo *bar, int xOffset, int yOffset, double alpha)
	{
		const bool saved = bar->wrapper->ForceScale;
		bar->wrapper->ForceScale = block->forceScaled;
		block->xOffset = xOffset;
		block->yOffset = yOffset;
		block->currentAlpha = alpha * block->alpha;
		// The qualified name calls the base class's Draw directly, bypassing virtual dispatch.
		block->SBarInfoCommandFlowControl::Draw(block, bar);
		bar->wrapper->ForceScale = saved;
	}
} // namespace

// State 0 picks the normal or automap block, 1 the full-screen one, and other values the
// STBAR_NONE block. State 3 skips the main block and the inventory overlay, but an active popup is
// drawn in every state.
void DSBarInfo::Draw(int state)
{
	int kind = SBarInfo::STBAR_NONE;
	if (state == 0)
		kind = script->automapbar && automapVisible ? SBarInfo::STBAR_AUTOMAP : SBarInfo::STBAR_NORMAL;
	else if (state == 1)
		kind = SBarInfo::STBAR_FULLSCREEN;
	SBarInfoMainBlock *hud = script->huds[kind];
	wrapper->ForceScale = hud->forceScaled;
	RefreshCache();
	if (state != 3)
	{
		// A block that was not the last one shown gets a tick with the flag set before it is
		// drawn. lastHud is updated only afterwards, as this comparison needs the old value.
		if (lastHud != kind) hud->Tick(nullptr, this, true);
		wrapper->ForceScale = hud->forceScaled;
		// A block with full-screen offsets is anchored to the screen's edges, so a popup does not
		// push it.
		if (currentPopup != 0 && !hud->fullScreenOffsets)
		{
			hud->xOffset = script->popups[currentPopup - 1].displacementX;
			hud->yOffset = script->popups[currentPopup - 1].displacementY;
		}
		else
		{
			hud->xOffset = hud->yOffset = 0;
		}
		hud->currentAlpha = hud->alpha;
		hud->SBarInfoCommandFlowControl::Draw(hud, this);
		lastHud = kind;
		const bool noBar = CurrentLevel != nullptr && (CurrentLevel->flags & LEVEL_NOINVENTORYBAR) != 0;
		if (CPlayer != nullptr && CPlayer->inventorytics > 0 && !noBar && (state == 0 || state == 1))
		{
			SBarInfoMainBlock *overlay =
			    script->huds[state == 0 ? SBarInfo::STBAR_INVENTORY : SBarInfo::STBAR_INVENTORYFULLSCREEN];
			if (overlay != lastInventoryBar)
			{
				lastInventoryBar = overlay;
				overlay->Tick(nullptr, this, true);
			}
			// When the script has no commands for the inventory overlay, the timer is cleared at
			// once rather than left to run with nothing on screen.
			if (overlay->Active().Size() == 0)
				CPlayer->inventorytics = 0;
			else
				DrawAux(overlay, this, 0, 0, 1.0);
		}
		wrapper->ForceScale = false;
	}
	if (currentPopup == 0)
	{
		// Forgetting the block means that the same popup gets its first tick again when it is next
		// opened.
		lastPopup = nullptr;
	}
	else if (currentPopup >= 1 && currentPopup <= 3)
	{
		// This index needs the popup kinds to follow STBAR_POPUPLOG consecutively, in the order of
		// the popup numbers.
		SBarInfoMainBlock *popupBar = script->huds[SBarInfo::STBAR_POPUPLOG + currentPopup - 1];
		if (popupBar != lastPopup)
		{
			lastPopup = popupBar;
			popupBar->Tick(nullptr, this, true);
		}
		const SBarInfoPopup &popup = script->popups[currentPopup - 1];
		DrawAux(popupBar, this, popup.x, popup.y, popup.alpha);
	}
	ClearCache();
}

// Asking for the popup already shown closes it. With popup 1 open, a call with 2 stores 2 as
// pending and closes 1; Tick opens 2 once 1 has come to rest. A call with 0 closes whatever is
// open and leaves nothing pending.
void DSBarInfo::ShowPop(int popnum)
{
	// Three popups exist; a larger number would index past them.
	if (popnum < 0 || popnum > 3) return;
	if (popnum == currentPopup)
	{
		pendingPopup = 0;
		if (popnum != 0) script->popups[popnum - 1].Close();
		return;
	}
	pendingPopup = popnum;
	if (currentPopup == 0)
	{
		currentPopup = popnum;
		pendingPopup = 0;
		if (popnum != 0) script->popups[popnum - 1].Open();
	}
	else
	{
		script->popups[currentPopup - 1].Close();
	}
}

// True when the script's log popup block is empty, so the log is not drawn by this bar.
bool DSBarInfo::MustDrawLog() const
{
	return script->huds[SBarInfo::STBAR_POPUPLOG]->Active().Size() == 0;
}

// Resetting lastHud makes the next Draw give its block a first tick, even if it is the same block
// as before.
void DSBarInfo::NewGame()
{
	script->ResetHuds();
	lastHud = -1;
}

int DSBarInfo::GetProtrusion(double ratio) const
{
	int value = 0;
	for (const SBarInfo::FProtrusion &p : script->protrusions)
	{
		if (p.factor > ratio) break;
		value = p.value;
	}
	return value;
}

// ---- the wrapper bar ----

namespace
{
	// The bars that run a script, each with the DSBarInfo it owns. A handful at most (one per
	// status bar made); a look-up only, so no order depends on the addresses.
	struct FRunningBar
	{
		DObject *wrapper;
		DSBarInfo *core;
	};
	// The program ends with the last map's bar still running, its script never unloaded: the
	// cores left then go with the list.
	struct FRunningBars : TDynArray<FRunningBar>
	{
		~FRunningBars()
		{
			for (FRunningBar &bar : *this)
				delete bar.core;
		}
	};
	FRunningBars RunningBars;

	DSBarInfo *CoreOf(DObject *wrapper)
	{
		for (const FRunningBar &bar : RunningBars)
			if (bar.wrapper == wrapper) return bar.core;
		return nullptr;
	}

	// Copies the wrapper's player into the core before each native call, so the core works with
	// the current one. It returns null for a wrapper without an entry, and the natives below then
	// do nothing or return a default.
	DSBarInfo *Attached(DBaseStatusBar *self)
	{
		DSBarInfo *core = CoreOf(self);
		if (core != nullptr) core->CPlayer = static_cast<player_t *>(self->CPlayer);
		return core;
	}

	void Bar_Tick(TNotNull<DBaseStatusBar, "bar"> bar)
	{
		if (DSBarInfo *core = Attached(bar)) core->Tick();
	}
	void Bar_Draw(TNotNull<DBaseStatusBar, "bar"> bar, int state)
	{
		if (DSBarInfo *core = Attached(bar)) core->Draw(state);
	}
	void Bar_ShowPop(TNotNull<DBaseStatusBar, "bar"> bar, int popnum)
	{
		if (DSBarInfo *core = Attached(bar)) core->ShowPop(popnum);
	}
	bool Bar_MustDrawLog(TNotNull<DBaseStatusBar, "bar"> bar)
	{
		DSBarInfo *core = Attached(bar);
		// A wrapper without a core draws no log either, so the answer is true.
		return core == nullptr || core->MustDrawLog();
	}
	void Bar_NewGame(TNotNull<DBaseStatusBar, "bar"> bar)
	{
		if (DSBarInfo *core = Attached(bar)) core->NewGame();
	}
	int Bar_GetProtrusion(TNotNull<DBaseStatusBar, "bar"> bar, double ratio)
	{
		DSBarInfo *core = Attached(bar);
		return core != nullptr ? core->GetProtrusion(ratio) : 0;
	}
	void Bar_Destroy(TNotNull<DBaseStatusBar, "bar"> bar)
	{
		SBarInfo_ForgetBar(bar);
	}
} // namespace

DEFINE_NATIVE_STATIC(_SBarInfo, Tick, Bar_Tick);
DEFINE_NATIVE_STATIC(_SBarInfo, Draw, Bar_Draw);
DEFINE_NATIVE_STATIC(_SBarInfo, ShowPop, Bar_ShowPop);
DEFINE_NATIVE_STATIC(_SBarInfo, MustDrawLog, Bar_MustDrawLog);
DEFINE_NATIVE_STATIC(_SBarInfo, NewGame, Bar_NewGame);
DEFINE_NATIVE_STATIC(_SBarInfo, GetProtrusion, Bar_GetProtrusion);
DEFINE_NATIVE_STATIC(_SBarInfo, Destroy, Bar_Destroy);

// Deletes the core and its entry; an unknown wrapper is ignored. Stopping at the first match is
// enough, as a new bar's address is cleared from the list before it is added.
void SBarInfo_ForgetBar(DObject *wrapper)
{
	for (unsigned i = 0; i < RunningBars.Size(); i++)
		if (RunningBars[i].wrapper == wrapper)
		{
			delete RunningBars[i].core;
			RunningBars.Delete(i);
			return;
		}
}

void SBarInfo_ForgetAllBars()
{
	for (FRunningBar &bar : RunningBars)
		delete bar.core;
	// The list must be emptied after the deletes, or its destructor would delete the same cores
	// again. Wrappers that still exist then fall back to the natives' defaults.
	RunningBars.Clear();
}

// Unlike Attached, this leaves the core's CPlayer as the last native call set it.
DSBarInfo *SBarInfo_CoreOf(DObject *wrapper)
{
	return CoreOf(wrapper);
}

// Tells only that the custom slot is filled; SBarInfo_CreateCustomStatusBar can still return null,
// for example when the script defines no bars.
bool SBarInfo_HasCustomScript()
{
	return SBarInfoScript[0] != nullptr;
}

DBaseStatusBar *SBarInfo_CreateCustomStatusBar()
{
	// A custom script with no base game runs itself; one on a base game runs the game's own.
	if (SBarInfoScript[0] == nullptr) return nullptr;
	SBarInfo *script = SBarInfoScript[0]->gameType == 0 ? SBarInfoScript[0] : SBarInfoScript[1];
	// A script without bars (an add-on's face states alone, or a standard lump that holds only
	// those) would draw an empty bar: the game's own script bar stays.
	if (script != nullptr && !script->definesBars) return nullptr;
	PClassInfo *cls = PClassInfo::FindClass("SBarInfoWrapper");
	// Checked before anything is allocated, so failing here leaves no wrapper or core behind.
	if (script == nullptr || cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(DBaseStatusBar)))
		return nullptr;
	auto *wrapper = static_cast<DBaseStatusBar *>(cls->CreateNew());
	auto *core = new DSBarInfo(script, wrapper);
	// The script's images go in first and in their own order, so that the script's image indices
	// fit the core's list. The fixed inventory images follow from inventoryImageBase on: with 12
	// entries before them, ARTIBOX is 12 and SELECTBO 13. Reordering the fixed names would change
	// what each offset from the base refers to.
	for (const FString &name : script->Images)
	{
		const char *text = name.GetText();
		core->Images.Add(&text, 1, ETextureUse::Graphic);
	}
	core->inventoryImageBase = core->Images.Size();
	static const char *const fixed[] = {"ARTIBOX",  "SELECTBO", "INVCURS",  "INVGEML1", "INVGEMR1",
	                                    "USEARTIA", "USEARTIB", "USEARTIC", "USEARTID"};
	core->Images.Add(fixed, int(std::size(fixed)), ETextureUse::Graphic);
	// A wrapper destroyed without its script's OnDestroy may have left an entry at this address.
	SBarInfo_ForgetBar(wrapper);
	RunningBars.Push({wrapper, core});
	SBarCore::SetSize(wrapper, script->height, script->resW, script->resH, -1, -1);
	wrapper->CompleteBorder = script->completeBorder;
	return wrapper;
}
