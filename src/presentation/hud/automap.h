// The automap: the top-down line map of the current level, its window over the map (scale, zoom,
// pan, follow), the user's marks, showing and hiding, and the drawing of the level's lines in
// their colours by kind into the frame's 2D draw list.
#pragma once

#include <cstdint>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/vectors.h"

class AActor;
struct FLevelLocals;
struct Line;
class FDrawList2D;
class FSerializer;
struct FBlendStyle;
struct InputEventData;

// What the rest of the engine asks of a level's automap.
class DAutomapBase : public DObject
{
	DECLARE_CLASS(DAutomapBase, DObject)

public:
	// The input of a key while the map is shown; true when the map took the event.
	virtual bool HandleInput(const InputEventData *event, bool last) = 0;
	virtual void TickMap() = 0;
	// The frame step of the window with `dt` seconds since the last frame, then the map drawn
	// into the screen's list over `height` rows.
	virtual void DrawMap(int height, double dt) = 0;
	virtual void OnScreenResize() = 0;
	virtual void SetupForLevel() = 0;
	virtual void RefreshFullMapSwitch() = 0;
	virtual void ToggleZoomOut() = 0;
	virtual void ResetFollowAnchor() = 0;
	// The slot the mark went into, or -1 when the mark graphics are chosen but missing.
	virtual int PlaceMark() = 0;
	// Whether the first mark graphic exists.
	virtual bool EraseMarks() = 0;
	virtual DVector2 GetViewCenter() const = 0;
	virtual void PrepareOpen() = 0;
};

// The level's automap. It is out of the collector's lists: the automap's holder (the primary
// map, or a test's own) frees it, and nothing but its level refers to it.
class DAutomap : public DAutomapBase
{
	DECLARE_CLASS(DAutomap, DAutomapBase)

public:
	DAutomap() : DAutomap(nullptr) {}
	explicit DAutomap(FLevelLocals *level);

	FLevelLocals *level = nullptr;
	double scale_mtof = 0.2;
	double scale_ftom = 1 / 0.2;
	int32_t bigstate = 0;
	int32_t portal_group = 0;
	bool show_all = false;
	int32_t frame_x = 0, frame_y = 0, frame_w = 0, frame_h = 0;
	double pan_step_x = 0, pan_step_y = 0;
	double win_x = 0, win_y = 0, win_x2 = 0, win_y2 = 0, win_w = 0, win_h = 0;
	double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
	double max_w = 0, max_h = 0;
	double min_w = 32, min_h = 32;
	double min_scale_mtof = 0, max_scale_mtof = 0;
	// The screen width and status-bar top the limits were taken for.
	int limits_w = 0, limits_top = 0;
	double saved_w = 0, saved_h = 0, saved_x = 0, saved_y = 0;
	DVector2 follow_anchor{FollowReset, 0};
	DVector2 markpoints[10];
	int32_t markpointnum = 0;
	int mapback = -1;
	double parallax_x = 0, parallax_y = 0;
	uint64_t last_frame_ms = 0;
	// The frame's interpolation fraction and the rotation's reference angle (degrees).
	double frame_fraction = 1;
	double ref_angle = 90;
	bool rotating = false;

	static constexpr double FollowReset = 3.4028234663852886e38;

	void SetupForLevel() override;
	void OnScreenResize() override;
	void RefreshFullMapSwitch() override;
	void ToggleZoomOut() override;
	void ResetFollowAnchor() override { follow_anchor.X = FollowReset; }
	int PlaceMark() override;
	bool EraseMarks() override;
	DVector2 GetViewCenter() const override { return {win_x + win_w / 2, win_y + win_h / 2}; }
	void PrepareOpen() override;
	void TickMap() override;
	void DrawMap(int height, double dt) override;
	bool HandleInput(const InputEventData *event, bool last) override;
	// The saved marks, scale and limits, background and level; a damaged scale is measured again.
	void Serialize(FSerializer &arc) override;

