/*
 * Supplies the help text on the two ELF address fields and decides whether a load uses the
 * physical one. The choice asks through question_ while ask_ is set and remembers the answer in
 * physical_; after an answer with dont_ask_again, that stored value is returned without asking.
 */
#include "debuginfo/load_address_question.h"

#include <exception>

namespace varnok::debuginfo {

std::string load_address_help_text() {
    const std::string lf = "\n", cr = "\r";
    return "The ELF program headers describe how the application code is to be loaded to the target. " + lf + lf + cr +
           "Typically, the compiler and linker use the p_vaddr field of the program headers" + lf + cr +
           "to indicate the load address of the target code." + lf + lf + cr +
           "Some tools, such as GNU tools, may use the p_paddr field instead." + lf + lf + cr +
           "Use a utility such as GNU READELF to examine the program headers of your ELF/DWARF file." + lf + lf +
           cr + "For more information, see the documentation for your compiler and linker" + lf + cr +
           "as well as the System V Application Binary Interface, Edition 4.1.";
}

bool LoadAddressChoice::use_physical_address() {
    if (!ask_) return physical_;
    LoadAddressAnswer a;
    if (question_) {
        try {
            a = question_->ask();
        } catch (const std::exception&) {
            // A question that throws counts as a default answer, the same as having no question at
            // all.
            a = LoadAddressAnswer{};
        }
    }
    physical_ = a.use_physical;
    if (a.dont_ask_again) ask_ = false;
    return physical_;
}

}  // namespace varnok::debuginfo
