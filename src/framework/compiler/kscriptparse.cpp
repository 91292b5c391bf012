// Source loading of the KScript front end: the version directive, token translation into the
// grammar's terminals, include resolution and the parse of one base lump.
#include "framework/compiler/kscriptparse.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/files.h"
#include "framework/filesystem/textlumps.h"
#include "framework/compiler/internal/kscriptactions.h"
#include "kscriptgrammar.h"
#include "framework/utility/programargs.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/compiler/syntaxdump.h"

namespace
{
	// Includes form a flat list, so nothing recurses; the bound only stops a generated chain
	// that would otherwise keep the start-up busy for ever.
	constexpr unsigned MaxIncludes = 4096;

	// One row of the scanner-to-grammar table: the terminal to feed to the parser and the name
	// index that travels with it as the token's value.
	struct TokenMapEntry
	{
		int16_t Terminal; // 0 when the scanner token has none
		uint16_t NameValue;
	};

	// Static storage starts as zeros, and zero can mean "no entry" because the parser takes
	// terminal 0 as the end of all input, so no token is mapped to it.
	TokenMapEntry KScriptTokenMap[TK_LastToken];
	// The reverse direction, used to print terminals. Its size relies on KST_CASE being the
	// highest terminal passed to MapToken; a grammar change that puts a mapped terminal above it
	// needs a larger array.
	int16_t KScriptTerminalTokens[KST_CASE + 1];
	bool TokenMapReady = false;

	// Fills both directions. When two tokens share a terminal, the forward table keeps both but
	// the reverse table keeps the later call, so the order of the rows below decides how a
	// terminal is described.
	void MapToken(int token, int terminal, const char *name = nullptr)
	{
		KScriptTokenMap[token].Terminal = int16_t(terminal);
		KScriptTokenMap[token].NameValue = name != nullptr ? uint16_t(FName(name).GetIndex()) : 0;
		KScriptTerminalTokens[terminal] = int16_t(token);
	}

