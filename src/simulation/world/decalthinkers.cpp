// The decal animators' thinkers and the animators that make them.
#include "simulation/world/decalthinkers.h"

#include "simulation/world/decallibrary.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/narrowing.h"
#include "simulation/world/walldecals.h"

// Apart from the combiner, each animator builds one thinker through NewDecalThinker, which ties it
// to the decal and turns the delay and duration into absolute times on the level clock. Tick then
// asks Active whether to work, and moves one property of the decal from its starting value towards
// the end value. The starting value is read on a working tic and not at creation, so changes made
// to the decal during the delay are taken over. FDecalCombinerAnim starts several thinkers on one
// decal; they share nothing but that decal.
IMPLEMENT_CLASS(DDecalThinker, false, true)
IMPLEMENT_POINTERS_START(DDecalThinker)
IMPLEMENT_POINTER(TheDecal)
IMPLEMENT_POINTERS_END

IMPLEMENT_CLASS(DDecalFader, false, false)
IMPLEMENT_CLASS(DDecalStretcher, false, false)
IMPLEMENT_CLASS(DDecalSlider, false, false)
IMPLEMENT_CLASS(DDecalColorer, false, false)

namespace
{
	constexpr uint8_t STYLEF_ColorIsFixed = 0x08;

	// Level times stay within 32 bits however long the library's delays are.
	int32_t AddTics(int32_t a, int32_t b)
	{
		// A double holds the sum of two 32-bit values exactly, so only the clamp alters it:
		// 2147483000 plus 1000 gives 2147483647 instead of wrapping to a negative time.
		return ClampToInt(double(a) + double(b));
	}

	template <class T> T *NewDecalThinker(DBaseDecal *decal, int32_t start, int32_t duration)
	{
		FLevelLocals *level = decal->Level;
		// Without a level there is no clock to time against, so the animators below must expect
		// null before they set further fields.
		if (level == nullptr) return nullptr;
		return static_cast<T *>(level->NewThinker(RUNTIME_CLASS(T), STAT_DECALTHINKER,
		                                          [&](DThinker *t)
		                                          {
			                                          auto *self = static_cast<T *>(t);
			                                          self->TheDecal = decal;
			                                          self->StartTime = AddTics(level->maptime, start);
			                                          self->EndTime = AddTics(self->StartTime, duration);
		                                          }));
	}
} // namespace

// ---- the thinkers ----

void DDecalThinker::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("thedecal", TheDecal);
	// A damaged save may name another kind of object.
	if (arc.isReading() && TheDecal != nullptr && !TheDecal->IsKindOf(RUNTIME_CLASS(DBaseDecal)))
		TheDecal = nullptr;
}

bool DDecalThinker::Active(int32_t startTime)
{
	// Dropping a destroyed decal first lets one test cover both cases. Once Active has returned
	// true, a Tick may use TheDecal and Level without testing them again.
	if (TheDecal != nullptr && TheDecal->IsDestroyed()) TheDecal = nullptr;
	if (TheDecal == nullptr)
	{
		Destroy();
		return false;
	}
	return Level != nullptr && Level->maptime >= startTime && !Level->frozen;
}

void DDecalFader::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("starttime", StartTime)("endtime", EndTime)("starttrans", StartTrans);
}

void DDecalFader::Tick()
{
	if (!Active(StartTime)) return;
	const int32_t t = Level->maptime;
	if (t >= EndTime)
	{
		// OnExpired has to run while the decal still exists, so it comes before Destroy.
		TheDecal->OnExpired();
		TheDecal->Destroy();
		TheDecal = nullptr;
		Destroy();
		return;
	}
	// -1 marks an alpha not read yet; the first working tic replaces it with the decal's own.
	if (StartTrans == -1) StartTrans = TheDecal->Alpha;
	// t is below EndTime and not before StartTime here, so the divisor is at least 1. A fade from
	// tic 100 to 140 that starts at 0.8 gives 0.8 * 30 / 40 = 0.6 at tic 110.
	TheDecal->Alpha = StartTrans * double(EndTime - t) / double(EndTime - StartTime);
}

void DDecalStretcher::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("starttime", StartTime)("endtime", EndTime)("goalx", GoalX)("startx", StartX)("stretchx", bStretchX);
	arc("goaly", GoalY)("starty", StartY)("stretchy", bStretchY)("started", bStarted);
}

void DDecalStretcher::Tick()
{
	if (!Active(StartTime)) return;
	const int32_t t = Level->maptime;
	if (t >= EndTime)
	{
		// Writing the goal outright removes rounding left by the steps, and a stretch of no length
		// ends here before the division below.
		if (bStretchX) TheDecal->ScaleX = GoalX;
		if (bStretchY) TheDecal->ScaleY = GoalY;
		Destroy();
		return;
	}
	if (!bStarted)
	{
		bStarted = true;
		StartX = TheDecal->ScaleX;
		StartY = TheDecal->ScaleY;
	}
	// For a stretch from tic 100 to 120, tic 105 gives f = 0.25, so a scale going from 1 to 3
	// stands at 1.5.
	const double f = double(t - StartTime) / double(EndTime - StartTime);
	if (bStretchX) TheDecal->ScaleX = StartX + (GoalX - StartX) * f;
	if (bStretchY) TheDecal->ScaleY = StartY + (GoalY - StartY) * f;
}

