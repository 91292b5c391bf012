// Call resolution: the placeholders for `name(...)` and `object.name(...)` that the conversion of
// call syntax makes, and the look-ups and checks that decide what a call really is (a script or
// native function, an inline builtin, a cast, a method of a built-in type, a pointer call).
// The resolved script and native calls themselves are calls.h.
#pragma once

#include "framework/compiler/calls.h"

class FNamedRNG;
class PStruct;

class FxFunctionCall : public FxExpression
{
public:
	// A random-source name other than None is reported at once unless the call is one of the
	// random builtins.
	FxFunctionCall(FName methodname, FName rngname, FxExpressionList &args, const FSourceLocation &pos);

	FxExpression *Resolve(FxCompileContext &ctx) override;

	FName MethodName;
	FNamedRNG *RandomSource;
	FxExpressionList Arguments;

private:
	// The random and object builtins; the call itself when the name is none of them.
	FxExpression *ResolveRandomOrObjectBuiltin(FxCompileContext &ctx);
	FxExpression *ResolveBuiltin(FxCompileContext &ctx);
};

class FxMemberFunctionCall : public FxExpression
{
public:
	FxMemberFunctionCall(FxExpression *self, FName methodname, FxExpressionList &args,
	                     const FSourceLocation &pos);
	~FxMemberFunctionCall() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;

	FxExpression *Object;
	FName MethodName;
	FxExpressionList Arguments;

private:
	// The object queries on object and class pointers; the call itself when the name is none
	// of them or their count check failed (which makes it an ordinary method call).
	FxExpression *ResolveObjectQuery(FxCompileContext &ctx, bool classPointer);
	// Methods of numbers, texture ids, vectors, quaternions and strings, and of dynamic arrays,
	// maps, map iterators and fixed arrays. Null after an error; the call itself when the method
	// is an ordinary one, `found` then holding a container's own specialised function, if any.
	FxExpression *ResolveBuiltinTypeMethod(FxCompileContext &ctx, PFunction *&found);
	bool CheckContainerArguments(FxCompileContext &ctx, PType *element, int objectArg);
	void RetypeContainerObject(PStruct *backing);
};

// The member function of that name in `cls` (parents included) with the access rules seen from
// `funccls` (may be null); null when there is none. Private and protected violations are
// reported (and `error` set) but the function is still returned. The deprecation warning is for
// DECORATE code only: other callers pass `nodeprecated`.
PFunction *FindClassMemberFunction(PContainerType *cls, PContainerType *funccls, FName name,
                                   const FSourceLocation &pos, bool *error, const VersionInfo &version,
                                   bool nodeprecated);
// Whether `callee` may be called from `caller` with the caller's self; false after a report.
bool CheckFunctionCompatibility(const FSourceLocation &pos, PFunction *caller, PFunction *callee);
// "Insufficient arguments ..." / "Too many arguments ..." (a negative max: no limit).
bool CheckArgumentCount(FName fname, FxExpressionList &args, int min, int max, const FSourceLocation &pos);
// The function of that name in Object's symbols (parents included), or null.
PFunction *FindGlobalFunction(FName name);
