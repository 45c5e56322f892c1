/*
 * Keeps probe slots in a power-of-two ring addressed by index & mask, so open overwrites whatever
 * probe shared the slot and find confirms the stored index before returning it.
 */
#include "engine/probe_window.h"

#include <algorithm>
#include <bit>
#include <utility>

size_t probe_window::slots_for(size_t capacity) {
    // Capacity 0 becomes 1 slot; 100000 is rounded up to 131072.
    return std::bit_ceil(std::clamp(capacity, size_t{1}, kLargestCapacity));
}

probe_window::probe_window(size_t capacity)
    : slots_(slots_for(capacity)), mask_(slots_.size() - 1) {}

probe_slot& probe_window::open(int64_t index) {
    probe_slot& slot = slots_[size_t(index) & mask_];
    slot = probe_slot{};
    slot.index = index;
    if (index > newest_) newest_ = index;
    return slot;
}

const probe_slot* probe_window::find(int64_t index) const {
    if (index < 0) return nullptr;
    const probe_slot& slot = slots_[size_t(index) & mask_];
    return slot.index == index ? &slot : nullptr;
}

probe_slot* probe_window::find(int64_t index) {
    return const_cast<probe_slot*>(std::as_const(*this).find(index));
}
