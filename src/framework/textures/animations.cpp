// Texture animations, switches and animated doors: the ANIMATED, ANIMDEFS and SWITCHES readers,
// the per-frame update and the private clocks (see animations.h).
#include "framework/textures/animations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <strings.h>

#include "framework/console/cvars.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/random.h"
#include "framework/textures/canvastexture.h"
#include "framework/textures/firetexture.h"
#include "framework/textures/formats/imageformats.h"
#include "framework/textures/palette.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/utility/readerlimits.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "framework/utility/services/soundservice.h"
#include "framework/filesystem/textlumps.h"
#include "framework/textures/texturehooks.h"
#include "framework/textures/texturemanager.h"

// Loads texture animations, fire textures, canvases, switches and animated doors from lumps, then
// moves the animations on as time passes. The readers fill tables of animations, switch sides and
// doors, plus a file-wide list of fire clocks. UpdateAnimations runs the shared clocks in
// milliseconds and tells the texture manager which picture each texture shows; private clocks run
// the same entries in tics for one user at a time, and both step through StepFrame and Duration.
// InitSwitches must run after the last switch pair is linked, because it sorts the table that
// FindSwitch searches by halves. DeleteAll empties the tables, after which a private clock still
// running yields 0 until its entry index is in use again.
FTextureAnimations TexAnim;

CVAR(Bool, debuganimated, false, 0, "print each animation the ANIMATED lump defines");

DObject *(*CanvasLookupHook)(const char *name) = nullptr;
void (*CanvasTextureDestroyedHook)(FTexture *texture) = nullptr;

// The sizes are stored in 16 bits, so callers must keep them at 65535 or below, as ReadCanvasBlock
// does by clamping. A height of 0 gives an aspect of 1 instead of a division by zero.
FCanvasTexture::FCanvasTexture(int w, int h)
{
	Width = uint16_t(w);
	Height = uint16_t(h);
	Aspect = h > 0 ? float(w) / float(h) : 1.0f;
}

FCanvasTexture::~FCanvasTexture()
{
	// Tells whoever installed the hook that this pointer is about to become invalid.
	if (CanvasTextureDestroyedHook != nullptr) CanvasTextureDestroyedHook(this);
}

// The one random source for frame lengths and shuffled frames. Shared and private clocks draw from
// it in turn, so an extra draw anywhere shifts the results of later ones.
FSFMTGenerator &AnimatePics()
{
	static FSFMTGenerator generator = []
	{
		FSFMTGenerator g;
		// A fixed seed makes the sequence start the same way in each run.
		g.InitGenRand(0x414E494D);
		return g;
	}();
	return generator;
}

namespace
{

	// ANIMDEFS lumps may include each other this deep.
	constexpr int MaxIncludeDepth = 16;
	// The includes of the top-level ANIMDEFS lump being read.
	FIncludeBudget AnimDefsIncludes;
	// A range longer than a frame counter can count is refused.
	constexpr int MaxRangeFrames = 65535;

	// Converts at 35 tics a second and drops the fraction: 4 tics are 114.28 ms and give 114.
	uint32_t TicsToMs(double tics)
	{
		const double ms = 1000.0 * tics / 35.0;
		// Written as a negated comparison so that NaN, which fails every comparison, also ends as
		// 0 along with zero and negative lengths.
		if (!(ms > 0)) return 0;
		return ms >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(int64_t(ms));
	}

	// One timer for each firetexture statement, advanced by UpdateAnimations.
	struct FFireClock
	{
		uint32_t PeriodMs;
		// Zero means the clock has not been started; the first update then sets the time.
		uint64_t DueMs;
		// Not owned: the texture manager gets the texture when the statement has been read, so the
		// clocks must be cleared before such textures go away.
		FGameTexture *FireTex;
	};
	TDynArray<FFireClock> FireClocks;

	constexpr int LookupFlags = TEXMAN_TryAnyType | TEXMAN_AcceptOverride;

	// Drops what the device and the software renderer keep of a picture whose pixels changed, so
	// that the next draw converts them again.
	void RefreshPixels(FGameTexture *tex)
	{
		if (ReleaseHardwareDataHook != nullptr) ReleaseHardwareDataHook(tex);
		if (ISoftwareTexture *software = tex->SoftwareTexture.load()) software->Unload();
	}
} // namespace

// FireClocks lies outside the class and has to be cleared here too, or its entries would outlive
// the definitions they came from.
void FTextureAnimations::DeleteAll()
{
	AnimationIndex.Clear();
	Animations.Clear();
	FireClocks.Clear();
	// The table holds plain pointers and owns the sides, so they are deleted before it is cleared.
	// Partners point at each other but do not own each other, so each side is freed once.
	for (FSwitchSide *side : Switches)
		delete side;
	Switches.Clear();
	Doors.Clear();
}

uint32_t FTextureAnimations::Duration(const FTexAnimStep &step)
{
	uint32_t ms = step.MinMs;
	// Adds 0 to RandMs - 1: a step with MinMs 100 and RandMs 50 lasts 100 to 149 ms. The test
	// avoids a remainder by zero and leaves the random sequence untouched for fixed steps.
	if (step.RandMs != 0) ms += AnimatePics().GenRand32() % step.RandMs;
	// A frame of 0 ms would never let the clock reach a later switch time.
	return std::max<uint32_t>(ms, 1);
}

// Keeps one entry for each target texture, the latest definition winning. The returned pointer
// leads into the Animations array and is good only until the next entry is added.
FTexAnimEntry *FTextureAnimations::StoreAnimation(FTexAnimEntry &&anim)
{
	if (int *index = AnimationIndex.CheckKey(anim.Target))
	{
		// Replaced in place, so the index kept in AnimationIndex stays right.
		Animations[*index] = std::move(anim);
		return &Animations[*index];
	}
	// The size before the push is the index the new entry is about to get, so this must come
	// first.
	AnimationIndex[anim.Target] = int(Animations.Size());
	return &Animations[Animations.Push(std::move(anim))];
}

