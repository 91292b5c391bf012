// Constants, enumerators and static constant arrays. Constants are evaluated in passes until none
// is left that can be: literals first, then expressions whose names are already published.
#include <memory>
#include <vector>

#include "framework/compiler/conversions.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/compiler/expression.h"
#include "framework/compiler/kcccompiler.h"
#include "framework/utility/printf.h"
#include "framework/utility/sourcelocation.h"
#include "framework/utility/tmap.h"
#include "framework/scriptruntime/objects/types.h"

namespace
{
	struct ConstantEntry
	{
		ConstantDefNode *Definition;
		PContainerType *OwnerType;
		PSymbolTable *TargetSymbols;
	};

	// Static string arrays: the strings are constructed in their storage and destroyed at exit.
	std::vector<std::unique_ptr<FString[]>> &StaticStringArrays()
	{
		static std::vector<std::unique_ptr<FString[]>> arrays;
		return arrays;
	}

	bool FromLiteral(ExprConstNode *c, ConstValue &out)
	{
		PType *t = c->ResultType;
		if (t == nullptr) return false;
		out.Type = t;
		if (t == BuiltinString)
			out.Text = c->StringValue != nullptr ? *c->StringValue : FString();
		else if (t->isFloat())
			out.Float = c->FloatValue;
		else
			out.Int = c->IntValue;
		return true;
	}

	bool FromSymbol(PSymbol *sym, ConstValue &out)
	{
		if (sym == nullptr) return false;
		if (sym->IsKindOf(RUNTIME_CLASS(PSymbolConstString)))
		{
			out.Type = BuiltinString;
			out.Text = static_cast<PSymbolConstString *>(sym)->Str;
			return true;
		}
		if (sym->IsKindOf(RUNTIME_CLASS(PSymbolConstNumeric)))
		{
			auto *num = static_cast<PSymbolConstNumeric *>(sym);
			out.Type = num->ValueType;
			if (out.Type->isFloat())
				out.Float = num->Float;
			else
				out.Int = num->Value;
			return true;
		}
		return false;
	}

	// The values whose arithmetic the folding below does as the expression tree would: signed
	// ints and floats. Unsigned values (logical shifts, unsigned quotients, the unsigned result
	// of mixing), names, bools and the other integral kinds go through the tree.
	bool FoldsHere(const ConstValue &v)
	{
		return v.Type == BuiltinSInt32 || v.Type->isFloat();
	}

	double AsFloat(const ConstValue &v)
	{
		if (v.Type->isFloat()) return v.Float;
		return v.Type == BuiltinUInt32 ? double(uint32_t(v.Int)) : double(v.Int);
	}

	// What a quiet resolution prints, held back until it is known whether the expression
	// resolved: a retry that fails must say nothing.
	struct FHeldMessage
	{
		int Level;
		FString Text;
	};
	TDynArray<FHeldMessage> HeldMessages;

	int HoldMessage(int level, const char *text)
	{
		HeldMessages.Push({level, FString(text)});
		return 0;
	}
} // namespace

bool ConstantOfNode(FxExpression *node, ConstValue &out)
{
	FxConstant *konst = node != nullptr ? AsConstant(node) : nullptr;
	if (konst == nullptr) return false;
	const FTypedValue &v = konst->GetValue();
	out.Type = v.Type;
	if (v.Type == BuiltinString)
		out.Text = v.String;
	else if (v.Type->isFloat())
		out.Float = v.Float;
	else if (v.Type->RegType == REGT_INT)
		out.Int = v.Int;
	return true;
}

int KCCCompiler::IntConstFromNode(SyntaxNode *node, PContainerType *scope)
{
	PContainerType *body = BodyClass;
	BodyClass = scope;
	FxExpression *expr = ConvertNode(node);
	if (expr != nullptr)
	{
		FxCompileContext ctx(FileNamespace, scope, false, ToVersionInfo(LanguageVersion));
		expr = (new FxIntCast(expr, false))->Resolve(ctx);
	}
	BodyClass = body;
	if (expr == nullptr) return 0;
	int value = 0;
	if (FxConstant *c = AsConstant(expr))
		value = c->GetValue().GetInt();
	else
		Error(node, "Expression is not constant");
	delete expr;
	return value;
}

