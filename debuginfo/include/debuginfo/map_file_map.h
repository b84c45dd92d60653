#pragma once
// The MAP-file map (LOADMAP): the entries of one MAP debug file in file order, plus the
// user symbols defined by command, newest first. Answers the map queries while the
// debug-information map is not the active one.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <unordered_map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debuginfo/debug_context.h"
#include "debuginfo/map_host.h"

namespace varnok::debuginfo {

struct MapSymbolNode {
    std::uint32_t address = 0;
    std::uint32_t file_index = 0;
    std::uint16_t line = 0;
    std::string name;  // empty: the entry gives a line only
};

class MapFileMap {
public:
    explicit MapFileMap(DebugInfoContext& context, MapHost* host = nullptr);
    void set_host(MapHost* host) { host_ = host; }
    // Folder of the last loaded object file, searched for source files.
    void set_source_directory(std::string dir) { source_directory_ = std::move(dir); }

    // LOADMAP: reads the file (current or older variant) into the ring.
    void load_map_file(const std::string& name);
    // The same on bytes already read (`name` only for messages).
    void load_map_bytes(std::string_view name, std::string_view bytes);
    void clear();

    bool map_loaded() const { return loaded_; }
    const std::vector<MapSymbolNode>& entries() const { return ring_; }
    const std::deque<MapSymbolNode>& user_symbols() const { return users_; }
    std::size_t source_file_count() const { return source_file_count_; }

    bool find_source_line(std::uint32_t address, MapQueryResult& result);
    // The line entry of an address, whether or not its source file can be found.
    bool find_line(std::uint32_t address, MapQueryResult& result);
    // The address of line `line` of source module `file_index`; nothing when no entry has it.
    std::optional<std::uint32_t> line_address(std::uint32_t file_index, std::uint32_t line) const;
    bool query_selected_line(MapQueryResult& result);
    bool current_line_of_window(int window, MapQueryResult& result);
    bool goto_module_line(int window, int line_index);
    // Address of a label, user symbols first; nullopt (found flag clear) when unknown.
    std::optional<std::uint32_t> label_to_address(std::string_view label, MapQueryResult* result = nullptr);
    std::optional<std::uint32_t> user_label_to_address(std::string_view label, MapQueryResult* result = nullptr) const;
    // Label of an address, user symbols first; else the address in hex (address digits).
    std::string address_to_label(std::uint32_t address, MapQueryResult* result = nullptr);
    // Only the user symbols; empty when none has that address (or its name is empty).
    std::optional<std::string> user_address_to_label(std::uint32_t address) const;
    bool select_source_module(int window);

    void add_user_symbol(std::string_view name, std::uint32_t address);
    bool list_user_symbols();  // error 34 when there are none
    bool list_symbols();       // error 7 when no map is loaded
    bool fill_symbol_pick_list();
    bool clear_user_symbols();  // error 34 when there are none
    void refresh_breakpoints();
    void breakpoint_list();

    // The address as hex text of the session's address-digit count.
    std::string plain_hex(std::uint32_t address) const;

private:
    void load_older(std::string_view name, std::string_view bytes);
    bool source_file_exists(std::int32_t file_index) const;
    std::optional<std::size_t> walk_from_cursor(auto&& match);
    // The first entry of each address, and the first line entry of each address: windows
    // ask for every row they show, and a map holds thousands of entries.
    void build_index();
    std::optional<std::size_t> first_line_entry(std::uint32_t address);
    bool list_ring(const std::vector<const MapSymbolNode*>& nodes);

    DebugInfoContext& context_;
    MapHost* host_;
    std::vector<MapSymbolNode> ring_;
    std::size_t cursor_ = 0;
    bool index_valid_ = false;
    std::unordered_map<std::uint32_t, std::size_t> first_entry_;
    std::unordered_map<std::uint32_t, std::size_t> first_line_entry_;
    std::deque<MapSymbolNode> users_;
    bool loaded_ = false;
    std::size_t source_file_count_ = 0;
    std::string source_directory_;
};

// Where a source file named in debug information is on disk: the name itself (relative
// to `dir` when it has no folder), then `dir` + its file part, then `search_path` + its
// file part. Letter case and "\" separators do not matter.
std::optional<std::filesystem::path> find_source_file(std::string_view name, const std::string& dir,
                                                      const std::string& search_path);

}  // namespace varnok::debuginfo
