#include "utilities/portvell.h"

namespace varnok::utilities {

Portvell::Portvell(PortIoProvider& ports, SharedSettings& settings)
    : registry_(&settings, [this](std::string_view text) { write_error_ = std::string(text); }),
      source_(ports, registry_),
      dialog_(source_, 5, std::string(kPortvellExplanation)) {}

} // namespace varnok::utilities
