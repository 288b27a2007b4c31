# fish completion for velto-server
complete -c velto-server -f
complete -c velto-server -l host -x -d 'Address to bind'
complete -c velto-server -l port -x -d 'Port (0: a free one)'
complete -c velto-server -l api-key-file -r -F -d 'File holding the access key'
complete -c velto-server -l dictionary-dir -x -a '(__fish_complete_directories)' -d 'Folder of Hunspell dictionaries'
complete -c velto-server -l help -d 'Show the usage'
complete -c velto-server -l version -d 'Show the version'
