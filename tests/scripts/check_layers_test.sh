#!/usr/bin/env bash
# scripts/check_layers.sh on scratch copies of the tree: the tree as it is passes; each case
# changes one copy in one way and the check must fail, printing the offending line with the
# rule it breaks (and only the lines the change breaks).
#
#   tests/scripts/check_layers_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The tree without its build folders and hidden ones, copied once; each case works on a copy.
base=$scratch/base
mkdir "$base"
(cd "$source_dir" && find . -mindepth 1 -maxdepth 1 \( -name '.*' -o -name 'build*' \) -prune -o -print0 |
  xargs -0 cp -R -t "$base")

failed=0
report() { echo "FAIL $1: $2"; failed=1; }

# fresh CASE: a new copy of the tree in $tree, for the caller to change. Its files are hard
# links to the base's, so a change writes a new file (sed -i, append) and never one in place.
fresh() {
  tree=$scratch/$1
  rm -rf "$tree"
  cp -al "$base" "$tree"
}

# Appends a line to a file of the copy and echoes its line number.
append() {
  { cat "$tree/$1"; printf '%s\n' "$2"; } > "$tree/$1.new"
  mv "$tree/$1.new" "$tree/$1"
  wc -l < "$tree/$1" | tr -d ' '
}

# expect CASE STATUS [LINE...]: the check exits with STATUS and prints every LINE (whole lines);
# a LINE starting with "!" is a text that no line of the output may hold.
expect() {
  local name=$1 want=$2 status=0 output line
  shift 2
  output=$("$tree/scripts/check_layers.sh" 2>&1) || status=$?
  if [ "$status" -ne "$want" ]; then
    report "$name" "exit status $status, expected $want; output:"$'\n'"$output"
    return
  fi
  for line in "$@"; do
    if [ "${line:0:1}" = "!" ]; then
      if grep -qF -- "${line:1}" <<<"$output"; then
        report "$name" "the output holds \"${line:1}\":"$'\n'"$output"
      fi
    elif ! grep -qxF -- "$line" <<<"$output"; then
      report "$name" "no line \"$line\" in:"$'\n'"$output"
    fi
  done
  rm -rf "$tree"
  echo "ok   $name"
}

fresh tree_as_it_is
expect tree_as_it_is 0 "check_layers: every include and link points down the layers of scripts/layers.tsv"

fresh include_of_a_higher_rank
n=$(append framework/text/times.cpp '#include "datalink/engine/sources/data_source.h"')
expect include_of_a_higher_rank 1 \
  "framework/text/times.cpp:$n: #include \"datalink/engine/sources/data_source.h\"    <- framework/text (rank 21) is below datalink/engine/sources (rank 44)"

fresh include_of_the_same_rank
n=$(append framework/log/message_log.cpp '#include "framework/net/transfer_client.h"')
expect include_of_the_same_rank 1 \
  "framework/log/message_log.cpp:$n: #include \"framework/net/transfer_client.h\"    <- framework/log and framework/net share rank 23; the row of framework/log does not name framework/net"

# The stories include the document wrappers by their rows' exception; without it they fail.
fresh same_rank_without_its_exception
sed -i 's|^\(framework/story\t25\tframework_document\t\)framework/document\t|\1-\t|' "$tree/scripts/layers.tsv"
expect same_rank_without_its_exception 1 \
  "framework/story/zu_story.cpp:$(grep -n '#include "framework/document/' "$tree/framework/story/zu_story.cpp" | head -1 | cut -d: -f1): $(grep '#include "framework/document/' "$tree/framework/story/zu_story.cpp" | head -1)    <- framework/story and framework/document share rank 25; the row of framework/story does not name framework/document"

fresh folder_without_a_row
mkdir "$tree/host/gadgets"
printf '#include "host/core/ids.h"\n' > "$tree/host/gadgets/gadget.cpp"
expect folder_without_a_row 1 "host/gadgets/gadget.cpp: host/gadgets    <- host/gadgets has no row in scripts/layers.tsv"

fresh include_of_a_folder_without_a_row
n=$(append framework/text/times.cpp '#include "vendor/clock/clock.h"')
expect include_of_a_folder_without_a_row 1 \
  "framework/text/times.cpp:$n: #include \"vendor/clock/clock.h\"    <- vendor/clock has no row in scripts/layers.tsv"

