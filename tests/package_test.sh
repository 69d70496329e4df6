#!/bin/sh
# The Debian package, as a sysop meets it: scripts/package.sh builds it,
# lintian finds nothing (what it reports is fixed or explained in the
# overrides), apt installs it, every program answers --version with the
# package's version, man finds every page, the example installation compiles
# and the utilities run on it, the timer is installed off and the service's
# run works on a small installation, and purging leaves nothing of what
# dpkg -L listed.
#   tests/package_test.sh
# Needs root (or sudo); it installs and purges the package tarn on this
# machine, so outside CI it refuses when tarn is installed already.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
passed=0 failed=0
ok() { passed=$((passed + 1)); echo "ok - $*"; }
bad() { failed=$((failed + 1)); echo "FAILED - $*"; }
check() {  # check DESCRIPTION COMMAND...
  what=$1; shift
  if "$@"; then ok "$what"; else bad "$what"; fi
}
finish() {
  echo "package: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit $?
}
t=$(mktemp -d)
installed=""
cleanup() {
  [ -z "$installed" ] || $SUDO apt-get purge -y -qq tarn > /dev/null 2>&1 || true
  rm -rf "$t"
}
trap cleanup EXIT

if dpkg -s tarn > /dev/null 2>&1; then
  if [ "${CI:-}" = true ]; then
    $SUDO apt-get purge -y -qq tarn > /dev/null
  else
    echo "package_test.sh: the package tarn is installed here; remove it first" >&2
    exit 1
  fi
fi

# Build.
if deb=$(./scripts/package.sh | tail -n 1) && [ -f "$deb" ]; then
  ok "scripts/package.sh built $(basename "$deb")"
else
  bad "scripts/package.sh built no package"
  finish
fi
version=$(dpkg-parsechangelog -S Version)

# lintian: the binary package with its .changes and the source package.
lintian --fail-on error,warning --pedantic -I build-deb/tarn_*.changes build-deb/tarn_*.dsc \
  > "$t/lintian" 2>&1
rc=$?
grep -v '^running with root privileges' "$t/lintian" | sed 's/^/  /'
check "lintian: no errors or warnings beyond the explained overrides" test "$rc" -eq 0

# Install.
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" > "$t/apt" 2>&1
rc=$?
installed=yes
check "apt installs the package" test "$rc" -eq 0 || sed 's/^/  /' "$t/apt"
dpkg -L tarn | sort > "$t/files"

# The programs: exactly those of CMake's install(TARGETS ...) rule.
programs=$(awk '/^install\(TARGETS/ { on = 1; $1 = "" }
                on { for (i = 1; i <= NF; i++) { if ($i == "") continue; if ($i ~ /^[A-Z]+$|\)/) { on = 0; break }; print $i } }' CMakeLists.txt)
[ -n "$programs" ] || bad "no programs found in CMakeLists.txt's install(TARGETS ...)"
grep '^/usr/bin/.' "$t/files" | sed 's#^/usr/bin/##' | sort > "$t/bin"
echo "$programs" | sort > "$t/want"
check "/usr/bin holds the programs of install(TARGETS ...), no more: $(echo $programs)" \
  cmp -s "$t/bin" "$t/want"
fails=""
for p in $programs; do
  out=$(/usr/bin/"$p" --version 2>&1)
  [ "$out" = "$p (TARN) $version" ] || fails="$fails $p:'$out'"
done
check "every program answers --version with $version${fails:+ (not:$fails)}" test -z "$fails"

