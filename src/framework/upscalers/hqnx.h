// The plain form of the hq2x, hq3x and hq4x scalers: full 32-bit colours, alpha blended like any
// other byte but ignored by the difference test, and the image border repeated. They share their
// rule tables with the SSE form (hqnxsse.h).
#pragma once

#include <cstdint>

// 2^24 entries, (Y << 16) + ((U + 128) << 8) + (V + 128) for every 24-bit colour; null until
// HqnxInitYUVTable builds it.
extern int32_t *HqnxYuvTable;
void HqnxInitYUVTable();

// 1 when two colours differ by more than Y 48, U 7 or V 6; alpha plays no part.
int HqnxDiff(uint32_t a, uint32_t b);

// Blends of whole colours, each byte separately, truncated.
uint32_t HqnxBlend31(uint32_t a, uint32_t b);                               // (3a + b) / 4
uint32_t HqnxBlend211(uint32_t a, uint32_t b, uint32_t c);                  // (2a + b + c) / 4
uint32_t HqnxBlend611(uint32_t a, uint32_t b, uint32_t c);                  // (6a + b + c) / 8
uint32_t HqnxBlend277(uint32_t a, uint32_t b, uint32_t c);                  // (2a + 7b + 7c) / 16
uint32_t HqnxBlendWeighted(uint32_t a, uint32_t w, uint32_t c, uint32_t s); // (w a + c) / 2^s, w + 1 = 2^s

// The names the 3x and 4x scalers' blends go by.
uint32_t HqBlend2(uint32_t c1, uint32_t w1, uint32_t c2, uint32_t w2, uint32_t shift);
uint32_t HqBlend2One(uint32_t c1, uint32_t w1, uint32_t c2, uint32_t shift);
uint32_t HqBlend211(uint32_t c1, uint32_t c2, uint32_t c3);
uint32_t HqBlend277(uint32_t c1, uint32_t c2, uint32_t c3);
uint32_t HqBlend521(uint32_t c1, uint32_t c2, uint32_t c3);
uint32_t HqBlend611(uint32_t c1, uint32_t c2, uint32_t c3);
int HqYuvDiff(uint32_t c1, uint32_t c2);

// Scale width x height colours into N width x N height; source row j starts j x srcPitch bytes
// in, output row r at r x dstPitch. The YUV table must be built.
void Hq2xScale(const uint32_t *src, uint32_t *dst, int width, int height);
void Hq2xScaleWithPitch(const uint32_t *src, uint32_t srcPitch, uint32_t *dst, uint32_t dstPitch, int width,
                        int height);
void Hq3xScale(const uint32_t *src, uint32_t *dst, int width, int height);
void Hq3xScalePitched(const uint32_t *src, uint32_t srcPitch, uint32_t *dst, uint32_t dstPitch, int width,
                      int height);
void Hq4xScale(const uint32_t *src, uint32_t *dst, int width, int height);
void Hq4xScalePitched(const uint32_t *src, uint32_t srcPitch, uint32_t *dst, uint32_t dstPitch, int width,
                      int height);
