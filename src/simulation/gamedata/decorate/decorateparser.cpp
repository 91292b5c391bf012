// The DECORATE lumps and their top-level statements: lump discovery, the statement loop,
// inclusion with its core-lump check, constants, enumerations and damage-type blocks.
#include "simulation/gamedata/decorate/decorate.h"

#include <cstdarg>
#include <cstring>

#include "simulation/gamedata/actors/damagetypes.h"
#include "simulation/gamedata/decorate/decorateexpressions.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/compiler/expression.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/programargs.h"
#include "framework/utility/scanner.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/filesystem/textlumps.h"
#include "framework/scriptruntime/objects/types.h"

namespace
{
	// How deep the includes of the lump being read are nested (0 for the DECORATE lump itself).
	int IncludeDepth = 0;

	// Ties the depth counter to a scope, so that an exception thrown out of a nested lump still
	// lowers it again.
	struct FIncludeLevel
	{
		FIncludeLevel() { IncludeDepth++; }
		~FIncludeLevel() { IncludeDepth--; }
	};

	// A lump that is already open further up the include chain, to refuse including it again.
	TDynArray<int> OpenLumps;
	// Inclusions made so far under the DECORATE lump being read.
	int Inclusions = 0;

	// Reads the name after the include keyword and parses that lump on the spot, into the
	// namespace of the including lump. The including scanner keeps its place because the nested
	// lump gets a scanner of its own.
	void Include(FScriptScanner &sc, PNamespace *ns)
	{
		sc.MustGetString();
		FString name = sc.TokenText;
		// Only a lump from file 0 is checked. If the name it includes resolves to a lump of a
		// later file, say file 2, loading stops here unless the option was given.
		if (sc.LumpIndex >= 0 && fileSystem.GetLumpFileIndex(sc.LumpIndex) == 0 &&
		    ProgramArgs.FindOption("-allowdecoratecrossincludes") == 0)
		{
			const int lump = fileSystem.CheckNumForFullName(name.GetText(), true);
			if (lump >= 0 && fileSystem.GetLumpFileIndex(lump) > 0)
			{
				ThrowFatalError("File %s is overriding core lump %s.",
				                fileSystem.GetResourceFileFullName(fileSystem.GetLumpFileIndex(lump)),
				                name.GetText());
			}
		}
		if (IncludeDepth >= MaxDecorateIncludeDepth)
			sc.ScriptError("Includes nest deeper than %d files at '%s'", MaxDecorateIncludeDepth,
			               name.GetText());
		// This count is not lowered when an include ends, so it also bounds wide trees that stay
		// shallow: a lump including ten others one after another adds ten here while the depth
		// never passes 1.
		if (++Inclusions > MaxDecorateInclusions)
			sc.ScriptError("More than %d inclusions at '%s'", MaxDecorateInclusions, name.GetText());

		FScriptScanner included;
		OpenScannerLump(included, name.GetText());
		// Lump numbers are compared rather than names, so another spelling that leads to the same
		// lump is caught too. Only lumps still open count: including one lump twice in a row
		// passes.
		for (int open : OpenLumps)
		{
			if (open == included.LumpIndex) sc.ScriptError("'%s' includes itself", name.GetText());
		}
		FIncludeLevel level;
		OpenLumps.Push(included.LumpIndex);
		try
		{
			DECORATE_ParseLump(included, ns);
		}
		catch (...)
		{
			OpenLumps.Pop();
			throw;
		}
		OpenLumps.Pop();
	}

	void ParseDamageType(FScriptScanner &sc)
	{
		sc.SetCMode(true);
		sc.MustGetString();
		FName type(sc.TokenText);
		DamageTypeDefinition def;
		sc.MustGetStringName("{");
		while (sc.MustGetString(), !sc.CurrentEquals("}"))
		{
			if (sc.CurrentEquals("FACTOR"))
			{
				sc.MustGetFloat();
				def.DefaultFactor = sc.Float;
				// A factor of 0 also turns replacement on, and no keyword turns it off: FACTOR 0
				// followed by FACTOR 2 ends with a factor of 2 that still replaces.
				if (sc.Float == 0) def.ReplaceFactor = true;
			}
			else if (sc.CurrentEquals("REPLACEFACTOR"))
				def.ReplaceFactor = true;
			else if (sc.CurrentEquals("NOARMOR"))
				def.NoArmor = true;
			else
				sc.ScriptError("Unexpected data (%s) in damagetype definition.", sc.TokenText);
		}
		// The definition is handed over only after the closing brace, so a block that throws on an
		// unknown keyword registers nothing.
		DamageTypeDefinition::Apply(type, def);
		sc.SetCMode(false);
	}

	// The name a counted message gives the scope of a symbol.
	const char *ScopeName(PClassInfo *cls)
	{
		return cls != nullptr ? cls->GetTypeName() : "Global";
	}

	void AddConstant(FScriptScanner &sc, PSymbolTable *symt, PClassInfo *cls, PSymbolConstNumeric *sym)
	{
		// The name is copied first because the message below needs it after the symbol has been
		// destroyed.
		FName name = sym->SymbolName;
		if (symt->AddSymbol(sym) == nullptr)
		{
			// The collector owns every object from its creation, so a constant the table turned
			// away is handed back to it rather than freed here.
			sym->Destroy();
			DECORATE_CountedError(sc, "'%s' is already defined in '%s'.", name.GetChars(), ScopeName(cls));
		}
	}
} // namespace

