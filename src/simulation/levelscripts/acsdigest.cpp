// The scripts' part of the state digest: what the running scripts, the variable stores and the
// string pool hold, mixed in a fixed order, so that two runs that simulate alike give one value.
// Memory addresses never enter it: scripts go in run-list order, sparse arrays by element index.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "simulation/levelscripts/acsmodule.h"
#include "simulation/levelscripts/acsscript.h"
#include "simulation/levelscripts/acsstrings.h"
#include "simulation/levelscripts/levelscripts.h"
#include "simulation/records/levellocals.h"

namespace
{
	// FNV-1a over the four bytes of the value, low byte first.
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

	uint32_t MixValues(uint32_t hash, const int32_t *values, size_t count)
	{
		for (size_t i = 0; i < count; i++)
			hash = Mix(hash, values[i]);
		return hash;
	}

	uint32_t MixSparse(uint32_t hash, const ACSSparseArray &array)
	{
		std::vector<std::pair<int32_t, int32_t>> elements;
		TMapConstIterator<int32_t, int32_t> it(array);
		for (const ACSSparseArray::Pair *pair; it.Next(pair);)
			elements.emplace_back(pair->Key, pair->Value);
		std::sort(elements.begin(), elements.end());
		hash = Mix(hash, int32_t(elements.size()));
		for (const auto &[key, value] : elements)
			hash = Mix(Mix(hash, key), value);
		return hash;
	}
} // namespace

uint32_t ACS_StateDigest(FLevelLocals *level)
{
	FACSModuleSet *modules = ACS_FindLevelModules(level);
	DACSThinker *thinker = ACS_LevelThinker(level);
	// A level without modules or scripts adds nothing, so digests of maps without ACS stay as
	// they were.
	if ((modules == nullptr || modules->ModuleCount() == 0) && thinker == nullptr) return 0;
	uint32_t hash = 2166136261u;
	for (DLevelScript *s = thinker != nullptr ? thinker->Scripts : nullptr; s != nullptr; s = s->next)
	{
		hash = Mix(hash, s->scriptnum);
		hash = Mix(hash, int32_t(s->state));
		hash = Mix(hash, s->statedata);
		hash = Mix(hash, int32_t(s->pc));
		hash = Mix(hash, int32_t(s->localvars.size()));
		hash = MixValues(hash, s->localvars.data(), s->localvars.size());
	}
	for (unsigned m = 0; modules != nullptr && m < modules->ModuleCount(); m++)
	{
		const FACSModule *module = modules->GetModule(m);
		hash = MixValues(hash, module->MapVarValues, 128);
		for (const auto &array : module->OwnArrays)
			hash =
			    MixValues(Mix(hash, int32_t(array->Count())), array->Elements.data(), array->Elements.size());
	}
	hash = MixValues(hash, ACS_WorldVars, 256);
	hash = MixValues(hash, ACS_GlobalVars, 64);
	for (const ACSSparseArray &array : ACS_WorldArrays)
		hash = MixSparse(hash, array);
	for (const ACSSparseArray &array : ACS_GlobalArrays)
		hash = MixSparse(hash, array);
	// The pool by slot: which slots hold a text, and the text.
	for (uint32_t i = 0; i < GlobalACSStrings.Size(); i++)
	{
		const char *text = GlobalACSStrings.GetString(int32_t(0x7FF00000u | i));
		if (text == nullptr) continue;
		hash = Mix(hash, int32_t(i));
		for (const char *c = text; *c != 0; c++)
			hash = (hash ^ uint8_t(*c)) * 16777619u;
	}
	return hash;
}
