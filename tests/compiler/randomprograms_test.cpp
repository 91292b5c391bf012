// Generated well-typed KScript programs (integer arithmetic, if, for with break and continue,
// switch with fall-through, a fixed array and calls) compiled, run on both interpreters and
// checked against an evaluation of the same program done here.
#include "kcc_test_tree.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vmtest_engines.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmbuilder.h"

using namespace KccTest;

namespace
{
	// What the program sees: a, b, c, the argument n, the array and the loop counters.
	struct Env
	{
		// Slot order matches the name tables in the Text methods. Assignments target only slots 0
		// to 2, so n keeps its argument value throughout a run.
		int32_t Vars[4] = {0, 0, 0, 0}; // a, b, c, n
		int32_t Arr[4] = {0, 0, 0, 0};
		// One entry per running loop, innermost at the back, so index 0 is the outermost counter,
		// k0.
		std::vector<int32_t> Counters;
	};

	// Callers compute in uint32_t, where overflow wraps instead of being undefined, and come back
	// to signed here: 0xFFFFFFFF becomes -1.
	int32_t Wrap(uint32_t v)
	{
		return int32_t(v);
	}

	// The helper every program may call: static int H(int x) { return x * 3 + 1; }
	int32_t Helper(int32_t x)
	{
		return Wrap(uint32_t(x) * 3u + 1u);
	}

	struct Expr
	{
		enum Kind
		{
			Const,
			Var,
			Counter,
			Binary,
			Element,
			Call
		} K;
		int32_t Value = 0; // constant, variable or counter index
		char Op = 0;       // + - * & | ^ <
		// Element and Call use L alone, Binary uses both, and the leaf kinds leave both null.
		std::unique_ptr<Expr> L, R;

		int32_t Eval(const Env &e) const
		{
			switch (K)
			{
			case Const:
				return Value;
			case Var:
				return e.Vars[Value];
			case Counter:
				return e.Counters[size_t(Value)];
			case Element:
				// The mask keeps every index within the four elements, negative ones too: -7 & 3
				// is 1.
				return e.Arr[L->Eval(e) & 3];
			case Call:
				return Helper(L->Eval(e));
			case Binary:
				break;
			}
			// Evaluating an expression changes nothing in the Env, so the order of the two
			// operands cannot affect the result.
			const uint32_t l = uint32_t(L->Eval(e)), r = uint32_t(R->Eval(e));
			switch (Op)
			{
			case '+':
				return Wrap(l + r);
			case '-':
				return Wrap(l - r);
			case '*':
				return Wrap(l * r);
			case '&':
				return Wrap(l & r);
			case '|':
				return Wrap(l | r);
			case '^':
				return Wrap(l ^ r);
			// The operands are cast back to signed because -1 < 0 must give 1; as unsigned values
			// it would give 0.
			default: // '<' on signed values
				return int32_t(l) < int32_t(r) ? 1 : 0;
			}
		}

		// Must spell exactly what Eval computes, since the script compiled from this text is
		// compared with Eval's result.
		std::string Text() const
		{
			static const char *const names[] = {"a", "b", "c", "n"};
			switch (K)
			{
			case Const:
				return std::to_string(Value);
			case Var:
				return names[Value];
			case Counter:
				return "k" + std::to_string(Value);
			case Element:
				return "arr[(" + L->Text() + ") & 3]";
			case Call:
				return "H(" + L->Text() + ")";
			case Binary:
				break;
			}
			// The ternary turns the comparison into an int, so it can stand as an operand or index
			// like any other expression.
			if (Op == '<') return "((" + L->Text() + ") < (" + R->Text() + ") ? 1 : 0)";
			// Full parentheses make the tree's shape independent of operator precedence, and the
			// spaces keep a negative constant apart from the operator: "a - -5", not "a --5".
			return "(" + L->Text() + " " + Op + " " + R->Text() + ")";
		}
	};

	enum class Flow
	{
		Normal,
		Break,
		Continue
	};