// Defines an animation over count consecutive textures starting at target, with one timing for all
// of them. Returns null when the range is refused, so callers test the result before setting the
// order.
FTexAnimEntry *FTextureAnimations::AddRangeAnimation(int target, int count, uint32_t minMs, uint32_t randMs)
{
	if (count < 1 || count > MaxRangeFrames) return nullptr;
	// The range includes its first texture: with count 4 the last one lies 3 after target.
	const int last = TexMan.OffsetId(target, count - 1);
	if (TexMan.GetGameTexture(target) == nullptr || TexMan.GetGameTexture(last) == nullptr) return nullptr;
	// Consecutive ids need not belong together; ends of different type or from different files
	// mean the range would run over unrelated textures.
	if (!TexMan.SameTypeAndFile(target, last)) return nullptr;
	FTexAnimEntry anim;
	anim.Target = target;
	anim.FrameCount = uint16_t(count);
	// A range has this single step, which is why other code reads Timing[0] for ranges and
	// Timing[frame] for lists.
	anim.Timing.Push(FTexAnimStep{minMs, randMs, target});
	return StoreAnimation(std::move(anim));
}

// Defines an animation whose frames are arbitrary pictures, each with its own length. FrameCount
// equals the number of steps, so a frame number is a valid index into Timing.
FTexAnimEntry *FTextureAnimations::AddListAnimation(int target, const TDynArray<FTexAnimStep> &steps)
{
	if (steps.Size() == 0 || steps.Size() > unsigned(MaxRangeFrames)) return nullptr;
	FTexAnimEntry anim;
	anim.Target = target;
	anim.FrameCount = uint16_t(steps.Size());
	anim.IsList = true;
	anim.Timing = steps;
	return StoreAnimation(std::move(anim));
}

// Moves one frame on for both shared and private clocks. The caller owns frame and kind; kind is
// changed here when a bounce turns round.
void FTextureAnimations::StepFrame(uint16_t &frame, uint8_t &kind, const FTexAnimEntry &anim)
{
	const int count = anim.FrameCount;
	// Guards the cases below: with one frame, the shuffle would take a remainder by zero and the
	// bounce would compute count - 2 as -1.
	if (count <= 1) return;
	switch (kind)
	{
	case ANIM_Ascend:
		frame = uint16_t((frame + 1) % count);
		break;
	case ANIM_Descend:
		// Wraps explicitly because frame is unsigned: 0 goes to count - 1.
		frame = frame == 0 ? uint16_t(count - 1) : uint16_t(frame - 1);
		break;
	case ANIM_BounceUp:
		if (frame + 1 >= count)
		{
			// Already at the top: turn without leaving the range.
			frame = uint16_t(count - 2);
			kind = ANIM_BounceDown;
			break;
		}
		frame++;
		// Turns as soon as the top is reached, so the ends are not shown twice: 4 frames run 0 1 2
		// 3 2 1 0 1.
		if (frame + 1 == count) kind = ANIM_BounceDown;
		break;
	case ANIM_BounceDown:
		if (frame == 0)
		{
			// A bounce that starts at the bottom turns up at once.
			frame = 1;
			kind = ANIM_BounceUp;
			break;
		}
		if (frame == 1) kind = ANIM_BounceUp;
		frame--;
		break;
	case ANIM_Shuffle:
	{
		// Draws 0 to count - 2 and moves up by one when that equals the current frame. With 4
		// frames at frame 1, a draw of 1 becomes 2, so a switch never leaves the same frame
		// showing.
		const uint32_t r = AnimatePics().GenRand32() % uint32_t(count - 1);
		frame = uint16_t((r + (r == frame ? 1 : 0)) % uint32_t(count));
		break;
	}
	default:
		break;
	}
}

// Takes the time in milliseconds. Fire textures are redrawn by at most one step in a call, while
// animations catch up on every switch they missed.
void FTextureAnimations::UpdateAnimations(uint64_t now)
{
	for (FFireClock &fire : FireClocks)
	{
		if (fire.DueMs == 0)
			fire.DueMs = now + fire.PeriodMs;
		else if (now >= fire.DueMs)
		{
			// Counted from now and not from the old due time, so a long pause costs one fire step
			// instead of a burst. At least 1 ms is added so that a period of 0 still moves the due
			// time.
			fire.DueMs = now + std::max<uint32_t>(fire.PeriodMs, 1);
			// The cast holds because the only code that adds to FireClocks is the firetexture
			// statement, which builds the texture on a FireTexture.
			static_cast<FireTexture *>(fire.FireTex->GetTexture())->Update();
			RefreshPixels(fire.FireTex);
		}
	}
	for (FTexAnimEntry &anim : Animations)
	{
		if (anim.NextSwitch == 0)
		{
			// The first update starts the clock with the current frame still showing, and switches
			// nothing.
			anim.NextSwitch = now + Duration(anim.Timing[anim.IsList ? anim.Shown : 0]);
			continue;
		}
		// Ends because Duration gives at least 1 ms, so each pass moves the next switch forward.
		while (now >= anim.NextSwitch)
		{
			StepFrame(anim.Shown, anim.Order, anim);
			anim.NextSwitch = now + Duration(anim.Timing[anim.IsList ? anim.Shown : 0]);
		}
		// A list changes only what its target shows. A range turns all its members together: with
		// 4 frames and Shown at 1, member 0 shows 1, member 1 shows 2 and member 3 shows 0, so
		// walls using different members stay out of step with each other.
		if (anim.IsList)
			TexMan.SetShownTexture(anim.Target, anim.Timing[anim.Shown].Picture);
		else
			for (int k = 0; k < anim.FrameCount; k++)
				TexMan.SetShownTexture(TexMan.OffsetId(anim.Target, k),
				                       TexMan.OffsetId(anim.Target, (k + anim.Shown) % anim.FrameCount));
	}
}

