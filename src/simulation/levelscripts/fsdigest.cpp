// FraggleScript's part of the state digest: the running scripts (number, save point, wait,
// trigger, run-time variables) in their list order, then the level script's own variables, mixed
// in a fixed order so that two runs that simulate alike give one value. Actors enter by their
// spawn order, never by address.
#include <cstdint>

#include "simulation/levelscripts/fsscript.h"
#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"

namespace
{
	// FNV-1a over the four bytes of the value, low byte first (as the ACS share mixes).
	uint32_t Mix(uint32_t hash, int32_t value)
	{
		uint32_t v = uint32_t(value);
		for (int i = 0; i < 4; i++)
		{
			hash = (hash ^ (v & 255)) * 16777619u;
			v >>= 8;
		}
		return hash;
	}

	uint32_t MixText(uint32_t hash, const char *text)
	{
		for (const char *c = text != nullptr ? text : ""; *c != 0; c++)
			hash = (hash ^ uint8_t(*c)) * 16777619u;
		return (hash ^ 0xFFu) * 16777619u;
	}

	// A live actor by its spawn order; none, or one being destroyed, as -1.
	uint32_t MixActor(uint32_t hash, AActor *actor)
	{
		if (actor == nullptr || actor->IsDestroyed()) return Mix(hash, -1);
		return Mix(hash, int32_t(actor->SpawnOrder));
	}

	uint32_t MixVariables(uint32_t hash, DFsVariable *const (&buckets)[FS_VARIABLESLOTS])
	{
		for (DFsVariable *bucket : buckets)
		{
			for (DFsVariable *v = bucket; v != nullptr; v = v->next)
			{
				hash = MixText(hash, v->name.GetText());
				hash = Mix(hash, v->type);
				switch (v->type)
				{
				case svt_string:
					hash = MixText(hash, v->string.GetText());
					break;
				case svt_mobj:
					hash = MixActor(hash, v->actor);
					break;
				case svt_pInt:
					hash = Mix(hash, v->intRef != nullptr ? *v->intRef : 0);
					break;
				case svt_pMobj:
					hash = MixActor(hash, v->mobjRef != nullptr ? *v->mobjRef : nullptr);
					break;
				case svt_function:
				case svt_linespec:
					break;
				default:
					hash = Mix(hash, v->value);
					break;
				}
			}
			hash = Mix(hash, 0x5EC7);
		}
		return hash;
	}
} // namespace

uint32_t FS_StateDigest(FLevelLocals *level)
{
	DFraggleThinker *thinker = FS_LevelThinker(level);
	// A level without scripts adds nothing, so the digests of other maps stay as they were.
	if (thinker == nullptr) return 0;
	uint32_t hash = 2166136261u;
	// The first record is the list's head, which runs nothing.
	for (DRunningScript *r = thinker->RunningScripts != nullptr ? thinker->RunningScripts->next : nullptr;
	     r != nullptr; r = r->next)
	{
		hash = Mix(hash, r->script != nullptr ? r->script->scriptnum : -2);
		hash = Mix(hash, r->save_point);
		hash = Mix(hash, r->wait_type);
		hash = Mix(hash, r->wait_data);
		hash = MixActor(hash, r->trigger);
		hash = MixVariables(hash, r->variables);
	}
	if (DFsScript *ls = thinker->LevelScript)
	{
		hash = MixActor(hash, ls->trigger);
		hash = MixVariables(hash, ls->variables);
	}
	// Map things the scripts reach by index, in map-thing order.
	hash = Mix(hash, int32_t(thinker->SpawnedThings.Size()));
	return hash;
}
