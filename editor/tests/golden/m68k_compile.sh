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
SRCFILE0='/work/it'\''s my Grüße/main.c'
SRCFILE1='/work/it'\''s my Grüße/util.c'
SRCFILE2='/work/it'\''s my Grüße/start.o'

# ELF output file
ELFFILE=''

# linker script
LINKERSCRIPT=''

# s-record output file
S19=''

# assembler listing file
LISTING='/work/it'\''s my Grüße/main.lst'

# error log file
ERRLOG=''

# READELF input file
DEBUGDUMPIN=''

# READELF output file
DEBUGDUMPOUT=''

# binary search path
PATH='/opt/gnu tools/bin':/opt/x:"$PATH"
export PATH

# include path
INCPATH='-I/work/it'\''s my Grüße/inc
-I/usr/local/include'

# library path
LIBPATH='-Xlinker
-L
-Xlinker
/work/it'\''s my Grüße/lib'

# general flags
GENFLAGS='-c
-w
-Wa,-a=/work/it'\''s my Grüße/main.lst'

# symbols passed directly to linker
USRSYMB=''

# commands to compile
COMPILE="$GENFLAGS
$INCPATH"

# the build helper that waits for each output file
if [ ! -x "$(command -v /opt/varnok/bin/Wendle)" ]; then
    printf '%s\n' 'Build stopped - the build helper cannot be run (no such file or directory, or not executable): '/opt/varnok/bin/Wendle >&2
    exit 127
fi

# build
m68k-linux-gnu-gcc $COMPILE "$SRCFILE0" "$SRCFILE1" "$SRCFILE2" 2> __varnok_errlog__tmp.tmp__

