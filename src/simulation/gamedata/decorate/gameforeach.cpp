// Foreach over the game's iterators and its two loop nodes (gameforeach.h). The iterator
// classes are told apart by their exact class name, as the script bindings declare them.
#include "simulation/gamedata/decorate/internal/gameforeach.h"

#include "framework/compiler/assign.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/compiler/functioncalls.h"
#include "framework/compiler/identifiers.h"
#include "framework/scriptruntime/objects/types.h"

namespace
{
	// Name of the local that holds the iterator while a rewritten loop runs. Both loop nodes
	// declare it in the block they build and reach the iterator only through it, so the iterator
	// expression itself is evaluated once.
	const FName HiddenIterator("@it");

	enum class EIteratorKind
	{
		None,
		BlockThings,
		BlockLines,
		Actors,
		Thinkers,
	};

	// Needs a resolved expression: without a result type the answer is None, which callers take as
	// not a game iterator. The class name must match exactly, so a class derived from
	// ActorIterator also gives None.
	EIteratorKind IteratorKind(const FxExpression *iterator)
	{
		if (iterator == nullptr || iterator->ResultType == nullptr ||
		    !iterator->ResultType->isObjectPointer())
			return EIteratorKind::None;
		PClassInfo *cls = static_cast<PObjectPointer *>(iterator->ResultType)->PointedClass();
		if (cls == nullptr) return EIteratorKind::None;
		switch (cls->TypeName.GetIndex())
		{
		case NAME_BlockThingsIterator:
			return EIteratorKind::BlockThings;
		case NAME_BlockLinesIterator:
			return EIteratorKind::BlockLines;
		case NAME_ActorIterator:
			return EIteratorKind::Actors;
		case NAME_ThinkerIterator:
			return EIteratorKind::Thinkers;
		default:
			return EIteratorKind::None;
		}
	}

	// For these, Next() is only the loop condition and the element is read from a field of the
	// iterator.
	bool IsBlockIterator(EIteratorKind kind)
	{
		return kind == EIteratorKind::BlockThings || kind == EIteratorKind::BlockLines;
	}

	// For these, the value of Next() is itself the element, and null ends the loop.
	bool IsObjectIterator(EIteratorKind kind)
	{
		return kind == EIteratorKind::Actors || kind == EIteratorKind::Thinkers;
	}

	// Lets a Resolve delete its own node and signal failure in one return statement. After
	// Fail(this) no member may be touched.
	FxExpression *Fail(FxExpression *node)
	{
		delete node;
		return nullptr;
	}

	// Builds a new identifier on each call, because an expression node belongs to a single parent
	// and the loops refer to the iterator several times.
	FxExpression *HiddenIteratorValue(const FSourceLocation &pos)
	{
		return new FxIdentifier(HiddenIterator, pos);
	}

	FxExpression *NextCall(const FSourceLocation &pos)
	{
		FxExpressionList none;
		return new FxMemberFunctionCall(HiddenIteratorValue(pos), FName("Next"), none, pos);
	}

	void AddStatement(FxCompoundStatement *block, FxExpression *statement)
	{
		statement->ResultNeeded = false;
		block->Add(statement);
	}
} // namespace

// ---------------------------------------------------------------------------------------------
// The loops handed over
// ---------------------------------------------------------------------------------------------

FxExpression *MakeGameOneVariableLoop(FxForEachLoop *loop)
{
	// Reads the type the collection already has, so the collection must be resolved before the
	// loop is handed over.
	const EIteratorKind kind = IteratorKind(loop->Collection);
	FxExpression *result = nullptr;
	if (IsBlockIterator(kind))
	{
		result = new FxBlockIteratorForEachLoop(loop->VariableName, NAME_None, NAME_None, loop->Collection,
		                                        loop->Body, loop->Position);
	}
	else if (IsObjectIterator(kind))
	{
		result = new FxCastForEachLoop(NAME_None, loop->VariableName, loop->Collection, loop->Body,
		                               loop->Position);
	}
	else
	{
		return nullptr;
	}
	// The new node now owns the collection and the body. Clearing them first keeps the delete of
	// the old loop from taking them with it.
	loop->Collection = loop->Body = nullptr;
	delete loop;
	return result;
}

