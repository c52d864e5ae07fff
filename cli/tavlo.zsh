#compdef tavlo
# zsh completion for tavlo

# TEXT: after an `@`, the name of a file to include; other text may be anything, file
# names too.
_tavlo_text() {
  compset -P '*@'
  _files
}

_tavlo() {
  _arguments -s \
    '(-o --output)'{-o,--output}'[output format]:format:(json cli pretty yaml cbor lines)' \
    '(-c --compact)'{-c,--compact}'[JSON on one line without spaces]' \
    '(-q --query)'{-q,--query}'[print the value found at PATH]:path:' \
    '(-e --exit-status)'{-e,--exit-status}'[exit 1 when nothing is found or not true]' \
    '--expr[evaluate EXPR against the result]:expression:' \
    '--where[keep only the documents for which EXPR is true]:expression:' \
    '--strict[strict mode for --expr]' \
    '--unquoted[unquoted strings mode for --expr and --check]' \
    '--check[type-check --expr against the input]' \
    '--ops[print the operations TEXT records]' \
    '--input[input format]:format:(notation json jsonc ndjson jsonl yaml cbor lines)' \
    '(-f --file)'{-f,--file}'[read the input from PATH]:file:_files' \
    '(-i --in-place)'{-i,--in-place}'[apply TEXT to PATH and replace it]:file:_files' \
    '--force[with -i: let TEXT change the kind of the document or of a list or map]' \
    '--keep-layout[write the JSON or YAML input edited, every byte it does not change kept]' \
    '--doc[with -i or --keep-layout: edit only YAML document N (from 0)]:document:' \
    '*--set[set PATH to VALUE as literal text]:path: :value:' \
    '*--set-json[set PATH to a JSON value]:path: :json:' \
    '*--merge[deep-merge the document of FILE into the input]:file:_files' \
    '(-n --null-input)'{-n,--null-input}'[read no input]' \
    '--keep-going[skip bad lines of a stream]' \
    '--threads[threads for a stream or for checking JSON (default: one per core)]:threads:' \
    '--max-document-size[the largest input document, such as 2G (default: 512M)]:size:' \
    '--force-float[every number is a floating-point number]' \
    '--string-keys[path keys stay text]' \
    '--no-detect[no object detection]' \
    '--no-files[no @file includes in TEXT]' \
    '--debug[trace messages and the route taken to standard error]' \
    '--route[serve the run by this route, for debugging]:route:(tree lazy-query streamed streamed-patch ndjson-lines ndjson-filter yaml-documents)' \
    '--each[each item of a list result on a line of its own]' \
    '--keys[the keys of a map result, in input order]' \
    '(-S --sort-keys)'{-S,--sort-keys}'[JSON, YAML and CBOR keys sorted]' \
    '(-r --raw)'{-r,--raw}'[a text result as it is]' \
    '(-C --color -M --no-color)'{-C,--color}'[colour JSON even when not a terminal]' \
    '(-C --color -M --no-color)'{-M,--no-color}'[never colour JSON]' \
    '(- *)'{-h,--help}'[usage, with examples]' \
    '(- *)--version[the version]' \
    '*:notation text:_tavlo_text'
}

_tavlo "$@"
