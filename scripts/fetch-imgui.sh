#!/usr/bin/env bash
# Puts Dear ImGui 1.90.1 under third_party/imgui-src/imgui-1.90.1, taken from
# Debian's source package through a private apt configuration so that the
# system's own apt sources stay untouched. Does nothing when it is already there.
set -euo pipefail
cd "$(dirname "$0")/.."
dest=third_party/imgui-src
if [ -f "$dest/imgui-1.90.1/imgui.cpp" ]; then
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{lists/partial,cache/archives/partial,etc,src}
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian trixie main" \
  > "$work/etc/sources.list"
cat > "$work/etc/apt.conf" <<CONF
Dir::Etc::SourceList "$work/etc/sources.list";
Dir::Etc::SourceParts "/nonexistent";
Dir::State::Lists "$work/lists";
Dir::Cache "$work/cache";
CONF
export APT_CONFIG="$work/etc/apt.conf"
apt-get update -qq
(cd "$work/src" && apt-get source --download-only imgui=1.90.1+ds-1)
mkdir -p "$dest"
tar -C "$dest" -xf "$work/src/imgui_1.90.1+ds.orig.tar.xz"
test -f "$dest/imgui-1.90.1/imgui.cpp"
echo "imgui 1.90.1 ready in $dest/imgui-1.90.1"