void DDecalSlider::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("starttime", StartTime)("endtime", EndTime)("disty", DistY)("starty", StartY)("started", bStarted);
}

void DDecalSlider::Tick()
{
	if (!Active(StartTime)) return;
	const int32_t t = Level->maptime;
	// Sampled before the end test, unlike in the stretcher: DistY is relative, so even a slide of
	// no length needs StartY for its final position.
	if (!bStarted)
	{
		bStarted = true;
		StartY = TheDecal->WallZ;
	}
	if (t < EndTime)
	{
		TheDecal->WallZ = StartY + DistY * double(t - StartTime) / double(EndTime - StartTime);
		return;
	}
	TheDecal->WallZ = StartY + DistY;
	Destroy();
}

void DDecalColorer::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("starttime", StartTime)("endtime", EndTime)("startcolor", StartColor)("goalcolor", GoalColor);
}

void DDecalColorer::Tick()
{
	// Shade changes apply only to decals with the fixed colour flag; for others the thinker ends
	// at once, even during its delay. A null or destroyed decal passes on to Active, which cleans
	// up.
	if (TheDecal != nullptr && !TheDecal->IsDestroyed() &&
	    !(TheDecal->RenderStyle.Flags & STYLEF_ColorIsFixed))
	{
		Destroy();
		return;
	}
	if (!Active(StartTime)) return;
	const int32_t t = Level->maptime;
	if (t >= EndTime)
	{
		TheDecal->SetShadeColor(GoalColor);
		Destroy();
		return;
	}
	// A top byte of 0xff means that the start colour has not been read. The mask clears that byte,
	// so the sampling happens once.
	if ((StartColor >> 24) == 0xff)
	{
		StartColor = TheDecal->AlphaColor & 0xffffff;
		if (StartColor == GoalColor)
		{
			Destroy();
			return;
		}
	}
	// 64-bit, so that the product of colour difference and elapsed tics cannot overflow. A channel
	// going from 200 to 100 over 40 tics is at 200 - 100 * 10 / 40 = 175 after 10.
	const int64_t d = t - StartTime, m = int64_t(EndTime) - StartTime;
	int channel[3];
	for (int c = 0; c < 3; c++)
	{
		const int shift = 16 - 8 * c;
		const int64_t from = (StartColor >> shift) & 255, to = (GoalColor >> shift) & 255;
		channel[c] = int(from + (to - from) * d / m);
	}
	TheDecal->SetShadeColor(channel[0], channel[1], channel[2]);
}

// ---- the animators ----

DThinker *FDecalFaderAnim::CreateThinker(DBaseDecal *decal, Side *) const
{
	auto *fader = NewDecalThinker<DDecalFader>(decal, DecayStart, DecayTime);
	if (fader != nullptr) fader->StartTrans = -1;
	return fader;
}

DThinker *FDecalStretcherAnim::CreateThinker(DBaseDecal *decal, Side *) const
{
	auto *stretcher = NewDecalThinker<DDecalStretcher>(decal, StretchStart, StretchTime);
	if (stretcher == nullptr) return nullptr;
	// A negative goal leaves that axis of the decal alone.
	stretcher->bStretchX = GoalX >= 0;
	stretcher->GoalX = GoalX >= 0 ? GoalX : 0;
	stretcher->bStretchY = GoalY >= 0;
	stretcher->GoalY = GoalY >= 0 ? GoalY : 0;
	stretcher->bStarted = false;
	return stretcher;
}

DThinker *FDecalSliderAnim::CreateThinker(DBaseDecal *decal, Side *) const
{
	auto *slider = NewDecalThinker<DDecalSlider>(decal, SlideStart, SlideTime);
	if (slider != nullptr)
	{
		slider->DistY = DistY;
		slider->bStarted = false;
	}
	return slider;
}

DThinker *FDecalColorerAnim::CreateThinker(DBaseDecal *decal, Side *) const
{
	auto *colorer = NewDecalThinker<DDecalColorer>(decal, FadeStart, FadeTime);
	if (colorer != nullptr)
	{
		colorer->StartColor = 0xff000000u;
		colorer->GoalColor = GoalColor;
	}
	return colorer;
}

// Members start against the same level time, so their delays run side by side. The result is that
// of the last member called, and null when the range is empty.
DThinker *FDecalCombinerAnim::CreateThinker(DBaseDecal *decal, Side *wall) const
{
	DThinker *last = nullptr;
	const TDynArray<FDecalAnimator *> &members = DecalLibrary.CombinerMembers;
	for (uint32_t i = 0; i < NumAnimators && FirstAnimator + i < members.Size(); i++)
	{
		const FDecalAnimator *member = members[FirstAnimator + i];
		// A combiner never lists itself (the reader only finds animators defined before it).
		if (member != nullptr && member != this) last = member->CreateThinker(decal, wall);
	}
	return last;
}
