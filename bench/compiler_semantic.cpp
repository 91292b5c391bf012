// Benchmarks of the KScript semantic pass over generated syntax trees: a corpus the size of
// 100,000 source lines (semantic pass and build queue), and the adversarial orders: classes
// declared child first, constants in reverse order, nested structs, one mixin used by many classes.
// Also the whole compile of 100,000 generated source lines: parse, semantic pass and build queue.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/compiler/kcccompiler.h"
#include "framework/compiler/kscriptparse.h"
#include "framework/utility/printf.h"
#include "framework/utility/sourcelocation.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"

namespace
{
	int Quiet(int, const char *text)
	{
		if (getenv("BENCH_VERBOSE") != nullptr) fputs(text, stderr);
		return 0;
	}

	void EnsureObjectModel()
	{
		if (RUNTIME_CLASS(DObject) != nullptr) return;
		PClassInfo::StaticInit();
		InitBasicTypes();
		NewClassType(RUNTIME_CLASS(DObject));
		SetPrintStringHook(Quiet);
	}

	// Class names are global to the registry, so every run gets its own prefix.
	int RunNumber = 0;

	struct Builder
	{
		SyntaxTree Tree;
		int Run = RunNumber++;

		template <class T> T *Node(uint32_t kind) { return Tree.New<T>(kind); }

		// "R<run>_<base><number>", or without the number when it is negative.
		FName Name(const char *base, int number = -1)
		{
			char text[64];
			if (number >= 0)
				snprintf(text, sizeof(text), "R%d_%s%d", Run, base, number);
			else
				snprintf(text, sizeof(text), "R%d_%s", Run, base);
			return FName(text);
		}

		void Top(SyntaxNode *node) { Tree.TopNode = AppendRing(Tree.TopNode, node); }

		ClassNode *Class(FName name, FName parent)
		{
			auto *c = Node<ClassNode>(NK_Class);
			c->Name = name;
			if (parent != NAME_None)
			{
				c->BaseClass = Node<IdentifierNode>(NK_Identifier);
				c->BaseClass->Name = parent;
			}
			return c;
		}

		StructNode *Struct(FName name)
		{
			auto *s = Node<StructNode>(NK_Struct);
			s->Name = name;
			return s;
		}

		BasicTypeNode *Basic(uint32_t code)
		{
			auto *t = Node<BasicTypeNode>(NK_BasicType);
			t->Code = code;
			return t;
		}

		BasicTypeNode *User(FName name)
		{
			auto *t = Basic(BT_UserType);
			t->UserTypeName = Node<IdentifierNode>(NK_Identifier);
			t->UserTypeName->Name = name;
			return t;
		}

		VarDeclaratorNode *Field(TypeNode *type, FName name)
		{
			auto *d = Node<VarDeclaratorNode>(NK_VarDeclarator);
			d->DeclType = type;
			d->Names = Node<VarNameNode>(NK_VarName);
			d->Names->Name = name;
			return d;
		}

		ExprConstNode *Int(int v)
		{
			auto *c = Node<ExprConstNode>(NK_ExprConst);
			c->Op = PEX_Constant;
			c->ResultType = BuiltinSInt32;
			c->IntValue = v;
			return c;
		}

		ConstantDefNode *Constant(FName name, SyntaxNode *value)
		{
			auto *c = Node<ConstantDefNode>(NK_ConstantDef);
			c->Name = name;
			c->ValueExpr = value;
			return c;
		}

		FuncDeclaratorNode *Func(FName name, uint32_t flags)
		{
			auto *f = Node<FuncDeclaratorNode>(NK_FuncDeclarator);
			f->FuncName = name;
			f->Flags = flags;
			f->FuncBody = Node<CompoundStmtNode>(NK_CompoundStmt);
			f->FuncBody->Statements = Node<ReturnStmtNode>(NK_ReturnStmt);
			return f;
		}

		// Compiles and builds the queued bodies; returns the error count.
		int Compile()
		{
			PSymbolTable declared;
			PSymbolTable space(NamespaceManager.GlobalSymbols());
			int errors;
			{
				KCCCompiler compiler(Tree, &declared, &space, -1, ScriptVersion{4, 13, 0});
				errors = compiler.Compile();
			}
			FunctionBuildList.Build();
			return errors;
		}
	};

	void Run(benchmark::State &state, void (*build)(Builder &, int), int count)
	{
		EnsureObjectModel();
		for (auto _ : state)
		{
			state.PauseTiming();
			auto *b = new Builder;
			build(*b, count);
			state.ResumeTiming();
			int errors = b->Compile();
			state.PauseTiming();
			if (errors != 0) state.SkipWithError("compile errors");
			delete b;
			state.ResumeTiming();
		}
	}

