# bash completion for velto
_velto()
{
    local cur prev words cword
    _init_completion -s || return

    case $prev in
        --format) COMPREPLY=($(compgen -W 'text json' -- "$cur")); return ;;
        --input-format) COMPREPLY=($(compgen -W 'text markdown odt docx' -- "$cur")); return ;;
        --color) COMPREPLY=($(compgen -W 'auto always never' -- "$cur")); return ;;
        --config) _filedir json; return ;;
        --lang | --ui-lang) COMPREPLY=($(compgen -W 'en-US de-DE fr-FR' -- "$cur")); return ;;
        --ignore) COMPREPLY=($(compgen -W 'SPELLING REPEATED_WORD FILLER_WORD LONG_SENTENCE' -- "$cur")); return ;;
        --jobs | --server | --host | --port) return ;;
    esac
    $split && return

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            check | probe | info | serve | lsp) command=${words[i]}; break ;;
        esac
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'check probe info serve lsp' -- "$cur"))
        fi
        return
    fi

    local options
    case $command in
        check) options='--format --color --lang --ui-lang --ignore --input-format --jobs --quiet --config --server --help' ;;
        lsp) options='--lang --ui-lang --jobs --config --server --help' ;;
        probe | info) options='--format --ui-lang --quiet --config --server --help' ;;
        serve) options='--host --port --help' ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    elif [[ $command == check ]]; then
        _filedir
    fi
} && complete -F _velto velto
