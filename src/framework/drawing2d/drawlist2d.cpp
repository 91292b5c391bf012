// The draw list's records, the merge rule, the untextured primitives, stencil commands and the
// frame cycle. The textured draws are in texturedraws.cpp.
#include "framework/drawing2d/drawlist2d.h"

#include <cstdarg>

#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "framework/utility/detmath.h"

// Turns flat draws into vertices, indices and commands that refer to them by position. A primitive
// first appends its vertices and indices, then offers a command; if the last command has the same
// set-up, only its counts grow. That works because a draw's data directly follows that of the draw
// before it, so nothing may append to the arrays without also adding or extending a command.
// Stencil commands go through the same list and break such runs, and ClearCommands empties
// everything for the next frame.
static FDrawList2D ScreenList;
FDrawList2D *Screen2D = &ScreenList;
TDynArray<DShape2DBufferInfo *> DeferredShapeBuffers;

// The numbers scripts pass to Dim and the draw tags; an unknown one draws nothing.
FBlendStyle LegacyRenderStyle(int number)
{
	return number >= 0 && number <= 18 ? LegacyRenderStyleTable[number] : LegacyRenderStyleTable[0];
}

// Rows of this matrix by columns of the other, so the product maps a point through `o` first and
// through this one second. The result is built apart, which leaves both operands intact while they
// are read.
FMatrix3x3 FMatrix3x3::operator*(const FMatrix3x3 &o) const
{
	FMatrix3x3 r;
	for (int i = 0; i < 3; i++)
		for (int j = 0; j < 3; j++)
			r.Cells[i][j] =
			    Cells[i][0] * o.Cells[0][j] + Cells[i][1] * o.Cells[1][j] + Cells[i][2] * o.Cells[2][j];
	return r;
}

// Copies field by field, because ShapeBuffers is counted. The copy constructor runs through here
// too, so a new field left out of this list would keep its default in every copy.
F2DCommand &F2DCommand::operator=(const F2DCommand &o)
{
	if (this == &o) return *this;
	// The new reference is taken before the old one is dropped at the end, so buffers that both
	// commands share cannot be deleted in between.
	if (o.ShapeBuffers != nullptr) o.ShapeBuffers->AddRef();
	DShape2DBufferInfo *old = ShapeBuffers;
	Kind = o.Kind;
	StencilEnable = o.StencilEnable;
	StencilOffset = o.StencilOffset;
	StencilOp = o.StencilOp;
	StencilFlags = o.StencilFlags;
	DrawType = o.DrawType;
	VertIndex = o.VertIndex;
	VertCount = o.VertCount;
	IndexIndex = o.IndexIndex;
	IndexCount = o.IndexCount;
	Texture = o.Texture;
	Translation = o.Translation;
	SpecialColormap[0] = o.SpecialColormap[0];
	SpecialColormap[1] = o.SpecialColormap[1];
	for (int i = 0; i < 4; i++)
		Scissor[i] = o.Scissor[i];
	Desaturate = o.Desaturate;
	Style = o.Style;
	OverlayColor = o.OverlayColor;
	DrawMode = o.DrawMode;
	LightLevel = o.LightLevel;
	Flags = o.Flags;
	ScreenFade = o.ScreenFade;
	UseTransform = o.UseTransform;
	Transform = o.Transform;
	ShapeBuffers = o.ShapeBuffers;
	ShapeBufferIndex = o.ShapeBufferIndex;
	ShapeIndexCount = o.ShapeIndexCount;
	ShapeCommandCounter = o.ShapeCommandCounter;
	if (old != nullptr) old->Release();
	return *this;
}

F2DCommand::~F2DCommand()
{
	if (ShapeBuffers != nullptr) ShapeBuffers->Release();
}

bool F2DCommand::MergesWith(const F2DCommand &o) const
{
	if (!MergesWithBesidesTransform(o)) return false;
	// Both commands have the same UseTransform by now. The cells must be exactly equal; a NaN in
	// either matrix prevents the merge.
	if (UseTransform)
		for (int i = 0; i < 3; i++)
			for (int j = 0; j < 3; j++)
				if (!(Transform.Cells[i][j] == o.Transform.Cells[i][j])) return false;
	return true;
}