FxExpression *KCCCompiler::ResolveInClassScope(SyntaxNode *node, PContainerType *owner, PType *castTo,
                                               bool quiet)
{
	PContainerType *body = BodyClass;
	BodyClass = owner;
	const int errors = ScriptErrorCount, warnings = ScriptWarningCount;
	PrintStringFunc print = nullptr;
	if (quiet)
	{
		HeldMessages.Clear();
		print = SetPrintStringHook(HoldMessage);
	}
	FxExpression *expr = nullptr;
	bool raised = false;
	try
	{
		expr = ConvertNode(node);
		if (expr != nullptr && castTo != nullptr) expr = new FxTypeCast(expr, castTo, false);
		if (expr != nullptr)
		{
			FxCompileContext ctx(FileNamespace, owner, false, ToVersionInfo(LanguageVersion));
			expr = expr->Resolve(ctx);
		}
	}
	catch (const CRecoverableError &)
	{
		// Nodes the resolution was replacing when it raised may be gone already: what is left of
		// the tree is not touched again.
		if (!quiet)
		{
			BodyClass = body;
			throw;
		}
		expr = nullptr;
		raised = true;
	}
	BodyClass = body;
	if (!quiet) return expr;

	SetPrintStringHook(print);
	if (raised || expr == nullptr || !expr->IsConstant())
	{
		// Not yet: a name it needs may be published later; the caller reports what stays.
		delete expr;
		ScriptErrorCount = errors;
		ScriptWarningCount = warnings;
		HeldMessages.Clear();
		return nullptr;
	}
	for (const FHeldMessage &m : HeldMessages)
		PrintString(m.Level, m.Text.GetText());
	HeldMessages.Clear();
	return expr;
}

static bool FoldConstant(KCCCompiler &comp, SyntaxNode *node, PContainerType *owner, ConstValue &out,
                         FName *missing = nullptr);

bool KCCCompiler::FoldConstantNode(SyntaxNode *node, PContainerType *scope, ConstValue &out)
{
	return FoldConstant(*this, node, scope, out);
}

// Folds what a constant expression can be before the expression tree resolves it in general:
// literals, names of published constants, negation and the integer and float arithmetic.
// `missing` receives the first name that is no published constant (yet).
static bool FoldConstant(KCCCompiler &comp, SyntaxNode *node, PContainerType *owner, ConstValue &out,
                         FName *missing)
{
	switch (node->Kind)
	{
	case NK_ExprConst:
		return FromLiteral(static_cast<ExprConstNode *>(node), out);
	case NK_ExprId:
	{
		FName name = static_cast<ExprIdNode *>(node)->Name;
		PSymbol *sym = owner != nullptr ? owner->Symbols.FindSymbol(name, true) : nullptr;
		if (sym == nullptr) sym = comp.FileNamespace->FindSymbol(name, true);
		if (FromSymbol(sym, out)) return true;
		if (missing != nullptr && *missing == NAME_None) *missing = name;
		return false;
	}
	case NK_ExprUnary:
	{
		auto *u = static_cast<ExprUnaryNode *>(node);
		if (!FoldConstant(comp, u->Operand, owner, out, missing) || !FoldsHere(out)) return false;
		switch (u->Op)
		{
		case PEX_Negate:
			if (out.Type->isFloat())
				out.Float = -out.Float;
			else
				out.Int = int(0u - uint32_t(out.Int));
			return true;
		case PEX_Plus:
			return true;
		case PEX_BitNot:
			if (out.Type->isFloat()) return false;
			out.Int = ~out.Int;
			return true;
		default:
			return false;
		}
	}
	case NK_ExprBinary:
	{
		auto *b = static_cast<ExprBinaryNode *>(node);
		ConstValue l, r;
		if (!FoldConstant(comp, b->Left, owner, l, missing) ||
		    !FoldConstant(comp, b->Right, owner, r, missing))
			return false;
		if (!FoldsHere(l) || !FoldsHere(r)) return false;
		if (l.Type->isFloat() || r.Type->isFloat())
		{
			double x = AsFloat(l), y = AsFloat(r);
			out.Type = BuiltinFloat64;
			switch (b->Op)
			{
			case PEX_Add:
				out.Float = x + y;
				return true;
			case PEX_Subtract:
				out.Float = x - y;
				return true;
			case PEX_Multiply:
				out.Float = x * y;
				return true;
			case PEX_Divide:
				if (y == 0) return false;
				out.Float = x / y;
				return true;
			default:
				return false;
			}
		}
		uint32_t x = uint32_t(l.Int), y = uint32_t(r.Int);
		out.Type = BuiltinSInt32;
		switch (b->Op)
		{
		case PEX_Add:
			out.Int = int(x + y);
			return true;
		case PEX_Subtract:
			out.Int = int(x - y);
			return true;
		case PEX_Multiply:
			out.Int = int(x * y);
			return true;
		case PEX_Divide:
		case PEX_Modulus:
			if (y == 0 || (l.Int == INT32_MIN && r.Int == -1)) return false;
			out.Int = b->Op == PEX_Divide ? l.Int / r.Int : l.Int % r.Int;
			return true;
		case PEX_ShiftLeft:
			out.Int = int(x << (y & 31));
			return true;
		case PEX_ShiftRight:
			out.Int = l.Int >> (y & 31);
			return true;
		case PEX_ShiftRightUnsigned:
			out.Int = int(x >> (y & 31));
			return true;
		case PEX_BitAnd:
			out.Int = int(x & y);
			return true;
		case PEX_BitOr:
			out.Int = int(x | y);
			return true;
		case PEX_BitXor:
			out.Int = int(x ^ y);
			return true;
		default:
			return false;
		}
	}
	default:
		return false;
	}
}

