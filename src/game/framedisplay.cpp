// The frame display. Its drawing steps join with the renderer and the 2D layers; what exists is
// the first step, which ends a frame that has no device to go to.
#include "game/framedisplay.h"

#include "common/utility/i_time.h"
#include "records/levellocals.h"

bool nodrawers = false;
bool noblit = false;

uint32_t RendererCapabilityFlags = 0;

void D_Display()
{
	if (nodrawers || !V_HasRealRenderDevice()) return;
	// Polyobjects that moved since the last frame are cut into their pieces again.
	if (CurrentLevel != nullptr) CurrentLevel->LinkPolyobjPieces();
	// Particles and visual thinkers are sorted into the subsectors the renderers draw.
	if (CurrentLevel != nullptr) CurrentLevel->LinkParticlesToSubsectors();
}

void D_DrawInterpolatedView(const std::function<void()> &view)
{
	FLevelLocals *level = CurrentLevel;
	if (level == nullptr)
	{
		view();
		return;
	}
	level->interpolator.DoInterpolations(I_TicFraction(GameTicRate));
	view();
	level->interpolator.RestoreInterpolations();
}
