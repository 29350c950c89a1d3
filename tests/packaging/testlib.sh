# Shared by the shell tests of this folder: failing, skipping (ctest's SKIP_RETURN_CODE 77)
# and a temporary folder removed at exit.
set -euo pipefail

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
skip() {
    echo "SKIPPED: $*"
    exit 77
}
# expect_contains TEXT NEEDLE WHAT
expect_contains() {
    case $1 in
        *"$2"*) ;;
        *) fail "$3: expected to find \"$2\" in:"$'\n'"$1" ;;
    esac
}

work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