	struct Stmt
	{
		enum Kind
		{
			Assign,
			Store,
			If,
			For,
			Switch,
			BreakIf,
			ContinueIf
		} K;
		int Target = 0; // the variable assigned, or the loop's counter index
		int Count = 0;  // passes of a for loop
		std::unique_ptr<Expr> A, B;
		std::vector<std::unique_ptr<Stmt>> Body, Else;
		std::vector<std::unique_ptr<Stmt>> Cases[4]; // case 0, case 1 (falls into 2), case 2, default

		// Stops at the first statement that does not end normally and hands its Flow to the
		// enclosing statement, which consumes it or passes it on.
		static Flow Run(const std::vector<std::unique_ptr<Stmt>> &list, Env &e)
		{
			for (const auto &s : list)
			{
				Flow f = s->Exec(e);
				if (f != Flow::Normal) return f;
			}
			return Flow::Normal;
		}

		Flow Exec(Env &e) const
		{
			switch (K)
			{
			case Assign:
				e.Vars[Target] = A->Eval(e);
				return Flow::Normal;
			case Store:
			{
				const int index = A->Eval(e) & 3;
				e.Arr[index] = B->Eval(e);
				return Flow::Normal;
			}
			case If:
				// An if passes its branch's Flow through, so a break inside it reaches the loop or
				// switch around it.
				return A->Eval(e) != 0 ? Run(Body, e) : Run(Else, e);
			case BreakIf:
				return A->Eval(e) != 0 ? Flow::Break : Flow::Normal;
			case ContinueIf:
				return A->Eval(e) != 0 ? Flow::Continue : Flow::Normal;
			case For:
			{
				// The new counter lands at the index stored in Target, because the generator sets
				// Target to the number of enclosing loops.
				e.Counters.push_back(0);
				Flow result = Flow::Normal;
				// back() is looked up afresh each time, since a nested loop's push_back may move
				// the vector's storage. Continue needs no test: it has already ended the body, and
				// the increment follows.
				for (; e.Counters.back() < Count; e.Counters.back()++)
				{
					Flow f = Run(Body, e);
					if (f == Flow::Break) break;
				}
				e.Counters.pop_back();
				// Always Normal: a break or continue in the body belongs to this loop and goes no
				// further.
				return result;
			}
			case Switch:
				break;
			}
			// The selector is always 0 to 3, and 3 has no case label, so it runs default. With A
			// equal to -7 the selector is 1, so Cases[1] runs and then Cases[2].
			const int selector = A->Eval(e) & 3;
			// case 0 breaks; case 1 falls into case 2, which breaks; default ends the body.
			const int first = selector == 3 ? 3 : selector;
			for (int c = first; c < 4; ++c)
			{
				Flow f = Run(Cases[c], e);
				// A break ends only the switch; in case 1 it also skips the fall into case 2.
				if (f == Flow::Break) return Flow::Normal;
				// A switch does not consume continue, so it travels on to the enclosing loop.
				if (f == Flow::Continue) return f;
				if (c == 0 || c == 2 || c == 3) break;
			}
			return Flow::Normal;
		}

		static std::string Block(const std::vector<std::unique_ptr<Stmt>> &list)
		{
			std::string text = "{ ";
			for (const auto &s : list)
				text += s->Text() + " ";
			return text + "}";
		}

		std::string Text() const
		{
			static const char *const names[] = {"a", "b", "c"};
			switch (K)
			{
			case Assign:
				return std::string(names[Target]) + " = " + A->Text() + ";";
			case Store:
				return "arr[(" + A->Text() + ") & 3] = " + B->Text() + ";";
			case If:
				return "if (" + A->Text() + " != 0) " + Block(Body) + " else " + Block(Else);
			case BreakIf:
				return "if (" + A->Text() + " != 0) break;";
			case ContinueIf:
				return "if (" + A->Text() + " != 0) continue;";
			case For:
			{
				// Nested loops have different Target values, so an inner counter never hides an
				// outer one.
				const std::string k = "k" + std::to_string(Target);
				return "for (int " + k + " = 0; " + k + " < " + std::to_string(Count) + "; " + k + "++) " +
				       Block(Body);
			}
			case Switch:
				break;
			}
			// The breaks written after cases 0 and 2, and the lack of one after case 1, mirror the
			// stopping test in Exec.
			return "switch ((" + A->Text() + ") & 3) { case 0: " + Block(Cases[0]) +
			       " break; case 1: " + Block(Cases[1]) + " case 2: " + Block(Cases[2]) +
			       " break; default: " + Block(Cases[3]) + " }";
		}
	};

