#include "graphs2d/ColumnStore.h"

#include "CoreUtilities/MemoryBudget.h"
#include "CoreUtilities/Mutex.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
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

}  // namespace

ColumnStore::~ColumnStore()
{
    BudgetFree(edges_);
    if (!shared_)
        BudgetFree(states_);
    BudgetFree(replaced_.exchange(nullptr));
    BudgetFree(bounds_);
    BudgetFree(blocks_);
}

void ColumnStore::FreeReplaced() const
{
    BudgetFree(replaced_.exchange(nullptr));
}

bool ColumnStore::OwnStates(bool keep)
{
    // Nobody looks: what a seal replaced goes now.
    FreeReplaced();
    if (!shared_)
        return true;
    auto* own = static_cast<uint8_t*>(BudgetMalloc(StateBytes(count_), !keep));
    if (own && keep)
        std::memcpy(own, states_, StateBytes(count_));
    states_ = own;
    shared_ = false;
    if (own)
        return true;
    BudgetFree(edges_);
    edges_ = nullptr;
    count_ = 0;
    return false;
}

bool ColumnStore::Allocate(int32_t count, bool keep)
{
    sealed_.store(false, std::memory_order_relaxed);
    FreeReplaced();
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
    if (!shared_)
        BudgetFree(oldStates);
    shared_ = false;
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
    {
        MutexLock hold(lock_);
        boundCount_ = 0;
    }
    if (!states_)
        return true;
    const bool shared = shared_;
    if (!OwnStates(false))
        return false;
    if (!shared)
        std::memset(states_, 0, StateBytes(count_));
    return true;
}

bool ColumnStore::Shift(int32_t s)
{
    if (!states_ || s == 0)
        return true;
    sealed_.store(false, std::memory_order_relaxed);
    const int32_t n = count_;
    if (s >= n || s <= -n)
        return Reset();
    if (!OwnStates(true)) {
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

float ColumnStore::Narrow(double v, const ViewMapping& m, bool valueIsY) const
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
    auto pixel = [&](double value) { return valueIsY ? m.YToPixel(value) : m.XToPixel(value); };
    const int32_t own = pixel(v);
    if (own > kPixelClip + kValueScrollKept || own < -kPixelClip - kValueScrollKept)
        return kept;
    if (pixel(base_ + kept) != own) {
        const float beside = std::nextafter(kept, offset > kept ? FLT_MAX : -FLT_MAX);
        if (pixel(base_ + beside) == own)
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

ColumnSample ColumnStore::At(int32_t k) const
{
    ColumnSample sample{NAN, NAN, NotComputed};
    if (!Exists() || k < 0 || k >= count_)
        return sample;
    const Look look(*this);
    const uint8_t s = Nibble(k);
    if (s & kEdgeSpan) {
        EdgeSpanAt(k, s, k == 0 || Computed(k - 1), sample, -INFINITY, INFINITY);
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

void ColumnStore::Seal()
{
    MutexLock hold(lock_);
    // The last two parts may both find the store complete.
    if (sealed_.load(std::memory_order_relaxed) || !states_)
        return;
    const int32_t blocks = (count_ + kBlockColumns - 1) / kBlockColumns;
    if (!blocks_)
        blocks_ = static_cast<float*>(BudgetMalloc(static_cast<uint32_t>(blocks) * 2 * sizeof(float), false));
    if (blocks_) {
        for (int32_t b = 0; b < blocks; ++b) {
            // Column k reads the edges k and k + 1.
            const int32_t from = b * kBlockColumns, to = std::min(count_, from + kBlockColumns);
            float low = edges_[from], high = low;
            for (int32_t e = from; e <= to && !std::isnan(low); ++e) {
                low = std::isnan(edges_[e]) ? NAN : std::min(low, edges_[e]);
                high = std::max(high, edges_[e]);
            }
            blocks_[2 * b] = low;
            blocks_[2 * b + 1] = std::isnan(low) ? NAN : high;
        }
        sealed_.store(true, std::memory_order_release);
    }
    ShareStates();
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
    // Looks that began before the swap may still read the store's own
    // array: the last of them gives it back, or the seal when none is left.
    __atomic_store_n(&states_, const_cast<uint8_t*>(shared), __ATOMIC_SEQ_CST);
    shared_ = true;
    replaced_.store(own);
    if (looks_.load() == 0)
        FreeReplaced();
}

void ColumnStore::VisitBounds(bool (*visit)(void*, int32_t, const ColumnSample&), void* context) const
{
    MutexLock hold(lock_);
    for (int32_t i = 0; i < boundCount_; ++i) {
        const Bound& b = bounds_[i];
        if (!visit(context, b.column, {b.low, b.high, b.state}))
            return;
    }
}
