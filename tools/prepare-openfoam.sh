#!/usr/bin/env bash
# Prepares Debian's OpenFOAM for building against it: installs the programs
# and libraries, then makes /opt/openfoam-src an OpenFOAM project directory of
# the same release, which Debian does not ship: the full source tree (src/
# with an lnInclude directory in every library, applications/, tutorials/,
# bin/ with foamEtcFile and the tutorial run functions), wmake with its helper
# tools, Debian's etc, and platforms/$WM_OPTIONS/lib linking Debian's
# libraries, where wmake links against them. It also writes
#
#     /opt/openfoam-src/openfoam-env.sh
#
# which users `source` for OpenFOAM's programs, wmake and the libraries built
# by hand (Debian's own etc/bashrc fails: it calls foamEtcFile, which is not
# installed). The sources come from Debian's source package, fetched through a
# private apt configuration: /etc/apt is left as it is.
#
# Runs as root. The tree is made again only when it does not match the
# installed release or lacks part of the above; the environment file is
# rewritten on every run (in one rename, so that a shell sourcing it at the
# same time reads the old or the new one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/packages.sh"
dest=/opt/openfoam-src
stamp=$dest/.source-version
wm_options=linux64GccDPInt32Opt

bash "$root/tools/install-packages.sh" "${OPENFOAM_PACKAGES[@]}"
src_name=$(dpkg-query -W -f='${source:Package}' openfoam)
src_version=$(dpkg-query -W -f='${source:Version}' openfoam)

