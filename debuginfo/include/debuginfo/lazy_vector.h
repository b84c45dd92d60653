#pragma once
// A std::vector that costs one pointer while empty: most debug records (every located
// variable) never fill the structure and array fields, and a large file holds hundreds of
// thousands of them. Reads see a std::vector (an empty one while nothing was added); the
// first write allocates it. Copies copy the contents. A vector may instead read contents a
// store keeps once for many records (share()); writing to it then copies them first.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace varnok::debuginfo {

template <typename T>
class LazyVector {
public:
    using value_type = T;
    using size_type = std::size_t;

    LazyVector() = default;
    LazyVector(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
    LazyVector(const std::vector<T>& values) { *this = values; }
    LazyVector(const LazyVector& other) { *this = other.view(); }
    LazyVector(LazyVector&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
    ~LazyVector() { clear(); }
    LazyVector& operator=(const LazyVector& other) {
        if (this != &other) *this = other.view();
        return *this;
    }
    LazyVector& operator=(LazyVector&& other) noexcept {
        if (this != &other) {
            clear();
            bits_ = std::exchange(other.bits_, 0);
        }
        return *this;
    }
    LazyVector& operator=(const std::vector<T>& values) {
        if (values.empty())
            clear();
        else if (p() && !shared())
            *p() = values;
        else
            adopt(new std::vector<T>(values));
        return *this;
    }

    // Reads `kept` without owning it: a store that keeps equal contents once points its
    // records at the one copy. `kept` must outlive this vector; a copy of this vector, or a
    // write to it, gets contents of its own.
    void share(const std::vector<T>* kept) {
        clear();
        if (kept && !kept->empty()) bits_ = reinterpret_cast<std::uintptr_t>(kept) | 1u;
    }
    bool is_shared() const { return shared(); }
    // The contents this vector owns, for a store to keep (empty when it owns none).
    std::vector<T> release_own() {
        std::vector<T> out;
        if (p() && !shared()) out = std::move(*p());
        clear();
        return out;
    }

    // The contents as a vector; an empty one while nothing was added.
    const std::vector<T>& view() const { return p() ? *p() : none(); }
    operator const std::vector<T>&() const { return view(); }

    std::size_t size() const { return p() ? p()->size() : 0; }
    bool empty() const noexcept { return !p() || p()->empty(); }
    decltype(auto) operator[](std::size_t i) const { return view()[i]; }
    decltype(auto) operator[](std::size_t i) { return own()[i]; }
    decltype(auto) at(std::size_t i) const { return view().at(i); }
    auto begin() const { return view().begin(); }
    auto end() const { return view().end(); }

    template <typename... Args>
    decltype(auto) emplace_back(Args&&... args) { return own().emplace_back(std::forward<Args>(args)...); }
    void push_back(const T& value) { own().push_back(value); }
    void push_back(T&& value) { own().push_back(std::move(value)); }
    void resize(std::size_t n, const T& value = T()) {
        if (n == 0) return clear();
        own().resize(n, value);
    }
    template <typename It>
    void assign(It first, It last) {
        if (first == last) return clear();
        own().assign(first, last);
    }
    void clear() {
        if (p() && !shared()) delete p();
        bits_ = 0;
    }

    friend bool operator==(const LazyVector& a, const LazyVector& b) { return a.view() == b.view(); }

private:
    static const std::vector<T>& none() {
        static const std::vector<T> none;
        return none;
    }
    std::vector<T>* p() const { return reinterpret_cast<std::vector<T>*>(bits_ & ~std::uintptr_t{1}); }
    bool shared() const { return (bits_ & 1u) != 0; }
    void adopt(std::vector<T>* v) {
        clear();
        bits_ = reinterpret_cast<std::uintptr_t>(v);
    }
    std::vector<T>& own() {
        if (!p()) adopt(new std::vector<T>());
        else if (shared()) adopt(new std::vector<T>(*p()));
        return *p();
    }
    // The vector's address, its low bit set when the vector is shared (not owned).
    std::uintptr_t bits_ = 0;
};

}  // namespace varnok::debuginfo
