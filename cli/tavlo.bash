# bash completion for tavlo
_tavlo() {
  local cur prev
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD-1]}"
  case "$prev" in
    -o|--output)
      COMPREPLY=($(compgen -W "json cli pretty yaml cbor lines" -- "$cur"))
      return ;;
    --input)
      COMPREPLY=($(compgen -W "notation json jsonc ndjson jsonl yaml cbor lines" -- "$cur"))
      return ;;
    --route)
      COMPREPLY=($(compgen -W "tree lazy-query streamed streamed-patch ndjson-lines ndjson-filter yaml-documents" -- "$cur"))
      return ;;
    -f|--file|-i|--in-place|--merge)
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    -q|--query|--expr|--where|--threads|--max-document-size|--doc)
      return ;;
  esac
  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "-o --output -c --compact -q --query -e --exit-status --expr --where
      --strict --unquoted --check --ops --input --force-float --string-keys --no-detect
      --no-files --debug --route -S --sort-keys -r --raw -C --color -M --no-color
      --set --set-json --merge --each --keys
      -f --file -i --in-place --force --keep-layout --doc -n --null-input --keep-going --threads
      --max-document-size -h --help --version" -- "$cur"))
  else
    # A file include (`config: @settings.json`). bash splits words at the characters of
    # COMP_WORDBREAKS, `@` and `:` among them, so the word is read from the line itself: from
    # the last space before the cursor.
    local word="${COMP_LINE:0:COMP_POINT}"
    word="${word##*[[:space:]]}"
    [[ "$word" == *@* ]] || return
    local path="${word#*@}"
    # bash replaces only what follows the last word-break character of the word.
    local kept="${word%"${word##*[${COMP_WORDBREAKS// /}]}"}"
    local IFS=$'\n'
    COMPREPLY=($(compgen -f -- "$path"))
    local i
    for i in "${!COMPREPLY[@]}"; do
      [[ -d "${COMPREPLY[i]}" ]] && COMPREPLY[i]+=/
      COMPREPLY[i]="${word%%@*}@${COMPREPLY[i]}"
      COMPREPLY[i]="${COMPREPLY[i]#"$kept"}"
    done
    [[ ${#COMPREPLY[@]} -eq 1 && "${COMPREPLY[0]}" == */ ]] && compopt -o nospace 2>/dev/null
  fi
}
complete -o default -F _tavlo tavlo
