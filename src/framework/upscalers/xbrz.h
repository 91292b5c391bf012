// The xBRZ scaler behind gl_texture_hqresizemode 4 (current form) and 5 (older form): edges found
// on every 2 x 2 block of the source, then each enlarged pixel's corners blended along them.
// Scales a band of source rows per call, so that the texture upscaler can run bands in parallel.
#pragma once

#include <cstdint>

// The five tuning values of the current form (the xbrz_* CVars).
struct FXbrzConfig
{
	double LuminanceWeight = 1.0;
	double EqualColorTolerance = 30.0;
	double CenterDirectionBias = 4.0;
	double DominantDirectionThreshold = 3.6;
	double SteepDirectionThreshold = 2.2;
};

// The older form's four; its centre direction bias is fixed.
struct FXbrzOldConfig
{
	double LuminanceWeight = 1.0;
	double EqualColorTolerance = 30.0;
	double DominantDirectionThreshold = 3.6;
	double SteepDirectionThreshold = 2.2;
};

enum class EXbrzColorFormat
{
	// Colour alone: alpha is neither compared nor weighted.
	Rgb,
	// Alpha takes part in the distances and weights the blends; the configuration of the first
	// call is kept for the run.
	Argb,
	// As Argb, with the tables built from each call's configuration.
	ArgbUnbuffered,
};

// Scales source rows [yFirst, yLast) (clipped to the picture) of the width x height BGRA picture
// into rows factor * yFirst .. factor * yLast - 1 of dst, which is factor * width pixels wide.
// factor is 2 to 6; other factors and empty pictures write nothing. Rows outside the band are read
// but never written, so bands may run on several threads.
void XbrzScale(int factor, const uint32_t *src, uint32_t *dst, int width, int height, EXbrzColorFormat format,
               const FXbrzConfig &config, int yFirst, int yLast);

// The older form: colour-only distances and blends (alpha is blended as a fourth channel) and a
// centre direction bias of 4.
void XbrzScaleOld(int factor, const uint32_t *src, uint32_t *dst, int width, int height,
                  const FXbrzOldConfig &config, int yFirst, int yLast);

// The share (in 1/kXbrzWeightScale) of enlarged pixel (row, column) of a factor x factor block that
// a blend kind gives the neighbouring colour, for the block's bottom-right corner; exposed for tests.
enum EXbrzBlendKind
{
	XBK_Corner,
	XBK_Diagonal,
	XBK_Shallow,
	XBK_Steep,
	XBK_SteepAndShallow,
	XBK_Count
};
inline constexpr int kXbrzWeightScale = 259200;
int XbrzBlendWeight(EXbrzBlendKind kind, int factor, int row, int column);
