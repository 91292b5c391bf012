// Conversion of statement syntax nodes (jumps, returns, if, switch, loops, foreach, local and
// static arrays) into the statement nodes of statements.h; ConvertNode hands these kinds here.
#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/compiler/kcccompiler.h"
#include "framework/utility/scanner.h"
#include "framework/compiler/statements.h"
#include "framework/scriptruntime/objects/types.h"

// Builds the statement part of the expression tree: a node's children are converted first, then
// handed to a new statement node. Children go back through ConvertNode, which sends nested
// statements here again, so its depth limit and its abandoning of the compile cover this code too.
// Sibling nodes form circular rings, walked until the first node comes round again. A null result
// means that a node gave nothing or was refused, and such nodes are left out of lists, so a list
// can be shorter than its ring.
void KCCCompiler::ConvertRing(FxExpressionList &list, SyntaxNode *first)
{
	if (first == nullptr) return;
	SyntaxNode *n = first;
	do
	{
		if (FxExpression *x = ConvertNode(n)) list.Push(x);
		n = n->Next;
	} while (n != first);
}

// Converts a branch or loop body. A declaration standing alone as the body, as in "if (x) int a =
// 1;", would give its name to the block around the whole statement, so it is wrapped in a block of
// its own.
FxExpression *KCCCompiler::ConvertScopedStatement(SyntaxNode *statement, SyntaxNode *body)
{
	FxExpression *converted = ConvertNode(body);
	// The null test must come first: a missing body, such as an absent else, converts to null, and
	// body->Kind could not be read.
	if (converted == nullptr || (body->Kind != NK_LocalVarStmt && body->Kind != NK_StaticArray))
	{
		return converted;
	}
	auto *block = new FxCompoundStatement(NodePosition(statement));
	block->Add(converted);
	block->ResultNeeded = false;
	return block;
}

namespace
{
	// A foreach variable that was left out becomes NAME_None.
	FName VarName(const VarNameNode *var)
	{
		return var != nullptr ? var->Name : FName(NAME_None);
	}
} // namespace

FxExpression *KCCCompiler::ConvertStatement(SyntaxNode *node)
{
	const FSourceLocation pos = NodePosition(node);
	switch (node->Kind)
	{
	case NK_ContinueStmt:
		return new FxJumpStatement(TK_Continue, pos);
	case NK_BreakStmt:
		return new FxJumpStatement(TK_Break, pos);
	case NK_ReturnStmt:
	{
		FxExpressionList values;
		ConvertRing(values, static_cast<ReturnStmtNode *>(node)->ReturnValues);
		// The values move to the return statement through a plain array. Clearing the list
		// afterwards ends its hold on the nodes, which now belong to the statement. A bare
		// "return;" passes an empty array.
		TDynArray<FxExpression *> taken;
		for (FxExpression *value : values)
		{
			taken.Push(value);
		}
		values.Clear();
		return new FxReturnStatement(taken, pos);
	}
	case NK_IterationStmt:
	{
		auto *loop = static_cast<IterationStmtNode *>(node);
		FxExpression *condition = ConvertNode(loop->Condition);
		// A loop without a condition is legal and keeps null; a condition that was written but
		// failed to convert drops the loop, so it can't turn into an endless one.
		if (loop->Condition != nullptr && condition == nullptr) return nullptr;
		if (loop->TestAtEnd == 1)
		{
			return new FxDoWhileLoop(condition, ConvertScopedStatement(node, loop->LoopBody), pos);
		}
		// A loop with no step expression takes the while form, however it was written.
		if (loop->StepExprs == nullptr)
		{
			return new FxWhileLoop(condition, ConvertScopedStatement(node, loop->LoopBody), pos);
		}
		// Several step expressions, as in "i++, j--", share one compound and keep their written
		// order.
		auto *step = new FxCompoundStatement(pos);
		ConvertStatements(step, loop->StepExprs);
		return new FxForLoop(nullptr, condition, step, ConvertNode(loop->LoopBody), pos);
	}
	case NK_IfStmt:
	{
		auto *stmt = static_cast<IfStmtNode *>(node);
		FxExpression *condition = ConvertNode(stmt->Condition);
		// With no condition the branches are not converted either, so errors inside them go
		// unreported until the condition is corrected.
		if (condition == nullptr) return nullptr;
		return new FxIfStatement(condition, ConvertScopedStatement(node, stmt->ThenBranch),
		                         ConvertScopedStatement(node, stmt->ElseBranch), pos);
	}
	case NK_SwitchStmt:
	{
		auto *stmt = static_cast<SwitchStmtNode *>(node);
		// Tested before the selector is converted, so there is no tree to free when the body is
		// refused.
		if (stmt->Body == nullptr || stmt->Body->Kind != NK_CompoundStmt)
		{
			Error(node, "Expecting { after 'switch'");
			return new FxNop(pos);
		}
		FxExpression *selector = ConvertNode(stmt->Selector);
		if (selector == nullptr) return nullptr;
		// The statements inside the braces go in as one flat list, without a compound node, so
		// case labels stay siblings of the statements they lead to, in written order.
		FxExpressionList body;
		ConvertRing(body, static_cast<CompoundStmtNode *>(stmt->Body)->Statements);
		return new FxSwitchStatement(selector, body, pos);
	}
	case NK_CaseStmt:
	{
		auto *label = static_cast<CaseStmtNode *>(node);
		FxExpression *value = ConvertNode(label->CaseValue);
		// A null value marks the default label. A case whose value failed to convert is dropped
		// here, or it would pass for a second default.
		if (label->CaseValue != nullptr && value == nullptr) return nullptr;
		return new FxCaseStatement(value, pos);
	}
	case NK_StaticArray:
	{
		auto *sa = static_cast<StaticArrayNode *>(node);
		PType *element = DetermineType(BodyClass, node, sa->ArrayName, sa->ElementType, false, false);
		FxExpressionList values;
		ConvertRing(values, sa->Values);
		return new FxStaticArray(element, sa->ArrayName, values, pos);
	}
	case NK_ArrayIterationStmt:
	{
		auto *loop = static_cast<ArrayIterationStmtNode *>(node);
		// The loop node takes four operands built from the same collection, and each must be a
		// tree of its own, so the syntax is converted four times instead of sharing one pointer.
		// All four come from the same node, so testing the first speaks for the rest.
		FxExpression *copies[4];
		for (FxExpression *&copy : copies)
		{
			copy = ConvertNode(loop->Collection);
		}
		if (copies[0] == nullptr) return nullptr;
		return new FxForEachLoop(VarName(loop->ElementVar), copies[0], copies[1], copies[2], copies[3],
		                         ConvertScopedStatement(node, loop->LoopBody), pos);
	}
	case NK_MapIterationStmt:
	{
		auto *loop = static_cast<MapIterationStmtNode *>(node);
		FxExpression *copies[4];
		for (FxExpression *&copy : copies)
		{
			copy = ConvertNode(loop->Collection);
		}
		if (copies[0] == nullptr) return nullptr;
		return new FxTwoArgForEachLoop(VarName(loop->KeyVar), VarName(loop->ValueVar), copies[0], copies[1],
		                               copies[2], copies[3], ConvertScopedStatement(node, loop->LoopBody),
		                               pos);
	}
	case NK_BlockIterationStmt:
	{
		auto *loop = static_cast<BlockIterationStmtNode *>(node);
		return new FxThreeArgForEachLoop(VarName(loop->FirstVar), VarName(loop->SecondVar),
		                                 VarName(loop->ThirdVar), ConvertNode(loop->Collection),
		                                 ConvertScopedStatement(node, loop->LoopBody), pos);
	}
	case NK_CastIterationStmt:
	{
		auto *loop = static_cast<CastIterationStmtNode *>(node);
		return new FxTypedForEachLoop(VarName(loop->CastTypeName), VarName(loop->ElementVar),
		                              ConvertNode(loop->Collection),
		                              ConvertScopedStatement(node, loop->LoopBody), pos);
	}
	// Every kind that ConvertNested forwards has a case above; a kind added there needs one here
	// too, or it ends in this error.
	default:
		break;
	}
	Error(node, "Conversion of syntax node kind %d is not supported yet", int(node->Kind));
	return nullptr;
}

