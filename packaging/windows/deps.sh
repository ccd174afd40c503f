#!/usr/bin/env bash
# Cross-builds, once, what the Windows programs link: Qt and the libraries below, from Debian's
# source packages of the machine's own release, into CACHE/prefix-KEY. KEY changes with this
# script and the toolchain file, so a change of version or options builds a new prefix and an
# unchanged one is reused. Prints the prefix's path last.
# usage: deps.sh CACHE          build what is missing
#        deps.sh --cached CACHE the prefix when it is complete (exit 0), else exit 1
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
CHECK_ONLY=0
if [ "${1:-}" = --cached ]; then CHECK_ONLY=1; shift; fi
CACHE=$1
KEY=$(cat "$HERE/deps.sh" "$HERE/mingw.cmake" | sha256sum | cut -c1-12)
PREFIX=$CACHE/prefix-$KEY
if [ -f "$PREFIX/.complete" ]; then echo "$PREFIX"; exit 0; fi
[ "$CHECK_ONLY" = 0 ] || exit 1

JOBS=$(nproc)
SRC=$CACHE/src
# The build folders stay from one key to the next: a changed option rebuilds only what it
# touches. Each step's stamp and the prefix are the key's own.
mkdir -p "$CACHE/work" "$SRC" "$CACHE/apt/lists/partial"
WORK=$(cd "$CACHE/work" && pwd -P)
log() { echo "windows deps: $*" >&2; }
# Builds run at the lowest priority: they take long and the machine stays usable meanwhile.
low() { nice -n 19 "$@"; }

# Source packages through a private apt configuration: the machine's own sources stay as they are.
cat >"$CACHE/apt/sources.list" <<LIST
deb-src http://deb.debian.org/debian bookworm main
LIST
APT=(-o "Dir::Etc::sourcelist=$CACHE/apt/sources.list" -o Dir::Etc::sourceparts=-
     -o "Dir::State::Lists=$CACHE/apt/lists" -o Debug::NoLocking=1)
[ -n "$(ls "$CACHE/apt/lists" 2>/dev/null | grep -v partial)" ] || apt-get "${APT[@]}" update -qq
# Each named at the version the release itself holds: the security archive keeps no sources here.
SOURCES=(qt6-base=6.4.2+dfsg-10 sqlite3=3.40.1-2+deb12u2 postgresql-15=15.18-0+deb12u1
         zlib=1:1.2.13.dfsg-1 libjpeg-turbo=1:2.1.5-2 libzip=1.7.3-1 libxlsxwriter=1.1.4-2)
