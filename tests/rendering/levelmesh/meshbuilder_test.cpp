// The draw recorder: draws filed under their complete state, one entry per state, in key order.
#include <gtest/gtest.h>

#include <vector>

#include "framework/rendering/meshbuilder.h"

namespace
{
	// Differs from Identity only in element 12, which is enough to make another state and to sort
	// after it.
	constexpr float Shifted[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
	constexpr float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

	// Makes a distinct, ordered address that points to no material. It may be compared and stored
	// but never dereferenced.
	FMaterial *FakeMaterial(uintptr_t n)
	{
		return reinterpret_cast<FMaterial *>(n * 64);
	}

	// Counts plain and indexed draws together, one number per state, in the map's key order.
	std::vector<int> CountsPerEntry(const MeshBuilder &builder)
	{
		std::vector<int> counts;
		for (const auto &[key, draws] : builder.Draws)
			counts.push_back(int(draws.Draws.size() + draws.IndexedDraws.size()));
		return counts;
	}
} // namespace

TEST(MeshBuilder, DrawsOfOneStateShareAnEntryAndEveryStateChangeMakesOne)
{
	struct Case
	{
		const char *Name;
		// Between the two draws; the second draw applies.
		void (*Change)(MeshBuilder &);
		// Draws per entry: {2} means both draws share a state, {1, 1} that the change split them.
		std::vector<int> Expected;
	};
	// Setting the matrix to its existing value must still give {2}, so states are told apart by
	// value and not by whether a setter was called.
	const Case cases[] = {
	    {"nothing", [](MeshBuilder &) {}, {2}},
	    {"texture matrix", [](MeshBuilder &b) { b.SetTextureMatrix(Shifted); }, {1, 1}},
	    {"texture matrix set to what it was", [](MeshBuilder &b) { b.SetTextureMatrix(Identity); }, {2}},
	    {"colour", [](MeshBuilder &b) { b.SetColor(0.5f, 0.5f, 0.5f); }, {1, 1}},
	    {"render style",
	     [](MeshBuilder &b) {
		     b.SetRenderStyle(FBlendStyle{1, 2, 3, 0});
	     },
	     {1, 1}},
	    {"depth function", [](MeshBuilder &b) { b.SetDepthFunc(DF_LEqual); }, {1, 1}},
	    {"material", [](MeshBuilder &b) { b.SetMaterial(FakeMaterial(2), 0, 0); }, {1, 1}},
	    {"translation", [](MeshBuilder &b) { b.SetMaterial(FakeMaterial(1), 0, 3); }, {1, 1}},
	    {"texture off", [](MeshBuilder &b) { b.EnableTexture(false); }, {1, 1}},
	    {"special effect", [](MeshBuilder &b) { b.mSpecialEffect = 4; }, {1, 1}},
	    // Not part of any state: a scissor, a stencil, a depth mask.
	    {"unrecorded state", [](MeshBuilder &b) { b.SetScissor(0, 0, 4, 4), b.SetDepthMask(false); }, {2}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Name);
		// A fresh builder for each case keeps one change from leaking into the next.
		MeshBuilder builder;
		builder.SetMaterial(FakeMaterial(1), 0, 0);
		auto [v, first] = builder.AllocVertices(8);
		ASSERT_NE(v, nullptr);
		builder.Draw(DT_TriangleFan, int(first), 4);
		c.Change(builder);
		// The final true applies the changed state. With false this draw would join the first
		// one's entry whatever had changed.
		builder.Draw(DT_TriangleFan, int(first) + 4, 4, true);
		EXPECT_EQ(CountsPerEntry(builder), c.Expected);
	}
}

TEST(MeshBuilder, ADrawWithoutApplyGoesWithTheLastAppliedState)
{
	MeshBuilder builder;
	builder.AllocVertices(12);
	builder.Draw(DT_TriangleFan, 0, 4);
	builder.SetColor(0.25f, 0.25f, 0.25f);
	// The colour is set but not applied, so this draw and the indexed one are filed under the
	// entry of the first draw.
	builder.Draw(DT_TriangleFan, 4, 4, false);
	builder.DrawIndexed(DT_Triangles, 0, 6, false);
	ASSERT_EQ(builder.Draws.size(), 1u);
	const MeshBuilderDraws &draws = builder.Draws.begin()->second;
	ASSERT_EQ(draws.Draws.size(), 2u);
	EXPECT_EQ(draws.Draws[1].Start, 4);
	EXPECT_EQ(draws.Draws[1].Count, 4);
	EXPECT_EQ(draws.Draws[1].Padding, -1);
	ASSERT_EQ(draws.IndexedDraws.size(), 1u);
	EXPECT_EQ(draws.IndexedDraws[0].DrawType, DT_Triangles);
	// The colour set before the unapplied draw is not the entry's.
	EXPECT_EQ(builder.Draws.begin()->first.Uniforms.VertexColor[0], 1.0f);

	// Cleared, the next draw applies whatever it asks.
	builder.ClearDraws();
	// Clearing drops the vertices as well as the draws, but the state set so far stays: the colour
	// 0.25 shows up in the next entry. With no applied state left to join, even a draw passing
	// false has to apply.
	EXPECT_TRUE(builder.Vertices.empty());
	builder.Draw(DT_TriangleFan, 0, 3, false);
	ASSERT_EQ(builder.Draws.size(), 1u);
	EXPECT_EQ(builder.Draws.begin()->first.Uniforms.VertexColor[0], 0.25f);
}

TEST(MeshBuilder, EntriesAreInKeyOrderNotInTheOrderOfTheDraws)
{
	MeshBuilder builder;
	builder.AllocVertices(12);
	// Materials 3, 1, 2, then 1 with a texture matrix: the map holds 1, 1 + matrix (identity sorts
	// before it: 0.5 in element 12 compares greater than 0), 2, 3.
	for (uintptr_t m : {3, 1, 2})
	{
		builder.SetMaterial(FakeMaterial(m), 0, 0);
		// The start doubles as a tag for the material, so the order of starts shows how the map
		// sorted the entries. Tag 9 below stands for material 1 with the matrix, and 9 + 3 just
		// reaches the 12 vertices.
		builder.Draw(DT_TriangleFan, int(m), 3);
	}
	// The loop ended on material 2, so material 1 has to be set again before the matrix is added.
	builder.SetMaterial(FakeMaterial(1), 0, 0);
	builder.SetTextureMatrix(Shifted);
	builder.Draw(DT_TriangleFan, 9, 3);
	std::vector<int> starts;
	std::vector<FMaterial *> materials;
	for (const auto &[key, draws] : builder.Draws)
	{
		starts.push_back(draws.Draws[0].Start);
		materials.push_back(key.Material.Material);
	}
	EXPECT_EQ(starts, (std::vector<int>{1, 9, 2, 3}));
	EXPECT_EQ(materials,
	          (std::vector<FMaterial *>{FakeMaterial(1), FakeMaterial(1), FakeMaterial(2), FakeMaterial(3)}));
}

TEST(MeshBuilder, TheTrivialOperationsReturnWhatTheSceneSkipsOn)
{
	MeshBuilder builder;
	// The light, fogball and bone uploads answer -1, while the viewpoint and query calls answer 0.
	EXPECT_EQ(builder.UploadLights(FDynLightData()), -1);
	EXPECT_EQ(builder.UploadFogballs({}), -1);
	EXPECT_EQ(builder.UploadBones({}), -1);
	EXPECT_EQ(builder.UploadViewpoint(ViewpointUniforms{}), 0);
	EXPECT_EQ(builder.GetNextQueryIndex(), 0);
	// Flat buffers handed to it are its vertices and indexes.
	std::vector<FlatVertex> vertices(5);
	vertices[4].u = 2.0f;
	builder.UploadFlatBuffers(vertices, {0, 1, 2});
	ASSERT_EQ(builder.Vertices.size(), 5u);
	EXPECT_EQ(builder.Vertices[4].u, 2.0f);
	EXPECT_EQ(builder.Indexes, (std::vector<int>{0, 1, 2}));
	// Vertices grow where they end.
	auto [v, first] = builder.AllocVertices(3);
	// The new block starts at the old end: five vertices exist, so the first new index is 5. The
	// pointer leads into the builder's own storage, so it is compared before anything else can
	// grow it.
	EXPECT_EQ(first, 5u);
	EXPECT_EQ(v, builder.Vertices.data() + 5);
}
