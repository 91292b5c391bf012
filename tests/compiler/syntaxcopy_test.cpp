// The deep copy that mixin expansion uses: order, sharing and the enum rings.
#include <gtest/gtest.h>

#include <set>

#include "kscripttestutil.h"

namespace
{
	// The nodes of one ring.
	void CollectNodes(const SyntaxNode *ring, std::set<const SyntaxNode *> &out)
	{
		// An empty ring leaves the set as it was, so null needs no check at the callers.
		if (ring == nullptr) return;
		const SyntaxNode *n = ring;
		do
		{
			// The insert fails for a node met before, which ends the walk even when a wrong link
			// leads back into the middle of the ring instead of to its start.
			if (!out.insert(n).second) return;
			n = n->Next;
		} while (n != ring);
	}
} // namespace

TEST(SyntaxCopy, AMixinRingWithAnEnumCopiesInOrderTwiceWithoutSharing)
{
	SyntaxTree tree;
	auto r = kscripttest::ParseInto(
	    tree, "mixin class M { enum En { A1, B1, C1 } int Fld; void Fn() { Fld = 1; } }");
	ASSERT_EQ(r.Errors, 0) << r.Output;
	auto *mixin = static_cast<MixinDefNode *>(tree.TopNode);
	ASSERT_EQ(mixin->Kind, NK_MixinDef);

	// With true as the second argument the node is copied along with all its siblings. The second
	// copy is taken from the same source, so a first copy that disturbed the source's links would
	// show there.
	SyntaxNode *first = tree.CopyNode(mixin->Members, true);
	SyntaxNode *second = tree.CopyNode(mixin->Members, true);
	for (SyntaxNode *copy : {first, second})
	{
		std::vector<uint32_t> kinds;
		const SyntaxNode *n = copy;
		do
		{
			kinds.push_back(n->Kind);
			EXPECT_EQ(n->Next->Prev, n);
			n = n->Next;
		} while (n != copy);
		// The enum does not nest its constants: its own node, one node per constant and a closing
		// NK_EnumTerm stand directly in the member ring. Three constants therefore make five nodes
		// ahead of the field and the function.
		EXPECT_EQ(kinds, (std::vector<uint32_t>{NK_Enum, NK_ConstantDef, NK_ConstantDef, NK_ConstantDef,
		                                        NK_EnumTerm, NK_VarDeclarator, NK_FuncDeclarator}));
		auto *en = static_cast<EnumNode *>(copy);
		EXPECT_EQ(en->FirstElement, static_cast<ConstantDefNode *>(copy->Next))
		    << "FirstElement points into the copy";
		EXPECT_EQ(en->FirstElement->Name, FName("A1"));
	}

	// No node of either copied ring is a source node or a node of the other copy; below the ring
	// the function bodies are compared.
	std::set<const SyntaxNode *> source, a, b;
	CollectNodes(mixin->Members, source);
	CollectNodes(first, a);
	CollectNodes(second, b);
	for (const SyntaxNode *n : a)
	{
		EXPECT_EQ(source.count(n), 0u);
		EXPECT_EQ(b.count(n), 0u);
	}
	// The ring is circular, so Prev of the first member is the last one, the function Fn.
	auto *srcFn = static_cast<FuncDeclaratorNode *>(mixin->Members->Prev);
	auto *cpyFn = static_cast<FuncDeclaratorNode *>(first->Prev);
	EXPECT_NE(cpyFn->FuncBody, srcFn->FuncBody);
	EXPECT_NE(cpyFn->FuncBody->Statements, srcFn->FuncBody->Statements);
	EXPECT_EQ(cpyFn->FileName, srcFn->FileName) << "pooled strings are shared";

	// The copies dump exactly like the source.
	FString srcDump, cpyDump;
	DumpSyntaxTree(srcDump, mixin->Members);
	DumpSyntaxTree(cpyDump, second);
	EXPECT_STREQ(cpyDump.GetText(), srcDump.GetText());
}

TEST(SyntaxCopy, NullCopiesToNullAndStateLinesKeepTheirOptions)
{
	SyntaxTree tree;
	EXPECT_EQ(tree.CopyNode(nullptr, true), nullptr);
	auto r = kscripttest::ParseInto(tree, "class C { states { Spawn: TNT1 A 0 bright canraise; Stop; } }");
	ASSERT_EQ(r.Errors, 0) << r.Output;
	auto *cls = static_cast<ClassNode *>(tree.TopNode);
	auto *states = static_cast<StatesNode *>(cls->Members);
	// The label Spawn is the first part of the block, so the state line is the one after it.
	auto *line = static_cast<StateLineNode *>(states->Parts->Next);
	ASSERT_EQ(line->Kind, NK_StateLine);
	auto *copy = static_cast<StateLineNode *>(tree.CopyNode(line, false));
	// Copied with false, the line becomes a ring of one although the source line has neighbours.
	// The duration expression below it is still copied, as the last check shows.
	EXPECT_EQ(copy->Next, copy);
	EXPECT_EQ(copy->Options, SLO_Bright | SLO_CanRaise);
	EXPECT_EQ(copy->SpriteText, line->SpriteText);
	EXPECT_NE(copy->DurationExpr, line->DurationExpr);
}
