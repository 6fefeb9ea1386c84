#pragma once
// A fixed-capacity ring that keeps the most recent elements and reads them oldest first. Walks are
// lazy: each element is read from the buffer when the walk reaches it, so adds made during a walk
// show at its next step.

#include <cstddef>
#include <iterator>
#include <vector>

#include "frame/ArgumentException.h"

namespace kl {

template <class T>
class CircularBuffer {
public:
    explicit CircularBuffer(int capacity) : capacity_(capacity) {
        if (capacity <= 0) throw ArgumentOutOfRangeException("capacity");
        data_.resize(static_cast<size_t>(capacity));
    }

    void Add(T element) {
        data_[static_cast<size_t>(index_)] = std::move(element);
        if (++index_ == capacity_) {
            index_ = 0;
            loop_ = true;
        }
    }

    int Count() const { return loop_ ? capacity_ : index_; }
    bool IsEmpty() const { return Count() == 0; }
    int Capacity() const { return capacity_; }

    // Logical position 0 is the oldest element.
    const T& At(int position) const {
        if (position < 0 || position >= Count()) throw ArgumentOutOfRangeException("position");
        int oldest = loop_ ? index_ : 0;
        return data_[static_cast<size_t>((oldest + position) % capacity_)];
    }

    // Walks logical positions from `position` while they are below `limit` (or below the live
    // count when `limit` is negative).
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        Iterator() = default;
        Iterator(const CircularBuffer* buffer, int position, int limit) : buffer_(buffer), position_(position), limit_(limit) {}

        const T& operator*() const { return buffer_->At(position_); }
        const T* operator->() const { return &buffer_->At(position_); }
        Iterator& operator++() {
            ++position_;
            return *this;
        }
        void operator++(int) { ++position_; }
        bool operator==(std::default_sentinel_t) const {
            int end = limit_ < 0 ? buffer_->Count() : limit_;
            return position_ >= end;
        }

    private:
        const CircularBuffer* buffer_ = nullptr;
        int position_ = 0;
        int limit_ = -1;
    };

    // A re-walkable view of positions [start, end); the elements are read when walked.
    class Interval {
    public:
        Interval(const CircularBuffer* buffer, int start, int end) : buffer_(buffer), start_(start), end_(end) {}
        Iterator begin() const { return Iterator(buffer_, start_, end_); }
        std::default_sentinel_t end() const { return {}; }
        int Size() const { return end_ - start_; }
        std::vector<T> ToVector() const {
            std::vector<T> out;
            for (const T& item : *this) out.push_back(item);
            return out;
        }

    private:
        const CircularBuffer* buffer_;
        int start_;
        int end_;
    };

    Interval GetInterval(int start, int end) const {
        if (start < 0) throw ArgumentOutOfRangeException("start");
        if (end > Count()) throw ArgumentOutOfRangeException("end");
        if (end < start) throw ArgumentException("end must have greater index than start");
        return Interval(this, start, end);
    }

    // The whole buffer, oldest first; the count is read again at every step.
    Iterator begin() const { return Iterator(this, 0, -1); }
    std::default_sentinel_t end() const { return {}; }

private:
    bool loop_ = false;
    int index_ = 0;
    std::vector<T> data_;
    int capacity_;
};

}  // namespace kl
