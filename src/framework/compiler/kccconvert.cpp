// Conversion of syntax nodes into unresolved expression trees. The kinds whose expression nodes
// exist convert; a kind or operator with none abandons the whole compile, since no code can be
// made of the function that holds it.
#include "framework/compiler/assign.h"
#include "framework/compiler/calls.h"
#include "framework/compiler/conversions.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/compiler/expression.h"
#include "framework/compiler/functioncalls.h"
#include "framework/compiler/kcccompiler.h"
#include "framework/compiler/operators.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/sourcelocation.h"
#include "framework/compiler/syntaxdump.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"

#include <memory>

FSourceLocation NodePosition(const SyntaxNode *node)
{
	FSourceLocation pos;
	pos.FileName = SyntaxSourceTable::NameAsFName(node->FileName.Source);
	pos.Line = node->Line;
	return pos;
}

namespace
{
	// Depth of the conversion under way. The parser builds a chain such as 1+1+...+1 on a
	// shallow stack of its own, but the tree it leaves is as deep as the chain is long, and every
	// later pass over it (conversion, resolution, emission, deletion) recurses once per level:
	// past the walks' limit the body is refused at the node instead of the stack running out.
	// The first report ends the conversion of the outermost node, so a chain is reported once.
	int ConvertDepth = 0;
	bool ConvertTooDeep = false;

	struct FConvertDepthGuard
	{
		FConvertDepthGuard() { ConvertDepth++; }
		~FConvertDepthGuard()
		{
			if (--ConvertDepth == 0) ConvertTooDeep = false;
		}
		FConvertDepthGuard(const FConvertDepthGuard &) = delete;
		FConvertDepthGuard &operator=(const FConvertDepthGuard &) = delete;
	};

	// Why the compile is being abandoned; until the outermost node returns, every node converts
	// to nothing, so the partly built tree unwinds through the paths that free it.
	FString AbandonReason;

	FxExpression *Abandon(const FString &reason)
	{
		if (AbandonReason.IsEmpty()) AbandonReason = reason;
		return nullptr;
	}

	// name(...), object.name(...) and name[source](...), the last naming a random source. The
	// arguments are converted before the object.
	FxExpression *ConvertCall(KCCCompiler &compiler, ExprFuncCallNode *node)
	{
		FxExpressionList args;
		if (SyntaxNode *first = node->Arguments)
		{
			SyntaxNode *a = first;
			do
			{
				args.Push(compiler.ConvertNode(a));
				a = a->Next;
			} while (a != first);
		}
		const FSourceLocation pos = NodePosition(node);
		SyntaxNode *callee = node->Callee;
		if (callee != nullptr && callee->Kind == NK_ExprMemberAccess)
		{
			auto *m = static_cast<ExprMemberAccessNode *>(callee);
			FxExpression *object;
			// The level's struct is reached by its old type name too.
			if (m->Object != nullptr && m->Object->Kind == NK_ExprId &&
			    static_cast<ExprIdNode *>(m->Object)->Name == NAME_LevelLocals)
				object = new FxIdentifier(NAME_Level, NodePosition(m->Object));
			else
				object = compiler.ConvertNode(m->Object);
			if (object == nullptr) return nullptr;
			return new FxMemberFunctionCall(object, m->MemberName, args, pos);
		}
		if (callee != nullptr && callee->Kind == NK_ExprId)
		{
			return new FxFunctionCall(static_cast<ExprIdNode *>(callee)->Name, NAME_None, args, pos);
		}
		if (callee != nullptr && callee->Kind == NK_ExprBinary)
		{
			auto *b = static_cast<ExprBinaryNode *>(callee);
			if (b->Op == PEX_Index && b->Left != nullptr && b->Left->Kind == NK_ExprId &&
			    b->Right != nullptr && b->Right->Kind == NK_ExprId)
			{
				return new FxFunctionCall(static_cast<ExprIdNode *>(b->Left)->Name,
				                          static_cast<ExprIdNode *>(b->Right)->Name, args, pos);
			}
		}
		compiler.Error(node, "Invalid function identifier");
		return nullptr;
	}

