// If, switch, break and continue, and the while, do-while and for loops: their resolution
// (constant conditions decided at compile time) and their code, with the jumps of break and
// continue patched once the loop or switch they leave is complete.
#include "framework/compiler/statements.h"

#include "framework/compiler/conversions.h"
#include "framework/utility/scanner.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{
	// The truth of a resolved constant by its register type: NaN counts as true, anything that
	// is neither an int nor a float as false.
	bool ConstantTruth(FxExpression *e)
	{
		const FTypedValue &v = static_cast<FxConstant *>(e)->GetValue();
		// A constant without a type has no value to test and counts as false.
		if (v.Type == nullptr) return false;
		switch (v.Type->RegType)
		{
		case REGT_INT:
			return v.Int != 0;
		case REGT_FLOAT:
			return !(v.Float == 0.0);
		default:
			return false;
		}
	}

	// A condition as a Bool value; null after an error (the condition is gone then).
	FxExpression *BoolCondition(FxExpression *condition, FxCompileContext &ctx, bool valueNeeded)
	{
		// A condition that is already Bool goes back unchanged. Otherwise the cast takes it over,
		// so the caller must store the result in the member that held the condition, or its
		// destructor would delete a node it no longer owns.
		if (condition->ResultType == BuiltinBool) return condition;
		return (new FxBoolCast(condition, valueNeeded))->Resolve(ctx);
	}

	// Resolves a child that may be missing and stores the result back through the reference. A
	// missing child is no error, and `failed` is set but not cleared here, so one flag can collect
	// the outcome of several calls.
	FxExpression *ResolveOptional(FxExpression *&node, FxCompileContext &ctx, bool &failed)
	{
		if (node != nullptr)
		{
			node = node->Resolve(ctx);
			if (node == nullptr) failed = true;
		}
		return node;
	}

	// Emits an expression for its side effects and gives back the register of its value. A result
	// without a register class below REGT_NIL has nothing to free.
	void EmitDiscarded(VMFunctionBuilder *build, FxExpression *node)
	{
		ExpEmit value = node->Emit(build);
		if (value.RegClass < REGT_NIL) value.Free(build);
	}

	// Emits a jump whose target is not known yet and returns its address; the caller has to patch
	// it.
	size_t EmitPlaceholderJump(VMFunctionBuilder *build)
	{
		return build->EmitABC(OP_JMP, 0);
	}

	// Jumps to an address that is already known, by patching the placeholder at once.
	void EmitJumpBack(VMFunctionBuilder *build, size_t target)
	{
		build->Backpatch(EmitPlaceholderJump(build), target);
	}

	// Deletes the node with the children it still holds and returns null, the sign of failure for
	// the caller of Resolve. No member may be touched afterwards.
	template <class T> FxExpression *Fail(T *node)
	{
		delete node;
		return nullptr;
	}

	FxExpression *ReplaceByNop(FxExpression *node)
	{
		// The position is read from the old node, so the replacement must be made before the
		// delete.
		FxExpression *nop = new FxNop(node->Position);
		delete node;
		return nop;
	}
} // namespace

// ---------------------------------------------------------------------------------------------
// if
// ---------------------------------------------------------------------------------------------

FxIfStatement::FxIfStatement(FxExpression *condition, FxExpression *thenBranch, FxExpression *elseBranch,
                             const FSourceLocation &pos)
    : FxExpression(ExprKind::IfStatement, pos), Condition(condition), ThenBranch(thenBranch),
      ElseBranch(elseBranch)
{
	if (ThenBranch != nullptr) ThenBranch->ResultNeeded = false;
	if (ElseBranch != nullptr) ElseBranch->ResultNeeded = false;
}

FxIfStatement::~FxIfStatement()
{
	delete Condition;
	delete ThenBranch;
	delete ElseBranch;
}

