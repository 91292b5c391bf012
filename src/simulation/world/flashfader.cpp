// The flash fader's tick, its end and its savegame form.
#include "simulation/world/flashfader.h"

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/narrowing.h"
#include "simulation/records/player.h"

// Fades a player's blend by mixing two stored colours a little further each tic. P_StartFlashFader
// fills in the colours and sets both tic counters to the same length; Tick counts one of them down
// and SetBlend writes the mix. The last word belongs to OnDestroy, which writes the end colour
// however the fader comes to be destroyed, provided the actor still has a player.
IMPLEMENT_CLASS(DFlashFader, false, false)

namespace
{
	player_t *PlayerOf(AActor *who)
	{
		AActor *actor = AActor::Checked(who);
		return actor != nullptr ? actor->player : nullptr;
	}

	void WriteBlend(player_t *player, const float *color)
	{
		player->BlendR = color[0];
		player->BlendG = color[1];
		player->BlendB = color[2];
		player->BlendA = color[3];
	}
} // namespace

void DFlashFader::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("totaltics", TotalTics)("remainingtics", RemainingTics)("forwho", ForWho);
	if (arc.BeginArray("blends"))
	{
		// The eight values are the start colour followed by the end colour, so index 5 is
		// Blends[1][1], the end colour's green. A shorter saved array leaves the remaining values
		// as they were.
		const unsigned count = arc.isReading() ? arc.ArraySize() : 8;
		for (unsigned i = 0; i < 8 && i < count; i++)
			::Serialize(arc, nullptr, Blends[i / 4][i % 4], nullptr);
		arc.EndArray();
	}
	// Kept beside the classic keys: without it a script blend that clears at its end would stay
	// on the screen after a load. Absent, the fader keeps its end colour as it always did.
	bool clear = ClearAtEnd, no = false;
	arc("clearatend", clear, no);
	ClearAtEnd = clear;
}

size_t DFlashFader::PropagateMark()
{
	GC::Mark(ForWho);
	return Super::PropagateMark();
}

void DFlashFader::Tick()
{
	if (PlayerOf(ForWho) == nullptr)
	{
		// With the target dropped, OnDestroy finds no player and writes no blend.
		ForWho = nullptr;
		Destroy();
		return;
	}
	// The count drops before the mix is taken, so the first tick already shows some change. With
	// 35 tics it leaves 34 and a fraction of 1/35; the 35th tick reaches 0, shows the full end
	// colour and destroys the fader.
	if (--RemainingTics >= 1)
	{
		SetBlend(TotalTics > 0 ? 1.f - float(RemainingTics) / float(TotalTics) : 1.f);
		return;
	}
	SetBlend(1.f);
	Destroy();
}

void DFlashFader::OnDestroy()
{
	// Zeroing the alpha before the write removes the tint while keeping the colour values.
	if (ClearAtEnd) Blends[1][3] = 0;
	if (player_t *player = PlayerOf(ForWho)) WriteBlend(player, Blends[1]);
	Super::OnDestroy();
}

void DFlashFader::Cancel()
{
	// The next Tick takes this to -1 and so goes straight to its ending, where the zeroed alpha
	// leaves no tint.
	RemainingTics = 0;
	Blends[1][3] = 0;
}

void DFlashFader::SetBlend(float fraction)
{
	player_t *player = PlayerOf(ForWho);
	if (player == nullptr) return;
	float color[4];
	for (int i = 0; i < 4; i++)
		color[i] = Blends[1][i] * fraction + Blends[0][i] * (1.f - fraction);
	WriteBlend(player, color);
}

DFlashFader *P_StartFlashFader(FLevelLocals *level, AActor *who, bool clearAtEnd, float r1, float g1,
                               float b1, float a1, float r2, float g2, float b2, float a2, float seconds)
{
	return static_cast<DFlashFader *>(
	    level->NewThinker(RUNTIME_CLASS(DFlashFader), STAT_DEFAULT,
	                      [&](DThinker *t)
	                      {
		                      auto *fader = static_cast<DFlashFader *>(t);
		                      fader->Blends[0][0] = r1, fader->Blends[0][1] = g1, fader->Blends[0][2] = b1,
		                      fader->Blends[0][3] = a1;
		                      fader->Blends[1][0] = r2, fader->Blends[1][1] = g2, fader->Blends[1][2] = b2,
		                      fader->Blends[1][3] = a2;
		                      // The game runs 35 tics a second, so 2 seconds become 70 tics. A
		                      // length of 0 ends on the first tick.
		                      fader->TotalTics = fader->RemainingTics = ClampToInt(double(seconds) * 35);
		                      fader->ForWho = who;
		                      fader->ClearAtEnd = clearAtEnd;
	                      }));
}