	void KScript_InitTokenMap()
	{
		// These rows have no name, so their NameValue is 0. The rows for identifiers and constants
		// matter for the reverse table alone, since TranslateToken handles those kinds before it
		// would consult the map.
		static const struct
		{
			int Token;
			int Terminal;
		} chars[] = {
		    {'=', KST_EQ},
		    {'?', KST_QUESTION},
		    {':', KST_COLON},
		    {'<', KST_LT},
		    {'>', KST_GT},
		    {'|', KST_OR},
		    {'^', KST_XOR},
		    {'&', KST_AND},
		    {'-', KST_SUB},
		    {'+', KST_ADD},
		    {'*', KST_MUL},
		    {'/', KST_DIV},
		    {'%', KST_MOD},
		    {'.', KST_DOT},
		    {'(', KST_LPAREN},
		    {'[', KST_LBRACKET},
		    {';', KST_SEMICOLON},
		    {',', KST_COMMA},
		    {')', KST_RPAREN},
		    {'{', KST_LBRACE},
		    {'}', KST_RBRACE},
		    {'@', KST_ATSIGN},
		    {']', KST_RBRACKET},
		    {'~', KST_TILDE},
		    {'!', KST_BANG},
		    {TK_MulEq, KST_MULEQ},
		    {TK_DivEq, KST_DIVEQ},
		    {TK_ModEq, KST_MODEQ},
		    {TK_AddEq, KST_ADDEQ},
		    {TK_SubEq, KST_SUBEQ},
		    {TK_LShiftEq, KST_LSHEQ},
		    {TK_RShiftEq, KST_RSHEQ},
		    {TK_AndEq, KST_ANDEQ},
		    {TK_OrEq, KST_OREQ},
		    {TK_XorEq, KST_XOREQ},
		    {TK_URShiftEq, KST_URSHEQ},
		    {TK_OrOr, KST_OROR},
		    {TK_AndAnd, KST_ANDAND},
		    {TK_Eq, KST_EQEQ},
		    {TK_Neq, KST_NEQ},
		    {TK_ApproxEq, KST_APPROXEQ},
		    {TK_Leq, KST_LTEQ},
		    {TK_Geq, KST_GTEQ},
		    {TK_LtGtEq, KST_LTGTEQ},
		    {TK_Is, KST_IS},
		    {TK_DotDot, KST_DOTDOT},
		    {TK_LShift, KST_LSH},
		    {TK_RShift, KST_RSH},
		    {TK_URShift, KST_URSH},
		    {TK_Cross, KST_CROSSPROD},
		    {TK_Dot, KST_DOTPROD},
		    {TK_MulMul, KST_POW},
		    {TK_Incr, KST_INCR},
		    {TK_Decr, KST_DECR},
		    {TK_ColonColon, KST_SCOPE},
		    // 'none' first, so that the identifier terminal is named as such in error lists.
		    {TK_None, KST_IDENTIFIER},
		    {TK_Identifier, KST_IDENTIFIER},
		    {TK_Extend, KST_EXTEND},
		    {TK_Class, KST_CLASS},
		    {TK_Abstract, KST_ABSTRACT},
		    {TK_Final, KST_FINAL},
		    {TK_Native, KST_NATIVE},
		    {TK_UI, KST_UI},
		    {TK_Play, KST_PLAY},
		    {TK_Replaces, KST_REPLACES},
		    {TK_Version, KST_VERSION},
		    {TK_StringConst, KST_STRCONST},
		    {TK_Sealed, KST_SEALED},
		    {TK_Action, KST_ACTION},
		    {TK_Mixin, KST_MIXIN},
		    {TK_Property, KST_PROPERTY},
		    {TK_FlagDef, KST_FLAGDEF},
		    {TK_IntConst, KST_INTCONST},
		    {TK_Internal, KST_INTERNAL},
		    {TK_Struct, KST_STRUCT},
		    {TK_ClearScope, KST_CLEARSCOPE},
		    {TK_Const, KST_CONST},
		    {TK_Enum, KST_ENUM},
		    {TK_States, KST_STATES},
		    {TK_NonWhitespace, KST_NWS},
		    {TK_Stop, KST_STOP},
		    {TK_Wait, KST_WAIT},
		    {TK_Fail, KST_FAIL},
		    {TK_Loop, KST_LOOP},
		    {TK_Goto, KST_GOTO},
		    {TK_Super, KST_SUPER},
		    {TK_Bright, KST_BRIGHT},
		    {TK_Fast, KST_FAST},
		    {TK_Slow, KST_SLOW},
		    {TK_NoDelay, KST_NODELAY},
		    {TK_CanRaise, KST_CANRAISE},
		    {TK_Offset, KST_OFFSET},
		    {TK_Light, KST_LIGHT},
		    {TK_ReadOnly, KST_READONLY},
		    {TK_Void, KST_VOID},
		    {TK_Deprecated, KST_DEPRECATED},
		    {TK_Static, KST_STATIC},
		    {TK_Private, KST_PRIVATE},
		    {TK_Protected, KST_PROTECTED},
		    {TK_Latent, KST_LATENT},
		    {TK_Meta, KST_META},
		    {TK_Transient, KST_TRANSIENT},
		    {TK_Virtual, KST_VIRTUAL},
		    {TK_Override, KST_OVERRIDE},
		    {TK_VarArg, KST_VARARG},
		    {TK_VirtualScope, KST_VIRTUALSCOPE},
		    {TK_Ellipsis, KST_ELLIPSIS},
		    {TK_In, KST_IN},
		    {TK_Out, KST_OUT},
		    {TK_SizeOf, KST_SIZEOF},
		    {TK_AlignOf, KST_ALIGNOF},
		    {TK_UIntConst, KST_UINTCONST},
		    {TK_FloatConst, KST_FLOATCONST},
		    {TK_NameConst, KST_NAMECONST},
		    {TK_False, KST_FALSE},
		    {TK_True, KST_TRUE},
		    {TK_Null, KST_NULLPTR},
		    {TK_Continue, KST_CONTINUE},
		    {TK_Break, KST_BREAK},
		    {TK_Return, KST_RETURN},
		    {TK_Do, KST_DO},
		    {TK_For, KST_FOR},
		    {TK_ForEach, KST_FOREACH},
		    {TK_While, KST_WHILE},
		    {TK_Until, KST_UNTIL},
		    {TK_If, KST_IF},
		    {TK_Else, KST_ELSE},
		    {TK_Switch, KST_SWITCH},
		    {TK_Case, KST_CASE},
		};
		for (const auto &c : chars)
			MapToken(c.Token, c.Terminal);
		// Tokens that also hand a name to the grammar, spelled as here and not as in the script.
		// `sByte` and `int8` share KST_SBYTE but keep different names; the later row wins the
		// reverse entry, so KST_SBYTE maps back to TK_Int8.
		static const struct
		{
			int Token;
			int Terminal;
			const char *Name;
		} named[] = {
		    {TK_Include, KST_INCLUDE, "Include"},
		    {TK_Default, KST_DEFAULT, "Default"},
		    {TK_Color, KST_COLOR, "Color"},
		    {TK_SByte, KST_SBYTE, "sByte"},
		    {TK_Byte, KST_BYTE, "Byte"},
		    {TK_Short, KST_SHORT, "Short"},
		    {TK_UShort, KST_USHORT, "uShort"},
		    {TK_Int8, KST_SBYTE, "int8"},
		    {TK_UInt8, KST_BYTE, "uint8"},
		    {TK_Int16, KST_SHORT, "int16"},
		    {TK_UInt16, KST_USHORT, "uint16"},
		    {TK_Int, KST_INT, "Int"},
		    {TK_UInt, KST_UINT, "uInt"},
		    {TK_Bool, KST_BOOL, "Bool"},
		    {TK_Float, KST_FLOAT, "Float"},
		    {TK_Double, KST_DOUBLE, "Double"},
		    {TK_Vector2, KST_VECTOR2, "Vector2"},
		    {TK_Vector3, KST_VECTOR3, "Vector3"},
		    {TK_Name, KST_NAME, "Name"},
		    {TK_Sound, KST_SOUND, "Sound"},
		    {TK_State, KST_STATE, "State"},
		    {TK_Let, KST_LET, "let"},
		    {TK_String, KST_STRING, "String"},
		    {TK_Map, KST_MAP, "Map"},
		    {TK_MapIterator, KST_MAPITERATOR, "MapIterator"},
		    {TK_Array, KST_ARRAY, "Array"},
		    {TK_Function, KST_FN, "Function"},
		    {TK_StaticConst, KST_STATICCONST, "Staticconst"},
		};
		for (const auto &n : named)
			MapToken(n.Token, n.Terminal, n.Name);
		TokenMapReady = true;
	}