// The result replaces this node: the statement itself, the one branch a constant condition
// selects, a no-op, or null after an error.
FxExpression *FxIfStatement::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	Condition = Condition->Resolve(ctx);
	if (Condition == nullptr) return Fail(this);
	if (ThenBranch == nullptr && ElseBranch == nullptr)
	{
		Position.Report(MSG_Warning, "empty if statement");
		return ReplaceByNop(this);
	}
	Condition = BoolCondition(Condition, ctx, false);
	if (Condition == nullptr) return Fail(this);
	// Both branches are resolved even when the first one fails, so that each can report its
	// errors.
	bool failed = false;
	ResolveOptional(ThenBranch, ctx, failed);
	ResolveOptional(ElseBranch, ctx, failed);
	if (failed) return Fail(this);
	ResultType = BuiltinVoid;
	// Folding comes after both branches are resolved, so errors in the dropped branch are still
	// reported.
	if (Condition->IsConstant())
	{
		// A reference to the member, so that clearing it detaches the kept branch before this node
		// is deleted. For `if (0) A; else B;` it refers to ElseBranch: B is returned, while the
		// condition and A are deleted.
		FxExpression *&kept = ConstantTruth(Condition) ? ThenBranch : ElseBranch;
		FxExpression *result = kept;
		kept = nullptr;
		// The selected branch does not exist, as in `if (0) A;`, so nothing remains to run.
		if (result == nullptr) return ReplaceByNop(this);
		delete this;
		return result;
	}
	return this;
}

bool FxIfStatement::AlwaysReturns()
{
	// A missing branch is a path that runs on past the statement, so both must exist and return.
	return ThenBranch != nullptr && ElseBranch != nullptr && ThenBranch->AlwaysReturns() &&
	       ElseBranch->AlwaysReturns();
}

ExpEmit FxIfStatement::Emit(VMFunctionBuilder *build)
{
	FxJumpList yes, no;
	// With the flag set the two lists serve the negated condition: `yes` then holds the jumps for
	// a false condition. Without a then branch that lets the else branch follow directly, and a
	// true condition skips it through `no`.
	Condition->EmitConditionJumps(build, ThenBranch == nullptr, yes, no);
	if (ThenBranch == nullptr)
	{
		build->BackpatchListToHere(yes);
		ElseBranch->EmitStatement(build);
		build->BackpatchListToHere(no);
		return ExpEmit();
	}
	build->BackpatchListToHere(yes);
	// A then branch that always returns does not reach its end, so it needs no jump over the else
	// branch.
	const bool thenReturns = ThenBranch->AlwaysReturns();
	ThenBranch->EmitStatement(build);
	if (ElseBranch == nullptr)
	{
		build->BackpatchListToHere(no);
	}
	else if (thenReturns)
	{
		build->BackpatchListToHere(no);
		ElseBranch->EmitStatement(build);
	}
	else
	{
		// The skip jump must be emitted before `no` is patched, so that a false condition lands
		// behind it, on the first instruction of the else branch.
		const size_t skip = EmitPlaceholderJump(build);
		build->BackpatchListToHere(no);
		ElseBranch->EmitStatement(build);
		build->BackpatchToHere(skip);
	}
	return ExpEmit();
}

// ---------------------------------------------------------------------------------------------
// switch
// ---------------------------------------------------------------------------------------------

FxCaseStatement::FxCaseStatement(FxExpression *label, const FSourceLocation &pos)
    : FxExpression(ExprKind::CaseStatement, pos), Label(label)
{
}

FxCaseStatement::~FxCaseStatement()
{
	delete Label;
}

FxExpression *FxCaseStatement::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	ResultType = BuiltinVoid;
	// A null label marks `default:`; the switch recognizes it by that.
	if (Label == nullptr) return this;
	Label = Label->Resolve(ctx);
	if (Label == nullptr) return Fail(this);
	if (!Label->IsConstant())
	{
		Position.Report(MSG_Error, "Case label must be a constant value");
		return Fail(this);
	}
	if (Label->ResultType == BuiltinName)
	{
		// Names are compared by their index, so a name label fits the same integer tests as a
		// number.
		LabelValue = int32_t(static_cast<FxConstant *>(Label)->GetValue().GetName().GetIndex());
		return this;
	}
	Label = (new FxIntCast(Label, false))->Resolve(ctx);
	if (Label == nullptr) return Fail(this);
	LabelValue = Label->IsConstant() ? static_cast<FxConstant *>(Label)->GetValue().GetInt() : 0;
	return this;
}