// Starts a clock of its own for one user of texture id, at frame 0 and independent of what the
// shared clock shows. Returns false when the texture has no animation.
bool FTextureAnimations::StartPrivateAnimation(FPrivateAnimClock &state, int id, uint32_t timeTics)
{
	// Cleared first, so a clock that is refused reads as stopped and AdvancePrivateAnimation gives
	// 0 for it.
	state.Running = false;
	const int *index = AnimationIndex.CheckKey(id);
	if (index == nullptr) return false;
	const FTexAnimEntry &anim = Animations[*index];
	state.DueTics = timeTics;
	// The index is stored, not a pointer, because the array can move when entries are added.
	state.EntryIndex = *index;
	state.Shown = 0;
	state.Running = true;
	// The clock starts at frame 0, the bottom, from where a bounce can only go up.
	state.Order = anim.Order == ANIM_BounceDown ? uint8_t(ANIM_BounceUp) : anim.Order;
	// The divisor is 1000 / 35, the milliseconds in one tic: a first frame of 200 ms ends 7 tics
	// after the start.
	state.DueTics += Duration(anim.Timing[0]) / 28.571428571428573;
	return true;
}

// Gives the length in tics of one full pass after which frame and direction repeat, or 0 when
// there is no such fixed length, as with shuffled or random-length frames.
double FTextureAnimations::FixedRoundTics(const FTexAnimEntry &anim, uint8_t order)
{
	const int count = anim.FrameCount;
	if (anim.Timing.Size() == 0 || order == ANIM_Shuffle) return 0;
	for (const FTexAnimStep &step : anim.Timing)
		if (step.RandMs != 0) return 0;
	// Uses the same minimum of 1 ms as Duration; otherwise the computed round would differ from
	// the time the steps really take.
	auto length = [&](int frame)
	{ return double(std::max<uint32_t>(anim.Timing[anim.IsList ? unsigned(frame) : 0].MinMs, 1)); };
	// For 4 frames of 100 ms, a plain order takes 400 ms or 14 tics, while a bounce shows 0 1 2 3
	// 2 1 and takes 600 ms or 21 tics.
	double ms = 0;
	if (count <= 1)
		ms = length(0);
	else if (order == ANIM_BounceUp || order == ANIM_BounceDown)
	{
		// Up and down again: every frame twice but the two ends.
		for (int k = 0; k < count; k++)
			ms += (k == 0 || k == count - 1 ? 1 : 2) * length(k);
	}
	else
		for (int k = 0; k < count; k++)
			ms += length(k);
	return ms / 28.571428571428573;
}

// Returns the texture id to show at time t, in tics, and updates the clock on the way. Times
// before DueTics leave it as it is.
int FTextureAnimations::AdvancePrivateAnimation(FPrivateAnimClock &state, double t)
{
	// The index is checked on each call because DeleteAll may have emptied the table since the
	// clock was started; the unsigned cast refuses negative indexes too.
	if (!state.Running || unsigned(state.EntryIndex) >= Animations.Size()) return 0;
	const FTexAnimEntry &anim = Animations[state.EntryIndex];
	if (t >= state.DueTics)
	{
		// A clock more than a whole round behind skips the rounds it missed. When every frame
		// has a fixed length and the order repeats, whole rounds leave the frame where it was, so a
		// clock looked at late (a particle first seen long after its start) shows what it would
		// have shown all along; otherwise it starts again from now instead of replaying them.
		const double round = FixedRoundTics(anim, state.Order);
		// With a round of 21 tics, DueTics 100 and t 150, the clock is 50 behind, so two whole
		// rounds are skipped and DueTics becomes 142. It never passes t, so the loop below still
		// has its steps to do.
		if (round > 0 && t - state.DueTics > round + 1)
			state.DueTics += std::floor((t - state.DueTics) / round) * round;
		else if (round <= 0)
		{
			// Adds up the longest length each frame can have. Being further behind than that means
			// more than one pass was missed, and the clock is set to t, which leaves a single step
			// plus any that the new length allows.
			double cycle = 0;
			for (const FTexAnimStep &step : anim.Timing)
				cycle += (double(step.MinMs) + step.RandMs) / 28.571428571428573;
			if (!anim.IsList) cycle *= anim.FrameCount;
			if (t - state.DueTics > cycle + 1) state.DueTics = t;
		}
		uint16_t frame = state.Shown;
		// Runs at least once, since the due time has been reached, and ends because each length is
		// above zero.
		do
		{
			StepFrame(frame, state.Order, anim);
			state.DueTics += Duration(anim.Timing[anim.IsList ? frame : 0]) / 28.571428571428573;
		} while (state.DueTics <= t);
		state.Shown = frame;
	}
	// A list names its picture in the step, while a range counts from its target.
	return anim.IsList ? anim.Timing[state.Shown].Picture : TexMan.OffsetId(anim.Target, state.Shown);
}

// ---- ANIMATED ----

