#!/bin/sh
# Adds Kodrun-client to the desktop's application menu for the current user: the .desktop file
# of this folder, pointed at the program in this folder, and its icon. Run it again after
# moving the folder. Nothing outside ~/.local/share is touched.
set -eu

folder=$(cd "$(dirname "$0")" && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}
apps=$data/applications
icons=$data/icons/hicolor/scalable/apps

# The program's path in the Exec key: quoted, with the characters reserved inside quotes
# (" ` $ \) escaped by a backslash, "%" doubled, and each backslash doubled once more as in
# every string value of the format.
exec_path=$(printf '%s' "$folder/Dezezivav" | sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g' -e 's/\\/\\\\/g')
path_value=$(printf '%s' "$folder" | sed -e 's/\\/\\\\/g')

mkdir -p "$apps" "$icons"
cp "$folder/kodrun-client.svg" "$icons/kodrun-client.svg"
entry=$apps/kodrun-client.desktop
while IFS= read -r line; do
    case $line in
        Exec=*) printf 'Exec="%s"\n' "$exec_path" ;;
        *) printf '%s\n' "$line" ;;
    esac
done <"$folder/kodrun-client.desktop" >"$entry.new"
printf 'Path=%s\n' "$path_value" >>"$entry.new"
mv -f "$entry.new" "$entry"
if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database -q "$apps" || true
fi
echo "Kodrun-client is in the application menu: $entry"
