#!/usr/bin/env bash
# The Windows installer (build/windows/KORVA-<version>-windows-x64-setup.exe) under Wine, in a
# fresh prefix of its own, made here and removed at the end. Before anything is installed, a
# user's presets and settings files are put in place. Then:
#   - an older installer, built from the same script with an older version and two more files,
#     installs silently; the current one installs over it;
#   - the installed files are exactly the zip's (no file of the older version left), the
#     uninstall entry is one, with the new version, and the check host finds the bundle in the
#     standard VST3 folder and renders with it what the Linux build renders;
#   - the silent uninstaller (the entry's QuietUninstallString) leaves the prefix's files and
#     registry as they were before the first installation;
#   - a copy with one byte of its data changed refuses to run and installs nothing;
#   - without /S, Return pressed on each page installs the current version (on the virtual X
#     display that run-wine-tests.sh provides);
#   - the user's files are byte for byte what they were, after every step.
# Called by run-wine-tests.sh, which counts the PASS and FAIL lines printed here.
#
# usage: check-installer.sh WINDOWS_CHECK_HOST LINUX_CHECK_HOST LINUX_RENDERS TOLERANCE
# (LINUX_RENDERS: the folder the check host's render command wrote from the Linux VST3)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/common.sh
# The times of the steps go with the results (run-wine-tests.sh shows only these).
step() { step_done "$1" 2>&1; }

windows_host="$1"
linux_host="$2"
linux_renders="$3"
tolerance="$4"

setup="$(ls build/windows/KORVA-*-windows-x64-setup.exe 2>/dev/null | head -n 1 || true)"
zip="$(ls build/windows/KORVA-*-windows-x64.zip 2>/dev/null | head -n 1 || true)"
if [ -z "$setup" ] || [ -z "$zip" ]; then
  echo "check-installer: no Windows installer or zip; run scripts/build-windows.sh first" >&2
  exit 1
fi
version="$(basename "$setup" | sed 's/^KORVA-\(.*\)-windows-x64-setup\.exe$/\1/')"
older_version=0.0.1

work="$PWD/build/wine-installer"
rm -rf "$work"
mkdir -p "$work/home/Documents"

# A prefix of its own, like run-wine-tests.sh's, but fresh for every run. Wine's menu builder
# stays off: the Start-menu shortcut is checked in the prefix, not in a Linux desktop menu.
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" HOME="$work/home"
wine=/usr/lib/wine/wine64
# Only the logs stay: the prefix alone is about 700 MB.
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$work/stage" "$work/older-stage" "$work/renders" "$work"/*.exe
}
trap cleanup EXIT
"$wine" wineboot --init >/dev/null 2>&1
wineserver -w
step "the fresh prefix"
drive_c="$WINEPREFIX/drive_c"
bundle="$drive_c/Program Files/Common Files/VST3/KORVA.vst3"
install_dir="$drive_c/Program Files/Vantrell/KORVA"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

verdict() {
  if [ "$1" = ok ]; then echo "PASS $2"; else echo "FAIL $2"; fi
}
# `check NAME COMMAND...`: PASS when the command succeeds; its output explains a FAIL.
check() {
  local name="$1"
  shift
  local output status=0
  output="$("$@" 2>&1)" || status=$?
  if [ "$status" -eq 0 ]; then
    verdict ok "$name"
  else
    verdict fail "$name"
    printf '%s\n' "$output" | head -n 30 | sed 's/^/  /'
  fi
}
run_installer() {
  local status=0
  timeout 120 "$wine" "$@" >/dev/null 2>&1 || status=$?
  wineserver -w
  return "$status"
}
# The Windows check host on the installed bundle, with the Wine errors allowed as in run-wine-tests.sh.
source tests/windows/wine-errors.sh
run_host() {
  local name="$1"
  shift
  local status=0
  WINEDEBUG=-all,err+all timeout 300 "$wine" "$windows_host" "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  cat "$work/$name.out"
  grep -v -E "$wine_own_errors" "$work/$name.err" >"$work/$name.unexpected" || true
  if [ "$status" -eq 0 ] && [ ! -s "$work/$name.unexpected" ]; then
    verdict ok "installed bundle: wine run '$name' exits cleanly with no error output"
  else
    verdict fail "installed bundle: wine run '$name' exits cleanly with no error output (exit status $status)"
    sed 's/^/  stderr: /' "$work/$name.unexpected" | head -n 40
  fi
}

