#pragma once
// Download and verify: HLOAD/LOADALL (object and debug file through the debug-information
// loader, then the object records to the target), LOADV (an S-record file to the target)
// and VERIFY (target memory against an S-record file).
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

    SrecCollector collector_;
    std::string last_loaded_;
    bool last_verify_ok_ = false;
};

}  // namespace varnok
