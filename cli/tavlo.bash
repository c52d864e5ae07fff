# bash completion for tavlo
_tavlo() {
  local cur prev
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD-1]}"
  case "$prev" in
    -o|--output)
      COMPREPLY=($(compgen -W "json cli pretty yaml cbor" -- "$cur"))
      return ;;
    --input)
      COMPREPLY=($(compgen -W "notation json jsonc ndjson jsonl yaml cbor" -- "$cur"))
      return ;;
    --route)
      COMPREPLY=($(compgen -W "tree lazy-query streamed ndjson-lines ndjson-filter" -- "$cur"))
      return ;;
    -f|--file|-i|--in-place|--merge)
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    -q|--query|--expr|--where|--threads|--max-document-size)
      return ;;
  esac
  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "-o --output -c --compact -q --query -e --exit-status --expr --where
      --strict --unquoted --check --ops --input --force-float --string-keys --no-detect
      --no-files --debug --route -S --sort-keys -r --raw -C --color -M --no-color
      --set --set-json --merge
      -f --file -i --in-place --force --keep-layout -n --null-input --keep-going --threads
      --max-document-size -h --help --version" -- "$cur"))
  elif [[ "$cur" == *@* ]]; then
    # A file include: complete the file name after the @.
    local prefix="${cur%%@*}@"
    COMPREPLY=($(compgen -f -- "${cur#*@}" | sed "s|^|$prefix|"))
  fi
}
complete -o default -F _tavlo tavlo
