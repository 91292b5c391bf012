// The translator language: its tokens, includes and the parser that fills a FLineTranslator.
// The parser recovers from errors the way a table-driven one does: a token that fits nowhere is
// reported and dropped, and parsing goes on with the next one in the same place.

#include <algorithm>
#include <cctype>
#include <concepts>
#include <cstring>
#include <strings.h>

#include "framework/filesystem/filesystem.h"
#include "simulation/records/linespecialnames.h"
#include "framework/console/output.h"
#include "simulation/maploading/xlat.h"
#include "simulation/maploading/internal/xlatparsecontext.h"

// ---------------------------------------------------------------------------------------------
// Tokens and lumps

void FParseContext::DefineSymbol(const char *name, int32_t value)
{
	FParseSymbol symbol;
	symbol.value = value;
	// Names are cut to MAX_NAME characters, the same limit NextToken applies to the words it looks
	// up, so an overlong name still finds its symbol.
	strncpy(symbol.name, name, MAX_NAME);
	symbol.name[MAX_NAME] = 0;
	const FString key(symbol.name);
	// The index takes the position the symbol is about to get, so this must run before the push. A
	// name already indexed keeps its first value.
	if (SymbolIndex.CheckKey(key) == nullptr) SymbolIndex[key] = symbols.Size();
	symbols.Push(symbol);
}

const FParseSymbol *FParseContext::FindSymbol(const char *name) const
{
	const unsigned *at = SymbolIndex.CheckKey(FString(name));
	// The pointer goes into the symbol array, so it is good until the next DefineSymbol, which may
	// move the array.
	return at != nullptr ? &symbols[*at] : nullptr;
}

void FParseContext::ReportError(const char *message)
{
	if (SourceFile.Length() > 0)
		Printf("%s, line %d: %s\n", SourceFile.GetText(), SourceLine, message);
	else
		Printf("%s\n", message);
}

bool FParseContext::ParseTextLump(const char *lumpname)
{
	const int lump = fileSystem.CheckNumForFullName(lumpname, true);
	if (lump < 0)
	{
		// The first lump of a load has no includer: it names itself.
		Printf("%s, line %d: Lump '%s' not found\n", sources.Size() > 0 ? SourceFile.GetText() : lumpname,
		       SourceLine, lumpname);
		return false;
	}
	// Stops a lump that includes itself, directly or through others. The caller in Fetch ignores
	// the failure and reads on after the include.
	if (sources.Size() >= unsigned(MAX_INCLUDE_DEPTH))
	{
		Printf("%s, line %d: Includes nested too deeply\n", SourceFile.GetText(), SourceLine);
		return false;
	}
	PushSource(lumpname, ReadLumpAsString(lump, true));
	return true;
}

void FParseContext::PushSource(const char *name, FString text)
{
	Source source;
	source.lumpname = name;
	source.text = std::move(text);
	source.pos = 0;
	// The includer's line and file are saved before they are overwritten below; PopSource puts
	// them back, so later messages name the right place.
	source.savedLine = SourceLine;
	source.savedFile = SourceFile;
	sources.Push(std::move(source));
	SourceFile = name;
	SourceLine = 0;
}

void FParseContext::PopSource()
{
	SourceLine = sources.Last().savedLine;
	SourceFile = sources.Last().savedFile;
	sources.Pop();
}

