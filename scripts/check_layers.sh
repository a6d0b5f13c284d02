#!/usr/bin/env bash
# Checks that the layers point one way, host <- framework <- engine <- plug-ins <- user
# interface, over the #include lines of the sources and the link lines of the CMake files.
# Prints each offending line with the rule it breaks; the exit status is 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

failures=0

# includes FOLDER FORBIDDEN-REGEX RULE: every quoted #include under FOLDER whose path matches.
includes() {
  local folder=$1 forbidden=$2 rule=$3 hits
  [ -d "$folder" ] || return 0
  hits=$(grep -rnE --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($forbidden)" \
    "$folder" || true)
  if [ -n "$hits" ]; then
    printf '%s\n' "$hits" | sed "s|\$|    <- $rule|"
    failures=$((failures + $(printf '%s\n' "$hits" | wc -l)))
  fi
}

includes host 'framework/|datalink/|textflow/|taggedtext/' "host/ includes no framework, engine or plug-in"
includes host/core 'host/(files|layout|links|tables|text|win)/' "host/core is below the other host folders"
includes host/layout 'host/links/' "host/layout sits below host/links"
includes host/files 'host/links/' "host/files sits below host/links"
includes host/text 'host/links/' "host/text sits below host/links (hyperlinks live in stories)"
includes host/links 'host/(win|tables|select|script|ui|app|testing)/' "host/links builds on host/core, host/files, host/layout and host/text only"
includes host/select 'host/(files|links|win|tables|script|ui|app|testing)/' "host/select builds on host/core, host/layout and host/text only"
includes host/tables 'host/(files|links|win|select|script|ui|app|testing)/' "host/tables builds on host/core, host/layout and host/text only"
includes host/text 'host/tables/' "host/text sits below host/tables (it reaches tables through its hooks)"
includes host/layout 'host/tables/' "host/layout sits below host/tables"
includes host/layout 'host/select/' "host/layout sits below host/select"
includes host/text 'host/select/' "host/text sits below host/select"
includes framework 'datalink/|textflow/|taggedtext/' "framework/ includes no engine or plug-in"
includes framework/base 'host/|framework/(text|files|log|document|net)/' "framework/base includes nothing above it"
includes framework/text 'framework/(files|log|document|net)/' "framework/text sits below the file layer"
includes framework/files 'framework/net/' "framework/files sits below the transfer client"
includes framework/log 'framework/document/' "framework/log sits below the document wrappers"
includes framework/net 'framework/document/' "framework/net sits below the document wrappers"
includes framework/document 'framework/story/' "framework/document sits below the stories"
for lower in base text files log net; do
  includes framework/$lower 'framework/story/' "framework/$lower sits below the stories"
done
includes datalink/shared 'datalink/(engine|plugin|ui)/' "datalink/shared sits below the engine and plug-ins"
includes datalink/engine 'datalink/(plugin|ui)/|textflow/' "the engine includes no plug-in folder"
includes datalink/engine/sources 'datalink/engine/update/' "engine/sources includes no engine/update"
# engine/sources: common and data_index at the bottom, the kinds over them, field access and the
# current sources at the top.
src=datalink/engine/sources
includes $src/common "$src/(data_index|snapshot|odbc|workbook|field_access|current_sources)" "sources/common sits below every kind"
includes $src/data_index "datalink/(shared|resources|workbook|plugin|ui|engine/(descriptor|session|update|batch|links)|$src/(common|snapshot|odbc|workbook|field_access|current_sources))" "sources/data_index builds on the framework only"
includes $src/snapshot "$src/(odbc|workbook|field_access|current_sources)" "sources/snapshot builds on common and data_index only"
includes $src/odbc "$src/(data_index|snapshot|workbook|field_access|current_sources)" "sources/odbc builds on common only"
includes $src/workbook "$src/(data_index|snapshot|odbc|field_access|current_sources)" "sources/workbook builds on common only"

# host/win is the Windows API stand-in: from outside host/win it takes only these headers, and
# they take nothing else, so no header of the object model reaches it.
allowed='host/core/file_faults.h host/core/module_resources.h host/core/out_of_memory.h host/core/pm_string.h host/text/locale_separators.h'
check_win_include() {
  local where=$1 line=$2 header
  header=$(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/p' <<<"$line")
  case "$header" in "" | host/win/*) return 0 ;; esac
  case " $allowed " in *" $header "*) return 0 ;; esac
  echo "$where:$line    <- host/win includes no object-model header (only: $allowed)"
  failures=$((failures + 1))
}
while IFS= read -r hit; do
  check_win_include "${hit%%:#*}" "#${hit#*:#}"
done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' host/win || true)
for header in $allowed; do
  while IFS= read -r hit; do
    check_win_include "$header:${hit%%:#*}" "#${hit#*:#}"
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$header" || true)
done

# The link lines: each CMake command on one line, then every (target, library) pair of
# vc_library, vc_host_library, vc_plugin (their LIBS) and target_link_libraries.
links=$(find . -name CMakeLists.txt -not -path './build*' -not -path './.git/*' | sort | while read -r file; do
  awk -v file="${file#./}" '
    { sub(/#.*/, "") }
    command == "" && $0 ~ /^[[:space:]]*(vc_library|vc_host_library|vc_plugin|target_link_libraries)[[:space:]]*\(/ {
      command = $0; start = NR
    }
    command != "" && NR > start { command = command " " $0 }
    command != "" {
      depth = gsub(/\(/, "(", command) - gsub(/\)/, ")", command)
      if (depth > 0) next
      gsub(/[()]/, " ", command)
      n = split(command, word, /[[:space:]]+/)
      kind = ""; target = ""; inlibs = 0
      for (i = 1; i <= n; i++) {
        if (word[i] == "") continue
        if (kind == "") { kind = word[i]; continue }
        if (target == "") { target = word[i]; inlibs = (kind == "target_link_libraries"); continue }
        if (word[i] ~ /^(SOURCES|DEFINITIONS|OUTPUT_DIR)$/) { inlibs = 0; continue }
        if (word[i] == "LIBS") { inlibs = 1; continue }
        if (word[i] ~ /^(PUBLIC|PRIVATE|INTERFACE)$/) continue
        if (inlibs) print file ":" start ": " target " links " word[i]
      }
      command = ""
    }' "$file"
done)

# linked TARGET-REGEX LIBRARY-REGEX RULE
linked() {
  local hits
  hits=$(grep -E ": ($1) links ($2)\$" <<<"$links" || true)
  if [ -n "$hits" ]; then
    printf '%s\n' "$hits" | sed "s|\$|    <- $3|"
    failures=$((failures + $(printf '%s\n' "$hits" | wc -l)))
  fi
}

linked 'host_(core|win|files|text|layout|links|tables)' 'framework_.*|datalink_.*|Vellacord.*|test_support' "host libraries link no framework, engine or plug-in"
linked 'host_core' 'host_(files|layout|links|text|win)' "host_core is below the other host libraries"
linked 'host_(files|layout|text)' 'host_links' "host_files, host_layout and host_text are below host_links"
linked 'host_links' 'host_win' "host_links builds on host_core, host_files, host_layout and host_text only"
linked 'host_win' 'host_(files|layout)' "host_win is below host_files"
linked 'host_(core|layout|text)' 'host_tables' "host_core, host_layout and host_text are below host_tables"
linked 'host_tables' 'host_(files|links|win)' "host_tables builds on host_core, host_layout and host_text only"
linked 'framework_.*' 'datalink_.*|Vellacord.*' "framework libraries link no engine or plug-in"
linked 'framework_base' 'host_.*|framework_.*' "framework_base links nothing above it"
linked 'framework_text' 'framework_(files|log|document|net)' "framework_text sits below the file layer"
linked 'framework_files' 'framework_net' "framework_files sits below the transfer client"
linked 'framework_log' 'framework_document' "framework_log sits below the document wrappers"
linked 'framework_net' 'framework_document' "framework_net sits below the document wrappers"
linked 'framework_(base|text|files|log|net|document)' 'framework_story' "framework_story sits above the document wrappers"
linked 'datalink_shared' 'datalink_engine_.*|Vellacord.*' "datalink_shared sits below the engine and plug-ins"
linked 'datalink_engine_.*' 'Vellacord.*|datalink_plugin.*|datalink_ui.*' "the engine links no plug-in"
linked 'datalink_engine_sources(_.*)?' 'datalink_engine_update' "engine/sources links no engine/update"
linked 'datalink_engine_sources_common' 'datalink_engine_sources(_.*)?' "sources/common sits below every kind"
linked 'datalink_engine_sources_data_index' 'datalink_.*|Vellacord.*' "sources/data_index builds on the framework only"
linked 'datalink_engine_sources_snapshot' 'datalink_engine_sources(_odbc|_workbook)?' "sources/snapshot builds on common and data_index only"
linked 'datalink_engine_sources_odbc' 'datalink_engine_sources(_data_index|_snapshot|_workbook)?' "sources/odbc builds on common only"
linked 'datalink_engine_sources_workbook' 'datalink_engine_sources(_data_index|_snapshot|_odbc)?' "sources/workbook builds on common only"

if [ "$failures" -ne 0 ]; then
  echo "check_layers: $failures line(s) point the wrong way (host <- framework <- engine <- plug-ins <- user interface)"
  exit 1
fi
echo "check_layers: every include and link points down the layers"
