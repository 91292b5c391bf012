// The shape classes, their script natives, AddShape with its upload protocol, and the script
// draws of a shape on a list, which the screen's and the canvases' DrawShape natives run.
#include "framework/drawing2d/shape2d.h"

#include <cmath>

#include "framework/drawing2d/drawparams.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/detmath.h"

// Scripts fill a shape with vertices, texture coordinates and triangles, and AddShape turns it
// into a draw command. The geometry is copied into vertex and index pairs in a reference-counted
// buffer record shared by the shape and its commands. NeedsVertexUpload, set by the natives that
// change a shape and by a colour change, decides whether a draw makes a new pair or uses the
// latest one. ShapeCommandDrawn must be told of drawn commands, so that the numbering can start
// again after the last of them.
IMPLEMENT_CLASS(DShape2DTransform, false, false)
IMPLEMENT_CLASS(DShape2D, false, false)

DShape2D::DShape2D() : BufferInfo(new DShape2DBufferInfo) {}

// After OnDestroy both pointers are null, so nothing is released twice; otherwise the shape's own
// reference is given up here.
DShape2D::~DShape2D()
{
	if (BufferInfo != nullptr) BufferInfo->Release();
	delete LastParams;
}

void DShape2D::OnDestroy()
{
	delete LastParams;
	LastParams = nullptr;
	Indices.Clear();
	Indices.ShrinkToFit();
	Vertices.Clear();
	Vertices.ShrinkToFit();
	Coords.Clear();
	Coords.ShrinkToFit();
	// Commands of this frame may still draw from the pairs: the reference waits for the frame.
	if (BufferInfo != nullptr) DeferredShapeBuffers.Push(BufferInfo);
	// Cleared without a Release, because the deferred list now owns this reference. AddShape and
	// the natives test for the null.
	BufferInfo = nullptr;
	Super::OnDestroy();
}

// Counters tell when the newest command has been drawn. Starting from -1, three draws of a shape
// get 0, 1 and 2, and only the command with 2 matches LastCommand and resets the count.
void ShapeCommandDrawn(const F2DCommand &cmd)
{
	DShape2DBufferInfo *info = cmd.ShapeBuffers;
	if (info == nullptr) return;
	if (info->LastCommand == cmd.ShapeCommandCounter)
	{
		info->LastCommand = -1;
		// An index above 0 means that several pairs were made. They are dropped and the next draw
		// uploads afresh, while a single pair is kept and used again without an upload.
		if (info->BufIndex > 0)
		{
			info->Buffers.clear();
			info->BufIndex = -1;
			info->NeedsVertexUpload = true;
		}
	}
	info->UploadedOnce = false;
}

namespace
{
	// The parameters whose change alters the baked vertex colour; the style's two factor bytes
	// do not.
	bool ColorParamsDiffer(const FDrawParams &a, const FDrawParams &b)
	{
		return a.Alpha != b.Alpha || a.FillColor != b.FillColor || a.ColorOverlay != b.ColorOverlay ||
		       a.Color != b.Color || a.Desaturate != b.Desaturate || a.Style.BlendOp != b.Style.BlendOp ||
		       a.Style.Flags != b.Style.Flags;
	}
} // namespace

