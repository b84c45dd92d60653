#pragma once
// Conditional assembly: the condition names made by SET and its kin, and whether lines
// are being skipped. One language nests IF blocks on a stack; the other keeps one flag,
// where an inner ENDIF ends the skipping of the outer block too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace varnok::assembler {

class Conditions {
public:
    explicit Conditions(bool nested) : nested_(nested) {}

    // Condition names (kept from pass 1 into pass 2).
    enum class Define { added, duplicate, full };
    // Adds `name` unless it is present (the first definition stays) or `capacity` names
    // exist already. May throw std::bad_alloc.
    Define define(const std::string& name, bool value, std::size_t capacity = SIZE_MAX);
    // The truth of a defined name, or nullptr.
    const bool* value(const std::string& name) const {
        auto it = names_.find(name);
        return it == names_.end() ? nullptr : &it->second;
    }

    bool skipping() const { return skipping_; }
    // An IF-type line: true when its condition is to be looked at (nested: the enclosing
    // block is not skipped; the flag kind always). May throw std::bad_alloc.
    bool enter_block() {
        if (!nested_) return true;
        stack_.push_back(skipping_);
        return !skipping_;
    }
    void set_skipping(bool skip) { skipping_ = skip; }
    // ELSE: the other part of the block, unless the enclosing block is skipped.
    void other_part() {
        if (!nested_ || stack_.empty() || !stack_.back()) skipping_ = !skipping_;
    }
    // ENDIF: false when no block is open (nested only).
    bool leave_block() {
        if (!nested_) {
            skipping_ = false;
            return true;
        }
        if (stack_.empty()) return false;
        skipping_ = stack_.back();
        stack_.pop_back();
        return true;
    }
    bool blocks_open() const { return !stack_.empty(); }
    // Start of a pass: no block open, nothing skipped.
    void reset() {
        stack_.clear();
        skipping_ = false;
    }

private:
    bool nested_;
    bool skipping_ = false;
    std::vector<bool> stack_;
    std::unordered_map<std::string, bool> names_;
};

}  // namespace varnok::assembler