	// Builds random trees from one seeded engine. The same seed and the same order of draws give
	// the same program, so adding or reordering a Pick changes all that follows.
	class Generator
	{
	public:
		explicit Generator(uint32_t seed) : Rng(seed) {}

		std::unique_ptr<Expr> MakeExpr(int depth, int counters)
		{
			auto e = std::make_unique<Expr>();
			// At depth 0 only picks 0 to 2 remain, all leaves, which ends the recursion.
			const int pick = depth <= 0 ? Pick(3) : Pick(8);
			if (pick == 0)
			{
				e->K = Expr::Const;
				// Half the constants are small, -5 to 14; the others span 0 to 0x7fffffff, so each
				// literal fits a signed int.
				e->Value = Pick(2) ? Pick(20) - 5 : int32_t(Rng() & 0x7fffffff);
			}
			else if (pick == 1 || (pick == 2 && counters == 0))
			{
				e->K = Expr::Var;
				e->Value = Pick(4);
			}
			else if (pick == 2)
			{
				e->K = Expr::Counter;
				// The branch above took the case of no counters, so Pick never divides by zero
				// here.
				e->Value = Pick(counters);
			}
			else if (pick == 3)
			{
				e->K = Expr::Element;
				e->L = MakeExpr(depth - 1, counters);
			}
			else if (pick == 4)
			{
				e->K = Expr::Call;
				e->L = MakeExpr(depth - 1, counters);
			}
			else
			{
				e->K = Expr::Binary;
				e->Op = "+-*&|^<"[Pick(7)];
				// Separate statements fix the order of draws; as arguments of one call their order
				// would be unspecified.
				e->L = MakeExpr(depth - 1, counters);
				e->R = MakeExpr(depth - 1, counters);
			}
			return e;
		}

		// `loops`: enclosing for loops; `inSwitch`: a break here would leave a switch.
		std::vector<std::unique_ptr<Stmt>> MakeBlock(int depth, int loops, bool inSwitch)
		{
			std::vector<std::unique_ptr<Stmt>> list;
			// One to three statements, so a block is never empty.
			const int count = 1 + Pick(3);
			for (int i = 0; i < count; ++i)
				list.push_back(MakeStmt(depth, loops, inSwitch));
			return list;
		}

		std::unique_ptr<Stmt> MakeStmt(int depth, int loops, bool inSwitch)
		{
			auto s = std::make_unique<Stmt>();
			// At depth 0 only assignments and stores are left, so nesting ends.
			const int pick = depth <= 0 ? Pick(2) : Pick(7);
			switch (pick)
			{
			case 0:
				s->K = Stmt::Assign;
				s->Target = Pick(3);
				s->A = MakeExpr(3, loops);
				break;
			case 1:
				s->K = Stmt::Store;
				s->A = MakeExpr(2, loops);
				s->B = MakeExpr(3, loops);
				break;
			case 2:
				s->K = Stmt::If;
				s->A = MakeExpr(2, loops);
				s->Body = MakeBlock(depth - 1, loops, inSwitch);
				s->Else = MakeBlock(depth - 1, loops, inSwitch);
				break;
			case 3:
				s->K = Stmt::For;
				s->Target = loops;
				s->Count = 1 + Pick(4);
				// inSwitch is reset because a break in this body leaves the loop, even when the
				// loop itself sits in a switch.
				s->Body = MakeBlock(depth - 1, loops + 1, false);
				break;
			case 4:
				s->K = Stmt::Switch;
				s->A = MakeExpr(2, loops);
				for (auto &c : s->Cases)
					c = MakeBlock(depth - 1, loops, true);
				break;
			default:
				// With nothing to break out of, this becomes a plain assignment or store.
				// Otherwise, inside a loop, pick 5 gives continue and 6 gives break, but a switch
				// within a loop always gets continue; a switch outside any loop always gets break.
				if (loops == 0 && !inSwitch) return MakeStmt(0, loops, inSwitch);
				// A continue needs a loop; a break may leave a loop or a switch.
				s->K = loops > 0 && (pick == 5 || inSwitch) ? Stmt::ContinueIf : Stmt::BreakIf;
				s->A = MakeExpr(1, loops);
				break;
			}
			return s;
		}