fresh link_to_a_higher_rank
sed -i 's|LIBS framework_base host_core)|LIBS framework_base host_core datalink_shared)|' \
  "$tree/framework/text/CMakeLists.txt"
expect link_to_a_higher_rank 1 \
  "framework/text/CMakeLists.txt:1: framework_text links datalink_shared    <- framework/text (rank 21) is below datalink/shared (rank 40)"

fresh link_of_the_same_rank
n=$(append framework/log/CMakeLists.txt 'target_link_libraries(framework_log PUBLIC framework_net)')
expect link_of_the_same_rank 1 \
  "framework/log/CMakeLists.txt:$n: framework_log links framework_net    <- framework/log and framework/net share rank 23; the row of framework/log does not name framework/net"

fresh link_to_a_library_without_a_row
sed -i 's|LIBS framework_base host_core)|LIBS framework_base host_core made_up_library)|' \
  "$tree/framework/text/CMakeLists.txt"
expect link_to_a_library_without_a_row 1 \
  "framework/text/CMakeLists.txt:1: framework_text links made_up_library    <- no row of scripts/layers.tsv names made_up_library"

fresh library_its_row_does_not_name
n=$(append framework/text/CMakeLists.txt 'vc_library(framework_text_extra SOURCES times.cpp LIBS framework_base)')
expect library_its_row_does_not_name 1 \
  "framework/text/CMakeLists.txt:$n: builds framework_text_extra    <- the row of framework/text in scripts/layers.tsv does not name framework_text_extra"

# host/win takes only the headers its row lists, and those take nothing else.
fresh windows_stand_in_takes_an_unlisted_header
n=$(append host/win/win_files.cpp '#include "host/core/boss.h"')
expect windows_stand_in_takes_an_unlisted_header 1 \
  "host/win/win_files.cpp:$n: #include \"host/core/boss.h\"    <- host/win takes from outside itself only host/core/file_faults.h host/core/module_resources.h host/core/out_of_memory.h host/core/pm_string.h host/core/locale_separators.h"

fresh listed_header_reaches_further
n=$(append host/core/pm_string.h '#include "host/core/boss.h"')
expect listed_header_reaches_further 1 \
  "host/core/pm_string.h:$n: #include \"host/core/boss.h\"    <- host/core/pm_string.h reaches host/win, so it includes only host/core/file_faults.h host/core/module_resources.h host/core/out_of_memory.h host/core/pm_string.h host/core/locale_separators.h"

# A header exception lets a folder include that one header of a higher rank, and no other.
fresh header_exception
sed -i 's|^\(framework/text\t21\tframework_text\t\)[^\t]*\t|\1datalink/shared/link_tag.h\t|' "$tree/scripts/layers.tsv"
"$tree/scripts/check_layers.sh" --readme > "$tree/table.md"
awk -v table="$tree/table.md" '
  /^<!-- end of the folder table -->$/ { inside = 0 }
  !inside { print }
  /^<!-- folder table:/ { inside = 1; while ((getline line < table) > 0) print line }' \
  "$tree/README.md" > "$tree/README.new" && mv "$tree/README.new" "$tree/README.md"
rm "$tree/table.md"
append framework/text/times.cpp '#include "datalink/shared/link_tag.h"' > /dev/null
n=$(append framework/text/times.cpp '#include "datalink/shared/tag_data.h"')
expect header_exception 1 \
  "framework/text/times.cpp:$n: #include \"datalink/shared/tag_data.h\"    <- framework/text (rank 21) is below datalink/shared (rank 40)" \
  '!link_tag.h"' '!README.md'

fresh readme_table_out_of_date
sed -i 's|^\(host/select\t15\thost_select\thost/tables\t\)the selection manager|\1the selection manager and more|' "$tree/scripts/layers.tsv"
expect readme_table_out_of_date 1 \
  "README.md: the folder table differs from scripts/layers.tsv    <- the README holds what scripts/check_layers.sh --readme prints"

fresh malformed_row
append scripts/layers.tsv "$(printf 'host/gadgets\t18\t-\tno description')" > /dev/null
expect malformed_row 1 "scripts/layers.tsv:$(wc -l < "$tree/scripts/layers.tsv" | tr -d ' '): a row has five fields separated by tabs"

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "every case of the layer check behaves"
