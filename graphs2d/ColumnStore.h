// The records of a function curve's pixel columns. A document may hold
// thousands of curves, each with a record for every column of the view (of
// the doubled surface while antialiasing), so they are kept small: f at
// every column edge, shared by the two columns that meet there, as a float
// offset from a base value (edge values serve the drawing and the hit test,
// at pixel precision: each is kept as a float that falls in f's own pixel,
// or one that lies as far beyond the clip as never to be seen);
// half a byte of state a column; and, in a list, the span of each column
// drawn from bounds other than its edge values (the few around extrema and
// poles in the refined mode), in full precision, as the trace shows them.
// Workers fill disjoint columns without a lock, column k writing the edge
// after it (column 0 also the one before it), and publish each column by its
// state byte; the list is guarded by the lock given. A sealed store whose
// columns all share one state (most curves' are all drawn from their edges)
// reads it from an array every such store shares and gives its own back,
// and keeps its edges packed without loss where that takes less room.
#pragma once

#include "graphs2d/PackedEdgeBits.h"
#include "graphs2d/ViewMapping.h"
#include "numerics/Interval.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

class Mutex;

// The columns are all computed afresh before the view has scrolled this
// many pixels along the values since they were: a value further beyond the
// clip than this never comes into view.
constexpr int32_t kValueScrollKept = kPixelClip / 2;

enum ColumnState : int32_t {
    NotComputed = 0,
    // f taken as continuous and monotone across the column: low and high
    // are f at its edges.
    EdgeSampled = 1,
    // f varies inside the column more than its edges show: interval bounds.
    IntervalBounded = 2,
    // A pole or an infinite bound in the column.
    Unbounded = 3,
    // f undefined in (part of) the column.
    Undefined = 4,
    // f jumps inside the column: low is how far the piece from the near
    // edge runs from f there, high how far the piece from the far edge
    // does; nothing is drawn across the gap between them.
    Jumped = 5,
    // The curve's condition after the comma could be neither proven nor
    // refuted in the column: nothing is drawn there.
    Undecided = 6,
};

// One pixel column (or row, index 0 at the bottom for x = f(y)) as it is
// read: what the index gives (the column's parameter) is not kept.
struct ColumnSample {
    double low;   // the span to draw; an exterior interval may leave
    double high;  // low > high, and drawing sorts the two
    int32_t state;
};

class ColumnStore {
public:
    explicit ColumnStore(Mutex& lock) : lock_(lock) {}
    ~ColumnStore();
    ColumnStore(const ColumnStore&) = delete;
    ColumnStore& operator=(const ColumnStore&) = delete;

    // count columns, none computed; the first min(old, new) keep their
    // records when keep is set. False, and no columns, when memory is
    // refused. No worker may run, as for Reset and Shift; none reads.
    bool Allocate(int32_t count, bool keep = false);
    bool Exists() const { return __atomic_load_n(&states_, __ATOMIC_RELAXED) != nullptr; }
    int32_t Count() const { return count_; }
    // Every column not computed. False, and no columns, when a store that
    // shared its states cannot have its own again.
    bool Reset();
    // The value the edges are kept as offsets from, set while no column is
    // computed: one near the view's, so that a float offset holds f to well
    // within a pixel however far the view lies from 0.
    void SetEdgeBase(double base) { base_ = std::isfinite(base) ? base : 0; }
    // The records move s places toward higher indices (lower when s < 0);
    // those left without one are not computed. False, and no columns, as
    // for Reset.
    bool Shift(int32_t s);

    // Column k has been published (its span may still wait for the edge
    // before it). Asked by the parts that compute, or while none runs: not
    // while the store may be sealed.
    bool Computed(int32_t k) const;
    // Publishes column k with f at its edges, each kept in the pixel the
    // mapping gives it on the value axis (rows when valueIsY); its span is
    // those two, the smaller first, unless bounds are given. False, the
    // column left not computed, when memory for the bounds is refused.
    bool Publish(int32_t k, int32_t state, double fa, double fb, const Interval* bounds, const ViewMapping& m,
                 bool valueIsY);
    // Publishes the columns first to last, none published yet, as drawn
    // from their edges, f at edge first + i being f[i]: as Publish does for
    // each, a byte of states at a time.
    void PublishEdgeRange(int32_t first, int32_t last, const double* f, const ViewMapping& m, bool valueIsY);
    // Once every part has ended and no worker publishes: gives back the
    // bound list's spare room, and notes how far the edges of each block of
    // columns reach, for the walks that pass over columns beyond the view.
    // When every column is computed, columns all in one state take it from
    // the shared array, and theirs goes back once no look at it is under
    // way; the edges are packed in their own block where that is smaller,
    // looks waiting the while, in runs that begin at firstRead and every
    // kBlockColumns on, where the drawing mostly begins its reading.
    void Seal(int32_t firstRead = 0);
    // The store reads its states from the shared array.
    bool SharesStates() const { return shared_; }
    // The store reads its edges from their packed form.
    bool PacksEdges() const { return packed_.load(std::memory_order_acquire) != nullptr; }

