// The scanner's four grammars: code-like tokens with keywords and their version gates, the
// state-block words of actor state lines, and the plain and code-like string grammars. Each
// is one forward pass over the scanner's in-memory text (scanner.cpp runs the read cycle).
#include <cstring>
#include <strings.h>

#include "framework/utility/scanner.h"

namespace
{
	// ---- byte classes ----
	enum : uint8_t
	{
		CC_TokenSpace = 1, // whitespace of token mode (line feed is counted separately)
		CC_Digit = 2,
		CC_Hex = 4,
		CC_CodeWord = 8,    // word bytes of code-like strings
		CC_PlainSplit = 16, // after a "/" in plain strings: the "/" stands alone
		CC_StateSlash = 32, // after a "/" in state words: the "/" ends the word
		CC_PlainEnd = 64,   // ends a plain word (besides a "/" that does)
		CC_StateEnd = 128,  // ends a state word (besides a "/" that does)
	};

	struct FByteClasses
	{
		uint8_t Bits[256];
		// 1 to 37 for identifier bytes (letters of either case, digits, "_"), else 0.
		uint8_t Ident[256];

		constexpr FByteClasses() : Bits(), Ident()
		{
			for (int c = 0; c < 256; c++)
			{
				uint8_t b = 0;
				bool ctrl = c <= 0x20 && c != '\n';
				if (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r') b |= CC_TokenSpace;
				bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
				bool digit = c >= '0' && c <= '9';
				if (digit) b |= CC_Digit;
				if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) b |= CC_Hex;
				if (letter || digit || c == '_' || c == '\'' || c >= 0x7F) b |= CC_CodeWord;
				if (c <= 0x20 || c == '"' || c == ';' || c == '=' || c == '{' || c == '|' || c == '}')
					b |= CC_PlainSplit;
				if (ctrl || c == '"' || c == '*' || c == '/' || c == ':' || c == ';' || c == '}')
					b |= CC_StateSlash;
				if (c <= 0x20 || c == '"' || c == '{' || c == '}' || c == '=' || c == '|' || c == ';')
					b |= CC_PlainEnd;
				if (c <= 0x20 || c == '"' || c == ':' || c == ';' || c == '}') b |= CC_StateEnd;
				Bits[c] = b;

				if (c >= 'a' && c <= 'z')
					Ident[c] = uint8_t(c - 'a' + 1);
				else if (c >= 'A' && c <= 'Z')
					Ident[c] = uint8_t(c - 'A' + 1);
				else if (digit)
					Ident[c] = uint8_t(c - '0' + 27);
				else if (c == '_')
					Ident[c] = 37;
			}
		}
	};
	constexpr FByteClasses Classes;

	inline bool Is(char c, uint8_t bits)
	{
		return (Classes.Bits[uint8_t(c)] & bits) != 0;
	}

	// ---- keywords ----
	// When a keyword is recognised in token mode.
	enum EGate : uint8_t
	{
		G_Always = 1,
		G_V1_0,
		G_V2_4,
		G_V3_4,
		G_V3_7,
		G_V4_9,
		G_V4_10,
		G_V4_12,
		G_StateOption,
	};

	struct FKeyword
	{
		const char *Word;
		int16_t Kind;
		uint8_t Gate;
	};