void FTextureAnimations::InitAnimated()
{
	// The lump is a run of 23-byte records: a flag byte, nine bytes of last name, nine of first
	// name and a four-byte speed in tics. A flag byte of 255 ends the list.
	const int lump = fileSystem.CheckNumForName("ANIMATED");
	if (lump < 0) return;
	FileData data = fileSystem.ReadFile(lump);
	const uint8_t *p = data.bytes();
	const size_t size = data.size();
	if (size == 0 || p[0] == 255) return;
	// Anything shorter than one record cannot be read at all; the check in the loop catches a
	// record cut off later on.
	if (size <= 22) ThrowRecoverableError("Tried to read past end of ANIMATED lump.");
	for (size_t at = 0; at < size && p[at] != 255; at += 23)
	{
		if (size - at < 23) ThrowRecoverableError("Tried to read past end of ANIMATED lump.");
		const uint8_t *rec = p + at;
		// Nine bytes are copied into ten zeroed ones, so the names are terminated even when the
		// lump fills all nine.
		char lastname[10] = {}, firstname[10] = {};
		memcpy(lastname, rec + 1, 9);
		memcpy(firstname, rec + 10, 9);
		const bool walls = rec[0] & 1;
		const ETextureUse type = walls ? ETextureUse::Wall : ETextureUse::Flat;
		const int first = TexMan.CheckForTexture(firstname, type, TEXMAN_AcceptOverride);
		const int last = TexMan.CheckForTexture(lastname, type, TEXMAN_AcceptOverride);
		// A name this game does not have skips its record and not the whole lump.
		if (first < 0 || last < 0) continue;
		FGameTexture *tf = TexMan.GetGameTexture(first), *tl = TexMan.GetGameTexture(last);
		if (tf == nullptr || tl == nullptr) continue;
		// For walls, bit 2 of the flag byte allows decals on both end textures. Flats keep the
		// setting they have.
		if (walls) tf->NoDecals = tl->NoDecals = !(rec[0] & 2);
		// Put together byte by byte, lowest first, so the result depends neither on the machine's
		// byte order nor on the record's alignment.
		const uint32_t speed = uint32_t(rec[19]) | (uint32_t(rec[20]) << 8) | (uint32_t(rec[21]) << 16) |
		                       (uint32_t(rec[22]) << 24);
		// A speed above 65535 is not used as a length here: it gives the first texture a warp
		// effect, and no animation is defined.
		if (speed > 65535 && tf->WarpEffect == 0)
		{
			tf->WarpEffect = 2;
			continue;
		}
		if (tf->UseType != tl->UseType) continue;
		if (debuganimated != nullptr && *debuganimated)
		{
			auto fileOf = [](const FGameTexture *t)
			{
				return t->Base != nullptr && fileSystem.ValidLump(t->Base->Lump)
				           ? fileSystem.GetLumpFileIndex(t->Base->Lump)
				           : -1;
			};
			Printf("Defining animation '%s' (texture %d, lump %d, file %d) to '%s' (texture %d, lump %d, "
			       "file %d)\n",
			       tf->Name.GetText(), first, tf->Base != nullptr ? tf->Base->Lump : -1, fileOf(tf),
			       tl->Name.GetText(), last, tl->Base != nullptr ? tl->Base->Lump : -1, fileOf(tl));
		}
		if (first == last)
		{
			Printf("Animation %s in ANIMATED has only one frame\n", firstname);
			continue;
		}
		// The range is stored from the lower id, with the direction kept apart. If the first name
		// is texture 12 and the last is 9, the entry covers 9 to 12, 4 frames, in descending
		// order.
		int low = first, high = last;
		uint8_t kind = ANIM_Ascend;
		if (last < first)
		{
			std::swap(low, high);
			kind = ANIM_Descend;
		}
		// Computed in 64 bits because the multiplication by 1000 could overflow 32. A speed of 8
		// tics gives 8000 / 35 = 228 ms.
		const int64_t ms = int64_t(int32_t(speed)) * 1000 / 35;
		if (FTexAnimEntry *anim =
		        AddRangeAnimation(low, high - low + 1, uint32_t(std::clamp<int64_t>(ms, 0, 0xFFFFFFFF)), 0))
			anim->Order = kind;
	}
}

// ---- ANIMDEFS ----

void FTextureAnimations::ParseAnimDefs()
{
	// FindLump continues from lastlump, so each ANIMDEFS lump is read in turn and a later one can
	// replace an animation of an earlier one.
	int lastlump = 0, lump;
	while ((lump = fileSystem.FindLump("ANIMDEFS", &lastlump)) >= 0)
		ParseAnimDefsLump(lump, 0);
}

// Reads one lump, statement by statement, and calls itself for includes. Depth is 0 for a lump
// found by ParseAnimDefs and grows by one with each level.
void FTextureAnimations::ParseAnimDefsLump(int lump, int depth)
{
	// Reset only at the top level, so that nested includes all draw on the same budget.
	if (depth == 0) AnimDefsIncludes = FIncludeBudget();
	FScriptScanner sc;
	OpenScannerLumpNum(sc, lump);
	while (sc.GetString())
	{
		if (sc.CurrentEquals("flat"))
			ReadAnimBlock(sc, int(ETextureUse::Flat));
		else if (sc.CurrentEquals("texture"))
			ReadAnimBlock(sc, int(ETextureUse::Wall));
		else if (sc.CurrentEquals("switch"))
			ReadSwitchBlock(sc);
		else if (sc.CurrentEquals("warp"))
			ReadWarp(sc, 1);
		else if (sc.CurrentEquals("warp2"))
			ReadWarp(sc, 2);
		else if (sc.CurrentEquals("canvastexture") || sc.CurrentEquals("cameratexture"))
			ReadCanvasBlock(sc);
		else if (sc.CurrentEquals("animatedDoor"))
			ReadDoorBlock(sc);
		else if (sc.CurrentEquals("skyoffset"))
		{
			sc.MustGetString();
			// Looked up before the number is read, since reading the next token replaces
			// TokenText.
			const int id = TexMan.CheckForTexture(sc.TokenText, ETextureUse::Wall, LookupFlags);
			sc.MustGetNumber();
			if (FGameTexture *tex = id >= 0 ? TexMan.GetGameTexture(id) : nullptr)
				tex->SkyOffset = int16_t(sc.Number);
		}
		else if (sc.CurrentEquals("firetexture"))
		{
			sc.MustGetString();
			const FString name = sc.TokenText;
			sc.MustGetStringName("tics");
			sc.MustGetFloat();
			const uint32_t period = TicsToMs(sc.Float);
			FireTexture *fire = new FireTexture;
			// Owned here until the colours are read: a script error among them frees it.
			std::unique_ptr<FGameTexture> owner(new FGameTexture(fire, name.GetText()));
			FGameTexture *tex = owner.get();
			tex->UseType = ETextureUse::Wall;
			tex->NoDecals = true;
			// Decals are off unless this word follows the tics directly, before the first colour.
			if (sc.CheckString("allowdecals")) tex->NoDecals = false;
			TDynArray<uint32_t> colors;
			for (;;)
			{
				uint32_t color;
				if (sc.CheckString("color"))
				{
					int c[4];
					for (int &v : c)
					{
						sc.MustGetNumber();
						// Only the low byte counts, so 256 becomes 0.
						v = sc.Number & 255;
					}
					// The numbers come as red, green, blue and alpha, and alpha goes on top: 255
					// 128 0 255 packs to 0xFFFF8000.
					color = (uint32_t(c[3]) << 24) | (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) |
					        uint32_t(c[2]);
					// Only an alpha strictly between 0 and 255 marks the texture translucent;
					// fully clear and fully solid colours do not.
					if (c[3] >= 1 && c[3] <= 254) fire->Translucent = 1;
				}
				else if (sc.CheckString("palette"))
				{
					sc.MustGetNumber();
					const uint32_t c = GamePalette.BaseColors[sc.Number & 255] & 0xFFFFFF;
					// Palette black becomes fully transparent, and any other palette colour is
					// made solid.
					color = c == 0 ? 0 : (c | 0xFF000000u);
				}
				else
				{
					break;
				}
				// Checked before the push, so 256 colours are accepted and the next one is an
				// error.
				if (colors.Size() >= 256) sc.ScriptError("Too many colors specified!");
				colors.Push(color);
			}
			fire->SetPalette(colors);
			// The clock keeps the plain pointer and the next statement hands ownership to the
			// texture manager. Nothing between here and there may throw a script error.
			FireClocks.Push(FFireClock{period, 0, tex});
			TexMan.AddGameTexture(owner.release());
		}
		else if (sc.CurrentEquals("#include"))
		{
			sc.MustGetString();
			const int included = fileSystem.CheckNumForFullName(sc.TokenText, true);
			if (included < 0) sc.ScriptError("Lump '%s' not found", sc.TokenText);
			// Including deeper than this is a loop or a mistake; either way it would never end.
			if (depth + 1 >= MaxIncludeDepth) sc.ScriptError("Too many nested includes");
			AnimDefsIncludes.Take(sc, sc.TokenText);
			ParseAnimDefsLump(included, depth + 1);
		}
		else
		{
			sc.ScriptError("Bad syntax.");
		}
	}
}