FxSwitchStatement::FxSwitchStatement(FxExpression *selector, FxExpressionList &body,
                                     const FSourceLocation &pos)
    : FxExpression(ExprKind::SwitchStatement, pos), Selector(selector)
{
	for (FxExpression *statement : body)
	{
		Body.Push(statement);
	}
	// The nodes now belong to Body; the source list must not keep them as well.
	body.Clear();
}

FxSwitchStatement::~FxSwitchStatement()
{
	delete Selector;
	// The body's jumps take themselves out of BreakJumps, which must still exist then.
	for (FxExpression *&entry : Body)
	{
		// BreakJumps is declared after Body and would be destroyed before it, so the entries are
		// deleted here by hand. Clearing each pointer keeps it from being deleted a second time.
		delete entry;
		entry = nullptr;
	}
}

FxExpression *FxSwitchStatement::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	ResultType = BuiltinVoid;
	Selector = Selector->Resolve(ctx);
	if (Selector == nullptr) return Fail(this);
	// A name selector keeps its type and is compared by index; any other selector is cast to int.
	if (Selector->ResultType != BuiltinName)
	{
		Selector = (new FxIntCast(Selector, false))->Resolve(ctx);
		if (Selector == nullptr) return Fail(this);
	}
	if (Body.Size() == 0)
	{
		Position.Report(MSG_Warning, "Empty switch statement");
		if (Selector->IsConstant()) return ReplaceByNop(this);
		// The selector stays for its side effects.
		FxExpression *kept = Selector;
		// Detached first, because the destructor would delete the selector along with the switch.
		Selector = nullptr;
		kept->ResultNeeded = false;
		delete this;
		return kept;
	}

	// Only the break target changes. InnermostLoop stays as it is, so a `continue` in the body
	// still belongs to the enclosing loop.
	FxExpression *outerBreak = ctx.BreakTarget;
	ctx.BreakTarget = this;
	bool failed = false;
	for (FxExpression *&entry : Body)
	{
		entry = entry->Resolve(ctx);
		if (entry == nullptr)
		{
			failed = true;
			break;
		}
		entry->ResultNeeded = false;
	}
	// Restored before the failure is handled, so that later statements do not see a deleted switch
	// as their target.
	ctx.BreakTarget = outerBreak;
	if (failed) return Fail(this);

	if (Selector->IsConstant())
	{
		// Decided at run time all the same: picking the statements at compile time would drop
		// what follows a label without a top-level break and leave nested breaks unpatched.
		Position.Report(MSG_Warning, "Case expression is constant");
		for (FxExpression *entry : Body)
		{
			if (entry->Kind != ExprKind::CaseStatement) continue;
			FxExpression *label = static_cast<FxCaseStatement *>(entry)->Label;
			// A name label holds a name index and an int label a plain number; compared as
			// integers, unrelated values could match.
			if (label != nullptr && label->ResultType != Selector->ResultType)
			{
				label->Position.Report(MSG_Error, "Type mismatch in case statement");
				return Fail(this);
			}
		}
	}
	// One entry for each label with a value, in source order. `default:` gets none, since it is
	// reached when all tests fail. The jump addresses are filled in by Emit.
	for (FxExpression *entry : Body)
	{
		if (entry->Kind == ExprKind::CaseStatement && static_cast<FxCaseStatement *>(entry)->Label != nullptr)
		{
			CaseTable.Push({static_cast<FxCaseStatement *>(entry)->LabelValue, 0});
		}
	}
	return this;
}

bool FxSwitchStatement::AlwaysReturns()
{
	bool hasDefault = false;
	for (FxExpression *entry : Body)
	{
		if (entry->Kind == ExprKind::JumpStatement) return false;
		if (entry->Kind == ExprKind::CaseStatement && static_cast<FxCaseStatement *>(entry)->Label == nullptr)
		{
			hasDefault = true;
		}
	}
	// Without a default an unmatched value skips the whole body, so a last statement that returns
	// is not enough.
	return hasDefault && Body.Size() > 0 && Body.Last()->AlwaysReturns();
}

