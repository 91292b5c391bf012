// The deep copy of syntax subtrees that mixin expansion splices into class bodies.
#include <unordered_map>

#include "framework/utility/engineerrors.h"
#include "framework/compiler/syntaxdump.h"
#include "framework/compiler/syntaxtree.h"
#include "framework/scriptruntime/objects/types.h"

namespace
{
	// Calls visit on every field of the node that holds a ring copied with its siblings.
	template <class F> void ForEachChildRing(SyntaxNode *n, F &&visit)
	{
		// A SyntaxNode *& cannot bind to a field of a derived pointer type, so each field passes
		// through a local of the base type and is cast back afterwards. The cast back holds only
		// if visit hands over a node of the field's own type or null; CopyInto keeps the Kind, so
		// it does. Null fields are visited too.
		auto ring = [&](auto *&field)
		{
			SyntaxNode *node = field;
			visit(node);
			field = static_cast<std::remove_reference_t<decltype(field)>>(node);
		};
		// CopyInto runs this on a record whose fields were just copied byte for byte. A child
		// field left out here would keep pointing into the source tree, and both trees would then
		// share that subtree. The enum's FirstElement and the constant's OwnerEnum are left out
		// because CopyInto copies them itself, without their siblings.
		switch (n->Kind)
		{
		case NK_Class:
		{
			auto *c = static_cast<ClassNode *>(n);
			ring(c->Members);
			ring(c->BaseClass);
			ring(c->ReplacedClass);
			ring(c->SealedTo);
			break;
		}
		case NK_Struct:
			ring(static_cast<StructNode *>(n)->Members);
			break;
		case NK_States:
		{
			auto *s = static_cast<StatesNode *>(n);
			ring(s->Parts);
			ring(s->ScopeNames);
			break;
		}
		case NK_StateGoto:
		{
			auto *g = static_cast<StateGotoNode *>(n);
			ring(g->Qualifier);
			ring(g->TargetLabel);
			ring(g->OffsetExpr);
			break;
		}
		// SpriteText and FrameText are pointers to strings, not nodes, so the copied line refers
		// to the same texts as its source.
		case NK_StateLine:
		{
			auto *l = static_cast<StateLineNode *>(n);
			ring(l->DurationExpr);
			ring(l->OffsetPair);
			ring(l->LightNames);
			ring(l->ActionCall);
			break;
		}
		case NK_VarName:
			ring(static_cast<VarNameNode *>(n)->ArrayDims);
			break;
		case NK_VarInit:
		{
			auto *v = static_cast<VarInitNode *>(n);
			ring(v->ArrayDims);
			ring(v->InitValues);
			break;
		}
		case NK_Type:
			ring(static_cast<TypeNode *>(n)->ArrayDims);
			break;
		case NK_BasicType:
		{
			auto *t = static_cast<BasicTypeNode *>(n);
			ring(t->ArrayDims);
			ring(t->UserTypeName);
			break;
		}
		// Both kinds are read through MapTypeNode, so the iterator's record must stay readable as
		// one.
		case NK_MapType:
		case NK_MapIteratorType:
		{
			auto *m = static_cast<MapTypeNode *>(n);
			ring(m->ArrayDims);
			ring(m->KeyType);
			ring(m->ValueType);
			break;
		}
		case NK_DynArrayType:
		{
			auto *a = static_cast<DynArrayTypeNode *>(n);
			ring(a->ArrayDims);
			ring(a->ElementType);
			break;
		}
		case NK_FuncPtrParamDecl:
			ring(static_cast<FuncPtrParamDeclNode *>(n)->ParamType);
			break;
		case NK_FuncPtrType:
		{
			auto *f = static_cast<FuncPtrTypeNode *>(n);
			ring(f->ArrayDims);
			ring(f->ReturnTypes);
			ring(f->ParamTypes);
			break;
		}
		case NK_ClassType:
		{
			auto *c = static_cast<ClassTypeNode *>(n);
			ring(c->ArrayDims);
			ring(c->RestrictTo);
			break;
		}
		case NK_ExprFuncCall:
		{
			auto *c = static_cast<ExprFuncCallNode *>(n);
			ring(c->Callee);
			ring(c->Arguments);
			break;
		}
		case NK_ExprMemberAccess:
			ring(static_cast<ExprMemberAccessNode *>(n)->Object);
			break;
		case NK_ExprUnary:
			ring(static_cast<ExprUnaryNode *>(n)->Operand);
			break;
		case NK_ExprBinary:
		{
			auto *b = static_cast<ExprBinaryNode *>(n);
			ring(b->Left);
			ring(b->Right);
			break;
		}
		case NK_ExprTernary:
		{
			auto *t = static_cast<ExprTernaryNode *>(n);
			ring(t->Condition);
			ring(t->ThenValue);
			ring(t->ElseValue);
			break;
		}
		case NK_FuncParm:
			ring(static_cast<FuncParmNode *>(n)->ArgValue);
			break;
		case NK_CompoundStmt:
			ring(static_cast<CompoundStmtNode *>(n)->Statements);
			break;
		case NK_ReturnStmt:
			ring(static_cast<ReturnStmtNode *>(n)->ReturnValues);
			break;
		case NK_ExpressionStmt:
			ring(static_cast<ExpressionStmtNode *>(n)->Expr);
			break;
		case NK_IterationStmt:
		{
			auto *l = static_cast<IterationStmtNode *>(n);
			ring(l->Condition);
			ring(l->LoopBody);
			ring(l->StepExprs);
			break;
		}
		case NK_IfStmt:
		{
			auto *i = static_cast<IfStmtNode *>(n);
			ring(i->Condition);
			ring(i->ThenBranch);
			ring(i->ElseBranch);
			break;
		}
		case NK_SwitchStmt:
		{
			auto *s = static_cast<SwitchStmtNode *>(n);
			ring(s->Selector);
			ring(s->Body);
			break;
		}
		case NK_CaseStmt:
			ring(static_cast<CaseStmtNode *>(n)->CaseValue);
			break;
		case NK_AssignStmt:
		{
			auto *a = static_cast<AssignStmtNode *>(n);
			ring(a->Targets);
			ring(a->Source);
			break;
		}
		case NK_AssignStmtDecl:
		{
			auto *a = static_cast<AssignStmtDeclNode *>(n);
			ring(a->Targets);
			ring(a->Source);
			break;
		}
		case NK_LocalVarStmt:
		{
			auto *l = static_cast<LocalVarStmtNode *>(n);
			ring(l->VarType);
			ring(l->Variables);
			break;
		}
		case NK_FuncParamDecl:
		{
			auto *p = static_cast<FuncParamDeclNode *>(n);
			ring(p->ParamType);
			ring(p->DefaultValue);
			break;
		}
		case NK_ConstantDef:
			ring(static_cast<ConstantDefNode *>(n)->ValueExpr);
			break;
		case NK_Declarator:
			ring(static_cast<DeclaratorNode *>(n)->DeclType);
			break;
		case NK_VarDeclarator:
		{
			auto *d = static_cast<VarDeclaratorNode *>(n);
			ring(d->DeclType);
			ring(d->Names);
			break;
		}
		case NK_FuncDeclarator:
		{
			auto *d = static_cast<FuncDeclaratorNode *>(n);
			ring(d->DeclType);
			ring(d->Params);
			ring(d->FuncBody);
			ring(d->ActionScopes);
			break;
		}
		case NK_Default:
			ring(static_cast<DefaultNode *>(n)->Statements);
			break;
		case NK_FlagStmt:
			ring(static_cast<FlagStmtNode *>(n)->FlagName);
			break;
		case NK_PropertyStmt:
		{
			auto *p = static_cast<PropertyStmtNode *>(n);
			ring(p->PropertyName);
			ring(p->Values);
			break;
		}
		case NK_VectorValue:
		{
			auto *v = static_cast<VectorValueNode *>(n);
			ring(v->XComp);
			ring(v->YComp);
			ring(v->ZComp);
			ring(v->WComp);
			break;
		}
		case NK_DeclFlags:
			ring(static_cast<DeclFlagsNode *>(n)->ActionScopes);
			break;
		case NK_ExprClassCast:
			ring(static_cast<ExprClassCastNode *>(n)->Arguments);
			break;
		case NK_ExprFuncPtrCast:
		{
			auto *c = static_cast<ExprFuncPtrCastNode *>(n);
			ring(c->TargetType);
			ring(c->Operand);
			break;
		}
		case NK_StaticArray:
		{
			auto *a = static_cast<StaticArrayNode *>(n);
			ring(a->ElementType);
			ring(a->Values);
			break;
		}
		case NK_Property:
			ring(static_cast<PropertyNode *>(n)->FieldNames);
			break;
		case NK_MixinDef:
			ring(static_cast<MixinDefNode *>(n)->Members);
			break;
		case NK_ArrayIterationStmt:
		{
			auto *f = static_cast<ArrayIterationStmtNode *>(n);
			ring(f->ElementVar);
			ring(f->Collection);
			ring(f->LoopBody);
			break;
		}
		case NK_MapIterationStmt:
		{
			auto *f = static_cast<MapIterationStmtNode *>(n);
			ring(f->KeyVar);
			ring(f->ValueVar);
			ring(f->Collection);
			ring(f->LoopBody);
			break;
		}
		case NK_BlockIterationStmt:
		{
			auto *f = static_cast<BlockIterationStmtNode *>(n);
			ring(f->FirstVar);
			ring(f->SecondVar);
			ring(f->ThirdVar);
			ring(f->Collection);
			ring(f->LoopBody);
			break;
		}
		case NK_CastIterationStmt:
		{
			auto *f = static_cast<CastIterationStmtNode *>(n);
			ring(f->CastTypeName);
			ring(f->ElementVar);
			ring(f->Collection);
			ring(f->LoopBody);
			break;
		}
		default:
			break;
		}
	}

