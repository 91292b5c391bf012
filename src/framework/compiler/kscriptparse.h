// The KScript front door: a base KSCRIPT lump and the lumps it includes are tokenized, fed to the
// generated parser (kscriptgrammar.y) and built into one SyntaxTree (syntaxtree.h).
#pragma once

#include "framework/compiler/syntaxtree.h"

struct PNamespace;

// The newest language version the engine understands.
inline constexpr ScriptVersion KScriptEngineVersion = {4, 13, 0};

// Parses the base lump and its includes into the tree; a positive error count raises "%d errors
// while parsing %s". With -dumpast the tree is written to a .ast file named after the lump.
// Returns the namespace the lump's symbols go into.
PNamespace *KScript_ParseLumps(int baseLump, SyntaxTree *tree);

// The same for a base text already open in a scanner (tests, benchmarks, fuzzing): reads the
// version directive, parses the text and its includes and feeds the end of input. Errors are
// printed and counted in ScriptErrorCount, not raised.
void KScript_ParseBase(FScriptScanner &sc, SyntaxTree *tree);

// The printable name of a grammar terminal, as syntax errors list them.
FString KScript_TerminalName(int terminal);

// The text of the tree's dump and the .ast file name of a lump path.
FString KScript_DumpFileName(const char *lumpPath);
