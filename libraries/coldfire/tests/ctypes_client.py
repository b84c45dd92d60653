#!/usr/bin/env python3
"""libtavrin_cfz.so from Python through ctypes, as an outside test rig would use it: the host
routines as Python functions, the simulated USB cable (VARNOK_SIMULATOR=cfv1) opened, the
ColdFire V1 part reset into background, memory and registers read and written, an S-record
file loaded, a step and a run to the program's HALT, and refused arguments.

Arguments: the library file and the folder of the test's image files. Exit status 0 when every
answer is the expected one."""
import ctypes as C
import os
import sys
import time

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)


STATUS = C.CFUNCTYPE(C.c_uint8, C.c_char_p)
WRITE = C.CFUNCTYPE(None, C.c_char_p, C.c_char_p, C.c_char_p)
READ = C.CFUNCTYPE(None, C.c_char_p, C.c_char_p, C.c_int32, C.c_void_p)


class HostRoutines(C.Structure):
    _fields_ = [("status", STATUS), ("write_setting", WRITE), ("read_setting", READ)]


U8, U16, U32, I32 = C.c_uint8, C.c_uint16, C.c_uint32, C.c_int32
P32, PU8 = C.POINTER(C.c_uint32), C.POINTER(C.c_uint8)
SIGNATURES = {
    "init_interface": (U8, [C.c_void_p]),
    "close_interface": (None, []),
    "get_dll_version": (U16, []),
    "version": (C.c_char_p, []),
    "get_cable_version": (U16, []),
    "reenumerate_all_port_types": (U8, []),
    "get_enumerated_number_of_ports": (I32, [I32]),
    "get_port_descriptor": (C.c_char_p, [I32, U8]),
    "open_port": (U8, [I32, U16]),
    "reset_hardware_interface": (None, []),
    "check_critical_error": (U8, []),
    "check_io_delay_cnt_value": (U16, []),
    "force_background_mode": (U8, []),
    "test_for_freeze": (U8, []),
    "get_target_state": (U8, [P32]),
    "read_data_byte": (U8, [U32]),
    "read_data_long": (U32, [U32]),
    "write_data_long": (None, [U32, U32]),
    "get_data_block": (U8, [U32, U32, U32, PU8, PU8]),
    "put_data_block": (U8, [U32, U32, U32, PU8]),
    "get_register": (U8, [U32, P32]),
    "set_register": (U8, [U32, U32]),
    "get_pc_value": (U32, []),
    "put_pc_value": (None, [U32]),
    "get_data_reg": (U32, [I32]),
    "load_srec_file": (U8, [C.c_char_p, U32]),
    "single_step": (None, []),
    "resume": (None, []),
    "special_features": (U8, [U32, U8, P32]),
    "close_port": (None, []),
}


def main():
    if len(sys.argv) != 3:
        print("usage: ctypes_client.py libtavrin_cfz.so fixture-folder", file=sys.stderr)
        return 2
    lib = C.CDLL(sys.argv[1])
    fixtures = sys.argv[2]
    for name, (result, arguments) in SIGNATURES.items():
        f = getattr(lib, name)
        f.restype = result
        f.argtypes = arguments

    messages = []
    written = {}

    def status(text):
        messages.append(text.decode())
        return 0

    def write_setting(section, key, value):
        written[(section.decode(), key.decode())] = value.decode()

    def read_setting(section, key, size, buffer):
        # The host keeps the shift-clock divider; the buffer holds the default on entry.
        if (section, key) == (b"STARTUP", b"IO_DELAY_CNT"):
            default = C.string_at(buffer).decode()
            check(default == "0", "default handed to the host: %r" % default)
            answer = b"12"
            C.memmove(buffer, answer + b"\0", len(answer) + 1)
        check(size == 249, "read buffer size %d" % size)

    routines = HostRoutines(STATUS(status), WRITE(write_setting), READ(read_setting))
    check(lib.get_dll_version() == 101, "dll version")
    check(lib.version().startswith(b"ColdFire Interface Libraries Version 1.01 ("), "banner")
    check(lib.init_interface(C.byref(routines)) == 1, "init_interface")
    check(lib.check_io_delay_cnt_value() == 12, "IO_DELAY_CNT from the host: %d" % lib.check_io_delay_cnt_value())

    check(lib.reenumerate_all_port_types() == 1, "re-enumeration")
    check(lib.get_enumerated_number_of_ports(3) >= 1, "USB cables")
    check(b"USB" in lib.get_port_descriptor(3, 1), "descriptor %r" % lib.get_port_descriptor(3, 1))
    check(lib.open_port(3, 1) == 1, "open USB cable 1")
    lib.reset_hardware_interface()
    check(any("detected - Flash Version 4.08" in m for m in messages), "detection message: %r" % messages)
    check(lib.get_cable_version() == 408, "cable version %d" % lib.get_cable_version())
    check(lib.force_background_mode() == 1, "force_background_mode")
    state = C.c_uint32(0)
    check(lib.get_target_state(C.byref(state)) == 1 and state.value == 3, "halted state %d" % state.value)

    # Memory and registers.
    lib.write_data_long(0x800800, 0xDEADBEEF)
    check(lib.read_data_long(0x800800) == 0xDEADBEEF, "long read back")
    out = (C.c_uint8 * 6)(*range(0x30, 0x36))
    check(lib.put_data_block(0x800900, 6, 2, out) == 1, "put_data_block")
    back = (C.c_uint8 * 6)()
    check(lib.get_data_block(0x800900, 6, 1, back, None) == 1 and list(back) == list(out), "block %r" % list(back))
    check(lib.set_register(5, 0x01020304) == 1, "set D5")
    value = C.c_uint32(0)
    check(lib.get_register(5, C.byref(value)) == 1 and value.value == 0x01020304, "D5 %08X" % value.value)
    check(lib.get_register(17, C.byref(value)) == 0, "code 17 refused")
    check(lib.special_features(0x40000001, 0, C.byref(value)) == 1 and value.value == 128, "trim multiplier")

    # The program, a step, and the run to its HALT.
    check(lib.load_srec_file(os.path.join(fixtures, "program.s19").encode(), 0) == 1, "load program.s19")
    check(lib.read_data_long(0x800004) == 0x52804AC8, "program bytes %08X" % lib.read_data_long(0x800004))
    lib.put_pc_value(0x800000)
    lib.single_step()
    check(lib.get_pc_value() == 0x800002, "PC after a step %08X" % lib.get_pc_value())
    lib.resume()
    # Polled until the HALT; the bound (a minute of 5 ms rests) is only reached by a hang.
    for _ in range(12000):
        if lib.test_for_freeze():
            break
        time.sleep(0.005)
    check(lib.test_for_freeze() == 1, "the program did not reach its HALT")
    check(lib.get_data_reg(0) == 7, "D0 after the run %d" % lib.get_data_reg(0))

    # Refused arguments.
    check(lib.get_data_block(0x800000, 0, 1, back, None) == 0, "zero length")
    check(lib.get_data_block(0x800000, 4, 1, None, None) == 0, "null buffer")
    check(lib.get_register(0, None) == 0, "null value")
    check(lib.get_register(0x40000000, C.byref(value)) == 0, "reserved code")
    check(lib.load_srec_file(os.path.join(fixtures, "damaged.s19").encode(), 0) == 0, "damaged file")
    check(lib.check_critical_error() == 0, "refusals are no lost link")

    lib.close_port()
    check(lib.read_data_byte(0x800000) == 0, "a read after close_port answered")
    check(lib.test_for_freeze() == 0, "test_for_freeze after close_port")
    lib.close_interface()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