// The code is a chain of tests, each followed by its jump, then one jump for no match, then the
// body in source order. Falling through from one label to the next thus needs no code.
ExpEmit FxSwitchStatement::Emit(VMFunctionBuilder *build)
{
	// Noted before the body is emitted: a break destroys the struct locals above this depth and
	// leaves the outer ones alone.
	LiveStructDepth = build->LiveStructLocals.Size();
	// The tests read a register, so a constant selector is loaded into one.
	ExpEmit selector = EmitLoadConstant(build, Selector->Emit(build));
	for (CaseEntry &entry : CaseTable)
	{
		// Values that fit 16 bits travel in the instruction: 5 uses OP_TEST with 5, and -5 uses
		// OP_TESTN with 5. Others, such as 70000 or -65536, are compared with an entry of the
		// constant pool.
		const int32_t v = entry.Value;
		if (v >= 0 && v <= 65535)
			build->EmitBC(OP_TEST, selector.RegIndex, v);
		else if (v >= -65535 && v < 0)
			build->EmitBC(OP_TESTN, selector.RegIndex, -v);
		else
			build->Emit(OP_EQ_K, CMP_CHECK, selector.RegIndex, int(build->GetConstantInt(v)));
		entry.JumpAddress = EmitPlaceholderJump(build);
	}
	// The last test has read the selector, so the body may use its register again.
	selector.Free(build);
	const size_t noMatch = EmitPlaceholderJump(build);
	bool hasDefault = false;
	for (FxExpression *entry : Body)
	{
		if (entry->Kind == ExprKind::CaseStatement)
		{
			auto *label = static_cast<FxCaseStatement *>(entry);
			if (label->Label == nullptr)
			{
				// Since all tests come before the body, the default label may stand anywhere in
				// it.
				build->BackpatchToHere(noMatch);
				hasDefault = true;
				continue;
			}
			for (const CaseEntry &c : CaseTable)
			{
				if (c.Value == label->LabelValue)
				{
					build->BackpatchToHere(c.JumpAddress);
					break;
				}
			}
			continue;
		}
		entry->EmitStatement(build);
	}
	for (FxJumpStatement *jump : BreakJumps)
	{
		build->BackpatchToHere(jump->JumpAddress);
	}
	// Without a default an unmatched value goes where the breaks go, behind the body.
	if (!hasDefault) build->BackpatchToHere(noMatch);
	// The body stays until the switch goes: a continue in it is patched by the enclosing loop,
	// after this.
	return ExpEmit();
}

// ---------------------------------------------------------------------------------------------
// break and continue
// ---------------------------------------------------------------------------------------------

FxJumpStatement::FxJumpStatement(int keyword, const FSourceLocation &pos)
    : FxExpression(ExprKind::JumpStatement, pos), Keyword(keyword)
{
	ResultType = BuiltinVoid;
}

FxExpression *FxJumpStatement::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	const bool isContinue = Keyword == TK_Continue;
	// A switch is enough for a break, but a continue also needs a loop around it.
	if (ctx.BreakTarget == nullptr || (isContinue && ctx.InnermostLoop == nullptr))
	{
		Position.Report(MSG_Error, "'%s' outside of a loop", isContinue ? "continue" : "break");
		return Fail(this);
	}
	// In a switch inside a while loop, BreakTarget is the switch and InnermostLoop the loop: a
	// break registers with the switch, a continue with the loop.
	if (isContinue || ctx.BreakTarget == static_cast<FxExpression *>(ctx.InnermostLoop))
	{
		Registry = &ctx.InnermostLoop->PendingJumps;
		Target = ctx.InnermostLoop;
	}
	else
	{
		// The cast relies on BreakTarget being a switch whenever it is not the innermost loop.
		auto *target = static_cast<FxSwitchStatement *>(ctx.BreakTarget);
		Registry = &target->BreakJumps;
		Target = target;
	}
	Registry->Push(this);
	return this;
}

FxJumpStatement::~FxJumpStatement()
{
	// Not set when the jump was never resolved or was rejected as outside of a loop.
	if (Registry == nullptr) return;
	const unsigned index = Registry->Find(this);
	if (index < Registry->Size()) Registry->Delete(index);
}