	// The words token mode produces. The other named kinds exist only for DescribeToken or
	// come from the state-block grammar and "#include".
	constexpr FKeyword Keywords[] = {
	    {"break", TK_Break, G_Always},
	    {"case", TK_Case, G_Always},
	    {"const", TK_Const, G_Always},
	    {"continue", TK_Continue, G_Always},
	    {"default", TK_Default, G_Always},
	    {"do", TK_Do, G_Always},
	    {"else", TK_Else, G_Always},
	    {"for", TK_For, G_Always},
	    {"if", TK_If, G_Always},
	    {"return", TK_Return, G_Always},
	    {"switch", TK_Switch, G_Always},
	    {"until", TK_Until, G_Always},
	    {"while", TK_While, G_Always},
	    {"bool", TK_Bool, G_Always},
	    {"float", TK_Float, G_Always},
	    {"double", TK_Double, G_Always},
	    {"char", TK_Char, G_Always},
	    {"byte", TK_Byte, G_Always},
	    {"sbyte", TK_SByte, G_Always},
	    {"short", TK_Short, G_Always},
	    {"ushort", TK_UShort, G_Always},
	    {"int8", TK_Int8, G_Always},
	    {"uint8", TK_UInt8, G_Always},
	    {"int16", TK_Int16, G_Always},
	    {"uint16", TK_UInt16, G_Always},
	    {"int", TK_Int, G_Always},
	    {"uint", TK_UInt, G_Always},
	    {"long", TK_Long, G_Always},
	    {"ulong", TK_ULong, G_Always},
	    {"void", TK_Void, G_Always},
	    {"struct", TK_Struct, G_Always},
	    {"property", TK_Property, G_Always},
	    {"class", TK_Class, G_Always},
	    {"mixin", TK_Mixin, G_Always},
	    {"enum", TK_Enum, G_Always},
	    {"string", TK_String, G_Always},
	    {"sound", TK_Sound, G_Always},
	    {"state", TK_State, G_Always},
	    {"color", TK_Color, G_Always},
	    {"goto", TK_Goto, G_Always},
	    {"abstract", TK_Abstract, G_Always},
	    {"true", TK_True, G_Always},
	    {"false", TK_False, G_Always},
	    {"none", TK_None, G_Always},
	    {"auto", TK_Auto, G_Always},
	    {"native", TK_Native, G_Always},
	    {"var", TK_Var, G_Always},
	    {"static", TK_Static, G_Always},
	    {"volatile", TK_Volatile, G_Always},
	    {"dot", TK_Dot, G_Always},
	    {"cross", TK_Cross, G_Always},
	    {"null", TK_Null, G_Always},
	    {"stop", TK_Stop, G_Always},
	    {"vector2", TK_Vector2, G_Always},
	    {"vector3", TK_Vector3, G_Always},
	    {"map", TK_Map, G_Always},
	    {"array", TK_Array, G_Always},
	    {"in", TK_In, G_Always},
	    {"sizeof", TK_SizeOf, G_Always},
	    {"alignof", TK_AlignOf, G_Always},
	    {"states", TK_States, G_Always},

	    {"action", TK_Action, G_V1_0},
	    {"name", TK_Name, G_V1_0},
	    {"out", TK_Out, G_V1_0},
	    {"transient", TK_Transient, G_V1_0},
	    {"final", TK_Final, G_V1_0},
	    {"extend", TK_Extend, G_V1_0},
	    {"protected", TK_Protected, G_V1_0},
	    {"private", TK_Private, G_V1_0},
	    {"virtual", TK_Virtual, G_V1_0},
	    {"vararg", TK_VarArg, G_V1_0},
	    {"override", TK_Override, G_V1_0},
	    {"super", TK_Super, G_V1_0},
	    {"is", TK_Is, G_V1_0},
	    {"replaces", TK_Replaces, G_V1_0},
	    {"meta", TK_Meta, G_V1_0},
	    {"deprecated", TK_Deprecated, G_V1_0},
	    {"readonly", TK_ReadOnly, G_V1_0},
	    {"let", TK_Let, G_V1_0},

	    {"ui", TK_UI, G_V2_4},
	    {"play", TK_Play, G_V2_4},
	    {"clearscope", TK_ClearScope, G_V2_4},
	    {"virtualscope", TK_VirtualScope, G_V2_4},
	    {"version", TK_Version, G_V2_4},
	    {"internal", TK_Internal, G_V3_4},
	    {"flagdef", TK_FlagDef, G_V3_7},
	    {"nullptr", TK_Null, G_V4_9},
	    {"foreach", TK_ForEach, G_V4_10},
	    {"mapiterator", TK_MapIterator, G_V4_10},
	    {"sealed", TK_Sealed, G_V4_12},
	    {"function", TK_Function, G_V4_12},

	    {"canraise", TK_CanRaise, G_StateOption},
	    {"fast", TK_Fast, G_StateOption},
	    {"light", TK_Light, G_StateOption},
	    {"nodelay", TK_NoDelay, G_StateOption},
	    {"ticadjust", TK_NoDelay, G_StateOption},
	    {"offset", TK_Offset, G_StateOption},
	    {"slow", TK_Slow, G_StateOption},
	    {"bright", TK_Bright, G_StateOption},
	};

