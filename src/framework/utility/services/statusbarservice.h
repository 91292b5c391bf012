// FStatusBarService: what the script natives of the status bar need of the status bar core
// (its drawing in status-bar coordinates and its scaling), what the MAPINFO reader needs of the
// automap (its colour blocks) and the mid-screen message a shut lock shows. The status bar
// subsystem installs its implementation at start-up; until then FNullStatusBarService draws
// nothing, leaves every rectangle and scale as given, shows no face and reads no automap colours.
#pragma once

#include "framework/utility/fstring.h"
#include "framework/utility/services/hudmessagerecord.h"
#include "framework/utility/services/serviceslot.h"

class DObject;
class DHUDFont;
class FGameTexture;
class FMapInfoParser;
class PClassInfo;

// `statusbar` is always the script's status bar object. The drawing calls are made only while
// the 2D drawer's frame is open (FDrawer2DService::IsDrawingOpen); DrawString only with a HUD
// font that holds a font.
class FStatusBarService
{
public:
	virtual ~FStatusBarService() = default;

	virtual void DrawGraphic(DObject *statusbar, int texid, int flags, int style, int color, int translation,
	                         double x, double y, double alpha, double boxwidth, double boxheight,
	                         double scalex, double scaley, double clipwidth) = 0;
	virtual void DrawRotated(DObject *statusbar, int texid, int flags, int color, int translation, int style,
	                         double x, double y, double angle, double alpha, double scalex,
	                         double scaley) = 0;
	virtual void DrawString(DObject *statusbar, DHUDFont *font, const FString &text, int flags,
	                        int colorrange, int wrapwidth, double x, double y, double alpha, double scalex,
	                        double scaley, int linespacing, int translation, int style) = 0;
	virtual void Fill(DObject *statusbar, int color, double x, double y, double w, double h, int flags) = 0;
	virtual void SetClipRect(DObject *statusbar, double x, double y, double w, double h, int flags) = 0;
	virtual void TransformRect(DObject *statusbar, double &x, double &y, double &w, double &h, int flags) = 0;
	virtual void StatusbarToRealCoords(DObject *statusbar, double &x, double &y, double &w, double &h) = 0;
	// The status bar's overridable HUD-scale query; two doubles into `scale`.
	virtual void GetHUDScale(DObject *statusbar, double *scale) = 0;
	virtual void SetSize(DObject *statusbar, int reltop, int hres, int vres, int hhres, int hvres) = 0;
	virtual void BeginStatusBar(DObject *statusbar, int hres, int vres, int reltop, bool forcescaled) = 0;
	virtual void BeginHUD(DObject *statusbar, int hres, int vres, bool forcescaled, double alpha) = 0;
	// The native part of a bar's Draw in that HUD state: the crosshair over the view, the
	// automap HUD (given the frame's tic fraction) over the map.
	virtual void DrawNative(DObject *statusbar, int state, double ticFrac) = 0;
	// The bar's geometry recomputed for the current screen size and HUD CVars.
	virtual void RecalculateGeometry(DObject *statusbar) = 0;
	// The natives of that bar's mug shot: the face to draw now (a texture id, -1 for none), and
	// a switch to the face state of that name.
	virtual int GetMugShot(DObject *statusbar, int accuracy, int stateflags, const char *defaultFace) = 0;
	virtual void SetBarMugShotState(DObject *statusbar, const char *state, bool waitTillDone, bool reset) = 0;
	// The most of that inventory class (a PClassInfo) the bar's player may carry: the carried
	// item's maximum, else the class default's.
	virtual int GetMaxAmount(DObject *statusbar, void *itemClass) = 0;

	// Reads an `automap` (or, with `overlay`, `automap_overlay`) block of MAPINFO into the
	// automap's colour set, the parser after its keyword in the new syntax; false when there is
	// no automap (the MAPINFO reader then skips the block).
	virtual bool ParseAutomapColors(FMapInfoParser &parser, bool overlay) = 0;

