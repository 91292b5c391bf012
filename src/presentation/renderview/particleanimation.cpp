// Each particle's own animation clock, kept by the particle's address while the renderers keep
// asking for it.
#include "presentation/renderview/particleanimation.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "framework/textures/animations.h"
#include "simulation/records/particle.h"

namespace
{
	// A particle's own animation clock and what started it.
	struct FParticleClock
	{
		int32_t texture = 0, start = 0;
		FPrivateAnimClock clock;
		bool animated = false;
		double lastTime = 0;
	};
	// The walk's worker and the main thread may both draw particles (one view after another),
	// so the table is locked. Clocks not looked at for a second of level time, or left from a
	// level whose time ran further, are dropped once a second.
	struct FParticleClocks
	{
		std::mutex lock;
		std::unordered_map<const FParticle *, FParticleClock> clocks;
		double sweptAt = 0;
	};
	FParticleClocks &ParticleClocks()
	{
		static FParticleClocks table;
		return table;
	}
} // namespace

int R_ParticleAnimationFrame(const FParticle &particle, double time)
{
	if (!(particle.Flags & SPF_LOCAL_ANIM) || particle.Texture <= 0) return -1;
	FParticleClocks &table = ParticleClocks();
	std::lock_guard<std::mutex> guard(table.lock);
	if (time < table.sweptAt || time > table.sweptAt + 35)
	{
		for (auto it = table.clocks.begin(); it != table.clocks.end();)
			it = std::fabs(it->second.lastTime - time) > 35 ? table.clocks.erase(it) : std::next(it);
		table.sweptAt = time;
	}
	auto [it, fresh] = table.clocks.try_emplace(&particle);
	FParticleClock &c = it->second;
	if (fresh || c.texture != particle.Texture || c.start != particle.AnimData.StartTime || time < c.lastTime)
	{
		c.texture = particle.Texture;
		c.start = particle.AnimData.StartTime;
		c.animated = TexAnim.StartPrivateAnimation(c.clock, c.texture, uint32_t(std::max(c.start, 0)));
	}
	c.lastTime = time;
	if (!c.animated) return -1;
	const int frame = TexAnim.AdvancePrivateAnimation(c.clock, time);
	return frame > 0 ? frame : -1;
}
