// Actions by which actor scripts talk to the player and change how an actor looks: centred and
// logged messages, sounds on named channels, render style and fading, sprite and rotation
// copying, earthquakes. Messages reach the status bar and sounds the sound engine through their
// services, which headless runs leave at their null forms.
#include <algorithm>
#include <cmath>

#include "simulation/scriptbindings/internal/actionsupport.h"
#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "simulation/world/earthquakes.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/utility/paths.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/fontservice.h"
#include "simulation/gamesound/soundstarts.h"
#include "framework/utility/services/statusbarservice.h"
#include "framework/utility/stringtable.h"

// The code below tests this variable for null before it reads or writes it, and falls back to 3
// seconds.
CVAR(Float, con_midtime, 3.0f, CVF_Archive, "seconds a centred message stays on the screen");

namespace
{
	// A text beginning with "$" names a string of the language tables.
	FString MessageText(const FString &text)
	{
		// The lookup comes before the unescaping, so escapes inside a language string are
		// converted as well. An empty text begins with the terminator and passes through as an
		// ordinary one.
		const char *raw = text.GetText();
		if (raw[0] == '$') raw = GStringTable.GetString(raw + 1);
		return UnescapeString(raw);
	}

	// Puts con_midtime back however the message is left.
	struct FMidTimeGuard
	{
		// The value is saved when the guard is made, so the guard has to come before any change to
		// con_midtime.
		float Saved = con_midtime != nullptr ? float(*con_midtime) : 3.0f;
		~FMidTimeGuard()
		{
			if (con_midtime != nullptr) *con_midtime = Saved;
		}
	};

	// MidPrintFont takes no duration, so the message's time is lent to con_midtime for the length
	// of the call. A time of 0 or less keeps the player's own setting.
	void MidPrint(const FString &text, double time, FName font, bool bold)
	{
		FMidTimeGuard guard;
		if (time > 0 && con_midtime != nullptr) *con_midtime = float(time);
		const FString message = MessageText(text);
		// A missing font name is passed as null, not as the text of the empty name.
		StatusBarService->MidPrintFont(message.GetText(), font != NAME_None ? font.GetChars() : nullptr,
		                               bold);
	}

	void Actor_A_Print(AActor *self, const FString &text, double time, FName font)
	{
		AActor *target = AActor::Checked(self->target);
		// Shown only to a player looking through this actor or through its target, so that a
		// monster's message can reach the player it is after.
		if (!self->CheckLocalView() && (target == nullptr || !target->CheckLocalView())) return;
		MidPrint(text, time, font, false);
	}

	// Has no view check: the message is put up whoever the local player is looking through.
	void Actor_A_PrintBold(AActor *, const FString &text, double time, FName font)
	{
		MidPrint(text, time, font, true);
	}

	// A "$" text is the string-table entry of that name; an undefined name shows the bare name.
	void Console_MidPrint(FFont *font, const FString &text, bool bold)
	{
		// Unlike MessageText this does not unescape, so the text reaches the status bar as the
		// script or the string table holds it.
		const char *raw = text.GetText();
		if (raw[0] == '$') raw = GStringTable.GetString(raw + 1);
		const FName fontname = font != nullptr ? FontService->FontName(font) : FName(NAME_None);
		StatusBarService->MidPrintFont(raw, fontname != NAME_None ? fontname.GetChars() : nullptr, bold);
	}

	// With local set, only the machine whose view is this actor prints the line. Otherwise it is
	// printed everywhere the action runs.
	void Actor_A_Log(AActor *self, const FString &text, bool local)
	{
		if (local && !self->CheckLocalView()) return;
		Printf("%s\n", MessageText(text).GetText());
	}

	void Actor_A_LogInt(AActor *self, int value, bool local)
	{
		if (local && !self->CheckLocalView()) return;
		Printf("%d\n", value);
	}

	void Actor_A_LogFloat(AActor *self, double value, bool local)
	{
		if (local && !self->CheckLocalView()) return;
		Printf("%g\n", value);
	}

	void Actor_A_SetMugshotState(AActor *self, const FString &state)
	{
		if (self->CheckLocalView()) StatusBarService->SetMugShotState(state.GetText(), false, false);
	}

	// ---- sounds ----

	// "Auto" 0, "Weapon" 1 ... "SoundSlot7" 7; other names are 0.
	int ChannelOfName(FName channel)
	{
		// The position in this table is the channel number, so the order must not change. It is
		// built once, on the first call.
		static const FName names[8] = {FName("Auto"),       FName("Weapon"),    FName("Voice"),
		                               FName("Item"),       FName("Body"),      FName("SoundSlot5"),
		                               FName("SoundSlot6"), FName("SoundSlot7")};
		for (int i = 0; i < 8; i++)
			if (names[i] == channel) return i;
		return 0;
	}

	constexpr int SoundLoopFlag = 256;

