/*
 * Turns one word of a command into a 32-bit number and records the outcome in shared result
 * fields. A word is first offered to the label resolver, if there is one, and is read as a number
 * with optional sign and radix mark when no label matches. Evaluation by token index and by free
 * text both end in evaluate_into, which renews not_evaluated on each call but never clears error.
 * A caller that wants error to describe one evaluation has to clear it beforehand.
 */
#include "shell/parameters.h"

#include <string>

#include "base/kstring.h"

namespace varnok {

namespace {

// Works for radices that are powers of two, because each digit is shifted in: "17" with 3 bits
// gives 1, then (1 << 3) | 7 = 15. No digits at all is a failure, not zero.
std::optional<std::uint32_t> digits_value(std::string_view digits, unsigned bits_per_digit,
                                          char highest) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > highest) return std::nullopt;
        value = (value << bits_per_digit) | static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

} // namespace

std::optional<std::int32_t> parse_parameter_number(std::string_view word, int default_radix) {
    std::string text = upper_case(trim_blanks(word));
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.erase(0, 1);
    } else if (!text.empty() && text.front() == '+') {
        text.erase(0, 1);
    }

    int radix = default_radix;
    // A prefix wins over a suffix: the last letter is looked at only when no prefix was found. The
    // sign has to come before the prefix, as in "-$10".
    if (!text.empty() && text.front() == '!') {
        radix = 10;
        text.erase(0, 1);
    } else if (!text.empty() && text.front() == '$') {
        radix = 16;
        text.erase(0, 1);
    } else if (!text.empty() && text.front() == '%') {
        radix = 2;
        text.erase(0, 1);
    } else if (!text.empty() && text.front() == '@') {
        radix = 8;
        text.erase(0, 1);
    } else if (text.size() >= 2 && text[0] == '0' && text[1] == 'X') {
        radix = 16;
        text.erase(0, 2);
    } else if (!text.empty()) {
        // None of these letters is a hex digit, so with a default radix of 16 a word such as
        // "FACE" stays whole.
        switch (text.back()) {
        case 'H': radix = 16; text.pop_back(); break;
        case 'O': radix = 8; text.pop_back(); break;
        case 'Q': radix = 2; text.pop_back(); break;
        case 'T': radix = 10; text.pop_back(); break;
        default: break;
        }
    }

    std::uint32_t value = 0;
    switch (radix) {
    case 2:
    case 8: {
        auto v = radix == 2 ? digits_value(text, 1, '1') : digits_value(text, 3, '7');
        if (!v) return std::nullopt;
        value = *v;
        break;
    }
    case 10: {
        std::int32_t v = 0;
        if (text.empty() || !text_to_long(text, v)) return std::nullopt;
        value = static_cast<std::uint32_t>(v);
        break;
    }
    default: {
        std::int32_t v = 0;
        // Radices other than 2, 8 and 10 end up here, and the text is passed on with the same $
        // mark that this parser takes for hex.
        if (text.empty() || !text_to_long("$" + text, v)) return std::nullopt;
        value = static_cast<std::uint32_t>(v);
        break;
    }
    }
    if (negative) value = 0u - value;  // two's complement, no signed overflow
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> ParameterEvaluator::evaluate_word(std::string_view word,
                                                              int radix) const {
    const std::string trimmed = trim_blanks(word);
    if (trimmed.empty()) return std::nullopt;
    // Labels come before numbers, so a label named FACE hides the hex number. The spelling as
    // typed is tried before the upper-case one.
    if (resolver_) {
        if (auto a = resolver_->label_address(trimmed)) return static_cast<std::int32_t>(*a);
        const std::string upper = upper_case(trimmed);
        if (auto a = resolver_->label_address(upper)) return static_cast<std::int32_t>(*a);
    }
    return parse_parameter_number(trimmed, radix);
}

void ParameterEvaluator::evaluate_into(std::string_view word, int radix) {
    // Set first, so that a word that can't be read leaves the previous result.value in place.
    result.not_evaluated = true;
    if (auto v = evaluate_word(word, radix)) {
        result.value = *v;
        result.not_evaluated = false;
    }
    if (result.not_evaluated) result.error = true;
}

void ParameterEvaluator::eval_command_parameter(const ParsedCommand& command, int n) {
    eval_command_parameter(command, n, default_radix);
}

void ParameterEvaluator::eval_command_parameter(const ParsedCommand& command, int n, int radix) {
    if (n < 1 || n > command.token_count) {
        result.not_evaluated = true;
        result.error = true;
        return;
    }
    evaluate_into(command.token(n), radix);
}

bool ParameterEvaluator::eval_parameter_text(std::string_view text) {
    evaluate_into(text, default_radix);
    text_result = result;
    // The shared error flag may still hold an earlier failure; the text's own result
    // must say whether this text was readable.
    text_result.error = result.not_evaluated;
    return text_result.error;
}

bool ParameterEvaluator::eval_parameter_text_keep(std::string_view text) {
    // The evaluation overwrites the shared result, so it is put back afterwards and the outcome
    // stays in text_result alone.
    const ParameterResult saved = result;
    eval_parameter_text(text);
    result = saved;
    return text_result.error;
}

} // namespace varnok