	// [a, b] = F() and let [a, b] = F(): the right side must be a call.
	FxExpression *ConvertMultiAssignment(KCCCompiler &compiler, SyntaxNode *node)
	{
		const bool declares = node->Kind == NK_AssignStmtDecl;
		SyntaxNode *targets = declares ? static_cast<AssignStmtDeclNode *>(node)->Targets
		                               : static_cast<AssignStmtNode *>(node)->Targets;
		SyntaxNode *source = declares ? static_cast<AssignStmtDeclNode *>(node)->Source
		                              : static_cast<AssignStmtNode *>(node)->Source;
		if (source == nullptr || source->Kind != NK_ExprFuncCall)
		{
			compiler.Error(node, "Right side of multi-assignment must be a function call");
			return nullptr;
		}
		FxExpressionList list;
		if (targets != nullptr)
		{
			SyntaxNode *t = targets;
			do
			{
				if (declares)
					list.Push(new FxIdentifier(static_cast<IdentifierNode *>(t)->Name, NodePosition(t)));
				else if (FxExpression *x = compiler.ConvertNode(t))
					list.Push(x);
				t = t->Next;
			} while (t != targets);
		}
		FxExpression *call = compiler.ConvertNode(source);
		if (call == nullptr) return nullptr;
		if (declares) return new FxMultiAssignDecl(list, call, NodePosition(node));
		return new FxMultiAssign(list, call, NodePosition(node));
	}
} // namespace

// A compound assignment reads its destination through an FxAssignSelf linked to the assignment,
// so the destination is converted, and evaluated, once.
FxExpression *KCCCompiler::ConvertCompoundAssignment(ExprBinaryNode *node, int tok, FxExpression *destination,
                                                     FxExpression *source)
{
	auto *self = new FxAssignSelf(NodePosition(node));
	FxExpression *operation;
	switch (node->Op)
	{
	case PEX_AddAssign:
	case PEX_SubtractAssign:
		operation = new FxAddSub(tok, self, source);
		break;
	case PEX_MultiplyAssign:
	case PEX_DivideAssign:
	case PEX_ModulusAssign:
		operation = new FxMulDiv(tok, self, source);
		break;
	case PEX_ShiftLeftAssign:
	case PEX_ShiftRightAssign:
	case PEX_ShiftRightUnsignedAssign:
		operation = new FxShift(tok, self, source);
		break;
	default:
		operation = new FxBitOp(tok, self, source);
		break;
	}
	auto *assign = new FxAssign(destination, operation, true);
	self->OwnerAssignment = assign;
	return assign;
}

// Converts a statement ring in order into `compound`; statements that give none are skipped.
void KCCCompiler::ConvertStatements(FxCompoundStatement *compound, SyntaxNode *first)
{
	if (first == nullptr) return;
	SyntaxNode *s = first;
	do
	{
		if (FxExpression *x = ConvertNode(s)) compound->Add(x);
		s = s->Next;
	} while (s != first);
}

FxExpression *KCCCompiler::ConvertNode(SyntaxNode *node)
{
	if (ConvertDepth > 0) return ConvertNested(node);
	FxExpression *converted = ConvertNested(node);
	if (AbandonReason.IsEmpty()) return converted;
	delete converted;
	const FString reason = AbandonReason;
	AbandonReason = "";
	ThrowRecoverableError("%s", reason.GetText());
}

