#!/usr/bin/env bash
# Builds the Debian source and binary packages of debian/ in build-deb/, from a copy of the
# sources: the files git knows or would add, as they are in the working tree, so that build
# trees and other ignored files stay out of the source package and the checkout is left as it
# was. Arguments go to dpkg-buildpackage (-us -uc are always given).
#
# SOURCE_DATE_EPOCH fixes every time stamp in the packages. When it is not set it is the time
# of the last commit, so that two builds of one commit give the same packages; outside a git
# checkout dpkg-buildpackage takes the date of the newest entry in debian/changelog.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=$root/build-deb
version=$(dpkg-parsechangelog -S Version)
copy=$out/quorvax-$version

rm -rf "$out"
mkdir -p "$copy"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
    export SOURCE_DATE_EPOCH
  fi
  # A file deleted in the working tree but not yet in the index is left out.
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null --files-from=- -cf - | tar -C "$copy" -xf -
else
  tar --exclude=./build --exclude='./build-*' -cf - . | tar -C "$copy" -xf -
fi
# The copy's files all get the same modes whatever the umask of the checkout, and one time, so
# that the source package does not depend on when and by whom the checkout was made.
chmod -R u+rwX,go=rX "$copy"
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  find "$copy" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
fi

cd "$copy"
dpkg-buildpackage -us -uc "$@"
