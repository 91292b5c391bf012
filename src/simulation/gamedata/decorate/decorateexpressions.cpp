// DECORATE expressions, action calls and anonymous blocks.
#include "simulation/gamedata/decorate/decorateexpressions.h"

#include <memory>
#include <strings.h>

#include "simulation/gamedata/actors/actorproperties.h"
#include "framework/compiler/assign.h"
#include "framework/compiler/calls.h"
#include "framework/compiler/conversions.h"
#include "simulation/gamedata/decorate/decoratestates.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/compiler/functioncalls.h"
#include "simulation/gamedata/decorate/gameexpressions.h"
#include "framework/compiler/identifiers.h"
#include "framework/utility/random.h"
#include "framework/compiler/mathbuiltins.h"
#include "framework/compiler/operators.h"
#include "framework/utility/paths.h"
#include "framework/compiler/randombuiltins.h"
#include "framework/utility/readerlimits.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/compiler/statements.h"
#include "simulation/gamedata/decorate/statereferences.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/compiler/variables.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/objects/worldservice.h"

namespace
{
	// Nesting of parentheses, operators and blocks: deep enough for any real definition, shallow
	// enough that a hostile text ends in an error instead of the stack running out.
	constexpr int MaxNesting = 200;

	// One counter shared by ParseFull, ParseBlock and DECORATE_ParseIf, so the limit covers their
	// combined depth. An if inside a block with a parenthesised condition uses a level for the
	// block, one for the if, one for the condition and one for the parentheses.
	int Nesting = 0;

	// DECORATE's int conversion: a mod author who writes int(3.9), or gives 3.9 to an int
	// argument, asked for the truncation, so it is made without a warning.
	FxExpression *NarrowToInt(FxExpression *value)
	{
		// The flag is set on the cast node itself, so only conversions made through this helper
		// are quiet. It serves both int(...) in an expression and the integer arguments of actions
		// and specials.
		auto *cast = new FxIntCast(value, true);
		cast->QuietTruncation = true;
		return cast;
	}

	// Declare one as a local at the top of each function that can recurse through user text; the
	// level is held for as long as the local lives.
	struct FCodeNestingGuard
	{
		explicit FCodeNestingGuard(FScriptScanner &sc) : Level(Nesting, MaxNesting)
		{
			// Raising here is balanced: Level is already fully constructed, so C++ runs its
			// destructor even though this constructor does not finish.
			if (Level.TooDeep) sc.ScriptError("Code nested too deeply");
		}
		FNestingGuard Level;
	};

	// Operators of the chains being read (1+1+...+1 is one level of nesting but as deep a tree
	// as it is long, and resolving, emitting and freeing it recurse once per operator).
	constexpr int MaxChainOperators = 1000;

	// Sum over the chains that are still open, not the length of one. If the 600th operator of an
	// outer chain has a parenthesised chain as its right operand, the inner one may add 400 more;
	// its 401st makes 1001 and raises the error.
	int ChainOperators = 0;

	// Counts the operators of one ParseLevel loop and gives them back when that loop ends, by
	// return or by exception. Copying is disabled because two copies would give back the same
	// operators twice.
	struct FChainGuard
	{
		int Added = 0;
		void Extend(FScriptScanner &sc)
		{
			Added++;
			if (++ChainOperators > MaxChainOperators)
			{
				// Cleared before the error is raised, so that the next text starts from zero
				// whatever the unwinding guards still hold in Added.
				ChainOperators = 0;
				Added = 0;
				sc.ScriptError("Code nested too deeply");
			}
		}
		FChainGuard() = default;
		// Outer guards can hold more than the total after Extend has reset it to zero, hence the
		// floor at 0 instead of a plain subtraction that would go negative.
		~FChainGuard() { ChainOperators = ChainOperators > Added ? ChainOperators - Added : 0; }
		FChainGuard(const FChainGuard &) = delete;
		FChainGuard &operator=(const FChainGuard &) = delete;
	};

	// Declared ahead because the grammar is circular: an atom can contain a full expression in
	// parentheses, in an index or in an argument list.
	FxExpression *ParseFull(FScriptScanner &sc, PClassInfo *cls);

	[[noreturn]] void UnexpectedToken(FScriptScanner &sc)
	{
		sc.ScriptError("Unexpected token %s",
		               FScriptScanner::DescribeToken(sc.TokenKind, sc.TokenText).GetText());
		throw 0; // not reached: ScriptError raises
	}

	// "[name]" before the argument list of a random function, or the built-in generator.
	FNamedRNG *ParseRandomGeneratorName(FScriptScanner &sc)
	{
		if (!sc.CheckToken('[')) return FNamedRNG::FindOrCreate("");
		sc.MustGetToken(TK_Identifier);
		FNamedRNG *rng = FNamedRNG::FindOrCreate(sc.TokenText);
		sc.MustGetToken(']');
		return rng;
	}

	// Full expressions separated by "," up to ")"; `allowEmpty` accepts ")" at once.
	void ParseExpressionList(FScriptScanner &sc, PClassInfo *cls, FxExpressionList &list, bool allowEmpty)
	{
		// Without allowEmpty a ")" here reaches ParseAtom, which rejects it as an unexpected
		// token. That is how Min() and RandomPick() without values are refused.
		if (allowEmpty && sc.CheckToken(')')) return;
		do
		{
			list.Push(ParseFull(sc, cls));
		} while (sc.CheckToken(','));
		sc.MustGetToken(')');
	}

