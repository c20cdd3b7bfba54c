#!/usr/bin/env bash
# Checks what an install and the Debian package put on a system. Each step is one test:
#   check_packaging.sh install  BUILD_DIR ROOT   `cmake --install` into the scratch root ROOT
#   check_packaging.sh validate SOURCE_DIR ROOT  the installed desktop entry and metainfo
#   check_packaging.sh icon     ROOT             the installed copy finds its installed icon
#   check_packaging.sh deb      BUILD_DIR OUT    cpack's .deb: name, fields, files, lintian
# Needs no root. A missing tool fails the step and names the Debian package that brings it.
set -euo pipefail

app_id=io.reelcraft.Reelcraft
# Every file an install puts under its prefix (/usr), and nothing else.
expected_files=(
  usr/bin/reelcraft
  usr/share/applications/$app_id.desktop
  usr/share/icons/hicolor/128x128/apps/$app_id.png
  usr/share/icons/hicolor/256x256/apps/$app_id.png
  usr/share/icons/hicolor/48x48/apps/$app_id.png
  usr/share/icons/hicolor/scalable/apps/$app_id.svg
  usr/share/metainfo/$app_id.metainfo.xml
  usr/share/doc/reelcraft/changelog.gz
  usr/share/doc/reelcraft/copyright
  usr/share/man/man1/reelcraft.1.gz
)

fail() {
  echo "check_packaging: $*" >&2
  exit 1
}

need() {  # tool, Debian package
  command -v "$1" >/dev/null ||
    fail "$1 is missing (Debian package $2); scripts/install-deps installs it"
}

# The expected files against a sorted list of the files found, one a line.
check_file_list() {  # what, found-list
  local want
  want=$(printf '%s\n' "${expected_files[@]}" | sort)
  if [[ "$want" != "$2" ]]; then
    diff <(echo "$want") <(echo "$2") >&2 || true
    fail "$1 does not hold exactly the expected files (diff: expected < > found)"
  fi
}

step_install() {
  local build=$1 root=$2
  rm -rf "$root"
  DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
  check_file_list "the install" "$(cd "$root" && find . -type f | sed 's|^\./||' | sort)"
  [[ -x $root/usr/bin/reelcraft ]] || fail "usr/bin/reelcraft is not executable"
  echo "installed into $root: ${#expected_files[@]} files where expected"
}

step_validate() {
  local source=$1 root=$2
  need desktop-file-validate desktop-file-utils
  need appstreamcli appstream
  need identify imagemagick
  local desktop=$root/usr/share/applications/$app_id.desktop
  local metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml

  echo "--- desktop-file-validate $desktop"
  desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the desktop entry"
  echo "--- appstreamcli validate --no-net $metainfo"
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refuses the metainfo"

  # StartupWMClass: the class Qt gives the window (the application name), so docks match it.
  for line in "Exec=reelcraft %F" "Icon=$app_id" "Name=Reelcraft" "Terminal=false" \
    "StartupWMClass=$app_id" \
    "Categories=AudioVideo;Video;AudioVideoEditing;"; do
    grep -qxF "$line" "$desktop" || fail "the desktop entry lacks the line $line"
  done

  # MimeType= is the types of the loader's video extensions, by the system's MIME database.
  local globs=/usr/share/mime/globs2
  [[ -r $globs ]] || fail "$globs is missing (Debian package shared-mime-info)"
  local extensions want_types have_types
  extensions=$(sed -n '/kVideoExtensions = {/,/};/p' "$source/src/core/media/video_files.cpp" |
    grep -o '"\.[a-z0-9]*"' | tr -d '".')
  [[ -n $extensions ]] || fail "no extensions found in src/core/media/video_files.cpp"
  want_types=$(for ext in $extensions; do
    type=$(grep -m1 -E ":\*\.$ext\$" "$globs" | cut -d: -f2)
    [[ -n $type ]] || fail "the MIME database knows no type for .$ext"
    echo "$type"
  done | sort -u)
  have_types=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort -u)
  if [[ "$want_types" != "$have_types" ]]; then
    diff <(echo "$want_types") <(echo "$have_types") >&2 || true
    fail "MimeType= is not the types of the video extensions (diff: wanted < > listed)"
  fi

  for size in 48 128 256; do
    local png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    [[ $(identify -format '%m %wx%h' "$png") == "PNG ${size}x${size}" ]] ||
      fail "$png is not a ${size}x${size} PNG"
  done
  echo "desktop entry, metainfo, MIME types and icons pass"
}

