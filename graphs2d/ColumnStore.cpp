#include "graphs2d/ColumnStore.h"

#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/Mutex.h"
#include "graphs2d/PackedEdgeBits.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <thread>
#include <utility>

namespace {

uint32_t StateBytes(int32_t count)
{
    return static_cast<uint32_t>(count + 1) / 2;
}

int32_t NibbleShift(int32_t k)
{
    return (k & 1) * 4;
}

// Plain access, for when no worker runs.
uint8_t GetNibble(const uint8_t* states, int32_t k)
{
    return (states[k >> 1] >> NibbleShift(k)) & 0xF;
}

void SetNibble(uint8_t* states, int32_t k, uint8_t value)
{
    uint8_t& b = states[k >> 1];
    b = static_cast<uint8_t>((b & ~(0xF << NibbleShift(k))) | (value << NibbleShift(k)));
}

// The states of as many columns as the widest view holds, all in one state:
// made for a state at its first use and kept for the process, each store
// of one state reading the same.
constexpr int32_t kSharedStateColumns = 1 << 16;

const uint8_t* SharedStates(uint8_t nibble)
{
    static std::atomic<uint8_t*> made[16] = {};
    uint8_t* states = made[nibble].load(std::memory_order_acquire);
    if (states)
        return states;
    auto* fresh = new (std::nothrow) uint8_t[StateBytes(kSharedStateColumns)];
    if (!fresh)
        return nullptr;
    std::memset(fresh, nibble | nibble << 4, StateBytes(kSharedStateColumns));
    if (!made[nibble].compare_exchange_strong(states, fresh, std::memory_order_acq_rel))
        delete[] fresh;
    return made[nibble].load(std::memory_order_acquire);
}

// A block's header: its first value's bits, and where its residuals start
// in the stream, in bits, beside how many bits each takes.
constexpr uint32_t kOffsetBits = 26;
constexpr uint32_t kOffsetMask = (1u << kOffsetBits) - 1;

}  // namespace

// The edges in blocks of kBlockColumns values, the first block short by
// lead values so that the others begin where the drawing's reading does,
// each block its first value
// and, for the others, how far their ordered bits lie from the prediction,
// folded and written in as many bits as the block's largest needs. After
// the record: two words of header a block, then the bits and eight bytes
// that the last read may reach.
struct ColumnStore::PackedEdges {
    int32_t count;
    int32_t blockCount;
    int32_t lead;

    const uint32_t* Headers() const { return reinterpret_cast<const uint32_t*>(this + 1); }
    const uint8_t* Bits() const { return reinterpret_cast<const uint8_t*>(Headers() + 2 * blockCount); }
};

uint32_t ColumnStore::Pack(const float* values, int32_t count, int32_t lead, std::vector<uint8_t>& out)
{
    const int32_t blocks = (count + lead + kBlockColumns - 1) / kBlockColumns;
    // Written in one pass, a block at a time, into room for the widest
    // residuals (36 bits), and kept only where the whole comes out smaller.
    const uint64_t room = sizeof(PackedEdges) + 8 * static_cast<uint64_t>(blocks) +
                          (36 * static_cast<uint64_t>(count) + 7) / 8 + 16;
    if (out.size() < room)
        out.resize(room);
    auto* packed = reinterpret_cast<PackedEdges*>(out.data());
    packed->count = count;
    packed->blockCount = blocks;
    packed->lead = lead;
    auto* headers = const_cast<uint32_t*>(packed->Headers());
    auto* bits = const_cast<uint8_t*>(packed->Bits());
    // The stream is written a whole word at a time, from a word of bits
    // gathered: a write of each residual into the word the last one wrote
    // waits for that write.
    uint64_t at = 0, word = 0;
    uint64_t residuals[kBlockColumns];
    for (int32_t b = 0; b < blocks; ++b) {
        const int32_t from = std::max(0, b * kBlockColumns - lead);
        const int32_t n = std::min(count, (b + 1) * kBlockColumns - lead) - from;
        // Each value's residual, folded: the largest decides the block's
        // width. A block's first value has none.
        int64_t last = packed_edges::OrderedBits(values[from]), before = last;
        uint64_t any = 0;
        for (int32_t i = 1; i < n; ++i) {
            const int64_t o = packed_edges::OrderedBits(values[from + i]);
            residuals[i] = packed_edges::Folded(o - packed_edges::Predicted(last, before));
            any |= residuals[i];
            before = last;
            last = o;
        }
        const uint32_t width = packed_edges::BitLength(any);
        if (at + uint64_t{width} * static_cast<uint64_t>(n - 1) > kOffsetMask)
            return 0;
        std::memcpy(&headers[2 * b], &values[from], sizeof(float));
        headers[2 * b + 1] = static_cast<uint32_t>(at) | width << kOffsetBits;
        if (width == 0)
            continue;
        for (int32_t i = 1; i < n; ++i) {
            const uint64_t z = residuals[i];
            const uint32_t used = at % 64;
            word |= z << used;
            at += width;
            if (used + width >= 64) {
                std::memcpy(bits + (at / 64 - 1) * 8, &word, sizeof word);
                word = used + width > 64 ? z >> (64 - used) : 0;
            }
        }
    }
    // The last word, and the eight bytes the last read may reach, zero
    // beyond the stream.
    std::memcpy(bits + at / 64 * 8, &word, sizeof word);
    std::memset(bits + at / 64 * 8 + 8, 0, 8);
    const uint64_t bytes = sizeof(PackedEdges) + 8 * static_cast<uint64_t>(blocks) + (at + 7) / 8 + 8;
    if (bytes >= static_cast<uint64_t>(count) * sizeof(float))
        return 0;
    return static_cast<uint32_t>(bytes);
}

