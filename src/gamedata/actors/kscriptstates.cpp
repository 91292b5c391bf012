// State blocks of KScript actor classes: labels, state lines and jumps into the class's state
// builder, the actions of the states as direct calls or anonymous functions, and the finishing of
// every actor class of the lump.
#include "actorinfo.h"
#include "dobjtype.h"
#include "engineerrors.h"
#include "kccdoomcompiler.h"
#include "loadactors.h"
#include "states.h"

void KCCDoomCompiler::CompileStates()
{
	for (ClassEntry *entry : ClassEntries)
	{
		PClassInfo *cls = ClassOfEntry(entry);
		if (cls == nullptr) continue;
		if (!IsActorClass(cls))
		{
			if (entry->StateList.Size() > 0)
				Error(entry->ClassDefinition, "%s: States can only be defined for actors.",
				      cls->GetTypeName());
			continue;
		}
		// Without defaults the class failed earlier, with its own error.
		if (cls->Defaults == nullptr) continue;
		// A class that skips its parent's states starts from the base actor class's labels.
		const ActorInfo *info = cls->GetActorInfo();
		PClassInfo *statesfrom =
		    info != nullptr && info->SkipSuperUsed ? GetActorBaseClass() : cls->ParentClass;
		FStateDefinitions statedef;
		statedef.MakeStateDefines(IsActorClass(statesfrom) ? statesfrom : nullptr);
		try
		{
			FinalizeClass(cls, statedef);
		}
		catch (const CRecoverableError &err)
		{
			Error(entry->ClassDefinition, "%s", err.what());
		}
	}
}
