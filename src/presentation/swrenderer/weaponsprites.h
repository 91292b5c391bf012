// The player's weapon layers drawn over the finished view: placed in a virtual 320 x 200 screen,
// scaled to the view window and lit by the light at the viewer; the software path draws them at
// once with the sprite column set-up, the accelerated path queues them for the 2D layer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/scriptruntime/objects/serializer.h"

class AActor;
class DPSprite;
class FSoftwareTexture;
struct FLightColormap;
struct Sector;
struct player_t;

namespace swrenderer
{
	class SceneThreadContext;

	// A layer set aside for the 2D drawer.
	struct QueuedWeaponSprite
	{
		FSoftwareTexture *Texture = nullptr;
		double TextureMid = 0;
		float YScale = 0;
		int32_t XScale16 = 0;
		float Alpha = 1;
		FBlendStyle Style = {};
		int32_t TranslationId = 0;
		int32_t X1 = 0;
		bool Flipped = false;
		// The light the 2D drawer applies: a special colormap, or the light colormap's fog colour
		// with the shade in its top byte, its light colour and its desaturation.
		void *SpecialColormap = nullptr;
		uint32_t FadeOverlay = 0;
		uint32_t LightColor = 0xFFFFFF;
		int32_t Desaturation = 0;
	};

	class WeaponSpritePass
	{
	public:
		explicit WeaponSpritePass(SceneThreadContext *thread);
		~WeaponSpritePass();
		// Every layer of the viewing player, after the scene of the player's view.
		void DrawAll(player_t *player, double ticFrac);
		// One layer; false when it drew or queued nothing.
		bool DrawLayer(DPSprite *layer, AActor *camera, int lightLevel, FLightColormap *colormap, bool foggy,
		               double bobX, double bobY, double weaponX, double weaponY, double ticFrac);

		// The queued layers through the 2D drawer, over the view window; empties the queue.
		void FlushQueued();

		std::vector<QueuedWeaponSprite> Queued;
		int32_t DrawnNow = 0; // layers the software path drew this frame

	private:
		// The light at the viewer: a 3D floor's over the eye, else the view sector's as its
		// control sector shows it.
		void LightAtViewer(int &lightLevel, FLightColormap *&colormap, bool &foggy);

		SceneThreadContext *Thread;
		std::unique_ptr<Sector> Scratch; // the view sector as its control sector shows it
	};
} // namespace swrenderer
