#!/usr/bin/env bash
# Builds the game for the browser into build/web/ (index.html, the program, its data).
# Installs what is missing (Debian's emscripten and chromium, the source packages of the
# libraries, playwright-core for the page tests), builds those libraries for WebAssembly once
# into a cache outside the clone (keyed by their versions), then the game.
#   FARM_WEB_CACHE  where the built libraries live (default /var/cache/farm-web, or
#                   ~/.cache/farm-web when that is not writable)
#   FARM_WEB_JOBS   parallel jobs (default 4)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
jobs=${FARM_WEB_JOBS:-4}
SUDO=
[ "$(id -u)" -ne 0 ] && SUDO=sudo

# --- what the machine needs --------------------------------------------------------------
need=()
for p in emscripten chromium python3-fonttools librsvg2-bin dpkg-dev ccache; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
src_list=/etc/apt/sources.list.d/farm-web-src.sources
updated=
if [ ! -f "$src_list" ] && ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && \
   ! grep -qs '^deb-src' /etc/apt/sources.list; then
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$suite" | $SUDO tee "$src_list" >/dev/null
  $SUDO apt-get update -qq
  updated=1
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "web: installing ${need[*]}"
  [ -n "$updated" ] || $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
command -v npm >/dev/null || { echo "web: Node.js with npm is needed (scripts/setup.sh)"; exit 1; }
# The page tests' driver (no browser download: they use Debian's chromium).
if [ ! -d tests/web/node_modules/playwright-core ]; then
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
fi
# Emscripten's JavaScript optimizer runs on the system's Node, which must see Debian's modules.
export NODE_PATH=/usr/share/nodejs
# Its own cache is frozen and already holds libc and libc++: never point EM_CACHE elsewhere.
unset EM_CACHE

# --- the libraries, built once per version -----------------------------------------------
libs=(libsdl2 zlib libpng1.6 libjpeg-turbo freetype libsdl2-ttf libsdl2-mixer pixman qrencode openssl nlohmann-json3)
srcver() { apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2; exit}'; }
key=$( { emcc --version | head -n1; for l in "${libs[@]}"; do echo "$l $(srcver "$l")"; done; cat "$0" | sed -n '/^build_lib()/,/^}/p'; } | sha256sum | cut -c1-16)
cache=${FARM_WEB_CACHE:-}
if [ -z "$cache" ]; then
  if mkdir -p /var/cache/farm-web 2>/dev/null && [ -w /var/cache/farm-web ]; then cache=/var/cache/farm-web
  else cache=$HOME/.cache/farm-web; fi
