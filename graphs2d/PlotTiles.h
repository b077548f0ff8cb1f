// The view's picture of many plots is kept in tiles of drawing columns: a
// plot drawn once notes the rows it covers in each tile, and a picture made
// again over the same paper draws only the rows of the tiles that the plots
// added or taken away covered, and there only the plots that reach them.
#pragma once

#include <algorithm>
#include <cstdint>

// Drawing columns a tile: 16 screen columns of a doubled drawing.
constexpr int32_t kPlotTileColumns = 32;

// The rows [top, bottom) of a tile, none when top >= bottom.
struct TileRows {
    int16_t top = INT16_MAX;
    int16_t bottom = INT16_MIN;

    bool Empty() const { return top >= bottom; }
    void Add(int32_t from, int32_t to)
    {
        top = static_cast<int16_t>(std::min<int32_t>(top, from));
        bottom = static_cast<int16_t>(std::max<int32_t>(bottom, to));
    }
    void Add(const TileRows& rows)
    {
        if (!rows.Empty())
            Add(rows.top, rows.bottom);
    }
    bool Meets(const TileRows& rows) const
    {
        return !Empty() && !rows.Empty() && top < rows.bottom && rows.top < bottom;
    }
};

// How a plot draws onto a surface by tiles, tile t holding the drawing
// columns from t * kPlotTileColumns on: only the rows draw[t] of each tile
// (every row when draw is null; a tile without rows is not even read), and
// the rows each box of the plot covers, drawn or not, added to reach[t]
// when reach is given. A surface without pixels (a null base) is only
// measured.
struct PlotTiles {
    const TileRows* draw = nullptr;
    TileRows* reach = nullptr;
};