	// `count` full expressions separated by "," and then ")", into `out`.
	void ParseFixedArguments(FScriptScanner &sc, PClassInfo *cls, FxExpression **out, int count)
	{
		// The count is enforced by the separators alone. With count 3, "Clamp(x, 0)" fails where
		// the second comma is required, and a fourth value fails where the ")" is required.
		for (int i = 0; i < count; i++)
		{
			if (i > 0) sc.MustGetToken(',');
			out[i] = ParseFull(sc, cls);
		}
		sc.MustGetToken(')');
	}

	// Reads what follows the word "state" in an expression: a quoted label or a numeric
	// expression. Either becomes the single argument of a call to ResolveState, except for an
	// empty label or "None", which is a null state constant and needs no call.
	FxExpression *ParseStateAtom(FScriptScanner &sc, PClassInfo *cls, const FSourceLocation &pos)
	{
		sc.MustGetToken('(');
		FxExpression *node;
		if (sc.CheckToken(TK_StringConst))
		{
			// The text is kept until the ")" is there: a node made before an error would keep
			// its memory, the error ending the parse before anything deletes it.
			const FString text = sc.TokenText;
			sc.MustGetToken(')');
			if (text.Length() == 0 || text.CompareNoCase("None") == 0)
				return new FxConstant(BuiltinState, static_cast<void *>(nullptr), pos);
			node = new FxMultiNameState(text.GetText(), pos);
		}
		else
		{
			FxExpression *index = ParseFull(sc, cls);
			try
			{
				sc.MustGetToken(')');
			}
			catch (...)
			{
				// The index is a bare pointer until FxRuntimeStateIndex takes it, so a missing ")"
				// has to delete it here before the error travels on.
				delete index;
				throw;
			}
			node = new FxRuntimeStateIndex(index);
		}
		FxExpressionList args;
		args.Push(node);
		return new FxFunctionCall(FName("ResolveState"), NAME_None, args, pos);
	}

