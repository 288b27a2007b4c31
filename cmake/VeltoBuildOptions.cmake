# Build options as usage requirements: every target of ours links velto-warnings privately, and
# velto-host passes velto-sanitizers on to everything built against it in this tree.
add_library(velto-warnings INTERFACE)
target_compile_options(velto-warnings INTERFACE -Wall -Wextra -Wpedantic $<$<BOOL:${VELTO_WERROR}>:-Werror>)

add_library(velto-sanitizers INTERFACE)
if(VELTO_SANITIZE)
  target_compile_options(velto-sanitizers INTERFACE
    -fsanitize=${VELTO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(velto-sanitizers INTERFACE -fsanitize=${VELTO_SANITIZE})
endif()
