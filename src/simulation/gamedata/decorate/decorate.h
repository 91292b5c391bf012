// The DECORATE reader: the lumps and their top-level statements (inclusion, constants,
// enumerations, damage types), the "ACTOR" definitions with their headers, flags, properties and
// bodies, and the old fixed-keyword forms (plain, pickup, breakable, projectile). The state blocks
// and expressions are read by decoratestates.h and decorateexpressions.h.
//
// Errors follow one model: a fatal error is the scanner's ScriptError (a CRecoverableError that
// ends the DECORATE load); a counted error prints with the position and increments
// ScriptErrorCount, so that the load driver stops after the last lump with "%d errors while
// parsing DECORATE scripts".
#pragma once

#include "framework/utility/name.h"
#include "framework/utility/sourcelocation.h"
#include "framework/utility/dynarray.h"

class FScriptScanner;
class PClassInfo;
struct FState;
class PSymbolTable;
struct PNamespace;
struct FDefinitionBag;

// Kinds of the old fixed-keyword definitions.
enum EOldDecorationKind
{
	DEF_Decoration = 0,
	DEF_BreakableDecoration = 1,
	DEF_Pickup = 2,
	DEF_Projectile = 3,
};

// "#include" nests at most this deep; a deeper include is a positioned fatal error.
constexpr int MaxDecorateIncludeDepth = 16;
// How many inclusions one DECORATE lump and its includes may make in all: shallow nesting with
// each file including the next several times multiplies at every level.
constexpr int MaxDecorateInclusions = 4096;
// The largest element count of a user array variable.
constexpr int MaxDecorateUserArraySize = 65536;

// The names of the morph flags (property pattern letter M) and of the activation flags (letter N),
// null-terminated, with their values in the same order.
extern const char *const MorphFlagNames[];
extern const int MorphFlagValues[];
extern const char *const ActivationFlagNames[];
extern const int ActivationFlagValues[];

// A counted error: the message with the scanner's position, and ScriptErrorCount goes up.
void DECORATE_CountedError(FScriptScanner &sc, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Parses every lump named DECORATE of the global namespace, in directory order, each in a
// namespace level of its own.
void DECORATE_ParseAll();

// The top-level loop over one opened scanner until its end; "#include" recurses with the same
// namespace.
void DECORATE_ParseLump(FScriptScanner &sc, PNamespace *ns);

// One "const" statement (after the keyword) into `symt`; `cls` is the class whose body holds it,
// or null at top level.
void DECORATE_ParseConstant(FScriptScanner &sc, PSymbolTable *symt, PClassInfo *cls, PNamespace *ns);
// One "enum" block (after the keyword), the same two uses.
void DECORATE_ParseEnum(FScriptScanner &sc, PSymbolTable *symt, PClassInfo *cls, PNamespace *ns);

// One "ACTOR" definition, from the class name after the keyword to its closing brace.
void DECORATE_ParseActor(FScriptScanner &sc, PNamespace *ns);

// Checks the parent (Actor when `parentName` is none) and creates the class, marked as a
// DECORATE class with no editor number.
PClassInfo *DECORATE_ParseActorHeader(const FSourceLocation &pos, FName typeName, FName parentName);

// Creates `typeName` under `parent`, renaming a duplicate to name@file; gives the new class its
// defaults and the play side.
PClassInfo *DECORATE_CreateNewActor(const FSourceLocation &pos, PClassInfo *parent, FName typeName);

// Sets or clears the flag "part1" or "part1.part2" on the bag's class defaults; an unknown flag is
// a counted error at the scanner's position.
void DECORATE_HandleFlag(FScriptScanner &sc, FDefinitionBag &bag, const char *part1, const char *part2,
                         bool set);

// A flag combination: a number, or names of `table` joined by "|", optionally in parentheses.
// The table is a null-terminated list of names; `values` holds their values in the same order.
int DECORATE_ParseFlagCombination(FScriptScanner &sc, const char *const *table, const int *values);

// Appends the states of one old-style frame text (the scanner's current string) with their
// positions; the durations and frame letters are checked before use.
void DECORATE_ParseSpriteFrames(PClassInfo *cls, TDynArray<FState> &states,
                                TDynArray<FSourceLocation> &positions, FScriptScanner &sc);

// One old-style definition of that kind, from its class name to its closing brace.
void DECORATE_ParseOldDecoration(FScriptScanner &sc, EOldDecorationKind kind, PNamespace *ns);
