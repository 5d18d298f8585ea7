#!/bin/sh
# Installs the Debian packages listed in tools/packages/*.txt that are missing.
set -e
here=$(cd "$(dirname "$0")" && pwd)
missing=""
for pkg in $(cat "$here"/packages/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | sort -u); do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $pkg"
    fi
done
if [ -n "$missing" ]; then
    echo "installing:$missing"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
fi
