# fish completion for velto
set -l commands check probe info serve lsp
complete -c velto -f
complete -c velto -n "not __fish_seen_subcommand_from $commands" -a check -d 'Proofread text files'
complete -c velto -n "not __fish_seen_subcommand_from $commands" -a probe -d 'Show what the correction server offers'
complete -c velto -n "not __fish_seen_subcommand_from $commands" -a info -d "Show the component's identity and locales"
complete -c velto -n "not __fish_seen_subcommand_from $commands" -a serve -d 'Run the reference correction server'
complete -c velto -n "not __fish_seen_subcommand_from $commands" -a lsp -d 'Run a language server for editors'
complete -c velto -n "not __fish_seen_subcommand_from $commands" -l version -d 'Show the version'
complete -c velto -l help -d 'Show the options'

complete -c velto -n '__fish_seen_subcommand_from check' -F
complete -c velto -n '__fish_seen_subcommand_from check probe info' -l format -x -a 'text json' -d 'Output format'
complete -c velto -n '__fish_seen_subcommand_from check probe info' -l ui-lang -x -a 'en-US de-DE fr-FR' -d 'Message language'
complete -c velto -n '__fish_seen_subcommand_from check probe info' -l quiet -d 'Print nothing but errors'
complete -c velto -n '__fish_seen_subcommand_from check probe info' -l config -r -F -d 'Settings file'
complete -c velto -n '__fish_seen_subcommand_from check probe info' -l server -x -d 'Correction server URL'
complete -c velto -n '__fish_seen_subcommand_from check' -l color -x -a 'auto always never' -d 'Colour the underlines'
complete -c velto -n '__fish_seen_subcommand_from check' -l lang -x -a 'en-US de-DE fr-FR' -d 'Language of the text'
complete -c velto -n '__fish_seen_subcommand_from check' -l ignore -x -a 'SPELLING REPEATED_WORD FILLER_WORD LONG_SENTENCE' -d 'Drop the findings of a rule'
complete -c velto -n '__fish_seen_subcommand_from check' -l input-format -x -a 'text markdown odt docx' -d 'Read every file as'
complete -c velto -n '__fish_seen_subcommand_from check lsp' -l jobs -x -d 'Paragraphs checked at once'
complete -c velto -n '__fish_seen_subcommand_from lsp' -l lang -x -a 'en-US de-DE fr-FR' -d 'Language of the text'
complete -c velto -n '__fish_seen_subcommand_from lsp' -l ui-lang -x -a 'en-US de-DE fr-FR' -d 'Message language'
complete -c velto -n '__fish_seen_subcommand_from lsp' -l config -r -F -d 'Settings file'
complete -c velto -n '__fish_seen_subcommand_from lsp' -l server -x -d 'Correction server URL'
complete -c velto -n '__fish_seen_subcommand_from serve' -l host -x -d 'Address to bind'
complete -c velto -n '__fish_seen_subcommand_from serve' -l port -x -d 'Port'