// cameratexture name width height [hdr] [fit w h] [WorldPanning], and canvastexture the same.
void FTextureAnimations::ReadCanvasBlock(FScriptScanner &sc)
{
	sc.MustGetString();
	const FString name = sc.TokenText;
	sc.MustGetNumber();
	// Clamped to what the 16-bit size fields of FCanvasTexture can hold.
	const int width = std::clamp(sc.Number, 1, 65535);
	sc.MustGetNumber();
	const int height = std::clamp(sc.Number, 1, 65535);
	// Remembered now because the optional words after the sizes may lie on other lines, and the
	// warning should name this one.
	const int sizeLine = sc.Line;
	const bool hdr = sc.CheckString("hdr");
	int fitWidth = 0, fitHeight = 0;
	if (sc.CheckString("fit"))
	{
		sc.MustGetNumber();
		fitWidth = std::max(sc.Number, 1);
		sc.MustGetNumber();
		fitHeight = std::max(sc.Number, 1);
	}
	// The whole statement is read before the size is judged, so a refused canvas leaves no words
	// behind for the next statement.
	const bool worldPanning = sc.CheckString("WorldPanning");
	// A canvas is drawn into every frame it is seen, so one past the largest picture would
	// ask for gigabytes; the statement is skipped and the name keeps what it had.
	if (!imageformat::SizeIsSane(width, height))
	{
		sc.ScriptWarning(sizeLine,
		                 "canvas texture '%s' of %d x %d is past the largest picture (%d texels a "
		                 "side, %d MB of texels)",
		                 name.GetText(), width, height, int(imageformat::MaxPictureSide),
		                 int(imageformat::MaxPictureBytes >> 20));
		return;
	}
	const int old =
	    TexMan.CheckForTexture(name.GetText(), ETextureUse::Flat, LookupFlags | TEXMAN_ShortNameOnly);
	FCanvasTexture *canvas = new FCanvasTexture(width, height);
	FGameTexture *tex = new FGameTexture(canvas, name.GetText());
	tex->UseType = ETextureUse::Wall;
	float dw = float(width), dh = float(height);
	if (FGameTexture *existing = old >= 0 ? TexMan.GetGameTexture(old) : nullptr)
	{
		// A canvas that takes an existing texture's place keeps its display size and use type, so
		// surfaces using it look the same size. These are read before ReplaceTexture puts the new
		// texture in the slot.
		dw = existing->DisplayWidth;
		dh = existing->DisplayHeight;
		tex->UseType = existing->UseType;
		TexMan.ReplaceTexture(old, tex);
	}
	else
	{
		TexMan.AddGameTexture(tex);
	}
	if (hdr) canvas->HDR = true;
	// An explicit fit size wins over both the pixel size and the size of the replaced texture.
	if (fitWidth > 0)
	{
		dw = float(fitWidth);
		dh = float(fitHeight);
	}
	if (worldPanning) tex->Flags |= GTexf_WorldPanning;
	// The aspect follows the displayed shape, not the pixels: a 256 x 128 canvas fitted to 64 x 64
	// gets 1.
	canvas->Aspect = dw / dh;
	tex->SetDisplaySize(dw, dh);
}