# Every file, link and folder of the prefix's drive C, except Windows' own folder and the
# temporary files (the uninstaller runs from a copy there).
snapshot() {
  (cd "$drive_c" && find . -path ./windows -prune -o -path './users/*/Temp' -prune -o -path './users/*/AppData/Local/Temp' -prune -o -print | sort)
}
# Registry lines that name the product or its publisher (Wine writes the registry out when
# its server stops; run_installer waits for that).
registry_mentions() {
  grep -i -h -E 'korva|vantrell' "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" || true
}
registry_as_before() { diff <(printf '%s\n' "$registry_before") <(printf '%s\n' "$(registry_mentions)"); }
# `value_of NAME`: a value of the uninstall entry, from the 64-bit registry view.
value_of() {
  "$wine" reg query "$uninstall_key\\KORVA" /v "$1" /reg:64 2>/dev/null | sed -n "s/^ *$1 *REG_[A-Z_]* *//p" | tr -d '\r'
}
installed_version() { value_of DisplayVersion; }
expect_equal() {
  if [ "$1" = "$2" ]; then return 0; fi
  echo "expected '$2', got '$1'"
  return 1
}

# The user's files, made before anything is installed: a preset of their own and the
# editor's settings, for all users and for the user.
user_files=(
  "$work/home/Documents/Vantrell/Presets/KORVA/My Drums.osp"
  "$work/home/Documents/Vantrell/Presets/KORVA/Default.osp"
  "$drive_c/ProgramData/KORVA/KORVA.settings"
)
roaming="$(find "$drive_c/users" -mindepth 3 -maxdepth 3 -type d -path '*/AppData/Roaming' ! -path '*/Public/*' | head -n 1)"
user_files+=("$roaming/KORVA/KORVA.settings")
for file in "${user_files[@]}"; do
  mkdir -p "$(dirname "$file")"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<KORVA file="%s" made="before installing" />\n' "$(basename "$file")" >"$file"
done
sha256sum "${user_files[@]}" >"$work/user-files.sha256"
user_files_intact() { sha256sum --quiet -c "$work/user-files.sha256"; }
before="$(snapshot)"
registry_before="$(registry_mentions)"

check "the installer is a 64-bit Windows program (32-bit Windows refuses to start it)" \
  bash -c "x86_64-w64-mingw32-objdump -f '$setup' | grep -q 'file format pei-x86-64'"

# The older version: the same script, an older version string and two files this version lacks.
unzip -q "$zip" -d "$work/stage"
cp -r "$work/stage" "$work/older-stage"
echo "notice of a library no longer used" >"$work/older-stage/THIRD-PARTY/retired-library.txt"
mkdir -p "$work/older-stage/KORVA.vst3/Contents/Resources"
echo "resource of the older version" >"$work/older-stage/KORVA.vst3/Contents/Resources/older.txt"
# (zlib instead of the release's LZMA: a third of the time to build, and it changes nothing here)
makensis -V2 "-XSetCompressor /FINAL zlib" -DVERSION="$older_version" -DSTAGE="$work/older-stage" \
  -DOUTFILE="$work/older-setup.exe" packaging/windows-installer.nsi
step "the older installer's build"

check "the older installer ($older_version) installs silently" run_installer "$work/older-setup.exe" /S
check "the older version is installed, with its own files" bash -c "
  [ '$(installed_version)' = '$older_version' ] &&
  [ -f '$bundle/Contents/Resources/older.txt' ] && [ -f '$install_dir/THIRD-PARTY/retired-library.txt' ]"

