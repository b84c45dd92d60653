"""A Python client of libtavrin_hcs08z.so through ctypes, on the simulated board
(VARNOK_SIMULATOR=hcs08): the library's client order, run with the types the public header
gives. Arguments: the library file and the folder of the test's S-record and binary files.
Exit status 0 when every answer is the expected one."""
import ctypes
import os
import sys
from ctypes import POINTER, c_char_p, c_int32, c_uint8, c_uint16, c_uint32

# name: (result, argument types), as in tavrin_hcs08z.h
SIGNATURES = {
    "get_dll_version": (c_uint16, []),
    "version": (c_char_p, []),
    "check_cable_error": (c_uint8, []),
    "reenumerate_all_port_types": (c_uint8, []),
    "get_enumerated_number_of_ports": (c_int32, [c_int32]),
    "get_port_descriptor": (c_char_p, [c_int32, c_uint8]),
    "open_port": (c_uint8, [c_int32, c_uint16]),
    "reset_cable": (None, []),
    "get_cable_version": (c_uint16, []),
    "force_background_mode": (c_uint8, []),
    "test_for_freeze": (c_uint8, []),
    "write_data_byte": (None, [c_uint32, c_uint16]),
    "read_data_byte": (c_uint8, [c_uint32]),
    "write_data_word": (None, [c_uint32, c_uint16]),
    "read_data_word": (c_uint16, [c_uint32]),
    "read_data_long": (c_uint32, [c_uint32]),
    "put_data_byte_block": (None, [c_uint32, c_uint32, POINTER(c_uint8)]),
    "get_data_byte_block": (None, [c_uint32, c_uint32, POINTER(c_uint8)]),
    "load_srec_file": (c_uint8, [c_char_p, c_int32]),
    "load_bin_file": (c_uint8, [c_char_p, c_int32]),
    "put_cpu_values": (None, [POINTER(c_uint16), POINTER(c_uint16)] + [POINTER(c_uint8)] * 4),
    "get_cpu_values": (None, [POINTER(c_uint16), POINTER(c_uint16)] + [POINTER(c_uint8)] * 4),
    "single_step": (None, []),
    "close_port": (None, []),
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def main():
    if len(sys.argv) != 3:
        print("usage: ctypes_client.py libtavrin_hcs08z.so fixture-folder", file=sys.stderr)
        return 2
    lib = ctypes.CDLL(sys.argv[1])
    files = sys.argv[2]
    for name, (result, args) in SIGNATURES.items():
        f = getattr(lib, name)
        f.restype = result
        f.argtypes = args

    def fixture(name):
        return os.path.join(files, name).encode()

    check(lib.get_dll_version() == 122, "dll version")
    check(lib.version().startswith(b"HCS08 BDM Interface Libraries Version 1.22 ("), "banner")
    check(lib.check_cable_error() == 1, "cable error before any port")

    check(lib.reenumerate_all_port_types() == 1, "re-enumeration")
    check(lib.get_enumerated_number_of_ports(3) >= 1, "a USB cable is listed")
    check(b"USB1" in lib.get_port_descriptor(3, 1), "USB1 descriptor")
    check(lib.open_port(3, 1) == 1, "USB1 opens")
    lib.reset_cable()
    check(lib.check_cable_error() == 0, "reset_cable")
    check(lib.get_cable_version() == 408, "cable version 4.08")
    check(lib.force_background_mode() == 1, "background mode")
    check(lib.test_for_freeze() == 1, "target halted")

    lib.write_data_byte(0x0080, 0x3C)
    check(lib.read_data_byte(0x0080) == 0x3C, "byte read back")
    lib.write_data_word(0x0082, 0xBEEF)
    check(lib.read_data_word(0x0082) == 0xBEEF, "word read back")
    check(lib.read_data_long(0x0080) == (0x3C << 24 | lib.read_data_byte(0x0081) << 16 | 0xBEEF), "long")
    data = (c_uint8 * 600)(*[(i * 13 + 5) & 0xFF for i in range(600)])
    back = (c_uint8 * 600)()
    lib.put_data_byte_block(0x0500, 600, data)
    lib.get_data_byte_block(0x0500, 600, back)
    check(bytes(back) == bytes(data), "block read back")

    check(lib.load_srec_file(fixture("program.s19"), 0) == 1, "program.s19 loads")
    code = (c_uint8 * 8)()
    lib.get_data_byte_block(0x0200, 8, code)
    check(bytes(code) == bytes([0xA6, 0x42, 0xAE, 0x07, 0x4C, 0x9D, 0x20, 0xFE]), "program bytes")
    lib.write_data_byte(0x0100, 0x11)
    check(lib.load_bin_file(fixture("three.bin"), 0x0101) == 1, "three.bin loads")
    check(lib.read_data_long(0x0100) == 0x11AABBCC, "binary load next to a kept byte")

    # Bad input fails and changes nothing.
    lib.write_data_word(0x0300, 0)
    check(lib.load_srec_file(fixture("damaged.s19"), 0) == 0, "damaged file refused")
    check(lib.load_srec_file(fixture("paged.s19"), 0) == 0, "S2 above 0xFFFF refused")
    check(lib.load_srec_file(None, 0) == 0, "null path refused")
    check(lib.read_data_word(0x0300) == 0, "memory unchanged by refused files")
    lib.get_data_byte_block(0x0500, 0x10000, back)
    check(lib.check_cable_error() == 1, "a huge block refused")
    check(lib.read_data_word(0xFFFF) == 0 and lib.check_cable_error() == 1, "a word across 0xFFFF refused")
    check(lib.read_data_byte(0x0080) == 0x3C and lib.check_cable_error() == 0, "link good after refusals")

    pc, sp = c_uint16(0x0200), c_uint16(0x107F)
    h, x, a, ccr = c_uint8(0), c_uint8(0), c_uint8(0), c_uint8(0x08)
    regs = [ctypes.byref(r) for r in (pc, sp, h, x, a, ccr)]
    lib.put_cpu_values(*regs)
    check(ccr.value == 0x68, "CCR written back through the register model")
    for expected_pc in (0x0202, 0x0204, 0x0205):
        lib.single_step()
        lib.get_cpu_values(*regs)
        check(pc.value == expected_pc, "PC after a step: %04X" % pc.value)
    check(a.value == 0x43 and x.value == 0x07 and h.value == 0, "A and H:X after three steps")
    check(lib.check_cable_error() == 0, "no cable error after stepping")

    lib.close_port()
    check(lib.read_data_byte(0x0080) == 0 and lib.check_cable_error() == 1, "no reads after close_port")
    if failures:
        print("%d check(s) failed" % len(failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
