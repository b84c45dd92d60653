#pragma once
// The command language's number syntax for the assembler tests (the session's evaluator
// stands in its place in the program): default radix 16, "$" hex, "!" decimal, "%" binary,
// a leading "-", "+" and "-" between terms, and labels from a table.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/coldfire/line_assembler.h"

namespace varnok::coldfire::test {

class TestEvaluator final : public CfValueEvaluator {
public:
    std::map<std::string, std::int64_t> labels;
    std::vector<std::string> refused;  // texts that did not evaluate, in order

    std::optional<std::int64_t> evaluate(std::string_view text) override {
        std::int64_t total = 0;
        std::size_t i = 0;
        int sign = 1;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) sign = text[i++] == '-' ? -1 : 1;
        while (true) {
            std::size_t j = i;
            while (j < text.size() && text[j] != '+' && text[j] != '-') ++j;
            const std::optional<std::int64_t> term = evaluate_term(text.substr(i, j - i));
            if (!term) {
                refused.emplace_back(text);
                return std::nullopt;
            }
            total += sign * *term;
            if (j >= text.size()) return total;
            sign = text[j] == '-' ? -1 : 1;
            i = j + 1;
        }
    }

private:
    std::optional<std::int64_t> evaluate_term(std::string_view t) const {
        if (t.empty()) return std::nullopt;
        if (auto it = labels.find(std::string(t)); it != labels.end()) return it->second;
        int radix = 16;
        if (t[0] == '$') { radix = 16; t.remove_prefix(1); }
        else if (t[0] == '!') { radix = 10; t.remove_prefix(1); }
        else if (t[0] == '%') { radix = 2; t.remove_prefix(1); }
        if (t.empty() || t.size() > 16) return std::nullopt;
        std::int64_t v = 0;
        for (char c : t) {
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else return std::nullopt;
            if (d >= radix) return std::nullopt;
            v = v * radix + d;
        }
        return v;
    }
};

} // namespace varnok::coldfire::test
