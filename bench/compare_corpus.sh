# Sourced by bench/compare.sh: compare.sh [-n RUNS] corpus DIR
# A table per kind of document does not fit compare.sh's one-input table:
# hands over to compare_kinds.sh, which calls compare.sh once per kind.
[ $# -eq 1 ] || { echo "usage: compare.sh [-n RUNS] corpus DIR" >&2; exit 2; }
"$here/compare_kinds.sh" -n "$runs" "$1"
exit $?