FxExpression *MakeGameTwoVariableLoop(FxTwoArgForEachLoop *loop)
{
	if (!IsBlockIterator(IteratorKind(loop->Map))) return nullptr;
	// The key and value names of this form become element and position: foreach (t, p : it) puts
	// the thing in t and its position in p.
	auto *result = new FxBlockIteratorForEachLoop(loop->KeyName, loop->ValueName, NAME_None, loop->Map,
	                                              loop->Body, loop->Position);
	loop->Map = loop->Body = nullptr;
	delete loop;
	return result;
}

FxExpression *MakeGameThreeVariableLoop(FxThreeArgForEachLoop *loop)
{
	if (!IsBlockIterator(IteratorKind(loop->Iterator))) return nullptr;
	auto *result = new FxBlockIteratorForEachLoop(loop->VariableName, loop->PositionName, loop->FlagsName,
	                                              loop->Iterator, loop->Body, loop->Position);
	loop->Iterator = loop->Body = nullptr;
	delete loop;
	return result;
}

FxExpression *MakeGameTypedLoop(FxTypedForEachLoop *loop)
{
	if (!IsObjectIterator(IteratorKind(loop->Iterator))) return nullptr;
	auto *result = new FxCastForEachLoop(loop->ClassName, loop->VariableName, loop->Iterator, loop->Body,
	                                     loop->Position);
	loop->Iterator = loop->Body = nullptr;
	delete loop;
	return result;
}

// ---------------------------------------------------------------------------------------------
// Block iterators
// ---------------------------------------------------------------------------------------------

FxBlockIteratorForEachLoop::FxBlockIteratorForEachLoop(FName var, FName pos, FName flags,
                                                       FxExpression *iterator, FxExpression *body,
                                                       const FSourceLocation &position)
    : FxThreeArgForEachLoop(var, pos, flags, iterator, body, position)
{
}

// Replaces the node by { element v; vector3 p; int f; iterator @it = it; while (@it.Next()) { v =
// @it.Thing; p = @it.position; f = @it.portalflags; body } } and returns that block resolved. For
// lines the element comes from CurLine. After an error the node is deleted and null returned.
FxExpression *FxBlockIteratorForEachLoop::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	Iterator = Iterator->Resolve(ctx);
	if (Iterator == nullptr) return Fail(this);
	PType *type = Iterator->ResultType;
	if (!type->isObjectPointer())
	{
		Position.Report(
		    MSG_Error,
		    "foreach( v, p, f : b ) - 'b' must be a block things or block lines iterator, but is a %s",
		    type->DescriptiveName());
		return Fail(this);
	}
	if (VariableName == NAME_None)
	{
		Position.Report(MSG_Error, "missing var for foreach( v, p, f : b )");
		return Fail(this);
	}
	const EIteratorKind kind = IteratorKind(Iterator);
	PClassInfo *cls = static_cast<PObjectPointer *>(type)->PointedClass();
	const FName member(kind == EIteratorKind::BlockThings ? "Thing" : "CurLine");
	// The declared type of this field becomes the type of the loop variable. For a kind that is no
	// block iterator the look-up is skipped, and the null field leads to the error below.
	PSymbol *field = IsBlockIterator(kind) && cls->VMType != nullptr
	                     ? cls->VMType->Symbols.FindSymbol(member, false)
	                     : nullptr;
	if (field == nullptr || !field->IsKindOf(RUNTIME_CLASS(PField)))
	{
		Position.Report(
		    MSG_Error,
		    "foreach( t, p, f : b ) - 'b' must be a block things or block lines iterator, but is a %s",
		    type->DescriptiveName());
		return Fail(this);
	}

	// A reference into this node, so it is valid only until the delete at the end.
	const FSourceLocation &pos = Position;
	auto *outer = new FxCompoundStatement(pos);
	AddStatement(outer, new FxLocalVariableDeclaration(static_cast<PField *>(field)->Type, VariableName,
	                                                   nullptr, 0, pos));
	if (PositionName != NAME_None)
	{
		AddStatement(outer, new FxLocalVariableDeclaration(BuiltinVector3, PositionName, nullptr, 0, pos));
	}
	if (FlagsName != NAME_None)
	{
		AddStatement(outer, new FxLocalVariableDeclaration(BuiltinSInt32, FlagsName, nullptr, 0, pos));
	}
	// The declaration takes over the resolved iterator expression, so the member is cleared before
	// this node is deleted.
	AddStatement(outer, new FxLocalVariableDeclaration(type, HiddenIterator, Iterator, 0, pos));
	Iterator = nullptr;

	// Each step copies the iterator's current element (and position and flags) into the loop's
	// variables before the body runs.
	auto *step = new FxCompoundStatement(pos);
	auto copy = [&](FName variable, const char *from)
	{
		AddStatement(step,
		             new FxAssign(new FxIdentifier(variable, pos),
		                          new FxMemberIdentifier(HiddenIteratorValue(pos), FName(from), pos), true));
	};
	copy(VariableName, kind == EIteratorKind::BlockThings ? "Thing" : "CurLine");
	if (PositionName != NAME_None) copy(PositionName, "position");
	if (FlagsName != NAME_None) copy(FlagsName, "portalflags");
	if (Body != nullptr)
	{
		AddStatement(step, Body);
		Body = nullptr;
	}
	// Next() runs before the first step too, so the fields are read only after it has returned
	// true.
	AddStatement(outer, new FxWhileLoop(NextCall(pos), step, pos));
	delete this;
	return outer->Resolve(ctx);
}

