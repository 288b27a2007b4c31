# bash completion for velto-server
_velto_server()
{
    local cur prev words cword
    _init_completion -s || return
    case $prev in
        --api-key-file) _filedir; return ;;
        --dictionary-dir) _filedir -d; return ;;
        --host | --port) return ;;
    esac
    $split && return
    COMPREPLY=($(compgen -W '--host --port --api-key-file --dictionary-dir --help --version' -- "$cur"))
} && complete -F _velto_server velto-server
