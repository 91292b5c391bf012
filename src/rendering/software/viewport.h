// The view one render thread projects through: the canvas it draws into and the addressing of
// its view window. The drawers read only the target and DestAddress; the projection constants
// of the scene belong here too.
#pragma once

#include <cstdint>

#include "common/platform/framebuffer.h"
#include "common/statusbar/viewwindow.h"

// The view window's projection: focal tangent, centre column (plain and widescreen), centre row.
struct FViewWindow
{
	double FocalTangent = 0;
	int32_t centerx = 0;
	int32_t wcenterx = 0;
	int32_t centery = 0;
	float WidescreenRatio = 0;
};

struct SceneViewport
{
	DCanvas *Target = nullptr;
	bool RenderingToTexture = false;
	FViewWindow ViewWindow;

	// Address of view-window pixel (x, y) in the target (pitch counts pixels; 4 bytes a pixel
	// on a true-colour target).
	uint8_t *DestAddress(int x, int y) const
	{
		const ptrdiff_t index = ptrdiff_t(y + ViewWindowTop) * Target->GetPitch() + x + ViewWindowLeft;
		return Target->GetPixels() + index * (Target->IsBgra() ? 4 : 1);
	}
};