	// The window steps, public for the console commands and the tests.
	void MeasureLevel();
	// The zoom limits and the opening scale of a level: the limits' minimum over 0.7.
	void InitialScale();
	void LimitScales();
	void WindowFromScale();
	void ZoomStep(double dt);
	void LocationStep();
	void FollowStep();
	void ClampScale();

	// A map point turned about the window centre by 90 degrees less the reference angle.
	DVector2 RotatePoint(DVector2 p) const;
	DVector2 Displayed(DVector2 p) const { return rotating ? RotatePoint(p) : p; }
	// The background's scroll by a frame's movement in map units (screen-pixel offsets).
	void ScrollBackground(double dx, double dy);
	// The colour a line is drawn in under the active colour set, 0 when it is not drawn.
	uint32_t LineColor(const Line &line, bool fullMap, bool portalLine = false) const;
	// One map segment clipped to the frame and put on the list with the line settings.
	void DrawMapLine(FDrawList2D &list, DVector2 a, DVector2 b, uint32_t color) const;
	void PaintLines(FDrawList2D &list, bool fullMap) const;
	// Lines 128 units apart, aligned to the blockmap's origin, over the whole window.
	void PaintGrid(FDrawList2D &list) const;
	// Every thing as a triangle in its colour by kind, with its box at the reveal levels 3 and 6.
	void PaintThings(FDrawList2D &list) const;
	// A thing as its sprite, as `am_showthingsprites` asks; false when it has no picture to show.
	bool PaintThingSprite(FDrawList2D &list, const AActor &thing, DVector2 at, double yaw) const;
	void PaintPlayerArrows(FDrawList2D &list) const;
	// The floors of the visible subsectors in their flats, under the grid and the lines.
	void DrawTexturedFill(FDrawList2D &list);
	void PaintKeys(FDrawList2D &list) const;
	// The pictures of the MapMarker actors an add-on places, at themselves or their targets.
	void PaintMapMarkers(FDrawList2D &list) const;
	void PaintUserMarks(FDrawList2D &list) const;
	void DrawInspectionOutline(FDrawList2D &list) const;
	// The background picture tiled over the frame, or the background colour.
	void ClearFrame(FDrawList2D &list) const;
	// A texture at a map point, scaled and clipped to the frame.
	void PaintPicture(FDrawList2D &list, int texture, int yAdjust, bool flip, int translation,
	                  uint32_t fillColor, DVector2 at, double scaleX, double scaleY, double alpha,
	                  const FBlendStyle *style) const;
};

// The two display flags: map off (false, true), full-screen map (true, false), overlay (true, true).
extern bool automapVisible;
extern bool viewVisible;

// The automap of the level being played, or null.
DAutomap *AM_PrimaryAutomap();
// Makes the level's automap and sets it up; it replaces any earlier one.
DAutomap *AM_Create(FLevelLocals *level);
// Ends the automap of that level (level teardown).
void AM_Destroy(FLevelLocals *level);
void AM_ToggleMap();
void AM_Deactivate();
// The top row of the status bar: where the full-screen map ends; the whole screen while no
// status bar reports one.
int AM_StatusBarTop();
// Saves or reads the level's automap (marks, scale, limits) under "automap", then the computer
// map's flag under "automapfullmap".
void AM_SerializeLevel(FSerializer &arc, FLevelLocals *level);
// Gives the level natives the automap's window centre.
void AM_InstallHooks();
// Draws the primary automap when it is shown, the frame step timed by the platform's clock.
void AM_DrawFrame();
// The game's responder offers key events here while the map is shown: before the ordinary
// bindings when the view is hidden (last false), after them in the overlay (last true).
bool AM_Responder(const InputEventData *event, bool last);
// The colour of a player's arrow in a multiplayer game (0xRRGGBB), which the game's player
// set-up knows; white until it is filled.
extern uint32_t (*AutomapPlayerColor)(int player);