	private:
		// Returns 0 to n - 1; n must be positive.
		int Pick(int n) { return int(Rng() % uint32_t(n)); }
		std::mt19937 Rng;
	};

	struct Program
	{
		std::vector<std::unique_ptr<Stmt>> Body;

		int32_t Eval(int32_t n) const
		{
			Env e;
			e.Vars[3] = n;
			Stmt::Run(Body, e);
			// Folds every variable and element into one int; the return statement in Text must
			// list the same seven.
			return e.Vars[0] ^ e.Vars[1] ^ e.Vars[2] ^ e.Arr[0] ^ e.Arr[1] ^ e.Arr[2] ^ e.Arr[3];
		}

		std::string Text(const std::string &name) const
		{
			std::string text =
			    "\tstatic int " + name +
			    "(int n)\n\t{\n\t\tint a = 0; int b = 0; int c = 0; int arr[4] = { 0, 0, 0, 0 };\n";
			for (const auto &s : Body)
				text += "\t\t" + s->Text() + "\n";
			return text + "\t\treturn a ^ b ^ c ^ arr[0] ^ arr[1] ^ arr[2] ^ arr[3];\n\t}\n";
		}
	};
} // namespace

TEST(KCCRandomPrograms, CompiledProgramsAgreeWithTheReferenceOnBothEngines)
{
	constexpr int ProgramCount = 40;
	std::vector<Program> programs(ProgramCount);
	std::string source = "version \"4.13\"\nclass RandProg\n{\n\tstatic int H(int x) { return x * 3 + 1; }\n";
	for (int i = 0; i < ProgramCount; ++i)
	{
		// Each program has its own seed, so its content does not depend on the programs before it.
		Generator gen(uint32_t(1000 + i));
		programs[i].Body = gen.MakeBlock(3, 0, false);
		source += programs[i].Text("P" + std::to_string(i));
	}
	source += "}\n";
	Unit u;
	ASSERT_EQ(u.CompileSource(source), 0) << Printed << source;
	Printed.clear();
	PrintStringFunc old = SetPrintStringHook(Capture);
	FunctionBuildList.Build();
	// The previous hook is restored before the next ASSERT, which returns from the test on failure
	// and would otherwise leave Capture installed.
	SetPrintStringHook(old);
	ASSERT_EQ(ScriptErrorCount, 0) << Printed << source;
	PType *cls = u.TypeOf("RandProg");
	ASSERT_NE(cls, nullptr);
	for (int i = 0; i < ProgramCount; ++i)
	{
		const std::string name = "P" + std::to_string(i);
		auto *sym = static_cast<PFunction *>(cls->Symbols.FindSymbol(FName(name.c_str()), false));
		ASSERT_NE(sym, nullptr) << name;
		auto *f = static_cast<VMScriptFunction *>(sym->Variants[0].Implementation);
		for (int32_t n : {0, 1, -7, 123456789})
		{
			const int32_t expected = programs[i].Eval(n);
			for (const VMTestEngine &engine : VMTestEngines)
			{
				// The same compiled function runs on each engine; only its entry point is swapped
				// before the call.
				f->EntryPoint = engine.Entry;
				int result = 0;
				VMReturn ret(&result);
				VMValue param(n);
				VMCall(f, &param, 1, &ret, 1);
				EXPECT_EQ(result, expected) << engine.Name << " n=" << n << "\n" << programs[i].Text(name);
			}
		}
	}
}