FxExpression *KCCCompiler::ConvertNested(SyntaxNode *node)
{
	if (node == nullptr || ConvertTooDeep || !AbandonReason.IsEmpty()) return nullptr;
	FConvertDepthGuard depth;
	if (ConvertDepth > MaxSyntaxWalkDepth)
	{
		ConvertTooDeep = true;
		Error(node, "Code nested too deeply");
		return nullptr;
	}
	switch (node->Kind)
	{
	case NK_CompoundStmt:
	{
		auto *compound = new FxCompoundStatement(NodePosition(node));
		ConvertStatements(compound, static_cast<CompoundStmtNode *>(node)->Statements);
		return compound;
	}
	case NK_ReturnStmt:
	case NK_ContinueStmt:
	case NK_BreakStmt:
	case NK_IterationStmt:
	case NK_IfStmt:
	case NK_SwitchStmt:
	case NK_CaseStmt:
	case NK_StaticArray:
	case NK_ArrayIterationStmt:
	case NK_MapIterationStmt:
	case NK_BlockIterationStmt:
	case NK_CastIterationStmt:
		return ConvertStatement(node);
	case NK_ExpressionStmt:
		if (static_cast<ExpressionStmtNode *>(node)->Expr == nullptr) return nullptr;
		return ConvertNode(static_cast<ExpressionStmtNode *>(node)->Expr);
	case NK_ExprConst:
		return ConvertConstant(static_cast<ExprConstNode *>(node));
	case NK_Expression:
		if (static_cast<ExpressionNode *>(node)->Op == PEX_Super) return new FxSuper(NodePosition(node));
		break;
	case NK_ExprId:
		return new FxIdentifier(static_cast<ExprIdNode *>(node)->Name, NodePosition(node));
	case NK_ExprMemberAccess:
	{
		auto *m = static_cast<ExprMemberAccessNode *>(node);
		return new FxMemberIdentifier(ConvertNode(m->Object), m->MemberName, NodePosition(node));
	}
	case NK_LocalVarStmt:
		return ConvertLocalVariables(static_cast<LocalVarStmtNode *>(node));
	case NK_ExprUnary:
	{
		auto *u = static_cast<ExprUnaryNode *>(node);
		// An operand that did not convert has been reported; the operator has nothing to act on.
		FxExpression *operand = ConvertNode(u->Operand);
		if (operand == nullptr) return nullptr;
		switch (u->Op)
		{
		case PEX_Negate:
			return new FxMinusSign(operand);
		case PEX_Plus:
			return new FxPlusSign(operand);
		case PEX_BitNot:
			return new FxUnaryNotBitwise(operand);
		case PEX_Not:
			return new FxUnaryNotBoolean(operand);
		case PEX_PostIncrement:
		case PEX_PostDecrement:
			return new FxPostIncrDecr(operand, OperatorTokens[u->Op]);
		case PEX_PreIncrement:
		case PEX_PreDecrement:
			return new FxPreIncrDecr(operand, OperatorTokens[u->Op]);
		case PEX_SizeOf:
		case PEX_AlignOf:
			return new FxSizeAlign(operand, OperatorTokens[u->Op]);
		default:
			delete operand;
			if (u->Op < PEX_PostIncrement || u->Op > PEX_AlignOf)
			{
				Error(node, "Unknown unary operator ID #%d", int(u->Op));
				return nullptr;
			}
			break;
		}
		break;
	}
	case NK_ExprBinary:
	{
		auto *b = static_cast<ExprBinaryNode *>(node);
		int tok = b->Op < PEX_NumOps ? OperatorTokens[b->Op] : 0;
		// Either operand may have failed with its own message; no operator is built on a hole.
		FxExpression *left = ConvertNode(b->Left);
		FxExpression *right = ConvertNode(b->Right);
		if (left == nullptr || right == nullptr)
		{
			delete left;
			delete right;
			return nullptr;
		}
		switch (b->Op)
		{
		case PEX_Add:
		case PEX_Subtract:
			return new FxAddSub(tok, left, right);
		case PEX_Multiply:
		case PEX_Divide:
		case PEX_Modulus:
			return new FxMulDiv(tok, left, right);
		case PEX_Power:
			return new FxPow(left, right);
		case PEX_ShiftLeft:
		case PEX_ShiftRight:
		case PEX_ShiftRightUnsigned:
			return new FxShift(tok, left, right);
		case PEX_Concat:
			return new FxConcat(left, right);
		case PEX_Less:
		case PEX_LessEqual:
		case PEX_Greater:
		case PEX_GreaterEqual:
			return new FxCompareRel(tok, left, right);
		case PEX_ThreeWay:
			return new FxLtGtEq(left, right);
		case PEX_Is:
			return new FxTypeCheck(left, right);
		case PEX_Equal:
		case PEX_NotEqual:
		case PEX_ApproxEqual:
			return new FxCompareEq(tok, left, right);
		case PEX_BitAnd:
		case PEX_BitOr:
		case PEX_BitXor:
			return new FxBitOp(tok, left, right);
		case PEX_And:
		case PEX_Or:
			return new FxBinaryLogical(tok, left, right);
		case PEX_Index:
			return new FxArrayElement(left, right);
		case PEX_Cross:
		case PEX_Dot:
			return new FxDotCross(tok, left, right);
		case PEX_Assign:
			return new FxAssign(left, right);
		case PEX_AddAssign:
		case PEX_SubtractAssign:
		case PEX_MultiplyAssign:
		case PEX_DivideAssign:
		case PEX_ModulusAssign:
		case PEX_ShiftLeftAssign:
		case PEX_ShiftRightAssign:
		case PEX_ShiftRightUnsignedAssign:
		case PEX_BitAndAssign:
		case PEX_BitOrAssign:
		case PEX_BitXorAssign:
			return ConvertCompoundAssignment(b, tok, left, right);
		default:
			// The parser accepts a :: b, which no operator gives a meaning; no code can be made of
			// the function, so the compile stops.
			delete left;
			delete right;
			return Abandon(FString::MakeFormatted("Binary operator %d not implemented yet", int(b->Op)));
		}
		break;
	}
	case NK_ExprTernary:
	{
		auto *t = static_cast<ExprTernaryNode *>(node);
		FxExpression *condition = ConvertNode(t->Condition);
		FxExpression *whenTrue = ConvertNode(t->ThenValue);
		FxExpression *whenFalse = ConvertNode(t->ElseValue);
		if (condition == nullptr || whenTrue == nullptr || whenFalse == nullptr)
		{
			delete condition;
			delete whenTrue;
			delete whenFalse;
			return nullptr;
		}
		return new FxConditional(condition, whenTrue, whenFalse);
	}
	case NK_VectorValue:
	{
		auto *v = static_cast<VectorValueNode *>(node);
		return new FxVectorValue(ConvertNode(v->XComp), ConvertNode(v->YComp), ConvertNode(v->ZComp),
		                         ConvertNode(v->WComp), NodePosition(node));
	}
	case NK_ExprClassCast:
	{
		auto *c = static_cast<ExprClassCastNode *>(node);
		if (c->Arguments == nullptr || c->Arguments->Next != c->Arguments)
		{
			Error(node, "Class type cast requires exactly one parameter");
			return nullptr;
		}
		PClassInfo *cls = PClassInfo::FindClass(c->ClassName);
		if (cls == nullptr || cls->VMType == nullptr)
		{
			Error(node, "Unknown class %s", c->ClassName.GetChars());
			return nullptr;
		}
		// A cast has nothing to cast when its operand was refused (reported) or the compile is
		// being abandoned.
		FxExpression *operand = ConvertNode(c->Arguments);
		if (operand == nullptr) return nullptr;
		return new FxClassPtrCast(cls, operand);
	}
	case NK_ExprFuncPtrCast:
	{
		auto *c = static_cast<ExprFuncPtrCastNode *>(node);
		PType *type = DetermineType(BodyClass, node, NAME_None, c->TargetType, false, false);
		if (!type->isFunctionPointer()) return nullptr;
		FxExpression *operand = ConvertNode(c->Operand);
		if (operand == nullptr) return nullptr;
		return new FxFunctionPtrCast(static_cast<PFunctionPointer *>(type), operand);
	}
	case NK_ExprFuncCall:
		return ConvertCall(*this, static_cast<ExprFuncCallNode *>(node));
	case NK_AssignStmt:
	case NK_AssignStmtDecl:
		return ConvertMultiAssignment(*this, node);
	case NK_FuncParm:
	{
		auto *p = static_cast<FuncParmNode *>(node);
		if (p->ArgLabel == NAME_None) return ConvertNode(p->ArgValue);
		return new FxNamedNode(p->ArgLabel, ConvertNode(p->ArgValue), NodePosition(node));
	}
	default:
		break;
	}
	return Abandon(
	    FString::MakeFormatted("ConvertNode encountered unsupported node of type %d", int(node->Kind)));
}

