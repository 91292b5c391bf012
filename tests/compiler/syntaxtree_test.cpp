// The syntax tree's node creation and sibling rings.
#include <gtest/gtest.h>

#include "framework/compiler/syntaxtree.h"

TEST(SyntaxTree, NewNodeIsAZeroedRingOfOne)
{
	SyntaxTree tree;
	auto *node = tree.New<ClassNode>(NK_Class);
	EXPECT_EQ(node->Next, node);
	EXPECT_EQ(node->Prev, node);
	EXPECT_EQ(node->Kind, NK_Class);
	// No scanner is set on the tree here, so the node gets no file name, and -1 rather than zero
	// stands for "no lump".
	EXPECT_EQ(node->LumpIndex, -1);
	EXPECT_EQ(node->FileName, nullptr);
	EXPECT_EQ(node->BaseClass, nullptr);
	EXPECT_EQ(node->QualifierFlags, 0u);
}

TEST(SyntaxTree, NewNodeAtTakesThePositionOfItsBasis)
{
	SyntaxTree tree;
	FScriptScanner sc;
	sc.OpenString("scripts/a.txt", "x");
	tree.Scanner = &sc;
	auto *basis = tree.New<IdentifierNode>(NK_Identifier);
	// The line is set by hand and the scanner then taken away, so that the 12 and the file name
	// can reach the new node only from its basis.
	basis->Line = 12;
	tree.Scanner = nullptr;
	auto *made = tree.NewAt<ExprIdNode>(NK_ExprId, basis);
	EXPECT_EQ(made->Line, 12);
	EXPECT_EQ(made->FileName, basis->FileName);
	ASSERT_NE(made->FileName, nullptr);
	EXPECT_STREQ(made->FileName->GetText(), "scripts/a.txt");
}

TEST(SyntaxTree, NodesKeepTheNameAndLumpOfTheirOwnScanner)
{
	SyntaxTree tree;
	FScriptScanner first, second;
	first.OpenString("scripts/same.txt", "x", 3);
	// Both scanners carry the same file name and differ only in the lump, so a lump found again by
	// name would give one of the two nodes the wrong number.
	second.OpenString("scripts/same.txt", "x", 4);
	tree.Scanner = &first;
	auto *a = tree.New<IdentifierNode>(NK_Identifier);
	tree.Scanner = &second;
	auto *b = tree.New<IdentifierNode>(NK_Identifier);
	tree.Scanner = nullptr;
	EXPECT_EQ(a->LumpIndex, 3);
	EXPECT_EQ(b->LumpIndex, 4);
	ASSERT_NE(b->FileName, nullptr);
	EXPECT_STREQ(b->FileName->GetText(), "scripts/same.txt");

	// Renaming, also to no name at all, keeps the lump.
	FString other = "scripts/other.txt";
	a->FileName = &other;
	EXPECT_STREQ(a->FileName->GetText(), "scripts/other.txt");
	EXPECT_EQ(a->LumpIndex, 3);
	b->FileName = nullptr;
	EXPECT_EQ(b->FileName, nullptr);
	EXPECT_EQ(b->LumpIndex, 4);
}

TEST(SyntaxTree, AppendingRingsKeepsTheFirstNodeAndCrossesTheLinks)
{
	SyntaxTree tree;
	SyntaxNode *a = tree.New<IdentifierNode>(NK_Identifier);
	SyntaxNode *b = tree.New<IdentifierNode>(NK_Identifier);
	EXPECT_EQ(AppendRing(a, b), a);
	EXPECT_EQ(a->Next, b);
	EXPECT_EQ(a->Prev, b);
	EXPECT_EQ(b->Next, a);
	EXPECT_EQ(b->Prev, a);

	SyntaxNode *c = tree.New<IdentifierNode>(NK_Identifier);
	SyntaxNode *d = tree.New<IdentifierNode>(NK_Identifier);
	// c and d are joined first, so the next call splices two rings of two nodes. Each keeps its
	// inner order: a, b and c, d become a, b, c, d.
	c->AppendSibling(d);
	a->AppendSibling(c);
	SyntaxNode *order[] = {a, b, c, d};
	SyntaxNode *p = a;
	for (int i = 0; i < 4; i++, p = p->Next)
	{
		EXPECT_EQ(p, order[i]);
		EXPECT_EQ(p->Next->Prev, p);
	}
	// Four steps lead back to the start, so the ring holds these four nodes and no more.
	EXPECT_EQ(p, a);
	// A null first ring makes the second one the result, so a list can be grown from nothing.
	EXPECT_EQ(AppendRing(nullptr, c), c);
}

TEST(SyntaxTree, EveryKindHasARecordSize)
{
	for (uint32_t k = 0; k < NK_NumKinds; k++)
		EXPECT_GE(SyntaxNodeSize(k), sizeof(SyntaxNode)) << k;
	// NK_NumKinds is the first value that is no kind; it has size 0 instead of being read past the
	// table.
	EXPECT_EQ(SyntaxNodeSize(NK_NumKinds), 0u);
}
