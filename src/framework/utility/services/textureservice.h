// FTextureService: what the earlier libraries (serializer, VM casts, script natives, the script
// compiler) need of the texture manager and of the colour-name table it loads. The texture
// manager installs its implementation at start-up; until then FNullTextureService answers as an
// empty texture manager would.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/services/serviceslot.h"

class AActor;
class DObject;
class FSourceLocation;

// What the script natives read of one texture.
struct FNativeTextureInfo
{
	FString Name;
	double DisplayWidth = 0;
	double DisplayHeight = 0;
	int16_t LeftOffset = 0;
	int16_t TopOffset = 0;
	double ScaleX = 1;
	double ScaleY = 1;
	int32_t SourceLump = -1;
	int32_t RealHeight = 0; // the base texture's real height
	bool HasImageSource = false;
	bool UseGamePalette = false; // the image source's flag
	bool NoDecals = false;       // the texture definition refuses decals
};

// What a renderer and the camera-texture list read and set on a canvas texture: the renderer
// draws it when it was seen (WantRender) and notes that it did (Rendered); a new or changed
// camera binding sets FreshBinding until the next drawing.
struct FCanvasFlags
{
	bool Rendered = false;
	bool WantRender = true;
	bool FreshBinding = true;
};

class FTextureService
{
public:
	virtual ~FTextureService() = default;

	// The number of texture slots as a 32-bit int at an address that stays fixed for the
	// provider's lifetime: compiled script code loads it to bounds-check texture ids.
	virtual const int32_t *CountAddress() = 0;
	int Count() { return *CountAddress(); }

	// FTextureManager::CheckForTexture: the id of the named texture of that use type, -1 none.
	virtual int CheckForTexture(const char *name, int usetype, int flags) = 0;
	// FTextureManager::GetTextureID with no flags, as a savegame reads a texture back.
	virtual int GetTextureID(const char *name, int usetype) = 0;
	// The name a texture is saved under (the source lump's full name when the texture was made
	// from that lump, else its own name) and its use type; null for an empty slot.
	virtual const char *SaveName(int texnum, int *usetype) = 0;
	// The texture's own name, or null when the id is past the count or holds no texture.
	virtual const char *Name(int texnum) = 0;
	// Fills `info`; false for an empty slot.
	virtual bool GetInfo(int texnum, FNativeTextureInfo *info) = 0;
	// The id of the texture made from the lump, -1 when none.
	virtual int FindForLump(int lump) = 0;
	// The script canvas of a canvas texture, null when there is none of that name.
	virtual DObject *GetCanvas(const char *name) = 0;
	// SetCameraToTexture: the actor becomes the camera whose view the named canvas texture shows,
	// bound in the camera-texture list of the actor's level (CameraTextureAddHook); a name that
	// is no canvas texture binds nothing.
	virtual void SetCameraToTexture(AActor *viewpoint, const char *texture, double fov) = 0;
	// The render flags of canvas texture `texnum`; null for any other texture.
	virtual FCanvasFlags *CanvasFlags(int texnum) = 0;
	// The aspect ratio of canvas texture `texnum` becomes `aspect`, times its width over its
	// height when asked; false for any other texture.
	virtual bool SetCanvasAspectRatio(int texnum, double aspect, bool usetextureratio) = 0;

	// V_LookupColorName: the colour of that name in the colour-name table as three
	// blank-separated hexadecimal pairs, or empty when the name is unknown.
	virtual FString LookupColorName(const char *name) = 0;

	// FTextureManager::DefaultTexture: what the map loaders put in place of an unknown name.
	virtual int DefaultTexture() = 0;
	// skyflatnum: the sky flat's id; a sector whose ceiling shows it is outdoors.
	virtual int SkyFlat() = 0;
	// R_FindColormapByName: the colormap number of an 8-character colormap name, 0 for
	// COLORMAP itself or an unknown name.
	virtual int FindColormapByName(const char *name) = 0;
	// GuessTranslucency: the amount (0..255, negative for an additive table) of a 256 x 256
	// translucency table of exactly 65536 bytes, judged against the game palette.
	virtual int GuessTranslucency(const uint8_t *table) = 0;
};

class FNullTextureService : public FTextureService
{
public:
	void SetCameraToTexture(AActor *, const char *, double) override {}
	FCanvasFlags *CanvasFlags(int) override { return nullptr; }
	bool SetCanvasAspectRatio(int, double, bool) override { return false; }
	const int32_t *CountAddress() override { return &NoTextures; }
	// "-" is the null texture (id 0) even without a texture manager.
	int CheckForTexture(const char *name, int, int) override
	{
		return name != nullptr && name[0] == '-' && name[1] == 0 ? 0 : -1;
	}
	int GetTextureID(const char *, int) override { return 0; }
	const char *SaveName(int, int *) override { return nullptr; }
	const char *Name(int) override { return nullptr; }
	bool GetInfo(int, FNativeTextureInfo *) override { return false; }
	int FindForLump(int) override { return -1; }
	DObject *GetCanvas(const char *) override { return nullptr; }
	FString LookupColorName(const char *) override { return FString(); }
	// Without textures the stand-in is the null texture, and nothing is the sky.
	int DefaultTexture() override { return 0; }
	int SkyFlat() override { return -1; }
	int FindColormapByName(const char *) override { return 0; }
	// Without a palette no table can be judged: it counts as opaque.
	int GuessTranslucency(const uint8_t *) override { return 255; }

private:
	static constexpr int32_t NoTextures = 0;
};

inline constinit FNullTextureService NullTextureService;
inline constinit TServiceSlot<FTextureService> TextureService{NullTextureService};

// FCameraTextureList::Add on the viewpoint's level, installed by the level records: binds canvas
// texture `texnum` (already checked to be one) to the viewpoint with this field of view.
inline void (*CameraTextureAddHook)(AActor *viewpoint, int texnum, double fov) = nullptr;

// V_ParseColorString: "#rgb", "#rrggbb", "rrggbb" or three blank-separated hexadecimal numbers
// to 0xRRGGBB. A digit that is not hexadecimal gives a "Bad hex number" warning at `where`, or a
// console line without one, and makes its component 0.
int V_ParseColorString(const char *text, const FSourceLocation *where = nullptr);
// V_ColorFromString: the text looked up as a colour name first, then parsed; bad digits are
// reported at `where` when it is given.
int V_ColorFromString(const char *text, const FSourceLocation *where = nullptr);