void ColumnStore::UnpackEdges(const PackedEdges& packed, float* out)
{
    EdgeReader reader(nullptr, &packed);
    for (int32_t e = 0; e < packed.count; ++e)
        out[e] = reader(e);
}

ColumnStore::EdgeReader::EdgeReader(const float* raw, const PackedEdges* packed) : raw_(raw), packed_(packed)
{
    if (packed_)
        bits_ = packed_->Bits();
}

float ColumnStore::EdgeReader::Packed(int32_t e)
{
    const int32_t lead = packed_->lead;
    const int32_t block = (e + lead) / kBlockColumns;
    // Back, or into another block: from that block's first value.
    if (at_ < 0 || at_ > e || (at_ + lead) / kBlockColumns != block) {
        const uint32_t* header = packed_->Headers() + 2 * block;
        std::memcpy(&value_, &header[0], sizeof value_);
        last_ = before_ = packed_edges::OrderedBits(value_);
        bit_ = header[1] & kOffsetMask;
        width_ = header[1] >> kOffsetBits;
        at_ = std::max(0, block * kBlockColumns - lead);
        end_ = (block + 1) * kBlockColumns - lead;
    }
    while (at_ < e)
        Next();
    return value_;
}

void ColumnStore::Prefetch(int32_t k, int32_t stage) const
{
    // Only a settled store keeps its blocks and packed edges where they are.
    if (!settled_.load(std::memory_order_acquire) || k >= count_)
        return;
    k = std::max(k, 0);
    const int32_t block = BlockOf(k);
    const PackedEdges* packed = packed_.load(std::memory_order_acquire);
    if (stage == 1) {
        __builtin_prefetch(blocks_ + 2 * block);
        if (packed) {
            __builtin_prefetch(packed);
            __builtin_prefetch(packed->Headers() + 2 * block);
        }
        return;
    }
    // The block's bits, from its first to its last (a prefetch past the
    // stream's end does not fault).
    if (packed && k + 1 < packed->count) {
        const uint32_t header = packed->Headers()[2 * block + 1];
        const uint64_t from = header & kOffsetMask, width = header >> kOffsetBits;
        __builtin_prefetch(packed->Bits() + from / 8);
        __builtin_prefetch(packed->Bits() + (from + width * kBlockColumns) / 8);
    }
}

ColumnStore::~ColumnStore()
{
    FreeReplaced();
    if (const PackedEdges* packed = packed_.load(std::memory_order_relaxed))
        BudgetFree(const_cast<PackedEdges*>(packed));
    else
        BudgetFree(edges_);
    if (!shared_)
        BudgetFree(states_);
    BudgetFree(bounds_);
    BudgetFree(blocks_);
}

