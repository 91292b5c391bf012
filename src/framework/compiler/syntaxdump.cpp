// The syntax tree dump: a small printer with line wrapping and one print function per node kind.
#include "framework/compiler/syntaxdump.h"

#include <initializer_list>
#include <string>

#include "framework/utility/engineerrors.h"
#include "framework/scriptruntime/objects/types.h"

namespace
{
	// Indexed by the BT_ codes, so the order must follow them. Both readers compare the code with
	// BT_NumCodes first and print bad-type-N for anything beyond.
	const char *const BasicTypeWords[BT_NumCodes] = {
	    "sint8", "uint8",   "sint16",    "uint16", "sint32",   "uint32_t",   "intauto",
	    "bool",  "float64", "floatauto", "string", "vector2",  "vector3",    "vector4",
	    "name",  "color",   "state",     "sound",  "usertype", "nativetype", "let",
	};

	// Builds the dump in one string. PrintList and PrintNode call each other down the tree, and
	// the small writers below them append tokens. A token writes the space in front of itself,
	// never one behind; SpacePending records that the next token owes it. While SpacePending is
	// false, the text ends in exactly OpenRun opening parentheses, and Break relies on that.
	class SyntaxTreeDumper
	{
	public:
		// A std::string for its geometric growth: dumps of large trees append millions of times.
		std::string Text;
		// The number of open groups, which is also the indentation of a new line: one column for
		// each parenthesis.
		size_t Depth = 0;
		size_t Column = 0;
		size_t WrapWidth = 200;
		// How many opening parentheses stand directly together before the latest label or at the
		// end of the text. Break moves them to the new line with the item they enclose.
		size_t OpenRun = 0;
		bool SpacePending = false;
		// Counts nested PrintList calls for the recursion limit. It differs from Depth, because
		// lists printed without parentheses recurse without opening a group.
		int Nesting = 0;

		void Break()
		{
			// Nothing but indentation or opening parentheses stands on the line yet, so repeated
			// calls leave no blank lines. It also keeps the first node on the first line: after
			// the outer parenthesis both counters are 1, and the dump begins with two parentheses
			// side by side.
			if (Column == Depth) return;
			if (SpacePending)
				OpenRun = 0;
			else
			{
				// The line ends in parentheses that have no content yet. With Depth 2 and OpenRun
				// 1, one parenthesis is cut off and Depth drops to 1; the new line gets one space
				// and the parenthesis again, and Depth returns to 2.
				Text.resize(Text.size() - OpenRun);
				Depth -= OpenRun;
			}
			Text += '\n';
			SpacePending = false;
			Column = Depth;
			Text.append(Depth, ' ');
			if (OpenRun != 0)
			{
				Text.append(OpenRun, '(');
				Depth += OpenRun;
			}
		}

		void CheckWrap(size_t n)
		{
			// The caller counts the owed space in n. At column 195 a token of 5 still fits the
			// width of 200, while one of 6 goes to the next line. A token wider than a whole line
			// is not split.
			if (Column + n > WrapWidth) Break();
		}

		void Open(const char *label)
		{
			size_t len = strlen(label);
			CheckWrap(len + 1 + SpacePending);
			// Read again after CheckWrap, because Break clears the flag and a fresh line takes no
			// leading space.
			size_t sp = SpacePending;
			if (sp)
			{
				Text += ' ';
				// The space separates this parenthesis from earlier ones, so a new run begins with
				// it.
				OpenRun = 0;
			}
			Text += '(';
			OpenRun++;
			Text += label;
			Column += len + 1 + sp;
			Depth++;
			SpacePending = true;
		}

		// Opens a group without a label. Clearing the owed space puts the first item right against
		// the parenthesis and leaves that parenthesis free to move with it if a line break
		// follows.
		void OpenList()
		{
			Open("");
			SpacePending = false;
		}

		// Does not check the width, so closing parentheses stay behind the last item even where
		// they pass the wrap column.
		void Close()
		{
			Text += ')';
			Column++;
			Depth--;
			SpacePending = true;
		}