check "the current installer ($version) installs silently over the older one" run_installer "$setup" /S
check "user's presets and settings unchanged by the installations" user_files_intact

# What the installation added to drive C must be exactly the zip's files (LICENSE as
# LICENSE.txt), the uninstaller and the Start-menu shortcut: nothing of the older version.
{
  echo "./Program Files/Common Files/VST3"
  echo "./Program Files/Vantrell"
  echo "./Program Files/Vantrell/KORVA"
  echo "./Program Files/Vantrell/KORVA/LICENSE.txt"
  echo "./Program Files/Vantrell/KORVA/Uninstall KORVA.exe"
  echo "./ProgramData/Microsoft/Windows/Start Menu/Programs/Vantrell"
  echo "./ProgramData/Microsoft/Windows/Start Menu/Programs/Vantrell/Uninstall KORVA.lnk"
  (cd "$work/stage" && find KORVA.vst3 | sed 's|^|./Program Files/Common Files/VST3/|')
  (cd "$work/stage" && find INSTALL.txt THIRD-PARTY | sed 's|^|./Program Files/Vantrell/KORVA/|')
} | sort >"$work/expected-added"
after_install="$(snapshot)"
comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$after_install") >"$work/added"
check "the upgrade leaves exactly the current version's files (none of the older one's)" \
  diff "$work/expected-added" "$work/added"
same_content() {
  local file
  (cd "$work/stage" && find KORVA.vst3 -type f) | while read -r file; do
    cmp "$work/stage/$file" "$drive_c/Program Files/Common Files/VST3/$file"
  done
  (cd "$work/stage" && find INSTALL.txt THIRD-PARTY -type f) | while read -r file; do
    cmp "$work/stage/$file" "$install_dir/$file"
  done
  cmp "$work/stage/LICENSE" "$install_dir/LICENSE.txt"
}
check "the installed files are byte for byte the zip's" same_content
check "the uninstaller is a 64-bit Windows program" \
  bash -c "x86_64-w64-mingw32-objdump -f '$install_dir/Uninstall KORVA.exe' | grep -q 'file format pei-x86-64'"

# "Apps and features": one entry, in the 64-bit registry view, with the new version.
"$wine" reg query "$uninstall_key" /s /reg:64 2>&1 | tr -d '\r' >"$work/uninstall-entries" || true
check "one uninstall entry for KORVA" \
  expect_equal "$(grep -c -E '^ *DisplayName +REG_SZ +KORVA *$' "$work/uninstall-entries" || true)" 1
check "no uninstall entry in the 32-bit registry view" \
  bash -c "! '$wine' reg query '$uninstall_key\\KORVA' /reg:32 >/dev/null 2>&1"
