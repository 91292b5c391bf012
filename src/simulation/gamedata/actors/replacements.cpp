// Following replacement links: class links transitively, a skill's replacement once, and the
// event handlers' answers on the way.
#include "simulation/gamedata/actors/replacements.h"

#include "simulation/gamedata/actors/actorinfo.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/services/eventhandlerservice.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/mapinfo/skills.h"

namespace
{
	bool IsActorClass(const PClassInfo *cls)
	{
		PClassInfo *actor = GetActorBaseClass();
		return cls != nullptr && actor != nullptr && cls->IsDescendantOf(actor);
	}

	// The skill whose replacements apply: the `skill` CVar's entry of the skill list, none when
	// the index is outside it.
	SkillInfo *ReplacingSkill()
	{
		// Named once: every spawn asks.
		static const FName nameSkill("skill");
		FBaseCVar *var = FindConsoleVariable(nameSkill);
		const int index = var != nullptr ? var->GetValueAs(CVAR_Int).Int : 0;
		if (index < 0 || unsigned(index) >= SkillInfos.Size()) return nullptr;
		return &SkillInfos[index];
	}

	// The class the current skill's replacement names, or null when it names none. A name that
	// is no class at all is reported and the pair dropped from the skill in both directions;
	// `forward` tells which direction was asked.
	PClassInfo *SkillReplacementClass(PClassInfo *cls, bool forward)
	{
		SkillInfo *skill = ReplacingSkill();
		if (skill == nullptr) return nullptr;
		const FName other =
		    forward ? skill->GetReplacement(cls->TypeName) : skill->GetReplacedBy(cls->TypeName);
		if (other == NAME_None) return nullptr;
		PClassInfo *found = PClassInfo::FindClass(other);
		if (found == nullptr)
		{
			if (forward)
			{
				Printf("Warning: incorrect actor name in definition of skill %s: \nclass %s is replaced by "
				       "non-existent class %s\nSkill replacement will be ignored for this actor.\n",
				       skill->Name.GetChars(), cls->GetTypeName(), other.GetChars());
				skill->SetReplacement(cls->TypeName, NAME_None);
				skill->SetReplacedBy(other, NAME_None);
			}
			else
			{
				Printf("Warning: incorrect actor name in definition of skill %s: \nnon-existent class %s is "
				       "replaced by class %s\nSkill replacement will be ignored for this actor.\n",
				       skill->Name.GetChars(), other.GetChars(), cls->GetTypeName());
				skill->SetReplacedBy(cls->TypeName, NAME_None);
				skill->SetReplacement(other, NAME_None);
			}
			return nullptr;
		}
		// A class that is no actor cannot be spawned in the actor's place: the skill's pair is
		// ignored and the class links still apply.
		return IsActorClass(found) ? found : nullptr;
	}
} // namespace

bool SetReplacement(PClassInfo *cls, FName replaced)
{
	if (replaced == NAME_None) return true;
	PClassInfo *target = PClassInfo::FindClass(replaced);
	ActorInfo *info = cls != nullptr ? cls->GetActorInfo() : nullptr;
	if (!IsActorClass(target) || info == nullptr) return false;
	ActorInfo *targetinfo = target->GetActorInfo();
	if (targetinfo == nullptr) return false;
	targetinfo->Replacement = cls;
	info->Replacee = target;
	return true;
}

PClassInfo *PClassInfo::GetReplacement(FLevelLocals *level, bool lookskill)
{
	ActorInfo *info = GetActorInfo();
	if (info == nullptr) return this;
	PClassInfo *skillclass = lookskill ? SkillReplacementClass(this, true) : nullptr;
	PClassInfo *replacement = info->Replacement;
	if (level != nullptr && EventHandlerService->CheckReplacement(level, this, replacement))
		return replacement != nullptr ? replacement : this;
	if (replacement == nullptr && skillclass == nullptr) return this;

	// The link is cut while the chain is followed, so that a chain leading back here ends here.
	PClassInfo *const saved = info->Replacement;
	info->Replacement = nullptr;
	PClassInfo *candidate = skillclass != nullptr ? skillclass : replacement;
	PClassInfo *result = this;
	try
	{
		result = candidate->GetReplacement(level, false);
	}
	catch (...)
	{
		info->Replacement = saved;
		throw;
	}
	info->Replacement = saved;
	return result;
}

PClassInfo *PClassInfo::GetReplacee(FLevelLocals *level, bool lookskill)
{
	ActorInfo *info = GetActorInfo();
	if (info == nullptr) return this;
	PClassInfo *skillclass = lookskill ? SkillReplacementClass(this, false) : nullptr;
	PClassInfo *replacee = info->Replacee;
	if (level != nullptr && EventHandlerService->CheckReplacee(level, replacee, this))
		return replacee != nullptr ? replacee : this;
	if (replacee == nullptr && skillclass == nullptr) return this;

	PClassInfo *const saved = info->Replacee;
	info->Replacee = nullptr;
	PClassInfo *candidate = skillclass != nullptr ? skillclass : replacee;
	PClassInfo *result = this;
	try
	{
		result = candidate->GetReplacee(level, false);
	}
	catch (...)
	{
		info->Replacee = saved;
		throw;
	}
	info->Replacee = saved;
	return result;
}