		// OpenRun may be out of date after this, which does no harm: SpacePending is now set, and
		// both Open and Break reset the run when they see it.
		void Add(const char *text, size_t len)
		{
			CheckWrap(len + SpacePending);
			size_t sp = SpacePending;
			if (sp) Text += ' ';
			Text.append(text, len);
			Column += len + sp;
			SpacePending = true;
		}
		void Add(const char *text) { Add(text, strlen(text)); }
		void Add(const FString &text) { Add(text.GetText(), text.Length()); }

		// Puts the name in single quotes and prints its characters as they are, without the
		// escapes that PrintConstant uses for strings.
		void AddName(FName name)
		{
			const char *text = name.GetChars();
			size_t len = strlen(text);
			CheckWrap(len + 2 + SpacePending);
			if (SpacePending)
			{
				SpacePending = false;
				Text += ' ';
			}
			Text += '\'';
			Text += text;
			Text += '\'';
			Column += len + 2;
			SpacePending = true;
		}

		// Pads to eight lowercase digits, so 0x1F prints as 0000001f.
		void AddHex(uint32_t value)
		{
			FString s;
			s.Format("%08x", value);
			Add(s);
		}

		void AddInt(int value)
		{
			FString s;
			s.Format("%d", value);
			Add(s);
		}

		void PrintList(const SyntaxNode *first, bool asList, bool breakEach);
		void PrintNode(const SyntaxNode *node);
		void PrintVarName(const VarNameNode *node);
		void PrintConstant(const ExprConstNode *node);
	};

	// Prints a ring starting at first. asList puts parentheses around it, and breakEach starts a
	// line for each node.
	void SyntaxTreeDumper::PrintList(const SyntaxNode *first, bool asList, bool breakEach)
	{
		if (first == nullptr)
		{
			// A missing child still prints a word, with or without parentheses asked for, so the
			// fields after it keep their place in the group.
			Add("nil");
			return;
		}
		if (++Nesting > MaxSyntaxWalkDepth)
		{
			ThrowRecoverableError("Syntax tree nested too deeply to dump (over %d levels)",
			                      MaxSyntaxWalkDepth);
		}
		if (asList) OpenList();
		const SyntaxNode *node = first;
		// A ring has no end marker; the walk stops on returning to its start. Testing at the end
		// lets a ring of one node print once.
		do
		{
			// PrintNode may ask for a break again for the same node. That second call finds the
			// line still empty and does nothing.
			if (breakEach) Break();
			PrintNode(node);
			node = node->Next;
		} while (node != first);
		if (asList) Close();
		Nesting--;
	}

	// The caller must have checked kind against NK_NumKinds. Null means that the label comes from
	// the node's operator, as for unary, binary and ternary expressions and vector values.
	const char *DumpWord(uint32_t kind)
	{
		// The order must match the NK_ kinds and the size table in SyntaxNodeSize. Words missing
		// at the end would become null, and PrintNode would then read an operator from records
		// that may not have one.
		static const char *const words[NK_NumKinds] = {
		    "identifier",
		    "class",
		    "struct",
		    "enum",
		    "enum-term",
		    "states",
		    "state-part",
		    "state-label",
		    "state-stop",
		    "state-wait",
		    "state-fail",
		    "state-loop",
		    "state-goto",
		    "state-line",
		    "var-name",
		    "var-init",
		    "bad-type",
		    "basic-type",
		    "map-type",
		    "map-iterator-type",
		    "dyn-array-type",
		    "func-ptr-param-decl",
		    "func-ptr-type",
		    "class-type",
		    nullptr,
		    "expr-id",
		    "expr-type-ref",
		    "expr-const",
		    "expr-func-call",
		    "expr-member-access",
		    nullptr,
		    nullptr,
		    nullptr,
		    "func-parm",
		    "statement",
		    "compound-stmt",
		    "continue-stmt",
		    "break-stmt",
		    "return-stmt",
		    "expression-stmt",
		    "iteration-stmt",
		    "if-stmt",
		    "switch-stmt",
		    "case-stmt",
		    "assign-stmt",
		    "assign-stmt-decl",
		    "local-var-stmt",
		    "func-param-decl",
		    "constant-def",
		    "declarator",
		    "var-declarator",
		    "func-declarator",
		    "default",
		    "flag-stmt",
		    "property-stmt",
		    nullptr,
		    "decl-flags",
		    "expr-class-cast",
		    "expr-func-ptr-cast",
		    "static-array",
		    "property",
		    "flagdef",
		    "mixin-def",
		    "mixin-stmt",
		    "array-iteration-stmt",
		    "map-iteration-stmt",
		    "block-iteration-stmt",
		    "cast-iteration-stmt",
		};
		return words[kind];
	}

