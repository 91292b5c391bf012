// Class replacements: a class that "replaces" another is spawned in its place. The links are set
// while class defaults are initialised; PClassInfo::GetReplacement and GetReplacee (declared with
// the class descriptor) follow them, together with the current skill's replacements and the
// level's event handlers.
#pragma once

#include "name.h"
#include "services/serviceslot.h"

class PClassInfo;

// Makes `cls` replace the actor class named `replaced`. None replaces nothing and succeeds;
// false when no actor class has that name.
bool SetReplacement(PClassInfo *cls, FName replaced);

// The current skill's replacement pairs, by class name (MAPINFO's skill definitions). Until the
// skills install theirs, FNullSkillReplacements answers that no skill is current.
class FSkillReplacements
{
public:
	virtual ~FSkillReplacements() = default;

	// The current skill's name; null when the skill index is outside the list of skills.
	virtual const char *CurrentSkillName() = 0;
	// The class name `cls` is replaced by on the current skill, or None.
	virtual FName GetReplacement(FName cls) = 0;
	// The class name that replaces into `cls` on the current skill (the reverse pair), or None.
	virtual FName GetReplacedBy(FName cls) = 0;
	// Set one direction of a pair; None removes it.
	virtual void SetReplacement(FName cls, FName replacement) = 0;
	virtual void SetReplacedBy(FName cls, FName replacee) = 0;
};

class FNullSkillReplacements : public FSkillReplacements
{
public:
	const char *CurrentSkillName() override { return nullptr; }
	FName GetReplacement(FName) override { return NAME_None; }
	FName GetReplacedBy(FName) override { return NAME_None; }
	void SetReplacement(FName, FName) override {}
	void SetReplacedBy(FName, FName) override {}
};

inline constinit FNullSkillReplacements NullSkillReplacements;
inline constinit TServiceSlot<FSkillReplacements> SkillReplacements{NullSkillReplacements};
