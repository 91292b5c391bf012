// How one wall or flat texture maps onto the world: its size in map units at a given scale,
// and offsets converted into texels of that scale. The play simulation reads the heights of
// 3D middle textures through it; the renderers map every wall with it.
#pragma once

#include <cmath>
#include <cstdint>

#include "framework/textures/gametexture.h"

struct FTextureCoordInfo
{
	int32_t RenderWidth = 0;
	int32_t RenderHeight = 0;
	int32_t Width = 0; // texels
	float ScaleX = 1, ScaleY = 1;
	float TempScaleX = 1, TempScaleY = 1;
	bool WorldPanning = false;

	// `x` and `y` are the wall's own scales on top of the texture's.
	void GetFromTexture(const FGameTexture *tex, float x, float y, bool forceWorldPanning)
	{
		if (x == 1.f)
		{
			RenderWidth = int32_t(std::floor(tex->DisplayWidth + 0.5f));
			ScaleX = tex->ScaleX;
		}
		else
		{
			ScaleX = x * tex->ScaleX;
			RenderWidth = int32_t(std::ceil(tex->TexelWidth / ScaleX));
		}
		if (y == 1.f)
		{
			RenderHeight = int32_t(std::floor(tex->DisplayHeight + 0.5f));
			ScaleY = tex->ScaleY;
		}
		else
		{
			ScaleY = y * tex->ScaleY;
			RenderHeight = int32_t(std::ceil(tex->TexelHeight / ScaleY));
		}
		TempScaleX = x;
		TempScaleY = y;
		WorldPanning = (tex->Flags & GTexf_WorldPanning) != 0 || forceWorldPanning;
		Width = tex->TexelWidth;
	}
	float TextureOffset(float ofs) const
	{
		return std::fabs(ScaleX) == 1.f || WorldPanning ? ofs : ofs / std::fabs(ScaleX);
	}
	float RowOffset(float ofs) const
	{
		return std::fabs(ScaleY) == 1.f || WorldPanning ? ofs : ofs / std::fabs(ScaleY);
	}
	float AdjustedWidth() const
	{
		if (!WorldPanning) return float(Width);
		return std::fabs(TempScaleX) == 1.f ? float(RenderWidth) : Width / std::fabs(TempScaleX);
	}
};