	// Decides what a name means, in a fixed order: random functions, then functions found through
	// the class, then built-in maths functions, then a plain call or identifier. The order is also
	// the shadowing rule: a class function called Min replaces the built-in one, but one called
	// Random is never reached.
	FxExpression *ParseIdentifierAtom(FScriptScanner &sc, PClassInfo *cls, const FSourceLocation &pos)
	{
		// Name and text are both copied now, since the scanner's token buffer is overwritten by
		// the next read.
		FName name(sc.TokenText);
		const FString text = sc.TokenText;
		if (text.CompareNoCase("Random2") == 0)
		{
			FNamedRNG *rng = ParseRandomGeneratorName(sc);
			sc.MustGetToken('(');
			// The mask may be left out: "Random2()" passes a null mask to the node.
			FxExpression *mask = nullptr;
			if (!sc.CheckToken(')'))
			{
				mask = ParseFull(sc, cls);
				sc.MustGetToken(')');
			}
			return new FxRandom2(rng, mask, pos, true);
		}
		if (text.CompareNoCase("RandomPick") == 0 || text.CompareNoCase("FRandomPick") == 0)
		{
			// The comparison above has already matched one of the two spellings, so the first
			// letter is enough to tell the floating-point form from the integer one.
			const bool floaty = text[0] == 'F' || text[0] == 'f';
			FNamedRNG *rng = ParseRandomGeneratorName(sc);
			sc.MustGetToken('(');
			FxExpressionList list;
			ParseExpressionList(sc, cls, list, false);
			return new FxRandomPick(rng, list, floaty, pos, true);
		}
		if (text.CompareNoCase("Random") == 0 || text.CompareNoCase("FRandom") == 0)
		{
			const bool floaty = text[0] == 'F' || text[0] == 'f';
			FNamedRNG *rng = ParseRandomGeneratorName(sc);
			sc.MustGetToken('(');
			FxExpression *range[2];
			ParseFixedArguments(sc, cls, range, 2);
			if (floaty) return new FxFRandom(rng, range[0], range[1], pos);
			return new FxRandom(rng, range[0], range[1], pos, true);
		}

		// A symbol that is not a function, such as a variable or constant, does not stop here; it
		// falls through and becomes an identifier or a call below.
		PSymbol *sym = cls != nullptr ? cls->FindSymbol(name, true) : nullptr;
		if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PFunction)))
		{
			if (text.CompareNoCase("ACS_NamedExecuteWithResult") != 0)
			{
				FxExpressionList args;
				// The declared parameter types guide the reading, so a sound or colour argument is
				// read as a string and not as an expression. The null state definitions switch off
				// jump offsets: a number given for a state label is read by
				// DECORATE_ParseParameter as an expression instead.
				DECORATE_ParseFunctionParameters(sc, cls, args, static_cast<PFunction *>(sym), FString(),
				                                 nullptr);
				return new FxFunctionCall(name, NAME_None, args, pos);
			}
			// Both an action function and a built-in: a call is left to the compiler to pick.
			if (!sc.CheckToken('(')) return new FxIdentifier(name, pos);
			FxExpressionList args;
			ParseExpressionList(sc, cls, args, true);
			return new FxFunctionCall(name, NAME_None, args, pos);
		}

		// Without a "(" the name is a value, so a variable that shares its name with a built-in
		// such as Min can still be read.
		if (!sc.CheckToken('(')) return new FxIdentifier(name, pos);

		if (text.CompareNoCase("Min") == 0 || text.CompareNoCase("Max") == 0)
		{
			FxExpressionList list;
			ParseExpressionList(sc, cls, list, false);
			return new FxMinMax(list, text.CompareNoCase("Min") == 0 ? NAME_Min : NAME_Max, pos);
		}
		// The two functions take their operands in opposite order: VectorAngle(x, y) is built as
		// ATan2(y, x), so args[1] goes first for it.
		if (text.CompareNoCase("ATan2") == 0 || text.CompareNoCase("VectorAngle") == 0)
		{
			FxExpression *args[2];
			ParseFixedArguments(sc, cls, args, 2);
			if (text.CompareNoCase("ATan2") == 0) return new FxATan2(args[0], args[1], pos);
			return new FxATan2(args[1], args[0], pos);
		}
		// Built from two nodes as Min(Max(value, low), high). Clamp(15, 0, 10) gives Max 15, then
		// Min 10; Clamp(-5, 0, 10) gives Max 0, then Min 0. If low is above high, high wins
		// because Min is applied last.
		if (text.CompareNoCase("Clamp") == 0)
		{
			FxExpression *args[3];
			ParseFixedArguments(sc, cls, args, 3);
			FxExpressionList lower;
			lower.Push(args[0]);
			lower.Push(args[1]);
			FxExpressionList upper;
			upper.Push(new FxMinMax(lower, NAME_Max, pos));
			upper.Push(args[2]);
			return new FxMinMax(upper, NAME_Min, pos);
		}
		if (text.CompareNoCase("Abs") == 0)
		{
			FxExpression *arg;
			ParseFixedArguments(sc, cls, &arg, 1);
			return new FxAbs(arg);
		}
		FxExpressionList args;
		ParseExpressionList(sc, cls, args, true);
		return new FxFunctionCall(name, NAME_None, args, pos);
	}

	// Reads the smallest unit of an expression. It always consumes at least one token, and a token
	// that cannot begin a value, including ")" or an operator, ends in an error.
	FxExpression *ParseAtom(FScriptScanner &sc, PClassInfo *cls)
	{
		sc.MustGetNextToken();
		// Taken after the token is read, so the node reports the position of the atom itself.
		const FSourceLocation pos(sc);
		switch (sc.TokenKind)
		{
		case '(':
		{
			FxExpression *inner = ParseFull(sc, cls);
			sc.MustGetToken(')');
			return inner;
		}
		case TK_True:
			return new FxConstant(true, pos);
		case TK_False:
			return new FxConstant(false, pos);
		case TK_IntConst:
		case TK_UIntConst:
			return new FxConstant(sc.Number, pos);
		case TK_FloatConst:
			return new FxConstant(sc.Float, pos);
		// A quoted string inside an expression becomes a name constant, just as a name literal
		// does. String constants come only from arguments declared as strings, in
		// DECORATE_ParseParameter.
		case TK_NameConst:
		case TK_StringConst:
			return new FxConstant(FName(sc.TokenText), pos);
		case TK_Bool:
		case TK_Int:
		case TK_Float:
		{
			// The kind has to be saved: reading the operand replaces sc.TokenKind, and the choice
			// of cast is made afterwards.
			const int kind = sc.TokenKind;
			sc.MustGetToken('(');
			FxExpression *operand = ParseFull(sc, cls);
			sc.MustGetToken(')');
			if (kind == TK_Bool) return new FxBoolCast(operand);
			if (kind == TK_Int) return NarrowToInt(operand);
			return new FxFloatCast(operand);
		}
		case TK_State:
			return ParseStateAtom(sc, cls, pos);
		case TK_Identifier:
			return ParseIdentifierAtom(sc, cls, pos);
		default:
			UnexpectedToken(sc);
		}
	}

	// The operands read so far are held by these guards until their node owns them: a fatal
	// error further on deletes them instead of leaving their lists allocated.
	using FNodeHolder = std::unique_ptr<FxExpression>;

	// An atom with its suffixes: any number of indexes, then at most one increment or decrement.
	// "a[1][2]++" wraps a in two array elements, innermost index first, and then in the
	// post-increment.
	FxExpression *ParsePrimary(FScriptScanner &sc, PClassInfo *cls)
	{
		FNodeHolder base(ParseAtom(sc, cls));
		while (sc.CheckToken('['))
		{
			FNodeHolder index(ParseFull(sc, cls));
			sc.MustGetToken(']');
			// The old base is released into the new element before reset stores it, so the holder
			// never deletes a node that the element already owns.
			base.reset(new FxArrayElement(base.release(), index.release()));
		}
		if (sc.CheckToken(TK_Incr)) return new FxPostIncrDecr(base.release(), TK_Incr);
		if (sc.CheckToken(TK_Decr)) return new FxPostIncrDecr(base.release(), TK_Decr);
		return base.release();
	}

	// At most one prefix operator is taken, and its operand is a primary. Suffixes therefore bind
	// tighter: "-a[1]" negates the element. A second prefix needs parentheses, as in "!(-a)",
	// since ParseAtom does not accept an operator.
	FxExpression *ParseUnary(FScriptScanner &sc, PClassInfo *cls)
	{
		if (sc.CheckToken('!')) return new FxUnaryNotBoolean(ParsePrimary(sc, cls));
		if (sc.CheckToken('+')) return new FxPlusSign(ParsePrimary(sc, cls));
		if (sc.CheckToken('-')) return new FxMinusSign(ParsePrimary(sc, cls));
		if (sc.CheckToken('~')) return new FxUnaryNotBitwise(ParsePrimary(sc, cls));
		if (sc.CheckToken(TK_Incr)) return new FxPreIncrDecr(ParsePrimary(sc, cls), TK_Incr);
		if (sc.CheckToken(TK_Decr)) return new FxPreIncrDecr(ParsePrimary(sc, cls), TK_Decr);
		return ParsePrimary(sc, cls);
	}

	// The two-operand levels, lowest precedence first; each associates to the left.
	enum EBinaryLevel
	{
		LEVEL_LogicalOr,
		LEVEL_LogicalAnd,
		LEVEL_BitOr,
		LEVEL_BitXor,
		LEVEL_BitAnd,
		LEVEL_Equality,
		LEVEL_Relational,
		LEVEL_Shift,
		LEVEL_Additive,
		LEVEL_Multiplicative,
		LEVEL_Count
	};

	struct FLevelOperators
	{
		// Unused slots are zero and ParseLevel skips them. The relational row fills all four slots
		// and has no zero, so a reader must stop at the array's size and not rely on a terminator.
		int Tokens[4]; // 0 ends the list
	};
	constexpr FLevelOperators LevelOperators[LEVEL_Count] = {
	    {{TK_OrOr, 0}},
	    {{TK_AndAnd, 0}},
	    {{'|', 0}},
	    {{'^', 0}},
	    {{'&', 0}},
	    {{TK_Eq, TK_Neq, 0}},
	    {{'<', '>', TK_Leq, TK_Geq}},
	    {{TK_RShift, TK_URShift, TK_LShift, 0}},
	    {{'+', '-', 0}},
	    {{'*', '/', '%', 0}},
	};

	// The level picks the node class and op picks the operation within it. Multiplicative is the
	// default case, so any level not listed ends up there. Used for ordinary operators and for the
	// operation hidden in a compound assignment.
	FxExpression *MakeBinary(int level, int op, FxExpression *left, FxExpression *right)
	{
		switch (level)
		{
		case LEVEL_LogicalOr:
		case LEVEL_LogicalAnd:
			return new FxBinaryLogical(op, left, right);
		case LEVEL_BitOr:
		case LEVEL_BitXor:
		case LEVEL_BitAnd:
			return new FxBitOp(op, left, right);
		case LEVEL_Equality:
			return new FxCompareEq(op, left, right);
		case LEVEL_Relational:
			return new FxCompareRel(op, left, right);
		case LEVEL_Shift:
			return new FxShift(op, left, right);
		case LEVEL_Additive:
			return new FxAddSub(op, left, right);
		default:
			return new FxMulDiv(op, left, right);
		}
	}

	// Precedence climbing, one call per level. For "1 + 2 * 3" the additive level reads 1, sees
	// "+", and asks the multiplicative level for its right side, which returns 2 * 3 as one node.
	FxExpression *ParseLevel(FScriptScanner &sc, PClassInfo *cls, int level)
	{
		if (level == LEVEL_Count) return ParseUnary(sc, cls);
		FNodeHolder left(ParseLevel(sc, cls, level + 1));
		FChainGuard chain;
		for (;;)
		{
			int op = 0;
			for (int token : LevelOperators[level].Tokens)
			{
				if (token != 0 && sc.CheckToken(token))
				{
					op = token;
					break;
				}
			}
			// No operator of this level follows. Nothing has been consumed, so a looser level or
			// the caller can look at the same token.
			if (op == 0) return left.release();
			chain.Extend(sc);
			FxExpression *right = ParseLevel(sc, cls, level + 1);
			// Folding into left on every pass is what makes the level associate to the left: "10 -
			// 4 - 3" becomes (10 - 4) - 3, which is 3 and not 9.
			left.reset(MakeBinary(level, op, left.release(), right));
		}
	}

	// Maps an assignment token to the plain operator it contains and the level that MakeBinary
	// needs to choose the node class for it.
	struct FCompoundOperator
	{
		int Token;
		int Operation;
		int Level;
	};
	constexpr FCompoundOperator CompoundOperators[] = {
	    {TK_RShiftEq, TK_RShift, LEVEL_Shift}, {TK_URShiftEq, TK_URShift, LEVEL_Shift},
	    {TK_LShiftEq, TK_LShift, LEVEL_Shift}, {TK_AddEq, '+', LEVEL_Additive},
	    {TK_SubEq, '-', LEVEL_Additive},       {TK_MulEq, '*', LEVEL_Multiplicative},
	    {TK_DivEq, '/', LEVEL_Multiplicative}, {TK_ModEq, '%', LEVEL_Multiplicative},
	    {TK_AndEq, '&', LEVEL_BitAnd},         {TK_XorEq, '^', LEVEL_BitXor},
	    {TK_OrEq, '|', LEVEL_BitOr},
	};

	// Top of the expression grammar: an operand from the loosest binary level, optionally followed
	// by a conditional or an assignment. The right-hand parts come from ParseFull again, so both
	// group to the right: "a = b = 3" is a = (b = 3), and "a ? 1 : b ? 2 : 3" puts the second
	// conditional in the false branch.
	FxExpression *ParseFull(FScriptScanner &sc, PClassInfo *cls)
	{
		FCodeNestingGuard guard(sc);
		FNodeHolder base(ParseLevel(sc, cls, LEVEL_LogicalOr));
		if (sc.CheckToken('?'))
		{
			FNodeHolder whenTrue(ParseFull(sc, cls));
			sc.MustGetToken(':');
			FxExpression *whenFalse = ParseFull(sc, cls);
			return new FxConditional(base.release(), whenTrue.release(), whenFalse);
		}
		if (sc.CheckToken('='))
		{
			FxExpression *value = ParseFull(sc, cls);
			return new FxAssign(base.release(), value);
		}
		for (const FCompoundOperator &c : CompoundOperators)
		{
			if (!sc.CheckToken(c.Token)) continue;
			// The whole right side is one operand, whatever operators it holds: with a at 4, "a *=
			// 2 + 3" gives 4 * 5 = 20.
			FxExpression *value = ParseFull(sc, cls);
			// A placeholder for the target on the right side, because the base tree can belong to
			// only one node. Its position is read while base still holds the tree, before the
			// release below.
			auto *self = new FxAssignSelf(base->Position);
			FxExpression *operation = MakeBinary(c.Level, c.Operation, self, value);
			auto *assign = new FxAssign(base.release(), operation, true);
			// The link can only be made last: the placeholder has to exist before the operation,
			// and the operation before the assignment it points to.
			self->OwnerAssignment = assign;
			return assign;
		}
		return base.release();
	}

	// The conversion of a value argument of a plain type, or null for any other type.
	FxExpression *ConvertToArgumentType(FxExpression *value, PType *type)
	{
		// Anything that is neither bool nor float is truncated to int, never rejected, so the type
		// must have passed IsPlainNumberType first. The 8 and 16 bit types get the same int cast;
		// no range is applied here.
		if (type == BuiltinBool) return new FxBoolCast(value);
		if (type == BuiltinFloat64 || type == BuiltinFloat32) return new FxFloatCast(value);
		return NarrowToInt(value);
	}

	bool IsPlainNumberType(PType *type)
	{
		return type == BuiltinBool || type == BuiltinFloat64 || type == BuiltinFloat32 ||
		       type == BuiltinSInt32 || type == BuiltinUInt32 || type == BuiltinSInt16 ||
		       type == BuiltinUInt16 || type == BuiltinSInt8 || type == BuiltinUInt8;
	}

	// Reads one string with escape processing on, whatever the caller had.
	void MustGetEscapedString(FScriptScanner &sc)
	{
		// The flag belongs to the caller's scanning mode, so it is put back after this single
		// read.
		const bool escape = sc.Escape;
		sc.SetEscape(true);
		sc.MustGetString();
		sc.SetEscape(escape);
	}

	// One statement block from its "{" (the current string) to its "}".
	FxExpression *ParseBlock(FScriptScanner &sc, const FString &statestring, FDefinitionBag &bag,
	                         bool &endswithret);

	// The body of a loop: a block whose return does not make the code end with one.
	FxExpression *ParseLoopBody(FScriptScanner &sc, const FString &statestring, FDefinitionBag &bag)
	{
		sc.MustGetToken('{');
		// A loop may run zero times, so a return inside it proves nothing about the code after it;
		// the result is dropped.
		bool ignored = false;
		FxExpression *body = ParseBlock(sc, statestring, bag, ignored);
		// ParseBlock returns null for "{}". An empty statement takes its place so that the loop
		// nodes get a body.
		if (body == nullptr) body = new FxNop(FSourceLocation(sc));
		return body;
	}

	// An optional part of a for header: absent when the terminator comes first.
	FxExpression *ParseOptionalPart(FScriptScanner &sc, PClassInfo *cls, int terminator)
	{
		// In "for (;;)" the first two calls each take a ";" and the third takes the ")", giving
		// three null parts.
		if (sc.CheckToken(terminator)) return nullptr;
		FxExpression *part = ParseFull(sc, cls);
		sc.MustGetToken(terminator);
		return part;
	}

	// Reads statements until "}". Each pass starts with the first word of a statement already read
	// as the current string, and each branch must leave the following word current before it ends.
	// A branch that forgets this last read would test its own final token as the next statement.
	FxExpression *ParseBlock(FScriptScanner &sc, const FString &statestring, FDefinitionBag &bag,
	                         bool &endswithret)
	{
		FCodeNestingGuard guard(sc);
		PClassInfo *cls = bag.Info;
		const FSourceLocation blockpos(sc);
		// Created with the first statement, so an empty block returns null and callers have to
		// allow for it.
		FxCompoundStatement *block = nullptr;
		endswithret = false;
		sc.MustGetString();
		while (!sc.CurrentEquals("}"))
		{
			const FSourceLocation pos(sc);
			FxExpression *statement;
			// Reset for each statement, so only the last one counts: a return followed by another
			// statement does not make the block end with a return.
			endswithret = false;
			if (sc.CurrentEquals("if"))
			{
				// No read follows this branch, unlike the others: DECORATE_ParseIf has to look
				// past its "}" for an else and so leaves the next word current already.
				statement = DECORATE_ParseIf(sc, statestring, bag, endswithret);
			}
			else if (sc.CurrentEquals("while"))
			{
				sc.MustGetToken('(');
				FxExpression *condition = ParseFull(sc, cls);
				sc.MustGetToken(')');
				FxExpression *body = ParseLoopBody(sc, statestring, bag);
				statement = new FxWhileLoop(condition, body, pos);
				sc.MustGetString();
			}
			else if (sc.CurrentEquals("do"))
			{
				FxExpression *body = ParseLoopBody(sc, statestring, bag);
				sc.MustGetStringName("while");
				sc.MustGetToken('(');
				FxExpression *condition = ParseFull(sc, cls);
				sc.MustGetToken(')');
				sc.MustGetToken(';');
				statement = new FxDoWhileLoop(condition, body, pos);
				sc.MustGetString();
			}
			else if (sc.CurrentEquals("for"))
			{
				sc.MustGetToken('(');
				FxExpression *init = ParseOptionalPart(sc, cls, ';');
				FxExpression *condition = ParseOptionalPart(sc, cls, ';');
				FxExpression *step = ParseOptionalPart(sc, cls, ')');
				FxExpression *body = ParseLoopBody(sc, statestring, bag);
				statement = new FxForLoop(init, condition, step, body, pos);
				sc.MustGetString();
			}
			else if (sc.CurrentEquals("return"))
			{
				sc.MustGetString();
				FxExpression *value = nullptr;
				if (!sc.CurrentEquals(";"))
				{
					// The word was read as a string only to test for ";". It is pushed back so
					// that ParseFull can read it again as a token.
					sc.UnGet();
					value = ParseFull(sc, cls);
					sc.MustGetToken(';');
				}
				statement = new FxReturnStatement(value, pos);
				endswithret = true;
				sc.MustGetString();
			}
			else if (sc.CurrentEquals("break") || sc.CurrentEquals("continue"))
			{
				statement = new FxJumpStatement(sc.CurrentEquals("break") ? TK_Break : TK_Continue, pos);
				sc.MustGetToken(';');
				sc.MustGetString();
			}
			else
			{
				// Not a keyword, so the statement is an expression; its first word goes back to be
				// read as a token.
				sc.UnGet();
				statement = ParseFull(sc, cls);
				sc.MustGetToken(';');
				sc.MustGetString();
			}
			if (block == nullptr) block = new FxCompoundStatement(blockpos);
			block->Add(statement);
		}
		return block;
	}
} // namespace

