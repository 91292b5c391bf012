// Constants, enumerators and static constant arrays. Constants are evaluated in passes until none
// is left that can be: literals first, then expressions whose names are already published.
#include <memory>
#include <vector>

#include "dobjtype.h"
#include "kcccompiler.h"
#include "tmap.h"
#include "types.h"

namespace
{
	// One constant still to be evaluated. OwnerType is the class or struct whose symbols are
	// searched first for names in the expression, and is null for a namespace constant;
	// TargetSymbols is the table that receives the finished symbol.
	struct ConstantEntry
	{
		ConstantDefNode *Definition;
		PContainerType *OwnerType;
		PSymbolTable *TargetSymbols;
	};

	// Static string arrays: the strings are constructed in their storage and destroyed at exit.
	std::vector<std::unique_ptr<FString[]>> &StaticStringArrays()
	{
		// Each array has its own heap block, so its strings keep their address when the vector
		// grows. The fields made in CompileConstantArrays hold that address as a plain number and
		// would not follow a move.
		static std::vector<std::unique_ptr<FString[]>> arrays;
		return arrays;
	}

	// Fills only the member of `out` that the type selects: Text for strings, Float for float
	// types, Int for the rest. The others keep what they held, so readers must go by Type.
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

	// Gives false for null and for a symbol that is neither a string nor a numeric constant, which
	// FoldConstant treats like a name not found.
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