void ColumnStore::FreeReplaced() const
{
    BudgetFree(replacedStates_.exchange(nullptr));
}

bool ColumnStore::Enter() const
{
    if (settled_.load(std::memory_order_acquire))
        return false;
    for (;;) {
        looks_.fetch_add(1);
        // Either the seal sees this look and does not pack, or this look
        // sees the packing and waits for it.
        if (!packing_.load())
            return true;
        Leave();
        while (packing_.load())
            std::this_thread::yield();
    }
}

void ColumnStore::Leave() const
{
    if (looks_.fetch_sub(1) == 1)
        FreeReplaced();
}

bool ColumnStore::Own(bool keep)
{
    // Nobody looks: what a seal replaced goes now.
    FreeReplaced();
    const PackedEdges* packed = packed_.load(std::memory_order_relaxed);
    if (!shared_ && !packed)
        return true;
    auto* states = shared_ ? static_cast<uint8_t*>(BudgetMalloc(StateBytes(count_), !keep)) : states_;
    auto* edges = packed ? static_cast<float*>(BudgetMalloc(static_cast<uint32_t>(count_ + 1) * sizeof(float), false))
                         : edges_;
    const bool made = states && edges;
    if (made && shared_ && keep)
        std::memcpy(states, states_, StateBytes(count_));
    if (made && packed && keep)
        UnpackEdges(*packed, edges);
    if (!made) {
        // Neither the store's own nor the new ones stay: no columns.
        BudgetFree(states);
        BudgetFree(edges);
        if (!shared_)
            BudgetFree(states_);
        if (!packed)
            BudgetFree(edges_);
        states = nullptr;
        edges = nullptr;
        count_ = 0;
    }
    BudgetFree(const_cast<PackedEdges*>(packed));
    packed_.store(nullptr, std::memory_order_relaxed);
    states_ = states;
    edges_ = edges;
    shared_ = false;
    return made;
}

bool ColumnStore::Allocate(int32_t count, bool keep)
{
    sealed_.store(false, std::memory_order_relaxed);
    settled_.store(false, std::memory_order_relaxed);
    // Kept columns are read as floats; a store that cannot have its own
    // again keeps none.
    Own(keep);
    BudgetFree(blocks_);
    blocks_ = nullptr;
    float* oldEdges = edges_;
    uint8_t* oldStates = states_;
    const int32_t oldCount = count_;
    edges_ = nullptr;
    states_ = nullptr;
    count_ = 0;
    bool made = count <= 0;
    if (count > 0) {
        edges_ = static_cast<float*>(BudgetMalloc(static_cast<uint32_t>(count + 1) * sizeof(float), false));
        states_ = static_cast<uint8_t*>(BudgetMalloc(StateBytes(count), true));
        made = edges_ && states_;
        if (!made) {
            BudgetFree(edges_);
            BudgetFree(states_);
            edges_ = nullptr;
            states_ = nullptr;
        }
    }
    const int32_t kept = made && keep && oldStates ? std::min(oldCount, count) : 0;
    if (kept > 0) {
        std::memcpy(edges_, oldEdges, static_cast<size_t>(kept + 1) * sizeof(float));
        for (int32_t k = 0; k < kept; ++k)
            SetNibble(states_, k, GetNibble(oldStates, k));
    }
    if (made)
        count_ = std::max(count, 0);
    BudgetFree(oldEdges);
    BudgetFree(oldStates);
    // A list entry beyond the kept columns goes with them.
    MutexLock hold(lock_);
    int32_t n = 0;
    for (int32_t i = 0; i < boundCount_; ++i) {
        if (bounds_[i].column < kept)
            bounds_[n++] = bounds_[i];
    }
    boundCount_ = n;
    return made;
}

bool ColumnStore::Reset()
{
    sealed_.store(false, std::memory_order_relaxed);
    settled_.store(false, std::memory_order_relaxed);
    {
        MutexLock hold(lock_);
        boundCount_ = 0;
    }
    if (!states_)
        return true;
    if (!Own(false))
        return false;
    std::memset(states_, 0, StateBytes(count_));
    return true;
}

