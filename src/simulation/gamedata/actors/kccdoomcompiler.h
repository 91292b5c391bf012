// KCCDoomCompiler: the script compiler with what the game's actor model adds to it: the `action`
// qualifier, the actor-information field of class Actor, the `property` and `flagdef` declarations
// of actor classes, and the phase order in which default and state blocks join the compile.
// The load driver (loadactors.h) runs one per KSCRIPT lump.
#pragma once

#include "framework/compiler/kcccompiler.h"

class AActor;
class FStateDefinitions;
class FxExpression;
struct FDefinitionBag;
struct PropertyRecord;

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
	const char *GameOfMissingClass(FName name) const override;

	void CompileProperties(PClassInfo *cls, TDynArray<PropertyNode *> &properties, FName prefix);
	void CompileFlagDefs(PClassInfo *cls, TDynArray<FlagDefNode *> &flagdefs, FName prefix);
	// Default blocks (kscriptdefaults.cpp): one flag statement, one property statement, the
	// values of a built-in property into its handler's slots, the values of a script `property`
	// into its fields, and the function pointers those name, resolved once every function of the
	// lump is declared.
	void ProcessDefaultFlag(PClassInfo *cls, FlagStmtNode *flg);
	void ProcessDefaultProperty(PClassInfo *cls, PropertyStmtNode *prop, FDefinitionBag &bag);
	void DispatchProperty(PropertyRecord *rec, PropertyStmtNode *prop, AActor *defaults, FDefinitionBag &bag);
	void DispatchScriptProperty(PProperty *prop, PropertyStmtNode *pnode, AActor *defaults,
	                            FDefinitionBag &bag);
	void ResolveFunctionPointerProperties();

	// State blocks (kscriptstates.cpp): builds every actor class's states from its state blocks
	// and finishes the class.
	void CompileStates();
	// The expression of a state's action for states of these use flags, or null when there is
	// none (or it was an error).
	FxExpression *SetupActionFunction(PClassInfo *cls, SyntaxNode *action, int useflags);

private:
	// A value of a default block converted and resolved in the class's scope; null when it could
	// not be resolved (its error is reported).
	FxExpression *ResolveClassValue(PClassInfo *cls, SyntaxNode *value);
	// A state block's statements into the builder.
	void CompileStateBlock(PClassInfo *cls, StatesNode *block, FStateDefinitions &statedef);
	void CompileStateLine(PClassInfo *cls, StateLineNode *line, int useflags, FStateDefinitions &statedef);
	// An integer constant expression of a state line (0, with its error, when it is none).
	int StateConstant(PClassInfo *cls, SyntaxNode *node);
	// The field a property or flag declaration names, searched in the class and its ancestors;
	// null, with "Variable %s not found in %s", when there is no such field.
	PField *FindDeclaredField(PClassInfo *cls, SyntaxNode *decl, FName name);
};

// The class a class work record made, or null when its creation failed.
PClassInfo *ClassOfEntry(ClassEntry *entry);
// True for the class named "Actor" and the classes derived from it.
bool IsActorClass(const PClassInfo *cls);