FxExpression *DECORATE_ParseExpression(FScriptScanner &sc, PClassInfo *cls, PNamespace *ns)
{
	FxExpression *tree = ParseFull(sc, cls);
	// Without a namespace the raw tree is returned and resolving it is left to the caller.
	if (ns == nullptr) return tree;
	PContainerType *owner = cls != nullptr ? cls->VMType : nullptr;
	FxCompileContext ctx(&ns->Symbols, owner, true, VersionInfo{0, 0, 0});
	// Resolving may replace the root node, so the returned pointer is the one to keep and tree
	// must not be used afterwards.
	return tree->Resolve(ctx);
}

// Reads one argument in the form its declared type asks for: numbers as full expressions, sounds,
// names, strings, colours and classes as a single string, state labels as either. A type it does
// not handle, a null one included, returns null with nothing consumed.
FxExpression *DECORATE_ParseParameter(FScriptScanner &sc, PClassInfo *cls, PType *type)
{
	const FSourceLocation pos(sc);
	if (type == BuiltinSound)
	{
		sc.MustGetString();
		return new FxConstant(BuiltinSound, SoundService->FindSound(sc.TokenText), pos);
	}
	if (IsPlainNumberType(type)) return ConvertToArgumentType(ParseFull(sc, cls), type);
	if (type == BuiltinName || type == BuiltinString)
	{
		MustGetEscapedString(sc);
		if (type == BuiltinName)
			return new FxConstant(sc.TokenText[0] == 0 ? FName(NAME_None) : FName(sc.TokenText), pos);
		return new FxConstant(UnescapeString(sc.TokenText), pos);
	}
	// Three kinds of result stay distinct: "none" is -1, an empty string is 0, and a real colour
	// keeps its low 24 bits with bit 24 set. Black thus becomes 0x1000000 and pure green
	// 0x100ff00, neither of which can be mistaken for the empty string.
	if (type == BuiltinColor)
	{
		sc.MustGetString();
		int color;
		if (strcasecmp(sc.TokenText, "none") == 0)
			color = -1;
		else if (sc.TokenText[0] == 0)
			color = 0;
		else
			color = (V_ColorFromString(sc.TokenText) & 0xffffff) | 0x1000000;
		return new FxConstant(BuiltinColor, color, pos);
	}
	if (type == BuiltinStateLabel)
	{
		// An unquoted label is an expression, turned into a state index when the code runs. A
		// quoted one is a label name, with the empty string and "None" giving the constant 0.
		if (!sc.CheckToken(TK_StringConst)) return new FxRuntimeStateIndex(ParseFull(sc, cls));
		if (sc.TokenText[0] == 0 || strcasecmp(sc.TokenText, "None") == 0)
			return new FxConstant(BuiltinStateLabel, 0, pos);
		if (strcmp(sc.TokenText, "*") == 0) sc.ScriptError("Invalid state name '*'");
		return new FxMultiNameState(sc.TokenText, pos);
	}
	if (type != nullptr && type->isClassPointer())
	{
		MustGetEscapedString(sc);
		return new FxClassTypeCast(static_cast<PClassPointer *>(type),
		                           new FxConstant(FName(sc.TokenText), pos), false);
	}
	return nullptr;
}

