#pragma once
// How the connection dialog was closed: the one answer type every caller of the dialog uses
// (the start-up connect, the packet layers' reconnection, the dialog's own windows).
namespace varnok {

// Hotsync shares its number with the old Retry result: reconnect without a reset.
enum class ModalResult : int { none = 0, connect = 1, closed = 2, abort = 3, hotsync = 4 };

// Connect or Hotsync: the user wants the port the dialog chose opened.
constexpr bool opens_port(ModalResult result) { return result == ModalResult::connect || result == ModalResult::hotsync; }

} // namespace varnok
