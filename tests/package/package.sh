#!/usr/bin/env bash
# The library as someone without our test tools gets it, and as Debian packages:
#  1. the README's install configuration on a machine without GoogleTest and
#     Google Benchmark (both hidden from CMake) configures, and builds no test
#     or benchmark target;
#  2. CPack's packages of this build: a runtime package with the versioned
#     shared libraries only, a -dev package with headers, unversioned links,
#     the CMake package and quadrix.pc, neither with the demo; lintian finds
#     no error in either;
#  3. both packages unpacked into an empty root, the README's project builds
#     against it with find_package and, as a plain g++ line, with pkg-config,
#     and each program runs and draws its grid from the unpacked libraries.
# usage: package.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -euo pipefail
src=$1 build=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
export QT_QPA_PLATFORM=offscreen
fail() { echo "package: $*" >&2; exit 1; }

echo "== the README's configuration without GoogleTest and Google Benchmark"
(cd "$src" && cmake --preset default -B "$work/library-only" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/library-only.log" 2>&1) \
    || { cat "$work/library-only.log"; fail "the library does not configure without GoogleTest and Google Benchmark"; }
targets=$(cmake --build "$work/library-only" --target help)
for lib in quadrix quadrix_documents quadrix_core quadrix_data quadrix_sql quadrix_ui; do
    grep -qx "\.\.\. $lib" <<<"$targets" || fail "the library-only build has no target $lib"
done
leaked=$(grep -E '_test$|quadrix-bench|gtest|benchmark' <<<"$targets" || true)
[ -z "$leaked" ] || fail "the library-only build still has test or benchmark targets: $leaked"
rm -rf "$work/library-only"

echo "== packages"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack failed"; }
runtime=$(ls "$work"/packages/libquadrix[0-9]*.deb 2>/dev/null | head -n1)
dev=$(ls "$work"/packages/libquadrix-dev_*.deb 2>/dev/null | head -n1)
[ -n "$runtime" ] && [ -n "$dev" ] || fail "expected a runtime and a -dev package, got: $(ls "$work/packages")"
[ "$(ls "$work"/packages/*.deb | wc -l)" -eq 2 ] || fail "more packages than runtime and -dev: $(ls "$work/packages"/*.deb)"

files() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
runtime_files=$(files "$runtime")
dev_files=$(files "$dev")
for lib in quadrix quadrix_documents quadrix_core quadrix_data quadrix_sql quadrix_ui; do
    grep -Eq "/lib$lib\.so\.[0-9]+\.[0-9]+\.[0-9]+$" <<<"$runtime_files" || fail "runtime package lacks lib$lib.so.<version>"
    grep -Eq "/lib$lib\.so$" <<<"$dev_files" || fail "-dev package lacks the link lib$lib.so"
done
! grep -Eq '\.so$|/include/|\.cmake$|\.pc$' <<<"$runtime_files" || fail "runtime package holds development files"
! grep -Eq '\.so\.[0-9]' <<<"$dev_files" || fail "-dev package holds the versioned libraries"
for f in /include/Quadrix/TQuadrix.h /include/Quadrix/Export.h /include/Quadrix/Version.h \
         /cmake/Quadrix/QuadrixConfig.cmake /pkgconfig/quadrix.pc; do
    grep -q -- "$f\$" <<<"$dev_files" || fail "-dev package lacks $f"
done
! grep -Eq 'quadrix-demo|quadrix-export|sampledb|dbdemos|engine\.ini' <<<"$runtime_files$dev_files" \
    || fail "a package holds the demo or its sample database"
dpkg-deb -f "$dev" Depends | grep -q "$(dpkg-deb -f "$runtime" Package) (= $(dpkg-deb -f "$runtime" Version))" \
    || fail "-dev does not depend on exactly its runtime package: $(dpkg-deb -f "$dev" Depends)"

if command -v lintian >/dev/null; then
    for deb in "$runtime" "$dev"; do
        rc=0
        report=$(lintian --no-cfg "$deb" 2>&1) || rc=$?
        [ -z "$report" ] || echo "$report"
        [ "$rc" -le 1 ] || fail "lintian could not check $(basename "$deb") (exit $rc)"
        ! grep -q '^E: ' <<<"$report" || fail "lintian reports errors for $(basename "$deb")"
    done
else
    fail "lintian is not installed (make deps installs it)"
fi

echo "== a consumer against the unpacked -dev package"
root="$work/root"
dpkg-deb -x "$runtime" "$root"
dpkg-deb -x "$dev" "$root"
config=$(find "$root" -name QuadrixConfig.cmake | head -n1)
pcfile=$(find "$root" -name quadrix.pc | head -n1)
[ -n "$config" ] && [ -n "$pcfile" ] || fail "nothing to find Quadrix with in the unpacked packages"
libdir=$(dirname "$(dirname "$pcfile")")

check_run() {  # program, what
    local app=$1 what=$2 out
    ldd "$app" | grep -q "libquadrix\.so.* => $libdir/" || { ldd "$app"; fail "$what does not load Quadrix from the unpacked packages"; }
    out=$(timeout 60 "$app" "$work/$what.png")
    [ "$out" = "3 columns, 3 rows" ] || fail "$what says '$out', not '3 columns, 3 rows'"
    local info w h colours
    info=$(identify -format '%w %h %k' "$work/$what.png")
    read -r w h colours <<<"$info"
    [ "$w" -ge 100 ] && [ "$h" -ge 50 ] && [ "$colours" -ge 4 ] || fail "$what drew ${w}x${h} pixels in $colours colours: no grid"
    echo "package: $what drew ${w}x${h} pixels in $colours colours"
}

/usr/bin/python3 "$src/tests/consumer/extract_readme.py" "$src/README.md" "$work/app"
cmake -S "$work/app" -B "$work/app-cmake" -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    >"$work/app-cmake-configure.log" || { cat "$work/app-cmake-configure.log"; fail "find_package(Quadrix) failed"; }
grep -q "Quadrix_DIR:PATH=$(dirname "$config")" "$work/app-cmake/CMakeCache.txt" || fail "find_package found another Quadrix"
cmake --build "$work/app-cmake" -j2 >"$work/app-cmake-build.log" || { cat "$work/app-cmake-build.log"; fail "build with find_package failed"; }
check_run "$(find "$work/app-cmake" -maxdepth 1 -type f -executable | head -n1)" find_package

export PKG_CONFIG_PATH="$(dirname "$pcfile")"
flags=$(pkg-config --cflags --libs quadrix) || fail "pkg-config does not know quadrix"
# shellcheck disable=SC2086  # the flags are words
g++ -std=c++20 -o "$work/app-pkgconfig" "$work/app/main.cpp" $flags -Wl,-rpath,"$libdir" \
    || fail "build with pkg-config failed ($flags)"
check_run "$work/app-pkgconfig" pkg-config
echo "package: all passed"