// Reads one flat or texture statement and defines at most one animation. A missing texture does
// not stop the reading: the clauses are still consumed with id below zero, and their results are
// dropped.
void FTextureAnimations::ReadAnimBlock(FScriptScanner &sc, int usetypeValue)
{
	const ETextureUse usetype = ETextureUse(usetypeValue);
	bool optional = false;
	sc.MustGetString();
	if (sc.CurrentEquals("optional"))
	{
		optional = true;
		sc.MustGetString();
	}
	const FString name = sc.TokenText;
	const int id = TexMan.CheckForTexture(name.GetText(), usetype, LookupFlags);
	FGameTexture *base = id > 0 ? TexMan.GetGameTexture(id) : nullptr;
	if (id >= 0)
	{
		if (base != nullptr) base->NoDecals = true;
		// Optional excuses only a missing base texture. Once that is found, an unknown frame name
		// is an error again.
		optional = false;
	}
	else if (!optional)
	{
		PrintfEx(200, "ANIMDEFS: Can't find %s\n", name.GetText());
	}

	bool sawRange = false, sawPic = false, sawRandom = false, sawOscillate = false;
	int kind = -1;
	TDynArray<FTexAnimStep> frames;
	FTexAnimEntry *made = nullptr;

	auto ReadFrameTexture = [&]() -> int
	{
		sc.MustGetString();
		// A number counts from the base texture starting at 1: with the base at id 40, pic 3 means
		// id 42. Other text is looked up as a texture name.
		if (IsNumericString(sc.TokenText))
			return TexMan.OffsetId(id, int(strtol(sc.TokenText, nullptr, 10)) - 1);
		const int pic = TexMan.CheckForTexture(sc.TokenText, usetype, LookupFlags);
		if (pic < 0 && !optional) sc.ScriptError("Unknown texture %s", sc.TokenText);
		return pic;
	};
	auto ReadFrameDuration = [&](uint32_t &min, uint32_t &max)
	{
		if (sc.CheckString("tics"))
		{
			sc.MustGetFloat();
			min = max = TicsToMs(sc.Float);
		}
		else if (sc.CheckString("rand"))
		{
			sc.MustGetFloat();
			min = TicsToMs(sc.Float);
			sc.MustGetFloat();
			max = TicsToMs(sc.Float);
			// The two random limits may be given in either order; sorting them keeps max - min
			// from wrapping round in unsigned arithmetic.
			if (max < min) std::swap(min, max);
		}
		else
		{
			sc.ScriptError("Must specify a duration for animation frame");
		}
	};

	auto ReadPicClause = [&]
	{
		const int pic = ReadFrameTexture();
		uint32_t min = 0, max = 0;
		ReadFrameDuration(min, max);
		// The step stores the spread and not the upper limit: limits of 100 and 150 ms become
		// MinMs 100 and RandMs 50.
		if (id > 0) frames.Push(FTexAnimStep{min, max - min, pic});
	};
	auto ReadRangeClause = [&]
	{
		const int end = ReadFrameTexture();
		uint32_t min = 0, max = 0;
		ReadFrameDuration(min, max);
		// A range with a missing end, or one that ends where it starts, is dropped without an
		// error.
		if (id < 0 || end < 0 || end == id) return;
		FGameTexture *endtex = TexMan.GetGameTexture(end);
		if (endtex != nullptr && endtex->Name.IsEmpty())
			sc.ScriptError("You cannot use \"range\" for long texture names.");
		int low = id, high = end;
		uint8_t order = ANIM_Ascend;
		if (end < id)
		{
			// With a backward range the end texture becomes the entry's target, and
			// SpreadDecalFlags copies the target's setting to the rest, so it must carry the base
			// texture's flag.
			if (endtex != nullptr && base != nullptr) endtex->NoDecals = base->NoDecals;
			std::swap(low, high);
			order = ANIM_Descend;
		}
		made = AddRangeAnimation(low, high - low + 1, min, max - min);
		// AddRangeAnimation may refuse the range; made then stays null and the code after the loop
		// leaves it alone.
		if (made != nullptr) made->Order = order;
	};

	while (sc.GetString())
	{
		if (sc.CurrentEquals("allowdecals"))
		{
			if (base != nullptr) base->NoDecals = false;
		}
		else if (sc.CurrentEquals("Oscillate"))
		{
			if (sawRandom)
				sc.ScriptError("You cannot use \"random\" and \"oscillate\" together in a single animation.");
			sawOscillate = true;
			// Only noted here, because the word may come before the range or pic clauses that
			// create the entry.
			kind = ANIM_BounceUp;
		}
		else if (sc.CurrentEquals("Random"))
		{
			if (sawOscillate)
				sc.ScriptError("You cannot use \"random\" and \"oscillate\" together in a single animation.");
			sawRandom = true;
			kind = ANIM_Shuffle;
		}
		else if (sc.CurrentEquals("range"))
		{
			if (id >= 0 && base != nullptr && base->Name.IsEmpty())
				sc.ScriptError("You cannot use \"range\" for long texture names.");
			if (sawPic)
				sc.ScriptError("You cannot use \"pic\" and \"range\" together in a single animation.");
			if (sawRange) sc.ScriptError("You can only use one \"range\" per animation.");
			sawRange = true;
			ReadRangeClause();
		}
		else if (sc.CurrentEquals("notrim"))
		{
			if (id < 1) sc.ScriptError("NoTrim: %s is not a sprite", sc.TokenText);
			if (base == nullptr) sc.ScriptError("NoTrim: %s not found", sc.TokenText);
			base->Flags |= GTexf_NoTrim;
		}
		else if (sc.CurrentEquals("pic"))
		{
			if (sawRange)
				sc.ScriptError("You cannot use \"pic\" and \"range\" together in a single animation.");
			sawPic = true;
			ReadPicClause();
		}
		else
		{
			// The word belongs to the next statement, so it is put back for ParseAnimDefsLump.
			sc.UnGet();
			break;
		}
	}
	if (frames.Size() > 0 && id > 0)
	{
		if (frames.Size() < 2) sc.ScriptError("Animation needs at least 2 frames");
		made = AddListAnimation(id, frames);
	}
	if (made != nullptr && kind >= 0)
	{
		// Now that the entry exists, its order is set. Oscillate on a backward range becomes a
		// downward bounce; otherwise the noted kind replaces the order as it is.
		if (made->Order == ANIM_Descend && kind == ANIM_BounceUp)
			made->Order = ANIM_BounceDown;
		else
			made->Order = uint8_t(kind);
	}
}

void FTextureAnimations::ReadWarp(FScriptScanner &sc, int kind)
{
	ETextureUse type = ETextureUse::Wall;
	sc.MustGetString();
	if (sc.CurrentEquals("flat"))
		type = ETextureUse::Flat;
	else if (sc.CurrentEquals("texture"))
		type = ETextureUse::Wall;
	else
		sc.ScriptError("Bad syntax.");
	sc.MustGetString();
	const int id = TexMan.CheckForTexture(sc.TokenText, type, LookupFlags);
	FGameTexture *tex = id >= 1 ? TexMan.GetGameTexture(id) : nullptr;
	if (tex != nullptr && tex->Name.IsEmpty())
		sc.ScriptError("You cannot use \"warp\" for long texture names.");
	// The speed and "allowdecals" belong to the statement also when its texture is missing (a
	// warp for another game's flat): left behind, they would be read as the next statement.
	const bool hasSpeed = sc.CheckFloat();
	const double speed = sc.Float;
	const bool allowDecals = sc.CheckString("allowdecals");
	// Returns only after the optional words have been consumed.
	if (tex == nullptr) return;
	// The first warp a texture gets stays; a later statement can still change its speed and
	// decals.
	if (tex->WarpEffect == 0) tex->WarpEffect = uint8_t(kind);
	// The speed is the shader speed, so both renderers move the warp at it.
	if (hasSpeed) tex->ShaderSpeed = float(speed);
	tex->NoDecals = !allowDecals;
}

