// The block writer both forms of the hq scalers share: for each of the 256 patterns one function,
// made at compile time from the rule tables, that evaluates the tests its pattern needs and writes
// the N x N block. A form says how it blends and tests (`FHqSseForm`, `FHqPlainForm`).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "framework/upscalers/hqrules.h"

namespace hqrules
{
	template <int N> constexpr const FHqBlockRules<N> &RulesOf()
	{
		if constexpr (N == 2)
			return kHq2xRules;
		else if constexpr (N == 3)
			return kHq3xRules;
		else
			return kHq4xRules;
	}

	// `Context` holds the neighbourhood of one source pixel; `Blend<B>` makes one output `Value`,
	// `StoreRow` writes a block row of them and `Diff(a, b)` tests two neighbours.
	template <class Form> using FHqBlockFn = void (*)(const typename Form::Context &, uint32_t *, ptrdiff_t);

	// The value of block pixel I: the form's blend of its rule, or of the outcome of its test.
	template <int N, int P, int I, class Form>
	inline typename Form::Value HqValue(const typename Form::Context &ctx, const bool (&tests)[4])
	{
		constexpr FHqPixelRule r = RulesOf<N>()[P][I];
		if constexpr (r.Test < 0 || r.Differ == r.Alike)
			return Form::template Blend<r.Alike>(ctx);
		else
			return tests[r.Test] ? Form::template Blend<r.Differ>(ctx) : Form::template Blend<r.Alike>(ctx);
	}

	template <int N, int P, int R, class Form, size_t... C>
	inline void HqEmitRow(const typename Form::Context &ctx, const bool (&tests)[4], uint32_t *dst,
	                      std::index_sequence<C...>)
	{
		Form::StoreRow(dst, HqValue<N, P, R * N + int(C), Form>(ctx, tests)...);
	}

	template <int N, int P, class Form, size_t... R>
	inline void HqEmitAll(const typename Form::Context &ctx, const bool (&tests)[4], uint32_t *dst,
	                      ptrdiff_t pitch, std::index_sequence<R...>)
	{
		(HqEmitRow<N, P, int(R), Form>(ctx, tests, dst + ptrdiff_t(R) * pitch, std::make_index_sequence<N>()),
		 ...);
	}

	// `pitch` is in pixels.
	template <int N, int P, class Form>
	void HqBlock(const typename Form::Context &ctx, uint32_t *dst, ptrdiff_t pitch)
	{
		constexpr int used = TestsUsed<N>(RulesOf<N>(), P);
		bool tests[4] = {};
		if constexpr (used & 1) tests[0] = ctx.Diff(kTestPair[0][0], kTestPair[0][1]);
		if constexpr (used & 2) tests[1] = ctx.Diff(kTestPair[1][0], kTestPair[1][1]);
		if constexpr (used & 4) tests[2] = ctx.Diff(kTestPair[2][0], kTestPair[2][1]);
		if constexpr (used & 8) tests[3] = ctx.Diff(kTestPair[3][0], kTestPair[3][1]);
		HqEmitAll<N, P, Form>(ctx, tests, dst, pitch, std::make_index_sequence<N>());
	}

	template <int N, class Form, size_t... P>
	constexpr std::array<FHqBlockFn<Form>, 256> MakeBlockTable(std::index_sequence<P...>)
	{
		return {&HqBlock<N, int(P), Form>...};
	}

	template <int N, class Form>
	inline constexpr std::array<FHqBlockFn<Form>, 256>
	    kHqBlocks = MakeBlockTable<N, Form>(std::make_index_sequence<256>());
} // namespace hqrules
