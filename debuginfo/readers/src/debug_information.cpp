/*
 * Builds the symbol store's loader, readers, lookup and variable evaluator into one connected set
 * and later ties that set to a target. The readers report to the context and register map, and
 * loader and lookup work on the same store. Construction order matters, because each part takes
 * references or raw pointers to parts made before it.
 */
#include "debuginfo/readers/debug_information.h"

#include "debuginfo/map_facade.h"

namespace varnok::debuginfo {

DebugInformation::DebugInformation(DebugInfoContext& context, DebugInformationSetup setup)
    : context_(context), registers_(std::move(setup.registers)) {
    if (!registers_) registers_ = make_hcs08_register_map();
    loader_ = std::make_unique<DebugInfoLoader>(context_, store_, *registers_, setup.loader);
    ReaderHost host;
    host.context = &context_;
    host.registers = registers_.get();
    host.execute_command_line = std::move(setup.execute_command_line);
    if (LoadAddressQuestion* question = setup.load_address_question)
        host.ask_load_address_field = [question] { return question->ask(); };
    // The hook keeps a raw pointer, so the register map has to outlive the loader's readers.
    RegisterMap* registers = registers_.get();
    host.producer_detected = [registers](std::string_view producer) { registers->select_producer(producer); };
    install_reader_modules(*loader_, host, std::move(setup.elf));
    loader_->load_dialog_init();
    map_file_ = std::make_unique<MapFileMap>(context_, setup.host);
    lookup_ = std::make_unique<SymbolLookup>(LookupContext{
        store_, *registers_, nullptr, nullptr, [this] { return loader_->load_file_type(); },
        [this] { return context_.parameter_mask(); }, {},
        [this](std::string_view text) { context_.status_line(text); }});
    map_ = std::make_unique<MapFacade>(context_, *loader_, *map_file_, *lookup_, setup.host);
    MapFacade* map = map_.get();
    // Map and evaluator need each other: the evaluator asks the map for the program counter at
    // each use, and the map gets the evaluator afterwards.
    variables_ = std::make_unique<VariableEvaluator>(*lookup_, [map] { return map->program_counter(); });
    map_->set_variable_evaluator(variables_.get());
}

void DebugInformation::attach_target(DebugTarget* target) {
    if (!target) {
        // The lookup lets go of the evaluator before it is destroyed.
        lookup_->set_target(nullptr, nullptr);
        locations_.reset();
        return;
    }
    locations_ = std::make_unique<BasicLocationEvaluator>(*registers_, *target);
    lookup_->set_target(target, locations_.get());
}

}  // namespace varnok::debuginfo