// Gives each later member of a range the decal setting of its first texture. It needs the finished
// table, as it copies the flags that stand when it is called. Lists are left out because their
// frames may be unrelated pictures.
void FTextureAnimations::SpreadDecalFlags()
{
	for (const FTexAnimEntry &anim : Animations)
	{
		if (anim.IsList) continue;
		const FGameTexture *base = TexMan.GetGameTexture(anim.Target);
		if (base == nullptr) continue;
		for (int k = 1; k < anim.FrameCount; k++)
			if (FGameTexture *frame = TexMan.GetGameTexture(TexMan.OffsetId(anim.Target, k)))
				frame->NoDecals = base->NoDecals;
	}
}

// ---- switches ----

void FTextureAnimations::LinkSwitchPair(FSwitchSide *on, FSwitchSide *off)
{
	// Takes ownership of both sides. Each keys on the texture a wall shows before the change and
	// points to the other for the way back.
	on->Partner = off;
	off->Partner = on;
	int oldOn = -1, oldOff = -1;
	// Searched from the end, so the newest earlier definition of each key is the one found.
	for (unsigned i = Switches.Size(); i-- > 0 && (oldOn < 0 || oldOff < 0);)
	{
		if (oldOn < 0 && Switches[i]->Key == on->Key)
		{
			oldOn = int(i);
			if (on->Key == off->Key) oldOff = int(i);
		}
		else if (oldOff < 0 && Switches[i]->Key == off->Key)
			oldOff = int(i);
	}
	// Only when both old sides belong to each other can they be deleted, since nothing else in the
	// table then points to them. The new pair takes their places.
	if (oldOn >= 0 && oldOff >= 0 && oldOn != oldOff && Switches[oldOn]->Partner == Switches[oldOff] &&
	    Switches[oldOff]->Partner == Switches[oldOn])
	{
		delete Switches[oldOn];
		delete Switches[oldOff];
		Switches[oldOn] = on;
		Switches[oldOff] = off;
		return;
	}
	// An old side whose partner stays in the table cannot be deleted, because that partner still
	// points to it. A key of -1 takes it out of reach of lookups for real textures.
	if (oldOn >= 0) Switches[oldOn]->Key = -1;
	if (oldOff >= 0) Switches[oldOff]->Key = -1;
	Switches.Push(on);
	Switches.Push(off);
}

void FTextureAnimations::InitSwitches()
{
	const int lump = fileSystem.CheckNumForName("SWITCHES");
	if (lump >= 0)
	{
		FileData data = fileSystem.ReadFile(lump);
		const uint8_t *p = data.bytes();
		// Records are 20 bytes: nine of off name, nine of on name and a two-byte number that ends
		// the list when it is 0. An incomplete record at the end is ignored.
		for (size_t at = 0; at + 20 <= data.size(); at += 20)
		{
			const uint8_t *rec = p + at;
			if ((rec[18] | (rec[19] << 8)) == 0) break;
			char offname[10] = {}, onname[10] = {};
			memcpy(offname, rec, 9);
			memcpy(onname, rec + 9, 9);
			if (strcasecmp(offname, onname) == 0)
			{
				Printf("Switch %s in SWITCHES has the same 'on' state\n", offname);
				continue;
			}
			const int offtex = TexMan.CheckForTexture(offname, ETextureUse::Wall, LookupFlags);
			const int ontex = TexMan.CheckForTexture(onname, ETextureUse::Wall, LookupFlags);
			if (offtex < 0 || ontex < 0) continue;
			FSwitchSide *on = new FSwitchSide, *off = new FSwitchSide;
			// The on side is found by the off texture, since that is what the wall shows when the
			// switch is used, and its step leads to the on texture. The off side is the reverse.
			on->Key = offtex;
			on->Steps.Push(FSwitchStep{0, 0, ontex});
			off->Key = ontex;
			off->Steps.Push(FSwitchStep{0, 0, offtex});
			LinkSwitchPair(on, off);
		}
	}
	Switches.ShrinkToFit();
	// Runs even without a SWITCHES lump, because pairs from ANIMDEFS are in the same table and
	// FindSwitch needs it in ascending key order. Pairs linked later would break that order.
	std::sort(Switches.begin(), Switches.end(),
	          [](const FSwitchSide *a, const FSwitchSide *b) { return a->Key < b->Key; });
}

FSwitchSide *FTextureAnimations::ReadSwitchPhase(FScriptScanner &sc, bool tolerateMissing)
{
	// Held until the state is complete: a script error on the way frees it.
	std::unique_ptr<FSwitchSide> side(new FSwitchSide);
	// An unknown picture only marks the state as unusable. Reading goes on to the end of the
	// state, so the scanner stops at the right word, and null is returned then.
	bool valid = true;
	while (sc.GetString())
	{
		if (sc.CurrentEquals("sound"))
		{
			sc.MustGetString();
			if (side->SoundId != 0) sc.ScriptError("Switch state already has a sound");
			side->SoundId = SoundService->FindSound(sc.TokenText);
		}
		else if (sc.CurrentEquals("pic"))
		{
			sc.MustGetString();
			const int pic = TexMan.CheckForTexture(sc.TokenText, ETextureUse::Wall, LookupFlags);
			if (pic < 0 && !tolerateMissing) valid = false;
			FSwitchStep step{0, 0, pic};
			if (sc.CheckString("tics"))
			{
				sc.MustGetNumber();
				step.Tics = uint16_t(std::clamp(sc.Number, 0, 65535));
			}
			else if (sc.CheckString("rand"))
			{
				sc.MustGetNumber();
				const int a = sc.Number;
				sc.MustGetNumber();
				const int b = sc.Number;
				step.Tics = uint16_t(std::clamp(std::min(a, b), 0, 65535));
				// Holds the number of possible values and not the difference: rand 4 10 gives Tics
				// 4 and ExtraTics 7. The limits may come in either order.
				step.ExtraTics = uint16_t(std::clamp(std::max(a, b) - std::min(a, b) + 1, 0, 65535));
			}
			else
			{
				sc.ScriptError("Must specify a duration for switch frame");
			}
			side->Steps.Push(step);
		}
		else
		{
			sc.UnGet();
			break;
		}
	}
	if (side->Steps.Size() == 0) sc.ScriptError("Switch state needs at least one frame");
	// Release hands the state to the caller; for an invalid one the unique_ptr frees it on return.
	return valid ? side.release() : nullptr;
}

