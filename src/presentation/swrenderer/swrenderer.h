// The one object through which the engine reaches the software renderer: it renders the
// player's view into a canvas each frame, views into other canvases, installs a level's
// colormap and builds the light tables. Its only state is the scene driver.
#pragma once

#include <cstdint>

#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"
#include "presentation/swrenderer/scene.h"

class AActor;
class PClassInfo;
class DCanvas;
struct FLevelLocals;
struct Sector;
struct player_t;
namespace FileSys
{
	class FileWriter;
}

class FSoftwareRenderer
{
public:
	virtual ~FSoftwareRenderer() = default;

	// The player's view into the canvas, copied to `pixels` when that is not the canvas's own.
	virtual void RenderView(player_t *player, DCanvas *canvas, uint8_t *pixels, int pitch);
	// The engine's savegame picture writer: format 0 is one palette index a pixel, rows `width`
	// bytes apart; it lays the view sector's blend over the picture.
	using SavePictureWriter = bool (*)(FileSys::FileWriter *file, int format, const uint8_t *pixels,
	                                   int width, int height, Sector *viewSector, bool upsideDown);
	// The savegame picture: the view of the player's body as a width x height paletted picture,
	// written by `write`; false when the writer came up short.
	virtual bool RenderSavePicture(player_t *player, FileSys::FileWriter *file, int width, int height,
	                               SavePictureWriter write);
	virtual void ApplyLevelColormap(FLevelLocals *level);
	// A level's textures made ready before its first frame: `hits` holds a byte per texture id
	// (0 unused; the sprites of `classes`, every used key, are marked 8 here), and the caches of
	// textures the level does not use are given back.
	virtual void PrecacheTextures(TDynArray<uint8_t> &hits, const TMap<PClassInfo *, bool> &classes);
	virtual void SetClearIndex(int index) { Scene.ClearIndex = index; }
	virtual void InitLightTables();
	// The weapon layers the view queued for the 2D drawer, drawn over the presented picture.
	void DrawLeftoverWeaponSprites();

	// The view from `viewpoint` at `fov` degrees into the software canvas of camera texture
	// `textureId`, in the screen's pixel format; nothing when the renderer has not made that
	// texture's canvas yet (no wall has shown it).
	void RenderCameraTexture(int textureId, AActor *viewpoint, double fov);

	// Every script canvas drawn into since the last frame gets its list drawn into its software
	// texture, which the coming view's walls show. The frame display calls it before the device's
	// frame starts, since a device that draws empties the lists then (into its own copies); on the
	// placeholder device, which draws nothing, the lists are emptied here.
	void DrawScriptCanvases();

	// An actor's view into a rectangle of any canvas, leaving the screen's view state as it was.
	void RenderToTextureCanvas(AActor *actor, DCanvas *canvas, int x, int y, int width, int height,
	                           bool skipAutomapMarking);

	RenderScene Scene;

private:
	void RenderFromActor(AActor *actor, bool skipAutomapMarking);
};

// Null until the renderer start-up made it.
extern FSoftwareRenderer *SWRenderer;
// The renderer start-up: makes the renderer on first use and builds its light tables again.
void R_InitSoftwareRenderer();
void R_ShutdownSoftwareRenderer();