	// The keywords as a trie over identifier bytes, walked while the identifier itself is
	// scanned: when the word ends, its node already says which keyword it is, if any. Node 0
	// is the dead end every non-keyword path falls into; node 1 is the root.
	template <int N> struct FKeywordTrie
	{
		uint16_t Next[N][38] = {};
		int16_t Kind[N] = {};
		uint8_t Gate[N] = {};
		int Count = 2;
	};

	template <int N> constexpr FKeywordTrie<N> BuildTrie()
	{
		FKeywordTrie<N> trie;
		for (const FKeyword &kw : Keywords)
		{
			int node = 1;
			for (const char *p = kw.Word; *p != 0; p++)
			{
				int index = Classes.Ident[uint8_t(*p)];
				if (trie.Next[node][index] == 0)
				{
					if (trie.Count >= N) return trie; // sized by a first build: never reached
					trie.Next[node][index] = uint16_t(trie.Count++);
				}
				node = trie.Next[node][index];
			}
			trie.Kind[node] = kw.Kind;
			trie.Gate[node] = kw.Gate;
		}
		return trie;
	}

	constexpr int TrieNodes = BuildTrie<1024>().Count;
	static_assert(TrieNodes < 1024);
	constexpr FKeywordTrie<TrieNodes> Trie = BuildTrie<TrieNodes>();

	// The scanning modes SkipSpace serves.
	enum ESkipMode
	{
		SKIP_Token, // token whitespace only; other control bytes are errors
		SKIP_State,
		SKIP_Plain, // also ";" comments
		SKIP_Code,
	};

	bool IsRegionMarker(const char *p, const char *end)
	{
		size_t left = size_t(end - p);
		return (left >= 7 && memcmp(p, "#region", 7) == 0) ||
		       (left >= 10 && memcmp(p, "#endregion", 10) == 0);
	}

	int CountLines(const char *p, const char *end)
	{
		int lines = 0;
		while ((p = static_cast<const char *>(memchr(p, '\n', size_t(end - p)))) != nullptr)
		{
			lines++;
			p++;
		}
		return lines;
	}

	// The closing quote of a string constant: the next double quote not preceded by a backslash.
	// `p` is just past the opening quote, whose byte stands before it.
	const char *FindClosingQuote(const char *p, const char *end)
	{
		for (;;)
		{
			p = static_cast<const char *>(memchr(p, '"', size_t(end - p)));
			if (p == nullptr || p[-1] != '\\')
			{
				return p;
			}
			p++;
		}
	}
} // namespace

template <int Mode> const char *FScriptScanner::SkipSpace(const char *p)
{
	const char *end = TextEnd;
	for (;;)
	{
		if (p >= end)
		{
			return nullptr;
		}
		char c = *p;
		if (c == '\n')
		{
			Line++;
			Crossed = true;
			p++;
			continue;
		}
		if (Mode == SKIP_Token ? Is(c, CC_TokenSpace) : uint8_t(c) <= 0x20)
		{
			p++;
			continue;
		}
		if ((c == '/' && p[1] == '/') || (Mode == SKIP_Plain && c == ';') ||
		    (c == '#' && IsRegionMarker(p, end)))
		{
			// To the end of the line; the line feed is counted by the next pass.
			const char *lf = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
			p = lf != nullptr ? lf : end;
			continue;
		}
		if (c == '/' && p[1] == '*')
		{
			const int openLine = Line;
			p += 2;
			for (;;)
			{
				if (p >= end)
				{
					// The comment ends the read and the load goes on: released add-ons end a lump
					// inside one. Said once, at the line that opened it, and past the text first
					// so that a caller reading on does not meet it again.
					ReadPos = end;
					ScriptWarning(openLine, "Unterminated comment");
					return nullptr;
				}
				if (*p == '*' && p[1] == '/')
				{
					p += 2;
					break;
				}
				if (*p == '\n')
				{
					Line++;
					Crossed = true;
				}
				p++;
			}
			continue;
		}
		return p;
	}
}

