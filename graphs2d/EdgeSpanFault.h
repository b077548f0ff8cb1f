// Why a 2D view's axis cannot show a span between two edges.
#pragma once

// The two edges are one value, the span is wider than the largest number,
// or finer than the numbers can step across the axis's pixels.
enum class EdgeSpanFault { None, Same, Wider, Finer };
