#pragma once
// A std::vector that costs one pointer while empty: most debug records (every located
// variable) never fill the structure and array fields, and a large file holds hundreds of
// thousands of them. Reads see a std::vector (an empty one while nothing was added); the
// first write allocates it. Copies copy the contents.
#include <cstddef>
#include <memory>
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
    LazyVector(LazyVector&&) noexcept = default;
    LazyVector& operator=(const LazyVector& other) {
        if (this != &other) *this = other.view();
        return *this;
    }
    LazyVector& operator=(LazyVector&&) noexcept = default;
    LazyVector& operator=(const std::vector<T>& values) {
        if (values.empty())
            p_.reset();
        else
            p_ = std::make_unique<std::vector<T>>(values);
        return *this;
    }

    // The contents as a vector; an empty one while nothing was added.
    const std::vector<T>& view() const { return p_ ? *p_ : none(); }
    operator const std::vector<T>&() const { return view(); }

    std::size_t size() const { return p_ ? p_->size() : 0; }
    bool empty() const noexcept { return !p_ || p_->empty(); }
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
    void clear() { p_.reset(); }

    friend bool operator==(const LazyVector& a, const LazyVector& b) { return a.view() == b.view(); }

private:
    static const std::vector<T>& none() {
        static const std::vector<T> none;
        return none;
    }
    std::vector<T>& own() {
        if (!p_) p_ = std::make_unique<std::vector<T>>();
        return *p_;
    }
    std::unique_ptr<std::vector<T>> p_;
};

}  // namespace varnok::debuginfo
