#!/bin/sh
# /work/it's my Grüße/build.sh
# This file is used to build a GNU powerpc-eabispe target application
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

# linker script
LINKERSCRIPT='/work/it'\''s my Grüße/link.ld'

# s-record output file
S19='/work/it'\''s my Grüße/out/app.s19'

# assembler listing file
LISTING=''

# error log file
ERRLOG=''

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
GENFLAGS='-mcpu=51qe
-DNAME=a b
-DQ="$HOME"
-gdwarf-2
-O03'

# symbols passed directly to linker
USRSYMB='-Xlinker
--defsym
-Xlinker
__heap_start=0x1000
-Xlinker
--defsym
-Xlinker
__move_text_bool=1
-Xlinker
--defsym
-Xlinker
__text_start_run=0x0'

# commands to compile and link
LINK="$GENFLAGS
-T
$LINKERSCRIPT
$INCPATH
$USRSYMB"

# the build helper that waits for each output file
if [ ! -x "$(command -v Wendle)" ]; then
    printf '%s\n' 'Build stopped - the build helper cannot be run (no such file or directory, or not executable): 'Wendle >&2
    exit 127
fi

# build
powerpc-linux-gnuspe-gcc "$SRCFILE0" "$SRCFILE1" "$SRCFILE2" $LINK -nostartfiles $LIBPATH -o "$ELFFILE" 2> __varnok_errlog__tmp.tmp__
Wendle "$ELFFILE"

# launch utilities
# produce s19
powerpc-linux-gnuspe-objcopy -O srec "$ELFFILE" "$S19"
Wendle "$S19"

# execute READELF
powerpc-linux-gnuspe-readelf -e -wl -wi "$DEBUGDUMPIN" > "$DEBUGDUMPOUT"
Wendle "$DEBUGDUMPOUT"
