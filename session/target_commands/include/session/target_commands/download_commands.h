#pragma once
// Download and verify: HLOAD/LOADALL (object and debug file through the debug-information
// loader, then the object records to the target), LOADV (an S-record file to the target),
// VERIFY (target memory against an S-record file), LOAD_BIN and LOADV_BIN (a binary image to
// the target from an address; LOADV_BIN reads it back and compares).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "session/target_commands/command_group.h"
#include "session/target_commands/srec_collector.h"

namespace varnok {

class DownloadCommands final : public TargetCommandGroup {
public:
    static constexpr CommandGroupId kGroupId = CommandGroupId::download;
    explicit DownloadCommands(TargetSession& session);

    void cmd_hload(CommandContext& context);
    void cmd_loadv(CommandContext& context);
    void cmd_verify(CommandContext& context);
    // LOAD_BIN file address, LOADV_BIN file address.
    void cmd_load_bin(CommandContext& context) { load_binary(context, false); }
    void cmd_loadv_bin(CommandContext& context) { load_binary(context, true); }

    const std::string& last_loaded_file() const { return last_loaded_; }
    bool last_verify_ok() const { return last_verify_ok_; }

private:
    // False when the target did not take the data (the error line is written).
    bool download_object_data();
    // The lowest address of the loaded object records beyond the target's address space.
    std::optional<std::uint64_t> first_object_address_outside();
    // "<what> aborted - ...": the line that refuses a file with data beyond the target.
    std::string outside_text(std::string_view what, std::uint64_t address) const;
    // The S19 reader: verify or load mode. `ask` asks for the file when no name is given.
    void load_s19(std::string name, bool ask, bool verify);
    void load_binary(CommandContext& context, bool verify_after);
    // The file's bytes from `address` through the collector (written, or compared in verify
    // mode); false after an error, a key or a file that stopped reading (each reported).
    bool pass_binary(const std::string& name, std::uint32_t address, bool verify);

    SrecCollector collector_;
    std::string last_loaded_;
    bool last_verify_ok_ = false;
};

}  // namespace varnok
