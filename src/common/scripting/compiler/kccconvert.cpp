// Conversion of syntax nodes into unresolved expression trees. The kinds whose expression nodes
// exist convert; every other kind is reported at its position and dropped, so a body that uses it
// fails its compile instead of being built without it.
#include "kcccompiler.h"
#include "sourcelocation.h"
#include "vmbuilder.h"

FSourceLocation NodePosition(const SyntaxNode *node)
{
	FSourceLocation pos;
	if (node->FileName != nullptr)
		pos.FileName = FName(node->FileName->GetText());
	pos.Line = node->Line;
	return pos;
}

// Converts a statement ring in order into `compound`; statements that give none are skipped.
void KCCCompiler::ConvertStatements(FxCompoundStatement *compound, SyntaxNode *first)
{
	if (first == nullptr)
		return;
	SyntaxNode *s = first;
	do
	{
		if (FxExpression *x = ConvertNode(s))
			compound->Add(x);
		s = s->Next;
	} while (s != first);
}

FxExpression *KCCCompiler::ConvertNode(SyntaxNode *node)
{
	if (node == nullptr)
		return nullptr;
	switch (node->Kind)
	{
	case NK_CompoundStmt: {
		auto *compound = new FxCompoundStatement(NodePosition(node));
		ConvertStatements(compound, static_cast<CompoundStmtNode *>(node)->Statements);
		return compound;
	}
	case NK_ReturnStmt:
		if (static_cast<ReturnStmtNode *>(node)->ReturnValues == nullptr)
			return new FxReturnStatement(nullptr, NodePosition(node));
		break;
	case NK_ExpressionStmt:
		if (static_cast<ExpressionStmtNode *>(node)->Expr == nullptr)
			return nullptr;
		return ConvertNode(static_cast<ExpressionStmtNode *>(node)->Expr);
	case NK_ExprBinary:
		// The parser accepts a :: b, which no operator gives a meaning.
		if (static_cast<ExprBinaryNode *>(node)->Op == PEX_Scope)
		{
			Error(node, "Binary operator %d not implemented yet", int(PEX_Scope));
			return nullptr;
		}
		break;
	default:
		break;
	}
	Error(node, "Conversion of syntax node kind %d is not supported yet", int(node->Kind));
	return nullptr;
}

FxExpression *KCCCompiler::ConvertBody(PContainerType *owner, SyntaxNode *body)
{
	BodyClass = owner;
	auto *compound = new FxCompoundStatement(NodePosition(body));
	if (body->Kind == NK_ExprFuncCall)
	{
		if (FxExpression *call = ConvertNode(body))
			compound->Add(new FxReturnStatement(call, NodePosition(body)));
		return compound;
	}
	ConvertStatements(compound, static_cast<CompoundStmtNode *>(body)->Statements);
	return compound;
}