    // Asks for the memory a walk from column k reads, without waiting for
    // it: at stage 1 what the store's record points to, at stage 2 what
    // that holds points to. A store being packed or changed is not read.
    void Prefetch(int32_t k, int32_t stage) const;
    // The column as drawn and queried; NotComputed until its span is whole.
    ColumnSample At(int32_t k) const;
    ColumnSample operator[](int32_t k) const { return At(k); }
    // f at the near and far edges of column k.
    void EdgeValues(int32_t k, double& near, double& far) const;
    // The state alone, as At gives it, read without the list.
    int32_t StateOf(int32_t k) const;
    // Calls visit(k, sample) for every column whose span is whole, in no
    // particular order, until a call answers false; the columns [first,
    // end) alone when given.
    template <class Visit>
    void ForEachSpan(Visit visit) const
    {
        ForEachSpan(0, count_, visit);
    }
    template <class Visit>
    void ForEachSpan(int32_t first, int32_t end, Visit visit) const
    {
        ForEachSpanReaching(first, end, -INFINITY, INFINITY, visit);
    }
    // The same, leaving out the columns drawn from their edge values whose
    // two edges both lie below lowest or both above highest: a curve beyond
    // the view for most of its columns costs a comparison for each.
    template <class Visit>
    void ForEachSpanReaching(int32_t first, int32_t end, double lowest, double highest, Visit visit) const;

private:
    // Held by every look at the states from outside the parts that
    // compute: the array a seal replaces is given back by the last to end.
    // A settled store's looks are not counted.
    class Look {
    public:
        explicit Look(const ColumnStore& store) : store_(store), counted_(store_.Enter()) {}
        ~Look()
        {
            if (counted_)
                store_.Leave();
        }
        Look(const Look&) = delete;
        Look& operator=(const Look&) = delete;

    private:
        const ColumnStore& store_;
        const bool counted_;
    };

    // The edges kept as the floats they are, or packed (ColumnStore.cpp).
    struct PackedEdges;
    // Reads the edges, each at one step from the one read before it.
    class EdgeReader {
    public:
        explicit EdgeReader(const ColumnStore& store)
            : EdgeReader(store.edges_, store.packed_.load(std::memory_order_acquire))
        {
        }
        EdgeReader(const float* raw, const PackedEdges* packed);
        // A column reads its near edge, which the one before read as its
        // far, and its far edge, the next in the block as a rule.
        float operator()(int32_t e)
        {
            if (!packed_)
                return raw_[e];
            if (e == at_)
                return value_;
            return e == at_ + 1 && e < end_ ? Next() : Packed(e);
        }

    private:
        float Packed(int32_t e);
        // The edge after the last one decoded, in its block.
        float Next()
        {
            ++at_;
            const uint64_t residual = packed_edges::ReadBits(bits_, bit_, width_);
            const int64_t o = packed_edges::Predicted(last_, before_) + packed_edges::Unfolded(residual);
            bit_ += width_;
            before_ = last_;
            last_ = o;
            value_ = packed_edges::FromOrderedBits(o);
            return value_;
        }

        const float* raw_;
        const PackedEdges* packed_;
        const uint8_t* bits_ = nullptr;
        // The last edge decoded (-1 for none) and the end of its block, its
        // value and the ordered bits of it and of the one before it in its
        // block; where the next one's bits start and how many it takes.
        int32_t at_ = -1, end_ = 0;
        float value_ = 0;
        int64_t last_ = 0, before_ = 0;
        uint64_t bit_ = 0;
        uint32_t width_ = 0;
    };

    struct Bound {
        int32_t column;
        int32_t state;
        double low, high;
    };

    // Columns a block of the sealed store's summary and of its packed
    // edges; the first block is lead_ short.
    static constexpr int32_t kBlockColumns = 32;
    int32_t BlockOf(int32_t k) const { return (k + lead_) / kBlockColumns; }
    // Whether the columns [k, the end of its block) all lie below lowest or
    // all above highest, by the summary of a sealed store.
    bool BlockBeyond(int32_t k, double lowest, double highest) const
    {
        const float* b = blocks_ + 2 * BlockOf(k);
        return base_ + b[1] < lowest || base_ + b[0] > highest;
    }
    bool Sealed() const { return sealed_.load(std::memory_order_acquire); }

    // A column's state takes half a byte, the low half for an even column:
    // a ColumnState, with this bit when the span is f at the column's two
    // edges.
    static constexpr uint8_t kEdgeSpan = 0x8;
    static constexpr uint8_t kStateBits = 0x7;

