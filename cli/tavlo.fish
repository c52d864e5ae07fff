# fish completion for tavlo
complete -c tavlo -s o -l output -x -a 'json cli pretty yaml cbor lines' -d 'output format'
complete -c tavlo -s c -l compact -d 'JSON on one line without spaces'
complete -c tavlo -s q -l query -x -d 'print the value found at PATH'
complete -c tavlo -s e -l exit-status -d 'exit 1 when nothing is found or not true'
complete -c tavlo -l expr -x -d 'evaluate EXPR against the result'
complete -c tavlo -l where -x -d 'keep only the documents for which EXPR is true'
complete -c tavlo -l strict -d 'strict mode for --expr'
complete -c tavlo -l unquoted -d 'unquoted strings mode for --expr and --check'
complete -c tavlo -l check -d 'type-check --expr against the input'
complete -c tavlo -l ops -d 'print the operations TEXT records'
complete -c tavlo -l input -x -a 'notation json jsonc ndjson jsonl yaml cbor lines' -d 'input format'
complete -c tavlo -s f -l file -r -F -d 'read the input from PATH'
complete -c tavlo -s i -l in-place -r -F -d 'apply TEXT to PATH and replace it'
complete -c tavlo -l force -d 'with -i: let TEXT change the kind of the document or of a list or map'
complete -c tavlo -l keep-layout -d 'write the JSON or YAML input edited, every byte it does not change kept'
complete -c tavlo -l doc -x -d 'with -i or --keep-layout: edit only YAML document N (from 0)'
complete -c tavlo -l set -x -d 'set PATH to VALUE as literal text'
complete -c tavlo -l set-json -x -d 'set PATH to a JSON value'
complete -c tavlo -l merge -r -F -d 'deep-merge the document of FILE into the input'
complete -c tavlo -s n -l null-input -d 'read no input'
complete -c tavlo -l keep-going -d 'skip bad lines of a stream'
complete -c tavlo -l threads -x -d 'threads for a stream or for checking JSON (default: one per core)'
complete -c tavlo -l max-document-size -x -d 'the largest input document, such as 2G (default: 512M)'
complete -c tavlo -l force-float -d 'every number is a floating-point number'
complete -c tavlo -l string-keys -d 'path keys stay text'
complete -c tavlo -l no-detect -d 'no object detection'
complete -c tavlo -l no-files -d 'no @file includes in TEXT'
complete -c tavlo -l debug -d 'trace messages and the route taken to standard error'
complete -c tavlo -l route -x -a 'tree lazy-query streamed streamed-patch ndjson-lines ndjson-filter yaml-documents' -d 'serve the run by this route, for debugging'
complete -c tavlo -l each -d 'each item of a list result on a line of its own'
complete -c tavlo -l keys -d 'the keys of a map result, in input order'
complete -c tavlo -s S -l sort-keys -d 'JSON, YAML and CBOR keys sorted'
complete -c tavlo -s r -l raw -d 'a text result as it is'
complete -c tavlo -s C -l color -d 'colour JSON even when not a terminal'
complete -c tavlo -s M -l no-color -d 'never colour JSON'
complete -c tavlo -s h -l help -d 'usage, with examples'
complete -c tavlo -l version -d 'the version'
# A file include in TEXT (`config: @settings.json`): the file name after the @.
function __tavlo_include_files
    set -l token (commandline -ct)
    string match -q -- '*@*' $token; or return
    set -l before (string replace -r -- '@.*' '' $token)
    set -l path (string replace -r -- '^[^@]*@' '' $token)
    for f in (__fish_complete_path $path)
        printf '%s@%s\n' $before $f
    end
end
complete -c tavlo -a '(__tavlo_include_files)'