void FDrawList2D::AddShape(FGameTexture *texture, DShape2D *shape, FDrawParams &parms)
{
	if (shape == nullptr) ThrowAbortException(X_OTHER, "shape is null");
	// Vertex i is stored together with coordinate i, so the two lists must be equally long.
	if (shape->Vertices.Size() != shape->Coords.Size())
		ThrowAbortException(X_OTHER, "Mismatch in vertex/coord count: %u != %u", shape->Vertices.Size(),
		                    shape->Coords.Size());
	if (parms.Style.BlendOp == 0) return;
	// A destroyed shape has given its pairs away.
	DShape2DBufferInfo *info = shape->BufferInfo;
	if (info == nullptr) return;

	F2DCommand cmd;
	cmd.Kind = 0;
	cmd.DrawType = F2DCommand::DrawTypeTriangles;
	cmd.VertCount = int32_t(shape->Vertices.Size());
	cmd.Flags = CMDF_Wrap;
	cmd.Texture = texture;
	uint32_t vertexColor = 0xFFFFFFFF;
	// Fills in the command's style and the vertex colour; when it refuses, no command is added.
	if (!SetStyle(texture, parms, vertexColor, cmd)) return;

	if (shape->LastParams == nullptr)
		shape->LastParams = new FDrawParams(parms);
	else if (ColorParamsDiffer(*shape->LastParams, parms))
	{
		// The colour is stored in each vertex, so a new colour needs an upload even when the
		// geometry is the same.
		info->NeedsVertexUpload = true;
		// With no upload since a command was last drawn, numbering restarts and the new pair gets
		// index 0. Otherwise the new pair goes behind the existing one: a new shape drawn red and
		// then blue before any drawing uses pairs 0 and 1.
		if (!info->UploadedOnce)
		{
			info->BufIndex = -1;
			info->Buffers.clear();
			info->LastCommand = -1;
		}
		*shape->LastParams = parms;
	}

	const bool canvas = texture != nullptr && texture->GetTexture() != nullptr &&
	                    texture->GetTexture()->CanvasAspectRatio() != nullptr;
	// A canvas texture takes no translation, and -1, meaning none, becomes 0.
	cmd.Translation = !canvas && parms.Translation != -1 ? parms.Translation : 0;

	// NoOffset zeroes the list's offset for this draw only. It is put back before the index
	// checks, which can throw.
	const double savedX = OffsetX, savedY = OffsetY;
	if (parms.NoOffset) OffsetX = OffsetY = 0;

	if (info->NeedsVertexUpload)
	{
		// The start values are reversed, so that the first vertex within their range sets both
		// ends. Without an upload the bounds of the last one still hold, since they are taken
		// before any transform.
		shape->MinX = shape->MinY = 16383;
		shape->MaxX = shape->MaxY = -16384;
		for (const DVector2 &v : shape->Vertices)
		{
			shape->MinX = std::min(shape->MinX, v.X);
			shape->MinY = std::min(shape->MinY, v.Y);
			shape->MaxX = std::max(shape->MaxX, v.X);
			shape->MaxY = std::max(shape->MaxY, v.Y);
		}
	}

	// The shape's own transform applies first and the list's after it.
	const FMatrix3x3 t = Transform * shape->Transform;
	double lowX, lowY, highX, highY;
	t.MapBounds(shape->MinX, shape->MinY, shape->MaxX, shape->MaxY, lowX, lowY, highX, highY);
	// A scissor is set only when the bounds stick out of the clip rectangle. The comparison leaves
	// the offset out on both sides; it is added afterwards, cut to whole pixels: ClipLeft 10 with
	// an offset of 5.7 gives 15.
	if (lowX < parms.ClipLeft || lowY < parms.ClipTop || highX > parms.ClipRight || highY > parms.ClipBottom)
	{
		cmd.Scissor[0] = parms.ClipLeft + int(OffsetX);
		cmd.Scissor[1] = parms.ClipTop + int(OffsetY);
		cmd.Scissor[2] = parms.ClipRight + int(OffsetX);
		cmd.Scissor[3] = parms.ClipBottom + int(OffsetY);
		cmd.Flags |= CMDF_Scissor;
	}

	cmd.UseTransform = true;
	cmd.Transform = t;
	// The offset goes into the command's matrix and not into the vertices, so moving the list's
	// origin needs no upload.
	cmd.Transform.Cells[0][2] += OffsetX;
	cmd.Transform.Cells[1][2] += OffsetY;
	OffsetX = savedX;
	OffsetY = savedY;
	cmd.ShapeBuffers = info;
	// The command holds its own reference, so the pairs can outlast the shape.
	info->AddRef();
	cmd.ShapeIndexCount = int32_t(shape->Indices.Size());

	if (info->NeedsVertexUpload)
	{
		// The index and the list grow together, so BufIndex names the newest pair; from -1 the
		// first one is 0.
		info->BufIndex++;
		info->Buffers.emplace_back();
		const unsigned count = shape->Vertices.Size();
		for (unsigned i = 0; i < shape->Indices.Size(); i++)
		{
			// Checked at upload, because triangles may be pushed before their vertices. With 3
			// vertices the highest index is 2; a bad entry 7 is reported as triangle 2, index 1.
			const int32_t index = shape->Indices[i];
			if (index < 0)
				ThrowAbortException(X_ARRAY_OUT_OF_BOUNDS, "Triangle %u index %u is negative: %i\n", i / 3,
				                    i % 3, index);
			if (unsigned(index) >= count)
				ThrowAbortException(X_ARRAY_OUT_OF_BOUNDS, "Triangle %u index %u: %u, max: %u\n", i / 3,
				                    i % 3, unsigned(index), count - 1);
		}
		F2DVertexBuffer &pair = info->Buffers[size_t(info->BufIndex)];
		pair.Vertices.Resize(count);
		for (unsigned i = 0; i < count; i++)
			pair.Vertices[i].Set(shape->Vertices[i].X, shape->Vertices[i].Y, shape->Coords[i].X,
			                     shape->Coords[i].Y, vertexColor);
		pair.Indices.Resize(shape->Indices.Size());
		for (unsigned i = 0; i < shape->Indices.Size(); i++)
			pair.Indices[i] = uint32_t(shape->Indices[i]);
		info->NeedsVertexUpload = false;
		info->UploadedOnce = true;
		info->UploadCount++;
	}
	// The command remembers its pair, so one added later does not change what it draws.
	cmd.ShapeBufferIndex = info->BufIndex;
	info->LastCommand++;
	cmd.ShapeCommandCounter = info->LastCommand;
	AddCommand(cmd);
}