static void MakeConstantSymbol(KCCCompiler &comp, ConstantDefNode *def, const ConstValue &v,
                               PSymbolTable *target)
{
	PSymbol *sym;
	if (v.Type == BuiltinString)
	{
		sym = new PSymbolConstString(def->Name, v.Text);
	}
	else if (v.Type->isIntCompatible() && !v.Type->isFloat())
	{
		sym = new PSymbolConstNumeric(def->Name, v.Type, v.Int);
	}
	else if (v.Type->isFloat())
	{
		if (def->OwnerEnum != nullptr) comp.Error(def, "Enum members must be integer values");
		sym = new PSymbolConstNumeric(def->Name, v.Type, v.Float);
	}
	else
	{
		comp.Error(def->ValueExpr != nullptr ? def->ValueExpr : def, "Bad type for constant definiton");
		sym = new PSymbolConstNumeric(def->Name, BuiltinError, 0);
	}
	def->ConstSymbol = sym;
	target->ReplaceSymbol(sym);
}

void KCCCompiler::PublishConstant(ConstantDefNode *def, PSymbolTable *target)
{
	ConstValue v;
	if (def->ValueExpr != nullptr && def->ValueExpr->Kind == NK_ExprConst &&
	    FromLiteral(static_cast<ExprConstNode *>(def->ValueExpr), v))
		MakeConstantSymbol(*this, def, v, target);
}

void KCCCompiler::CompileAllConstants()
{
	TDynArray<ConstantEntry> entries;
	for (ConstantDefNode *def : NamespaceConstants)
		entries.Push({def, nullptr, FileNamespace});
	for (ClassEntry *entry : ClassEntries)
	{
		auto *type = static_cast<PContainerType *>(entry->ClassDefinition->CompiledType);
		for (ConstantDefNode *def : entry->ConstantList)
			entries.Push({def, type, &type->Symbols});
	}
	for (StructEntry *entry : StructEntries)
	{
		auto *type = static_cast<PContainerType *>(entry->Definition->CompiledType);
		if (type == nullptr) continue;
		for (ConstantDefNode *def : entry->ConstantList)
			entries.Push({def, type, &type->Symbols});
	}

	unsigned keep = 0;
	for (unsigned i = 0; i < entries.Size(); i++)
	{
		ConstantDefNode *def = entries[i].Definition;
		if (def->ValueExpr != nullptr && def->ValueExpr->Kind == NK_ExprConst)
			PublishConstant(def, entries[i].TargetSymbols);
		else
			entries[keep++] = entries[i];
	}
	entries.Resize(keep);

	// An expression that names a constant not published yet waits for that name; publishing a
	// constant retries at once what waits for it, so no order of declarations costs extra passes.
	// What the folding of names and arithmetic cannot do (members of other types, built-in
	// calls, every operator) goes through the expression tree.
	TMap<FName, TDynArray<unsigned>> waiters;
	TDynArray<bool> done;
	done.Resize(entries.Size());
	for (unsigned i = 0; i < entries.Size(); i++)
		done[i] = false;
	TDynArray<unsigned> work;
	auto publish = [&](unsigned i, const ConstValue &v)
	{
		ConstantEntry &e = entries[i];
		MakeConstantSymbol(*this, e.Definition, v, e.TargetSymbols);
		done[i] = true;
		if (TDynArray<unsigned> *list = waiters.CheckKey(e.Definition->Name))
		{
			TDynArray<unsigned> woken = std::move(*list);
			waiters.Remove(e.Definition->Name);
			for (unsigned k = woken.Size(); k-- > 0;)
				work.Push(woken[k]);
		}
	};
	auto resolveEntry = [&](unsigned i)
	{
		ConstantEntry &e = entries[i];
		FxExpression *expr = ResolveInClassScope(e.Definition->ValueExpr, e.OwnerType, nullptr, true);
		ConstValue v;
		const bool resolved = ConstantOfNode(expr, v);
		delete expr;
		if (resolved) publish(i, v);
		return resolved;
	};
	auto drain = [&]()
	{
		while (work.Size() > 0)
		{
			unsigned i = work.Last();
			work.Pop();
			if (done[i]) continue;
			ConstantEntry &e = entries[i];
			ConstValue v;
			FName missing = NAME_None;
			if (e.Definition->ValueExpr == nullptr) continue;
			if (FoldConstant(*this, e.Definition->ValueExpr, e.OwnerType, v, &missing))
				publish(i, v);
			else if (missing != NAME_None)
			{
				waiters[missing].Push(i);
			}
			else
			{
				resolveEntry(i);
			}
		}
	};
	for (unsigned first = 0; first < entries.Size(); first++)
	{
		work.Push(first);
		drain();
	}
	// What still waits names something the folding does not know as a constant (a member, a
	// name published by the expression tree): passes over the rest until one publishes nothing.
	for (bool progress = true; progress;)
	{
		progress = false;
		for (unsigned i = 0; i < entries.Size(); i++)
		{
			if (done[i] || entries[i].Definition->ValueExpr == nullptr || !resolveEntry(i)) continue;
			progress = true;
			drain();
		}
	}
	for (unsigned i = 0; i < entries.Size(); i++)
		if (!done[i])
			Error(entries[i].Definition, "%s is not a constant", entries[i].Definition->Name.GetChars());

	for (StructEntry *entry : StructEntries)
		CompileConstantArrays(entry);
	for (ClassEntry *entry : ClassEntries)
		CompileConstantArrays(entry);
}