// Takes a "(" that follows; otherwise leaves the scanner where it was, with no token pushed back:
// after an action without arguments the next word may be a sprite name that begins with digits,
// which a token read would have split into a number and a name.
static bool CheckOpeningParenthesis(FScriptScanner &sc)
{
	const FScannerPosition before = sc.SavePos();
	if (sc.CheckToken('(')) return true;
	sc.RestorePos(before);
	return false;
}

// Reads the arguments of a call against the function's declared types and appends their nodes to
// args. Both action calls in states and function calls in expressions come here; statedef is null
// for the latter, which disables jump offsets. Only the first variant of the function is
// consulted.
void DECORATE_ParseFunctionParameters(FScriptScanner &sc, PClassInfo *cls, FxExpressionList &args,
                                      PFunction *func, const FString &statestring,
                                      FStateDefinitions *statedef)
{
	if (func->Variants.Size() == 0 || func->Variants[0].Proto == nullptr)
	{
		sc.ScriptError("You cannot pass parameters to '%s'\n", func->SymbolName.GetChars());
	}
	const FuncVariant &variant = func->Variants[0];
	const TDynArray<PType *> &types = variant.Proto->ArgumentTypes;
	const TDynArray<uint32_t> &flags = variant.ArgFlags;
	// The leading parameters that a mod author never writes: three for an action function, one for
	// another method, none otherwise. An action function with five declared types therefore takes
	// its first written argument as types[3].
	const int implicit = (variant.Flags & VARF_Action) ? 3 : (variant.Flags & VARF_Method) ? 1 : 0;
	const int count = int(types.Size());
	// The flag list may be shorter than the type list; a parameter without a flag entry counts as
	// required.
	auto optional = [&](int i) { return i < int(flags.Size()) && (flags[i] & VARF_Optional) != 0; };

	// A required first argument makes the parenthesis compulsory. Otherwise the call may end right
	// here with no arguments.
	if (count > implicit && types[implicit] != nullptr && !optional(implicit))
		sc.MustGetToken('(');
	else if (!CheckOpeningParenthesis(sc))
		return;

	// Nothing can be passed, but "Name()" with empty parentheses is still accepted.
	if (count <= implicit)
	{
		if (!sc.CheckToken(')'))
			sc.ScriptError("You cannot pass parameters to '%s'\n", func->SymbolName.GetChars());
		return;
	}
	// Empty parentheses leave every argument to its default, as leaving them out does.
	if (optional(implicit) && sc.CheckToken(')')) return;

	int i = implicit;
	for (;;)
	{
		PType *type = types[i];
		FxExpression *node = nullptr;
		if (type == BuiltinStateLabel && statedef != nullptr && sc.CheckNumber())
		{
			const int offset = sc.Number;
			if (offset > 0)
			{
				// Only a positive offset is refused when the state string has more than one
				// character; 0 is still accepted there.
				if (statestring.Length() > 1)
				{
					sc.ScriptError("You cannot use state jumps commands with a jump offset on multistate "
					               "definitions\n");
				}
				// The offset counts from the number of states stored so far: with 12 states and
				// offset 2 the index is 14. The sum is made in 64 bits because an offset near the
				// int limit would overflow before the clamp could catch it.
				const int64_t index = int64_t(statedef->GetStates().Size()) + offset;
				// Past the end of any class: the index is refused when the code is built.
				node = new FxStateByIndex(index > 0x7fffffff ? 0x7fffffff : int(index), FSourceLocation(sc));
			}
			else if (offset == 0)
			{
				node = new FxConstant(BuiltinStateLabel, 0, FSourceLocation(sc));
			}
			else
			{
				sc.ScriptError("Negative jump offsets are not allowed");
			}
		}
		else if (type != nullptr)
		{
			node = DECORATE_ParseParameter(sc, cls, type);
		}
		// A type DECORATE cannot write gets no node: the scanner then stops at the text that was
		// left unread, and a missing argument is the compiler's to report.
		if (node != nullptr) args.Push(node);

		if (i + 1 >= count) break;
		// A null type after the current one marks variable arguments. The index i stays where it
		// is, so each further value is read with the same type as the last declared one.
		if (types[i + 1] == nullptr)
		{
			// Variable arguments: the last declared type repeats until ")".
			if (sc.CheckToken(')')) return;
		}
		else
		{
			i++;
			// Optional arguments can only be dropped from the end: once one is left out, the list
			// has to close.
			if (optional(i) && sc.CheckToken(')')) return;
		}
		sc.MustGetToken(',');
	}
	sc.MustGetToken(')');
}