	// The kinds whose group starts on a line of its own.
	bool BreaksBefore(uint32_t kind)
	{
		// Assignments and local variables are not listed, yet inside a compound statement they
		// still get their own lines, because PrintList breaks before each statement there.
		switch (kind)
		{
		case NK_Class:
		case NK_Struct:
		case NK_Enum:
		case NK_States:
		case NK_FuncPtrParamDecl:
		case NK_FuncPtrType:
		case NK_FuncParm:
		case NK_CompoundStmt:
		case NK_ContinueStmt:
		case NK_BreakStmt:
		case NK_ReturnStmt:
		case NK_ExpressionStmt:
		case NK_IterationStmt:
		case NK_IfStmt:
		case NK_SwitchStmt:
		case NK_CaseStmt:
		case NK_FuncParamDecl:
		case NK_ConstantDef:
		case NK_Declarator:
		case NK_VarDeclarator:
		case NK_FuncDeclarator:
		case NK_Default:
		case NK_FlagStmt:
		case NK_PropertyStmt:
		case NK_DeclFlags:
		case NK_StaticArray:
		case NK_Property:
		case NK_FlagDef:
		case NK_MixinDef:
		case NK_MixinStmt:
		case NK_ArrayIterationStmt:
		case NK_MapIterationStmt:
		case NK_BlockIterationStmt:
		case NK_CastIterationStmt:
			return true;
		default:
			return false;
		}
	}

	// Compares type objects by address. A type that is not among those tested prints as other.
	const char *TypeWord(const PType *type)
	{
		if (type == BuiltinSInt8) return "sint8";
		if (type == BuiltinUInt8) return "uint8";
		if (type == BuiltinSInt16) return "sint16";
		if (type == BuiltinSInt32) return "sint32";
		if (type == BuiltinFloat32) return "float32";
		if (type == BuiltinFloat64) return "float64";
		if (type == BuiltinString) return "string";
		if (type == BuiltinName) return "name";
		if (type == BuiltinColor) return "color";
		if (type == BuiltinSound) return "sound";
		return "other";
	}

	// Prints nothing without a type or for a type no branch handles, which leaves a bare
	// expr-const group.
	void SyntaxTreeDumper::PrintConstant(const ExprConstNode *node)
	{
		const PType *type = node->ResultType;
		if (type == nullptr) return;
		FString s;
		if (type == BuiltinString)
		{
			s = "\"";
			const FString *str = node->StringValue;
			// A constant without a string object prints as a pair of quotes.
			size_t len = str != nullptr ? str->Length() : 0;
			for (size_t i = 0; i < len; i++)
			{
				// As a plain char, a byte from 0x80 up could be negative and would format with
				// extra digits. Unsigned, 0xE9 prints as \xE9, and a line feed as \x0A.
				unsigned char c = (unsigned char)(*str)[i];
				if (c == '\\')
					s += "\\\\";
				else if (c == '"')
					s += "\\\"";
				else if (c < 0x20 || c >= 0x80)
					s.AppendFormat("\\x%02X", c);
				else
					s += char(c);
			}
			s += '"';
			Add(s);
		}
		else if (type == BuiltinFloat64)
		{
			s.Format("%.4f", node->FloatValue);
			Add(s);
		}
		else if (type == BuiltinFloat32)
		{
			// The trailing f tells the two float widths apart: 1.5 prints as 1.5000f here and as
			// 1.5000 for float64.
			s.Format("%.4ff", node->FloatValue);
			Add(s);
		}
		else if (type == BuiltinName)
		{
			AddName(NameFromIndex(node->IntValue));
		}
		else if (type->Flags & (TypeFlag_Int | TypeFlag_IntLike))
		{
			// The flag is tested before the cast because only TypeFlag_Int vouches for a PInt; a
			// type that is merely int-like prints as signed. The same stored -1 prints as
			// 4294967295u when unsigned and as -1 otherwise.
			bool isUnsigned = (type->Flags & TypeFlag_Int) && static_cast<const PInt *>(type)->Unsigned;
			if (isUnsigned)
				s.Format("%uu", unsigned(node->IntValue));
			else
				s.Format("%d", node->IntValue);
			Add(s);
		}
	}