bool ColumnStore::Shift(int32_t s)
{
    if (!states_ || s == 0)
        return true;
    sealed_.store(false, std::memory_order_relaxed);
    settled_.store(false, std::memory_order_relaxed);
    const int32_t n = count_;
    if (s >= n || s <= -n)
        return Reset();
    if (!Own(true)) {
        DropBounds(0);
        return false;
    }
    // The edges move with the columns: the one after the last kept column
    // comes too.
    if (s > 0) {
        std::memmove(edges_ + s, edges_, static_cast<size_t>(n - s + 1) * sizeof(float));
        for (int32_t k = n - 1; k >= 0; --k)
            SetNibble(states_, k, k >= s ? GetNibble(states_, k - s) : static_cast<uint8_t>(NotComputed));
    } else {
        std::memmove(edges_, edges_ - s, static_cast<size_t>(n + s + 1) * sizeof(float));
        for (int32_t k = 0; k < n; ++k)
            SetNibble(states_, k, k < n + s ? GetNibble(states_, k - s) : static_cast<uint8_t>(NotComputed));
    }
    DropBounds(s);
    return true;
}

void ColumnStore::DropBounds(int32_t shift)
{
    MutexLock hold(lock_);
    int32_t n = 0;
    for (int32_t i = 0; i < boundCount_; ++i) {
        Bound b = bounds_[i];
        b.column += shift;
        if (b.column >= 0 && b.column < count_)
            bounds_[n++] = b;
    }
    boundCount_ = n;
}

bool ColumnStore::Computed(int32_t k) const
{
    return Nibble(k) != NotComputed;
}

// Inline in the loops that publish a column's edge each.
inline __attribute__((always_inline)) float ColumnStore::Narrow(double v, const ViewMapping& m, bool valueIsY) const
{
    const double offset = v - base_;
    // A finite value stays finite: an infinite one means a pole to the
    // status and the hit test.
    if (std::isfinite(v) && !(std::fabs(offset) <= FLT_MAX))
        return std::copysign(FLT_MAX, static_cast<float>(offset));
    float kept = static_cast<float>(offset);
    if (!std::isfinite(v))
        return kept;
    // The nearest float may round across a pixel edge that f lies next to;
    // the float beside it on f's side then lies in f's pixel. Unclipped, so
    // that a value beyond the view keeps its pixel when a scroll brings it in.
    // The pixels as the mapping takes them (YToPixel, XToPixel), kept as
    // the doubles they are floored from: a float lies in f's pixel exactly
    // when it maps between that pixel and the next.
    const double scale = valueIsY ? m.scaleY : m.scaleX;
    const double origin = valueIsY ? m.originY : m.originX;
    const auto at = [&](double value) { return scale * value + origin + 0.5; };
    // f's pixel within the reach of a scroll, not a number failing, and
    // then floored by truncation.
    constexpr double kReach = kPixelClip + kValueScrollKept;
    const double mapped = at(v);
    if (!(mapped >= -kReach && mapped < kReach + 1))
        return kept;
    const double own = ViewMapping::FloorToPixel(mapped);
    const auto inOwn = [&](float f) {
        const double mapped = at(base_ + f);
        return mapped >= own && mapped < own + 1;
    };
    if (!inOwn(kept)) {
        const float beside = std::nextafter(kept, offset > kept ? FLT_MAX : -FLT_MAX);
        if (inOwn(beside))
            kept = beside;
    }
    return kept;
}

bool ColumnStore::Publish(int32_t k, int32_t state, double fa, double fb, const Interval* bounds, const ViewMapping& m,
                          bool valueIsY)
{
    if (k == 0)
        edges_[0] = Narrow(fa, m, valueIsY);
    edges_[k + 1] = Narrow(fb, m, valueIsY);
    if (bounds) {
        MutexLock hold(lock_);
        if (boundCount_ == boundCapacity_) {
            const int32_t capacity = std::max(4, 2 * boundCapacity_);
            auto* grown = static_cast<Bound*>(BudgetMalloc(static_cast<uint32_t>(capacity) * sizeof(Bound), false));
            if (!grown)
                return false;
            if (boundCount_ > 0)
                std::memcpy(grown, bounds_, static_cast<size_t>(boundCount_) * sizeof(Bound));
            BudgetFree(bounds_);
            bounds_ = grown;
            boundCapacity_ = capacity;
        }
        bounds_[boundCount_++] = {k, state, bounds->lo, bounds->hi};
    }
    // The neighbour sharing the byte may be published by another worker.
    const uint8_t nibble = static_cast<uint8_t>(state | (bounds ? 0 : kEdgeSpan));
    __atomic_fetch_or(&states_[k >> 1], static_cast<uint8_t>(nibble << NibbleShift(k)), __ATOMIC_RELEASE);
    return true;
}