// Reads one token from a zero-terminated text and moves `cursor` past it. Numbers and known names
// fill value.value, strings and unknown names fill value.text. XTK_EOF means that this lump is
// finished, which Fetch turns into a return to the includer.
int FParseContext::NextToken(const char *&cursor, FParseToken &value)
{
	const char *p = cursor;
	for (;;)
	{
		while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
			if (*p++ == '\n') SourceLine++;
		if (p[0] == '/' && p[1] == '/')
		{
			while (*p != 0 && *p != '\n')
				p++;
			continue;
		}
		if (p[0] == '/' && p[1] == '*')
		{
			p += 2;
			while (*p != 0 && !(p[0] == '*' && p[1] == '/'))
				if (*p++ == '\n') SourceLine++;
			// A block comment left open swallows the rest of the lump.
			if (*p == 0)
			{
				cursor = p;
				return XTK_EOF;
			}
			p += 2;
			continue;
		}
		break;
	}

	const char c = *p;
	if (c >= '0' && c <= '9')
	{
		uint64_t number = 0;
		if (c == '0' && (p[1] == 'x' || p[1] == 'X'))
		{
			p += 2;
			while (isxdigit((unsigned char)*p))
			{
				const char d = *p++;
				number = number * 16 + uint64_t(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
			}
		}
		else
		{
			while (*p >= '0' && *p <= '9')
				number = number * 10 + uint64_t(*p++ - '0');
			if (*p == '.')
			{
				p++;
				while ((*p >= '0' && *p <= '9') || *p == 'e' || *p == 'E')
					p++;
				cursor = p;
				// No grammar rule accepts this token, so a number with a decimal point ends up
				// dropped as a syntax error. Its value is not stored.
				return XTK_FLOAT;
			}
		}
		// Keeps the low 32 bits, so 4294967295 reads as -1.
		value.value = int32_t(uint32_t(number));
		cursor = p;
		return XTK_NUM;
	}
	if (c == '"')
	{
		const char *start = ++p;
		while (*p != 0 && *p != '"')
		{
			if (*p == '\n') SourceLine++;
			p++;
		}
		value.text = FString(start, size_t(p - start));
		if (*p == '"') p++;
		cursor = p;
		return XTK_STRING;
	}
	if (isalpha((unsigned char)c))
	{
		char word[MAX_NAME + 1];
		int len = 0;
		while (isalnum((unsigned char)*p) || *p == '_')
		{
			if (len < MAX_NAME)
				word[len++] = *p;
			else if (*p == '_')
				break;
			p++;
		}
		word[len] = 0;
		cursor = p;
		int token;
		// The order decides what a word means: keyword, then defined symbol, then line special. A
		// definition can therefore hide a special of the same name, and a word that is already
		// known does not come out as XTK_NAME.
		if (FindToken(word, &token)) return token;
		if (const FParseSymbol *symbol = FindSymbol(word))
		{
			value.value = symbol->value;
			return XTK_NUM;
		}
		if (const int special = FindLineSpecialByName(word); special != 0)
		{
			value.value = special;
			return XTK_NUM;
		}
		value.text = word;
		return XTK_NAME;
	}

	// Assumes a token of one character; longer ones move the cursor on. The default case sets it
	// back to p, so it does not step over the terminating zero.
	cursor = p + 1;
	switch (c)
	{
	case '#':
	{
		const char *start = p + 1;
		const char *end = start;
		while (isalpha((unsigned char)*end))
			end++;
		cursor = end;
		// The length is compared first because strncasecmp alone would also accept a longer word
		// such as "#includes". Any other directive ends the lump.
		if (end - start == 7 && strncasecmp(start, "include", 7) == 0) return XTK_INCLUDE;
		if (end - start == 6 && strncasecmp(start, "define", 6) == 0) return XTK_DEFINE;
		return XTK_EOF;
	}
	case '|':
		if (p[1] == '=')
		{
			cursor = p + 2;
			return XTK_OREQ;
		}
		return XTK_OR;
	case '<':
	case '>':
		if (p[1] == c && p[2] == '=')
		{
			cursor = p + 3;
			return c == '<' ? XTK_LSHEQ : XTK_RSHEQ;
		}
		return XTK_EOF;
	case '^':
		return XTK_XOR;
	case '&':
		return XTK_AND;
	case '-':
		return XTK_MINUS;
	case '+':
		return XTK_PLUS;
	case '*':
		return XTK_MUL;
	case '/':
		return XTK_DIV;
	case '%':
		return XTK_MOD;
	case '(':
		return XTK_LPAREN;
	case ')':
		return XTK_RPAREN;
	case '{':
		return XTK_LBRACE;
	case '}':
		return XTK_RBRACE;
	case '[':
		return XTK_LBRACKET;
	case ']':
		return XTK_RBRACKET;
	case ',':
		return XTK_COMMA;
	case '=':
		return XTK_EQUALS;
	case ':':
		return XTK_COLON;
	case ';':
		return XTK_SEMICOLON;
	default:
		// Anything else, the text's end included, ends the lump without a word.
		cursor = p;
		return XTK_EOF;
	}
}

// Returns the next token across the include stack. The end of an included lump resumes its
// includer, and XTK_EOF comes out when no source is left, so the parser sees one continuous
// stream.
int FParseContext::Fetch(FParseToken &value)
{
	while (sources.Size() > 0)
	{
		Source &top = sources.Last();
		const char *start = top.text.GetText();
		const char *cursor = start + top.pos;
		const int token = NextToken(cursor, value);
		top.pos = size_t(cursor - start);
		if (token == XTK_EOF)
		{
			PopSource();
			continue;
		}
		if (token != XTK_INCLUDE) return token;
		FParseToken name;
		cursor = start + top.pos;
		const int next = NextToken(cursor, name);
		// The position is stored before ParseTextLump runs, because pushing a source may move the
		// array and leave `top` dangling. When the includer resumes, it continues after the file
		// name.
		top.pos = size_t(cursor - start);
		if (next != XTK_STRING)
		{
			Printf("%s, line %d: Include: String parameter expected\n", SourceFile.GetText(), SourceLine);
			// An include without a quoted name abandons the rest of the lump it stands in.
			PopSource();
			continue;
		}
		ParseTextLump(name.text.GetText());
	}
	return XTK_EOF;
}

bool XlatParseContext::FindToken(const char *word, int *token)
{
	// Must stay sorted without regard to case, since the lookup below is a binary search: an entry
	// out of order could not be found reliably. "tag" and "lineid" share one token.
	static const struct
	{
		const char *word;
		int token;
	} keywords[] = {
	    {"arg2", XTK_ARG2},
	    {"arg3", XTK_ARG3},
	    {"arg4", XTK_ARG4},
	    {"arg5", XTK_ARG5},
	    {"bitmask", XTK_BITMASK},
	    {"clear", XTK_CLEAR},
	    {"define", XTK_DEFINE},
	    {"enum", XTK_ENUM},
	    {"flags", XTK_FLAGS},
	    {"include", XTK_INCLUDE},
	    {"lineflag", XTK_LINEFLAG},
	    {"lineid", XTK_TAG},
	    {"maxlinespecial", XTK_MAXLINESPECIAL},
	    {"nobitmask", XTK_NOBITMASK},
	    {"sector", XTK_SECTOR},
	    {"tag", XTK_TAG},
	};
	int lo = 0, hi = int(sizeof(keywords) / sizeof(keywords[0])) - 1;
	while (lo <= hi)
	{
		const int mid = (lo + hi) / 2;
		const int cmp = strcasecmp(word, keywords[mid].word);
		if (cmp == 0)
		{
			*token = keywords[mid].token;
			return true;
		}
		if (cmp < 0)
			hi = mid - 1;
		else
			lo = mid + 1;
	}
	return false;
}

// ---------------------------------------------------------------------------------------------
// The parser

namespace
{
	// A parsed expression before it is folded or compiled into the pool.
	struct XlatNode
	{
		int op; // EXlatOpcode
		int32_t value;
		// Indices are used instead of pointers because the node array moves as it grows.
		int left, right; // node indices, -1 for none
	};

	// Thrown when nesting passes what the parser's stack would hold: the parse starts over at
	// the next token, as a table-driven parser does when its stack overflows.
	struct XlatStackOverflow
	{
	};

	// A recursive descent parser with one token of lookahead: Cur and Tok hold the next token not
	// yet consumed. Each declaration method is entered with Cur on its first token and, if the
	// input lasts, leaves it just past its last one. Expressions are built as a tree in Nodes,
	// then folded to a number or compiled into the translator's pool.
	class XlatParser
	{
	public:
		explicit XlatParser(XlatParseContext &ctx) : Ctx(ctx), Xlat(*ctx.Translator) {}

		void Run()
		{
			Advance();
			while (Cur != XTK_EOF)
			{
				try
				{
					// An overflow is thrown past the matching decrements, so the counter has to be
					// reset for each declaration.
					Depth = 0;
					Declaration();
				}
				catch (const XlatStackOverflow &)
				{
					if (Cur != XTK_EOF) Advance();
				}
			}
		}

	private:
		static constexpr int MAX_DEPTH = 96;
		static constexpr int ERROR_QUIET_SHIFTS = 3;

		XlatParseContext &Ctx;
		FLineTranslator &Xlat;
		int Cur = XTK_EOF;
		FParseToken Tok;
		// Starts at the threshold so that the first error is reported. After an error, further
		// ones stay quiet until three tokens have been accepted.
		int ShiftsSinceError = ERROR_QUIET_SHIFTS;
		int Depth = 0;
		TDynArray<XlatNode> Nodes;
		// Scratch of the tree walks: the nodes still to visit and the values folded so far.
		struct FWalkStep
		{
			int node;
			bool operandsDone;
		};
		TDynArray<FWalkStep> WalkSteps;
		TDynArray<int32_t> FoldValues;

		// Consumes the current token. Tok is reused, so a name or number that is needed later must
		// be copied out before this call.
		void Advance()
		{
			ShiftsSinceError++;
			Cur = Ctx.Fetch(Tok);
		}

		// Reports the token that fits nowhere and drops it.
		void SyntaxError()
		{
			if (ShiftsSinceError >= ERROR_QUIET_SHIFTS) Ctx.ReportError("syntax error");
			ShiftsSinceError = 0;
			// Fetches directly instead of calling Advance, so dropped tokens do not count towards
			// ending the quiet period.
			Cur = Ctx.Fetch(Tok);
		}

		// Drops tokens until one is accepted. False means the input has ended, so callers simply
		// return and their unfinished declaration is not stored.
		template <class Pred>
		requires std::invocable<Pred, int>
		bool WaitFor(Pred accept)
		{
			while (Cur != XTK_EOF && !accept(Cur))
				SyntaxError();
			return Cur != XTK_EOF;
		}
		bool WaitFor(int token)
		{
			return WaitFor([token](int t) { return t == token; });
		}
		// Waits for the token and steps past it.
		bool Take(int token)
		{
			if (!WaitFor(token)) return false;
			Advance();
			return true;
		}

		void Nest()
		{
			// Limits recursion, not the length of an expression: callers lower Depth again when
			// they return normally.
			if (++Depth > MAX_DEPTH) throw XlatStackOverflow();
		}

		// ---- expressions ----

		static int Precedence(int token)
		{
			switch (token)
			{
			case XTK_OR:
				return 1;
			case XTK_XOR:
				return 2;
			case XTK_AND:
				return 3;
			case XTK_PLUS:
			case XTK_MINUS:
				return 4;
			case XTK_MUL:
			case XTK_DIV:
			case XTK_MOD:
				return 5;
			default:
				// Zero for anything that is not a binary operator. The lowest level asked for is
				// 1, so such a token, the end of input included, stops the loop in Binary.
				return 0;
			}
		}
		static int Opcode(int token)
		{
			switch (token)
			{
			case XTK_OR:
				return XLATOP_OR;
			case XTK_XOR:
				return XLATOP_XOR;
			case XTK_AND:
				return XLATOP_AND;
			case XTK_PLUS:
				return XLATOP_ADD;
			case XTK_MINUS:
				return XLATOP_SUB;
			case XTK_MUL:
				return XLATOP_MUL;
			case XTK_DIV:
				return XLATOP_DIV;
			default:
				return XLATOP_MOD;
			}
		}

		int NewNode(int op, int32_t value, int left, int right)
		{
			return int(Nodes.Push({op, value, left, right}));
		}

		// An operand: a number, a negation, a parenthesised expression, or the tag in arguments.
		int Operand(bool allowTag)
		{
			Nest();
			const bool ok = WaitFor(
			    [allowTag](int t)
			    { return t == XTK_NUM || t == XTK_MINUS || t == XTK_LPAREN || (allowTag && t == XTK_TAG); });
			if (!ok) throw XlatStackOverflow(); // the input ended inside an expression
			int node;
			switch (Cur)
			{
			case XTK_NUM:
				node = NewNode(XLATOP_CONSTANT, Tok.value, -1, -1);
				Advance();
				break;
			case XTK_TAG:
				node = NewNode(XLATOP_TAG, 0, -1, -1);
				Advance();
				break;
			case XTK_MINUS:
				Advance();
				// The minus takes a single operand, so it binds tighter than the binary operators:
				// -2+3 is (-2)+3, which is 1.
				node = NewNode(XLATOP_NEG, 0, Operand(allowTag), -1);
				break;
			default:
				Advance();
				// The caller's stop operator is not passed on, so inside parentheses "&" is an
				// ordinary operator again.
				node = Expression(
				    allowTag, [](int t) { return t == XTK_RPAREN; }, 0);
				Take(XTK_RPAREN);
				break;
			}
			Depth--;
			return node;
		}

		// An expression ending before a token `follows` accepts. `stopAt` is an operator that
		// ends the expression at its outermost level (the "&" of a line flag rule).
		template <class Follow> int Expression(bool allowTag, Follow follows, int stopAt)
		{
			Nest();
			int node = Binary(allowTag, 1, stopAt);
			// Binary has stopped at a token that does not continue the expression. If it does not
			// end it either, it is dropped, and an operator after it carries on with the tree so
			// far: "2 3 + 4" loses the 3 and gives 6.
			while (Cur != XTK_EOF && !follows(Cur))
			{
				if (Precedence(Cur) > 0 && Cur != stopAt)
				{
					const int prec = Precedence(Cur);
					const int op = Opcode(Cur);
					Advance();
					const int right = Binary(allowTag, prec + 1, stopAt);
					node = NewNode(op, 0, node, right);
					continue;
				}
				SyntaxError();
			}
			Depth--;
			return node;
		}

		// Precedence climbing: reads operators of at least `minPrec`, leaving weaker ones to the
		// caller.
		int Binary(bool allowTag, int minPrec, int stopAt)
		{
			int node = Operand(allowTag);
			while (Precedence(Cur) >= minPrec && Cur != stopAt)
			{
				const int prec = Precedence(Cur);
				const int op = Opcode(Cur);
				Advance();
				Nest();
				// Asking for one level more on the right makes equal operators group to the left:
				// 10-4-3 becomes (10-4)-3 = 3. In 1+2*3 the right side takes 2*3 first, since "*"
				// ranks higher.
				const int right = Binary(allowTag, prec + 1, stopAt);
				node = NewNode(op, 0, node, right);
				Depth--;
			}
			return node;
		}

		// Keeps the low 32 bits. Negating -2147483648 gives 2147483648 in 64 bits, which wraps
		// back to -2147483648.
		static int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

		// Visits the tree below `root` in post-order, operands left before right, with a stack
		// of its own: a chain like 1+1+...+1 leans one node deeper per term, and the parser
		// reads such chains without nesting. `leaf(node)` and `op(node)` see each node once.
		template <class Leaf, class Op> void PostOrder(int root, Leaf leaf, Op op)
		{
			// The stack is shared between walks, so a callback must not start another walk, nor
			// add nodes while `n` refers into the array.
			TDynArray<FWalkStep> &steps = WalkSteps;
			steps.Clear();
			steps.Push({root, false});
			while (!steps.IsEmpty())
			{
				const FWalkStep step = steps.Last();
				steps.Pop();
				const XlatNode &n = Nodes[step.node];
				if (n.op == XLATOP_CONSTANT || n.op == XLATOP_TAG)
				{
					leaf(step.node);
					continue;
				}
				if (step.operandsDone)
				{
					op(step.node);
					continue;
				}
				// The node goes back marked as done beneath its operands, and the left one is
				// pushed last so that it is popped first. A negation has no right operand; its
				// index is -1 and must not be visited.
				steps.Push({step.node, true});
				if (n.op != XLATOP_NEG) steps.Push({n.right, false});
				steps.Push({n.left, false});
			}
		}
		// The value of a constant expression; a division by zero is reported and gives 0.
		int32_t Fold(int root)
		{
			TDynArray<int32_t> &values = FoldValues;
			values.Clear();
			PostOrder(
			    root,
			    [&](int node) { values.Push(Nodes[node].op == XLATOP_CONSTANT ? Nodes[node].value : 0); },
			    [&](int node)
			    {
				    const XlatNode &n = Nodes[node];
				    if (n.op == XLATOP_NEG)
				    {
					    values.Last() = Wrap(-int64_t(values.Last()));
					    return;
				    }
				    // The right operand was pushed last and is on top. For 7-2 the stack holds 7,
				    // 2; the 2 is popped and the 7 replaced by 5, so each operator leaves one
				    // value and the root's remains at the end.
				    const int32_t right = values.Last();
				    values.Pop();
				    bool divisionByZero = false;
				    values.Last() = XlatBinaryOperation(n.op, values.Last(), right, divisionByZero);
				    if (divisionByZero) Ctx.ReportError("Division by zero");
			    });
			return values.Last();
		}

		template <class Follow> int32_t ConstExpr(Follow follows, int stopAt = -1)
		{
			// Discards the previous tree, so node indices do not survive from one constant
			// expression to the next.
			Nodes.Clear();
			return Fold(Expression(false, follows, stopAt));
		}

		// The tree's code in the pool: operands, then the opcode (a constant's value before it).
		void Emit(int root)
		{
			auto opcode = [&](int node) { Xlat.expressionPool.Push(Nodes[node].op); };
			// The root's opcode ends up last, which is where Evaluate starts. "tag+1" becomes four
			// entries: XLATOP_TAG, 1, XLATOP_CONSTANT, XLATOP_ADD.
			PostOrder(
			    root,
			    [&](int node)
			    {
				    if (Nodes[node].op == XLATOP_CONSTANT) Xlat.expressionPool.Push(Nodes[node].value);
				    opcode(node);
			    },
			    opcode);
		}

		// ---- declarations ----

		void Declaration()
		{
			switch (Cur)
			{
			case XTK_DEFINE:
				Define();
				break;
			case XTK_ENUM:
				Enum();
				break;
			case XTK_LBRACKET:
				BoomRange();
				break;
			case XTK_SECTOR:
				SectorRule();
				break;
			case XTK_LINEFLAG:
				LineFlag();
				break;
			case XTK_MAXLINESPECIAL:
				TableSize();
				break;
			case XTK_NUM:
			case XTK_MINUS:
			case XTK_LPAREN:
				LineType();
				break;
			default:
				SyntaxError();
				break;
			}
		}

		void Define()
		{
			Advance();
			// A name that already has a meaning arrives as a number or keyword and is dropped
			// here, so a symbol cannot be redefined.
			if (!WaitFor(XTK_NAME)) return;
			FString name = Tok.text;
			Advance();
			if (!Take(XTK_LPAREN)) return;
			const int32_t value = ConstExpr([](int t) { return t == XTK_RPAREN; });
			if (!WaitFor(XTK_RPAREN)) return;
			// Names are resolved while tokens are read, so the symbol must exist before Advance
			// fetches the next token, which may already use it.
			Ctx.DefineSymbol(name.GetText(), value);
			Advance();
		}

		void Enum()
		{
			Advance();
			if (!Take(XTK_LBRACE)) return;
			Ctx.EnumVal = 0;
			if (!WaitFor([](int t) { return t == XTK_NAME || t == XTK_RBRACE; })) return;
			while (Cur == XTK_NAME)
			{
				FString name = Tok.text;
				Advance();
				if (!WaitFor([](int t) { return t == XTK_EQUALS || t == XTK_COMMA || t == XTK_RBRACE; }))
					return;
				if (Cur == XTK_EQUALS)
				{
					Advance();
					Ctx.EnumVal = ConstExpr([](int t) { return t == XTK_COMMA || t == XTK_RBRACE; });
				}
				// Cur is still the comma or brace here, so the name is known before the next entry
				// is read. With "A = 3, B, C = B+1" the values are 3, 4 and 5.
				Ctx.DefineSymbol(name.GetText(), Ctx.EnumVal);
				Ctx.EnumVal = Wrap(int64_t(Ctx.EnumVal) + 1);
				if (!WaitFor([](int t) { return t == XTK_COMMA || t == XTK_RBRACE; })) return;
				if (Cur == XTK_RBRACE) break;
				Advance();
				if (!WaitFor(XTK_NAME)) return;
			}
			Advance();
		}

		void LineType()
		{
			const int32_t linetype = ConstExpr([](int t) { return t == XTK_EQUALS; });
			Ctx.DefinedLineType = linetype;
			if (!Take(XTK_EQUALS)) return;
			const int32_t ruleflags = ConstExpr([](int t) { return t == XTK_COMMA; });
			if (!Take(XTK_COMMA)) return;
			FString undefined;
			int32_t special = 0;
			if (!WaitFor([](int t)
			             { return t == XTK_NUM || t == XTK_MINUS || t == XTK_LPAREN || t == XTK_NAME; }))
				return;
			if (Cur == XTK_NAME)
			{
				// An undefined special does not stop the parse: the arguments are still read to
				// the closing parenthesis, then the name is reported and the rule is not stored.
				undefined = Tok.text;
				Advance();
			}
			else
				special = ConstExpr([](int t) { return t == XTK_LPAREN; });
			if (!Take(XTK_LPAREN)) return;

			int32_t args[5] = {};
			int32_t kinds = 0;
			int count = 0;
			bool tooMany = false;
			if (!WaitFor(
			        [](int t) {
				        return t == XTK_RPAREN || t == XTK_NUM || t == XTK_MINUS || t == XTK_LPAREN ||
				               t == XTK_TAG;
			        }))
				return;
			while (Cur != XTK_RPAREN)
			{
				const unsigned codeStart = Xlat.expressionPool.Size();
				Nodes.Clear();
				const int root = Expression(
				    true, [](int t) { return t == XTK_COMMA || t == XTK_RPAREN; }, -1);
				int kind, value;
				// A bare tag is fully described by its kind and needs no code in the pool.
				if (Nodes[root].op == XLATOP_TAG)
				{
					kind = XLATARG_TAG;
					value = 0;
				}
				else
				{
					Emit(root);
					bool constant = true;
					// A trial run with tag 0 shows whether the result depends on the tag. If not,
					// the number is kept and the code just emitted is cut off again; otherwise the
					// argument stores the position of its root opcode. Starting from an empty
					// pool, "tag+1" gets position 3.
					value = Xlat.Evaluate(int(Xlat.expressionPool.Size()) - 1, linetype, 0, &constant);
					if (constant)
					{
						kind = XLATARG_CONSTANT;
						Xlat.expressionPool.Resize(codeStart);
					}
					else
					{
						kind = XLATARG_EXPRESSION;
						value = int(Xlat.expressionPool.Size()) - 1;
					}
				}
				if (count < 5)
				{
					args[count] = value;
					// Two bits per argument: for (tag, 5, tag+1) the kinds are 1, 0 and 2, which
					// add up to 0x2100000.
					kinds += kind << (20 + 2 * count);
					count++;
				}
				else
				{
					// The dropped argument's code stays unused in the pool, as in the tables
					// such a lump produced before.
					if (!tooMany) Ctx.ReportError("Line special has too many arguments\n");
					tooMany = true;
				}
				if (!WaitFor([](int t) { return t == XTK_COMMA || t == XTK_RPAREN; })) return;
				// The loop tests for the parenthesis right after this, so a comma before it is
				// accepted.
				if (Cur == XTK_COMMA) Advance();
			}
			// The declaration is complete with its closing parenthesis: act before the next
			// token is read.
			if (undefined.Length() > 0)
				Printf("%s, line %d: %s is undefined\n", Ctx.SourceFile.GetText(), Ctx.SourceLine,
				       undefined.GetText());
			else if (linetype >= 0)
			{
				// Line types are 16-bit: a table past that size could never be read.
				if (linetype < FLineTranslator::MAX_TABLE_SIZE)
				{
					// Grows the table just far enough. Types skipped on the way get newspecial 0,
					// meaning no entry, and a later rule for the same type replaces the earlier
					// one.
					if (Xlat.lineTypes.Size() <= unsigned(linetype))
						Xlat.lineTypes.Resize(unsigned(linetype) + 1);
					FLineTypeEntry &entry = Xlat.lineTypes[linetype];
					entry.newspecial = int32_t(uint16_t(special));
					entry.flags = Wrap(int64_t(ruleflags) + kinds);
					for (int i = 0; i < 5; i++)
						entry.args[i] = args[i];
				}
			}
			Ctx.DefinedLineType = -1;
			Advance();
		}

		void BoomRange()
		{
			Advance();
			const int32_t special = ConstExpr([](int t) { return t == XTK_RBRACKET; });
			if (!Take(XTK_RBRACKET) || !Take(XTK_LPAREN)) return;
			const int32_t first = ConstExpr([](int t) { return t == XTK_COMMA; });
			if (!Take(XTK_COMMA)) return;
			const int32_t last = ConstExpr([](int t) { return t == XTK_RPAREN; });
			if (!Take(XTK_RPAREN) || !Take(XTK_LBRACE)) return;

			FBoomRange range;
			range.firstType = uint16_t(first);
			range.lastType = uint16_t(last);
			range.newSpecial = uint16_t(special);
			auto isSelector = [](int t)
			{ return t == XTK_FLAGS || t == XTK_ARG2 || t == XTK_ARG3 || t == XTK_ARG4 || t == XTK_ARG5; };
			for (;;)
			{
				if (!WaitFor([&](int t) { return t == XTK_RBRACE || isSelector(t); })) return;
				if (Cur == XTK_RBRACE) break;
				FBoomArgRule rule;
				// Relies on the tokens from XTK_ARG2 to XTK_ARG5 being consecutive: arg2 gives
				// target 0 and arg5 gives 3.
				rule.target = Cur == XTK_FLAGS ? 4 : uint8_t(Cur - XTK_ARG2);
				Advance();
				if (!WaitFor([](int t) { return t == XTK_EQUALS || t == XTK_OREQ; })) return;
				rule.orExisting = Cur == XTK_OREQ;
				Advance();
				// Rules have no separator, so a value ends at the next selector, at a list or at
				// the closing brace.
				auto follows = [&](int t) { return t == XTK_RBRACE || t == XTK_LBRACKET || isSelector(t); };
				const int32_t value = ConstExpr(follows);
				if (Cur == XTK_LBRACKET)
				{
					Advance();
					// With a list behind it, the value is a mask and not a result. "flags |= 4096
					// [0:1, 4096:2]" stores mask 4096, filters 0 and 4096, and results 1 and 2.
					rule.andMask = uint16_t(value);
					bool warned = false;
					for (;;)
					{
						const int32_t filter = ConstExpr([](int t) { return t == XTK_COLON; });
						if (!Take(XTK_COLON)) return;
						const int32_t result =
						    ConstExpr([](int t) { return t == XTK_COMMA || t == XTK_RBRACKET; });
						// Pairs past the fixed array size are still parsed, to find the end of the
						// list, but are not stored.
						if (rule.listSize < 15)
						{
							rule.filters[rule.listSize] = uint16_t(filter);
							rule.results[rule.listSize] = uint8_t(result);
							rule.listSize++;
						}
						else if (!warned)
						{
							Ctx.ReportError("Lists can only have 15 elements");
							warned = true;
						}
						if (!WaitFor([](int t) { return t == XTK_COMMA || t == XTK_RBRACKET; })) return;
						if (Cur == XTK_RBRACKET) break;
						Advance();
					}
					Advance();
				}
				else
				{
					rule.useConstant = true;
					rule.constant = uint8_t(value);
				}
				range.rules.Push(rule);
			}
			if (Xlat.numBoomRanges >= FLineTranslator::MAX_BOOM_RANGES)
				Printf("%s, line %d: Too many BOOM translators\n", Ctx.SourceFile.GetText(), Ctx.SourceLine);
			else
				Xlat.boomRanges[Xlat.numBoomRanges++] = std::move(range);
			Advance();
		}

		void SectorRule()
		{
			Advance();
			if (!WaitFor([](int t)
			             { return t == XTK_BITMASK || t == XTK_NUM || t == XTK_MINUS || t == XTK_LPAREN; }))
				return;
			if (Cur == XTK_BITMASK)
			{
				Advance();
				FSectorMaskEntry mask;
				// An entry without a suffix keeps op 0 and amount 0, which means keep; "clear"
				// changes the amount to 1, which means drop. "bitmask 32 <<= 3;" gives mask 32, a
				// left shift and amount 3.
				mask.mask = ConstExpr(
				    [](int t)
				    { return t == XTK_SEMICOLON || t == XTK_CLEAR || t == XTK_LSHEQ || t == XTK_RSHEQ; });
				if (Cur == XTK_CLEAR)
				{
					mask.amount = 1;
					Advance();
				}
				else if (Cur == XTK_LSHEQ || Cur == XTK_RSHEQ)
				{
					mask.op = Cur == XTK_LSHEQ ? SECMASK_SHIFTLEFT : SECMASK_SHIFTRIGHT;
					Advance();
					mask.amount = ConstExpr([](int t) { return t == XTK_SEMICOLON; });
				}
				if (!WaitFor(XTK_SEMICOLON)) return;
				Xlat.sectorMasks.Push(mask);
				Advance();
				return;
			}
			const int32_t type = ConstExpr([](int t) { return t == XTK_EQUALS; });
			if (!Take(XTK_EQUALS)) return;
			if (!WaitFor([](int t)
			             { return t == XTK_NUM || t == XTK_MINUS || t == XTK_LPAREN || t == XTK_NAME; }))
				return;
			FString undefined;
			int32_t newtype = 0;
			if (Cur == XTK_NAME)
			{
				undefined = Tok.text;
				Advance();
			}
			else
				newtype = ConstExpr([](int t) { return t == XTK_SEMICOLON || t == XTK_NOBITMASK; });
			bool masks = true;
			if (!WaitFor([](int t) { return t == XTK_SEMICOLON || t == XTK_NOBITMASK; })) return;
			if (Cur == XTK_NOBITMASK)
			{
				masks = false;
				Advance();
				if (!WaitFor(XTK_SEMICOLON)) return;
			}
			if (undefined.Length() > 0)
				Printf("Unknown constant '%s'\n", undefined.GetText());
			else if (type >= 0 && type < FLineTranslator::MAX_TABLE_SIZE)
			{
				// Type 9 on an empty table makes ten entries; the nine before it have new type 0
				// and do not allow masks until a rule sets them.
				if (Xlat.sectorTypes.Size() <= unsigned(type)) Xlat.sectorTypes.Resize(unsigned(type) + 1);
				Xlat.sectorTypes[type] = {newtype, masks};
			}
			Advance();
		}

		void LineFlag()
		{
			Advance();
			// "&" has to end the index: "lineflag 3 & 512;" means flag 3 with mask 512, whereas
			// read as an operator it would fold to 0. In the value after it "&" is an ordinary
			// operator.
			const int32_t index = ConstExpr([](int t) { return t == XTK_EQUALS || t == XTK_AND; }, XTK_AND);
			if (!WaitFor([](int t) { return t == XTK_EQUALS || t == XTK_AND; })) return;
			const bool isMask = Cur == XTK_AND;
			Advance();
			const int32_t value = ConstExpr([](int t) { return t == XTK_SEMICOLON; });
			if (!WaitFor(XTK_SEMICOLON)) return;
			// There are 16 line flags; a rule for any other index is parsed and ignored.
			if (index >= 0 && index <= 15) Xlat.lineFlags[index] = {value, isMask};
			Advance();
		}

		void TableSize()
		{
			Advance();
			if (!Take(XTK_EQUALS)) return;
			const int32_t size = ConstExpr([](int t) { return t == XTK_SEMICOLON; });
			if (!WaitFor(XTK_SEMICOLON)) return;
			// Below -1 there is nothing to keep; past the 16-bit line types nothing to reach.
			const int64_t count =
			    size < -1 ? 0 : std::min<int64_t>(int64_t(size) + 1, FLineTranslator::MAX_TABLE_SIZE);
			// The size names the highest type, so 300 gives 301 entries. A smaller table drops
			// rules already read beyond it, and a later rule can grow it again.
			Xlat.lineTypes.Resize(unsigned(count));
			Advance();
		}
	};
} // namespace

// Adds to whatever `xlat` already holds; nothing is cleared first, and the `loaded` mark is left
// to the caller.
void ParseLineTranslatorText(FLineTranslator &xlat, const char *name, const char *text, size_t length)
{
	XlatParseContext ctx(&xlat);
	ctx.PushSource(name, FString(text, length));
	XlatParser parser(ctx);
	parser.Run();
}

void ParseLineTranslator(FLineTranslator &xlat, const char *lumpname)
{
	XlatParseContext ctx(&xlat);
	// A missing lump has been reported by ParseTextLump, and the translator stays as it was.
	if (!ctx.ParseTextLump(lumpname)) return;
	XlatParser parser(ctx);
	parser.Run();
}
