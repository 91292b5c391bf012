// Following replacement links: class links transitively, a skill's replacement once, and the
// event handlers' answers on the way.
#include "replacements.h"

#include "actorinfo.h"
#include "dobjtype.h"
#include "services/eventhandlerservice.h"
#include "printf.h"

namespace
{
	bool IsActorClass(const PClassInfo *cls)
	{
		PClassInfo *actor = GetActorBaseClass();
		return cls != nullptr && actor != nullptr && cls->IsDescendantOf(actor);
	}

	// The class a skill's replacement names, or null when the skill names none. A name that is
	// no class at all is reported and the pair dropped from the skill; `forward` tells which
	// direction was asked, for the message and for which pair to drop.
	PClassInfo *SkillReplacementClass(PClassInfo *cls, bool forward)
	{
		const char *skill = SkillReplacements->CurrentSkillName();
		if (skill == nullptr) return nullptr;
		const FName other = forward ? SkillReplacements->GetReplacement(cls->TypeName)
		                            : SkillReplacements->GetReplacedBy(cls->TypeName);
		if (other == NAME_None) return nullptr;
		PClassInfo *found = PClassInfo::FindClass(other);
		if (found == nullptr)
		{
			if (forward)
			{
				Printf("Warning: incorrect actor name in definition of skill %s: \nclass %s is replaced by "
				       "non-existent class %s\nSkill replacement will be ignored for this actor.\n",
				       skill, cls->GetTypeName(), other.GetChars());
				SkillReplacements->SetReplacement(cls->TypeName, NAME_None);
				SkillReplacements->SetReplacedBy(other, NAME_None);
			}
			else
			{
				Printf("Warning: incorrect actor name in definition of skill %s: \nnon-existent class %s is "
				       "replaced by class %s\nSkill replacement will be ignored for this actor.\n",
				       skill, other.GetChars(), cls->GetTypeName());
				SkillReplacements->SetReplacedBy(cls->TypeName, NAME_None);
				SkillReplacements->SetReplacement(other, NAME_None);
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