	void Actor_A_PlaySoundEx(AActor *self, int sound, FName channelname, bool looping, int attenuation)
	{
		const int channel = ChannelOfName(channelname);
		// An attenuation of -1 becomes 3.0, which fades fastest with distance, 1 and 2 become 0.0,
		// which does not fade at all, and any other value gives the normal 1.0.
		const double attn = attenuation == -1 ? 3.0 : (attenuation == 1 || attenuation == 2) ? 0.0 : 1.0;
		if (looping)
		{
			// A state that calls this again and again must not restart its loop each time, so a
			// sound already running on the channel is left alone.
			if (S_IsActorPlayingSound(self, channel, sound)) return;
			S_StartActorSound(self, channel, SoundLoopFlag, sound, 1.0, attn, 0, 0);
		}
		else
		{
			S_StartActorSound(self, channel, 0, sound, 1.0, attn, 0, 0);
		}
	}

	void Actor_A_StopSoundEx(AActor *self, FName channelname)
	{
		const int channel = ChannelOfName(channelname);
		// "Auto" and unknown names both give 0, and for those nothing is stopped.
		if (channel >= 1) S_StopActorSound(self, channel);
	}

	// ---- render style and fading ----

	// Not a number keeps the alpha there is: it would pass the clamp and stay.
	void SetClampedAlpha(AActor *self, double alpha)
	{
		if (!std::isnan(alpha)) self->Alpha = std::clamp(alpha, 0.0, 1.0);
	}

	void Actor_A_SetRenderStyle(AActor *self, double alpha, int style)
	{
		SetClampedAlpha(self, alpha);
		// The cast turns a negative style into a huge number, so one comparison refuses both ends:
		// -1 and 19 each fall back to entry 0.
		self->RenderStyle = LegacyRenderStyleTable[unsigned(style) < 19u ? style : 0];
	}

	void Actor_A_SetTranslucent(AActor *self, double alpha, int mode)
	{
		SetClampedAlpha(self, alpha);
		// Mode 0 takes entry 6 of the table, mode 2 takes entry 2, and all other modes take entry
		// 7.
		self->RenderStyle = LegacyRenderStyleTable[mode == 0 ? 6 : mode == 2 ? 2 : 7];
	}

	int Actor_GetRenderStyle(AActor *self)
	{
		// Compares the whole style and returns the first entry that matches. A style that equals
		// none of the 19 gives -1, which can happen once a fade has cleared one of its flags.
		for (int i = 0; i < 19; i++)
			if (LegacyRenderStyleTable[i] == self->RenderStyle) return i;
		return -1;
	}

	// The flag that draws a style fully opaque whatever the alpha: a fade must see its alpha.
	constexpr uint8_t StyleIgnoresAlpha = 2;
	constexpr int FadeRemove = 1, FadeClamp = 2;

	// A step of 0 means the default of 0.1. From 0.95 that gives 1.05, which is kept as it is
	// unless FadeClamp holds it at 1.0. FadeRemove acts only once 1.0 is reached.
	void Actor_A_FadeIn(AActor *self, double step, int flags)
	{
		// Refused before anything is changed, so a bad step leaves both the style and the alpha as
		// they were.
		if (!std::isfinite(step)) return;
		self->RenderStyle.Flags &= ~StyleIgnoresAlpha;
		if (step == 0) step = 0.1;
		const double alpha = self->Alpha + step;
		if (alpha >= 1.0)
		{
			self->Alpha = (flags & FadeClamp) ? 1.0 : alpha;
			if (flags & FadeRemove) self->SafeRemove();
		}
		else
		{
			self->Alpha = alpha;
		}
	}

	// The mirror of A_FadeIn, ending at 0: from 0.05 the default step gives -0.05, or 0.0 with
	// FadeClamp. Removal comes last, after the alpha has been stored.
	void Actor_A_FadeOut(AActor *self, double step, int flags)
	{
		if (!std::isfinite(step)) return;
		self->RenderStyle.Flags &= ~StyleIgnoresAlpha;
		if (step == 0) step = 0.1;
		const double alpha = self->Alpha - step;
		if (alpha <= 0.0)
		{
			self->Alpha = (flags & FadeClamp) ? 0.0 : alpha;
			if (flags & FadeRemove) self->SafeRemove();
		}
		else
		{
			self->Alpha = alpha;
		}
	}

	// Moves towards the target from either side. Here a step of 0 is taken literally and leaves
	// the alpha where it is.
	void Actor_A_FadeTo(AActor *self, double target, double step, int flags)
	{
		if (!AllFinite(target, step)) return;
		self->RenderStyle.Flags &= ~StyleIgnoresAlpha;
		double alpha = self->Alpha;
		// The step is cut off at the target: from 0.5 towards 0.55 with step 0.1 the result is
		// 0.55 itself. That is why the exact comparison at the end can recognise the arrival.
		if (target < alpha)
			alpha = std::max(alpha - step, target);
		else if (target > alpha)
			alpha = std::min(alpha + step, target);
		if (flags & FadeClamp) alpha = std::clamp(alpha, 0.0, 1.0);
		self->Alpha = alpha;
		if (alpha == target && (flags & FadeRemove)) self->SafeRemove();
	}