// Reports an error and counts it, then returns. Callers therefore carry on parsing and must leave
// the scanner and the symbol table in a usable state.
void DECORATE_CountedError(FScriptScanner &sc, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	FString message;
	message.VFormat(format, args);
	va_end(args);
	// The finished text goes through "%s", so a percent sign that came from the script is not read
	// as a format again.
	sc.ScriptMessage("%s", message.GetText());
	ScriptErrorCount++;
}

void DECORATE_ParseAll()
{
	int last = 0;
	int lump;
	// The search position lives in `last` between calls, which is how the loop visits one lump
	// after another. Each gets its own namespace and starts with fresh include bookkeeping.
	while ((lump = fileSystem.FindLump("DECORATE", &last)) != -1)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		PNamespace *ns = NamespaceManager.NewNamespace(fileSystem.GetLumpFileIndex(lump));
		OpenLumps.Clear();
		OpenLumps.Push(lump);
		IncludeDepth = 0;
		Inclusions = 0;
		DECORATE_ParseLump(sc, ns);
	}
	OpenLumps.Clear();
}

void DECORATE_ParseLump(FScriptScanner &sc, PNamespace *ns)
{
	for (;;)
	{
		// Saved before the token is read, so that a statement without a known keyword can be read
		// again from its first token.
		FScannerPosition start = sc.SavePos();
		if (!sc.GetToken()) return;
		if (sc.TokenKind == ';') sc.ScriptError("Unexpected ';'");
		if (sc.TokenKind == TK_Identifier)
		{
			if (sc.CurrentEquals("ACTOR"))
			{
				DECORATE_ParseActor(sc, ns);
				continue;
			}
			static const char *const oldkinds[] = {"PICKUP", "BREAKABLE", "PROJECTILE", nullptr};
			// Runs parallel to oldkinds: BREAKABLE is index 1 in both. An entry added to one needs
			// its partner at the same index in the other.
			static const EOldDecorationKind kinds[] = {DEF_Pickup, DEF_BreakableDecoration, DEF_Projectile};
			int kind = sc.FindInTable(oldkinds);
			if (kind >= 0)
			{
				DECORATE_ParseOldDecoration(sc, kinds[kind], ns);
				continue;
			}
			if (sc.CurrentEquals("DAMAGETYPE"))
			{
				ParseDamageType(sc);
				continue;
			}
		}
		else if (sc.TokenKind == TK_Const)
		{
			DECORATE_ParseConstant(sc, &ns->Symbols, nullptr, ns);
			continue;
		}
		else if (sc.TokenKind == TK_Enum)
		{
			DECORATE_ParseEnum(sc, &ns->Symbols, nullptr, ns);
			continue;
		}
		else if (sc.TokenKind == TK_Include)
		{
			Include(sc, ns);
			continue;
		}
		// Whatever matched no keyword is taken as an old-style decoration, whose parser has to see
		// the token consumed above.
		sc.RestorePos(start);
		DECORATE_ParseOldDecoration(sc, DEF_Decoration, ns);
	}
}

void DECORATE_ParseConstant(FScriptScanner &sc, PSymbolTable *symt, PClassInfo *cls, PNamespace *ns)
{
	sc.MustGetNextToken();
	if (sc.TokenKind != TK_Int && sc.TokenKind != TK_Float)
	{
		DECORATE_CountedError(sc, "Numeric type required for constant");
		return;
	}
	const bool isint = sc.TokenKind == TK_Int;
	sc.MustGetToken(TK_Identifier);
	FName name(sc.TokenText);
	sc.MustGetToken('=');
	FxExpression *expr = DECORATE_ParseExpression(sc, cls, ns);
	// The semicolon is consumed before the expression is judged, so after a counted error parsing
	// resumes at the next statement.
	sc.MustGetToken(';');
	if (expr == nullptr)
	{
		DECORATE_CountedError(sc, "Error while resolving constant definition");
		return;
	}
	if (!expr->IsConstant())
	{
		DECORATE_CountedError(sc, "Constant definition is not a constant");
		delete expr;
		return;
	}
	// This reference points into the expression, so the symbol has to be built before the
	// expression is deleted.
	const FTypedValue &value = static_cast<FxConstant *>(expr)->GetValue();
	PSymbolConstNumeric *sym;
	if (isint)
		sym = new PSymbolConstNumeric(name, BuiltinSInt32, value.GetInt());
	else
		sym = new PSymbolConstNumeric(name, BuiltinFloat64, value.GetFloat());
	delete expr;
	AddConstant(sc, symt, cls, sym);
}

// Values count up from 0 and an explicit value restarts the count: { A, B = 5, C } gives 0, 5 and
// 6. An empty list and a comma before the closing brace are both accepted.
void DECORATE_ParseEnum(FScriptScanner &sc, PSymbolTable *symt, PClassInfo *cls, PNamespace *ns)
{
	int value = 0;
	sc.MustGetToken('{');
	while (!sc.CheckToken('}'))
	{
		sc.MustGetToken(TK_Identifier);
		FName name(sc.TokenText);
		if (sc.CheckToken('='))
		{
			FxExpression *expr = DECORATE_ParseExpression(sc, cls, ns);
			// After either error the name is still added with the running value, so later uses of
			// it do not raise further errors about an unknown name.
			if (expr == nullptr)
				DECORATE_CountedError(sc, "Error while resolving expression of '%s'", name.GetChars());
			else if (!expr->IsConstant())
				DECORATE_CountedError(sc, "'%s' must be constant", name.GetChars());
			else
				value = static_cast<FxConstant *>(expr)->GetValue().GetInt();
			delete expr;
		}
		AddConstant(sc, symt, cls, new PSymbolConstNumeric(name, BuiltinSInt32, value));
		if (sc.CheckToken('}')) break;
		sc.MustGetToken(',');
		value++;
	}
	sc.MustGetToken(';');
}