# Unpacks Debian's source package of the installed release into $1/tree.
fetch_source_tree() {
  local work=$1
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

  local apt_private=(
    -o Dir::Etc::SourceList="$work/sources.list"
    -o Dir::Etc::SourceParts="$work/sources.list.d"
    -o Dir::State::Lists="$work/lists"
    -o Dir::Cache="$work/cache"
    -o APT::Sandbox::User=root
  )
  apt-get "${apt_private[@]}" update -qq
  (cd "$work" && apt-get "${apt_private[@]}" source -qq --download-only "$src_name=$src_version")
  dpkg-source --no-check -x "$work"/*.dsc "$work/tree" > /dev/null
}

# Builds wmake's helper tools (below platforms/tools, where wmake expects
# them) and the lnInclude directory of every library in src/. Their chatter
# goes to a log that is shown only when they fail.
prepare_wmake() {
  local tree=$1 log=$1.log
  if ! (
    export WM_PROJECT_DIR=$tree WM_DIR=$tree/wmake PATH=$tree/wmake:$PATH
    export WM_ARCH=linux64 WM_COMPILER=Gcc WM_COMPILER_TYPE=system WM_NCOMPPROCS=4
    "$tree/wmake/src/Allmake" -j 2
    cd "$tree" && wmake/wmakeLnIncludeAll -j src
  ) > "$log" 2>&1; then
    cat "$log" >&2
    echo "prepare-openfoam.sh: building wmake's tools or the lnInclude directories failed" >&2
    exit 1
  fi
}

# Puts the unpacked tree in place of the old one. OpenFOAM's programs and
# wmake's rules read Debian's etc (its paths point at Debian's system
# libraries), so the tree's own etc is replaced by a link to it.
install_tree() {
  local tree=$1
  rm -rf "$tree/etc" "$tree/debian"
  ln -s /usr/share/openfoam/etc "$tree/etc"
  chmod -R a+rX "$tree"
  rm -rf "$dest"
  mv "$tree" "$dest"
  echo "$src_name $src_version" > "$stamp"
}

# wmake links with -L$WM_PROJECT_DIR/platforms/$WM_OPTIONS/lib; Debian keeps
# the libraries in /usr/lib (Pstream in openmpi-system/, the stubs of
# third-party libraries in dummy/). Links with the same layout stand in for them.
link_debian_libraries() {
  local libbin=$1/platforms/$wm_options/lib
  mkdir -p "$libbin"
  local lib
  while IFS= read -r lib; do
    [[ $lib == /usr/lib/*.so && -f $lib ]] || continue
    mkdir -p "$libbin/$(dirname "${lib#/usr/lib/}")"
    ln -s "$lib" "$libbin/${lib#/usr/lib/}"
  done < <(dpkg -L libopenfoam)
}

# One file to source, free of shell functions and safe under `set -euo
# pipefail`. Libraries built by hand (preCICE's OpenFOAM adapter) go to
# FOAM_USER_LIBBIN, by default below /opt/openfoam-user: one place that root
# builds into and the unprivileged user who runs the cases reads from.
write_environment() {
  local multiarch
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  cat > "$dest/openfoam-env.sh.new" <<EOF
# OpenFOAM $src_version environment: Debian's programs and libraries, the
# headers and wmake of $dest. Written by tools/prepare-openfoam.sh.
#     source $dest/openfoam-env.sh
export WM_PROJECT=OpenFOAM WM_PROJECT_VERSION=v${src_version%%.*} FOAM_API=${src_version%%.*}
export WM_PROJECT_DIR=$dest
export WM_DIR=\$WM_PROJECT_DIR/wmake WM_OSTYPE=POSIX
export WM_ARCH=linux64 WM_ARCH_OPTION=64 WM_COMPILER=Gcc WM_COMPILER_TYPE=system WM_COMPILER_LIB_ARCH=64
export WM_PRECISION_OPTION=DP WM_LABEL_SIZE=32 WM_LABEL_OPTION=Int32 WM_COMPILE_OPTION=Opt
export WM_OPTIONS=$wm_options WM_MPLIB=SYSTEMOPENMPI
export FOAM_MPI=openmpi-system MPI_ARCH_PATH=/usr/lib/$multiarch/openmpi
export FOAM_ETC=\$WM_PROJECT_DIR/etc FOAM_SRC=\$WM_PROJECT_DIR/src FOAM_APP=\$WM_PROJECT_DIR/applications
export FOAM_SOLVERS=\$FOAM_APP/solvers FOAM_UTILITIES=\$FOAM_APP/utilities FOAM_TUTORIALS=\$WM_PROJECT_DIR/tutorials
export FOAM_LIBBIN=\$WM_PROJECT_DIR/platforms/\$WM_OPTIONS/lib FOAM_APPBIN=/usr/bin
export WM_PROJECT_USER_DIR=\${WM_PROJECT_USER_DIR:-/opt/openfoam-user}
export FOAM_USER_LIBBIN=\${FOAM_USER_LIBBIN:-\$WM_PROJECT_USER_DIR/platforms/\$WM_OPTIONS/lib}
export FOAM_USER_APPBIN=\${FOAM_USER_APPBIN:-\$WM_PROJECT_USER_DIR/platforms/\$WM_OPTIONS/bin}
export FOAM_RUN=\${FOAM_RUN:-\$WM_PROJECT_USER_DIR/run}
export PATH=\$FOAM_USER_APPBIN:\$WM_PROJECT_DIR/bin:\$WM_DIR:\$FOAM_APPBIN\${PATH:+:\$PATH}
# preCICE, built by hand, for the adapter (pkg-config at build time, the
# loader at run time).
export PRECICE_ROOT=\${PRECICE_ROOT:-/opt/precice}
export PKG_CONFIG_PATH=\$PRECICE_ROOT/lib/pkgconfig\${PKG_CONFIG_PATH:+:\$PKG_CONFIG_PATH}
export LD_LIBRARY_PATH=\$FOAM_USER_LIBBIN:\$FOAM_LIBBIN/\$FOAM_MPI:\$FOAM_LIBBIN:\$MPI_ARCH_PATH/lib:\$PRECICE_ROOT/lib\${LD_LIBRARY_PATH:+:\$LD_LIBRARY_PATH}
EOF
  chmod a+r "$dest/openfoam-env.sh.new"
  mv "$dest/openfoam-env.sh.new" "$dest/openfoam-env.sh"
}

# Earlier versions of this script kept only the core headers under the same
# stamp; the tree is complete when it has the other libraries' lnInclude and
# the library links too.
if [[ ! -f $stamp || $(cat "$stamp") != "$src_name $src_version" ||
      ! -d $dest/src/finiteVolume/lnInclude || ! -d $dest/tutorials ||
      ! -e $dest/platforms/$wm_options/lib/libOpenFOAM.so ]]; then
  work=$(mktemp -d /var/tmp/openfoam-src.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  fetch_source_tree "$work"
  prepare_wmake "$work/tree"
  link_debian_libraries "$work/tree"
  install_tree "$work/tree"
fi
write_environment