void ColumnStore::PublishEdgeRange(int32_t first, int32_t last, const double* f, const ViewMapping& m, bool valueIsY)
{
    if (first > last)
        return;
    if (first == 0)
        edges_[0] = Narrow(f[0], m, valueIsY);
    for (int32_t k = first; k <= last; ++k)
        edges_[k + 1] = Narrow(f[k - first + 1], m, valueIsY);
    const uint8_t nibble = EdgeSampled | kEdgeSpan;
    int32_t k = first;
    // A byte shared with a column beyond the range takes its half alone:
    // another worker may publish the other.
    if (k & 1) {
        __atomic_fetch_or(&states_[k >> 1], static_cast<uint8_t>(nibble << 4), __ATOMIC_RELEASE);
        ++k;
    }
    for (; k < last; k += 2)
        __atomic_store_n(&states_[k >> 1], static_cast<uint8_t>(nibble | nibble << 4), __ATOMIC_RELEASE);
    if (k == last)
        __atomic_fetch_or(&states_[k >> 1], nibble, __ATOMIC_RELEASE);
}

int32_t ColumnStore::StateOf(int32_t k) const
{
    if (!Exists() || k < 0 || k >= count_)
        return NotComputed;
    const Look look(*this);
    // A column drawn from bounds is in the list before its state is set.
    const uint8_t s = Nibble(k);
    if ((s & kEdgeSpan) && k > 0 && !Computed(k - 1))
        return NotComputed;
    return s & kStateBits;
}

void ColumnStore::EdgeValues(int32_t k, double& near, double& far) const
{
    const Look look(*this);
    EdgeReader edges(*this);
    near = base_ + edges(k);
    far = base_ + edges(k + 1);
}

ColumnSample ColumnStore::At(int32_t k) const
{
    ColumnSample sample{NAN, NAN, NotComputed};
    if (!Exists() || k < 0 || k >= count_)
        return sample;
    const Look look(*this);
    const uint8_t s = Nibble(k);
    if (s & kEdgeSpan) {
        EdgeReader edges(*this);
        EdgeSpanAt(k, s, k == 0 || Computed(k - 1), edges, sample, -INFINITY, INFINITY);
        return sample;
    }
    if (!Computed(k))
        return sample;
    MutexLock hold(lock_);
    for (int32_t i = 0; i < boundCount_; ++i) {
        if (bounds_[i].column == k)
            return {bounds_[i].low, bounds_[i].high, bounds_[i].state};
    }
    return sample;
}

void ColumnStore::Seal(int32_t firstRead)
{
    MutexLock hold(lock_);
    // The last two parts may both find the store complete.
    if (sealed_.load(std::memory_order_relaxed) || !states_)
        return;
    // A column left not computed (its memory refused) is computed at the
    // next start, into the store's own states and floats.
    const bool complete = AllComputed();
    lead_ = (kBlockColumns - firstRead % kBlockColumns) % kBlockColumns;
    const int32_t blocks = (count_ + lead_ + kBlockColumns - 1) / kBlockColumns;
    // Room for the blocks of any lead: a later seal may take another.
    if (!blocks_) {
        const uint32_t room = static_cast<uint32_t>(count_ + 2 * kBlockColumns - 2) / kBlockColumns;
        blocks_ = static_cast<float*>(BudgetMalloc(room * 2 * sizeof(float), false));
    }
    if (blocks_) {
        for (int32_t b = 0; b < blocks; ++b) {
            // Column k reads the edges k and k + 1. An edge no column wrote
            // holds whatever the memory held, and the columns the next start
            // computes come after the seal: a store not complete has no
            // block beyond the view.
            const int32_t from = std::max(0, b * kBlockColumns - lead_);
            const int32_t to = std::min(count_, (b + 1) * kBlockColumns - lead_);
            float low = complete ? edges_[from] : NAN, high = low;
            for (int32_t e = from; e <= to && !std::isnan(low); ++e) {
                low = std::isnan(edges_[e]) ? NAN : std::min(low, edges_[e]);
                high = std::max(high, edges_[e]);
            }
            blocks_[2 * b] = low;
            blocks_[2 * b + 1] = std::isnan(low) ? NAN : high;
        }
        sealed_.store(true, std::memory_order_release);
    }
    if (complete) {
        ShareStates();
        PackEdges();
    }
    // Looks that began before the swaps may still read what they replace:
    // the last of them gives it back, or the seal when none is left.
    if (looks_.load() == 0)
        FreeReplaced();
    TrimBounds();
    settled_.store(complete && sealed_.load(std::memory_order_relaxed), std::memory_order_release);
}