// One declaration per declarator, in a sequence that gives the names to the enclosing block.
FxExpression *KCCCompiler::ConvertLocalVariables(LocalVarStmtNode *node)
{
	VarInitNode *first = node->Variables;
	if (first == nullptr) return nullptr;
	// The type is worked out once and shared by all the declarators; the first name merely goes
	// along with the request.
	PType *base = DetermineType(BodyClass, node, first->Name, node->VarType, true, false);
	// Dimensions on the type apply to every name, those on a name to that name alone: in "int[2]
	// a, b[3]" the base is int[2], a uses it as it is, and b applies its own 3 to it.
	if (node->VarType != nullptr && node->VarType->ArrayDims != nullptr)
	{
		bool nosize = false;
		base = ApplyArrayDimensions(base, node, node->VarType->ArrayDims, BodyClass, nosize);
		if (nosize)
		{
			Error(node, "Must specify array size");
			return nullptr;
		}
	}
	auto *sequence = new FxSequence(NodePosition(node));
	SyntaxNode *v = first;
	do
	{
		auto *var = static_cast<VarInitNode *>(v);
		const FSourceLocation pos = NodePosition(var);
		PType *type = base;
		bool nosize = false;
		if (var->ArrayDims != nullptr)
		{
			type = ApplyArrayDimensions(base, var, var->ArrayDims, BodyClass, nosize);
			// An open size is allowed with an initializer list, which supplies the count below.
			// Without one the error is reported, but the variable is still declared.
			if (nosize && !var->IsArrayInit) Error(var, "Must specify array size for non-initialized arrays");
		}
		if (!var->IsArrayInit)
		{
			FxExpression *init = var->InitValues != nullptr ? ConvertNode(var->InitValues) : nullptr;
			sequence->Add(new FxLocalVariableDeclaration(type, var->Name, init, 0, pos));
		}
		else
		{
			FxExpressionList values;
			ConvertRing(values, var->InitValues);
			const bool isArray = type->isArray() || dynamic_cast<PDynArray *>(type) != nullptr;
			if (nosize)
			{
				// The number of converted values becomes the size: "int a[] = {1, 2, 3}" declares
				// an array of 3.
				sequence->Add(
				    new FxLocalArrayDeclaration(NewArray(type, values.Size()), var->Name, values, 0, pos));
			}
			else if (isArray && type->isArray() && static_cast<PArray *>(type)->ElementType->isArray())
			{
				Error(var, "Compound initializer not implemented yet for multi-dimensional arrays");
			}
			else if (isArray)
			{
				sequence->Add(new FxLocalArrayDeclaration(type, var->Name, values, 0, pos));
			}
			else
			{
				// Braces around the value of a plain variable. The value is taken out of the list
				// and its slot set to null, so that the list and the declaration don't both hold
				// the node. Empty braces leave the variable without an initializer.
				FxExpression *init = nullptr;
				if (values.Size() > 0)
				{
					init = values[0];
					values[0] = nullptr;
				}
				sequence->Add(new FxLocalVariableDeclaration(type, var->Name, init, 0, pos));
			}
		}
		v = v->Next;
	} while (v != first);
	return sequence;
}