step_icon() {
  local root=$1
  local work
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  local log=$work/run.log
  # An empty working directory and no assets beside the installed executable: the icon can
  # only come from the installed share/icons. A runtime directory of its own, or Qt makes
  # /tmp/runtime-<user> and leaves it there.
  mkdir -m 700 "$work/runtime"
  (cd "$work" && exec env QT_QPA_PLATFORM=offscreen REELCRAFT_LOG_FILE="$log" \
    XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    "$root/usr/bin/reelcraft" >"$work/out" 2>&1) &
  local pid=$!
  for _ in $(seq 600); do
    grep -q "main menu rendered" "$log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null || true
  local status=0
  wait "$pid" || status=$?
  grep -q "main menu rendered" "$log" || fail "the installed copy did not start: $(cat "$work/out")"
  [[ $status -eq 0 ]] || fail "the installed copy exited with status $status"
  grep -q "app icon loaded and applied" "$log" ||
    fail "the installed copy did not find its icon: $(grep -i icon "$log")"
  echo "the installed copy found its installed icon"
}

step_deb() {
  local build=$1 out=$2
  need cpack cmake
  need dpkg-deb dpkg
  need dpkg-shlibdeps dpkg-dev
  need lintian lintian
  rm -rf "$out"
  mkdir -p "$out"
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$out/cpack.log")"
  local debs=("$out"/*.deb)
  [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no single .deb: $(ls "$out")"
  local deb=${debs[0]}

  # name_version_architecture.deb, from the package's own fields.
  local name
  name=$(dpkg-deb -f "$deb" Package)_$(dpkg-deb -f "$deb" Version)_$(dpkg-deb -f "$deb" Architecture).deb
  [[ $(basename "$deb") == "$name" ]] || fail "$(basename "$deb") is not named $name"
  [[ $(dpkg-deb -f "$deb" Package) == reelcraft ]] || fail "the package is not named reelcraft"
  [[ $(dpkg-deb -f "$deb" Section) == video ]] || fail "the package's section is not video"
  [[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "the package has no maintainer"
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  for dep in ffmpeg xdotool libqt6widgets6 libqt6svg6 fonts-dejavu-core; do
    [[ ", $depends," == *", $dep"[,\ ]* ]] || fail "Depends lacks $dep: $depends"
  done
  # Every dependency is a package this (Debian) system knows and has installed.
  local dep_name
  for dep_name in $(echo "$depends" | tr ',' '\n' | sed 's/(.*)//; s/ //g'); do
    dpkg-query -W "$dep_name" >/dev/null 2>&1 || fail "dependency $dep_name is not installed here"
  done
  echo "$(basename "$deb"): Depends: $depends"

  check_file_list "dpkg-deb -c" "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' |
    sed 's|^\./||' | sort)"

  # Installed into a scratch root by dpkg itself, without root: the dependencies are not in
  # that root, which is forced; the files must land where the listing says.
  local root=$out/root
  mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
  : >"$root/var/lib/dpkg/status"
  # dpkg looks for ldconfig and start-stop-daemon on PATH, and a user's PATH on Debian has
  # no sbin folders.
  HOME=$out PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin \
    dpkg --root="$root" --force-not-root --force-depends --log=/dev/null -i "$deb" \
    >"$out/dpkg.log" 2>&1 || fail "dpkg --root failed: $(cat "$out/dpkg.log")"
  [[ $(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' reelcraft) == \
    "install ok installed" ]] || fail "dpkg does not record reelcraft as installed"
  check_file_list "the dpkg --root install" \
    "$(cd "$root" && find usr -type f | sort)"
  echo "dpkg --root installed ${#expected_files[@]} files where expected"

  echo "--- lintian $(basename "$deb")"
  local report
  # lintian leaves scratch files under TMPDIR (mldbm-elf-*); keep them in the step's folder.
  mkdir -p "$out/tmp"
  report=$(TMPDIR=$out/tmp lintian "$deb" 2>&1) || true
  echo "$report"
  if grep -q '^E:' <<<"$report"; then
    fail "lintian reports errors"
  fi
  echo "lintian: $(grep -c '^W:' <<<"$report" || true) warning(s), no error"
}

step=${1:-}
shift || true
case $step in
  install) step_install "$@" ;;
  validate) step_validate "$@" ;;
  icon) step_icon "$@" ;;
  deb) step_deb "$@" ;;
  *) fail "unknown step '$step' (install, validate, icon, deb)" ;;
esac