// Tokens are mostly a few bytes long: a copy of constant size compiles to a couple of moves
// where one of the token's own length is a library call. `start` lies in the scanned text.
void FScriptScanner::SetSourceToken(const char *start, size_t length, int kind)
{
	constexpr size_t block = 32;
	if (length < block && size_t(TextEnd - start) >= block)
	{
		memcpy(ShortBuffer, start, block);
		ShortBuffer[length] = 0;
		TokenText = ShortBuffer;
		TokenLength = int32_t(length);
		TokenKind = kind;
		return;
	}
	SetToken(start, length, kind);
}

void FScriptScanner::SetToken(const char *start, size_t length, int kind)
{
	if (length < sizeof(ShortBuffer))
	{
		memcpy(ShortBuffer, start, length);
		ShortBuffer[length] = 0;
		TokenText = ShortBuffer;
	}
	else
	{
		LongBuffer.AssignRange(start, length);
		TokenText = const_cast<char *>(LongBuffer.GetText());
	}
	TokenLength = int32_t(length);
	TokenKind = kind;
}

void FScriptScanner::UnexpectedCharacter(char c)
{
	ScriptError("Unexpected character: %c (ASCII %d)\n", c, int(int8_t(c)));
}

// A double-quoted string constant of the token modes. Its text goes out unresolved (the read
// cycle resolves escapes for string constants).
bool FScriptScanner::LexStringConstant(const char *p, int kind)
{
	const char *begin = p + 1;
	const char *close = FindClosingQuote(begin, TextEnd);
	if (close == nullptr)
	{
		// Past the text before reporting, so a caller that catches the error does not meet it again.
		ReadPos = TextEnd;
		ScriptError("Unterminated string constant");
		// Allowed to go on: the string runs to the end of the text.
		Line += CountLines(begin, TextEnd);
		SetToken(begin, size_t(TextEnd - begin), kind);
		ReadPos = TextEnd;
		return true;
	}
	Line += CountLines(begin, close);
	SetToken(begin, size_t(close - begin), kind);
	ReadPos = close + 1;
	return true;
}

