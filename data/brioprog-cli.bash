# bash completion for brioprog-cli: subcommands, their options, the ports the program
# lists (COM names from "brioprog-cli ports") and files where an option takes files (for
# write --image only sets, *.brio).

_brioprog_cli_ports() {
    # Only the usable ports: their lines start with the COM name.
    "${1:-brioprog-cli}" ports 2>/dev/null | while read -r name _; do
        [[ $name == COM[0-9]* ]] && printf '%s\n' "$name"
    done
}

_brioprog_cli() {
    # Plain COMP_WORDS, so that the completion works also without the bash-completion
    # package's helpers.
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local cword=$COMP_CWORD
    local -a words=("${COMP_WORDS[@]}")

    local subcommands="ports info write read verify test"
    local slot_options="--a1 --a2 --b1 --b2 --a1-mode --a2-mode --b1-mode --b2-mode
        --a-8k --b-8k --a-button --b-button --a1-output --servo --trim-silence
        --trim-threshold --normalise --servo-from-sound --servo-rest --servo-full
        --servo-attack --servo-release --servo-sensitivity --servo-threshold
        --split --find-loop --crossfade --a1-split --a2-split --b1-split --b2-split
        --a1-find-loop --a2-find-loop --b1-find-loop --b2-find-loop
        --a1-crossfade --a2-crossfade --b1-crossfade --b2-crossfade"

    local sub="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            ports | info | write | read | verify | test)
                sub=${words[i]}
                break
                ;;
        esac
    done

    case $prev in
        --port)
            COMPREPLY=($(compgen -W "$(_brioprog_cli_ports "${words[0]}")" -- "$cur"))
            if [[ $cur == /* ]]; then
                compopt -o filenames 2>/dev/null
                COMPREPLY+=($(compgen -f -- "$cur"))
            fi
            return
            ;;
        --a1 | --a2 | --b1 | --b2 | --servo)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --image)
            compopt -o filenames 2>/dev/null
            if [[ $sub == write ]]; then
                # A set to write: the .brio files, and the folders on the way to them.
                local f
                COMPREPLY=($(compgen -d -- "$cur"))
                for f in $(compgen -f -X '!*.[bB][rR][iI][oO]' -- "$cur"); do
                    [[ -d $f ]] || COMPREPLY+=("$f")
                done
            else
                # read names the file it makes: any name.
                COMPREPLY=($(compgen -f -- "$cur"))
            fi
            return
            ;;
        --out)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        --a1-mode | --a2-mode | --b1-mode | --b2-mode)
            COMPREPLY=($(compgen -W "none loop loop3" -- "$cur"))
            return
            ;;
        --a1-output)
            COMPREPLY=($(compgen -W "servo switch" -- "$cur"))
            return
            ;;
        --seconds | --trim-threshold | --servo-rest | --servo-full | --servo-attack | \
            --servo-release | --servo-sensitivity | --servo-threshold | --split | --crossfade | \
            --a1-split | --a2-split | --b1-split | --b2-split | --a1-crossfade | --a2-crossfade | \
            --b1-crossfade | --b2-crossfade)
            return
            ;;
    esac

    local options
    case $sub in
        "")
            COMPREPLY=($(compgen -W "$subcommands --help --version" -- "$cur"))
            return
            ;;
        ports) options="--json --help" ;;
        info) options="--port --help" ;;
        write) options="--port $slot_options --verify --image --erase --help" ;;
        verify) options="--port $slot_options --help" ;;
        read) options="--port --out --image --help" ;;
        test)
            options="--port --seconds --help"
            if [[ $cur != -* ]]; then
                COMPREPLY=($(compgen -W "A1 A2 B1 B2" -- "$cur"))
                return
            fi
            ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
}
complete -F _brioprog_cli brioprog-cli
