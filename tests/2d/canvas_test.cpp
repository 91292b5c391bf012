// Script canvases over freedoom2 and an ANIMDEFS canvas texture the test writes: the look-up by
// name through the texture service, one canvas per texture, drawing outside the frame's 2D pass,
// the update mark, and the canvas forgetting a texture that goes away.
#include <gtest/gtest.h>

#include "../textures/texturetest.h"
#include "framework/drawing2d/canvas.h"
#include "framework/drawing2d/services2d.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/utility/services/textureservice.h"
#include "testscope.h"

extern VMFunction *FCanvas_Clear_VMPtr;
extern VMFunction *FCanvas_GetClipRect_VMPtr;

TEST(Canvases, ACanvasTextureHasOneCanvasThatScriptsDrawIntoAtAnyTime)
{
	StartTestRegistry();
	testsupport::TempDir dir;
	const std::vector<testsupport::WadLump> lumps = {
	    {"ANIMDEFS", testsupport::Bytes("canvastexture CAMTEX 128 64\n")}};
	ASSERT_TRUE(textest::Mount(textest::DataWad("freedoom2.wad"),
	                           {dir.File("canvas.wad", testsupport::BuildWad(lumps))}));
	TexAnim.DeleteAll();
	textest::StartTextures();
	R_InstallTextureServices();
	V_Install2DServices();

	DObject *first = TextureService->GetCanvas("CAMTEX");
	ASSERT_NE(first, nullptr);
	auto *canvas = static_cast<FCanvas *>(first);
	EXPECT_EQ(TextureService->GetCanvas("CAMTEX"), first);
	EXPECT_EQ(canvas->Drawer.GetWidth(), 128);
	EXPECT_EQ(canvas->Drawer.GetHeight(), 64);
	EXPECT_EQ(TextureService->GetCanvas("FLAT1"), nullptr) << "not a canvas texture";
	EXPECT_EQ(TextureService->GetCanvas("NOSUCHTX"), nullptr);
	ASSERT_EQ(AllCanvases.Size(), 1u);

	// No 2D pass is open: a canvas draws all the same, and is marked for the renderer.
	ASSERT_FALSE(Screen2D->InDrawPass);
	EXPECT_FALSE(canvas->NeedsUpdate);
	VMValue clear[] = {VMValue(first), 0, 0, 10, 10, VMValue(int(0xFF00FF00)), -1};
	VMCall(FCanvas_Clear_VMPtr, clear, 7, nullptr, 0);
	EXPECT_EQ(canvas->Drawer.Commands.Size(), 1u);
	EXPECT_TRUE(canvas->NeedsUpdate);
	EXPECT_EQ(Screen2D->Commands.Size(), 0u) << "the screen's list is untouched";

	// Two results asked of four: only those are written. A new list has every clip field -1.
	int x = -5, y = -5;
	VMValue self(first);
	VMReturn rets[2] = {VMReturn(&x), VMReturn(&y)};
	VMCall(FCanvas_GetClipRect_VMPtr, &self, 1, rets, 2);
	EXPECT_EQ(x, -1);
	EXPECT_EQ(y, -1);

	// The texture goes: its canvas is no longer listed and knows no texture.
	TexMan.DeleteAll();
	EXPECT_EQ(AllCanvases.Size(), 0u);
	EXPECT_EQ(canvas->Tex, nullptr);
	R_UninstallTextureServices();
	// The registry goes with the canvas objects it made, as a restart would take them.
	StopTestRegistry();
}