// A named-script special in a state: the script's name first, then its numbers; the call
// takes the name as the script number the run time looks the script up by.
static FxExpression *ParseNamedScriptSpecial(FScriptScanner &sc, FDefinitionBag &bag, const FString &name,
                                             int special, int minargs, int maxargs)
{
	const FSourceLocation pos(sc);
	FxExpressionList args;
	if (CheckOpeningParenthesis(sc) && !sc.CheckToken(')'))
	{
		do
		{
			FxExpression *arg = ParseFull(sc, bag.Info);
			// The first argument is the script name and must stay uncast; truncating it to int
			// would lose the name. The later ones are numbers.
			args.Push(args.Size() == 0 ? arg : NarrowToInt(arg));
		} while (sc.CheckToken(',') && int(args.Size()) < maxargs);
		sc.MustGetToken(')');
	}
	if (int(args.Size()) < minargs) sc.ScriptError("Too few arguments to %s", name.GetText());
	return new FxActionSpecialCall(new FxSelf(pos), special, args, pos);
}

// Tries to read the current word as a special. If it is not one, null is returned before any token
// is read, so the word is still in the scanner for DECORATE_ParseAction to look up as an action.
FxExpression *DECORATE_ParseLineSpecial(FScriptScanner &sc, FDefinitionBag &bag)
{
	// Copied because reading the arguments overwrites the token text, while the name is still
	// needed for the errors below.
	FString name = sc.TokenText;
	int minargs = 0, maxargs = 0;
	if (const int named = NamedScriptSpecialByName(FName(name.GetText()), minargs, maxargs); named != 0)
		return ParseNamedScriptSpecial(sc, bag, name, named, minargs, maxargs);
	const int special = WorldService->FindLineSpecialByName(name.GetText(), minargs, maxargs);
	if (special < 1 || minargs < 0) return nullptr;
	const FSourceLocation pos(sc);

	FxExpressionList args;
	// The special's number leads the list as an argument of A_CallSpecial. It is not counted in
	// given, which is compared with the limits for written arguments only.
	args.Push(new FxConstant(special, pos));
	int given = 0;
	if (CheckOpeningParenthesis(sc))
	{
		if (!sc.CheckToken(')'))
		{
			// At most five arguments: a comma after the fifth is taken, a sixth value is not read.
			do
			{
				args.Push(NarrowToInt(ParseFull(sc, bag.Info)));
				given++;
			} while (sc.CheckToken(',') && given < 5);
			sc.MustGetToken(')');
		}
	}
	name.ToLower();
	if (given < minargs) sc.ScriptError("Too few arguments to %s", name.GetText());
	if (given > maxargs) sc.ScriptError("Too many arguments to %s", name.GetText());

	PClassInfo *actor = PClassInfo::FindClass(NAME_Actor);
	PSymbol *sym = actor != nullptr && actor->VMType != nullptr
	                   ? actor->VMType->Symbols.FindSymbol(FName("A_CallSpecial"), false)
	                   : nullptr;
	if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PFunction)))
		return new FxVMFunctionCall(new FxSelf(pos), static_cast<PFunction *>(sym), args, pos, false);

	// Without the script function the special is called directly, with self as activator.
	FxExpressionList specialargs;
	// Starts at 1 to leave out the special's number, which the direct call takes separately. Each
	// slot is cleared as its node moves, so no node is held by both lists.
	for (unsigned a = 1; a < args.Size(); a++)
	{
		specialargs.Push(args[a]);
		args[a] = nullptr;
	}
	return new FxActionSpecialCall(new FxSelf(pos), special, specialargs, pos);
}