fi
prefix=$cache/$key
build_lib() {
  local name=$1 dir=$2
  case $name in
    libsdl2)
      emcmake cmake -S "$dir" -B "$dir/b" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF >/dev/null
      cmake --build "$dir/b" -j"$jobs" >/dev/null && cmake --install "$dir/b" >/dev/null ;;
    zlib)
      (cd "$dir" && emconfigure ./configure --static --prefix="$prefix" >/dev/null &&
        emmake make -j"$jobs" libz.a >/dev/null && emmake make install >/dev/null) ;;
    libpng1.6)
      emcmake cmake -S "$dir" -B "$dir/b" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" >/dev/null
      cmake --build "$dir/b" -j"$jobs" >/dev/null && cmake --install "$dir/b" >/dev/null ;;
    libjpeg-turbo)
      emcmake cmake -S "$dir" -B "$dir/b" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF \
        -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
      # Its size check does not run under the cross compiler; wasm32 has 4-byte size_t.
      sed -i 's/^#define SIZEOF_SIZE_T.*/#define SIZEOF_SIZE_T  4/' "$dir/b/jconfigint.h"
      cmake --build "$dir/b" -j"$jobs" --target jpeg-static >/dev/null &&
        cp "$dir/b/libjpeg.a" "$prefix/lib/" && cp "$dir/b/jconfig.h" "$dir"/jpeglib.h "$dir"/jmorecfg.h "$dir"/jerror.h "$prefix/include/" ;;
    freetype)
      emcmake cmake -S "$dir" -B "$dir/b" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_PNG=ON \
        -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" >/dev/null
      cmake --build "$dir/b" -j"$jobs" >/dev/null && cmake --install "$dir/b" >/dev/null ;;
    libsdl2-ttf)
      emcmake cmake -S "$dir" -B "$dir/b" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" >/dev/null
      cmake --build "$dir/b" -j"$jobs" >/dev/null && cmake --install "$dir/b" >/dev/null ;;
    libsdl2-mixer)
      emcmake cmake -S "$dir" -B "$dir/b" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
        -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF \
        -DSDL2MIXER_MP3=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVPACK=OFF \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" >/dev/null
      cmake --build "$dir/b" -j"$jobs" >/dev/null && cmake --install "$dir/b" >/dev/null ;;
    pixman)
      (cd "$dir" && emconfigure ./configure --host=wasm32-unknown-emscripten --prefix="$prefix" \
        --disable-shared --enable-static --disable-gtk --disable-libpng --disable-openmp \
        --disable-arm-simd --disable-mmx --disable-sse2 --disable-ssse3 >/dev/null &&
        emmake make -j"$jobs" -C pixman >/dev/null && emmake make -C pixman install >/dev/null &&
        mkdir -p "$prefix/lib/pkgconfig" && cp pixman-1.pc "$prefix/lib/pkgconfig/") ;;
    qrencode)
      emcmake cmake -S "$dir" -B "$dir/b" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DWITH_TOOLS=OFF -DBUILD_SHARED_LIBS=OFF >/dev/null
      cmake --build "$dir/b" -j"$jobs" >/dev/null && cmake --install "$dir/b" >/dev/null ;;
    openssl)
      (cd "$dir" && emconfigure ./Configure linux-generic32 no-asm no-shared no-threads no-sock no-dso \
        no-engine no-tests no-ui-console --prefix="$prefix" --libdir=lib >/dev/null &&
        sed -i 's/^CROSS_COMPILE=.*/CROSS_COMPILE=/' Makefile &&
        emmake make -j"$jobs" build_generated libcrypto.a >/dev/null &&
        cp libcrypto.a "$prefix/lib/" && cp -r include/openssl "$prefix/include/") ;;
    nlohmann-json3)
      mkdir -p "$prefix/include/nlohmann" && cp "$dir"/single_include/nlohmann/*.hpp "$prefix/include/nlohmann/" ;;
  esac
}
if [ ! -f "$prefix/.done" ]; then
  echo "web: building the libraries for WebAssembly into $prefix"
  work=$cache/src-$key
  mkdir -p "$work" "$prefix/lib" "$prefix/include"
  for l in "${libs[@]}"; do
    # An interrupted build goes on with the libraries not built yet.
    [ -f "$prefix/.built-$l" ] && continue
    t0=$SECONDS
    rm -rf "$work" && mkdir -p "$work"
    # Only the upstream tarball is needed (a missing Debian diff is no matter).
    (cd "$work" && apt-get source --download-only -qq "$l" >/dev/null 2>&1) || true
    orig=$(ls "$work"/*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n1 || true)
    [ -n "$orig" ] || { echo "web: apt-get source $l fetched no source (is the deb-src entry there?)"; exit 1; }
    d=$work/$l
    mkdir -p "$d" && tar -xf "$orig" -C "$d" --strip-components=1
    rm -f "$work"/*.orig* "$work"/*.debian.tar.* "$work"/*.dsc "$work"/*.diff.gz
    build_lib "$l" "$d"
    rm -rf "$d"
    touch "$prefix/.built-$l"
    echo "web:   $l in $((SECONDS - t0)) s"
  done
  rm -rf "$work"
  touch "$prefix/.done"
fi
echo "web: libraries in $prefix"

# --- the page's data: scenes, art rasterised, the font cut down to the game's texts ----------
obj=build/web-obj
data=$obj/data
mkdir -p "$data/art" "$data/fonts"
for d in scenes prefabs assets audio settings anim; do
  rm -rf "${data:?}/$d"
  if [ -d "data/$d" ]; then cp -a "data/$d" "$data/$d"; fi
done
cp data/art/slices.json "$data/art/"
for f in data/art/*.png; do [ -e "$f" ] && cp -u "$f" "$data/art/"; done
# No SVG renderer in the page: each picture is drawn once here at its own size.
for svg in data/art/*.svg; do
  png=$data/art/$(basename "${svg%.svg}").png
  [ "$png" -nt "$svg" ] || rsvg-convert -o "$png" "$svg"
done
font_src=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
[ -f "$font_src" ] || { echo "web: $font_src is missing (fonts-wqy-microhei, scripts/setup.sh)"; exit 1; }
# Every character the game can show from its own texts: scenes, prefabs, the client's strings.
chars=$obj/font-chars.txt
find data/scenes data/prefabs data/assets data/settings client android common -type f \
  \( -name '*.json' -o -name '*.cpp' -o -name '*.h' \) -print0 | sort -z | xargs -0 cat >"$chars.new"
printf '%s' "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ .,:;!?-+*/%()[]{}<>@#&_=~'\"，。！？：；、（）《》“”‘’…—·￥" >>"$chars.new"
if ! cmp -s "$chars.new" "$chars" || [ ! -f "$data/fonts/farm.ttf" ]; then
  mv "$chars.new" "$chars"
  /usr/bin/python3 -m fontTools.subset "$font_src" --font-number=0 --text-file="$chars" \
    --output-file="$data/fonts/farm.ttf" --no-hinting --desubroutinize --layout-features='*'
else
  rm -f "$chars.new"
fi
# The whole font, fetched only when a name needs a character the cut-down one lacks.
mkdir -p build/web
cp -u "$font_src" build/web/font-full.ttc

# --- the game --------------------------------------------------------------------------------
emcmake cmake -S . -B "$obj" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFARM_WEB_PREFIX="$prefix" \
  -DFARM_WEB_DATA="$repo/$data" -DFARM_TESTS=OFF -DFARM_BENCH=OFF -DFARM_WERROR=ON \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >"$obj/configure.log" 2>&1 ||
  { cat "$obj/configure.log"; exit 1; }
# The data package is made at link time: a changed file relinks.
find "$data" -newer "$obj/bin/farm.data" -type f 2>/dev/null | grep -q . && rm -f "$obj/bin/farm.js"
cmake --build "$obj" -j"$jobs" --target farm_web farm_peer
cp "$obj/bin/farm.js" "$obj/bin/farm.wasm" "$obj/bin/farm.data" build/web/
# The peer workload of the benchmarks, for bench/web/measure.js.
mkdir -p build/web/bench
cp "$obj/bin/peer.js" "$obj/bin/peer.wasm" build/web/bench/
printf '<!doctype html>\n<meta charset="utf-8">\n<script src="peer.js"></script>\n' >build/web/bench/peer.html
build_id=$(cat build/web/farm.wasm build/web/farm.data | sha256sum | cut -c1-16)
sed "s/@FARM_BUILD@/$build_id/" hosts/web/index.html >build/web/index.html
# Compressed once here; the server sends FILE.gz to a browser that takes gzip.
for f in build/web/index.html build/web/farm.js build/web/farm.wasm build/web/farm.data build/web/font-full.ttc; do
  [ "$f.gz" -nt "$f" ] || gzip -9 -k -f "$f"
done
echo "web: the page is in $repo/build/web (index.html)"
