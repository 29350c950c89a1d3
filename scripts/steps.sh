# Shared by the scripts: one short line per step, the tools' noise in a log file that is
# named when the step fails. Source it after setting `script` (the prefix of every line) and
# `logs` (the folder of the log files).

# step LOGNAME DESCRIPTION COMMAND...: runs COMMAND with its output in $logs/LOGNAME.log.
step() {
    local name=$1 what=$2
    shift 2
    mkdir -p "$logs"
    local log="$logs/$name.log"
    echo "$script: $what"
    if ! "$@" >"$log" 2>&1; then
        echo "$script: failed: $what" >&2
        echo "$script: the last lines of $log:" >&2
        tail -n 20 "$log" | sed 's/^/    /' >&2
        echo "$script: the whole output is in $log" >&2
        return 1
    fi
}
