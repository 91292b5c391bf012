// The viewing player of the renderers' weapon-layer tests: a body that is its own camera, holding
// the weapon layer and the targeter's three layers, each layer showing a picture of its own
// through one frame of a sprite made for them; a status bar with a crosshair image loaded; and a
// device without a window for the layers to be laid out on.
#pragma once

#include "simulation/actors/psprites.h"
#include "framework/platform/framebuffer.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/utility/services/statusbarservice.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "objtest_env.h"
#include "simulation/records/actor.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"

namespace weapontest
{
	// The layers in their list order: the weapon, then the targeter's centre, left and right.
	constexpr int LayerIds[4] = {PSP_WEAPON, PSP_TARGETCENTER, PSP_TARGETLEFT, PSP_TARGETRIGHT};

	struct FWeaponLayers
	{
		player_t Player;
		AActor *Body = nullptr;
		FState State;
		DPSprite *Layers[4] = {};

		// `pictures`: a texture id per layer, in the order of LayerIds.
		explicit FWeaponLayers(const int (&pictures)[4])
		{
			ObjTest::EnsureObjectModel();
			if (SpriteDefTable.Size() == 0) InitSpriteDefTable();
			const int sprite = FindOrAddSprite("WLTS");
			FSpriteDef &def = SpriteDefTable[unsigned(sprite)];
			def.spriteframes = uint16_t(SpriteFrameTable.Size());
			def.numframes = 4;
			for (int picture : pictures)
			{
				FSpriteFrame frame{};
				for (int32_t &t : frame.Texture)
					t = picture;
				frame.Flip = 0;
				SpriteFrameTable.Push(frame);
			}
			Body = new AActor;
			Body->player = &Player;
			Body->Alpha = 1;
			Player.mo = Body;
			Player.camera = Body;
			State.sprite = sprite;
			State.Tics = -1;
			for (int i = 0; i < 4; i++)
			{
				DPSprite *layer = P_NewPSprite(&Player, Body, LayerIds[i]);
				layer->CurState = &State;
				layer->Sprite = sprite;
				layer->Frame = i;
				layer->x = 0;
				layer->y = LayerIds[i] == PSP_WEAPON ? 32 : 0;
				layer->oldx = layer->x;
				layer->oldy = layer->y;
				layer->firstTic = true;
				Layers[i] = layer;
			}
		}
		~FWeaponLayers()
		{
			for (DPSprite *layer : Layers)
				layer->Destroy();
			delete Body;
			GC::FullGC();
		}
		FWeaponLayers(const FWeaponLayers &) = delete;
		FWeaponLayers &operator=(const FWeaponLayers &) = delete;
	};

	// A status bar whose crosshair image is `Image`.
	class FCrosshairBar : public FNullStatusBarService
	{
	public:
		FGameTexture *Image = nullptr;
		FGameTexture *CrosshairImage() override { return Image; }
	};

	// A 640 x 400 device without a window the layers are laid out on, in place while it lives.
	struct FLayoutDevice
	{
		DDummyFrameBuffer Device;
		DFrameBuffer *const Old = RenderDevice;
		FLayoutDevice()
		{
			Device.Width = 640;
			Device.Height = 400;
			RenderDevice = &Device;
		}
		~FLayoutDevice() { RenderDevice = Old; }
		FLayoutDevice(const FLayoutDevice &) = delete;
		FLayoutDevice &operator=(const FLayoutDevice &) = delete;
	};
} // namespace weapontest