bool F2DCommand::MergesWithBesidesTransform(const F2DCommand &o) const
{
	// Stencil commands must keep their place between draws, and a shape draws from its own buffers
	// rather than the list's arrays, so neither can be joined by adding up counts.
	if (Kind != 0 || o.Kind != 0 || ShapeBuffers != nullptr || o.ShapeBuffers != nullptr) return false;
	if (Texture != o.Texture || DrawType != o.DrawType || Translation != o.Translation ||
	    SpecialColormap[0] != o.SpecialColormap[0] || SpecialColormap[1] != o.SpecialColormap[1] ||
	    Desaturate != o.Desaturate || !(Style == o.Style) || OverlayColor != o.OverlayColor ||
	    DrawMode != o.DrawMode || LightLevel != o.LightLevel || Flags != o.Flags)
		return false;
	for (int i = 0; i < 4; i++)
		if (Scissor[i] != o.Scissor[i]) return false;
	return ScreenFade == o.ScreenFade && UseTransform == o.UseTransform;
}

// Returns the index of the command that now holds the draw, new or extended. Two equal quads in a
// row become one command with 8 vertices and 12 indices; its start positions stay those of the
// first quad.
int FDrawList2D::AddCommand(F2DCommand &cmd)
{
	// Stamped before the comparison, which includes the fade: a change of the list's fade starts a
	// new command.
	cmd.ScreenFade = ScreenFade;
	if (Commands.Size() > 0)
	{
		F2DCommand &last = Commands.Last();
		if (last.MergesWith(cmd))
		{
			last.IndexCount += cmd.IndexCount;
			last.VertCount += cmd.VertCount;
			return int(Commands.Size()) - 1;
		}
	}
	return int(Commands.Push(cmd));
}

int FDrawList2D::AddStampedCommand(F2DCommand &cmd)
{
	cmd.ScreenFade = ScreenFade;
	// Set before the comparison, so that a last command drawn without a transform is not extended,
	// whatever its matrix holds.
	cmd.UseTransform = true;
	if (Commands.Size() > 0)
	{
		F2DCommand &last = Commands.Last();
		if (last.MergesWithBesidesTransform(cmd) && IsStampedTransform(last.Transform))
		{
			last.IndexCount += cmd.IndexCount;
			last.VertCount += cmd.VertCount;
			return int(Commands.Size()) - 1;
		}
	}
	cmd.Transform = StampedTransform();
	return int(Commands.Push(cmd));
}

// The extra arguments must be exactly `count` ints, each relative to `base`: base 40 with 0, 1, 2
// stores 40, 41, 42. Stored indices count from the start of the list's vertices, which keeps them
// right when commands merge.
void FDrawList2D::AddIndices(int base, int count, ...)
{
	va_list ap;
	va_start(ap, count);
	unsigned at = Indices.Reserve(unsigned(count));
	for (int i = 0; i < count; i++)
		Indices[at + unsigned(i)] = uint32_t(base + va_arg(ap, int));
	va_end(ap);
}

void FDrawList2D::AddIndices(int base, const TDynArray<int> &indices)
{
	unsigned at = Indices.Reserve(indices.Size());
	for (unsigned i = 0; i < indices.Size(); i++)
		Indices[at + i] = uint32_t(base + indices[i]);
}

// Expects the corners in the order top left, bottom left, top right, bottom right, and splits the
// quad along the diagonal between the middle two: base 8 gives triangles 8, 9, 10 and 9, 11, 10.
void FDrawList2D::AddQuadIndices(int base)
{
	// Every picture and glyph takes this path: six stores, without the variable argument list.
	const unsigned at = Indices.Reserve(6);
	uint32_t *out = &Indices[at];
	const uint32_t b = uint32_t(base);
	out[0] = b;
	out[1] = b + 1;
	out[2] = b + 2;
	out[3] = b + 1;
	out[4] = b + 3;
	out[5] = b + 2;
}

void FDrawList2D::AddColorOnlyQuad(int x, int y, int w, int h, uint32_t color, const FBlendStyle *style)
{
	F2DCommand cmd;
	cmd.Style = style != nullptr ? *style : LegacyRenderStyle(6);
	cmd.VertCount = 4;
	cmd.VertIndex = int(Vertices.Reserve(4));
	F2DVertex *v = &Vertices[unsigned(cmd.VertIndex)];
	// The far corner in double: a script's rectangle may reach past the int range.
	const double right = double(x) + w, bottom = double(y) + h;
	v[0].Set(float(x), float(y), 0, 0, color);
	v[1].Set(float(x), float(bottom), 0, 0, color);
	v[2].Set(float(right), float(y), 0, 0, color);
	v[3].Set(float(right), float(bottom), 0, 0, color);
	// Read before AddQuadIndices grows the array, so that it names the first of the six new
	// indices.
	cmd.IndexIndex = int(Indices.Size());
	cmd.IndexCount = 6;
	AddQuadIndices(cmd.VertIndex);
	cmd.UseTransform = true;
	cmd.Transform = StampedTransform();
	AddCommand(cmd);
}