void FTextureAnimations::ReadSwitchBlock(FScriptScanner &sc)
{
	// Zero means the switch is for any game, which is also what a statement without a game name
	// gets.
	int mask = 0;
	sc.MustGetString();
	if (sc.CurrentEquals("doom"))
	{
		mask = GAMETYPE_DOOM | GAMETYPE_CHEX;
		// An optional number after doom is consumed and not used.
		sc.CheckNumber();
	}
	else if (sc.CurrentEquals("heretic"))
		mask = GAMETYPE_HERETIC;
	else if (sc.CurrentEquals("hexen"))
		mask = GAMETYPE_HEXEN;
	else if (sc.CurrentEquals("strife"))
		mask = GAMETYPE_STRIFE;
	else if (!sc.CurrentEquals("any"))
		sc.UnGet();
	sc.MustGetString();
	const FString name = sc.TokenText;
	const int id = TexMan.CheckForTexture(name.GetText(), ETextureUse::Wall, LookupFlags);
	bool quest = false;
	// Both states are held until the pair is linked, so that a script error frees them.
	std::unique_ptr<FSwitchSide> on, off;
	bool sawOn = false, sawOff = false;
	while (sc.GetString())
	{
		if (sc.CurrentEquals("quest"))
			quest = true;
		else if (sc.CurrentEquals("on"))
		{
			if (sawOn) sc.ScriptError("Switch already has an on state");
			sawOn = true;
			on.reset(ReadSwitchPhase(sc, id < 0));
		}
		else if (sc.CurrentEquals("off"))
		{
			if (sawOff) sc.ScriptError("Switch already has an off state");
			sawOff = true;
			off.reset(ReadSwitchPhase(sc, id < 0));
		}
		else
		{
			sc.UnGet();
			break;
		}
	}
	// Tested after the whole block is consumed, so a switch for another game or with a missing
	// texture is skipped without upsetting the next statement.
	if (on == nullptr || id < 0 || (mask != 0 && !(mask & GameDefinitionService->GameType()))) return;
	// Without a usable off state the switch goes straight back to its base texture, with the sound
	// of the on state.
	if (off == nullptr)
	{
		off.reset(new FSwitchSide);
		off->Steps.Push(FSwitchStep{0, 0, id});
		off->SoundId = on->SoundId;
	}
	on->Key = id;
	// The off state starts from the picture the on state ends with, since that is what the wall
	// shows by then.
	off->Key = on->Steps.Last().Picture;
	// Equal keys would give both sides the same lookup texture, and FindSwitch could not tell them
	// apart.
	if (off->Key == id)
		sc.ScriptError("The on state for switch %s must end with a texture other than %s", name.GetText(),
		               name.GetText());
	on->IsQuest = off->IsQuest = quest;
	FSwitchSide *onside = on.release();
	LinkSwitchPair(onside, off.release());
}

// A binary search, valid only after InitSwitches has sorted the table. Returns null for a texture
// that is no switch.
FSwitchSide *FTextureAnimations::FindSwitch(int id)
{
	auto it = std::lower_bound(Switches.begin(), Switches.end(), id,
	                           [](const FSwitchSide *side, int key) { return side->Key < key; });
	return it != Switches.end() && (*it)->Key == id ? *it : nullptr;
}

// ---- animated doors ----

void FTextureAnimations::ReadDoorBlock(FScriptScanner &sc)
{
	sc.MustGetString();
	const int id = TexMan.CheckForTexture(sc.TokenText, ETextureUse::Wall, LookupFlags);
	FGameTexture *door = id >= 0 ? TexMan.GetGameTexture(id) : nullptr;
	if (door != nullptr) door->NoDecals = true;
	FDoorSequence seq{id, {}, NAME_None, NAME_None};
	while (sc.GetString())
	{
		if (sc.CurrentEquals("opensound"))
		{
			sc.MustGetString();
			seq.OpenSoundName = FName(sc.TokenText);
		}
		else if (sc.CurrentEquals("closesound"))
		{
			sc.MustGetString();
			seq.CloseSoundName = FName(sc.TokenText);
		}
		else if (sc.CurrentEquals("pic"))
		{
			sc.MustGetString();
			int pic;
			// Numbers count from the door texture, starting at 1, as in animation frames.
			if (IsNumericString(sc.TokenText))
				pic = TexMan.OffsetId(id, int(strtol(sc.TokenText, nullptr, 10)) - 1);
			else
			{
				pic = TexMan.CheckForTexture(sc.TokenText, ETextureUse::Wall, LookupFlags);
				// An unknown picture is an error only when the door texture itself exists;
				// otherwise the block is just read through and dropped at the end.
				if (pic < 0 && id >= 0) sc.ScriptError("Unknown texture %s", sc.TokenText);
			}
			seq.Pictures.Push(pic);
		}
		else if (sc.CurrentEquals("allowdecals"))
		{
			if (door != nullptr) door->NoDecals = false;
		}
		else
		{
			sc.UnGet();
			break;
		}
	}
	if (id >= 0) Doors.Push(std::move(seq));
}

// Searches in reading order, so the first definition wins when two name the same closed texture.
// The pointer leads into Doors and lasts only until that array changes.
FDoorSequence *FTextureAnimations::FindAnimatedDoor(int id)
{
	for (FDoorSequence &door : Doors)
		if (door.ClosedTexture == id) return &door;
	return nullptr;
}