void KCCCompiler::CompileConstantArrays(StructEntry *entry)
{
	auto *owner = static_cast<PContainerType *>(entry->Definition->CompiledType);
	if (owner == nullptr) return;
	for (StaticArrayNode *node : entry->StaticArrayList)
	{
		PType *element = DetermineType(owner, node, node->ArrayName, node->ElementType, false, true);
		if (element->RegType > REGT_POINTER || element->RegCount > 1)
		{
			Error(node, "Non-integral type in constant array");
			return;
		}
		TDynArray<SyntaxNode *> values;
		if (node->Values != nullptr)
		{
			SyntaxNode *v = node->Values;
			do
			{
				values.Push(v);
				v = v->Next;
			} while (v != node->Values);
		}
		unsigned count = values.Size();
		uint8_t *storage;
		FString *strings = nullptr;
		if (element->RegType == REGT_STRING)
		{
			// A zero-filled block is no string: each element is a constructed, empty FString.
			StaticStringArrays().emplace_back(new FString[count > 0 ? count : 1]);
			strings = StaticStringArrays().back().get();
			storage = reinterpret_cast<uint8_t *>(strings);
		}
		else
		{
			storage = static_cast<uint8_t *>(
			    ClassDataAllocator.AllocZeroed(size_t(count > 0 ? count : 1) * element->Align));
		}
		// Plain numbers are cast to the register's width; a name, a label, a sound or a colour
		// is made from its text by the cast to its own type.
		PType *target = element;
		if (element->isIntCompatible() && (!(element->Flags & TypeFlag_IntLike) || element == BuiltinBool))
			target = static_cast<PInt *>(element)->Unsigned ? BuiltinUInt32 : BuiltinSInt32;
		else if (element == BuiltinFloat32)
			target = BuiltinFloat64;
		unsigned stored = 0;
		for (SyntaxNode *value : values)
		{
			FxExpression *expr = ResolveInClassScope(value, owner, target, false);
			if (expr == nullptr) continue;
			FxConstant *konst = AsConstant(expr);
			if (konst == nullptr)
			{
				Error(value, "Initializer must be constant");
				delete expr;
				continue;
			}
			const FTypedValue &v = konst->GetValue();
			uint8_t *at = storage + size_t(stored) * element->Align;
			switch (element->RegType)
			{
			case REGT_STRING:
				strings[stored] = v.GetString();
				break;
			case REGT_INT:
				element->SetValueInt(at, v.GetInt());
				break;
			case REGT_FLOAT:
				element->SetValueFloat(at, v.GetFloat());
				break;
			case REGT_POINTER:
				*reinterpret_cast<void **>(at) = v.GetPointer();
				break;
			default:
				break;
			}
			delete expr;
			stored++;
		}
		PArray *arrayType = NewArray(element, count);
		auto *field =
		    new PField(node->ArrayName, arrayType, 0x2010, size_t(reinterpret_cast<uintptr_t>(storage)), 0);
		if (owner->Symbols.AddSymbol(field) == nullptr) delete field;
	}
}