bool FScriptScanner::LexToken()
{
	const char *p = ReadPos;
	for (;;)
	{
		p = SkipSpace<SKIP_Token>(p);
		if (p == nullptr)
		{
			ReadPos = TextEnd;
			return false;
		}
		const char *start = p;
		char c = *p;

		// Identifiers and keywords, the keyword trie walked on the way.
		if (uint8_t index = Classes.Ident[uint8_t(c)]; index != 0 && !Is(c, CC_Digit))
		{
			unsigned node = Trie.Next[1][index];
			p++;
			while ((index = Classes.Ident[uint8_t(*p)]) != 0)
			{
				node = Trie.Next[node][index];
				p++;
			}
			int kind = TK_Identifier;
			if (Trie.Kind[node] != 0)
			{
				bool open;
				switch (Trie.Gate[node])
				{
				case G_V1_0:
					open = CompareVersionNumbers(LanguageVersion, {1, 0, 0});
					break;
				case G_V2_4:
					open = CompareVersionNumbers(LanguageVersion, {2, 4, 0});
					break;
				case G_V3_4:
					open = CompareVersionNumbers(LanguageVersion, {3, 4, 0});
					break;
				case G_V3_7:
					open = CompareVersionNumbers(LanguageVersion, {3, 7, 0});
					break;
				case G_V4_9:
					open = CompareVersionNumbers(LanguageVersion, {4, 9, 0});
					break;
				case G_V4_10:
					open = CompareVersionNumbers(LanguageVersion, {4, 10, 0});
					break;
				case G_V4_12:
					open = CompareVersionNumbers(LanguageVersion, {4, 12, 0});
					break;
				case G_StateOption:
					open = StateOptionKeywords;
					break;
				default:
					open = true;
					break;
				}
				if (open)
				{
					kind = Trie.Kind[node];
				}
			}
			SetSourceToken(start, size_t(p - start), kind);
			ReadPos = p;
			return true;
		}

		// Numbers.
		if (Is(c, CC_Digit) || (c == '.' && Is(p[1], CC_Digit)))
		{
			int kind = TK_IntConst;
			if (c == '0' && (p[1] == 'x' || p[1] == 'X') && Is(p[2], CC_Hex))
			{
				p += 2;
				while (Is(*p, CC_Hex))
					p++;
			}
			else
			{
				while (Is(*p, CC_Digit))
					p++;
				auto exponent = [](const char *q)
				{
					if (*q != 'e' && *q != 'E') return false;
					q++;
					if (*q == '+' || *q == '-') q++;
					return Is(*q, CC_Digit);
				};
				if (*p == '.' || exponent(p))
				{
					kind = TK_FloatConst;
					if (*p == '.')
					{
						p++;
						while (Is(*p, CC_Digit))
							p++;
					}
					if (exponent(p))
					{
						p++;
						if (*p == '+' || *p == '-') p++;
						while (Is(*p, CC_Digit))
							p++;
					}
					if (*p == 'f' || *p == 'F') p++;
				}
			}
			if (kind == TK_IntConst)
			{
				for (int i = 0; i < 2 && (*p == 'u' || *p == 'U' || *p == 'l' || *p == 'L'); i++)
					p++;
			}
			SetSourceToken(start, size_t(p - start), kind);
			ReadPos = p;
			return true;
		}

		int kind = c;
		int length = 1;
		switch (c)
		{
		case '"':
			return LexStringConstant(p, TK_StringConst);

		case '\'':
		{
			const char *q = p + 1;
			while (q < TextEnd && *q != '\'' && *q != '\n')
				q++;
			if (*q != '\'')
			{
				ReadPos = ++p;
				UnexpectedCharacter(c);
				continue;
			}
			SetToken(p + 1, size_t(q - p - 1), TK_NameConst);
			ReadPos = q + 1;
			return true;
		}

		case '#':
			if (TextEnd - p >= 8 && strncasecmp(p, "#include", 8) == 0)
			{
				SetToken("#include", 8, TK_Include);
				ReadPos = p + 8;
				return true;
			}
			break;

		case ':':
			if (p[1] == ':') kind = TK_ColonColon, length = 2;
			break;
		case '.':
			if (p[1] == '.')
			{
				if (p[2] == '.')
					kind = TK_Ellipsis, length = 3;
				else
					kind = TK_DotDot, length = 2;
			}
			break;
		case '>':
			if (p[1] == '>')
			{
				if (p[2] == '>')
				{
					if (p[3] == '=')
						kind = TK_URShiftEq, length = 4;
					else
						kind = TK_URShift, length = 3;
				}
				else if (p[2] == '=')
					kind = TK_RShiftEq, length = 3;
				else
					kind = TK_RShift, length = 2;
			}
			else if (p[1] == '=')
				kind = TK_Geq, length = 2;
			break;
		case '<':
			if (p[1] == '<')
			{
				if (p[2] == '=')
					kind = TK_LShiftEq, length = 3;
				else
					kind = TK_LShift, length = 2;
			}
			else if (p[1] == '=')
				kind = TK_Leq, length = 2;
			else if (p[1] == '>' && p[2] == '=')
				kind = TK_LtGtEq, length = 3;
			break;
		case '+':
			if (p[1] == '=')
				kind = TK_AddEq, length = 2;
			else if (p[1] == '+')
				kind = TK_Incr, length = 2;
			break;
		case '-':
			if (p[1] == '=')
				kind = TK_SubEq, length = 2;
			else if (p[1] == '-')
				kind = TK_Decr, length = 2;
			else if (p[1] == '>')
				kind = TK_Arrow, length = 2;
			break;
		case '*':
			if (p[1] == '=')
				kind = TK_MulEq, length = 2;
			else if (p[1] == '*')
				kind = TK_MulMul, length = 2;
			break;
		case '/':
			if (p[1] == '=') kind = TK_DivEq, length = 2;
			break;
		case '%':
			if (p[1] == '=') kind = TK_ModEq, length = 2;
			break;
		case '&':
			if (p[1] == '=')
				kind = TK_AndEq, length = 2;
			else if (p[1] == '&')
				kind = TK_AndAnd, length = 2;
			break;
		case '^':
			if (p[1] == '=') kind = TK_XorEq, length = 2;
			break;
		case '|':
			if (p[1] == '=')
				kind = TK_OrEq, length = 2;
			else if (p[1] == '|')
				kind = TK_OrOr, length = 2;
			break;
		case '=':
			if (p[1] == '=') kind = TK_Eq, length = 2;
			break;
		case '!':
			if (p[1] == '=') kind = TK_Neq, length = 2;
			break;
		case '~':
			if (p[1] == '=' && p[2] == '=') kind = TK_ApproxEq, length = 3;
			break;
		case '{':
		case ';':
			StateOptionKeywords = false;
			break;
		case '(':
		case ')':
		case ',':
		case '?':
		case '@':
		case '[':
		case ']':
		case '}':
			break;

		default:
			// The byte is skipped, also for a caller that catches the error and reads on.
			ReadPos = ++p;
			UnexpectedCharacter(c);
			continue;
		}
		SetSourceToken(p, size_t(length), kind);
		ReadPos = p + length;
		return true;
	}
}