FxExpression *KCCCompiler::ConvertConstant(ExprConstNode *node)
{
	FSourceLocation pos = NodePosition(node);
	PType *t = node->ResultType;
	if (t == BuiltinName) return new FxConstant(FName(ENamedName(node->IntValue)), pos);
	if (t == BuiltinBool) return new FxConstant(node->IntValue != 0, pos);
	if (t == BuiltinUInt32) return new FxConstant(unsigned(node->IntValue), pos);
	if (t != nullptr && t->isIntCompatible() && !t->isFloat()) return new FxConstant(node->IntValue, pos);
	if (t != nullptr && t->isFloat()) return new FxConstant(node->FloatValue, pos);
	if (t == BuiltinString)
		return new FxConstant(node->StringValue != nullptr ? *node->StringValue : FString(), pos);
	if (t == BuiltinNullPtr) return new FxConstant(BuiltinNullPtr, nullptr, pos);
	Error(node, "Unknown constant type %s", t != nullptr ? t->DescriptiveName() : "none");
	return new FxConstant(0, pos);
}

FxExpression *KCCCompiler::ConvertBody(PContainerType *owner, SyntaxNode *body)
{
	BodyClass = owner;
	// An abandoned compile leaves through here: the statements converted so far go with it.
	auto compound = std::make_unique<FxCompoundStatement>(NodePosition(body));
	if (body->Kind == NK_ExprFuncCall)
	{
		if (FxExpression *call = ConvertNode(body))
			compound->Add(new FxReturnStatement(call, NodePosition(body)));
		return compound.release();
	}
	ConvertStatements(compound.get(), static_cast<CompoundStmtNode *>(body)->Statements);
	return compound.release();
}