# The pages: every page of man/, found by man where the package put it.
fails=""
for page in man/*.1 man/*.5; do
  name=$(basename "$page"); sect=${name##*.}; name=${name%.*}
  where=$(man -w "$sect" "$name" 2>/dev/null)
  grep -Fqx "$where" "$t/files" || fails="$fails $name($sect)"
done
check "man -w finds every page in the package${fails:+ (not:$fails)}" test -z "$fails"

# The example installation compiles, and the utilities read its control files.
ex=$t/example
mkdir -p "$ex/mail" "$ex/files"
cp /usr/share/doc/tarn/examples/* "$ex/"
(
  # The example's folders are named through the drive letter C:.
  export TARN_DRIVE_C="$ex"
  cd "$ex" && printf 'cc' | tarnedit > /dev/null && printf 'ec' | tarnedit > /dev/null &&
    test -s tarn.cfg && test -s event.dat &&
    stasher NORTH > /dev/null && stasher /R > /dev/null && rozaduru > /dev/null &&
    courier C news.lst > /dev/null
) > "$t/example.out" 2>&1
rc=$?
check "the example installation compiles and stasher, rozaduru, courier run on it" \
  test "$rc" -eq 0 || sed 's/^/  /' "$t/example.out"

# The mail run: the units check out, the timer is off, and the service's
# lines, with the environment of /etc/default/tarn, run the gateway.
check "systemd-analyze verifies tarn.service and tarn.timer" \
  systemd-analyze verify /lib/systemd/system/tarn.service /lib/systemd/system/tarn.timer
check "tarn.timer is disabled after installing" \
  test "$(systemctl is-enabled tarn.timer 2>&1)" = disabled
check "/etc/default/tarn is a conffile" grep -qx /etc/default/tarn /var/lib/dpkg/info/tarn.conffiles
run() {  # run DEFAULTS: the service's ExecStart lines in order, as systemd would
  sed -n 's/^ExecStart=//p' /lib/systemd/system/tarn.service > "$t/lines"
  (
    set -a; . "$1"; set +a
    while read -r line; do
      sh -c "$line" < /dev/null || exit 1
    done < "$t/lines"
  )
}
run /etc/default/tarn > "$t/run.out" 2>&1
rc=$?
check "the run as installed fails, telling that GANNET is not set" \
  eval 'test "$rc" -ne 0 && grep -q "GANNET is not set" "$t/run.out"'
d=$t/bbs
hostgen=$(ls build-deb/tarn-*/obj-*/tools/hostgen)
mkdir -p "$d/sys" "$d/mail" "$d/msgs"
# The message folder through C: (TARN_DRIVE_C in the run's defaults), so the
# packet's path fits its carrier wherever the temporary folder lies; the
# destination 250/18 is in the FidoNet nodelist (mail for a system in
# neither nodelist stays waiting).
printf 'address DEMO01\nname Demo Sysop\nzone 2\nnet 250\nnode 17\nemail path C:\\MAIL\\\n' \
  > "$d/sys/tarn.ini"
printf 'Zone,2,Zone,Somewhere,Zc,44-1-000,9600,CM\nHost,250,Net,Somewhere,Host,44-1-250,9600,CM\n,18,Tove,Somewhere,Tove_Sysop,44-1-018,9600,CM\n' \
  > "$d/sys/NODELIST.TXT"
(cd "$d/sys" && printf 'cc' | tarnedit > /dev/null && printf 'ncNODELIST.TXT\r' | tarnedit > /dev/null)
"$hostgen" init "$d/sys" "$d/msgs" area=1 net=250 node=17
echo "Through the timer's run." |
  "$hostgen" post "$d/msgs" from="Demo Sysop" to="Tove Sysop" subject="Hello" net=250 node=18
{ sed -e "s#^GANNET=.*#GANNET=$d/sys#" -e "s#^TXT=.*#TXT=$d/msgs#" /etc/default/tarn
  echo "TARN_DRIVE_C=$d"; } > "$t/defaults"
run "$t/defaults" > "$t/run.out" 2>&1
rc=$?
check "the run on an installation succeeds and exports the board's message" \
  eval 'test "$rc" -eq 0 && "$hostgen" show "$d/msgs" | grep -q exported &&
        ls "$d/mail" | grep -q "^00fa0012.PKT$"'
sed -e "s#^GANNET=.*#GANNET=$t/nothing#" -e "s#^TXT=.*#TXT=$d/msgs#" /etc/default/tarn \
  > "$t/defaults"
run "$t/defaults" > "$t/run.out" 2>&1
rc=$?
check "the run fails when tovenet finds no installation (status 5)" \
  eval 'test "$rc" -ne 0 && grep -q "ended with status 5" "$t/run.out"'

# Reinstalling keeps the sysop's /etc/default/tarn and leaves the timer off.
echo "GANNET=/srv/bbs  # set here" | $SUDO tee -a /etc/default/tarn > /dev/null
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install --reinstall -y -qq "$deb" > "$t/apt" 2>&1
rc=$?
check "reinstalling keeps a changed /etc/default/tarn, and the timer stays off" \
  eval 'test "$rc" -eq 0 && grep -q "# set here" /etc/default/tarn &&
        test "$(systemctl is-enabled tarn.timer 2>&1)" = disabled'

# Purge: nothing of the package stays, but folders other packages own.
$SUDO apt-get purge -y -qq tarn > /dev/null 2>&1
check "apt purges the package" eval '! dpkg -s tarn > /dev/null 2>&1'
installed=""
left=""
while read -r f; do
  [ "$f" = /. ] && continue
  [ -e "$f" ] || [ -L "$f" ] || continue
  [ -d "$f" ] && dpkg -S "$f" > /dev/null 2>&1 && continue
  left="$left $f"
done < "$t/files"
[ -e /etc/default/tarn ] && left="$left /etc/default/tarn"
left="$left $(find /etc/systemd /var/lib/systemd -name 'tarn.*' 2>/dev/null | tr '\n' ' ')"
left=$(echo $left)
check "nothing of the package is left${left:+ (left: $left)}" test -z "$left"
finish