// The automap adds ten thousand lines a frame, nearly all in runs of one set-up: comparing the
// few fields a plain-coloured draw sets against the last command, instead of building and
// comparing a whole command for each, was most of the frame's cost. The answer is the one
// MergesWith gives for the command AddLine would build.
bool FDrawList2D::ExtendLastColorOnlyDraw(uint8_t drawType, uint8_t flags, const int32_t scissor[4],
                                          int vertices, int indices)
{
	if (Commands.Size() == 0) return false;
	F2DCommand &last = Commands.Last();
	// These are the fields MergesWithBesidesTransform compares, held against the defaults of a
	// fresh F2DCommand. A field added to that comparison needs its test here too, or draws with
	// different set-ups would be joined.
	if (last.Kind != 0 || last.DrawType != drawType || last.Flags != flags || last.Texture != nullptr ||
	    last.ShapeBuffers != nullptr || last.Translation != 0 || last.SpecialColormap[0] != 0 ||
	    last.SpecialColormap[1] != 0 || last.Desaturate != 0 || last.OverlayColor != 0 ||
	    last.DrawMode != 0 || last.LightLevel != 0 || !last.UseTransform || !(last.ScreenFade == ScreenFade))
		return false;
	for (int i = 0; i < 4; i++)
		if (last.Scissor[i] != scissor[i]) return false;
	static const FBlendStyle plain = LegacyRenderStyle(6);
	if (!(last.Style == plain)) return false;
	// The stamped transform compared in place: copying the matrix was the costliest step.
	if (!IsStampedTransform(last.Transform)) return false;
	// The caller has already appended the data, so only the counts change, and after a true result
	// it must not add a command as well.
	last.VertCount += vertices;
	last.IndexCount += indices;
	return true;
}

void FDrawList2D::AddLine(const double from[2], const double to[2], const IntRect *clip, int rgb,
                          uint8_t alpha)
{
	const double ends[2][2] = {{from[0], from[1]}, {to[0], to[1]}};
	AddLines(ends, 1, clip, rgb, alpha);
}

void FDrawList2D::AddLines(const double (*ends)[2], int lines, const IntRect *clip, int rgb, uint8_t alpha)
{
	if (lines <= 0) return;
	const uint32_t color = (uint32_t(alpha) << 24) | (uint32_t(rgb) & 0xFFFFFF);
	int32_t scissor[4] = {};
	uint8_t flags = 0;
	if (clip != nullptr)
	{
		// The scissor holds left, top, right and bottom, not a size. It takes the offset here, cut
		// to whole pixels: x 10, width 100 and an OffsetX of 5.7 give 15 and 115. The vertices
		// stay unshifted, as their offset is in the stamped transform.
		scissor[0] = clip->x + int(OffsetX);
		scissor[1] = clip->y + int(OffsetY);
		scissor[2] = clip->x + clip->width + int(OffsetX);
		scissor[3] = clip->y + clip->height + int(OffsetY);
		flags |= CMDF_Scissor;
	}
	const int count = 2 * lines;
	// Appended before the merge test because both outcomes need them: they either continue the
	// last command's run or start the new command at `at`. Lines use no indices, hence the 0
	// passed below.
	const unsigned at = Vertices.Reserve(unsigned(count));
	for (int i = 0; i < count; i++)
		Vertices[at + unsigned(i)].Set(ends[i][0], ends[i][1], 0, 0, color);
	if (ExtendLastColorOnlyDraw(F2DCommand::DrawTypeLines, flags, scissor, count, 0)) return;

	F2DCommand cmd;
	cmd.DrawType = F2DCommand::DrawTypeLines;
	cmd.Style = LegacyRenderStyle(6);
	for (int i = 0; i < 4; i++)
		cmd.Scissor[i] = scissor[i];
	cmd.Flags = flags;
	cmd.VertCount = count;
	cmd.VertIndex = int(at);
	cmd.UseTransform = true;
	cmd.Transform = StampedTransform();
	AddCommand(cmd);
}

