// The actor load driver: ParseScripts over the KSCRIPT lumps, the build of the queued functions,
// the per-class checks after loading and the hand-off to the services that need the class list.
#include "loadactors.h"

#include "actorflagdefs.h"
#include "c_cvars.h"
#include "dobjtype.h"
#include "engineerrors.h"
#include "filesystem.h"
#include "i_time.h"
#include "kccdoomcompiler.h"
#include "kscriptparse.h"
#include "printf.h"
#include "services/gamesessionservice.h"
#include "sourcelocation.h"
#include "symbols.h"
#include "vmbuilder.h"
#include "enginenatives.h"

CVAR(Bool, strictdecorate, false, 0, "strict checking of actor definitions");

TDynArray<PClassInfo *> AllActorClasses;

namespace
{
	// Progress and timing lines stay quiet in a batch ("-errorlog") start-up.
	bool Quiet()
	{
		return GameSessionService->StartupMessagesSuppressed();
	}

	// Keeps the strict-declaration switch for the script compile and restores the DECORATE
	// setting however the compile ends.
	struct FStrictScripts
	{
		FStrictScripts() { ScriptStrictDeclarations = true; }
		~FStrictScripts() { ScriptStrictDeclarations = strictdecorate; }
	};

	// A placeholder made by a forward reference and never defined: an optional one becomes a plain
	// actor with a warning, any other is an error.
	void CheckPlaceholder(PClassInfo *cls, PClassInfo *actor)
	{
		if (cls->bOptional)
		{
			Printf("\034I"
			       "Class %s referenced but not defined\n",
			       cls->GetTypeName());
			ScriptWarningCount++;
			cls->ParentClass = actor;
			cls->Size = actor->Size;
		}
		else
		{
			Printf("\034G"
			       "Class %s referenced but not defined\n",
			       cls->GetTypeName());
			ScriptErrorCount++;
		}
	}

	void CheckActorClasses()
	{
		PClassInfo *actor = FindActorBaseClass();
		if (actor == nullptr) return;
		for (unsigned i = PClassInfo::AllClasses.Size(); i-- > 0;)
		{
			PClassInfo *cls = PClassInfo::AllClasses[i];
			if (!cls->IsDescendantOf(actor)) continue;
			if (cls->IsPlaceholder())
			{
				CheckPlaceholder(cls, actor);
				continue;
			}
			// A class without a defaults object ("No ActorInfo defined for class '%s'") is an
			// error once the compiler creates actor defaults.
		}
	}
} // namespace

int ParseScripts()
{
	int count = 0;
	int lastLump = 0;
	int lump;
	while ((lump = fileSystem.FindLump("KSCRIPT", &lastLump)) != -1)
	{
		SyntaxTree tree;
		PNamespace *space = KScript_ParseLumps(lump, &tree);
		PSymbolTable declared;
		int errors;
		{
			// The compiler starts both counters afresh; the warnings of earlier lumps add up.
			const int warnings = ScriptWarningCount;
			KCCDoomCompiler compiler(tree, &declared, &space->Symbols, lump, tree.LanguageVersion);
			ScriptWarningCount += warnings;
			errors = compiler.Compile();
		}
		FString path = fileSystem.GetLumpFullPath(lump);
		if (errors > 0)
		{
			ThrowRecoverableError("%d errors, %d warnings while compiling %s", errors, ScriptWarningCount,
			                      path.GetText());
		}
		if (ScriptWarningCount > 0)
			Printf("\034I"
			       "%d warnings while compiling %s\n",
			       ScriptWarningCount, path.GetText());
		count++;
	}
	return count;
}

void LoadActors()
{
	if (!Quiet()) Printf("LoadActors: Load actor definitions.\n");

	const double start = I_CycleSeconds();
	ScriptErrorCount = 0;
	ScriptWarningCount = 0;
	{
		FStrictScripts strict;
		ParseScripts();
	}
	// The actor class's "b" + flag fields exist before any body resolves a flag name.
	DeclareFlagFields();
	// DECORATE lumps are parsed here, once the DECORATE reader exists.
	FunctionBuildList.Build();
	if (ScriptErrorCount > 0)
		ThrowRecoverableError("%d errors while parsing DECORATE scripts", ScriptErrorCount);

	ScriptErrorCount = 0;
	ScriptWarningCount = 0;
	CheckActorClasses();
	if (ScriptErrorCount > 0)
		ThrowRecoverableError("%d errors during actor postprocessing", ScriptErrorCount);
	if (!Quiet()) Printf("script parsing took %.2f ms\n", (I_CycleSeconds() - start) * 1000.0);
	// From here on destroying an object may run its script OnDestroy.
	PClassInfo::bVMOperational = true;

	InitServiceClasses();
	AllActorClasses.Clear();
	if (PClassInfo *actor = FindActorBaseClass())
	{
		for (PClassInfo *cls : PClassInfo::AllClasses)
			if (cls->IsDescendantOf(actor)) AllActorClasses.Push(cls);
	}
}