	// Translates the scanner's current token; false when it has no terminal.
	bool TranslateToken(FScriptScanner &sc, SyntaxTree *tree, int &terminal, KScriptToken &value)
	{
		// Taken before the look-ahead of the `static` case, so a `static const` split over two
		// lines carries the line of `static`.
		value.Line = sc.GetMessageLine();
		value.Float = 0;
		switch (sc.TokenKind)
		{
		case TK_Identifier:
		case TK_None:
		case TK_NameConst:
		case TK_NonWhitespace:
			terminal = sc.TokenKind == TK_NameConst       ? KST_NAMECONST
			           : sc.TokenKind == TK_NonWhitespace ? KST_NWS
			                                              : KST_IDENTIFIER;
			value.Int = FName(sc.TokenText, size_t(sc.TokenLength), false).GetIndex();
			return true;
		case TK_StringConst:
			terminal = KST_STRCONST;
			// The tree's pool holds the text, so the value does not depend on the scanner, which
			// moves on and, for an include, is destroyed when its lump ends.
			value.String = tree->Strings.Intern(sc.TokenText, size_t(sc.TokenLength));
			return true;
		case TK_IntConst:
		case TK_UIntConst:
			terminal = sc.TokenKind == TK_IntConst ? KST_INTCONST : KST_UINTCONST;
			value.Int = sc.Number;
			return true;
		case TK_FloatConst:
			terminal = KST_FLOATCONST;
			value.Float = sc.Float;
			return true;
		case TK_Static:
			// `static const` is a single terminal, which takes one token of look-ahead. Anything
			// else is put back and comes again as the next token: `static void` gives KST_STATIC,
			// then KST_VOID.
			sc.MustGetNextToken();
			if (sc.TokenKind == TK_Const)
			{
				terminal = KST_STATICCONST;
				value.Int = FName("Staticconst").GetIndex();
				return true;
			}
			sc.UnGet();
			terminal = KST_STATIC;
			value.Int = FName("Static").GetIndex();
			return true;
		default:
			// The range test has to come first, because TokenKind is the index into the map.
			if (sc.TokenKind <= 0 || sc.TokenKind >= TK_LastToken ||
			    KScriptTokenMap[sc.TokenKind].Terminal == 0)
			{
				return false;
			}
			terminal = KScriptTokenMap[sc.TokenKind].Terminal;
			value.Int = KScriptTokenMap[sc.TokenKind].NameValue;
			return true;
		}
	}