// ---- the natives ----

void Shape2D_PushVertex(DShape2D *self, DVector2 v)
{
	self->Vertices.Push(v);
	if (self->BufferInfo != nullptr) self->BufferInfo->NeedsVertexUpload = true;
}

void Shape2D_PushCoord(DShape2D *self, DVector2 c)
{
	self->Coords.Push(c);
	if (self->BufferInfo != nullptr) self->BufferInfo->NeedsVertexUpload = true;
}

void Shape2D_PushTriangle(DShape2D *self, int a, int b, int c)
{
	self->Indices.Push(a);
	self->Indices.Push(b);
	self->Indices.Push(c);
	if (self->BufferInfo != nullptr) self->BufferInfo->NeedsVertexUpload = true;
}

// The bits combine: 3 empties vertices and coordinates but keeps the triangles, and 7 empties all
// three lists.
void Shape2D_Clear(DShape2D *self, int which)
{
	if (which & 1) self->Vertices.Clear();
	if (which & 2) self->Coords.Clear();
	if (which & 4) self->Indices.Clear();
	if (self->BufferInfo != nullptr) self->BufferInfo->NeedsVertexUpload = true;
}

namespace
{
	void Shape2D_SetTransform(DShape2D *self, TNotNull<DShape2DTransform, "transform"> transform)
	{
		// The matrix is copied, so later changes to the transform object reach the shape only when
		// it is set again.
		self->Transform = transform->Transform;
		if (self->BufferInfo != nullptr) self->BufferInfo->NeedsVertexUpload = true;
	}

	void Shape2DTransform_Clear(DShape2DTransform *self)
	{
		self->Transform = FMatrix3x3::Identity();
	}
} // namespace

void Shape2DTransform_From2D(DShape2DTransform *self, double m00, double m01, double m10, double m11,
                             double vx, double vy)
{
	// Writes the upper two rows: x becomes m00*x + m01*y + vx, and y becomes m10*x + m11*y + vy.
	// The third row is left alone.
	FMatrix3x3 &m = self->Transform;
	m.Cells[0][0] = m00;
	m.Cells[0][1] = m01;
	m.Cells[0][2] = vx;
	m.Cells[1][0] = m10;
	m.Cells[1][1] = m11;
	m.Cells[1][2] = vy;
}

