// What the status bar lays around a reduced view: the border flat in the strips the view and the
// bar leave, the bevelled frame of the GAMEINFO border pictures, and the fill beside a bar
// narrower than the screen.
#pragma once

class DBaseStatusBar;
class FDrawList2D;
struct FLevelLocals;

// The level's border flat when it names one that exists, else GAMEINFO's; 0 for none.
int ST_GetBorderTexture(const FLevelLocals *level);
// The frame's border step: around the view window while screenblocks is below 10.
void ST_DrawViewBorder();
// The bar's fill of the screen beside and under it (HUD state 0).
void ST_RefreshBackground(const DBaseStatusBar *bar);
// The bevelled frame of the GAMEINFO border pictures around the rectangle, tiled at the
// pictures' sizes, or with classic scaling in flat-scale units.
void ST_DrawFrame(FDrawList2D &list, int x, int y, int width, int height, bool classicScaling);