void FDrawList2D::AddThickLine(const double from[2], const double to[2], double thickness, uint32_t rgb,
                               uint8_t alpha)
{
	const double dx = to[0] - from[0], dy = to[1] - from[1];
	const double len = det_sqrt(dx * dx + dy * dy);
	// A line of no length gets a zero normal instead of a division by zero, and its four corners
	// fall on one point.
	const double inv = len != 0 ? 1 / len : 0;
	// Half the thickness along the line's normal: from (0, 0) to (10, 0) at thickness 4 this is
	// (0, 2), so the quad spans y -2 to 2.
	const double px = -dy * inv * thickness / 2, py = dx * inv * thickness / 2;
	const uint32_t color = (uint32_t(alpha) << 24) | (rgb & 0xFFFFFF);

	const unsigned at = Vertices.Reserve(4);
	F2DVertex *v = &Vertices[at];
	v[0].Set(from[0] + px, from[1] + py, 0, 0, color);
	v[1].Set(from[0] - px, from[1] - py, 0, 0, color);
	v[2].Set(to[0] + px, to[1] + py, 0, 0, color);
	v[3].Set(to[0] - px, to[1] - py, 0, 0, color);
	const int indexAt = int(Indices.Size());
	AddQuadIndices(int(at));
	static const int32_t noScissor[4] = {};
	// Thick lines are triangles in style 6, so they also join a run of plain colour quads.
	if (ExtendLastColorOnlyDraw(F2DCommand::DrawTypeTriangles, 0, noScissor, 4, 6)) return;

	F2DCommand cmd;
	cmd.Style = LegacyRenderStyle(6);
	cmd.VertCount = 4;
	cmd.VertIndex = int(at);
	cmd.IndexIndex = indexAt;
	cmd.IndexCount = 6;
	cmd.UseTransform = true;
	cmd.Transform = StampedTransform();
	AddCommand(cmd);
}

void FDrawList2D::AddPixel(int x, int y, uint32_t rgb)
{
	F2DCommand cmd;
	cmd.DrawType = F2DCommand::DrawTypePoints;
	cmd.Style = LegacyRenderStyle(6);
	cmd.VertCount = 1;
	cmd.VertIndex = int(Vertices.Reserve(1));
	Vertices[unsigned(cmd.VertIndex)].Set(float(x), float(y), 0, 0, rgb | 0xFF000000);
	cmd.UseTransform = true;
	cmd.Transform = StampedTransform();
	AddCommand(cmd);
}

// A command whose Kind is not 0 never merges, so draws before and after it stay separate and the
// switch takes effect exactly between them.
void FDrawList2D::AddEnableStencil(bool on)
{
	F2DCommand cmd;
	cmd.Kind = 1;
	cmd.StencilEnable = on;
	AddCommand(cmd);
}

void FDrawList2D::AddSetStencil(int offset, int op, int flags)
{
	F2DCommand cmd;
	cmd.Kind = 2;
	cmd.StencilOffset = offset;
	cmd.StencilOp = op;
	cmd.StencilFlags = flags;
	AddCommand(cmd);
}

void FDrawList2D::AddClearStencil()
{
	F2DCommand cmd;
	cmd.Kind = 3;
	AddCommand(cmd);
}

void FDrawList2D::ClearCommands()
{
	// The three arrays go together, since commands hold positions in the other two. A locked list
	// keeps its contents, but its fade is still reset for what is drawn next.
	if (!Locked)
	{
		Indices.Clear();
		Vertices.Clear();
		Commands.Clear();
		ColorsInEngineOrder = true;
	}
	ScreenFade = 1.f;
}

// Gives up the one reference each waiting entry holds; buffers that a command still refers to live
// on until that command goes. Emptying the list afterwards keeps the next call from releasing them
// twice.
void ReleaseDeferredShapeBuffers()
{
	for (DShape2DBufferInfo *info : DeferredShapeBuffers)
		info->Release();
	DeferredShapeBuffers.Clear();
}

namespace
{
	// Shapes destroyed after the last presented frame leave their pairs waiting: the program's
	// end lets them go.
	struct FDeferredShapeBuffersAtExit
	{
		// Statics of one file are destroyed in reverse order of their definition, so this runs
		// while DeferredShapeBuffers, defined further up, still exists. Moving the object above
		// that array would break this.
		~FDeferredShapeBuffersAtExit() { ReleaseDeferredShapeBuffers(); }
	} DeferredShapeBuffersAtExit;
} // namespace
