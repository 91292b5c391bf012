// The particles a leaf holds, gathered for a portal's view with no device: those standing behind
// the portal's far line are left out, judged where they stand and not where they drift to in
// this frame, as the portal's own things are.
#include <gtest/gtest.h>

#include <string>

#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/portals.h"
#include "presentation/hwrenderer/sprites.h"
#include "presentation/renderview/subsectordrawlists.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/particle.h"
#include "declaredcvars.h"
#include "recordingrenderstate.h"

namespace
{
	// A portal whose view sees only what lies west of x 100.
	class FWestOnlyPortal : public HWPortal
	{
	public:
		const void *SourceKey() const override { return this; }
		const char *Label() const override { return "WestOnly"; }
		bool EnterView(HWDrawInfo *, HWDrawInfo *) override { return false; }
		bool TestPoint(double x, double) const override { return x < 100; }
	};
} // namespace

TEST(HWPortalParticles, AParticleBehindTheViewsClipPortalIsNotGathered)
{
	testsupport::RegisterDeclaredCVarsOnce();
	FLevelLocals level;
	Sector room;
	room.Level = &level;
	room.floorplane.SetAtHeight(0, 0);
	room.ceilingplane.SetAtHeight(128, 1);
	level.subsectors.Resize(1);
	level.subsectors[0].sector = &room;
	level.Particles.Resize(1);
	level.Particles[0] = FParticle();
	level.Particles[0].subsector = &level.subsectors[0];
	level.Particles[0].Size = 16;
	level.Particles[0].Alpha = 1;
	level.Particles[0].Flags = SPF_FULLBRIGHT;
	level.ActiveParticles = 0;
	FWestOnlyPortal portal;
	FRecordingRenderState state;
	struct Case
	{
		double x, velocityX;
		bool portal, gathered;
	};
	const Case cases[] = {
	    {50, 0, true, true},      {150, 0, true, false}, {150, 0, false, true}, // no portal's view
	    {90, 200, true, true}, // drifts past the line this frame
	    {150, -200, true, false},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(std::to_string(&c - cases));
		level.Particles[0].Pos = DVector3(c.x, 64, 32);
		level.Particles[0].Vel = FVector3(float(c.velocityX), 0, 0);
		SubsectorDrawLists.Link(&level);
		HWDrawInfo di(nullptr);
		di.Level = &level;
		di.Viewpoint.TicFrac = 1;
		di.ClipPortal = c.portal ? &portal : nullptr;
		HWSpritePiece::FromSubsectorParticles(&di, state, &level.subsectors[0]);
		EXPECT_EQ(di.Lists[Translucent].items.size(), c.gathered ? 1u : 0u);
	}
	SubsectorDrawLists.Forget();
}
