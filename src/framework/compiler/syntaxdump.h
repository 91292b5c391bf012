// The -dumpast text of a syntax tree: every node a parenthesised group of its dump word and
// fields, wrapped at 200 columns and indented by nesting depth.
#pragma once

#include "framework/compiler/syntaxtree.h"

// Nesting deeper than this stops the dump with a recoverable error instead of exhausting the
// stack; the parser never builds such trees from ordinary code.
inline constexpr int MaxSyntaxWalkDepth = 1000;

void DumpSyntaxTree(FString &out, const SyntaxNode *root);