	// Prints this one node and not its ring, which is what the loop variables of the foreach forms
	// need.
	void SyntaxTreeDumper::PrintVarName(const VarNameNode *node)
	{
		Open("var-name");
		PrintList(node->ArrayDims, true, false);
		AddName(node->Name);
		Close();
	}

	void SyntaxTreeDumper::PrintNode(const SyntaxNode *n)
	{
		const uint32_t kind = n->Kind;
		// Has to precede BreaksBefore and DumpWord, since the word table is indexed without a
		// check of its own.
		if (kind >= NK_NumKinds)
		{
			Open("unknown-node-type");
			AddInt(int(kind));
			Close();
			return;
		}
		if (BreaksBefore(kind)) Break();
		const char *word = DumpWord(kind);
		// Declared outside the branch because word may point into its text until Open has copied
		// it.
		FString label;
		if (word == nullptr)
		{
			uint32_t op = static_cast<const ExpressionNode *>(n)->Op;
			// Known operators print their number, as in expr 17; a value above PEX_Coerce prints
			// as bad-pex-N instead of stopping the dump.
			if (op <= PEX_Coerce)
				label.Format("expr %d", int(op));
			else
				label.Format("bad-pex-%u", op);
			word = label.GetText();
		}
		Open(word);
		// The three ways to print a child ring: list wraps it in its own parentheses, items places
		// the nodes straight into the current group, and lines does the same with a line for each
		// node.
		auto list = [this](const SyntaxNode *f) { PrintList(f, true, false); };
		auto items = [this](const SyntaxNode *f) { PrintList(f, false, false); };
		auto lines = [this](const SyntaxNode *f) { PrintList(f, false, true); };
		// The loop variables of the foreach forms, each on a line of its own, then the rest.
		auto loopVars = [this](std::initializer_list<const VarNameNode *> vars)
		{
			for (const VarNameNode *v : vars)
			{
				// A missing variable prints as nil, so a map loop, for example, shows two entries
				// before its collection whether or not both are set.
				if (v != nullptr)
					PrintVarName(v);
				else
					Add("nil");
				Break();
			}
		};
		switch (kind)
		{
		case NK_Identifier:
			AddName(static_cast<const IdentifierNode *>(n)->Name);
			break;
		case NK_Class:
		{
			auto *c = static_cast<const ClassNode *>(n);
			AddName(c->Name);
			list(c->BaseClass);
			list(c->ReplacedClass);
			AddHex(c->QualifierFlags);
			lines(c->Members);
			break;
		}
		case NK_Struct:
		{
			auto *s = static_cast<const StructNode *>(n);
			AddName(s->Name);
			lines(s->Members);
			break;
		}
		case NK_Enum:
		{
			auto *e = static_cast<const EnumNode *>(n);
			AddName(e->Name);
			if (e->BaseType < BT_NumCodes)
				Add(BasicTypeWords[e->BaseType]);
			else
			{
				FString s;
				s.Format("bad-type-%u", e->BaseType);
				Add(s);
			}
			// Only tells whether the enum has elements. The enumerators are constant definitions
			// in the surrounding ring and print there.
			Add(e->FirstElement != nullptr ? "..." : "nil");
			break;
		}
		case NK_States:
		{
			auto *s = static_cast<const StatesNode *>(n);
			lines(s->ScopeNames);
			lines(s->Parts);
			break;
		}
		case NK_StateLabel:
			AddName(static_cast<const StateLabelNode *>(n)->LabelName);
			break;
		case NK_StateGoto:
		{
			auto *g = static_cast<const StateGotoNode *>(n);
			list(g->Qualifier);
			list(g->TargetLabel);
			list(g->OffsetExpr);
			break;
		}
		case NK_StateLine:
		{
			auto *l = static_cast<const StateLineNode *>(n);
			Add(l->SpriteText != nullptr ? *l->SpriteText : FString());
			list(l->DurationExpr);
			// The options are separate bits, printed in this fixed order and only when set: a line
			// with slow and bright prints bright slow.
			if (l->Options & SLO_NoDelay) Add("nodelay");
			if (l->Options & SLO_Bright) Add("bright");
			if (l->Options & SLO_Fast) Add("fast");
			if (l->Options & SLO_Slow) Add("slow");
			if (l->Options & SLO_CanRaise) Add("canraise");
			Add(l->FrameText != nullptr ? *l->FrameText : FString());
			list(l->OffsetPair);
			items(l->ActionCall);
			break;
		}
		case NK_VarName:
		{
			auto *v = static_cast<const VarNameNode *>(n);
			list(v->ArrayDims);
			AddName(v->Name);
			break;
		}
		case NK_VarInit:
		{
			auto *v = static_cast<const VarInitNode *>(n);
			list(v->ArrayDims);
			list(v->InitValues);
			if (v->IsArrayInit) Add("array");
			AddName(v->Name);
			break;
		}
		case NK_Type:
			list(static_cast<const TypeNode *>(n)->ArrayDims);
			break;
		case NK_BasicType:
		{
			auto *t = static_cast<const BasicTypeNode *>(n);
			list(t->ArrayDims);
			if (t->Code < BT_NumCodes)
				Add(BasicTypeWords[t->Code]);
			else
			{
				FString s;
				s.Format("bad-type-%u", t->Code);
				Add(s);
			}
			// Only these two codes refer to a type by name, and the @ in front of the name marks
			// the native one. For other codes UserTypeName is not printed.
			if (t->Code == BT_UserType || t->Code == BT_NativeType)
			{
				if (t->Code == BT_NativeType) Add("@");
				items(t->UserTypeName);
			}
			break;
		}
		case NK_MapType:
		case NK_MapIteratorType:
		{
			auto *m = static_cast<const MapTypeNode *>(n);
			list(m->ArrayDims);
			list(m->KeyType);
			list(m->ValueType);
			break;
		}
		case NK_DynArrayType:
		{
			auto *a = static_cast<const DynArrayTypeNode *>(n);
			list(a->ArrayDims);
			list(a->ElementType);
			break;
		}
		case NK_FuncPtrParamDecl:
		{
			auto *p = static_cast<const FuncPtrParamDeclNode *>(n);
			list(p->ParamType);
			AddHex(p->ParamFlags);
			break;
		}
		case NK_FuncPtrType:
		{
			auto *f = static_cast<const FuncPtrTypeNode *>(n);
			list(f->ReturnTypes);
			list(f->ParamTypes);
			AddHex(uint32_t(f->ScopeFlags));
			break;
		}
		case NK_ClassType:
		{
			auto *c = static_cast<const ClassTypeNode *>(n);
			list(c->ArrayDims);
			list(c->RestrictTo);
			break;
		}
		case NK_ExprId:
			AddName(static_cast<const ExprIdNode *>(n)->Name);
			break;
		case NK_ExprTypeRef:
			Add(TypeWord(static_cast<const ExprTypeRefNode *>(n)->ReferencedType));
			break;
		case NK_ExprConst:
			PrintConstant(static_cast<const ExprConstNode *>(n));
			break;
		case NK_ExprFuncCall:
		{
			auto *c = static_cast<const ExprFuncCallNode *>(n);
			list(c->Callee);
			items(c->Arguments);
			break;
		}
		case NK_ExprMemberAccess:
		{
			auto *m = static_cast<const ExprMemberAccessNode *>(n);
			list(m->Object);
			AddName(m->MemberName);
			break;
		}
		case NK_ExprUnary:
			items(static_cast<const ExprUnaryNode *>(n)->Operand);
			break;
		case NK_ExprBinary:
		{
			auto *b = static_cast<const ExprBinaryNode *>(n);
			list(b->Left);
			list(b->Right);
			break;
		}
		case NK_ExprTernary:
		{
			auto *t = static_cast<const ExprTernaryNode *>(n);
			list(t->Condition);
			list(t->ThenValue);
			list(t->ElseValue);
			break;
		}
		case NK_FuncParm:
		{
			auto *p = static_cast<const FuncParmNode *>(n);
			AddName(p->ArgLabel);
			items(p->ArgValue);
			break;
		}
		case NK_CompoundStmt:
			lines(static_cast<const CompoundStmtNode *>(n)->Statements);
			break;
		case NK_ReturnStmt:
			items(static_cast<const ReturnStmtNode *>(n)->ReturnValues);
			break;
		case NK_ExpressionStmt:
			items(static_cast<const ExpressionStmtNode *>(n)->Expr);
			break;
		case NK_IterationStmt:
		{
			auto *l = static_cast<const IterationStmtNode *>(n);
			// States where the condition is tested, since the parts follow in the same order for
			// each loop: condition, step expressions, body.
			Add(l->TestAtEnd == 0 ? "start" : "end");
			Break();
			list(l->Condition);
			Break();
			list(l->StepExprs);
			Break();
			list(l->LoopBody);
			break;
		}
		case NK_IfStmt:
		{
			auto *i = static_cast<const IfStmtNode *>(n);
			// The three parts go on separate lines, and an absent else branch shows as nil, so an
			// if always has three entries.
			list(i->Condition);
			Break();
			list(i->ThenBranch);
			Break();
			list(i->ElseBranch);
			break;
		}
		case NK_SwitchStmt:
		{
			auto *s = static_cast<const SwitchStmtNode *>(n);
			list(s->Selector);
			Break();
			items(s->Body);
			break;
		}
		case NK_CaseStmt:
			items(static_cast<const CaseStmtNode *>(n)->CaseValue);
			break;
		case NK_AssignStmt:
		{
			auto *a = static_cast<const AssignStmtNode *>(n);
			list(a->Targets);
			list(a->Source);
			break;
		}
		case NK_AssignStmtDecl:
		{
			auto *a = static_cast<const AssignStmtDeclNode *>(n);
			list(a->Targets);
			list(a->Source);
			break;
		}
		case NK_LocalVarStmt:
		{
			auto *l = static_cast<const LocalVarStmtNode *>(n);
			list(l->VarType);
			list(l->Variables);
			break;
		}
		case NK_FuncParamDecl:
		{
			auto *p = static_cast<const FuncParamDeclNode *>(n);
			list(p->ParamType);
			AddName(p->ParamName);
			AddHex(p->ParamFlags);
			list(p->DefaultValue);
			break;
		}
		case NK_ConstantDef:
		{
			auto *c = static_cast<const ConstantDefNode *>(n);
			AddName(c->Name);
			items(c->ValueExpr);
			break;
		}
		case NK_Declarator:
		{
			auto *d = static_cast<const DeclaratorNode *>(n);
			AddHex(d->Flags);
			list(d->DeclType);
			break;
		}
		case NK_VarDeclarator:
		{
			auto *d = static_cast<const VarDeclaratorNode *>(n);
			AddHex(d->Flags);
			list(d->DeclType);
			list(d->Names);
			break;
		}
		case NK_FuncDeclarator:
		{
			auto *d = static_cast<const FuncDeclaratorNode *>(n);
			AddHex(d->Flags);
			list(d->ActionScopes);
			list(d->DeclType);
			AddName(d->FuncName);
			list(d->Params);
			items(d->FuncBody);
			break;
		}
		case NK_Default:
			lines(static_cast<const DefaultNode *>(n)->Statements);
			break;
		case NK_FlagStmt:
		{
			auto *f = static_cast<const FlagStmtNode *>(n);
			items(f->FlagName);
			AddInt(f->SetFlag);
			break;
		}
		case NK_PropertyStmt:
		{
			auto *p = static_cast<const PropertyStmtNode *>(n);
			items(p->PropertyName);
			items(p->Values);
			break;
		}
		case NK_VectorValue:
		{
			// All four components are printed whatever the size of the vector; those that are null
			// show as nil.
			auto *v = static_cast<const VectorValueNode *>(n);
			list(v->XComp);
			list(v->YComp);
			list(v->ZComp);
			list(v->WComp);
			break;
		}
		case NK_DeclFlags:
		{
			auto *d = static_cast<const DeclFlagsNode *>(n);
			AddHex(d->FlagBits);
			list(d->ActionScopes);
			break;
		}
		case NK_ExprClassCast:
		{
			auto *c = static_cast<const ExprClassCastNode *>(n);
			AddName(c->ClassName);
			items(c->Arguments);
			break;
		}
		case NK_ExprFuncPtrCast:
		{
			auto *c = static_cast<const ExprFuncPtrCastNode *>(n);
			items(c->TargetType);
			items(c->Operand);
			break;
		}
		case NK_StaticArray:
		{
			auto *a = static_cast<const StaticArrayNode *>(n);
			AddName(a->ArrayName);
			lines(a->Values);
			break;
		}
		case NK_Property:
		{
			auto *p = static_cast<const PropertyNode *>(n);
			AddName(p->Name);
			lines(p->FieldNames);
			break;
		}
		case NK_FlagDef:
		{
			auto *f = static_cast<const FlagDefNode *>(n);
			AddName(f->Name);
			AddName(f->FieldName);
			AddInt(f->BitSpec);
			break;
		}
		case NK_MixinDef:
		{
			auto *m = static_cast<const MixinDefNode *>(n);
			AddName(m->Name);
			// Unlike the members of a class, these form a group of their own. If the first member
			// breaks the line, the group's opening parenthesis moves down with it.
			list(m->Members);
			break;
		}
		case NK_MixinStmt:
			AddName(static_cast<const MixinStmtNode *>(n)->MixinName);
			break;
		case NK_ArrayIterationStmt:
		{
			auto *f = static_cast<const ArrayIterationStmtNode *>(n);
			loopVars({f->ElementVar});
			list(f->Collection);
			Break();
			list(f->LoopBody);
			break;
		}
		case NK_MapIterationStmt:
		{
			auto *f = static_cast<const MapIterationStmtNode *>(n);
			loopVars({f->KeyVar, f->ValueVar});
			list(f->Collection);
			Break();
			list(f->LoopBody);
			break;
		}
		case NK_BlockIterationStmt:
		{
			auto *f = static_cast<const BlockIterationStmtNode *>(n);
			loopVars({f->FirstVar, f->SecondVar, f->ThirdVar});
			list(f->Collection);
			Break();
			list(f->LoopBody);
			break;
		}
		case NK_CastIterationStmt:
		{
			auto *f = static_cast<const CastIterationStmtNode *>(n);
			// The target type's name is stored as a VarNameNode as well, so it prints like a
			// variable, ahead of the real one.
			loopVars({f->CastTypeName, f->ElementVar});
			list(f->Collection);
			Break();
			list(f->LoopBody);
			break;
		}
		default:
			break; // records without fields
		}
		// Matches the Open before the switch. A case must leave by break and not by return, or
		// Depth would stay one too high for the rest of the dump.
		Close();
	}
} // namespace

void DumpSyntaxTree(FString &out, const SyntaxNode *root)
{
	SyntaxTreeDumper dumper;
	// Prints the root together with its siblings inside one outer group; a null root gives just
	// nil.
	dumper.PrintList(root, true, false);
	// Assigned last, so a dump stopped by the nesting limit leaves out as it was.
	out = FString(dumper.Text.data(), dumper.Text.size());
}