	// C_MidPrint: a centred mid-screen message; the text is already looked up in the string
	// table.
	virtual void MidPrint(const char *text) = 0;
	// The same in the font of that name (null or unknown: the default font), bold messages
	// going to every player's screen. It stays con_midtime seconds, read while it is called.
	virtual void MidPrintFont(const char *text, const char *font, bool bold) = 0;
	// The status bar's script method SetMugShotState: the mug shot shows the state of that name.
	virtual void SetMugShotState(const char *state, bool waitTillDone, bool reset) = 0;
	// DBaseStatusBar::CallAttachToPlayer: the bar's script virtual AttachToPlayer with that
	// player's record; the bar shows that player from now on.
	virtual void CallAttachToPlayer(int playernum) = 0;
	// The number of the player whose record the status bar shows now, -1 while there is no bar
	// or it shows none.
	virtual int AttachedPlayer() { return -1; }
	// DBaseStatusBar::AttachMessage of the HUD message a level script described: a message
	// with the same id is replaced. Without a status bar the message is dropped.
	virtual void AttachHudMessage(const FHudMessageRecord &, uint32_t /*id*/, int /*layer*/) {}
	// DBaseStatusBar's crosshair flash: the bar's script virtual FlashCrosshair, which enlarges
	// the crosshair for a moment. Without a status bar nothing happens.
	virtual void FlashCrosshair() {}
	// The bar's script virtual FlashItem with the class of the item the console player has just
	// used: the selected-item box plays its use flash. Without a status bar nothing happens.
	virtual void FlashItem(PClassInfo * /*itemClass*/) {}
	// ClearStatusBar: the status bar object is destroyed (at the level's shutdown, so that it
	// does not outlive the classes it was made of).
	virtual void ClearStatusBar() {}
	// AM_Deactivate when the automap is shown: the map goes off and the view comes back. The
	// simulation asks for it when what the console player watches dies.
	virtual void DeactivateAutomap() {}
	// The crosshair image loaded now, null when none; the renderers hide the targeter's centre
	// layer while there is one. Called by the renderers' weapon passes, once a frame.
	virtual FGameTexture *CrosshairImage() { return nullptr; }
	// The top row of the status bar on a screen of that height: the height itself while there is
	// no bar. The view window ends there.
	virtual int StatusBarTop(int screenHeight) { return screenHeight; }
	// The bar's Displacement, the share of a weapon's YAdjust that lowers the weapon while the
	// bar is shown: 0 while there is no bar.
	virtual double WeaponDisplacement() { return 0; }
};

class FNullStatusBarService : public FStatusBarService
{
public:
	void DrawGraphic(DObject *, int, int, int, int, int, double, double, double, double, double, double,
	                 double, double) override
	{
	}
	void DrawRotated(DObject *, int, int, int, int, int, double, double, double, double, double,
	                 double) override
	{
	}
	void DrawString(DObject *, DHUDFont *, const FString &, int, int, int, double, double, double, double,
	                double, int, int, int) override
	{
	}
	void Fill(DObject *, int, double, double, double, double, int) override {}
	void SetClipRect(DObject *, double, double, double, double, int) override {}
	void TransformRect(DObject *, double &, double &, double &, double &, int) override {}
	void StatusbarToRealCoords(DObject *, double &, double &, double &, double &) override {}
	void GetHUDScale(DObject *, double *) override {}
	void SetSize(DObject *, int, int, int, int, int) override {}
	void BeginStatusBar(DObject *, int, int, int, bool) override {}
	void BeginHUD(DObject *, int, int, bool, double) override {}
	void DrawNative(DObject *, int, double) override {}
	void RecalculateGeometry(DObject *) override {}
	int GetMugShot(DObject *, int, int, const char *) override { return -1; }
	void SetBarMugShotState(DObject *, const char *, bool, bool) override {}
	int GetMaxAmount(DObject *, void *) override { return 0; }
	bool ParseAutomapColors(FMapInfoParser &, bool) override { return false; }
	void MidPrint(const char *) override {}
	void MidPrintFont(const char *, const char *, bool) override {}
	void SetMugShotState(const char *, bool, bool) override {}
	void CallAttachToPlayer(int) override {}
};

inline constinit FNullStatusBarService NullStatusBarService;
inline constinit TServiceSlot<FStatusBarService> StatusBarService{NullStatusBarService};
