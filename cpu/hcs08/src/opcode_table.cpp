#include "cpu/hcs08/opcode_table.h"

#include <cstdio>

namespace varnok::hcs08 {

// Built from the published HCS08 instruction set; encodings and lengths are checked
// against an independent assembler by the tests (fixtures/sdas). Choices the instruction
// set leaves to us:
// - 0x30-0x3F read-modify-write rows are mode 21 (direct only), so the line assembler's
//   direct/extended switch can never turn "NEG $1234" into another opcode.
// - 0x8D is RTC and 0xAC CALL (the paged-memory cores); the predictor treats both as
//   unknown.
// - Row 421 is a filler "unimplemented" row whose page byte repeats row 375's, so the
//   0x9E-page search never reaches it.
// - Alias rows: forced direct "<" and extended ">" forms, forced 8-bit "<^,X" and 16-bit
//   ">^,X" offsets, CMPA/CMPX in every mode, "<" on the direct-only forms, BHS/BLO,
//   INX/DEX, the generic bit instructions (rows 364-367) and the LSL spellings. The first
//   row whose pattern matches wins, so no alias repeats a page-0 pattern.
// - Cycle counts are the HCS08's own (CALL 8, RTC 7); column D of page-0 rows is 0.
const std::array<OpcodeRow, kOpcodeRows> opcode_table = {{
    {"BRSET 0,^,^",     24, 3,   5,   0},  //   0 00
    {"BRCLR 0,^,^",     24, 3,   5,   0},  //   1 01
    {"BRSET 1,^,^",     24, 3,   5,   0},  //   2 02
    {"BRCLR 1,^,^",     24, 3,   5,   0},  //   3 03
    {"BRSET 2,^,^",     24, 3,   5,   0},  //   4 04
    {"BRCLR 2,^,^",     24, 3,   5,   0},  //   5 05
    {"BRSET 3,^,^",     24, 3,   5,   0},  //   6 06
    {"BRCLR 3,^,^",     24, 3,   5,   0},  //   7 07
    {"BRSET 4,^,^",     24, 3,   5,   0},  //   8 08
    {"BRCLR 4,^,^",     24, 3,   5,   0},  //   9 09
    {"BRSET 5,^,^",     24, 3,   5,   0},  //  10 0A
    {"BRCLR 5,^,^",     24, 3,   5,   0},  //  11 0B
    {"BRSET 6,^,^",     24, 3,   5,   0},  //  12 0C
    {"BRCLR 6,^,^",     24, 3,   5,   0},  //  13 0D
    {"BRSET 7,^,^",     24, 3,   5,   0},  //  14 0E
    {"BRCLR 7,^,^",     24, 3,   5,   0},  //  15 0F
    {"BSET 0,^",        22, 2,   5,   0},  //  16 10
    {"BCLR 0,^",        22, 2,   5,   0},  //  17 11
    {"BSET 1,^",        22, 2,   5,   0},  //  18 12
    {"BCLR 1,^",        22, 2,   5,   0},  //  19 13
    {"BSET 2,^",        22, 2,   5,   0},  //  20 14
    {"BCLR 2,^",        22, 2,   5,   0},  //  21 15
    {"BSET 3,^",        22, 2,   5,   0},  //  22 16
    {"BCLR 3,^",        22, 2,   5,   0},  //  23 17
    {"BSET 4,^",        22, 2,   5,   0},  //  24 18
    {"BCLR 4,^",        22, 2,   5,   0},  //  25 19
    {"BSET 5,^",        22, 2,   5,   0},  //  26 1A
    {"BCLR 5,^",        22, 2,   5,   0},  //  27 1B
    {"BSET 6,^",        22, 2,   5,   0},  //  28 1C
    {"BCLR 6,^",        22, 2,   5,   0},  //  29 1D
    {"BSET 7,^",        22, 2,   5,   0},  //  30 1E
    {"BCLR 7,^",        22, 2,   5,   0},  //  31 1F
    {"BRA ^",            9, 2,   3,   0},  //  32 20
    {"BRN ^",            9, 2,   3,   0},  //  33 21
    {"BHI ^",            9, 2,   3,   0},  //  34 22
    {"BLS ^",            9, 2,   3,   0},  //  35 23
    {"BCC ^",            9, 2,   3,   0},  //  36 24
    {"BCS ^",            9, 2,   3,   0},  //  37 25
    {"BNE ^",            9, 2,   3,   0},  //  38 26
    {"BEQ ^",            9, 2,   3,   0},  //  39 27
    {"BHCC ^",           9, 2,   3,   0},  //  40 28
    {"BHCS ^",           9, 2,   3,   0},  //  41 29
    {"BPL ^",            9, 2,   3,   0},  //  42 2A
    {"BMI ^",            9, 2,   3,   0},  //  43 2B
    {"BMC ^",            9, 2,   3,   0},  //  44 2C
    {"BMS ^",            9, 2,   3,   0},  //  45 2D
    {"BIL ^",            9, 2,   3,   0},  //  46 2E
    {"BIH ^",            9, 2,   3,   0},  //  47 2F
    {"NEG ^",           21, 2,   5,   0},  //  48 30
    {"CBEQ ^,^",        20, 3,   5,   0},  //  49 31
    {"LDHX ^",          30, 3,   5,   0},  //  50 32
    {"COM ^",           21, 2,   5,   0},  //  51 33
    {"LSR ^",           21, 2,   5,   0},  //  52 34
    {"STHX ^",          30, 2,   4,   0},  //  53 35
    {"ROR ^",           21, 2,   5,   0},  //  54 36
    {"ASR ^",           21, 2,   5,   0},  //  55 37
    {"ASL ^",           21, 2,   5,   0},  //  56 38
    {"ROL ^",           21, 2,   5,   0},  //  57 39
    {"DEC ^",           21, 2,   5,   0},  //  58 3A
    {"DBNZ ^,^",        20, 3,   7,   0},  //  59 3B
    {"INC ^",           21, 2,   5,   0},  //  60 3C
    {"TST ^",           21, 2,   4,   0},  //  61 3D
    {"CPHX ^",          30, 3,   6,   0},  //  62 3E
    {"CLR ^",           21, 2,   5,   0},  //  63 3F
    {"NEGA",             0, 1,   1,   0},  //  64 40
    {"CBEQA #^,^",      25, 3,   4,   0},  //  65 41
    {"MUL",              0, 1,   5,   0},  //  66 42
    {"COMA",             0, 1,   1,   0},  //  67 43
    {"LSRA",             0, 1,   1,   0},  //  68 44
    {"LDHX #^",         10, 3,   3,   0},  //  69 45
    {"RORA",             0, 1,   1,   0},  //  70 46
    {"ASRA",             0, 1,   1,   0},  //  71 47
    {"ASLA",             0, 1,   1,   0},  //  72 48
    {"ROLA",             0, 1,   1,   0},  //  73 49
    {"DECA",             0, 1,   1,   0},  //  74 4A
    {"DBNZA ^",          9, 2,   4,   0},  //  75 4B
    {"INCA",             0, 1,   1,   0},  //  76 4C
    {"TSTA",             0, 1,   1,   0},  //  77 4D
    {"MOV ^,^",         23, 3,   5,   0},  //  78 4E
    {"CLRA",             0, 1,   1,   0},  //  79 4F
    {"NEGX",             0, 1,   1,   0},  //  80 50
    {"CBEQX #^,^",      25, 3,   4,   0},  //  81 51
    {"DIV",              0, 1,   6,   0},  //  82 52
    {"COMX",             0, 1,   1,   0},  //  83 53
    {"LSRX",             0, 1,   1,   0},  //  84 54
    {"LDHX ^",          30, 2,   4,   0},  //  85 55
    {"RORX",             0, 1,   1,   0},  //  86 56
    {"ASRX",             0, 1,   1,   0},  //  87 57
    {"ASLX",             0, 1,   1,   0},  //  88 58
    {"ROLX",             0, 1,   1,   0},  //  89 59
    {"DECX",             0, 1,   1,   0},  //  90 5A
    {"DBNZX ^",          9, 2,   4,   0},  //  91 5B
    {"INCX",             0, 1,   1,   0},  //  92 5C
    {"TSTX",             0, 1,   1,   0},  //  93 5D
    {"MOV ^,X+",        21, 2,   5,   0},  //  94 5E
    {"CLRX",             0, 1,   1,   0},  //  95 5F
    {"NEG ^,X",         51, 2,   5,   0},  //  96 60
    {"CBEQ ^,X+,^",     25, 3,   5,   0},  //  97 61
    {"NSA",              0, 1,   1,   0},  //  98 62
    {"COM ^,X",         51, 2,   5,   0},  //  99 63
    {"LSR ^,X",         51, 2,   5,   0},  // 100 64
    {"CPHX #^",         10, 3,   3,   0},  // 101 65
    {"ROR ^,X",         51, 2,   5,   0},  // 102 66
    {"ASR ^,X",         51, 2,   5,   0},  // 103 67
    {"ASL ^,X",         51, 2,   5,   0},  // 104 68
    {"ROL ^,X",         51, 2,   5,   0},  // 105 69
    {"DEC ^,X",         51, 2,   5,   0},  // 106 6A
    {"DBNZ ^,X,^",      25, 3,   7,   0},  // 107 6B
    {"INC ^,X",         51, 2,   5,   0},  // 108 6C
    {"TST ^,X",         51, 2,   4,   0},  // 109 6D
    {"MOV #^,^",        26, 3,   4,   0},  // 110 6E
    {"CLR ^,X",         51, 2,   5,   0},  // 111 6F
    {"NEG ,X",           0, 1,   4,   0},  // 112 70
    {"CBEQ ,X+,^",       9, 2,   5,   0},  // 113 71
    {"DAA",              0, 1,   1,   0},  // 114 72
    {"COM ,X",           0, 1,   4,   0},  // 115 73
    {"LSR ,X",           0, 1,   4,   0},  // 116 74
    {"CPHX ^",          30, 2,   5,   0},  // 117 75
    {"ROR ,X",           0, 1,   4,   0},  // 118 76
    {"ASR ,X",           0, 1,   4,   0},  // 119 77
    {"ASL ,X",           0, 1,   4,   0},  // 120 78
    {"ROL ,X",           0, 1,   4,   0},  // 121 79
    {"DEC ,X",           0, 1,   4,   0},  // 122 7A
    {"DBNZ ,X,^",        9, 2,   6,   0},  // 123 7B
    {"INC ,X",           0, 1,   4,   0},  // 124 7C
    {"TST ,X",           0, 1,   3,   0},  // 125 7D
    {"MOV X+,^",        21, 2,   5,   0},  // 126 7E
    {"CLR ,X",           0, 1,   4,   0},  // 127 7F
    {"RTI",              0, 1,   9,   0},  // 128 80
    {"RTS",              0, 1,   6,   0},  // 129 81
    {"BGND",             0, 1,   5,   0},  // 130 82
    {"SWI",              0, 1,  11,   0},  // 131 83
    {"TAP",              0, 1,   1,   0},  // 132 84
    {"TPA",              0, 1,   1,   0},  // 133 85
    {"PULA",             0, 1,   3,   0},  // 134 86
    {"PSHA",             0, 1,   2,   0},  // 135 87
    {"PULX",             0, 1,   3,   0},  // 136 88
    {"PSHX",             0, 1,   2,   0},  // 137 89
    {"PULH",             0, 1,   3,   0},  // 138 8A
    {"PSHH",             0, 1,   2,   0},  // 139 8B
    {"CLRH",             0, 1,   1,   0},  // 140 8C
    {"RTC",              0, 1,   7,   0},  // 141 8D
    {"STOP",             0, 1,   2,   0},  // 142 8E
    {"WAIT",             0, 1,   2,   0},  // 143 8F
    {"BGE ^",            9, 2,   3,   0},  // 144 90
    {"BLT ^",            9, 2,   3,   0},  // 145 91
    {"BGT ^",            9, 2,   3,   0},  // 146 92
    {"BLE ^",            9, 2,   3,   0},  // 147 93
    {"TXS",              0, 1,   2,   0},  // 148 94
    {"TSX",              0, 1,   2,   0},  // 149 95
    {"STHX ^",          30, 3,   5,   0},  // 150 96
    {"TAX",              0, 1,   1,   0},  // 151 97
    {"CLC",              0, 1,   1,   0},  // 152 98
    {"SEC",              0, 1,   1,   0},  // 153 99
    {"CLI",              0, 1,   1,   0},  // 154 9A
    {"SEI",              0, 1,   1,   0},  // 155 9B
    {"RSP",              0, 1,   1,   0},  // 156 9C
    {"NOP",              0, 1,   1,   0},  // 157 9D
    {"pre-byte",        99, 1,   0,   0},  // 158 9E
    {"TXA",              0, 1,   1,   0},  // 159 9F
    {"SUB #^",          51, 2,   2,   0},  // 160 A0
    {"CMP #^",          51, 2,   2,   0},  // 161 A1
    {"SBC #^",          51, 2,   2,   0},  // 162 A2
    {"CPX #^",          51, 2,   2,   0},  // 163 A3
    {"AND #^",          51, 2,   2,   0},  // 164 A4
    {"BIT #^",          51, 2,   2,   0},  // 165 A5
    {"LDA #^",          51, 2,   2,   0},  // 166 A6
    {"AIS #^",          52, 2,   2,   0},  // 167 A7
    {"EOR #^",          51, 2,   2,   0},  // 168 A8
    {"ADC #^",          51, 2,   2,   0},  // 169 A9
    {"ORA #^",          51, 2,   2,   0},  // 170 AA
    {"ADD #^",          51, 2,   2,   0},  // 171 AB
    {"CALL ^,^",        55, 4,   8,   0},  // 172 AC
    {"BSR ^",            9, 2,   5,   0},  // 173 AD
    {"LDX #^",          51, 2,   2,   0},  // 174 AE
    {"AIX #^",          52, 2,   2,   0},  // 175 AF
    {"SUB ^",           30, 2,   3,   0},  // 176 B0
    {"CMP ^",           30, 2,   3,   0},  // 177 B1
    {"SBC ^",           30, 2,   3,   0},  // 178 B2
    {"CPX ^",           30, 2,   3,   0},  // 179 B3
    {"AND ^",           30, 2,   3,   0},  // 180 B4
    {"BIT ^",           30, 2,   3,   0},  // 181 B5
    {"LDA ^",           30, 2,   3,   0},  // 182 B6
    {"STA ^",           30, 2,   3,   0},  // 183 B7
    {"EOR ^",           30, 2,   3,   0},  // 184 B8
    {"ADC ^",           30, 2,   3,   0},  // 185 B9
    {"ORA ^",           30, 2,   3,   0},  // 186 BA
    {"ADD ^",           30, 2,   3,   0},  // 187 BB
    {"JMP ^",           30, 2,   3,   0},  // 188 BC
    {"JSR ^",           30, 2,   5,   0},  // 189 BD
    {"LDX ^",           30, 2,   3,   0},  // 190 BE
    {"STX ^",           30, 2,   3,   0},  // 191 BF
    {"SUB ^",           30, 3,   4,   0},  // 192 C0
    {"CMP ^",           30, 3,   4,   0},  // 193 C1
    {"SBC ^",           30, 3,   4,   0},  // 194 C2
    {"CPX ^",           30, 3,   4,   0},  // 195 C3
    {"AND ^",           30, 3,   4,   0},  // 196 C4
    {"BIT ^",           30, 3,   4,   0},  // 197 C5
    {"LDA ^",           30, 3,   4,   0},  // 198 C6
    {"STA ^",           30, 3,   4,   0},  // 199 C7
    {"EOR ^",           30, 3,   4,   0},  // 200 C8
    {"ADC ^",           30, 3,   4,   0},  // 201 C9
    {"ORA ^",           30, 3,   4,   0},  // 202 CA
    {"ADD ^",           30, 3,   4,   0},  // 203 CB
    {"JMP ^",           30, 3,   4,   0},  // 204 CC
    {"JSR ^",           30, 3,   6,   0},  // 205 CD
    {"LDX ^",           30, 3,   4,   0},  // 206 CE
    {"STX ^",           30, 3,   4,   0},  // 207 CF
    {"SUB ^,X",         31, 3,   4,   0},  // 208 D0
    {"CMP ^,X",         31, 3,   4,   0},  // 209 D1
    {"SBC ^,X",         31, 3,   4,   0},  // 210 D2
    {"CPX ^,X",         31, 3,   4,   0},  // 211 D3
    {"AND ^,X",         31, 3,   4,   0},  // 212 D4
    {"BIT ^,X",         31, 3,   4,   0},  // 213 D5
    {"LDA ^,X",         31, 3,   4,   0},  // 214 D6
    {"STA ^,X",         31, 3,   4,   0},  // 215 D7
    {"EOR ^,X",         31, 3,   4,   0},  // 216 D8
    {"ADC ^,X",         31, 3,   4,   0},  // 217 D9
    {"ORA ^,X",         31, 3,   4,   0},  // 218 DA
    {"ADD ^,X",         31, 3,   4,   0},  // 219 DB
    {"JMP ^,X",         31, 3,   4,   0},  // 220 DC
    {"JSR ^,X",         31, 3,   6,   0},  // 221 DD
    {"LDX ^,X",         31, 3,   4,   0},  // 222 DE
    {"STX ^,X",         31, 3,   4,   0},  // 223 DF
    {"SUB ^,X",         31, 2,   3,   0},  // 224 E0
    {"CMP ^,X",         31, 2,   3,   0},  // 225 E1
    {"SBC ^,X",         31, 2,   3,   0},  // 226 E2
    {"CPX ^,X",         31, 2,   3,   0},  // 227 E3
    {"AND ^,X",         31, 2,   3,   0},  // 228 E4
    {"BIT ^,X",         31, 2,   3,   0},  // 229 E5
    {"LDA ^,X",         31, 2,   3,   0},  // 230 E6
    {"STA ^,X",         31, 2,   3,   0},  // 231 E7
    {"EOR ^,X",         31, 2,   3,   0},  // 232 E8
    {"ADC ^,X",         31, 2,   3,   0},  // 233 E9
    {"ORA ^,X",         31, 2,   3,   0},  // 234 EA
    {"ADD ^,X",         31, 2,   3,   0},  // 235 EB
    {"JMP ^,X",         31, 2,   3,   0},  // 236 EC
    {"JSR ^,X",         31, 2,   5,   0},  // 237 ED
    {"LDX ^,X",         31, 2,   3,   0},  // 238 EE
    {"STX ^,X",         31, 2,   3,   0},  // 239 EF
    {"SUB ,X",           0, 1,   3,   0},  // 240 F0
    {"CMP ,X",           0, 1,   3,   0},  // 241 F1
    {"SBC ,X",           0, 1,   3,   0},  // 242 F2
    {"CPX ,X",           0, 1,   3,   0},  // 243 F3
    {"AND ,X",           0, 1,   3,   0},  // 244 F4
    {"BIT ,X",           0, 1,   3,   0},  // 245 F5
    {"LDA ,X",           0, 1,   3,   0},  // 246 F6
    {"STA ,X",           0, 1,   2,   0},  // 247 F7
    {"EOR ,X",           0, 1,   3,   0},  // 248 F8
    {"ADC ,X",           0, 1,   3,   0},  // 249 F9
    {"ORA ,X",           0, 1,   3,   0},  // 250 FA
    {"ADD ,X",           0, 1,   3,   0},  // 251 FB
    {"JMP ,X",           0, 1,   3,   0},  // 252 FC
    {"JSR ,X",           0, 1,   5,   0},  // 253 FD
    {"LDX ,X",           0, 1,   3,   0},  // 254 FE
    {"STX ,X",           0, 1,   2,   0},  // 255 FF
    {"uninitialized",   98, 1,   0,   0},  // 256 unreadable opcode byte
    {"unimplemented",   98, 1,   0,   0},  // 257 opcode byte in unimplemented memory
    {"SUB <^",          30, 2, 176,   0},  // 258 alias of B0 SUB ^
    {"SUB >^",          30, 2, 176,   0},  // 259 alias of B0 SUB ^
    {"CMP <^",          30, 2, 177,   0},  // 260 alias of B1 CMP ^
    {"CMP >^",          30, 2, 177,   0},  // 261 alias of B1 CMP ^
    {"SBC <^",          30, 2, 178,   0},  // 262 alias of B2 SBC ^
    {"SBC >^",          30, 2, 178,   0},  // 263 alias of B2 SBC ^
    {"CPX <^",          30, 2, 179,   0},  // 264 alias of B3 CPX ^
    {"CPX >^",          30, 2, 179,   0},  // 265 alias of B3 CPX ^
    {"AND <^",          30, 2, 180,   0},  // 266 alias of B4 AND ^
    {"AND >^",          30, 2, 180,   0},  // 267 alias of B4 AND ^
    {"BIT <^",          30, 2, 181,   0},  // 268 alias of B5 BIT ^
    {"BIT >^",          30, 2, 181,   0},  // 269 alias of B5 BIT ^
    {"LDA <^",          30, 2, 182,   0},  // 270 alias of B6 LDA ^
    {"LDA >^",          30, 2, 182,   0},  // 271 alias of B6 LDA ^
    {"STA <^",          30, 2, 183,   0},  // 272 alias of B7 STA ^
    {"STA >^",          30, 2, 183,   0},  // 273 alias of B7 STA ^
    {"EOR <^",          30, 2, 184,   0},  // 274 alias of B8 EOR ^
    {"EOR >^",          30, 2, 184,   0},  // 275 alias of B8 EOR ^
    {"ADC <^",          30, 2, 185,   0},  // 276 alias of B9 ADC ^
    {"ADC >^",          30, 2, 185,   0},  // 277 alias of B9 ADC ^
    {"ORA <^",          30, 2, 186,   0},  // 278 alias of BA ORA ^
    {"ORA >^",          30, 2, 186,   0},  // 279 alias of BA ORA ^
    {"ADD <^",          30, 2, 187,   0},  // 280 alias of BB ADD ^
    {"ADD >^",          30, 2, 187,   0},  // 281 alias of BB ADD ^
    {"JMP <^",          30, 2, 188,   0},  // 282 alias of BC JMP ^
    {"JMP >^",          30, 2, 188,   0},  // 283 alias of BC JMP ^
    {"JSR <^",          30, 2, 189,   0},  // 284 alias of BD JSR ^
    {"JSR >^",          30, 2, 189,   0},  // 285 alias of BD JSR ^
    {"LDX <^",          30, 2, 190,   0},  // 286 alias of BE LDX ^
    {"LDX >^",          30, 2, 190,   0},  // 287 alias of BE LDX ^
    {"STX <^",          30, 2, 191,   0},  // 288 alias of BF STX ^
    {"STX >^",          30, 2, 191,   0},  // 289 alias of BF STX ^
    {"LDHX <^",         30, 2,  85,   0},  // 290 alias of 55 LDHX ^
    {"LDHX >^",         30, 2,  85,   0},  // 291 alias of 55 LDHX ^
    {"CPHX <^",         30, 2, 117,   0},  // 292 alias of 75 CPHX ^
    {"CPHX >^",         30, 2, 117,   0},  // 293 alias of 75 CPHX ^
    {"STHX <^",         30, 2,  53,   0},  // 294 alias of 35 STHX ^
    {"STHX >^",         30, 2,  53,   0},  // 295 alias of 35 STHX ^
    {"SUB <^,X",        31, 3, 208,   0},  // 296 alias of D0 SUB ^,X
    {"SUB >^,X",        31, 3, 208,   0},  // 297 alias of D0 SUB ^,X
    {"CMP <^,X",        31, 3, 209,   0},  // 298 alias of D1 CMP ^,X
    {"CMP >^,X",        31, 3, 209,   0},  // 299 alias of D1 CMP ^,X
    {"SBC <^,X",        31, 3, 210,   0},  // 300 alias of D2 SBC ^,X
    {"SBC >^,X",        31, 3, 210,   0},  // 301 alias of D2 SBC ^,X
    {"CPX <^,X",        31, 3, 211,   0},  // 302 alias of D3 CPX ^,X
    {"CPX >^,X",        31, 3, 211,   0},  // 303 alias of D3 CPX ^,X
    {"AND <^,X",        31, 3, 212,   0},  // 304 alias of D4 AND ^,X
    {"AND >^,X",        31, 3, 212,   0},  // 305 alias of D4 AND ^,X
    {"BIT <^,X",        31, 3, 213,   0},  // 306 alias of D5 BIT ^,X
    {"BIT >^,X",        31, 3, 213,   0},  // 307 alias of D5 BIT ^,X
    {"LDA <^,X",        31, 3, 214,   0},  // 308 alias of D6 LDA ^,X
    {"LDA >^,X",        31, 3, 214,   0},  // 309 alias of D6 LDA ^,X
    {"STA <^,X",        31, 3, 215,   0},  // 310 alias of D7 STA ^,X
    {"STA >^,X",        31, 3, 215,   0},  // 311 alias of D7 STA ^,X
    {"EOR <^,X",        31, 3, 216,   0},  // 312 alias of D8 EOR ^,X
    {"EOR >^,X",        31, 3, 216,   0},  // 313 alias of D8 EOR ^,X
    {"ADC <^,X",        31, 3, 217,   0},  // 314 alias of D9 ADC ^,X
    {"ADC >^,X",        31, 3, 217,   0},  // 315 alias of D9 ADC ^,X
    {"ORA <^,X",        31, 3, 218,   0},  // 316 alias of DA ORA ^,X
    {"ORA >^,X",        31, 3, 218,   0},  // 317 alias of DA ORA ^,X
    {"ADD <^,X",        31, 3, 219,   0},  // 318 alias of DB ADD ^,X
    {"ADD >^,X",        31, 3, 219,   0},  // 319 alias of DB ADD ^,X
    {"JMP <^,X",        31, 3, 220,   0},  // 320 alias of DC JMP ^,X
    {"JMP >^,X",        31, 3, 220,   0},  // 321 alias of DC JMP ^,X
    {"JSR <^,X",        31, 3, 221,   0},  // 322 alias of DD JSR ^,X
    {"JSR >^,X",        31, 3, 221,   0},  // 323 alias of DD JSR ^,X
    {"LDX <^,X",        31, 3, 222,   0},  // 324 alias of DE LDX ^,X
    {"LDX >^,X",        31, 3, 222,   0},  // 325 alias of DE LDX ^,X
    {"STX <^,X",        31, 3, 223,   0},  // 326 alias of DF STX ^,X
    {"STX >^,X",        31, 3, 223,   0},  // 327 alias of DF STX ^,X
    {"CMPA #^",         51, 2, 161,   0},  // 328 alias of A1 CMP #^
    {"CMPA ^",          30, 2, 177,   0},  // 329 alias of B1 CMP ^
    {"CMPA <^",         30, 2, 177,   0},  // 330 alias of B1 CMP ^
    {"CMPA >^",         30, 2, 177,   0},  // 331 alias of B1 CMP ^
    {"CMPA ^,X",        31, 3, 209,   0},  // 332 alias of D1 CMP ^,X
    {"CMPA <^,X",       31, 3, 209,   0},  // 333 alias of D1 CMP ^,X
    {"CMPA >^,X",       31, 3, 209,   0},  // 334 alias of D1 CMP ^,X
    {"CMPA ,X",          0, 1, 241,   0},  // 335 alias of F1 CMP ,X
    {"CMPX #^",         51, 2, 163,   0},  // 336 alias of A3 CPX #^
    {"CMPX ^",          30, 2, 179,   0},  // 337 alias of B3 CPX ^
    {"CMPX <^",         30, 2, 179,   0},  // 338 alias of B3 CPX ^
    {"CMPX >^",         30, 2, 179,   0},  // 339 alias of B3 CPX ^
    {"CMPX ^,X",        31, 3, 211,   0},  // 340 alias of D3 CPX ^,X
    {"CMPX <^,X",       31, 3, 211,   0},  // 341 alias of D3 CPX ^,X
    {"CMPX >^,X",       31, 3, 211,   0},  // 342 alias of D3 CPX ^,X
    {"CMPX ,X",          0, 1, 243,   0},  // 343 alias of F3 CPX ,X
    {"NEG <^",          21, 2,  48,   0},  // 344 alias of 30 NEG ^
    {"COM <^",          21, 2,  51,   0},  // 345 alias of 33 COM ^
    {"LSR <^",          21, 2,  52,   0},  // 346 alias of 34 LSR ^
    {"ROR <^",          21, 2,  54,   0},  // 347 alias of 36 ROR ^
    {"ASR <^",          21, 2,  55,   0},  // 348 alias of 37 ASR ^
    {"ASL <^",          21, 2,  56,   0},  // 349 alias of 38 ASL ^
    {"ROL <^",          21, 2,  57,   0},  // 350 alias of 39 ROL ^
    {"DEC <^",          21, 2,  58,   0},  // 351 alias of 3A DEC ^
    {"INC <^",          21, 2,  60,   0},  // 352 alias of 3C INC ^
    {"TST <^",          21, 2,  61,   0},  // 353 alias of 3D TST ^
    {"CLR <^",          21, 2,  63,   0},  // 354 alias of 3F CLR ^
    {"LSL <^",          21, 2,  56,   0},  // 355 alias of 38 ASL ^
    {"CBEQ <^,^",       20, 3,  49,   0},  // 356 alias of 31 CBEQ ^,^
    {"DBNZ <^,^",       20, 3,  59,   0},  // 357 alias of 3B DBNZ ^,^
    {"MOV <^,X+",       21, 2,  94,   0},  // 358 alias of 5E MOV ^,X+
    {"MOV X+,<^",       21, 2, 126,   0},  // 359 alias of 7E MOV X+,^
    {"BHS ^",            9, 2,  36,   0},  // 360 alias of 24 BCC ^
    {"BLO ^",            9, 2,  37,   0},  // 361 alias of 25 BCS ^
    {"INX",              0, 1,  92,   0},  // 362 alias of 5C INCX
    {"DEX",              0, 1,  90,   0},  // 363 alias of 5A DECX
    {"BCLR ^,^",        22, 2,  17,   0},  // 364 alias of 11 BCLR 0,^
    {"BRCLR ^,^,^",     24, 3,   1,   0},  // 365 alias of 01 BRCLR 0,^,^
    {"BRSET ^,^,^",     24, 3,   0,   0},  // 366 alias of 00 BRSET 0,^,^
    {"BSET ^,^",        22, 2,  16,   0},  // 367 alias of 10 BSET 0,^
    {"LSL ^",           21, 2,  56,   0},  // 368 alias of 38 ASL ^
    {"LSLA",             0, 1,  72,   0},  // 369 alias of 48 ASLA
    {"LSLX",             0, 1,  88,   0},  // 370 alias of 58 ASLX
    {"LSL ^,X",         51, 2, 104,   0},  // 371 alias of 68 ASL ^,X
    {"LSL ,X",           0, 1, 120,   0},  // 372 alias of 78 ASL ,X
    {"NEG ^,SP",        32, 3,   6,  96},  // 373 9E60
    {"CBEQ ^,SP,^",     34, 4,   6,  97},  // 374 9E61
    {"unimplemented",   98, 2,   0,  98},  // 375 9E62
    {"COM ^,SP",        32, 3,   6,  99},  // 376 9E63
    {"LSR ^,SP",        32, 3,   6, 100},  // 377 9E64
    {"unimplemented",   98, 2,   0, 101},  // 378 9E65
    {"ROR ^,SP",        32, 3,   6, 102},  // 379 9E66
    {"ASR ^,SP",        32, 3,   6, 103},  // 380 9E67
    {"ASL ^,SP",        32, 3,   6, 104},  // 381 9E68
    {"ROL ^,SP",        32, 3,   6, 105},  // 382 9E69
    {"DEC ^,SP",        32, 3,   6, 106},  // 383 9E6A
    {"DBNZ ^,SP,^",     34, 4,   8, 107},  // 384 9E6B
    {"INC ^,SP",        32, 3,   6, 108},  // 385 9E6C
    {"TST ^,SP",        32, 3,   5, 109},  // 386 9E6D
    {"unimplemented",   98, 2,   0, 110},  // 387 9E6E
    {"CLR ^,SP",        32, 3,   6, 111},  // 388 9E6F
    {"SUB ^,SP",        33, 4,   5, 208},  // 389 9ED0
    {"CMP ^,SP",        33, 4,   5, 209},  // 390 9ED1
    {"SBC ^,SP",        33, 4,   5, 210},  // 391 9ED2
    {"CPX ^,SP",        33, 4,   5, 211},  // 392 9ED3
    {"AND ^,SP",        33, 4,   5, 212},  // 393 9ED4
    {"BIT ^,SP",        33, 4,   5, 213},  // 394 9ED5
    {"LDA ^,SP",        33, 4,   5, 214},  // 395 9ED6
    {"STA ^,SP",        33, 4,   5, 215},  // 396 9ED7
    {"EOR ^,SP",        33, 4,   5, 216},  // 397 9ED8
    {"ADC ^,SP",        33, 4,   5, 217},  // 398 9ED9
    {"ORA ^,SP",        33, 4,   5, 218},  // 399 9EDA
    {"ADD ^,SP",        33, 4,   5, 219},  // 400 9EDB
    {"unimplemented",   98, 2,   0, 220},  // 401 9EDC
    {"unimplemented",   98, 2,   0, 221},  // 402 9EDD
    {"LDX ^,SP",        33, 4,   5, 222},  // 403 9EDE
    {"STX ^,SP",        33, 4,   5, 223},  // 404 9EDF
    {"SUB ^,SP",        33, 3,   4, 224},  // 405 9EE0
    {"CMP ^,SP",        33, 3,   4, 225},  // 406 9EE1
    {"SBC ^,SP",        33, 3,   4, 226},  // 407 9EE2
    {"CPX ^,SP",        33, 3,   4, 227},  // 408 9EE3
    {"AND ^,SP",        33, 3,   4, 228},  // 409 9EE4
    {"BIT ^,SP",        33, 3,   4, 229},  // 410 9EE5
    {"LDA ^,SP",        33, 3,   4, 230},  // 411 9EE6
    {"STA ^,SP",        33, 3,   4, 231},  // 412 9EE7
    {"EOR ^,SP",        33, 3,   4, 232},  // 413 9EE8
    {"ADC ^,SP",        33, 3,   4, 233},  // 414 9EE9
    {"ORA ^,SP",        33, 3,   4, 234},  // 415 9EEA
    {"ADD ^,SP",        33, 3,   4, 235},  // 416 9EEB
    {"unimplemented",   98, 2,   0, 236},  // 417 9EEC
    {"unimplemented",   98, 2,   0, 237},  // 418 9EED
    {"LDX ^,SP",        33, 3,   4, 238},  // 419 9EEE
    {"STX ^,SP",        33, 3,   4, 239},  // 420 9EEF
    {"unimplemented",   98, 2,   0,  98},  // 421 9E62
    {"LDHX ,X",          0, 2,   5, 174},  // 422 9EAE
    {"LDHX ^,X",        31, 4,   6, 190},  // 423 9EBE
    {"LDHX ^,X",        31, 3,   5, 206},  // 424 9ECE
    {"CPHX ^,SP",       33, 3,   6, 243},  // 425 9EF3
    {"LDHX ^,SP",       33, 3,   5, 254},  // 426 9EFE
    {"STHX ^,SP",       33, 3,   5, 255},  // 427 9EFF
}};

namespace {

// Second byte -> row of the 0x9E page, built once from the table (first match wins).
struct Page9EIndex {
    std::array<std::int16_t, 256> row{};
    Page9EIndex() {
        row.fill(-1);
        for (int r = kOpcodeRows - 1; r >= kFirstPage9ERow; --r) row[opcode_table[r].page_byte] = static_cast<std::int16_t>(r);
    }
};

const Page9EIndex& page9e_index() {
    static const Page9EIndex index;
    return index;
}

bool valid_row(int row) { return row >= 0 && row < kOpcodeRows; }

} // namespace

std::string opcode_template(int row) {
    std::string t = valid_row(row) ? std::string(opcode_table[row].pattern) : std::string();
    t.resize(16, ' ');
    return t;
}

int opcode_mode(int row) { return valid_row(row) ? opcode_table[row].mode : 0; }
int opcode_length(int row) { return valid_row(row) ? opcode_table[row].length : 0; }
int opcode_cycles(int row) { return valid_row(row) ? opcode_table[row].cycles : 0; }
int opcode_page_byte(int row) { return valid_row(row) ? opcode_table[row].page_byte : 0; }

int page9e_row(std::uint16_t second_byte) {
    return second_byte < 256 ? page9e_index().row[second_byte] : -1;
}

bool row_has_word_operand(int row) {
    switch (opcode_mode(row)) {
    case mode::kDirOrExt: return row >= 192 || row == 50 || row == 62 || row == 150;
    case mode::kIndexed: return row < 224 || row == 423;
    case mode::kStack: return row < 405;
    default: return false;
    }
}

std::string opcode_table_constant_array() {
    std::string out;
    char buf[40];
    std::snprintf(buf, sizeof buf, "^%4d^%4d^", kOpcodeRows, 28);
    out += buf;
    for (const OpcodeRow& r : opcode_table) {
        std::string t(r.pattern);
        t.resize(16, ' ');
        std::snprintf(buf, sizeof buf, "%02d %3d%3d%3d", r.mode, r.length, r.cycles, r.page_byte);
        out += t;
        out += buf;
    }
    out += '^';
    return out;
}

} // namespace varnok::hcs08
