// Scripts' 2D shapes: textured triangle meshes with a transform of their own, drawn through
// FDrawList2D::AddShape. A shape keeps its uploads in buffer pairs of its own, so an unchanged
// shape drawn every frame is uploaded once; the renderer hands each drawn shape command back to
// ShapeCommandDrawn, which drops the pairs a frame no longer needs.
#pragma once

#include <cstdint>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/vectors.h"

struct FDrawParams;

class DShape2DTransform : public DObject
{
	DECLARE_CLASS(DShape2DTransform, DObject)

public:
	FMatrix3x3 Transform;
};

class DShape2D : public DObject
{
	DECLARE_CLASS(DShape2D, DObject)

public:
	DShape2D();
	~DShape2D() override;
	void OnDestroy() override;

	TDynArray<int32_t> Indices;
	TDynArray<DVector2> Vertices;
	TDynArray<DVector2> Coords;
	double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
	FMatrix3x3 Transform;
	DShape2DBufferInfo *BufferInfo;
	FDrawParams *LastParams = nullptr;
};

// The renderer drew a shape command: the last command of the frame for its shape drops the
// shape's pairs when that frame uploaded more than once, so the next draw uploads into one.
void ShapeCommandDrawn(const F2DCommand &cmd);

// The direct forms of the shape natives, for engine code and tests.
void Shape2D_PushVertex(DShape2D *self, DVector2 v);
void Shape2D_PushCoord(DShape2D *self, DVector2 c);
void Shape2D_PushTriangle(DShape2D *self, int a, int b, int c);
void Shape2D_Clear(DShape2D *self, int which);
void Shape2DTransform_Rotate(DShape2DTransform *self, double degrees);
void Shape2DTransform_Scale(DShape2DTransform *self, DVector2 s);
void Shape2DTransform_Translate(DShape2DTransform *self, DVector2 t);
void Shape2DTransform_From2D(DShape2DTransform *self, double m00, double m01, double m10, double m11,
                             double vx, double vy);

// The script draws of a shape on a list: the first tag must be an integer; DrawShape draws
// nothing without a texture, DrawShapeFill fills the shape with `color` at `alpha`.
struct FDrawTagArgs;
struct FNativeVarArgs;
// The trailing tag list of a script draw native, for the tag parser.
FDrawTagArgs ScriptDrawTagArgs(const FNativeVarArgs &args);
void DrawShapeScript(FDrawList2D *list, FGameTexture *texture, DShape2D *shape, FDrawTagArgs &args);
void DrawShapeFillScript(FDrawList2D *list, uint32_t color, double alpha, DShape2D *shape,
                         FDrawTagArgs &args);