	// Flag 1 keeps the destination's sprite and 2 keeps its frame. With both set, or with source
	// and destination the same actor, nothing would be copied and the call returns false.
	bool Actor_A_CopySpriteFrame(AActor *self, int from, int to, int flags)
	{
		AActor *source = SelectFrom(self, from), *dest = SelectFrom(self, to);
		if (source == nullptr || dest == nullptr || source == dest || (flags & 3) == 3) return false;
		if (!(flags & 1)) dest->sprite = source->sprite;
		if (!(flags & 2)) dest->frame = source->frame;
		return true;
	}

	// Each of the four limits has a flag, 1, 2, 4 and 8 in the order of the parameters, that
	// leaves it unchanged, so a script can set one without knowing the others.
	bool Actor_A_SetVisibleRotation(AActor *self, double anglestart, double angleend, double pitchstart,
	                                double pitchend, int flags, int ptr)
	{
		AActor *mobj = SelectFrom(self, ptr);
		if (mobj == nullptr) return false;
		if (!(flags & 1)) mobj->VisibleStartAngle = float(anglestart);
		if (!(flags & 2)) mobj->VisibleEndAngle = float(angleend);
		if (!(flags & 4)) mobj->VisibleStartPitch = float(pitchstart);
		if (!(flags & 8)) mobj->VisibleEndPitch = float(pitchend);
		return true;
	}

	// ---- earthquakes ----

	void Actor_A_Quake(AActor *self, double intensity, int duration, double damrad, double tremrad, int sound)
	{
		// The calling actor is handed over as the source of the quake, and the script's plain
		// sound number is wrapped in its index type.
		StartQuake(self->Level, self, 0, intensity, duration, damrad, tremrad, FSoundIndex(sound));
	}

	// Passes everything on in StartQuakeEx's own order. Many neighbouring parameters are doubles,
	// so two swapped by mistake would still compile.
	void Actor_A_QuakeEx(AActor *self, double intensityX, double intensityY, double intensityZ, int duration,
	                     double damrad, double tremrad, int sound, int flags, double mulWaveX,
	                     double mulWaveY, double mulWaveZ, double falloff, int highpoint,
	                     double rollIntensity, double rollWave, double damageMultiplier,
	                     double thrustMultiplier, int damage)
	{
		StartQuakeEx(self->Level, self, 0, intensityX, intensityY, intensityZ, duration, damrad, tremrad,
		             FSoundIndex(sound), flags, mulWaveX, mulWaveY, mulWaveZ, falloff, highpoint,
		             rollIntensity, rollWave, damageMultiplier, thrustMultiplier, damage);
	}
} // namespace

DEFINE_NATIVE_STATIC_VM_ONLY(_Console, MidPrint, Console_MidPrint);
DEFINE_NATIVE_METHOD(AActor, A_Print, Actor_A_Print);
DEFINE_NATIVE_METHOD(AActor, A_PrintBold, Actor_A_PrintBold);
DEFINE_NATIVE_METHOD(AActor, A_Log, Actor_A_Log);
DEFINE_NATIVE_METHOD(AActor, A_LogInt, Actor_A_LogInt);
DEFINE_NATIVE_METHOD(AActor, A_LogFloat, Actor_A_LogFloat);
DEFINE_NATIVE_METHOD(AActor, A_SetMugshotState, Actor_A_SetMugshotState);
DEFINE_NATIVE_METHOD(AActor, A_PlaySoundEx, Actor_A_PlaySoundEx);
DEFINE_NATIVE_METHOD(AActor, A_StopSoundEx, Actor_A_StopSoundEx);
DEFINE_NATIVE_METHOD(AActor, A_SetRenderStyle, Actor_A_SetRenderStyle);
DEFINE_NATIVE_METHOD(AActor, A_SetTranslucent, Actor_A_SetTranslucent);
DEFINE_NATIVE_METHOD(AActor, GetRenderStyle, Actor_GetRenderStyle);
DEFINE_NATIVE_METHOD(AActor, A_FadeIn, Actor_A_FadeIn);
DEFINE_NATIVE_METHOD(AActor, A_FadeOut, Actor_A_FadeOut);
DEFINE_NATIVE_METHOD(AActor, A_FadeTo, Actor_A_FadeTo);
DEFINE_NATIVE_METHOD(AActor, A_CopySpriteFrame, Actor_A_CopySpriteFrame);
DEFINE_NATIVE_METHOD(AActor, A_SetVisibleRotation, Actor_A_SetVisibleRotation);
DEFINE_NATIVE_METHOD(AActor, A_Quake, Actor_A_Quake);
DEFINE_NATIVE_METHOD(AActor, A_QuakeEx, Actor_A_QuakeEx);
