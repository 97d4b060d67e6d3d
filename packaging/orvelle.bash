# bash completion for orvelle. The verbs, their options and the options' fixed values are read
# from the program's own --help when a word is completed, so they follow the program.

# The words that `orvelle [VERB] --help` offers: verbs (without a verb), options, or the values
# of option $3 where its help gives them as {a,b}.
_orvelle_help_words() {
  local program="$1" verb="$2" option="$3"
  "$program" ${verb:+"$verb"} --help 2>/dev/null | awk -v verb="$verb" -v option="$option" '
    /^Subcommands:/ { in_verbs = 1; next }
    /^$/ { in_verbs = 0 }
    in_verbs && verb == "" && option == "" && /^  [a-z]/ { print $1; next }
    /^  -/ {
      n = split($1, names, ",")
      for (i = 1; i <= n; ++i) {
        if (option == "") { print names[i] }
        else if (names[i] == option && match($2, /:\{[^}]*\}/)) {
          values = substr($2, RSTART + 2, RLENGTH - 3)
          gsub(/,/, "\n", values)
          print values
        }
      }
    }'
}

_orvelle() {
  local cur="${COMP_WORDS[COMP_CWORD]}" prev="" verb="" i word values
  [ "$COMP_CWORD" -gt 0 ] && prev="${COMP_WORDS[COMP_CWORD - 1]}"
  # The verb is the first word that is no option: the program's own options take no value.
  for ((i = 1; i < COMP_CWORD; ++i)); do
    word="${COMP_WORDS[i]}"
    [ "$word" = "--" ] && break
    case "$word" in -*) ;; *) verb="$word"; break ;; esac
  done
  local program="${COMP_WORDS[0]}"
  COMPREPLY=()
  if [ -z "$verb" ]; then
    if [[ "$cur" == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "$(_orvelle_help_words "$program" "" "")" -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "$(_orvelle_help_words "$program" "" "")" -- "$cur" | grep -v '^-')
    fi
    return 0
  fi
  if [[ "$prev" == -* ]]; then
    values="$(_orvelle_help_words "$program" "$verb" "$prev")"
    if [ -n "$values" ]; then
      mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur")
      return 0
    fi
  fi
  if [[ "$cur" == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_orvelle_help_words "$program" "$verb" "")" -- "$cur")
    return 0
  fi
  # Scene, QLN, VUE and output files, folders.
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _orvelle orvelle