	struct ParserDeleter
	{
		// Must match the malloc given to KScriptParserAlloc. The smart pointer also frees the
		// parser when an exception leaves KScript_ParseBase.
		void operator()(void *parser) const { KScriptParserFree(parser, free); }
	};
	using ParserPtr = std::unique_ptr<void, ParserDeleter>;

	// Tokenizes one lump (or the rest of an open scanner) into the parser; ends with the lump's
	// end-of-file terminal.
	void KScript_ParseFile(FScriptScanner *given, int lump, void *parser, KScriptParseContext &ctx)
	{
		// Holds the scanner of an include. For the base text `given` is set and `lump` is not
		// looked at, which is why KScript_ParseBase can pass -1.
		std::unique_ptr<FScriptScanner> own;
		FScriptScanner *sc = given;
		if (sc == nullptr)
		{
			own = std::make_unique<FScriptScanner>();
			OpenScannerLumpNum(*own, lump);
			sc = own.get();
		}
		SyntaxTree *tree = ctx.Tree;
		// The version found in the base text governs its includes as well, and has to be set
		// before the first token is read here.
		sc->LanguageVersion = tree->LanguageVersion;
		tree->Scanner = sc;
		tree->NamedScanner = nullptr;
		// Declared after `own` and therefore destroyed before it: the tree's pointers are cleared
		// while the scanner still exists, on an exception too.
		struct ScannerReset
		{
			SyntaxTree *Tree;
			~ScannerReset() { Tree->Scanner = nullptr, Tree->NamedScanner = nullptr; }
		} reset{tree};

		int lastLine = sc->GetMessageLine();
		// One context serves all lumps of a parse, so what belongs to a single lump is reset here.
		ctx.StackOverflowed = false;
		ctx.StateModeScanner = nullptr;
		while (!ctx.StackOverflowed && sc->GetToken())
		{
			int terminal;
			KScriptToken value;
			if (!TranslateToken(*sc, tree, terminal, value))
			{
				// Counted, so that a lump cut short here can never compile.
				FString desc = FScriptScanner::DescribeToken(sc->TokenKind, sc->TokenText);
				ctx.ReportError("Unexpected token %s.\n", desc.GetText());
				// Drops the rest of this lump; the remaining includes are still parsed, so their
				// errors are listed too.
				break;
			}
			lastLine = value.Line;
			KScriptParser(parser, terminal, value, &ctx);
		}
		// Fed after an early stop as well, so the parser sees each lump closed. It carries the
		// line of the last translated token.
		KScriptToken eof;
		eof.Int = -1;
		eof.Line = lastLine;
		KScriptParser(parser, KST_ENDOFFILE, eof, &ctx);
	}