	// Int holds unsigned values as the same 32 bits, so the type decides how they are read: all
	// bits set gives 4294967295.0 for BuiltinUInt32 and -1.0 otherwise. Callers must rule out
	// strings first.
	double AsFloat(const ConstValue &v)
	{
		if (v.Type->isFloat()) return v.Float;
		return v.Type == BuiltinUInt32 ? double(uint32_t(v.Int)) : double(v.Int);
	}
} // namespace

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
		// The namespace is asked only when the owner has no symbol of that name at all. An owner's
		// symbol that is no constant therefore hides a namespace constant.
		if (sym == nullptr) sym = comp.FileNamespace->FindSymbol(name, true);
		if (FromSymbol(sym, out)) return true;
		// Folding stops at the first failure, so A + B with both unpublished notes A; B is noted
		// when a retry gets past A.
		if (missing != nullptr && *missing == NAME_None) *missing = name;
		return false;
	}
	case NK_ExprUnary:
	{
		auto *u = static_cast<ExprUnaryNode *>(node);
		if (!FoldConstant(comp, u->Operand, owner, out, missing) || out.Type == BuiltinString) return false;
		switch (u->Op)
		{
		case PEX_Negate:
			// The integer is negated as unsigned, so INT32_MIN wraps to itself instead of
			// overflowing.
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
		if (l.Type == BuiltinString || r.Type == BuiltinString) return false;
		// One float operand makes the whole operation float: 1 + 0.5 folds to 1.5. Modulus, shifts
		// and bit operators have no float form and fail.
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
		// Sums, differences and products are taken on unsigned copies, where overflow wraps
		// instead of being undefined: INT32_MAX + 1 gives INT32_MIN.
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
			// C++ leaves both cases undefined: a zero divisor, and INT32_MIN by -1, whose quotient
			// does not fit an int. Failing here names nothing as missing, so the constant is
			// reported instead of waiting for a retry.
			if (y == 0 || (l.Int == INT32_MIN && r.Int == -1)) return false;
			out.Int = b->Op == PEX_Divide ? l.Int / r.Int : l.Int % r.Int;
			return true;
		case PEX_ShiftLeft:
			// Counts are masked to 0 through 31 because a larger shift is undefined in C++: 1 <<
			// 33 gives 2.
			out.Int = int(x << (y & 31));
			return true;
		case PEX_ShiftRight:
			out.Int = l.Int >> (y & 31);
			return true;
		case PEX_ShiftRightUnsigned:
			// Shifting the unsigned copy brings in zeros, where the signed shift above keeps the
			// sign: -8 by 1 gives 2147483644 here and -4 there.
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

// Chooses the symbol class by the value's type and records the symbol in both the definition and
// the target table. The two error cases still publish one, so expressions that name the constant
// find a symbol.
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

// Handles bare literals only. Any other expression returns with nothing published and no error,
// and has to go through the folding in CompileAllConstants.
void KCCCompiler::PublishConstant(ConstantDefNode *def, PSymbolTable *target)
{
	ConstValue v;
	if (def->ValueExpr != nullptr && def->ValueExpr->Kind == NK_ExprConst &&
	    FromLiteral(static_cast<ExprConstNode *>(def->ValueExpr), v))
		MakeConstantSymbol(*this, def, v, target);
}

// Gathers the constants of the namespace, classes and structs, publishes the literals, then folds
// the rest from a work list. Constant arrays come last because their initializers may name any of
// these constants.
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

	// Compacts in place: `keep` never passes `i`, so no entry is overwritten before it has been
	// read.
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
	TMap<FName, TDynArray<unsigned>> waiters;
	// Runs parallel to `entries`, whose size is final from here on; the indices in `waiters` and
	// `work` rely on that.
	TDynArray<bool> done;
	done.Resize(entries.Size());
	for (unsigned i = 0; i < entries.Size(); i++)
		done[i] = false;
	TDynArray<unsigned> work;
	// Each entry is tried once from here and again only after the name it waits for is published.
	// With A = B + 1, B = C and C = 2 + 3, A waits for B and B for C; C folds to 5 and wakes B,
	// which becomes 5 and wakes A, which becomes 6.
	for (unsigned first = 0; first < entries.Size(); first++)
	{
		work.Push(first);
		while (work.Size() > 0)
		{
			unsigned i = work.Last();
			work.Pop();
			ConstantEntry &e = entries[i];
			ConstValue v;
			FName missing = NAME_None;
			if (e.Definition->ValueExpr == nullptr ||
			    !FoldConstant(*this, e.Definition->ValueExpr, e.OwnerType, v, &missing))
			{
				// Waiting goes by name alone, so a constant of the same name in another class can
				// wake this entry too early; it then fails again and waits anew. With no missing
				// name a retry could not help, and the entry stays undone.
				if (missing != NAME_None) waiters.Insert(missing, TDynArray<unsigned>()).Push(i);
				continue;
			}
			MakeConstantSymbol(*this, e.Definition, v, e.TargetSymbols);
			done[i] = true;
			if (TDynArray<unsigned> *list = waiters.CheckKey(e.Definition->Name))
			{
				// The list is moved out before its key is removed, which would destroy it. Pushing
				// it backwards makes the last-in, first-out work list retry the entries in the
				// order they began to wait.
				TDynArray<unsigned> woken = std::move(*list);
				waiters.Remove(e.Definition->Name);
				for (unsigned k = woken.Size(); k-- > 0;)
					work.Push(woken[k]);
			}
		}
	}
	// Left over are constants without a value, unknown names, operations that do not fold, and
	// cycles such as A = B with B = A, where each waits for the other.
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
		// An element has to fit a single VM register, since every value below is stored as one
		// string, integer or float.
		if (element->RegType > REGT_POINTER || element->RegCount > 1)
		{
			Error(node, "Non-integral type in constant array");
			return;
		}
		TDynArray<SyntaxNode *> values;
		if (node->Values != nullptr)
		{
			// The values form a ring whose last node links back to the first, so the end test must
			// come after the step; tested beforehand, the walk would stop at once.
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
			// At least one element is allocated, so an empty array still has an address for its
			// field. Elements lie Align bytes apart, the same step that `at` uses below.
			storage = static_cast<uint8_t *>(
			    ClassDataAllocator.AllocZeroed(size_t(count > 0 ? count : 1) * element->Align));
		}
		// Counts accepted values only, so a rejected one leaves no gap: if the second of three
		// fails, the third goes to slot 1. The array type keeps all `count` elements, and the
		// unused tail stays zero or empty.
		unsigned stored = 0;
		for (SyntaxNode *value : values)
		{
			ConstValue v;
			if (!FoldConstant(*this, value, owner, v))
			{
				Error(value, "Initializer must be constant");
				continue;
			}
			uint8_t *at = storage + size_t(stored) * element->Align;
			switch (element->RegType)
			{
			case REGT_STRING:
				if (v.Type == BuiltinString)
					strings[stored] = v.Text;
				else if (v.Type == BuiltinName)
					strings[stored] = FName(ENamedName(v.Int)).GetChars();
				break;
			case REGT_INT:
				if (v.Type == BuiltinString)
				{
					Error(value, "Initializer must be constant");
					continue;
				}
				// A float initializer is cut toward zero, so 2.9 is stored as 2.
				element->SetValueInt(at, v.Type->isFloat() ? int(v.Float) : v.Int);
				break;
			case REGT_FLOAT:
				if (v.Type == BuiltinString)
				{
					Error(value, "Initializer must be constant");
					continue;
				}
				element->SetValueFloat(at, AsFloat(v));
				break;
			default:
				break;
			}
			stored++;
		}
		PArray *arrayType = NewArray(element, count);
		// The offset argument carries the absolute address of the storage, not a position inside
		// an object, so the storage must outlive the field.
		auto *field =
		    new PField(node->ArrayName, arrayType, 0x2010, size_t(reinterpret_cast<uintptr_t>(storage)), 0);
		if (owner->Symbols.AddSymbol(field) == nullptr) delete field;
	}
}
