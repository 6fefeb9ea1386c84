#pragma once
// Amounts by credit name, kept in the order the names were first written: the wallet applies a
// map's entries, and reports them, in that order.
//
//   kl::CreditMap price{{"Coins", 100}};
//   price.Set("Gems", 5);             // written by name: a new name goes at the end
//   double coins = price.At("Coins"); // KeyNotFoundException for a name it does not hold

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "frame/ArgumentException.h"
#include "store/KeyNotFoundException.h"

namespace kl {

class CreditMap {
public:
    using value_type = std::pair<std::string, double>;
    using const_iterator = std::vector<value_type>::const_iterator;

    CreditMap() = default;
    // A name given twice is an ArgumentException, as with Add.
    CreditMap(std::initializer_list<value_type> entries) {
        for (const auto& [name, amount] : entries) Add(name, amount);
    }

    // Adds a new name; an ArgumentException when the name is already held.
    void Add(const std::string& name, double amount) {
        if (Find(name) != end()) throw ArgumentException("An item with the same key has already been added. Key: " + name);
        entries_.emplace_back(name, amount);
    }
    // Writes the amount by name: replaces the amount of a held name, else adds the name at the end.
    void Set(const std::string& name, double amount) {
        auto found = std::find_if(entries_.begin(), entries_.end(), [&](const value_type& e) { return e.first == name; });
        if (found != entries_.end())
            found->second = amount;
        else
            entries_.emplace_back(name, amount);
    }
    // True when the name was held.
    bool Remove(const std::string& name) {
        auto found = std::find_if(entries_.begin(), entries_.end(), [&](const value_type& e) { return e.first == name; });
        if (found == entries_.end()) return false;
        entries_.erase(found);
        return true;
    }
    void Clear() { entries_.clear(); }

    const_iterator Find(const std::string& name) const {
        return std::find_if(entries_.begin(), entries_.end(), [&](const value_type& e) { return e.first == name; });
    }
    bool Contains(const std::string& name) const { return Find(name) != end(); }
    // KeyNotFoundException for a name the map does not hold.
    double At(const std::string& name) const {
        auto found = Find(name);
        if (found == end()) throw KeyNotFoundException(name);
        return found->second;
    }

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    bool operator==(const CreditMap& other) const = default;

private:
    std::vector<value_type> entries_;
};

}  // namespace kl
