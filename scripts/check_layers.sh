#!/usr/bin/env bash
# Checks that the layers point one way, host <- framework <- tagged-text translators <- engine
# <- plug-ins <- user interface, against the rank table scripts/layers.tsv: every quoted
# #include of the C and C++ sources and every link line of the CMake files (the LIBS of
# vc_library, vc_host_library, vc_plugin and vc_test, and target_link_libraries) goes to a
# folder of a lower rank, to its own folder, or to one its row names. A folder with no row
# fails, on either end, and so does a library that no row names; the README's folder table
# must be the one the rank table gives.
#
#   scripts/check_layers.sh           prints each offending line with the rule it breaks;
#                                     exit status 1 when there is one
#   scripts/check_layers.sh --readme  prints the README's folder table
set -euo pipefail
cd "$(dirname "$0")/.."

table=scripts/layers.tsv
readme=README.md
begin_marker='<!-- folder table: made by scripts/check_layers.sh --readme from scripts/layers.tsv -->'
end_marker='<!-- end of the folder table -->'

# The rows, checked for form: "T<tab>folder<tab>rank<tab>libraries<tab>exceptions<tab>description".
rows=$(awk -F'\t' -v table="$table" '
  function complain(at, text) { printf "%s:%d: %s\n", table, at, text > "/dev/stderr"; bad = 1 }
  /^#/ || /^[[:space:]]*$/ { next }
  NF != 5 { complain(NR, "a row has five fields separated by tabs"); next }
  $2 !~ /^[0-9]+$/ { complain(NR, "the rank of " $1 " is no whole number"); next }
  $1 in rank { complain(NR, $1 " has a second row"); next }
  {
    rank[$1] = $2; line[$1] = NR; exceptions[$1] = $4
    n = split($3 == "-" ? "" : $3, item, " ")
    for (i = 1; i <= n; i++) {
      if ((item[i] in library_rank) && library_rank[item[i]] != $2)
        complain(NR, item[i] " is named by rows of ranks " library_rank[item[i]] " and " $2)
      library_rank[item[i]] = $2
    }
    print "T\t" $0
  }
  END {
    # A folder exception names a row of the same rank.
    for (folder in exceptions) {
      n = split(exceptions[folder] == "-" ? "" : exceptions[folder], item, " ")
      for (i = 1; i <= n; i++) {
        if (item[i] ~ /^(only|not):|\.h$/) continue
        if (!(item[i] in rank)) complain(line[folder], folder " may include " item[i] ", which has no row")
        else if (rank[item[i]] != rank[folder])
          complain(line[folder], folder " may include " item[i] " by exception, but their ranks differ")
      }
    }
    exit bad
  }' "$table")

# The README's folder table: one line per row, with what its exceptions allow.
readme_table() {
  awk -F'\t' '
    function code(list,    n, i, item, out) {
      n = split(list, item, " ")
      out = ""
      for (i = 1; i <= n; i++) out = out (i > 1 ? ", " : "") "`" item[i] "`"
      return out
    }
    BEGIN {
      print "| folder | rank | libraries | what it holds |"
      print "|---|---|---|---|"
    }
    $1 == "T" {
      folder = $2; text = $6
      if ($5 != "-") {
        n = split($5, token, " ")
        same = ""; headers = ""; only = ""; never = ""
        for (i = 1; i <= n; i++) {
          if (token[i] ~ /^only:/) only = only " " substr(token[i], 6)
          else if (token[i] ~ /^not:/) never = never " " substr(token[i], 5)
          else if (token[i] ~ /\.h$/) headers = headers " " token[i]
          else same = same " " token[i]
        }
        if (same != "") text = text "; it may include " code(same) " of its own rank"
        if (headers != "") text = text "; it may include " code(headers) " above its rank"
        if (only != "") text = text "; from outside its folder it takes only " code(only)
        if (never != "") text = text "; it never reaches " code(never)
      }
      if (!(folder in exists)) text = text " (not built yet)"
      printf "| `%s` | %s | %s | %s |\n", folder, $3, ($4 == "-" ? "" : code($4)), text
    }
    $1 == "D" { exists[$2] = 1 }' <(find . -mindepth 1 \( -name '.*' -o -path './build*' \) -prune -o -type d -print |
      sed 's|^\./|D\t|') <(printf '%s\n' "$rows")
}