	// The version directive after the `version` keyword.
	void ReadVersionDirective(FScriptScanner &sc, SyntaxTree *tree)
	{
		sc.MustGetString();
		const char *text = sc.TokenText != nullptr ? sc.TokenText : "";
		// Caps a part at 65535, a value refused further down. A negative part becomes a huge
		// unsigned number and ends there too: "4.-1" gives minor 65535.
		auto clamp = [](unsigned long long v) { return v > 65535 ? 65535u : unsigned(v); };
		char *end;
		errno = 0;
		// A number left out reads as 0, as the C conversions give it: "4." is 4.0.0.
		unsigned major = clamp(strtoull(text, &end, 10));
		if (*end != '.') sc.ScriptError("Bad version directive");
		unsigned minor = clamp((unsigned long long)strtoll(end + 1, &end, 10));
		unsigned revision = 0;
		// The third part is optional: "4.13" ends after the minor number and keeps revision 0.
		if (*end == '.') revision = clamp((unsigned long long)strtoll(end + 1, &end, 10));
		if (*end != 0) sc.ScriptError("Bad version directive");
		if (major == 65535 || minor == 65535 || revision == 65535) sc.ScriptError("Bad version directive");
		const ScriptVersion &engine = KScriptEngineVersion;
		// Older versions pass and newer ones are refused. Against 4.13.0, 4.12.7 passes on its
		// minor number, 4.14 and 5.0 fail, and 4.13 needs revision 0.
		if (major > engine.major || (major == engine.major && minor > engine.minor) ||
		    (major == engine.major && minor == engine.minor && revision != engine.revision))
		{
			sc.ScriptError(
			    "The file you are attempting to run requires a newer version of Tarvex.\n\nA version "
			    "with KScript version %u.%u.%u is required, but your copy of Tarvex only supports "
			    "%u.%u.%u. Please upgrade!",
			    major, minor, revision, unsigned(engine.major), unsigned(engine.minor),
			    unsigned(engine.revision));
		}
		tree->LanguageVersion = {uint16_t(major), uint16_t(minor), revision};
	}
} // namespace

FString KScript_TerminalName(int terminal)
{
	// A name may be asked for before any parse has built the tables.
	if (!TokenMapReady) KScript_InitTokenMap();
	if (terminal == KST_ENDOFFILE) return "end of file";
	if (terminal >= 1 && terminal <= KST_CASE && KScriptTerminalTokens[terminal] != 0)
	{
		return FScriptScanner::DescribeToken(KScriptTerminalTokens[terminal]);
	}
	// A terminal without a scanner token is passed negated, which keeps it apart from the positive
	// token numbers.
	return FScriptScanner::DescribeToken(-terminal);
}

void KScriptParseContext::AddInclude(SyntaxNode *stringNode)
{
	// A null node or one that is not a constant is ignored without a message.
	if (stringNode == nullptr || stringNode->Kind != NK_ExprConst) return;
	auto *node = static_cast<ExprConstNode *>(stringNode);
	FSourceLocation where(node->FileName != nullptr ? *node->FileName : FString(), node->Line);
	FString path = where.FileName.GetChars();
	FString name = *node->StringValue;

	// Other names are taken as full lump paths and used as written.
	if (name.IndexOf("./") == 0 || name.IndexOf("../") == 0)
	{
		// The text after the last colon is the path inside the container. For
		// "mod.pk3:kscript/actors/imp.txt" the directory is "kscript/actors", and an include of
		// "../base.txt" becomes "kscript/base.txt".
		long colon = path.LastIndexOf(":");
		long slash = path.LastIndexOf("/");
		if (colon >= 0)
		{
			FString dir = slash > colon ? path.Mid(size_t(colon + 1), size_t(slash - colon - 1)) : FString();
			FString rest = name;
			if (rest.IndexOf("./") == 0) rest = rest.Mid(2);
			bool above = false;
			while (rest.IndexOf("../") == 0)
			{
				rest = rest.Mid(3);
				long cut = dir.LastIndexOf("/");
				if (cut >= 0)
					dir.Truncate(size_t(cut));
				else if (dir.IsEmpty())
				{
					// The name climbs above the container's root, so it stays as written and goes
					// to the lookup unresolved.
					above = true;
					break;
				}
				else
					dir = "";
			}
			if (!above) name = slash < colon ? rest : dir + "/" + rest;
		}
	}
	// Compared after the relative part is resolved, so two spellings of one path count once.
	// Entries stay listed until the whole parse ends, which is what stops includes that name each
	// other in a circle.
	for (unsigned i = 0; i < PendingIncludes.Size(); i++)
	{
		if (PendingIncludes[i] == name) return;
	}
	if (PendingIncludes.Size() >= MaxIncludes)
	{
		where.Report(MSG_Error, "Too many included script lumps (more than %u)", MaxIncludes);
		return;
	}
	// The two arrays run in parallel: index i in one belongs to index i in the other, so they must
	// grow and be cleared together.
	PendingIncludes.Push(name);
	PendingIncludeLocations.Push(where);
}