bool FScriptScanner::LexStateToken()
{
	const char *p = SkipSpace<SKIP_State>(ReadPos);
	if (p == nullptr)
	{
		ReadPos = TextEnd;
		return false;
	}
	char c = *p;
	int kind;
	switch (c)
	{
	case ':':
	case ';':
		SetToken(p, 1, c);
		ReadPos = p + 1;
		kind = c;
		break;

	case '}':
		SetToken(p, 1, c);
		ReadPos = p + 1;
		StateWords = 0;
		StateOptionKeywords = false;
		return true;

	case '"':
		LexStringConstant(p, TK_NonWhitespace);
		kind = TK_NonWhitespace;
		break;

	default:
	{
		const char *start = p;
		while (!Is(*p, CC_StateEnd) && !(*p == '/' && Is(p[1], CC_StateSlash)))
			p++;
		size_t length = size_t(p - start);
		kind = TK_NonWhitespace;
		if (length == 4)
		{
			if (strncasecmp(start, "loop", 4) == 0)
				kind = TK_Loop;
			else if (strncasecmp(start, "stop", 4) == 0)
				kind = TK_Stop;
			else if (strncasecmp(start, "wait", 4) == 0)
				kind = TK_Wait;
			else if (strncasecmp(start, "fail", 4) == 0)
				kind = TK_Fail;
			else if (strncasecmp(start, "goto", 4) == 0)
				kind = TK_Goto;
		}
		SetToken(start, length, kind);
		ReadPos = p;
		if (kind == TK_Goto)
		{
			// The label after "goto" reads as ordinary tokens.
			StateWords = 0;
			StateOptionKeywords = false;
			return true;
		}
		break;
	}
	}
	if (StateWords != 0)
	{
		if (kind == TK_NonWhitespace)
			StateWords--;
		else
			StateWords = 2;
	}
	return true;
}