// Reads one action call whose name is the current string. Specials are tried first, so an action
// that shares its name with one cannot be reached from here.
FxExpression *DECORATE_ParseAction(FScriptScanner &sc, const FString &statestring, FDefinitionBag &bag)
{
	// Lowered in the scanner's own buffer, ASCII letters only. The exact comparisons with "int",
	// "bool", "float" and "state" below depend on it.
	for (char *p = sc.TokenText; *p != 0; p++)
	{
		if (*p >= 'A' && *p <= 'Z') *p = char(*p - 'A' + 'a');
	}
	if (FxExpression *special = DECORATE_ParseLineSpecial(sc, bag)) return special;

	const FSourceLocation pos(sc);
	FName name;
	if (strcmp(sc.TokenText, "int") == 0)
		name = FName("__decorate_internal_int__");
	else if (strcmp(sc.TokenText, "bool") == 0)
		name = FName("__decorate_internal_bool__");
	else if (strcmp(sc.TokenText, "float") == 0)
		name = FName("__decorate_internal_float__");
	else if (strcmp(sc.TokenText, "state") == 0)
		name = FName("ResolveState");
	else
		name = FName(sc.TokenText);

	PSymbol *sym = bag.Info != nullptr ? bag.Info->FindSymbol(name, true) : nullptr;
	// The classic text says "parameter" where a mod author has named an action the class does not
	// have (a misspelling, or one another engine version added): the second line says which.
	if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PFunction)))
		sc.ScriptError("Invalid parameter '%s'\n%s is not an action function of %s or its parents\n",
		               sc.TokenText, sc.TokenText,
		               bag.Info != nullptr ? bag.Info->GetTypeName() : "this class");

	FxExpressionList args;
	// Unlike calls inside an expression, this one passes the state string and the state
	// definitions, which lets a number stand for a jump offset.
	DECORATE_ParseFunctionParameters(sc, bag.Info, args, static_cast<PFunction *>(sym), statestring,
	                                 &bag.statedef);
	return new FxFunctionCall(name, NAME_None, args, pos);
}

