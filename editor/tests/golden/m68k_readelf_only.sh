#!/bin/sh
# /work/it's my Grüße/build.sh
# This file is used to build a GNU m68k-elf target application
# Linux (POSIX shell)
# Written by Scrivel from the project's toolchain options.
# Scrivel writes it again on every build: changes made here do not last.


cd '/work/it'\''s my Grüße' || exit 1

# The flag and folder lists below hold one word per line: words are split at
# line ends only and wildcards are not expanded, so names with blanks stay whole.
IFS='
'
set -f

# files to build

# ELF output file
ELFFILE=''

# linker script
LINKERSCRIPT=''

# s-record output file
S19=''

# assembler listing file
LISTING=''

# error log file
ERRLOG='/work/it'\''s my Grüße/err.txt'

# READELF input file
DEBUGDUMPIN='/work/it'\''s my Grüße/app.elf'

# READELF output file
DEBUGDUMPOUT='/work/it'\''s my Grüße/dump.txt'

# binary search path
export PATH

# include path
INCPATH=''

# library path
LIBPATH=''

# general flags
GENFLAGS=-O0

# symbols passed directly to linker
USRSYMB=''

# commands to compile and link
LINK="$GENFLAGS
-T
$LINKERSCRIPT
$INCPATH
$USRSYMB"

# execute READELF
m68k-linux-gnu-readelf -e -wl -wi "$DEBUGDUMPIN" > "$DEBUGDUMPOUT" 2> "$ERRLOG"