void ColumnStore::TrimBounds()
{
    if (boundCount_ == boundCapacity_)
        return;
    Bound* kept = nullptr;
    if (boundCount_ > 0) {
        kept = static_cast<Bound*>(BudgetMalloc(static_cast<uint32_t>(boundCount_) * sizeof(Bound), false));
        if (!kept)
            return;
        std::memcpy(kept, bounds_, static_cast<size_t>(boundCount_) * sizeof(Bound));
    }
    BudgetFree(bounds_);
    bounds_ = kept;
    boundCapacity_ = boundCount_;
}

bool ColumnStore::AllComputed() const
{
    // Eight bytes at a time: each half byte folded onto its low bit.
    constexpr uint64_t kLowBits = 0x1111111111111111ull;
    const uint32_t whole = static_cast<uint32_t>(count_) / 2;
    uint32_t b = 0;
    for (; b + 8 <= whole; b += 8) {
        uint64_t word;
        std::memcpy(&word, states_ + b, sizeof word);
        word |= word >> 2;
        word |= word >> 1;
        if ((word & kLowBits) != kLowBits)
            return false;
    }
    for (int32_t k = static_cast<int32_t>(2 * b); k < count_; ++k) {
        if (GetNibble(states_, k) == NotComputed)
            return false;
    }
    return true;
}

void ColumnStore::ShareStates()
{
    if (shared_ || count_ <= 0 || count_ > kSharedStateColumns)
        return;
    const uint8_t first = GetNibble(states_, 0);
    // Whole bytes compared, the last one's halves alone when the count is odd.
    const uint8_t both = static_cast<uint8_t>(first | first << 4);
    const uint32_t whole = static_cast<uint32_t>(count_) / 2;
    for (uint32_t b = 0; b < whole; ++b) {
        if (states_[b] != both)
            return;
    }
    if ((count_ & 1) && GetNibble(states_, count_ - 1) != first)
        return;
    const uint8_t* shared = SharedStates(first);
    if (!shared)
        return;
    uint8_t* own = states_;
    __atomic_store_n(&states_, const_cast<uint8_t*>(shared), __ATOMIC_SEQ_CST);
    shared_ = true;
    replacedStates_.store(own);
}

void ColumnStore::PackEdges()
{
    if (packed_.load(std::memory_order_relaxed) || !edges_)
        return;
    // Packed aside first: the looks wait only for the copy.
    thread_local std::vector<uint8_t> packed;
    const uint32_t bytes = Pack(edges_, count_ + 1, lead_, packed);
    if (!bytes)
        return;
    packing_.store(true);
    // A look under way reads the floats: they stay.
    if (looks_.load() == 0) {
        std::memcpy(edges_, packed.data(), bytes);
        packed_.store(static_cast<const PackedEdges*>(BudgetShrink(edges_, bytes)));
        edges_ = nullptr;
    }
    packing_.store(false);
}

void ColumnStore::VisitBounds(bool (*visit)(void*, int32_t, const ColumnSample&), void* context) const
{
    std::optional<MutexLock> hold;
    if (!settled_.load(std::memory_order_acquire))
        hold.emplace(lock_);
    for (int32_t i = 0; i < boundCount_; ++i) {
        const Bound& b = bounds_[i];
        if (!visit(context, b.column, {b.low, b.high, b.state}))
            return;
    }
}