uninstaller='C:\Program Files\Vantrell\KORVA\Uninstall KORVA.exe'
check "uninstall entry: DisplayName" expect_equal "$(value_of DisplayName)" "KORVA"
check "uninstall entry: DisplayVersion" expect_equal "$(value_of DisplayVersion)" "$version"
check "uninstall entry: Publisher" expect_equal "$(value_of Publisher)" "Vantrell"
check "uninstall entry: InstallLocation" expect_equal "$(value_of InstallLocation)" 'C:\Program Files\Vantrell\KORVA'
check "uninstall entry: UninstallString" expect_equal "$(value_of UninstallString)" "\"$uninstaller\""
check "uninstall entry: QuietUninstallString" expect_equal "$(value_of QuietUninstallString)" "\"$uninstaller\" /S"
# EstimatedSize is in KiB: the installed files' total, give or take a KiB of rounding per file.
estimated=$(($(value_of EstimatedSize)))
installed_bytes=$(find "$bundle" "$install_dir" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
installed_files=$(find "$bundle" "$install_dir" -type f | wc -l)
check "uninstall entry: EstimatedSize ($estimated KiB) is the installed files' size ($installed_bytes bytes)" \
  test $((estimated * 1024 - installed_bytes)) -le $((installed_files * 1024)) -a $((installed_bytes - estimated * 1024)) -le $((installed_files * 1024))

step "the installations and their checks"

# The check host finds the bundle where hosts look (Common Files\VST3, from Windows' known
# folder) and renders with it what the Linux build renders.
mkdir -p "$work/renders"
run_host render render installed "$work/renders"
status=0
"$linux_host" compare "$work/renders" "$linux_renders" "$tolerance" >"$work/compare.out" 2>&1 || status=$?
sed 's/^\(PASS\|FAIL\) /\1 installed bundle vs Linux: /' "$work/compare.out"
[ "$status" -eq 0 ] || verdict fail "installed bundle vs Linux: the comparison (exit status $status)"

step "the render from the installed bundle"

# The silent uninstall, as an administrator's tool runs it: the entry's QuietUninstallString.
quiet="$(value_of QuietUninstallString)"
quiet_program="$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$quiet")"
quiet_arguments="$(sed -n 's/^"[^"]*" *//p' <<<"$quiet")"
# shellcheck disable=SC2086
check "the uninstaller runs silently" run_installer "$quiet_program" $quiet_arguments
check "the uninstaller leaves drive C as it was before the first installation" \
  diff <(printf '%s\n' "$before") <(snapshot)
check "the uninstaller leaves no registry entry naming KORVA or Vantrell" \
  registry_as_before
check "user's presets and settings unchanged by the uninstaller" user_files_intact

# NSIS's checksum: one byte changed in the installer's data, the copy must refuse, even with /NCRC.
damaged="$work/damaged-setup.exe"
cp "$setup" "$damaged"
data_start=$(grep -obUa NullsoftInst "$damaged" | head -n 1 | cut -d: -f1)
size=$(stat -c %s "$damaged")
offset=$(((data_start + size) / 2))
byte=$(od -An -tu1 -j "$offset" -N1 "$damaged" | tr -d ' ')
printf "$(printf '\\%03o' $((byte ^ 0xff)))" | dd of="$damaged" bs=1 seek="$offset" conv=notrunc status=none
check "the damaged copy differs from the installer in one byte" \
  expect_equal "$(cmp -l "$setup" "$damaged" | wc -l)" 1
for arguments in "/S" "/S /NCRC"; do
  status=0
  # shellcheck disable=SC2086
  run_installer "$damaged" $arguments || status=$?
  check "the damaged installer refuses to run ($arguments, exit status $status)" test "$status" -ne 0
done
check "the damaged installer installs nothing" diff <(printf '%s\n' "$before") <(snapshot)
check "the damaged installer writes no registry entry" registry_as_before
check "user's presets and settings unchanged at the end" user_files_intact

step "the uninstall and the damaged copy"

# The pages, as a user meets them: Return on the welcome page installs, Return on the last page
# closes the installer. Nothing else may be asked on the way.
if [ -z "${DISPLAY:-}" ]; then
  verdict fail "the installer's pages: no X display (run-wine-tests.sh provides one)"
  exit 0
fi
"$wine" "$setup" >/dev/null 2>&1 &
setup_pid=$!
window="$(timeout 60 xdotool search --sync --onlyvisible --name '^KORVA .* Setup$' 2>/dev/null | head -n 1 || true)"
check "the installer without /S opens its window" test -n "$window"
for _ in $(seq 60); do
  kill -0 "$setup_pid" 2>/dev/null || break
  xdotool key Return 2>/dev/null || true
  sleep 1
done
status=0
if kill -0 "$setup_pid" 2>/dev/null; then
  wineserver -k 2>/dev/null || true
  status=timeout
else
  wait "$setup_pid" || status=$?
fi
wineserver -w
check "the installer's pages install with Return pressed on each (exit status $status)" test "$status" = 0
check "the installation from the pages leaves the current version's files" \
  diff "$work/expected-added" <(comm -13 <(printf '%s\n' "$before") <(snapshot))
check "the installation from the pages: uninstall entry with the current version" \
  expect_equal "$(installed_version)" "$version"
check "user's presets and settings unchanged by the installation from the pages" user_files_intact
step "the installation through the pages"