// A quoted string of the string modes, gathered byte by byte: escaped quotes lose their
// backslash, a carriage return before a line feed is dropped, and in code-like mode a line
// feed must be escaped. `p` is at the opening quote.
bool FScriptScanner::LexQuotedString(const char *p, bool codelike)
{
	size_t count = 0;
	bool isLong = false;
	auto put = [&](const char *from, size_t length)
	{
		if (length == 0) return;
		if (!isLong)
		{
			if (count + length < sizeof(ShortBuffer))
			{
				memcpy(ShortBuffer + count, from, length);
				count += length;
				return;
			}
			LongBuffer.AssignRange(ShortBuffer, count);
			isLong = true;
		}
		LongBuffer.AppendRange(from, length);
	};

	const char *end = TextEnd;
	p++;
	const char *run = p;
	for (;;)
	{
		if (p >= end)
		{
			// An open string runs to the end of the text.
			put(run, size_t(p - run));
			break;
		}
		char c = *p;
		if (c == '"')
		{
			put(run, size_t(p - run));
			p++;
			break;
		}
		if (c == '\\' && Escape)
		{
			if (p[1] == '"')
			{
				put(run, size_t(p - run));
				p++;
				run = p; // the quote starts the next run
				p++;
				continue;
			}
			if (codelike && (p[1] == '\n' || (p[1] == '\r' && p[2] == '\n')))
			{
				put(run, size_t(p - run));
				p += p[1] == '\n' ? 1 : 2;
				run = p; // the line feed starts the next run
				Line++;
				Crossed = true;
				p++;
				continue;
			}
			p++;
			continue;
		}
		if (c == '\r' && p[1] == '\n')
		{
			put(run, size_t(p - run));
			p++;
			run = p;
			continue;
		}
		if (c == '\n')
		{
			if (codelike)
			{
				// Allowed to go on, the line feed joins the string.
				ScriptError("Unterminated string constant");
			}
			Line++;
			Crossed = true;
		}
		p++;
	}

	if (isLong)
	{
		TokenText = const_cast<char *>(LongBuffer.GetText());
		TokenLength = int32_t(LongBuffer.Length());
	}
	else
	{
		ShortBuffer[count] = 0;
		TokenText = ShortBuffer;
		TokenLength = int32_t(count);
	}
	ReadPos = p;
	return true;
}

bool FScriptScanner::LexPlainString()
{
	const char *p = SkipSpace<SKIP_Plain>(ReadPos);
	if (p == nullptr)
	{
		ReadPos = TextEnd;
		return false;
	}
	char c = *p;
	if (c == '"')
	{
		return LexQuotedString(p, false);
	}
	if (c == '{' || c == '}' || c == '=' || c == '|' || (c == '/' && Is(p[1], CC_PlainSplit)))
	{
		SetToken(p, 1, TokenKind);
		ReadPos = p + 1;
		return true;
	}
	const char *start = p;
	for (;;)
	{
		char d = *p;
		if (Is(d, CC_PlainEnd)) break;
		if (d == '/' && (p[1] == '/' || p[1] == '*' || Is(p[1], CC_PlainSplit))) break;
		p++;
	}
	SetToken(start, size_t(p - start), TokenKind);
	ReadPos = p;
	return true;
}

bool FScriptScanner::LexCodeString()
{
	const char *p = SkipSpace<SKIP_Code>(ReadPos);
	if (p == nullptr)
	{
		ReadPos = TextEnd;
		return false;
	}
	const char *start = p;
	char c = *p;
	if (c == '"')
	{
		return LexQuotedString(p, true);
	}

	// Numbers: an optional "-", then a word-like run, or digits with a fraction and exponent.
	if (Is(c, CC_Digit) || ((c == '-' || c == '.') && Is(p[1], CC_Digit)) ||
	    (c == '-' && p[1] == '.' && Is(p[2], CC_Digit)))
	{
		if (*p == '-') p++;
		while (Is(*p, CC_Digit))
			p++;
		if (*p == '.')
		{
			p++;
			while (Is(*p, CC_Digit))
				p++;
			const char *q = p;
			if (*q == 'e' || *q == 'E')
			{
				q++;
				if (*q == '+' || *q == '-') q++;
				if (Is(*q, CC_Digit))
				{
					while (Is(*q, CC_Digit))
						q++;
					p = q;
				}
			}
			if (*p == 'f' || *p == 'F') p++;
		}
		else
		{
			while (Is(*p, CC_CodeWord))
				p++;
		}
		SetToken(start, size_t(p - start), TokenKind);
		ReadPos = p;
		return true;
	}

	if (Is(c, CC_CodeWord))
	{
		while (Is(*p, CC_CodeWord))
			p++;
		SetToken(start, size_t(p - start), TokenKind);
		ReadPos = p;
		return true;
	}

	size_t length = 1;
	char d = p[1];
	if ((c == ':' && d == ':') || (c == '>' && d == '>') || (c == '<' && d == '<') ||
	    (c == '&' && d == '&') || (c == '|' && d == '|') || (c == '=' && d == '='))
	{
		length = 2;
	}
	SetToken(start, length, TokenKind);
	ReadPos = p + length;
	return true;
}