void Shape2DTransform_Translate(DShape2DTransform *self, DVector2 t)
{
	FMatrix3x3 m;
	m.Cells[0][2] = t.X;
	m.Cells[1][2] = t.Y;
	// Multiplied from the left, so the new step acts after those already there. Translating by 10
	// and then scaling by 2 takes x = 1 to 22; the other order gives 12.
	self->Transform = m * self->Transform;
}

void Shape2DTransform_Scale(DShape2DTransform *self, DVector2 s)
{
	FMatrix3x3 m;
	m.Cells[0][0] = s.X;
	m.Cells[1][1] = s.Y;
	self->Transform = m * self->Transform;
}

void Shape2DTransform_Rotate(DShape2DTransform *self, double degrees)
{
	// The engine's sine table, not exact trigonometry: scripts see the same numbers everywhere.
	const uint32_t angle = det_BinaryAngle(degrees * 11930464.711111112);
	const double c = FQuarterSineTable::Cos(angle), s = FQuarterSineTable::Sin(angle);
	FMatrix3x3 m;
	m.Cells[0][0] = c;
	m.Cells[0][1] = -s;
	m.Cells[1][0] = s;
	m.Cells[1][1] = c;
	self->Transform = m * self->Transform;
}

DEFINE_NATIVE_METHOD(DShape2D, PushVertex, Shape2D_PushVertex);
DEFINE_NATIVE_METHOD(DShape2D, PushCoord, Shape2D_PushCoord);
DEFINE_NATIVE_METHOD(DShape2D, PushTriangle, Shape2D_PushTriangle);
DEFINE_NATIVE_METHOD(DShape2D, Clear, Shape2D_Clear);
DEFINE_NATIVE_METHOD(DShape2D, SetTransform, Shape2D_SetTransform);
DEFINE_NATIVE_METHOD(DShape2DTransform, Clear, Shape2DTransform_Clear);
DEFINE_NATIVE_METHOD(DShape2DTransform, From2D, Shape2DTransform_From2D);
DEFINE_NATIVE_METHOD(DShape2DTransform, Translate, Shape2DTransform_Translate);
DEFINE_NATIVE_METHOD(DShape2DTransform, Scale, Shape2DTransform_Scale);
DEFINE_NATIVE_METHOD(DShape2DTransform, Rotate, Shape2DTransform_Rotate);

FDrawTagArgs ScriptDrawTagArgs(const FNativeVarArgs &args)
{
	// Skips the fixed parameters in values and types alike, so the two stay in step. The last
	// parameter is not counted as a tag: 10 parameters with First 4 leave 5.
	return FDrawTagArgs{args.Params + args.First, 0, args.Count - 1 - args.First, args.Types() + args.First};
}

void DrawShapeScript(FDrawList2D *list, FGameTexture *texture, DShape2D *shape, FDrawTagArgs &args)
{
	const int first = args.GetTag();
	// Comes before AddShape's own checks, so a null shape raises no error when there is no texture
	// to draw.
	if (texture == nullptr || texture->UseType == ETextureUse::Null) return;
	FDrawParams parms;
	if (ParseDrawTagListScript(*list, texture, parms, DrawKindTexture, 0, 0, 1.0, 0xFFFFFFFF, false, first,
	                           args))
		list->AddShape(texture, shape, parms);
}

void DrawShapeFillScript(FDrawList2D *list, uint32_t color, double alpha, DShape2D *shape, FDrawTagArgs &args)
{
	const int first = args.GetTag();
	FDrawParams parms;
	// A fill has no texture; its colour and alpha enter as the parser's starting values, and
	// AddShape accepts the null texture.
	if (ParseDrawTagListScript(*list, nullptr, parms, DrawKindFill, 0, 0, alpha, color, false, first, args))
		list->AddShape(nullptr, shape, parms);
}
