// Names in expressions: the placeholders for a bare name and for a name after a dot, replaced
// on resolution by a local, a member access, a global, a console variable, a constant or a
// function-pointer constant; and the self and super nodes.
#pragma once

#include "framework/compiler/variables.h"

class FxIdentifier : public FxExpression
{
public:
	FxIdentifier(FName name, const FSourceLocation &pos) : FxIdentifier(ExprKind::Identifier, name, pos) {}

	FxExpression *Resolve(FxCompileContext &ctx) override;
	// The name as a member of `objtype` reached through `object`, seen from code compiled in
	// `scope` (may be null). The member node takes the object; on failure the object is
	// destroyed. Either way `object` is cleared; this node stays the caller's.
	FxExpression *ResolveMember(FxCompileContext &ctx, PContainerType *scope, FxExpression *&object,
	                            PContainerType *objtype);

	FName Identifier;
	bool SkipGlobals = false;

protected:
	FxIdentifier(ExprKind kind, FName name, const FSourceLocation &pos)
	    : FxExpression(kind, pos), Identifier(name)
	{
	}
};

class FxMemberIdentifier : public FxIdentifier
{
public:
	FxMemberIdentifier(FxExpression *object, FName name, const FSourceLocation &pos)
	    : FxIdentifier(ExprKind::MemberIdentifier, name, pos), Object(object)
	{
	}
	~FxMemberIdentifier() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;

	FxExpression *Object;
};

class FxSelf : public FxExpression
{
public:
	explicit FxSelf(const FSourceLocation &pos, bool check = false) : FxSelf(ExprKind::Self, pos, check) {}

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	bool CheckSelf;

protected:
	FxSelf(ExprKind kind, const FSourceLocation &pos, bool check) : FxExpression(kind, pos), CheckSelf(check)
	{
	}
};

// The left side of a call through Super; only the call resolution gives it a meaning.
class FxSuper : public FxSelf
{
public:
	explicit FxSuper(const FSourceLocation &pos) : FxSelf(ExprKind::Super, pos, false) {}

	FxExpression *Resolve(FxCompileContext &ctx) override;
};

// The struct or class type of that name visible from the context, or null.
PContainerType *FindContainerType(FName name, FxCompileContext &ctx);