unpack() { # NAME=VERSION -> prints the unpacked folder
    local name=${1%%=*} version=${1#*=} dsc dir
    version=${version#*:}
    dsc=$SRC/${name}_${version}.dsc
    if [ ! -f "$dsc" ]; then
        (cd "$SRC" && apt-get "${APT[@]}" source --download-only -qq "$1" >&2)
    fi
    dir=$WORK/$name
    if [ ! -d "$dir" ]; then
        dpkg-source --no-check -x "$dsc" "$dir" >&2
    fi
    echo "$dir"
}

TOOLCHAIN=(-DCMAKE_TOOLCHAIN_FILE="$HERE/mingw.cmake" -DTANDREL_WIN_PREFIX="$PREFIX"
           -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release -G Ninja)
cmake_build() { # SOURCE BUILD ARGS...
    local src=$1 bld=$2; shift 2
    low cmake -S "$src" -B "$bld" "${TOOLCHAIN[@]}" "$@" >"$bld.log" 2>&1 || { tail -40 "$bld.log"; return 1; }
    low cmake --build "$bld" -j"$JOBS" >>"$bld.log" 2>&1 || { tail -40 "$bld.log"; return 1; }
    cmake --install "$bld" --prefix "$PREFIX" >>"$bld.log" 2>&1
}
# The small libraries build from scratch: a folder of an earlier key holds its prefix's paths.
fresh_build() { # SOURCE BUILD ARGS...
    rm -rf "$2"
    cmake_build "$@"
}
stamp() { [ -f "$WORK/$1.$KEY.done" ]; }
done_() { touch "$WORK/$1.$KEY.done"; }
HOST=x86_64-w64-mingw32
CC_W=$HOST-gcc-posix

if ! stamp libpq; then
    log "libpq (PostgreSQL's client library)"
    d=$(unpack "${SOURCES[2]}")
    (cd "$d" && low ./configure --host=$HOST --prefix="$PREFIX" CC=$CC_W \
         --without-readline --without-icu --without-zlib --without-openssl >"$WORK/libpq.log" 2>&1 \
     && low make -j"$JOBS" -C src/interfaces/libpq >>"$WORK/libpq.log" 2>&1 \
     && make -C src/interfaces/libpq install >>"$WORK/libpq.log" 2>&1 \
     && make -C src/include install >>"$WORK/libpq.log" 2>&1) || { tail -40 "$WORK/libpq.log"; exit 1; }
    done_ libpq
fi

if ! stamp qtbase; then
    log "Qt (qtbase; about an hour on two CPUs)"
    d=$(unpack "${SOURCES[0]}")
    # Debian strips the bundled SQLite: its amalgamation is made from Debian's own source.
    if [ ! -f "$d/src/3rdparty/sqlite/sqlite3.c" ]; then
        s=$(unpack "${SOURCES[1]}")
        (cd "$s" && { [ -f Makefile ] || ./configure >"$WORK/sqlite.log" 2>&1; } \
            && make sqlite3.c >>"$WORK/sqlite.log" 2>&1) || { tail -20 "$WORK/sqlite.log"; exit 1; }
        mkdir -p "$d/src/3rdparty/sqlite"
        cp "$s/sqlite3.c" "$s/sqlite3.h" "$d/src/3rdparty/sqlite/"
    fi
    # Without Direct2D, Qt 6.4.2's qwindows plugin still names the DirectWrite font database.
    sed -i 's/#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
        "$d/src/plugins/platforms/windows/qwindowsintegration.cpp"
    # and, without OpenGL, still asks its dynamic OpenGL which software renderer it has.
    sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
        "$d/src/plugins/platforms/windows/qwindowswindow.cpp"
    # MinGW-w64 runs a thread_local's destructor at the thread's end in a way that corrupts the
    # heap or hangs the program's exit; a regular expression made Qt keep one in each thread
    # that matched one. A plain pointer instead: a JIT stack grown in a thread stays allocated.
    sed -i -e 's/^static thread_local std::unique_ptr<pcre2_jit_stack_16, PcreJitStackFree> jitStacks;$/static thread_local pcre2_jit_stack_16 *jitStacks = nullptr;/' \
        -e 's/return jitStacks\.get();/return jitStacks;/' \
        -e 's/jitStacks\.reset(\(.*\));$/jitStacks = \1;/' \
        "$d/src/corelib/text/qregularexpression.cpp"
    # Qt is relocatable: configured for a fixed folder and installed into this key's prefix, so
    # that a new key (a change to another library) does not build it again.
    cmake_build "$d" "$WORK/qtbase-build" -DCMAKE_INSTALL_PREFIX="$WORK/qt-prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_WITH_PCH=OFF \
        -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
        -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_openssl=OFF -DFEATURE_sql_odbc=OFF -DFEATURE_sql_mysql=OFF \
        -DFEATURE_sql_psql=ON -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_png=OFF \
        -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
        -DPostgreSQL_ROOT="$PREFIX" -DPostgreSQL_INCLUDE_DIR="$PREFIX/include" \
        -DPostgreSQL_LIBRARY_RELEASE="$PREFIX/lib/libpq.a"
    done_ qtbase
fi

if ! stamp zlib; then
    log zlib
    d=$(unpack "${SOURCES[3]}")
    # Debian's zlib source keeps no win32 folder: a static library is all the others need.
    mkdir -p "$WORK/zlib-build" "$PREFIX/lib" "$PREFIX/include"
    for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
             inftrees trees uncompr zutil; do
        low $CC_W -O2 -c "$d/$c.c" -o "$WORK/zlib-build/$c.o"
    done
    rm -f "$PREFIX/lib/libz.a"
    $HOST-ar rcs "$PREFIX/lib/libz.a" "$WORK"/zlib-build/*.o
    cp "$d/zlib.h" "$d/zconf.h" "$PREFIX/include/"
    done_ zlib
fi

if ! stamp jpeg; then
    log libjpeg-turbo
    d=$(unpack "${SOURCES[4]}")
    fresh_build "$d" "$WORK/jpeg-build" -DWITH_SIMD=OFF -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF
    done_ jpeg
fi

if ! stamp libzip; then
    log libzip
    d=$(unpack "${SOURCES[5]}")
    fresh_build "$d" "$WORK/libzip-build" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
        -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
        -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
    done_ libzip
fi

if ! stamp xlsxwriter; then
    log libxlsxwriter
    d=$(unpack "${SOURCES[6]}")
    fresh_build "$d" "$WORK/xlsxwriter-build" -DBUILD_SHARED_LIBS=ON -DUSE_SYSTEM_MINIZIP=OFF
    done_ xlsxwriter
fi

touch "$PREFIX/.complete"
# Only the newest prefix is kept: each is some hundred megabytes.
for old in "$CACHE"/prefix-*; do
    [ "$old" = "$PREFIX" ] || rm -rf "$old"
done
log "done: $PREFIX"
echo "$PREFIX"
