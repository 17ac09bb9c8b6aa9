#!/usr/bin/env bash
# Prepares Debian's OpenFOAM for building and testing the #codeStream plug-in:
# installs the programs and libOpenFOAM, then makes /opt/openfoam-src an
# OpenFOAM project directory of the same release: the core headers with their
# lnInclude directories, wmake with its helper tools, and Debian's etc.
# Debian ships no headers, so they come from its source package, fetched
# through a private apt configuration: /etc/apt is left as it is.
# Runs as root; returns at once when the tree matches the installed release.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/packages.sh"
dest=/opt/openfoam-src
stamp=$dest/.source-version

bash "$root/tools/install-packages.sh" "${OPENFOAM_PACKAGES[@]}"

src_name=$(dpkg-query -W -f='${source:Package}' openfoam)
src_version=$(dpkg-query -W -f='${source:Version}' openfoam)
if [[ -f $stamp && $(cat "$stamp") == "$src_name $src_version" ]]; then
  exit 0
fi

work=$(mktemp -d /var/tmp/openfoam-src.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/cache/archives/partial"

# Source entries for the Debian archives the system installs from.
one_line_sources() { sed -n '/debian/s/^[[:space:]]*deb[[:space:]]/deb-src /p' "$1"; }
: > "$work/sources.list"
[[ -f /etc/apt/sources.list ]] && one_line_sources /etc/apt/sources.list >> "$work/sources.list"
for f in /etc/apt/sources.list.d/*.list; do
  [[ -f $f ]] && one_line_sources "$f" >> "$work/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [[ -f $f ]] && grep -q debian-archive-keyring "$f" || continue
  sed 's/^Types:.*/Types: deb-src/' "$f" > "$work/sources.list.d/$(basename "$f")"
done
if [[ ! -s $work/sources.list ]] && ! compgen -G "$work/sources.list.d/*" > /dev/null; then
  echo "prepare-openfoam.sh: no Debian archive found in /etc/apt to fetch $src_name's source from" >&2
  exit 1
fi

apt_private=(
  -o Dir::Etc::SourceList="$work/sources.list"
  -o Dir::Etc::SourceParts="$work/sources.list.d"
  -o Dir::State::Lists="$work/lists"
  -o Dir::Cache="$work/cache"
  -o APT::Sandbox::User=root
)
apt-get "${apt_private[@]}" update -qq
(cd "$work" && apt-get "${apt_private[@]}" source -qq --download-only "$src_name=$src_version")
dpkg-source --no-check -x "$work"/*.dsc "$work/tree" > /dev/null

# wmake expects its helper tools below the project directory and Debian's etc
# beside them; OpenFOAM's programs read that etc too.
tree=$work/tree
export WM_PROJECT_DIR=$tree WM_DIR=$tree/wmake
export WM_ARCH=linux64 WM_COMPILER=Gcc WM_COMPILER_TYPE=system
"$tree/wmake/src/Allmake" -j 2 > /dev/null
for dir in "$tree/src/OpenFOAM" "$tree/src/OSspecific/POSIX"; do
  "$tree/wmake/wmakeLnInclude" -u "$dir" > /dev/null 2>&1
done

rm -rf "$dest"
mkdir -p "$dest/src/OSspecific"
mv "$tree/wmake" "$tree/platforms" "$dest/"
mv "$tree/src/OpenFOAM" "$dest/src/OpenFOAM"
mv "$tree/src/OSspecific/POSIX" "$dest/src/OSspecific/POSIX"
ln -s /usr/share/openfoam/etc "$dest/etc"
echo "$src_name $src_version" > "$stamp"
