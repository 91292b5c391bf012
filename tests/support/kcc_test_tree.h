// Builds the syntax trees of the semantic-pass tests by hand, in the shapes the parser makes, and
// runs a compile over one with its printed messages captured.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "objtest_env.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/compiler/kcccompiler.h"
#include "framework/compiler/kscriptparse.h"
#include "framework/utility/printf.h"
#include "framework/utility/sourcelocation.h"
#include "framework/compiler/syntaxtree.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace KccTest
{
	using ObjTest::Capture;
	using ObjTest::Printed;

	inline void EnsureObjectModel()
	{
		ObjTest::EnsureObjectModel();
		// What the base archive's "class Object native" gives every later unit.
		NewClassType(RUNTIME_CLASS(DObject));
	}

	// The natives' function objects, made once a program as at start-up: making them again gives
	// every native a new object, and what an earlier compile declared no longer matches the table.
	inline void InitNativeTablesOnce()
	{
		if (NativeFunctionTable.Size() == 0) InitNativeTables();
	}

	// One unit: a tree, its name tables and the messages of its compile.
	struct Unit
	{
		SyntaxTree Tree;
		PSymbolTable Declared;
		PSymbolTable Namespace;
		int Line = 1;
		// The lump the source counts as coming from; none by default.
		int Lump = -1;

		explicit Unit(ScriptVersion version = {4, 13, 0})
		{
			EnsureObjectModel();
			Tree.LanguageVersion = version;
			Namespace.SetParent(NamespaceManager.GlobalSymbols());
		}
		// Bodies compiled but never built point into this unit's tables: the next test's build
		// would read them after the unit is gone.
		~Unit() { FunctionBuildList.Discard(); }
		Unit(const Unit &) = delete;
		Unit &operator=(const Unit &) = delete;

		template <class T> T *Node(uint32_t kind)
		{
			T *node = Tree.New<T>(kind);
			node->FileName = Tree.Strings.Intern("test.ks");
			node->Line = Line++;
			return node;
		}

		SyntaxNode *Ring(std::initializer_list<SyntaxNode *> nodes)
		{
			SyntaxNode *ring = nullptr;
			for (SyntaxNode *n : nodes)
				ring = AppendRing(ring, n);
			return ring;
		}

		void Top(std::initializer_list<SyntaxNode *> nodes) { Tree.TopNode = Ring(nodes); }

		IdentifierNode *Id(const char *name)
		{
			auto *id = Node<IdentifierNode>(NK_Identifier);
			id->Name = FName(name);
			return id;
		}

		// "a.b.c" becomes a ring of identifiers.
		IdentifierNode *Dotted(const std::string &text)
		{
			SyntaxNode *ring = nullptr;
			size_t start = 0;
			while (true)
			{
				size_t dot = text.find('.', start);
				ring = AppendRing(ring, Id(text.substr(start, dot - start).c_str()));
				if (dot == std::string::npos) break;
				start = dot + 1;
			}
			return static_cast<IdentifierNode *>(ring);
		}

		ClassNode *Class(const char *name, const char *parent, uint32_t flags,
		                 std::initializer_list<SyntaxNode *> members)
		{
			auto *cls = Node<ClassNode>(NK_Class);
			cls->Name = FName(name);
			cls->QualifierFlags = flags;
			cls->BaseClass = parent != nullptr ? Dotted(parent) : nullptr;
			cls->Members = Ring(members);
			return cls;
		}

		StructNode *Struct(const char *name, uint32_t flags, std::initializer_list<SyntaxNode *> members)
		{
			auto *st = Node<StructNode>(NK_Struct);
			st->Name = FName(name);
			st->QualifierFlags = flags;
			st->Members = Ring(members);
			return st;
		}

		MixinDefNode *Mixin(const char *name, std::initializer_list<SyntaxNode *> members)
		{
			auto *mx = Node<MixinDefNode>(NK_MixinDef);
			mx->Name = FName(name);
			mx->Members = Ring(members);
			return mx;
		}

		MixinStmtNode *UseMixin(const char *name)
		{
			auto *st = Node<MixinStmtNode>(NK_MixinStmt);
			st->MixinName = FName(name);
			return st;
		}

		BasicTypeNode *Basic(uint32_t code)
		{
			auto *t = Node<BasicTypeNode>(NK_BasicType);
			t->Code = code;
			return t;
		}

		BasicTypeNode *User(const char *dotted)
		{
			auto *t = Basic(BT_UserType);
			t->UserTypeName = Dotted(dotted);
			return t;
		}

		ExprConstNode *Int(int value)
		{
			auto *c = Node<ExprConstNode>(NK_ExprConst);
			c->Op = PEX_Constant;
			c->ResultType = BuiltinSInt32;
			c->IntValue = value;
			return c;
		}

		ExprConstNode *Float(double value)
		{
			auto *c = Node<ExprConstNode>(NK_ExprConst);
			c->Op = PEX_Constant;
			c->ResultType = BuiltinFloat64;
			c->FloatValue = value;
			return c;
		}

		VarDeclaratorNode *Field(TypeNode *type, std::initializer_list<const char *> names,
		                         uint32_t flags = 0)
		{
			auto *decl = Node<VarDeclaratorNode>(NK_VarDeclarator);
			decl->DeclType = type;
			decl->Flags = flags;
			SyntaxNode *ring = nullptr;
			for (const char *n : names)
			{
				auto *vn = Node<VarNameNode>(NK_VarName);
				vn->Name = FName(n);
				ring = AppendRing(ring, vn);
			}
			decl->Names = static_cast<VarNameNode *>(ring);
			return decl;
		}

		EnumNode *Enum(const char *name)
		{
			auto *en = Node<EnumNode>(NK_Enum);
			en->Name = FName(name);
			return en;
		}

		EnumTermNode *EnumEnd() { return Node<EnumTermNode>(NK_EnumTerm); }

		ConstantDefNode *Constant(const char *name, SyntaxNode *value)
		{
			auto *cd = Node<ConstantDefNode>(NK_ConstantDef);
			cd->Name = FName(name);
			cd->ValueExpr = value;
			return cd;
		}

		FuncParamDeclNode *Param(TypeNode *type, const char *name, SyntaxNode *def = nullptr,
		                         uint32_t flags = 0)
		{
			auto *p = Node<FuncParamDeclNode>(NK_FuncParamDecl);
			p->ParamType = type;
			p->ParamName = FName(name);
			p->DefaultValue = def;
			p->ParamFlags = flags;
			return p;
		}

		// A function with an empty body unless `body` is false.
		FuncDeclaratorNode *Func(TypeNode *ret, const char *name, uint32_t flags,
		                         std::initializer_list<SyntaxNode *> params, bool body = true)
		{
			auto *f = Node<FuncDeclaratorNode>(NK_FuncDeclarator);
			f->DeclType = ret;
			f->FuncName = FName(name);
			f->Flags = flags;
			f->Params = static_cast<FuncParamDeclNode *>(Ring(params));
			if (body) f->FuncBody = Node<CompoundStmtNode>(NK_CompoundStmt);
			return f;
		}

		ExprIdNode *Name(const char *name)
		{
			auto *e = Node<ExprIdNode>(NK_ExprId);
			e->Op = PEX_Identifier;
			e->Name = FName(name);
			return e;
		}

		ExprBinaryNode *Binary(uint32_t op, ExpressionNode *l, ExpressionNode *r)
		{
			auto *e = Node<ExprBinaryNode>(NK_ExprBinary);
			e->Op = op;
			e->Left = l;
			e->Right = r;
			return e;
		}

		ExprConstNode *String(const char *text)
		{
			auto *c = Node<ExprConstNode>(NK_ExprConst);
			c->Op = PEX_Constant;
			c->ResultType = BuiltinString;
			c->StringValue = Tree.Strings.Intern(text);
			return c;
		}

		StaticArrayNode *StaticArray(TypeNode *type, const char *name,
		                             std::initializer_list<SyntaxNode *> values)
		{
			auto *a = Node<StaticArrayNode>(NK_StaticArray);
			a->ElementType = type;
			a->ArrayName = FName(name);
			a->Values = Ring(values);
			return a;
		}

		// Parses KScript source into the tree (its version directive sets the version) and
		// compiles it with `Compiler` (the engine's core compiler or a game compiler over it);
		// parse errors count like compile errors.
		template <class Compiler = KCCCompiler> int CompileSource(const std::string &text)
		{
			Printed.clear();
			PrintStringFunc old = SetPrintStringHook(Capture);
			ScriptErrorCount = 0;
			FScriptScanner sc;
			sc.OpenMem("test.ks", text.data(), text.size());
			KScript_ParseBase(sc, &Tree);
			int parseErrors = ScriptErrorCount;
			std::string parsed = Printed;
			SetPrintStringHook(old);
			int errors = Compile<Compiler>();
			Printed = parsed + Printed;
			return parseErrors + errors;
		}

		// Compiles the unit as the source of lump `Lump`; the printed messages are in Printed
		// afterwards.
		// A compile the engine abandons with an error keeps its messages in Printed too.
		template <class Compiler = KCCCompiler> int Compile()
		{
			Printed.clear();
			struct FHookBack
			{
				PrintStringFunc Old;
				~FHookBack() { SetPrintStringHook(Old); }
			} back{SetPrintStringHook(Capture)};
			Compiler compiler(Tree, &Declared, &Namespace, Lump, Tree.LanguageVersion);
			return compiler.Compile();
		}

		PType *TypeOf(const char *name)
		{
			PSymbol *sym = Namespace.FindSymbol(FName(name), false);
			if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PSymbolType))) return nullptr;
			return static_cast<PSymbolType *>(sym)->Type;
		}

		PClassInfo *ClassOf(const char *name)
		{
			PType *t = TypeOf(name);
			return t != nullptr && t->Kind == NAME_Object ? static_cast<PClassType *>(t)->ClassInfo : nullptr;
		}
	};

	// The number of times `what` occurs in `text`.
	inline int Count(const std::string &text, const std::string &what)
	{
		int n = 0;
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
			n++;
		return n;
	}
} // namespace KccTest
