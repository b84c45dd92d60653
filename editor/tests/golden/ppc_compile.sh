#!/bin/sh
# /work/it's my Grüße/build.sh
# This file is used to build a GNU powerpc-eabi target application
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
ELFFILE='/work/it'\''s my Grüße/out/app.elf'
# set standard GNU startup and finalization files
ECRTI=/usr/lib/gcc-cross/powerpc-linux-gnu/12/ecrti.o
ECRTN=/usr/lib/gcc-cross/powerpc-linux-gnu/12/ecrtn.o


# linker script
LINKERSCRIPT='/work/it'\''s my Grüße/link.ld'

# s-record output file
S19=''

# assembler listing file
LISTING=''

# error log file
ERRLOG='/work/it'\''s my Grüße/build errors.txt'

# READELF input file
DEBUGDUMPIN='/work/it'\''s my Grüße/out/app.elf'

# READELF output file
DEBUGDUMPOUT='/work/it'\''s my Grüße/out/dump.txt'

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
GENFLAGS='-mcpu=e500mc
-O2
-B/usr/lib/gcc-cross/powerpc-linux-gnu/12/'

# symbols passed directly to linker
USRSYMB='-Xlinker
--defsym
-Xlinker
__stack=0x20004000
-Xlinker
--defsym
-Xlinker
__move_data_bool=1'

# commands to compile
COMPILE="$GENFLAGS
$INCPATH"

# the build helper that waits for each output file
if [ ! -x "$(command -v /opt/varnok/bin/Wendle)" ]; then
    printf '%s\n' 'Build stopped - the build helper cannot be run (no such file or directory, or not executable): '/opt/varnok/bin/Wendle >&2
    printf '%s\n' 'Build stopped - the build helper cannot be run (no such file or directory, or not executable): '/opt/varnok/bin/Wendle > "$ERRLOG"
    exit 127
fi

# build
powerpc-linux-gnu-gcc $COMPILE "$SRCFILE0" "$SRCFILE1" "$SRCFILE2" 2> "$ERRLOG"
/opt/varnok/bin/Wendle "$ERRLOG"

