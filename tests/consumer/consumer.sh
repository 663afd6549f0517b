#!/usr/bin/env bash
# A project of someone else's, twice: the README's consumer code built against
# a fresh `cmake --install` of this build (shared libraries that export only
# their API, no demo), and a parent project that adds the checkout with
# add_subdirectory() and static libraries. Each program runs offscreen and
# must draw its grid; the parent project must not see our tests or benchmarks.
# usage: consumer.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -euo pipefail
src=$1 build=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
export QT_QPA_PLATFORM=offscreen

# A picture of at least 100×50 pixels with more than a few colours: a grid, not a blank window.
check_picture() {
    local png=$1 what=$2
    [ -s "$png" ] || { echo "consumer: $what wrote no picture ($png)" >&2; exit 1; }
    local info
    info=$(identify -format '%w %h %k' "$png")
    read -r w h colours <<<"$info"
    if [ "$w" -lt 100 ] || [ "$h" -lt 50 ] || [ "$colours" -lt 4 ]; then
        echo "consumer: $what drew ${w}x${h} pixels in $colours colours: no grid" >&2
        exit 1
    fi
    echo "consumer: $what drew ${w}x${h} pixels in $colours colours"
}

echo "== installed package"
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
[ -f "$work/prefix/lib/cmake/Quadrix/QuadrixConfig.cmake" ] || { echo "consumer: no QuadrixConfig.cmake installed" >&2; exit 1; }
[ -f "$work/prefix/include/Quadrix/TQuadrix.h" ] || { echo "consumer: no <Quadrix/TQuadrix.h> installed" >&2; exit 1; }
for private in data/DataStore.h sql/ResultReader.h; do
    [ ! -e "$work/prefix/include/Quadrix/$private" ] || { echo "consumer: private header $private installed" >&2; exit 1; }
done
# The demo, its tools and its database only when asked for.
leaked=$(cd "$work/prefix" && find . \( -name 'quadrix-*' -o -name '*.sqlite' -o -name engine.ini \) | head -n3)
[ -z "$leaked" ] || { echo "consumer: the library install holds the demo's files: $leaked" >&2; exit 1; }
cmake --install "$build" --prefix "$work/demo-prefix" --component demo >"$work/install-demo.log"
for f in bin/quadrix-demo share/quadrix/dbdemos.sqlite; do
    [ -e "$work/demo-prefix/$f" ] || { echo "consumer: the demo component did not install $f" >&2; exit 1; }
done
# Versioned shared libraries that export their API and keep their helpers.
core=$(find "$work/prefix" -name 'libquadrix.so.*.*.*' | head -n1)
[ -n "$core" ] || { echo "consumer: no versioned libquadrix.so installed" >&2; exit 1; }
soname=$(objdump -p "$core" | awk '/SONAME/ {print $2}')
[[ "$soname" =~ ^libquadrix\.so\.[0-9]+\.[0-9]+$ ]] || { echo "consumer: libquadrix's soname is '$soname'" >&2; exit 1; }
exported() { nm -DC --defined-only "$(find "$work/prefix" -name "lib$1.so" | head -n1)"; }
for api in "TQuadrix::SetActive(bool)" "TQuadrixModel::staticMetaObject"; do
    exported quadrix | grep -qF "$api" || { echo "consumer: libquadrix does not export $api" >&2; exit 1; }
done
exported quadrix_sql | grep -qF "TQuery::" || { echo "consumer: libquadrix_sql does not export TQuery" >&2; exit 1; }
for helper in "quadrix_sql SqliteDeclaredType" "quadrix_sql SqliteValueType" "quadrix_ui InstallGridAccessibility" \
              "quadrix_ui AnnounceGridFocus"; do
    read -r lib name <<<"$helper"
    ! exported "$lib" | grep -qF "$name" || { echo "consumer: lib$lib exports its helper $name" >&2; exit 1; }
done
/usr/bin/python3 "$src/tests/consumer/extract_readme.py" "$src/README.md" "$work/app"
cmake -S "$work/app" -B "$work/app-build" -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/app-configure.log"
cmake --build "$work/app-build" -j2 >"$work/app-build.log" || { cat "$work/app-build.log"; exit 1; }
app=$(find "$work/app-build" -maxdepth 1 -type f -executable | head -n1)
[ -n "$app" ] || { echo "consumer: the README's project built no program" >&2; exit 1; }
out=$(timeout 60 "$app" "$work/installed.png")
[ "$out" = "3 columns, 3 rows" ] || { echo "consumer: the program says '$out', not '3 columns, 3 rows'" >&2; exit 1; }
check_picture "$work/installed.png" "the README's program against the installed package"

echo "== add_subdirectory"
mkdir -p "$work/parent"
cp "$work/app/main.cpp" "$work/parent/main.cpp"
cat >"$work/parent/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(Parent LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(BUILD_SHARED_LIBS OFF)
add_subdirectory("$src" quadrix)
add_executable(parent-app main.cpp)
target_link_libraries(parent-app PRIVATE Quadrix::Quadrix)
CMAKE
cmake -S "$work/parent" -B "$work/parent-build" >"$work/parent-configure.log"
targets=$(cmake --build "$work/parent-build" --target help)
leaked=$(grep -E '_test\b|quadrix-bench|quadrix-demo|quadrix-snapshot|quadrix-sampledb|gtest|benchmark' <<<"$targets" || true)
if [ -n "$leaked" ]; then
    echo "consumer: the parent project sees targets that are not the libraries':" >&2
    echo "$leaked" >&2
    exit 1
fi
cmake --build "$work/parent-build" --target parent-app -j2 >"$work/parent-build.log" || { cat "$work/parent-build.log"; exit 1; }
! ldd "$work/parent-build/parent-app" | grep -q libquadrix || { echo "consumer: the parent's program is not linked statically" >&2; exit 1; }
out=$(timeout 60 "$work/parent-build/parent-app" "$work/subdirectory.png")
[ "$out" = "3 columns, 3 rows" ] || { echo "consumer: the program says '$out', not '3 columns, 3 rows'" >&2; exit 1; }
check_picture "$work/subdirectory.png" "the same program with Quadrix added as a subdirectory"
echo "consumer: both passed"
