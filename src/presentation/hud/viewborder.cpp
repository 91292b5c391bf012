// The view border and the status bar's background fill, from the GAMEINFO border definition and
// the level's or the game's border flat.
#include "presentation/hud/viewborder.h"

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawnatives.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/statusbar/basestatusbar.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "presentation/hud/automap.h"
#include "presentation/hud/statusbar.h"
#include "simulation/records/levellocals.h"

namespace
{
	// Looked up by name on each call. The fallback of 10 counts as a full-width view:
	// ST_DrawViewBorder then draws nothing and ST_RefreshBackground goes on to its bevel.
	int ScreenBlocks()
	{
		FBaseCVar *blocks = FindConsoleVariable("screenblocks");
		return blocks != nullptr ? blocks->GetValueAs(CVAR_Int).Int : 10;
	}

	// Every failure, whether an empty name or an id of 0 or less, becomes 0, so
	// ST_GetBorderTexture can test the result as a condition.
	int FlatNamed(const FString &name)
	{
		if (name.IsEmpty()) return 0;
		const int id = TexMan.CheckForTexture(name.GetText(), ETextureUse::Flat, TEXMAN_TryAnyType);
		return id > 0 ? id : 0;
	}

	// A border picture; one that does not exist is the texture manager's default picture, and a
	// border that names none has none.
	FGameTexture *Piece(const FString &name)
	{
		if (name.IsEmpty()) return nullptr;
		int id = TexMan.CheckForTexture(name.GetText(), ETextureUse::Graphic, TEXMAN_TryAnyType);
		// Only a negative id takes the reporting path; an id of 0 skips it and ends as nullptr
		// below.
		if (id < 0)
		{
			// The frame is drawn every frame; the manager reports a missing picture once.
			static TDynArray<FString> reported;
			bool known = false;
			for (const FString &seen : reported)
				known = known || seen.CompareNoCase(name.GetText()) == 0;
			if (known)
				id = TexMan.DefaultTexture;
			else
			{
				// Remembered before the lookup that reports it, so the next call with this name,
				// in any letter case, goes straight to the default picture.
				reported.Push(name);
				id = TexMan.GetTextureID(name.GetText(), ETextureUse::Graphic);
			}
		}
		return id > 0 ? TexMan.GetGameTexture(id) : nullptr;
	}

	// Right and bottom are edges, not sizes. Empty rectangles and null pictures are dropped here,
	// so callers pass their strips without checking them first.
	void Tile(FDrawList2D &list, FGameTexture *tex, int left, int top, int right, int bottom, int originMode)
	{
		if (tex == nullptr || right <= left || bottom <= top) return;
		list.AddFlatFill(left, top, right, bottom, tex, originMode, 1.0, 0xFFFFFFFF, 1);
	}
} // namespace

int ST_GetBorderTexture(const FLevelLocals *level)
{
	if (level != nullptr && level->info != nullptr)
		if (const int own = FlatNamed(level->info->BorderTexture)) return own;
	return FlatNamed(gameinfo.borderFlat);
}

// The rectangle is the inside of the frame: the edge pieces lie outside it, and x2 and y2 are the
// first column and row past it.
void ST_DrawFrame(FDrawList2D &list, int x, int y, int width, int height, bool classic)
{
	const GameBorder &border = gameinfo.Border;
	const int x2 = x + width, y2 = y + height;
	FGameTexture *tl = Piece(border.tl), *t = Piece(border.t), *tr = Piece(border.tr), *l = Piece(border.l),
	             *r = Piece(border.r), *bl = Piece(border.bl), *b = Piece(border.b), *br = Piece(border.br);
	// A missing piece measures 0, which gives its strip no extent.
	auto w = [](FGameTexture *tex) { return tex != nullptr ? int(tex->DisplayWidth) : 0; };
	auto h = [](FGameTexture *tex) { return tex != nullptr ? int(tex->DisplayHeight) : 0; };
	if (classic)
	{
		const float sx = V_GetClassicScaleFactors(), sy = V_GetClassicFlatScale();
		// The size is divided by the scale and cut to whole pixels: a picture 8 wide at a scale of
		// 3 covers 2. A scale of 0 or less leaves the size as it is, which also avoids dividing by
		// zero.
		auto cw = [&](FGameTexture *tex) { return sx > 0 ? int(w(tex) / sx) : w(tex); };
		auto ch = [&](FGameTexture *tex) { return sy > 0 ? int(h(tex) / sy) : h(tex); };
		Tile(list, t, x, y - ch(t), x2, y, -2);
		Tile(list, b, x, y2, x2, y2 + ch(b), -2);
		Tile(list, l, x - cw(l), y, x, y2, -2);
		Tile(list, r, x2, y, x2 + cw(r), y2, -2);
		Tile(list, tl, x - cw(tl), y - ch(tl), x, y, -2);
		Tile(list, tr, x2, y - ch(tr), x2 + cw(tr), y, -2);
		Tile(list, bl, x - cw(bl), y2, x, y2 + ch(bl), -2);
		Tile(list, br, x2, y2, x2 + cw(br), y2 + ch(br), -2);
		return;
	}
	Tile(list, t, x, y - h(t), x2, y, 1);
	Tile(list, b, x, y2, x2, y2 + h(b), 1);
	Tile(list, l, x - w(l), y, x, y2, 1);
	Tile(list, r, x2, y, x2 + w(r), y2, 1);
	// The offset moves only the left and top corners outward: with x 100 and an offset of 8, tl
	// starts at 92, while tr starts exactly at x2.
	const int offset = border.offset;
	const struct
	{
		FGameTexture *tex;
		int x, y;
	} corners[] = {{tl, x - offset, y - offset}, {tr, x2, y - offset}, {bl, x - offset, y2}, {br, x2, y2}};
	// Drawn after the edges, so the corners cover them where they overlap. The zero offsets
	// replace the pictures' own, making c.x and c.y the top left pixel.
	for (const auto &c : corners)
		if (c.tex != nullptr)
			DrawTexture(&list, c.tex, c.x, c.y, DTAG_TopOffset, 0, DTAG_LeftOffset, 0, TAG_DONE);
}

