#pragma once
// A map that keeps its entries in insertion order; replacing a value keeps its place and removing
// an entry keeps the order of the rest. The adverts configuration needs it: ties between
// networks and between locations are broken by the order of the document.

#include <cstddef>
#include <initializer_list>
#include <list>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kl {

template <class K, class V>
class OrderedMap {
public:
    using value_type = std::pair<const K, V>;
    using iterator = typename std::list<value_type>::iterator;
    using const_iterator = typename std::list<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<std::pair<K, V>> entries) {
        for (const auto& [key, value] : entries) Set(key, value);
    }
    OrderedMap(const OrderedMap& other) : entries_(other.entries_) { Reindex(); }
    OrderedMap(OrderedMap&& other) noexcept = default;
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) {
            OrderedMap copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    OrderedMap& operator=(OrderedMap&& other) noexcept = default;

    std::size_t Count() const { return entries_.size(); }
    bool IsEmpty() const { return entries_.empty(); }
    bool Contains(const K& key) const { return index_.contains(key); }

    V* Find(const K& key) {
        auto found = index_.find(key);
        return found == index_.end() ? nullptr : &found->second->second;
    }
    const V* Find(const K& key) const {
        auto found = index_.find(key);
        return found == index_.end() ? nullptr : &found->second->second;
    }
    // Throws std::out_of_range for a missing key.
    V& At(const K& key) {
        if (V* value = Find(key)) return *value;
        throw std::out_of_range("The key is not in the map");
    }
    const V& At(const K& key) const {
        if (const V* value = Find(key)) return *value;
        throw std::out_of_range("The key is not in the map");
    }

    // A new key goes last; an existing one keeps its place and takes the value.
    V& Set(const K& key, V value) {
        if (V* existing = Find(key)) {
            *existing = std::move(value);
            return *existing;
        }
        return emplace(key, std::move(value)).first->second;
    }
    // True when the key was there.
    bool Erase(const K& key) {
        auto found = index_.find(key);
        if (found == index_.end()) return false;
        entries_.erase(found->second);
        index_.erase(found);
        return true;
    }
    void Clear() {
        entries_.clear();
        index_.clear();
    }
    std::vector<K> Keys() const {
        std::vector<K> keys;
        keys.reserve(entries_.size());
        for (const auto& entry : entries_) keys.push_back(entry.first);
        return keys;
    }

    // The standard names, for generic helpers (Extensions::Ensure).
    iterator find(const K& key) {
        auto found = index_.find(key);
        return found == index_.end() ? entries_.end() : found->second;
    }
    const_iterator find(const K& key) const {
        auto found = index_.find(key);
        return found == index_.end() ? entries_.end() : const_iterator(found->second);
    }
    // Adds at the end when the key is missing; else leaves the map alone.
    std::pair<iterator, bool> emplace(const K& key, V value) {
        if (auto found = index_.find(key); found != index_.end()) return {found->second, false};
        auto added = entries_.emplace(entries_.end(), key, std::move(value));
        index_.emplace(key, added);
        return {added, true};
    }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    // Same entries in the same order.
    bool operator==(const OrderedMap& other) const { return entries_ == other.entries_; }

private:
    void Reindex() {
        index_.clear();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) index_.emplace(it->first, it);
    }

    std::list<value_type> entries_;
    std::unordered_map<K, iterator> index_;
};

}  // namespace kl