	// The state of one CopyNode call. Its map lives exactly as long as the call, so copying the
	// same subtree twice gives two independent results.
	struct CopyRequest
	{
		SyntaxTree *Tree;
		// Maps each source node to its copy. It keeps links between nodes intact when one node is
		// reached through two fields, and it ends the walk where links form a cycle.
		std::unordered_map<const SyntaxNode *, SyntaxNode *> Copies;
		int Depth = 0;

		SyntaxNode *CopyInto(const SyntaxNode *src, bool copySiblings);
	};

	// Copies one node with everything below it, and with copySiblings the rest of its ring as
	// well. Child rings are copied whole either way. Null comes back for a null source and for a
	// kind that has no known size.
	SyntaxNode *CopyRequest::CopyInto(const SyntaxNode *src, bool copySiblings)
	{
		if (src == nullptr) return nullptr;
		auto found = Copies.find(src);
		if (found != Copies.end()) return found->second;
		const size_t size = SyntaxNodeSize(src->Kind);
		if (size == 0) return nullptr;
		// A ring's siblings are copied inside the call for its head, so they count one level
		// deeper than the head, but they do not add up among themselves.
		if (++Depth > MaxSyntaxWalkDepth)
		{
			ThrowRecoverableError("Syntax tree nested too deeply to copy (over %d levels)",
			                      MaxSyntaxWalkDepth);
		}

		// Value fields come along with the record; child rings are then replaced by copies.
		SyntaxNode *copy = Tree->NewNode(size, src->Kind);
		// This also replaces the file that NewNode took from the current scanner: the copy keeps
		// the file and line of its source.
		memcpy(static_cast<void *>(copy), static_cast<const void *>(src), size);
		// The bytes just copied include the source's ring links. Without this reset the copy would
		// still be chained to the source's siblings.
		copy->Next = copy->Prev = copy;
		// Has to come before the children are copied. An enum leads to its first enumerator, whose
		// OwnerEnum leads back to the enum; the entry made here answers that second visit, where a
		// later one would let the two recurse up to the depth limit.
		Copies.emplace(src, copy);

		ForEachChildRing(copy, [this](SyntaxNode *&field) { field = CopyInto(field, true); });
		switch (copy->Kind)
		{
		case NK_Enum:
		{
			auto *e = static_cast<EnumNode *>(copy);
			// Only the first enumerator is fetched. For a ring E, A, B this copies A on its own;
			// the sibling loop for E then finds that copy, links it in, and goes on to B, whose
			// OwnerEnum resolves to the same new enum.
			e->FirstElement = static_cast<ConstantDefNode *>(CopyInto(e->FirstElement, false));
			break;
		}
		case NK_ConstantDef:
		{
			auto *c = static_cast<ConstantDefNode *>(copy);
			// The copy starts without a declared symbol, while ConstSymbol is carried over and
			// decides whether the link to the enum is kept.
			c->DeclSymbol = nullptr;
			c->OwnerEnum =
			    c->ConstSymbol != nullptr ? static_cast<EnumNode *>(CopyInto(c->OwnerEnum, false)) : nullptr;
			break;
		}
		case NK_ExprConst:
		{
			auto *c = static_cast<ExprConstNode *>(copy);
			// The type tells which value member counts. Strings and floats keep the copied bytes,
			// so a string constant shares its text with the source.
			const PType *type = c->ResultType;
			if (type == nullptr)
				c->RawValue = 0;
			else if (type == BuiltinString || type == BuiltinFloat64 || type == BuiltinFloat32)
			{
			}
			else if (type == BuiltinName || (type->Flags & (TypeFlag_Int | TypeFlag_IntLike)))
			{
				// Rebuilds the raw value from the integer alone, so nothing else the source held
				// in it survives: -1 gives 4294967295. Types that match no branch get zero.
				c->RawValue = uint32_t(c->IntValue);
			}
			else
				c->RawValue = 0;
			break;
		}
		default:
			break;
		}

		if (copySiblings)
		{
			// Siblings are copied with copySiblings false, since this loop already walks the ring;
			// otherwise each of them would start a walk of its own.
			for (const SyntaxNode *sib = src->Next; sib != src; sib = sib->Next)
			{
				SyntaxNode *next = CopyInto(sib, false);
				// A node copied earlier through another field (an enumerator through its enum)
				// joins the ring here, where it stands in the source.
				if (next != nullptr && next != copy && next->Next == next) copy->AppendSibling(next);
			}
		}
		Depth--;
		return copy;
	}
} // namespace

SyntaxNode *SyntaxTree::CopyNode(const SyntaxNode *node, bool copySiblings)
{
	// Depth starts at zero and the map empty for each call. With copySiblings false the node's own
	// neighbours stay behind, but the rings below it still come along in full.
	CopyRequest request{this, {}};
	return request.CopyInto(node, copySiblings);
}