void ST_DrawViewBorder()
{
	const int W = Screen2D->GetWidth(), H = Screen2D->GetHeight();
	const int vx = ViewWindowLeft, vy = ViewWindowTop, vw = ViewWindowWidth, vh = ViewWindowHeight;
	// A view window not yet laid out (no device has drawn a view) has no border around it, and
	// the full-screen map keeps its edges.
	if (ScreenBlocks() > 9 || vw <= 0 || vh <= 0 || vw == W || (automapVisible && !viewVisible)) return;
	const int flat = ST_GetBorderTexture(CurrentLevel);
	const int bottom = StatusBar != nullptr ? StatusBar->StatusBarTop : H;
	// Four strips that do not overlap. For a 512 by 320 view at 64, 40 on a 640-wide screen with
	// the bar at 400, they are rows 0 to 40, columns 0 to 64 and 576 to 640 beside the view, and
	// rows 360 to 400.
	FillBorder(*Screen2D, flat, 0, 0, W, vy);
	FillBorder(*Screen2D, flat, 0, vy, vx, vy + vh);
	FillBorder(*Screen2D, flat, vx + vw, vy, W, vy + vh);
	FillBorder(*Screen2D, flat, 0, vy + vh, W, bottom);
	// The frame lies on top of the strips, so it has to follow the fills.
	ST_DrawFrame(*Screen2D, vx, vy, vw, vh, *ui_screenborder_classic_scaling);
}

void ST_RefreshBackground(const DBaseStatusBar *bar)
{
	const int W = Screen2D->GetWidth(), H = Screen2D->GetHeight();
	const int X = bar->StatusBarX, Y = bar->StatusBarTop;
	if (X == 0 && Y == H) return;
	const int flat = ST_GetBorderTexture(CurrentLevel);
	if (bar->CompleteBorder)
	{
		FillBorder(*Screen2D, flat, 0, Y, W + 1, H);
		FillBorder(*Screen2D, flat, W - 1, Y, W, H);
	}
	else
	{
		if (Y < H)
		{
			FillBorder(*Screen2D, flat, X + 1, Y, W, Y + 1);
			FillBorder(*Screen2D, flat, X + 1, H - 1, W, H);
		}
		if (X > 0)
		{
			// The right strip mirrors the left one, each a pixel wider than X: with W 640 and X
			// 160 they cover 0 to 161 and 479 to 640.
			FillBorder(*Screen2D, flat, 0, Y, X + 1, H);
			FillBorder(*Screen2D, flat, W - X - 1, Y, W, H);
		}
	}
	if (ScreenBlocks() <= 9) return;
	// Over a full-width view the strips beside the bar get the border's bottom edge as a bevel.
	FGameTexture *bevel = Piece(gameinfo.Border.b);
	if (bevel == nullptr) return;
	const bool classic = *ui_screenborder_classic_scaling;
	const float flatScale = V_GetClassicFlatScale();
	// The half is added before the division: a height of 8 at a flat scale of 2 gives 4.25, cut to
	// 4.
	const int height = classic && flatScale > 0 ? int((bevel->DisplayHeight + 0.5) / flatScale)
	                                            : int(bevel->DisplayHeight + 0.5);
	const int mode = classic ? -2 : 1;
	// A complete border gets one band across the screen, otherwise one band on each side; with X
	// at 0 both side bands are empty and Tile drops them.
	Tile(*Screen2D, bevel, 0, Y, bar->CompleteBorder ? W : X, Y + height, mode);
	if (!bar->CompleteBorder) Tile(*Screen2D, bevel, W - X, Y, W, Y + height, mode);
}

namespace
{
	// Screen.DrawFrame: the frame at the border pictures' own sizes, from a draw function only.
	void Screen_DrawFrame(int x, int y, int w, int h)
	{
		CheckScreenDrawing();
		// Classic scaling is fixed to false, so ui_screenborder_classic_scaling does not change
		// frames drawn through this native.
		ST_DrawFrame(*Screen2D, x, y, w, h, false);
	}
} // namespace

DEFINE_NATIVE_STATIC(_Screen, DrawFrame, Screen_DrawFrame);