	// About ten source lines per class: the class line, four fields, two constants, a virtual
	// function and its override-free sibling, each with a one-line body, and the closing brace.
	void Corpus(Builder &b, int lines)
	{
		int classes = lines / 10;
		for (int i = 0; i < classes; i++)
		{
			ClassNode *c = b.Class(b.Name("C", i), i > 0 ? b.Name("C", i / 2) : NAME_None);
			SyntaxNode *m = nullptr;
			m = AppendRing(m, b.Field(b.Basic(BT_SInt32), b.Name("i", i)));
			m = AppendRing(m, b.Field(b.Basic(BT_Float64), b.Name("f", i)));
			m = AppendRing(m, b.Field(b.Basic(BT_String), b.Name("s", i)));
			m = AppendRing(m, b.Field(b.Basic(BT_Vector3), b.Name("v", i)));
			m = AppendRing(m, b.Constant(b.Name("K", i), b.Int(i)));
			m = AppendRing(m, b.Constant(b.Name("L", i), b.Int(i + 1)));
			m = AppendRing(m, b.Func(b.Name("Virt", i), DF_Virtual));
			m = AppendRing(m, b.Func(b.Name("Plain", i), 0));
			c->Members = m;
			b.Top(c);
		}
	}

	void ChildFirst(Builder &b, int count)
	{
		for (int i = count - 1; i >= 0; i--)
		{
			b.Top(b.Class(b.Name("P", i), i > 0 ? b.Name("P", i - 1) : NAME_None));
		}
	}

	void ParentFirst(Builder &b, int count)
	{
		for (int i = 0; i < count; i++)
		{
			b.Top(b.Class(b.Name("P", i), i > 0 ? b.Name("P", i - 1) : NAME_None));
		}
	}

	// Constant k_i is k_{i+1} + 1, declared from the first: every pass publishes one more.
	// (The natural order declares them so that each refers to one already published.)
	void ConstantChain(Builder &b, int count, bool reverse)
	{
		for (int n = 0; n < count; n++)
		{
			int i = reverse ? n : count - 1 - n;
			SyntaxNode *value;
			if (i == count - 1)
			{
				value = b.Int(0);
			}
			else
			{
				auto *bin = b.Node<ExprBinaryNode>(NK_ExprBinary);
				bin->Op = PEX_Add;
				auto *id = b.Node<ExprIdNode>(NK_ExprId);
				id->Op = PEX_Identifier;
				id->Name = b.Name("K", i + 1);
				bin->Left = id;
				bin->Right = b.Int(1);
				value = bin;
			}
			b.Top(b.Constant(b.Name("K", i), value));
		}
	}

	// Struct S_i holds S_{i+1} by value; declared outermost first, so ordering must recurse.
	void NestedStructs(Builder &b, int count)
	{
		for (int i = 0; i < count; i++)
		{
			StructNode *s = b.Struct(b.Name("S", i));
			s->Members = i + 1 < count
			                 ? static_cast<SyntaxNode *>(b.Field(b.User(b.Name("S", i + 1)), FName("inner")))
			                 : b.Field(b.Basic(BT_SInt32), FName("leaf"));
			b.Top(s);
		}
	}

