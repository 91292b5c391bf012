// KCCDoomCompiler: the script compiler with what the game's actor model adds to it: the `action`
// qualifier, the actor-information field of class Actor, the `property` and `flagdef` declarations
// of actor classes, and the phase order in which default and state blocks join the compile.
// The load driver (loadactors.h) runs one per KSCRIPT lump.
#pragma once

#include "kcccompiler.h"

class FStateDefinitions;

class KCCDoomCompiler : public KCCCompiler
{
public:
	using KCCCompiler::KCCCompiler;
	~KCCDoomCompiler() override = default;

	// Runs every phase over the lump's classes and structs; returns the error count (errors are
	// counted, never raised).
	int Compile() override;
	int CheckActionKeyword(FuncDeclaratorNode *func, uint32_t &funcflags, int useflags,
	                       StructEntry *entry) override;
	bool PrepareClass(PClassInfo *cls) override;
	void SetImplicitArgs(TDynArray<PType *> *args, TDynArray<uint32_t> *argflags, TDynArray<FName> *argnames,
	                     PContainerType *cls, uint32_t funcflags, int useflags) override;
	void InitDefaults() override;

	void CompileProperties(PClassInfo *cls, TDynArray<PropertyNode *> &properties, FName prefix);
	void CompileFlagDefs(PClassInfo *cls, TDynArray<FlagDefNode *> &flagdefs, FName prefix);
	// Builds every actor class's states from its state blocks and finishes the class.
	void CompileStates();

private:
	// The field a property or flag declaration names, searched in the class and its ancestors;
	// null, with "Variable %s not found in %s", when there is no such field.
	PField *FindDeclaredField(PClassInfo *cls, SyntaxNode *decl, FName name);
};

// The class named "Actor", when one is registered; every actor class derives from it.
PClassInfo *FindActorBaseClass();
// True for the class named "Actor" and the classes derived from it.
bool IsActorClass(const PClassInfo *cls);
