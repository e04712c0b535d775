# bash completion for quorvax                                  -*- shell-script -*-
#
# Options come from `quorvax --help`, so they follow the program. A name is completed with the
# track files (*.!*) and directories; the TEXT of --import with any file.

_comp_quorvax()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --import)
            _filedir
            return
            ;;
    esac
    $split && return

    local word
    for word in "${words[@]:1:cword-1}"; do
        if [[ $word == -- ]]; then
            _filedir '!*'
            return
        fi
    done

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    # _filedir takes the extension's pattern: names ending in ".!" and anything after it.
    _filedir '!*'
} &&
    complete -F _comp_quorvax quorvax

# ex: filetype=sh