	void SharedMixin(Builder &b, int count)
	{
		for (int i = 0; i < count; i++)
		{
			ClassNode *c = b.Class(b.Name("M", i), NAME_None);
			auto *use = b.Node<MixinStmtNode>(NK_MixinStmt);
			use->MixinName = b.Name("Shared");
			c->Members = use;
			b.Top(c);
		}
		auto *mixin = b.Node<MixinDefNode>(NK_MixinDef);
		mixin->Name = b.Name("Shared");
		SyntaxNode *m = nullptr;
		m = AppendRing(m, b.Field(b.Basic(BT_SInt32), FName("a")));
		m = AppendRing(m, b.Field(b.Basic(BT_Float64), FName("b")));
		m = AppendRing(m, b.Func(FName("MixedIn"), 0));
		mixin->Members = m;
		b.Top(mixin);
	}
	// Source of about `lines` lines in classes of 25 lines, written with what the compiler builds
	// uses every kind of code a mod's classes are made of: fields, constants, an enum, locals and
	// local arrays, arithmetic, comparisons, assignments, the conditional operator, if, switch,
	// loops and foreach, calls of script functions, builtins, string concatenation and length, and returns.
	// Every fourth class derives from an earlier one.
	std::string SourceCorpus(int run, int lines)
	{
		std::string out = "version \"4.13\"\n";
		int count = 1;
		std::string prefix = std::to_string(run);
		prefix.insert(0, 1, 'W').push_back('_');
		std::string text;
		auto put = [&text](std::initializer_list<std::string_view> parts)
		{
			for (std::string_view part : parts)
				text.append(part);
		};
		for (int c = 0; count < lines; c++)
		{
			const std::string n = prefix + std::to_string(c);
			const std::string parent = prefix + std::to_string(c - 1);
			const std::string k = std::to_string(c % 100);
			text.clear();
			put({"enum E", n, " { EA", n, ", EB", n, " = 4, EC", n, " }\n"});
			put({"class C", n});
			if (c % 4 == 3) put({" : C", parent});
			put({"\n{\n\tint Health", n, ", Armor", n, ";\n\tdouble Speed", n, ";\n"});
			put({"\tconst Limit", n, " = EB", n, " * 25 + ", k, ";\n"});
			put({"\tint Compute", n, "(int a, double b)\n\t{\n"});
			put({"\t\tint total = a * 2 + Limit", n, ";\n"});
			put({"\t\tdouble scaled = b * 1.5 - total;\n"});
			put({"\t\ttotal += a % 7 + (a << 2);\n"});
			put({"\t\ttotal = total > 100 ? total - 100 : total;\n"});
			put({"\t\tHealth", n, " = total;\n"});
			put({"\t\tArmor", n, " = -total ^ 3;\n"});
			put({"\t\tfor (int i = 0; i < a; i++)\n\t\t{\n"});
			put({"\t\t\tif (i % 3 == 0) continue;\n"});
			put({"\t\t\ttotal += Check", n, "(i) ? i : -i;\n\t\t}\n"});
			put({"\t\tswitch (total & 3)\n\t\t{\n"});
			put({"\t\tcase 0: total++; break;\n"});
			put({"\t\tcase 1: total = Max(total, Limit", n, "); break;\n"});
			put({"\t\tdefault: total--; break;\n\t\t}\n"});
			put({"\t\tint steps[3] = { 1, EB", n, ", 9 };\n"});
			put({"\t\tforeach (s : steps) total += s;\n"});
			put({"\t\twhile (total > 1000) total -= Abs(a) + 1;\n"});
			put({"\t\treturn total + Armor", n, " * 2;\n\t}\n"});
			put({"\tdouble Mix", n, "(double x)\n\t{\n"});
			put({"\t\tdouble y = x * x + Speed", n, ";\n"});
			put({"\t\tSpeed", n, " = y / 2.0 - x;\n"});
			put({"\t\tString label = \"v\" .. Limit", n, ";\n"});
			put({"\t\tif (label.Length() > 3) y += Sqrt(x * x) + Compute", n, "(int(x), y);\n"});
			put({"\t\treturn y >= 10.0 && x < 3.0 ? y : x;\n\t}\n"});
			put({"\tstatic bool Check", n, "(int v)\n\t{\n"});
			put({"\t\treturn v == EC", n, " || v != Limit", n, ";\n\t}\n}\n"});
			out += text;
			for (char ch : text)
				count += ch == '\n';
		}
		return out;
	}
} // namespace

// The whole compile as the start-up runs it for one lump: parse, semantic pass, build queue.
static void BM_WholeCompile_100kLines(benchmark::State &state)
{
	EnsureObjectModel();
	size_t lines = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		std::string text = SourceCorpus(RunNumber++, 100000);
		lines = 0;
		for (char ch : text)
			lines += ch == '\n';
		auto *tree = new SyntaxTree;
		PSymbolTable declared;
		PSymbolTable space(NamespaceManager.GlobalSymbols());
		state.ResumeTiming();
		FScriptScanner sc;
		sc.OpenMem("bench.pk3:kscript", text.data(), text.size());
		KScript_ParseBase(sc, tree);
		int errors = ScriptErrorCount;
		if (errors == 0)
		{
			KCCCompiler compiler(*tree, &declared, &space, -1, tree->LanguageVersion);
			errors = compiler.Compile();
		}
		FunctionBuildList.Build();
		errors += ScriptErrorCount;
		state.PauseTiming();
		delete tree;
		if (errors != 0)
		{
			state.SkipWithError("compile errors");
			break;
		}
		state.ResumeTiming();
	}
	state.counters["lines/s"] =
	    benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WholeCompile_100kLines)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_Semantic_Corpus100kLines(benchmark::State &state)
{
	Run(state, Corpus, 100000);
}
BENCHMARK(BM_Semantic_Corpus100kLines)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_Semantic_Classes5000ParentFirst(benchmark::State &state)
{
	Run(state, ParentFirst, 5000);
}
BENCHMARK(BM_Semantic_Classes5000ParentFirst)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_Semantic_Classes5000ChildFirst(benchmark::State &state)
{
	Run(state, ChildFirst, 5000);
}
BENCHMARK(BM_Semantic_Classes5000ChildFirst)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_Semantic_Constants5000Natural(benchmark::State &state)
{
	Run(
	    state, [](Builder &b, int n) { ConstantChain(b, n, false); }, 5000);
}
BENCHMARK(BM_Semantic_Constants5000Natural)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_Semantic_Constants5000Reverse(benchmark::State &state)
{
	Run(
	    state, [](Builder &b, int n) { ConstantChain(b, n, true); }, 5000);
}
BENCHMARK(BM_Semantic_Constants5000Reverse)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_Semantic_NestedStructs2000(benchmark::State &state)
{
	Run(state, NestedStructs, 2000);
}
BENCHMARK(BM_Semantic_NestedStructs2000)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_Semantic_OneMixin2000Classes(benchmark::State &state)
{
	Run(state, SharedMixin, 2000);
}
BENCHMARK(BM_Semantic_OneMixin2000Classes)->Unit(benchmark::kMillisecond)->Iterations(3);
