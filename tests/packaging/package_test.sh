#!/usr/bin/env bash
# The Debian packages as an operator gets them: made by scripts/package.sh,
# unpacked with dpkg -x into a throw-away root, their files and modes
# checked, and the unpacked tarvel-cli run against the unpacked
# tarvel-linesim, with its drivers only in the installed drivers folder.
#
#   package_test.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
source_dir=$1
build=$2
version=$3

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_eq() {  # what, expected, actual
  if [[ "$2" != "$3" ]]; then fail "$1: expected [$2], got [$3]"; fi
}

root=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-package-test.XXXXXX")
simulator=""
cleanup() {
  if [[ -n "$simulator" ]]; then kill "$simulator" 2>/dev/null || true; wait "$simulator" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT

mapfile -t debs < <(TARVEL_PACKAGE_JOBS=${TARVEL_PACKAGE_JOBS:-2} "$source_dir/scripts/package.sh" --no-deps --build-dir "$build")
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
cli_deb="$build/tarvel-cli_${version}_${arch}.deb"
gui_deb="$build/tarvel_${version}_${arch}.deb"
expect_eq "packages made" "$cli_deb $gui_deb" "${debs[*]}"
if [[ $failures -ne 0 ]]; then exit 1; fi

# What each package holds, with its mode and owner, as dpkg installs it.
listing() { dpkg-deb -c "$1" | awk '$6 !~ /\/$/ { print $1, $2, $6 }' | sort; }
drivers="./usr/lib/$multiarch/tarvel/drivers"
id=io.github.tarvel.Tarvel
expect_eq "tarvel-cli's files" "$(printf '%s\n' \
  "-rw-r--r-- root/root $drivers/Lib_TiltRT40.so" \
  "-rw-r--r-- root/root $drivers/Lib_TiltZLT.so" \
  "-rw-r--r-- root/root ./usr/lib/systemd/system/tarvel-cli-mqtt@.service" \
  "-rw-r--r-- root/root ./usr/share/doc/tarvel-cli/README.md.gz" \
  "-rw-r--r-- root/root ./usr/share/doc/tarvel-cli/service.md.gz" \
  "-rw-r--r-- root/root ./usr/share/doc/tarvel-cli/tarvel-cli.md.gz" \
  "-rw-r--r-- root/root ./usr/share/doc/tarvel-cli/window.md.gz" \
  "-rw-r--r-- root/root ./usr/share/doc/tarvel-cli/changelog.gz" \
  "-rw-r--r-- root/root ./usr/share/doc/tarvel-cli/copyright" \
  "-rw-r--r-- root/root ./usr/share/doc/tarvel-cli/examples/tarvel-cli-mqtt.env" \
  "-rw-r--r-- root/root ./usr/share/man/man1/tarvel-cli.1.gz" \
  "-rw-r--r-- root/root ./usr/share/man/man1/tarvel-linesim.1.gz" \
  "-rwxr-xr-x root/root ./usr/bin/tarvel-cli" \
  "-rwxr-xr-x root/root ./usr/bin/tarvel-linesim" | sort)" "$(listing "$cli_deb")"
expect_eq "tarvel's files" "$(printf '%s\n' \
  "-rw-r--r-- root/root ./usr/share/applications/$id.desktop" \
  "-rw-r--r-- root/root ./usr/share/doc/tarvel/changelog.gz" \
  "-rw-r--r-- root/root ./usr/share/doc/tarvel/copyright" \
  "-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/$id.svg" \
  "-rw-r--r-- root/root ./usr/share/man/man1/tarvel.1.gz" \
  "-rw-r--r-- root/root ./usr/share/metainfo/$id.metainfo.xml" \
  "-rwxr-xr-x root/root ./usr/bin/tarvel" | sort)" "$(listing "$gui_deb")"
# Every folder too: 755, root's.
for deb in "$cli_deb" "$gui_deb"; do
  odd=$(dpkg-deb -c "$deb" | awk '$6 ~ /\/$/ && ($1 != "drwxr-xr-x" || $2 != "root/root")')
  expect_eq "folders of $(basename "$deb")" "" "$odd"
done

# The control fields: the version, dpkg-shlibdeps' libraries, the window on
# tarvel-cli of its own version.
expect_eq "tarvel-cli's version" "$version" "$(dpkg-deb -f "$cli_deb" Version)"
expect_eq "tarvel's version" "$version" "$(dpkg-deb -f "$gui_deb" Version)"
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
gui_depends=$(dpkg-deb -f "$gui_deb" Depends)
[[ "$cli_depends" == *"libc6 (>= "* && "$cli_depends" == *"libstdc++6 (>= "* ]] ||
  fail "tarvel-cli does not depend on the libraries it links: $cli_depends"
[[ ", $gui_depends," == *", tarvel-cli (= $version),"* ]] ||
  fail "tarvel does not depend on tarvel-cli $version: $gui_depends"
[[ "$gui_depends" == *"libqt6widgets6 (>= "* ]] || fail "tarvel does not depend on Qt Widgets: $gui_depends"

dpkg -x "$cli_deb" "$root"
dpkg -x "$gui_deb" "$root"
for file in usr/bin/tarvel-cli usr/bin/tarvel-linesim usr/bin/tarvel "${drivers#./}/Lib_TiltRT40.so" \
            "${drivers#./}/Lib_TiltZLT.so"; do
  if readelf -S "$root/$file" | grep -q '\.symtab'; then fail "$file is not stripped"; fi
done
copyright="$root/usr/share/doc/tarvel-cli/copyright"
expect_eq "copyright's format line" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
  "$(head -n1 "$copyright")"
grep -q "^License: Expat$" "$copyright" || fail "copyright names no Expat license"
grep -q "^ THE SOFTWARE IS PROVIDED \"AS IS\"" "$copyright" || fail "copyright lacks the license text"
cmp -s "$copyright" "$root/usr/share/doc/tarvel/copyright" || fail "the two packages' copyright files differ"
zcmp -s "$root/usr/share/doc/tarvel-cli/README.md.gz" "$source_dir/README.md" || fail "README.md.gz is not the README"
for page in window tarvel-cli service; do
  zcmp -s "$root/usr/share/doc/tarvel-cli/$page.md.gz" "$source_dir/docs/$page.md" ||
    fail "$page.md.gz is not docs/$page.md"
done
for package in tarvel-cli tarvel; do
  expect_eq "$package's changelog" "tarvel ($version) stable; urgency=medium" \
    "$(zcat "$root/usr/share/doc/$package/changelog.gz" | head -n1)"
done

# The service and its example settings are the ones of docs/.
cmp -s "$root/usr/lib/systemd/system/tarvel-cli-mqtt@.service" "$source_dir/docs/tarvel-cli-mqtt@.service" ||
  fail "the installed service is not docs/tarvel-cli-mqtt@.service"
cmp -s "$root/usr/share/doc/tarvel-cli/examples/tarvel-cli-mqtt.env" "$source_dir/docs/tarvel-cli-mqtt.env" ||
  fail "the example settings are not docs/tarvel-cli-mqtt.env"

# The menu entry starts the installed program with the installed icon, and
# the AppStream description names that entry and this version.
desktop="$root/usr/share/applications/$id.desktop"
expect_eq "the menu entry's command" "Exec=tarvel" "$(grep '^Exec=' "$desktop")"
expect_eq "the menu entry's icon" "Icon=$id" "$(grep '^Icon=' "$desktop")"
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the AppStream description does not launch $id.desktop"
grep -qE "<release version=\"$version\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"/>" "$metainfo" ||
  fail "the AppStream description has no release $version with its date"

# The man pages, gzipped, made from each program's own --help and --version
# (the window's without a display), as man shows them: the NAME line, the
# version, an option of the help.
for page in tarvel-cli:--format tarvel-linesim:--sensor tarvel:--port; do
  name=${page%%:*}
  option=${page#*:}
  man_page="$root/usr/share/man/man1/$name.1.gz"
  [[ -f "$man_page" ]] || continue  # the listing above said so
  gzip -t "$man_page" || fail "$name.1.gz is not gzip"
  if ! text=$(LC_ALL=C.UTF-8 MANWIDTH=100 man -l "$man_page" 2>&1); then fail "man cannot show $name.1: $text"; continue; fi
  grep -qE "^ +$name - " <<<"$text" || fail "$name.1's NAME does not name $name: $text"
  grep -qiF "$name $version" <<<"$text" || fail "$name.1 does not give version $version: $text"
  grep -qF -- "$option" <<<"$text" || fail "$name.1 lacks $option of its --help: $text"
done

cli="$root/usr/bin/tarvel-cli"
expect_eq "tarvel-cli --version" "tarvel-cli $version" "$("$cli" --version)"
expect_eq "tarvel --version" "Tarvel $version" "$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/tarvel" --version)"

# A scan on the simulated line: both drivers come from the installed folder,
# the only place that has them.
line="$root/line"
"$root/usr/bin/tarvel-linesim" --sensor rt40:1 --sensor zlt:2 --link "$line" >/dev/null 2>&1 &
simulator=$!
for _ in $(seq 100); do [[ -L "$line" ]] && break; sleep 0.1; done
[[ -L "$line" ]] || fail "tarvel-linesim made no line"
scan_err="$root/scan.err"
scan=$("$cli" scan --port "$line" --to 2 --format csv 2>"$scan_err") || fail "scan exited with $?"
expect_eq "scan's rows" "$(printf 'address,driver\n1,Инклинометр цифровой ВЕКТ РТ40\n2,Инклинометр цифровой ВЕКТ. ЗЛТ')" "$scan"
expect_eq "drivers added" "$(printf '%s\n' 'Добавлен совместимый драйвер датчика "Инклинометр цифровой ВЕКТ РТ40"' \
  'Добавлен совместимый драйвер датчика "Инклинометр цифровой ВЕКТ. ЗЛТ"')" "$(grep '^Добавлен' "$scan_err")"

# Without the installed folder there is no driver anywhere: the words name
# the program's own folder, as they always have.
mv "$root/${drivers#./}" "$root/drivers-away"
set +e
"$cli" scan --port "$line" --to 2 --format csv >/dev/null 2>"$scan_err"
set -e
grep -qxF "tarvel-cli: no driver library in $root/usr/bin/" "$scan_err" ||
  fail "without drivers: $(cat "$scan_err")"

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "packages $version: files, modes, dependencies and the installed drivers folder checked"
