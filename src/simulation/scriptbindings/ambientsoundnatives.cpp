// The ambient sound things: an AmbientSound plays SNDINFO's $ambient of its first argument,
// looping, at random intervals or periodically, from where it stands. The script class keeps the
// countdown and the active flag; its tic and (de)activation are native here, over the ambient
// table SNDINFO fills. The intervals draw from a named generator, so that they
// replay with the game.
#include <algorithm>
#include <climits>

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/utility/random.h"
#include "simulation/gamesound/doomsoundengine.h"
#include "simulation/gamesound/soundstarts.h"
#include "simulation/records/actor.h"
#include "simulation/gamesound/sndinfo.h"

namespace
{
	FNamedRNG pr_ambient("AmbSound");

	enum
	{
		AMB_Random = 1,
		AMB_Periodic = 2,
		AMB_Continuous = 3,
	};

	// The script fields, found by name on the actor's class.
	template <class T> T *ScriptField(AActor *self, const char *name)
	{
		PSymbol *sym = self->GetClass()->FindSymbol(FName(name), true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		return reinterpret_cast<T *>(reinterpret_cast<uint8_t *>(self) + static_cast<PField *>(sym)->Offset);
	}

	int RandomInterval(const FAmbientSound &amb)
	{
		const uint32_t r = pr_ambient.GenRand32() >> 1;
		return amb.PeriodMin +
		       int((int64_t(amb.PeriodMax) - amb.PeriodMin) * int64_t(r) / (int64_t(1) << 31));
	}

	constexpr int ChannelLoop = 0x100;

	// An untyped ambient repeats its sound back to back: its period is the sound's length.
	int Period(const FAmbientSound &amb)
	{
		if (amb.PeriodMin != 0 || (amb.Type & AMB_Continuous) != 0) return amb.PeriodMin;
		return int(int64_t(S_GetSoundLength(amb.Sound)) * 35 / 1000);
	}

	void SetNextCheck(int32_t &next, const FAmbientSound &amb)
	{
		switch (amb.Type & AMB_Continuous)
		{
		case AMB_Continuous:
			next = INT_MAX;
			break;
		case AMB_Random:
			next = int32_t(std::min<int64_t>(INT_MAX, int64_t(next) + RandomInterval(amb)));
			break;
		default:
			next = int32_t(std::min<int64_t>(INT_MAX, int64_t(next) + Period(amb)));
			break;
		}
	}

	void Ambient_Tick(AActor *self)
	{
		self->Tick();
		if (self->IsDestroyed()) return;
		int32_t *next = ScriptField<int32_t>(self, "NextCheck");
		bool *active = ScriptField<bool>(self, "bActive");
		if (next == nullptr || active == nullptr) return;
		if (*next > 0 && --*next > 0) return;
		if (!*active) return;
		const FAmbientSound *amb = S_FindAmbient(self->args[0]);
		if (amb == nullptr) return;
		if (amb->Sound == 0)
		{
			self->Destroy();
			return;
		}
		const int percent = self->args[1] != 0 ? self->args[1] : 100;
		const float volume = std::clamp(float(percent / 100.0 * amb->Volume), 0.f, 1.f);
		const int loop = (amb->Type & AMB_Continuous) == AMB_Continuous ? ChannelLoop : 0;
		double mindist = self->args[2], maxdist = self->args[3];
		if ((mindist != 0 || maxdist != 0) && maxdist >= mindist)
		{
			if (self->args[4] >= 1)
			{
				mindist *= self->args[4];
				maxdist *= self->args[4];
			}
			S_SoundOnActorRanged(self, 4, uint32_t(loop), amb->Sound, volume, float(mindist), float(maxdist));
		}
		else
		{
			S_StartActorSound(self, 4, loop, amb->Sound, volume, amb->Attenuation, 0, 0);
		}
		SetNextCheck(*next, *amb);
	}

	void Ambient_Activate(AActor *self, AActor *activator)
	{
		self->Activate(activator);
		const FAmbientSound *amb = S_FindAmbient(self->args[0]);
		if (amb == nullptr)
		{
			self->Destroy();
			return;
		}
		int32_t *next = ScriptField<int32_t>(self, "NextCheck");
		bool *active = ScriptField<bool>(self, "bActive");
		if (next == nullptr || active == nullptr || *active) return;
		if (amb->Type & AMB_Continuous)
		{
			switch (amb->Type & AMB_Continuous)
			{
			case AMB_Continuous:
				*next = 1;
				break;
			case AMB_Random:
				*next = RandomInterval(*amb);
				break;
			default:
				*next = amb->PeriodMin;
				break;
			}
			*active = true;
			return;
		}
		// An untyped ambient repeats its sound back to back.
		if (amb->Sound == 0)
		{
			self->Destroy();
			return;
		}
		*next = 0;
		*active = true;
	}

	void Ambient_Deactivate(AActor *self, AActor *activator)
	{
		self->Deactivate(activator);
		bool *active = ScriptField<bool>(self, "bActive");
		if (active == nullptr || !*active) return;
		*active = false;
		const FAmbientSound *amb = S_FindAmbient(self->args[0]);
		if (amb != nullptr && (amb->Type & AMB_Continuous) == AMB_Continuous) S_StopActorSound(self, 4);
	}

	void Ambient_MarkAmbientSounds(AActor *self)
	{
		if (const FAmbientSound *amb = S_FindAmbient(self->args[0])) S_MarkSoundUsed(amb->Sound);
	}
} // namespace

DEFINE_NATIVE_METHOD_VM_ONLY(AAmbientSound, Tick, Ambient_Tick);
DEFINE_NATIVE_METHOD_VM_ONLY(AAmbientSound, Activate, Ambient_Activate);
DEFINE_NATIVE_METHOD_VM_ONLY(AAmbientSound, Deactivate, Ambient_Deactivate);
DEFINE_NATIVE_METHOD(AAmbientSound, MarkAmbientSounds, Ambient_MarkAmbientSounds);