ExpEmit FxJumpStatement::Emit(VMFunctionBuilder *build)
{
	// The blocks this jump leaves skip their ends, where their struct locals would be destroyed.
	for (unsigned i = build->LiveStructLocals.Size(); i-- > Target->LiveStructDepth;)
	{
		// Counts down, so the newest local goes first. With 3 live locals and a target depth of 1,
		// locals 2 and 1 are destroyed and 0 stays. The list itself is not shortened, because code
		// after the jump in the same block still has these locals.
		EmitStructLocalDestructor(build, build->LiveStructLocals[i]);
	}
	// The target patches this address after its body is emitted, so it must be recorded here
	// first.
	JumpAddress = EmitPlaceholderJump(build);
	return ExpEmit();
}

// ---------------------------------------------------------------------------------------------
// Loops
// ---------------------------------------------------------------------------------------------

void FxLoopStatement::PatchJumps(VMFunctionBuilder *build, size_t continueTarget, size_t breakTarget)
{
	// Call this after the body is emitted, when each jump has its address. The caller chooses the
	// continue target: the condition in while and do-while loops, the step in a for loop.
	for (FxJumpStatement *jump : PendingJumps)
	{
		build->Backpatch(jump->JumpAddress, jump->Keyword == TK_Break ? breakTarget : continueTarget);
	}
}

FxWhileLoop::FxWhileLoop(FxExpression *condition, FxExpression *body, const FSourceLocation &pos)
    : FxLoopStatement(ExprKind::WhileLoop, pos), Condition(condition), Body(body)
{
	if (Body != nullptr) Body->ResultNeeded = false;
}

FxWhileLoop::~FxWhileLoop()
{
	delete Condition;
	// Deleted while the base class still holds PendingJumps, from which the jumps in the body
	// remove themselves.
	delete Body;
}

FxExpression *FxWhileLoop::ResolveLoop(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	bool failed = false;
	ResolveOptional(Condition, ctx, failed);
	if (!failed) ResolveOptional(Body, ctx, failed);
	if (failed) return Fail(this);
	if (Condition == nullptr)
	{
		// A missing condition means an endless loop, written as a constant true.
		Condition = new FxConstant(true, Position);
	}
	else
	{
		Condition = BoolCondition(Condition, ctx, true);
		if (Condition == nullptr) return Fail(this);
		if (!Condition->IsConstant()) return this;
	}
	if (!ConstantTruth(Condition)) return ReplaceByNop(this);
	if (Body == nullptr) Position.Report(MSG_Warning, "Infinite empty loop");
	return this;
}

ExpEmit FxWhileLoop::Emit(VMFunctionBuilder *build)
{
	LiveStructDepth = build->LiveStructLocals.Size();
	// Taken before the condition, so that the jump back and each continue test it again.
	const size_t start = build->GetAddress();
	FxJumpList yes, no;
	// A constant condition can only be true here, since ResolveLoop replaces a loop with a false
	// one. No test is emitted and both lists stay empty.
	if (!Condition->IsConstant()) Condition->EmitConditionJumps(build, false, yes, no);
	build->BackpatchListToHere(yes);
	if (Body != nullptr) Body->EmitStatement(build);
	EmitJumpBack(build, start);
	// Behind the jump back, so a false condition leaves the loop at the same address as a break.
	build->BackpatchListToHere(no);
	PatchJumps(build, start, build->GetAddress());
	return ExpEmit();
}

FxDoWhileLoop::FxDoWhileLoop(FxExpression *condition, FxExpression *body, const FSourceLocation &pos)
    : FxLoopStatement(ExprKind::DoWhileLoop, pos), Condition(condition), Body(body)
{
	if (Body != nullptr) Body->ResultNeeded = false;
}

FxDoWhileLoop::~FxDoWhileLoop()
{
	delete Condition;
	delete Body;
}

FxExpression *FxDoWhileLoop::ResolveLoop(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	if (Condition == nullptr) return Fail(this);
	bool failed = false;
	ResolveOptional(Condition, ctx, failed);
	if (!failed) ResolveOptional(Body, ctx, failed);
	if (failed) return Fail(this);
	Condition = BoolCondition(Condition, ctx, true);
	if (Condition == nullptr) return Fail(this);
	if (!Condition->IsConstant()) return this;
	if (ConstantTruth(Condition))
	{
		if (Body == nullptr) Position.Report(MSG_Warning, "Infinite empty loop");
		return this;
	}
	// A body that breaks or continues needs the loop's end to jump to: it runs once.
	if (PendingJumps.Size() > 0) return this;
	if (Body == nullptr) return ReplaceByNop(this);
	FxExpression *body = Body;
	// Detached so that the body outlives the loop node and takes its place, running once.
	Body = nullptr;
	delete this;
	return body;
}

