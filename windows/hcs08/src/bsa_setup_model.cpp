/*
 * Holds the setup dialog's entries as a working copy of an analyzer setup. Addresses and data stay
 * as text while they are edited, and mode and trigger changes follow rules(). execute() then
 * parses the texts and returns a new setup, leaving the one passed in unchanged.
 */
#include "windows/hcs08/bsa_setup_model.h"

#include <optional>

#include "base/kstring.h"
#include "platform/text.h"

namespace varnok::hcs08 {

namespace {

std::optional<std::uint32_t> hex_value(std::string_view text, std::uint32_t limit) {
    const std::string t = trim_blanks(text);
    if (t.empty() || t.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    // Eight hex digits at most fit 32 bits, so the sum can't overflow. "ABC" gives 10, 171, then
    // 2748, which is 0x0ABC.
    for (char c : t) {
        const int d = text::digit_value(c);
        if (d < 0 || d > 15) return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    if (v > limit) return std::nullopt;
    return v;
}

}  // namespace

std::string_view analyzer_mode_caption(AnalyzerMode mode) {
    switch (mode) {
    case AnalyzerMode::kBreakpoints: return "Two extra hardware breakpoints";
    case AnalyzerMode::kBreak: return "BREAK";
    case AnalyzerMode::kEndTrace: return "END TRACE";
    case AnalyzerMode::kBeginTrace: return "BEGIN TRACE";
    case AnalyzerMode::kEventsOnly: return "EVENTS ONLY";
    case AnalyzerMode::kProfiling: return "PROFILING";
    }
    return "";
}

BsaSetupModel::BsaSetupModel(const AnalyzerSetup& s)
    : mode_(s.mode),
      trigger_(s.trigger),
      address_a_(word_to_hex(s.address_a)),
      address_b_(word_to_hex(s.address_b)),
      data_(byte_to_hex(s.data)),
      read_write_a_(s.read_write_a),
      read_write_b_(s.read_write_b),
      tag_or_force_(s.tag_or_force),
      stop_(s.stop_execution) {}

void BsaSetupModel::set_mode(AnalyzerMode mode) {
    // The mode is stored first because rules() works from the stored mode.
    mode_ = mode;
    // A trigger the new mode disables gives way to the one the mode selects (events only:
    // trigger 8).
    trigger_ = rules().selected_trigger;
}

void BsaSetupModel::set_trigger(int trigger) {
    // The range test must come before the lookup, which uses the trigger number itself as the
    // index.
    if (trigger < 1 || trigger > 9) return;
    if (!rules().trigger_enabled[static_cast<std::size_t>(trigger)]) return;
    trigger_ = trigger;
}

AnalyzerSetup BsaSetupModel::execute(const AnalyzerSetup& old) const {
    // Starting from the old setup means a text that is blank, not hex or too large leaves its
    // field as it was: "1FF" for the data is 511, above 255, so the old byte stays.
    AnalyzerSetup s = old;
    s.mode = mode_;
    s.trigger = trigger_;
    if (const auto v = hex_value(address_a_, 0xFFFF)) s.address_a = static_cast<std::uint16_t>(*v);
    if (const auto v = hex_value(address_b_, 0xFFFF)) s.address_b = static_cast<std::uint16_t>(*v);
    if (const auto v = hex_value(data_, 0xFF)) s.data = static_cast<std::uint8_t>(*v);
    s.read_write_a = read_write_a_;
    s.read_write_b = read_write_b_;
    s.tag_or_force = tag_or_force_;
    s.stop_execution = stop_;
    return s;
}

}  // namespace varnok::hcs08
