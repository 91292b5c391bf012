// The few engine calls the base archive's add-on library is written over: entering a state by
// script, whether an object has been destroyed (a script still holding a pointer to one must
// leave it alone), and the current skill's properties.
#include "actor.h"
#include "dobject.h"
#include "nativebinder.h"
#include "skills.h"
#include "states.h"

namespace
{
	bool Actor_SetState(AActor *self, FState *state, bool nofunction)
	{
		return self->SetState(state, nofunction);
	}

	bool Object_IsDestroyed(DObject *self)
	{
		return self->IsDestroyed();
	}

	int Object_G_SkillPropertyInt(int property)
	{
		return G_SkillPropertyInt(property);
	}

	double Object_G_SkillPropertyFloat(int property)
	{
		return G_SkillPropertyFloat(property);
	}

	FString Object_G_SkillName()
	{
		return G_SkillName();
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, SetState, Actor_SetState);
DEFINE_NATIVE_METHOD(DObject, IsDestroyed, Object_IsDestroyed);
DEFINE_NATIVE_STATIC(DObject, G_SkillPropertyInt, Object_G_SkillPropertyInt);
DEFINE_NATIVE_STATIC(DObject, G_SkillPropertyFloat, Object_G_SkillPropertyFloat);
DEFINE_NATIVE_STATIC(DObject, G_SkillName, Object_G_SkillName);