void KScript_ParseBase(FScriptScanner &sc, SyntaxTree *tree)
{
	if (!TokenMapReady) KScript_InitTokenMap();
	KScriptParseContext ctx(tree);
	ParserPtr parser(KScriptParserAlloc(malloc));
	if (parser == nullptr) ThrowFatalError("Could not malloc %zu bytes", sizeof(void *));

	// The first token is read under version 2.4, while a text without a directive is parsed as
	// 2.3, the value put into the tree below.
	sc.LanguageVersion = {2, 4, 0};
	// A first token other than `version` is ordinary source, so the scanner goes back here and
	// KScript_ParseFile reads it again.
	FScannerPosition start = sc.SavePos();
	tree->LanguageVersion = {2, 3, 0};
	if (sc.GetToken())
	{
		if (sc.TokenKind == TK_Version)
			ReadVersionDirective(sc, tree);
		else
			sc.RestorePos(start);
	}
	KScript_ParseFile(&sc, -1, parser.get(), ctx);

	const int baseFile = tree->BaseFileIndex;
	// Size() is read anew on each pass, because an include may append further includes while it is
	// parsed.
	for (unsigned i = 0; i < ctx.PendingIncludes.Size(); i++)
	{
		const FString &name = ctx.PendingIncludes[i];
		int lump = fileSystem.CheckNumForFullName(name.GetText(), true);
		if (lump < 0)
		{
			ctx.PendingIncludeLocations[i].Report(MSG_Error, "Include script lump %s not found",
			                                      name.GetText());
			continue;
		}
		// A base lump from file 0 may include lumps from file 0 alone. A lump of the same name in
		// another file can win the lookup, and this stops it from replacing core source.
		if (baseFile == 0 && fileSystem.GetLumpFileIndex(lump) != 0)
		{
			ThrowFatalError("File %s is overriding core lump %s.",
			                fileSystem.GetResourceFileFullName(fileSystem.GetLumpFileIndex(lump)),
			                name.GetText());
		}
		// `name` refers into PendingIncludes, which may grow during this call, so it must not be
		// used afterwards.
		KScript_ParseFile(nullptr, lump, parser.get(), ctx);
	}
	ctx.PendingIncludes.Clear();
	ctx.PendingIncludeLocations.Clear();

	// Terminal 0 ends the whole input, where KST_ENDOFFILE ended one lump.
	KScriptToken end;
	end.Int = -1;
	end.Line = sc.GetMessageLine();
	KScriptParser(parser.get(), 0, end, &ctx);
}

FString KScript_DumpFileName(const char *lumpPath)
{
	FString name = lumpPath;
	// Path separators become dots, giving one flat file name: "mod.pk3:kscript/a.txt" turns into
	// "mod.pk3.kscript.a.txt.ast".
	name.ReplaceCharacters(":\\/?|", '.');
	name += ".ast";
	return name;
}

PNamespace *KScript_ParseLumps(int baseLump, SyntaxTree *tree)
{
	FScriptScanner sc;
	// Has to be set before KScript_ParseBase, which reads it for the core lump check.
	tree->BaseFileIndex = fileSystem.GetLumpFileIndex(baseLump);
	OpenScannerLumpNum(sc, baseLump);
	KScript_ParseBase(sc, tree);

	FString path = fileSystem.GetLumpFullPath(baseLump);
	// Raised before the dump, so a .ast file is written only for a tree parsed with an error count
	// of zero.
	if (ScriptErrorCount > 0)
		ThrowRecoverableError("%d errors while parsing %s", ScriptErrorCount, path.GetText());

	if (ProgramArgs.FindOption("-dumpast") > 0)
	{
		FString text;
		DumpSyntaxTree(text, tree->TopNode);
		std::unique_ptr<FileSys::FileWriter> out(
		    FileSys::FileWriter::Open(KScript_DumpFileName(path.GetText()).GetText()));
		// A dump file that cannot be opened is skipped without a message; the parse result does
		// not depend on it.
		if (out != nullptr) out->Write(text.GetText(), text.Length());
	}
	// File 0 puts its symbols into the global namespace; for another file each call makes a new
	// one.
	if (tree->BaseFileIndex != 0) return NamespaceManager.NewNamespace(tree->BaseFileIndex);
	return NamespaceManager.GlobalNamespace;
}
