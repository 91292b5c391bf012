// The script natives of the current skill's properties and menu name, static natives of Object
// so that every script class calls them by their plain names.
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/gamedata/mapinfo/skills.h"

namespace
{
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

DEFINE_NATIVE_STATIC(DObject, G_SkillPropertyInt, Object_G_SkillPropertyInt);
DEFINE_NATIVE_STATIC(DObject, G_SkillPropertyFloat, Object_G_SkillPropertyFloat);
DEFINE_NATIVE_STATIC(DObject, G_SkillName, Object_G_SkillName);