    uint8_t Nibble(int32_t k) const
    {
        const uint8_t* states = __atomic_load_n(&states_, __ATOMIC_ACQUIRE);
        return (__atomic_load_n(&states[k >> 1], __ATOMIC_ACQUIRE) >> ((k & 1) * 4)) & 0xF;
    }
    // A look begins, once the edges are not being packed, and ends; false,
    // and nothing to end, at a settled store.
    bool Enter() const;
    void Leave() const;
    // Gives back the states a seal replaced, unless another did.
    void FreeReplaced() const;
    // Every column is computed; read while no part publishes.
    bool AllComputed() const;
    // Swaps the states for the shared array when the columns are all in one
    // state; under the lock, once sealed and every column computed.
    void ShareStates();
    // The store's own states and float edges again, count_ columns of
    // them, as they read or none computed; false, and no columns, when
    // memory is refused.
    bool Own(bool keep);
    // Gives back the list's spare room; under the lock, once sealed.
    void TrimBounds();
    // Packs the edges in their block where that is smaller, unless a look
    // is under way; under the lock, once sealed.
    void PackEdges();
    // count values packed into out, the first run lead short, and their
    // bytes; 0 when that would not be smaller. And every value of a packed
    // block back.
    static uint32_t Pack(const float* values, int32_t count, int32_t lead, std::vector<uint8_t>& out);
    static void UnpackEdges(const PackedEdges& packed, float* out);
    float Narrow(double v, const ViewMapping& m, bool valueIsY) const;
    // Column k's span from its edges, s its half byte, once the column
    // before it is computed (before) and writes the near edge; false when
    // it has none or both edges lie below lowest or both above highest.
    bool EdgeSpanAt(int32_t k, uint8_t s, bool before, EdgeReader& edges, ColumnSample& sample, double lowest,
                    double highest) const
    {
        if (!(s & kEdgeSpan) || !before)
            return false;
        sample.low = base_ + edges(k);
        sample.high = base_ + edges(k + 1);
        // Not a number compares false and is visited.
        if ((sample.low < lowest && sample.high < lowest) || (sample.low > highest && sample.high > highest))
            return false;
        // Swapped only when in order the wrong way, so that NaN stays put;
        // without a branch, which the curves' slopes would mispredict.
        const double near = sample.low, far = sample.high;
        sample.low = far < near ? far : near;
        sample.high = near > far ? near : far;
        sample.state = s & kStateBits;
        return true;
    }
    void VisitBounds(bool (*visit)(void*, int32_t, const ColumnSample&), void* context) const;
    void DropBounds(int32_t shift);

    Mutex& lock_;
    int32_t count_ = 0;
    // count_ + 1 values: base_ + edges_[k] is f at the near edge of column k;
    // null once packed. Read through an EdgeReader.
    float* edges_ = nullptr;
    std::atomic<const PackedEdges*> packed_{nullptr};
    // Set while the edges are packed: no look begins.
    mutable std::atomic<bool> packing_{false};
    double base_ = 0;
    // Half a byte a column: its ColumnState, and whether its span is the
    // edge values. Read through Nibble: a seal may swap it for the shared
    // array while others look.
    uint8_t* states_ = nullptr;
    // states_ is the shared array, never written nor given back.
    bool shared_ = false;
    // The looks under way, and the arrays a seal replaced while there were.
    mutable std::atomic<int32_t> looks_{0};
    mutable std::atomic<uint8_t*> replacedStates_{nullptr};
    Bound* bounds_ = nullptr;
    int32_t boundCount_ = 0;
    int32_t boundCapacity_ = 0;
    // For each block of columns, the least and the greatest of the edges
    // it reads, NaN when one is not a number; read only once sealed.
    float* blocks_ = nullptr;
    // How far before column 0 the first block would begin, in [0,
    // kBlockColumns); set by the seal.
    int32_t lead_ = 0;
    std::atomic<bool> sealed_{false};
    // Set at the end of a seal that found every column computed: nothing
    // changes the states, the edges or the list until the next allocation,
    // reset or scroll, when no look is under way, so a look is not counted
    // and reads the list without the lock. The workers drawing the view's
    // strips look at each curve at once, and met on the count and the lock.
    std::atomic<bool> settled_{false};
};

template <class Visit>
void ColumnStore::ForEachSpanReaching(int32_t first, int32_t end, double lowest, double highest, Visit visit) const
{
    const Look look(*this);
    EdgeReader edges(*this);
    ColumnSample sample;
    first = first < 0 ? 0 : first;
    end = end > count_ ? count_ : end;
    // The state of the column before, as the last look read it.
    bool before = first == 0 || (first < end && Computed(first - 1));
    const bool sealed = Sealed() && (lowest > -INFINITY || highest < INFINITY);
    for (int32_t k = first; k < end; ++k) {
        // A block beyond one end is passed over at once.
        if (sealed && (k == first || (k + lead_) % kBlockColumns == 0) && BlockBeyond(k, lowest, highest)) {
            k = std::min(end, (BlockOf(k) + 1) * kBlockColumns - lead_) - 1;
            before = Computed(k);
            continue;
        }
        const uint8_t s = Nibble(k);
        const bool spans = EdgeSpanAt(k, s, before, edges, sample, lowest, highest);
        before = s != NotComputed;
        if (spans && !visit(k, sample))
            return;
    }
    auto inRange = [&](int32_t k, const ColumnSample& s) { return k < first || k >= end || visit(k, s); };
    VisitBounds([](void* v, int32_t k, const ColumnSample& s) { return (*static_cast<decltype(inRange)*>(v))(k, s); },
                &inRange);
}