// Entry point for the code attached to a state. A "{" as the current string opens a block;
// anything else is a single action, wrapped in a return so that its result becomes the result of
// the code.
FxExpression *DECORATE_ParseActions(FScriptScanner &sc, const FString &statestring, FDefinitionBag &bag,
                                    bool &endswithret)
{
	if (!sc.CurrentEquals("{"))
	{
		const FSourceLocation pos(sc);
		FxExpression *call = DECORATE_ParseAction(sc, statestring, bag);
		endswithret = true;
		return new FxReturnStatement(call, pos);
	}
	return ParseBlock(sc, statestring, bag, endswithret);
}

// Called with "if" as the current string. On return the word after the whole statement is current,
// which ParseBlock relies on.
FxIfStatement *DECORATE_ParseIf(FScriptScanner &sc, const FString &statestring, FDefinitionBag &bag,
                                bool &endswithret)
{
	// Each "else if" is a nested call, so a long chain uses up nesting levels even though it looks
	// flat in the text.
	FCodeNestingGuard guard(sc);
	const FSourceLocation pos(sc);
	sc.MustGetToken('(');
	FxExpression *condition = ParseFull(sc, bag.Info);
	sc.MustGetToken(')');
	sc.MustGetToken('{');
	bool thenret = false;
	FxExpression *thenBranch = ParseBlock(sc, statestring, bag, thenret);
	sc.MustGetString();
	FxExpression *elseBranch = nullptr;
	bool elseret = false;
	if (sc.CurrentEquals("else"))
	{
		if (sc.CheckString("if"))
		{
			// The nested call has already read the word after its own last "}", so this branch
			// does no further read; the plain else below has to.
			elseBranch = DECORATE_ParseIf(sc, statestring, bag, elseret);
		}
		else
		{
			sc.MustGetToken('{');
			elseBranch = ParseBlock(sc, statestring, bag, elseret);
			sc.MustGetString();
		}
	}
	// Both branches must end with a return. Without an else, elseret is still false, since a false
	// condition carries on past the statement.
	endswithret = thenret && elseret;
	return new FxIfStatement(condition, thenBranch, elseBranch, pos);
}