// ---------------------------------------------------------------------------------------------
// Object iterators
// ---------------------------------------------------------------------------------------------

FxCastForEachLoop::FxCastForEachLoop(FName cls, FName var, FxExpression *iterator, FxExpression *body,
                                     const FSourceLocation &pos)
    : FxTypedForEachLoop(cls, var, iterator, body, pos)
{
}

// Replaces the node by { Type v; iterator @it = it; while (v = Type(@it.Next())) body } and
// returns that block resolved, or deletes the node and returns null after an error.
FxExpression *FxCastForEachLoop::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	Iterator = Iterator->Resolve(ctx);
	if (Iterator == nullptr) return Fail(this);
	if (VariableName == NAME_None)
	{
		Position.Report(MSG_Error, "missing var for foreach(Type var : it )");
		return Fail(this);
	}
	const EIteratorKind kind = IteratorKind(Iterator);
	if (!IsObjectIterator(kind))
	{
		Position.Report(MSG_Error,
		                "foreach(Type var : it ) - 'it' must be an actor or thinker iterator, but is a %s",
		                Iterator->ResultType->DescriptiveName());
		return Fail(this);
	}
	// Without a written type the iterator decides: foreach (mo : it) over an ActorIterator
	// declares mo as Actor, over a ThinkerIterator as Thinker.
	const FName elementName =
	    ClassName != NAME_None ? ClassName : FName(kind == EIteratorKind::Actors ? NAME_Actor : NAME_Thinker);
	PClassInfo *element = PClassInfo::FindClass(elementName);
	if (element == nullptr || element->VMType == nullptr)
	{
		Position.Report(MSG_Error, "foreach(Type var : it ) - could not find class '%s'",
		                elementName.GetChars());
		return Fail(this);
	}

	const FSourceLocation &pos = Position;
	auto *block = new FxCompoundStatement(pos);
	AddStatement(block, new FxLocalVariableDeclaration(NewPointer(element->VMType, false), VariableName,
	                                                   nullptr, 0, pos));
	AddStatement(block,
	             new FxLocalVariableDeclaration(Iterator->ResultType, HiddenIterator, Iterator, 0, pos));
	Iterator = nullptr;
	FxExpression *next = NextCall(pos);
	// The cast gives null for an object of another class. If Next() yields an imp, a demon and an
	// imp, a loop typed for imps runs its body once.
	if (ClassName != NAME_None) next = new FxDynamicCast(element, next);
	FxExpression *body = Body != nullptr ? Body : new FxCompoundStatement(pos);
	Body = nullptr;
	// The assignment is the condition: it stores the element, and a null value stops the loop
	// before the body could see it.
	AddStatement(block, new FxWhileLoop(new FxAssign(new FxIdentifier(VariableName, pos), next), body, pos));
	delete this;
	return block->Resolve(ctx);
}
