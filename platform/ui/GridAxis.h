#pragma once
// One direction of a grid, without widgets: the sizes of its cells, how many
// of them lead as fixed cells, which scrolled cell is shown first, and where
// the cells lie in a view of some extent. The grid keeps one for its columns
// and one for its rows.
//
// Pixels: each cell is followed by a grid line of one pixel, which belongs to
// it (a cell of size s covers s + 1 pixels). The fixed cells come first, then
// the scrolled ones from First() on. A slot is a cell's place among the shown
// ones: slot s < Fixed() is cell s, slot s >= Fixed() is cell First() + s -
// Fixed(). A cell is shown when it begins inside the extent.
//
// Layout(extent) computes the positions; every query below it answers for the
// last Layout, so call it after changing a size, the count, the fixed count,
// First or the extent.

#include <algorithm>
#include <array>
#include <vector>

class TGridAxis {
public:
    // Slots first..last, both included; empty when last < first.
    struct SlotRange {
        int first = 0, last = -1;
        bool Empty() const { return last < first; }
        bool operator==(const SlotRange&) const = default;
    };

    TGridAxis(int count, int size) : sizes_(static_cast<size_t>(count), size) {}

    int Count() const { return static_cast<int>(sizes_.size()); }
    // Cells beyond the old count get `size`.
    void SetCount(int count, int size) { sizes_.resize(static_cast<size_t>(count), size); }
    int Size(int i) const { return sizes_[static_cast<size_t>(i)]; }
    void SetSize(int i, int size) { sizes_[static_cast<size_t>(i)] = size; }
    void Fill(int size) { std::fill(sizes_.begin(), sizes_.end(), size); }
    int Fixed() const { return fixed_; }
    void SetFixed(int fixed) { fixed_ = fixed; }
    // Not checked here: Layout brings a First past MaxFirst back to it.
    int First() const { return first_; }
    void SetFirst(int first) { first_ = first; }

    void Layout(int extent) {
        extent_ = extent;
        Place();
        if (first_ > maxFirst_) {
            first_ = maxFirst_;
            Place();
        }
    }

    int Extent() const { return extent_; }
    int SlotCount() const { return static_cast<int>(pos_.size()); }
    // The slot of cell i, or -1 when it is not shown.
    int Slot(int i) const {
        const int s = i < fixed_ ? i : (i >= first_ ? fixed_ + (i - first_) : -1);
        return s >= 0 && s < SlotCount() ? s : -1;
    }
    int IndexOf(int slot) const { return slot < fixed_ ? slot : first_ + (slot - fixed_); }
    int Pos(int slot) const { return pos_[static_cast<size_t>(slot)]; }
    int FixedExtent() const { return fixedExtent_; }  // pixel where the scrolled part begins
    int End() const { return end_; }                  // pixel just after the last shown cell's line, within the extent
    int FullVisible() const { return fullVisible_; }  // scrolled cells shown whole
    int MaxFirst() const { return maxFirst_; }        // the largest First that still fills the view

    // The shown cell whose pixels (its line included) hold `pixel`, or -1.
    int IndexAt(int pixel) const {
        const int s = SlotAt(pixel);
        if (s < 0) return -1;
        const int i = IndexOf(s);
        return i < Count() && pixel <= Pos(s) + Size(i) ? i : -1;
    }
    // The shown slots whose pixels meet from..to (both included).
    SlotRange SlotsCovering(int from, int to) const {
        if (to < from || pos_.empty()) return {};
        // Between a change of the count and the next Layout, slots past the count are no cells.
        int last = SlotAt(to);
        while (last >= 0 && IndexOf(last) >= Count()) --last;
        int first = std::max(SlotAt(from), 0);
        if (first <= last && from > Pos(first) + Size(IndexOf(first))) ++first;  // from lies past that slot
        return {first, last};
    }

    // The shown slots of cells from..to: those among the fixed cells, then
    // those among the scrolled ones (the two are not adjacent when the range
    // holds cells scrolled out of view).
    std::array<SlotRange, 2> SlotsOf(int from, int to) const {
        const int last = SlotCount() - 1;
        const SlotRange fixed{std::max(from, 0), std::min({to, fixed_ - 1, last})};
        const SlotRange scrolled{fixed_ + std::max(from, first_) - first_, std::min(fixed_ + to - first_, last)};
        return {fixed, scrolled};
    }
    // The pixel just past a shown slot's line.
    int SlotEnd(int slot) const { return Pos(slot) + Size(IndexOf(slot)) + 1; }

    // Pixels from the start of cell `from` to the start of cell `to` (negative when going back).
    int Distance(int from, int to) const {
        int d = 0;
        for (int i = std::min(from, to); i < std::max(from, to); ++i) d += Size(i) + 1;
        return to > from ? d : -d;
    }
    // The first scrolled cell that makes cell `target` the last one shown whole.
    int FirstShowingLast(int target) const {
        const int avail = extent_ - fixedExtent_;
        int sum = 0, i = target;
        for (; i >= fixed_; --i) {
            sum += Size(i) + 1;
            if (sum > avail) break;
        }
        return std::min(target, std::max(fixed_, i + 1));
    }

private:
    // The last slot that begins at or before `pixel`; -1 before the first.
    int SlotAt(int pixel) const {
        const auto it = std::upper_bound(pos_.begin(), pos_.end(), pixel);
        return static_cast<int>(it - pos_.begin()) - 1;
    }

    void Place() {
        pos_.clear();
        fullVisible_ = 0;
        int p = 0;
        for (int i = 0; i < fixed_; ++i) {
            if (p < extent_) pos_.push_back(p);
            p += Size(i) + 1;
        }
        fixedExtent_ = std::min(p, std::max(extent_, 0));
        end_ = std::min(p, extent_);
        const int count = Count();
        for (int i = first_; i < count && p < extent_; ++i) {
            pos_.push_back(p);
            if (p + Size(i) <= extent_) ++fullVisible_;
            p += Size(i) + 1;
            end_ = std::min(p, extent_);
        }
        int sum = 0, i = count - 1;
        const int avail = extent_ - fixedExtent_;
        for (; i >= fixed_; --i) {
            sum += Size(i) + 1;
            if (sum > avail) break;
        }
        maxFirst_ = std::clamp(i + 1, fixed_, std::max(fixed_, count - 1));
    }

    std::vector<int> sizes_;  // per cell
    int fixed_ = 1;           // leading fixed cells
    int first_ = 1;           // first scrolled cell shown
    int extent_ = 0;          // the view's pixels
    std::vector<int> pos_;    // start pixel of each slot
    int fixedExtent_ = 0, end_ = 0, fullVisible_ = 0, maxFirst_ = 1;
};