ExpEmit FxDoWhileLoop::Emit(VMFunctionBuilder *build)
{
	LiveStructDepth = build->LiveStructLocals.Size();
	const size_t start = build->GetAddress();
	if (Body != nullptr) Body->EmitStatement(build);
	// The continue target: a continue skips the rest of the body but not the condition.
	const size_t test = build->GetAddress();
	if (Condition->IsConstant())
	{
		// A constant false condition gets here when the body has jumps. Without a jump back,
		// continue and break both land on the end.
		if (ConstantTruth(Condition)) EmitJumpBack(build, start);
	}
	else
	{
		FxJumpList yes, no;
		// The condition is negated here: `no` holds the jumps for a true condition and goes back
		// to the start, while a false one runs on behind the loop.
		Condition->EmitConditionJumps(build, true, yes, no);
		build->BackpatchList(no, start);
		build->BackpatchListToHere(yes);
	}
	PatchJumps(build, test, build->GetAddress());
	return ExpEmit();
}

FxForLoop::FxForLoop(FxExpression *init, FxExpression *condition, FxExpression *step, FxExpression *body,
                     const FSourceLocation &pos)
    : FxLoopStatement(ExprKind::ForLoop, pos), Init(init), Condition(condition), Step(step), Body(body)
{
	if (Init != nullptr) Init->ResultNeeded = false;
	if (Step != nullptr) Step->ResultNeeded = false;
	if (Body != nullptr) Body->ResultNeeded = false;
}

FxForLoop::~FxForLoop()
{
	delete Init;
	delete Condition;
	delete Step;
	delete Body;
}

FxExpression *FxForLoop::ResolveLoop(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	bool failed = false;
	ResolveOptional(Init, ctx, failed);
	// The parts are resolved in turn, and the first failure stops the rest.
	if (!failed) ResolveOptional(Condition, ctx, failed);
	if (!failed) ResolveOptional(Step, ctx, failed);
	if (!failed) ResolveOptional(Body, ctx, failed);
	if (failed) return Fail(this);
	// Unlike in the while loop, a missing condition stays null, and Emit then leaves out the test.
	if (Condition == nullptr)
	{
		if (Body == nullptr) Position.Report(MSG_Warning, "Infinite empty loop");
		return this;
	}
	Condition = BoolCondition(Condition, ctx, true);
	if (Condition == nullptr) return Fail(this);
	if (!Condition->IsConstant()) return this;
	if (!ConstantTruth(Condition)) return ReplaceByNop(this);
	// A constant true condition is removed, so Emit has just one form of endless loop to handle.
	delete Condition;
	Condition = nullptr;
	if (Body == nullptr) Position.Report(MSG_Warning, "Infinite empty loop");
	return this;
}

ExpEmit FxForLoop::Emit(VMFunctionBuilder *build)
{
	// Emitted ahead of the start address, so it runs once, and ahead of LiveStructDepth, so struct
	// locals it leaves live are not destroyed by a break or continue.
	if (Init != nullptr) EmitDiscarded(build, Init);
	LiveStructDepth = build->LiveStructLocals.Size();
	const size_t start = build->GetAddress();
	FxJumpList yes, no;
	if (Condition != nullptr) Condition->EmitConditionJumps(build, false, yes, no);
	build->BackpatchListToHere(yes);
	if (Body != nullptr) Body->EmitStatement(build);
	// A continue lands here and still runs the step; without a step this is the jump back.
	const size_t next = build->GetAddress();
	if (Step != nullptr) EmitDiscarded(build, Step);
	EmitJumpBack(build, start);
	// The first address behind the jump back, shared by a false condition and the breaks.
	const size_t end = build->GetAddress();
	build->BackpatchListToHere(no);
	PatchJumps(build, next, end);
	return ExpEmit();
}