if [ "${1:-}" = "--readme" ]; then
  readme_table
  exit 0
fi

# The sources, and the CMake files: every folder outside the build folders and hidden ones.
files=$(find . -mindepth 1 \( -name '.*' -o -path './build*' \) -prune -o -type f \
  \( -name '*.h' -o -name '*.hh' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \
  -o -name '*.cxx' -o -name '*.inc' -o -name CMakeLists.txt \) -print | sed 's|^\./||' | sort)
sources=$(grep -v 'CMakeLists\.txt$' <<<"$files" || true)
cmake_files=$(grep 'CMakeLists\.txt$' <<<"$files" || true)

# "I<tab>file<tab>line<tab>header" for every quoted include.
includes=$(if [ -n "$sources" ]; then
  tr '\n' '\0' <<<"$sources" | xargs -0 grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' || true
fi | sed -nE 's/^([^:]*):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/I\t\1\t\2\t\3/p')

# Each CMake command on one line, then "B<tab>file<tab>line<tab>library" for every library built
# and "L<tab>file<tab>line<tab>target<tab>library" for every library linked.
links=$(if [ -n "$cmake_files" ]; then
  tr '\n' '\0' <<<"$cmake_files" | xargs -0 awk '
    FNR == 1 { command = "" }
    { sub(/#.*/, "") }
    command == "" && $0 ~ /^[[:space:]]*(vc_library|vc_host_library|vc_plugin|vc_test|add_library|target_link_libraries)[[:space:]]*\(/ {
      command = $0; start = FNR
    }
    command != "" && FNR > start { command = command " " $0 }
    command != "" {
      depth = gsub(/\(/, "(", command) - gsub(/\)/, ")", command)
      if (depth > 0) next
      gsub(/[()]/, " ", command)
      n = split(command, word, /[[:space:]]+/)
      kind = ""; target = ""; inlibs = 0
      for (i = 1; i <= n; i++) {
        if (word[i] == "") continue
        if (kind == "") { kind = word[i]; continue }
        if (target == "") {
          target = word[i]; inlibs = (kind == "target_link_libraries")
          if (kind != "target_link_libraries" && kind != "vc_test" && target !~ /\$/) {
            print "B\t" FILENAME "\t" start "\t" target
            if (kind == "vc_plugin") print "B\t" FILENAME "\t" start "\t" target "_objects"
          }
          if (kind == "add_library") break
          continue
        }
        if (word[i] ~ /^(SOURCES|DEFINITIONS|OUTPUT_DIR)$/) { inlibs = 0; continue }
        if (word[i] == "LIBS") { inlibs = 1; continue }
        if (word[i] ~ /^(PUBLIC|PRIVATE|INTERFACE)$/) continue
        if (inlibs) print "L\t" FILENAME "\t" start "\t" target "\t" word[i]
      }
      command = ""
    }'
fi)

status=0
awk -F'\t' -v table="$table" '
  function folder_of(path) { return path ~ /\// ? substr(path, 1, match(path, /\/[^\/]*$/) - 1) : "." }
  function fail(where, what, rule) {
    printf "%s: %s    <- %s\n", where, what, rule
    failures++
  }
  function missing(folder, where) {
    if (folder in reported) return
    reported[folder] = 1
    fail(where, folder, folder " has no row in " table)
  }
  # A step from folder "from" to folder "to" (an include or a link); "" when it is allowed.
  function step_rule(from, to) {
    if (from == to) return ""
    if (!(to in rank)) return to " has no row in " table
    if ((from SUBSEP to) in banned) return "the row of " from " says it never reaches " to
    if (rank[to] + 0 > rank[from] + 0)
      return from " (rank " rank[from] ") is below " to " (rank " rank[to] ")"
    if (rank[to] == rank[from] && !((from SUBSEP to) in same))
      return from " and " to " share rank " rank[from] "; the row of " from " does not name " to
    return ""
  }
  $1 == "T" {
    rank[$2] = $3
    if ($4 != "-") {
      n = split($4, item, " ")
      for (i = 1; i <= n; i++) {
        library_rank[item[i]] = $3
        library_folders[item[i]] = library_folders[item[i]] " " $2 " "
        names[$2 SUBSEP item[i]] = 1
      }
    }
    if ($5 != "-") {
      n = split($5, item, " ")
      for (i = 1; i <= n; i++) {
        if (item[i] ~ /^only:/) {
          header = substr(item[i], 6)
          only[$2] = only[$2] " " header
          only_header[$2 SUBSEP header] = 1
          taken_by[header] = $2
        } else if (item[i] ~ /^not:/) banned[$2 SUBSEP substr(item[i], 5)] = 1
        else if (item[i] ~ /\.h$/) header_exception[$2 SUBSEP item[i]] = 1
        else same[$2 SUBSEP item[i]] = 1
      }
    }
    next
  }
  $1 == "S" {
    source[$2] = 1
    if (!(folder_of($2) in rank)) missing(folder_of($2), $2)
    next
  }
  $1 == "I" {
    file = $2; from = folder_of(file); header = $4
    if (!(from in rank)) { missing(from, file); next }
    # A quoted include looks beside the file first, then from the top of the tree.
    path = (from == "." ? header : from "/" header)
    if (!(path in source)) path = header
    to = folder_of(path)
    where = file ":" $3
    what = "#include \"" header "\""
    if ((file in taken_by) && !((taken_by[file] SUBSEP path) in only_header)) {
      fail(where, what, file " reaches " taken_by[file] ", so it includes only" only[taken_by[file]])
      next
    }
    if ((from in only) && to != from && !((from SUBSEP path) in only_header)) {
      fail(where, what, from " takes from outside itself only" only[from])
      next
    }
    if ((from SUBSEP path) in header_exception) next
    rule = step_rule(from, to)
    if (rule != "") fail(where, what, rule)
    next
  }
  $1 == "B" {
    from = folder_of($2)
    if (!(from in rank)) { missing(from, $2 ":" $3); next }
    if (!((from SUBSEP $4) in names))
      fail($2 ":" $3, "builds " $4, "the row of " from " in " table " does not name " $4)
    next
  }
  $1 == "L" {
    from = folder_of($2); library = $5
    where = $2 ":" $3
    if (!(from in rank)) { missing(from, where); next }
    # Outside libraries are named Package::Target, by a variable or by a generator expression.
    if (library ~ /::|\$|^-/) next
    what = $4 " links " library
    if (!(library in library_rank)) { fail(where, what, "no row of " table " names " library); next }
    if (index(library_folders[library], " " from " ")) next
    n = split(library_folders[library], owner, " ")
    rule = ""
    for (i = 1; i <= n; i++) {
      rule = step_rule(from, owner[i])
      if (rule == "") break
    }
    if (rule != "") fail(where, what, rule)
    next
  }
  END { exit failures > 0 }' \
  <(printf '%s\n' "$rows") \
  <(if [ -n "$sources" ]; then sed 's|^|S\t|' <<<"$sources"; fi) \
  <(printf '%s\n' "$includes") <(printf '%s\n' "$links") || status=1

# The README's folder table, between its markers, is the one the rank table gives.
if ! grep -qxF "$begin_marker" "$readme" || ! grep -qxF "$end_marker" "$readme"; then
  echo "$readme: the folder table's markers are missing    <- $readme holds the table that scripts/check_layers.sh --readme prints, between $begin_marker and $end_marker"
  status=1
elif ! diff -u --label "$readme" --label "scripts/check_layers.sh --readme" \
    <(awk -v begin="$begin_marker" -v end="$end_marker" '$0 == end { inside = 0 } inside { print } $0 == begin { inside = 1 }' "$readme") \
    <(readme_table); then
  echo "$readme: the folder table differs from $table    <- the README holds what scripts/check_layers.sh --readme prints"
  status=1
fi

if [ "$status" -ne 0 ]; then
  echo "check_layers: some lines point the wrong way or folders lack rows (host <- framework <- taggedtext <- engine <- plug-ins <- user interface; $table)"
  exit 1
fi
echo "check_layers: every include and link points down the layers of $table"
